// The UC configuration against the test server: the configuration and the
// UC types, the directories per area and in a multitenant system, the main
// directory, entrance assignments and field lists, password forms by the JQW
// option, and the save as one transaction.
#include "base/exceptions.h"
#include "model/textprotect.h"
#include "model/ucconfig.h"
#include "modeltestbed_helper.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Each test starts from a configuration already read from the server. Config works with the areas
// held by Session, and Session and Server are declared before it, so they outlive it.
class UcConfigServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("ucconfig.json")), &error))
            << error.toStdString();
        // Messages are collected here, which lets a test require that nothing was reported to the
        // user.
        SetRestErrorBox([this](const QString &m) { Boxes << m; });
        Server.Attach(Session);
        // Both areas are in the session before the configuration is read, because directories are
        // looked up for the areas of the user when no single area is chosen.
        Session.Areas.Add(new TOrgArea(QStringLiteral("nor"), QStringLiteral("North"), false));
        Session.Areas.Add(new TOrgArea(QStringLiteral("sou"), QStringLiteral("South"), false));
        // A borrowed pointer: the area was added to the session's list, and the tests do not free
        // it.
        North = Session.Areas.FindArea(QStringLiteral("nor"));
        // The argument tells whether the system is multitenant; false gives directories per area.
        Config = std::make_unique<TUcConfig>(false);
        Config->LoadFromDB();
    }
    void TearDown() override
    {
        // The configuration goes first, while the session and the areas it refers to are still in
        // place.
        Config.reset();
        // The handler captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        SetRestErrorBox({});
        // Runs after every test: whatever was tested, the server must not have received a call it
        // could not parse.
        EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty());
    }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    // Keeps the order of the list, unlike a sorted helper, so comparisons with it also check the
    // ordering.
    static QStringList KeysOf(const TRQObjectList &List)
    {
        QStringList k;
        for (TRQObject *o : List)
            k << o->DBName();
        return k;
    }
    // Selects North on the sub-configuration that Config itself holds, so repeated calls give the
    // same object and not a copy. It needs a system type to be set, because GetSubConfig returns
    // null without one.
    TUcSubConfig *NorthSub()
    {
        TUcSubConfig *sub = Config->GetSubConfig();
        sub->SetOrgArea(North);
        return sub;
    }
    // The reversible stand-in of the fake session's server key.
    static QString Decrypt(const QString &Text)
    {
        // Drops the four characters "rsa:" and reverses the rest, so "rsa:terces" gives "secret".
        QString t = Text.mid(4);
        std::reverse(t.begin(), t.end());
        return t;
    }

    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    TOrgArea *North = nullptr;
    std::unique_ptr<TUcConfig> Config;
    QStringList Boxes;
};

TEST_F(UcConfigServer, ConfigurationTypesAndDirectories)
{
    EXPECT_TRUE(Config->IsSaved());
    ASSERT_NE(Config->SystemType(), nullptr);
    EXPECT_EQ(Config->SystemType()->DBName(), QStringLiteral("vandro"));
    EXPECT_EQ(Config->SystemType()->KnownIndex(), 5);
    EXPECT_EQ(Config->SystemType()->MultiDirectoryConfigType(), 2);
    // JQW is the stored option, UseJQW tells whether it takes effect with the current system type.
    // Here both are true; with "ad" they differ.
    EXPECT_TRUE(Config->JQW());
    EXPECT_TRUE(Config->UseJQW());
    EXPECT_EQ(KeysOf(*Config->GetCASList()), (QStringList{"ad", "Lync", "none", "vandro"}));
    EXPECT_EQ(Config->GetDirFields()->Count(), 59);

    TUcSubConfig *sub = NorthSub();
    ASSERT_NE(sub, nullptr);
    TDirectory *main = sub->GetMainDirectory();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsMain());
    // The main directory belongs to no area, and it does not appear in the area's directory list
    // checked below.
    EXPECT_EQ(main->OrgArea(), nullptr);
    EXPECT_EQ(main->AccessId(), QStringLiteral("svc_main"));
    EXPECT_TRUE(main->IsSaved());
    TDirectoryList *dirs = sub->GetDirectories();
    EXPECT_EQ(KeysOf(*dirs), (QStringList{"north.ext", "north.staff"}));
    TDirectory *staff = dirs->GetItem(QStringLiteral("north.staff"));
    // The password and its key are kept in the form in which the server stores them; reading does
    // not unscramble anything.
    EXPECT_EQ(staff->AccessPassword(), QStringLiteral("bm9ydGg="));
    EXPECT_EQ(staff->AccessPasswordKey(), QStringLiteral("rsa:northkey"));
    EXPECT_EQ(staff->DirectoryId(), QStringLiteral("d-north"));
    EXPECT_TRUE(staff->LocalNumberPlan());
    EXPECT_EQ(staff->OrgArea(), North);
    EXPECT_TRUE(staff->IsSaved());
    EXPECT_TRUE(staff->ConfigUsesJQW());

    TEntranceDirList *entrances = sub->GetEntranceDirs();
    ASSERT_EQ(entrances->Count(), 3);
    EXPECT_EQ(entrances->GetItem(0)->DBName(), QStringLiteral("North hotline"));
    // Compared by pointer: the entrance refers to the very object in the directory list, so an
    // edit of the directory shows through the entrance as well.
    EXPECT_EQ(entrances->GetItem(0)->Directory(), staff);
    EXPECT_EQ(entrances->GetItem(1)->Directory(), nullptr); // an unknown directory
    EXPECT_EQ(entrances->GetItem(2)->Directory(), nullptr); // none
    // The entrance with an unknown directory is loaded without one and causes no message to the
    // user.
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UcConfigServer, DirectoriesOfEveryAreaOrOfTheWholeSystem)
{
    // Without an area: every area of the user.
    EXPECT_EQ(KeysOf(*Config->GetSubConfig()->GetDirectories()),
              (QStringList{"north.ext", "north.staff", "south.staff"}));
    // Field lists belong to one area, so without an area there is no list at all. An area that has
    // no fields gives an empty list instead.
    EXPECT_EQ(Config->GetSubConfig()->GetSearchableFields(), nullptr);
    // In a multitenant system the list holds the main directory alone, even with North selected.
    TUcConfig tenant(true);
    tenant.LoadFromDB();
    tenant.GetSubConfig()->SetOrgArea(North);
    EXPECT_EQ(KeysOf(*tenant.GetSubConfig()->GetDirectories()), QStringList{"main"});
    // No system type: no sub-configuration.
    Server.Host().Exec("UPDATE uc_config SET uc_system_type = ''");
    TUcConfig none(false);
    none.LoadFromDB();
    EXPECT_EQ(none.GetSubConfig(), nullptr);
}

TEST_F(UcConfigServer, FieldListsInTheirOrder)
{
    // The field lists are read on first use, so the capture has to be in place before the first
    // getter call to catch the warning about the unknown field.
    TModelLogCapture log;
    TUcSubConfig *sub = NorthSub();
    TDirFields *searchable = sub->GetSearchableFields();
    ASSERT_NE(searchable, nullptr);
    // The unknown field is left out of the list and logged; the known ones around it are kept.
    EXPECT_EQ(KeysOf(*searchable), (QStringList{"givenName", "mail"}));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Unknown directory field noSuchField")))
        << log.Text().toStdString();
    EXPECT_TRUE(searchable->IsSaved());
    // Stored with sort orders 3, 1, 2.
    EXPECT_EQ(KeysOf(*sub->GetVisibleFields()), (QStringList{"sn", "givenName", "mobile"}));
    // The second call gives the same object, so edits made through one pointer are not lost by
    // asking again.
    EXPECT_EQ(sub->GetVisibleFields(), sub->GetVisibleFields());
    // The fields are the catalogue's.
    EXPECT_EQ(searchable->GetRQObject(0), Config->GetDirFields()->GetByDBName(QStringLiteral("givenName")));

    // A field is appended as a pointer to the catalogue's object. The change is recorded on the
    // list and passed up to the sub-configuration, while the field itself is not new.
    searchable->Add(Config->GetDirFields()->GetByDBName(QStringLiteral("telephoneNumber")));
    EXPECT_FALSE(searchable->IsSaved());
    EXPECT_TRUE(sub->IsChildChanged());
    // The position in the list becomes the sort order in the table, so the appended field comes
    // out last.
    Config->SaveToDB(true);
    EXPECT_EQ(Rows("SELECT field_name FROM uc_directory_field WHERE kind = 'searchable' AND orgarea_name = "
                   "'nor' ORDER "
                   "BY field_sortorder"),
              (QStringList{"givenName", "mail", "telephoneNumber"}));
    EXPECT_TRUE(searchable->IsSaved());
    // Another area: the lists are read again.
    sub->SetOrgArea(Session.Areas.FindArea(QStringLiteral("sou")));
    EXPECT_EQ(sub->GetSearchableFields()->Count(), 0);
}

// The same setter stores a password in one of two forms. With the option in effect it is XORed
// with a random key, and that key is stored encrypted; otherwise the password itself is encrypted
// and the key field stays empty.
TEST_F(UcConfigServer, PasswordFormsFollowTheJqwOption)
{
    TDirectory *ext = NorthSub()->GetDirectories()->GetItem(QStringLiteral("north.ext"));
    // Stored on with "vandro": scrambled with a fresh key that goes encrypted.
    ext->SetAccessPassword(QStringLiteral("pa\u00dfword"));
    EXPECT_TRUE(ext->IsSelfChanged());
    // The key is random, so the expected text cannot be written down in advance; it is recomputed
    // from the key that was stored.
    const QString key = Decrypt(ext->AccessPasswordKey());
    EXPECT_GE(key.size(), 40);
    EXPECT_EQ(ext->AccessPassword(), XorToBase64(QStringLiteral("pa\u00dfword"), key));
    // With "ad" the option does not apply: encrypted directly.
    Config->SetSystemType(Config->GetCASList()->FindType(QStringLiteral("ad")));
    EXPECT_TRUE(Config->JQW());
    EXPECT_FALSE(Config->UseJQW());
    ext->SetAccessPassword(QStringLiteral("secret"));
    EXPECT_EQ(ext->AccessPassword(), QStringLiteral("rsa:terces"));
    EXPECT_TRUE(ext->AccessPasswordKey().isEmpty());
    // An empty password stores empty fields.
    ext->SetAccessPassword(QString());
    EXPECT_TRUE(ext->AccessPassword().isEmpty());
    EXPECT_TRUE(ext->AccessPasswordKey().isEmpty());

    // Stored so: JQW on with "ad".
    Server.Host().Exec("UPDATE uc_config SET uc_system_type = 'ad', jqw = 1");
    TUcConfig ad(false);
    ad.LoadFromDB();
    EXPECT_TRUE(ad.JQW());
    EXPECT_FALSE(ad.UseJQW());
    ad.GetSubConfig()->SetOrgArea(North);
    TDirectory *staff = ad.GetSubConfig()->GetDirectories()->GetItem(QStringLiteral("north.staff"));
    staff->SetAccessPassword(QStringLiteral("abc"));
    EXPECT_EQ(staff->AccessPassword(), QStringLiteral("rsa:cba"));
    EXPECT_TRUE(staff->AccessPasswordKey().isEmpty());
}

// The stored form of a password depends on the option, and the plain password is not at hand to
// convert it. Each real switch therefore clears the passwords, and switching back does not restore
// them.
TEST_F(UcConfigServer, SwitchingJqwTwiceClearsEveryPassword)
{
    TUcSubConfig *sub = NorthSub();
    TDirectory *staff = sub->GetDirectories()->GetItem(QStringLiteral("north.staff"));
    Config->SetUseJQW(true); // the answer already: nothing happens
    EXPECT_TRUE(Config->IsSaved());
    EXPECT_FALSE(staff->AccessPassword().isEmpty());
    Config->SetUseJQW(false);
    Config->SetUseJQW(true);
    EXPECT_TRUE(Config->UseJQW());
    // The option has its original value again, yet the configuration counts as changed, since the
    // cleared passwords still have to be saved.
    EXPECT_TRUE(Config->IsSelfChanged());
    for (TRQObject *o : *sub->GetDirectories()) {
        EXPECT_TRUE(static_cast<TDirectory *>(o)->AccessPassword().isEmpty()) << o->DBName().toStdString();
        EXPECT_TRUE(static_cast<TDirectory *>(o)->AccessPasswordKey().isEmpty());
    }
    // The main directory is not part of the list in the loop, so it is checked separately.
    EXPECT_TRUE(sub->GetMainDirectory()->AccessPassword().isEmpty());
}

// Combines a changed, a new and a deleted directory, an entrance assignment and a new system type,
// and requires that all of them travel in a single request.
TEST_F(UcConfigServer, OneSaveInOneTransactionWithTheSecretsMasked)
{
    TModelLogCapture log;
    TUcSubConfig *sub = NorthSub();
    TDirectoryList *dirs = sub->GetDirectories();
    TDirectory *staff = dirs->GetItem(QStringLiteral("north.staff"));
    staff->SetAccessPassword(QStringLiteral("topSecret"));
    // Remembered now because the scrambled text depends on a random key; it is needed again to
    // check the stored row and the log.
    const QString stored = staff->AccessPassword();
    auto *fresh = new TDirectory(QStringLiteral("north.new"), QStringLiteral("North new"),
                                 QStringLiteral("svc_new"), false, North, sub);
    dirs->Add(fresh);
    dirs->GetItem(QStringLiteral("north.ext"))->SetDeleted();
    TEntranceDir *web = sub->GetEntranceDirs()->GetItem(2);
    // The entrance points to a directory that does not exist on the server yet and is created by
    // the same save.
    web->SetDirectory(fresh);
    // The type changes after the password was set. The password keeps the form it was given, which
    // the row check below confirms, while the saved option becomes 0.
    Config->SetSystemType(Config->GetCASList()->FindType(QStringLiteral("Lync")));
    const int requests = Server.Gateway().RequestCount();

    Config->SaveToDB(true);

    EXPECT_EQ(Server.Gateway().RequestCount(), requests + 1);
    EXPECT_TRUE(Server.Gateway().LastRequest().Mode.contains(QStringLiteral("transaction")))
        << Server.Gateway().LastRequest().Mode.toStdString();
    EXPECT_EQ(Rows("SELECT uc_system_type || ':' || jqw FROM uc_config"),
              QStringList{QStringLiteral("Lync:0")});
    EXPECT_EQ(Rows("SELECT uc_directory_name FROM uc_directory WHERE orgarea_name = 'nor' ORDER BY 1"),
              (QStringList{"north.new", "north.staff"}));
    EXPECT_EQ(
        Rows("SELECT uc_directory_access_pwd FROM uc_directory WHERE uc_directory_name = 'north.staff'"),
        QStringList{stored});
    EXPECT_EQ(Rows("SELECT uc_directory_name FROM uc_directory_entrance WHERE entrance_desc = 'North web'"),
              QStringList{QStringLiteral("north.new")});
    // The deleted directory leaves the list once the save has succeeded, and the new one, added
    // last, now stands before north.staff.
    EXPECT_EQ(KeysOf(*dirs), (QStringList{"north.new", "north.staff"}));
    EXPECT_TRUE(Config->IsSaved());
    EXPECT_TRUE(fresh->IsSaved());
    EXPECT_TRUE(web->IsSaved());
    // The request was logged, its secrets masked.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("UcDirectoryChange2"))) << log.Text().toStdString();
    // Searches for the exact stored text, so even the scrambled form must not reach the log.
    EXPECT_FALSE(log.Text().contains(stored));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("rsa:northkey")));
}

// The valid edits are sent along with a failing add, so the test can show that the server keeps
// none of them and that the objects stay marked for another attempt.
TEST_F(UcConfigServer, ARefusedCallLeavesEveryState)
{
    TUcSubConfig *sub = NorthSub();
    TDirectory *staff = sub->GetDirectories()->GetItem(QStringLiteral("north.staff"));
    staff->SetDirectoryId(QStringLiteral("d-changed"));
    // Taken by another administrator meanwhile: the add fails.
    auto *twin =
        new TDirectory(QStringLiteral("south.staff"), QStringLiteral("Twin"), QString(), false, North, sub);
    sub->GetDirectories()->Add(twin);
    Config->SetUseJQW(false);
    EXPECT_THROW(Config->SaveToDB(true), ERQDatabaseException);
    EXPECT_EQ(Rows("SELECT uc_directory_id FROM uc_directory WHERE uc_directory_name = 'north.staff'"),
              QStringList{QStringLiteral("d-north")});
    // The option was switched off in memory, but the table still holds 1: the whole request was
    // undone, not just the failing call.
    EXPECT_EQ(Rows("SELECT jqw FROM uc_config"), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(staff->IsSelfChanged());
    EXPECT_TRUE(twin->IsNew());
    EXPECT_TRUE(Config->IsSelfChanged());
}

} // namespace
