// Queues: the rules of priority, thresholds, names, dialer thresholds and
// pairing, and reading and saving against the test server.
#include "base/exceptions.h"
#include "base/textutils.h"
#include "model/contactsourcetype.h"
#include "model/displaynumber.h"
#include "model/domain.h"
#include "model/objectsubarealist.h"
#include "model/services.h"
#include "modeltestbed_helper.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

// ---- Rules --------------------------------------------------------------------------------------------

struct TServices
{
    // The first number is the media, where 3 is e-mail, the third the distribution and the last
    // the direction, where 2 is outgoing. Queues take a pointer to a service, so the tests declare
    // this set before their queues and it outlives them.
    TService CallIn{1, "in", 1, 1};
    TService CallOut{1, "out", 1, 2};
    TService Mail{3, "mail", 1, 1};
    TService Pull{1, "pull", 2, 1};
};

TEST(DomainRules, FlashQueueReportsPriorityOneAndIgnoresSetPrio)
{
    TDomain d("queue1");
    d.SetPrio(4);
    EXPECT_EQ(d.GetPrio(), 4);
    // GetPrio is what the queue shows, Prio what it stores. The announcement only covers the
    // value: GetPrio says 1 while 4 stays stored, and the 7 set next is dropped, not kept for
    // later.
    d.SetAnnounceType(1);
    EXPECT_EQ(d.GetPrio(), 1);
    d.SetPrio(7);
    EXPECT_EQ(d.Prio(), 4) << "SetPrio is ignored while an announcement is set";
    d.SetAnnounceType(0);
    d.SetPrio(7);
    EXPECT_EQ(d.GetPrio(), 7);
    // -1 stands for a type that was not recognised. It must not count as set, or a queue with an
    // unknown type would show priority 1.
    d.SetAnnounceType(-1);
    EXPECT_EQ(d.GetPrio(), 7) << "an unknown announcement type is no announcement";
}

TEST(DomainRules, ThresholdsOfEmailQueuesAreMinutes)
{
    TServices s;
    struct TCase
    {
        // Stored and StoredAfter are in seconds; Shown, Set and Max are in the unit the queue
        // shows, which is minutes for e-mail and seconds for calls.
        TService *Service;
        int Stored, Shown, Set, StoredAfter, Max;
    };
    // For e-mail 3600 stored seconds show as 60, and setting 90 stores 90 * 60 = 5400; the maximum
    // of 525600 minutes is 365 days. A call queue passes 90 through unchanged, and its maximum of
    // 86400 seconds is one day.
    const QList<TCase> cases{{&s.Mail, 3600, 60, 90, 5400, 525600}, {&s.CallIn, 3600, 3600, 90, 90, 86400}};
    for (const TCase &c : cases) {
        TDomain d("queue1");
        // The service comes before the thresholds because it decides their unit; set afterwards,
        // the same number would already have been stored as seconds.
        d.SetService(c.Service);
        // The setter takes the shown unit, so the stored seconds are divided by 60 for e-mail.
        d.SetThreshold1(c.Service == &s.Mail ? c.Stored / 60 : c.Stored);
        EXPECT_EQ(d.StoredThreshold1(), c.Stored);
        EXPECT_EQ(d.GetThreshold1(), c.Shown);
        d.SetThreshold2(c.Set);
        EXPECT_EQ(d.StoredThreshold2(), c.StoredAfter);
        EXPECT_EQ(d.MaxThreshold(), c.Max);
    }
}

TEST(DomainRules, NamesAndNumberTexts)
{
    struct TCase
    {
        QString Name;
        bool Ok;
    };
    // Queue names run from 4 to 16 characters: "abcd" passes, the third name has 16 and passes,
    // the fourth has 17 and fails. "ab-d" is long enough, so the dash is what fails it, though
    // account keys may hold one.
    for (const TCase &c : QList<TCase>{{"abc", false},
                                       {"abcd", true},
                                       {"a_b_c_d_e_f_g_h1", true},
                                       {"a_b_c_d_e_f_g_h12", false},
                                       {"ab-d", false}}) {
        QString err;
        EXPECT_EQ(TDomain::ValidDBName(c.Name, err), c.Ok) << c.Name.toStdString();
        if (c.Name == "abc") {
            EXPECT_EQ(err, "Value is too short; it must be at least 4 valid characters.");
        }
    }
    // These checks take the text of an input field, so letters have to be refused as well as
    // numbers out of range. A priority of 9 passes and 10 does not; a threshold must be at least
    // 1.
    EXPECT_TRUE(TDomainBase::ValidPrio("1"));
    EXPECT_TRUE(TDomainBase::ValidPrio("9"));
    EXPECT_FALSE(TDomainBase::ValidPrio("10"));
    EXPECT_FALSE(TDomainBase::ValidPrio("x"));
    EXPECT_TRUE(TDomainBase::ValidThreshold("1"));
    EXPECT_FALSE(TDomainBase::ValidThreshold("0"));
    EXPECT_FALSE(TDomainBase::ValidThreshold("x"));
    // The lookups never fail hard: an unknown name gives -1, and a number without a name gives an
    // empty text. Code that turns a read name into a number and back must expect to lose an
    // unknown one.
    EXPECT_EQ(DomainContactSourceTypeFromName("outboundSms"), 10);
    EXPECT_EQ(DomainContactSourceTypeFromName("fax"), -1);
    EXPECT_EQ(DomainContactSourceTypeName(11), "");
    EXPECT_EQ(AnnounceTypeName(-1), "");
    EXPECT_EQ(AnnounceTypeFromName("dialogue"), 2);
}

TEST(DomainRules, DialerThresholds)
{
    struct TCase
    {
        int Borrow, Return;
        bool Valid;
    };
    // With a borrow threshold of 0 the return threshold is not looked at, so -5 and 50 both pass.
    // Otherwise it must be at least 0 and below the borrow threshold: with 10, the values 0 and 9
    // pass, while -1 and 10 fail.
    for (const TCase &c : QList<TCase>{
             {0, -5, true}, {0, 50, true}, {10, 10, false}, {10, -1, false}, {10, 0, true}, {10, 9, true}}) {
        TDomain d("queue1");
        d.SetDialerBorrowThreshold(c.Borrow);
        d.SetDialerReturnThreshold(c.Return);
        EXPECT_EQ(d.DialerThresholdsValid(), c.Valid) << c.Borrow << "/" << c.Return;
    }
    // The pair 10/10 failed above but passes on a deleted queue, so bad thresholds cannot stand in
    // the way of deleting it.
    TDomain deleted("queue1", nullptr, "", false);
    deleted.SetDialerBorrowThreshold(10);
    deleted.SetDialerReturnThreshold(10);
    deleted.SetDeleted();
    EXPECT_TRUE(deleted.DialerThresholdsValid());
}

TEST(DomainRules, Pairing)
{
    TServices s;
    TDomain in("inq1"), out("outq1"), third("inq2");
    in.SetService(&s.CallIn);
    // The service's direction decides the roles in a pair: the incoming queue leads, and the
    // outgoing one shows its partner's values.
    out.SetService(&s.CallOut);
    third.SetService(&s.CallIn);
    // Set before pairing, so that the checks below can tell that the outgoing queue received them
    // from its partner.
    in.SetPrio(2);
    in.SetWeightFactor(20);
    in.SetDisplayNumber(17);
    in.SetCollaboratingDomain(&out);
    EXPECT_EQ(in.CollaboratingDomain(), &out);
    EXPECT_EQ(out.CollaboratingDomain(), &in) << "paired both ways";
    // Prio reads the stored value, so pairing copies the priority into the outgoing queue as well
    // as showing it through GetPrio.
    EXPECT_EQ(out.Prio(), 2);
    EXPECT_EQ(out.GetWeightFactor(), 20);
    EXPECT_EQ(out.GetPrio(), 2);
    EXPECT_EQ(out.GetDisplayNumber(), 17) << "the outgoing side reports the partner's display number";
    // A later change of the incoming side is seen at once through the outgoing side, without
    // pairing again.
    in.SetPrio(3);
    EXPECT_EQ(out.GetPrio(), 3);
    // Setting the outgoing side has no visible effect while it is paired: GetPrio still answers
    // with the partner's 3 and not with 8.
    out.SetPrio(8);
    EXPECT_EQ(out.GetPrio(), 3) << "the outgoing side shows the incoming side's values";
    EXPECT_TRUE(out.CollaborationChanged());
    EXPECT_EQ(out.CollaboratingDomainName(), "inq1");

    // A queue has one partner at most. Pairing with a queue that is already taken moves it, and
    // the former partner loses both the pointer and the name, so no half of the old pair remains.
    third.SetCollaboratingDomain(&out);
    EXPECT_EQ(out.CollaboratingDomain(), &third);
    EXPECT_EQ(in.CollaboratingDomain(), nullptr) << "the former partner is unpaired";
    EXPECT_EQ(in.CollaboratingDomainName(), "");
}

TEST(DomainRules, DisplayNumberSetting)
{
    // Type and identifier are packed into one number. Type 4 carries an identifier and is stored
    // as that identifier, 17. Other types are stored as their negative, so type 2 becomes -2 and
    // the 17 is dropped.
    EXPECT_EQ(DisplayNumberSetting(4, 17), 17);
    EXPECT_EQ(DisplayNumberSetting(2, 17), -2);
    struct TCase
    {
        int Setting, Type, Id;
    };
    // The way back: a positive setting is an identifier of type 4, a negative one is a type
    // without an identifier, and 0 gives 0 for both.
    for (const TCase &c : QList<TCase>{{0, 0, 0}, {17, 4, 17}, {-2, 2, 0}, {-1, 1, 0}}) {
        // -9 is a result no row expects, so both outputs must really be written, the zeros
        // included.
        int type = -9, id = -9;
        SplitDisplayNumberSetting(c.Setting, type, id);
        EXPECT_EQ(type, c.Type);
        EXPECT_EQ(id, c.Id);
    }
}

// ---- Against the test server --------------------------------------------------------------------------

class DomainServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp makes googletest skip the test body, so no test runs without
        // its server.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        // Some tests below provoke refused calls. An error box that does nothing keeps them from
        // waiting for somebody to close it; TearDown takes it out again.
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        for (const QString &s : {QStringLiteral("north_team1"), QStringLiteral("north_team2")})
            North->AddSubArea(new TSubArea(s, North.get(), s, false));
        // The area and its sub-areas must look as if loaded; otherwise their own new or changed
        // states could mix with those the tests look at.
        North->SubAreas().SetAllSaved();
        North->SetSaved();
    }
    void TearDown() override
    {
        SetRestErrorBox({});
        // The queues refer to the area and to its sub-areas, so they are freed before the area
        // goes.
        FreeList();
        North.reset();
    }
    void FreeList()
    {
        // The list does not free its queues when it is destroyed, so they are freed first and the
        // list after them. With no list loaded there is nothing to do, which makes the call
        // harmless before the first Load and in TearDown.
        if (List) {
            List->FreeObjects();
            List.reset();
        }
    }
    void Load()
    {
        // A test may load more than once. Queue pointers taken from the earlier list are dead
        // after this line.
        FreeList();
        List.reset(TDomainList::CreateForOrgArea(North.get()));
    }
    QStringList Names() const
    {
        QStringList n;
        // Sorted here, so the expected names can be written alphabetically whatever order the list
        // uses.
        for (TRQObject *o : *List)
            n << o->DBName();
        n.sort();
        return n;
    }
    // The first value of the result, or an empty text when the query gives no row.
    QString Cell(const QString &Sql) { return Server.Column(Sql).value(0); }
    // The count runs from the start of the server, loading included, so the tests compare it
    // before and after a step.
    int Calls(const QString &Name) { return Server.Host().CallCount(Name); }
    TDomain *NewQueue(const QString &Name, int Media, int Direction)
    {
        // Needs a loaded list, which supplies the service and takes the queue, so FreeList later
        // deletes it. The last argument makes the queue new. Tests must not delete the result
        // themselves.
        auto *d = new TDomain(Name, North.get(), Name + " text", true);
        d->SetService(List->GetServices().Find(Media, Direction, 1));
        List->Add(d);
        return d;
    }

    // Members are destroyed in reverse order, so Scope ends while Session still exists, and the
    // server outlives them all.
    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
    std::unique_ptr<TDomainList> List;
};

TEST_F(DomainServer, LoadForOrgAreaReadsQueuesSubAreasAndPartners)
{
    Load();
    EXPECT_EQ(Names(), QStringList({"nchat", "ndial", "nin_pull", "nin_sales", "nmail", "nout_sales"}))
        << "deleted and other areas' queues are not read";
    TDomain *in = List->FindDomain("nin_sales");
    TDomain *out = List->FindDomain("nout_sales");
    ASSERT_TRUE(in && out);
    // The rows name the partner only by text, so the link to the object can be made only when both
    // queues are in the list.
    EXPECT_EQ(out->CollaboratingDomain(), in);
    EXPECT_EQ(out->PairedDomain(), in);
    EXPECT_EQ(in->SubAreas().ObjectCount(), 2);
    EXPECT_TRUE(in->SubAreas().IsSaved()) << "loaded connections are saved entries";
    // The connection is known from both ends: the queue lists its sub-areas, and the sub-area
    // lists the queue among its objects.
    EXPECT_TRUE(North->GetSubArea(0)->Objects(otDomain).Contains(in));
    EXPECT_EQ(in->GetSkillCombText(), "{AND,{English,3}}");
    // Shown in minutes, since this is an e-mail queue; a value read from the database goes through
    // the same conversion as one set by hand.
    EXPECT_EQ(List->FindDomain("nmail")->GetThreshold1(), 60);
    EXPECT_EQ(in->ContactSourceType(), 1);
    for (TRQObject *o : *List)
        EXPECT_TRUE(o->IsSaved()) << o->DBName().toStdString();
    // Collects pointers to queues that List still owns, so this second list is not freed with
    // FreeObjects. Four of the six queues have no sub-area.
    TRQObjectList without;
    List->CollectWithoutSubArea(without);
    EXPECT_EQ(without.Count(), 4);
}

TEST_F(DomainServer, CreateForMediaReadsOnlyPushAndPullQueues)
{
    // Media and direction are given by name here. The area's other call queues, among them the
    // outgoing one, must stay out, while the pull queue belongs in.
    List.reset(TDomainList::CreateForMedia(North.get(), "incoming", "call"));
    EXPECT_EQ(Names(), QStringList({"nin_pull", "nin_sales"}));
    EXPECT_TRUE(List->FindDomain("nin_pull")->IsPull());
    EXPECT_EQ(List->FindDomain("nin_pull")->GetAgentAlg(), "");
}

TEST_F(DomainServer, SaveRightAfterLoadingSendsNothing)
{
    Load();
    // Counted after loading, so only calls made by the saving below can make a difference. Both
    // names under which a sub-area can be connected are included, so neither way goes unnoticed.
    const int changes =
        Calls("DomainChange") + Calls("SubareaObjectConnect") + Calls("ASubAreaObjectConnect");
    List->BatchSaveToDB();
    // Sub-areas have a save of their own besides the batch, so it is tried on each queue too; an
    // empty text means no message came back.
    for (int i = 0; i < List->Count(); ++i)
        EXPECT_EQ(List->GetItem(i)->SaveSubAreasToDB(), "");
    EXPECT_EQ(Calls("DomainChange") + Calls("SubareaObjectConnect") + Calls("ASubAreaObjectConnect"),
              changes);
    EXPECT_TRUE(Session.Logged.isEmpty());
}

TEST_F(DomainServer, TwoNewPairedQueuesAreAddedOnceEach)
{
    Load();
    TDomain *in = NewQueue("newin", 1, 1);
    TDomain *out = NewQueue("newout", 1, 2);
    // The outgoing queue first, so its add appends the partner's.
    List->Move(List->Count() - 1, 0);
    // The values are set on the incoming side only; the outgoing queue gets its priority through
    // the pairing, which the stored row "newin/3" confirms.
    in->SetPrio(3);
    in->SetCollaboratingDomain(out);
    // Each queue can be reached twice, from the list and from its partner. The difference of
    // exactly 2 shows that neither is sent a second time.
    const int adds = Calls("DomainAdd");
    List->BatchSaveToDB();
    EXPECT_EQ(Calls("DomainAdd") - adds, 2);
    EXPECT_TRUE(in->IsSaved());
    EXPECT_TRUE(out->IsSaved());
    EXPECT_EQ(
        Cell("SELECT collaborating_domain_name || '/' || prio FROM dom_domain WHERE domain_name = 'newout'"),
        "newin/3");
}

TEST_F(DomainServer, StoredPairedQueueRepairedAndDeletedIsDeleted)
{
    Load();
    TDomain *in = List->FindDomain("nin_sales");
    TDomain *out = List->FindDomain("nout_sales");
    TDomain *pull = List->FindDomain("nin_pull");
    // The outgoing queue already belongs to "nin_sales", so this takes it away from there. The
    // save then has three changed queues at once: one that lost its partner, one that gained it,
    // and the partner itself, which is deleted.
    pull->SetCollaboratingDomain(out);
    out->SetDeleted();
    List->BatchSaveToDB();
    // Deleting keeps the row and marks it, so the test reads the mark instead of counting rows.
    // The object in the list becomes removed.
    EXPECT_EQ(Cell("SELECT deleted FROM dom_domain WHERE domain_name = 'nout_sales'"), "1");
    EXPECT_TRUE(out->IsRemoved());
    EXPECT_EQ(in->CollaboratingDomain(), nullptr);
    EXPECT_TRUE(pull->IsSaved());
}

TEST_F(DomainServer, RefusedPartnerAddLeavesThePartnerNew)
{
    Load();
    TDomain *out = List->FindDomain("nout_sales");
    // A service the server does not hold: the add is refused.
    TService odd(1, "odd", 3, 1);
    // The partner goes into the list, which frees it in TearDown like the loaded queues.
    auto *partner = new TDomain("newpart", North.get(), "New partner", true);
    partner->SetService(&odd);
    List->Add(partner);
    // Pairing makes the stored queue changed, so the batch holds a change for one queue and an add
    // for the other. The refused add must settle only the partner: it stays new, and no row
    // appears for it.
    out->SetCollaboratingDomain(partner);
    List->BatchSaveToDB();
    EXPECT_TRUE(partner->IsNew()) << "settled by its own call";
    EXPECT_EQ(Cell("SELECT count(*) FROM dom_domain WHERE domain_name = 'newpart'"), "0");
    partner->SetCollaboratingDomain(nullptr);
}

TEST_F(DomainServer, UnknownAnnounceTypeSurvivesASave)
{
    Server.Host().Exec("UPDATE dom_domain SET announce_type = 'whisper' WHERE domain_name = 'nchat'");
    Load();
    TDomain *chat = List->FindDomain("nchat");
    // The text "whisper" has no number, so the queue reports -1; the text itself must be
    // remembered somewhere, as the end of the test shows.
    EXPECT_EQ(chat->AnnounceType(), -1);
    // Another field is changed only to make the queue go out in the save. The row must then read
    // "whisper/33": the new weight arrived, and the unknown type was not overwritten with an empty
    // text.
    chat->SetWeightFactor(33);
    List->BatchSaveToDB();
    EXPECT_TRUE(chat->IsSaved());
    EXPECT_EQ(
        Cell("SELECT announce_type || '/' || weight_factor FROM dom_domain WHERE domain_name = 'nchat'"),
        "whisper/33");
}

TEST_F(DomainServer, NewQueueWithSubAreasConnectsAfterTheAdd)
{
    Load();
    TDomain *d = NewQueue("newline", 1, 1);
    // The queue does not exist on the server yet, so these two connections have to wait until its
    // add has succeeded.
    d->AddSubArea(North->GetSubArea(0));
    d->AddSubArea(North->GetSubArea(1));
    // The second connect is refused once: it stays to be connected and is sent again by the next save.
    TSpFault fault;
    fault.ResultCode = 7;
    fault.FaultMessage = QStringLiteral("Connection refused by test");
    // Skip lets the first connect through and Times refuses only the next one, so the first
    // sub-area is connected and the second is not.
    fault.Skip = 1;
    fault.Times = 1;
    Server.Host().InjectFault(QStringLiteral("ASubAreaObjectConnect"), fault);
    List->BatchSaveToDB();
    Server.Host().ClearFaults();
    // A refused connection does not undo the queue: its row is stored and its state is saved, and
    // only the sub-area entry stays open.
    EXPECT_TRUE(d->IsSaved()) << "the add succeeded";
    const QString sql =
        "SELECT count(*) FROM subarea_object WHERE object_class_name = 'domain' AND object_name = "
        "'newline'";
    EXPECT_EQ(Cell(sql), "1");
    EXPECT_TRUE(d->ConnectMessages().contains("north_team2")) << d->ConnectMessages().toStdString();
    // The state of each entry is what a repeated save goes by: the refused one is still new and
    // will be sent, the connected one is saved and will be left alone.
    EXPECT_TRUE(d->SubAreas().Find(North->GetSubArea(1))->IsNew());
    EXPECT_TRUE(d->SubAreas().Find(North->GetSubArea(0))->IsSaved());
    const int connects = Calls("ASubAreaObjectConnect");
    // The fault is cleared by now, so the repeat succeeds and returns an empty text. One more call
    // and two rows in the end show that the first connection was not sent again.
    EXPECT_EQ(d->SaveSubAreasToDB(), "");
    EXPECT_EQ(Calls("ASubAreaObjectConnect") - connects, 1) << "only the refused one again";
    EXPECT_EQ(Cell(sql), "2");
    EXPECT_TRUE(d->SubAreas().IsSaved());
    // The new queue's entry, then the one for its sub areas.
    ASSERT_EQ(Session.Logged.size(), 2);
    // The log was counted after both saves, so connecting the sub-area that was refused at first
    // adds no third entry.
    EXPECT_EQ(Session.Logged.at(0).Operation, "new");
    EXPECT_EQ(Session.Logged.at(1).Operation, "modify");
}

TEST_F(DomainServer, DomainGetWithoutAColumnLeavesTheListEmpty)
{
    // The view is made again without errand_id, to imitate a server that delivers a column too
    // few. Reading has to stop as a whole: no partly filled queue may reach the list, because a
    // later save could write the gaps back.
    Server.Host().Exec("DROP VIEW dom_domain_get");
    Server.Host().Exec(
        "CREATE VIEW dom_domain_get AS SELECT domain_name, gui_description, announce_type, prio, "
        "sort_alg, threshold1, threshold2, weight_factor, contact_source_type, media, direction, "
        "distribution, agent_alg, skill_comb, max_queued, collaborating_domain_name, inquiry_show, "
        "inquiry_info_text, dialer_borrow_threshold, dialer_return_threshold, display_number_type, "
        "display_number_id, orgarea_name, deleted FROM dom_domain");
    Load();
    EXPECT_EQ(List->Count(), 0);
    // Nothing is thrown at the caller. An empty list alone could also mean an area without queues,
    // so ReadError has to be looked at to tell the two apart.
    EXPECT_TRUE(List->ReadError().contains("errand_id")) << List->ReadError().toStdString();
}

TEST_F(DomainServer, NameIsInDBByKeyAndByDisplayName)
{
    struct TCase
    {
        QString Key, Gui;
        bool InDB;
    };
    // A hit on either name is enough. "nothere" with "North mail" counts as taken because of the
    // display name, and an empty key with "North chat" is found by the display name alone.
    for (const TCase &c : QList<TCase>{{"nmail", "", true},
                                       {"", "North chat", true},
                                       {"nothere", "Not there", false},
                                       {"nothere", "North mail", true}}) {
        TDomain d(c.Key, North.get(), c.Gui);
        EXPECT_EQ(d.NameIsInDB(), c.InDB) << c.Key.toStdString() << "/" << c.Gui.toStdString();
    }
}

TEST_F(DomainServer, DynamicQueuesAndAlgorithmNames)
{
    // This list fills itself on construction, so it needs no Load, only the session set up by the
    // fixture.
    TDynamicDomainList list;
    ASSERT_EQ(list.Count(), 2);
    TDynamicDomain *call = list.GetItem(0);
    EXPECT_EQ(call->DBName(), "dyn_call");
    EXPECT_EQ(call->DynamicDomain(), "dyncall");
    // With a batch list given, saving only adds a call to it, and only for a changed queue: 0
    // before the weight is set, 1 after. The server hears of it at Execute, and the queue becomes
    // saved then.
    auto batch = NewBatchCallList();
    call->BatchSaveToDB(batch.get());
    EXPECT_EQ(batch->Count(), 0) << "an unchanged dynamic queue adds no call";
    call->SetWeightFactor(12);
    call->BatchSaveToDB(batch.get());
    EXPECT_EQ(batch->Count(), 1);
    batch->Execute(bmBundle, false);
    EXPECT_TRUE(call->IsSaved());
    EXPECT_EQ(Cell("SELECT weight_factor FROM dom_domain WHERE domain_name = 'dyn_call'"), "12");
    EXPECT_EQ(TDomainSortAlgList::CreateFromDB(), QStringList({"fifo", "prio", "waittime"}));
    EXPECT_EQ(TDomainAgentAlgList::CreateFromDB(), QStringList({"longestIdle", "none", "roundRobin"}));
}

TEST(DisplayNumberRules, NormalizeAndNames)
{
    struct TCase
    {
        QString Text, Normal;
    };
    // Digits are kept, and a plus only in front: "+12 (0)3-456" gives "+1203456", while "0012+3"
    // loses its plus and gives "00123". A lone plus survives, so a result that is not empty need
    // not contain a digit.
    for (const TCase &c :
         QList<TCase>{{"+12 (0)3-456", "+1203456"}, {"0012+3", "00123"}, {"+", "+"}, {"", ""}, {"abc", ""}})
        EXPECT_EQ(NormalizePhoneNumber(c.Text), c.Normal) << c.Text.toStdString();
    EXPECT_TRUE(ContainsDigit("ab1"));
    EXPECT_FALSE(ContainsDigit("abc"));
    struct TName
    {
        QString Name, Err;
    };
    // An empty Err means the name is accepted; "*" means refused with a message this test does not
    // compare. The limit is 80 characters, with 81 refused. "switchboard" has no digit and so gets
    // the message for an empty number.
    for (const TName &c : QList<TName>{{"+358 9 123", ""},
                                       {"switchboard", "Telephone number cannot be empty"},
                                       {"12\t34", "*"},
                                       {QString(81, u'1'), "*"},
                                       {QString(80, u'1'), ""}}) {
        const QString name = c.Name;
        QString err;
        const bool ok = TANum::ValidGuiName(name, err);
        EXPECT_EQ(ok, c.Err.isEmpty()) << c.Name.toStdString();
        if (c.Err != "*") {
            EXPECT_EQ(err, c.Err);
        }
    }
    TANum n("", nullptr, "+358 9 1");
    // The value to dial is derived from the text as typed, by dropping its blanks; the typed form
    // remains what is displayed.
    EXPECT_EQ(n.GetValue(), "+35891");
    n.SetComment("+358 9 1");
    EXPECT_EQ(n.GetDisplayText(), "+358 9 1") << "a comment equal to the number is shown once";
    n.SetComment("Office");
    EXPECT_EQ(n.GetDisplayText(), "+358 9 1 (Office)");
    EXPECT_EQ(DisplayNumberTypeNames().value(2), "Hidden");
}

TEST_F(DomainServer, DisplayNumbersAddedChangedDeletedAndReadTwice)
{
    std::unique_ptr<TANumList> list(TANumList::Create(North.get()));
    ASSERT_EQ(list->Count(), 2);
    EXPECT_TRUE(list->FindById(1)->InUse());
    EXPECT_FALSE(list->FindById(2)->InUse());
    EXPECT_EQ(list->FindById(2)->GetDisplayText(), "+358 9 765 4321");

    // The key is empty because the server assigns the identifier; it can be read from the object
    // after the save.
    auto *added = new TANum(QString(), North.get(), "+358 40 111");
    added->SetComment("Mobile");
    list->Add(added);
    // Without a batch list the call goes out at once, so its result can be checked on the next
    // line.
    added->BatchSaveToDB(nullptr);
    EXPECT_TRUE(added->IsSaved());
    // The numbers 1 and 2 were there from the start, so a new one has to be higher.
    EXPECT_GT(added->GetId(), 2) << "the identifier the server gave";
    EXPECT_EQ(Cell(QString("SELECT display_number FROM dn_display_number WHERE display_number_id = %1")
                       .arg(added->GetId())),
              "+358 40 111");
    // Changing the typed text also renews the value derived from it; the two must not drift apart.
    added->SetGuiName("+358 40 222");
    EXPECT_EQ(added->GetValue(), "+35840222");
    added->BatchSaveToDB(nullptr);
    EXPECT_EQ(Cell(QString("SELECT display_number FROM dn_display_number WHERE display_number_id = %1")
                       .arg(added->GetId())),
              "+358 40 222");
    // The identifier is copied first, so the query after the deletion does not depend on what the
    // deleted object still reports.
    const int id = added->GetId();
    added->SetDeleted();
    added->BatchSaveToDB(nullptr);
    EXPECT_EQ(Cell(QString("SELECT count(*) FROM dn_display_number WHERE display_number_id = %1").arg(id)),
              "0");

    // Two readings in a row must give 2 numbers and not 4, and the number deleted above must not
    // come back.
    list->LoadFromDB(North.get());
    list->LoadFromDB(North.get());
    EXPECT_EQ(list->Count(), 2) << "the second reading replaces the first";
}

TEST(ContactSourceTypes, FindInBothLists)
{
    TContactTypeList all;
    std::unique_ptr<TContactTypeList> routed(TContactTypeList::CreateRouted());
    ASSERT_EQ(all.Count(), 10);
    ASSERT_EQ(routed->Count(), 4);
    struct TCase
    {
        int Media, Direction;
        QString All, Routed;
    };
    // "ivr" and "inbound" share media 1 and direction 1. The full list answers "inbound", while
    // the routed list, which holds only ivr, chat, emailserver and callback, answers "ivr". So the
    // same pair means different types depending on the list asked. The pair 1/3 exists in neither;
    // SafeDBName turns the null into an empty text.
    for (const TCase &c : QList<TCase>{{1, 1, "inbound", "ivr"},
                                       {3, 1, "emailserver", "emailserver"},
                                       {1, 3, "", ""},
                                       {5, 1, "chat", "chat"},
                                       {1, 2, "callback", "callback"}}) {
        EXPECT_EQ(TRQObject::SafeDBName(all.Find(c.Media, c.Direction)), c.All)
            << c.Media << "/" << c.Direction;
        EXPECT_EQ(TRQObject::SafeDBName(routed->Find(c.Media, c.Direction)), c.Routed);
    }
    EXPECT_EQ(TRQObject::SafeDBName(all.FindByNames("chat", "incoming")), "chat");
    EXPECT_EQ(TRQObject::SafeDBName(routed->FindByNames("email", "incoming")), "emailserver");
    EXPECT_EQ(routed->GetItem(1)->DBName(), "chat") << "the routed list keeps its order";
    // The full list is sorted by display text, so a type's position depends on its wording; look
    // types up by name or by media and direction, not by index.
    EXPECT_EQ(all.GetItem(0)->GuiName(), "Callback") << "sorted by display text";
    // A name that is not a known type can still be constructed, but it has no media; 0 says so.
    TContactSourceType odd("fax", "Fax");
    EXPECT_EQ(odd.Media(), 0);
    TContactSourceType copy;
    copy.Assign(*all.Find(3, 1));
    EXPECT_EQ(copy.GetMediaName(), "email");
    EXPECT_EQ(copy.GetDirectionName(), "incoming");
    const int before = all.Count();
    // The test keeps ownership because Add is expected to throw: a refused entry still belongs to
    // the caller, and the unique pointer then frees it.
    auto duplicate = std::make_unique<TContactSourceType>("chat", "Chat");
    EXPECT_ANY_THROW(all.Add(duplicate.get())) << "duplicates are refused";
    EXPECT_EQ(all.Count(), before);
}

TEST(ContactSourceTypes, WhichTypesCarryATaskType)
{
    const TContactTypeList all;
    // Media and direction do not decide this: "ivr" and "inbound" share both and differ here. The
    // flag has to follow the type's name.
    const QMap<QString, bool> expected{{"ivr", true},           {"inbound", false},      {"outbound", false},
                                       {"agentToAgent", false}, {"consultAgent", false}, {"consultOutbound", false},
                                       {"chat", true},          {"emailserver", true},   {"callback", true},
                                       {"campaign", true}};
    // The equal count together with the lookup in the loop makes the table complete: a type added
    // to the list fails here until somebody decides whether it carries a task type.
    ASSERT_EQ(all.Count(), expected.size());
    for (TRQObject *o : all) {
        auto *type = static_cast<TContactSourceType *>(o);
        ASSERT_TRUE(expected.contains(type->DBName())) << type->DBName().toStdString();
        EXPECT_EQ(type->HasTaskType(), expected.value(type->DBName())) << type->DBName().toStdString();
        // A copy of the type (the per-type settings entries are copies) keeps the flag.
        TContactSourceType copy;
        copy.Assign(*type);
        EXPECT_EQ(copy.HasTaskType(), type->HasTaskType()) << type->DBName().toStdString();
    }
    EXPECT_FALSE(TContactSourceType("fax", "Fax").HasTaskType());
}

TEST_F(DomainServer, QueuesOfAnAgentOfSeveralAreasAndAsADataset)
{
    // An ordinary object with the account's key and area is enough, since the list takes any
    // TRQObject as its agent; no account has to be loaded.
    TRQObject agent(QString(), "agent1", North.get(), "Agent One", false);
    std::unique_ptr<TDomainList> served(TDomainList::CreateFromAgent(&agent));
    QStringList names;
    for (TRQObject *o : *served)
        names << o->DBName();
    // Compared without sorting, so the order in which the list delivers the queues is part of what
    // is checked.
    EXPECT_EQ(names, QStringList({"nin_sales", "nmail"}));
    served->FreeObjects();

    TOrgArea south("sou", "South", false);
    // North's six queues and one of South's make 7. With more than one area the list belongs to
    // none of them, so OrgArea is null, and code that takes the area from the list must allow for
    // that.
    std::unique_ptr<TDomainList> both(TDomainList::CreateForOrgAreas({North.get(), &south}));
    EXPECT_EQ(both->Count(), 7);
    EXPECT_EQ(both->OrgArea(), nullptr);
    both->FreeObjects();

    // The data set is returned by reference, so it is not deleted here, only closed after the last
    // row. Its 6 rows match the queues Load reads for the area.
    IProviderDataSet &ds = GetDomainCDS(North.get());
    int rows = 0;
    for (; !ds.Eof(); ds.Next())
        ++rows;
    ds.Close();
    EXPECT_EQ(rows, 6);
}

TEST_F(DomainServer, ObjectSubAreaListSavesTheConnectionsOfItsOwner)
{
    Load();
    TDomain *chat = List->FindDomain("nchat");
    // The connections are stored under the owner's key and the class name given here; the queries
    // below look for the same "domain" and "nchat".
    TObjectSubAreaList subs(chat, "domain");
    subs.Entries().Add(North->GetSubArea(1));
    subs.SaveAll2DB(true);
    EXPECT_EQ(Cell("SELECT count(*) FROM subarea_object WHERE object_class_name = 'domain' AND object_name = "
                   "'nchat' AND subarea_name = 'north_team2'"),
              "1");
    EXPECT_TRUE(subs.Entries().IsSaved());
    ASSERT_EQ(Session.Logged.size(), 1);
    // Saving again without a change must not add an entry to the log: it goes by the state of the
    // entries and not by the call.
    subs.SaveAll2DB(true);
    EXPECT_EQ(Session.Logged.size(), 1) << "nothing changed, nothing logged";
    // Removing is not final until the save, which deletes the row on the server and then drops the
    // entry, leaving the count at 0.
    subs.Entries().Remove(North->GetSubArea(1));
    subs.SaveAll2DB(true);
    EXPECT_EQ(subs.Entries().Count(), 0);
    EXPECT_EQ(Cell("SELECT count(*) FROM subarea_object WHERE object_class_name = 'domain' AND object_name = "
                   "'nchat'"),
              "0");
}

} // namespace
