// A character tree over a few keywords, each carrying a datum at its last
// character: how much of a typed text follows a path of the tree, which node
// that is, and whether the path goes on without a choice (for completion).
#pragma once

#include <QChar>
#include <QString>

#include <vector>

class TStringTree
{
public:
    explicit TStringTree(TStringTree *Parent = nullptr, QChar Char = QChar(0));
    virtual ~TStringTree();
    TStringTree(const TStringTree &) = delete;
    TStringTree &operator=(const TStringTree &) = delete;

    TStringTree *Parent() const { return FParent; }
    QChar Char() const { return FChar; }
    int Count() const { return int(FChildren.size()); }
    TStringTree *Get(int Index) const { return FChildren.at(size_t(Index)); }

    // Appends the node (taking ownership) and becomes its parent; its index.
    int AddChild(TStringTree *Node);
    // The first child with that character; -1.
    int IndexOfChar(QChar Char) const;
    // Frees the whole subtree below this node.
    void Clear();
    // Adds the path of the text; a new last node is a leaf with the datum. An existing node is reused
    // whatever its kind. Depth is 1-based.
    TStringTree *Insert(const QString &Text, int Depth, int Datum);
    TStringTree *Add(const QString &Text, int Datum) { return Insert(Text, 1, Datum); }
    // The deepest node the text leads to from Position (1-based); Position ends one past the last
    // matched character.
    TStringTree *FindPrefix(const QString &Text, int &Position);
    TStringTree *Find(const QString &Text, int &Position)
    {
        Position = 1;
        return FindPrefix(Text, Position);
    }
    // The characters from the root to the node.
    static QString GetText(const TStringTree *Node);
    // Follows single children to a node without children (true); false (none) at a fork.
    bool SingleLeaf(TStringTree *&Node);

private:
    TStringTree *FParent;
    QChar FChar;
    std::vector<TStringTree *> FChildren;
};

class TStringLeaf : public TStringTree
{
public:
    TStringLeaf(TStringTree *Parent, QChar Char, int Datum) : TStringTree(Parent, Char), FData(Datum) {}
    int Data() const { return FData; }

private:
    int FData;
};
