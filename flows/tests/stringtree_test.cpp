/*
 * Checks a keyword tree and a list of named objects. The tree tests add keywords with a number
 * each, then search for full, partial and unknown texts and check two results together: the node
 * reached and the position where matching stopped. Further adds on the same tree show how a
 * keyword behaves when its text is already an inner node or runs past a leaf. The list test looks
 * objects up by id and by name, including duplicates and misses.
 */
#include "stringtree.h"
#include "namedobject.h"

#include <gtest/gtest.h>

TEST(StringTree, FindAndComplete)
{
    TStringTree tree;
    tree.Add(QStringLiteral("abc"), 1);
    tree.Add(QStringLiteral("abd"), 2);
    int pos = 0;
    TStringTree *node = tree.Find(QStringLiteral("abx"), pos);
    // Positions count from 1 and name the first character that did not match: "ab" matches, so the
    // x at 3 is reported.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(TStringTree::GetText(node), QStringLiteral("ab"));
    TStringTree *leaf = node;
    EXPECT_FALSE(node->SingleLeaf(leaf));
    // The preset pointer is cleared because two leaves, abc and abd, lie below "ab".
    EXPECT_EQ(leaf, nullptr);

    node = tree.Find(QStringLiteral("abd"), pos);
    // A full match stops one past the end: three characters give 4, and the empty text below gives
    // 1 at the root.
    EXPECT_EQ(pos, 4);
    auto *datum = dynamic_cast<TStringLeaf *>(node);
    ASSERT_TRUE(datum);
    EXPECT_EQ(datum->Data(), 2);

    EXPECT_EQ(tree.Find(QString(), pos), &tree);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(tree.IndexOfChar(QLatin1Char('a')), 0);
    EXPECT_EQ(tree.IndexOfChar(QLatin1Char('b')), -1);
}

TEST(StringTree, SingleKeywordAndInnerNodes)
{
    TStringTree tree;
    tree.Add(QStringLiteral("abc"), 7);
    int pos = 0;
    TStringTree *node = tree.Find(QStringLiteral("ab"), pos);
    TStringTree *leaf = nullptr;
    ASSERT_TRUE(node->SingleLeaf(leaf));
    EXPECT_EQ(TStringTree::GetText(leaf), QStringLiteral("abc"));
    EXPECT_EQ(dynamic_cast<TStringLeaf *>(leaf)->Data(), 7);

    // ab exists as an inner node: no leaf, no datum.
    TStringTree *ab = tree.Add(QStringLiteral("ab"), 9);
    EXPECT_EQ(ab, node);
    EXPECT_EQ(dynamic_cast<TStringLeaf *>(ab), nullptr);

    // A keyword that goes past a leaf hangs below it.
    TStringTree *abcd = tree.Add(QStringLiteral("abcd"), 3);
    EXPECT_EQ(abcd->Parent(), leaf);
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0);
}

TEST(NamedObjects, LookUps)
{
    class TFixedList : public TNamedObjectList
    {
    public:
        void Load(IBatchCallList *) override {}
    } list;
    list.Add(new TNamedObject(4, QStringLiteral("First"), 0));
    list.Add(new TNamedObject(4, QStringLiteral("Second"), 1));
    list.Add(new TNamedObject(5, QStringLiteral("third"), 0));
    // Two objects share id 4; the one added first is found.
    EXPECT_EQ(list.FindById(4)->Name(), QStringLiteral("First"));
    EXPECT_EQ(list.FindById(6), nullptr);
    // Names are compared with case, so "Third" misses "third".
    EXPECT_EQ(list.FindByName(QStringLiteral("Third")), nullptr);
    EXPECT_EQ(list.FindByName(QStringLiteral("third"))->Id(), 5);
    EXPECT_EQ(TNamedObject::GetId(nullptr), 0);
    EXPECT_EQ(TNamedObject::GetName(nullptr), QString());
}
