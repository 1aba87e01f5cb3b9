// The user account's own rules: key names, person names, number fields, the e-mail account, validity with
// and without a role, the setters' marks, copies and the aliases' states.
#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/groupskill.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of the name, number and e-mail tables below. Text goes to the checker and Valid is the
// verdict expected. Name becomes the suffix of the generated test's name, so googletest wants it
// unique within its table, not empty and free of blanks and dashes; that is why the rows say
// "EAcute" and not the text itself.
struct TAgentTextCase
{
    const char *Name;
    QString Text;
    bool Valid;
};

class AgentKeyName : public ::testing::TestWithParam<TAgentTextCase>
{
};

TEST_P(AgentKeyName, ValidDBName)
{
    EXPECT_EQ(TAgentBase::ValidDBName(GetParam().Text), GetParam().Valid);
}

// The first two rows fix the longest key at 17 characters: 17 pass, 18 fail. The letters accepted
// are fewer than Latin-1 holds, since o with diaeresis passes and e with acute does not. Dash and
// underscore are allowed inside a key, a blank is not.
INSTANTIATE_TEST_SUITE_P(Cases, AgentKeyName,
                         ::testing::Values(TAgentTextCase{"Seventeen", QString(17, QLatin1Char('a')), true},
                                           TAgentTextCase{"Eighteen", QString(18, QLatin1Char('a')), false},
                                           TAgentTextCase{"Empty", "", false},
                                           TAgentTextCase{"ODiaeresis", QStringLiteral("j\u00F6rg"), true},
                                           TAgentTextCase{"EAcute", QStringLiteral("ren\u00E9"), false},
                                           TAgentTextCase{"DashUnderscore", "a-b_c9", true},
                                           TAgentTextCase{"Blank", "a b", false}),
                         [](const auto &info) { return std::string(info.param.Name); });

class AgentPersonName : public ::testing::TestWithParam<TAgentTextCase>
{
};

TEST_P(AgentPersonName, ValidatePersonName)
{
    // The message starts empty, so the second check ties it to the verdict in both directions: an
    // accepted name must leave it empty and a refused one must fill it.
    QString err;
    EXPECT_EQ(TAgentBase::ValidatePersonName(GetParam().Text, err), GetParam().Valid);
    EXPECT_EQ(err.isEmpty(), GetParam().Valid) << err.toStdString();
}

// Person names are wider than key names: 200 characters pass and blanks at either end are no
// reason to refuse. The bound is the character code. U+00C5 and U+00D8 lie below 256 and pass,
// U+0141 lies above and fails. A tab is below 256 too but is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentPersonName,
    ::testing::Values(TAgentTextCase{"Plain", "Ada", true},
                      TAgentTextCase{"LongNoMaximum", QString(200, QLatin1Char('x')), true},
                      TAgentTextCase{"BlanksKept", " Ada ", true},
                      TAgentTextCase{"Latin1", QStringLiteral("\u00C5sa \u00D8stby"), true},
                      TAgentTextCase{"Empty", "", false}, TAgentTextCase{"Tab", "A\tda", false},
                      TAgentTextCase{"Above255", QStringLiteral("\u0141ukasz"), false}),
    [](const auto &info) { return std::string(info.param.Name); });

class AgentNumber : public ::testing::TestWithParam<TAgentTextCase>
{
};

TEST_P(AgentNumber, ValidNumberInItsThreeForms)
{
    // The same text runs through the three overloads, which must agree on the verdict. The last
    // comparison also requires the plain string and the error structure to carry the same message,
    // so a wording changed in only one of them fails here.
    QString err;
    TSyntaxErrorInfo info;
    EXPECT_EQ(TAgentBase::ValidNumber(GetParam().Text), GetParam().Valid);
    EXPECT_EQ(TAgentBase::ValidNumber(GetParam().Text, err), GetParam().Valid);
    EXPECT_EQ(TAgentBase::ValidNumber(GetParam().Text, info), GetParam().Valid);
    EXPECT_EQ(err, info.Msg);
}

// Digits only, from one to 30 of them. An empty text is refused here, although AgentIsValid below
// accepts an agent whose number fields are empty; whoever checks an optional field has to let the
// empty value through before asking ValidNumber.
INSTANTIATE_TEST_SUITE_P(Cases, AgentNumber,
                         ::testing::Values(TAgentTextCase{"Thirty", QString(30, QLatin1Char('7')), true},
                                           TAgentTextCase{"ThirtyOne", QString(31, QLatin1Char('7')), false},
                                           TAgentTextCase{"Plus", "+4687500", false},
                                           TAgentTextCase{"Empty", "", false},
                                           TAgentTextCase{"One", "0", true}),
                         [](const auto &info) { return std::string(info.param.Name); });

class AgentEmail : public ::testing::TestWithParam<TAgentTextCase>
{
};

TEST_P(AgentEmail, ValidateEmail)
{
    // The message starts with old text on purpose: a valid address has to clear it, not merely
    // leave it alone. A caller may therefore reuse one string for several checks.
    QString msg = QStringLiteral("left over");
    EXPECT_EQ(TAgent::ValidateEmail(GetParam().Text, msg), GetParam().Valid);
    EXPECT_EQ(msg.isEmpty(), GetParam().Valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, AgentEmail,
                         ::testing::Values(TAgentTextCase{"Empty", "", true},
                                           TAgentTextCase{"Plain", "ada/x_y-z@quor.test", true},
                                           TAgentTextCase{"Plus", "ada+x@quor.test", false},
                                           TAgentTextCase{"Quoted", "\"ada\"@quor.test", false},
                                           TAgentTextCase{"Syntax", "ada..x@quor.test", false},
                                           TAgentTextCase{"NoAt", "ada", false}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(AgentEmailMessage, SyntaxFailureText)
{
    QString msg;
    // Both characters of this text's alphabet, letters and the at sign, are allowed, so the
    // refusal can only come from the syntax check, and its message is the one compared next.
    EXPECT_FALSE(TAgent::ValidateEmail("a@@b", msg));
    EXPECT_EQ(msg, "Invalid email address syntax.");
    // These texts tell the user which characters are accepted, so they have to change together
    // with the checks. The e-mail list has no plus sign and no quotation mark, matching the rows
    // refused above.
    EXPECT_EQ(TAgent::EmailChars(), "\"a\"..\"z\",\"A\"..\"Z\",\"0\"..\"9\",\"/\",\"_\",\".\",\"-\",\"@\"");
    EXPECT_EQ(TAgentBase::NameChars(), "ISO 8859-1 (Latin1)");
}

// A session that knows one role.
class TAgentRoleSession : public TFakeSession
{
public:
    // The role is a member of the session, so the pointer handed out by FindRoleByGuiName stays
    // good for as long as the session lives.
    TRole Supervisor{QStringLiteral("2"), QStringLiteral("Supervisor")};
    TRole *FindRoleByGuiName(const QString &GuiName) const override
    {
        // The method is const, which makes Supervisor const here while the signature returns a
        // plain pointer; hence the cast. A name other than "Supervisor" gives null, which is how
        // the test gets an agent without a role.
        return GuiName == Supervisor.GuiName() ? const_cast<TRole *>(&Supervisor) : nullptr;
    }
};

// Role is the display name given to SetRoleName, not the role's key. The two number texts go in
// unchecked, and Valid is what IsValid must then say about the whole agent.
struct TAgentValidCase
{
    const char *Name;
    const char *Role;
    QString DidNumber;
    QString MobilePincode;
    bool Valid;
};

class AgentIsValid : public ::testing::TestWithParam<TAgentValidCase>
{
protected:
    // The order of these two members matters: Scope is built after Session and destroyed before
    // it, so the scope never refers to a session that is already gone.
    TAgentRoleSession Session;
    TSessionScope Scope{Session};
};

TEST_P(AgentIsValid, NumberFieldsOnlyWithARole)
{
    const TAgentValidCase &c = GetParam();
    // The last argument makes the agent a new one. A saved agent passes IsValid whatever it holds,
    // so with false here the rows expected to fail would pass.
    TAgent agent(QStringLiteral("ada"), QStringLiteral("Ada"), QStringLiteral("Berg"), nullptr, true);
    agent.SetRoleName(QString::fromUtf8(c.Role));
    agent.SetDidNumber(c.DidNumber);
    agent.SetMobilePincode(c.MobilePincode);
    EXPECT_EQ(agent.IsValid(), c.Valid);
}

// In the first row both fields are bad, 31 digits and a plus sign, yet the agent is valid because
// "Unknown" finds no role. The three failing rows spoil one field each and leave the other empty,
// so a failure points at one check. The last row shows that empty numbers are fine even with a
// role.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentIsValid,
    ::testing::Values(
        TAgentValidCase{"NoRoleAnyNumber", "Unknown", QString(31, QLatin1Char('1')), "+1", true},
        TAgentValidCase{"RoleThirtyOneDigits", "Supervisor", QString(31, QLatin1Char('1')), "", false},
        TAgentValidCase{"RolePlusSign", "Supervisor", "+4687500", "", false},
        TAgentValidCase{"RolePincodeLetters", "Supervisor", "", "12a4", false},
        TAgentValidCase{"RoleGoodNumbers", "Supervisor", "4687500", "1234", true},
        TAgentValidCase{"RoleEmptyNumbers", "Supervisor", "", "", true}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(AgentIsValidNames, KeyAndPersonNamesOfAChangedAgent)
{
    // Only the key is wrong here, one character over the limit of 17; the names are good, so the
    // key alone must make the agent invalid.
    TAgent bad(QString(18, QLatin1Char('a')), QStringLiteral("Ada"), QStringLiteral("Berg"), nullptr, true);
    EXPECT_FALSE(bad.IsValid());
    // The key and first name are good and the last name is empty, so a missing last name is enough
    // to refuse the agent.
    TAgent noLast(QStringLiteral("ada"), QStringLiteral("Ada"), QString(), nullptr, true);
    EXPECT_FALSE(noLast.IsValid());
    // The same overlong key as above and no names at all, but built as saved: IsValid must not
    // hold an unchanged account to these rules.
    TAgent saved(QString(18, QLatin1Char('a')), QString(), QString(), nullptr, false);
    EXPECT_TRUE(saved.IsValid()) << "a saved agent is valid";
}

TEST(AgentSettings, SettersMarkChangedAndTheirSideFlags)
{
    // Built as saved, so that each mark checked below comes from a setter and not from the
    // construction.
    TAgent agent(QStringLiteral("ada"), QStringLiteral("Ada"), QStringLiteral("Berg"), nullptr, false);
    EXPECT_EQ(agent.AapLoginDTMFDelay(), 1000);
    EXPECT_EQ(agent.ParallelChats(), 1);
    EXPECT_EQ(agent.WrapupFactor(), 100);
    // 100 is the default just read, so the setter has to compare before it marks anything.
    agent.SetWrapupFactor(100);
    EXPECT_TRUE(agent.IsSaved()) << "the same value changes nothing";
    agent.SetWrapupFactor(120);
    EXPECT_TRUE(agent.IsSelfChanged());
    // An ordinary setting marks the agent changed without raising the elevated flag; the two
    // single sign-on setters below do raise it.
    EXPECT_FALSE(agent.ElevatedMod());
    agent.SetSsoAuthId(QStringLiteral("sso-1"));
    EXPECT_TRUE(agent.ElevatedMod());
    // Saving between the setters separates their effects. Otherwise the flag raised by the sign-on
    // identifier would still stand, and the next check would hold whatever SetSsoOverrideAllowed
    // did.
    agent.SetSaved();
    agent.SetSsoOverrideAllowed(true);
    EXPECT_TRUE(agent.ElevatedMod());
    agent.SetSaved();
    agent.SetAccountLocked(true);
    EXPECT_TRUE(agent.LockChanged());
    agent.SetSaved();
    EXPECT_FALSE(agent.LockChanged()) << "saving clears the lock change";
    // The getter depends on two things, the stored choice and an e-mail account. The choice is
    // kept while no account exists: after SetEmailAccount the getter turns true without the choice
    // being set again.
    agent.SetUseExternalEmailClient(true);
    EXPECT_FALSE(agent.GetUseExternalEmailClient()) << "no e-mail account";
    agent.SetEmailAccount(QStringLiteral("ada@quor.test"));
    EXPECT_TRUE(agent.GetUseExternalEmailClient());
    // An account's identifier is not for callers to set, and trying raises an exception.
    EXPECT_THROW(agent.SetId(5), ERQException);
}

TEST(AgentCopies, CreateCopyAndAssign)
{
    // The area is declared before the agent and the copies that refer to it, so it is destroyed
    // after them.
    TOrgArea north(QStringLiteral("nor"), QStringLiteral("North"), false);
    auto *team = new TSubArea(QStringLiteral("north_team1"), &north, QStringLiteral("North team 1"), false);
    north.AddSubArea(team);
    team->SetSaved();
    TAgent agent(QStringLiteral("ada"), QStringLiteral("Ada"), QStringLiteral("Berg"), &north, false);
    agent.SetWrapupFactor(80);
    agent.SetPrimaryDomain(QStringLiteral("nin_sales"));
    agent.SetMobilePincode(QStringLiteral("1234"));
    agent.SetAccountLocked(true);
    // The Saved variants enter the group and skill as if they had been loaded. The check for New
    // on the copy's group further down thus proves that copying changes the state.
    agent.SkillComb().AddGroupSaved(QStringLiteral("nsales"), QStringLiteral("North sales"));
    agent.SkillComb().AddSkillSaved(QStringLiteral("neng"), QStringLiteral("English"), 4);
    agent.SetOrgAccess(&north, true);
    agent.AddSubArea(team, true);
    agent.ExtIds().SetID(QStringLiteral("Lync"), QStringLiteral("ada@uc"));
    // Everything in the source is saved before copying, so that New states found in the copy come
    // from CreateCopy.
    agent.SetSaved();

    // This copy is the start of another person's account. It is new, has no key, and takes over
    // work settings, skills, access areas and sub-areas, but not the pincode or the aliases, which
    // belong to one person. The caller owns the result.
    std::unique_ptr<TAgent> copy(TAgent::CreateCopy(agent));
    EXPECT_TRUE(copy->IsNew());
    EXPECT_TRUE(copy->DBName().isEmpty());
    EXPECT_EQ(copy->WrapupFactor(), 80);
    EXPECT_EQ(copy->PrimaryDomain(), "nin_sales");
    EXPECT_TRUE(copy->MobilePincode().isEmpty()) << "personal settings stay";
    EXPECT_EQ(copy->SkillComb().GroupTerms().At(0).State, TRelationState::New);
    EXPECT_EQ(copy->SkillComb().LevelOf(copy->SkillComb().FindSkill(QStringLiteral("neng"))), 4);
    ASSERT_EQ(copy->AccessAreas().Count(), 1);
    EXPECT_TRUE(copy->AccessAreas().GetItem(0)->IsNew());
    EXPECT_TRUE(copy->AccessAreas().GetItem(0)->AllSubAreas());
    EXPECT_TRUE(copy->IsInSubArea(team));
    EXPECT_EQ(copy->LoadedSubAreas().Count(), 0) << "the copy's sub-areas are still to connect";
    EXPECT_TRUE(copy->ExtIds().IsEmpty());

    // The general copy reproduces the same account: pincode, lock and aliases come along, which
    // the call above leaves out. The access areas go the other way, copied above and empty here.
    std::unique_ptr<TAgent> same(TRQObject::CreateCopy(agent));
    EXPECT_EQ(same->MobilePincode(), "1234");
    EXPECT_TRUE(same->AccountLocked());
    EXPECT_EQ(same->ExtIds().GetID(QStringLiteral("Lync")), "ada@uc");
    EXPECT_NE(same->ExtIds().Find(QStringLiteral("Lync")), agent.ExtIds().Find(QStringLiteral("Lync")))
        << "each agent owns its aliases";
    EXPECT_TRUE(same->SkillComb().HasGroup(QStringLiteral("nsales")));
    EXPECT_TRUE(same->AccessAreas().IsEmpty());
}

TEST(AgentAliases, SetIDStates)
{
    TAgent agent(QStringLiteral("ada"), QStringLiteral("Ada"), QStringLiteral("Berg"), nullptr, false);
    // The last argument enters the alias as saved; otherwise the change below would leave it new
    // instead of changed.
    agent.ExtIds().Add(
        new TAgentExtId(&agent, QStringLiteral("ada@uc"), QStringLiteral("Lync"), QString(), true));
    TAgentExtId *lync = agent.ExtIds().Find(QStringLiteral("Lync"));
    ASSERT_NE(lync, nullptr);
    EXPECT_TRUE(lync->IsSaved());
    // SetID finds the alias by its type and changes that object in place, so the pointer taken
    // above stays good, and the agent reports a changed child.
    agent.ExtIds().SetID(QStringLiteral("Lync"), QStringLiteral("ada2@uc"));
    EXPECT_TRUE(lync->IsSelfChanged());
    EXPECT_TRUE(agent.IsChildChanged());
    // An empty identifier deletes the alias. The object stays, marked deleted, so that the next
    // save can still tell the server, while GetID already answers with nothing.
    agent.ExtIds().SetID(QStringLiteral("Lync"), QString());
    EXPECT_TRUE(lync->IsDeleted());
    EXPECT_TRUE(agent.ExtIds().GetID(QStringLiteral("Lync")).isEmpty());
    // No alias of this type exists yet, so the same call adds one, and it is new rather than
    // changed.
    agent.ExtIds().SetID(QStringLiteral("ad"), QStringLiteral("QUOR\\ada"));
    EXPECT_TRUE(agent.ExtIds().Find(QStringLiteral("ad"))->IsNew());
    EXPECT_EQ(lync->GetLogName(), agent.GetLogName());
    EXPECT_EQ(lync->GetCategory(), "UC system alias");
}

} // namespace
