// The campaign records window inside Admin, logged in against the three test servers and opened from the
// campaign list's "Campaign records" for the selected campaign: the search as sent (statuses, a criterion
// with "~"), the grid in the first stored format, the counters, the questions of the bulk operations and what they store, and the call record
// window's phone numbers for a new campaign record.
#include "campaigns/campaign.h"
#include "campaigns/gui/callrecordaddfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/camprecform.h"
#include "campaigns/gui/tableformatform.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "model/tableformat.h"
#include "model/udata.h"
#include "recordgrid_helper.h"
#include "shell/kit/tests/drawntexts_helper.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/griddatetimeedit.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QImage>
#include <QSet>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <tuple>

namespace {

// Looks a row up by the key of its object and takes the first match, so the answer does not depend
// on how the grid is sorted. A key that is not listed gives -1; a found row is at least 1, which
// is why callers test for "> 0" or "< 0".
int RowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    // Row 0 holds the captions, so the search begins at 1. A row may stand there without an
    // object, so the pointer is tested before its key is read.
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The administrator types a criterion into the last row: the key chosen (found by its key), then the value
// typed or, for a key with a value set, chosen by its text.
void TypeCriterion(TCampRecForm &Form, const QString &Key, const QString &Value)
{
    // The key has to be committed before the value is edited, because the grid picks the value's
    // editor by the row's key. A test that expects a refusal must queue the message box answers
    // before it calls this, since the refusal is shown during the commit.
    TRQGridFrame *grid = Form.cggSearch;
    // The last row is the blank one that takes a new criterion. With no criteria the grid has 2
    // rows, captions and blank, so the row is 1; with one criterion it has 3 and the row is 2.
    const int row = grid->RowCount() - 1;
    grid->GoToCell(0, row);
    grid->Edit(0, row);
    // The combo box items carry the key as data and show another text, hence findData. A key that
    // is not offered gives index -1, which leaves the box without a choice.
    if (auto *cb = qobject_cast<QComboBox *>(grid->CurrentEditor()))
        cb->setCurrentIndex(cb->findData(Key));
    grid->CommitEditor();
    grid->GoToCell(2, row);
    grid->Edit(2, row);
    // The class of the editor decides how the value is entered. An editor that is neither a line
    // edit nor a combo box, such as the one for dates, is left as it stands, so a date criterion
    // cannot be typed through this helper.
    if (auto *le = qobject_cast<QLineEdit *>(grid->CurrentEditor()))
        le->setText(Value);
    else if (auto *cb = qobject_cast<QComboBox *>(grid->CurrentEditor()))
        cb->setCurrentIndex(cb->findText(Value));
    grid->CommitEditor();
}

// The row of a list of the selection frame holding the column of the key.
int RowOfColumn(QListWidget *Box, const QString &Key)
{
    // Gives the item's index in the list box, counted from 0, or -1 when no item holds the key.
    for (int r = 0; r < Box->count(); ++r) {
        // Each item carries the address of its column as a number in the user role. The cast back
        // is valid only while the frame's column objects live, so the result is used at once and
        // not kept.
        const auto *column = reinterpret_cast<TTableColumn *>(Box->item(r)->data(Qt::UserRole).value<quintptr>());
        if (column && column->UdataKey() == Key)
            return r;
    }
    return -1;
}

// Turns a list of columns into their keys in the same order, so that a comparison checks the order
// too. The cast is unchecked: the list passed must hold table columns and nothing else.
QStringList ColumnKeys(const TRQObjectList &Columns)
{
    QStringList keys;
    for (const TRQObject *o : Columns)
        keys << static_cast<const TTableColumn *>(o)->UdataKey();
    return keys;
}

// The administrator moves the key's column across with the frame's buttons.
void MoveColumn(TSelListFrame *Frame, const QString &Key, bool Select)
{
    // The column is taken from the list it is leaving: the available ones when selecting, the
    // selected ones when unselecting. It must be there, since a missing key would give no item to
    // select on the next lines.
    QListWidget *box = Select ? Frame->lbAvailable : Frame->lbSelected;
    // The frame's buttons work on the selected items, so an earlier selection is dropped first;
    // otherwise other columns would move along with this one.
    box->clearSelection();
    box->item(RowOfColumn(box, Key))->setSelected(true);
    if (Select)
        Frame->SelectClick();
    else
        Frame->UnselectClick();
}

} // namespace

// Each test follows one order: init() begins a fresh bed, the test inserts its rows into the
// server's database, Start() adds the common rows and starts Admin, and InWindow() runs the checks
// inside the campaign records window. A QVERIFY or QCOMPARE that fails inside one of the lambdas
// leaves only that lambda; the test is marked failed, but the code after the window still runs.
class TCampRecFormAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};

    // Gives the admin agent its right and its area and northSales its keys, then starts the bed.
    // Callers wrap the result in QVERIFY, so a failed start ends the test before a window is
    // opened. Rows a test needs at login must be inserted before this call.
    bool Start()
    {
        // The host is taken by reference: the rows below go into the same database that the
        // servers answer from and that FBed.Value reads back.
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                  "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // OR IGNORE keeps a key the demo rows may already hold, together with its own description
        // and type, instead of failing on the duplicate.
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('phoneNumber1', 'First phone number', 'write', 'store', 0), ('phoneNumber3', 'Third phone "
                  "number', 'write', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0)");
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('phoneNumberPointer', 'Phone number in use', 'write', 'store', 0), ('phoneNumberLocked', 'Phone "
                  "number locked', 'write', 'store', 0)");
        // The phoneNumber1 to phoneNumber3 keys give the record window its three phone rows. The
        // pointer and the lock get no phone row of their own; the window shows them as the marked
        // number and the lock button.
        host.Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'phoneNumber1'), "
                  "('northSales', 'phoneNumber2'), ('northSales', 'phoneNumber3'), ('northSales', 'comment'), "
                  "('northSales', 'phoneNumberPointer'), ('northSales', 'phoneNumberLocked')");
        return FBed.Start();
    }
    // Stores one northSales record and returns its id as text, the form in which the grid's
    // objects give their key. Tests vary the status to steer which searches find the record, and
    // the comment to have a value to search for.
    QString Seed(const QString &Status, const QString &Phone, const QString &Comment)
    {
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO campaign_record (campaign_name, record_status, errand, phone_number1) VALUES "
                  "('northSales', :s, 'sales', :p)",
                  {{"s", Status}, {"p", Phone}});
        // The highest id is the record just inserted, as long as nothing else adds a record
        // between the two statements.
        const QString id = FBed.Value(QStringLiteral("SELECT MAX(record_id) FROM campaign_record"));
        // The phone number is a column of the record itself, while the comment is a row in the
        // value table tied to the record by its id. So the id must be known before the comment can
        // be stored.
        host.Exec("INSERT INTO campaign_record_value (record_id, udata_key, udata_value) VALUES (:id, 'comment', :c)",
                  {{"id", id.toInt()}, {"c", Comment}});
        return id;
    }
    // Reads the status from the database and not from the window, so a test can tell a stored
    // change from one that is merely shown. The id is put into the statement as it is and must be
    // a number.
    QString Stored(const QString &Id)
    {
        return FBed.Value(QStringLiteral("SELECT record_status FROM campaign_record WHERE record_id = ") + Id);
    }
    // A record with its three numbers and its pointer to the number to call next.
    QString SeedPhones(const QString &P1, const QString &P2, const QString &P3, const QString &Pointer)
    {
        // The status is always open, so the window's preset search finds these records. The
        // pointer is passed as text, which lets a test store one that is not a number, such as
        // "abc".
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO campaign_record (campaign_name, record_status, errand, phone_number1, phone_number2, "
                  "phone_number3, phone_number_pointer) VALUES ('northSales', 'open', 'sales', :a, :b, :c, :p)",
                  {{"a", P1}, {"b", P2}, {"c", P3}, {"p", Pointer}});
        const QString id = FBed.Value(QStringLiteral("SELECT MAX(record_id) FROM campaign_record"));
        return id;
    }
    // The inputs of each call of the procedure since the call log was last cleared, as the server got them.
    QList<QJsonObject> Received(const QString &Procedure)
    {
        // An empty list means that the procedure was not called since the log was cleared, which
        // is how tests prove that nothing was sent.
        return FBed.Servers->Host().CallParams(Procedure);
    }
    // The window's search as the server got it: the status list, the criteria and the operator (absent: "-").
    QStringList SearchReceived(const QString &Procedure)
    {
        // Expects exactly one call and therefore needs ClearReceived() right before the click.
        // With another number the result is a single text such as "2 calls", so the caller's
        // comparison fails and shows how many there were.
        const QList<QJsonObject> calls = Received(Procedure);
        if (calls.size() != 1)
            return {QStringLiteral("%1 calls").arg(calls.size())};
        const QJsonObject &c = calls.first();
        // An operator that was not sent and one sent empty are different things to the server. The
        // first becomes "-" and the second stays an empty text, so a comparison can tell them
        // apart.
        return {c.value(QStringLiteral("record_status_constr")).toString(),
                c.value(QStringLiteral("search_constraint")).toString(),
                c.contains(QStringLiteral("logical_op")) ? c.value(QStringLiteral("logical_op")).toString()
                                                         : QStringLiteral("-")};
    }
    // Empties the log for all procedures at once, so calls made while the window was opening are
    // not counted with the search under test.
    void ClearReceived() { FBed.Servers->Host().ClearCallLog(); }
    // Finds the phone row whose third column holds "1", the mark of the number to be called next,
    // and gives the first such row. -1 means that no number is marked.
    static int MarkedPhone(TCallRecordAddFrm &Rec)
    {
        for (int r = 1; r < Rec.cggPhones->RowCount(); ++r)
            if (Rec.cggPhones->Cells(2, r) == QLatin1String("1"))
                return r;
        return -1;
    }
    // The campaign list, northSales selected, its "Campaign records".
    bool InWindow(const std::function<void(TCampRecForm &)> &Inside)
    {
        // Stays false unless the inner window was really reached, so a test whose checks never ran
        // cannot pass unnoticed.
        bool opened = false;
        const bool list = FBed.InWindow([&](TfrmCampaigns &Campaigns) {
            // The area is chosen first, since the row of northSales is then looked up in the list
            // as filtered by it.
            ChooseArea(Campaigns.AreaFilter, QStringLiteral("North"));
            Campaigns.rqg->GoToCell(0, RowOfKey(Campaigns.rqg, QStringLiteral("northSales")));
            // The click opens a modal window and does not return until that window closes.
            // RunInModal therefore gets the click and the checks as two functions and runs the
            // second while the window is open.
            opened = RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); }, Inside);
        });
        // Both windows must have opened. The outer result alone would also be true when the list
        // came up but the records window did not.
        return list && opened;
    }

private slots:
    // Runs once before the first test, so the settings that the windows store go to temporary
    // hives for the whole run.
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each test and before each row of a data-driven one. If it fails, Qt Test does
    // not run the test function.
    void init() { QVERIFY(FBed.Begin()); }
    // Runs after each test, also one that has failed, so the next begins without the servers and
    // windows of the last.
    void cleanup() { FBed.EndChecked(); }

    // The three records are chosen so that each search gives another count: two are open, one of
    // them has the searched comment, and the paused one has that comment too. The results are 2
    // for open, 1 for open with the criterion, and 2 of 3 for both statuses with the limit at 2.
    void theSearchAsSentAndItsCounters()
    {
        const QString tilde = Seed(QStringLiteral("open"), QStringLiteral("+4670001"), QStringLiteral("call 5~6"));
        Seed(QStringLiteral("open"), QStringLiteral("+4670002"), QStringLiteral("other"));
        Seed(QStringLiteral("paused"), QStringLiteral("+4670003"), QStringLiteral("call 5~6"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Campaign records"));
            QCOMPARE(Form.Panel(8), QStringLiteral("No search has been performed yet."));
            // Panels 1 and 3 hold the two numbers of "Fetched: n of m". They stay empty before the
            // first search instead of showing zeros.
            QVERIFY(Form.Panel(1).isEmpty() && Form.Panel(3).isEmpty());
            QCOMPARE(Form.StatusConstraint(), QStringLiteral("open"));
            QVERIFY(Form.CriteriaText().isEmpty());
            ClearReceived();
            Form.btnFetch->click();
            // As the server got it: northSales, "open", no criteria, "Match at least one" after opening.
            QCOMPARE(SearchReceived(QStringLiteral("OutboundCampaignGetSearchResult")),
                     QStringList({"open", "", "OR"}));
            QCOMPARE(Received(QStringLiteral("OutboundCampaignGetSearchResult")).first().value("campaign_name").toString(),
                     QStringLiteral("northSales"));
            QCOMPARE(Form.Records()->Count(), 2);
            // The four panels are read together as one text: "Fetched:", the rows received, "of",
            // and the rows found. Without a limit in the way the two numbers are equal.
            QCOMPARE(Form.Panel(0) + Form.Panel(1) + Form.Panel(2) + Form.Panel(3), QStringLiteral("Fetched:2of2"));
            // The grid in the campaign's first stored format: its columns in its order, a stored width kept.
            QCOMPARE(Form.cggRecords->GetCaptions(),
                     QStringList({"Customer name", "Second phone number", "Priority"}));
            // 120 is the width stored for customerName in the demo format, so a match shows that
            // the stored width was applied and not one fitted to the text.
            QCOMPARE(Form.cggRecords->ColWidth(0), 120);
            // Seed() gives no priority, so the 5 shown is the one a record has when none is
            // entered.
            QCOMPARE(Form.cggRecords->Cells(2, 1), QStringLiteral("5"));
            QVERIFY(Form.Panel(8).isEmpty());

            // A criterion holding "~": sent with a backslash before it, and found.
            TypeCriterion(Form, QStringLiteral("comment"), QStringLiteral("call 5~6"));
            // "~" separates key, operator and value in the search text, so one inside a value
            // needs the backslash or the value would be cut at it. The doubled backslash is C++
            // notation: the text holds a single one.
            QCOMPARE(Form.CriteriaText(), QStringLiteral("comment~=~call 5\\~6"));
            ClearReceived();
            Form.btnFetch->click();
            QCOMPARE(SearchReceived(QStringLiteral("OutboundCampaignGetSearchResult")),
                     QStringList({"open", "comment~=~call 5\\~6", "OR"}));
            QCOMPARE(Form.Records()->Count(), 1);
            // The paused record has the same comment, so finding this one alone shows that status
            // and criterion are applied together.
            QCOMPARE(Form.Records()->GetItem(0)->DBName(), tilde);

            // The fetch limit below the total: both counters shown.
            Form.cggSearch->GoToCell(0, 1);
            // With the cursor in column 0 Delete removes the whole row. In column 2 it would
            // merely empty the value, leaving a criterion behind that spoils the next search.
            Form.cggSearch->StdDel();
            Form.chPaused->setChecked(true);
            Form.sedFetchLimit->SetValue(2);
            ClearReceived();
            Form.btnFetch->click();
            // The checked statuses are joined with the same "~" that separates the criteria, in a
            // field of their own.
            QCOMPARE(SearchReceived(QStringLiteral("OutboundCampaignGetSearchResult")),
                     QStringList({"open~paused", "", "OR"}));
            QCOMPARE(Received(QStringLiteral("OutboundCampaignGetSearchResult")).first().value("max_rows").toInt(), 2);
            // Three records match open or paused and the limit lets two through, so the counters
            // read 2 of 3.
            QCOMPARE(Form.Panel(1) + Form.Panel(2) + Form.Panel(3), QStringLiteral("2of3"));
        }));
    }

    // What a criterion's value may be: a number for a number key, a value of the set for a key with one
    // (sent as the value's key). A refused value is said and not kept.
    void criterionValuesAsTheKeysAllow()
    {
        // The cases share one window, since each removes the row of the case before it. Each gives
        // the key, the value as typed, whether it is refused, and the search text expected.
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            const struct {
                const char *Key, *Value;
                bool Refused;
                const char *Sent;
            } cases[] = {
                {"prio", "seven", true, ""},
                {"prio", "7", false, "prio~=~7"},
                {"language", "Swedish", false, "language~=~sv"},
                {"comment", "a~b", false, "comment~=~a\\~b"},
            };
            for (const auto &c : cases) {
                // Two rows are the captions and the blank row, so the loop ends when no criterion
                // is left, however many the case before kept.
                while (Form.cggSearch->RowCount() > 2) {
                    Form.cggSearch->GoToCell(0, 1);
                    Form.cggSearch->StdDel();
                }
                // Reset drops the texts recorded for the last case, so the count below belongs to
                // this one. The Cancel answers the box that a refused value brings up; an accepted
                // value shows none and leaves the answer unused.
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                TypeCriterion(Form, QString::fromLatin1(c.Key), QString::fromLatin1(c.Value));
                QCOMPARE(MessageBoxHook::ShownTexts().size(), c.Refused ? 1 : 0);
                // Says something for the refused cases alone: "seven" must not appear in the
                // search text. For an accepted value the second half of the condition is already
                // true, and the text is compared in full below.
                QVERIFY2(!Form.CriteriaText().contains(QString::fromLatin1(c.Value)) || !c.Refused, c.Key);
                if (!c.Refused) {
                    QCOMPARE(Form.CriteriaText(), QString::fromLatin1(c.Sent));
                    QVERIFY(Form.btnFetch->isEnabled());
                    ClearReceived();
                    Form.btnFetch->click();
                    // The criteria are the second of the three texts. The text in the window and
                    // the one the server received are compared separately, so a change made on the
                    // way to the server would show.
                    QCOMPARE(SearchReceived(QStringLiteral("OutboundCampaignGetSearchResult")).value(1),
                             QString::fromLatin1(c.Sent));
                }
            }
        }));
    }

    // The value editor of each kind of key, Delete emptying a value or removing its row, an invalid value's
    // error in its hint, and "Match all" kept over a visit to the area mode, where Import is off.
    void criteriaEditorsAndTheirDeleteRules()
    {
        // The start time key is added in three places: as a key, as one valid for call records of
        // the area, and as one of the campaign. It gives the test a key of the date kind beside
        // the number, the value set and the plain text.
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('dateTimeStart', 'Start time', 'write', 'store', 0)");
        host.Exec("INSERT INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) VALUES ('nor', 'dateTimeStart', 1)");
        host.Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'dateTimeStart')");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            TRQGridFrame *grid = Form.cggSearch;
            QVERIFY(Form.btnImport->isEnabled());
            const struct
            {
                const char *Key, *Editor;
            } kinds[] = {{"prio", "sedValue"}, {"language", "cbValue"}, {"comment", "edtValue"}, {"dateTimeStart", "dtpValue"}};
            for (const auto &k : kinds) {
                // Each committed criterion pushes the blank row down by one, so the row is worked
                // out anew on every turn: 1, 2, 3 and then 4.
                const int row = grid->RowCount() - 1;
                grid->GoToCell(0, row);
                grid->Edit(0, row);
                auto *keys = qobject_cast<QComboBox *>(grid->CurrentEditor());
                QVERIFY(keys);
                keys->setCurrentIndex(keys->findData(QString::fromLatin1(k.Key)));
                // A key that the list does not offer would leave the index at -1; the key is named
                // in the failure instead of a confusing one about the editor further down.
                QVERIFY2(keys->currentIndex() >= 0, k.Key);
                grid->CommitEditor();
                grid->GoToCell(2, row);
                grid->Edit(2, row);
                QVERIFY(grid->CurrentEditor());
                // The grid uses the form's own editors, so the object name tells which one was put
                // into the cell. The pointers compared below rely on the same fact.
                QCOMPARE(grid->CurrentEditor()->objectName(), QString::fromLatin1(k.Editor));
                if (grid->CurrentEditor() == Form.sedValue) {
                    // The limits 1 and 9 belong to the priority key, and the 7 entered next lies
                    // within them.
                    QCOMPARE(Form.sedValue->MinValue(), 1);
                    QCOMPARE(Form.sedValue->MaxValue(), 9);
                    Form.sedValue->setText(QStringLiteral("7"));
                } else if (grid->CurrentEditor() == Form.dtpValue) {
                    Form.dtpValue->SetChecked(true);
                    Form.dtpValue->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 30)));
                } else if (grid->CurrentEditor() == Form.cbValue) {
                    Form.cbValue->setCurrentIndex(Form.cbValue->findText(QStringLiteral("Finnish")));
                } else {
                    Form.edtValue->setText(QStringLiteral("note"));
                }
                grid->CommitEditor();
            }
            // Four criteria of three parts each, all joined by "~", in the order they were
            // entered. The language goes as its key "fi" and not as "Finnish", and the date as
            // year, month, day and a time with seconds, though none were set.
            QCOMPARE(Form.CriteriaText(),
                     QStringLiteral("prio~=~7~language~=~fi~comment~=~note~dateTimeStart~=~2026-12-01 10:30:00"));
            QVERIFY(Form.btnFetch->isEnabled());

            // Delete in the value column empties the value and keeps the row, which is now refused, with the
            // error under the grid's hint.
            grid->GoToCell(2, 1);
            grid->StdDel();
            // The count is still 4: a criterion with an empty value stays in the list as an
            // invalid one, and a single invalid row is enough to turn the search off.
            QCOMPARE(Form.Criteria().Count(), 4);
            QVERIFY(grid->Cells(2, 1).isEmpty());
            QVERIFY(!Form.btnFetch->isEnabled());
            // The criteria are counted from 0 and the grid's rows from 1, so criterion 0 is the
            // one in row 1.
            const QString error = Form.CriterionError(static_cast<TRecordCriterion &>(*Form.Criteria().GetRQObject(0)));
            QVERIFY(!error.isEmpty());
            QString tip;
            // The handler is called directly, with column 2 and row 1, so the hint can be checked
            // without moving the mouse. It must add the error to the grid's general hint and not
            // replace it.
            grid->OnInfoTip(grid, 2, 1, tip);
            QCOMPARE(tip, grid->toolTip() + QLatin1Char('\n') + error);
            // Elsewhere it removes the row and the row now standing there is current.
            grid->GoToCell(0, 1);
            grid->StdDel();
            QCOMPARE(Form.Criteria().Count(), 3);
            QCOMPARE(grid->Row(), 1);
            // The priority was first and is gone, so the language has moved up from the second
            // place. With the emptied value removed, the rest are valid and the search is allowed
            // again.
            QCOMPARE(static_cast<TRecordCriterion *>(Form.Criteria().GetRQObject(0))->Key, QStringLiteral("language"));
            QVERIFY(Form.btnFetch->isEnabled());

            // "Match all" chosen, the area mode visited (where it is off and Import too), and back.
            QVERIFY(Form.rbAnd->isEnabled());
            // The area mode forces "Match at least one" and turns the other button off, yet the
            // choice made here has to come back with the campaign mode. So the window must
            // remember it apart from the state of the buttons.
            Form.rbAnd->setChecked(true);
            Form.rbAreaSearch->click();
            QVERIFY(Form.rbOr->isChecked() && !Form.rbAnd->isEnabled());
            QVERIFY(!Form.btnImport->isEnabled());
            Form.rbCampaign->click();
            QVERIFY(Form.rbAnd->isChecked());
            QVERIFY(Form.btnImport->isEnabled());
            // Every row removed: the blank row stays.
            while (Form.Criteria().Count() > 0) {
                // Row 1 is deleted again and again, since the rows below move up each time. Column
                // 0 matters here as well, because in the value column the count would never fall.
                grid->GoToCell(0, 1);
                grid->StdDel();
            }
            QCOMPARE(grid->RowCount(), 2);
        }));
    }

    // A date criterion's value: a single click into its day, then digits, types that day.
    void aDateCriterionTakesDigitsAfterAClick()
    {
        // As in the test before, the key must be known to the system, the area and the campaign
        // before the search offers it.
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('dateTimeStart', 'Start time', 'write', 'store', 0)");
        host.Exec("INSERT INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) VALUES ('nor', 'dateTimeStart', 1)");
        host.Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'dateTimeStart')");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            TRQGridFrame *grid = Form.cggSearch;
            const int row = grid->RowCount() - 1;
            grid->GoToCell(0, row);
            grid->Edit(0, row);
            auto *keys = qobject_cast<QComboBox *>(grid->CurrentEditor());
            QVERIFY(keys);
            keys->setCurrentIndex(keys->findData(QStringLiteral("dateTimeStart")));
            grid->CommitEditor();
            grid->GoToCell(2, row);
            grid->Edit(2, row);
            // QCOMPARE needs both sides to be of one type, so the form's editor is cast to the
            // plain widget pointer that the grid returns.
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(Form.dtpValue));
            Form.dtpValue->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 30)));
            auto *text = Form.dtpValue->findChild<QLineEdit *>();
            // The search text is the day between its hyphen and the blank before the time, so the
            // month cannot match. If the text begins "2026-12-01 ", the match is at 7 and the
            // cursor position wanted is 10, right after the "01".
            const int day = text->text().indexOf(QStringLiteral("-01 ")) + 3; // after the day's digits
            const int y = text->height() / 2;
            int x = 0;
            // Goes right pixel by pixel until a click there would put the cursor behind the day.
            // This keeps the test free of font widths; the width of the edit ends the loop if the
            // position is never reached.
            while (x < text->width() && text->cursorPositionAt(QPoint(x, y)) < day)
                ++x;
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, y));
            QTest::keyClicks(Form.dtpValue, QStringLiteral("15"));
            // The digits replace the day and nothing else: 1 December becomes 15 December, with
            // month, year and time untouched.
            QCOMPARE(Form.dtpValue->dateTime(), QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
            grid->CommitEditor();
            QCOMPARE(Form.CriteriaText(), QStringLiteral("dateTimeStart~=~2026-12-15 10:30:00"));
        }));
    }

    // The triangle folds the search group to its caption and back, every control returning as it was.
    void theSearchGroupFoldsByItsTriangle()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // Heights and visibility are compared below, so the window needs a fixed size and must
            // really be on the screen before the first measurement.
            Form.resize(900, 600);
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            QVERIFY(!Form.SearchCollapsed());
            QCOMPARE(Form.btnTriangle->toolTip(), QStringLiteral("Hide search criteria"));
            // Kept as the measure for the folded group, whose height must be less than this.
            const int open = Form.gbSearch->height();
            QVERIFY(Form.gbSearch->geometry().bottom() >= Form.btnFetch->geometry().bottom());
            QTest::mouseClick(Form.btnTriangle, Qt::LeftButton);
            QVERIFY(Form.SearchCollapsed());
            // The focus has to be on the triangle, since the group is unfolded by a key press
            // further down.
            QVERIFY(Form.btnTriangle->hasFocus());
            QCOMPARE(Form.btnTriangle->toolTip(), QStringLiteral("Show search criteria"));
            QVERIFY(!Form.cggSearch->isVisible() && !Form.btnFetch->isVisible() && !Form.gbStatus->isVisible());
            // The group may take its new height after the click has returned, so the test polls
            // for up to 5 seconds instead of reading it once.
            QTRY_VERIFY_WITH_TIMEOUT(Form.gbSearch->height() < open, 5000);
            // The bottom() of a QRect is its last pixel row, hence the 1; the 6 is the room left
            // under the triangle. A triangle 14 high that starts at 2 has its bottom at 15, which
            // makes the group 22 high.
            QCOMPARE(Form.gbSearch->height(), Form.btnTriangle->geometry().bottom() + 1 + 6);
            // The space bar has to work like the mouse click, so the group can be unfolded from
            // the keyboard.
            QTest::keyClick(Form.btnTriangle, Qt::Key_Space);
            QVERIFY(!Form.SearchCollapsed());
            QCOMPARE(Form.btnTriangle->toolTip(), QStringLiteral("Hide search criteria"));
            QVERIFY(Form.cggSearch->isVisible() && Form.btnFetch->isVisible() && Form.rbAreaSearch->isVisible());
            // The agent panel belongs to the agent mode: it stays hidden.
            QVERIFY(!Form.pnlAgentSearch->isVisible());
            // The six images differ: expanded, pressed, collapsed, each with the focus and without.
            QSet<qint64> images;
            // Three states, each with and without the focus, make 6 drawings. Their pixels are
            // hashed into a set, where two equal images would fall together and leave fewer than
            // 6.
            for (auto image : {TCampRecForm::tiExpanded, TCampRecForm::tiPressed, TCampRecForm::tiCollapsed})
                for (bool focused : {false, true}) {
                    const QImage drawn = TCampRecForm::TriangleImage(image, focused, 14).toImage();
                    images << qint64(qHashBits(drawn.constBits(), size_t(drawn.sizeInBytes())));
                }
            QCOMPARE(images.size(), 6);
        }));
    }

    // The agent panel stands instead of the criteria grid and the Match buttons; the other modes show them.
    void theAgentPanelReplacesTheCriteria()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // The agent mode comes first and the campaign mode second, so the same window shows
            // that the criteria go away and that they return.
            const struct
            {
                QRadioButton *Mode;
                bool Agent;
            } modes[] = {{Form.rbAgentSearch, true}, {Form.rbCampaign, false}};
            for (const auto &m : modes) {
                m.Mode->click();
                QCOMPARE(Form.pnlAgentSearch->isVisibleTo(&Form), m.Agent);
                // isVisibleTo() asks whether the widget would be shown within the form, so the
                // result does not depend on the form being exposed on the screen.
                for (QWidget *w : std::initializer_list<QWidget *>{Form.cggSearch, Form.rbAnd, Form.rbOr})
                    QVERIFY2(w->isVisibleTo(&Form) == !m.Agent, qPrintable(w->objectName()));
            }
        }));
    }

    // The agent mode: the agents holding personal records and their campaigns (one of another area in grey),
    // the search narrowed to the chosen agent's records; back in the campaign mode every record is found again.
    void personalRecordsOfAnAgent()
    {
        // Both records are open and in northSales; the value added below ties the first to agent1.
        // The second is there to be left out in the agent mode and found again afterwards.
        const QString mine = Seed(QStringLiteral("open"), QStringLiteral("+4670041"), QStringLiteral("mine"));
        Seed(QStringLiteral("open"), QStringLiteral("+4670042"), QStringLiteral("other"));
        FBed.Servers->Host().Exec("INSERT INTO campaign_record_value (record_id, udata_key, udata_value) VALUES "
                                  "(:id, 'predefTargetAgentName', 'agent1')",
                                  {{"id", mine.toInt()}});
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QVERIFY(Form.rbAgentSearch->isVisibleTo(&Form));
            QVERIFY(!Form.pnlAgentSearch->isVisibleTo(&Form));
            Form.rbAgentSearch->click();
            QVERIFY(Form.pnlAgentSearch->isVisibleTo(&Form));
            // The agents in their order, the first chosen; agent1's records are in northSales alone.
            QVERIFY(Form.lbAgents->count() >= 1);
            QCOMPARE(Form.lbAgents->currentRow(), 0);
            // The agent is looked up by its key, since the list may hold others before it. If it
            // is missing, the index ends up equal to the count and the check after the loop fails.
            int agent1 = 0;
            while (agent1 < Form.lbAgents->count() &&
                   Form.lbAgents->item(agent1)->data(Qt::UserRole).toString() != QLatin1String("agent1"))
                ++agent1;
            QVERIFY(agent1 < Form.lbAgents->count());
            // Choosing the agent fills the list of campaigns, so everything read from that list
            // has to come after this line.
            Form.lbAgents->setCurrentRow(agent1);
            // agent1's campaigns: northSales of this area first and chosen, souWinter of another area in grey.
            QCOMPARE(Form.lbCampaigns->count(), 2);
            QCOMPARE(Form.lbCampaigns->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("northSales"));
            QCOMPARE(Form.lbCampaigns->item(1)->data(Qt::UserRole).toString(), QStringLiteral("souWinter"));
            QCOMPARE(Form.lbCampaigns->item(1)->foreground().color(), Form.palette().color(QPalette::Disabled, QPalette::Text));
            // An item without a brush of its own is drawn in the list's normal colour, so "not
            // grey" is checked as no colour set at all.
            QVERIFY(Form.lbCampaigns->item(0)->foreground().style() == Qt::NoBrush);
            QCOMPARE(Form.AgentName(), QStringLiteral("agent1"));
            QVERIFY(!Form.btnAdd->isEnabled());
            ClearReceived();
            Form.btnFetch->click();
            // The operator is left out of the comparison; what counts is that the agent was sent
            // as a criterion on its own key, without any row in the criteria grid.
            QCOMPARE(SearchReceived(QStringLiteral("OutboundCampaignGetSearchResult")).mid(0, 2),
                     QStringList({"open", "predefTargetAgentName~=~agent1"}));
            QCOMPARE(Form.Records()->Count(), 1);
            QCOMPARE(Form.Records()->GetItem(0)->DBName(), mine);

            Form.rbCampaign->click();
            QVERIFY(!Form.pnlAgentSearch->isVisibleTo(&Form));
            // The agent's name must be gone together with the panel. If it stayed, the search
            // below would still be narrowed and would find 1 record instead of 2.
            QVERIFY(Form.AgentName().isEmpty());
            QVERIFY(Form.btnAdd->isEnabled());
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 2);
        }));
    }

    // The area mode: the area's searchable keys, a value required, the records of every campaign of the area
    // matching, the columns by how many records hold a value with the campaign first.
    void theAreaModeSearchesEveryCampaign()
    {
        // The same second number is stored in two campaigns and a different one in a third record.
        // So a search for +4670131 must find one record in each campaign, and the record with
        // +4670132 shows that the value does narrow the search.
        auto &host = FBed.Servers->Host();
        for (const auto &[campaign, phone, name] : {std::tuple{"northSales", "+4670131", "Ann"},
                                                    std::tuple{"northSales", "+4670132", ""},
                                                    std::tuple{"norDial", "+4670131", ""}}) {
            host.Exec("INSERT INTO campaign_record (campaign_name, record_status, errand, phone_number2) VALUES (:c, "
                      "'open', 'sales', :p)",
                      {{"c", QString::fromLatin1(campaign)}, {"p", QString::fromLatin1(phone)}});
            // Tests the first character: an empty name stores no value at all. Ann's record is
            // therefore the one among the three with a customer name, which the order of the
            // columns depends on later.
            if (*name)
                host.Exec("INSERT INTO campaign_record_value (record_id, udata_key, udata_value) SELECT MAX(record_id), "
                          "'customerName', :n FROM campaign_record",
                          {{"n", QString::fromLatin1(name)}});
        }
        // This campaign has the status 'unknown' and no record yet. One is added near the end of
        // the test, so the counts before it are not affected.
        host.Exec("INSERT INTO campaign (campaign_name, orgarea_name, gui_description, distribution, campaign_status) "
                  "VALUES ('norLate', 'nor', 'Late', 'queue', 'unknown')");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QVERIFY(Form.rbAreaSearch->isVisibleTo(&Form));
            QCOMPARE(Form.rbAreaSearch->text(), QStringLiteral("Organisation area \"North\""));
            Form.rbAreaSearch->click();
            QVERIFY(!Form.btnAdd->isEnabled());
            QStringList keys;
            for (int i = 0; i < Form.cbUdata->count(); ++i)
                keys << Form.cbUdata->itemData(i).toString();
            // Sorted on both sides, because the check is about which keys are offered. Keys that
            // northSales has but the area does not offer for searching, such as the comment, must
            // be missing.
            keys.sort();
            QCOMPARE(keys, QStringList({"customerName", "phoneNumber2"}));
            // Before the first area search the grid has a single column without a caption, since
            // the columns are built from the records found.
            QCOMPARE(Form.cggRecords->GetCaptions(), QStringList{QString()});
            // An empty value is refused in this mode.
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The refused criterion keeps its row, with the key set and the value empty. That is
            // why the value is then typed into row 1 and not into a new row.
            TypeCriterion(Form, QStringLiteral("phoneNumber2"), QString());
            QVERIFY(!Form.btnFetch->isEnabled());
            Form.cggSearch->GoToCell(2, 1);
            Form.cggSearch->Edit(2, 1);
            if (auto *le = qobject_cast<QLineEdit *>(Form.cggSearch->CurrentEditor()))
                le->setText(QStringLiteral("+4670131"));
            Form.cggSearch->CommitEditor();
            QVERIFY(Form.btnFetch->isEnabled());
            ClearReceived();
            Form.btnFetch->click();
            // The area's search as the server got it: no operator at all, and no campaign search.
            QCOMPARE(SearchReceived(QStringLiteral("OutboundCampaignGetSearchResultByPhoneNumber")),
                     QStringList({"open", "phoneNumber2~=~+4670131", "-"}));
            QCOMPARE(Received(QStringLiteral("OutboundCampaignGetSearchResultByPhoneNumber")).first().value("orgarea_name").toString(),
                     QStringLiteral("nor"));
            // The two modes use different procedures, so it is also checked that the campaign
            // search was not called in addition.
            QVERIFY(Received(QStringLiteral("OutboundCampaignGetSearchResult")).isEmpty());
            QStringList found;
            for (int i = 0; i < Form.Records()->Count(); ++i)
                found << Form.Records()->GetItem(i)->Field(QStringLiteral("campaignName"))->Value();
            found.sort();
            // One record from each campaign: the northSales record with the other number is not
            // among them.
            QCOMPARE(found, QStringList({"norDial", "northSales"}));
            const QStringList captions = Form.cggRecords->GetCaptions();
            QVERIFY2(captions.size() >= 3, qPrintable(captions.join('|')));
            // The first column's caption is the text of the campaignName field itself, taken from
            // a found record.
            QCOMPARE(Form.cggRecords->Captions(0), UdataGuiText(Form.Records()->GetItem(0)->Field(QStringLiteral("campaignName"))));
            // The campaign column names each record's campaign by its name, not its key.
            QStringList shown;
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r)
                if (Form.cggRecords->RQObjects(r))
                    shown << Form.cggRecords->Cells(0, r);
            shown.sort();
            QCOMPARE(shown, QStringList({"North dialer", "North sales"}));
            // Customer name is held by one record alone: after every key both records hold.
            const int customer = int(captions.indexOf(QStringLiteral("Customer name")));
            const int phone = int(captions.indexOf(QStringLiteral("Second phone number")));
            // Both records hold the second phone number and one holds a customer name, so the
            // phone column must stand further left. It must also be past 0, where the campaign
            // column is.
            QVERIFY2(phone > 0 && customer > phone, qPrintable(captions.join('|')));

            // A record of a campaign without a known status: its first cell says so in its hint, the others'
            // do not.
            FBed.Servers->Host().Exec("INSERT INTO campaign_record (campaign_name, record_status, errand, phone_number2) "
                                      "VALUES ('norLate', 'open', 'sales', '+4670131')");
            Form.btnFetch->click();
            int late = 0, known = 0;
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r) {
                // Rows that hold no record give null here and are passed over, so they count
                // neither as late nor as known.
                const auto *record = dynamic_cast<const TCallRecord *>(Form.cggRecords->RQObjects(r));
                if (!record)
                    continue;
                QString tip;
                Form.cggRecords->OnInfoTip(Form.cggRecords, 0, r, tip);
                const bool isLate = record->Field(QStringLiteral("campaignName"))->Value() == QLatin1String("norLate");
                QCOMPARE(tip.contains(TCampRecForm::AreaRecordHint()), isLate);
                // Adds to whichever counter fits the record. The totals checked below, 1 and 2,
                // make sure that the loop met all three records and did not pass by finding none.
                ++(isLate ? late : known);
            }
            QCOMPARE(late, 1);
            QCOMPARE(known, 2);
        }));
    }

    // A campaign without formats shows a copy of the default format, listed at once and stored by Quicksave.
    void aCampaignWithoutFormatsGetsTheDefault()
    {
        // The columns go before the formats they belong to, so that no column row is left pointing
        // at a format that is gone.
        FBed.Servers->Host().Exec("DELETE FROM table_format_udata");
        FBed.Servers->Host().Exec("DELETE FROM table_format");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QVERIFY(Form.Format());
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Default format"));
            QVERIFY(Form.Format()->IsNew());
            // The copy counts as one of the campaign's formats although it is still new, which
            // means it exists in the window but not in the database.
            QCOMPARE(Form.Campaign()->GetTableFormats().Count(), 1);
            QStringList keys;
            for (TRQObject *o : Form.DefaultFormat()->GetColumns())
                keys << static_cast<TTableColumn *>(o)->UdataKey();
            QCOMPARE(Form.cggRecords->ColCount(), keys.size());
            // The menu is filled anew before its actions are checked, here and below, because
            // filling it is what brings their state up to date.
            Form.FillFormatMenu();
            QVERIFY(Form.actFmtQuicksave->isEnabled());
            Form.actFmtQuicksave->trigger();
            QCOMPARE(FBed.Value(QStringLiteral("SELECT gui_description FROM table_format WHERE campaign_name = 'northSales'")),
                     QStringLiteral("Default format"));
            // The table was emptied at the start, so its total count must equal the number of
            // columns in the default format.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM table_format_udata")), QString::number(keys.size()));
            Form.FillFormatMenu();
            QVERIFY(!Form.actFmtQuicksave->isEnabled());
        }));
    }

    // Two stored formats: a resized column enables Quicksave, which stores its width; a refused delete says
    // so and keeps the format; a delete applies the next format.
    void formatsResizedSavedAndDeleted()
    {
        // Format 2 has a single column of its own, so the captions tell clearly which of the two
        // formats is applied.
        FBed.Servers->Host().Exec("INSERT INTO table_format (format_id, campaign_name, gui_description) VALUES "
                                  "(2, 'northSales', 'Second')");
        FBed.Servers->Host().Exec("INSERT INTO table_format_udata (format_id, position_no, udata_key, width) VALUES "
                                  "(2, 1, 'phoneNumber1', 80)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Default view"));
            Form.FillFormatMenu();
            QStringList items;
            // In this menu the checkable actions are the formats, and the others are commands such
            // as Edit and Delete. The star added here marks the one in use.
            for (QAction *a : Form.pmTableFormat->actions())
                if (a->isCheckable())
                    items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
            QCOMPARE(items, QStringList({"\"Default view\"*", "\"Second\""}));
            QVERIFY(!Form.actFmtQuicksave->isEnabled());

            // The stored width is 120, so 200 is a real change and must turn Quicksave on; the
            // value is then read back from the database.
            Form.cggRecords->SetColWidth(0, 200);
            Form.FillFormatMenu();
            QVERIFY(Form.actFmtQuicksave->isEnabled());
            Form.actFmtQuicksave->trigger();
            QCOMPARE(FBed.Value(QStringLiteral("SELECT width FROM table_format_udata WHERE format_id = 1 AND "
                                               "udata_key = 'customerName'")),
                     QStringLiteral("200"));
            Form.FillFormatMenu();
            QVERIFY(!Form.actFmtQuicksave->isEnabled());

            // With 0 and 1 at the end the first call is refused and the next goes through. The
            // same action is therefore triggered twice below, once to fail and once to succeed.
            FBed.Servers->Host().InjectFault(QStringLiteral("TableFormatDel2"),
                                             TSpFault{7, false, QStringLiteral("In use."), 0, 1});
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.actFmtDelete->trigger();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            // The beginning is fixed text with the format's name; the server's reason follows it
            // and is not compared here.
            QVERIFY2(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral("Failed to delete Default view: ")),
                     qPrintable(MessageBoxHook::ShownTexts().first()));
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Default view"));
            QCOMPARE(Form.Campaign()->GetTableFormats().Count(), 2);

            Form.actFmtDelete->trigger();
            // The next format is applied by itself after the delete, and the grid takes over its
            // single column.
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Second"));
            QCOMPARE(Form.cggRecords->GetCaptions(), QStringList{QStringLiteral("First phone number")});
            QCOMPARE(FBed.Value(QStringLiteral("SELECT group_concat(gui_description) FROM table_format")),
                     QStringLiteral("Second"));
        }));
    }

    // Deleting the format of the submenu's last item applies its first item's format; a stored format
    // without columns has no item and is never applied.
    void deletingTheLastFormatAppliesTheFirst()
    {
        auto &host = FBed.Servers->Host();
        // The third format gets no columns on purpose: it is stored and counted, but it must not
        // appear in the menu.
        host.Exec("INSERT INTO table_format (format_id, campaign_name, gui_description) VALUES (2, 'northSales', "
                  "'Second'), (3, 'northSales', 'Third')");
        host.Exec("INSERT INTO table_format_udata (format_id, position_no, udata_key, width) VALUES "
                  "(2, 1, 'phoneNumber1', 80)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // Three formats are held while the menu shows two items. Falling back by position in
            // this list instead of in the menu could land on the one without columns.
            QCOMPARE(Form.Campaign()->GetTableFormats().Count(), 3);
            const auto items = [&Form] {
                Form.FillFormatMenu();
                QStringList texts;
                for (QAction *a : Form.pmTableFormat->actions())
                    if (a->isCheckable())
                        texts << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
                return texts;
            };
            QCOMPARE(items(), QStringList({"\"Default view\"*", "\"Second\""}));
            // Makes the last item the current format, so the delete below has no item after it and
            // has to go back to the first.
            for (QAction *a : Form.pmTableFormat->actions())
                if (a->text() == QLatin1String("\"Second\""))
                    a->trigger();
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Second"));
            QCOMPARE(Form.cggRecords->GetCaptions(), QStringList{QStringLiteral("First phone number")});

            Form.FillFormatMenu();
            QVERIFY(Form.actFmtDelete->isEnabled());
            Form.actFmtDelete->trigger();
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Default view"));
            QCOMPARE(Form.cggRecords->GetCaptions(),
                     QStringList({"Customer name", "Second phone number", "Priority"}));
            QCOMPARE(items(), QStringList({"\"Default view\"*"}));
            // The inner query sorts by id, so the joined text has a fixed order. "Third" is still
            // stored: the delete took the current format and left the one without an item alone.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT group_concat(gui_description) FROM (SELECT gui_description FROM "
                                               "table_format ORDER BY format_id)")),
                     QStringLiteral("Default view,Third"));
            // One item left: nothing to fall back on, Delete is off.
            QVERIFY(!Form.actFmtDelete->isEnabled());
        }));
    }

    // The table format window from "Edit...": at the item's corner, the name checks and the buttons' enabling,
    // Cancel changing nothing, "Keep changes local" storing nothing, "New format" storing a new format while
    // the old one keeps its columns, and a rename with a new width stored.
    void theTableFormatWindowRenamesAndMakesFormats()
    {
        FBed.Servers->Host().Exec("INSERT INTO table_format (format_id, campaign_name, gui_description) VALUES "
                                  "(2, 'northSales', 'Second')");
        FBed.Servers->Host().Exec("INSERT INTO table_format_udata (format_id, position_no, udata_key, width) VALUES "
                                  "(2, 1, 'phoneNumber1', 80)");
        // Makes phoneNumber1 a valid key of the area, so that the window offers it among the
        // available columns.
        FBed.Servers->Host().Exec("INSERT INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) VALUES "
                                  "('nor', 'phoneNumber1', 1)");
        QVERIFY(Start());
        // Gives the stored columns of a format as "key:width" in their order, for example
        // "customerName:120,prio:". IFNULL is needed because joining with a NULL width would make
        // the whole entry NULL and drop it from the list.
        const auto storedKeys = [this](const QString &Format) {
            return FBed.Value(QStringLiteral("SELECT group_concat(udata_key || ':' || IFNULL(width, ''), ',') FROM (SELECT "
                                             "u.udata_key, u.width FROM table_format_udata u JOIN table_format f ON "
                                             "f.format_id = u.format_id WHERE f.gui_description = '%1' ORDER BY "
                                             "u.position_no)").arg(Format));
        };
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.btnFetch->click();
            Form.FillFormatMenu();
            QVERIFY(Form.actFmtEdit->isEnabled());
            QVERIFY(Form.actFmtDelete->isEnabled());
            // The menu is really opened and the item made current, since the window places itself
            // by the item's corner on the screen.
            Form.pmTableFormat->popup(Form.mapToGlobal(QPoint(40, 40)));
            Form.pmTableFormat->setActiveAction(Form.actFmtEdit);
            // Worked out before the action is triggered, while the menu is known to be open and
            // the item has its geometry.
            const QPoint corner =
                Form.pmTableFormat->mapToGlobal(Form.pmTableFormat->actionGeometry(Form.actFmtEdit).topLeft());
            // Set on the last line of the lambda. A failed check inside leaves the lambda early,
            // and this makes the test stop after the window instead of going on.
            bool checked = false;
            QVERIFY(RunInModal<TTableFormatForm>([&] { Form.actFmtEdit->trigger(); }, [&](TTableFormatForm &F) {
                QCOMPARE(F.Place(), corner);
                QCOMPARE(F.windowTitle(), QStringLiteral("Edit table format Default view"));
                QCOMPARE(F.edtName->text(), QStringLiteral("Default view"));
                QCOMPARE(ColumnKeys(F.slfColumns->SelectedObjects()), QStringList({"customerName", "phoneNumber2", "prio"}));
                const QStringList available = ColumnKeys(F.slfColumns->AvailableObjects());
                QVERIFY2(available.contains(QStringLiteral("phoneNumber1")) && !available.contains(QStringLiteral("customerName")),
                         qPrintable(available.join(',')));
                QVERIFY(F.btnOK->isEnabled() && F.chLocal->isEnabled());
                // With the name unchanged there is no choice to make between renaming and a new
                // format, so both buttons are off and renaming is preset.
                QVERIFY(!F.rbRename->isEnabled() && !F.rbNew->isEnabled() && F.rbRename->isChecked());
                // Three kinds of names: refused ones, the format's own, which is allowed although
                // it exists, and a new one. The choice between renaming and a new format is
                // offered for the last kind alone.
                const struct
                {
                    QString Name, Error;
                    bool Radios;
                } names[] = {{"Second", "This name already exists,\n\rplease use another one.", false},
                             {"", "The name is empty", false},
                             {"Default view", "", false},
                             {"Renamed", "", true}};
                for (const auto &n : names) {
                    F.edtName->setText(n.Name);
                    QCOMPARE(F.NameError(), n.Error);
                    QCOMPARE(F.edtName->toolTip(), n.Error);
                    // Compares two truths: the error colour is there exactly when there is an
                    // error. This also catches a colour that stays after the name has become valid
                    // again.
                    QCOMPARE(F.edtName->palette().color(QPalette::Base) == TTableFormatForm::ErrorColour(), !n.Error.isEmpty());
                    QCOMPARE(F.btnOK->isEnabled(), n.Error.isEmpty());
                    QCOMPARE(F.chLocal->isEnabled(), n.Error.isEmpty());
                    QCOMPARE(F.rbNew->isEnabled(), n.Radios);
                    QCOMPARE(F.rbRename->isEnabled(), n.Radios);
                }
                // Keeping the changes local shuts off the name and the choice of a new format. The
                // box is cleared again so that the checks on the columns begin from the normal
                // state.
                F.chLocal->setChecked(true);
                QVERIFY(!F.rbNew->isEnabled() && !F.edtName->isEnabled());
                F.chLocal->setChecked(false);
                // With the last column gone the format would be empty, so OK and the local box go
                // off and the list takes the error colour. Moving a single column back is enough
                // to allow OK.
                for (const QString &key : {"customerName", "phoneNumber2", "prio"})
                    MoveColumn(F.slfColumns, key, false);
                QVERIFY(!F.btnOK->isEnabled() && !F.chLocal->isEnabled());
                QCOMPARE(F.slfColumns->lbSelected->palette().color(QPalette::Base), TTableFormatForm::ErrorColour());
                MoveColumn(F.slfColumns, QStringLiteral("customerName"), true);
                QVERIFY(F.btnOK->isEnabled());
                checked = true;
            }));
            QVERIFY(checked);
            // Cancelled: the format as it was.
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Default view"));
            // The lambda never pressed OK, so the columns moved in the window must not have
            // reached the format, neither in their number nor in their order.
            QCOMPARE(ColumnKeys(Form.Format()->GetColumns()), QStringList({"customerName", "phoneNumber2", "prio"}));

            // Kept local: changed in the window, nothing stored; Quicksave stores it afterwards.
            QVERIFY(RunInModal<TTableFormatForm>([&] { Form.actFmtEdit->trigger(); }, [&](TTableFormatForm &F) {
                F.edtName->setText(QStringLiteral("Local view"));
                MoveColumn(F.slfColumns, QStringLiteral("prio"), false);
                F.chLocal->setChecked(true);
                F.btnOK->click();
            }));
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Local view"));
            QCOMPARE(Form.cggRecords->GetCaptions(), QStringList({"Customer name", "Second phone number"}));
            // The new name and the missing column exist in the window alone. The database still
            // has the old name and all three columns, including the priority.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT gui_description FROM table_format WHERE format_id = 1")),
                     QStringLiteral("Default view"));
            QCOMPARE(storedKeys(QStringLiteral("Default view")), QStringLiteral("customerName:120,phoneNumber2:90,prio:"));
            Form.FillFormatMenu();
            // The local changes count as unsaved, so Quicksave is offered for them.
            QVERIFY(Form.actFmtQuicksave->isEnabled());

            // A new format: the chosen columns with a width set, stored; the old format keeps its columns.
            QVERIFY(RunInModal<TTableFormatForm>([&] { Form.actFmtEdit->trigger(); }, [&](TTableFormatForm &F) {
                F.edtName->setText(QStringLiteral("Calling"));
                F.rbNew->setChecked(true);
                MoveColumn(F.slfColumns, QStringLiteral("phoneNumber1"), true);
                MoveColumn(F.slfColumns, QStringLiteral("phoneNumber2"), false);
                QListWidget *box = F.slfColumns->lbSelected;
                // The width is set for the selected column, so phoneNumber1 must be the single one
                // selected.
                box->clearSelection();
                box->item(RowOfColumn(box, QStringLiteral("phoneNumber1")))->setSelected(true);
                F.slfColumns->StartValueEdit();
                QVERIFY(F.slfColumns->sedValue->isVisible());
                F.slfColumns->sedValue->SetValue(150);
                // Escape in the width's edit ends the edit, not the window.
                QTest::keyClick(F.slfColumns->sedValue, Qt::Key_Escape);
                QVERIFY(F.isVisible());
                // Escape has closed the edit, so it is opened again and the width entered once
                // more. EndValueEdit(true) keeps the 150, as the stored columns show below.
                F.slfColumns->StartValueEdit();
                F.slfColumns->sedValue->SetValue(150);
                F.slfColumns->EndValueEdit(true);
                F.btnOK->click();
            }));
            QCOMPARE(Form.Format()->GuiName(), QStringLiteral("Calling"));
            // The old format, "Second" and the new one: making a new format adds to the list and
            // does not replace the one it was made from.
            QCOMPARE(Form.Campaign()->GetTableFormats().Count(), 3);
            QCOMPARE(Form.cggRecords->GetCaptions(), QStringList({"Customer name", "First phone number"}));
            QCOMPARE(storedKeys(QStringLiteral("Calling")), QStringLiteral("customerName:120,phoneNumber1:150"));
            // Storing the new format must not store the local changes of the old one along with
            // it, so its row still has the old name and its three columns.
            QCOMPARE(storedKeys(QStringLiteral("Default view")), QStringLiteral("customerName:120,phoneNumber2:90,prio:"));
            const TTableFormat *old = nullptr;
            for (TRQObject *o : Form.Campaign()->GetTableFormats())
                if (o->Id() == 1)
                    old = static_cast<TTableFormat *>(o);
            QVERIFY(old);
            // In the window the old format keeps its local state, two columns without the
            // priority. The columns chosen for the new format must not have found their way into
            // it.
            QCOMPARE(ColumnKeys(const_cast<TTableFormat *>(old)->GetColumns()), QStringList({"customerName", "phoneNumber2"}));
            Form.FillFormatMenu();
            QStringList items;
            for (QAction *a : Form.pmTableFormat->actions())
                if (a->isCheckable())
                    items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
            // The old format is listed under its local name and the new one comes last, already in
            // use.
            QCOMPARE(items, QStringList({"\"Local view\"", "\"Second\"", "\"Calling\"*"}));

            // A rename of a stored format: its name stored.
            Form.pmTableFormat->hide();
            QVERIFY(RunInModal<TTableFormatForm>([&] { Form.actFmtEdit->trigger(); }, [&](TTableFormatForm &F) {
                F.edtName->setText(QStringLiteral("Numbers"));
                QVERIFY(F.rbRename->isChecked());
                F.btnOK->click();
            }));
            // One row with the new name and none with the old: the stored format was renamed and
            // not copied.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM table_format WHERE gui_description = 'Numbers'")),
                     QStringLiteral("1"));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM table_format WHERE gui_description = 'Calling'")),
                     QStringLiteral("0"));
        }));
    }

    // Three records are open and two paused. Pausing all five therefore applies to three of them,
    // and the question has to name both numbers.
    void bulkOperationsAskAndStore()
    {
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids << Seed(i < 3 ? QStringLiteral("open") : QStringLiteral("paused"), QStringLiteral("+467001%1").arg(i),
                        QStringLiteral("r%1").arg(i));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // The preset search finds open records only, so paused ones are added to get all five
            // rows.
            Form.chPaused->setChecked(true);
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 5);
            // Five rows of which three are open: pausing asks.
            SelectRecordRows(Form.cggRecords, 1, 5);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnPause->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"You are about to pause 3 records.\n(2 records are inapplicable for the operation.)"});
            // The three just paused and the two that were paused already make five.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'paused'")),
                     QStringLiteral("5"));
            // No new search is made here: the operation itself must update the records that the
            // grid shows.
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r)
                QCOMPARE(static_cast<TCallRecord *>(Form.cggRecords->RQObjects(r))->GetStatusText(), QStringLiteral("paused"));

            // One record of one row: unpausing asks nothing; closing it asks, being final.
            Form.cggRecords->GoToCell(0, 1);
            const QString first = Form.cggRecords->RQObjects(1)->DBName();
            MessageBoxHook::Reset();
            // No answer is queued, because no question is expected; the hook records any text that
            // does come up.
            MessageBoxHook::Activate();
            Form.btnUnpause->click();
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            QCOMPARE(Stored(first), QStringLiteral("open"));
            // Unpausing added no text, so the list still stands as it was reset and the question
            // for closing must be its single entry.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnClose->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"You are about to close 1 records.\nThis operation can not be undone."});
            QCOMPARE(Stored(first), QStringLiteral("closed"));
            QCOMPARE(static_cast<TCallRecord *>(Form.cggRecords->RQObjects(1))->GetStatusText(), QStringLiteral("closed"));
        }));
    }

    // A refusal stops the operation at its record with the server's message; erasing keeps the rows of
    // the records the server did not erase.
    void refusalsStopAndKeepTheirRows()
    {
        // Two groups for two operations: the open ones are paused, and the closed ones are erased
        // in the second half.
        QStringList open, closed;
        for (int i = 0; i < 3; ++i)
            open << Seed(QStringLiteral("open"), QStringLiteral("+467002%1").arg(i), QStringLiteral("o%1").arg(i));
        for (int i = 0; i < 2; ++i)
            closed << Seed(QStringLiteral("closed"), QStringLiteral("+467003%1").arg(i), QStringLiteral("c%1").arg(i));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 3);
            // With 1 and 1 at the end the first call goes through and the second is refused. So of
            // the three records one is paused, one is refused, and the third shows whether the
            // operation stopped.
            FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignChangeRecord"),
                                             TSpFault{7, false, QStringLiteral("The record is being called."), 1, 1});
            SelectRecordRows(Form.cggRecords, 1, 3);
            MessageBoxHook::Reset();
            // Two answers are needed, one for the question and one for the server's message.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok});
            Form.btnPause->click();
            const QStringList shown = MessageBoxHook::ShownTexts();
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.first(), QStringLiteral("You are about to pause 3 records."));
            QVERIFY2(shown.last().contains(QStringLiteral("The record is being called.")), qPrintable(shown.last()));
            const QString first = Form.cggRecords->RQObjects(1)->DBName();
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'paused'")),
                     QStringLiteral("1"));
            // The records are handled from the top row down, so the one that was paused is the
            // first.
            QCOMPARE(Stored(first), QStringLiteral("paused"));
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r) {
                const auto *rec = static_cast<TCallRecord *>(Form.cggRecords->RQObjects(r));
                // Each row is compared with the database, so a record shown as paused though it
                // was refused, or was never reached, would be found.
                QCOMPARE(rec->GetStatusText(), Stored(rec->DBName()));
            }

            // The closed records: the second erase refused, its row stays.
            Form.chOpen->setChecked(false);
            Form.chClosed->setChecked(true);
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 2);
            // The key is remembered before erasing, because afterwards the record stands in row 1
            // and can no longer be known by its place.
            const QString kept = Form.cggRecords->RQObjects(2)->DBName();
            FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignEraseRecordAdmin"),
                                             TSpFault{7, false, QStringLiteral("Not now."), 1, 1});
            SelectRecordRows(Form.cggRecords, 1, 2);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnDelete->click();
            QCOMPARE(MessageBoxHook::ShownTexts().first(),
                     QStringLiteral("You are about to delete 2 records.\nThis operation can not be undone."));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'closed'")),
                     QStringLiteral("1"));
            // The row of the erased record is gone and the refused one has moved up. The grid and
            // the list of records must agree on the one that is left.
            QCOMPARE(Form.cggRecords->RowCount() - 1, 1);
            QCOMPARE(Form.cggRecords->RQObjects(1)->DBName(), kept);
            QCOMPARE(Form.Records()->Count(), 1);
        }));
    }

    // Deleting selected rows selects the row at the first of them afterwards, that row alone.
    void deletingSelectsTheFirstSelectedRow_data()
    {
        // Top and bottom are grid rows, counted from 1 and both included, in a grid of five
        // records. The cases end with the last rows because nothing follows them that could take
        // their place.
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::newRow("the top three") << 1 << 3;
        QTest::newRow("the middle two") << 2 << 3;
        QTest::newRow("the last two") << 4 << 5;
    }
    // Closed records are used, which the window can erase. The expected row is worked out from the
    // deleted range, so the same code serves each of the cases.
    void deletingSelectsTheFirstSelectedRow()
    {
        QFETCH(int, top);
        QFETCH(int, bottom);
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids << Seed(QStringLiteral("closed"), QStringLiteral("+467004%1").arg(i), QStringLiteral("d%1").arg(i));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.chOpen->setChecked(false);
            Form.chClosed->setChecked(true);
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 5);
            // The keys are noted in the order shown, so index 0 stands for row 1. The sort order
            // of the grid therefore does not matter.
            QStringList shown;
            for (int r = 1; r <= 5; ++r)
                shown << Form.cggRecords->RQObjects(r)->DBName();
            SelectRecordRows(Form.cggRecords, top, bottom);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnDelete->click();
            // Rows 1 to 3 deleted leave 5 - 3 = 2, and rows 4 to 5 leave 3.
            const int left = 5 - (bottom - top + 1);
            QCOMPARE(Form.cggRecords->RowCount() - 1, left);
            // The selection stays at the top deleted row if that row still exists. For rows 2 to 3
            // it is min(2, 3) = 2; for rows 4 to 5 it is min(4, 3) = 3, the last row left.
            QCOMPARE(Form.cggRecords->Row(), std::min(top, left));
            const TGridRect sel = Form.cggRecords->Selection();
            QCOMPARE(sel.Top, sel.Bottom);
            // The row after the deleted ones, or the last one left.
            QCOMPARE(Form.cggRecords->RQObjects(Form.cggRecords->Row())->DBName(),
                     top <= left ? shown.at(bottom) : shown.at(top - 2));
        }));
    }

    // The number marked to be called next: from the pointer (a number names its row; 0 or a text the first
    // valid number), and when the marked number is cleared, the next valid one, wrapping to the first.
    void theMarkedNumberFollowsThePointer()
    {
        // In the fourth case the first number is empty, so the pointer 0 gives row 2, and clearing
        // row 2 moves the mark on to row 3. In the fifth the mark stands on row 3, and clearing it
        // goes round to row 1.
        const struct {
            const char *P1, *P2, *P3, *Pointer;
            int Marked;
            int Cleared;     // the row whose number is then cleared (0: none)
            int MarkedAfter; // the row marked after that
        } cases[] = {
            {"+4670051", "+4670052", "", "0", 1, 0, 0},
            {"+4670061", "+4670062", "", "abc", 1, 0, 0},
            {"+4670071", "+4670072", "", "2", 2, 0, 0},
            {"", "+4670082", "+4670083", "0", 2, 2, 3},
            {"+4670091", "", "+4670093", "3", 3, 3, 1},
        };
        QStringList ids;
        // The ids are added in the order of the cases, so ids.at(i) is the record of cases[i].
        for (const auto &c : cases)
            ids << SeedPhones(QString::fromLatin1(c.P1), QString::fromLatin1(c.P2), QString::fromLatin1(c.P3),
                              QString::fromLatin1(c.Pointer));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), int(std::size(cases)));
            for (size_t i = 0; i < std::size(cases); ++i) {
                const auto &c = cases[i];
                // The grid need not show the records in the order they were inserted, so each is
                // looked up by its id.
                int row = 1;
                while (row < Form.cggRecords->RowCount() && Form.cggRecords->RQObjects(row)->DBName() != ids.at(int(i)))
                    ++row;
                QVERIFY(row < Form.cggRecords->RowCount());
                Form.cggRecords->GoToCell(0, row);
                // Brings the buttons in line with the newly chosen row before Edit is clicked,
                // since a click() on a disabled button does nothing.
                Form.UpdateActions();
                QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnEdit->click(); }, [&](TCallRecordAddFrm &Rec) {
                    QCOMPARE(MarkedPhone(Rec), c.Marked);
                    // 0 means that nothing is cleared; such a case ends with the check of the
                    // first mark.
                    if (c.Cleared) {
                        Rec.cggPhones->GoToCell(1, c.Cleared);
                        Rec.cggPhones->Edit(1, c.Cleared);
                        if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                            le->clear();
                        Rec.cggPhones->CommitEditor();
                        QCOMPARE(MarkedPhone(Rec), c.MarkedAfter);
                        // One valid number is left in these cases, so the record may still be
                        // saved.
                        QVERIFY(Rec.btnOK->isEnabled());
                    }
                    // Leaves the record as it was; the cases are about the mark in the window and
                    // store nothing.
                    Rec.btnCancel->click();
                }));
            }
        }));
    }

    // The number marked and the lock are stored with the record and read back when it opens again.
    void theMarkAndTheLockAreStored()
    {
        // The record begins with the mark on its first number and without a lock, so both have to
        // change to pass the checks below.
        const QString id = SeedPhones(QStringLiteral("+4670111"), QStringLiteral("+4670112"), QStringLiteral(""), QStringLiteral("1"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.btnFetch->click();
            Form.cggRecords->GoToCell(0, 1);
            Form.UpdateActions();
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnEdit->click(); }, [&](TCallRecordAddFrm &Rec) {
                QVERIFY(!Rec.sbnLock->isChecked());
                QCOMPARE(MarkedPhone(Rec), 1);
                // Clearing the marked number is what moves the mark to row 2; the test does not
                // set the pointer itself.
                Rec.cggPhones->GoToCell(1, 1);
                Rec.cggPhones->Edit(1, 1);
                if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                    le->clear();
                Rec.cggPhones->CommitEditor();
                QCOMPARE(MarkedPhone(Rec), 2);
                // Locked and unlocked look different.
                const QImage unlocked = Rec.sbnLock->grab().toImage();
                Rec.sbnLock->setChecked(true);
                QVERIFY(Rec.sbnLock->grab().toImage() != unlocked);
                Rec.btnOK->click();
            }));
            // "|2|1" is an empty first number, the pointer 2 and the lock 1. The number must be
            // stored as an empty text: a NULL would turn the whole joined result into NULL.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT phone_number1 || '|' || phone_number_pointer || '|' || "
                                               "phone_number_locked FROM campaign_record WHERE record_id = ") + id),
                     QStringLiteral("|2|1"));
            // Fetching again makes the window read the record from the server, so the second
            // opening does not simply show the values left from the first.
            Form.btnFetch->click();
            Form.cggRecords->GoToCell(0, 1);
            Form.UpdateActions();
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnEdit->click(); }, [&](TCallRecordAddFrm &Rec) {
                QVERIFY(Rec.sbnLock->isChecked());
                QCOMPARE(MarkedPhone(Rec), 2);
                Rec.btnCancel->click();
            }));
        }));
    }

    // A new campaign record is stored only with a valid number: OK stays off while none of its phone rows
    // holds one, also when its campaign has no phone key and the window no phone row.
    void okWaitsForAValidNumber_data()
    {
        // The second column is the number of phone rows expected. The 0 also tells the test to
        // take the campaign's phone keys away first.
        QTest::addColumn<QString>("campaign");
        QTest::addColumn<int>("rows");
        QTest::newRow("no phone row") << "norDial" << 0;
        QTest::newRow("empty phone rows") << "northSales" << 3;
    }
    // Covers two ways of having no valid number, no row at all and rows that are empty. A check
    // that merely looks for a wrong number among the rows would let the first through.
    void okWaitsForAValidNumber()
    {
        QFETCH(QString, campaign);
        QFETCH(int, rows);
        // In LIKE the "_" stands for exactly one character, so phoneNumber1 to phoneNumber3 are
        // deleted while longer keys such as phoneNumberPointer are not matched.
        if (rows == 0)
            FBed.Servers->Host().Exec(QStringLiteral("DELETE FROM campaign_udata_key WHERE campaign_name = '%1' AND "
                                                     "udata_key LIKE 'phoneNumber_'")
                                          .arg(campaign));
        QVERIFY(Start());
        // The window is opened step by step here, because the InWindow helper above always takes
        // northSales.
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &Campaigns) {
            ChooseArea(Campaigns.AreaFilter, QStringLiteral("North"));
            Campaigns.rqg->GoToCell(0, RowOfKey(Campaigns.rqg, campaign));
            QVERIFY(RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); }, [&](TCampRecForm &Form) {
                QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                    int shown = 0;
                    // Counts the rows that hold a key. A grid without phone keys may still have a
                    // row, but that row has no object and adds 0.
                    for (int r = 1; r < Rec.cggPhones->RowCount(); ++r)
                        shown += Rec.cggPhones->RQObjects(r) != nullptr;
                    QCOMPARE(shown, rows);
                    QVERIFY(!Rec.btnOK->isEnabled());
                    // Enter at the window is no way round it.
                    QTest::keyClick(&Rec, Qt::Key_Return);
                    QVERIFY(Rec.isVisible());
                    Rec.btnCancel->click();
                }));
            }));
        }));
        // Read from the database after both windows have closed, so a record stored by the Enter
        // key or on closing would be found as well.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE campaign_name = '%1'").arg(campaign)),
                 QStringLiteral("0"));
    }

    // "Allow duplicates" reaches the server: off, a number another open record has is refused and the
    // window stays open with the server's message; the box is as it was left when the window opens again.
    void duplicateNumbersAsTheBoxAllows()
    {
        // This open record already has the number that is typed into the new ones below.
        Seed(QStringLiteral("open"), QStringLiteral("+4670101"), QStringLiteral("first"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // Types into the first phone row and commits, because the window checks its numbers
            // when the editor's value has been taken over.
            auto typeFirst = [](TCallRecordAddFrm &Rec, const QString &Number) {
                Rec.cggPhones->GoToCell(1, 1);
                Rec.cggPhones->Edit(1, 1);
                if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                    le->setText(Number);
                Rec.cggPhones->CommitEditor();
            };
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                QVERIFY(Rec.chAllowDuplicatePhone->isChecked());
                Rec.chAllowDuplicatePhone->setChecked(false);
                typeFirst(Rec, QStringLiteral("+4670101"));
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                // The server refuses the number, so the window has to stay open with the input in
                // it. The single message and the unchanged count of 1 show that nothing was
                // stored.
                Rec.btnOK->click();
                QVERIFY(Rec.isVisible());
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
                QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record")), QStringLiteral("1"));
                Rec.btnCancel->click();
            }));
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                // The first window was left with Cancel, and still its box comes back unchecked:
                // the setting is kept apart from the record.
                QVERIFY(!Rec.chAllowDuplicatePhone->isChecked());
                Rec.chAllowDuplicatePhone->setChecked(true);
                typeFirst(Rec, QStringLiteral("+4670101"));
                Rec.btnOK->click();
            }));
            // The seeded record and the new one now share the number, which the checked box
            // allowed.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE phone_number1 = '+4670101'")),
                     QStringLiteral("2"));
        }));
    }

    // The errands a campaign record offers are the task types of its area, which the server and the import
    // take: one added with an errand is stored with it, one imported with a task type opens fit to be saved,
    // and a refusal of the add reads its reason from the add's own table.
    void theErrandsAreTheTaskTypesOfTheArea()
    {
        // The errand becomes a key of the campaign, which gives it a row among the values in the
        // record window.
        FBed.Servers->Host().Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, "
                                  "is_permanent) VALUES ('Errand', 'Errand', 'write', 'store', 0)");
        FBed.Servers->Host().Exec("INSERT OR IGNORE INTO campaign_udata_key (campaign_name, udata_key) VALUES "
                                  "('northSales', 'Errand')");
        QVERIFY(Start());
        // Inserted straight into the database to stand for a record that was not made in this
        // window. It shows up with the fetch further down.
        FBed.Servers->Host().Exec("INSERT INTO campaign_record (campaign_name, record_status, errand, phone_number1) "
                                  "VALUES ('northSales', 'open', '7', '+4670300')");
        const auto typeFirst = [](TCallRecordAddFrm &Rec, const QString &Number) {
            Rec.cggPhones->GoToCell(1, 1);
            Rec.cggPhones->Edit(1, 1);
            if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                le->setText(Number);
            Rec.cggPhones->CommitEditor();
        };
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                const int row = Rec.RowOfKey(QStringLiteral("Errand"));
                const TUdata *errand = static_cast<const TUdata *>(Rec.cggValues->RQObjects(row));
                QVERIFY(errand && errand->ValueList());
                QStringList offered;
                // Each entry is written as id and text, for example "5=Order", and compared with
                // the same form built from the area's errands. Both lists are sorted as text, so
                // their order does not matter.
                for (const TRQObject *o : *errand->ValueList())
                    offered << o->DBName() + QLatin1Char('=') + o->GuiName();
                offered.sort();
                QCOMPARE(offered, FBed.Column(QStringLiteral("SELECT errand_id || '=' || errand_desc FROM errand WHERE "
                                                             "orgarea_name = 'nor' ORDER BY 1")));
                // The value is stored by its key, "5", and not by the text that the list shows.
                Rec.StoreValue(row, QStringLiteral("5"));
                typeFirst(Rec, QStringLiteral("+4670301"));
                QVERIFY(Rec.btnOK->isEnabled());
                // The fault has a code but no text of its own, so the reason shown must be looked
                // up for code 5. It hits the first call alone, which lets the second click on OK
                // succeed.
                FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"),
                                                 TSpFault{5, false, QString(), 0, 1});
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                Rec.btnOK->click();
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList{QStringLiteral("The change could not be saved because: Errand does not exist")});
                // After the refusal the window is still open with the values entered, so the same
                // input is sent again without being typed anew.
                QVERIFY(Rec.isVisible());
                Rec.btnOK->click();
            }));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT errand FROM campaign_record WHERE phone_number1 = '+4670301'")),
                     QStringLiteral("5"));
            // The record that came with a task type is edited and saved.
            Form.btnFetch->click();
            // Looked up by its phone number, since the record added above may stand before or
            // after it.
            int row = -1;
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r)
                if (const auto *rec = static_cast<const TCallRecord *>(Form.cggRecords->RQObjects(r));
                    rec && rec->FieldValue(QStringLiteral("phoneNumber1")) == QLatin1String("+4670300"))
                    row = r;
            QVERIFY(row > 0);
            Form.cggRecords->GoToCell(0, row);
            Form.UpdateActions();
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnEdit->click(); }, [&](TCallRecordAddFrm &Rec) {
                // Only the comment is changed. OK being on afterwards shows that the errand "7" is
                // accepted as one of the values offered.
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("edited"));
                QVERIFY(Rec.btnOK->isEnabled());
                Rec.btnOK->click();
            }));
            // The errand must come through the saving unchanged, and the comment is read from the
            // value table, where the record had no row for it before.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT errand || '|' || (SELECT udata_value FROM campaign_record_value v "
                                               "WHERE v.record_id = r.record_id AND v.udata_key = 'comment') FROM "
                                               "campaign_record r WHERE phone_number1 = '+4670300'")),
                     QStringLiteral("7|edited"));
        }));
    }

    // The export: a TAB text file named after the campaigns, the area line above the captions and the rows,
    // read back by Python's csv module.
    void exportWritesTheAreaAndTheRows()
    {
        Seed(QStringLiteral("open"), QStringLiteral("+4670121"), QStringLiteral("x"));
        Seed(QStringLiteral("open"), QStringLiteral("+4670122"), QStringLiteral("y"));
        // The folder and the files in it are removed when this object goes out of scope, also
        // after a failed check.
        QTemporaryDir dir;
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // Without records there is nothing to export, so the button waits for the first
            // search.
            QVERIFY(!Form.btnExport->isEnabled());
            Form.btnFetch->click();
            QVERIFY(Form.btnExport->isEnabled());
            QString offered;
            const QString file = dir.filePath(QStringLiteral("records.txt"));
            // The hook stands in for the file dialog: it notes the name offered, fills in the
            // user's choice and returns true for OK. The filter is a position in the request's
            // list of types, so it is looked up and not assumed.
            SetExportDialogHook([&](TExportDialogRequest &R) {
                offered = R.FileName;
                R.ChosenFile = file;
                R.ChosenFilter = int(R.TypeMap.indexOf(ftTabTxt));
                return true;
            });
            Form.btnExport->click();
            // The hook refers to local variables of this lambda, so it is taken away as soon as
            // the export is done.
            SetExportDialogHook(nullptr);
            // The name offered is the campaigns' (the dialog gives it the extension of the type it preselects).
            QCOMPARE(QFileInfo(offered).completeBaseName(), QStringLiteral("Campaigns"));
            QProcess py;
            // The script reads the file with the encoding that skips a byte order mark, which
            // would otherwise stick to the first cell. It prints the rows as JSON, so cells with
            // blanks or quotes come back unchanged.
            py.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f, delimiter='\\t'))))\n"),
                      file});
            QVERIFY(py.waitForFinished(60000));
            QCOMPARE(py.exitCode(), 0);
            const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
            QStringList lines;
            for (const QJsonValue &row : rows) {
                QStringList cells;
                for (const QJsonValue &c : row.toArray())
                    cells << c.toString();
                lines << cells.join(QLatin1Char('|'));
            }
            // Each row is joined with "|" into one text, so the area line is a row with a single
            // cell.
            QVERIFY2(lines.contains(QStringLiteral("Organisation area: North")), qPrintable(lines.join('\n')));
            const int captions = int(lines.indexOf(QStringLiteral("Customer name|Second phone number|Priority")));
            QVERIFY2(captions > int(lines.indexOf(QStringLiteral("Organisation area: North"))), qPrintable(lines.join('\n')));
            // Seed() fills the first phone number, which is not a column of this format. So name
            // and second number are empty and the priority is 5, giving "||5". The comparison runs
            // to the end of the file, so no further line may follow.
            QCOMPARE(lines.mid(captions + 1), QStringList({"||5", "||5"}));

            // The same as a workbook, read back by openpyxl.
            const QString book = dir.filePath(QStringLiteral("records.xlsx"));
            SetExportDialogHook([&](TExportDialogRequest &R) {
                R.ChosenFile = book;
                R.ChosenFilter = int(R.TypeMap.indexOf(ftXLSX));
                return true;
            });
            Form.btnExport->click();
            SetExportDialogHook(nullptr);
            QProcess xl;
            // The script writes the cells as text to the standard output and the types of the
            // cells holding 5 to the error output, which keeps the two results apart.
            xl.start(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "import json, sys, openpyxl\n"
                     "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                     "print(json.dumps([['' if c is None else str(c) for c in r] for r in "
                     "ws.iter_rows(values_only=True)]))\n"
                     "print(json.dumps([type(c).__name__ for r in ws.iter_rows(values_only=True) for c in r "
                     "if c is not None and str(c) == '5']), file=sys.stderr)\n"),
                 book});
            QVERIFY(xl.waitForFinished(60000));
            // The priorities are numbers in the sheet, not texts.
            const QByteArray types = xl.readAllStandardError().trimmed();
            QVERIFY2(xl.exitCode() == 0, types.constData());
            // One "int" for each of the two records; a priority written as text would come back as
            // "str".
            QCOMPARE(types, QByteArray("[\"int\", \"int\"]"));
            QStringList sheet;
            for (const QJsonValue &row : QJsonDocument::fromJson(xl.readAllStandardOutput()).array()) {
                QStringList cells;
                for (const QJsonValue &c : row.toArray())
                    cells << c.toString();
                // The rows of a sheet are all as wide as its widest one. The empty cells at the
                // end are cut off, or the area line would read "Organisation area: North||" and
                // not be found.
                while (!cells.isEmpty() && cells.last().isEmpty())
                    cells.removeLast();
                sheet << cells.join(QLatin1Char('|'));
            }
            const int head = int(sheet.indexOf(QStringLiteral("Organisation area: North")));
            const int caps = int(sheet.indexOf(QStringLiteral("Customer name|Second phone number|Priority")));
            // The area is checked for being there at all, since a missing one gives -1 and the
            // captions would then count as standing below it.
            QVERIFY2(head >= 0 && caps > head, qPrintable(sheet.join('\n')));
            QCOMPARE(sheet.mid(caps + 1), QStringList({"||5", "||5"}));
        }));
    }

    // Every opening of the record window in a session shows its keys whole, and the phone panel is as tall
    // as its rows and 4 pixels, whatever the openings before it showed.
    void theRecordWindowShowsItsKeysWhole()
    {
        QVERIFY(Start());
        // The window is opened three times within one session of Admin, so sizes left over from an
        // earlier opening would show in the second or third.
        for (int opening = 1; opening <= 3; ++opening)
            QVERIFY(InWindow([&](TCampRecForm &Form) {
                QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                    QTRY_VERIFY(Rec.cggValues->isVisible());
                    const QString where = QStringLiteral("opening %1").arg(opening);
                    QCOMPARE(CellsNotShownWhole(*Rec.cggValues), QStringList());
                    QCOMPARE(CellsNotShownWhole(*Rec.cggPhones), QStringList());
                    QCOMPARE(Rec.cggPhones->RowCount() - 1, 3);
                    // The 4 pixels are what the panel needs beyond its rows. The height is
                    // compared exactly, so a panel that grows with each opening fails as well as
                    // one that is too low.
                    QVERIFY2(Rec.pnlPhone->height() == Rec.cggPhones->NeededHeight() + 4,
                             qPrintable(where + QStringLiteral(": %1 for rows of %2").arg(Rec.pnlPhone->height())
                                                    .arg(Rec.cggPhones->NeededHeight())));
                    Rec.btnCancel->click();
                }));
            }));
    }

    // Follows one record from the empty window to the database: first the refusal with its reason,
    // then a number in the second row to show that any phone row will do.
    void aNewRecordNeedsAPhoneNumber()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QVERIFY(Form.rbCampaign->isChecked());
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                QCOMPARE(Rec.windowTitle(), QStringLiteral("Create campaign record"));
                QVERIFY(Rec.pnlPhone->isVisibleTo(&Rec));
                QVERIFY(Rec.chAllowDuplicatePhone->isVisibleTo(&Rec));
                QCOMPARE(Rec.cggPhones->RowCount() - 1, 3);
                // All three numbers empty: OK disabled, the empty numbers say why.
                QVERIFY(!Rec.btnOK->isEnabled());
                // The handler is called directly for column 1 of the first phone row, so the hint
                // can be read without the mouse.
                TGridHintInfo hint;
                Rec.cggPhones->OnCellHint(Rec.cggPhones, 1, 1, hint);
                QCOMPARE(hint.HintStr, QStringLiteral("You must enter at least one valid telephone number."));
                // A number typed into the second row: OK enabled, that row marked to be called next.
                Rec.cggPhones->GoToCell(1, 2);
                Rec.cggPhones->Edit(1, 2);
                if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                    le->setText(QStringLiteral("+4670555"));
                Rec.cggPhones->CommitEditor();
                QVERIFY(Rec.btnOK->isEnabled());
                // The first number is empty, so the mark goes to row 2, the first row with a valid
                // number.
                QCOMPARE(Rec.cggPhones->Cells(2, 2), QStringLiteral("1"));
                Rec.btnOK->click();
            }));
            // The test stores no other record, so the query needs no condition. The new record is
            // open without a status having been chosen.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT phone_number2 || '|' || record_status FROM campaign_record")),
                     QStringLiteral("+4670555|open"));
            // No search was made in this window: the record appears because adding it puts it
            // among the records shown.
            QCOMPARE(Form.Records()->Count(), 1);
        }));
    }

    // A record added after a search joins the records found: the fetched rows stay, the new record gets a row,
    // the counters of the search stay, and the server holds the record as it was entered.
    void anAddedRecordJoinsTheFetchedRows()
    {
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('Errand', 'Errand', 'write', 'store', 0)");
        host.Exec("INSERT OR IGNORE INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'Errand')");
        // The recursion begins at 1 and goes on while i is below 97, which makes 97 rows. Their
        // numbers run from +46708100001 to +46708100097, so no two are alike.
        host.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 97) INSERT INTO "
                  "campaign_record (campaign_name, record_status, errand, phone_number1) SELECT 'northSales', "
                  "'closed', '5', '+46708' || (100000 + i) FROM n");
        // One open record the search leaves out.
        Seed(QStringLiteral("open"), QStringLiteral("+4670001"), QStringLiteral("open one"));
        // The ids are kept so that the fetched rows can be checked one by one later; a count alone
        // would not show that one had been replaced.
        const QStringList closed =
            FBed.Column(QStringLiteral("SELECT record_id FROM campaign_record WHERE record_status = 'closed' ORDER BY 1"));
        QCOMPARE(closed.size(), 97);
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            // The search is for closed records alone, so the record added below, which is open,
            // would not be found by it. It has to join the rows all the same.
            Form.chOpen->setChecked(false);
            Form.chClosed->setChecked(true);
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 97);
            QCOMPARE(Form.Panel(0) + Form.Panel(1) + Form.Panel(2) + Form.Panel(3), QStringLiteral("Fetched:97of97"));
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                Rec.cggPhones->GoToCell(1, 1);
                Rec.cggPhones->Edit(1, 1);
                if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                    le->setText(QStringLiteral("+46709000001"));
                Rec.cggPhones->CommitEditor();
                // The errand chosen by its text and the priority typed, each in its own editor.
                const int errand = Rec.RowOfKey(QStringLiteral("Errand"));
                // Chosen in the combo box by its text, while the database is expected to hold the
                // key: "Order" is stored as 5.
                Rec.cggValues->GoToCell(1, errand);
                Rec.cggValues->Edit(1, errand);
                auto *cb = qobject_cast<QComboBox *>(Rec.cggValues->CurrentEditor());
                QVERIFY(cb);
                cb->setCurrentIndex(cb->findText(QStringLiteral("Order")));
                Rec.cggValues->CommitEditor();
                const int prio = Rec.RowOfKey(QStringLiteral("prio"));
                Rec.cggValues->GoToCell(1, prio);
                Rec.cggValues->Edit(1, prio);
                // The priority has its own kind of editor, and the cast makes sure that it is the
                // one in the cell before the value is set.
                auto *sed = qobject_cast<TSpinEdit *>(Rec.cggValues->CurrentEditor());
                QVERIFY(sed);
                sed->SetValue(3);
                Rec.cggValues->CommitEditor();
                QVERIFY(Rec.btnOK->isEnabled());
                Rec.btnOK->click();
            }));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT errand || '|' || prio || '|' || record_status FROM campaign_record "
                                               "WHERE phone_number1 = '+46709000001'")),
                     QStringLiteral("5|3|open"));
            const QString added = FBed.Value(
                QStringLiteral("SELECT record_id FROM campaign_record WHERE phone_number1 = '+46709000001'"));
            // Collects the ids that have lost their row, so a failure names the records and not
            // just a number.
            QStringList missing;
            for (const QString &id : closed)
                if (RowOfKey(Form.cggRecords, id) < 0)
                    missing << id;
            QCOMPARE(missing, QStringList());
            QVERIFY(RowOfKey(Form.cggRecords, added) > 0);
            // 97 fetched rows and the added one make 98, both in the grid and in the list of
            // records.
            QCOMPARE(Form.cggRecords->RowCount() - 1, 98);
            QCOMPARE(Form.Records()->Count(), 98);
            QCOMPARE(Form.Panel(8), QString());
            // These counters describe the search, which still found 97 of 97. Panel 7 is the one
            // that follows the number of rows and goes up to 98.
            QCOMPARE(Form.Panel(0) + Form.Panel(1) + Form.Panel(2) + Form.Panel(3), QStringLiteral("Fetched:97of97"));
            QCOMPARE(Form.Panel(7), QStringLiteral("98"));
        }));
    }

    // A criterion so long that the search text passes what the servers take: refused with its reason,
    // nothing sent, the records shown before kept.
    void aSearchTextPastTheBoundIsNotSent()
    {
        // Gives the first search a record to show, which must still be there after the second
        // search has been refused.
        Seed(QStringLiteral("open"), QStringLiteral("+4670001"), QStringLiteral("short"));
        auto &host = FBed.Servers->Host();
        // Two more text keys are needed, because the search text gets past the bound through
        // several long criteria together.
        host.Exec(
            "INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
            "('noteOne', 'Note one', 'write', 'throw', 0), ('noteTwo', 'Note two', 'write', 'throw', 0)");
        host.Exec(
            "INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'noteOne'), "
            "('northSales', 'noteTwo')");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 1);
            // Each "~" is sent with a backslash before it: criteria of the longest values pass the bound.
            TypeCriterion(Form, QStringLiteral("comment"), QString(2000, QLatin1Char('~')));
            TypeCriterion(Form, QStringLiteral("customerName"), QString(2000, QLatin1Char('~')));
            TypeCriterion(Form, QStringLiteral("noteOne"), QString(2000, QLatin1Char('~')));
            TypeCriterion(Form, QStringLiteral("noteTwo"), QString(2000, QLatin1Char('~')));
            // Makes sure that the text really reaches the bound. If the bound were raised, the
            // test would stop here and show the length instead of failing further down for no
            // clear reason.
            QVERIFY2(Form.CriteriaText().size() >= TCallRecordList::MaxConstraintLength,
                     qPrintable(QString::number(Form.CriteriaText().size())));
            ClearReceived();
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnFetch->click();
            const QStringList shown = MessageBoxHook::ShownTexts();
            // One message, and no call in the server's log: the length is checked in the window
            // before anything is sent.
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().contains(QStringLiteral(
                         "The resulting search string for the entered search constraint was too long")),
                     qPrintable(shown.first()));
            QVERIFY(Received(QStringLiteral("OutboundCampaignGetSearchResult")).isEmpty());
            // The refused search must not empty the grid first, so the record from the first fetch
            // is still there.
            QCOMPARE(Form.Records()->Count(), 1);
        }));
    }
};

// Makes the main function that runs the private slots above as tests. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TCampRecFormAdminTest)
#include "camprecform_admin_qtest.moc"
