// The windows "Interaction View - Interaction keys" and "Interaction View - Automatic search" inside Admin
// against the three test servers: read-only sources, cleared sources taking their format type along,
// the incomplete rows that disable OK, the save and area questions, the rows that cannot be edited, the
// search row saved empty without a value, the type shown at OK as the type kept, a refused type among
// several, and a user without the right.
#include "agentapp/gui/interactionviewfrm.h"
#include "agentapp/gui/ivautosearchfrm.h"

#include "agentapp/interactionview.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the two windows through their grids, then compares the rows left in the database with
// what was entered. Before every test init fills the tables; the test then grants the right
// itself, starts the bed and works in a lambda that receives the open form, and most read the
// stored rows back once that lambda has returned. The helpers here find a row by its key, edit a
// cell through its combo box and ask for a cell's state. Answers to message boxes are queued
// before the action that opens the box, because the box is answered inside that call.
int IvRowOf(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Opens the combo box of a cell and chooses Text; the items offered ("no editor" when none opened).
QStringList IvChoose(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // The cell is made current before it is edited, and the editor is then taken from the grid.
    // The cast gives null both when no editor opened and when the editor is not a combo box.
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    // This one-element list equals none of the expected item lists, so a comparison on a cell that
    // did not open fails with a readable text.
    if (!box)
        return {QStringLiteral("no editor")};
    // The items are copied while the editor is still open, since the commit below ends the
    // editing.
    const QStringList items = ComboItems(box);
    // The whole display text has to match. An empty Text picks the empty entry, which is how the
    // tests clear a cell.
    box->setCurrentIndex(box->findText(Text));
    Grid->CommitEditor();
    return items;
}

// Calls the grid's own check handler for one cell, so the answer follows the row's present content
// and not what was last painted. The state starts as vsNormal and the handler changes it only for
// a cell with a problem; a grid without a handler therefore reads as normal too.
TValueState IvState(TRQGridFrame *Grid, int Col, int Row)
{
    TValueState state = vsNormal;
    if (Grid->OnValueCheck)
        Grid->OnValueCheck(Grid, Col, Row, state);
    return state;
}

} // namespace

// The bed is typed for the interaction keys window; the automatic search window is opened through
// the same bed by its action name. Both windows thus work on the same servers and the same seeded
// rows.
class TInteractionViewFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TInteractionViewFrm> FBed{QStringLiteral("actInteractionView"), true};

    TSpHost &Host() { return FBed.Servers->Host(); }
    template <class T> bool InWindow(const QString &Action, const std::function<void(T &)> &Inside)
    {
        return FBed.InOtherWindow<T>(Action, Inside, true);
    }
    // Returns one text per stored key of the area nor, the columns joined by colons, so that a
    // whole row compares as one string. A row without source and format type reads "comment::".
    // The order is by key, which for ivr gives ani, comment, segment; the tests that take at(1)
    // rely on that to get comment.
    QStringList StoredKeys(const QString &Type = QStringLiteral("ivr"))
    {
        return FBed.Column(QStringLiteral("SELECT udata_key || ':' || source_udata_key || ':' || format_type FROM "
                                          "iv_udata_config WHERE orgarea_name = 'nor' AND contact_source_type = '%1' "
                                          "ORDER BY udata_key").arg(Type));
    }
    // Works like StoredKeys for the search rows, ordered by contact type. For the seeded area nor
    // that is chat, emailserver, ivr, outbound, so at(2) is the ivr row. An empty row reads
    // "chat:::".
    QStringList StoredSearch(const QString &Area = QStringLiteral("nor"))
    {
        return FBed.Column(QStringLiteral("SELECT contact_source_type || ':' || target_udata_key || ':' || value_udata_key "
                                          "|| ':' || format_type FROM iv_autosearch WHERE orgarea_name = '%1' ORDER BY "
                                          "contact_source_type").arg(Area));
    }
    // Kept out of init so that a test can take the right away and give it back while it runs. It
    // has to come before the window is opened for editing.
    void Grant()
    {
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'interactionView', 'Interaction view')");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before each test function and again for each row of a data-driven one, so
    // no test sees what another saved.
    void init()
    {
        QVERIFY(FBed.Begin());
        // Two areas are needed for the tests that switch from North to South and back.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // The keys already present are removed because the tests compare the offered items as
        // complete lists; one further key would break them.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0), "
                    "('segment', 'Segment', 'write', 'store', 0)");
        // Decides which keys a contact type offers: ani and comment for ivr, comment and segment
        // for chat. The source list and the value list checked below follow from these pairs.
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), ('ivr', 'comment'), "
                    "('chat', 'comment'), ('chat', 'segment'), ('email', 'comment')");
        // Covers the cases of the keys window: ani has a read-only source, comment a free one with
        // a format type, and segment neither source nor type. Segment has a row under ivr but none
        // under chat, which lets a test tell from the grid which type is shown.
        Host().Exec("INSERT INTO iv_udata_config (orgarea_name, contact_source_type, udata_key, source_udata_key, "
                    "source_udata_key_readonly, format_type) VALUES ('nor', 'ivr', 'ani', 'ani', 1, 'phone'), "
                    "('nor', 'ivr', 'comment', 'comment', 0, 'text'), ('nor', 'ivr', 'segment', '', 0, ''), "
                    "('nor', 'chat', 'comment', 'comment', 0, '')");
        // These two keys make up the list of search targets for every row, whatever the contact
        // type; segment is missing there on purpose of the checks below.
        Host().Exec("INSERT INTO iv_searchable (udata_key) VALUES ('ani'), ('comment')");
        // The chat row is stored but empty, which still makes it editable, while inbound has no
        // row at all and is not. The South row differs from the North one so that the two areas
        // cannot be confused.
        Host().Exec("INSERT INTO iv_autosearch (orgarea_name, contact_source_type, target_udata_key, value_udata_key, "
                    "format_type) VALUES ('nor', 'ivr', 'ani', 'ani', 'phone'), ('nor', 'chat', '', '', ''), "
                    "('nor', 'outbound', 'ani', 'ani', ''), ('nor', 'emailserver', 'comment', 'comment', 'email'), "
                    "('sou', 'ivr', 'comment', 'comment', '')");
    }
    // Also runs after a failed test. Faults are cleared first, so that one still armed cannot hit
    // a call made while the bed is being closed.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void sourcesAndFormatTypes()
    {
        Grant();
        QVERIFY(FBed.Start());
        // A check that fails inside the lambda returns from the lambda only, so the result of
        // InWindow is checked as well.
        QVERIFY(FBed.InWindow([&](TInteractionViewFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Interaction View - Interaction keys"));
            QCOMPARE(form.lblContactSourceType->text(), QStringLiteral("Contact type:"));
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls"));
            TRQGridFrame *grid = form.cggIV;
            // The row numbers are looked up once by key and used through all the edits, so the
            // test does not depend on the order in which the grid lists the keys.
            const int ani = IvRowOf(grid, QStringLiteral("ani"));
            const int comment = IvRowOf(grid, QStringLiteral("comment"));
            const int segment = IvRowOf(grid, QStringLiteral("segment"));
            QCOMPARE(grid->Cells(ivcName, ani), QStringLiteral("Caller number"));
            QCOMPARE(grid->Cells(ivcSource, ani), QStringLiteral("Caller number (ani)"));
            QCOMPARE(grid->Cells(ivcFormat, ani), QStringLiteral("Phone number"));
            // A read-only source cannot change, its format type can.
            QVERIFY(!grid->IsCellEditable(ivcSource, ani));
            QCOMPARE(IvChoose(grid, ivcFormat, ani, QStringLiteral("Plain text")),
                     (QStringList{"", "E-mail address", "Phone number", "Plain text"}));
            // Clearing a source clears its format type.
            QCOMPARE(IvChoose(grid, ivcSource, comment, QString()),
                     (QStringList{"", "Caller number (ani)", "Comment (comment)"}));
            // The seeded type was text and nobody edited this cell; choosing the empty source
            // emptied it.
            QCOMPARE(grid->Cells(ivcFormat, comment), QString());
            QVERIFY(form.btnOK->isEnabled());
            // A format type without source: the source is missing and OK waits for it.
            IvChoose(grid, ivcFormat, segment, QStringLiteral("E-mail address"));
            // Segment now has the type email and an empty source. The state is reported on the
            // source cell, the one to be filled in, not on the format cell that was edited.
            QCOMPARE(IvState(grid, ivcSource, segment), vsMissing);
            QVERIFY(!form.btnOK->isEnabled());
            // Filling in the source completes the row, so the same check turns normal and OK
            // returns without touching the format type.
            IvChoose(grid, ivcSource, segment, QStringLiteral("Comment (comment)"));
            QCOMPARE(IvState(grid, ivcSource, segment), vsNormal);
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The set method takes no active user: every value lands in its own column.
        QCOMPARE(StoredKeys(), (QStringList{"ani:ani:text", "comment::", "segment:comment:email"}));
        // Only ivr was shown and edited, so the save must leave the chat row as seeded.
        QCOMPARE(StoredKeys(QStringLiteral("chat")), (QStringList{"comment:comment:"}));
    }

    void theTypeQuestion_data()
    {
        // The button travels as a plain int and is cast back where the answer is queued.
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes saves and goes on") << int(QMessageBox::Yes);
        QTest::newRow("No goes on without saving") << int(QMessageBox::No);
        QTest::newRow("Cancel keeps the type") << int(QMessageBox::Cancel);
    }
    // Changes the comment row of ivr from text to phone, then switches to chat and answers the
    // question that opens. Yes stores phone, while No and Cancel leave text; only Cancel also
    // keeps ivr on screen.
    void theTypeQuestion()
    {
        QFETCH(int, answer);
        Grant();
        QVERIFY(FBed.Start());
        QVERIFY(FBed.InWindow([&](TInteractionViewFrm &form) {
            IvChoose(form.cggIV, ivcFormat, IvRowOf(form.cggIV, QStringLiteral("comment")), QStringLiteral("Phone number"));
            // Has to be queued before the combo box is changed, because the question opens during
            // setCurrentIndex.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            form.cbContactSourceType->setCurrentIndex(form.cbContactSourceType->findData(QStringLiteral("chat")));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            const bool stays = answer == QMessageBox::Cancel;
            // Three things must agree after the answer: the window's current type, the entry shown
            // in the combo box and the rows in the grid. After Cancel the combo box has to be set
            // back to ivr, since the new entry was already chosen when the question came.
            QCOMPARE(form.CurrentType()->DBName(), stays ? QStringLiteral("ivr") : QStringLiteral("chat"));
            QCOMPARE(form.cbContactSourceType->currentData().toString(), form.CurrentType()->DBName());
            // Only ivr has a segment row, and IvRowOf gives -1 when it is absent, so this is true
            // exactly when the ivr rows are still there.
            QCOMPARE(IvRowOf(form.cggIV, QStringLiteral("segment")) > 0, stays);
            // After Cancel the change is still pending, so closing may ask once more. No makes
            // sure that the stored row below shows the effect of the tested answer and not of the
            // closing.
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            form.reject();
        }));
        QCOMPARE(StoredKeys().at(1), answer == QMessageBox::Yes ? QStringLiteral("comment:comment:phone")
                                                                : QStringLiteral("comment:comment:text"));
    }

    // Walks through the chat, emailserver and ivr rows in one window and saves once at the end, so
    // the last comparison shows the result of all the steps together.
    void theSearchRows()
    {
        Grant();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Interaction View - Automatic search"));
            TRQGridFrame *grid = form.cggIV;
            // One row is the heading. The other ten are contact types, listed whether or not the
            // area has a stored row for them; nor has only four.
            QCOMPARE(grid->RowCount() - 1, 10);
            // Nothing has been edited yet, and this window keeps OK off until something is.
            QVERIFY(!form.btnOK->isEnabled());
            const int ivr = IvRowOf(grid, QStringLiteral("ivr"));
            const int chat = IvRowOf(grid, QStringLiteral("chat"));
            const int email = IvRowOf(grid, QStringLiteral("emailserver"));
            QCOMPARE(grid->Cells(iscTarget, ivr), QStringLiteral("Caller number (ani)"));
            QCOMPARE(grid->Cells(iscFormat, ivr), QStringLiteral("Phone number"));
            // No stored row, and outbound and consultOutbound never: no editing.
            for (const char *type : {"inbound", "outbound", "consultOutbound"})
                QVERIFY2(!grid->IsCellEditable(iscTarget, IvRowOf(grid, QString::fromLatin1(type))), type);
            QVERIFY(grid->IsCellEditable(iscTarget, chat));
            // A target without value: the row is incomplete and OK disabled; cleared again, OK comes back.
            QCOMPARE(IvChoose(grid, iscTarget, chat, QStringLiteral("Comment (comment)")),
                     (QStringList{"", "Caller number (ani)", "Comment (comment)"}));
            // The value cell is reported missing although the target cell was edited: a target
            // needs a value to search with.
            QCOMPARE(IvState(grid, iscValue, chat), vsMissing);
            QVERIFY(!form.btnOK->isEnabled());
            IvChoose(grid, iscTarget, chat, QString());
            // The row is back to the empty content it was loaded with, yet OK is on, unlike right
            // after opening.
            QVERIFY(form.btnOK->isEnabled());
            // The value keys of the row's type; a target without value is saved empty.
            QCOMPARE(IvChoose(grid, iscValue, chat, QStringLiteral("Segment (segment)")),
                     (QStringList{"", "Comment (comment)", "Segment (segment)"}));
            IvChoose(grid, iscFormat, chat, QStringLiteral("Plain text"));
            // The row now has a value and a format type but no target, which is incomplete just as
            // a target without value is.
            QVERIFY(!form.btnOK->isEnabled());
            // The row object is set directly to a target without value, still with the format type
            // chosen above. The grid would turn OK off for such a row, so this is the way to bring
            // it to the save.
            form.Fields()->FindType(QStringLiteral("chat"))->SetValueKey(QString());
            form.Fields()->FindType(QStringLiteral("chat"))->SetTarget(QStringLiteral("comment"));
            // Delete in the value column of the e-mail row clears all three.
            grid->GoToCell(iscValue, email);
            // Acts on the current cell, so the GoToCell before it decides what is cleared. Target,
            // value and format type belong together, and removing the value takes the other two
            // along.
            form.DeleteCell();
            QCOMPARE(grid->Cells(iscTarget, email), QString());
            QCOMPARE(grid->Cells(iscFormat, email), QString());
            // Delete in the format column clears only the format type.
            grid->GoToCell(iscFormat, ivr);
            form.DeleteCell();
            QCOMPARE(grid->Cells(iscTarget, ivr), QStringLiteral("Caller number (ani)"));
            QCOMPARE(grid->Cells(iscFormat, ivr), QString());
            QStringList errors;
            // Called directly instead of through the button, because OK is not available for a
            // target without value.
            QVERIFY2(form.Save(errors), qPrintable(errors.join(';')));
        }));
        // The chat row lost its target and its format type in the save, the emailserver row was
        // cleared with Delete, ivr lost only its type phone, and outbound, which cannot be edited,
        // is as seeded.
        QCOMPARE(StoredSearch(), (QStringList{"chat:::", "emailserver:::", "ivr:ani:ani:", "outbound:ani:ani:"}));
    }

    // A type chosen with the keyboard in the row's drop-down, then OK: reopening shows the type the window
    // showed, and the server holds it. A row with neither key saves no type (its keys and type go
    // together), so such a row takes none; with both keys the type is kept.
    void theTypeShownIsTheTypeKept_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("withKeys");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a row without keys") << QStringLiteral("chat") << false << QStringLiteral("chat:::");
        QTest::newRow("a row given both keys first") << QStringLiteral("chat") << true
                                                     << QStringLiteral("chat:comment:comment:email");
        QTest::newRow("a stored row") << QStringLiteral("ivr") << false << QStringLiteral("ivr:ani:ani:text");
    }
    // Opens the window twice. The first time it picks a type by keyboard and notes what the cell
    // shows, the second time it compares the reloaded cell with that note, and finally it looks
    // for the expected row in the database.
    void theTypeShownIsTheTypeKept()
    {
        QFETCH(QString, type);
        QFETCH(bool, withKeys);
        QFETCH(QString, stored);
        Grant();
        QVERIFY(FBed.Start());
        // Declared outside both lambdas because it carries the text from the first window to the
        // second.
        QString shown;
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            TRQGridFrame *grid = form.cggIV;
            const int row = IvRowOf(grid, type);
            // Both keys are set before the format cell is entered, since a row without keys takes
            // no format type.
            if (withKeys) {
                IvChoose(grid, iscTarget, row, QStringLiteral("Comment (comment)"));
                IvChoose(grid, iscValue, row, QStringLiteral("Comment (comment)"));
            }
            grid->GoToCell(iscFormat, row);
            grid->Edit(iscFormat, row);
            // For the row without keys no combo box may open. The block is then skipped and the
            // cell's present text is what has to survive.
            if (auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor())) {
                // One key press moves one entry down the list of empty, E-mail address, Phone
                // number, Plain text. From the empty entry that gives email for chat with keys;
                // from the seeded phone it gives text for ivr.
                QTest::keyClick(box, Qt::Key_Down);
                grid->CommitEditor();
            }
            // Read after the commit, so it is the text the user sees when pressing OK and not the
            // one in the open editor.
            shown = grid->Cells(iscFormat, row);
            // (Nothing taken leaves nothing to keep and OK off.)
            if (!form.btnOK->isEnabled())
                return form.reject();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
            QCOMPARE(form.cggIV->Cells(iscFormat, IvRowOf(form.cggIV, type)), shown);
        }));
        // Only the row under test matters here; the other contact types are in the list too.
        QVERIFY(StoredSearch().contains(stored));
    }

    // Changes two rows so that one can be refused and the other saved. The question about the area
    // comes first and is cancelled, which must leave both changes pending for the save that
    // follows.
    void theAreaQuestionAndARefusedType()
    {
        Grant();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
            TRQGridFrame *grid = form.cggIV;
            // Goes from phone to text; the emailserver row below goes from email to text. Both
            // rows are complete, so OK stays available.
            IvChoose(grid, iscFormat, IvRowOf(grid, QStringLiteral("ivr")), QStringLiteral("Plain text"));
            IvChoose(grid, iscFormat, IvRowOf(grid, QStringLiteral("emailserver")), QStringLiteral("Plain text"));
            // Cancel keeps the previous area in the filter and its rows in the grid.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(grid->Cells(iscFormat, IvRowOf(grid, QStringLiteral("ivr"))), QStringLiteral("Plain text"));
            // One refused type: its message, the other saved.
            TSpFault fault;
            fault.ResultCode = 3;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AIVAutoSearchConfigSet"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            // One refused row is enough to keep the window open, so that the change can be
            // corrected or tried again.
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The contact data key does not exist."));
            // Saved is kept per type: the refused row still counts as changed, while the accepted
            // one does not, so it is not mixed up with the failure.
            QVERIFY(!form.Fields()->FindType(QStringLiteral("emailserver"))->IsSaved());
            QVERIFY(form.Fields()->FindType(QStringLiteral("ivr"))->IsSaved());
            form.reject();
        }));
        // The types come by display text: Email first (refused), then IVR calls.
        QCOMPARE(StoredSearch(), (QStringList{"chat:::", "emailserver:comment:comment:email", "ivr:ani:ani:text",
                                              "outbound:ani:ani:"}));
    }

    // A configuration that cannot be read: the grid is empty, the failure shown, and OK saves nothing; the
    // next area that reads fills the grid again. Asked about changes, No goes on to the new area.
    void aFailedLoadLeavesAnEmptyGrid()
    {
        Grant();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(
            QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
                TRQGridFrame *grid = form.cggIV;
                QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
                // Without this change the move to South would ask nothing and the first queued
                // answer would go to the wrong box.
                IvChoose(grid, iscFormat, IvRowOf(grid, QStringLiteral("ivr")), QStringLiteral("Plain text"));
                TSpFault fault;
                fault.ResultCode = 2;
                fault.Times = 1;
                // Armed only now, after the window has loaded North, so that the one failure hits
                // the read for South.
                Host().InjectFault(QStringLiteral("AIVAutoSearchConfigGetProvider"), fault);
                // The answers are used in the order of the boxes: No to the question about
                // changes, then Ok to the message about the failed read.
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::Ok});
                ChooseArea(form.AreaFilter, QStringLiteral("South"));
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
                QCOMPARE(MessageBoxHook::ShownTexts().first(),
                         QStringLiteral("Do you want to save changes?"));
                // The filter stays on the new area although its rows could not be read; it does
                // not fall back to North.
                QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
                // Rows may remain below the heading, but none may carry an object, so nothing of
                // North is left that could be taken for South.
                for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r)
                    QVERIFY(!grid->RQObjects(r));
                ChooseArea(form.AreaFilter, QStringLiteral("North"));
                // Still two boxes: the empty grid counts as unchanged, so going back asks nothing,
                // and the second read succeeds.
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
                QCOMPARE(grid->Cells(iscTarget, IvRowOf(grid, QStringLiteral("ivr"))),
                         QStringLiteral("Caller number (ani)"));
            }));
        // The ivr row still has phone, so the No dropped the chosen Plain text and neither the
        // failed read nor the return to North wrote anything.
        QCOMPARE(StoredSearch(), (QStringList{"chat:::", "emailserver:comment:comment:email",
                                              "ivr:ani:ani:phone", "outbound:ani:ani:"}));
    }

    // Takes the right away while the window is open with a change in it. Opening and editing
    // worked with the right in place, so the refusal must come from the write itself, in each of
    // the two windows.
    void aUserWithoutTheRightIsRefusedAtEachWrite()
    {
        Grant();
        QVERIFY(FBed.Start());
        const QString revoke =
            QStringLiteral("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = 'interactionView'");
        const QString refused =
            QStringLiteral("The change could not be saved because: User is not authorized for this operation.");
        QVERIFY(FBed.InWindow([&](TInteractionViewFrm &form) {
            IvChoose(form.cggIV, ivcFormat, IvRowOf(form.cggIV, QStringLiteral("comment")), QStringLiteral("Phone number"));
            // Runs after the edit and before OK; revoked earlier, the cell might not have been
            // editable at all.
            Host().Exec(revoke);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(), refused);
            // Given back because the second window needs it to be opened and edited in the same
            // way.
            Grant();
        }));
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
            IvChoose(form.cggIV, iscFormat, IvRowOf(form.cggIV, QStringLiteral("ivr")), QStringLiteral("Plain text"));
            Host().Exec(revoke);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(), refused);
            form.reject();
        }));
        // Position 1 is the comment key and position 2 below is ivr. Both still hold the seeded
        // type, so the refused writes left no trace.
        QCOMPARE(StoredKeys().at(1), QStringLiteral("comment:comment:text"));
        QCOMPARE(StoredSearch().at(2), QStringLiteral("ivr:ani:ani:phone"));
    }

    // Saves pictures of both windows with the demo data. It runs only when the environment names a
    // directory and is otherwise reported as skipped.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The rows from init would mix with the demo data, so the tables are emptied before
        // loading it.
        for (const char *t : {"udata", "udata_subset", "iv_udata_config", "iv_searchable", "iv_autosearch"})
            Host().Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        Grant();
        QVERIFY(FBed.Start());
        QVERIFY(FBed.InWindow([&](TInteractionViewFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Choosing the area changes the grid after the window was exposed; pending events are
            // handled first so that the picture shows the new rows.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("interaction-keys.png"), "PNG"));
        }));
        QVERIFY(InWindow<TIVAutomaticSearchFrm>(QStringLiteral("actIVAutomaticSearch"), [&](TIVAutomaticSearchFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("interaction-search.png"), "PNG"));
        }));
    }
};

// Defines main for this program, so the other test file with its own main has to be built
// separately. The moc file is included below because a class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_MAIN(TInteractionViewFrmTest)
#include "interactionviewfrm_admin_qtest.moc"
