// The window "Organisation areas" inside Admin, logged in against the three test servers: opened by
// its action, it lists the session's areas with their settings, checks the short names, names new
// areas, saves them, asks before deleting; a window closed without saving leaves the session's areas
// as the server has them.
#include "users/gui/orgareafrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/areaprops.h"
#include "model/orgarea.h"
#include "shell/admin/editorregistry.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs the window through complete sessions: a test puts the server's tables in a known state,
// starts Admin with StartAdmin, and works on the modal window in a lambda handed to InWindow.
// Results leave the lambda through captured locals and are mostly compared after it has returned,
// against the server's rows, the areas CurrentUser() holds and the texts recorded by
// MessageBoxHook. SQL that shapes the session has to run before StartAdmin. Many of the locals
// start at a value that fails the later check, so a lambda that ends early is noticed.
class TOrgAreaFrmAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TOrgAreaFrm> Bed{QStringLiteral("actOrgAreas")};

    // Starts Admin (elevated: with a one-time ticket; Multitenant: the system serves tenants).
    bool StartAdmin(bool Elevated = false, bool Multitenant = false)
    {
        // Written before Bed.Start(), so that Admin already finds the tenancy when it starts. With
        // Multitenant false nothing is written and the value of the demo data stands.
        if (Multitenant)
            Bed.Servers->Host().Exec(
                "UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType' AND orgarea_name = ''");
        // Set on both branches because Bed is shared by the tests of the class: a plain start must
        // not inherit the ticket of an elevated one.
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return Bed.Start();
    }

    // Triggers the action and runs Inside on the modal window it opens; false when none opened.
    bool InWindow(const std::function<void(TOrgAreaFrm &)> &Inside) { return Bed.InWindow(Inside); }

    QStringList ServerAreas()
    {
        // Gives "key=name" lines such as "sou=South", the same form as SessionAreas(), so that the
        // two lists can be compared whole. Both are sorted, here by the database and there by Qt,
        // and the comparison relies on the two orders agreeing.
        return Bed.Column(QStringLiteral("SELECT orgarea_name || '=' || gui_description FROM orgarea ORDER BY 1"));
    }
    static QStringList SessionAreas()
    {
        // Reads the area list of the running session without asking the server, which is how a
        // test sees whether the window has passed its changes on to the session or left them out.
        QStringList names;
        for (TRQObject *o : CurrentUser()->Areas())
            names << o->DBName() + QLatin1Char('=') + o->GuiName();
        names.sort();
        return names;
    }
    // A new area as the Add command makes it, with its short name typed.
    static TOrgArea *AddArea(TOrgAreaFrm &Form, const QString &Key)
    {
        // The object goes into the list and gets its grid row before the short name is written,
        // and the refresh comes last so that the row shows the name. Write goes past the column's
        // Rule, so a caller can also enter a key the rule would refuse.
        auto *area = static_cast<TOrgArea *>(Form.Binding->CreateObject());
        Form.Binding->List()->Add(area);
        Form.Binding->AddObject(area);
        Form.Binding->Column(oacShortName).Write(*area, Key);
        Form.Binding->RefreshObject(area);
        return area;
    }
    static int RowOfKey(TOrgAreaFrm &Form, const QString &Key)
    {
        // Row 0 holds the captions, so the search begins at 1. The null check passes over rows
        // without an object, such as the blank row at the end. The result is -1 when no row has
        // the key.
        for (int r = 1; r < Form.Grid->RowCount(); ++r)
            if (TRQObject *o = Form.Grid->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }
    // Writes a value into the area's cell of a kind as the in-place editor would.
    static void Type(TOrgAreaFrm &Form, const QString &Key, TOrgAreaCol Kind, const QString &Value)
    {
        // The key must be on a row of the grid at this moment: a result of -1 is not caught here.
        // With a filter set, edit before filtering.
        const int row = RowOfKey(Form, Key);
        TRQObject *obj = Form.Grid->RQObjects(row);
        // ColumnOf turns the kind into the current column number, which depends on the setting
        // columns shown. With elevated access the API key is column 3 for one tenant, but column 4
        // with tenants, where the URL column comes before it.
        Form.Binding->Column(Form.ColumnOf(Kind)).Write(*obj, Value);
        Form.Binding->RefreshObject(obj);
        // The value did not come through the cell's editor, so the buttons are brought up to date
        // here; tests click them or read their state straight afterwards.
        Form.UpdateButtons();
    }
    QStringList Captions(TOrgAreaFrm &Form)
    {
        // Cells takes the column first and then the row; row 0 is the header.
        QStringList captions;
        for (int c = 0; c < Form.Grid->ColCount(); ++c)
            captions << Form.Grid->Cells(c, 0);
        return captions;
    }

private slots:
    // Qt Test calls this once, before the first init(), so the temporary hives are in place before
    // any Bed.Begin().
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        // Runs before each test function and also before each data row, so that changes such as
        // the DELETE in settingColumns() are followed by a fresh load of the demo data. The areas
        // "nor", "sou", "wst" and "est" used below come from that data.
        QVERIFY(Bed.Begin());
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
    }
    void cleanup() { Bed.End(); }

    void opensOnTheSessionsAreas()
    {
        QVERIFY(StartAdmin());
        // Starts at -1, a count no session can have, so the comparison with the area count fails
        // if the window was not read.
        int rows = -1;
        QString title;
        QWidget *owner = nullptr;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            rows = form.Grid->RowCount() - 2; // the header and the blank row
            title = form.windowTitle();
            owner = form.parentWidget();
        }));
        QCOMPARE(title, QStringLiteral("Organisation areas"));
        QCOMPARE(owner, static_cast<QWidget *>(Bed.Main.get()));
        QCOMPARE(rows, CurrentUser()->Areas().Count());
        // Without this check an empty grid would match an empty session and the test would pass
        // having shown nothing.
        QVERIFY(rows > 0);
    }

    void shortNameRule_data()
    {
        // The accepted key has exactly three small letters and is free. The refused rows break one
        // condition each: "ab" and "abcd" the length, "aBc" and "ab1" the kind of character, and
        // "nor" is well formed but belongs to a stored area.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three small letters") << QStringLiteral("abc") << true;
        QTest::newRow("two letters") << QStringLiteral("ab") << false;
        QTest::newRow("four letters") << QStringLiteral("abcd") << false;
        QTest::newRow("a capital") << QStringLiteral("aBc") << false;
        QTest::newRow("a digit") << QStringLiteral("ab1") << false;
        QTest::newRow("in use") << QStringLiteral("nor") << false;
    }
    void shortNameRule()
    {
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        QVERIFY(StartAdmin());
        // Starts as the opposite of the expected answer, so the test cannot pass unless Rule has
        // really set it.
        bool result = !accepted;
        QString err;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            auto *area = static_cast<TOrgArea *>(form.Binding->CreateObject());
            result = form.Binding->Column(oacShortName).Rule(*area, key, err);
            // The area was neither put in the list nor given a row, so the test itself has to free
            // it.
            delete area;
        }));
        QCOMPARE(result, accepted);
        // The rule must explain a refusal and stay silent otherwise: "ab" gives false with a
        // message, "abc" gives true with err left empty.
        QCOMPARE(err.isEmpty(), accepted);
    }

    void newAreasAndCopiesAreNamedAndSaved()
    {
        QVERIFY(StartAdmin());
        QStringList names;
        // A copy is expected to have an empty short name, so the start value is something else. If
        // GridDuplicate() returns null, the lambda ends early and "-" makes the later comparison
        // fail.
        QString copyKey = QStringLiteral("-");
        bool copyKeyEditable = false;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            AddArea(form, QStringLiteral("new"));
            // The default name is read back through the typed short name. The first area gets
            // "Organisation area"; that name is then taken, so the second gets "Organisation
            // area(1)".
            names << form.Binding->List()->GetByDBName(QStringLiteral("new"))->GuiName();
            AddArea(form, QStringLiteral("neu"));
            names << form.Binding->List()->GetByDBName(QStringLiteral("neu"))->GuiName();
            // A copy of a stored area: "<name>_Copy", no short name yet, which may be typed.
            form.Grid->SelectRow(1);
            const QString source = form.Grid->RQObjects(1)->GuiName();
            TRQObject *copy = form.GridDuplicate();
            if (!copy)
                return;
            copyKey = copy->DBName();
            copyKeyEditable = form.Grid->IsCellEditable(oacShortName, form.Grid->RowOf(copy));
            // The source is whichever area stands on row 1, so its name is not fixed. A correct
            // result, such as "South_Copy" for "South", is recorded as the word "copy"; otherwise
            // the actual name is recorded and appears in the failure text.
            names << (copy->GuiName() == source + QStringLiteral("_Copy") ? QStringLiteral("copy")
                                                                          : copy->GuiName());
            form.Binding->Column(oacShortName).Write(*copy, QStringLiteral("cop"));
            form.Binding->RefreshObject(copy);
            form.btnOK->click();
        }));
        // Compared first, and as joined text, so that if the save raised a message box its wording
        // is printed by the failure.
        QCOMPARE(MessageBoxHook::ShownTexts().join(QLatin1Char('|')), QString());
        QCOMPARE(names, (QStringList{QStringLiteral("Organisation area"),
                                     QStringLiteral("Organisation area(1)"), QStringLiteral("copy")}));
        QCOMPARE(copyKey, QString());
        QVERIFY(copyKeyEditable);
        const QStringList server = ServerAreas();
        QVERIFY2(server.contains(QStringLiteral("new=Organisation area")), qPrintable(server.join(',')));
        QVERIFY(server.contains(QStringLiteral("neu=Organisation area(1)")));
        QVERIFY(std::any_of(server.begin(), server.end(),
                            [](const QString &s) { return s.startsWith(QStringLiteral("cop=")); }));
        // The session must hold the saved areas without a new login, and with the same names as
        // the server.
        QCOMPARE(SessionAreas(), server);
    }

    void cancelLeavesTheSessionsAreasAsStored()
    {
        QVERIFY(StartAdmin());
        // Taken before the window opens and used for both comparisons, since the session's areas
        // and the server's rows are expected to be equal from the start.
        const QStringList before = ServerAreas();
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            AddArea(form, QStringLiteral("tmp"));
            form.reject();
        }));
        QCOMPARE(ServerAreas(), before);
        QCOMPARE(SessionAreas(), before);
        QVERIFY(!CurrentUser()->FindArea(QStringLiteral("tmp")));
    }

    // Which setting columns show, by access, tenancy and the areas' settings.
    void settingColumns_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("multitenant");
        QTest::addColumn<bool>("settingsStored");
        QTest::addColumn<QStringList>("captions");
        const QStringList base{QStringLiteral("Short name"), QStringLiteral("Organisation area")};
        const QString ad = QStringLiteral("Name of allowed AD import");
        const QString url = QStringLiteral("Company name in URL:s");
        // Without elevated access a setting column depends on stored settings, so this row shows
        // the two base columns although tenants are served. Elevated access shows the columns even
        // when nothing is stored, and adds the API key and the secret. The URL column needs
        // tenants in either case.
        QTest::newRow("plain, nothing stored") << false << true << false << base;
        QTest::newRow("plain, one tenant") << false << false << true << (base + QStringList{ad});
        QTest::newRow("plain, tenants") << false << true << true << (base + QStringList{ad, url});
        QTest::newRow("elevated, one tenant")
            << true << false << false << (base + QStringList{ad, QStringLiteral("API key"), QStringLiteral("Secret")});
        QTest::newRow("elevated, tenants") << true << true << false
                                           << (base + QStringList{ad, url, QStringLiteral("API key"),
                                                                  QStringLiteral("Secret")});
    }
    void settingColumns()
    {
        QFETCH(bool, elevated);
        QFETCH(bool, multitenant);
        QFETCH(bool, settingsStored);
        QFETCH(QStringList, captions);
        // Has to come before the start, so that the session and the window find no stored
        // settings. The rows with settingsStored true use what the demo data holds.
        if (!settingsStored)
            Bed.Servers->Host().Exec("DELETE FROM orgarea_property");
        QVERIFY(StartAdmin(elevated, multitenant));
        // Confirms that the ticket had its effect, so a wrong set of columns is not put down to
        // the window when the login was at fault.
        QCOMPARE(CurrentUser()->HasElevatedAccess(), elevated);
        // The count is taken after the login and subtracted later, so only reads made by opening
        // the window are measured. One read is expected with elevated access, however many areas
        // are listed, and none without it.
        const int videoReadsBefore = Bed.Servers->Host().CallCount(QStringLiteral("OpenTokCredentialsGetByCurrent"));
        QStringList shown;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) { shown = Captions(form); }));
        QCOMPARE(shown, captions);
        QCOMPARE(Bed.Servers->Host().CallCount(QStringLiteral("OpenTokCredentialsGetByCurrent")) - videoReadsBefore,
                 elevated ? 1 : 0);
    }

    // Without elevated access a setting cell has no editor and a save sends no setting call.
    void withoutElevatedAccessNoSettingIsSent()
    {
        QVERIFY(StartAdmin(false, true));
        bool adEditable = true;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            const int row = RowOfKey(form, QStringLiteral("nor"));
            adEditable = form.Grid->IsCellEditable(form.ColumnOf(oacADSync), row);
            // The name is changed so that OK has something to save. Without a real save, the zero
            // counts of setting calls below would prove nothing.
            Type(form, QStringLiteral("nor"), oacName, QStringLiteral("North region"));
            form.btnOK->click();
        }));
        QVERIFY(!adEditable);
        QVERIFY(ServerAreas().contains(QStringLiteral("nor=North region")));
        // These are total counts rather than differences, so a setting call made during the start
        // would also fail the test.
        for (const char *call : {"ADSyncNameChange", "PellorUrlCompanyNameChange", "OpenTokCredentialsChange"})
            QCOMPARE(Bed.Servers->Host().CallCount(QString::fromLatin1(call)), 0);
    }

    // With elevated access: capitals typed into the company name come out small; the secret shows
    // masked, and the settings are saved in the areas' bundle.
    void elevatedSettingsAreTypedAndSaved()
    {
        QVERIFY(StartAdmin(true, true));
        QString typed, secretCell;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            // Read before anything is edited, so it is the stored secret of "sou" that must appear
            // as seven asterisks, not a value typed here.
            secretCell = form.Grid->Cells(form.ColumnOf(oacSecret), RowOfKey(form, QStringLiteral("sou")));
            const int row = RowOfKey(form, QStringLiteral("sou"));
            // The URL cell is edited with real key strokes, because the change to small letters is
            // part of the typing and Type() would bypass the editor. "SouTh_1" must read "south_1"
            // while the editor is still open; the digit and the underscore stay.
            form.Grid->SelectCell(form.ColumnOf(oacURL), row);
            form.Grid->Edit(form.ColumnOf(oacURL), row);
            QTest::keyClicks(form.edtURLOverride, QStringLiteral("SouTh_1"));
            typed = form.edtURLOverride->text();
            // Closes the edit and puts its text into the area before the other cells are written
            // and OK is clicked.
            form.Grid->CommitEditor();
            Type(form, QStringLiteral("sou"), oacADSync, QStringLiteral("South directory"));
            Type(form, QStringLiteral("nor"), oacApiKey, QStringLiteral("key-nor"));
            Type(form, QStringLiteral("nor"), oacSecret, QStringLiteral("plain-secret"));
            form.btnOK->click();
        }));
        QCOMPARE(secretCell, QStringLiteral("*******"));
        QCOMPARE(typed, QStringLiteral("south_1"));
        QCOMPARE(MessageBoxHook::ShownTexts().join(QLatin1Char('|')), QString());
        QCOMPARE(Bed.Column(QStringLiteral(
                     "SELECT ad_sync_name || '|' || pellor_url_company_name FROM orgarea_property WHERE orgarea_name = 'sou'")),
                 QStringList{QStringLiteral("South directory|south_1")});
        const QStringList nor = Bed.Column(QStringLiteral(
            "SELECT opentok_api_key || '|' || opentok_secret FROM orgarea_property WHERE orgarea_name = 'nor'"));
        // Exactly one row must exist before first() is used, since first() on an empty list is not
        // allowed.
        QCOMPARE(nor.size(), 1);
        QVERIFY(nor.first().startsWith(QStringLiteral("key-nor|")));
        // The API key is stored as typed, but the secret must not be readable in the row. Only the
        // absence of the typed text is checked, so the test does not depend on the stored form.
        QVERIFY2(!nor.first().contains(QStringLiteral("plain-secret")), qPrintable(nor.first()));
    }

    // A company name another area has is refused at the cell and keeps OK disabled.
    void aDuplicateCompanyNameIsRefused()
    {
        QVERIFY(StartAdmin(true, true));
        QString err;
        bool okEnabled = true;
        QString hint;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            const int col = form.ColumnOf(oacURL);
            TRQObject *sou = form.Grid->RQObjects(RowOfKey(form, QStringLiteral("sou")));
            // Only the message is of interest here. "north" is already the company name of another
            // area, and the rule is asked about "sou", whose own value is still unchanged.
            form.Binding->Column(col).Rule(*sou, QStringLiteral("north"), err);
            // A duplicate that came in anyway (written past the rule) shows in the hint and blocks OK.
            Type(form, QStringLiteral("sou"), oacURL, QStringLiteral("north"));
            // Type() has just updated the buttons, so this reads the state that results from the
            // duplicate.
            okEnabled = form.btnOK->isEnabled();
            hint = QStringLiteral("%1").arg(form.ValidateCell(col, RowOfKey(form, QStringLiteral("sou"))));
        }));
        QCOMPARE(err, QStringLiteral("Duplicate Company name in URL:s"));
        QVERIFY(!okEnabled);
        QCOMPARE(hint, QStringLiteral("3"));
    }

    // No to the delete question saves the rest and keeps the marks; Yes then deletes.
    void deleteQuestionNoKeepsTheMarks()
    {
        QVERIFY(StartAdmin());
        bool stillMarked = false, stillOpen = false;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            // StdDel() acts on the selected row and only marks the area; the deletion itself waits
            // for a save and its question. The name change on "sou" gives that save other work to
            // do.
            const int row = RowOfKey(form, QStringLiteral("wst"));
            form.Grid->SelectRow(row);
            form.Grid->StdDel();
            Type(form, QStringLiteral("sou"), oacName, QStringLiteral("South region"));
            // The answer is set before the click because the question is asked and answered inside
            // click().
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.btnApply->click();
            // Looked up again by key instead of using the earlier row number, which need not hold
            // after an Apply.
            TRQObject *west = form.Grid->RQObjects(RowOfKey(form, QStringLiteral("wst")));
            stillMarked = west && west->IsDeleted();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnOK->click();
            stillOpen = form.isVisible();
        }));
        const QStringList shown = MessageBoxHook::ShownTexts();
        // Two texts mean one question for each save: the first answered No at Apply, the second
        // answered Yes at OK. A further box, such as an error, would also fail here.
        QVERIFY2(shown.size() == 2, qPrintable(shown.join('|')));
        QCOMPARE(shown.first(), QStringLiteral("Are you sure you want to delete the following org. areas: West?"));
        QVERIFY(stillMarked);
        QVERIFY(!stillOpen);
        const QStringList server = ServerAreas();
        QVERIFY(server.contains(QStringLiteral("sou=South region")));
        QVERIFY(!server.contains(QStringLiteral("west=West")));
        QVERIFY(!CurrentUser()->FindArea(QStringLiteral("wst")));
    }

    // Apply with a filter saves the shown rows only; OK closes the find bar and saves the rest.
    void applyWithAFilterSavesTheShownRows()
    {
        QVERIFY(StartAdmin());
        QStringList afterApply;
        bool warned = false;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            // Both names are changed while both rows are shown. The criterion then leaves "nor" in
            // view and hides "sou" with its unsaved change, which is what the warning image is
            // expected to point out.
            Type(form, QStringLiteral("nor"), oacName, QStringLiteral("North region"));
            Type(form, QStringLiteral("sou"), oacName, QStringLiteral("South region"));
            form.Grid->ShowFind(true, false);
            form.Grid->FindBar()->SetCriterion(oacShortName, QStringLiteral("nor"));
            warned = form.imgWarning->isVisible();
            form.btnApply->click();
            // Read between the two clicks, as OK would blur the difference: after Apply the server
            // has "nor=North region" but still "sou=South", and after OK it has "sou=South region"
            // as well.
            afterApply = ServerAreas();
            form.btnOK->click();
        }));
        QVERIFY(warned);
        QVERIFY2(afterApply.contains(QStringLiteral("nor=North region")),
                 qPrintable(afterApply.join(',') + QLatin1Char('|') + MessageBoxHook::ShownTexts().join('|')));
        QVERIFY(afterApply.contains(QStringLiteral("sou=South")));
        QVERIFY(ServerAreas().contains(QStringLiteral("sou=South region")));
    }

    // An area renamed and stored (by OK, or by Apply and then Cancel) shows its new name when the window
    // is opened again, as the server holds it.
    void aRenamedAreaShowsItsNameOnReopening_data()
    {
        QTest::addColumn<bool>("byOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Apply, then Cancel") << false;
    }
    void aRenamedAreaShowsItsNameOnReopening()
    {
        QFETCH(bool, byOk);
        QVERIFY(StartAdmin());
        QString reopened;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            // Goes through the cell's editor and its commit instead of Type(), so the new name
            // takes the path of a user's edit.
            TypeIntoCell(form.Grid, form.ColumnOf(oacName), RowOfKey(form, QStringLiteral("nor")),
                         QStringLiteral("North region"));
            form.Grid->CommitEditor();
            if (byOk) {
                form.btnOK->click();
            } else {
                form.btnApply->click();
                // Cancel after Apply may discard only what is not yet stored; the applied name has
                // to survive it.
                form.reject();
            }
        }));
        QCOMPARE(MessageBoxHook::ShownTexts().join(QLatin1Char('|')), QString());
        QVERIFY(ServerAreas().contains(QStringLiteral("nor=North region")));
        // A second window in the same session, without a new login, so a stale name kept by the
        // session would show up here.
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            reopened = form.Grid->Cells(form.ColumnOf(oacName), RowOfKey(form, QStringLiteral("nor")));
        }));
        QCOMPARE(reopened, QStringLiteral("North region"));
    }

    // A refused OrgareaAdd shows its line and keeps the area new.
    void aRefusedAddShowsItsLineAndKeepsTheMark()
    {
        // An area on the server that the administrator has no access to.
        Bed.Servers->Host().Exec("INSERT INTO orgarea (orgarea_name, gui_description) VALUES ('hid', 'Hidden')");
        // The area is inserted before the login, yet the session does not list it. The window
        // therefore cannot tell that "hid" is taken, and the refusal has to come from the server.
        QVERIFY(StartAdmin());
        bool stillNew = false, stillOpen = false;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            TOrgArea *area = AddArea(form, QStringLiteral("hid"));
            form.btnOK->click();
            // Both are read while the window is still open. The refused OK leaves it open, so the
            // lambda then closes it with reject() to end the modal window.
            stillNew = area->IsNew();
            stillOpen = form.isVisible();
            form.reject();
        }));
        QVERIFY(stillNew);
        QVERIFY(stillOpen);
        const QStringList shown = MessageBoxHook::ShownTexts();
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")),
                 qPrintable(shown.first()));
        QVERIFY2(shown.first().contains(QStringLiteral("(hid)")), qPrintable(shown.first()));
        QVERIFY(!CurrentUser()->FindArea(QStringLiteral("hid")));
    }

    // An area typed on the blank row and applied, then deleted and applied: its row leaves at that Apply,
    // the log has one "delete" of it, Apply turns off, and a further Apply sends nothing.
    void anAreaAddedThenDeletedLeavesOnApply()
    {
        QVERIFY(StartAdmin());
        bool left = false, applyOff = false;
        int deleteCalls = -1;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            // The last row is the blank one; typing a short name there has to create an area,
            // which the next check finds by its key.
            TypeIntoCell(form.Grid, form.ColumnOf(oacShortName), form.Grid->RowCount() - 1,
                         QStringLiteral("gon"));
            // Inside a lambda a failing QVERIFY leaves the lambda only. The test function goes on,
            // and the start values of left, applyOff and deleteCalls make it fail there too.
            QVERIFY(RowOfKey(form, QStringLiteral("gon")) > 0);
            form.btnApply->click();
            QCOMPARE(Bed.Value(QStringLiteral("SELECT count(*) FROM orgarea WHERE orgarea_name = 'gon'")),
                     QStringLiteral("1"));
            form.Grid->SelectRow(RowOfKey(form, QStringLiteral("gon")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Yes});
            form.Grid->StdDel();
            form.btnApply->click();
            // Lets pending events run, so that the grid and the buttons have settled before the
            // row and the Apply button are examined.
            SettleEvents();
            left = RowOfKey(form, QStringLiteral("gon")) < 0;
            applyOff = !form.btnApply->isEnabled();
            const int calls = Bed.Servers->Host().CallCount(QStringLiteral("OrgareaDel"));
            // Qt ignores click() on a disabled button, so with Apply turned off no further
            // OrgareaDel may be counted. The count before the click is subtracted because the real
            // deletion is already in it.
            form.btnApply->click();
            deleteCalls = Bed.Servers->Host().CallCount(QStringLiteral("OrgareaDel")) - calls;
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT count(*) FROM orgarea WHERE orgarea_name = 'gon'")),
                 QStringLiteral("0"));
        QVERIFY(left);
        QVERIFY(applyOff);
        QCOMPARE(deleteCalls, 0);
        // Ordered by id, the log must hold exactly one creation followed by one deletion; a
        // repeated delete would add a third entry.
        QCOMPARE(
            Bed.Column(QStringLiteral("SELECT operation FROM admin_log WHERE object_class_name = 'orgArea' "
                                      "AND object_name = 'gon' ORDER BY id")),
            (QStringList{QStringLiteral("new"), QStringLiteral("delete")}));
        QVERIFY(!CurrentUser()->FindArea(QStringLiteral("gon")));
    }

    void screenshot()
    {
        // A variable that is unset and one that is set but empty both skip the test, so ordinary
        // runs write no picture.
        if (qEnvironmentVariableIsEmpty("QUOR_SCREENSHOT_DIR"))
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The program's start does the same: system colours, then the grid tables.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(StartAdmin(true, true));
        bool saved = false;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            form.resize(900, 420);
            form.Grid->SelectRow(RowOfKey(form, QStringLiteral("est")));
            // The window has to be on screen and its waiting paint events handled before grab(),
            // so that the picture shows the finished grid. If it is not exposed in time, the
            // lambda ends and saved stays false.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QApplication::processEvents();
            saved = form.grab().save(QString::fromLocal8Bit(qgetenv("QUOR_SCREENSHOT_DIR")) +
                                     QStringLiteral("/org-areas.png"));
        }));
        QVERIFY(saved);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TOrgAreaFrmAdminTest)
#include "orgareafrm_admin_qtest.moc"
