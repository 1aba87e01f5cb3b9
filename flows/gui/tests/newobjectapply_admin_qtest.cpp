// A new object of each type made from the flow editor's objects grid in Admin against the test servers,
// applied, then every row and cell of every grid on each of its editor's pages clicked and drawn, and
// saved a second time: nothing read from what the first save replaced, and the second save stored.
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class TNewObjectApplyAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // Every cell of every grid shown in the editor, clicked and drawn; the texts of cells that could not
    // be reached as "grid column row".
    static void ClickEveryCell(QWidget &Editor)
    {
        for (TRQGridFrame *g : Editor.findChildren<TRQGridFrame *>()) {
            if (!g->isVisibleTo(&Editor) || !g->Grid()->model())
                continue;
            for (int r = 0; r < g->Grid()->model()->rowCount(); ++r)
                for (int c = 0; c < g->ColCount(); ++c) {
                    if (g->Grid()->isColumnHidden(c))
                        continue;
                    const QModelIndex index = g->Grid()->model()->index(r, c);
                    g->Grid()->scrollTo(index);
                    QTest::mouseClick(g->Grid()->viewport(), Qt::LeftButton, {},
                                      g->Grid()->visualRect(index).center());
                    g->Grid()->viewport()->repaint();
                    // An editor the click opened is left without a change.
                    if (QWidget *focus = QApplication::focusWidget(); focus && focus != g->Grid())
                        QTest::keyClick(focus, Qt::Key_Escape);
                    if (!Editor.isVisible())
                        return;
                }
        }
    }

    // The choices a new object needs before it is whole (a Goto's category, a phrase's slot...): each
    // shown box without a choice takes its first item.
    static void ChooseWhatIsRequired(QWidget &Editor)
    {
        for (QComboBox *box : Editor.findChildren<QComboBox *>())
            if (box->isVisibleTo(&Editor) && box->isEnabled() && box->currentText().isEmpty())
                for (int i = 0; i < box->count(); ++i)
                    if (!box->itemText(i).isEmpty()) {
                        box->setCurrentIndex(i);
                        break;
                    }
        QCoreApplication::processEvents();
    }

    // The choices of the editor's own panel (outside its header and its grids' in-place editors) that can be
    // changed: each shown box takes its next item and each shown check box is toggled, boxes shown by an
    // earlier choice too. The controls changed, by name.
    static QStringList ChangeOwnChoices(TDlgObjBaseForm &Editor)
    {
        QStringList changed;
        const auto own = [&](QWidget *w) {
            return !w->objectName().isEmpty() && w->isVisibleTo(&Editor) && w->isEnabled() &&
                   !Editor.pnlHeader->isAncestorOf(w) && !qobject_cast<QAbstractItemView *>(w->parentWidget()) &&
                   !(w->parentWidget() && qobject_cast<QAbstractItemView *>(w->parentWidget()->parentWidget()));
        };
        for (bool more = true; more;) {
            more = false;
            for (QComboBox *box : Editor.findChildren<QComboBox *>())
                if (own(box) && !changed.contains(box->objectName()) && box->count() > 1) {
                    box->setCurrentIndex((box->currentIndex() + 1) % box->count());
                    QCoreApplication::processEvents();
                    changed << box->objectName();
                    more = true;
                }
            for (QCheckBox *check : Editor.findChildren<QCheckBox *>())
                if (own(check) && !changed.contains(check->objectName())) {
                    check->click();
                    QCoreApplication::processEvents();
                    changed << check->objectName();
                    more = true;
                }
        }
        return changed;
    }
    // What the named controls show: a box's text, a check box's state.
    static QStringList ChoicesShown(QWidget &Editor, const QStringList &Names)
    {
        QStringList shown;
        for (const QString &name : Names) {
            if (auto *box = Editor.findChild<QComboBox *>(name))
                shown << name + QLatin1Char('=') + box->currentText();
            else if (auto *check = Editor.findChild<QCheckBox *>(name))
                shown << name + QLatin1Char('=') + (check->isChecked() ? QLatin1Char('x') : QLatin1Char('-'));
        }
        return shown;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.EndChecked();
    }

    void appliedThenEveryPageClickedAndSavedAgain_data()
    {
        QTest::addColumn<int>("type");
        const struct
        {
            const char *Name;
            int Type;
        } types[] = {{"start", fotStart},         {"drop", fotDrop},         {"gosub", fotGosub},
                     {"goto", fotGoto},           {"switch", fotSwitch},     {"counter", fotCounter},
                     {"parameter", fotParameter}, {"phrase", fotPhrase},     {"menu", fotMenu},
                     {"input", fotInput},         {"routing", fotRouting},   {"delay", fotDelay},
                     {"query", fotQuery},         {"return", fotReturn},     {"assignment", fotAssignment},
                     {"percent", fotPercent}};
        for (const auto &t : types)
            QTest::newRow(t.Name) << t.Type;
    }
    void appliedThenEveryPageClickedAndSavedAgain()
    {
        QFETCH(int, type);
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(Bed.Start());
        MessageBoxHook::Activate();
        const QString first = QStringLiteral("Applied %1").arg(type);
        const QString second = QStringLiteral("Saved again %1").arg(type);
        bool offered = false;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.rqgFlowsGrid->GoToCell(1, 1);
            if (Form.tmrSelDelay->isActive())
                Form.tmrSelDelayTimer();
            offered = AddNewObject<TDlgObjBaseForm>(Form, type, [&](TDlgObjBaseForm &Editor) {
                Editor.edtName->setText(first);
                ChooseWhatIsRequired(Editor);
                Editor.btnApply->click();
                QTRY_VERIFY(Form.PendingLoads().isEmpty());
                SettleEvents();
                QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_object_name = '%1'")
                                       .arg(first)),
                         QStringLiteral("1"));
                for (QTabWidget *pages : Editor.findChildren<QTabWidget *>())
                    for (int i = 0; i < pages->count() && Editor.isVisible(); ++i) {
                        if (!pages->isTabVisible(i) || !pages->isTabEnabled(i))
                            continue;
                        pages->setCurrentIndex(i);
                        QCoreApplication::processEvents();
                        ClickEveryCell(Editor);
                    }
                QVERIFY(Editor.isVisible());
                Editor.edtName->setText(second);
                // A page that is a mode of the object (a phrase read from a parameter) asks its own choice.
                ChooseWhatIsRequired(Editor);
                Editor.btnOK->click();
                QVERIFY2(!Editor.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
            });
        }));
        QVERIFY(offered);
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_object_name = '%1'").arg(second)),
                 QStringLiteral("1"));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_object_name = '%1'").arg(first)),
                 QStringLiteral("0"));
        QVERIFY2(MessageBoxHook::ShownTexts().isEmpty(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
    }
    // A new object applied, then its own choices changed and OK: the second save stores the choices, which
    // its editor shows again on reopening; the editor is titled by the object's type and address throughout.
    void appliedThenChoicesChangedAndSavedAgain_data() { appliedThenEveryPageClickedAndSavedAgain_data(); }
    void appliedThenChoicesChangedAndSavedAgain()
    {
        QFETCH(int, type);
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(Bed.Start());
        MessageBoxHook::Activate();
        const QString name = QStringLiteral("Chosen again %1").arg(type);
        QStringList changed, chosen;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.rqgFlowsGrid->GoToCell(1, 1);
            if (Form.tmrSelDelay->isActive())
                Form.tmrSelDelayTimer();
            QVERIFY(AddNewObject<TDlgObjBaseForm>(Form, type, [&](TDlgObjBaseForm &Editor) {
                // Titled by its type and address, new and after Apply.
                const auto title = [&] {
                    return QStringLiteral("%1 (%2)").arg(Editor.Object()->GetTypeName(), Editor.Object()->GetDisplayText());
                };
                SettleEvents();
                QCOMPARE(Editor.windowTitle(), title());
                Editor.edtName->setText(name);
                ChooseWhatIsRequired(Editor);
                Editor.btnApply->click();
                QTRY_VERIFY(Form.PendingLoads().isEmpty());
                SettleEvents();
                QVERIFY(Editor.isVisible());
                QCOMPARE(Editor.windowTitle(), title());
                changed = ChangeOwnChoices(Editor);
                chosen = ChoicesShown(Editor, changed);
                Editor.btnOK->click();
                QVERIFY2(!Editor.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
            }));
            QTRY_VERIFY(Form.PendingLoads().isEmpty());
            const int row = GridRowOf(*Form.rqgObjects, 1, name);
            QVERIFY(row > 0);
            Form.rqgObjects->GoToCell(1, row);
            QVERIFY(RunInEditor<TDlgObjBaseForm>([&] { QTest::keyClick(Form.rqgObjects->Grid(), Qt::Key_Return); },
                                                 [&](TDlgObjBaseForm &Editor) {
                                                     SettleEvents();
                                                     QCOMPARE(Editor.windowTitle(),
                                                              QStringLiteral("%1 (%2)").arg(
                                                                  Editor.Object()->GetTypeName(),
                                                                  Editor.Object()->GetDisplayText()));
                                                     QCOMPARE(ChoicesShown(Editor, changed), chosen);
                                                 }));
        }));
        QVERIFY2(MessageBoxHook::ShownTexts().isEmpty(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TNewObjectApplyAdminTest)
#include "newobjectapply_admin_qtest.moc"
