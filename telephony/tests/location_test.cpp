// Locations of the three kinds against the test server: reading with their
// IVR groups, switches and countries, the values both saves send, removal by
// the stored name, the administration log, and the id and field rules.
#include "country.h"
#include "ctisystem.h"
#include "location.h"
#include "telephonybed_helper.h"

#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with six seeded location rows: three extensions in area east, one IVR location
// and two IVR groups. A test builds lists with Read, changes the objects in memory, saves them
// with SaveAllInBatch and then queries the table through Row or Bed.Column. What the server stored
// is thus checked apart from what the client objects hold. Tests find their objects by the seeded
// names and ids, so a change to the seed data affects several tests at once.
class LocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a bed
        // that did not start.
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        Bed.Exec(QStringLiteral("INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES "
                                "(1, 'Office', 'mxone'), (2, 'Depot', 'vandro')"));
        // Each row has a purpose. Row 10 has references that all resolve. Row 11 has format texts
        // that differ from the known ones only in case, and a group id without the connect flag.
        // Row 12 names a country, a switch (99) and a group (98) that do not exist. Row 20 has a
        // null limit. Row 30 is a group that itself points to group 31.
        Bed.Exec(QStringLiteral(
            "INSERT INTO location (location_id, location_name, orgarea_name, location_type, country_name, "
            "area_code, dn_format, external_number_format, switch_id, connect_to_ivr_group, ivr_group_id, "
            "max_queued_ivr_calls, max_parked_ivr_calls, switch_customer_id, always_allow_park_and_queue, "
            "prefix_dn, no_prefix_out, startup_sequence, assoc_dn_number, comment) VALUES "
            "(10, 'Stockholm', 'east', 'dn', 'SE', '08', 'national', 'canonical', 1, 1, 30, -1, -1, 'sthlm.pbx', 0, "
            "'9', '0', '*12#', '555', 'Head office'), "
            "(11, 'Copenhagen', 'east', 'dn', 'DK', '33', 'National', 'Canonical', 2, 0, 30, -1, -1, '', 0, '', '', "
            "'', '', ''), "
            "(12, 'Nowhere', 'east', 'dn', 'XX', '', 'bogus', 'always_national', 99, 1, 98, -1, -1, '', 0, '', '', "
            "'', '', ''), "
            "(20, 'IVR north', '', 'ivr', '', '', 'short_number', 'shortest', 0, 1, 30, NULL, 5, '', 1, '', '', '', "
            "'', ''), "
            "(30, 'Park group', '', 'ivr_group', '', '', 'short_number', 'shortest', 0, 1, 31, 10, 20, '', 1, '', "
            "'', '', '', ''), "
            "(31, 'Queue group', '', 'ivr_group', '', '', 'short_number', 'shortest', 0, 0, 0, -1, -1, '', 0, '', "
            "'', '', '', '')"));
        Countries = std::make_unique<TCountryList>();
        // This comes after the switch rows are inserted, so that the lists built later can resolve
        // switch ids 1 and 2.
        System.LoadAll(false);
    }
    // Runs after every test of the fixture, so a call the server counted as malformed fails the
    // test even when its own expectations hold.
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // With no batch given, the list is already filled on return. It gets raw pointers to the
    // fixture's countries and switches, so it must not be used beyond the fixture; the tests keep
    // their lists as locals.
    std::unique_ptr<TLocationList> Read(TOrgArea *Area, TLocationType Type)
    {
        return std::make_unique<TLocationList>(Area, nullptr, Countries.get(), Type, &System.GetSwitches());
    }
    // The cast is unchecked and relies on a TLocationList holding nothing but TLocation objects.
    // Most callers use the result without a null test, so the name must be one that is in the
    // list.
    static TLocation *Named(const TLocationList &List, const QString &Name)
    {
        return static_cast<TLocation *>(List.GetByGuiName(Name));
    }
    // Columns goes into the SQL as an expression, so a test can join several columns with || and
    // compare them as one text. In SQL a null operand makes the whole || result null, so join only
    // columns that are filled.
    QString Row(const QString &Columns, int Id)
    {
        return Bed.Value(QStringLiteral("SELECT %1 FROM location WHERE location_id = %2").arg(Columns).arg(Id));
    }

    // Members are destroyed in reverse order, so the server bed declared first outlives the system
    // and the countries.
    TTelephonyBed Bed;
    TCTISystem System;
    // Held by pointer because it can only be built in SetUp, once the bed is known to be ready; a
    // plain member would be constructed before that check.
    std::unique_ptr<TCountryList> Countries;
};

TEST_F(LocationTest, ReadsTheThreeKindsWithTheirReferences)
{
    auto east = Read(Bed.East(), ltExtension);
    ASSERT_EQ(east->Count(), 3);
    ASSERT_NE(east->IvrGroups(), nullptr);
    // Both groups come along although the list was read for area east, because group rows have an
    // empty area name.
    EXPECT_EQ(east->IvrGroups()->Count(), 2);
    EXPECT_EQ(east->IvrGroups()->IvrGroups(), nullptr);

    TLocation *sthlm = Named(*east, QStringLiteral("Stockholm"));
    ASSERT_NE(sthlm, nullptr);
    EXPECT_TRUE(sthlm->IsSaved());
    EXPECT_EQ(sthlm->DBName(), QStringLiteral("10"));
    EXPECT_EQ(sthlm->OrgArea(), Bed.East());
    EXPECT_EQ(sthlm->Value(), QString());
    EXPECT_EQ(sthlm->Switch(), System.FindSwitch(1));
    // This compares pointers, not ids: the group must be the object in this list's own
    // IvrGroups(). Another list holds separate objects for the same rows 30 and 31.
    EXPECT_EQ(sthlm->IvrGroup(), Named(*east->IvrGroups(), QStringLiteral("Park group")));
    EXPECT_EQ(sthlm->Country(), Countries->GetCountry(QStringLiteral("SE")));
    EXPECT_EQ(sthlm->DnFormat(), dfNational);
    EXPECT_EQ(sthlm->ExternalNumberFormat(), enCanonical);
    EXPECT_EQ(sthlm->AreaCode(), QStringLiteral("08"));
    EXPECT_EQ(sthlm->SwitchCustomerId(), QStringLiteral("sthlm.pbx"));
    EXPECT_EQ(sthlm->PrefixDn(), QStringLiteral("9"));
    EXPECT_EQ(sthlm->NoPrefixOut(), QStringLiteral("0"));
    EXPECT_EQ(sthlm->StartupSequence(), QStringLiteral("*12#"));
    EXPECT_EQ(sthlm->AssocDnNumber(), QStringLiteral("555"));
    EXPECT_EQ(sthlm->Comment(), QStringLiteral("Head office"));
    EXPECT_EQ(sthlm->MaxQueuedIvrCalls(), -1);
    EXPECT_EQ(sthlm->GetLogClassName(), QStringLiteral("locationDns"));

    // Format texts are looked up exactly; an unknown reference reads as none.
    TLocation *cph = Named(*east, QStringLiteral("Copenhagen"));
    // The stored text is "National" with a capital N, which does not match "national", so the
    // format falls back to the short number.
    EXPECT_EQ(cph->DnFormat(), dfShortNumber);
    EXPECT_EQ(cph->ExternalNumberFormat(), enShortest);
    EXPECT_EQ(cph->IvrGroup(), nullptr); // not connected, whatever its group id
    TLocation *nowhere = Named(*east, QStringLiteral("Nowhere"));
    EXPECT_EQ(nowhere->DnFormat(), dfShortNumber);
    // Each field falls back on its own: the unknown dn_format of this row does not affect its
    // valid external format.
    EXPECT_EQ(nowhere->ExternalNumberFormat(), enAlwaysNational);
    EXPECT_EQ(nowhere->Switch(), nullptr);
    EXPECT_EQ(nowhere->IvrGroup(), nullptr);
    EXPECT_EQ(nowhere->Country(), nullptr);
    // The stored country text stays readable even though no country object was found for it.
    EXPECT_EQ(nowhere->CountryName(), QStringLiteral("XX"));

    auto ivr = Read(Bed.East(), ltIvr);
    ASSERT_EQ(ivr->Count(), 1);
    TLocation *north = ivr->GetItem(0);
    // The list was asked for with area east, but an IVR location reports no area of its own.
    EXPECT_EQ(north->OrgArea(), nullptr);
    EXPECT_EQ(north->IvrGroup(), Named(*ivr->IvrGroups(), QStringLiteral("Park group")));
    EXPECT_EQ(north->MaxQueuedIvrCalls(), 0); // null reads 0, not "no limit"
    EXPECT_EQ(north->MaxParkedIvrCalls(), 5);
    EXPECT_TRUE(north->AlwaysAllowParkAndQueue());
    EXPECT_EQ(north->GetLogClassName(), QStringLiteral("locationIVR"));

    // A group list reads no groups of its own, so its groups have none even when connected.
    auto groups = Read(nullptr, ltIvrGroup);
    EXPECT_EQ(groups->IvrGroups(), nullptr);
    ASSERT_EQ(groups->Count(), 2);
    TLocation *park = Named(*groups, QStringLiteral("Park group"));
    EXPECT_EQ(park->IvrGroup(), nullptr);
    // Only the reference to another group is dropped for a group; its own limits are read as
    // stored.
    EXPECT_EQ(park->MaxQueuedIvrCalls(), 10);
    EXPECT_EQ(park->MaxParkedIvrCalls(), 20);
    EXPECT_EQ(park->GetLogClassName(), QStringLiteral("ivrGroup"));
}

TEST_F(LocationTest, TheGroupsAreReadFirstInTheSameBatch)
{
    auto batch = NewBatchCallList();
    ASSERT_TRUE(batch);
    // Reading the switches and countries in SetUp also makes requests, so the record is emptied to
    // count only what the batch sends.
    Bed.Server.Gateway().ClearRequests();
    TLocationList list(Bed.East(), batch.get(), Countries.get(), ltExtension, &System.GetSwitches());
    // With a batch given, the constructor only queues its reads; the list stays empty until
    // Execute.
    EXPECT_EQ(list.Count(), 0);
    batch->Execute(bmBundle, false);
    ASSERT_EQ(Bed.Server.Gateway().Requests().size(), 1);
    // The groups and the locations are read by the same procedure, so the names alone do not show
    // the order. The check on Stockholm's group below does: its id 30 can only be resolved if the
    // groups are already there.
    EXPECT_EQ(Bed.Server.Gateway().Requests().first().Procedures,
              (QStringList{"GetAllLocations2", "GetAllLocations2"}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_NE(Named(list, QStringLiteral("Stockholm"))->IvrGroup(), nullptr);
    // Reading again replaces the locations.
    list.LoadFromDB();
    // Appending instead of replacing would give 6 locations here and 4 groups on the next line. No
    // batch is executed this time, so the second read takes effect at once.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IvrGroups()->Count(), 2);
}

TEST_F(LocationTest, ChangesSendTheComputedValues)
{
    auto east = Read(Bed.East(), ltExtension);
    auto ivr = Read(nullptr, ltIvr);
    auto groups = Read(nullptr, ltIvrGroup);
    // Unknown references go as none; the known ones as their ids.
    Named(*east, QStringLiteral("Nowhere"))->SetComment(QStringLiteral("x"));
    // A country without area codes: the area code is sent empty but kept.
    TLocation *cph = Named(*east, QStringLiteral("Copenhagen"));
    // The prefix is set to make this a changed location, so that the save writes its row again,
    // area code included.
    cph->SetPrefixDn(QStringLiteral("7"));
    // An IVR location with a group sends the connection; a group never does.
    TLocation *north = ivr->GetItem(0);
    // The group is taken from the IVR list's own groups, where Queue group has id 31; the stored
    // row pointed to 30 before.
    north->SetIvrGroup(Named(*ivr->IvrGroups(), QStringLiteral("Queue group")));
    TLocation *park = Named(*groups, QStringLiteral("Park group"));
    // The setter accepts a group for a group, but the save sends 0 for both the connection and the
    // id, as the check of row 30 below shows.
    park->SetIvrGroup(Named(*groups, QStringLiteral("Queue group")));
    park->SetMaxQueuedIvrCalls(-1);

    for (TLocationList *list : {east.get(), ivr.get(), groups.get()}) {
        TSaveFailures failures;
        list->SaveAllInBatch(false, &failures);
        EXPECT_TRUE(failures.isEmpty()) << TRQObjectList::FailureMessage(failures).toStdString();
    }
    // The row held switch 99, connection 1 and group 98. These were read as null references, so
    // saving a change of the comment alone writes them all back as 0.
    EXPECT_EQ(Row(QStringLiteral("switch_id || ' ' || connect_to_ivr_group || ' ' || ivr_group_id || ' ' || comment"), 12),
              QStringLiteral("0 0 0 x"));
    EXPECT_EQ(Row(QStringLiteral("area_code || '|' || prefix_dn || '|' || switch_id"), 11), QStringLiteral("|7|2"));
    // Only the sent value was empty. The object keeps "33" in memory, so the server row and the
    // client object differ after this save.
    EXPECT_EQ(cph->AreaCode(), QStringLiteral("33"));
    EXPECT_TRUE(cph->IsSaved());
    EXPECT_EQ(Row(QStringLiteral("connect_to_ivr_group || ' ' || ivr_group_id"), 20), QStringLiteral("1 31"));
    // Before the save this row read "1 31 10".
    EXPECT_EQ(Row(QStringLiteral("connect_to_ivr_group || ' ' || ivr_group_id || ' ' || max_queued_ivr_calls"), 30),
              QStringLiteral("0 0 -1"));
    // Changes write no administration-log entry.
    EXPECT_EQ(Bed.AdminLogRows(), QStringList());
}

TEST_F(LocationTest, NewLocationsAreAddedAndLogged)
{
    auto east = Read(Bed.East(), ltExtension);
    auto groups = Read(nullptr, ltIvrGroup);
    auto *dn = new TLocation(ltExtension, Bed.East());
    // The id of a new location is set by the client as text. The row is then found under the
    // number 7, while the administration log keeps the text "007".
    dn->SetDBName(QStringLiteral("007"));
    dn->SetGuiName(QStringLiteral("Oslo"));
    dn->SetCountry(Countries->GetCountry(QStringLiteral("NO")));
    dn->SetAreaCode(QStringLiteral("22"));
    dn->SetSwitch(System.FindSwitch(2));
    dn->SetSwitchCustomerId(QStringLiteral("oslo.pbx"));
    // Setting a group is enough to make the save send the connection flag as 1 together with the
    // group's id 31.
    dn->SetIvrGroup(Named(*east->IvrGroups(), QStringLiteral("Queue group")));
    dn->SetDnFormat(dfInternational);
    east->Add(dn);
    auto *group = new TLocation(ltIvrGroup, nullptr);
    group->SetDBName(QStringLiteral("40"));
    group->SetGuiName(QStringLiteral("Night group"));
    group->SetMaxParkedIvrCalls(3);
    groups->Add(group);

    // The lists are saved in this order, which is also the order of the two log entries expected
    // at the end.
    for (TLocationList *list : {east.get(), groups.get()}) {
        TSaveFailures failures;
        list->SaveAllInBatch(false, &failures);
        EXPECT_TRUE(failures.isEmpty()) << TRQObjectList::FailureMessage(failures).toStdString();
    }
    EXPECT_TRUE(dn->IsSaved());
    // The fields the test did not set show the defaults of a new location: "shortest" as external
    // format and -1 as queue limit. The area code 22 is stored empty, as for Denmark in the test
    // of changes.
    EXPECT_EQ(Row(QStringLiteral("location_name || '|' || orgarea_name || '|' || location_type || '|' || country_name "
                                 "|| '|' || area_code || '|' || switch_id || '|' || connect_to_ivr_group || '|' || "
                                 "ivr_group_id || '|' || dn_format || '|' || external_number_format || '|' || "
                                 "max_queued_ivr_calls || '|' || switch_customer_id"),
                  7),
              QStringLiteral("Oslo|east|dn|NO||2|1|31|international|shortest|-1|oslo.pbx"));
    // A location made with a null area is stored with an empty area name.
    EXPECT_EQ(Row(QStringLiteral("orgarea_name || '|' || location_type || '|' || max_parked_ivr_calls"), 40),
              QStringLiteral("|ivr_group|3"));
    EXPECT_EQ(Bed.AdminLogRows(), (QStringList{"new locationDns 007 1", "new ivrGroup 40 0"}));
}

TEST_F(LocationTest, TheServersRefusalsOfAnAdd)
{
    // Code only decides whether a refusal is expected, with 0 meaning that the add is accepted;
    // the refusal itself is recognised by Text.
    struct TCase
    {
        const char *Id;
        const char *Name;
        TOrgArea *Area;
        int Code;
        const char *Text;
    };
    // This area exists only in the client. It is declared before the cases because they keep its
    // address.
    TOrgArea gone(QStringLiteral("gone"), QStringLiteral("Gone"));
    // Each refused case breaks a single rule: 50 is a free id with a name taken in east, 10 is a
    // taken id with a free name, and 51 is free in both but lies in an unknown area.
    const TCase cases[] = {
        {"50", "Stockholm", Bed.East(), 4, "The name already exists."},
        {"10", "Uppsala", Bed.East(), 5, "The location ID already exists."},
        {"51", "Lund", &gone, 3, "Unknown organisation area (gone)"},
        {"52", "Stockholm", Bed.West(), 0, ""}, // a name is unique per area only
    };
    for (const TCase &c : cases) {
        // Every case gets its own list, so a refused location from one case is not sent again with
        // the next.
        TLocationList list(c.Area, nullptr, ltExtension, nullptr);
        auto *loc = new TLocation(ltExtension, c.Area);
        loc->SetDBName(QString::fromLatin1(c.Id));
        loc->SetGuiName(QString::fromLatin1(c.Name));
        list.Add(loc);
        TSaveFailures failures;
        list.SaveAllInBatch(false, &failures);
        if (c.Code == 0) {
            EXPECT_TRUE(failures.isEmpty()) << c.Name;
            EXPECT_TRUE(loc->IsSaved());
            continue;
        }
        // This must be fatal, because first() may not be called on an empty list.
        ASSERT_EQ(failures.size(), 1) << c.Name;
        EXPECT_EQ(failures.first().Object, loc);
        EXPECT_EQ(failures.first().FaultText, QString::fromLatin1(c.Text)) << c.Name;
        // A refused add leaves the location new rather than saved.
        EXPECT_TRUE(loc->IsNew());
    }
    // Only the accepted add is logged; the three refusals leave no entry.
    EXPECT_EQ(Bed.AdminLogRows(), QStringList{"new locationDns 52 0"});
}

TEST_F(LocationTest, RemovalNamesTheStoredLocation)
{
    // Inserted before the list is read, so that Lund is a real second location in the same area
    // for the rename to collide with.
    Bed.Exec(QStringLiteral("INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
                            "(13, 'Lund', 'east', 'dn')"));
    auto east = Read(Bed.East(), ltExtension);
    // Renamed to the name of another location, then deleted before a save: the renamed one goes, the
    // other stays.
    TLocation *cph = Named(*east, QStringLiteral("Copenhagen"));
    // The removal has to send the stored name Copenhagen. If it sent the current name, row 13
    // would be deleted and row 11 would stay.
    cph->SetGuiName(QStringLiteral("Lund"));
    cph->SetDeleted();
    TSaveFailures failures;
    east->SaveAllInBatch(false, &failures);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(cph->IsRemoved());
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT location_name FROM location WHERE orgarea_name = 'east' "
                                        "ORDER BY location_id")),
              (QStringList{"Stockholm", "Nowhere", "Lund"}));

    // Already gone on the server: accepted as removed.
    TLocation *lund = Named(*east, QStringLiteral("Nowhere"));
    // The variable holds Nowhere, which is row 12. Deleting the row directly leaves the client
    // with an object whose row no longer exists.
    Bed.Exec(QStringLiteral("DELETE FROM location WHERE location_id = 12"));
    lund->SetDeleted();
    failures.clear();
    east->SaveAllInBatch(false, &failures);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(lund->IsRemoved());
    EXPECT_EQ(Bed.AdminLogRows(), QStringList());
}

TEST_F(LocationTest, AGroupInUseIsKept)
{
    auto groups = Read(nullptr, ltIvrGroup);
    TLocation *park = Named(*groups, QStringLiteral("Park group"));
    TLocation *queue = Named(*groups, QStringLiteral("Queue group"));
    // Both groups go in one save, which shows that the refusal of one does not stop the removal of
    // the other.
    park->SetDeleted();
    queue->SetDeleted();
    TSaveFailures failures;
    groups->SaveAllInBatch(false, &failures);
    // Park group serves Stockholm and IVR north; Queue group only another group, which does not count.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().Object, park);
    EXPECT_EQ(failures.first().FaultText, QStringLiteral("The location is in use and cannot be deleted."));
    // After the refusal the object keeps its deleted mark but does not count as removed, in line
    // with the row still being on the server.
    EXPECT_TRUE(park->IsDeleted());
    EXPECT_FALSE(park->IsRemoved());
    EXPECT_TRUE(queue->IsRemoved());
    EXPECT_EQ(Row(QStringLiteral("location_name"), 30), QStringLiteral("Park group"));
}

TEST_F(LocationTest, WritesNeedTheRightOfTheirKind)
{
    // The right has the same name that GetLogClassName returns for extensions. Viewing is enough
    // to read the list, so only the save is refused.
    Bed.SetRight(QStringLiteral("locationDns"), QStringLiteral("view"));
    auto east = Read(Bed.East(), ltExtension);
    auto ivr = Read(nullptr, ltIvr);
    Named(*east, QStringLiteral("Stockholm"))->SetComment(QStringLiteral("x"));
    ivr->GetItem(0)->SetComment(QStringLiteral("y"));
    TSaveFailures failures;
    east->SaveAllInBatch(false, &failures);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().FaultText, QStringLiteral("User is not authorized for this operation."));
    failures.clear();
    ivr->SaveAllInBatch(false, &failures);
    // IVR locations come under a right of their own, so the limit on extensions does not touch
    // them although both kinds share one table.
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(Row(QStringLiteral("comment"), 10), QStringLiteral("Head office"));
    EXPECT_EQ(Row(QStringLiteral("comment"), 20), QStringLiteral("y"));
}

// Runs without the fixture: the static checks and the setters need no server.
TEST(LocationRules, TheIdAndTheNumericFields)
{
    struct TCase
    {
        const char *Id;
        const char *Message;
    };
    // An empty message marks a valid id. The 16 characters of "0000000000000042" pass because the
    // value is only 42. The 17-digit id breaks both limits, and the message shows that length is
    // reported before value. Positions count from 1, and a leading blank is refused rather than
    // trimmed.
    const TCase ids[] = {
        {"", "Value is too short; it must be at least 1 valid characters."},
        {"007", ""},
        {"2147483647", ""},
        {"2147483648", "Value is too large; it can be no more than 2147483647."},
        {"0000000000000042", ""},
        {"12345678901234567", "Value is too long; it can be no more than 16 characters."},
        {"12a", "Character \"a\" at position 3 is not allowed."},
        {" 12", "Character \" \" at position 1 is not allowed."},
    };
    for (const TCase &c : ids) {
        QString msg;
        // The expected result is derived from the message: valid exactly when the message is
        // empty. Since msg is new in each round, text left from an earlier id cannot satisfy the
        // comparison.
        EXPECT_EQ(TLocation::ValidDBName(QString::fromLatin1(c.Id), msg), *c.Message == 0) << c.Id;
        EXPECT_EQ(msg, QString::fromLatin1(c.Message)) << c.Id;
    }
    TLocation loc(ltExtension, nullptr);
    loc.SetDBName(QStringLiteral("007"));
    EXPECT_EQ(loc.Id(), 7);

    EXPECT_TRUE(TLocation::ValidAssocNumber(QString()));
    // These 24 digits are far beyond a 32-bit number, so unlike the location id this field has no
    // numeric limit at that size.
    EXPECT_TRUE(TLocation::ValidAssocNumber(QStringLiteral("123456789012345678901234")));
    EXPECT_FALSE(TLocation::ValidAssocNumber(QStringLiteral("12-3")));
    EXPECT_TRUE(TLocation::ValidMaxCalls(QStringLiteral("2147483647")));
    EXPECT_FALSE(TLocation::ValidMaxCalls(QStringLiteral("2147483648")));
    // The stored value -1 is not valid as typed text; it can only be set through the setters, as
    // done below.
    EXPECT_FALSE(TLocation::ValidMaxCalls(QStringLiteral("-1")));
    EXPECT_TRUE(TLocation::ValidPrefix(QStringLiteral("1234567890123456")));
    EXPECT_FALSE(TLocation::ValidPrefix(QStringLiteral("12345678901234567")));
    EXPECT_TRUE(TLocation::ValidStartupSequence(QStringLiteral("*12#ABCD")));
    // The letters are limited as well: A to D pass, while E and the lower-case a do not.
    EXPECT_FALSE(TLocation::ValidStartupSequence(QStringLiteral("*12#E")));
    EXPECT_FALSE(TLocation::ValidStartupSequence(QStringLiteral("a")));
    EXPECT_FALSE(TLocation::ValidStartupSequence(QStringLiteral("12345678901234567")));
    // Setters mark a change only on a difference.
    loc.SetSaved();
    loc.SetMaxParkedIvrCalls(-1);
    loc.SetDnFormat(0);
    loc.SetAreaCode(QString());
    loc.SetCountry(nullptr);
    EXPECT_TRUE(loc.IsSaved());
    loc.SetExternalNumberFormat(2);
    EXPECT_TRUE(loc.IsChanged());
}

} // namespace
