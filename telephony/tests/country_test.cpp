// Countries from the application server and their special numbers.
#include "country.h"
#include "telephonybed_helper.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Checks that countries and their emergency numbers are read from the application server, and how
// the model classes treat keys and texts. The fixture tests start from a ready bed, let
// TCountryList read in its constructor or through LoadFromDB, and have TearDown confirm that no
// call was malformed. The CountryModel tests build TCountry and TPhoneList directly and need no
// server.
class CountryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString(); }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    TTelephonyBed Bed;
};

TEST_F(CountryTest, ReadsTheCountriesWithTheirOwnNames)
{
    TCountryList countries;
    ASSERT_EQ(countries.Count(), 4);
    struct TCase
    {
        const char *Key;
        const char *Display;
        int Code;
        const char *Trunk;
        bool AreaCodes;
        int Numbers;
    };
    // GB shows empty parentheses because code 44 has no own-language name, as OwnLanguageNames
    // checks below. An empty trunk prefix is a valid value, as for DK and NO.
    const TCase cases[] = {
        {"SE", "SE (Sverige)", 46, "0", true, 2},
        {"DK", "DK (Danmark)", 45, "", false, 2},
        {"NO", "NO (Norge)", 47, "", false, 0},
        {"GB", "GB ()", 44, "0", true, 1},
    };
    for (const TCase &c : cases) {
        TCountry *country = countries.GetCountry(QString::fromLatin1(c.Key));
        ASSERT_NE(country, nullptr) << c.Key;
        EXPECT_EQ(country->DisplayText(), QString::fromLatin1(c.Display));
        EXPECT_EQ(country->CountryCode(), c.Code);
        EXPECT_EQ(country->Value(), QString::fromLatin1(c.Trunk));
        EXPECT_EQ(country->InternationalPrefix(), QStringLiteral("00"));
        EXPECT_EQ(country->UsesAreaCode(), c.AreaCodes) << c.Key;
        EXPECT_EQ(country->PhoneNumbers().Count(), c.Numbers) << c.Key;
        EXPECT_EQ(country->ImageIndex(), -1);
        EXPECT_TRUE(country->IsSaved());
    }
    // Keys are matched with regard to case, so "se" finds nothing.
    EXPECT_EQ(countries.GetCountry(QStringLiteral("se")), nullptr);
    EXPECT_EQ(countries.GetCountry(QStringLiteral("SE"))->PhoneNumbers().GetText(QStringLiteral("\r\n"), true),
              QStringLiteral("112 \u2014 Emergency\r\n11414 \u2014 Police"));
    // Reading again replaces the countries.
    countries.LoadFromDB();
    EXPECT_EQ(countries.Count(), 4);
}

TEST_F(CountryTest, OwnLanguageNames)
{
    const std::pair<int, const char *> names[] = {
        {45, "Danmark"}, {298, "F\u00e6r\u00f8erne"}, {354, "\u00cdsland"}, {90, "T\u00fcrkiye"},
        {387, "Bosna i Hercegovina"}, {44, ""}, {0, ""},
    };
    for (const auto &[code, name] : names)
        EXPECT_EQ(TCountry::OwnLanguageName(code), QString::fromUtf8(name)) << code;
}

TEST_F(CountryTest, AFailedRequestRaisesAndLeavesTheListEmpty)
{
    TCountryList countries;
    ASSERT_EQ(countries.Count(), 4);
    // Injected after the constructor's read, so the first four countries arrive and only the
    // second read fails, with the 7 checked below as its error code.
    Bed.Host().InjectFault(QStringLiteral("ACountrySpecificGetProvider"),
                           TSpFault{7, false, QStringLiteral("Database is down"), 0, 1});
    try {
        countries.LoadFromDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("LoadFromDB"));
        EXPECT_EQ(e.ErrorCode(), 7);
    }
    // The four countries read before are gone as well: a failed read does not fall back to the old
    // contents.
    EXPECT_EQ(countries.Count(), 0);
}

TEST(CountryModel, KeysAndValues)
{
    TCountry c;
    // The key is stored in upper case. "Se" below therefore equals the stored "SE" and leaves the
    // saved state alone.
    c.SetDBName(QStringLiteral("se"));
    EXPECT_EQ(c.DBName(), QStringLiteral("SE"));
    c.SetSaved();
    c.SetDBName(QStringLiteral("Se"));
    EXPECT_TRUE(c.IsSaved()); // the same key upper-cased
    // Unlike most edits in the model, setting the value does not mark the country as changed.
    c.SetValue(QStringLiteral("0"));
    EXPECT_TRUE(c.IsSaved());
    EXPECT_EQ(c.Value(), QStringLiteral("0"));
    EXPECT_EQ(c.DisplayText(), QStringLiteral("SE ()"));
}

TEST(CountryModel, PhoneListText)
{
    TPhoneList list;
    // Numbers and descriptions alternate, so the third field starts a second entry whose
    // description is missing and reads as empty.
    list.SetText(QStringLiteral("112~Emergency~11414"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetByIndex(0)->Number, QStringLiteral("112"));
    EXPECT_EQ(list.GetByIndex(0)->Description, QStringLiteral("Emergency"));
    EXPECT_EQ(list.GetByIndex(1)->Number, QStringLiteral("11414"));
    EXPECT_EQ(list.GetByIndex(1)->Description, QString());
    EXPECT_EQ(list.GetByIndex(2), nullptr);
    EXPECT_EQ(list.GetText(QStringLiteral("\r\n"), true), QStringLiteral("112 \u2014 Emergency\r\n11414"));
    EXPECT_EQ(list.GetText(QStringLiteral(", "), false), QStringLiteral("112, 11414"));
    list.SetText(QString());
    EXPECT_EQ(list.Count(), 0);
    // The empty field after 112 is its description. The "~" at the end leaves an empty number,
    // which adds no entry, so two remain.
    list.SetText(QStringLiteral("112~~114~Police~"));
    EXPECT_EQ(list.GetText(QStringLiteral(";"), true), QStringLiteral("112;114 \u2014 Police"));
}

} // namespace
