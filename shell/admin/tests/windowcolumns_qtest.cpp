// Every window the main window's actions open, in Admin against the three test servers with the demo's
// rows and no stored layout, started with elevated access (as the random walk starts it) so the windows
// only that access opens are there too, on a single-tenant and on a multitenant system: at the size it
// starts with, no column of its grids in view shows a caption or a cell cut short, and a size the
// administrator gave it is kept however it closes; no drop-down or spin edit of it changes its value
// by itself. Every window of the editor registry is checked.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/gui/dlgobjbaseform.h"
#include "flows/gui/tests/objecteditor_helper.h"
#include "shell/admin/editorregistry.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/core/adminrights.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/standardform.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QScreen>
#include <QSet>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Where a window's grids cut a caption or a cell: "grid column row: text", empty when nowhere.
QStringList CutCells(QWidget &Window)
{
    QStringList cut;
    for (TRQGridFrame *grid : Window.findChildren<TRQGridFrame *>()) {
        if (!grid->isVisibleTo(&Window))
            continue;
        // A grid wider than the screen scrolls; below that its window shows all of it (the window's frame
        // as wide as the screen is as wide as it can be).
        const bool screenWide =
            Window.screen() && Window.frameGeometry().width() >= Window.screen()->availableGeometry().width();
        if (const int missing = grid->MissingWidth(); missing > 0 && !screenWide)
            cut << QStringLiteral("%1 lacks %2 pixels to show its columns").arg(grid->objectName()).arg(missing);
        // Group captions over the columns, then the cells.
        for (const TSuperCaption &g : grid->SuperCaptions())
            if (const int lack = grid->GroupCaptionLack(g); lack > 0)
                cut << QStringLiteral("%1 group \"%2\" over columns %3-%4 lacks %5 pixels")
                           .arg(grid->objectName(), g.Caption, QString::number(g.FirstCol),
                                QString::number(g.LastCol), QString::number(lack));
        int col = -1, row = -1;
        if (grid->FindCutCell(col, row))
            cut << QStringLiteral("%1 column %2 row %3: \"%4\" needs %5, has %6")
                       .arg(grid->objectName(), QString::number(col), QString::number(row), grid->Cells(col, row),
                            QString::number(grid->NeededColWidth(col, row, row)),
                            QString::number(grid->ColWidth(col)));
    }
    return cut;
}

// The buttons of a window whose caption does not fit: "button "caption" needs N, has M".
QStringList CutButtons(QWidget &Window)
{
    QStringList cut;
    for (QAbstractButton *b : Window.findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(&Window) || b->text().isEmpty())
            continue;
        int needed = 0;
        if (qobject_cast<QToolButton *>(b)) {
            needed = b->sizeHint().width(); // glyph, caption and menu arrow, no more
        } else if (qobject_cast<QPushButton *>(b)) {
            QString shown = b->text();
            shown.remove(QLatin1Char('&'));
            needed = b->fontMetrics().horizontalAdvance(shown) + 8 + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
        } else {
            continue;
        }
        if (b->width() < needed)
            cut << QStringLiteral("button \"%1\" needs %2, has %3").arg(b->text()).arg(needed).arg(b->width());
    }
    return cut;
}

// What a window's editors did by themselves (empty when nothing), as "control: what happened":
// - a wheel turned over a drop-down or spin edit that has no focus changes nothing, and the page the
//   drop-down is on scrolls;
// - a number typed into a spin edit one past its largest value is refused with the integer check's
//   message when the edit is left, and the value from before stays (never another number).
QStringList EditorsChangedByThemselves(QDialog &Window)
{
    QStringList changed;
    const auto wheel = [](QWidget *Target, int Delta) {
        const QPointF at(Target->rect().center());
        QWheelEvent e(at, Target->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &e);
    };
    for (QComboBox *box : Window.findChildren<QComboBox *>()) {
        if (!box->isVisibleTo(&Window) || !box->isEnabled() || box->count() < 2 || box->hasFocus())
            continue;
        const int before = box->currentIndex();
        // The page the drop-down is on, where it scrolls.
        QScrollBar *page = nullptr;
        for (QWidget *p = box->parentWidget(); p && p != &Window && !page; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p))
                page = area->verticalScrollBar();
        const int at = page ? page->value() : 0;
        // Down to the next item, or up at the last one.
        const int delta = before < box->count() - 1 ? -120 : 120;
        wheel(box, delta);
        if (box->currentIndex() != before)
            changed << QStringLiteral("%1: the wheel chose \"%2\"").arg(box->objectName(), box->currentText());
        if (page && (delta < 0 ? at < page->maximum() : at > page->minimum())) {
            if (page->value() == at)
                changed << QStringLiteral("%1: the page under it did not scroll").arg(box->objectName());
            page->setValue(at);
        }
    }
    for (TSpinEdit *edit : Window.findChildren<TSpinEdit *>()) {
        if (!edit->isVisibleTo(&Window) || !edit->isEnabled() || edit->isReadOnly() || !edit->EditorEnabled() ||
            !edit->RangeRefusal().isEmpty())
            continue;
        const QString before = edit->text();
        if (!edit->hasFocus()) {
            wheel(edit, 120);
            if (edit->text() != before)
                changed << QStringLiteral("%1: the wheel made %2 of %3").arg(edit->objectName(), edit->text(), before);
        }
        const qint64 limit = edit->MaxValue() >= edit->MinValue() ? edit->MaxValue() : SpinDefaultMaxValue;
        const QString refusal = QStringLiteral("Integer is too large: it can be no larger than %1.").arg(limit);
        edit->setFocus();
        if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }, 1000))
            continue;
        const QString held = edit->text();
        edit->selectAll();
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        QTest::keyClicks(edit, QString::number(limit + 1));
        edit->clearFocus();
        QCoreApplication::processEvents();
        if (edit->text() != held)
            changed << QStringLiteral("%1: %2 typed left %3 of %4")
                           .arg(edit->objectName(), QString::number(limit + 1), edit->text(), held);
        if (!MessageBoxHook::ShownTexts().contains(refusal))
            changed << QStringLiteral("%1: %2 typed, asked %3").arg(edit->objectName(), QString::number(limit + 1),
                                                                 MessageBoxHook::ShownTexts().join(QLatin1Char('|')));
    }
    return changed;
}

} // namespace

class TWindowColumnsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // The actions whose window the rows of noColumnIsCutAtTheStartingSize opened.
    QSet<QString> FChecked;

    QStringList WindowActions(bool Enabled) { return WindowActionNames(*FBed.Main, Enabled); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // Some windows are offered on a multitenant system only.
        if (QTest::currentDataTag() && QLatin1String(QTest::currentDataTag()) == QLatin1String("multitenant"))
            FBed.Servers->Host().Exec(
                QStringLiteral("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'"));
        FBed.ExtraArguments = QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void noColumnIsCutAtTheStartingSize_data()
    {
        QTest::addColumn<bool>("multitenant");
        QTest::newRow("single tenant") << false;
        QTest::newRow("multitenant") << true;
    }
    void noColumnIsCutAtTheStartingSize()
    {
        const QStringList actions = WindowActions(true);
        QVERIFY(actions.size() > 20);
        QStringList cut, opened;
        for (const QString &name : actions) {
            ClearFormDataList(); // no stored layout
            const bool shown = RunInOpenedWindow(*FBed.Main, name, [&](QDialog &w) {
                QCoreApplication::processEvents();
                for (const QString &c : CutCells(w))
                    cut << QStringLiteral("%1x%2 ").arg(w.width()).arg(w.height()) + name + QStringLiteral(" (") + w.windowTitle() + QStringLiteral(") ") + c;
            });
            if (shown)
                opened << name;
        }
        FChecked.unite(QSet<QString>(opened.cbegin(), opened.cend()));
        QVERIFY2(opened.size() == actions.size(), qPrintable(QStringLiteral("opened %1 of %2: ")
                                                                  .arg(opened.size())
                                                                  .arg(actions.size()) +
                                                              opened.join(QLatin1Char(' '))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // No registered window is left out of the check above: each was opened on one system or the other.
    void everyRegisteredWindowWasChecked()
    {
        QStringList missed;
        for (const QString &name : WindowActions(false))
            if (!FChecked.contains(name))
                missed << name;
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QLatin1Char(' '))));
    }

    // Every registered window, as it opens: no drop-down or spin edit takes a value the administrator
    // did not give (see EditorsChangedByThemselves).
    void noEditorChangesAValueByItself()
    {
        const QStringList actions = WindowActions(true);
        QVERIFY(actions.size() > 20);
        QStringList changed;
        int opened = 0;
        for (const QString &name : actions) {
            const bool shown = RunInOpenedWindow(*FBed.Main, name, [&](QDialog &w) {
                QCoreApplication::processEvents();
                for (const QString &c : EditorsChangedByThemselves(w))
                    changed << name + QLatin1Char(' ') + c;
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
            });
            opened += shown ? 1 : 0;
        }
        QCOMPARE(opened, int(actions.size()));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    }

    // The flow editor with its flows read (the loop above sees it before its load) and "Main line"
    // chosen, then the object editors, each opened on every object of every flow (the demo's hold one
    // of every type), at the size they start with (no size kept for their class).
    void noColumnIsCutInTheObjectEditors()
    {
        QStringList cut, opened;
        QVERIFY(RunInDialogueFrm(FBed, [&](TDialogueFrm &form) {
            QVERIFY(QTest::qWaitFor([&form] { return form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000));
            form.rqgFlowsGrid->GoToCell(1, GridRowOf(*form.rqgFlowsGrid, 1, QStringLiteral("Main line")));
            if (form.tmrSelDelay->isActive())
                form.tmrSelDelayTimer();
            QCoreApplication::processEvents();
            for (const QString &c : CutCells(form))
                cut << QStringLiteral("%1x%2 Dialogue flows ").arg(form.width()).arg(form.height()) + c;
            const QStringList objects = GridColumnTexts(*form.rqgObjects, 1);
            QVERIFY(objects.size() >= 17);
            for (const QString &flow : GridColumnTexts(*form.rqgFlowsGrid, 1)) {
            form.rqgFlowsGrid->GoToCell(1, GridRowOf(*form.rqgFlowsGrid, 1, flow));
            if (form.tmrSelDelay->isActive())
                form.tmrSelDelayTimer();
            for (const QString &name : GridColumnTexts(*form.rqgObjects, 1)) {
                QString editorClass;
                const bool shown = OpenObjectEditor<TDlgObjBaseForm>(form, flow, name,
                                                                     [&](TDlgObjBaseForm &e) {
                                                                         editorClass = e.FormClassName();
                                                                         QCoreApplication::processEvents();
                                                                         for (const QString &c : CutButtons(e))
                                                                             cut << name + QLatin1Char(' ') + c;
                                                                         for (const QString &c : CutCells(e))
                                                                             cut << QStringLiteral("%1x%2 %3 (%4) ")
                                                                                        .arg(e.width())
                                                                                        .arg(e.height())
                                                                                        .arg(name, e.windowTitle()) +
                                                                                        c;
                                                                     });
                SetDlgFormSize(editorClass, nullptr);
                if (shown)
                    opened << name;
                else
                    cut << flow + QLatin1Char('.') + name + QStringLiteral(": no editor opened");
            }
            }
            QVERIFY(opened.size() > 60);
        }));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // A size given to a window is there when it opens again, whether it was left with OK, Cancel or
    // Escape.
    void theSizeIsKeptHoweverTheWindowCloses()
    {
        const QStringList actions{QStringLiteral("actUserAccounts"), QStringLiteral("actDomains"),
                                  QStringLiteral("actApptSchedule"), QStringLiteral("actOpenHours"),
                                  QStringLiteral("actEscalationPoints"), QStringLiteral("actIVRSchedule")};
        const QList<std::function<void(QDialog &)>> closings{
            [](QDialog &w) { QTest::keyClick(&w, Qt::Key_Escape); },
            [](QDialog &w) {
                if (auto *f = qobject_cast<TStandardForm *>(&w))
                    f->btnCancel->click();
            },
            [](QDialog &w) {
                if (auto *f = qobject_cast<TStandardForm *>(&w))
                    f->btnOK->click();
            }};
        QStringList lost;
        for (const QString &name : actions) {
            for (int how = 0; how < closings.size(); ++how) {
                QSize given, reopened;
                RunInOpenedWindow(*FBed.Main, name, [&](QDialog &w) {
                    given = w.size() + QSize(37 + how, 23 + how);
                    w.resize(given);
                    QCoreApplication::processEvents();
                    closings.at(how)(w);
                });
                RunInOpenedWindow(*FBed.Main, name, [&](QDialog &w) { reopened = w.size(); });
                if (given != reopened)
                    lost << QStringLiteral("%1 closing %2: %3x%4, opened again %5x%6")
                                .arg(name, QString::number(how), QString::number(given.width()),
                                     QString::number(given.height()), QString::number(reopened.width()),
                                     QString::number(reopened.height()));
            }
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
    }
};

// On the offscreen platform, a desktop's screen (1280x800, as the screenshots' X server) rather than its
// small default: the starting sizes are judged against what an administrator's screen offers.
static QByteArray DesktopScreen(QTemporaryDir &Dir)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform != "offscreen")
        return platform;
    QFile config(Dir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return platform;
    config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 800,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    return "offscreen:configfile=" + config.fileName().toLocal8Bit();
}

QTEST_MAIN_WRAPPER(TWindowColumnsTest, QTemporaryDir screenDir; qputenv("QT_QPA_PLATFORM", DesktopScreen(screenDir));
                   QApplication app(argc, argv);)
#include "windowcolumns_qtest.moc"
