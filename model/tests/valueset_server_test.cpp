// Value sets against the test server: values and their task-type limitations
// of one organisation area read and saved through the application server.
#include "base/exceptions.h"
#include "model/udata.h"
#include "model/valueset.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Each TEST_F starts with a new test server filled from udata.json, the area nor, and the value
// sets of the keys language and prio read for that area. The tests change Language in memory.
// Those that save then look into the server's tables with SQL, and several count the procedure
// calls, so that a right result reached through needless calls is noticed too.
class ValueSetServer : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, which is why the tests use Language
    // without checking it for null.
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("udata.json")), &error))
            << error.toStdString();
        // The reads below are given no server, so the session has to be attached to it first.
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        // The list owns the key objects created with new below, so no test has to free them.
        // Unsorted, it keeps them in the order they are added.
        Keys.SetOwnsObjects(true);
        Keys.SetSorted(false);
        for (const QString &k : {QStringLiteral("language"), QStringLiteral("prio")})
            Keys.Add(new TRQObject(QString(), k, nullptr, k));
        Sets = std::make_unique<TValueSetList>(&Keys);
        // Values are read before their limitations, because a limitation is held by its value
        // object and needs that object to exist.
        Sets->UpdateFromDB(North.get());
        Sets->UpdateExceptionsFromDB();
        Language = Sets->FindSet(QStringLiteral("language"));
        ASSERT_NE(Language, nullptr);
    }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    // Keys in list order, so a comparison checks the order as well as the content. A value marked
    // deleted is still listed until the save has dropped it.
    QStringList Values(const TValueSet &Set)
    {
        QStringList v;
        for (int i = 0; i < Set.Count(); ++i)
            v << Set.GetItem(i)->DBName();
        return v;
    }

    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    // Members are destroyed in reverse order: Sets goes before Keys and North, which it was given
    // as plain pointers, and the session scope goes before the session. Keep this order when
    // adding members.
    std::unique_ptr<TOrgArea> North;
    TRQObjectList Keys;
    std::unique_ptr<TValueSetList> Sets;
    TValueSet *Language = nullptr;
};

TEST_F(ValueSetServer, ValuesAndLimitationsOfTheAreaAreRead)
{
    EXPECT_EQ(Values(*Language), (QStringList{"en", "fi", "sv"}));
    EXPECT_TRUE(Language->IsSaved());
    TValueSetValue *sv = Language->FindValue(QStringLiteral("sv"));
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(sv->GuiName(), QStringLiteral("Swedish"));
    EXPECT_FALSE(sv->AllErrands());
    EXPECT_TRUE(Language->FindValue(QStringLiteral("fi"))->AllErrands());
    // The server holds limitations of sv for the errands 7 and 9 and none for 8, hence the active
    // count of 2 below.
    EXPECT_TRUE(sv->GetExcluded(QStringLiteral("7")));
    EXPECT_TRUE(sv->GetExcluded(QStringLiteral("9")));
    EXPECT_FALSE(sv->GetExcluded(QStringLiteral("8")));
    EXPECT_EQ(sv->Limitations().ActiveCount(), 2);
    EXPECT_EQ(sv->Limitations().Find(QStringLiteral("7"))->GetUdataKey(), QStringLiteral("language"));
    EXPECT_EQ(sv->Limitations().Find(QStringLiteral("7"))->GetValue(), QStringLiteral("sv"));
    // A key whose set is empty has no value list; a key without a set neither.
    EXPECT_EQ(Sets->GetValueList(QStringLiteral("prio")), nullptr);
    EXPECT_EQ(Sets->GetValueList(QStringLiteral("nokey")), nullptr);
    ASSERT_NE(Sets->GetValueList(QStringLiteral("language")), nullptr);
    EXPECT_EQ(Sets->GetValueList(QStringLiteral("language"))->Count(), 3);
    // All three values came from the server, so the stored count equals the full count.
    EXPECT_EQ(CountStoredObjects(Language->Values()), 3);
}

TEST_F(ValueSetServer, AddValueOfAKeyTheSetHoldsGivesNil)
{
    // The refusal must come before anything is touched: the set stays saved and fi keeps its old
    // display name.
    EXPECT_EQ(Language->AddValue(QStringLiteral("fi"), QStringLiteral("Other"), true), nullptr);
    EXPECT_TRUE(Language->IsSaved());
    EXPECT_EQ(Language->FindValue(QStringLiteral("fi"))->GuiName(), QStringLiteral("Finnish"));
}

TEST_F(ValueSetServer, ExcludingAndIncludingAgainBeforeSaving)
{
    // New limitation: excluded then included leaves nothing.
    TValueSetValue *fi = Language->FindValue(QStringLiteral("fi"));
    fi->SetExcluded(QStringLiteral("5"), true);
    EXPECT_TRUE(fi->GetExcluded(QStringLiteral("5")));
    fi->SetExcluded(QStringLiteral("5"), false);
    EXPECT_EQ(fi->Limitations().Find(QStringLiteral("5")), nullptr);
    // Count and not ActiveCount: the unsaved limitation has left the list altogether, so the save
    // finds nothing to send for it.
    EXPECT_EQ(fi->Limitations().Count(), 0);
    // Stored limitation: included then excluded again stays in place, saved.
    TValueSetValue *sv = Language->FindValue(QStringLiteral("sv"));
    // The active count falls from 2 to 1. Excluding the errand again must bring back a limitation
    // in the saved state, not a new one.
    sv->SetExcluded(QStringLiteral("7"), false);
    EXPECT_FALSE(sv->GetExcluded(QStringLiteral("7")));
    EXPECT_EQ(sv->Limitations().ActiveCount(), 1);
    sv->SetExcluded(QStringLiteral("7"), true);
    ASSERT_NE(sv->Limitations().Find(QStringLiteral("7")), nullptr);
    EXPECT_TRUE(sv->Limitations().Find(QStringLiteral("7"))->IsSaved());
    Language->SaveToDB();
    // The rows alone could not tell a cancelled change from a delete followed by an add. Zero
    // calls show that both toggles were settled in memory.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AValueSetAddLimitationValue")), 0);
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AValueSetDelLimitationValue")), 0);
    EXPECT_EQ(
        Rows("SELECT errand_id FROM udata_set_limitation WHERE set_value = 'sv' AND orgarea_name = 'nor' "
             "ORDER BY errand_id"),
        (QStringList{"7", "9"}));
}

TEST_F(ValueSetServer, AValueAndItsLimitationsAreSavedAndALimitationHeldCountsAsAdded)
{
    TValueSetValue *de = Language->AddValue(QStringLiteral("de"), QStringLiteral("German"), false);
    ASSERT_NE(de, nullptr);
    // The value itself is not stored yet, so this one save has to write both the value and its
    // limitation.
    de->SetExcluded(QStringLiteral("3"), true);
    // The server holds the limitation already: code 6 counts as added.
    Server.Host().Exec(
        QStringLiteral("INSERT INTO udata_set_limitation VALUES ('language', 'nor', 'sv', '8')"));
    TValueSetValue *sv = Language->FindValue(QStringLiteral("sv"));
    // The row for errand 8 was written straight into the table, so the model takes this limitation
    // for a new one and sends an add for it.
    sv->SetExcluded(QStringLiteral("8"), true);
    sv->SetExcluded(QStringLiteral("9"), false);
    sv->SetAllErrands(true);
    EXPECT_TRUE(Language->IsChanged());
    Language->SaveToDB();
    EXPECT_TRUE(Language->IsSaved());
    EXPECT_TRUE(de->IsSaved());
    // The third argument of AddValue is the flag for all errands: de was added with false and
    // shows 0, while sv was switched to true and shows 1.
    EXPECT_EQ(Rows("SELECT set_value_gui_desc || ':' || set_value_all_errands FROM udata_set_value WHERE "
                   "orgarea_name = 'nor' ORDER BY set_value"),
              (QStringList{"German:0", "English:1", "Finnish:1", "Swedish:1"}));
    // sv began with 7 and 9. The row for 8 was inserted above and 9 is deleted by the save, which
    // leaves 7 and 8.
    EXPECT_EQ(
        Rows("SELECT set_value || ':' || errand_id FROM udata_set_limitation WHERE orgarea_name = 'nor' "
             "ORDER BY set_value, errand_id"),
        (QStringList{"de:3", "sv:7", "sv:8"}));
    // In memory the limitations 7 and 8 remain, and the one for 9 is gone after its delete.
    EXPECT_EQ(sv->Limitations().Count(), 2);
    // Two adds are sent, de with 3 and sv with 8, the second being counted although the server
    // held that row already. The single delete is sv with 9.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AValueSetAddLimitationValue")), 2);
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AValueSetDelLimitationValue")), 1);
}

TEST_F(ValueSetServer, RemovingValues)
{
    // A stored value is marked deleted; the save sends its delete and frees it.
    TValueSetValue *sv = Language->FindValue(QStringLiteral("sv"));
    Language->RemoveValue(sv);
    EXPECT_TRUE(sv->IsDeleted());
    // Still 3, because the marked value has to stay in the set until the save has sent its delete.
    EXPECT_EQ(Language->Count(), 3);
    // A new value goes at once.
    TValueSetValue *de = Language->AddValue(QStringLiteral("de"), QStringLiteral("German"), true);
    // The count goes from 3 to 4 and back to 3. The pointer de must not be used after this line.
    Language->RemoveValue(de);
    EXPECT_EQ(Language->Count(), 3);
    // A value of another set is left alone (freeing it here would free it twice).
    TValueSet other(QStringLiteral("prio"), North.get(), QStringLiteral("Priority"));
    TValueSetValue *foreign = other.AddValue(QStringLiteral("1"), QStringLiteral("High"), true);
    Language->RemoveValue(foreign);
    // A null value is accepted and changes nothing.
    Language->RemoveValue(nullptr);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(foreign->DBName(), QStringLiteral("1"));
    Language->SaveToDB();
    EXPECT_EQ(Values(*Language), (QStringList{"en", "fi"}));
    // One delete for sv and no add for de, which came and went between two saves without the
    // server hearing of it.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AValueSetDelValue")), 1);
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AValueSetAddValue")), 0);
    EXPECT_EQ(Rows("SELECT set_value FROM udata_set_value WHERE orgarea_name = 'nor' ORDER BY set_value"),
              (QStringList{"en", "fi"}));
    // The limitations of the deleted value are gone from the server together with it.
    EXPECT_TRUE(Rows("SELECT errand_id FROM udata_set_limitation WHERE set_value = 'sv'").isEmpty());
}

TEST_F(ValueSetServer, RefusedCallsRaiseWithTheArguments)
{
    // The row is removed without the model's knowledge, so the change call sent for fi meets a
    // missing value and is refused with code 2.
    Server.Host().Exec(QStringLiteral("DELETE FROM udata_set_value WHERE set_value = 'fi'"));
    TValueSetValue *fi = Language->FindValue(QStringLiteral("fi"));
    fi->SetGuiName(QStringLiteral("Suomi"));
    fi->SetChanged();
    try {
        Language->SaveToDB();
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.SPName(), QStringLiteral("AValueSetChangeValue"));
        // The parameters are listed as name=value, separated by commas. Only the leading ones,
        // which identify the value, are compared.
        EXPECT_TRUE(
            e.ParamText().contains(QStringLiteral("set_name=language, orgarea_name=nor, set_value=fi")))
            << e.ParamText().toStdString();
    }
}

TEST_F(ValueSetServer, KeysReadWithTheValueSetsOfAnArea)
{
    std::unique_ptr<TUdataList> keys(TUdataList::CreateFromDB());
    TUdata *lang = keys->FindKey(QStringLiteral("language"));
    TUdata *name = keys->FindKey(QStringLiteral("customerName"));
    TUdata *vip = keys->FindKey(QStringLiteral("isVip"));
    TUdata *phone = keys->FindKey(QStringLiteral("phoneNumber2"));
    ASSERT_TRUE(lang && name && vip && phone);
    EXPECT_TRUE(lang->IsSaved());
    EXPECT_TRUE(name->Permanent());
    EXPECT_TRUE(name->StoreStat());
    EXPECT_FALSE(vip->Editable());
    EXPECT_FALSE(phone->StoreStat());
    EXPECT_EQ(phone->GetDataType(), udPhoneNumber);
    EXPECT_EQ(lang->GetDataType(), udString);
    // A key with values in the area turns from udString into udValueSet. One without values, such
    // as customerName, keeps a null value list.
    keys->LoadValueSets(North.get());
    EXPECT_EQ(lang->GetDataType(), udValueSet);
    ASSERT_NE(lang->ValueList(), nullptr);
    EXPECT_EQ(lang->ValueList()->Count(), 3);
    EXPECT_EQ(name->ValueList(), nullptr);
    // Another area: the old sets go, the key takes the new area's values.
    TOrgArea south(QStringLiteral("sou"), QStringLiteral("South"), false);
    keys->LoadValueSets(&south);
    ASSERT_NE(lang->ValueList(), nullptr);
    EXPECT_EQ(lang->ValueList()->Count(), 1);
    // The pointer is released first so that the unique_ptr does not delete the list a second time.
    // This happens while south, the area last loaded, still exists.
    TRQObjectList::FreeAll(keys.release());
}

// Runs without a server, setting the states by hand: a and c are new, b is stored and then marked
// deleted. Reverting drops the new ones and takes back the deletion, so b alone is left, in the
// saved state.
TEST(ValueSetObjects, RevertTakesBackNewAndDeletedObjects)
{
    TValueSet set(QStringLiteral("language"), nullptr, QStringLiteral("Language"));
    TValueSetValue *a = set.AddValue(QStringLiteral("a"), QStringLiteral("A"), true);
    TValueSetValue *b = set.AddValue(QStringLiteral("b"), QStringLiteral("B"), true);
    b->SetSaved();
    set.AddValue(QStringLiteral("c"), QStringLiteral("C"), true);
    b->SetDeleted();
    // A stored value counts as stored even while it is marked deleted; the new values a and c do
    // not count.
    EXPECT_EQ(CountStoredObjects(set.Values()), 1);
    RevertObjectList(set.Values());
    EXPECT_EQ(set.Count(), 1);
    EXPECT_EQ(set.GetItem(0), b);
    EXPECT_TRUE(b->IsSaved());
    Q_UNUSED(a);
}

TEST(ValueSetObjects, ValueKeysFollowTheKeyNameRule)
{
    // The boundary lies between 30 and 31 characters. A blank is refused, while letters, digits
    // and the underscore pass.
    EXPECT_TRUE(TValueSetValue::ValidDBName(QString(30, QLatin1Char('a'))));
    EXPECT_FALSE(TValueSetValue::ValidDBName(QString(31, QLatin1Char('a'))));
    EXPECT_FALSE(TValueSetValue::ValidDBName(QStringLiteral("a b")));
    EXPECT_TRUE(TValueSetValue::ValidDBName(QStringLiteral("Az_09")));
}

} // namespace
