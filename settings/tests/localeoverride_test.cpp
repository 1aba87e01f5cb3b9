// The start-up language check: the machine-wide choice reaches a user who has none.
#include "hive_helper.h"
#include "localeoverride.h"

#include <QFileInfo>

namespace {

const QString Program = QStringLiteral("/opt/quor/bin/Admin");
// The text GetString is expected to give for a value that does not exist; the nullptr "after"
// columns are compared with it.
const QString Absent = QStringLiteral("<absent>");

class LocaleOverrideTest : public THiveTest
{
};

} // namespace

TEST_F(LocaleOverrideTest, TheMachineChoiceIsCopiedOnlyWhereTheUserHasNone)
{
    // With DEU in the machine's current key, SVE in its older key and a current key without value
    // for the user, DEU is copied to the user's current key and the call returns false; the older
    // SVE loses.
    const struct
    {
        const char *Name;
        const char *MachineCurrent; // nullptr: absent
        const char *MachineFormer;
        // This key decides which keys count: without it only the older ones are looked at, so DEU
        // in the machine's current key alone has no effect.
        bool UserCurrentKey;
        const char *UserCurrent;
        const char *UserFormer;
        // False marks the rows where a value was copied, true those where the user's hive stays as
        // it was.
        bool Result;
        const char *UserCurrentAfter; // nullptr: absent
        const char *UserFormerAfter;
    } cases[] = {
        {"no choice anywhere", nullptr, nullptr, false, nullptr, nullptr, true, nullptr, nullptr},
        {"machine current, no user key: the older key is used", "DEU", nullptr, false, nullptr, nullptr, true,
         nullptr, nullptr},
        {"machine older, no user key", nullptr, "SVE", false, nullptr, nullptr, false, nullptr, "SVE"},
        {"machine older, user older has one", nullptr, "SVE", false, nullptr, "ENU", true, nullptr, "ENU"},
        {"user key without value, machine current", "DEU", "SVE", true, nullptr, nullptr, false, "DEU",
         nullptr},
        {"user key without value, machine older only", nullptr, "SVE", true, nullptr, nullptr, false, "SVE",
         nullptr},
        {"user key without value, no machine choice", nullptr, nullptr, true, nullptr, nullptr, true, nullptr,
         nullptr},
        {"the user's own choice stays", "DEU", "SVE", true, "ENU", nullptr, true, "ENU", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The hives of the previous row have to go, or its values would count as choices in this
        // one.
        QFile::remove(UserHive());
        QFile::remove(MachineHive());
        if (c.MachineCurrent)
            PutString(HKEY_LOCAL_MACHINE, LocaleOverrideKey, Program, QLatin1String(c.MachineCurrent));
        if (c.MachineFormer)
            PutString(HKEY_LOCAL_MACHINE, FormerLocaleOverrideKey, Program, QLatin1String(c.MachineFormer));
        // Another program's choice is never taken.
        PutString(HKEY_LOCAL_MACHINE, LocaleOverrideKey, QStringLiteral("/opt/quor/bin/Kelvane"),
                  QStringLiteral("FIN"));
        // Both machine keys therefore exist in every row: nullptr in a machine column means a
        // missing value, not a missing key.
        PutString(HKEY_LOCAL_MACHINE, FormerLocaleOverrideKey, QStringLiteral("/opt/quor/bin/Kelvane"),
                  QStringLiteral("FIN"));
        if (c.UserCurrentKey) {
            TRegistry reg;
            ASSERT_TRUE(reg.CreateKey(LocaleOverrideKey));
        }
        if (c.UserCurrent)
            PutString(HKEY_CURRENT_USER, LocaleOverrideKey, Program, QLatin1String(c.UserCurrent));
        if (c.UserFormer)
            PutString(HKEY_CURRENT_USER, FormerLocaleOverrideKey, Program, QLatin1String(c.UserFormer));
        // Taken before the call, since in the first row there is no user hive and the call must
        // not create one.
        const bool existed = QFileInfo::exists(UserHive());
        const QByteArray before = ReadFile(UserHive());

        EXPECT_EQ(CopyLocaleOverride(Program), c.Result);
        EXPECT_EQ(GetString(HKEY_CURRENT_USER, LocaleOverrideKey, Program),
                  c.UserCurrentAfter ? QLatin1String(c.UserCurrentAfter) : Absent);
        EXPECT_EQ(GetString(HKEY_CURRENT_USER, FormerLocaleOverrideKey, Program),
                  c.UserFormerAfter ? QLatin1String(c.UserFormerAfter) : Absent);
        EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, LocaleOverrideKey, QStringLiteral("/opt/quor/bin/Kelvane")));
        if (c.Result) {
            // Nothing had to change: nothing was written.
            EXPECT_EQ(QFileInfo::exists(UserHive()), existed);
            EXPECT_EQ(ReadFile(UserHive()), before);
        }
        // At the next start the choice is in place.
        EXPECT_TRUE(CopyLocaleOverride(Program));
    }
}

// True does not promise that a choice is in place: it is also the result when the machine's value
// is unusable or the copy cannot be stored.
TEST_F(LocaleOverrideTest, AMachineValueThatIsNotATextOrAUserHiveThatCannotBeWrittenChangesNothing)
{
    PutInteger(HKEY_LOCAL_MACHINE, FormerLocaleOverrideKey, Program, 1031);
    EXPECT_TRUE(CopyLocaleOverride(Program));
    // This text replaces the number and would be copied, as in the row with only the machine's
    // older choice, so here the hive's state alone prevents it.
    PutString(HKEY_LOCAL_MACHINE, FormerLocaleOverrideKey, Program, QStringLiteral("DEU"));
    MakeReadOnly(UserHive());
    EXPECT_TRUE(CopyLocaleOverride(Program));
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, FormerLocaleOverrideKey));
}
