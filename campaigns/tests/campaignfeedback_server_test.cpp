// A campaign's feedbacks, treatments and reasons against the test server: the treatment choices of every
// kind of feedback, the two treatment rows of one feedback, texts outside their tables, what a treatment
// without action sends, reasons of feedbacks the server does not list, and the direct change of a reason
// through the application server.
#include "campaignbed_helper.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "campaigns/campaignfeedback.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the client's feedback, treatment and reason lists against rows that a test first writes
// into the test server with SQL through Bed. A list is built after those rows are written and
// shows the server's state at that moment. Changes made in the client go back as batch calls or as
// a direct call, and SQL then reads the tables to see what arrived. Every test has its own fixture
// object, so its own Bed. A Bed that is not ready stops the test before its body, and a malformed
// call noted by Bed fails the test at the end.
class CampaignFeedback : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString(); }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // Goes through Bed.Load again on every call, so a test that works on one campaign throughout
    // keeps the reference it got first. The result of FindCampaign is dereferenced as it comes:
    // Key has to name a campaign of Bed.North().
    TCampaign &Campaign(const QString &Key) { return *Bed.Load(Bed.North()).FindCampaign(Key); }
    static QStringList Choices(const TCampFeedback &F)
    {
        // The texts keep the order of the feedback's choices, so a comparison with an expected
        // list checks the order too. The choice without a text appears as an empty string and
        // counts as an entry.
        QStringList out;
        for (TRQObject *c : F.Choices())
            out << c->GuiName();
        return out;
    }
    // The entry of a feedback for the general treatment or the personal records' one.
    static TCampFeedback *Entry(const TCampFeedbackList &List, const QString &Name, bool General)
    {
        // A name alone does not identify an entry, because a feedback with two treatment rows
        // stands in the list twice. "busy" with General true and "busy" with General false are two
        // different objects. A null result means that the pair is not in the list.
        for (TRQObject *o : List)
            if (auto *f = static_cast<TCampFeedback *>(o); f->DBName() == Name && f->General() == General)
                return f;
        return nullptr;
    }

    TCampaignBed Bed;
};

// The window's part: the reasons go with the list.
struct TReasonsFreed
{
    TCampaignReasonList &List;
    // Holds a reference to the list and deletes the entries through it, so it has to be declared
    // after the list: locals are destroyed in reverse order, and the list must still exist here. A
    // reason that a test creates without putting it into the list is not reached and needs its own
    // delete.
    ~TReasonsFreed()
    {
        for (TRQObject *o : List)
            delete o;
    }
};

TEST_F(CampaignFeedback, ChoicesByCapabilityAndCampaign)
{
    struct TCase
    {
        const char *Campaign;
        const char *Feedback;
        bool General;
        QStringList Choices;
    };
    const QStringList all{"", "Close", "Pause", "Change priority", "Prebook agent", "Delay", "Interval delay"};
    const QStringList noPrebook{"", "Close", "Pause", "Change priority", "Delay", "Interval delay"};
    const TCase cases[] = {
        // Can close and is not rule based: "Close" alone.
        {"northSales", "callRefusal", true, {"Close"}},
        // Rule based and can close: the empty choice first, then "Close".
        {"northSales", "ruleFaxOrModemTone", true, {"", "Close"}},
        {"northSales", "ruleTotalFeedbacks", true, {"", "Close", "Pause"}},
        // "Prebook agent" only in a dialler campaign, and only for general or rule feedbacks.
        {"norDial", "ruleNoAnswer", true, all},
        {"northSales", "ruleNoAnswer", true, noPrebook},
        {"norDial", "noAnswer", true, {"", "Pause", "Change priority", "Prebook agent", "Delay", "Interval delay"}},
        {"norDial", "noAnswer", false, {"", "Pause", "Change priority", "Delay", "Interval delay"}},
        {"northSales", "noAnswer", true, {"", "Pause", "Change priority", "Delay", "Interval delay"}},
        {"northSales", "numberChanged", true, {"", "Pause"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Campaign) + " " + c.Feedback);
        // With nullptr in place of a batch the constructor loads the list itself, and the entries
        // can be looked up on the next line.
        TCampFeedbackList list(&Campaign(QString::fromLatin1(c.Campaign)), nullptr);
        TCampFeedback *f = Entry(list, QString::fromLatin1(c.Feedback), c.General);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Choices(*f), c.Choices);
        // Follows from the number of choices, the empty one included: callRefusal offers "Close"
        // alone, which is 1 and gives true, while numberChanged offers the empty choice and
        // "Pause", which is 2 and gives false.
        EXPECT_EQ(f->SingleChoice, c.Choices.size() < 2);
        EXPECT_TRUE(f->IsSaved());
    }
}

TEST_F(CampaignFeedback, TwoTreatmentRowsGiveTwoEntriesTheLaterFirst)
{
    // The two updates make the rows of "busy" differ in their action, a pause for the personal
    // records and a delay from 10 to 30 for the general treatment. Without that the checks below
    // could not tell which row filled which entry.
    Bed.Exec("UPDATE campaign_treatment SET outbound_record_status = 'paused' WHERE campaign_name = 'northSales' "
             "AND feedback = 'busy' AND general_treatment = 0");
    Bed.Exec("UPDATE campaign_treatment SET delay_min = 10, delay_max = 30 WHERE campaign_name = 'northSales' "
             "AND feedback = 'busy' AND general_treatment = 1");
    TCampFeedbackList list(&Campaign(QStringLiteral("northSales")), nullptr);
    TCampFeedback *general = Entry(list, QStringLiteral("busy"), true);
    TCampFeedback *personal = Entry(list, QStringLiteral("busy"), false);
    ASSERT_TRUE(general && personal);
    // The server sends the general row first: the personal records' row fills the copy before it.
    EXPECT_EQ(list.IndexOfObject(personal) + 1, list.IndexOfObject(general));
    EXPECT_EQ(general->GetTreatment()->GuiName(), QStringLiteral("Interval delay"));
    EXPECT_FALSE(personal->GetTreatment()->General());
    EXPECT_EQ(personal->GetTreatment()->RecordStatus(), int(TCampTreatment::rsPaused));
    EXPECT_EQ(personal->GetTreatment()->GuiName(), QStringLiteral("Pause"));
    EXPECT_EQ(personal->DisplayText(), QStringLiteral("Busy"));
    // Every kind once, and the personal records' entries of the kinds that have them.
    EXPECT_EQ(list.Count(), 23 + 4);
}

TEST_F(CampaignFeedback, TextsOutsideTheirTables)
{
    struct TCase
    {
        const char *Status;
        const char *Selection;
        int WantStatus;
        int WantSelection;
        const char *Logged; // the substitution's line (the column's position in the result)
    };
    // The wanted numbers are positions: open 0, paused 1, closed 2 for the status, and next 0,
    // repeat 1, lock 2 for the selection. " paused " and " repeat" are found in spite of their
    // blanks, so blanks alone log nothing. "xyz" and "sometimes" match no entry, become the entry
    // at position 0 and leave a line in the log.
    const TCase cases[] = {{" paused ", "lock", 1, 2, nullptr},
                           {"xyz", " repeat", 0, 1, "Unknown 7 value xyz substituted to open."},
                           {"closed", "sometimes", 2, 0, "Unknown 8 value sometimes substituted to next."}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Status);
        // Has to exist before the list is built, because the substitution is logged while the rows
        // are read. A new capture in each round keeps the line of one case from satisfying, or
        // failing, the next.
        TModelLogCapture log;
        Bed.Exec("UPDATE campaign_treatment SET outbound_record_status = :s, number_selection = :n WHERE "
                 "campaign_name = 'northSales' AND feedback = 'noAnswer' AND general_treatment = 1",
                 {{"s", QString::fromLatin1(c.Status)}, {"n", QString::fromLatin1(c.Selection)}});
        TCampFeedbackList list(&Campaign(QStringLiteral("northSales")), nullptr);
        TCampTreatment *t = Entry(list, QStringLiteral("noAnswer"), true)->GetTreatment();
        EXPECT_EQ(t->RecordStatus(), c.WantStatus);
        EXPECT_EQ(t->NumberSelection(), c.WantSelection);
        // A substituted text does not mark the treatment as changed. Otherwise a mere load would
        // make it a candidate for sending, since a save picks the treatments that are not saved.
        EXPECT_TRUE(t->IsSaved());
        if (c.Logged)
            EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.Logged))) << log.Text().toStdString();
        else
            EXPECT_FALSE(log.Text().contains(QStringLiteral("substituted"))) << log.Text().toStdString();
    }
}

TEST_F(CampaignFeedback, TreatmentSavesAndOneWithoutActionSendsThresholdZero)
{
    TCampaign &sales = Campaign(QStringLiteral("northSales"));
    {
        TCampFeedbackList list(&sales, nullptr);
        TCampTreatment *rule = Entry(list, QStringLiteral("ruleBusy"), true)->GetTreatment();
        // A threshold alone is no action. The treatment counts as changed and is sent, but with
        // threshold 0, and after the call the object itself holds 0 too, so that client and server
        // agree.
        rule->SetRuleThreshold(3);
        EXPECT_FALSE(rule->HasAction());
        TCampTreatment *busy = Entry(list, QStringLiteral("busy"), false)->GetTreatment();
        busy->SetDelayMin(5);
        busy->SetDelayMax(20);
        busy->SetPrioDelta(12); // clamped
        busy->SetNumberSelection(TCampTreatment::nsRepeat);
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        // Of the whole list just the two treatments changed above go into the batch, the rule's
        // and the personal records' one of "busy". A count above 2 would mean that loading or
        // setting had marked further entries.
        for (TRQObject *o : list)
            if (!static_cast<TCampFeedback *>(o)->GetTreatment()->IsSaved())
                o->BatchMod(batch.get());
        ASSERT_EQ(batch->Count(), 2);
        EXPECT_EQ(batch->Execute(bmBundle, false), 0);
        EXPECT_TRUE(rule->IsSaved());
        EXPECT_EQ(rule->RuleThreshold(), 0);
    }
    EXPECT_EQ(Bed.Value("SELECT rule_threshold FROM campaign_treatment WHERE campaign_name = 'northSales' AND "
                        "feedback = 'ruleBusy'"),
              QStringLiteral("0"));
    // The four columns are joined so that one value compares them together: delays 5 and 20 as
    // set, the priority change cut from 12 to 8, and the selection stored as its text and not as
    // its number.
    EXPECT_EQ(Bed.Value("SELECT delay_min || ' ' || delay_max || ' ' || prio_delta || ' ' || number_selection FROM "
                        "campaign_treatment WHERE campaign_name = 'northSales' AND feedback = 'busy' AND "
                        "general_treatment = 0"),
              QStringLiteral("5 20 8 repeat"));
    // The general treatment of the same feedback is untouched.
    EXPECT_EQ(Bed.Value("SELECT delay_min FROM campaign_treatment WHERE campaign_name = 'northSales' AND feedback = "
                        "'busy' AND general_treatment = 1"),
              QStringLiteral("0"));
}

TEST_F(CampaignFeedback, ReasonsLoadAlsoOfFeedbacksTheServerDoesNotList)
{
    Bed.Exec("INSERT INTO campaign_reason (campaign_name, feedback, reason, gui_description) VALUES "
             "('northSales', 'declined', 'tooExpensive', 'Too expensive'), ('northSales', 'close', 'done', 'Done')");
    // The reason's row stays while its feedback leaves the table of kinds. The reason list then
    // has to provide the feedback "declined" itself, or the reason would have nothing to belong
    // to.
    Bed.Exec("DELETE FROM campaign_feedback_kind WHERE feedback = 'declined'");
    TCampaignReasonList reasons(&Campaign(QStringLiteral("northSales")), nullptr);
    const TReasonsFreed freed{reasons};
    ASSERT_EQ(reasons.Count(), 2);
    QStringList texts;
    for (TRQObject *o : reasons) {
        auto *r = static_cast<TCampaignReason *>(o);
        EXPECT_TRUE(r->IsSaved());
        texts << r->Feedback()->DisplayText() + u'/' + r->DBName() + u'/' + r->GuiName();
    }
    // The entries come with "Close" before "Declined" although the rows were inserted the other
    // way round, so the order is not that of insertion.
    EXPECT_EQ(texts, (QStringList{"Close/done/Done", "Declined/tooExpensive/Too expensive"}));
    EXPECT_NE(reasons.Feedbacks().FindFeedback(QStringLiteral("declined")), nullptr);
}

TEST_F(CampaignFeedback, ReasonsAddChangeDeleteAndTheDirectChange)
{
    Bed.Exec("INSERT INTO campaign_reason (campaign_name, feedback, reason, gui_description) VALUES "
             "('northSales', 'declined', 'tooExpensive', 'Too expensive')");
    TCampaign &sales = Campaign(QStringLiteral("northSales"));
    Bed.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
             "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
    TCampaignReasonList reasons(&sales, nullptr);
    const TReasonsFreed freed{reasons};
    ASSERT_EQ(reasons.Count(), 1);
    TCampaignReason *stored = reasons.GetReason(0);
    // Directly through the application server.
    stored->SetGuiName(QStringLiteral("Price too high"));
    stored->ChangeInDB();
    EXPECT_EQ(Bed.Value("SELECT gui_description FROM campaign_reason WHERE reason = 'tooExpensive'"),
              QStringLiteral("Price too high"));
    // Refused: the method, the operation and the four pairs.
    TCampaignReason gone(reasons.Feedbacks().FindFeedback(QStringLiteral("declined")), QStringLiteral("Gone"),
                         QStringLiteral("neverStored"));
    // This reason lives on the stack and is not part of the list, so the guard above does not
    // delete it. It is tied to the campaign for the length of the call, and the link is taken back
    // before the object goes out of scope.
    gone.SetOwner(&sales);
    try {
        gone.ChangeInDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), QStringLiteral("ACampaignFeedbackReasonChange"));
        EXPECT_NE(e.ErrorCode(), 0);
        for (const char *pair : {"campaign_name", "feedback", "reason", "gui_description"})
            EXPECT_TRUE(e.ParamText().contains(QString::fromLatin1(pair))) << pair;
        EXPECT_TRUE(e.ParamText().contains(QStringLiteral("neverStored")));
    }
    gone.SetOwner(nullptr);
    // The bundle: an add, an add of one that exists (5 is success) and a delete of one that is gone.
    auto *added = new TCampaignReason(reasons.Feedbacks().FindFeedback(QStringLiteral("close")), QStringLiteral("Done"),
                                      QStringLiteral("done"));
    // Both new reasons stay outside the list. The guard therefore does not free them, and the test
    // deletes them at its end, after the batch that works on them has run.
    added->SetOwner(&sales);
    auto *again = new TCampaignReason(reasons.Feedbacks().FindFeedback(QStringLiteral("declined")),
                                      QStringLiteral("Too expensive"), QStringLiteral("tooExpensive"));
    again->SetOwner(&sales);
    // The row goes in again with its first description, after the direct change had altered it. It
    // exists when the batch runs, so the second add meets a row with the same key.
    Bed.Exec("DELETE FROM campaign_reason WHERE reason = 'tooExpensive'");
    Bed.Exec("INSERT INTO campaign_reason (campaign_name, feedback, reason, gui_description) VALUES "
             "('northSales', 'declined', 'tooExpensive', 'Too expensive')");
    stored->SetDeleted();
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    // The order of the calls decides what is left. The add of "tooExpensive" meets the existing
    // row, the delete then removes that row, and "done" alone remains. With the delete first, the
    // add would put the row back and the column would show two reasons.
    added->BatchAdd(batch.get());
    again->BatchAdd(batch.get());
    stored->BatchDel(batch.get());
    batch->Execute(bmBundle, false);
    for (int i = 0; i < batch->Count(); ++i)
        EXPECT_TRUE(batch->GetItem(i)->IsOk()) << batch->GetItem(i)->Name().toStdString();
    EXPECT_EQ(Bed.Column("SELECT reason FROM campaign_reason WHERE campaign_name = 'northSales' ORDER BY reason"),
              QStringList{"done"});
    delete added;
    delete again;
}

TEST_F(CampaignFeedback, CampaignsGetTreatmentsCopiesTakeTheirSourcesDeletesDropThem)
{
    // Names no general_treatment, so both rows of "busy" get -3. The copied campaign must then
    // show the value twice.
    Bed.Exec("UPDATE campaign_treatment SET prio_delta = -3 WHERE campaign_name = 'northSales' AND feedback = 'busy'");
    Bed.Exec("INSERT INTO campaign_reason (campaign_name, feedback, reason, gui_description) VALUES "
             "('northSales', 'declined', 'tooExpensive', 'Too expensive')");
    Bed.Exec("INSERT INTO campaign (campaign_name, orgarea_name, gui_description) VALUES ('norNew', 'nor', 'New')");
    // Inserted after the source's treatments and reasons were changed, since the copy takes them
    // as they are at this moment. The campaign before it names no source and gets the 27 treatment
    // rows, the same number as the 23 + 4 entries of a loaded feedback list.
    Bed.Exec("INSERT INTO campaign (campaign_name, orgarea_name, gui_description, copied_from) VALUES "
             "('norCopy', 'nor', 'Copy', 'northSales')");
    EXPECT_EQ(Bed.Value("SELECT count(*) FROM campaign_treatment WHERE campaign_name = 'norNew'"), QStringLiteral("27"));
    EXPECT_EQ(Bed.Column("SELECT prio_delta FROM campaign_treatment WHERE campaign_name = 'norCopy' AND feedback = 'busy'"),
              (QStringList{"-3", "-3"}));
    EXPECT_EQ(Bed.Value("SELECT count(*) FROM campaign_reason WHERE campaign_name = 'norCopy'"), QStringLiteral("1"));
    Bed.Exec("DELETE FROM campaign WHERE campaign_name = 'norCopy'");
    EXPECT_EQ(Bed.Value("SELECT count(*) FROM campaign_treatment WHERE campaign_name = 'norCopy'"), QStringLiteral("0"));
    EXPECT_EQ(Bed.Value("SELECT count(*) FROM campaign_reason WHERE campaign_name = 'norCopy'"), QStringLiteral("0"));
}

} // namespace
