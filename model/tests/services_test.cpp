#include "base/exceptions.h"
#include "base/providerdataset.h"
#include "model/services.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

namespace {

TEST(Services, IconIndexTable)
{
    struct Case
    {
        // The index is a start for the media (0, 15 or 30), plus 5 for each direction after the
        // first, plus the distribution less one. So 5, 3, 5 gives 30 + 10 + 4 = 44. Media 6 starts
        // at 10 and counts direction 3 as 1, which makes 6, 3, 4 give 13. A direction out of range
        // falls back to the start of the media and ignores the distribution; a distribution out of
        // range keeps the direction, as in 1, 2, 6 giving 5.
        int Media, Direction, Distribution, Expected;
    } cases[] = {
        {1, 1, 1, 0},  {2, 1, 1, 0},   {1, 1, 2, 1},   {1, 1, 5, 4},  {1, 2, 1, 5},   {1, 3, 4, 13},
        {3, 1, 1, 15}, {3, 2, 2, 21},  {3, 3, 5, 29},  {5, 1, 1, 30}, {5, 2, 3, 37},  {5, 3, 5, 44},
        {6, 1, 1, 10}, {6, 2, 1, 15},  {6, 3, 1, 10},  {6, 3, 4, 13}, {4, 1, 1, -1},  {0, 1, 1, -1},
        {7, 1, 1, -1}, {-1, 1, 1, -1}, {1, 0, 5, 0},   {3, 4, 2, 15}, {5, -1, 3, 30}, {1, 1, 0, 0},
        {1, 1, 1, 0},  {1, 2, 6, 5},   {3, 1, -2, 15},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServiceIconIndex(c.Media, c.Direction, c.Distribution), c.Expected)
            << c.Media << "," << c.Direction << "," << c.Distribution;
}

// Every service the tables can name maps into the image list, every picture is used, and the shared
// pictures are exactly the intended ones.
TEST(Services, IconMap)
{
    // Collects for each picture the combinations that use it. The loops run in ascending order, so
    // the lists compared below are sorted by media first.
    QMap<int, QStringList> users;
    // The three loops go one step beyond the valid values at both ends, so that the filter inside
    // is tried with unnamed numbers too.
    for (int media = 0; media <= 7; ++media) {
        for (int direction = 0; direction <= 4; ++direction) {
            for (int distribution = 0; distribution <= 6; ++distribution) {
                const int index = ServiceIconIndex(media, direction, distribution);
                // Media 4 has a name but no pictures, so it has to be excluded explicitly; the
                // name check alone would let it through.
                const bool named = !MediaName(media).isEmpty() && media != 4 && direction >= 1 &&
                                   direction <= 3 && distribution >= 1 && distribution <= 5;
                if (!named)
                    continue;
                ASSERT_GE(index, 0) << media << direction << distribution;
                ASSERT_LT(index, ServiceIconCount) << media << direction << distribution;
                users[index] << QStringLiteral("%1/%2/%3")
                                    .arg(QString::number(media), QString::number(direction),
                                         QString::number(distribution));
            }
        }
    }
    EXPECT_EQ(users.size(), ServiceIconCount) << "every picture is used";
    EXPECT_EQ(users.value(0), QStringList({QStringLiteral("1/1/1"), QStringLiteral("2/1/1")}));
    // The second call media has the pictures of calls, without a campaign picture of its own.
    EXPECT_EQ(users.value(10), QStringList({QStringLiteral("1/3/1"), QStringLiteral("2/3/1"),
                                            QStringLiteral("6/1/1"), QStringLiteral("6/3/1")}));
    EXPECT_EQ(users.value(15), QStringList({QStringLiteral("3/1/1"), QStringLiteral("6/2/1")}));
    EXPECT_EQ(users.value(44), QStringList({QStringLiteral("5/3/5")}));
}

TEST(Services, KeyTextAndNames)
{
    EXPECT_EQ(ServiceKeyText(1, 1, 1), QStringLiteral("call,incoming,push"));
    // Numbers without a name give empty parts, but the two commas stay, so a key has three parts
    // in any case.
    EXPECT_EQ(ServiceKeyText(0, 0, 0), QStringLiteral(",,"));
    EXPECT_EQ(ServiceKeyText(5, 3, 4), QStringLiteral("chat,campaign,dialer"));
    // Media 6 has the same name as media 1. The way back from "call" gives 1, so a key text does
    // not tell the two apart.
    EXPECT_EQ(ServiceKeyText(6, 2, 5), QStringLiteral("call,outgoing,extension"));
    EXPECT_EQ(ServiceKeyText(9, 9, 9), QStringLiteral(",,"));
    EXPECT_EQ(MediaFromName(QStringLiteral("call")), 1);
    EXPECT_EQ(MediaFromName(QStringLiteral("fax")), 4);
    // Names are matched exactly. An unknown name gives -1, while an empty one gives 0, the value
    // for "not set".
    EXPECT_EQ(MediaFromName(QStringLiteral("Call")), -1);
    EXPECT_EQ(MediaFromName(QString()), 0);
    EXPECT_EQ(DirectionFromName(QStringLiteral("campaign")), 3);
    EXPECT_EQ(DistributionFromName(QStringLiteral("extension")), 5);
    EXPECT_EQ(DistributionFromName(QStringLiteral("none")), -1);
}

TEST(Services, ServiceObject)
{
    // The constructor takes the distribution before the direction, the reverse of ServiceIconIndex
    // and Find. The 1 is push and the 2 is outgoing, as the key in the next check shows.
    TService plain(6, QString(), 1, 2);
    EXPECT_EQ(plain.DBName(), QStringLiteral("call,outgoing,push"));
    EXPECT_EQ(plain.GuiName(), plain.DBName()) << "no display name shows the key";
    EXPECT_TRUE(plain.IsNew());
    EXPECT_FALSE(plain.IsSelfChanged());
    EXPECT_EQ(plain.Icon(), -1) << "no image lists yet";
    EXPECT_EQ(MediaFromName(plain.GetMediaName()), 1);

    // Until a lookup is installed the picture is -1. It is set before the next service is created,
    // and that service then finds its picture through it.
    SetServiceIconLookup([](int m, int d, int s) { return ServiceIconIndex(m, d, s); });
    std::unique_ptr<TService> named(
        TService::CreateFromNames(QStringLiteral("email"), QStringLiteral("campaign"),
                                  QStringLiteral("dialer"), QStringLiteral("Mail drive")));
    EXPECT_EQ(named->GuiName(), QStringLiteral("Mail drive"));
    EXPECT_TRUE(named->IsCampaign());
    EXPECT_TRUE(named->IsDialer());
    // Email starts at 15, campaign adds 10 and dialer, the fourth distribution, adds 3.
    EXPECT_EQ(named->Icon(), 28);
    // Changing the distribution renews both the key and the picture, from 28 to 27, without
    // marking the service as changed.
    named->SetDistribution(3);
    EXPECT_EQ(named->DBName(), QStringLiteral("email,campaign,inquiry"));
    EXPECT_EQ(named->Icon(), 27);
    EXPECT_FALSE(named->IsSelfChanged());
    // The lookup outlives this test, so it is reset to leave other tests with the initial state.
    SetServiceIconLookup({});
}

TEST(Services, ContactTypes)
{
    EXPECT_EQ(ContactTypeKeys(),
              QStringList({QStringLiteral("call"), QStringLiteral("callback"), QStringLiteral("campaign"),
                           QStringLiteral("email"), QStringLiteral("chat")}));
    EXPECT_EQ(ContactTypeNames().size(), 5);
    // The names are display texts in the order of the keys: the first belongs to "call".
    EXPECT_EQ(ContactTypeNames().at(0), QStringLiteral("IVR calls"));
}

} // namespace

namespace {

// A provider dataset with fixed rows and a chosen result code.
class TRowsDataSet : public IProviderDataSet
{
public:
    QList<QVariantMap> Rows;
    // Zero lets a read succeed; the test sets another value to make the reader fail although rows
    // are present.
    int ReturnValue = 0;
    int Pos = 0;
    bool Opened = false;

    QString Name() const override { return QStringLiteral("cdsServiceGetAll"); }
    void Close() override { Opened = false; }
    bool IsOpen() const override { return Opened; }
    void FetchParams() override {}
    bool HasParam(const QString &name) const override { return name == QLatin1String("RETURN_VALUE"); }
    void SetParam(const QString &, const QVariant &) override {}
    QVariant ParamValue(const QString &name) const override
    {
        return name == QLatin1String("RETURN_VALUE") ? QVariant(ReturnValue) : QVariant();
    }
    void SetIndexFieldNames(const QString &) override {}
    void Open() override
    {
        Opened = true;
        // Opening starts from the first row again, so one dataset can be read several times in a
        // row.
        Pos = 0;
    }
    int RecordCount() const override { return int(Rows.size()); }
    void First() override { Pos = 0; }
    void Next() override { ++Pos; }
    bool Eof() const override { return Pos >= Rows.size(); }
    // Looks at the first row only, which is enough because Row gives each row the same four
    // fields. Without rows no field exists.
    bool HasField(const QString &f) const override { return !Rows.isEmpty() && Rows.first().contains(f); }
    QVariant FieldValue(const QString &f) const override
    {
        // Past the last row an invalid value is returned, because reading the list there would be
        // out of range.
        return Eof() ? QVariant() : Rows.at(Pos).value(f);
    }
};

QVariantMap Row(const char *media, const char *direction, const char *distribution, const char *gui)
{
    return {{QStringLiteral("media"), QString::fromLatin1(media)},
            {QStringLiteral("direction"), QString::fromLatin1(direction)},
            {QStringLiteral("distribution"), QString::fromLatin1(distribution)},
            {QStringLiteral("gui_description"), QString::fromLatin1(gui)}};
}

TEST(ServicesList, ReadsTheServicesAndDropsInquiriesUnlessAsked)
{
    TRowsDataSet data;
    data.Rows = {Row("call", "incoming", "push", "Calls"),
                 Row("email", "incoming", "inquiry", "Mail questions"),
                 Row("chat", "outgoing", "extension", ""), Row("fax", "incoming", "push", "Fax")};
    // The same four rows are read twice. Without inquiries the email row is dropped and three
    // remain; with them all four stay, including fax, which has no picture.
    for (bool inquiry : {false, true}) {
        TServicesList *list = TServicesList::CreateFromDB(data, inquiry);
        EXPECT_EQ(list->Count(), inquiry ? 4 : 3);
        EXPECT_EQ(list->FindByNames(QStringLiteral("email"), QStringLiteral("incoming"),
                                    QStringLiteral("inquiry")) != nullptr,
                  inquiry);
        TService *chat = list->Find(5, 2, 5);
        ASSERT_NE(chat, nullptr);
        // The chat row has an empty description, so its key is shown instead.
        EXPECT_EQ(chat->GuiName(), QStringLiteral("chat,outgoing,extension"));
        // Takes out services with the extension distribution. The pointer chat is not used after
        // this call.
        list->RemoveExtension();
        EXPECT_EQ(list->Find(5, 2, 5), nullptr);
        TRQObjectList::FreeAll(list);
    }
    // A return value other than zero must end in an exception, even though the rows could still be
    // read.
    data.ReturnValue = 1000;
    EXPECT_THROW(TServicesList::CreateFromDB(data, true), ERQDatabaseException);
}

} // namespace
