// Call records against the test server: the operation rules of both kinds of record, campaign records
// added, changed (in calls of at most 20 items), paused, closed and erased, read back by the searches,
// refused calls that leave a record unsaved, and the list's copies.
#include "campaignbed_helper.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "campaigns/callrecord.h"
#include "model/tableformat.h"
#include "model/udata.h"
#include "testserver/escapedlist.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <functional>
#include <memory>

namespace {

// ---- The operation rules -------------------------------------------------------------------------------

struct TMayDoCase
{
    const char *Status;
    const char *Callback; // allowed operations of a callback record: P(ause) U(npause) D(elete) E(dit) C(lose)
    const char *Campaign; // the same of a campaign record
};

// Asks the record about each operation in turn and collects the letters of those it allows, so a
// whole row of rules can be compared as one string. The enum value is the index into the letters:
// they must stay in the enum's order, and a new operation needs its letter here and in the
// expected strings.
QString Allowed(const TCallRecord &Record)
{
    QString out;
    const char letters[] = "PUDEC";
    for (int op = croPause; op <= croClose; ++op)
        if (Record.GetMayDo(TCallRecOperation(op)))
            out += QLatin1Char(letters[op]);
    return out;
}

// Sets only the status field on otherwise empty records, so the answers depend on the class and
// the status alone. The two columns differ on purpose: an open callback record may be deleted,
// while an open campaign record has to be closed first, since only its closed row holds a D.
TEST(CallRecordRules, TheOperationsEachStatusAllows)
{
    const TMayDoCase cases[] = {
        {"open", "PDEC", "PEC"},   {"closed", "D", "D"},     {"closing", "", ""},
        {"active", "PEC", ""},     {"paused", "UDEC", "UEC"}, {"routed", "DEC", ""},
    };
    for (const TMayDoCase &c : cases) {
        TCallbackRecord callback;
        callback.SetFieldValue(callback.GetStatusKey(), QString::fromLatin1(c.Status));
        TCampaignRecord campaign;
        campaign.SetFieldValue(campaign.GetStatusKey(), QString::fromLatin1(c.Status));
        EXPECT_EQ(Allowed(callback), QString::fromLatin1(c.Callback)) << c.Status;
        EXPECT_EQ(Allowed(campaign), QString::fromLatin1(c.Campaign)) << c.Status;
    }
    // Without a status field a campaign record allows nothing, a callback record follows its table.
    EXPECT_EQ(Allowed(TCampaignRecord()), QString());
    // The same set as in the routed row above: pausing and unpausing are what a callback record
    // without a status loses.
    EXPECT_EQ(Allowed(TCallbackRecord()), QStringLiteral("DEC"));
    EXPECT_EQ(CallRecOperationNames(),
              (QStringList{"Pause", "Unpause", "Delete", "Edit", "Close"}));
    // Both the separator and the escape sign get a backslash in front; if the backslash itself
    // were left alone, a reader could not tell an escaped tilde from a value that ends in a
    // backslash.
    EXPECT_EQ(EscapeCallRecordValue(QStringLiteral("a~b\\c")), QStringLiteral("a\\~b\\\\c"));
}

// ---- Campaign records on the server ----------------------------------------------------------------------

class CampaignRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test's body, so the tests can use
        // Sales and List without checking them again. TearDown still runs, which is why it must
        // cope with a List that was not made.
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        // The errands the new records name, known to the server.
        Bed.Exec(QStringLiteral(
            "INSERT OR IGNORE INTO errand (errand_id, orgarea_name, errand_desc) VALUES ('sales', "
            "'nor', 'Sales'), ('dial', 'nor', 'Dialling')"));
        Campaigns = &Bed.Load(Bed.North());
        Sales = Campaigns->FindCampaign(QStringLiteral("northSales"));
        ASSERT_TRUE(Sales);
        List = std::make_unique<TCallRecordList>(Bed.North(), Bed.Keys());
    }
    void TearDown() override
    {
        List.reset();
        // Checked after the body of every test of the fixture, so a malformed call fails a test
        // whose own expectations all held.
        EXPECT_EQ(Bed.MalformedCalls(), QStringList());
    }

    // A new record of northSales with a phone number and an errand, added to the list.
    TCampaignRecord *NewRecord(const QString &Phone, const QString &Comment = QString())
    {
        // A copy, because GetCampTemplate hands out the same template object on the next call;
        // values written into it would turn up in the records made later.
        TCampaignRecord *r = TRQObject::CreateCopy(*List->GetCampTemplate(Sales));
        r->SetFieldValue(QStringLiteral("phoneNumber1"), Phone);
        r->SetFieldValue(QStringLiteral("Errand"), QStringLiteral("sales"));
        if (!Comment.isEmpty()) {
            r->SetFieldValue(QStringLiteral("comment"), Comment);
            r->SetFieldEditable(QStringLiteral("comment"), true);
        }
        // The record goes to the front and is still unsaved. It has to be in the list for
        // RefreshRecords to reach it; the caller decides when to call SaveToDB, usually after
        // setting more fields.
        List->Insert(0, r);
        return r;
    }
    // Reads one value straight from the server's tables, past the model, so that a test sees what
    // was really stored. The statement must name the record as :id.
    QString Stored(const QString &Sql, const QString &Id)
    {
        return Bed.Value(Sql, {{QStringLiteral("id"), Id}});
    }
    // Counts the calls logged since the log was last cleared; a test that wants a figure for one
    // step clears the log just before it, or the calls that made the record are counted too.
    int CallsOf(const QString &Procedure) const { return int(Bed.Calls().count(Procedure)); }
    // The refusal is used up by one call: in the test of refused calls the same SaveToDB succeeds
    // the second time without anything being taken back. Inject it directly before the call that
    // is to fail.
    void InjectRefusal(const QString &Procedure)
    {
        Bed.Host().InjectFault(Procedure, TSpFault{1, false, QStringLiteral("refused"), 0, 1});
    }

    TCampaignBed Bed;
    // Refers to the list Bed.Load returned by reference, and Sales to an entry of that list;
    // neither is freed here.
    TCampaignList *Campaigns = nullptr;
    TCampaign *Sales = nullptr;
    // Built on the area and keys of Bed, and therefore declared after it: members are destroyed in
    // reverse order, so the list goes first even when TearDown has not released it.
    std::unique_ptr<TCallRecordList> List;
};

TEST_F(CampaignRecords, TheTemplateOfACampaign)
{
    // northSales carries customerName (permanent and valid for call records), language (neither) and,
    // here, isVip (not valid for call records).
    Bed.Exec(QStringLiteral("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'isVip')"));
    // The row for isVip has to be stored before this call, since later calls for the same campaign
    // return this very template.
    TCampaignRecord *t = List->GetCampTemplate(Sales);
    ASSERT_TRUE(t->Field(QStringLiteral("customerName")));
    // A permanent key of the campaign is locked in the record, yet it is optional: the record may
    // leave it empty, but the user may not change it. The language key, which is not permanent,
    // stays editable.
    EXPECT_FALSE(t->Field(QStringLiteral("customerName"))->Editable());
    EXPECT_TRUE(t->Field(QStringLiteral("customerName"))->Optional());
    ASSERT_TRUE(t->Field(QStringLiteral("language")));
    EXPECT_TRUE(t->Field(QStringLiteral("language"))->Editable());
    EXPECT_FALSE(t->Field(QStringLiteral("isVip")));
    // A copy keeps the key locked.
    std::unique_ptr<TCampaignRecord> copy(TRQObject::CreateCopy(*t));
    EXPECT_FALSE(copy->Field(QStringLiteral("customerName"))->Editable());
    EXPECT_EQ(t->FieldValue(QStringLiteral("campaignName")), QStringLiteral("northSales"));
    EXPECT_EQ(t->GetStatusText(), QStringLiteral("open"));
    EXPECT_EQ(t->FieldValue(QStringLiteral("prio")), QStringLiteral("5"));
    EXPECT_EQ(t->FieldValue(QStringLiteral("dynamicDialingAllowed")), QStringLiteral("1"));
    ASSERT_TRUE(t->Field(t->GetStatusKey()));
    // The status is the reverse case of customerName: it may be changed but not left out.
    EXPECT_TRUE(t->Field(t->GetStatusKey())->Editable());
    EXPECT_FALSE(t->Field(t->GetStatusKey())->Optional());
    // A push campaign: the dialling flag may not be edited; the same template while the campaign stays.
    ASSERT_TRUE(t->Field(QStringLiteral("dynamicDialingAllowed")));
    EXPECT_FALSE(t->Field(QStringLiteral("dynamicDialingAllowed"))->Editable());
    // The same pointer, not merely an equal template. NewRecord relies on copying it, and the
    // checks above would mean little if each call built a new one.
    EXPECT_EQ(List->GetCampTemplate(Sales), t);
    TCampaign *dialer = Campaigns->FindCampaign(QStringLiteral("norDial"));
    ASSERT_TRUE(dialer);
    // The second campaign gets a template of its own, with its own name in it, and here the
    // dialling flag is open for editing. The lock on the flag thus comes from the kind of campaign
    // and not from the field.
    TCampaignRecord *d = List->GetCampTemplate(dialer);
    EXPECT_EQ(d->FieldValue(QStringLiteral("campaignName")), QStringLiteral("norDial"));
    ASSERT_TRUE(d->Field(QStringLiteral("dynamicDialingAllowed")));
    EXPECT_TRUE(d->Field(QStringLiteral("dynamicDialingAllowed"))->Editable());
}

TEST_F(CampaignRecords, AnAddIsReadBackWholeWithItsEscapedComment)
{
    // Holds both the list separator and the escape sign, so the add fails this test if either is
    // sent unescaped or is left escaped in the stored value.
    const QString comment = QStringLiteral("call at 5~6 pm \\ ask for Ann");
    TCampaignRecord *r = NewRecord(QStringLiteral("+4670111"), comment);
    r->SetFieldValue(QStringLiteral("language"), QStringLiteral("sv")); // a key of the campaign's own
    r->SaveToDB();
    ASSERT_FALSE(r->DBName().isEmpty());
    EXPECT_EQ(r->FieldValue(r->GetIdKey()), r->DBName());
    EXPECT_TRUE(r->IsSaved());
    // An add of a campaign record writes the values but does not read them back; the record stays
    // marked until RefreshRecords. A callback record behaves differently, as its own round trip
    // shows.
    EXPECT_TRUE(r->NeedsRefresh());
    EXPECT_EQ(Stored("SELECT udata_value FROM campaign_record_value WHERE record_id = :id AND udata_key = 'comment'",
                     r->DBName()),
              comment);
    // The phone number and the errand come from NewRecord, while the priority 5 and the status
    // open were never set by the test: they travelled from the template into the stored row.
    EXPECT_EQ(Stored("SELECT phone_number1 || '|' || errand || '|' || prio || '|' || record_status FROM campaign_record "
                     "WHERE record_id = :id",
                     r->DBName()),
              QStringLiteral("+4670111|sales|5|open"));
    // A local value that was never saved. When RefreshRecords puts the stored comment back in its
    // place, the values checked below must have come from the server and not from what the object
    // still held.
    r->SetFieldValue(QStringLiteral("comment"), QStringLiteral("changed here"));
    List->RefreshRecords();
    EXPECT_FALSE(r->NeedsRefresh());
    EXPECT_EQ(r->FieldValue(QStringLiteral("comment")), comment);
    EXPECT_EQ(r->FieldValue(QStringLiteral("phoneNumber1")), QStringLiteral("+4670111"));
    EXPECT_EQ(r->FieldValue(QStringLiteral("language")), QStringLiteral("sv"));
}

TEST_F(CampaignRecords, ChangedFieldsGoInCallsOfTwentyItems)
{
    TCampaignRecord *r = NewRecord(QStringLiteral("+4670222"));
    r->SaveToDB();
    // Drops the calls of the add, so that the counts below belong to the changes alone.
    Bed.Host().ClearCallLog();
    r->ChangeInDB(); // nothing changed: no call
    EXPECT_EQ(CallsOf(QStringLiteral("OutboundCampaignChangeRecord")), 0);
    // Makes 44 keys, custKey00 to custKey43, which with the status set below come to 45 changed
    // fields. At 20 a call that is 20, 20 and 5, hence three calls; the uneven rest shows that the
    // last, partly filled call is sent as well. Each value holds a tilde to put the escaping to
    // the test inside a long list.
    for (int i = 0; i < 44; ++i)
        r->SetFieldValue(QStringLiteral("custKey%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("v~%1").arg(i));
    r->SetStatusText(QStringLiteral("paused"));
    r->SaveToDB();
    EXPECT_EQ(CallsOf(QStringLiteral("OutboundCampaignChangeRecord")), 3);
    // The items of each call as the server received them: key and value pairs, 20, 20 and 5.
    QList<int> items;
    QStringList keys;
    for (const QJsonObject &call : Bed.Host().CallParams(QStringLiteral("OutboundCampaignChangeRecord"))) {
        EXPECT_EQ(call.value(QStringLiteral("outbound_record_id")).toString(), r->DBName());
        // Undoes the escaping while splitting. With an unescaped tilde a value such as v~7 would
        // fall into two pieces, and the pairs counted here would no longer be key and value.
        const QStringList list = SplitEscapedList(call.value(QStringLiteral("key_value_list")).toString());
        EXPECT_EQ(list.size() % 2, 0);
        items << int(list.size() / 2);
        for (qsizetype i = 0; i + 1 < list.size(); i += 2)
            keys << list.at(i);
    }
    EXPECT_EQ(items, (QList<int>{20, 20, 5}));
    // Together with the sizes above this shows that no field is lost where one call ends and the
    // next begins; custKey43, the last one made, must appear exactly once.
    EXPECT_EQ(keys.size(), 45);
    EXPECT_TRUE(keys.contains(r->GetStatusKey()));
    EXPECT_EQ(keys.count(QStringLiteral("custKey43")), 1);
    EXPECT_TRUE(r->IsSaved());
    EXPECT_EQ(Stored("SELECT record_status FROM campaign_record WHERE record_id = :id", r->DBName()),
              QStringLiteral("paused"));
    // The calls are checked above as they were sent; this checks that the server stored what all
    // three of them carried.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM campaign_record_value WHERE record_id = :id AND udata_key LIKE 'custKey%'",
                     r->DBName()),
              QStringLiteral("44"));
    EXPECT_EQ(Stored("SELECT udata_value FROM campaign_record_value WHERE record_id = :id AND udata_key = 'custKey43'",
                     r->DBName()),
              QStringLiteral("v~43"));
}

TEST_F(CampaignRecords, OperationsWithAndWithoutABatch)
{
    // Runs the whole life of a record twice: once with the operations making their own calls, once
    // with them queued in a batch of the caller. The stored rows and the record's state must come
    // out the same either way.
    for (const bool withBatch : {false, true}) {
        SCOPED_TRACE(withBatch ? "batch" : "none");
        TCampaignRecord *r = NewRecord(withBatch ? QStringLiteral("+4670333") : QStringLiteral("+4670334"));
        r->SaveToDB();
        const QString id = r->DBName();
        // With a batch, ApplyOperation only queues the call and the server sees it at Execute, so
        // the batch has to live until then. With a null pointer the operation is carried out at
        // once. The refresh at the end makes the status texts compared below the server's and not
        // the local ones.
        const auto apply = [&](TCallRecOperation Op) {
            std::unique_ptr<IBatchCallList> batch = withBatch ? NewBatchCallList() : nullptr;
            TCallRecord::ApplyOperation(*r, Op, batch.get());
            if (batch)
                batch->Execute(bmBundle, false);
            List->RefreshRecords();
        };
        const QString status = QStringLiteral("SELECT record_status FROM campaign_record WHERE record_id = :id");
        apply(croPause);
        EXPECT_EQ(Stored(status, id), QStringLiteral("paused"));
        EXPECT_EQ(r->GetStatusText(), QStringLiteral("paused"));
        apply(croUnpause);
        EXPECT_EQ(Stored(status, id), QStringLiteral("open"));
        r->SetFieldValue(QStringLiteral("comment"), QStringLiteral("edited"));
        r->SetChanged();
        apply(croEdit);
        EXPECT_EQ(Stored("SELECT udata_value FROM campaign_record_value WHERE record_id = :id AND udata_key = 'comment'", id),
                  QStringLiteral("edited"));
        apply(croClose);
        EXPECT_EQ(Stored(status, id), QStringLiteral("closed"));
        EXPECT_EQ(r->GetStatusText(), QStringLiteral("closed"));
        EXPECT_FALSE(r->NeedsRefresh());
        // A campaign record may be erased only once it is closed, so the close has to come before
        // this step; straight after the unpause the record would be open and the rule would say
        // no.
        ASSERT_TRUE(r->GetMayDo(croDelete));
        apply(croDelete);
        // The object outlives its row: it is still there to be asked after the erase, and is
        // marked instead of being removed by the operation itself.
        EXPECT_TRUE(r->Erased());
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM campaign_record WHERE record_id = :id", id), QStringLiteral("0"));
    }
}

// A close in a caller's batch marks the record at once; the close in its own batch on completion; both
// are read again in one bundle by RefreshRecords, which clears the mark.
TEST_F(CampaignRecords, ABatchCloseNeedsARefresh)
{
    TCampaignRecord *first = NewRecord(QStringLiteral("+4670351"));
    TCampaignRecord *second = NewRecord(QStringLiteral("+4670352"));
    first->SaveToDB();
    second->SaveToDB();
    // Each add leaves its record marked for a refresh. Unless that mark is cleared and checked
    // here, the expectations after the closes would hold without the closes doing anything.
    List->RefreshRecords();
    ASSERT_FALSE(first->NeedsRefresh());
    ASSERT_FALSE(second->NeedsRefresh());

    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    TCallRecord::ApplyOperation(*first, croClose, batch.get());
    // Nothing has been sent yet at this point. The mark is set when the close is queued, so a
    // caller who forgets about the record after Execute still finds it in the next refresh.
    EXPECT_TRUE(first->NeedsRefresh());
    batch->Execute(bmBundle, false);
    EXPECT_TRUE(first->NeedsRefresh());
    // Without a batch the call makes and runs its own, so the close is stored when this returns.
    second->BatchClose(nullptr);
    EXPECT_TRUE(second->NeedsRefresh());
    const QString status = QStringLiteral("SELECT record_status FROM campaign_record WHERE record_id = :id");
    EXPECT_EQ(Stored(status, first->DBName()), QStringLiteral("closed"));
    EXPECT_EQ(Stored(status, second->DBName()), QStringLiteral("closed"));
    // The server has the record closed while the object still shows its old status; the mark is
    // what tells the two states apart.
    EXPECT_EQ(first->GetStatusText(), QStringLiteral("open")); // not read yet

    Bed.ClearCalls();
    List->RefreshRecords();
    // One request carrying one search per marked record. Two separate requests would bring the
    // same values, so only the log can show the bundling.
    EXPECT_EQ(Bed.Requests(),
              QStringList({QStringLiteral("v2/bundle: OutboundCampaignGetSearchResult, OutboundCampaignGetSearchResult")}));
    for (TCampaignRecord *r : {first, second}) {
        EXPECT_FALSE(r->NeedsRefresh());
        EXPECT_EQ(r->GetStatusText(), QStringLiteral("closed"));
    }
    // Nothing left to read: no request.
    Bed.ClearCalls();
    List->RefreshRecords();
    EXPECT_EQ(Bed.Requests(), QStringList());
}

// Takes one record through an add, a change and an erase, each refused once. The rule in all three
// is that the record keeps the state it had before the call, so that the same SaveToDB can simply
// be tried again.
TEST_F(CampaignRecords, ARefusedAddChangeOrEraseRaisesAndStaysUnsaved)
{
    TCampaignRecord *r = NewRecord(QStringLiteral("+4670444"));
    InjectRefusal(QStringLiteral("OutboundCampaignAddRecord"));
    EXPECT_THROW(r->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(r->IsNew());
    EXPECT_TRUE(r->DBName().isEmpty());
    // The same object is saved again without any repair, which works because the refused add left
    // it new and without an id.
    r->SaveToDB();
    ASSERT_FALSE(r->DBName().isEmpty());

    r->SetStatusText(QStringLiteral("paused"));
    InjectRefusal(QStringLiteral("OutboundCampaignChangeRecord"));
    EXPECT_THROW(r->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(r->IsChanged());
    // The local status is paused by now; the row must still say open, as the refused change may
    // not have been stored.
    EXPECT_EQ(Stored("SELECT record_status FROM campaign_record WHERE record_id = :id", r->DBName()),
              QStringLiteral("open"));

    // Gives up the change that was refused, then marks the record deleted, so that the next
    // SaveToDB sends an erase and not the change once more.
    r->SetSaved();
    r->SetDeleted();
    InjectRefusal(QStringLiteral("OutboundCampaignEraseRecordAdmin"));
    EXPECT_THROW(r->SaveToDB(), ERQDatabaseException);
    EXPECT_FALSE(r->Erased());
    EXPECT_TRUE(r->IsDeleted());
}

TEST_F(CampaignRecords, SearchesAndCopies)
{
    NewRecord(QStringLiteral("+4670501"), QStringLiteral("red~blue"))->SaveToDB();
    NewRecord(QStringLiteral("+4670502"), QStringLiteral("green"))->SaveToDB();
    TCampaignRecord *paused = NewRecord(QStringLiteral("+4670503"), QStringLiteral("green"));
    paused->SaveToDB();
    // Applied without a batch, so the status is stored before the searches start. The server now
    // holds two open records, red~blue and green, and one paused record, green with the number
    // ending in 503.
    TCallRecord::ApplyOperation(*paused, croPause, nullptr);

    struct TSearchCase
    {
        const char *Status, *Constraint, *Op;
        // MaxRows limits what is read, not what is counted: Total is the number of matches the
        // search returns, Read the number of records in the list afterwards.
        int MaxRows, Total, Read;
    };
    // With three matches and a limit of two, the second row expects a total of 3 and 2 records.
    // The third finds one green record, as the other is paused. The last two rows differ in the
    // operator as well as the comment: AND leaves the one record that fits both parts, OR finds
    // red~blue by its comment and 503 by its number, two in all.
    const TSearchCase cases[] = {
        {"open~paused", "", "AND", 100, 3, 3},
        {"open~paused", "", "AND", 2, 3, 2},
        {"open", "comment~=~green", "AND", 100, 1, 1},
        {"open~paused", "comment~=~red\\~blue", "AND", 100, 1, 1},
        {"open~paused", "comment~=~green~phoneNumber1~=~+4670503", "AND", 100, 1, 1},
        {"open~paused", "comment~=~red\\~blue~phoneNumber1~=~+4670503", "OR", 100, 2, 2},
    };
    for (const TSearchCase &c : cases) {
        SCOPED_TRACE(c.Constraint);
        EXPECT_EQ(List->SearchCampaignRecords(Sales, QString::fromLatin1(c.Status), QString::fromLatin1(c.Constraint),
                                              QString::fromLatin1(c.Op), c.MaxRows),
                  c.Total);
        // Each search replaces what the list held; otherwise the counts would add up from row to
        // row. Records fetched before a search must therefore be looked up again after it.
        EXPECT_EQ(List->Count(), c.Read);
    }
    List->SearchCampaignRecords(Sales, QStringLiteral("open~paused"), QStringLiteral("comment~=~red\\~blue"),
                                QStringLiteral("AND"), 100);
    ASSERT_EQ(List->Count(), 1);
    // The search text had to escape the tilde, the value read back is plain again.
    EXPECT_EQ(List->GetItem(0)->FieldValue(QStringLiteral("comment")), QStringLiteral("red~blue"));
    EXPECT_TRUE(List->GetItem(0)->IsSaved());

    // Copies: a closed record becomes open, a paused one stays paused; both new, without id, status editable.
    TCampaignRecord *closed = static_cast<TCampaignRecord *>(List->GetItem(0));
    // Unlike a queued close, this one also reads the record again, so the new status shows without
    // a call of RefreshRecords.
    closed->CloseRecInDB();
    EXPECT_EQ(closed->GetStatusText(), QStringLiteral("closed"));
    List->SearchCampaignRecords(Sales, QStringLiteral("closed~paused"), QString(), QStringLiteral("AND"), 100);
    ASSERT_EQ(List->Count(), 2);
    TCallRecordList copies(Bed.North(), Bed.Keys());
    copies.CopyRecords(*List);
    ASSERT_EQ(copies.Count(), 2);
    QStringList statuses;
    for (int i = 0; i < copies.Count(); ++i) {
        TCallRecord *c = copies.GetItem(i);
        EXPECT_TRUE(c->IsNew());
        EXPECT_TRUE(c->DBName().isEmpty());
        EXPECT_TRUE(c->Field(c->GetStatusKey())->Editable());
        // Compares by position, so the copies must stand in the same order as their originals. The
        // phone number stands for the content that is carried over while id and status are treated
        // apart.
        EXPECT_EQ(List->GetItem(i)->FieldValue(QStringLiteral("phoneNumber1")), c->FieldValue(QStringLiteral("phoneNumber1")));
        statuses << List->GetItem(i)->GetStatusText() + QStringLiteral(">") + c->GetStatusText();
    }
    // Sorted because the order in which the search returns the two records is not part of the rule
    // tested here.
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{"closed>open", "paused>paused"}));

    // A record of another class is refused; the copies before it stay.
    class TOtherRecord : public TCallRecord
    {
    public:
        QString ClassName() const override { return QStringLiteral("TOtherRecord"); }
    };
    TCallRecordList mixed(Bed.North(), Bed.Keys());
    // The refused record stands at index 0 and a good one at index 1, yet one copy is left in the
    // target. The good record is thus copied before the other is reached, and the exception does
    // not take that copy back.
    mixed.Insert(0, new TOtherRecord);
    mixed.Insert(1, TRQObject::CreateCopy(*List->GetCampTemplate(Sales)));
    TCallRecordList target(Bed.North(), Bed.Keys());
    try {
        target.CopyRecords(mixed);
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("undefined record type: TOtherRecord"));
    }
    EXPECT_EQ(target.Count(), 1);
}

// A search value holding a NUL is sent whole and refused as an illegal search, never matched on the text
// before the NUL.
TEST_F(CampaignRecords, ASearchValueWithANulIsRefused)
{
    // This record matches the part of the search before the NUL. If the text were cut there, the
    // search would find it and raise nothing, so the test could not pass by accident.
    NewRecord(QStringLiteral("+4670502"), QStringLiteral("green"))->SaveToDB();
    const QString nul = QStringLiteral("comment~=~green") + QChar(0) + QStringLiteral("x");
    // Taken before the search, since a refused search must leave the records already in the list
    // alone.
    const int before = List->Count();
    try {
        List->SearchCampaignRecords(Sales, QStringLiteral("open"), nul, QStringLiteral("AND"), 100);
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Illegal search criteria"))) << e.Message().toStdString();
    }
    EXPECT_EQ(List->Count(), before);
    const QList<QJsonObject> sent = Bed.Host().CallParams(QStringLiteral("OutboundCampaignGetSearchResult"));
    ASSERT_FALSE(sent.isEmpty());
    // Looks at the text as the server received it: the refusal alone would not show that the part
    // after the NUL was sent.
    EXPECT_EQ(sent.last().value(QStringLiteral("search_constraint")).toString(), nul);
}

TEST_F(CampaignRecords, ADuplicatePhoneNumberOnlyWhenTheCampaignAllowsIt)
{
    NewRecord(QStringLiteral("+4670777"))->SaveToDB();
    TCampaignRecord *twin = NewRecord(QStringLiteral("+4670777"));
    EXPECT_THROW(twin->SaveToDB(), ERQDatabaseException);
    // The refused twin stays new, which is why the same object can be saved below as soon as the
    // campaign permits duplicates.
    EXPECT_TRUE(twin->IsNew());
    Sales->SetAllowDuplicatePhone(true);
    twin->SaveToDB();
    EXPECT_FALSE(twin->DBName().isEmpty());
    Sales->SetAllowDuplicatePhone(false);
}

// What the server refuses of a new record, each with its code, nothing stored.
TEST_F(CampaignRecords, TheServerRefusesAnUnfitAdd)
{
    // The stored number that the three cases of a number stored already run into; without it they
    // would not be refused.
    NewRecord(QStringLiteral("+4670555"))->SaveToDB();
    struct TAddCase
    {
        const char *What;
        std::function<void(TCampaignRecord &)> Change;
        int Code;
    };
    // Makes a case's change from a key and a value. The inner function keeps the two pointers, not
    // copies of the text, so it may be given string literals or other texts that live as long as
    // the table.
    auto set = [](const char *key, const char *value) {
        return [key, value](TCampaignRecord &r) {
            r.SetFieldValue(QString::fromLatin1(key), QString::fromUtf8(value));
            r.SetFieldEditable(QString::fromLatin1(key), true);
        };
    };
    // Each case spoils one thing in a record that is otherwise fit, so the code can only come from
    // that. The pointer case works because NewRecord fills the first number alone and number 3 is
    // empty. The codes for a stored number differ by the field that holds it: 15, 17 and 18.
    const TAddCase cases[] = {
        {"no phone number", set("phoneNumber1", ""), 20},
        {"letters in a number", set("phoneNumber2", "+46 70 CALL"), 7},
        {"the pointer at an empty number", set("phoneNumberPointer", "3"), 21},
        {"phone number 1 stored already", set("phoneNumber1", "+4670555"), 15},
        {"phone number 2 stored already", set("phoneNumber2", "+4670555"), 17},
        {"phone number 3 stored already", set("phoneNumber3", "+4670555"), 18},
        {"a status other than open or paused", set("outboundRecordStatus", "closed"), 3},
        {"an errand the server does not have", set("Errand", "gone"), 5},
        {"a priority out of range", set("prio", "12"), 6},
        {"a start time that is no date-time", set("dateTimeStart", "tomorrow"), 4},
        {"a dialling flag other than 0 or 1", set("dynamicDialingAllowed", "2"), 14},
        {"a personal record of nobody", set("predefTargetAgentName", "nobody"), 8},
    };
    for (const TAddCase &c : cases) {
        // All cases may share this number because none of them is stored. If one were, the next
        // would meet a duplicate and report 15 in place of its own code.
        TCampaignRecord *r = NewRecord(QStringLiteral("+4670556"));
        c.Change(*r);
        try {
            // Caught by hand rather than with an expectation macro, because the code inside the
            // exception is what tells the cases apart.
            r->SaveToDB();
            ADD_FAILURE() << c.What << ": no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.What;
        }
        EXPECT_TRUE(r->IsNew()) << c.What;
    }
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE campaign_name = 'northSales' AND "
                                       "phone_number1 = '+4670556'")),
              QStringLiteral("0"));
    // A terminated campaign takes no new record.
    Bed.Exec(QStringLiteral("UPDATE campaign SET campaign_status = 'terminated' WHERE campaign_name = 'northSales'"));
    // Comes last, as the campaign takes no record from here on. The record itself is fit, with a
    // number of its own, so 12 must be due to the campaign.
    try {
        NewRecord(QStringLiteral("+4670557"))->SaveToDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 12);
    }
}

TEST_F(CampaignRecords, SearchByPhoneNumberOverTheListsCampaigns)
{
    TCampaignRecord *sale = NewRecord(QStringLiteral("+4670601"), QStringLiteral("first ~ call"));
    sale->SetFieldValue(QStringLiteral("Cid"), QStringLiteral("C-55"));
    sale->SetFieldEditable(QStringLiteral("Cid"), true);
    sale->SaveToDB();
    TCampaign *dialer = Campaigns->FindCampaign(QStringLiteral("norDial"));
    ASSERT_TRUE(dialer);
    // Built by hand, since NewRecord copies the template of northSales. It gets the same number as
    // the record above but belongs to the other campaign and names the errand dial from SetUp.
    TCampaignRecord *dial = TRQObject::CreateCopy(*List->GetCampTemplate(dialer));
    dial->SetFieldValue(QStringLiteral("phoneNumber1"), QStringLiteral("+4670601"));
    dial->SetFieldValue(QStringLiteral("Errand"), QStringLiteral("dial"));
    List->Insert(0, dial);
    dial->SaveToDB();
    // A campaign of the area that the list does not hold.
    Bed.Exec(QStringLiteral("INSERT INTO campaign (campaign_name, orgarea_name, gui_description) VALUES ('norLate', 'nor', 'Late')"));
    Bed.Exec(QStringLiteral("INSERT INTO campaign_record (campaign_name, errand, phone_number1) VALUES ('norLate', 'late', '+4670601')"));

    TCallRecordList found(Bed.North(), Bed.Keys());
    // Three stored records have the number, but only two belong to campaigns in the list passed
    // in. The one of norLate is counted in the result and not added, so the total can be larger
    // than the number of records to walk through.
    EXPECT_EQ(found.SearchByPhoneNumber(*Campaigns, QStringLiteral("open~paused"), QStringLiteral("phoneNumber1~=~+4670601"), 100),
              3);
    ASSERT_EQ(found.Count(), 2);
    QStringList seen;
    for (int i = 0; i < found.Count(); ++i) {
        const auto *r = static_cast<const TCampaignRecord *>(found.GetItem(i));
        ASSERT_TRUE(r->Campaign());
        // Ties each record to its campaign by the id: a record read under the wrong campaign would
        // not have the id of the one saved there.
        EXPECT_EQ(r->DBName(), r->Campaign() == Sales ? sale->DBName() : dial->DBName());
        // Joins the errand, the Cid and the comment to the campaign's name, so one string shows
        // whether the fields landed in the right record. The record of norDial has neither Cid nor
        // comment, hence its two empty places.
        seen << r->Campaign()->DBName() + QLatin1Char(':') + r->FieldValue(QStringLiteral("Errand")) + QLatin1Char(':') +
                    r->FieldValue(QStringLiteral("Cid")) + QLatin1Char(':') + r->FieldValue(QStringLiteral("comment"));
    }
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"norDial:dial::", "northSales:sales:C-55:first ~ call"}));
    // The search adds to the records already there.
    found.SearchByPhoneNumber(*Campaigns, QStringLiteral("open"), QStringLiteral("phoneNumber1~=~+4670601"), 100);
    // The same two records are read a second time and stand beside the first two; the search does
    // not look for records the list already has.
    EXPECT_EQ(found.Count(), 4);
}

// ---- Callback records on the application server ----------------------------------------------------------

class CallbackRecords : public CampaignRecords
{
protected:
    void SetUp() override
    {
        // Comes first because the insert below needs the bed's server, and List is made there as
        // well. The errands, the check for malformed calls and the helpers are shared with the
        // campaign tests.
        CampaignRecords::SetUp();
        Bed.Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', "
                                "'Modify', 'callRecord', 'Callback records')"));
    }
    // Fills a copy of the callback template with a value for nearly every kind of field and puts
    // it into the list unsaved. The name holds a tilde and the comment a backslash, so each add of
    // such a record also tries the escaping.
    TCallbackRecord *NewCallback()
    {
        TCallbackRecord *r = TRQObject::CreateCopy(*List->CallbackTemplate());
        const struct
        {
            const char *Key, *Value;
        } values[] = {
            {"Errand", "support"},      {"prio", "3"},           {"outgoingAddress", "+4670900"},
            {"dateTimeStart", "20261220 09:00:00"}, {"dateTimeStop", "20261221 17:30:00"},
            {"predefTargetDomain", "nor"}, {"predefTargetAgentName", "agent1"}, {"Entrance", "main"},
            {"Menuchoice", "2"},        {"Cid", "C-17"},         {"taskNumber", "T9"},
            {"customerName", "Ann ~ Lee"}, {"Ani", "555"},       {"Dnis", "777"},
            {"customerSpecific1", "s1"}, {"customerSpecific5", "s5"}, {"comment", "call \\ back"},
        };
        for (const auto &v : values)
            r->SetFieldValue(QString::fromLatin1(v.Key), QString::fromLatin1(v.Value));
        List->Insert(0, r);
        return r;
    }
    // Joins the columns into one string in a fixed order, the status last, so that a caller can
    // take the status alone as the last section. A NULL in one column would make the whole result
    // NULL, so the record must have a value in each of them.
    QString Row(const QString &Id)
    {
        return Stored("SELECT errand || '|' || prio || '|' || outgoing_address || '|' || date_time_start || '|' || "
                      "predef_target_agent_name || '|' || menuchoice || '|' || cid || '|' || customer_name || '|' || "
                      "customer_specific5 || '|' || comment || '|' || record_status FROM callback_record WHERE record_id = :id",
                      Id);
    }
};

TEST_F(CallbackRecords, AddChangeCloseAndEraseRoundTrips)
{
    TCallbackRecord *r = NewCallback();
    r->SaveToDB();
    ASSERT_GT(r->GetId(), 0);
    const QString id = r->DBName();
    EXPECT_EQ(r->FieldValue(QStringLiteral("recordId")), id);
    EXPECT_EQ(Row(id), QStringLiteral("support|3|+4670900|20261220 09:00:00|agent1|2|C-17|Ann ~ Lee|s5|call \\ back|open"));
    // Read back at once: every field the server keeps.
    EXPECT_EQ(r->FieldValue(QStringLiteral("customerName")), QStringLiteral("Ann ~ Lee"));
    EXPECT_EQ(r->FieldValue(QStringLiteral("Cid")), QStringLiteral("C-17"));
    // A callback record is read again as part of the add, so there is nothing left to refresh,
    // where a campaign record would still be marked.
    EXPECT_FALSE(r->NeedsRefresh());

    TCallRecord::ApplyOperation(*r, croPause, nullptr);
    EXPECT_EQ(Row(id).section(QLatin1Char('|'), -1), QStringLiteral("paused"));
    r->SetFieldValue(QStringLiteral("comment"), QStringLiteral("changed"));
    r->SetFieldValue(QStringLiteral("prio"), QStringLiteral("x"));
    r->SetStatusText(QStringLiteral("active"));
    TCallRecord::ApplyOperation(*r, croEdit, nullptr); // an active record is stored as open, prio 5 for no number
    // Neither odd value raises an error: the priority x becomes the default 5 and the status
    // active becomes open, while the comment is stored as given. The row, not the object, is
    // checked because the server's side of the rule matters here.
    EXPECT_EQ(Stored("SELECT comment || '|' || prio || '|' || record_status FROM callback_record WHERE record_id = :id", id),
              QStringLiteral("changed|5|open"));

    TCallRecord::ApplyOperation(*r, croClose, nullptr);
    EXPECT_EQ(r->GetStatusText(), QStringLiteral("closed"));
    EXPECT_TRUE(r->IsSaved());

    // Allowed in any case now that the record is closed, and run without a batch, so the row is
    // gone when the call returns.
    TCallRecord::ApplyOperation(*r, croDelete, nullptr);
    EXPECT_TRUE(r->Erased());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM callback_record WHERE record_id = :id", id), QStringLiteral("0"));
    // Gone already: marked erased and reported.
    TCallbackRecord *again = NewCallback();
    // Gives a fresh record the id of the row erased above. SetSaved first makes it pass for a
    // stored record; only then does SetDeleted turn SaveToDB into an erase instead of an add.
    again->SetFieldValue(QStringLiteral("recordId"), id);
    again->SetSaved();
    again->SetDeleted();
    try {
        again->SaveToDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
    }
    // The call raises, yet the record counts as erased, because the row it stands for no longer
    // exists. After a plain refusal, as in the campaign test above, the record stays merely
    // deleted.
    EXPECT_TRUE(again->Erased());
}

// A record is filed in the area of its target domain, else in the area it was made in; one that names no
// area the server knows is refused with the call's own error.
TEST_F(CallbackRecords, ARecordIsFiledInItsArea)
{
    // The domain wins over the area: sou is filed there although the record was made in North.
    // Without a domain the record's own area, nor, is taken. A domain the server does not know is
    // refused even with an area set, so there is no falling back from a wrong name.
    struct TAreaCase
    {
        const char *Domain;
        bool WithArea;
        const char *Filed; // empty: refused
    } cases[] = {{"sou", true, "sou"}, {"", true, "nor"}, {"", false, ""}, {"nowhere", true, ""}};
    for (const TAreaCase &c : cases) {
        SCOPED_TRACE(std::string(c.Domain) + (c.WithArea ? " with area" : " without area"));
        TCallbackRecord *r = NewCallback();
        r->SetFieldValue(QStringLiteral("predefTargetDomain"), QString::fromLatin1(c.Domain));
        if (!c.WithArea)
            r->SetOrgArea(nullptr);
        // An expected area means the add must succeed; the remaining cases go on to the part that
        // waits for the exception.
        if (*c.Filed) {
            r->SaveToDB();
            EXPECT_EQ(Stored("SELECT orgarea_name FROM callback_record WHERE record_id = :id", r->DBName()),
                      QString::fromLatin1(c.Filed));
            continue;
        }
        try {
            r->AddToDB();
            ADD_FAILURE() << "no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), 2);
            EXPECT_EQ(e.Message(), QStringLiteral("The organisation area does not exist.")) << e.what();
        }
    }
}

TEST_F(CallbackRecords, AFailedReReadKeepsTheValues)
{
    TCallbackRecord *r = NewCallback();
    r->SaveToDB();
    // Removes the row behind the model's back, so the read that follows finds nothing for a record
    // the object believes to be stored.
    Bed.Exec(QStringLiteral("DELETE FROM callback_record WHERE record_id = :id"), {{QStringLiteral("id"), r->DBName()}});
    // Does not raise. The mark stays set, so a later refresh tries again, and the fields keep
    // their last known values instead of being emptied by a result without a row.
    r->UpdateFromDB(nullptr);
    EXPECT_TRUE(r->NeedsRefresh());
    EXPECT_EQ(r->FieldValue(QStringLiteral("customerName")), QStringLiteral("Ann ~ Lee"));
    EXPECT_EQ(r->FieldValue(QStringLiteral("outgoingAddress")), QStringLiteral("+4670900"));
}

TEST_F(CallbackRecords, ARoutedRecordGoesToTheCentralServer)
{
    TCallbackRecord *r = NewCallback();
    r->SaveToDB();
    // Sets the flag directly in the table; the object knows nothing of it, and it is the server's
    // answer that sends the change and the close below another way.
    Bed.Exec(QStringLiteral("UPDATE callback_record SET routed = 1 WHERE record_id = :id"), {{QStringLiteral("id"), r->DBName()}});
    // Without a central server the change has no reply of its kind.
    r->SetFieldValue(QStringLiteral("comment"), QStringLiteral("while routed"));
    r->SetChanged();
    try {
        r->SaveToDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Undefined error, please try again"));
    }
    // As with a refused call, the change is still pending and is not lost by the error.
    EXPECT_TRUE(r->IsChanged());
    // A close answered 3 is sent to the central server and the record is read again all the same.
    r->SetSaved();
    r->CloseRecInDB();
    EXPECT_FALSE(r->NeedsRefresh());
    // The record read again is still open: the close was passed on and the row here was not closed
    // by it. The local status follows the row and not the request.
    EXPECT_EQ(r->GetStatusText(), QStringLiteral("open"));
}

TEST_F(CallbackRecords, TheSearchConstraintsLength)
{
    // The fixed part, from the word comment to the closing quote, is 12 characters, so 1987
    // letters bring the text to exactly 1999, the longest that is accepted.
    const QString c1999 = QStringLiteral("comment = '%1'").arg(QString(1999 - 12, QLatin1Char('x')));
    ASSERT_EQ(c1999.size(), 1999);
    // A search that finds nothing is a normal result of 0; it is the one blank more, making 2000,
    // that raises.
    EXPECT_EQ(List->SearchFromDB(c1999, 10), 0);
    Bed.Host().ClearCallLog();
    EXPECT_THROW(List->SearchFromDB(c1999 + QLatin1Char(' '), 10), ERQException);
    // The log was cleared after the first search, so an empty one shows that the long text is
    // refused before anything is sent.
    EXPECT_EQ(Bed.Calls(), QStringList());
}

// ---- The demo's records read through the model ---------------------------------------------------------------

TEST(CallRecordDemo, TheDemoRecordsPassTheReaders)
{
    // A bed of its own without the fixture, so the rows that SetUp inserts cannot stand in for
    // something the demo files ought to contain.
    TCampaignBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    // The files go in before bed.Load below, which has to find the demo's campaigns on the server.
    // The loop stops at the first file that fails and names it together with its error.
    for (const char *file : {"demo.json", "demo_orgareas.json", "demo_udata.json", "demo_campaigns.json",
                             "demo_taskeval.json", "demo_cbapptview.json", "demo_callrecords.json",
                             "demo_campaignrecords.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << file << ": " << error.toStdString();
    TCampaignList &campaigns = bed.Load(bed.North());
    TCampaign *spring = campaigns.FindCampaign(QStringLiteral("norSpring"));
    ASSERT_TRUE(spring);
    TCallRecordList list(bed.North(), bed.Keys());
    EXPECT_EQ(list.SearchCampaignRecords(spring, QStringLiteral("open~paused~active~closed"), QString(),
                                         QStringLiteral("AND"), 100),
              4);
    QStringList seen;
    for (int i = 0; i < list.Count(); ++i) {
        const TCallRecord *r = list.GetItem(i);
        // An index below zero would mean a status the model does not have; the id must be a
        // number, since the text would otherwise turn into 0.
        EXPECT_GE(r->GetStatusIndex(), 0);
        EXPECT_GT(r->GetId(), 0);
        seen << r->GetStatusText() + QLatin1Char(':') + r->FieldValue(QStringLiteral("comment"));
    }
    seen.sort();
    // One record for each status searched. The comments hold a backslash and a tilde, which must
    // arrive as plain characters, and the active record has none at all.
    EXPECT_EQ(seen, (QStringList{"active:", "closed:Bought \\ happy", "open:Interested in spring offer",
                                 "paused:Asked to wait ~ two weeks"}));
    // The callback records of both areas, every status among them.
    EXPECT_EQ(bed.Value(QStringLiteral("SELECT COUNT(DISTINCT record_status) FROM callback_record WHERE "
                                       "orgarea_name IN ('nor', 'east') AND routed IN (0, 1)")),
              QStringLiteral("5"));
    EXPECT_EQ(bed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_personal_record WHERE agent_name = 'chen' AND campaign_name = 'norSpring'")),
              QStringLiteral("1"));
    // The callback records of North pass their keys' own checks (the record window would refuse them).
    TCallRecordList callbacks(bed.North(), bed.Keys());
    // Has to find something, or the loop below would check no field and pass without a result.
    EXPECT_GT(callbacks.SearchFromDB(QStringLiteral("recordStatus > ''"), 100), 0);
    for (int i = 0; i < callbacks.Count(); ++i)
        for (TRQObject *o : callbacks.GetItem(i)->Fields())
            if (auto *f = dynamic_cast<TUdata *>(o); f && f->Editable()) {
                TSyntaxErrorInfo err;
                EXPECT_TRUE(f->ValidateValue(f->Value(), err)) << f->DBName().toStdString() << " "
                                                                << f->Value().toStdString() << ": "
                                                                << err.Msg.toStdString();
            }
    // The dialer campaign's two formats, read by the model with their columns in order.
    TCampaign *dialer = campaigns.FindCampaign(QStringLiteral("norDialer"));
    ASSERT_TRUE(dialer);
    ASSERT_EQ(dialer->GetTableFormats().Count(), 2);
    QStringList formats;
    for (TRQObject *o : dialer->GetTableFormats()) {
        QStringList keys;
        // The casts are unchecked and rely on the list holding table formats and each format
        // holding table columns. Neither list is sorted here, so the comparison below also covers
        // the order of the formats and of the keys within them.
        for (TRQObject *c : static_cast<TTableFormat *>(o)->GetColumns())
            keys << static_cast<TTableColumn *>(c)->UdataKey();
        formats << o->GuiName() + QLatin1Char(':') + keys.join(QLatin1Char(','));
    }
    EXPECT_EQ(formats, (QStringList{"Calling view:phoneNumber1,customerName",
                                    "Follow-up view:customerName,outboundRecordStatus,prio"}));
    // Repeated here because this test has no fixture whose TearDown would look.
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}

} // namespace
