// Access codes and IVR information against the test server: the reader's types, areas and keys, the
// made-up areas, the calls that save and delete, the prefix rule and a delay the list does not hold.
#include "accesscode.h"
#include "base/batchcall.h"
#include "base/exceptions.h"
#include "model/orgarea.h"
#include "telephonybed_helper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks access codes by reading them through TAccessCodeList from seeded rows, editing them in
// memory, saving them and querying the tables with SQL. SetUp stores locations and the codes
// between them, then reads the delays into Infos; the lists resolve each code's delay to an entry
// of Infos, so Infos has to exist before a list is built. Areas the session does not know are
// created by the reader and put into Extra, which the tests empty themselves. The demo and prefix
// tests at the end do without the fixture: one loads the demo rows into its own bed, the other
// needs no server.
class AccessCodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        // Alpha and Beta lie in east, Voice and Park in no area, and Faraway and Remote in "far",
        // an area the session does not know, which makes the reader create one.
        Bed.Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
                 "(1, 'Alpha', 'east', 'dn'), (2, 'Beta', 'east', 'dn'), (3, 'Voice', '', 'ivr'), "
                 "(4, 'Park', '', 'ivr_group'), (5, 'Faraway', 'far', 'dn'), (6, 'Remote', 'far', 'dn')");
        // All five rows have an extension location of east at one end. The empty area names belong
        // to Voice and Park, and the -1 of the third row is the undefined delay.
        Bed.Exec("INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
                 "location_name_to, no_prefix_out, ivr_info) VALUES "
                 "('east', 'Alpha', 'east', 'Beta', '12', 1), ('', 'Voice', 'east', 'Alpha', '34', 0), "
                 "('east', 'Alpha', '', 'Park', '56', -1), ('east', 'Beta', 'far', 'Faraway', '78', 2), "
                 "('east', 'Alpha', 'far', 'Remote', '79', 2)");
        // Built here and not as a plain member, because its constructor reads from the server,
        // which is known to run only after the Ready check.
        Infos = std::make_unique<TIvrInfoList>();
    }
    // Saved as the editor saves a page: in one bundle through a list.
    static void Save(TAccessCode &Code)
    {
        TRQObjectList list;
        // The list only carries Code through the save. It is taken out again afterwards because it
        // belongs to the caller, as a local variable or as an entry of a TAccessCodeList.
        list.Add(&Code);
        list.SaveAllChecked(true);
        list.Remove(&Code);
    }
    // Returns the first code whose two location names match exactly, or null. Areas are not
    // compared, which is enough here because the seeded location names are all different.
    TAccessCode *Find(TAccessCodeList &List, const QString &From, const QString &To)
    {
        for (int i = 0; i < List.Count(); ++i)
            if (List.GetItem(i)->LocationNameFrom() == From && List.GetItem(i)->LocationNameTo() == To)
                return List.GetItem(i);
        return nullptr;
    }
    TTelephonyBed Bed;
    std::unique_ptr<TIvrInfoList> Infos;
    TRQObjectList Extra;
};

TEST_F(AccessCodeTest, TheIvrInformationNamesTheUndefinedCode)
{
    ASSERT_EQ(Infos->Count(), 4);
    EXPECT_EQ(Infos->UndefinedText(), QStringLiteral("-1 = undefined"));
    EXPECT_EQ(Infos->FindCode(2)->GetDisplayText(), QStringLiteral("2 = long delay"));
    // The text comes from the -1 row itself, so a list read after the row is gone has three
    // entries and an empty text. Infos keeps what it read in SetUp.
    Bed.Exec("DELETE FROM ivr_info WHERE ivr_info = -1");
    TIvrInfoList without;
    EXPECT_EQ(without.Count(), 3);
    EXPECT_EQ(without.UndefinedText(), QString());
}

TEST_F(AccessCodeTest, AFailedReadOfTheIvrInformationRaisesNamingIt)
{
    Bed.Exec("DROP TABLE ivr_info");
    try {
        TIvrInfoList broken;
        // Reached only when the constructor returns normally; ADD_FAILURE records the failure
        // without throwing, so the handler below does not see it.
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("FillFromDB")) << e.what();
    }
}

TEST_F(AccessCodeTest, TheReaderResolvesTypesAreasAndKeys)
{
    TAccessCodeList dn(Bed.East(), nullptr, ltExtension, &Extra, Infos.get());
    // From east's extension locations, and the IVR location reaching one of them.
    ASSERT_EQ(dn.Count(), 5);
    TAccessCode *inArea = Find(dn, "Alpha", "Beta");
    ASSERT_NE(inArea, nullptr);
    // The key is area and name of the source followed by area and name of the target, without
    // separators: east + Alpha + east + Beta.
    EXPECT_EQ(inArea->DBName(), QStringLiteral("eastAlphaeastBeta"));
    EXPECT_EQ(inArea->OrgArea(), Bed.East());
    EXPECT_EQ(inArea->GuiName(), QStringLiteral("12"));
    // Compares pointers: the code refers to the entry in Infos itself and holds no copy, so Infos
    // must outlive the codes.
    EXPECT_EQ(inArea->IvrInfo(), Infos->FindCode(1));
    TAccessCode *fromIvr = Find(dn, "Voice", "Alpha");
    ASSERT_NE(fromIvr, nullptr);
    EXPECT_EQ(fromIvr->LocationTypeFrom(), quint8(ltIvr));
    // OrgArea follows the source side: Voice has no area, so it is null although the target lies
    // in east.
    EXPECT_EQ(fromIvr->OrgArea(), nullptr);
    EXPECT_EQ(fromIvr->OrgNameFrom(), QString());
    EXPECT_EQ(fromIvr->OrgNameTo(), QStringLiteral("east"));
    TAccessCode *toGroup = Find(dn, "Alpha", "Park");
    ASSERT_NE(toGroup, nullptr);
    EXPECT_EQ(toGroup->OrgNameTo(), QString());
    // An undefined delay still resolves to an entry, the one for -1. Null is left for codes the
    // list does not hold.
    EXPECT_EQ(toGroup->IvrInfo(), Infos->FindCode(-1));
    // Two rows into an area the session does not know: two made-up areas with the same key.
    ASSERT_EQ(Extra.Count(), 2);
    EXPECT_EQ(Extra.GetRQObject(0)->DBName(), QStringLiteral("far"));
    EXPECT_EQ(Extra.GetRQObject(1)->DBName(), QStringLiteral("far"));
    EXPECT_NE(Extra.GetRQObject(0), Extra.GetRQObject(1));
    EXPECT_EQ(Find(dn, "Beta", "Faraway")->OrgNameTo(), QStringLiteral("far"));
    // IVR locations and groups belong to no area, so these lists are read with a null area. Each
    // finds the one seeded row that touches its type: Voice to Alpha, and Alpha to Park.
    TAccessCodeList ivr(nullptr, nullptr, ltIvr, &Extra, Infos.get());
    ASSERT_EQ(ivr.Count(), 1);
    TAccessCodeList groups(nullptr, nullptr, ltIvrGroup, &Extra, Infos.get());
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.GetItem(0)->LocationNameTo(), QStringLiteral("Park"));
    // Counting down keeps the index valid even if a freed area drops out of the list.
    for (int i = Extra.Count() - 1; i >= 0; --i)
        delete Extra.GetRQObject(i);
    // The fixture has no TearDown check, so a test asks for malformed calls itself, at its end to
    // cover all the calls before.
    EXPECT_EQ(Bed.MalformedCalls(), QStringList());
}

TEST_F(AccessCodeTest, AddAndChangeSendTheSameCall)
{
    // The target comes before the source in these arguments: the stored row leads from Voice,
    // without an area, to Beta in east, as the query below shows.
    TAccessCode added(nullptr, true, Infos->FindCode(0), QStringLiteral("99"), ltExtension, ltIvr,
                      QStringLiteral("Beta"), QStringLiteral("Voice"), Bed.East());
    // Drops the requests SetUp caused by reading Infos, so that the count below covers the saves
    // alone.
    Bed.Server.Gateway().ClearRequests();
    Save(added);
    EXPECT_TRUE(added.IsSaved());
    EXPECT_EQ(Bed.Value("SELECT orgarea_name_from || '/' || orgarea_name_to || '/' || no_prefix_out || '/' || ivr_info "
                        "FROM location_to_location WHERE location_name_from = 'Voice' AND location_name_to = 'Beta'"),
              QStringLiteral("/east/99/0"));
    added.SetGuiName(QStringLiteral("98"));
    added.SetIvrInfo(Infos->FindCode(2));
    Save(added);
    // Taken before the deletion, so it holds the add and the change. The SQL query between them
    // does not count as a request.
    const auto requests = Bed.Server.Gateway().Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).Procedures, QStringList{"SetLocationToLocation"});
    EXPECT_EQ(requests.at(1).Procedures, QStringList{"SetLocationToLocation"});
    EXPECT_EQ(Bed.Value("SELECT no_prefix_out || '/' || ivr_info FROM location_to_location WHERE location_name_from = "
                        "'Voice' AND location_name_to = 'Beta'"),
              QStringLiteral("98/2"));
    added.SetDeleted();
    Save(added);
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM location_to_location WHERE location_name_from = 'Voice' AND "
                        "location_name_to = 'Beta'"),
              0);
    EXPECT_EQ(Bed.MalformedCalls(), QStringList());
}

TEST_F(AccessCodeTest, ADelayOutsideTheListIsSentBackAsRead)
{
    // Infos was read in SetUp, before this row existed, so 7 is in the table but unknown to the
    // list.
    Bed.Exec("INSERT INTO ivr_info (ivr_info, ivr_info_desc) VALUES (7, 'added later')");
    Bed.Exec("UPDATE location_to_location SET ivr_info = 7 WHERE location_name_from = 'Alpha' AND location_name_to = 'Beta'");
    TAccessCodeList dn(Bed.East(), nullptr, ltExtension, &Extra, Infos.get());
    TAccessCode *code = Find(dn, "Alpha", "Beta");
    ASSERT_NE(code, nullptr);
    // The entry is null, yet the number read is kept beside it, which lets a save send 7 back
    // instead of turning it into -1.
    EXPECT_EQ(code->IvrInfo(), nullptr);
    EXPECT_EQ(code->IvrInfoCode(), 7);
    // Only the prefix is edited; the edit makes the code changed, so the save has something to
    // send.
    code->SetGuiName(QStringLiteral("13"));
    Save(*code);
    EXPECT_EQ(Bed.Value("SELECT no_prefix_out || '/' || ivr_info FROM location_to_location WHERE location_name_from = "
                        "'Alpha' AND location_name_to = 'Beta'"),
              QStringLiteral("13/7"));
    for (int i = Extra.Count() - 1; i >= 0; --i)
        delete Extra.GetRQObject(i);
}

TEST_F(AccessCodeTest, ALocationNamedByACodeIsInUse)
{
    TLocationList east(Bed.East(), nullptr, nullptr, ltExtension, nullptr);
    TLocation *beta = nullptr;
    for (int i = 0; i < east.Count(); ++i)
        if (east.GetItem(i)->GuiName() == QLatin1String("Beta"))
            beta = east.GetItem(i);
    ASSERT_NE(beta, nullptr);
    // Two seeded codes name Beta, one as target and one as source, so deleting it has to fail and
    // leave its row in place.
    beta->SetDeleted();
    EXPECT_THROW(east.SaveAllChecked(true), std::exception);
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM location WHERE location_name = 'Beta'"), 1);
}

TEST(AccessCodeDemo, TheDemoRowsPassTheReaders)
{
    TTelephonyBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    // Both files go in before any list is built, since the lists read in their constructors.
    for (const char *file : {"demo_accesscodes.json", "demo_telephony.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << error.toStdString();
    TIvrInfoList infos;
    TRQObjectList extra;
    TAccessCodeList east(bed.DemoEast(), nullptr, ltExtension, &extra, &infos);
    EXPECT_EQ(east.Count(), 5);
    int undefined = 0;
    for (int i = 0; i < east.Count(); ++i) {
        EXPECT_TRUE(TAccessCode::ValidGuiName(east.GetItem(i)->GuiName()));
        ASSERT_NE(east.GetItem(i)->IvrInfo(), nullptr);
        // Counts the codes with the undefined delay; exactly one of the five has it, and the check
        // above requires each to resolve to an entry.
        undefined += east.GetItem(i)->IvrInfo()->GetId() == -1 ? 1 : 0;
    }
    EXPECT_EQ(undefined, 1);
    // The head office's area is made up for the reader.
    ASSERT_EQ(extra.Count(), 1);
    EXPECT_EQ(extra.GetRQObject(0)->DBName(), QStringLiteral("hq"));
    TAccessCodeList ivr(nullptr, nullptr, ltIvr, &extra, &infos);
    EXPECT_EQ(ivr.Count(), 2);
    TAccessCodeList groups(nullptr, nullptr, ltIvrGroup, &extra, &infos);
    EXPECT_EQ(groups.Count(), 2);
    for (int i = extra.Count() - 1; i >= 0; --i)
        delete extra.GetRQObject(i);
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}

TEST(AccessCodeRule, ThePrefixIsUpToSixteenDigits)
{
    // Sixteen digits pass and seventeen fail. An empty prefix is valid, and a leading space is
    // refused, not trimmed.
    const struct {
        const char *Text;
        bool Valid;
    } cases[] = {{"", true}, {"0", true}, {"1234567890123456", true}, {"12345678901234567", false}, {"12a", false},
                 {" 1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(TAccessCode::ValidGuiName(QString::fromLatin1(c.Text)), c.Valid) << c.Text;
    // The second form of the check also fills in a message when it refuses.
    QString err;
    EXPECT_FALSE(TAccessCode::ValidGuiName(QStringLiteral("12345678901234567"), err));
    EXPECT_FALSE(err.isEmpty());
}

} // namespace
