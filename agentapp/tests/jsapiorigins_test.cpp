// The script-API settings against the test server: the origin rule, loading the system's and an area's
// settings (defaults where nothing is stored), what each kind of change sends, origins with "~" and a
// trailing "\" read back whole, an emptied list, and a refused save that leaves server and memory as
// they were.
#include "agentapp/jsapiorigins.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

// Checks the settings object against a real test database: a setter changes memory, SaveToDB sends
// calls, and the outcome is read both from the tables and through a second load. The rule test
// needs no server. The other tests share a fixture that stores two origins and one parameter row
// under the empty area name, which stands for the whole system, and nothing for the area North.
// Tests must load before they edit, and clear the recorded calls after loading, so that what is
// counted comes from the save alone.
TEST(JsApiOriginRule, TheSchemeInAnyCase)
{
    const struct
    {
        const char *Text;
        bool Ok;
    } cases[] = {{"https://crm.example.com", true}, {"HTTPS://CRM.EXAMPLE.COM", true}, {"Http://x", true},
                 {"ftp://files.example.com", false}, {"crm.example.com", false},       {"https:/x", false}};
    for (const auto &c : cases) {
        QString err;
        EXPECT_EQ(TJSAPIOrigins::ValidOrigin(QString::fromUtf8(c.Text), err), c.Ok) << c.Text;
        // The error text must be empty exactly when the origin is accepted, so a caller may test
        // either the result or the text. "https:/x" fails because it has only one slash after the
        // colon.
        EXPECT_EQ(err.isEmpty(), c.Ok) << c.Text;
        if (!c.Ok) {
            EXPECT_EQ(err, QStringLiteral("Origin must begin with \"http://\" or \"https://\""));
        }
    }
}

namespace {

class JsApiSettings : public ::testing::Test
{
protected:
    // A fatal assertion here ends SetUp and keeps the test body from running, so the tests may
    // rely on a ready bed and on North being set.
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_integration"))) << Bed.Error().toStdString();
        North = Bed.AddArea(QStringLiteral("nor"), QStringLiteral("North"));
        Bed.SetRight(QStringLiteral("jsApi"), QStringLiteral("modify"));
        // Position decides the order in which origins are read: 0 for a.example.com and 1 for
        // b.example.com. The tests address items by that order.
        Bed.Exec(QStringLiteral("INSERT INTO jsapi_origin (orgarea_name, position, allowed_origin) VALUES "
                                "('', 0, 'https://a.example.com'), ('', 1, 'https://b.example.com')"));
        Bed.Exec(QStringLiteral("INSERT INTO jsapi_orgarea_param VALUES ('', 1, 'https://a.example.com/api.js')"));
    }
    // Runs after each test of the fixture, so a badly formed call fails a test even if its own
    // expectations hold.
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // A null Area loads the system's settings. The unique_ptr takes over the object that Create
    // returns, so each load is an independent copy of what is stored.
    std::unique_ptr<TJSAPIOrigins> Load(TOrgArea *Area)
    {
        return std::unique_ptr<TJSAPIOrigins>(TOrigins::Create<TJSAPIOrigins>(Area, nullptr));
    }
    static QStringList Texts(const TJSAPIOrigins &O)
    {
        QStringList texts;
        for (int i = 0; i < O.Count(); ++i)
            texts << O.GetItem(i)->Value();
        return texts;
    }
    // The default argument is a null string, which COALESCE turns into the empty area name, so
    // Stored() without an argument reads the system's origins.
    QStringList Stored(const QString &Area = QString())
    {
        return Bed.Column(QStringLiteral("SELECT allowed_origin FROM jsapi_origin WHERE orgarea_name = COALESCE(:a, '') ORDER BY "
                                         "position"),
                          {{QStringLiteral("a"), Area}});
    }

    TAgentAppBed Bed;
    TOrgArea *North = nullptr;
};

} // namespace

TEST_F(JsApiSettings, TheSystemsSettingsAndAnAreaWithNothingStored)
{
    auto system = Load(nullptr);
    EXPECT_EQ(Texts(*system), (QStringList{QStringLiteral("https://a.example.com"), QStringLiteral("https://b.example.com")}));
    EXPECT_TRUE(system->AcceptNoOriginHeader());
    EXPECT_EQ(system->ScriptUrl(), QStringLiteral("https://a.example.com/api.js"));
    EXPECT_TRUE(system->IsSaved());

    // North has no rows of its own. It gets defaults and not the system's values: no origins, the
    // flag off and no address, and it still counts as saved.
    auto north = Load(North);
    EXPECT_EQ(north->Count(), 0);
    EXPECT_FALSE(north->AcceptNoOriginHeader());
    EXPECT_EQ(north->ScriptUrl(), QString());
    EXPECT_TRUE(north->IsSaved());
}

// The cases run in table order on one database and each builds on what the one before stored, so
// moving or adding a case changes the expected lists after it. An added origin goes to the front:
// c.example.com comes before a and b.
TEST_F(JsApiSettings, WhatEachChangeSends)
{
    const struct
    {
        const char *Name;
        std::function<void(TJSAPIOrigins &)> Change;
        QStringList Calls;
        QStringList StoredAfter;
    } cases[] = {
        {"the address alone",
         [](TJSAPIOrigins &o) { o.SetScriptUrl(QStringLiteral("https://a.example.com/v2.js")); },
         {QStringLiteral("JSApiChangeOrgAreaParam3")},
         {QStringLiteral("https://a.example.com"), QStringLiteral("https://b.example.com")}},
        {"an origin alone", [](TJSAPIOrigins &o) { o.AddOrigin(QStringLiteral("https://c.example.com")); },
         {QStringLiteral("JSApiChangeAllowedOrigin2")},
         {QStringLiteral("https://c.example.com"), QStringLiteral("https://a.example.com"),
          QStringLiteral("https://b.example.com")}},
        {"escaped texts",
         [](TJSAPIOrigins &o) {
             // Item 0 is c.example.com, which the case before put in front. Item 1 is
             // a.example.com, and b.example.com stays untouched at the end.
             o.GetItem(0)->SetValue(QStringLiteral("https://c.example.com/a~b"));
             o.GetItem(1)->SetValue(QStringLiteral("https://a.example.com\\"));
         },
         {QStringLiteral("JSApiChangeAllowedOrigin2")},
         {QStringLiteral("https://c.example.com/a~b"), QStringLiteral("https://a.example.com\\"),
          QStringLiteral("https://b.example.com")}},
        {"every origin deleted and the flag",
         [](TJSAPIOrigins &o) {
             // Deleted items must keep their place in the list until the save. If marking one
             // removed it, the rising index would skip its neighbour.
             for (int i = 0; i < o.Count(); ++i)
                 o.GetItem(i)->SetDeleted();
             o.SetAcceptNoOriginHeader(false);
         },
         {QStringLiteral("JSApiChangeAllowedOrigin2"), QStringLiteral("JSApiChangeOrgAreaParam3")},
         {}},
    };
    for (const auto &c : cases) {
        auto system = Load(nullptr);
        // Cleared after loading, so that the calls compared below are those of the save and not of
        // the read.
        Bed.ClearCalls();
        c.Change(*system);
        system->SaveToDB();
        EXPECT_EQ(Bed.Calls(), c.Calls) << c.Name;
        EXPECT_EQ(Stored(), c.StoredAfter) << c.Name;
        EXPECT_TRUE(system->IsSaved()) << c.Name;
        // A second object loaded from the server shows that the texts survive the round trip,
        // which the edited object in memory could not prove.
        EXPECT_EQ(Texts(*Load(nullptr)), c.StoredAfter) << c.Name << ": read back";
    }
    // The flag 0 comes from the last case and the address from the first. Changing the flag alone
    // has therefore sent the current address along and not emptied it.
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT accept_no_origin_header || script_url FROM jsapi_orgarea_param")),
              QStringLiteral("0https://a.example.com/v2.js"));
    // Saving the system's settings must not write origins under any area's name.
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT count(*) FROM jsapi_origin WHERE orgarea_name <> ''")), 0);
}

TEST_F(JsApiSettings, ARefusedSaveLeavesServerAndMemoryAsTheyWere)
{
    auto system = Load(nullptr);
    system->AddOrigin(QStringLiteral("https://c.example.com"));
    system->SetScriptUrl(QStringLiteral("https://c.example.com/api.js"));
    // The right is lowered only after loading and editing, so the refusal can come from nowhere
    // but the save.
    Bed.SetRight(QStringLiteral("jsApi"), QStringLiteral("view"));
    EXPECT_THROW(system->SaveToDB(), ERQDatabaseException);
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("https://a.example.com"), QStringLiteral("https://b.example.com")}));
    // Item 0 is the origin added above. It must still be new after the refusal, or the next save
    // would not send it.
    EXPECT_TRUE(system->GetItem(0)->IsNew());
    EXPECT_TRUE(system->IsChanged());

    // The same object is saved again with no further edit. The pending origin and address go
    // through, and the two stored origins become three.
    Bed.SetRight(QStringLiteral("jsApi"), QStringLiteral("modify"));
    system->SaveToDB();
    EXPECT_EQ(Stored().size(), 3);
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT script_url FROM jsapi_orgarea_param")),
              QStringLiteral("https://c.example.com/api.js"));
}
