// Contact-data keys: the fixed-key rules, value lists, display texts and the
// checks of values and texts.
#include "base/datetime.h"
#include "model/textchecks.h"
#include "model/udata.h"
#include "model/valueset.h"

#include <QDateTime>

#include <string>

#include <gtest/gtest.h>

namespace {

// One row of expectations for a key. The rows below fill it by position, so a new or moved field
// shifts the meaning of the values in each row.
struct TKeyCase
{
    const char *Key;
    int Type;
    // What the two bounds measure depends on the type: for an integer key the number itself (prio
    // takes 1 to 9), for a text key its length (recordStatus takes up to 8 characters).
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
    // The stored type is compared, not GetDataType(), because a key with a filled value list
    // reports udValueSet there: dynamicDialingAllowed is stored as udBoolean but acts as a value
    // set.
    EXPECT_EQ(u.StoredType(), c.Type);
    EXPECT_EQ(u.Minimum(), c.Min);
    EXPECT_EQ(u.Maximum(), c.Max);
    EXPECT_EQ(u.Permanent(), c.Permanent);
    EXPECT_EQ(u.Optional(), c.Optional);
    EXPECT_TRUE(u.Editable());
    EXPECT_FALSE(u.StoreStat());
}

// Several rows pin the order and the case of the matching. phoneNumberPointer and
// phoneNumberLocked begin like phoneNumber2 but are an integer and a boolean, so their rules must
// win over the phone number rule. PhoneNumber2 and ani differ from phoneNumber2 and Ani in case
// alone and end as plain strings. A key without a rule of its own, such as myOwnKey, becomes an
// optional string of up to 256 characters.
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
    // The boolean is kept as text, "1" or "0", which are the database names in the yes/no list, so
    // the value set finds its entry.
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
    // The key gets the address of the set's list. The value added to the set further down shows up
    // in the key, so the set must stay alive as long as the key uses the list.
    lang.SetValueList(&set.Values());
    // Attaching a list makes the key mandatory at once, even while the list is empty, but the
    // minimum stays 0 and the type stays udString. It takes a first value to turn the key into a
    // value set.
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
    // A value the list does not know is kept, not refused: there is no entry for it, the raw value
    // serves as its text, and IsValueOutsideSet() reports it.
    lang.SetValue(QStringLiteral("de"));
    EXPECT_EQ(lang.GetValueSetValue(), nullptr);
    EXPECT_EQ(lang.GetValueText(), QStringLiteral("de"));
    EXPECT_TRUE(lang.IsValueOutsideSet());
    // Selecting no entry clears the value.
    lang.SelectSetValue(nullptr);
    EXPECT_TRUE(lang.Value().isEmpty());

    TUdata prio(QString(), QStringLiteral("prio"), QStringLiteral("Priority"), true);
    prio.SetIntValue(7);
    EXPECT_EQ(prio.GetIntValue(), 7);
    // Setting a text that is no number passes; the conversion, and so the exception, comes first
    // when the value is read as an integer.
    prio.SetValue(QStringLiteral("x"));
    EXPECT_ANY_THROW(prio.GetIntValue());
    // The optional flag drives the minimum: 0 lets the value be left out, and going back to
    // mandatory restores the 1 of the prio rule.
    prio.SetOptional(true);
    EXPECT_EQ(prio.Minimum(), 0);
    prio.SetOptional(false);
    EXPECT_EQ(prio.Minimum(), 1);
}

TEST(Udata, DisplayTextFollowsTheKeyNameOption)
{
    TUdata prio(QString(), QStringLiteral("prio"), QStringLiteral("Priority"), true);
    EXPECT_EQ(prio.DisplayText(), QStringLiteral("Priority"));
    // The option is global and not part of the key, so it is switched off again below; otherwise
    // later tests in this process would get texts with key names.
    SetShowUdataKeyNames(true);
    EXPECT_EQ(prio.DisplayText(), QStringLiteral("prio \"Priority\""));
    SetShowUdataKeyNames(false);
    EXPECT_EQ(prio.GetLogClassName(), QStringLiteral("udata"));
}

TEST(Udata, TheYesNoList)
{
    // The list is one shared object, as the address check at the end shows. The count is asserted
    // because the indexing after it needs both entries, and index 0 is "No" to match the database
    // value "0".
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
    // The longest name allowed is 30 characters, and 31 is refused.
    EXPECT_TRUE(TUdata::ValidDBName(QString(30, QLatin1Char('k'))));
    EXPECT_FALSE(TUdata::ValidDBName(QString(31, QLatin1Char('k'))));
    // A digit may not come first. The position in the message counts from 1, so the first
    // character is reported as position 1.
    EXPECT_FALSE(TUdata::ValidDBName(QStringLiteral("2nd"), err));
    EXPECT_EQ(err, QStringLiteral("Character \"2\" at position 1 is not allowed."));
    EXPECT_FALSE(TUdata::ValidDBName(QStringLiteral("a b")));
    EXPECT_FALSE(TUdata::ValidDBName(QString()));
}

TEST(Udata, IsInteger)
{
    EXPECT_TRUE(IsInteger(QStringLiteral("12")));
    // The limits are those of a signed 32-bit integer: the lowest value passes, while one more
    // than the highest, 2147483647, fails.
    EXPECT_TRUE(IsInteger(QStringLiteral("-2147483648")));
    EXPECT_FALSE(IsInteger(QStringLiteral("2147483648")));
    EXPECT_FALSE(IsInteger(QStringLiteral("12a")));
    EXPECT_FALSE(IsInteger(QString()));
}

} // namespace

namespace {

// One digit more than the 80 a phone number key takes. It is defined at namespace scope because
// the case row keeps just the pointer from c_str(), which must stay valid until the tests have
// run.
const std::string LongPhone(81, '1');

struct TValueCase
{
    const char *Key;
    // Not applied to boolean and date time keys, which keep what their own rule says.
    bool Optional;
    const char *Text;
    const char *Message; // empty: valid
    // Position of the offending character, counted from 1. With 0 the test does not check the
    // index at all.
    int Index;
};

class UdataValidateValue : public ::testing::TestWithParam<TValueCase>
{
protected:
    void SetUp() override
    {
        // The date time messages carry a sample built from the current time. A fixed clock makes
        // it "20260304 05:06:07" in every run, so that the whole message can be compared.
        SetDateTimeClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    }
    // The clock outlives the fixture, so it is taken away after each case and does not leak into
    // other tests.
    void TearDown() override { SetDateTimeClock(nullptr); }
};

TEST_P(UdataValidateValue, ByDataType)
{
    const TValueCase &c = GetParam();
    TUdata u(QString(), QString::fromLatin1(c.Key), QStringLiteral("Text"), true);
    // For these two types the fixed rule must stay in force: storeTime is expected to refuse an
    // empty text because its own rule makes it mandatory, and dateTimeStart to accept one.
    if (u.StoredType() != udBoolean && u.StoredType() != udDateTime)
        u.SetOptional(c.Optional);
    TSyntaxErrorInfo err;
    // The texts are read as UTF-8 because one holds Nordic letters; read as Latin-1, each of those
    // would become two characters.
    const bool ok = u.ValidateValue(QString::fromUtf8(c.Text), err);
    EXPECT_EQ(err.Msg, QString::fromUtf8(c.Message));
    // Result and message must agree: a valid value leaves the message empty, and a refused one has
    // to give a text.
    EXPECT_EQ(ok, QByteArray(c.Message).isEmpty());
    if (c.Index) {
        EXPECT_EQ(err.Index, c.Index);
    }
}

// A value set is checked against its database values, so "1" passes and the display text "Yes"
// does not. The characters allowed depend on the key: the dot in "a.b" is refused for
// latestAgentName at position 2 but passes in comment. An empty integer passes only as optional,
// and blanks alone do not count as a number.
INSTANTIATE_TEST_SUITE_P(
    Values, UdataValidateValue,
    ::testing::Values(
        TValueCase{"nrOfCalls", false, "12a", "Character \"a\" at position 3 is not a valid integer digit.",
                   3},
        TValueCase{"nrOfCalls", true, "", "", 0}, TValueCase{"nrOfCalls", false, "", "Invalid integer.", 0},
        TValueCase{"nrOfCalls", false, "  ", "Invalid integer.", 0},
        TValueCase{"nrOfCalls", false, "42", "", 0},
        TValueCase{"prio", false, "0", "Integer is too small: it must be at least 1.", 0},
        TValueCase{"prio", false, "10", "Integer is too large: it can be no larger than 9.", 0},
        TValueCase{"dynamicDialingAllowed", false, "0", "", 0},
        TValueCase{"dynamicDialingAllowed", false, "1", "", 0},
        TValueCase{"dynamicDialingAllowed", false, "2", "Invalid value set value.", 0},
        TValueCase{"dynamicDialingAllowed", false, "Yes", "Invalid value set value.", 0},
        TValueCase{"dateTimeStart", true, "", "", 0},
        TValueCase{"dateTimeStart", true, "20260101 10:00:00", "", 0},
        TValueCase{"dateTimeStart", true, "2026-01-01",
                   "Invalid date time.\r\nSample date time value: \"20260304 05:06:07\".", 0},
        TValueCase{"storeTime", false, "",
                   "Invalid date time.\r\nSample date time value: \"20260304 05:06:07\".", 0},
        TValueCase{"latestAgentName", true, "Åsa-Öberg_2", "", 0},
        TValueCase{"latestAgentName", true, "a.b", "Character \".\" at position 2 is not allowed.", 2},
        TValueCase{"comment", true, "a.b c", "", 0},
        TValueCase{"recordStatus", true, "123456789",
                   "Value is too long; it can be no more than 8 characters.", 0},
        TValueCase{"phoneNumber2", true, "+358 40 123", "", 0},
        TValueCase{"phoneNumber2", true, "12", "Value is too short; it must be at least 3 valid characters.",
                   0},
        TValueCase{"phoneNumber2", true, "12x4",
                   "Invalid phone number.\r\n(Character \"x\" at position 3 is not allowed.)", 3},
        TValueCase{"phoneNumber2", true, LongPhone.c_str(), "Invalid phone number.", 0}));

// A plain TEST does not use the fixture of the same name, so the clock is not fixed here.
TEST(UdataValidateValue, ABooleanKeyIsAValueSet)
{
    TUdata u(QString(), QStringLiteral("phoneNumberLocked"), QStringLiteral("Locked"), true);
    EXPECT_EQ(u.GetDataType(), udValueSet);
    // Compared by address: a boolean key points to the shared yes/no list and has no copy of its
    // own.
    EXPECT_EQ(u.ValueList(), &YesNoList());
}

struct TPhoneCase
{
    const char *Text;
    bool Valid;
    // Counted from 1, and 0 when no single character is at fault, as with a number that is too
    // short.
    int Position;
    int Kind;
};

class PhoneNumberCheck : public ::testing::TestWithParam<TPhoneCase>
{
};

TEST_P(PhoneNumberCheck, CheckPhoneNumber)
{
    const TPhoneCase &c = GetParam();
    TPhoneCheckInfo info;
    EXPECT_EQ(CheckPhoneNumber(QString::fromLatin1(c.Text), info), c.Valid);
    EXPECT_EQ(info.Position, c.Position);
    EXPECT_EQ(info.Kind, c.Kind);
    // The minimum is looked at only for this kind, where it gives the least length to tell the
    // user.
    if (c.Kind == pckTooShort) {
        EXPECT_EQ(info.Minimum, 3);
    }
}

// One dash may stand inside the number. "-123" fails at its first character, and the second dash
// of "12-34-5" fails at position 6. The kind tells whether a dash has been used up: the letter in
// "123a" gives pckDashAllowed, the one in "12-3a" gives pckInvalidChar. A lone "+" passes, though
// "12" is too short.
INSTANTIATE_TEST_SUITE_P(Texts, PhoneNumberCheck,
                         ::testing::Values(TPhoneCase{"", true, 0, 0}, TPhoneCase{"+358 40 1234", true, 0, 0},
                                           TPhoneCase{"040-1234", true, 0, 0},
                                           TPhoneCase{"*12#34", true, 0, 0}, TPhoneCase{"+", true, 0, 0},
                                           TPhoneCase{"-123", false, 1, pckDashAllowed},
                                           TPhoneCase{"12-34-5", false, 6, pckInvalidChar},
                                           TPhoneCase{"123a", false, 4, pckDashAllowed},
                                           TPhoneCase{"12-3a", false, 5, pckInvalidChar},
                                           TPhoneCase{"12", false, 0, pckTooShort}));

// This check asks for more digits than CheckPhoneNumber, whose minimum is 3: four are refused here
// and five pass. An empty text passes, and a tab counts as a separator.
TEST(TextChecks, IsValidPhoneNumber)
{
    EXPECT_FALSE(IsValidPhoneNumber(QStringLiteral("1234")));
    EXPECT_TRUE(IsValidPhoneNumber(QStringLiteral("12345")));
    EXPECT_TRUE(IsValidPhoneNumber(QString()));
    EXPECT_FALSE(IsValidPhoneNumber(QStringLiteral("-12345")));
    EXPECT_TRUE(IsValidPhoneNumber(QStringLiteral("+358\t40-12")));
    EXPECT_FALSE(IsValidPhoneNumber(QStringLiteral("12-34-56")));
    EXPECT_FALSE(IsValidPhoneNumber(QStringLiteral("++12345")));
}

// The digits may be missing on one side of the point but not on both, and a second point is
// refused.
TEST(TextChecks, IsDecimalNumber)
{
    EXPECT_TRUE(IsDecimalNumber(QStringLiteral("-.5")));
    EXPECT_TRUE(IsDecimalNumber(QStringLiteral("5.")));
    EXPECT_TRUE(IsDecimalNumber(QStringLiteral("+12.25")));
    EXPECT_FALSE(IsDecimalNumber(QStringLiteral(".")));
    EXPECT_FALSE(IsDecimalNumber(QStringLiteral("1.2.3")));
    EXPECT_FALSE(IsDecimalNumber(QStringLiteral("..")));
    EXPECT_FALSE(IsDecimalNumber(QStringLiteral("+")));
}

TEST(TextChecks, CheckInteger)
{
    TIntCheckInfo info;
    EXPECT_FALSE(CheckInteger(QString(), info));
    EXPECT_EQ(info.Kind, ickEmpty);
    EXPECT_EQ(info.Position, 0);
    EXPECT_FALSE(CheckInteger(QStringLiteral("12a"), info));
    EXPECT_EQ(info.Kind, ickInvalidChar);
    EXPECT_EQ(info.Position, 3);
    // A sign alone fails at position 2, just past the text, where the first digit was expected.
    EXPECT_FALSE(CheckInteger(QStringLiteral("-"), info));
    EXPECT_EQ(info.Position, 2);
    // Overflow is reported at the digit that causes it, here the tenth and last. With a minus sign
    // the same digits still fit.
    EXPECT_FALSE(CheckInteger(QStringLiteral("2147483648"), info));
    EXPECT_EQ(info.Position, 10);
    EXPECT_TRUE(CheckInteger(QStringLiteral("-2147483648"), info));
    EXPECT_EQ(info.Kind, ickOk);
}

TEST(TextChecks, ShowDatabaseErrorGoesThroughTheModelsBox)
{
    QStringList shown;
    // The box keeps a reference to the local list, so it is removed below before the list goes out
    // of scope.
    SetModelInfoBox([&](const QString &m) { shown << m; });
    // Code 0 means no error, so nothing may be shown.
    ShowDatabaseError(0, QStringLiteral("AValueSetAddValue"), QString());
    EXPECT_TRUE(shown.isEmpty());
    // Code 4 is turned into a readable text. The procedure name and the parameters do not appear
    // in what the user sees.
    ShowDatabaseError(4, QStringLiteral("AValueSetAddValue"), QStringLiteral("set_value=fi"));
    SetModelInfoBox({});
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("An error occurred while accessing the database: The value already "
                                         "exists.")});
}

} // namespace
