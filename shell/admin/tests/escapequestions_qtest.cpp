// Escape (or the close box) on a window's question about unsaved changes answers Cancel: the window
// stays as it was, with its changes, its area, its page or kind, and asks again the next time it is
// left. While it asks, it shows the area and the tab being left, not those asked for. One table over the
// windows that ask, in Admin against the test servers with the demo's rows.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "channels/gui/autoanswerfrm.h"
#include "channels/gui/emailaccountframes.h"
#include "channels/gui/emailaccountsfrm.h"
#include "channels/gui/emailalgorithmfrm.h"
#include "channels/gui/websdkfrm.h"
#include "model/openhours.h"
#include "routing/gui/borrowagentsfrm.h"
#include "routing/gui/domainfrm.h"
#include "routing/gui/searchorderfrm.h"
#include "shell/kit/gridrowmoveframe.h"
#include "routing/gui/domainicongrid.h"
#include "schedules/gui/cbapptform.h"
#include "schedules/gui/openhourform.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/keptservers_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/msgdlgex.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace escapequestions {

template <class T> T &As(QDialog &W)
{
    return *static_cast<T *>(&W);
}

// Escape as the keyboard gives it: to the control with the focus.
void EscapeKey(QDialog &W)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &W ? focus : &W, Qt::Key_Escape);
}

// One window that asks: the change made, how it is left, the question asked, and what must still be
// as it was after Escape on the question (the window open, its area, page, kind and the change itself).
struct TEscapeCase
{
    const char *Action;
    const char *Leaving;
    std::function<void(QDialog &)> Change;
    std::function<void(QDialog &)> Leave;
    const char *Question;
    std::function<void(QDialog &)> Kept;
    // Rows the window needs beyond the demo's, given before Admin starts.
    QStringList Setup = {};
    // Admin started with elevated access (the windows only a ticket opens).
    bool Elevated = false;
};

// The areas and tabs the window shows: every area filter's two lists, every tab bar's tab and every tab
// widget's page.
QStringList ShownAreasAndTabs(QWidget &W)
{
    QStringList shown;
    for (TAreaFilterFrame *f : W.findChildren<TAreaFilterFrame *>())
        if (f->isVisibleTo(&W))
            shown << QStringLiteral("%1: %2 / %3").arg(f->objectName(), f->cbOrgArea->currentText(),
                                                      f->cbSubArea->currentText());
    for (QTabBar *bar : W.findChildren<QTabBar *>())
        if (bar->isVisibleTo(&W))
            shown << QStringLiteral("%1: tab %2").arg(bar->objectName()).arg(bar->currentIndex());
    for (QTabWidget *tabs : W.findChildren<QTabWidget *>())
        if (tabs->isVisibleTo(&W))
            shown << QStringLiteral("%1: page %2 of %3 shown")
                         .arg(tabs->objectName())
                         .arg(tabs->currentIndex())
                         .arg(tabs->currentWidget() && tabs->currentWidget()->isVisible() ? 1 : 0);
    return shown;
}

// The grid of the window by its name (none: the window's only grid): the first one shown.
TRQGridFrame *ShownGrid(QDialog &W, const QString &Name)
{
    for (TRQGridFrame *g : W.findChildren<TRQGridFrame *>())
        if (g->isVisibleTo(&W) && (Name.isEmpty() || g->objectName() == Name))
            return g;
    return nullptr;
}

// In the area (none: the window has no area filter), a text typed into the first cell of the grid's
// first saved row whose editor takes a free text (or another number, or another choice of its
// drop-down); the row's key, the column and the text are kept on the window.
std::function<void(QDialog &)> TypedInGrid(const char *Area, const char *Grid)
{
    return [Area, Grid](QDialog &w) {
        if (Area) {
            auto *filter = w.findChild<TAreaFilterFrame *>();
            QVERIFY(filter);
            ChooseArea(filter, QString::fromLatin1(Area));
        }
        SettleEvents();
        TRQGridFrame *grid = ShownGrid(w, QString::fromLatin1(Grid));
        QVERIFY(grid);
        for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r) {
            TRQObject *o = grid->RQObjects(r);
            if (!o || o->DBName().isEmpty())
                continue;
            for (int col = 0; col < grid->ColCount(); ++col) {
                if (!grid->IsCellEditable(col, r))
                    continue;
                grid->GoToCell(col, r);
                grid->Edit(col, r);
                // A free text, or else another choice of a drop-down.
                QString text;
                auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
                auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor());
                auto *spin = qobject_cast<TSpinEdit *>(edit);
                if (spin && spin->isEnabled() && !spin->isReadOnly()) {
                    const QString cell = grid->Cells(col, r);
                    text = QString::number(cell == QString::number(spin->MinValue()) ? spin->MinValue() + 1
                                                                                     : spin->MinValue());
                } else if (edit && !spin && edit->isEnabled() && !edit->isReadOnly())
                    text = QStringLiteral("Escape kept");
                else if (box && box->isEnabled() && !box->isEditable())
                    for (int i = 0; i < box->count() && text.isEmpty(); ++i)
                        if (i != box->currentIndex() && !box->itemText(i).isEmpty())
                            text = box->itemText(i);
                if (text.isEmpty()) {
                    grid->HideEditor();
                    continue;
                }
                w.setProperty("escapeKey", o->DBName());
                w.setProperty("escapeCol", col);
                w.setProperty("escapeText", text);
                TypeIntoCell(grid, col, r, text);
                QCOMPARE(grid->Cells(col, r), text);
                grid->GoToCell(col, r);
                return;
            }
        }
        QFAIL("no free text cell in the grid's saved rows");
    };
}

// The grid's cell still holds what was typed, in the area asked for before.
std::function<void(QDialog &)> KeptInGrid(const char *Area, const char *Grid)
{
    return [Area, Grid](QDialog &w) {
        QVERIFY(w.isVisible());
        if (Area)
            QCOMPARE(w.findChild<TAreaFilterFrame *>()->cbOrgArea->currentText(), QString::fromLatin1(Area));
        TRQGridFrame *grid = ShownGrid(w, QString::fromLatin1(Grid));
        QVERIFY(grid);
        const int row = GridRowOfKey(grid, w.property("escapeKey").toString());
        QVERIFY(row > 0);
        QCOMPARE(grid->Cells(w.property("escapeCol").toInt(), row), w.property("escapeText").toString());
    };
}

// Another area chosen in the window's area filter.
std::function<void(QDialog &)> ToArea(const char *Area)
{
    return [Area](QDialog &w) { ChooseArea(w.findChild<TAreaFilterFrame *>(), QString::fromLatin1(Area)); };
}

QList<TEscapeCase> EscapeCases()
{
    const char *save = "Do you want to save changes?";
    const char *hours = "There are unsaved changes,\r\nwould you like to save them now?";

    // Opening hours: an item's status changed in North; another area asked for.
    const auto hoursChange = [](QDialog &w) {
        auto &form = As<TOpenHourForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        for (int r = 1; r < form.rqgItems->RowCount(); ++r)
            if (auto *item = dynamic_cast<OpenHours::TOpenHourItem *>(form.rqgItems->RQObjects(r))) {
                form.rqgItems->SelectRow(r);
                item->SetStatus(item->Status() == OpenHours::isOpen ? OpenHours::isClosed : OpenHours::isOpen);
                item->SetGuiName(QStringLiteral("Escape kept"));
                break;
            }
    };
    const auto hoursKept = [](QDialog &w) {
        auto &form = As<TOpenHourForm>(w);
        QVERIFY(w.isVisible());
        QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), QStringLiteral("North"));
        bool found = false;
        for (int r = 1; r < form.rqgItems->RowCount(); ++r)
            if (TRQObject *o = form.rqgItems->RQObjects(r); o && o->GuiName() == QLatin1String("Escape kept"))
                found = true;
        QVERIFY(found);
    };

    // Callback schedules: a comment typed in East; another area asked for.
    const auto scheduleChange = [](QDialog &w) {
        auto &form = As<TCBApptForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("East"));
        form.rqgItems->SelectRow(GridRowOfName(form.rqgItems, QStringLiteral("East callbacks")));
        form.memComment->setPlainText(QStringLiteral("Unsaved comment"));
    };
    const auto scheduleKept = [](QDialog &w) {
        auto &form = As<TCBApptForm>(w);
        QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), QStringLiteral("East"));
        QCOMPARE(form.memComment->toPlainText(), QStringLiteral("Unsaved comment"));
    };

    // Queues: a priority typed in North; another area asked for.
    const auto queueChange = [](QDialog &w) {
        auto &form = As<TDomainFrm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        TypeIntoCell(form.RQGrid, form.ColumnOf(DomainForm::diPrio), GridRowOfKey(form.RQGrid, QStringLiteral("nmail")),
                     QStringLiteral("6"));
    };
    const auto queueKept = [](QDialog &w) {
        auto &form = As<TDomainFrm>(w);
        QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), QStringLiteral("North"));
        QCOMPARE(form.RQGrid->Cells(form.ColumnOf(DomainForm::diPrio),
                                    GridRowOfKey(form.RQGrid, QStringLiteral("nmail"))),
                 QStringLiteral("6"));
    };

    // E-mail accounts: a return address typed; the work-item kind asked for.
    const auto accountChange = [](QDialog &w) {
        auto &form = As<TEmailAccountConfigForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        TRQGridFrame *grid = form.rqgSrvAccounts;
        grid->GoToCell(0, GridRowOfKey(grid, QStringLiteral("support@pop.north.example")));
        QLineEdit *edit = form.frmInfo->edtReturnAddress;
        edit->setFocus();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, QStringLiteral("kept@north.example"));
        emit edit->editingFinished();
    };
    const auto accountKept = [](QDialog &w) {
        auto &form = As<TEmailAccountConfigForm>(w);
        QVERIFY(form.rbMailAccounts->isChecked());
        QVERIFY(form.MailAccountsShown());
        QCOMPARE(form.frmInfo->edtReturnAddress->text(), QStringLiteral("kept@north.example"));
    };

    // Categorisation: the keywords of Orders typed; another category asked for.
    const auto keywordsChange = [](QDialog &w) {
        auto &form = As<TEmailAlgorithmForm>(w);
        form.cbCategoryForKeyword->setCurrentIndex(form.cbCategoryForKeyword->findText(QStringLiteral("Orders")));
        form.memKeywords->setPlainText(QStringLiteral("order\nparcel"));
    };
    const auto keywordsLeave = [](QDialog &w) {
        auto &form = As<TEmailAlgorithmForm>(w);
        form.cbCategoryForKeyword->setCurrentIndex(form.cbCategoryForKeyword->findText(QStringLiteral("Billing")));
    };
    const auto keywordsKept = [](QDialog &w) {
        auto &form = As<TEmailAlgorithmForm>(w);
        QCOMPARE(form.cbCategoryForKeyword->currentText(), QStringLiteral("Orders"));
        QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("order\nparcel"));
    };

    // Automatic answer: the answer type changed; the other page asked for.
    const auto answerChange = [](QDialog &w) {
        auto &form = As<TAutoAnswerForm>(w);
        form.rbAnswerTypeNever->click();
    };
    const auto answerLeave = [](QDialog &w) {
        auto &form = As<TAutoAnswerForm>(w);
        form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
    };
    const auto answerKept = [](QDialog &w) {
        auto &form = As<TAutoAnswerForm>(w);
        QCOMPARE(form.pgcAutoAnswer->currentWidget(), form.tsChoice);
        QVERIFY(form.rbAnswerTypeNever->isChecked());
        QVERIFY(form.btnApply->isEnabled());
    };

    // Web SDK: an origin added; Escape.
    const auto sdkChange = [](QDialog &w) {
        auto &form = As<TWebSDKForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        TypeIntoCell(form.rqgOrigins, 0, form.rqgOrigins->RowCount() - 1, QStringLiteral("https://kept.example"));
    };
    const auto sdkKept = [](QDialog &w) {
        auto &form = As<TWebSDKForm>(w);
        QVERIFY(w.isVisible());
        bool shown = false;
        for (int r = TRQGridFrame::FixedRows(); r < form.rqgOrigins->RowCount(); ++r)
            shown = shown || form.rqgOrigins->Cells(0, r) == QLatin1String("https://kept.example");
        QVERIFY(shown);
    };

    // Borrowed agents: a queue taking part with thresholds of its own in North; another area asked for.
    const auto borrowChange = [](QDialog &w) {
        auto &form = As<TBorrowAgentsFrm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        TypeIntoCell(form.rqgDomains, 1, form.rqgDomains->RowCount() - 1, QStringLiteral("North chat"));
        TypeIntoCell(form.rqgDomains, 2, GridRowOfName(form.rqgDomains, QStringLiteral("North chat")),
                     QStringLiteral("150"));
    };
    const auto borrowKept = [](QDialog &w) {
        auto &form = As<TBorrowAgentsFrm>(w);
        QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), QStringLiteral("North"));
        const int row = GridRowOfName(form.rqgDomains, QStringLiteral("North chat"));
        QVERIFY(row > 0);
        QCOMPARE(form.rqgDomains->Cells(2, row), QStringLiteral("150"));
    };

    // Routing search order: the first queue moved down in North; another area asked for.
    const auto orderChange = [](QDialog &w) {
        auto &form = As<TRoutSearchOrderFrm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        QVERIFY(form.rqgOrder->RQObjects(1) && form.rqgOrder->RQObjects(2));
        form.rqgOrder->GoToCell(1, 1);
        w.setProperty("moved", form.rqgOrder->RQObjects(1)->DBName());
        form.rmfUpDown->btnDown->click();
    };
    const auto orderKept = [](QDialog &w) {
        auto &form = As<TRoutSearchOrderFrm>(w);
        QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), QStringLiteral("North"));
        QCOMPARE(form.rqgOrder->RQObjects(2)->DBName(), w.property("moved").toString());
    };

    const auto toArea = [](auto *Tag, const char *Area) {
        using T = std::remove_pointer_t<decltype(Tag)>;
        return [Area](QDialog &w) { ChooseArea(As<T>(w).AreaFilter, QString::fromLatin1(Area)); };
    };
    const auto kind = [](QDialog &w) { As<TEmailAccountConfigForm>(w).rbWIAccounts->click(); };
    // The tab of a tab bar or tab widget clicked on its bar, as the administrator clicks it.
    const auto clickTab = [](QTabBar *Bar, int Index) {
        QVERIFY(Bar && Index < Bar->count());
        QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
    };
    const auto smtpTab = [clickTab](QDialog &w) {
        auto &form = As<TEmailAccountConfigForm>(w);
        clickTab(form.pcTabs->tabBar(), form.pcTabs->indexOf(form.tsSmtpServer));
    };
    const auto accountTabKept = [accountKept](QDialog &w) {
        auto &form = As<TEmailAccountConfigForm>(w);
        QCOMPARE(form.pcTabs->currentWidget(), form.tsAccountInfo);
        accountKept(w);
    };
    const auto orderTab = [clickTab](QDialog &w) {
        auto &form = As<TRoutSearchOrderFrm>(w);
        clickTab(form.tcTabs, form.tcTabs->currentIndex() + 1);
    };
    const auto orderTabKept = [orderKept](QDialog &w) {
        QCOMPARE(As<TRoutSearchOrderFrm>(w).tcTabs->currentIndex(), 0);
        orderKept(w);
    };

    return {
        {"actOpenHours", "Escape", hoursChange, EscapeKey, hours, hoursKept},
        {"actOpenHours", "area", hoursChange, toArea((TOpenHourForm *)nullptr, "South"), hours, hoursKept},
        {"actApptSchedule", "area", scheduleChange, toArea((TCBApptForm *)nullptr, "North"), save, scheduleKept},
        {"actDomains", "area", queueChange, toArea((TDomainFrm *)nullptr, "South"), save, queueKept},
        {"actEmailAccounts", "kind", accountChange, kind, "Do you want to save?", accountKept},
        {"actEmailAccounts", "tab", accountChange, smtpTab, "Do you want to save?", accountTabKept},
        {"actCategorizationAlgs", "category", keywordsChange, keywordsLeave, "Do you want to save the keywords?",
         keywordsKept},
        {"actAutoReply", "page", answerChange, answerLeave, save, answerKept},
        {"actBorrowAgents", "area", borrowChange, toArea((TBorrowAgentsFrm *)nullptr, "South"), hours, borrowKept},
        {"actRoutSearchOrder", "area", orderChange, toArea((TRoutSearchOrderFrm *)nullptr, "South"), save,
         orderKept},
        {"actRoutSearchOrder", "tab", orderChange, orderTab, save, orderTabKept},
        {"actWebSDK", "Escape", sdkChange, EscapeKey, save, sdkKept,
         {"INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
          "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'websdk', 'Web SDK')",
          "UPDATE param SET param_value = 'quor' WHERE param_name = 'pellorUrlCompanyName'"}},
    };
}

// The windows whose question comes when another area is chosen after a text typed in their grid.
QList<TEscapeCase> GridAreaCases()
{
    struct TRow
    {
        const char *Action;
        const char *Grid;
        const char *Question;
        bool Elevated;
    };
    const char *save = "Do you want to save changes?";
    const QList<TRow> rows = {
        {"actSmsSenders", "rqgSenders", save, true},
        {"actChatEntrances", "rqgEntrances", "Do you want to save?", false},
        {"actInteractionView", "cggIV", save, false},
        {"actIVStorageRules", "rqgTasks", "There are unsaved changes,\r\nwould you like to save them now?", false},
    };
    QList<TEscapeCase> cases;
    for (const TRow &r : rows)
        cases.append({r.Action, "area", TypedInGrid("North", r.Grid), ToArea("South"), r.Question,
                      KeptInGrid("North", r.Grid), {}, r.Elevated});
    return cases;
}

// The tab of the window's tab widget clicked as the administrator clicks it, on the tab bar.
void ClickTab(QDialog &W, int Index)
{
    auto *tabs = W.findChild<QTabWidget *>();
    QVERIFY(tabs);
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
}

// Entrances, menu choices and task types: on a tab, a name typed into a grid's editor and left open there
// (a saved row's name, or where the names are keys, a new row's); another tab clicked.
QList<TEscapeCase> OpenEditorTabCases()
{
    struct TRow
    {
        const char *Action;
        int Tab;
        const char *Grid;
        int OtherTab;
    };
    const QList<TRow> rows = {
        {"actErrand", 2, "rqgTask", 0},
        {"actEntranceMenuChoice", 0, "rqgEntrance", 1},
        {"actEntranceMenuChoice", 1, "rqgMenu", 2},
    };
    // The editor of the cell opened, if it is a line edit.
    const auto openLineEdit = [](TRQGridFrame *Grid, int Col, int Row) -> QLineEdit * {
        if (!Grid->IsCellEditable(Col, Row))
            return nullptr;
        Grid->GoToCell(Col, Row);
        Grid->Edit(Col, Row);
        auto *edit = qobject_cast<QLineEdit *>(Grid->CurrentEditor());
        if (edit && edit->isVisible())
            return edit;
        Grid->HideEditor();
        return nullptr;
    };
    QList<TEscapeCase> cases;
    for (const TRow &r : rows) {
        const auto change = [r, openLineEdit](QDialog &w) {
            ChooseArea(w.findChild<TAreaFilterFrame *>(), QStringLiteral("North"));
            ClickTab(w, r.Tab);
            SettleEvents();
            QCOMPARE(w.findChild<QTabWidget *>()->currentIndex(), r.Tab);
            TRQGridFrame *grid = ShownGrid(w, QString::fromLatin1(r.Grid));
            QVERIFY(grid);
            QLineEdit *edit = nullptr;
            QString key;
            for (int row = TRQGridFrame::FixedRows(); row < grid->RowCount() && !edit; ++row)
                for (int col = 0; col < grid->ColCount() && !edit; ++col)
                    if (TRQObject *o = grid->RQObjects(row); o && !o->DBName().isEmpty()) {
                        edit = openLineEdit(grid, col, row);
                        key = edit ? o->DBName() : QString();
                    }
            for (int col = 0; col < grid->ColCount() && !edit; ++col)
                edit = openLineEdit(grid, col, grid->RowCount() - 1);
            QVERIFY(edit);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("Escape kept"));
            w.setProperty("escapeKey", key);
            w.setProperty("escapeCol", grid->Col());
        };
        const auto kept = [r](QDialog &w) {
            QVERIFY(w.isVisible());
            QCOMPARE(w.findChild<QTabWidget *>()->currentIndex(), r.Tab);
            QCOMPARE(w.findChild<TAreaFilterFrame *>()->cbOrgArea->currentText(), QStringLiteral("North"));
            TRQGridFrame *grid = ShownGrid(w, QString::fromLatin1(r.Grid));
            QVERIFY(grid);
            // In the saved row's cell (or its editor still open), or in a new row of its own.
            const QString key = w.property("escapeKey").toString();
            const int col = w.property("escapeCol").toInt();
            const auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
            QStringList shown;
            for (int row = TRQGridFrame::FixedRows(); row < grid->RowCount(); ++row) {
                const TRQObject *o = grid->RQObjects(row);
                const bool editing = edit && grid->Row() == row;
                if (key.isEmpty() ? (o && o->IsNew()) || (!o && editing) : o && o->DBName() == key)
                    shown << (editing ? edit->text() : grid->Cells(col, row));
            }
            QCOMPARE(shown, QStringList{QStringLiteral("Escape kept")});
        };
        cases.append({r.Action, r.Grid, change, [r](QDialog &w) { ClickTab(w, r.OtherTab); },
                      "Do you want to save changes?", kept});
    }
    return cases;
}

// Every registered window, as its administrator leaves it with a change made: the window's first saved
// grid row given a typed text (as TypedInGrid does; in North where the window has an area filter), then
// each other area of its area filter and each other tab of its tab bars asked for, one after the other.
// Every question asked on the way (answered as Escape) is asked while the window still shows the area and
// the tab being left, and after it the window shows them still. Returns the faults, "action: what"; Tried
// gets the actions that asked.
QStringList LeavingQuestionFaults(TMainFrm &Main, QStringList &Tried)
{
    QStringList faults;
    for (const QString &action : WindowActionNames(Main, true)) {
        qInfo("leaving %s", qPrintable(action));
        RunInOpenedWindow(Main, action, [&](QDialog &w) {
            w.show();
            if (!QTest::qWaitForWindowExposed(&w))
                return;
            SettleEvents();
            // Dialogs the window opens for a cell (a picker) are left as they open.
            QTimer leaveDialogs;
            leaveDialogs.setInterval(20);
            QObject::connect(&leaveDialogs, &QTimer::timeout, &w, [&w] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d != &w)
                    d->reject();
            });
            leaveDialogs.start();
            if (auto *filter = w.findChild<TAreaFilterFrame *>(); filter && filter->isVisibleTo(&w) &&
                                                                   filter->cbOrgArea->findText(u"North"_qs) >= 0)
                ChooseArea(filter, u"North"_qs);
            SettleEvents();
            // The change: a text typed into the first saved row's first free cell of a grid shown.
            bool changed = false;
            for (TRQGridFrame *grid : w.findChildren<TRQGridFrame *>()) {
                if (changed || !grid->isVisibleTo(&w))
                    continue;
                for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && !changed; ++r) {
                    TRQObject *o = grid->RQObjects(r);
                    if (!o || o->DBName().isEmpty())
                        continue;
                    for (int col = 0; col < grid->ColCount() && !changed; ++col) {
                        if (!grid->IsCellEditable(col, r))
                            continue;
                        grid->GoToCell(col, r);
                        grid->Edit(col, r);
                        auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
                        if (!edit || qobject_cast<TSpinEdit *>(edit) || !edit->isEnabled() || edit->isReadOnly()) {
                            grid->HideEditor();
                            continue;
                        }
                        MessageBoxHook::SetNextAnswers({MessageBoxHook::Escape});
                        TypeIntoCell(grid, col, r, u"Escape kept"_qs);
                        changed = grid->Cells(col, r) == u"Escape kept"_qs;
                    }
                }
            }
            if (!changed)
                return;
            // The ways out: each other area, each other tab.
            QList<std::function<void()>> leaving;
            for (TAreaFilterFrame *f : w.findChildren<TAreaFilterFrame *>())
                if (f->isVisibleTo(&w) && f->cbOrgArea->isEnabled())
                    for (int i = 0; i < f->cbOrgArea->count(); ++i)
                        leaving << [f, i] {
                            if (i != f->cbOrgArea->currentIndex())
                                ChooseArea(f, f->cbOrgArea->itemText(i));
                        };
            for (QTabBar *bar : w.findChildren<QTabBar *>())
                if (bar->isVisibleTo(&w) && bar->isEnabled())
                    for (int i = 0; i < bar->count(); ++i)
                        leaving << [bar, i] {
                            if (i != bar->currentIndex() && bar->isTabEnabled(i) && bar->isTabVisible(i))
                                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                        };
            for (const auto &leave : leaving) {
                if (!w.isVisible())
                    break;
                const QStringList left = ShownAreasAndTabs(w);
                QStringList asking;
                QString question;
                // Cancel is an answer of its own (beside Yes and No): the window stays as it was.
                bool keeps = false;
                // The first question, answered as Escape (or closed): the boxes after it take their default.
                MessageBoxHook::SetNextAnswers({MessageBoxHook::Escape});
                MessageBoxHook::SetWhileShown([&](const MessageBoxHook::TShownBox &Box) {
                    if (question.isEmpty() && Box.Buttons.testFlag(QMessageBox::Cancel)) {
                        question = Box.Text;
                        keeps = Box.Buttons & (QMessageBox::Yes | QMessageBox::No);
                        asking = ShownAreasAndTabs(w);
                    }
                });
                MessageDlgExHook::SetNextAnswers(QList<MessageDlgExHook::TAnswer>(8));
                MessageDlgExHook::SetWhileShown([&](const MessageDlgExHook::TAsked &Asked) {
                    if (question.isEmpty()) {
                        question = Asked.Message;
                        keeps = (Asked.Buttons & MsgDlgButtons({mbCancel})) &&
                                (Asked.Buttons & MsgDlgButtons({mbYes, mbNo}));
                        asking = ShownAreasAndTabs(w);
                    }
                });
                leave();
                SettleEvents();
                MessageBoxHook::SetWhileShown(nullptr);
                MessageDlgExHook::Reset();
                if (question.isEmpty())
                    continue;
                if (!Tried.contains(action))
                    Tried << action;
                if (asking != left)
                    faults << QStringLiteral("%1: \"%2\" asked while showing %3 instead of %4")
                                  .arg(action, question, asking.join(u", "), left.join(u", "));
                else if (keeps && ShownAreasAndTabs(w) != left)
                    faults << QStringLiteral("%1: after Cancel on \"%2\" shows %3 instead of %4")
                                  .arg(action, question, ShownAreasAndTabs(w).join(u", "), left.join(u", "));
            }
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No, QMessageBox::No});
        });
        SettleEvents();
        MessageBoxHook::SetNextAnswers({});
    }
    return faults;
}

QList<TEscapeCase> AllEscapeCases()
{
    return EscapeCases() + GridAreaCases() + OpenEditorTabCases();
}

} // namespace escapequestions

using namespace escapequestions;

class TEscapeQuestionsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Admin starts anew for every row; the servers are kept while no row changes their database (a row
    // that gives rows of its own changes it: new servers after it).
    TKeptServersBed FRows{FBed};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FRows.BeginRow()); }
    void cleanup() { FRows.EndRow(); }
    void cleanupTestCase() { FRows.End(); }

    void everyQuestionOnLeavingShowsWhatIsLeft()
    {
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        QStringList tried;
        const QStringList faults = LeavingQuestionFaults(*FBed.Main, tried);
        qInfo("asked on leaving: %s", qPrintable(tried.join(u' ')));
        QVERIFY(tried.size() >= 3);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void escapeOnTheQuestionKeepsEverything_data()
    {
        AddCaseRows(AllEscapeCases(), &TEscapeCase::Leaving);
    }
    void escapeOnTheQuestionKeepsEverything()
    {
        QFETCH(int, index);
        const TEscapeCase c = AllEscapeCases().at(index);
        for (const QString &sql : c.Setup)
            FBed.Servers->Host().Exec(sql);
        if (c.Elevated)
            FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        bool ran = false;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                SettleEvents();
                c.Change(w);
                SettleEvents();
                // Twice: what Escape kept is asked about again.
                for (int turn = 0; turn < 2; ++turn) {
                    const qsizetype before = MessageBoxHook::ShownTexts().size();
                    MessageBoxHook::SetNextAnswers({MessageBoxHook::Escape});
                    const QStringList left = ShownAreasAndTabs(w);
                    QStringList asking;
                    MessageBoxHook::SetWhileShown([&](const MessageBoxHook::TShownBox &) {
                        asking = ShownAreasAndTabs(w);
                    });
                    c.Leave(w);
                    SettleEvents();
                    MessageBoxHook::SetWhileShown(nullptr);
                    QCOMPARE(asking, left);
                    QCOMPARE(ShownAreasAndTabs(w), left);

                    QCOMPARE(MessageBoxHook::ShownTexts().mid(before), QStringList{QString::fromLatin1(c.Question)});
                    QVERIFY(MessageBoxHook::Shown().last().Escaped);
                    QCOMPARE(MessageBoxHook::Shown().last().Answer, QMessageBox::Cancel);
                    c.Kept(w);
                    if (QTest::currentTestFailed())
                        return;
                }
                ran = true;
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QVERIFY(ran);
    }
};

QTEST_MAIN(TEscapeQuestionsTest)
#include "escapequestions_qtest.moc"
