// The system-parameter window against the test server's stored-procedure host.
#include "model/gui/paramfrm.h"

#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/masterlogger.h"
#include "model/sysparams.h"
#include "paramfrm_helper.h"
#include "shell/core/adminrights.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

// Drives real TParamFrm windows with simulated keys, clicks and direct grid calls, and checks what
// the grid shows against what the test server stores. A typical case sets rights and areas on the
// session, opens a window, finds a parameter's row by name, edits its cell, and then compares the
// cell, the parameter object, the stored value and the message texts shown. The window and the
// helpers share one server, one model session and one area session, made afresh before a case and
// taken down after it. Rights, areas and extra rows are put in place before the window is
// constructed. The last two tests open the window through ShowParamForm and act on it from inside
// its modal loop.
class TParamFrmTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around a test function, and for a data-driven one around each
    // of its rows. Changes a row makes to rights, areas or stored values therefore do not reach
    // the next row.
    void init();
    void cleanup();

    // Qt Test runs the private slots as tests in the order declared here. A slot ending in _data
    // is not a test itself but fills the table for the slot of the same name, so the two names
    // must be kept in step.
    void SavedValueIsTheServersOnReopen();
    void RefusedSaveKeepsTheOldValue();
    void InvalidValueNeverReachesTheServer();
    void BooleanCheckBoxSavesAtOnce();
    void PasswordIsSentEncryptedAndShownMasked();
    void CtrlTabSwitchesTabs();
    void EscapeLeavesTheEditorFirst_data();
    void EscapeLeavesTheEditorFirst();
    void ValueListChoiceStoresItsKey();
    void ColumnWidthsKeptForTheNextWindow();
    void RightsPerParameter_data();
    void RightsPerParameter();
    void AreaFilterChoosesTheRows();
    void AreaFilterByRights_data();
    void AreaFilterByRights();
    void ChoosingAnAreaRefillsTheGrid();
    void CurrentAreaSetBackOnClose_data();
    void CurrentAreaSetBackOnClose();
    void UnknownTabSelectsTheFirstAndLogs();
    void HintsAndHelp();
    void SystemParameterOnAMixedTab_data();
    void SystemParameterOnAMixedTab();
    void SecondDatabaseSettings();
    void UnexpectedErrorEndsTheWindow();
    void EachActionOpensItsTab_data();
    void EachActionOpensItsTab();
    void ModalSaveReachesTheMainWindow();

private:
    // Reads a stored value past the window and its parameter list. Without an area the argument is
    // a null string, bound as SQL NULL, which COALESCE turns into the empty area name that system
    // parameters are stored under. If no row matches, value(0) gives an empty string, so a
    // misspelt name looks like an empty value.
    QString ServerValue(const QString &Name, const QString &Area = QString())
    {
        return Server
            ->Column(QStringLiteral("SELECT param_value FROM param WHERE orgarea_name = COALESCE(:a, '') AND "
                                    "param_name = :n"),
                     {{QStringLiteral("a"), Area}, {QStringLiteral("n"), Name}})
            .value(0);
    }
    // Shows the window without modality, so that the editors get and lose the focus as they do in use.
    bool Show(TParamFrm &Form)
    {
        Form.show();
        Form.activateWindow();
        // False if the window does not become active within Qt Test's default wait. Callers put
        // the call in QVERIFY, because key presses sent to the focus widget need an active window.
        return QTest::qWaitForWindowActive(&Form);
    }
    // Opens the value editor of a row, types the text and leaves the editor with Return.
    bool TypeValue(TParamFrm &Form, int Row, const QString &Text)
    {
        // The row counts from 1, since row 0 is the header. Callers check the result of RowOfParam
        // first, as it is -1 for a parameter that is not listed.
        Form.rqgParam->Edit(pcValue, Row);
        auto *edit = qobject_cast<QLineEdit *>(Form.rqgParam->CurrentEditor());
        // The cast fails for a locked cell, where no editor opens, and for the drop-down list,
        // which is not a line edit. List values are therefore chosen through cbValue and not with
        // this helper.
        if (!edit)
            return false;
        // Selecting the old text makes the first typed key replace it; without this the new text
        // would be mixed with the stored one.
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        QTest::keyClick(edit, Qt::Key_Return);
        // True says only that the editor has closed, not that the value was stored. A save the
        // server refuses gives true as well, so callers check the stored value separately.
        return !Form.rqgParam->CurrentEditor();
    }

    std::unique_ptr<TModelServer> Server;
    // Chooses the filter entry with that text as the user does: the list closes on it.
    static bool ChooseArea(TParamFrm &Form, const QString &Text)
    {
        // The text must match an entry exactly, including case, and an entry that is not offered
        // gives false without changing the choice.
        QComboBox *cb = Form.AreaFilter->cbOrgArea;
        const int i = cb->findText(Text);
        if (i < 0)
            return false;
        cb->setCurrentIndex(i);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand after the index is set. Code that waits for the user's
        // choice would otherwise not run.
        emit cb->activated(i);
        return true;
    }
    // Collects the entries in list order, so a comparison also checks that "[All]" comes first and
    // that the areas follow in their expected order.
    static QStringList FilterTexts(TParamFrm &Form)
    {
        QStringList texts;
        for (int i = 0; i < Form.AreaFilter->cbOrgArea->count(); ++i)
            texts << Form.AreaFilter->cbOrgArea->itemText(i);
        return texts;
    }
    // A second area, "South", with its own copy of the area tab's queue limit (5).
    TOrgArea *AddSouth()
    {
        // Adds the area to the session only; nothing is written to the server here. The area's
        // parameters are found through its key "zzz", which the server's rows use as the area
        // name. Call it before the window is made, as the callers do, so that the filter can list
        // the area.
        auto *south = new TOrgArea(QStringLiteral("zzz"), QStringLiteral("South"), false);
        south->SetSaved();
        Session->Areas.Add(south);
        return south;
    }

    // Declared before AreaSession, which keeps a reference to it. Members are destroyed in reverse
    // order, so the area session goes first here too, just as in cleanup.
    std::unique_ptr<TFakeSession> Session;
    std::unique_ptr<TTestAreaSession> AreaSession;
    QStringList RestBoxes;
};

// Builds the state that the cases start from: a server, one area "North" with key "nor", and both
// modify rights. Elevation is left as the fake session has it, and cases that need it switch it on
// themselves. If the server is not ready, the check leaves init and Qt Test does not run the test
// function.
void TParamFrmTest::init()
{
    Server = std::make_unique<TModelServer>();
    QVERIFY2(Server->Ready(), qPrintable(Server->Error()));
    Session = std::make_unique<TFakeSession>();
    auto *north = new TOrgArea(QStringLiteral("nor"), QStringLiteral("North"), false);
    north->SetSaved();
    Session->Areas.Add(north);
    Session->ModifyRights = {QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")};
    SetModelSession(Session.get());
    // The area session refers to the model session's area list and installs itself as the filter's
    // session in its constructor, so the model session has to exist first.
    AreaSession = std::make_unique<TTestAreaSession>(*Session);
    // The e-mail tab holds a system parameter and an area parameter.
    Server->Host().Exec(QStringLiteral(
        "INSERT INTO param (orgarea_name, param_name, param_value, param_type, min_value, max_value) VALUES "
        "('', 'mailServer', 'smtp.old', 'string', 1, 80), ('nor', 'mailQuota', '100', 'integer', 0, 1000), "
        "('', 'mailArchive', '0', 'boolean', 0, 1)"));
    // The description rows belong to the parameters by area name and parameter name together, so
    // 'mailQuota' must be given under 'nor' in both tables. None of the three needs a ticket. The
    // e-mail tab also shows 'mailPassword', which is not inserted here but comes with the test
    // server's own data.
    Server->Host().Exec(QStringLiteral(
        "INSERT INTO param_info (orgarea_name, param_name, tab_name, gui_description, deployment_method, "
        "requires_ticket, sort) VALUES ('', 'mailServer', 'email', 'Mail server', 'serverRestart', 0, 1), "
        "('nor', 'mailQuota', 'email', 'Mail quota', 'automatic', 0, 2), "
        "('', 'mailArchive', 'email', 'Archive mails', 'login', 0, 3)"));
    SetRestErrorBox([this](const QString &Message) { RestBoxes << Message; });
    MessageBoxHook::Activate();
    ClearFormDataList();
}

// Undoes init from the outside in: first the hooks and global pointers, then the objects they led
// to.
void TParamFrmTest::cleanup()
{
    // Cases compare the whole list of shown texts or its size, so texts and prepared answers from
    // one case must not be left for the next.
    MessageBoxHook::Reset();
    // The handler set in init captures this object and writes to RestBoxes, so it is taken out
    // before the rest is torn down.
    SetRestErrorBox({});
    // The global pointer is cleared before the session it points to is destroyed. The area session
    // goes next, because it holds a reference to that session and takes itself out of the filter
    // in its destructor.
    SetModelSession(nullptr);
    AreaSession.reset();
    Session.reset();
    Server.reset();
    RestBoxes.clear();
}

// Follows a value from the editor to the server and into a second window. The first window lives
// in an inner block, so it is destroyed before the second one is made and the new value can only
// be found by reading it again.
void TParamFrmTest::SavedValueIsTheServersOnReopen()
{
    int applied = 0;
    {
        TParamFrm form;
        // The handler captures the counter and the window by reference; both outlive the calls, as
        // done is called inside the block. A failed check inside the lambda leaves only the
        // lambda, but still marks the test as failed.
        form.OnApplySystemParams = [&](TSystemParamList *List) {
            ++applied;
            QVERIFY(List == form.ParamList());
        };
        form.SelectTabByName(QStringLiteral("email"));
        QCOMPARE(form.CurrentTab()->DBName(), QStringLiteral("email"));
        QVERIFY(Show(form));
        const int row = form.RowOfParam(QStringLiteral("mailServer"));
        QVERIFY(row > 0);
        QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("smtp.old"));
        QVERIFY(TypeValue(form, row, QStringLiteral("smtp.new")));
        QCOMPARE(ServerValue(QStringLiteral("mailServer")), QStringLiteral("smtp.new"));
        QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("smtp.new"));
        QVERIFY(form.RowParam(row)->IsSaved());
        QVERIFY(form.ValueSaved());
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        // Saving alone does not tell the main window; the handler runs once when the window
        // closes. The count is therefore 0 here and 1 after done.
        QCOMPARE(applied, 0);
        form.done(ModalResultOk);
        QCOMPARE(applied, 1);
    }
    // The server's value, read again by a new window.
    TParamFrm again;
    // This window is not shown: choosing a tab fills the grid, and cells can be read without
    // focus. Cases that type need Show.
    again.SelectTabByName(QStringLiteral("email"));
    const int row = again.RowOfParam(QStringLiteral("mailServer"));
    QVERIFY(row > 0);
    QCOMPARE(again.rqgParam->Cells(pcValue, row), QStringLiteral("smtp.new"));

    // A window closed without a saved value does not make the main window read again.
    applied = 0;
    again.OnApplySystemParams = [&](TSystemParamList *) { ++applied; };
    again.done(ModalResultOk);
    QCOMPARE(applied, 0);
}

// A refusal must leave four places in agreement: the stored value, the cell, the parameter object
// and the window's saved flag. After it the same row must accept another value.
void TParamFrmTest::RefusedSaveKeepsTheOldValue()
{
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("email"));
    QVERIFY(Show(form));
    const int row = form.RowOfParam(QStringLiteral("mailServer"));
    QVERIFY(row > 0);
    TSpFault refuse;
    refuse.ResultCode = 7;
    refuse.FaultMessage = QStringLiteral("The mail server cannot be reached");
    // The fault is used up by one call, so the first ParamSet is refused and the second, with
    // "smtp.good", reaches the server without removing the fault.
    refuse.Times = 1;
    Server->Host().InjectFault(QStringLiteral("ParamSet"), refuse);

    QVERIFY(TypeValue(form, row, QStringLiteral("smtp.bad")));
    QCOMPARE(ServerValue(QStringLiteral("mailServer")), QStringLiteral("smtp.old"));
    QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("smtp.old"));
    // The pointer is kept across the refused and the successful save, so the later check also
    // shows that the parameter object stays the same and returns to the saved state both times.
    TSysParamBase *p = form.RowParam(row);
    QCOMPARE(p->Value(), QStringLiteral("smtp.old"));
    QVERIFY2(p->IsSaved(), "the refused parameter is as stored again");
    const QStringList shown = MessageBoxHook::ShownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(refuse.FaultMessage), qPrintable(shown.first()));
    QVERIFY(!form.ValueSaved());

    // The next try goes through.
    QVERIFY(TypeValue(form, row, QStringLiteral("smtp.good")));
    QCOMPARE(ServerValue(QStringLiteral("mailServer")), QStringLiteral("smtp.good"));
    QVERIFY(p->IsSaved());
}

// The range is checked when the editor is left, before ParamSet is called. The limits for
// callTimeout are 5 and 600, so 9999 fails at the upper end and 1 at the lower, and after both the
// cell shows 30 again.
void TParamFrmTest::InvalidValueNeverReachesTheServer()
{
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("ovr"));
    QVERIFY(Show(form));
    const int row = form.RowOfParam(QStringLiteral("callTimeout"));
    QVERIFY(row > 0);
    const int calls = Server->Host().CallCount(QStringLiteral("ParamSet"));
    // Cancel: the cell shows the old text and no editor opens again.
    MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
    form.rqgParam->Edit(pcValue, row);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.sedValue));
    QCOMPARE(form.sedValue->MinValue(), 5);
    QCOMPARE(form.sedValue->MaxValue(), 600);
    form.sedValue->setText(QStringLiteral("9999"));
    QTest::keyClick(form.sedValue, Qt::Key_Return);
    QCOMPARE(Server->Host().CallCount(QStringLiteral("ParamSet")), calls);
    QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("30"));
    QCOMPARE(MessageBoxHook::ShownTexts(),
             QStringList({QStringLiteral("Integer is too large: it can be no larger than 600.")}));
    QCOMPARE(ServerValue(QStringLiteral("callTimeout")), QStringLiteral("30"));
    // A reopened editor would come through the event loop, so pending events are run first.
    // Without this the check below would pass even if a reopening were still waiting.
    QCoreApplication::processEvents();
    QVERIFY(!form.rqgParam->CurrentEditor());

    // OK opens the editor again.
    MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
    form.rqgParam->Edit(pcValue, row);
    form.sedValue->setText(QStringLiteral("1"));
    QTest::keyClick(form.sedValue, Qt::Key_Return);
    QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("30"));
    // After OK the editor opens again only once events are processed, so the comparison is retried
    // until it holds or the wait runs out.
    QTRY_COMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.sedValue));
    QCOMPARE(Server->Host().CallCount(QStringLiteral("ParamSet")), calls);
}

// A check cell has no editor to leave, so SetIsChecked is itself the edit and the save, and the
// window need not be shown. The server holds "0" or "1", while the cell of a set check reads "x".
void TParamFrmTest::BooleanCheckBoxSavesAtOnce()
{
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("email"));
    const int row = form.RowOfParam(QStringLiteral("mailArchive"));
    QVERIFY(row > 0);
    QVERIFY(form.rqgParam->IsCheckCell(pcValue, row));
    QVERIFY(!form.rqgParam->IsChecked(pcValue, row));
    form.rqgParam->SetIsChecked(pcValue, row, true);
    QCOMPARE(ServerValue(QStringLiteral("mailArchive")), QStringLiteral("1"));
    QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("x"));
    // A saved check counts as a saved value: the main window reads the parameters again on closing.
    QVERIFY(form.ValueSaved());

    TSpFault refuse;
    refuse.ResultCode = 7;
    refuse.FaultMessage = QStringLiteral("Archive is full");
    Server->Host().InjectFault(QStringLiteral("ParamSet"), refuse);
    // The server refuses this change, so the check must go back to set and the parameter to "1".
    // The single message expected below also shows that the successful save before it raised none.
    form.rqgParam->SetIsChecked(pcValue, row, false);
    QCOMPARE(ServerValue(QStringLiteral("mailArchive")), QStringLiteral("1"));
    QVERIFY(form.rqgParam->IsChecked(pcValue, row));
    QCOMPARE(form.RowParam(row)->Value(), QStringLiteral("1"));
    QVERIFY2(form.RowParam(row)->IsSaved(), "the refused parameter is as stored again");
    QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
    QVERIFY(MessageBoxHook::ShownTexts().first().contains(refuse.FaultMessage));
}

// The plain text must end up neither on the server nor in the grid nor in the parameter object.
// Editing this parameter needs an elevated session, so elevation is switched on before the window
// is made.
void TParamFrmTest::PasswordIsSentEncryptedAndShownMasked()
{
    Session->Elevated = true;
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("email"));
    QVERIFY(Show(form));
    const int row = form.RowOfParam(QStringLiteral("mailPassword"));
    QVERIFY(row > 0);
    form.rqgParam->Edit(pcValue, row);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.edtValue));
    QCOMPARE(form.edtValue->echoMode(), QLineEdit::Password);
    QCOMPARE(form.edtValue->maxLength(), 40);
    // Closes the editor that was opened to look at its echo mode and length limit, so that
    // TypeValue starts with one of its own.
    form.rqgParam->HideEditor();
    QVERIFY(TypeValue(form, row, QStringLiteral("newsecret")));
    // The stored text is what the session's encryption made of the typed one; the fake session's
    // result is the typed letters in reverse order behind a prefix, which makes an unencrypted
    // save easy to tell apart.
    QCOMPARE(ServerValue(QStringLiteral("mailPassword")), QStringLiteral("rsa:terceswen"));
    QCOMPARE(form.rqgParam->Cells(pcValue, row), PasswordPlaceholder);
    QCOMPARE(form.RowParam(row)->Value(), PasswordPlaceholder);
    QVERIFY(form.RowParam(row)->IsSaved());
    QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
}

// The keys go to whichever widget has the focus, so the window must be active and the grid focused
// first. The tab change must also refill the grid, which the row lookup for mailServer shows.
void TParamFrmTest::CtrlTabSwitchesTabs()
{
    TParamFrm form;
    QVERIFY(Show(form));
    form.rqgParam->SetFocus();
    QCOMPARE(form.tcParam->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.tcParam->currentIndex(), 1);
    QCOMPARE(form.CurrentTab()->DBName(), QStringLiteral("email"));
    QVERIFY(form.RowOfParam(QStringLiteral("mailServer")) > 0);
    // Qt reports Tab with Shift held as Key_Backtab, so the way back is sent as that key with both
    // modifiers.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form.tcParam->currentIndex(), 0);
}

// The editor column holds the object name of the widget expected to open, which tells the three
// kinds of editor apart. The last column says whether the window is still open after the first
// Escape.
void TParamFrmTest::EscapeLeavesTheEditorFirst_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<bool>("windowStays");
    // Escape in a typed value gives the value up; in the drop-down list it closes the window at once.
    QTest::newRow("text") << "email"
                          << "mailServer"
                          << "edtValue" << true;
    QTest::newRow("number") << "ovr"
                            << "callTimeout"
                            << "sedValue" << true;
    QTest::newRow("list") << "ovr"
                          << "dialMode"
                          << "cbValue" << false;
}

// Changes the value in the open editor without confirming it and then presses Escape. In all three
// rows the stored value must be unchanged; they differ in whether one or two presses close the
// window.
void TParamFrmTest::EscapeLeavesTheEditorFirst()
{
    QFETCH(QString, tab);
    QFETCH(QString, param);
    QFETCH(QString, editor);
    QFETCH(bool, windowStays);
    TParamFrm form;
    form.SelectTabByName(tab);
    QVERIFY(Show(form));
    const int row = form.RowOfParam(param);
    QVERIFY(row > 0);
    const QString shown = form.rqgParam->Cells(pcValue, row);
    const QString stored = ServerValue(param);
    form.rqgParam->Edit(pcValue, row);
    QWidget *ed = form.rqgParam->CurrentEditor();
    QVERIFY(ed);
    QCOMPARE(ed->objectName(), editor);
    QTRY_VERIFY(ed->hasFocus());
    // Typed editors are line edits and get a new text, while the list gets its last entry. For
    // callTimeout 7 lies within 5 to 600, so an unchanged server value shows that Escape dropped
    // it and not the range check.
    if (auto *line = qobject_cast<QLineEdit *>(ed))
        line->setText(QStringLiteral("7"));
    else
        form.cbValue->setCurrentIndex(form.cbValue->count() - 1);
    QTest::keyClick(ed, Qt::Key_Escape);
    QCOMPARE(form.isVisible(), windowStays);
    QCOMPARE(ServerValue(param), stored);
    // From the list the first Escape already closes the window with the escape result, so the row
    // ends here; a second key press would find no window to act on.
    if (!windowStays) {
        QCOMPARE(form.result(), ModalResultEscape);
        QVERIFY(!form.rqgParam->CurrentEditor());
        return;
    }
    QVERIFY(!form.rqgParam->CurrentEditor());
    QCOMPARE(form.rqgParam->Cells(pcValue, row), shown);
    // The editor is gone, so this second Escape goes to the widget that now has the focus and
    // closes the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), ModalResultEscape);
}

// A choice from the list of allowed values is stored by its key; a tab change drops an open choice.
void TParamFrmTest::ValueListChoiceStoresItsKey()
{
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("ovr"));
    QVERIFY(Show(form));
    int row = form.RowOfParam(QStringLiteral("dialMode"));
    QVERIFY(row > 0);
    QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("Pulse"));
    form.rqgParam->Edit(pcValue, row);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.cbValue));
    QStringList items;
    for (int i = 0; i < form.cbValue->count(); ++i)
        items << form.cbValue->itemText(i);
    QCOMPARE(items, QStringList({QStringLiteral("Pulse"), QStringLiteral("Tone")}));
    form.cbValue->setCurrentIndex(1);

    // Another tab: the editor goes without storing.
    form.tcParam->setCurrentIndex(1);
    QVERIFY(!form.rqgParam->CurrentEditor());
    QVERIFY(!form.cbValue->isVisible());
    QCOMPARE(ServerValue(QStringLiteral("dialMode")), QStringLiteral("P"));
    // Can be compared with 0 because the server is new for this case, so a call here could only
    // come from the dropped choice.
    QCOMPARE(Server->Host().CallCount(QStringLiteral("ParamSet")), 0);

    form.tcParam->setCurrentIndex(0);
    // The row is looked up again, since changing tabs refills the grid and row numbers from before
    // need not hold.
    row = form.RowOfParam(QStringLiteral("dialMode"));
    form.rqgParam->Edit(pcValue, row);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.cbValue));
    form.cbValue->setCurrentIndex(1);
    QTest::keyClick(form.cbValue, Qt::Key_Return);
    QVERIFY(!form.rqgParam->CurrentEditor());
    QCOMPARE(ServerValue(QStringLiteral("dialMode")), QStringLiteral("T"));
    QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("Tone"));
    QCOMPARE(form.RowParam(row)->Value(), QStringLiteral("Tone"));
    QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
}

// The column widths of one window are those of the next.
void TParamFrmTest::ColumnWidthsKeptForTheNextWindow()
{
    {
        TParamFrm form;
        QVERIFY(Show(form));
        form.rqgParam->SetColWidth(pcName, 151);
        form.rqgParam->SetColWidth(pcDescription, 203);
        form.done(ModalResultOk);
    }
    TParamFrm again;
    QVERIFY(Show(again));
    QCOMPARE(again.rqgParam->ColWidth(pcName), 151);
    QCOMPARE(again.rqgParam->ColWidth(pcDescription), 203);
}

// The three last columns stand for a system parameter (mailServer), an area parameter (mailQuota)
// and a system parameter that also needs elevation (mailPassword). In the first row, for example,
// both rights are held without elevation, so only the last of them is locked.
void TParamFrmTest::RightsPerParameter_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<bool>("systemParamEditable");
    QTest::addColumn<bool>("areaParamEditable");
    QTest::addColumn<bool>("ticketParamEditable");

    const QString all = QStringLiteral("[All]");
    QTest::newRow("both rights") << QStringList{QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")}
                                 << false
                                 << QStringList{QStringLiteral("Overview"), QStringLiteral("E-mail"),
                                                QStringLiteral("Areas"), all}
                                 << true << true << false;
    QTest::newRow("both rights, elevated")
        << QStringList{QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")} << true
        << QStringList{QStringLiteral("Overview"), QStringLiteral("E-mail"), QStringLiteral("Areas"), all}
        << true << true << true;
    // Without the system right the mixed tab is offered for its area parameters; its system
    // parameters stay locked.
    QTest::newRow("area right only") << QStringList{QStringLiteral("orgAreaParam")} << true
                                     << QStringList{QStringLiteral("E-mail"), QStringLiteral("Areas"), all}
                                     << false << true << false;
    // With the system right alone the mixed e-mail tab is not offered, although its system
    // parameters may be edited. CanEditValue is asked about the parameter itself, not about the
    // tab it would appear on.
    QTest::newRow("system right only")
        << QStringList{QStringLiteral("systemParam")} << true << QStringList{QStringLiteral("Overview"), all}
        << true << false << true;
}

// Checks a set of rights on three levels: the tabs offered, the answer of CanEditValue, and
// whether the grid really opens an editor. The rights are replaced before the window is made.
void TParamFrmTest::RightsPerParameter()
{
    QFETCH(QStringList, rights);
    QFETCH(bool, elevated);
    QFETCH(QStringList, tabs);
    QFETCH(bool, systemParamEditable);
    QFETCH(bool, areaParamEditable);
    QFETCH(bool, ticketParamEditable);
    Session->ModifyRights = QSet<QString>(rights.begin(), rights.end());
    Session->Elevated = elevated;

    TParamFrm form;
    QVERIFY(Show(form));
    QStringList captions;
    for (int i = 0; i < form.tcParam->count(); ++i)
        captions << form.tcParam->tabText(i);
    QCOMPARE(captions, tabs);
    TSystemParamList *list = form.ParamList();
    // The parameters are taken from the window's list and not from grid rows, so they can be
    // checked even where their tab is not offered or the filter hides them.
    const TSysParamBase *mailServer = list->GetByName(QStringLiteral("mailServer"));
    const TSysParamBase *mailQuota = list->GetByName(QStringLiteral("mailQuota"), QStringLiteral("nor"));
    const TSysParamBase *mailPassword = list->GetByName(QStringLiteral("mailPassword"));
    QVERIFY(mailServer && mailQuota && mailPassword);

    // Each parameter under the filter it belongs to.
    if (form.AreaFilterShown())
        form.SetFilterArea(nullptr);
    QCOMPARE(form.CanEditValue(mailServer), systemParamEditable);
    QCOMPARE(form.CanEditValue(mailPassword), ticketParamEditable);
    // Asked only when no area is selected: a user without the system right has no all-areas entry,
    // so the filter may still stand on an area after the call above.
    if (!form.FilterArea())
        QVERIFY2(!form.CanEditValue(mailQuota), "an area parameter is not edited under the all-areas filter");
    if (form.AreaFilterShown()) {
        // Under a single area the two kinds change places: the area parameter follows the area
        // right, and the system parameter is locked whatever the rights.
        form.SetFilterArea(Session->Areas.FindArea(QStringLiteral("nor")));
        QCOMPARE(form.CanEditValue(mailQuota), areaParamEditable);
        QVERIFY(!form.CanEditValue(mailServer));
    } else {
        QVERIFY(!areaParamEditable);
    }
    QVERIFY2(!form.CanEditValue(list->GetByName(QStringLiteral("systemType"))), "set at installation");

    // The grid asks the same question: Enter on a locked row opens no editor.
    form.SelectTabByName(QStringLiteral("email"));
    form.SetFilterArea(nullptr);
    const int row = form.RowOfParam(QStringLiteral("mailServer"));
    // The row can be missing. With the system right alone, for example, the e-mail tab is not
    // offered, SelectTabByName falls back to the first tab, and mailServer is not found there.
    if (row > 0) {
        form.rqgParam->GoToCell(pcValue, row);
        form.rqgParam->ActivateCell(false, true);
        QCOMPARE(form.rqgParam->CurrentEditor() != nullptr, systemParamEditable);
        form.rqgParam->HideEditor();
    }
}

// The filter decides which rows a tab shows. With no area chosen, system parameters are listed
// together with one locked row for an area parameter; with an area chosen, only that area's
// parameters remain.
void TParamFrmTest::AreaFilterChoosesTheRows()
{
    TParamFrm form;
    QVERIFY(form.AreaFilterShown());
    QCOMPARE(form.AreaFilter->cbOrgArea->itemText(0), QStringLiteral("[All]"));
    form.SelectTabByName(QStringLiteral("email"));
    QVERIFY(!form.FilterArea());
    // All areas: the system parameters, and the area parameter standing for its copies.
    int quota = form.RowOfParam(QStringLiteral("mailQuota"), QStringLiteral("nor"));
    QVERIFY(quota > 0);
    QCOMPARE(form.rqgParam->Cells(pcValue, quota), QStringLiteral("Org. area parameter"));
    QVERIFY(!form.rqgParam->IsCellEditable(pcValue, quota));
    QVERIFY(form.RowOfParam(QStringLiteral("mailServer")) > 0);

    form.SetFilterArea(Session->Areas.FindArea(QStringLiteral("nor")));
    quota = form.RowOfParam(QStringLiteral("mailQuota"), QStringLiteral("nor"));
    QCOMPARE(form.rqgParam->Cells(pcValue, quota), QStringLiteral("100"));
    QCOMPARE(form.RowOfParam(QStringLiteral("mailServer")), -1);
    // The header and mailQuota: the three system parameters of the tab are left out under North.
    QCOMPARE(form.rqgParam->RowCount(), 2);

    // "[All]" collects every offered tab.
    form.SetFilterArea(nullptr);
    // The "[All]" tab is the last one and has no tab object behind it, so CurrentTab is null. Code
    // that uses CurrentTab has to allow for that.
    form.tcParam->setCurrentIndex(form.tcParam->count() - 1);
    QVERIFY(!form.CurrentTab());
    QVERIFY(form.RowOfParam(QStringLiteral("callTimeout")) > 0);
    QVERIFY(form.RowOfParam(QStringLiteral("mailServer")) > 0);
    QVERIFY(form.RowOfParam(QStringLiteral("queueLimit"), QStringLiteral("nor")) > 0);
    QCOMPARE(form.RowOfParam(QStringLiteral("passwordMinLength")), -1); // "sec" is not offered
}

// The shown column tells whether the filter is visible, and entries what its list holds. These are
// separate: with the system right alone the list is filled but the filter stays hidden.
void TParamFrmTest::AreaFilterByRights_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<bool>("accessibleAreas");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("selected");

    const QString sys = QStringLiteral("systemParam"), area = QStringLiteral("orgAreaParam");
    const QString all = QStringLiteral("[All]"), north = QStringLiteral("North"),
                  south = QStringLiteral("South");
    QTest::newRow("both rights") << QStringList{sys, area} << true << true << QStringList{all, north, south}
                                 << all;
    // Without the system right there is no all-areas entry: the filter starts on the current area.
    QTest::newRow("area right") << QStringList{area} << true << true << QStringList{north, south} << south;
    QTest::newRow("system right") << QStringList{sys} << true << false << QStringList{all, north, south}
                                  << all;
    QTest::newRow("no area of the user's")
        << QStringList{sys, area} << false << false << QStringList{all} << all;
}

// South is made the current area before the window opens. Only the row with the area right alone
// starts on it; the others start on "[All]", so having a current area is not enough to select it.
void TParamFrmTest::AreaFilterByRights()
{
    QFETCH(QStringList, rights);
    QFETCH(bool, accessibleAreas);
    QFETCH(bool, shown);
    QFETCH(QStringList, entries);
    QFETCH(QString, selected);
    TOrgArea *south = AddSouth();
    AreaSession->Current = south;
    // An empty Accessible list normally stands for all the session's areas, so having none at all
    // needs this flag of its own.
    AreaSession->NoAccessible = !accessibleAreas;
    Session->ModifyRights = QSet<QString>(rights.begin(), rights.end());

    TParamFrm form;
    QVERIFY(Show(form));
    QCOMPARE(form.AreaFilterShown(), shown);
    // A widget counts as visible only when its window is shown, so this check depends on the Show
    // above.
    QCOMPARE(form.AreaFilter->isVisible(), shown);
    // Organisation areas alone, the list beside its label.
    QVERIFY(form.AreaFilter->OnlyOrg());
    QVERIFY(!form.AreaFilter->cbSubArea->isVisible());
    QCOMPARE(form.AreaFilter->Layout(), aflHorisontal);
    QCOMPARE(FilterTexts(form), entries);
    QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), selected);
    // A hidden filter, or its all-areas entry, leaves every area's parameter locked.
    QCOMPARE(form.FilterArea() == south, shown && selected == QStringLiteral("South"));
    QVERIFY(form.FilterArea() || !form.CanEditValue(form.ParamList()->GetByName(QStringLiteral("queueLimit"),
                                                                                QStringLiteral("nor"))));
}

// Walks the filter through all areas, South, North, South and back to "[All]", checking after a
// choice that rows, values and locks belong to it. The area's key is part of a row lookup, because
// the same parameter name exists once for an area.
void TParamFrmTest::ChoosingAnAreaRefillsTheGrid()
{
    Session->Elevated = true;
    AddSouth();
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("area"));
    QVERIFY(Show(form));
    QVERIFY(!form.FilterArea());

    // All areas: one area's copies stand for the others, locked and marked as area parameters.
    const int limit = form.RowOfParam(QStringLiteral("queueLimit"), QStringLiteral("nor"));
    QVERIFY(limit > 0);
    QCOMPARE(form.RowOfParam(QStringLiteral("queueLimit"), QStringLiteral("zzz")), -1);
    // The header, queueLimit and dialMode: one row for a parameter name, however many areas have a
    // copy.
    QCOMPARE(form.rqgParam->RowCount(), 3);
    for (int row = 1; row < form.rqgParam->RowCount(); ++row) {
        QCOMPARE(form.rqgParam->Cells(pcValue, row), QStringLiteral("Org. area parameter"));
        QVERIFY(!form.rqgParam->IsCellEditable(pcValue, row));
        form.rqgParam->GoToCell(pcValue, row);
        form.rqgParam->ActivateCell(false, true);
        QVERIFY(!form.rqgParam->CurrentEditor());
    }

    // The order matters: North comes last, and the dial mode check after the loop relies on the
    // filter still standing there.
    struct Case
    {
        const char *Area;
        const char *Key;
        const char *Limit;
    } cases[] = {{"South", "zzz", "5"}, {"North", "nor", "12"}};
    for (const Case &c : cases) {
        QVERIFY(ChooseArea(form, QString::fromLatin1(c.Area)));
        QCOMPARE(form.FilterArea()->DBName(), QString::fromLatin1(c.Key));
        const int row = form.RowOfParam(QStringLiteral("queueLimit"), QString::fromLatin1(c.Key));
        QVERIFY2(row > 0, c.Area);
        QCOMPARE(form.rqgParam->Cells(pcValue, row), QString::fromLatin1(c.Limit));
        QVERIFY(form.rqgParam->IsCellEditable(pcValue, row));
        QCOMPARE(form.CellHint(pcValue, row), QString());
    }
    // Only North has a dial mode of its own.
    QVERIFY(form.RowOfParam(QStringLiteral("dialMode"), QStringLiteral("nor")) > 0);
    QVERIFY(ChooseArea(form, QStringLiteral("South")));
    // The header and South's queueLimit. North's dialMode row must have gone, which shows that the
    // grid is refilled and not just given new values.
    QCOMPARE(form.rqgParam->RowCount(), 2);

    // A value typed under an area is saved for that area alone.
    const int row = form.RowOfParam(QStringLiteral("queueLimit"), QStringLiteral("zzz"));
    form.rqgParam->Edit(pcValue, row);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.sedValue));
    form.sedValue->setText(QStringLiteral("7"));
    QTest::keyClick(form.sedValue, Qt::Key_Return);
    QCOMPARE(ServerValue(QStringLiteral("queueLimit"), QStringLiteral("zzz")), QStringLiteral("7"));
    QCOMPARE(ServerValue(QStringLiteral("queueLimit"), QStringLiteral("nor")), QStringLiteral("12"));
    QVERIFY(ChooseArea(form, QStringLiteral("[All]")));
    QVERIFY(!form.FilterArea());
    QCOMPARE(form.rqgParam->Cells(pcValue, 1), QStringLiteral("Org. area parameter"));
}

// The last column is the key of the area that is current once the window has closed. In the first
// row the user goes from South to North and gets "zzz" back; with the area right alone the same
// choice leaves "nor".
void TParamFrmTest::CurrentAreaSetBackOnClose_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<bool>("southAccessible");
    QTest::addColumn<QString>("currentAfterClose");

    // With the system right the window starts on "[All]" and gives the user's area back; without it
    // the filter keeps the current area in step with the choice, as everywhere.
    const QStringList both{QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")};
    QTest::newRow("system right") << both << true << QStringLiteral("zzz");
    // The filter lists North alone and so makes it current at once; the user's South still comes back.
    QTest::newRow("system right, current area not listed") << both << false << QStringLiteral("zzz");
    QTest::newRow("area right") << QStringList{QStringLiteral("orgAreaParam")} << true
                                << QStringLiteral("nor");
}

void TParamFrmTest::CurrentAreaSetBackOnClose()
{
    QFETCH(QStringList, rights);
    QFETCH(bool, southAccessible);
    QFETCH(QString, currentAfterClose);
    Session->ModifyRights = QSet<QString>(rights.begin(), rights.end());
    TOrgArea *south = AddSouth();
    AreaSession->Current = south;
    // Filling Accessible limits the filter to North while South stays the session's current area.
    // The list only borrows the area from the session, and the area session empties it in its
    // destructor.
    if (!southAccessible)
        AreaSession->Accessible.Add(Session->Areas.FindArea(QStringLiteral("nor")));

    TParamFrm form;
    QVERIFY(Show(form));
    // Holds in all rows, also where the filter has already made North current, so the user's area
    // has to be noted before the filter is filled.
    QCOMPARE(form.RememberedArea(), south);
    // When South is listed, opening the window leaves it current and the test chooses North
    // itself. Otherwise North is already current without a choice, so both ways meet at the check
    // for "nor".
    if (southAccessible) {
        QCOMPARE(AreaSession->Current, south);
        QVERIFY(ChooseArea(form, QStringLiteral("North")));
    }
    QCOMPARE(AreaSession->Current->DBName(), QStringLiteral("nor"));
    form.reject();
    QVERIFY(!form.isVisible());
    QCOMPARE(AreaSession->Current->DBName(), currentAfterClose);
}

// A tab name that is not offered must still give a filled grid on the first tab, with a note in
// the log. An empty name is treated in the same way.
void TParamFrmTest::UnknownTabSelectsTheFirstAndLogs()
{
    // Declared before the windows, so the log is still installed while they are open and the
    // earlier one comes back after them. Log is null if the temporary folder could not be made,
    // hence the check.
    const TCapturedLog captured;
    TRQLogger *log = captured.Log;
    QVERIFY(log);

    struct Case
    {
        const char *Tab;
        const char *Caption;
        bool Logged;
    } cases[] = {{"email", "E-mail", false}, {"stat", "Overview", true}, {"", "Overview", true}};
    for (const Case &c : cases) {
        TParamFrm form;
        // Starts on the third tab, "Areas", which none of the cases expects, so that arriving on
        // "Overview" or "E-mail" is a real change.
        form.tcParam->setCurrentIndex(2);
        // The buffer gathers entries over the loop, so the difference is compared: "stat" takes
        // the count from 0 to 1, and the empty name from 1 to 2.
        const int before = log->LogBuffer().count(QStringLiteral("Cannot show system param form."));
        form.SelectTabByName(QString::fromLatin1(c.Tab));
        QCOMPARE(form.tcParam->tabText(form.tcParam->currentIndex()), QString::fromLatin1(c.Caption));
        const QString buffer = log->LogBuffer();
        QCOMPARE(buffer.count(QStringLiteral("Cannot show system param form.")) - before, c.Logged ? 1 : 0);
        if (c.Logged)
            QVERIFY(buffer.contains(QStringLiteral("ShowModalWithArgs")));
        QVERIFY(form.rqgParam->RowCount() > 1);
    }
}

// Compares hint texts exactly, including their line breaks, and asks for them both directly
// through CellHint and by way of the grid's own hint handling.
void TParamFrmTest::HintsAndHelp()
{
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("email"));
    const int pw = form.RowOfParam(QStringLiteral("mailPassword"));
    const int quota = form.RowOfParam(QStringLiteral("mailQuota"), QStringLiteral("nor"));
    QVERIFY(pw > 0 && quota > 0);
    QCOMPARE(form.rqgParam->Cells(pcValue, pw), PasswordPlaceholder);
    QCOMPARE(form.CellHint(pcValue, pw), QStringLiteral("Requires elevated user privileges to edit."));
    QCOMPARE(form.CellHint(pcInfo, pw),
             QStringLiteral("serverRestart: Change takes effect\r\nafter a server restart."));
    QCOMPARE(
        form.CellHint(pcValue, quota),
        QStringLiteral("This is an organisation area parameter.\r\nSelect the organisation area to see and "
                       "edit the value."));
    // The grid's hint of a cut-off value gets the notes after the text; the area note replaces it.
    TGridHintInfo info;
    info.HintStr = QStringLiteral("cut-off text");
    // The grid passes in its hint for the cell text, and the window changes it in place. For the
    // password the note is added on a new line; for the area parameter the cell text is only a
    // mark, so the note takes its place.
    form.rqgParam->DoHintShow(pcValue, pw, info);
    QCOMPARE(info.HintStr, QStringLiteral("cut-off text\r\nRequires elevated user privileges to edit."));
    info.HintStr = QStringLiteral("Org. area parameter");
    form.rqgParam->DoHintShow(pcValue, quota, info);
    QCOMPARE(info.HintStr, form.CellHint(pcValue, quota));
    QCOMPARE(form.CellHint(pcInfo, 0),
             QStringLiteral("Info about when and how the\r\nparameter change takes effect."));
    QSize size;
    form.rqgParam->DoMeasureCell(pcInfo, pw, size);
    QCOMPARE(size.width(), 16);

    form.rqgParam->SelectRow(pw);
    // The topic depends on the tab and the selected row: the e-mail tab has a page of its own and
    // names the parameter to highlight, while the area tab falls back to the general page. The
    // window's help keyword must follow the selection.
    QCOMPARE(form.HelpTopic(), QStringLiteral("SysParMail?Highlight=mailPassword"));
    QCOMPARE(HelpKeyword(&form), QStringLiteral("SysParMail?Highlight=mailPassword"));
    form.SelectTabByName(QStringLiteral("area"));
    form.rqgParam->SelectRow(1);
    QCOMPARE(form.HelpTopic(), QStringLiteral("SysPar"));

    // Installation-time parameters say so and stay locked.
    form.SelectTabByName(QStringLiteral("ovr"));
    const int type = form.RowOfParam(QStringLiteral("systemType"));
    QVERIFY(type > 0);
    QCOMPARE(form.CellHint(pcValue, type),
             QStringLiteral("Parameter is set at install time,\r\nand cannot be changed here."));
    QVERIFY(!form.rqgParam->IsCellEditable(pcValue, type));
}

void TParamFrmTest::SystemParameterOnAMixedTab_data()
{
    QTest::addColumn<bool>("userHasAreas");
    // With an area of the user's the filter shows one area's parameters; without one it is hidden and
    // the system parameters are listed beside the areas' marks.
    QTest::newRow("filter on the user's area") << true;
    QTest::newRow("no area of the user's") << false;
}

// The user has the area right and elevation but not the system right, so elevation alone must not
// open system parameters. Both rows of the table reach the same locks, one because the rows are
// filtered out and one because the listed rows refuse an editor.
void TParamFrmTest::SystemParameterOnAMixedTab()
{
    QFETCH(bool, userHasAreas);
    Session->ModifyRights = {QStringLiteral("orgAreaParam")};
    Session->Elevated = true;
    AreaSession->NoAccessible = !userHasAreas;
    const int calls = Server->Host().CallCount(QStringLiteral("ParamSet"));

    TParamFrm form;
    form.SelectTabByName(QStringLiteral("email"));
    QVERIFY2(form.CurrentTab(), "the mixed tab is offered with the area right");
    QCOMPARE(form.CurrentTab()->DBName(), QStringLiteral("email"));
    QVERIFY(Show(form));
    QCOMPARE(form.AreaFilterShown(), userHasAreas);
    const QStringList systemParams{QStringLiteral("mailServer"), QStringLiteral("mailArchive"),
                                   QStringLiteral("mailPassword")};
    for (const QString &name : systemParams) {
        const int row = form.RowOfParam(name);
        // System parameters are listed exactly when the user has no area, as the filter is then
        // hidden and no single area is selected.
        QCOMPARE(row > 0, !userHasAreas);
        if (row < 0)
            continue;
        QVERIFY2(!form.rqgParam->IsCellEditable(pcValue, row), qPrintable(name));
        form.rqgParam->GoToCell(pcValue, row);
        form.rqgParam->ActivateCell(false, true);
        QVERIFY2(!form.rqgParam->CurrentEditor(), qPrintable(name));
    }
    // A click on the locked check box is taken back and sends nothing.
    if (const int archive = form.RowOfParam(QStringLiteral("mailArchive")); archive > 0) {
        // SetIsChecked bypasses the editor, so the lock has to hold on this path as well: the
        // check returns to clear, the value stays "0", and the call count below must not have
        // moved.
        form.rqgParam->SetIsChecked(pcValue, archive, true);
        QVERIFY(!form.rqgParam->IsChecked(pcValue, archive));
        QCOMPARE(form.RowParam(archive)->Value(), QStringLiteral("0"));
    }
    QCOMPARE(Server->Host().CallCount(QStringLiteral("ParamSet")), calls);
    QCOMPARE(ServerValue(QStringLiteral("mailArchive")), QStringLiteral("0"));

    // The tab's area parameter is the user's to change under its area.
    const int quota = form.RowOfParam(QStringLiteral("mailQuota"), QStringLiteral("nor"));
    QVERIFY(quota > 0);
    // Without an area of the user's the row is only a mark for the areas' values, so there is
    // nothing to edit and the case ends here.
    if (!userHasAreas) {
        QCOMPARE(form.rqgParam->Cells(pcValue, quota), QStringLiteral("Org. area parameter"));
        return;
    }
    form.rqgParam->Edit(pcValue, quota);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.sedValue));
    // 250 lies within mailQuota's limits of 0 to 1000, so the value is accepted and stored under
    // "nor".
    form.sedValue->setText(QStringLiteral("250"));
    QTest::keyClick(form.sedValue, Qt::Key_Return);
    QCOMPARE(ServerValue(QStringLiteral("mailQuota"), QStringLiteral("nor")), QStringLiteral("250"));
    QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
}

// The settings of the second database, offered to an elevated session with the system right.
void TParamFrmTest::SecondDatabaseSettings()
{
    // All three flags are set before the window is made, since the tab for these settings is
    // looked up right after it.
    Session->Elevated = true;
    Session->XKQ = true;
    Session->XKQConnected = true;
    // The long description is left empty on purpose of the hint check below, where the tab's
    // caption "SN" must stand in for it. MaxPorts and Site are already in the server's data.
    Server->Host().Exec(
        QStringLiteral("INSERT INTO xkq_setting (parameter_id, parameter_name, parameter_value, "
                       "description, data_type, long_description, admin_control) VALUES "
                       "(3, 'Motd', 'hello', 'Message', 'S', '', 1)"));
    TParamFrm form;
    form.SelectTabByName(QStringLiteral("xkq"));
    QVERIFY(form.CurrentTab());
    QCOMPARE(form.tcParam->tabText(form.tcParam->currentIndex()), QStringLiteral("SN"));
    QVERIFY(Show(form));
    const int ports = form.RowOfParam(QStringLiteral("MaxPorts"));
    const int site = form.RowOfParam(QStringLiteral("Site"));
    const int motd = form.RowOfParam(QStringLiteral("Motd"));
    QVERIFY(ports > 0 && site > 0 && motd > 0);
    // The description's hint: the long description, else the tab's caption.
    QCOMPARE(form.CellHint(pcDescription, ports), QStringLiteral("Number of ports"));
    QCOMPARE(form.CellHint(pcDescription, motd), QStringLiteral("SN"));
    QVERIFY2(!form.rqgParam->IsCellEditable(pcValue, site), "not under the administrator's control");
    form.rqgParam->SelectRow(ports);
    QCOMPARE(form.HelpTopic(), QStringLiteral("SysPar"));

    form.rqgParam->Edit(pcValue, ports);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.sedValue));
    form.sedValue->setText(QStringLiteral("96"));
    QTest::keyClick(form.sedValue, Qt::Key_Return);
    // These settings are kept in a table of their own and found by number, so ServerValue cannot
    // read them. MaxPorts is 1 and the row inserted above is 3.
    const auto stored = [this](int Id) {
        return Server
            ->Column(QStringLiteral("SELECT parameter_value FROM xkq_setting WHERE parameter_id = :i"),
                     {{QStringLiteral("i"), Id}})
            .value(0);
    };
    QCOMPARE(stored(1), QStringLiteral("96"));
    QVERIFY(form.RowParam(ports)->IsSaved());

    // A character outside the settings' character set never reaches the server.
    const int calls = Server->Host().CallCount(QStringLiteral("RQUpdSystemSettings_2"));
    MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
    form.rqgParam->Edit(pcValue, motd);
    QCOMPARE(form.rqgParam->CurrentEditor(), static_cast<QWidget *>(form.edtValue));
    form.edtValue->setText(QString(QChar(0x20ac)));
    QTest::keyClick(form.edtValue, Qt::Key_Return);
    QCOMPARE(Server->Host().CallCount(QStringLiteral("RQUpdSystemSettings_2")), calls);
    QCOMPARE(form.rqgParam->Cells(pcValue, motd), QStringLiteral("hello"));
    QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
    QVERIFY(TypeValue(form, motd, QStringLiteral("good day")));
    QCOMPARE(stored(3), QStringLiteral("good day"));
}

// A fault that is not the server's refusal shows its message and ends the window with "abort".
void TParamFrmTest::UnexpectedErrorEndsTheWindow()
{
    // Differs from the fake session only in the encryption, which a password save needs, so the
    // fault appears at the moment the value is stored and not while the window opens.
    struct TBrokenKeySession : TFakeSession
    {
        QString EncryptWithServerKey(const QString &) const override
        {
            throw std::runtime_error("The key store cannot be opened");
        }
    } broken;
    broken.ModifyRights = Session->ModifyRights;
    broken.Elevated = true;
    SetModelSession(&broken);
    // Takes the filter over from the case's own area session, so that the filter and the model see
    // the same session. The order of the declarations matters: the window is destroyed first, then
    // this object, then the session it refers to.
    TTestAreaSession areas(broken);

    TParamFrm form;
    form.SelectTabByName(QStringLiteral("email"));
    QVERIFY(Show(form));
    const int row = form.RowOfParam(QStringLiteral("mailPassword"));
    QVERIFY(row > 0);
    QVERIFY(TypeValue(form, row, QStringLiteral("newsecret")));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), ParamFrmResultAbort);
    QCOMPARE(MessageBoxHook::ShownTexts(), QStringList({QStringLiteral("The key store cannot be opened")}));
    QCOMPARE(ServerValue(QStringLiteral("mailPassword")), QStringLiteral("old-secret"));
    QCOMPARE(form.RowParam(row)->Value(), PasswordPlaceholder);
    // Puts the case's session back before the local one goes out of scope; the global pointer
    // would otherwise outlast the object it points to.
    SetModelSession(Session.get());
}

// Pairs an action's name with the tab it must open. Only "ovr" and "email" are tabs that the other
// cases find on the server; the test adds what is needed for the rest.
void TParamFrmTest::EachActionOpensItsTab_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("tab");
    QTest::newRow("organisation") << "actSysParam"
                                  << "ovr";
    QTest::newRow("e-mail") << "actEmailSysParams"
                            << "email";
    QTest::newRow("statistics") << "actSysParamStat"
                                << "stat";
    QTest::newRow("outbound") << "actOutboundSysParams"
                              << "outgoing";
    QTest::newRow("classic telephony") << "actClassicSysParams"
                                       << "class";
    QTest::newRow("chat") << "actChatSysParams"
                          << "chat";
}

// The main window's actions name the window and its tab; the window opens modally on that tab.
void TParamFrmTest::EachActionOpensItsTab()
{
    QFETCH(QString, action);
    QFETCH(QString, tab);
    const TAdminActionDef *def = FindAdminAction(action);
    QVERIFY(def);
    // The action's editor text is the window's class name, a colon and the tab, for example
    // "TParamFrm:stat".
    QCOMPARE(QString::fromLatin1(def->Editor), QStringLiteral("TParamFrm:") + tab);
    // Every tab of the actions holds a system parameter on the server.
    const QVariantMap bind{{QStringLiteral("t"), tab}, {QStringLiteral("n"), tab + QStringLiteral("Limit")}};
    // OR IGNORE keeps a tab that the server already has, while a missing one is added. For "stat"
    // this gives a tab described as "Tab stat" and, further down, a parameter named "statLimit",
    // so the tab has a row to show.
    Server->Host().Exec(QStringLiteral("INSERT OR IGNORE INTO param_tab (tab_name, gui_description, sort) "
                                       "VALUES (:t, 'Tab ' || :t, 10)"),
                        bind);
    Server->Host().Exec(
        QStringLiteral("INSERT INTO param (orgarea_name, param_name, param_value, param_type, "
                       "min_value, max_value) VALUES ('', :n, '3', 'integer', 0, 9)"),
        bind);
    Server->Host().Exec(QStringLiteral("INSERT INTO param_info (orgarea_name, param_name, tab_name, "
                                       "gui_description, sort) VALUES ('', :n, :t, 'Limit', 0)"),
                        bind);

    const TCapturedLog captured;
    TRQLogger *log = captured.Log;
    QVERIFY(log);

    QString shownTab;
    bool modal = false;
    int rows = 0;
    // ShowParamForm does not return until the window closes, so the checks are queued before the
    // call and run inside the modal loop. They copy their findings into local variables that are
    // compared afterwards, and reject ends the loop.
    QTimer::singleShot(0, this, [&] {
        auto *form = qobject_cast<TParamFrm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        modal = form->isModal() && form->isVisible();
        shownTab = form->CurrentTab() ? form->CurrentTab()->DBName() : QString();
        // The header is taken off, so 0 would mean an empty tab.
        rows = form->rqgParam->RowCount() - 1;
        form->reject();
    });
    int applied = 0;
    ShowParamForm(nullptr, tab, [&](TSystemParamList *) { ++applied; });
    QVERIFY(modal);
    QCOMPARE(shownTab, tab);
    QVERIFY(rows > 0);
    // The window was closed without saving, so the main window is not asked to read its parameters
    // again.
    QCOMPARE(applied, 0);
    QVERIFY(!log->LogBuffer().contains(QStringLiteral("Cannot show system param form.")));
}

// The opener of the main window: a value saved in the modal window reaches the main window's
// parameter reload as the server has it, and the next window reads it from the server.
void TParamFrmTest::ModalSaveReachesTheMainWindow()
{
    QString appliedValue, appliedType;
    int applied = 0;
    bool typed = false;
    QTimer::singleShot(0, this, [&] {
        auto *form = qobject_cast<TParamFrm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        form->activateWindow();
        // The modal window must be active before keys are sent, as in the cases with Show. If it
        // is not, typed stays false and the case fails after the window has closed.
        if (QTest::qWaitForWindowActive(form)) {
            const int row = form->RowOfParam(QStringLiteral("mailServer"));
            typed = row > 0 && TypeValue(*form, row, QStringLiteral("smtp.modal"));
        }
        // Return has already closed the editor, so one Escape is enough to close the window. The
        // callback must run all the same, because a value was saved before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // If Escape did not close the window, reject does, so that the modal loop ends and the
        // test can go on to report its result.
        if (form->isVisible())
            form->reject();
    });
    ShowParamForm(nullptr, QStringLiteral("email"), [&](TSystemParamList *List) {
        ++applied;
        appliedValue = List->GetByName(QStringLiteral("mailServer"))->AsString();
        // The main window reads the system type from the list it is given.
        appliedType = List->GetByName(QStringLiteral("systemType"))->AsString();
    });
    QVERIFY(typed);
    QCOMPARE(applied, 1);
    QCOMPARE(appliedValue, QStringLiteral("smtp.modal"));
    QCOMPARE(appliedType, ServerValue(QStringLiteral("systemType")));
    QCOMPARE(ServerValue(QStringLiteral("mailServer")), QStringLiteral("smtp.modal"));

    QString reopened;
    QTimer::singleShot(0, this, [&] {
        auto *form = qobject_cast<TParamFrm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Read while the window is still open, from the grid that the new window filled for
        // itself.
        reopened = form->rqgParam->Cells(pcValue, form->RowOfParam(QStringLiteral("mailServer")));
        form->reject();
    });
    ShowParamForm(nullptr, QStringLiteral("email"), [&](TSystemParamList *) { ++applied; });
    QCOMPARE(reopened, QStringLiteral("smtp.modal"));
    // Still 1: the second window saved nothing, so its callback did not run.
    QCOMPARE(applied, 1);
}

// Supplies main with a QApplication, which the windows need. The moc file is included below
// because a class with Q_OBJECT that is declared in a source file needs its generated code in the
// same file.
QTEST_MAIN(TParamFrmTest)
#include "paramfrm_qtest.moc"
