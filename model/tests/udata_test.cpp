// Contact-data keys: the fixed-key rules, value lists, display texts and the
// checks of values and texts.
#include "model/udata.h"
#include "model/valueset.h"

#include <gtest/gtest.h>

namespace {

struct TKeyCase
{
    const char *Key;
    int Type;
    int Min;
    int Max;
    bool Permanent;
    bool Optional;
};

class UdataKeyRules : public ::testing::TestWithParam<TKeyCase>
{
};

TEST_P(UdataKeyRules, FirstMatchingRowWins)
{
    const TKeyCase &c = GetParam();
    TUdata u(QString(), QString::fromLatin1(c.Key), QStringLiteral("Text"), true);
    EXPECT_EQ(u.StoredType(), c.Type);
    EXPECT_EQ(u.Minimum(), c.Min);
    EXPECT_EQ(u.Maximum(), c.Max);
    EXPECT_EQ(u.Permanent(), c.Permanent);
    EXPECT_EQ(u.Optional(), c.Optional);
    EXPECT_TRUE(u.Editable());
    EXPECT_FALSE(u.StoreStat());
}

INSTANTIATE_TEST_SUITE_P(Keys, UdataKeyRules,
                         ::testing::Values(TKeyCase{"phoneNumberPointer", udInteger, 1, 3, true, false},
                                           TKeyCase{"phoneNumber2", udPhoneNumber, 0, 80, false, true},
                                           TKeyCase{"PhoneNumber2", udString, 0, 256, false, true},
                                           TKeyCase{"origPhoneNumber", udPhoneNumber, 0, 80, false, true},
                                           TKeyCase{"Ani", udPhoneNumber, 0, 80, false, true},
                                           TKeyCase{"ani", udString, 0, 256, false, true},
                                           TKeyCase{"nrOfCalls", udInteger, 0, 2147483647, false, true},
                                           TKeyCase{"recordId", udInteger, 0, 2147483647, false, true},
                                           TKeyCase{"prio", udInteger, 1, 9, false, false},
                                           TKeyCase{"dynamicDialingAllowed", udBoolean, 1, 256, false, false},
                                           TKeyCase{"phoneNumberLocked", udBoolean, 1, 256, false, false},
                                           TKeyCase{"dateTimeStart", udDateTime, 0, 256, false, true},
                                           TKeyCase{"latestCallConnectedTime", udDateTime, 0, 256, false,
                                                    true},
                                           TKeyCase{"storeTime", udDateTime, 1, 0, false, false},
                                           TKeyCase{"recordStatus", udString, 0, 8, false, true},
                                           TKeyCase{"latestAgentName", udString, 0, 16, false, true},
                                           TKeyCase{"infoSource", udString, 0, 17, false, true},
                                           TKeyCase{"latestFeedback", udString, 0, 30, false, true},
                                           TKeyCase{"customerSpecific7", udString, 0, 256, false, true},
                                           TKeyCase{"comment", udString, 0, 512, false, true},
                                           TKeyCase{"myOwnKey", udString, 0, 256, false, true}));

TEST(Udata, ValueListsAndTheEffectiveType)
{
    TUdata flag(QString(), QStringLiteral("dynamicDialingAllowed"), QStringLiteral("Dialing"), true);
    EXPECT_EQ(flag.GetDataType(), udValueSet);
    flag.SetBoolValue(true);
    EXPECT_EQ(flag.Value(), QStringLiteral("1"));
    EXPECT_TRUE(flag.GetBoolValue());
    flag.SetBoolValue(false);
    EXPECT_EQ(flag.Value(), QStringLiteral("0"));
    EXPECT_FALSE(flag.GetBoolValue());

    TUdata lang(QString(), QStringLiteral("language"), QStringLiteral("Language"), true);
    EXPECT_EQ(lang.GetDataType(), udString);
    EXPECT_TRUE(lang.Optional());
    TValueSet set(QStringLiteral("language"), nullptr, QStringLiteral("Language"));
    lang.SetValueList(&set.Values());
    EXPECT_FALSE(lang.Optional());
    EXPECT_EQ(lang.Minimum(), 0);
    EXPECT_FALSE(lang.HasValueSet());
    EXPECT_EQ(lang.GetDataType(), udString);
    set.AddValue(QStringLiteral("fi"), QStringLiteral("Finnish"), true);
    EXPECT_TRUE(lang.HasValueSet());
    EXPECT_EQ(lang.GetDataType(), udValueSet);
    lang.SetValue(QStringLiteral("fi"));
    EXPECT_EQ(lang.GetValueText(), QStringLiteral("Finnish"));
    EXPECT_FALSE(lang.IsValueOutsideSet());
    lang.SetValue(QStringLiteral("de"));
    EXPECT_EQ(lang.GetValueSetValue(), nullptr);
    EXPECT_EQ(lang.GetValueText(), QStringLiteral("de"));
    EXPECT_TRUE(lang.IsValueOutsideSet());
    lang.SelectSetValue(nullptr);
    EXPECT_TRUE(lang.Value().isEmpty());

    TUdata prio(QString(), QStringLiteral("prio"), QStringLiteral("Priority"), true);
    prio.SetIntValue(7);
    EXPECT_EQ(prio.GetIntValue(), 7);
    prio.SetValue(QStringLiteral("x"));
    EXPECT_ANY_THROW(prio.GetIntValue());
    prio.SetOptional(true);
    EXPECT_EQ(prio.Minimum(), 0);
    prio.SetOptional(false);
    EXPECT_EQ(prio.Minimum(), 1);
}

TEST(Udata, DisplayTextFollowsTheKeyNameOption)
{
    TUdata prio(QString(), QStringLiteral("prio"), QStringLiteral("Priority"), true);
    EXPECT_EQ(prio.DisplayText(), QStringLiteral("Priority"));
    SetShowUdataDBNames(true);
    EXPECT_EQ(prio.DisplayText(), QStringLiteral("prio \"Priority\""));
    SetShowUdataDBNames(false);
    EXPECT_EQ(prio.GetLogClassName(), QStringLiteral("udata"));
}

TEST(Udata, TheYesNoList)
{
    TRQObjectList &yn = YesNoList();
    ASSERT_EQ(yn.Count(), 2);
    EXPECT_EQ(yn[0]->DBName(), QStringLiteral("0"));
    EXPECT_EQ(yn[0]->GuiName(), QStringLiteral("No"));
    EXPECT_EQ(yn[1]->DBName(), QStringLiteral("1"));
    EXPECT_EQ(yn[1]->GuiName(), QStringLiteral("Yes"));
    EXPECT_EQ(&YesNoList(), &yn);
}

TEST(Udata, KeyNames)
{
    QString err;
    EXPECT_TRUE(TUdata::ValidDBName(QString(30, QLatin1Char('k'))));
    EXPECT_FALSE(TUdata::ValidDBName(QString(31, QLatin1Char('k'))));
    EXPECT_FALSE(TUdata::ValidDBName(QStringLiteral("2nd"), err));
    EXPECT_EQ(err, QStringLiteral("Character \"2\" at position 1 is not allowed."));
    EXPECT_FALSE(TUdata::ValidDBName(QStringLiteral("a b")));
    EXPECT_FALSE(TUdata::ValidDBName(QString()));
}

TEST(Udata, IsInteger)
{
    EXPECT_TRUE(IsInteger(QStringLiteral("12")));
    EXPECT_TRUE(IsInteger(QStringLiteral("-2147483648")));
    EXPECT_FALSE(IsInteger(QStringLiteral("2147483648")));
    EXPECT_FALSE(IsInteger(QStringLiteral("12a")));
    EXPECT_FALSE(IsInteger(QString()));
}

} // namespace
