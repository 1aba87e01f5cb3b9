// What every window of the main window must do alike, as tables over the windows in Admin against the
// three test servers with the demo's rows (a window added later joins with one row):
// - the administration log: one change saved, and the entry read back from the server's log with the
//   object type and name the window's objects log under, the type shown by its display name;
// - the question about unsaved changes: asked where the window asks, not asked where it closes without;
// - a marked cell shows its reason when the mouse rests on it.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/gui/flowimages.h"
#include "model/agent.h"
#include "model/domain.h"
#include "routing/gui/domainfrm.h"
#include "routing/gui/domainicongrid.h"
#include "routing/gui/escconstrfrm.h"
#include "routing/gui/escpointfrm.h"
#include "routing/gui/searchorderfrm.h"
#include "routing/gui/templatequeuefrm.h"
#include "shell/kit/gridrowmoveframe.h"
#include "users/gui/orgareafrm.h"
#include "users/gui/copyprofilefrm.h"
#include <QCheckBox>
#include "routing/gui/tests/slevtreat_helper.h"
#include "schedules/cbappt.h"
#include "schedules/gui/cbapptform.h"
#include "schedules/gui/openhourform.h"
#include "model/openhours.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "users/gui/agentfrm.h"
#include "users/gui/subareafrm.h"
#include "users/gui/rolefrm.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDropEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// One row of the log table: the window's action, what the administrator does in it (ending with the
// save), and the entry the server's log must then hold.
struct TLogCase
{
    const char *Action;
    std::function<void(QDialog &)> Change;
    const char *ClassName;
    const char *ObjectName;
    const char *Operation;
};

// Types into a cell as TypeInCell does and lets the window's queued refreshes (its buttons) run.
void Typed(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    TypeInCell(Grid, Col, Row, Text);
    QCoreApplication::processEvents();
}

template <class T> T &As(QDialog &W)
{
    return *static_cast<T *>(&W);
}

TSpinEdit *OpenLunchMinutes(QDialog &w, TRQGridFrame *&grid, int &col, int &row)
{
    auto &form = As<TEscConstrForm>(w);
    ChooseArea(form.AreaFilter, QStringLiteral("North"));
    form.rqgConstr->GoToCell(0, RowOfKey(form.rqgConstr, "lunch"));
    QCoreApplication::processEvents();
    grid = form.rqgValues;
    col = 1;
    row = GridRowOfName(grid, QStringLiteral("minutes"));
    grid->GoToCell(col, row);
    grid->Edit(col, row);
    return form.sedValue;
}

QList<TLogCase> LogCases()
{
    return {
        {"actDialogFlows",
         [](QDialog &w) {
             auto &form = As<TDialogueFrm>(w);
             QVERIFY(QTest::qWaitFor([&form] { return form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000));
             Typed(form.rqgFlowsGrid, 1, 1, QStringLiteral("Renamed flow"));
             form.btnApply->click();
         },
         "dialogueFlow", nullptr, "modify"},
        {"actEscalationPoints",
         [](QDialog &w) {
             auto &form = As<TEscPointFrm>(w);
             form.edtEscalationPoint->setText(QStringLiteral("NorthToEastChat"));
             form.cbFromOrgArea->setCurrentIndex(form.cbFromOrgArea->findText(QStringLiteral("North")));
             form.cbToOrgArea->setCurrentIndex(form.cbToOrgArea->findText(QStringLiteral("East")));
             form.cbServices->setCurrentIndex(form.cbServices->findText(QStringLiteral("Chat")));
             MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
             form.btnAdd->click();
         },
         "escPoint", "NorthToEastChat", "new"},
        {"actUserAccounts",
         [](QDialog &w) {
             auto &form = As<TAgentFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             Typed(form.RQGrid, form.ColumnOf(AgentForm::diFirstName), RowOfKey(form.RQGrid, "chen"),
                        QStringLiteral("Chenny"));
             form.btnApply->click();
         },
         "agent", "chen", "modify"},
        {"actApptSchedule",
         [](QDialog &w) {
             auto &form = As<TCBApptForm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             // The blank row's name cell opened with a double click, the name typed and Enter.
             const int blank = form.rqgItems->RowCount() - 1;
             QTableView *view = form.rqgItems->Grid();
             const QPoint at = view->visualRect(view->model()->index(blank - 1, TCBApptForm::colName)).center();
             QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
             QCoreApplication::processEvents();
             QTest::keyClicks(form.edtName, QStringLiteral("Logged line"));
             QTest::keyClick(form.edtName, Qt::Key_Return);
             QCoreApplication::processEvents();
             QCoreApplication::processEvents();
             form.rqgItems->HideEditor();
             Typed(form.rqgItems, TCBApptForm::colTask, RowOfKey(form.rqgItems, "Logged line"),
                        form.cbTask->itemText(0));
             form.btnApply->click();
         },
         "apptSchedule", "Logged line", "new"},
        {"actDomains",
         [](QDialog &w) {
             auto &form = As<TDomainFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             Typed(form.RQGrid, form.ColumnOf(DomainForm::diPrio), RowOfKey(form.RQGrid, "nmail"),
                        QStringLiteral("6"));
             form.btnApply->click();
         },
         "domain", "nmail", "modify"},
        {"actDomains",
         [](QDialog &w) {
             auto &form = As<TDomainFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             form.RQGrid->GoToCell(1, RowOfKey(form.RQGrid, "nmail"));
             MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
             form.RQGrid->StdDel();
             form.btnApply->click();
         },
         "domain", "nmail", "delete"},
        {"actSubAreas",
         [](QDialog &w) {
             auto &form = As<TSubAreaFrm>(w);
             Typed(form.rqgSub, 2, RowOfKey(form.rqgSub, "north_team2"), QStringLiteral("North second team"));
             form.btnApply->click();
         },
         "subArea", "north_team2", "modify"},
        {"actRoles",
         [](QDialog &w) {
             auto &form = As<TRoleFrm>(w);
             Typed(form.rqgRoles, 0, GridRowOfName(form.rqgRoles, QStringLiteral("Agent")), QStringLiteral("Renamed role"));

             form.btnOK->click();
         },
         "role", nullptr, "modify"},
        {"actUserAccounts",
         [](QDialog &w) {
             auto &form = As<TAgentFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             form.RQGrid->SelectCell(form.ColumnOf(AgentForm::diUsrName), RowOfKey(form.RQGrid, "chen"));
             QVERIFY(RunInModal<TCopyProfileFrm>([&form] { form.btnProfileClick(); }, [](TCopyProfileFrm &dlg) {
                 for (QCheckBox *box : dlg.FBoxes)
                     if (box->isEnabled() && box->isChecked() != (box == dlg.FBoxes.front()))
                         box->click();
                 dlg.rqgTargets->SelectCell(0, RowOfKey(dlg.rqgTargets, "freja"));
                 dlg.btnOK->click();
             }));
         },
         "agent", "freja", "modify"},
        {"actOrgAreas",
         [](QDialog &w) {
             auto &form = As<TOrgAreaFrm>(w);
             Typed(form.Grid, form.ColumnOf(oacName), RowOfKey(form.Grid, "nor"), QStringLiteral("North region"));
             form.btnApply->click();
         },
         "orgArea", "nor", "modify"},
        {"actRoutSearchOrder",
         [](QDialog &w) {
             auto &form = As<TRoutSearchOrderFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             QVERIFY(form.rqgOrder->RQObjects(1) && form.rqgOrder->RQObjects(2));
             form.rqgOrder->GoToCell(1, 1);
             form.rmfUpDown->btnDown->click();
             form.btnOK->click();
         },
         "searchOrder", nullptr, "modify"},
        {"actDynamicDomains",
         [](QDialog &w) {
             auto &form = As<TDynDomainFrm>(w);
             Typed(form.rqgDn, tqcWeight, RowOfKey(form.rqgDn, "dyn_agents"), QStringLiteral("250"));
             form.btnOK->click();
         },
         "dynamicDomain", "dyn_agents", "modify"},
        {"actEscalationConstraints",
         [](QDialog &w) {
             auto &form = As<TEscConstrForm>(w);
             TRQGridFrame *grid = nullptr;
             int col = -1, row = -1;
             OpenLunchMinutes(w, grid, col, row);
             form.sedValue->SetValue(50);
             grid->CommitEditor();
             // Leaving the constraint stores it.
             form.rqgConstr->GoToCell(0, RowOfKey(form.rqgConstr, "wait30"));
             QCoreApplication::processEvents();
         },
         "escConstraint", "lunch", "modify"},
    };
}

// One row of the unsaved-changes table: a change, then how the administrator leaves (Escape, or another
// organisation area), and the question that must come (empty: the window closes, or the area changes,
// without asking, dropping the change, as its editor does).
struct TAskCase
{
    const char *Action;
    const char *Leaving;
    std::function<void(QDialog &)> Change;
    std::function<void(QDialog &)> Leave;
    const char *Question;
};

// Escape as the keyboard gives it: to the control with the focus.
void Escape(QDialog &W)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &W ? focus : &W, Qt::Key_Escape);
}

template <class T> std::function<void(QDialog &)> ToArea(const char *Area)
{
    return [Area](QDialog &w) {
        TAreaFilterFrame *filter = As<T>(w).AreaFilter;
        filter->ChooseOrgIndex(filter->cbOrgArea->findText(QString::fromLatin1(Area)));
    };
}

QList<TAskCase> AskCases()
{
    const auto userChange = [](QDialog &w) {
        auto &form = As<TAgentFrm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        Typed(form.RQGrid, form.ColumnOf(AgentForm::diFirstName), RowOfKey(form.RQGrid, "chen"),
              QStringLiteral("Chenny"));
    };
    const auto scheduleChange = [](QDialog &w) {
        auto &form = As<TCBApptForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("East"));
        form.rqgItems->SelectRow(RowOfKey(form.rqgItems, "East callbacks"));
        form.memComment->setPlainText(QStringLiteral("Unsaved comment"));
    };
    const auto queueChange = [](QDialog &w) {
        auto &form = As<TDomainFrm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        Typed(form.RQGrid, form.ColumnOf(DomainForm::diPrio), RowOfKey(form.RQGrid, "nmail"), QStringLiteral("6"));
    };
    const auto hoursChange = [](QDialog &w) {
        auto &form = As<TOpenHourForm>(w);
        for (int r = 1; r < form.rqgItems->RowCount(); ++r)
            if (auto *item = dynamic_cast<OpenHours::TOpenHourItem *>(form.rqgItems->RQObjects(r))) {
                form.rqgItems->SelectRow(r);
                item->SetStatus(item->Status() == OpenHours::isOpen ? OpenHours::isClosed : OpenHours::isOpen);
                break;
            }
    };
    const auto flowChange = [](QDialog &w) {
        auto &form = As<TDialogueFrm>(w);
        // The flows are read in the background: wait for the first row.
        QVERIFY(QTest::qWaitFor([&form] { return form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000));
        Typed(form.rqgFlowsGrid, 1, 1, QStringLiteral("Renamed flow"));
        QVERIFY(form.btnApply->isEnabled());
    };
    const char *save = "Do you want to save changes?";
    const char *hours = "There are unsaved changes,\r\nwould you like to save them now?";
    return {
        {"actUserAccounts", "Escape", userChange, Escape, nullptr},
        {"actApptSchedule", "Escape", scheduleChange, Escape, nullptr},
        {"actApptSchedule", "area", scheduleChange, ToArea<TCBApptForm>("North"), save},
        {"actDomains", "Escape", queueChange, Escape, nullptr},
        {"actDomains", "area", queueChange, ToArea<TDomainFrm>("South"), save},
        {"actOpenHours", "Escape", hoursChange, Escape, hours},
        {"actDialogFlows", "Escape", flowChange, Escape, nullptr},
    };
}

// One row of the hint table: what marks a cell, the cell (grid, column, row) and its hint's text.
struct THintCase
{
    const char *Action;
    std::function<void(QDialog &, TRQGridFrame *&, int &, int &)> Mark;
    const char *Hint;
};

QList<THintCase> HintCases()
{
    return {
        {"actApptSchedule",
         [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
             auto &form = As<TCBApptForm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("East"));
             grid = form.rqgItems;
             row = RowOfKey(grid, "East complaints");
             col = TCBApptForm::colTask;
             grid->SelectRow(row);
             form.memComment->setPlainText(QStringLiteral("edited"));
         },
         "You must assign a default task type to this schedule."},
        {"actSubAreas",
         [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
             auto &form = As<TSubAreaFrm>(w);
             grid = form.rqgSub;
             // A new sub area of North without its name.
             Typed(grid, 1, grid->RowCount() - 1, QStringLiteral("nortemp"));
             row = RowOfKey(grid, "nortemp");
             col = 2;
         },
         "Missing value for Subarea"},
        {"actUserAccounts",
         [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
             auto &form = As<TAgentFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             grid = form.RQGrid;
             // A copy of chen: its user name still to be given.
             grid->GoToCell(1, RowOfKey(grid, "chen"));
             grid->StdDuplicate(aaAdd);
             col = form.ColumnOf(AgentForm::diUsrName);
             row = grid->Row();
         },
         "Missing value for Username"},
    };
}

// One row of the value table: a number editor opened in a window's cell, how a text reaches it (typed
// keys, dropped from another program, composed by an input method), and what the cell then holds: the
// text the editor's rules keep, refused with a beep when they cut something away, never a value the
// administrator did not give.
struct TValueCase
{
    const char *Action;
    // Opens the cell's number editor; sets the grid and cell.
    std::function<TSpinEdit *(QDialog &, TRQGridFrame *&, int &, int &)> Open;
    const char *Way;
    const char *Text;
    const char *Kept;
    bool Beeps;
};

QList<TValueCase> ValueCases()
{
    return {
        {"actEscalationConstraints", OpenLunchMinutes, "keys", "abc", "45", true},
        {"actEscalationConstraints", OpenLunchMinutes, "drop", "abc", "45", true},
        {"actEscalationConstraints", OpenLunchMinutes, "input method", "abc", "45", true},
        {"actEscalationConstraints", OpenLunchMinutes, "keys", "99999", "9999", true},
        {"actEscalationConstraints", OpenLunchMinutes, "drop", "99999", "32767", true},
        {"actEscalationConstraints", OpenLunchMinutes, "input method", "12", "12", false},
    };
}

} // namespace

class TWindowTablesTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    // Triggers the action and runs Inside on its modal window; a window still open afterwards is left
    // without saving.
    bool InWindow(const QString &Action, const std::function<void(QDialog &)> &Inside)
    {
        return RunInActionWindow<QDialog>(*FBed.Main, Action, Inside, false,
                                          [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup()
    {
        FBed.End();
        FreeHolidayCache();
        FreeHolidayFetchSettings();
        ClearFormDataList();
    }

    void aSavedChangeIsLogged_data()
    {
        QTest::addColumn<int>("index");
        const QList<TLogCase> cases = LogCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                         .arg(QString::fromLatin1(cases.at(i).Action),
                                              QString::fromLatin1(cases.at(i).ClassName),
                                              QString::fromLatin1(cases.at(i).Operation))))
                << i;
    }
    void aSavedChangeIsLogged()
    {
        QFETCH(int, index);
        const TLogCase c = LogCases().at(index);
        const int before = FBed.Value("SELECT COALESCE(max(id), 0) FROM admin_log").toInt();
        QVERIFY(InWindow(QString::fromLatin1(c.Action), c.Change));
        const QString since = QString::number(before);
        const QStringList entries =
            FBed.Column("SELECT object_class_name || '|' || object_name || '|' || operation FROM admin_log WHERE id > " +
                        since + " AND object_class_name = '" + QString::fromLatin1(c.ClassName) + "'");
        QVERIFY2(!entries.isEmpty(), qPrintable(FBed.Column("SELECT object_class_name || '|' || object_name FROM "
                                                             "admin_log WHERE id > " + since)
                                                     .join(QLatin1Char(' '))));
        const QStringList parts = entries.last().split(QLatin1Char('|'));
        if (c.ObjectName)
            QCOMPARE(parts.value(1), QString::fromLatin1(c.ObjectName));
        QCOMPARE(parts.value(2), QString::fromLatin1(c.Operation));
        // The log window shows the type by its display name, never by the class's key.
        const QString shown = FBed.Value("SELECT gui_description FROM object_type WHERE object_class_name = '" +
                                         QString::fromLatin1(c.ClassName) + "'");
        QVERIFY2(!shown.isEmpty() && shown != QString::fromLatin1(c.ClassName), c.ClassName);
    }

    void unsavedChangesAskWhereTheWindowAsks_data()
    {
        QTest::addColumn<int>("index");
        const QList<TAskCase> cases = AskCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(QString::fromLatin1(cases.at(i).Action) + QLatin1Char(' ') +
                                     QString::fromLatin1(cases.at(i).Leaving)))
                << i;
    }
    void unsavedChangesAskWhereTheWindowAsks()
    {
        QFETCH(int, index);
        const TAskCase c = AskCases().at(index);
        QStringList asked;
        bool stillOpen = false;
        QVERIFY(InWindow(QString::fromLatin1(c.Action), [&](QDialog &w) {
            c.Change(w);
            const qsizetype before = MessageBoxHook::ShownTexts().size();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            c.Leave(w);
            QCoreApplication::processEvents();
            asked = MessageBoxHook::ShownTexts().mid(before);
            stillOpen = w.isVisible();
        }));
        if (c.Question) {
            QCOMPARE(asked, QStringList{QString::fromLatin1(c.Question)});
            QVERIFY(stillOpen || QLatin1String(c.Leaving) == QLatin1String("area"));
        } else {
            QCOMPARE(asked, QStringList());
            if (QLatin1String(c.Leaving) == QLatin1String("Escape"))
                QVERIFY(!stillOpen);
        }
    }

    void aValueIsKeptOrRefused_data()
    {
        QTest::addColumn<int>("index");
        const QList<TValueCase> cases = ValueCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(cases.at(i).Action),
                                                                    QString::fromLatin1(cases.at(i).Way),
                                                                    QString::fromLatin1(cases.at(i).Text))))
                << i;
    }
    void aValueIsKeptOrRefused()
    {
        QFETCH(int, index);
        const TValueCase c = ValueCases().at(index);
        QString cell;
        int beeps = 0;
        QVERIFY(InWindow(QString::fromLatin1(c.Action), [&](QDialog &w) {
            TRQGridFrame *grid = nullptr;
            int col = -1, row = -1;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            TSpinEdit *editor = c.Open(w, grid, col, row);
            QVERIFY(editor && grid->CurrentEditor() == editor);
            editor->setFocus();
            QTRY_VERIFY(editor->hasFocus());
            editor->selectAll();
            const int before = BeepCount();
            const QString way = QString::fromLatin1(c.Way);
            const QString text = QString::fromLatin1(c.Text);
            if (way == QLatin1String("keys")) {
                QTest::keyClicks(editor, text);
            } else if (way == QLatin1String("drop")) {
                QMimeData data;
                data.setText(text);
                const QPoint at = editor->rect().center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(editor, &enter);
                QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(editor, &drop);
            } else {
                QInputMethodEvent composed;
                composed.setCommitString(text);
                QApplication::sendEvent(editor, &composed);
            }
            beeps = BeepCount() - before;
            grid->CommitEditor();
            QCoreApplication::processEvents();
            cell = grid->Cells(col, row);
        }));
        QCOMPARE(cell, QString::fromLatin1(c.Kept));
        QCOMPARE(beeps > 0, c.Beeps);
    }

    void aMarkedCellShowsItsReason_data()
    {
        QTest::addColumn<int>("index");
        const QList<THintCase> cases = HintCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).Action) << i;
    }
    void aMarkedCellShowsItsReason()
    {
        QFETCH(int, index);
        const THintCase c = HintCases().at(index);
        QString hint;
        bool marked = false;
        QVERIFY(InWindow(QString::fromLatin1(c.Action), [&](QDialog &w) {
            TRQGridFrame *grid = nullptr;
            int col = -1, row = -1;
            c.Mark(w, grid, col, row);
            if (!grid || row < 1)
                return;
            bool found = false;
            int fc = -1, fr = -1;
            grid->FindInvalidCell(found, fc, fr);
            marked = found && fc == col && fr == row;
            // The mouse rests on the cell.
            QTableView *view = grid->Grid();
            QWidget *viewport = view->viewport();
            const QPoint at = view->visualRect(view->model()->index(row - TRQGridFrame::FixedRows(), col)).center();
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &help);
            auto *shown = grid->findChild<THintEx *>(QStringLiteral("GridHint"));
            if (shown && QTest::qWaitFor([shown] { return shown->isVisible(); }, 2000))
                hint = shown->HintText();
        }));
        QVERIFY(marked);
        QCOMPARE(hint, QString::fromLatin1(c.Hint));
    }
};

QTEST_MAIN(TWindowTablesTest)
#include "windowtables_qtest.moc"
