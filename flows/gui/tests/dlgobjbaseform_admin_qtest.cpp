// The object editor base form, through a small editor of its own registered for phrase objects and opened
// from the flow editor in Admin against the test servers: what OK, Cancel, Apply and browsing store, the
// name check, the keys, the view right and the read-only request; and the browse list by itself.
#include "flowwindow_helper.h"
#include "objecteditor_helper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/dlgobjbaseform.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "shell/kit/accessiblegrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// An editor with controls of its own: a grid with one typed cell, a line edit and a check box.
class TDlgObjTestEditor : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TDlgObjTestEditor(QWidget *Owner) : TDlgObjBaseForm(Owner)
    {
        auto *layout = new QVBoxLayout(pnlClient);
        Grid = new TRQGridFrame(pnlClient);
        Grid->setObjectName(QStringLiteral("Grid"));
        Grid->SetButtonsMode(gbmNone);
        Grid->SetColCount(1);
        Grid->SetCaptions({QStringLiteral("Value")});
        Grid->SetEmptyEnding(true);
        Extra = new QLineEdit(pnlClient);
        Flag = new QCheckBox(QStringLiteral("Flag"), pnlClient);
        layout->addWidget(Grid);
        layout->addWidget(Extra);
        layout->addWidget(Flag);
    }
    TRQGridFrame *Grid;
    QLineEdit *Extra;
    QCheckBox *Flag;
};

class TDlgObjBaseFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    TFlowObjectEditorMaker FSaved;
    TFlowObjectEditorMaker FSavedStart;

    bool StartAs(const QString &Right, bool Elevated = false)
    {
        GrantDialogueFlows(Bed, Right);
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return Bed.Start();
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    // Opens the editor of the named object of "Main line" with Enter in the objects grid.
    static bool OpenEditor(TDialogueFrm &Form, const QString &Name, const std::function<void(TDlgObjTestEditor &)> &Inside,
                           const QString &Flow = QStringLiteral("Main line"))
    {
        return OpenObjectEditor<TDlgObjTestEditor>(Form, Flow, Name, Inside);
    }
    static TFlowObject *MainObject(TDialogueFrm &Form, int Id) { return Form.FlowList()->FindObject(1, Id); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        FSaved = FlowObjectEditor(fotPhrase);
        FSavedStart = FlowObjectEditor(fotStart);
        for (int type : {int(fotPhrase), int(fotStart)})
            RegisterFlowObjectEditor(type, [](QWidget *Owner) { return new TDlgObjTestEditor(Owner); });
    }
    void cleanup()
    {
        RegisterFlowObjectEditor(fotPhrase, FSaved);
        RegisterFlowObjectEditor(fotStart, FSavedStart);
        MessageBoxHook::Reset();
        Bed.Servers->Host().ClearFaults();
        Bed.EndChecked();
    }

    // Push drops the forward entries; moves need that many entries; the menus list the nearest first.
    void browseList()
    {
        TFlowObject a(1), b(2), c(3), d(4);
        TBrowseList list;
        QVERIFY(!list.CanGoBack());
        QVERIFY(!list.CanGoForward());
        QCOMPARE(list.Current(), nullptr);
        for (TFlowObject *o : {&a, &b, &c, &d})
            list.Push(o);
        QCOMPARE(list.Current(), &d);
        QVERIFY(!list.GoBack(4));
        QVERIFY(list.GoBack(3));
        QCOMPARE(list.Current(), &a);
        QVERIFY(!list.CanGoBack());
        QVERIFY(list.GoForward(1));
        list.Push(&d);
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Current(), &d);
        QVERIFY(!list.CanGoForward());
        list.Clear();
        QCOMPARE(list.CurrentIndex(), -1);
    }

    // OK on an unchanged stored object sends nothing; a refused update keeps the form open with the message
    // and the object changed; the caption, help keyword and header come from the object.
    void okStoresOnlyChanges()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            const int updates = Calls("RQUpdPhraseObjects_4");
            bool closed = false;
            QVERIFY(OpenEditor(Form, QStringLiteral("Greeting"), [&](TDlgObjTestEditor &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Phrase object (1.8)"));
                QCOMPARE(HelpKeyword(&Dlg), QStringLiteral("DlgObj08"));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Greeting"));
                QVERIFY(!Dlg.btnApply->isVisible());
                Dlg.btnOK->click();
                closed = !Dlg.isVisible();
            }));
            QVERIFY(closed);
            QCOMPARE(Calls("RQUpdPhraseObjects_4"), updates);

            TSpFault fault;
            fault.ResultCode = 50001;
            fault.FaultMessage = QStringLiteral("locked");
            Bed.Servers->Host().InjectFault(QStringLiteral("RQUpdPhraseObjects_4"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QVERIFY(OpenEditor(Form, QStringLiteral("Greeting"), [&](TDlgObjTestEditor &Dlg) {
                Dlg.edtName->setText(QStringLiteral("Welcome tune"));
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(
                    QStringLiteral("The change could not be saved because: ")));
                QVERIFY(MainObject(Form, 8)->IsChanged());
                QCOMPARE(MainObject(Form, 8)->GuiName(), QStringLiteral("Welcome tune"));
                Bed.Servers->Host().ClearFaults();
                Dlg.btnOK->click();
                closed = !Dlg.isVisible();
            }));
            QVERIFY(closed);
            QVERIFY(MainObject(Form, 8)->IsSaved());
            QCOMPARE(Form.rqgObjects->Cells(1, GridRowOf(*Form.rqgObjects, 0, QStringLiteral("8"))),
                     QStringLiteral("Welcome tune"));
        }));
    }

    // A new object offers Apply; a refused Apply keeps it disabled and the form open; OK then stores the
    // object although nothing was typed.
    void newObjectsAreStored()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            const int flow = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line"));
            Form.rqgFlowsGrid->GoToCell(1, flow);
            if (Form.tmrSelDelay->isActive())
                Form.tmrSelDelayTimer();
            TRQGridFrame &grid = *Form.rqgObjects;
            bool stored = false;
            QVERIFY(RunInEditor<TSelectFlowObjTypeForm>(
                [&] {
                    TAddAction action = aaInsert;
                    grid.OnAdd()(&grid, grid.Row(), false, action);
                },
                [&](TSelectFlowObjTypeForm &Chooser) {
                    Chooser.cbObjType->setCurrentIndex(Chooser.cbObjType->findData(int(fotPhrase)));
                    WhenShown<TDlgObjTestEditor>([&](TDlgObjTestEditor &Dlg) {
                        QVERIFY(Dlg.btnApply->isVisible());
                        QVERIFY(Dlg.btnApply->isEnabled());
                        TSpFault fault;
                        fault.ResultCode = 50001;
                        fault.FaultMessage = QStringLiteral("locked");
                        Bed.Servers->Host().InjectFault(QStringLiteral("RQInsDialogObjects"), fault);
                        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                        Dlg.btnApply->click();
                        QVERIFY(Dlg.isVisible());
                        QVERIFY(!Dlg.btnApply->isEnabled());
                        QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(
                            QStringLiteral("The change could not be saved because: ")));
                        Bed.Servers->Host().ClearFaults();
                        Dlg.btnOK->click();
                        stored = !Dlg.isVisible();
                    });
                    Chooser.btnOK->click();
                }));
            QVERIFY(stored);
            const int row = GridRowOf(grid, 1, QStringLiteral("[New Phrase]"));
            QVERIFY(row > 0);
            QVERIFY(grid.RQObjects(row)->IsSaved());
            QCOMPARE(Bed.Servers->Host()
                         .Query(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_flow_id = 1 AND "
                                               "dialog_object_name = '[New Phrase]'"))
                         .value(0)
                         .value(0)
                         .toInt(),
                     1);
        }));
    }

    // Browsing away from a changed object asks; No reads the object again, so it is as stored, and the
    // object browsed to opens next.
    void browsingAwayAsks()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            const int reads = Calls("RQGetPhraseObjects_3");
            bool second = false, backEnabled = false, forwardEnabled = true;
            QString backItem;
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            QVERIFY(OpenEditor(Form, QStringLiteral("Greeting"), [&](TDlgObjTestEditor &Dlg) {
                Dlg.edtName->setText(QStringLiteral("Changed"));
                Dlg.memDescription->setPlainText(QStringLiteral("Typed"));
                Dlg.memDescription->setFocus();
                Dlg.edtName->setFocus();
                // The next editor (the same class) opens as soon as this one closes.
                TDlgObjTestEditor *first = &Dlg;
                auto *watch = new QTimer(qApp);
                watch->setInterval(0);
                QObject::connect(watch, &QTimer::timeout, qApp, [&, watch, first] {
                    auto *next = qobject_cast<TDlgObjTestEditor *>(QApplication::activeModalWidget());
                    if (!next || next == first || !next->isVisible())
                        return;
                    watch->stop();
                    watch->deleteLater();
                    second = true;
                    backEnabled = next->btnBack->isEnabled();
                    forwardEnabled = next->btnFwd->isEnabled();
                    backItem = next->pumBack->actions().isEmpty() ? QString() : next->pumBack->actions().at(0)->text();
                    next->reject();
                });
                watch->start();
                Dlg.BrowseTo(MainObject(Form, 8));
            }));
            QVERIFY(second);
            QVERIFY(backEnabled);
            QVERIFY(!forwardEnabled);
            QCOMPARE(backItem, QStringLiteral("1.8 (Greeting)"));
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Do you want to save changes?"));
            QVERIFY(Calls("RQGetPhraseObjects_3") > reads);
            QCOMPARE(MainObject(Form, 8)->GuiName(), QStringLiteral("Greeting"));
            QVERIFY(MainObject(Form, 8)->IsSaved());
        }));
    }

    // A name another object of the flow bears is marked at once and refused on leaving; one of another
    // flow is accepted.
    void namesAreUniqueInTheFlow()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(OpenEditor(Form, QStringLiteral("Greeting"), [&](TDlgObjTestEditor &Dlg) {
                Dlg.edtName->setText(QStringLiteral("Hang up"));
                QVERIFY(HasErrorColor(Dlg.edtName));
                QCOMPARE(Dlg.edtName->toolTip(), QStringLiteral("This name already exists,\n\rplease use another one."));
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                QVERIFY(Dlg.edtNameExit());
                QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("This name already exists,\n\rplease use another one."));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Greeting"));
                MessageBoxHook::Reset();
                Dlg.edtName->setText(QStringLiteral("Sales start"));
                QVERIFY(!HasErrorColor(Dlg.edtName));
                QVERIFY(Dlg.edtNameExit());
                QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
                // Leading blanks go with a beep.
                const int beeps = BeepCount();
                Dlg.edtName->setText(QStringLiteral("  Tune"));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Tune"));
                QCOMPARE(BeepCount(), beeps + 1);
            }));
        }));
    }

    // Escape while a grid cell is edited leaves the form open; elsewhere it cancels.
    void escapeInAGridCell()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            bool open = false, closed = false;
            QVERIFY(OpenEditor(Form, QStringLiteral("Greeting"), [&](TDlgObjTestEditor &Dlg) {
                Dlg.Grid->GoToCell(0, 1);
                Dlg.Grid->Edit(0, 1);
                QWidget *editor = Dlg.Grid->CurrentEditor();
                if (!editor)
                    editor = Dlg.Grid->Grid();
                editor->setFocus();
                QTest::keyClick(editor, Qt::Key_Escape);
                open = Dlg.isVisible();
                Dlg.Extra->setFocus();
                QTest::keyClick(Dlg.Extra, Qt::Key_Escape);
                closed = !Dlg.isVisible();
            }));
            QVERIFY(open);
            QVERIFY(closed);
        }));
    }

    // With the view right OK is hidden and the header read-only.
    void viewRightHidesOk()
    {
        QVERIFY(StartAs(QStringLiteral("view")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(OpenEditor(Form, QStringLiteral("Greeting"), [&](TDlgObjTestEditor &Dlg) {
                QVERIFY(Dlg.btnOK->isHidden());
                QVERIFY(Dlg.edtName->isReadOnly());
                QVERIFY(Dlg.memDescription->isReadOnly());
                QVERIFY(Dlg.Extra->isEnabled());
            }));
        }));
    }

    // The read-only request of the agent tool's flow disables or locks every windowed control but the button
    // bar, once the form is shown.
    void readOnlyRequest()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            bool checked = false;
            QVERIFY(OpenEditor(
                Form, QStringLiteral("Desk start"),
                [&](TDlgObjTestEditor &Dlg) {
                    QCoreApplication::sendPostedEvents(&Dlg, QEvent::MetaCall);
                    QVERIFY(Dlg.edtName->isReadOnly());
                    QVERIFY(Dlg.memDescription->isReadOnly());
                    QVERIFY(Dlg.Extra->isReadOnly());
                    QVERIFY(!Dlg.Flag->isEnabled());
                    QVERIFY(!Dlg.chIvrStat->isEnabled());
                    QVERIFY(Dlg.Grid->ReadOnly());
                    QVERIFY(!Dlg.btnOK->isEnabled());
                    QVERIFY(Dlg.btnCancel->isEnabled());
                    checked = true;
                },
                QStringLiteral("Harnel desk")));
            QVERIFY(checked);
        }));
    }
};

QTEST_MAIN(TDlgObjBaseFormAdminTest)
#include "dlgobjbaseform_admin_qtest.moc"
