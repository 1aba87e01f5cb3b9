// Provisioning a customer area from a template against the test server's numbered steps: a start that
// completes, starts refused before any step, a step stopped by a value another area has and its retry,
// the log read back, and the record's own rules.
#include "provision.h"
#include "telephonybed_helper.h"

#include "base/exceptions.h"
#include "model/orgarea.h"
#include "shell/core/phonesyntax.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs whole provisioning starts through TProvision against the bed's database and then checks
// both sides: the record's own state and the rows the steps left behind. googletest builds a new
// fixture for each test, so Bed starts fresh and queries without a WHERE clause can rely on what
// the running test wrote. The record tests further down use plain TEST and need no server.
class ProvisionServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // bed that did not come up.
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        Bed.SetRight(QStringLiteral("orgArea"), QStringLiteral("own"));
    }
    // A new record of the east template with its texts and numbers.
    std::unique_ptr<TProvision> Record(const QString &Description, const QString &UrlName,
                                       const QStringList &Numbers, TOrgArea *Template = nullptr)
    {
        // A null Template means the bed's east area, so a caller cannot use this helper to build a
        // record without a template.
        auto p = std::make_unique<TProvision>(Template ? Template : Bed.East());
        p->SetDescription(Description);
        p->SetCompanyUrlName(UrlName);
        // Domain and customer id both follow from UrlName: "nordicfoods" gives
        // "nordicfoods.example.com" and "nordicfoods". Two records with the same UrlName therefore
        // share all three values.
        p->SetCompanyDomain(UrlName + QStringLiteral(".example.com"));
        p->SetSwitchCustomerId(UrlName);
        for (int i = 0; i < Numbers.size(); ++i)
            p->SetAccessNum(i, Numbers.at(i));
        return p;
    }
    TTelephonyBed Bed;
};

TEST_F(ProvisionServer, AStartThatCompletes)
{
    auto p = Record(QStringLiteral("Nordic Foods"), QStringLiteral("nordicfoods"),
                    {QStringLiteral("4687100100"), QStringLiteral("4687100101")});
    // -1 stands for no step completed, which keeps an untouched record apart from one that stopped
    // after an early step.
    EXPECT_EQ(p->CompletedStep(), -1);
    ASSERT_NO_THROW(p->SaveToDB());
    // The test never sets this name; the record has it after the save, here equal to the company
    // name in URLs.
    EXPECT_EQ(p->DBName(), QStringLiteral("nordicfoods"));
    EXPECT_TRUE(p->Complete());
    EXPECT_TRUE(p->IsSaved());
    EXPECT_EQ(p->CompletedStep(), 5);
    EXPECT_TRUE(p->LastErrorMessage().isEmpty());
    EXPECT_EQ(Bed.Value("SELECT gui_description FROM orgarea WHERE orgarea_name = 'nordicfoods'"),
              QStringLiteral("Nordic Foods"));
    EXPECT_EQ(Bed.Column("SELECT entrance_desc FROM entrance WHERE orgarea_name = 'nordicfoods' ORDER BY 1"),
              (QStringList{"4687100100", "4687100101"}));
    // The numbers are stored as one text joined with "~". The query names no area, so it has to
    // run while this start's row is the only one in the log, before the second record is saved.
    EXPECT_EQ(Bed.Value("SELECT entrance_list || '|' || work_place_id FROM tenant_provision"),
              QStringLiteral("4687100100~4687100101|wp1"));
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM appsrv_user_area WHERE agent_name = 'admin' AND orgarea_name = "
                        "'nordicfoods'"),
              1);
    EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(u'\n').toStdString();

    // A second company of the same name in URLs gets a short name of its own.
    auto second = Record(QStringLiteral("Nordic Foods Two"), QStringLiteral("nordicfoods"), {});
    // A start that stops inside a step does not throw. The caller has to ask Complete() and
    // CompletedStep() to learn that it is unfinished.
    EXPECT_NO_THROW(second->SaveToDB());
    // "nordicfoods" is taken by the first record, so the new area gets the same name with a 2
    // behind it.
    EXPECT_EQ(second->DBName(), QStringLiteral("nordicfoods2"));
    EXPECT_FALSE(second->Complete()); // its company name in URLs is the first one's
    EXPECT_EQ(second->CompletedStep(), 1);
}

TEST_F(ProvisionServer, AStartRefusedBeforeAnyStep)
{
    // This area exists only as a local object with no row inserted for it, so the server is handed
    // a template name it cannot find.
    TOrgArea gone(QStringLiteral("gone"), QStringLiteral("gone"));
    struct Case
    {
        const char *Description;
        // Null falls back to the east template in Record(), so the second case differs by its
        // description "East" and not by a missing template.
        TOrgArea *Template;
        int Code;
    } cases[] = {{"Baltic Tools", &gone, 2}, {"East", nullptr, 3}};
    for (const Case &c : cases) {
        auto p = Record(QString::fromLatin1(c.Description), QStringLiteral("baltictools"), {QStringLiteral("4687100300")},
                        c.Template);
        // Caught by hand because the exception's code, procedure names and parameter text are
        // checked as well; ADD_FAILURE covers the case that nothing is thrown.
        try {
            p->SaveToDB(false);
            ADD_FAILURE() << c.Description << ": no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Description;
            EXPECT_EQ(e.SPName(), QStringLiteral("ATenantAddFromTemplate"));
            EXPECT_EQ(e.ProcedureName(), QStringLiteral("AddToDB"));
            const QString params = e.ParamText();
            // Entries ending in "=" check only that the parameter is listed, while those with a
            // value, such as "work_place_id=wp1", check the value too.
            for (const char *name : {"active_user=admin", "orgarea_gui_description=", "pellor_url_company_name=baltictools",
                                     "company_domain=", "switch_customer_id=", "entrance_list=4687100300",
                                     "template_orgarea_name=", "work_place_id=wp1"})
                EXPECT_TRUE(params.contains(QString::fromLatin1(name))) << params.toStdString();
            // An empty name in the middle of the list would show up as "orgarea_name=,". The same
            // text would also match an empty template_orgarea_name.
            EXPECT_FALSE(params.contains(QStringLiteral("orgarea_name=,"))) << params.toStdString();
        }
        // A refusal before the first step leaves the record as it was before the save: still new,
        // with no step completed.
        EXPECT_TRUE(p->IsNew()) << c.Description;
        EXPECT_EQ(p->CompletedStep(), -1) << c.Description;
        EXPECT_FALSE(p->Complete());
    }
    // Checked after both cases, so neither refusal may have left a log row or an area behind.
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM tenant_provision"), 0);
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM orgarea WHERE orgarea_name = 'baltictools'"), 0);
}

TEST_F(ProvisionServer, AStepStoppedByATakenNumberAndItsRetry)
{
    // The number belongs to west and its entrance is closed, which shows that a closed entrance
    // still keeps its number from other areas.
    Bed.Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status) VALUES ('4687100200', 'west', 'closed')");
    auto p = Record(QStringLiteral("Alpine Wear"), QStringLiteral("alpinewear"), {QStringLiteral("4687100200")});
    EXPECT_NO_THROW(p->SaveToDB());
    EXPECT_TRUE(p->IsSaved());
    EXPECT_FALSE(p->Complete());
    // The area got its name in the steps before the stop, and the record keeps it for the retry.
    EXPECT_EQ(p->DBName(), QStringLiteral("alpinewear"));
    EXPECT_EQ(p->CompletedStep(), 2); // the server stopped in step 3
    EXPECT_EQ(p->LastErrorMessage(),
              QStringLiteral("Step 3: the access number \"4687100200\" belongs to another organisation area"));
    // The log holds the numbers as they were asked for, although the step that assigns them did
    // not finish.
    EXPECT_EQ(Bed.Value("SELECT entrance_list FROM tenant_provision WHERE orgarea_name = 'alpinewear'"),
              QStringLiteral("4687100200"));
    // Work of the completed steps stays in place after the stop; nothing is rolled back.
    EXPECT_EQ(Bed.Value("SELECT pellor_url_company_name FROM orgarea_property WHERE orgarea_name = 'alpinewear'"),
              QStringLiteral("alpinewear"));

    // The number freed: the retry goes on from step 3 and completes.
    Bed.Exec("DELETE FROM entrance WHERE entrance_desc = '4687100200'");
    // The stopped start left the record saved, so it is marked as changed before it is sent again.
    p->SetChanged();
    EXPECT_NO_THROW(p->SaveToDB());
    EXPECT_TRUE(p->Complete());
    EXPECT_EQ(p->CompletedStep(), 5);
    // A retry that succeeds also clears the message of the earlier stop.
    EXPECT_TRUE(p->LastErrorMessage().isEmpty());
    EXPECT_EQ(Bed.Value("SELECT orgarea_name FROM entrance WHERE entrance_desc = '4687100200'"),
              QStringLiteral("alpinewear"));
    // The pattern would also count a suffixed name such as "alpinewear2", so a count of 1 shows
    // that the retry continued with the existing area instead of adding another.
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM orgarea WHERE orgarea_name GLOB 'alpinewear*'"), 1);
    EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(u'\n').toStdString();
}

TEST_F(ProvisionServer, TheLogReadBack)
{
    // Three rows, of which two are expected back: "other" carries the active_user "someone", while
    // the bed's calls run as admin. The template "hidden" of the second row has no area inserted
    // here.
    Bed.Exec("INSERT INTO tenant_provision (orgarea_name, orgarea_gui_description, pellor_url_company_name, "
             "company_domain, switch_customer_id, entrance_list, template_orgarea_name, active_user, completed_step, "
             "complete, last_attempt, last_error_message) VALUES "
             "('done', 'Done Ltd', 'done', 'done.example.com', 'done', '4687100400~4687100401', 'east', 'admin', 5, 1, "
             "'20261201 08:30:00', ''), "
             "('half', 'Half Ltd', 'half', '', '', '4687100500', 'hidden', 'admin', 2, 0, '20261202 09:00:00', "
             "'Step 3: taken'), "
             "('other', 'Other Ltd', 'other', '', '', '', 'east', 'someone', 5, 1, '', '')");
    auto list = std::make_unique<TProvisionList>();
    list->LoadFromDB();
    ASSERT_EQ(list->Count(), 2);
    TProvision *done = list->GetItem(0);
    EXPECT_EQ(done->DBName(), QStringLiteral("done"));
    EXPECT_EQ(done->GuiName(), QStringLiteral("Done Ltd"));
    // The pointers are compared: a known template is the shared area object itself, which is why
    // the record does not own it.
    EXPECT_EQ(done->Template(), Bed.East());
    EXPECT_FALSE(done->OwnsTemplate());
    EXPECT_TRUE(done->Complete());
    EXPECT_TRUE(done->IsSaved());
    EXPECT_EQ(done->AccessNumbers(), (QStringList{"4687100400", "4687100401"}));
    EXPECT_EQ(done->LastAttempt(), DBStrToDateTime(QStringLiteral("20261201 08:30:00")));
    TProvision *half = list->GetItem(1);
    ASSERT_TRUE(half->Template());
    // With no known area for "hidden", the record makes one up, uses the name as its description
    // too, and owns it.
    EXPECT_TRUE(half->OwnsTemplate());
    EXPECT_EQ(half->Template()->DBName(), QStringLiteral("hidden"));
    EXPECT_EQ(half->Template()->GuiName(), QStringLiteral("hidden"));
    EXPECT_FALSE(half->Complete());
    EXPECT_EQ(half->CompletedStep(), 2);
    EXPECT_EQ(half->LastErrorMessage(), QStringLiteral("Step 3: taken"));
    // Read again: the records before go (their made-up templates with them).
    list->LoadFromDB();
    // Still 2 and not 4, because loading replaces the contents of the list instead of adding to
    // them.
    EXPECT_EQ(list->Count(), 2);
}

// The demo log: a complete record and a failed one, their texts as the editor's rules take them.
TEST_F(ProvisionServer, TheDemoLog)
{
    QString error;
    ASSERT_TRUE(Bed.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("demo_provisioning.json")), &error))
        << error.toStdString();
    TProvisionList list;
    list.LoadFromDB();
    ASSERT_EQ(list.Count(), 2);
    // Looked up by name, so the order of the demo rows does not matter.
    auto *done = list.GetItem(list.IndexOfDBName(QStringLiteral("fjordfish")));
    auto *failed = list.GetItem(list.IndexOfDBName(QStringLiteral("viennawear")));
    ASSERT_TRUE(done && failed);
    EXPECT_TRUE(done->Complete());
    EXPECT_FALSE(failed->Complete());
    EXPECT_EQ(failed->CompletedStep(), 2);
    for (int i = 0; i < list.Count(); ++i) {
        const TProvision *p = list.GetItem(i);
        // ValidDomain refuses an empty text, so each demo record needs a domain, unlike the "half"
        // row of the test above.
        EXPECT_TRUE(TProvision::ValidDomain(p->CompanyDomain())) << p->CompanyDomain().toStdString();
        for (const QString &n : p->AccessNumbers())
            EXPECT_TRUE(IsCanonicalPhoneNumber(n)) << n.toStdString();
        EXPECT_GT(p->LastAttempt(), 0);
    }
    // The failed one retried: its number is free by now.
    failed->SetChanged();
    EXPECT_NO_THROW(failed->SaveToDB());
    EXPECT_TRUE(failed->Complete());
}

TEST(ProvisionRecord, TheTemplateOnlyWhileNew)
{
    // The record holds plain pointers to these areas, so they are declared first and outlive it.
    TOrgArea east(QStringLiteral("east"), QStringLiteral("East"));
    TOrgArea west(QStringLiteral("west"), QStringLiteral("West"));
    TProvision p(&east);
    p.SetTemplate(&west);
    EXPECT_EQ(p.Template(), &west);
    p.SetSaved();
    try {
        p.SetTemplate(&east);
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Org. area cannot be changed once set."));
    }
    // The refused call must leave the earlier template in place, not just throw.
    EXPECT_EQ(p.Template(), &west);
    // A text set to what it is leaves the record saved; another marks it.
    p.SetCompanyDomain(QString());
    // The domain was never set, so the empty text equals the present value and does not count as a
    // change.
    EXPECT_TRUE(p.IsSaved());
    p.SetCompanyDomain(QStringLiteral("west.example.com"));
    EXPECT_TRUE(p.IsChanged());
}

TEST(ProvisionRecord, AccessNumbers)
{
    TProvision p;
    // Setting index 1 first lengthens the list and leaves an empty text at index 0.
    p.SetAccessNum(1, QStringLiteral("4687100601"));
    EXPECT_EQ(p.AccessNumbers(), (QStringList{"", "4687100601"}));
    // Reading past the end gives an empty text, so a caller need not check the length.
    EXPECT_EQ(p.GetAccessNum(5), QString());
    p.SetAccessNum(0, QStringLiteral("4687100600"));
    EXPECT_EQ(p.AccessNumbersText(), QStringLiteral("4687100600~4687100601"));
    p.SetAccessNum(1, QString());
    // Emptying the last number leaves no trailing "~" in the text.
    EXPECT_EQ(p.AccessNumbersText(), QStringLiteral("4687100600"));
    p.SetAccessNum(0, QString());
    // Once both are emptied the list itself is empty, not a list of two empty texts.
    EXPECT_TRUE(p.AccessNumbers().isEmpty());
    EXPECT_TRUE(p.IsNew()); // numbers make no change mark
}

TEST(ProvisionRecord, Domains)
{
    // Marks the length limit of one label: 65 letters pass, and one more, 66, is refused.
    const QString label65(65, QLatin1Char('a'));
    // A single label is enough, and hyphens may stand only inside a label. A leading, doubled or
    // trailing dot makes an empty label and is refused, as are an underscore and a letter outside
    // ASCII.
    struct Case
    {
        QString Text;
        bool Valid;
    } cases[] = {
        {QStringLiteral("example.com"), true},      {QStringLiteral("a-b.c0.Example"), true},
        {QStringLiteral("localhost"), true},        {label65 + QStringLiteral(".com"), true},
        {label65 + QStringLiteral("a.com"), false}, {QStringLiteral("-example.com"), false},
        {QStringLiteral("example-.com"), false},    {QStringLiteral("example..com"), false},
        {QStringLiteral(".example.com"), false},    {QStringLiteral("example.com."), false},
        {QString(), false},                         {QStringLiteral("exa_mple.com"), false},
        {QStringLiteral("exämple.com"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TProvision::ValidDomain(c.Text), c.Valid) << c.Text.toStdString();
}

} // namespace
