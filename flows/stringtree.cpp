/*
 * Keeps texts in a tree with one character per node below the root, so texts that begin alike
 * share their first nodes. Insert lays a path down, FindPrefix follows a text along it, and
 * SingleLeaf tells from a node whether one way on remains. GetText climbs the parent links to
 * spell a node's path. Each node owns its children.
 */
#include "stringtree.h"

TStringTree::TStringTree(TStringTree *Parent, QChar Char) : FParent(Parent), FChar(Char)
{
}

TStringTree::~TStringTree()
{
    Clear();
}

int TStringTree::AddChild(TStringTree *Node)
{
    Node->FParent = this;
    FChildren.push_back(Node);
    return int(FChildren.size()) - 1;
}

int TStringTree::IndexOfChar(QChar Char) const
{
    for (size_t i = 0; i < FChildren.size(); ++i) {
        if (FChildren[i]->FChar == Char)
            return int(i);
    }
    return -1;
}

void TStringTree::Clear()
{
    for (TStringTree *child : FChildren)
        delete child;
    FChildren.clear();
}

// With "ab" present, inserting "ac" reuses a and adds c as a leaf. Inserting "a" afterwards
// creates nothing, returns the existing node and drops Datum.
TStringTree *TStringTree::Insert(const QString &Text, int Depth, int Datum)
{
    TStringTree *node = this;
    for (int depth = Depth; depth <= Text.size(); ++depth) {
        const QChar c = Text.at(depth - 1);
        const int index = node->IndexOfChar(c);
        if (index >= 0) {
            node = node->Get(index);
            continue;
        }
        TStringTree *child = depth == Text.size() ? new TStringLeaf(node, c, Datum) : new TStringTree(node, c);
        node->AddChild(child);
        node = child;
    }
    return node;
}

TStringTree *TStringTree::FindPrefix(const QString &Text, int &Position)
{
    TStringTree *node = this;
    while (Position >= 1 && Position <= Text.size()) {
        const int index = node->IndexOfChar(Text.at(Position - 1));
        if (index < 0)
            break;
        node = node->Get(index);
        ++Position;
    }
    return node;
}

QString TStringTree::GetText(const TStringTree *Node)
{
    QString text;
    for (const TStringTree *n = Node; n && n->FParent; n = n->FParent)
        text.prepend(n->FChar);
    return text;
}

bool TStringTree::SingleLeaf(TStringTree *&Node)
{
    // A node that has no children is its own answer.
    TStringTree *node = this;
    while (node->Count() == 1)
        node = node->Get(0);
    if (node->Count() == 0) {
        Node = node;
        return true;
    }
    Node = nullptr;
    return false;
}
