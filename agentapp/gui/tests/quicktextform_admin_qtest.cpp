// The window "Canned responses" inside Admin against the three test servers: typing, pasting and
// breaking macros and what is stored, the keys next to a macro, Cut and Copy of whole macros, the
// acronym filter and the copies' names, the relative times, the sub-area rules of limited and whole-area
// users, each sub area offered once after the task types window, the rights, deleting, and a refused
// save that keeps the window.
#include "agentapp/gui/quicktextform.h"

#include "agentapp/gui/quicktexteditor.h"
#include "routing/gui/entrmenutaskfrm.h"
#include "agentapp/quicktext.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

namespace {

// Puts a whole text into a cell at once. Tests about single keys, such as the blank in an acronym,
// send key clicks instead, since setText does not pass through the keyboard handling.
void QtfType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// The caret of the editor at a position, without a selection.
void QtfCaret(TQTEditor *Editor, int Pos)
{
    // textCursor() hands out a copy, so the new position takes effect when the cursor is set back.
    QTextCursor c = Editor->textCursor();
    c.setPosition(Pos);
    Editor->setTextCursor(c);
}

} // namespace

// The tests prepare quick texts in the database, start the main window, work in the form and
// compare the stored rows afterwards. In the editor a macro is readable text; in the database it
// is a caret in the body plus a row in quicktext_macro, so most checks look at both.
class TQuickTextFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TQuickTextForm> FBed{QStringLiteral("actQuickTexts"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TQuickTextForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Deletes before it inserts, so the administrator holds exactly the right given here. A test
    // can thus replace the "own" from init() with a lesser one.
    void Grant(const QString &Right)
    {
        Host().Exec("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = 'quicktext'");
        Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                   "object_class_name, object_class_gui_description) VALUES ('admin', '%1', '%1', "
                                   "'quicktext', 'Quick texts')")
                        .arg(Right));
    }
    // A stored quick text of North; Macros as "type:name".
    void Store(const QString &Name, const QString &Acronym, const QString &Body, const QStringList &Macros = {},
               const QString &Time = QStringLiteral("20201201 10:11:12"))
    {
        // The agent written here is not the one who is logged in, so a test can tell a stored row
        // from one changed in the window. Apostrophes in the body are doubled for SQL.
        Host().Exec(QStringLiteral("INSERT INTO quicktext (quicktext_name, orgarea_name, acronym, quicktext, "
                                   "last_changing_agent_name, last_changing_agent_full_name, last_changed_time) "
                                   "VALUES ('%1', 'nor', '%2', '%3', 'sue', 'Sue Smith', '%4')")
                        .arg(Name, Acronym, QString(Body).replace(QLatin1Char('\''), QStringLiteral("''")), Time));
        // The index becomes pos, which ties each macro to its caret: the first entry belongs to
        // the first caret. "udataKey:customerName" is split at its first colon, and whatever
        // follows is the name.
        for (int i = 0; i < Macros.size(); ++i)
            Host().Exec(QStringLiteral("INSERT INTO quicktext_macro (quicktext_name, pos, macro_type, macro_name) "
                                       "VALUES ('%1', %2, '%3', '%4')")
                            .arg(Name)
                            .arg(i)
                            .arg(Macros.at(i).section(QLatin1Char(':'), 0, 0), Macros.at(i).section(QLatin1Char(':'), 1)));
    }
    // Looked up by acronym, because a quick text created in the window has no quicktext_name that
    // the test could know.
    QString StoredBody(const QString &Acronym)
    {
        return FBed.Value(QStringLiteral("SELECT quicktext FROM quicktext WHERE acronym = '%1'").arg(Acronym));
    }
    // Returns the macros in the "type:name" form that Store() takes, in the order of their carets.
    QStringList StoredMacros(const QString &Acronym)
    {
        return FBed.Column(QStringLiteral("SELECT m.macro_type || ':' || m.macro_name FROM quicktext_macro m JOIN "
                                          "quicktext q ON q.quicktext_name = m.quicktext_name WHERE q.acronym = '%1' "
                                          "ORDER BY m.pos")
                               .arg(Acronym));
    }
    // Shown first and then set to North, so that a later !isVisible() does prove that the window
    // was closed.
    void Open(TQuickTextForm &Form)
    {
        Form.show();
        ChooseArea(Form.AreaFilter, QStringLiteral("North"));
    }
    // setCurrentIndex alone does not count as a user's choice for a combo box, so ChooseSubIndex
    // is called by hand to make the filter act on it.
    void ChooseAllSubAreas(TQuickTextForm &Form)
    {
        const int all = Form.AreaFilter->cbSubArea->findText(QStringLiteral("[All]"));
        QVERIFY(all >= 0);
        Form.AreaFilter->cbSubArea->setCurrentIndex(all);
        Form.AreaFilter->ChooseSubIndex(all);
    }
    // Going to the row makes the quick text current and brings its text into the editor. A failed
    // check leaves this helper and not the test that called it.
    void Select(TQuickTextForm &Form, const QString &Acronym)
    {
        const int row = GridRowOfName(Form.cggQTexts, Acronym);
        QVERIFY2(row > 0, qPrintable(Acronym));
        Form.cggQTexts->GoToCell(TQuickTextForm::colName, row);
        QCOMPARE(Form.Current()->GuiName(), Acronym);
    }

    // A quick text of North team 1 in the window of a user limited to that team or of one with the whole
    // area: whether the team may be deselected.
    void TeamQuicktext(bool Whole)
    {
        // One quick text inside the team and one in no sub area; the two kinds of user differ in
        // what they may do with each.
        Store(QStringLiteral("q1"), QStringLiteral("team"), QStringLiteral("x"));
        Store(QStringLiteral("q2"), QStringLiteral("open"), QStringLiteral("x"));
        Host().Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                    "('north_team1', 'quicktext', 'q1')");
        // The limited user gets a row that names the team in place of the one for all of North.
        // This has to happen before Start(), as the rights are in the database by then.
        if (!Whole) {
            Host().Exec("DELETE FROM appsrv_user_area WHERE orgarea_name = 'nor'");
            Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                        "subarea_gui_description) VALUES ('admin', 'nor', 'North', 'north_team1', 'North team 1')");
        }
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            ChooseAllSubAreas(form);
            // Without the whole area a quick text of no sub area is out of reach.
            const int open = GridRowOfName(form.cggQTexts, QStringLiteral("open"));
            QVERIFY(open > 0);
            // The quick text in no sub area can be seen by both users but changed just by the one
            // with the whole area.
            QCOMPARE(static_cast<TQuicktext *>(form.cggQTexts->RQObjects(open))->IsReadOnly(), !Whole);
            form.cggQTexts->GoToCell(TQuickTextForm::colName, open);
            // The same rule has to show in the controls: for the limited user the text is
            // read-only and the sub-area frame is off.
            QCOMPARE(form.Editor->isReadOnly(), !Whole);
            QCOMPARE(form.slfSubAreas->isEnabled(), Whole);
            Select(form, QStringLiteral("team"));
            // The team's own quick text is open to both users. For the limited one the difference
            // lies in the deselecting tested next.
            QVERIFY(form.slfSubAreas->isEnabled());
            QCOMPARE(form.slfSubAreas->SelectedObjects().Count(), 1);
            TRQObject *team1 = form.slfSubAreas->SelectedObjects().GetRQObject(0);
            QCOMPARE(team1->DBName(), QStringLiteral("north_team1"));
            // Starts as false, so the user with the whole area passes just when the handler really
            // sets it to true.
            bool allow = false;
            form.slfSubAreas->OnCanUnselect(form.slfSubAreas, team1, allow, TSelListFrame::ckUnselect);
            QCOMPARE(allow, Whole);
            if (Whole) {
                // The handler has said yes, and now the deselecting itself is done; the quick text
                // ends up in no sub area.
                form.slfSubAreas->lbSelected->setCurrentRow(0);
                form.slfSubAreas->UnselectClick();
                QVERIFY(form.Current()->SubAreas().isEmpty());
            } else {
                // A new quick text of a limited user gets the user's sub area.
                QtfType(form.cggQTexts, TQuickTextForm::colName, form.cggQTexts->RowCount() - 1, QStringLiteral("mine"));
                Select(form, QStringLiteral("mine"));
                // Without this the limited user would have created something out of its own reach,
                // like "open" above.
                QCOMPARE(form.Current()->SubAreas().size(), 1);
            }
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // With the whole area the one connection was removed, so nothing is left. The limited user
        // keeps "team" and has added "mine".
        QCOMPARE(FBed.Column("SELECT a.acronym FROM subarea_object o JOIN quicktext a ON a.quicktext_name = o.object_name "
                             "WHERE o.object_class_name = 'quicktext' ORDER BY a.acronym"),
                 Whole ? QStringList() : (QStringList{QStringLiteral("mine"), QStringLiteral("team")}));
    }
private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each test: both areas whole and the full right. Tests about limits change these
    // rows before they call Start().
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Grant(QStringLiteral("own"));
    }
    // Faults go before the bed ends, so that one left by a failed test does not hit a call made
    // while closing down.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Takes a new quick text from typing through a macro to its copy and the database, next to a
    // second one without special characters.
    void typedTextAcronymsAndCopies()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            QCOMPARE(form.windowTitle(), QStringLiteral("Canned responses"));
            TRQGridFrame *grid = form.cggQTexts;
            // A blank cannot be typed into an acronym.
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(TQuickTextForm::colName, blank);
            grid->Edit(TQuickTextForm::colName, blank);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtAcronym));
            // The blank is swallowed and the keys after it still arrive, so seven keys leave six
            // characters.
            QTest::keyClicks(form.edtAcronym, QStringLiteral("my note"));
            QCOMPARE(form.edtAcronym->text(), QStringLiteral("mynote"));
            grid->CommitEditor();
            Select(form, QStringLiteral("mynote"));
            QVERIFY(form.Current()->IsNew());
            // A new quick text carries the logged-in user as last changer before it is saved.
            QCOMPARE(form.Current()->LastChangingAgentFullName(), QStringLiteral("Ada Admin"));
            form.Editor->setFocus();
            // Holds both characters that the stored form uses for itself, the caret and the
            // backslash, to see them escaped.
            QTest::keyClicks(form.Editor, QStringLiteral("5^2 \\ done"));
            // A macro from the menu: bold, its first character coloured, typing after it plain.
            QAction *customer = nullptr;
            // The entry is found by its data and not by its caption, so the test does not depend
            // on the wording of the menu.
            for (QAction *a : form.miUdata->actions())
                if (a->data().toString() == QLatin1String("k:customerName"))
                    customer = a;
            QVERIFY(customer);
            // The menu is not really opened here, so the step that prepares it is called directly
            // before its state is checked.
            form.pumTextPopup();
            QVERIFY(form.miUdata->isEnabled());
            customer->trigger();
            QTest::keyClicks(form.Editor, QStringLiteral("!"));
            // The typed text has 10 characters, at 0 to 9, so the macro put in at the caret starts
            // at 10.
            QVERIFY(form.Editor->IsMacroStart(10));
            // The last character is the "!" typed after the macro. It must not become part of it,
            // or it could no longer be edited.
            QVERIFY(!form.Editor->IsProtected(int(form.Editor->toPlainText().size()) - 1));
            // Brings the editor's text into the quick text now, so that Body() can be compared
            // before anything is saved.
            form.StoreBody();
            // The typed caret became backslash and caret, the typed backslash became two, and the
            // macro is the bare caret before the "!". That is how reading it back can tell a macro
            // from a typed caret.
            QCOMPARE(form.Current()->Body(), QStringLiteral("5\\^2 \\\\ done^!"));
            // A text without carets and backslashes is stored as typed.
            QtfType(grid, TQuickTextForm::colName, grid->RowCount() - 1, QStringLiteral("plain"));
            Select(form, QStringLiteral("plain"));
            // StoreBody() is not called for this text. Going to another row and pressing OK have
            // to keep it by themselves.
            QTest::keyClicks(form.Editor, QStringLiteral("Thank you, bye."));
            // The copy of a quick text: its name with "_" for blanks, the same body and macros.
            Select(form, QStringLiteral("mynote"));
            // The copy is made from a quick text that is itself still unsaved, so body and macros
            // have to come from the object and not from the server.
            form.btnDup->click();
            QVERIFY(GridRowOfName(grid, QStringLiteral("Copy_of_mynote")) > 0);
            grid->CommitEditor();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(StoredBody(QStringLiteral("mynote")), QStringLiteral("5\\^2 \\\\ done^!"));
        // What the editor shows with "k:" is stored with the type udataKey and the name without
        // the prefix.
        QCOMPARE(StoredMacros(QStringLiteral("mynote")), QStringList{QStringLiteral("udataKey:customerName")});
        QCOMPARE(StoredBody(QStringLiteral("plain")), QStringLiteral("Thank you, bye."));
        QCOMPARE(StoredBody(QStringLiteral("Copy_of_mynote")), QStringLiteral("5\\^2 \\\\ done^!"));
        // The copy has a macro row of its own; without one its caret would stand for nothing.
        QCOMPARE(StoredMacros(QStringLiteral("Copy_of_mynote")), QStringList{QStringLiteral("udataKey:customerName")});
        QCOMPARE(FBed.Value("SELECT last_changing_agent_full_name FROM quicktext WHERE acronym = 'plain'"),
                 QStringLiteral("Ada Admin"));
    }

    void pastedAndBrokenMacrosArePlainText()
    {
        Store(QStringLiteral("q1"), QStringLiteral("dear"), QStringLiteral("Dear ^,"), {QStringLiteral("udataKey:customerName")});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            Select(form, QStringLiteral("dear"));
            // The caret of the stored body is replaced by the readable macro.
            QCOMPARE(form.Editor->toPlainText(), QStringLiteral("Dear k:customerName,"));
            QtfCaret(form.Editor, int(form.Editor->toPlainText().size()));
            // The pasted text reads just like a macro and ends in a control character. Neither may
            // come through: the first stays plain text and the second is dropped.
            QApplication::clipboard()->setText(QStringLiteral(" k:customerName\x01"));
            form.Editor->PasteFiltered();
            // The real macro is still a caret, while the pasted one is spelled out. The count of 1
            // on the next line confirms that no second macro came into being.
            QCOMPARE(form.Current()->Body(), QStringLiteral("Dear ^, k:customerName"));
            QCOMPARE(form.Current()->Macros().Count(), 1);
            // A replacement inside the macro breaks it: its rest is plain text from then on.
            form.FindPrompt = [](QString &Find, QString &Replace, bool) {
                // FindPrompt stands in for the dialog and fills in both texts; returning true
                // means go ahead.
                Find = QStringLiteral("customerN");
                Replace = QStringLiteral("n");
                return true;
            };
            form.Replace();
            // Both places contained "customerN", so "k:customerName" turned into "k:name" twice.
            // The first was a macro, is now broken and is written out as text like the second.
            QCOMPARE(form.Current()->Body(), QStringLiteral("Dear k:name, k:name"));
            QCOMPARE(form.Current()->Macros().Count(), 0);
            form.btnOK->click();
        }));
        // The macro row has to vanish together with its caret, or the rows and carets would no
        // longer match in number.
        QCOMPARE(StoredBody(QStringLiteral("dear")), QStringLiteral("Dear k:name, k:name"));
        QVERIFY(StoredMacros(QStringLiteral("dear")).isEmpty());
    }

    void keysNextToAMacroAndWholeMacroClipboard()
    {
        Store(QStringLiteral("q1"), QStringLiteral("hi"), QStringLiteral("A^B"), {QStringLiteral("builtinMacro:agentFirstName")});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            Select(form, QStringLiteral("hi"));
            TQTEditor *ed = form.Editor;
            ed->setFocus();
            // The "A" is at 0, the macro's 16 characters fill 1 to 16, and the "B" is at 17. The
            // caret positions used below follow from this.
            const QString shown = QStringLiteral("As:agentFirstNameB");
            QCOMPARE(ed->toPlainText(), shown);
            // Backspace right after the macro and Delete right before it leave it whole.
            QtfCaret(ed, 17);
            // The caret is at 17, directly behind the macro. An ordinary Backspace would take off
            // its last letter and break it.
            QTest::keyClick(ed, Qt::Key_Backspace);
            QCOMPARE(ed->toPlainText(), shown);
            QtfCaret(ed, 1);
            // The same from the other side: at 1 an ordinary Delete would take the macro's first
            // letter.
            QTest::keyClick(ed, Qt::Key_Delete);
            QCOMPARE(ed->toPlainText(), shown);
            // Typing inside is refused; right before it the text stays outside it.
            QtfCaret(ed, 5);
            // Position 5 is in the middle of the macro, and the key is ignored there.
            QTest::keyClicks(ed, QStringLiteral("z"));
            QCOMPARE(ed->toPlainText(), shown);
            QtfCaret(ed, 1);
            // Position 1 is the border. Typing is allowed, the "x" becomes plain text, and the
            // macro moves on to start at 2.
            QTest::keyClicks(ed, QStringLiteral("x"));
            QCOMPARE(ed->toPlainText(), QStringLiteral("Axs:agentFirstNameB"));
            QVERIFY(!ed->IsProtected(1));
            QVERIFY(ed->IsMacroStart(2));
            form.StoreBody();
            QCOMPARE(form.Current()->Body(), QStringLiteral("Ax^B"));
            // A selection from inside the macro takes all of it: Copy and Cut move the whole macro.
            QTextCursor c = ed->textCursor();
            // The macro now covers 2 to 17 and the "B" is at 18. The selection from 6 to 19 begins
            // inside the macro, so its start has to move back to 2.
            c.setPosition(6);
            c.setPosition(19, QTextCursor::KeepAnchor);
            ed->setTextCursor(c);
            QCOMPARE(ed->textCursor().selectionStart(), 2);
            ed->CopyWhole();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s:agentFirstNameB"));
            // This selection, 8 to 10, lies wholly inside the macro and has to grow at both ends.
            // Cut then takes all 16 characters and leaves "AxB".
            c.setPosition(8);
            c.setPosition(10, QTextCursor::KeepAnchor);
            ed->setTextCursor(c);
            ed->CutWhole();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s:agentFirstName"));
            QCOMPARE(ed->toPlainText(), QStringLiteral("AxB"));
            // The hint of a macro names it and its type.
            QCOMPARE(form.MacroHint(QStringLiteral("s:agentFirstName")), QStringLiteral("First name (Special macro)"));
            form.btnOK->click();
        }));
        QCOMPARE(StoredBody(QStringLiteral("hi")), QStringLiteral("AxB"));
        QVERIFY(StoredMacros(QStringLiteral("hi")).isEmpty());
    }

    // Checks how the time of the last change is shortened: the further back it lies, the more of
    // the date is shown.
    void relativeTimes()
    {
        // A fixed present moment, so that the table gives the same results on any day the test
        // runs.
        const TDateTime now = EncodeDate(2026, 12, 17) + EncodeTime(9, 30, 0);
        // Measured from 17 December 2026: a time in the same month shows no date, even two weeks
        // back. March of the same year adds month and day, 2025 adds a year of two digits, and
        // 1999 one of four.
        const struct
        {
            TDateTime Time;
            const char *Text;
        } cases[] = {
            {EncodeDate(2026, 12, 17) + EncodeTime(8, 1, 2), "08:01:02"},
            {EncodeDate(2026, 12, 3) + EncodeTime(23, 0, 0), "23:00:00"},
            {EncodeDate(2026, 3, 9) + EncodeTime(7, 5, 6), "3/9 07:05:06"},
            {EncodeDate(2025, 12, 17) + EncodeTime(7, 5, 6), "251217 07:05:06"},
            {EncodeDate(1999, 1, 2) + EncodeTime(7, 5, 6), "19990102 07:05:06"},
        };
        for (const auto &c : cases)
            QCOMPARE(TQuickTextForm::TimeText(c.Time, now), QString::fromUtf8(c.Text));
        // In the window, against the present moment.
        const TDateTime present = Now();
        // Stored with the present time, so the window has to compare it with its own clock and
        // show the time alone.
        Store(QStringLiteral("q1"), QStringLiteral("today"), QStringLiteral("x"), {}, DateTimeToDBStr(present));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            const int row = GridRowOfName(form.cggQTexts, QStringLiteral("today"));
            // The expected time takes the same way through the database format, so whatever that
            // format cuts off is missing on both sides.
            QCOMPARE(form.cggQTexts->Cells(TQuickTextForm::colTime, row),
                     FormatDateTime(QStringLiteral("hh:nn:ss"), DBStrToDateTime(DateTimeToDBStr(present))));
            QCOMPARE(form.cggQTexts->Cells(TQuickTextForm::colUser, row), QStringLiteral("Sue Smith"));
        }));
    }

    // Two slots and not one loop, because init() and cleanup() run around each slot and give each
    // kind of user a fresh database.
    void aLimitedUserKeepsItsSubArea() { TeamQuicktext(false); }
    void aWholeAreaUserMayDropIt() { TeamQuicktext(true); }

    // With the whole area the sub-area choice offers the sub areas the area's quick texts are in, and
    // choosing one shows its quick texts.
    void theWholeAreaOffersTheSubAreasOfItsQuicktexts()
    {
        // One quick text in the team and one in no sub area, so the choice has something to show
        // and something to hide.
        Store(QStringLiteral("q1"), QStringLiteral("team"), QStringLiteral("x"));
        Store(QStringLiteral("q2"), QStringLiteral("open"), QStringLiteral("x"));
        Host().Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                    "('north_team1', 'quicktext', 'q1')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            TAreaFilterFrame *filter = form.AreaFilter;
            const int team = filter->cbSubArea->findText(QStringLiteral("North team 1"));
            QVERIFY2(team >= 0, qPrintable(ComboItems(filter->cbSubArea).join(QStringLiteral(", "))));
            // The combo box is set for the eye and ChooseSubIndex does the filtering, as in
            // ChooseAllSubAreas.
            filter->cbSubArea->setCurrentIndex(team);
            filter->ChooseSubIndex(team);
            QVERIFY(GridRowOfName(form.cggQTexts, QStringLiteral("team")) > 0);
            // A grid that ignored the choice would still find "team", so the missing "open" is the
            // real proof.
            QCOMPARE(GridRowOfName(form.cggQTexts, QStringLiteral("open")), -1);
        }));
    }

    // At the first opening after the start, with no quick text in any sub area, every sub area of the
    // area held whole is offered, in the choice and in the sub-area frame.
    void everySubAreaAtTheFirstOpening()
    {
        // There is no row in subarea_object for it, so the sub areas offered cannot come from the
        // quick texts.
        Store(QStringLiteral("q2"), QStringLiteral("open"), QStringLiteral("x"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            const QStringList items = ComboItems(form.AreaFilter->cbSubArea);
            QVERIFY2(items.contains(QStringLiteral("North team 1")) && items.contains(QStringLiteral("North team 2")),
                     qPrintable(items.join(QStringLiteral(", "))));
            // The administrator holds South as well, but its sub areas must not turn up while
            // North is chosen.
            QVERIFY(!items.contains(QStringLiteral("South team")));
        }));
    }

    void modifyRightAndARefusedSave()
    {
        // Replaces the "own" from init(), before the start, so the window meets the lesser right
        // from its first opening.
        Grant(QStringLiteral("modify"));
        Store(QStringLiteral("q1"), QStringLiteral("hello"), QStringLiteral("x"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            QCOMPARE(form.Right(), 2);
            // No empty row, no Duplicate.
            QCOMPARE(form.cggQTexts->RowCount(), 2);
            QVERIFY(!form.pnlButtons->isVisible());
            Select(form, QStringLiteral("hello"));
            QVERIFY(!form.Editor->isReadOnly());
            // The caret is at the start of the text, so the "y" lands before the stored "x".
            QTest::keyClicks(form.Editor, QStringLiteral("y"));
            // An add the server refuses (1000): the message, the window and the changes stay.
            auto *q = new TQuicktext(QString(), QStringLiteral("extra"), QStringLiteral("e"), form.AreaFilter->OrgArea(),
                                     form.Manager(), true);
            // Put straight into the manager's list, since the window offers no blank row with this
            // right. That is how the save comes to send an add that the server turns down.
            form.Manager()->GetQuicktexts()->Add(q);
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY2(MessageBoxHook::ShownTexts().join(QLatin1Char('\n')).contains(
                         QStringLiteral("The change could not be saved because:")),
                     qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
            // A refused add must not count as stored, or the quick text would be treated as known
            // to the server from then on.
            QVERIFY(q->IsNew());
            // With the refused quick text out of the list, the second OK has nothing left that the
            // server turns down. q must not be used after this line.
            form.Manager()->FreeQuicktext(q);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(StoredBody(QStringLiteral("hello")), QStringLiteral("yx"));
        // One add in all: the first OK tried it, and the second did not try again.
        QCOMPARE(Host().CallCount(QStringLiteral("QuicktextAdd")), 1);
    }

    // After a saved deletion the object has to be gone from the list as well as the grid, so that
    // later saves do not send it again.
    void aDeletedQuicktextLeavesTheGrid()
    {
        Store(QStringLiteral("q1"), QStringLiteral("old"), QStringLiteral("x"));
        Store(QStringLiteral("q2"), QStringLiteral("keep"), QStringLiteral("y"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            Select(form, QStringLiteral("old"));
            // Queued before the deletion, because the question comes up while StdDel() is running.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.cggQTexts->StdDel();
            // Saves without OK, so the window stays open and the grid can be looked at afterwards.
            QVERIFY(form.Save(false));
            QCOMPARE(GridRowOfName(form.cggQTexts, QStringLiteral("old")), -1);
            QCOMPARE(form.Manager()->GetQuicktexts()->Count(), 1);
            // A second save with nothing changed, followed by OK. The counts below show that
            // neither sent the deletion or a change again.
            QVERIFY(form.Save(false));
            form.btnOK->click();
        }));
        QCOMPARE(Host().CallCount(QStringLiteral("QuicktextDel")), 1);
        QCOMPARE(Host().CallCount(QStringLiteral("QuicktextChange")), 0);
        QCOMPARE(FBed.Column("SELECT acronym FROM quicktext"), QStringList{QStringLiteral("keep")});
    }

    // The task types window read first meets the area's sub areas through its task types' connections;
    // this window then offers every sub area of the area held whole once, in the choice and in the frame.
    void eachSubAreaOnceAfterTheTaskTypes()
    {
        // The other window needs a right of its own, in addition to the one for quick texts given
        // in init().
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', 'errand', "
                    "'Task types')");
        Store(QStringLiteral("q2"), QStringLiteral("open"), QStringLiteral("x"));
        QVERIFY(FBed.Start());
        // This window has to come first within the same run. The test is about sub areas already
        // known from there, which must not be added a second time.
        QVERIFY(FBed.InOtherWindow<TEntrMenuTaskFrm>(QStringLiteral("actErrand"), [&](TEntrMenuTaskFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Without task types no sub area would have been met through them, and the test would
            // prove nothing.
            QVERIFY(form.ListOf(TEntrMenuTaskFrm::ttTask)->Count() > 0);
        }, false));
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            Open(form);
            Select(form, QStringLiteral("open"));
            QStringList offered;
            for (int i = 0; i < form.slfSubAreas->lbAvailable->count(); ++i)
                offered << form.slfSubAreas->lbAvailable->item(i)->text();
            // The whole list is compared, so a sub area offered twice fails just as a missing one
            // does.
            QCOMPARE(offered, (QStringList{QStringLiteral("North team 1   ( North )"),
                                           QStringLiteral("North team 2   ( North )")}));
            // The same for the choice above the grid, where the two general entries come before
            // the sub areas.
            QCOMPARE(ComboItems(form.AreaFilter->cbSubArea),
                     (QStringList{QStringLiteral("[All]"), QStringLiteral("[Without subarea]"),
                                  QStringLiteral("North team 1"), QStringLiteral("North team 2")}));
        }));
    }

    void screenshot()
    {
        // Skipped unless a folder is named, so ordinary runs write no picture.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // The administrator limited in East to its service: the sales text shows its mark.
        Host().Exec("DELETE FROM appsrv_user_area WHERE agent_name = 'admin' AND orgarea_name = 'est'");
        // Takes the place of the row for the whole of East, before Start(), so that the picture
        // shows a quick text this user cannot change.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'est', 'East', 'east_service', 'East service')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TQuickTextForm &form) {
            // A fixed size keeps the pictures of different runs comparable.
            form.resize(820, 480);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            ChooseAllSubAreas(form);
            const int hours = GridRowOfName(form.cggQTexts, QStringLiteral("hours"));
            QVERIFY(hours > 0);
            // Makes sure the picture contains what it is taken for: a quick text out of this
            // user's reach.
            QVERIFY(static_cast<TQuicktext *>(form.cggQTexts->RQObjects(hours))->IsReadOnly());
            const int row = GridRowOfName(form.cggQTexts, QStringLiteral("welcome"));
            QVERIFY(row > 0);
            form.cggQTexts->GoToCell(TQuickTextForm::colName, row);
            // Lets the form finish painting the chosen row before it is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("canned-responses.png"), "PNG"));
        }));
    }
};

// Supplies main() with a QApplication, which the clipboard and the windows need. The moc include
// follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TQuickTextFormTest)
#include "quicktextform_admin_qtest.moc"
