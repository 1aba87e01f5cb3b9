// Table formats against the test server: columns read, replaced, added with
// a new format and removed, on the REST road.
#include "base/exceptions.h"
#include "model/tableformat.h"
#include "model/udata.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a server with the udata catalogue loaded, the key list read from it, and a
// campaign for the formats to belong to. Tests create Format themselves, because its id decides
// whether it is new or already stored.
class TableFormatServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("udata.json")), &error))
            << error.toStdString();
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        // Read from the server, so the catalogue has to be loaded and the session attached first.
        Keys.reset(TUdataList::CreateFromDB());
        Campaign = std::make_unique<TRQObject>(QString(), QStringLiteral("northSales"));
    }
    void TearDown() override
    {
        // The format goes first, because its columns refer to keys that belong to the Keys list.
        Format.reset();
        // Keys is null if SetUp stopped early. Otherwise release() gives up ownership, so the list
        // is not deleted a second time by the smart pointer.
        if (Keys)
            TRQObjectList::FreeAll(Keys.release());
        SetRestErrorBox({});
    }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    // Lists the stored columns of a format in position order as "key:width", with "-" where no
    // width is stored.
    QStringList Stored(int Id)
    {
        return Rows(
            QStringLiteral("SELECT udata_key || ':' || COALESCE(width, '-') FROM table_format_udata WHERE "
                           "format_id = %1 ORDER BY position_no")
                .arg(Id));
    }
    int Calls(const QString &Name) { return Server.Host().CallCount(Name); }

    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TUdataList> Keys;
    std::unique_ptr<TRQObject> Campaign;
    std::unique_ptr<TUdataTabFmt> Format;
};

TEST_F(TableFormatServer, ColumnsAreReadInRowOrder)
{
    Format = std::make_unique<TUdataTabFmt>(Campaign.get(), 1, QStringLiteral("Default view"), Keys.get());
    // Marked as saved first, so that the IsSaved check at the end shows that reading the columns
    // does not count as a change.
    Format->SetSaved();
    TRQObjectList &cols = Format->GetColumns();
    ASSERT_EQ(cols.Count(), 3);
    QList<int> positions;
    for (TRQObject *o : cols)
        positions << static_cast<TTableColumn *>(o)->Position();
    EXPECT_EQ(positions, (QList<int>{0, 1, 2}));
    auto *first = static_cast<TTableColumn *>(cols[0]);
    EXPECT_EQ(first->Key(), Keys->FindKey(QStringLiteral("customerName")));
    EXPECT_EQ(first->GetWidth(), 120);
    EXPECT_EQ(first->DisplayText(), QStringLiteral("Customer name"));
    // No width stored: 1.
    EXPECT_EQ(static_cast<TTableColumn *>(cols[2])->GetWidth(), 1);
    EXPECT_TRUE(Format->IsSaved());
    EXPECT_EQ(Calls(QStringLiteral("TableFormatUdataGet2")), 1);
}

TEST_F(TableFormatServer, AColumnWhoseKeyVanishedKeepsItsKeyText)
{
    // Adds a fourth column to format 1 under a key that is not in the Keys list.
    Server.Host().Exec(QStringLiteral("INSERT INTO table_format_udata VALUES (1, 4, 'goneKey', 40)"));
    Format = std::make_unique<TUdataTabFmt>(Campaign.get(), 1, QStringLiteral("Default view"), Keys.get());
    Format->SetSaved();
    TRQObjectList &cols = Format->GetColumns();
    ASSERT_EQ(cols.Count(), 4);
    auto *gone = static_cast<TTableColumn *>(cols[3]);
    EXPECT_EQ(gone->Key(), nullptr);
    EXPECT_EQ(gone->DisplayText(), QStringLiteral("(goneKey)"));
    // Changing one column is enough to mark the whole format as changed.
    static_cast<TTableColumn *>(cols[0])->SetWidth(150);
    EXPECT_TRUE(Format->IsChanged());
    Format->SaveToDB();
    // The save writes the full set of columns, not just the changed one. The column without a
    // known key keeps its text and width, and "prio", which had no stored width and was read as 1,
    // is now stored with 1.
    EXPECT_EQ(Stored(1), (QStringList{"customerName:150", "phoneNumber2:90", "prio:1", "goneKey:40"}));
    EXPECT_TRUE(Format->IsSaved());
}

TEST_F(TableFormatServer, ANewFormatWithItsColumns)
{
    // An id of -1 stands for a format the server does not have yet, so asking for its columns
    // starts with an empty list and makes no call.
    Format = std::make_unique<TUdataTabFmt>(Campaign.get(), -1, QStringLiteral("Short view"), Keys.get());
    TRQObjectList &cols = Format->GetColumns();
    EXPECT_EQ(Calls(QStringLiteral("TableFormatUdataGet2")), 0);
    auto *c = new TUdataTabCol(Keys->FindKey(QStringLiteral("prio")), Format.get());
    c->SetWidth(30);
    cols.Add(c);
    cols.Add(new TUdataTabCol(Keys->FindKey(QStringLiteral("language")), Format.get()));
    Format->SaveToDB();
    const int id = Format->GetId();
    // The save replaces -1 with the id given by the server, which is above 1 because the seeded
    // format already has that one.
    EXPECT_GT(id, 1);
    EXPECT_EQ(Rows(QStringLiteral(
                       "SELECT campaign_name || ':' || gui_description FROM table_format WHERE format_id "
                       "= %1")
                       .arg(id)),
              QStringList{QStringLiteral("northSales:Short view")});
    EXPECT_EQ(Stored(id), (QStringList{"prio:30", "language:1"}));
    // A new format has no stored columns, so the delete step that comes before adding columns is
    // left out.
    EXPECT_EQ(Calls(QStringLiteral("TableFormatUdataDel2")), 0);
    EXPECT_TRUE(Format->IsSaved());
}

TEST_F(TableFormatServer, ARefusedColumnBatchAfterTheAddAddsNoSecondFormat)
{
    Format = std::make_unique<TUdataTabFmt>(Campaign.get(), -1, QStringLiteral("Broken view"), Keys.get());
    Format->GetColumns().Add(new TUdataTabCol(Keys->FindKey(QStringLiteral("prio")), Format.get()));
    TSpFault fault;
    fault.ResultCode = 7;
    fault.FaultMessage = QStringLiteral("refused");
    fault.Times = 1;
    // Only the column step is refused. The format itself has already been added when the exception
    // is thrown.
    Server.Host().InjectFault(QStringLiteral("TableFormatUdataAdd2"), fault);
    EXPECT_THROW(Format->SaveToDB(), ERQException);
    const int id = Format->GetId();
    EXPECT_GT(id, 1);
    // The id is kept and the format is no longer new, only changed. The second save therefore
    // updates the existing format and sends its columns again, and the add procedure stays at one
    // call.
    EXPECT_FALSE(Format->IsNew());
    EXPECT_TRUE(Format->IsChanged());
    Format->SaveToDB();
    EXPECT_EQ(Calls(QStringLiteral("TableFormatAdd2")), 1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM table_format WHERE gui_description = 'Broken view'")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(Stored(id), QStringList{QStringLiteral("prio:1")});
    EXPECT_TRUE(Format->IsSaved());
}

TEST_F(TableFormatServer, AllColumnsRemovedAndTheFormatDeleted)
{
    // A stored format without columns, inserted directly so that the column delete finds nothing
    // to remove.
    Server.Host().Exec(QStringLiteral("INSERT INTO table_format VALUES (5, 'northSales', 'Empty')"));
    Format = std::make_unique<TUdataTabFmt>(Campaign.get(), 5, QStringLiteral("Empty"), Keys.get());
    Format->SetSaved();
    EXPECT_EQ(Format->GetColumns().Count(), 0);
    Format->SetGuiName(QStringLiteral("Still empty"));
    Format->SetChanged();
    // The delete answers 2 (nothing stored): accepted; nothing is added.
    Format->SaveToDB();
    EXPECT_EQ(Calls(QStringLiteral("TableFormatUdataDel2")), 1);
    EXPECT_EQ(Calls(QStringLiteral("TableFormatUdataAdd2")), 0);
    EXPECT_EQ(Rows(QStringLiteral("SELECT gui_description FROM table_format WHERE format_id = 5")),
              QStringList{QStringLiteral("Still empty")});
    // The seeded format loses every column, then goes.
    auto seeded =
        std::make_unique<TUdataTabFmt>(Campaign.get(), 1, QStringLiteral("Default view"), Keys.get());
    seeded->SetSaved();
    // Marking the columns is enough: the format is not marked as changed here, yet saving it
    // removes their rows and takes them out of the list.
    for (TRQObject *o : seeded->GetColumns())
        o->SetDeleted();
    seeded->SaveToDB();
    EXPECT_TRUE(Stored(1).isEmpty());
    EXPECT_EQ(seeded->GetColumns().Count(), 0);
    // Deleting the format is a step of its own, done after its columns are gone.
    seeded->SetDeleted();
    seeded->SaveToDB();
    EXPECT_TRUE(Rows(QStringLiteral("SELECT format_id FROM table_format WHERE format_id = 1")).isEmpty());
}

} // namespace
