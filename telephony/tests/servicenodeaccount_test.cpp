// The service node's log-in accounts against the test server: the kinds read, the rules of both kinds,
// the stored form of application-server passwords under the user name, renames, a stored form that does
// not decrypt, unique user names per kind and a refused insert.
#include "servicenodeaccount.h"
#include "telephonybed_helper.h"

#include "base/batchcall.h"
#include "model/textprotect.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads and writes log-in accounts through TSnAccountList and compares them with the raw rows of
// sn_login. SetUp inserts five accounts and redirects password warnings into Warnings; the tests
// then build a list, which reads the rows at once, change accounts and send them with Save. Kind
// 12 is an application server's account, whose password is stored encrypted under its user name,
// and kind 11 an IVR account, whose password is stored as it is. The warning handler is global, so
// TearDown has to remove it.
class ServiceNodeAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        // The rows cover the special cases: as1 exists in both kinds, as2 holds a password that is
        // not hexadecimal, and row 5 is of a kind the list leaves out. Row 1 has a log-in later
        // than its log-out, while the others have neither.
        Bed.Exec(QStringLiteral(
                     "INSERT INTO sn_login (login_id, client_application_id, user_name, password, first_name, "
                     "last_name, last_login_time, last_logout_time, last_work_station_name, user_type) VALUES "
                     "(1, 12, 'as1', :pwd, '', 'Server one', '20261217 08:00:00', '20261216 17:00:00', 'WS1', 3), "
                     "(2, 12, 'as2', 'ZZ', '', 'Server two', NULL, NULL, '', 1), "
                     "(3, 11, '1001', '123456', 'Anna', 'Berg', NULL, NULL, '', 1), "
                     "(4, 11, 'as1', '654321', '', '', NULL, NULL, '', 1), "
                     "(5, 13, 'reports', 'x', '', '', NULL, NULL, '', 1)"),
                 {{QStringLiteral("pwd"), XorToHex(QStringLiteral("secret-1"), QStringLiteral("as1"))}});
        SetSnAccountWarning([this](const QString &Text) { Warnings << Text; });
    }
    void TearDown() override
    {
        // The handler captured this fixture, so it must go before the fixture is destroyed.
        SetSnAccountWarning(nullptr);
        EXPECT_EQ(Bed.MalformedCalls(), QStringList());
    }

    // Frees the accounts together with their list. release() gives up the pointer first, so the
    // unique_ptr does not delete the list a second time.
    struct TList
    {
        std::unique_ptr<TSnAccountList> List;
        ~TList() { TRQObjectList::FreeAll(List.release()); }
    };
    // Kind and name are both needed, because "as1" alone would match two accounts. The comparison
    // respects case, and null means no match.
    static TSnAccount *Find(TSnAccountList &List, int Kind, const char *Name)
    {
        for (int i = 0; i < List.Count(); ++i)
            if (List.GetItem(i)->ClientApplicationId() == Kind && List.GetItem(i)->GuiName() == QLatin1String(Name))
                return List.GetItem(i);
        return nullptr;
    }
    // Sends one account in a batch of its own. A refusal by the server does not surface here:
    // callers see it from the account's state, which stays new after a refused insert.
    void Save(TSnAccount *Account)
    {
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        Account->BatchSaveToDB(batch.get());
        batch->Execute(bmBundle, false);
    }
    // Reads the column directly, past the model, so that a test sees the stored form and not the
    // decrypted password.
    QString StoredPassword(int Id)
    {
        return Bed.Value(QStringLiteral("SELECT password FROM sn_login WHERE login_id = :id"),
                         {{QStringLiteral("id"), Id}});
    }

    TTelephonyBed Bed;
    QStringList Warnings;
};

TEST_F(ServiceNodeAccountTest, ReadsBothKindsAndSkipsTheOthers)
{
    // This row has the highest id but is expected second in the list, which shows that ids do not
    // decide the order.
    Bed.Exec(QStringLiteral("INSERT INTO sn_login (login_id, client_application_id, user_name, password) VALUES "
                            "(9, 12, 'AS0', 'x')"));
    TList l{std::make_unique<TSnAccountList>()};
    // Six rows are in the table by now; the one of kind 13 is left out.
    ASSERT_EQ(l.List->Count(), 5);
    EXPECT_FALSE(Find(*l.List, 13, "reports"));
    // By user name without regard to case, whatever the ids.
    QStringList order;
    for (int i = 0; i < l.List->Count(); ++i)
        order << l.List->GetItem(i)->GuiName();
    EXPECT_EQ(order, (QStringList{"1001", "AS0", "as1", "as1", "as2"}));
    TSnAccount *as1 = Find(*l.List, 12, "as1");
    ASSERT_TRUE(as1);
    EXPECT_TRUE(dynamic_cast<TAppSrvAccount *>(as1));
    EXPECT_EQ(as1->Id(), 1);
    EXPECT_TRUE(as1->Predefined());
    // Logged in because the log-in of 17 December, 08:00, is later than the log-out of 16
    // December, 17:00.
    EXPECT_TRUE(as1->LoggedIn());
    EXPECT_EQ(as1->WorkPlace(), "WS1");
    EXPECT_EQ(as1->LastName(), "Server one");
    EXPECT_EQ(as1->GetPassword(), "secret-1");
    TSnAccount *ivr = Find(*l.List, 11, "1001");
    ASSERT_TRUE(dynamic_cast<TIvrAccount *>(ivr));
    EXPECT_EQ(ivr->GetPassword(), "123456");
    // A log-in time of NULL reads as -0.5, so code that looks for accounts never logged in has to
    // test for values not above zero.
    EXPECT_EQ(ivr->LastLogin(), -0.5);
    EXPECT_FALSE(ivr->LoggedIn());
    // Loading alone reports nothing: as2 holds "ZZ", yet no warning came, because its password was
    // never asked for.
    EXPECT_TRUE(Warnings.isEmpty());
}

TEST_F(ServiceNodeAccountTest, TheRulesOfBothKinds)
{
    struct TCase
    {
        const char *Rule;
        const char *Text;
        bool Valid;
    };
    // IVR passwords and names take digits, "#" and "*", and the password needs at least six of
    // them. The application-server rule refuses the five letters "abcde" but accepts letters,
    // digits and a space in "abc de1".
    const TCase cases[] = {
        {"ivrpwd", "12345", false},  {"ivrpwd", "12#*34", true},    {"ivrpwd", "12a456", false},
        {"ivrname", "10a1", false},  {"ivrname", "#*09", true},     {"ivrname", "", false},
        {"ivrname", " 1001", false}, {"appsrvpwd", "abcde", false}, {"appsrvpwd", "abc de1", true},
    };
    for (const TCase &k : cases) {
        QString err;
        const QString text = QString::fromLatin1(k.Text);
        // A QByteArray makes the comparisons below compare the text; two const char pointers would
        // compare addresses.
        const QByteArray rule(k.Rule);
        const bool ok = rule == "ivrpwd"    ? TIvrAccount::ValidPassword(text, err)
                        : rule == "ivrname" ? TIvrAccount::ValidGuiName(text, err)
                                            : TSnAccount::ValidPassword(text, err);
        EXPECT_EQ(ok, k.Valid) << k.Rule << " " << k.Text;
        // The error text must be filled exactly when the value is refused, so a caller may go by
        // either.
        EXPECT_EQ(err.isEmpty(), k.Valid) << k.Rule << " " << k.Text;
    }
    QString err;
    TIvrAccount::ValidPassword(QStringLiteral("12345"), err);
    EXPECT_EQ(err, "Value is too short; it must be at least 6 valid characters.");
}

TEST_F(ServiceNodeAccountTest, AppSrvPasswordsAreStoredUnderTheUserNameAndFollowARename)
{
    TList l{std::make_unique<TSnAccountList>()};
    // Id 0 marks an account the database has not numbered yet. After Add the list frees it.
    auto *a = new TAppSrvAccount(0, QStringLiteral("gateway"));
    a->SetLastName(QStringLiteral("AS new"));
    a->SetPassword(QStringLiteral("pa55word"));
    l.List->Add(a);
    Save(a);
    ASSERT_TRUE(a->IsSaved());
    // The save has replaced the 0 by the id of the new row, which the query needs.
    const QString stored = StoredPassword(a->Id());
    EXPECT_EQ(stored, XorToHex(QStringLiteral("pa55word"), QStringLiteral("gateway")));
    EXPECT_EQ(stored, stored.toUpper());
    EXPECT_NE(stored, "pa55word");

    // The user name is the key, so a rename alone must also rewrite the password: what was stored
    // under "gateway" would not decrypt under "gateway-2".
    a->SetGuiName(QStringLiteral("gateway-2"));
    EXPECT_TRUE(a->IsChanged());
    Save(a);
    ASSERT_TRUE(a->IsSaved());
    EXPECT_EQ(XorFromHex(StoredPassword(a->Id()), QStringLiteral("gateway-2")), "pa55word");
    // A new list reads the rows again, so this checks what was stored and not what the first
    // account remembers.
    TList again{std::make_unique<TSnAccountList>()};
    EXPECT_EQ(Find(*again.List, 12, "gateway-2")->GetPassword(), "pa55word");
    EXPECT_TRUE(Warnings.isEmpty());
}

TEST_F(ServiceNodeAccountTest, AStoredFormThatDoesNotDecryptIsDroppedWithAWarning)
{
    TList l{std::make_unique<TSnAccountList>()};
    TSnAccount *as2 = Find(*l.List, 12, "as2");
    // "ZZ" is no hexadecimal text of valid UTF-8 under the key "as2".
    Bed.Exec(QStringLiteral("UPDATE sn_login SET password = 'FF' WHERE login_id = 2"));
    // The single byte FF combined with the key's first byte, "a" (61), gives 9E, which cannot
    // begin a UTF-8 character.
    TList fresh{std::make_unique<TSnAccountList>()};
    TSnAccount *bad = Find(*fresh.List, 12, "as2");
    EXPECT_EQ(bad->GetPassword(), QString());
    // Dropping the unreadable password does not mark the account as changed.
    EXPECT_TRUE(bad->IsSaved());
    EXPECT_EQ(bad->StoredPassword(), QString());
    // One warning, although both the password and its stored form were asked for.
    EXPECT_EQ(Warnings, QStringList{"Invalid encryption of password for AppSrv account as2!"});
    EXPECT_TRUE(as2);
}

// Stored forms that are no whole encryption under the key "as2": each is reported, never shown as a password.
TEST_F(ServiceNodeAccountTest, AStoredFormThatIsNoWholeEncryptionIsReported)
{
    // Eight characters give 16 digits, so the first two cases have 15 and 17, and an odd count
    // leaves half a byte. In the third, the fifth byte, 89, meets the key byte "s" (73) and gives
    // FA, which does not occur in UTF-8.
    const QString whole = XorToHex(QStringLiteral("secret-2"), QStringLiteral("as2"));
    const struct
    {
        const char *What;
        QString Stored;
    } cases[] = {
        {"the last digit of an encryption cut off", whole.left(whole.size() - 1)},
        {"an encryption with one digit too many", whole + QLatin1Char('7')},
        {"a plain password of hexadecimal digits that gives no UTF-8", QStringLiteral("0123456789abcdef")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // The fixture lives through the whole loop, so the warnings of the round before are
        // cleared.
        Warnings.clear();
        Bed.Exec(QStringLiteral("UPDATE sn_login SET password = :pwd WHERE login_id = 2"),
                 {{QStringLiteral("pwd"), c.Stored}});
        TList l{std::make_unique<TSnAccountList>()};
        TSnAccount *as2 = Find(*l.List, 12, "as2");
        ASSERT_TRUE(as2);
        EXPECT_EQ(as2->GetPassword(), QString());
        EXPECT_TRUE(as2->IsSaved());
        EXPECT_EQ(Warnings, QStringList{"Invalid encryption of password for AppSrv account as2!"});
    }
    // What decrypts reads back as it was set, even a password today's rule refuses (too short, a character
    // it does not take): it was set elsewhere and is kept.
    const struct
    {
        const char *What;
        QString Plain;
    } kept[] = {{"a whole encryption", QStringLiteral("secret-2")},
                {"too short for the rule", QStringLiteral("sGd")},
                {"a character the rule refuses", QStringLiteral("pass\u20ACword")}};
    for (const auto &c : kept) {
        SCOPED_TRACE(c.What);
        Warnings.clear();
        Bed.Exec(QStringLiteral("UPDATE sn_login SET password = :pwd WHERE login_id = 2"),
                 {{QStringLiteral("pwd"), XorToHex(c.Plain, QStringLiteral("as2"))}});
        TList l{std::make_unique<TSnAccountList>()};
        TSnAccount *as2 = Find(*l.List, 12, "as2");
        ASSERT_TRUE(as2);
        EXPECT_EQ(as2->GetPassword(), c.Plain);
        // The stored form comes back unchanged too, even for a password that today's rule would
        // refuse.
        EXPECT_EQ(as2->StoredPassword(), XorToHex(c.Plain, QStringLiteral("as2")));
        EXPECT_TRUE(Warnings.isEmpty());
    }
    // The hexadecimal digits "123456" decrypt under "as2" to "sGd": kept as the password.
    EXPECT_EQ(XorFromHex(QStringLiteral("123456"), QStringLiteral("as2")), QStringLiteral("sGd"));
}

TEST_F(ServiceNodeAccountTest, UserNamesAreUniquePerKind)
{
    TList l{std::make_unique<TSnAccountList>()};
    // Both start without a name, so each uniqueness check depends on the name passed to it.
    auto *ivr = new TIvrAccount(0, QString());
    auto *as = new TAppSrvAccount(0, QString());
    l.List->Add(ivr);
    l.List->Add(as);
    // "as1" is an application server's and an IVR account's: a third of either kind is refused.
    EXPECT_FALSE(l.List->IsUserNameUnique(ivr, QStringLiteral("as1")));
    EXPECT_FALSE(l.List->IsUserNameUnique(as, QStringLiteral("as1")));
    // "1001" belongs to an IVR account only, so an application server's account may still take it.
    EXPECT_TRUE(l.List->IsUserNameUnique(as, QStringLiteral("1001")));
    EXPECT_FALSE(l.List->IsUserNameUnique(ivr, QStringLiteral("1001")));
    // A deleted account still counts.
    Find(*l.List, 11, "1001")->SetDeleted();
    EXPECT_FALSE(l.List->IsUserNameUnique(ivr, QStringLiteral("1001")));
    // The server refuses a second user name in one kind.
    ivr->SetGuiName(QStringLiteral("as1"));
    // Six digits satisfy the password rule, which leaves the user name as the reason for the
    // refusal.
    ivr->SetPassword(QStringLiteral("111111"));
    Save(ivr);
    EXPECT_TRUE(ivr->IsNew());
}

TEST_F(ServiceNodeAccountTest, ARefusedInsertLeavesTheAccountNewAndIsSentAgain)
{
    TList l{std::make_unique<TSnAccountList>()};
    auto *ivr = new TIvrAccount(0, QStringLiteral("2002"));
    ivr->SetPassword(QStringLiteral("*#1234"));
    l.List->Add(ivr);
    TSpFault fault;
    fault.ResultCode = 50000;
    fault.FaultMessage = QStringLiteral("Database busy");
    // Only the first call fails; the next one reaches the real procedure.
    fault.Times = 1;
    Bed.Host().InjectFault(QStringLiteral("RQInsLogins_2"), fault);
    Save(ivr);
    EXPECT_TRUE(ivr->IsNew());
    // The account is still new, so the same object is sent again without being marked or filled
    // anew.
    Save(ivr);
    EXPECT_TRUE(ivr->IsSaved());
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("RQInsLogins_2")), 2);
    // An IVR password is stored as typed, unlike that of an application server.
    EXPECT_EQ(StoredPassword(ivr->Id()), "*#1234");
    // Log entries are written out here so that the query below finds them. Two attempts leave one
    // entry, because the refused one is not logged.
    Bed.Server.Connection().FlushAdminLog();
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT operation || ' ' || object_category || ' ' || object_name || ' ' || "
                                        "object_gui_description FROM admin_log ORDER BY id")),
              QStringList{QStringLiteral("new IVR account %1 2002").arg(ivr->Id())});
}

} // namespace
