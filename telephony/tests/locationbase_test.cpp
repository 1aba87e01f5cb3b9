// The light location list against the test server: ids and names of one kind,
// the area rules of GetAllLocations2, and the look-up by id.
#include "location.h"
#include "telephonybed_helper.h"

#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Each test reads lists that give the id and name of one kind of location from six seeded rows.
// Without a batch the constructor fills the list at once; with one, the list stays empty until the
// batch executes. Nothing is changed or saved here, so the tests compare only the content and
// order of the lists, the area they report and the calls made.
class LocationBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        // In area east the ids and the names sort differently: Stockholm has 10 and Malmo 11. The
        // expected "11=Malmo" before "10=Stockholm" therefore shows an order by name.
        Bed.Exec(QStringLiteral(
            "INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
            "(10, 'Stockholm', 'east', 'dn'), (11, 'Malmo', 'east', 'dn'), (12, 'Bergen', 'west', 'dn'), "
            "(20, 'IVR north', '', 'ivr'), (21, 'IVR south', '', 'ivr'), (30, 'Park group', '', 'ivr_group')"));
    }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content.
    static QStringList Names(const TLocationBaseList &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->DBName() + QLatin1Char('=') + o->GuiName();
        return names;
    }

    TTelephonyBed Bed;
};

TEST_F(LocationBaseTest, ReadsTheIdsAndNamesOfOneKind)
{
    struct TCase
    {
        const char *Area;
        TLocationType Type;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"east", ltExtension, {"11=Malmo", "10=Stockholm"}},
        {"west", ltExtension, {"12=Bergen"}},
        // IVR locations and groups belong to no area: every one of the kind, whatever the area.
        {"east", ltIvr, {"20=IVR north", "21=IVR south"}},
        {"", ltIvr, {"20=IVR north", "21=IVR south"}},
        {"", ltIvrGroup, {"30=Park group"}},
        // An extension list of no area is empty.
        {"", ltExtension, {}},
    };
    for (const TCase &c : cases) {
        TOrgArea *area = Bed.Session.FindArea(QString::fromLatin1(c.Area));
        TLocationBaseList list(area, nullptr, c.Type);
        EXPECT_EQ(Names(list), c.Expected) << c.Area << " " << int(c.Type);
        EXPECT_EQ(list.OrgArea(), area);
        for (TRQObject *o : list) {
            // The objects take the area of the list, even IVR locations read with area east. A
            // TLocationList reports no area for those.
            EXPECT_EQ(o->OrgArea(), area);
            EXPECT_TRUE(o->IsSaved());
        }
    }
}

TEST_F(LocationBaseTest, FindsALocationByItsId)
{
    TLocationBaseList list(nullptr, nullptr, ltIvr);
    // Fatal because the next line uses the result without a null test.
    ASSERT_NE(list.FindById(21), nullptr);
    EXPECT_EQ(list.FindById(21)->GuiName(), QStringLiteral("IVR south"));
    EXPECT_EQ(list.FindById(10), nullptr); // an extension location, not in an IVR list
    EXPECT_EQ(list.FindById(99), nullptr);
}

TEST_F(LocationBaseTest, QueuesIntoTheCallersBatch)
{
    auto batch = NewBatchCallList();
    ASSERT_TRUE(batch);
    TLocationBaseList east(Bed.East(), batch.get(), ltExtension);
    // Both lists must still exist when the batch executes, since that is when they are filled.
    TLocationBaseList groups(nullptr, batch.get(), ltIvrGroup);
    EXPECT_EQ(east.Count(), 0); // nothing read before the batch runs
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("GetAllLocations2")), 0);
    batch->Execute(bmBundle, false);
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("GetAllLocations2")), 2);
    EXPECT_EQ(Names(east), (QStringList{"11=Malmo", "10=Stockholm"}));
    EXPECT_EQ(Names(groups), QStringList{"30=Park group"});
}

TEST_F(LocationBaseTest, AnUnknownAreaLeavesTheListEmpty)
{
    TOrgArea gone(QStringLiteral("gone"), QStringLiteral("Gone"));
    auto batch = NewBatchCallList();
    ASSERT_TRUE(batch);
    // Set before Execute so that the refusal does not end the test there and the result code can
    // be read from the call afterwards.
    batch->SetFailureRaisedByCaller(true);
    TLocationBaseList list(&gone, batch.get(), ltExtension);
    batch->Execute(bmBundle, false);
    // Fatal, so that GetItem(0) is reached only when the call is there.
    ASSERT_EQ(batch->Count(), 1);
    EXPECT_EQ(batch->GetItem(0)->ResultCode(), 2);
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
