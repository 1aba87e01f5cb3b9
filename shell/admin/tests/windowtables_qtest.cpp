// What every window of the main window must do alike, as tables over the windows in Admin against the
// three test servers with the demo's rows (a window added later joins with one row):
// - the administration log: one change saved, and the entry read back from the server's log with the
//   object type and name the window's objects log under, the type shown by its display name;
// - the question about unsaved changes: asked where the window asks, not asked where it closes without;
// - a marked cell shows its reason when the mouse rests on it;
// - a number cell keeps what its editor's rules allow of a typed, dropped or composed text, and a
//   number past its editor's limits is refused with the integer check's message, never kept as another.
// The object editors of the dialogue flows join as windows of their own: each is opened from the flow
// editor on an object of the flow "Main line" (one object of every type).
#include "shell/admin/mainfrm.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/branchforms.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/gui/dlgobjbaseform.h"
#include "flows/gui/flowimages.h"
#include "flows/gui/inputbaseform.h"
#include "flows/gui/percentform.h"
#include "flows/gui/tests/objecteditor_helper.h"
#include "model/agent.h"
#include "model/domain.h"
#include "model/gui/paramfrm.h"
#include "model/openhours.h"
#include "routing/gui/borrowagentsfrm.h"
#include "routing/gui/domainaddfrm.h"
#include "routing/gui/domainfrm.h"
#include "routing/gui/domainicongrid.h"
#include "routing/gui/escconstrfrm.h"
#include "routing/gui/escpointfrm.h"
#include "routing/gui/searchorderfrm.h"
#include "routing/gui/templatequeuefrm.h"
#include "routing/gui/tests/slevtreat_helper.h"
#include "schedules/cbappt.h"
#include "schedules/gui/cbapptform.h"
#include "schedules/gui/daygrid.h"
#include "schedules/gui/openhourform.h"
#include "schedules/gui/openhoursettimeform.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/keptservers_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/hmedit.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "users/gui/agentfrm.h"
#include "users/gui/copyprofilefrm.h"
#include "users/gui/orgareafrm.h"
#include "users/gui/rolefrm.h"
#include "users/gui/subareafrm.h"
#include <QCheckBox>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs Body on the window a row is about: the action's window itself, or a window opened from it.
using TWithin = std::function<void(QDialog &, const std::function<void(QDialog &)> &)>;

// The object editor of a "Main line" object, opened from the flow editor as the administrator opens it
// (the object selected in the objects grid, Enter); Body runs on the editor.
TWithin InObjectEditor(const char *Object)
{
    return [Object](QDialog &w, const std::function<void(QDialog &)> &Body) {
        auto &form = *static_cast<TDialogueFrm *>(&w);
        FinishDialogueLoad(form);
        QVERIFY(QTest::qWaitFor([&form] { return form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000));
        QVERIFY2(OpenObjectEditor<TDlgObjBaseForm>(form, QStringLiteral("Main line"), QString::fromLatin1(Object),
                                                   [&](TDlgObjBaseForm &editor) { Body(editor); }),
                 Object);
    };
}

// One change in an object editor of its own controls (the description where it has nothing simpler).
struct TEditorCase
{
    const char *Object;
    std::function<void(TDlgObjBaseForm &)> Change;
};

template <class T> std::function<void(TDlgObjBaseForm &)> InEditor(const std::function<void(T &)> &Change)
{
    return [Change](TDlgObjBaseForm &e) {
        auto *editor = qobject_cast<T *>(&e);
        QVERIFY2(editor, e.metaObject()->className());
        Change(*editor);
    };
}

void Describe(TDlgObjBaseForm &E)
{
    E.memDescription->setPlainText(E.memDescription->toPlainText() + QStringLiteral(" (changed)"));
}

void StepUp(TSpinEdit *Edit)
{
    Edit->SetValue(Edit->Value() < Edit->MaxValue() ? Edit->Value() + 1 : Edit->Value() - 1);
}

QList<TEditorCase> EditorCases()
{
    return {
        {"Welcome", Describe},
        {"Hang up", Describe},
        {"Call survey", Describe},
        {"Jump to hours", Describe},
        {"Office open?", Describe},
        {"Retry count", InEditor<TfrmDlgCounter>([](TfrmDlgCounter &e) { StepUp(e.sedStart); })},
        {"Set language", Describe},
        {"Greeting", Describe},
        {"Main choice", InEditor<TfrmDialogInputBase>([](TfrmDialogInputBase &e) { StepUp(e.sedMaxFirst); })},
        {"Customer number", InEditor<TfrmDialogInputBase>([](TfrmDialogInputBase &e) { StepUp(e.sedMaxChars); })},
        {"To agents", Describe},
        {"Hold music", InEditor<TfrmDlgDelay>([](TfrmDlgDelay &e) { StepUp(e.sedDelay); })},
        {"Look up customer", Describe},
        {"Back", Describe},
        {"Set priority", Describe},
        {"Split traffic", Describe},
        {"Customer check", Describe},
        // "Voice check", of a type the program has no update for, offers nothing to change (its test is
        // with the generic editor's, whose row here is "Back").
    };
}

// One row of the log table: the window's action, what the administrator does in it (ending with the
// save), and the entry the server's log must then hold.
struct TLogCase
{
    const char *Action;
    std::function<void(QDialog &)> Change;
    const char *ClassName;
    const char *ObjectName;
    const char *Operation;
    // The description the entry must carry (not compared when empty).
    QString Shown = {};
};

// Runs Inside on the next modal window of type T, once it shows (the caller's code blocks in it).
template <class T> void OnNextModal(const std::function<void(T &)> &Inside)
{
    auto *watch = new QTimer(qApp);
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, qApp, [watch, Inside] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        watch->stop();
        watch->deleteLater();
        Inside(*w);
    });
    watch->start();
}

// Imports one line into the queues window through its Import button: the file chosen in the open
// dialog, then the mapper's OK. Values: the field names with their values, the others left empty.
void ImportQueueLine(TDomainFrm &Form, const QHash<QString, QString> &Values)
{
    auto dir = std::make_shared<QTemporaryDir>();
    OnNextModal<QFileDialog>([dir, Values](QFileDialog &open) {
        auto *mapper = qobject_cast<TImportMapperForm *>(open.parentWidget());
        QVERIFY(mapper);
        QStringList line;
        for (const QString &field : mapper->Fields())
            line << Values.value(field);
        const QString file = dir->filePath(QStringLiteral("queues.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write((line.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
        out.close();
        OnNextModal<TImportMapperForm>([](TImportMapperForm &m) {
            m.sedSkip->SetValue(0);
            m.tbnComma->click();
            m.UpdatePreview();
            m.btnOK->click();
        });
        open.selectFile(file);
        static_cast<QDialog &>(open).accept();
    });
    Form.btnImport->click();
}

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

QWidget *OpenLunchMinutes(QDialog &w, TRQGridFrame *&grid, int &col, int &row)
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
         // The log names a flow by its key, its id (49, "Billing line", the first row by name).
         "dialogueFlow", "49", "modify", QStringLiteral("Renamed flow")},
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
        {"actDomains",
         [](QDialog &w) {
             auto &form = As<TDomainFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             ChooseSubArea(form.AreaFilter, QStringLiteral("North team 1"));
             // The wizard: names, then the skills step confirmed.
             OnNextModal<TDomainAddFrm>([](TDomainAddFrm &add) {
                 add.edtDBName->setText(QStringLiteral("_wizlog"));
                 add.edtGuiName->setText(QStringLiteral("North wizard line"));
                 OnNextModal<TDomainSkillCombFrm>([](TDomainSkillCombFrm &skills) {
                     skills.RunConfirm = [](const QString &, TDomain *) { return 1; };
                     skills.rbOr->setChecked(true);
                     skills.btnOK->click();
                 });
                 add.btnOK->click();
             });
             form.btnAdd->click();
             QVERIFY(RowOfKey(form.RQGrid, "nor_wizlog") > 0);
             form.btnApply->click();
         },
         "domain", "nor_wizlog", "new"},
        {"actDomains",
         [](QDialog &w) {
             auto &form = As<TDomainFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             ImportQueueLine(form, {{QStringLiteral("Service"), QStringLiteral("Incoming calls")},
                                    {QStringLiteral("Queue or waiting list"), QStringLiteral("North imported line")},
                                    {QStringLiteral("Short name"), QStringLiteral("_implog")}});
             QVERIFY(RowOfKey(form.RQGrid, "nor_implog") > 0);
             form.btnApply->click();
         },
         "domain", "nor_implog", "new"},
        {"actBorrowAgents",
         [](QDialog &w) {
             auto &form = As<TBorrowAgentsFrm>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             // A queue taking part with thresholds of its own.
             Typed(form.rqgDomains, 1, form.rqgDomains->RowCount() - 1, QStringLiteral("North chat"));
             Typed(form.rqgDomains, 2, GridRowOfName(form.rqgDomains, QStringLiteral("North chat")), QStringLiteral("150"));
             form.btnOK->click();
         },
         "domain", "nchat", "modify"},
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

// The log rows of the object editors: one change, OK.
QList<TLogCase> EditorLogCases()
{
    QList<TLogCase> cases;
    for (const TEditorCase &e : EditorCases())
        cases.append({"actDialogFlows",
                      [e](QDialog &w) {
                          InObjectEditor(e.Object)(w, [e](QDialog &d) {
                              auto &editor = *static_cast<TDlgObjBaseForm *>(&d);
                              e.Change(editor);
                              editor.btnOK->click();
                              QVERIFY2(!editor.isVisible(), e.Object);
                          });
                      },
                      "dialogueFlow", nullptr, "modify", QStringLiteral("Main line.") + QString::fromLatin1(e.Object)});
    return cases;
}

QList<TLogCase> AllLogCases()
{
    return LogCases() + EditorLogCases();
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
    // The window the change is made in, when not the action's own.
    TWithin Within = {};
};

// Browsing from an object editor to another object, as its exits' links and Back do; the editor the
// flow editor then opens for that object is closed.
void BrowseAway(QDialog &D)
{
    auto &editor = *static_cast<TDlgObjBaseForm *>(&D);
    TFlowObject *other = nullptr;
    if (TFlowObject *shown = editor.Object(); shown && shown->Flow())
        if (TFlowObjectList *objects = shown->Flow()->GetObjects())
            for (int i = 0; i < objects->Count() && !other; ++i)
                if (auto *o = dynamic_cast<TFlowObject *>(objects->GetRQObject(i)); o && o != shown)
                    other = o;
    QVERIFY(other);
    WhenShown<TDlgObjBaseForm>([](TDlgObjBaseForm &) {}, &editor);
    editor.BrowseTo(other);
}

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

// Escape in an object editor's name field (in a grid's cell it only closes the cell's editor).
void EscapeFromName(QDialog &D)
{
    auto &editor = *static_cast<TDlgObjBaseForm *>(&D);
    editor.activateWindow();
    editor.edtName->setFocus();
    QTest::keyClick(editor.edtName, Qt::Key_Escape);
}

// The object editors: browsing away from a change asks; Escape drops it without asking.
QList<TAskCase> EditorAskCases()
{
    QList<TAskCase> cases;
    for (const TEditorCase &e : EditorCases()) {
        const auto change = [e](QDialog &d) { e.Change(*static_cast<TDlgObjBaseForm *>(&d)); };
        cases.append({e.Object, "browse", change, BrowseAway, "Do you want to save changes?", InObjectEditor(e.Object)});
        cases.append({e.Object, "Escape", change, EscapeFromName, nullptr, InObjectEditor(e.Object)});
    }
    return cases;
}

QList<TAskCase> AllAskCases()
{
    return AskCases() + EditorAskCases();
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
             // A new sub area of North without its name: the area chosen on the blank row (the
             // administrator has no current area yet), then the key after the area's prefix "nor".
             Typed(grid, 0, grid->RowCount() - 1, QStringLiteral("North"));
             grid->HideEditor();
             Typed(grid, 1, grid->RowCount() - 2, QStringLiteral("temp"));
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

// One row of the value table: a number or time editor opened in a window's cell or dialog, how a text
// reaches it (typed keys, dropped from another program, composed by an input method), and what the cell
// (or the time editor) then holds: the text the editor's rules keep, refused with a beep when they cut
// something away, never a value the administrator did not give; a number past the limits is refused
// with its message and the cell keeps its value.
struct TValueCase
{
    const char *Action;
    // Opens the cell's editor; sets the grid and cell (no grid: a dialog's own time editor).
    std::function<QWidget *(QDialog &, TRQGridFrame *&, int &, int &)> Open;
    const char *Way;
    const char *Text;
    const char *Kept;
    bool Beeps;
    TWithin Within = {};
    // The object whose editor the cell is in.
    const char *Object = nullptr;
    // The refusal shown, when the text is past the limits.
    const char *Refusal = nullptr;
};

const char *const kPast600 = "Integer is too large: it can be no larger than 600.";
const char *const kPast32767 = "Integer is too large: it can be no larger than 32767.";
const char *const kPast100 = "Integer is too large: it can be no larger than 100.";

// The first exit's number cell of an object editor's exits grid, its editor opened.
template <class TForm, class TFrame>
std::function<QWidget *(QDialog &, TRQGridFrame *&, int &, int &)> ExitNumberCell(TSpinEdit *TFrame::*Editor,
                                                                                  int Col)
{
    return [Editor, Col](QDialog &d, TRQGridFrame *&grid, int &col, int &row) -> QWidget * {
        auto *form = qobject_cast<TForm *>(&d);
        if (!form)
            return nullptr;
        TFrame *frame = form->fmeExits;
        grid = frame;
        col = Col;
        row = TRQGridFrame::FixedRows();
        grid->GoToCell(col, row);
        grid->Edit(col, row);
        return frame->*Editor;
    };
}

// The system parameter "callTimeout" (5 to 600 seconds), its value cell opened.
QWidget *OpenCallTimeout(QDialog &w, TRQGridFrame *&grid, int &col, int &row)
{
    auto &form = As<TParamFrm>(w);
    grid = form.rqgParam;
    col = pcValue;
    row = form.RowOfParam(QStringLiteral("callTimeout"));
    if (row < 0)
        return nullptr;
    grid->GoToCell(col, row);
    grid->Edit(col, row);
    return form.sedValue;
}

// The span dialog of the opening hours' week grid, opened on Monday 08:00 to 09:00 of the first item
// whose week the grid shows; Body runs on the dialog, which is then cancelled.
void InSpanDialog(QDialog &w, const std::function<void(QDialog &)> &Body)
{
    auto &form = As<TOpenHourForm>(w);
    for (int r = 1; r < form.rqgItems->RowCount() && !form.CurrentItem(); ++r)
        if (form.rqgItems->RQObjects(r))
            form.rqgItems->SelectRow(r);
    OpenHours::TOpenHourItem *item = form.CurrentItem();
    QVERIFY(item);
    if (!form.dgWeek->isEnabled()) {
        item->SetStatus(OpenHours::isSchedule);
        form.rqgItems->SelectRow(form.rqgItems->Row());
    }
    QVERIFY(form.dgWeek->isEnabled());
    form.dgWeek->SetSelection(0, 16, 0, 17);
    bool ran = false;
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = qobject_cast<TOpenHourSetTimeForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ran = true;
        Body(*dialog);
        dialog->reject();
    });
    form.EditSelection(form.dgWeek);
    QVERIFY(ran);
}

// The span dialog's start time.
QWidget *OpenSpanStart(QDialog &w, TRQGridFrame *&grid, int &, int &)
{
    grid = nullptr;
    auto *dialog = qobject_cast<TOpenHourSetTimeForm *>(&w);
    return dialog ? dialog->FStartEdit : nullptr;
}

QList<TValueCase> ValueCases()
{
    return {
        // 99999 typed, composed or dropped is past the largest value (600): refused, the cell keeps 30
        // (a drop beeps as it is refused at once).
        {"actSysParam", OpenCallTimeout, "keys", "99999", "30", false, {}, nullptr, kPast600},
        {"actSysParam", OpenCallTimeout, "drop", "99999", "30", true, {}, nullptr, kPast600},
        {"actSysParam", OpenCallTimeout, "input method", "99999", "30", false, {}, nullptr, kPast600},
        // The time editor's hours take two digits, then the minutes theirs.
        {"actOpenHours", OpenSpanStart, "keys", "0900", "09:00", false, InSpanDialog},
        {"actOpenHours", OpenSpanStart, "keys", "09:00", "09:00", false, InSpanDialog},
        {"actEscalationConstraints", OpenLunchMinutes, "keys", "abc", "45", true},
        {"actEscalationConstraints", OpenLunchMinutes, "drop", "abc", "45", true},
        {"actEscalationConstraints", OpenLunchMinutes, "input method", "abc", "45", true},
        {"actEscalationConstraints", OpenLunchMinutes, "keys", "99999", "45", false, {}, nullptr, kPast32767},
        {"actEscalationConstraints", OpenLunchMinutes, "drop", "99999", "45", true, {}, nullptr, kPast32767},
        {"actEscalationConstraints", OpenLunchMinutes, "input method", "12", "12", false},
    };
}

// The number cells of the object editors: the counter's limit of the first exit (from 0 up, the demo's
// 3) and the percentage of the first exit (0 to 100, the demo's 30).
QList<TValueCase> EditorValueCases()
{
    const auto counter = ExitNumberCell<TfrmDlgCounter, TCounterExitsFrame>(&TCounterExitsFrame::sedCount, 1);
    const auto percent =
        ExitNumberCell<TfrmDialogPercent, TPercentExitsFrame>(&TPercentExitsFrame::sedPercent, TPercentExitsFrame::pcPercent);
    const TWithin inCounter = InObjectEditor("Retry count");
    const TWithin inPercent = InObjectEditor("Split traffic");
    const char *c = "Retry count";
    const char *p = "Split traffic";
    const char *a = "actDialogFlows";
    return {
        {a, counter, "keys", "abc", "3", true, inCounter, c},
        {a, counter, "drop", "abc", "3", true, inCounter, c},
        {a, counter, "input method", "abc", "3", true, inCounter, c},
        {a, counter, "keys", "99999", "99999", false, inCounter, c},
        {a, counter, "drop", "99999", "99999", false, inCounter, c},
        {a, counter, "input method", "12", "12", false, inCounter, c},
        {a, percent, "keys", "abc", "30%", true, inPercent, p},
        {a, percent, "drop", "abc", "30%", true, inPercent, p},
        {a, percent, "input method", "abc", "30%", true, inPercent, p},
        {a, percent, "keys", "99999", "30%", false, inPercent, p, kPast100},
        {a, percent, "drop", "99999", "30%", true, inPercent, p, kPast100},
        {a, percent, "input method", "99999", "30%", false, inPercent, p, kPast100},
        {a, percent, "drop", "12", "12%", false, inPercent, p},
    };
}

} // namespace

class TWindowTablesTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Admin starts anew for every row; the servers are kept while no row changes their database (a log
    // row saves: new servers after it).
    TKeptServersBed FRows{FBed};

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
        QVERIFY(FRows.BeginRow());
        QVERIFY(FBed.Start());
    }
    void cleanup()
    {
        FRows.EndRow(QLatin1String(QTest::currentTestFunction()) == QLatin1String("aSavedChangeIsLogged"));
    }
    void cleanupTestCase() { FRows.End(); }

    void aSavedChangeIsLogged_data()
    {
        QTest::addColumn<int>("index");
        const QList<TLogCase> cases = AllLogCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3%4")
                                         .arg(QString::fromLatin1(cases.at(i).Action),
                                              QString::fromLatin1(cases.at(i).ClassName),
                                              QString::fromLatin1(cases.at(i).Operation),
                                              cases.at(i).Shown.isEmpty() ? QString() : QStringLiteral(" ") + cases.at(i).Shown)))
                << i;
    }
    void aSavedChangeIsLogged()
    {
        QFETCH(int, index);
        const TLogCase c = AllLogCases().at(index);
        const int before = FBed.Value("SELECT COALESCE(max(id), 0) FROM admin_log").toInt();
        QVERIFY(InWindow(QString::fromLatin1(c.Action), c.Change));
        const QString since = QString::number(before);
        const QStringList entries =
            FBed.Column("SELECT object_class_name || '|' || object_name || '|' || operation || '|' || "
                        "object_gui_description FROM admin_log WHERE id > " +
                        since + " AND object_class_name = '" + QString::fromLatin1(c.ClassName) + "'");
        QVERIFY2(!entries.isEmpty(), qPrintable(FBed.Column("SELECT object_class_name || '|' || object_name FROM "
                                                             "admin_log WHERE id > " + since)
                                                     .join(QLatin1Char(' '))));
        const QStringList parts = entries.last().split(QLatin1Char('|'));
        if (c.ObjectName)
            QCOMPARE(parts.value(1), QString::fromLatin1(c.ObjectName));
        QCOMPARE(parts.value(2), QString::fromLatin1(c.Operation));
        if (!c.Shown.isEmpty())
            QCOMPARE(parts.value(3), c.Shown);
        // The log window shows the type by its display name, never by the class's key.
        const QString shown = FBed.Value("SELECT gui_description FROM object_type WHERE object_class_name = '" +
                                         QString::fromLatin1(c.ClassName) + "'");
        QVERIFY2(!shown.isEmpty() && shown != QString::fromLatin1(c.ClassName), c.ClassName);
    }

    void unsavedChangesAskWhereTheWindowAsks_data()
    {
        QTest::addColumn<int>("index");
        const QList<TAskCase> cases = AllAskCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(QString::fromLatin1(cases.at(i).Action) + QLatin1Char(' ') +
                                     QString::fromLatin1(cases.at(i).Leaving)))
                << i;
    }
    void unsavedChangesAskWhereTheWindowAsks()
    {
        QFETCH(int, index);
        const TAskCase c = AllAskCases().at(index);
        QStringList asked;
        bool stillOpen = false;
        bool ran = false;
        const auto inside = [&](QDialog &w) {
            c.Change(w);
            const qsizetype before = MessageBoxHook::ShownTexts().size();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            c.Leave(w);
            QCoreApplication::processEvents();
            asked = MessageBoxHook::ShownTexts().mid(before);
            stillOpen = w.isVisible();
            ran = true;
        };
        const QString action = c.Within ? QStringLiteral("actDialogFlows") : QString::fromLatin1(c.Action);
        QVERIFY(InWindow(action, [&](QDialog &w) {
            if (c.Within)
                c.Within(w, inside);
            else
                inside(w);
        }));
        QVERIFY(ran);
        if (c.Question) {
            QCOMPARE(asked, QStringList{QString::fromLatin1(c.Question)});
            // Cancel keeps a window that asks on Escape open; another area or object goes on.
            QVERIFY(stillOpen || QLatin1String(c.Leaving) != QLatin1String("Escape"));
        } else {
            QCOMPARE(asked, QStringList());
            if (QLatin1String(c.Leaving) == QLatin1String("Escape"))
                QVERIFY(!stillOpen);
        }
    }

    void aValueIsKeptOrRefused_data()
    {
        QTest::addColumn<int>("index");
        const QList<TValueCase> cases = ValueCases() + EditorValueCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(cases.at(i).Object ? cases.at(i).Object : cases.at(i).Action),
                                                                    QString::fromLatin1(cases.at(i).Way),
                                                                    QString::fromLatin1(cases.at(i).Text))))
                << i;
    }
    void aValueIsKeptOrRefused()
    {
        QFETCH(int, index);
        const TValueCase c = (ValueCases() + EditorValueCases()).at(index);
        QString cell;
        int beeps = 0;
        QStringList refusals;
        QVERIFY(InWindow(QString::fromLatin1(c.Action), [&](QDialog &window) {
            const auto inside = [&](QDialog &w) {
                TRQGridFrame *grid = nullptr;
                int col = -1, row = -1;
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QWidget *editor = c.Open(w, grid, col, row);
                QVERIFY(editor && (!grid || grid->CurrentEditor() == editor));
                editor->setFocus();
                QTRY_VERIFY(editor->hasFocus());
                if (auto *edit = qobject_cast<QLineEdit *>(editor))
                    edit->selectAll();
                const int before = BeepCount();
                // Cancel: a refused number leaves the editor closed.
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                const qsizetype shownBefore = MessageBoxHook::ShownTexts().size();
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
                if (auto *time = qobject_cast<THMEdit *>(editor)) {
                    cell = time->Text();
                    return;
                }
                grid->CommitEditor();
                QCoreApplication::processEvents();
                cell = grid->Cells(col, row);
                for (const QString &t : MessageBoxHook::ShownTexts().mid(shownBefore))
                    if (t.startsWith(QLatin1String("Integer is too")))
                        refusals << t;
            };
            if (c.Within)
                c.Within(window, inside);
            else
                inside(window);
        }));
        QCOMPARE(cell, QString::fromLatin1(c.Kept));
        QCOMPARE(beeps > 0, c.Beeps);
        QCOMPARE(refusals, c.Refusal ? QStringList{QString::fromLatin1(c.Refusal)} : QStringList());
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
