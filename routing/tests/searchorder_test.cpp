// Search-order rows without a server: keys added, replaced and removed with the row's marks and its
// available keys, rows moved within the order, and the row a key set belongs to.
#include "routing/searchorder.h"

#include "model/contactsourcetype.h"
#include "model/udata.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SearchOrderRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *k : {"prio", "language", "customerName"})
            FKeys.push_back(std::make_unique<TUdata>(QString(), QString::fromLatin1(k), QString::fromLatin1(k)));
        FOrder = std::make_unique<TRoutOrder>(TContactSourceType(QStringLiteral("ivr"), QStringLiteral("IVR calls")),
                                              nullptr);
        FOrder->SetSaved();
    }
    TRQObject *Key(int i) { return FKeys.at(size_t(i)).get(); }
    // A row as loading leaves it: stored, keys given, everything saved.
    TRoutOrderRow *StoredRow(int Id, std::initializer_list<int> Keys)
    {
        TRoutOrderRow *row = FOrder->AddRow();
        row->SetId(Id);
        for (int k : Keys)
            row->AddKey(Key(k));
        FOrder->SetSaved();
        return row;
    }
    std::vector<std::unique_ptr<TUdata>> FKeys;
    std::unique_ptr<TRoutOrder> FOrder;
};

} // namespace

TEST_F(SearchOrderRowTest, KeysAndTheRowsMarks)
{
    TRoutOrderRow *row = StoredRow(5, {0, 1});
    EXPECT_EQ(row->Order(), FOrder.get());
    EXPECT_EQ(row->KeyCount(), 2);
    EXPECT_EQ(row->GetKeys(1), Key(1));
    EXPECT_EQ(row->GetKeys(2), nullptr);
    row->AddKey(nullptr);
    EXPECT_TRUE(row->IsSaved());

    row->SetKeys(1, Key(1)); // the key already there
    EXPECT_TRUE(row->IsSaved());
    row->SetKeys(1, Key(2)); // replaced in place, the old key available again
    EXPECT_EQ(row->Keys(), (QList<TRQObject *>{Key(0), Key(2)}));
    EXPECT_TRUE(row->AvailableKeys().contains(Key(1)));
    EXPECT_FALSE(row->AvailableKeys().contains(Key(2)));
    EXPECT_TRUE(row->IsSelfChanged());
    EXPECT_FALSE(row->IsNew());
    EXPECT_TRUE(FOrder->IsChildChanged());
    EXPECT_FALSE(FOrder->IsSelfChanged());

    row->SetKeys(0, nullptr);
    row->RemoveKey(Key(2)); // the last key: the stored row is to be deleted
    EXPECT_EQ(row->KeyCount(), 0);
    EXPECT_TRUE(row->IsDeleted());
    row->AddKey(Key(1)); // taken back
    EXPECT_FALSE(row->IsDeleted());
    EXPECT_FALSE(row->IsNew());
    EXPECT_EQ(row->DBName(), QStringLiteral("5"));

    TRoutOrderRow *fresh = FOrder->AddRow();
    EXPECT_EQ(fresh->DBName(), QStringLiteral("-1"));
    EXPECT_TRUE(FOrder->IsSelfChanged());
    fresh->SetKeys(0, Key(0));
    EXPECT_TRUE(fresh->IsNew());
    fresh->RemoveKey(Key(0)); // a new row that lost its keys is nothing to delete on the server
    EXPECT_FALSE(fresh->IsDeleted());
    EXPECT_FALSE(fresh->IsNew());
}

TEST_F(SearchOrderRowTest, MovesStayWithinTheOrder)
{
    TRoutOrderRow *a = StoredRow(1, {0});
    TRoutOrderRow *b = StoredRow(2, {1});
    TRoutOrderRow *c = StoredRow(3, {2});
    struct TCase
    {
        TRoutOrderRow *Row;
        int Delta;
        bool Changes;
    };
    const TCase unchanged[] = {{a, -1, false}, {c, 1, false}, {b, 0, false}};
    for (const TCase &m : unchanged) {
        FOrder->MoveRow(m.Row, m.Delta);
        EXPECT_TRUE(FOrder->IsSaved());
    }
    FOrder->MoveRow(a, 5); // kept within the list: the last place
    EXPECT_TRUE(FOrder->IsSelfChanged());
    EXPECT_EQ(FOrder->GetRow(2), a);
    EXPECT_EQ(a->Position(), 3);
    EXPECT_EQ(b->Position(), 1);
    FOrder->DeleteRow(b);
    EXPECT_EQ(FOrder->RowCount(), 2);
    EXPECT_EQ(c->Position(), 1);
}

TEST_F(SearchOrderRowTest, TheUpperOfTwoEqualKeySetsTakesTheRoutingRows)
{
    StoredRow(1, {0});
    TRoutOrderRow *upper = StoredRow(2, {1, 0});
    StoredRow(3, {0, 1});
    EXPECT_EQ(FOrder->FindRowForKeys({Key(0), Key(1)}), upper);
    // Matched by key name, not by object.
    TUdata sameName(QString(), QStringLiteral("prio"), QStringLiteral("Priority"));
    EXPECT_EQ(FOrder->FindRowForKeys({&sameName})->DBName(), QStringLiteral("1"));
    EXPECT_EQ(FOrder->FindRowForKeys({Key(2)}), nullptr);
    EXPECT_EQ(FOrder->FindRowForKeys({}), nullptr);
}
