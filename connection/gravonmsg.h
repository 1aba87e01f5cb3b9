// Message model of the central-server protocol.
//
// A message is "{" header "~" body "}": the header "[" kind "~" status "~" F "]"
// (kind "request", "reply" or "event"), the body one named meta list
// name "=[" items "]" whose name is the message name. Items of a meta list are
// nested named or unnamed meta lists, value lists "<" atoms ">", key-value
// lists "(" name=atom pairs ")" and atoms: identifiers, numbers and literals
// (double-quoted, with a backslash before every '"', '\', '{' and '}').
// Items inside a list are joined by "~".
//
// Every list owns its nested lists; a message owns its header and body. A
// message is used by one thread at a time.
#pragma once

#include "base/exceptions.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum TMetaItemType { itMetaList, itValueList, itKeyValueList, itIdentifier, itLiteral, itNum, itEmpty };

// An item is absent or of another kind than the getter expects.
class EGravonAPITypeError : public ERQException
{
public:
    using ERQException::ERQException;
};

// Positional list of items (from 0). Atoms are kept as their text; a literal
// is kept quoted (inner quotes doubled), so that the first character of every
// kept text tells its kind; a nested list is kept as a placeholder text plus
// the owned list.
class TItemList
{
public:
    TItemList();
    virtual ~TItemList();
    TItemList(const TItemList &) = delete;
    TItemList &operator=(const TItemList &) = delete;

    virtual QString ClassName() const { return "TItemList"; }

    int Count() const { return int(FItems.size()); }
    // Kind of a kept text by its first character; raises EGravonAPITypeError
    // "Unknown Meta Item Type!" for a character that starts no kind.
    virtual TMetaItemType CharType(const QString &Text) const;
    // itEmpty for a position beyond the end.
    TMetaItemType GetItemType(int Index) const;

    QString GetAsIdentifier(int Index) const;
    // A number that is no valid 32-bit integer (1.5, a lone "-") gives -2147483647.
    int GetAsInteger(int Index) const;
    QString GetAsLiteral(int Index) const;
    // Any item as text: a literal without its quotes, anything else as kept.
    QString GetAsString(int Index) const;

    // Pad with empty items up to Index, then replace the item there.
    void SetAsIdentifier(int Index, const QString &Value);
    void SetAsLiteral(int Index, const QString &Value);
    // The number text is stored as given.
    void SetAsNum(int Index, const QString &Text);
    void EnsureCount(int Count);

    // A name=value item with this name exists.
    bool HasName(const QString &Name) const;
    // The value of name=value as an integer; Default when absent or not an integer.
    int GetValueAsIntDef(const QString &Name, int Default) const;

    // Wire text.
    virtual QString ToText() const = 0;
    // Log text: the values of key-value pairs named in Keys are masked.
    virtual QString ToMaskedText(const QStringList &Keys) const;

    // Wire form of a literal value: quoted, with '"', '\', '{' and '}' escaped.
    static QString LiteralToWire(const QString &Value);
    static bool IsIdentifier(const QString &Text);
    // "-" or a digit, then digits and "." only (a lone "-" included).
    static bool IsNumber(const QString &Text);

protected:
    struct TItem
    {
        QString Name;
        QString Text;
        std::unique_ptr<TItemList> List;
    };

    const TItem &Item(int Index) const { return FItems[size_t(Index)]; }
    TItem &Item(int Index) { return FItems[size_t(Index)]; }
    void SetItem(int Index, const QString &Text, std::unique_ptr<TItemList> List = nullptr);
    void AppendItem(TItem Item) { FItems.push_back(std::move(Item)); }
    void RemoveItem(int Index) { FItems.erase(FItems.begin() + Index); }
    // Items joined by "~", each in wire (or masked) form.
    QString JoinItems(const QStringList *Keys) const;
    // One atom or nested list in wire (or masked) form; an empty item is "".
    QString ItemToText(int Index, const QStringList *Keys) const;
    [[noreturn]] void RaiseType(const QString &Module, const QString &Proc, const QString &Msg) const;

private:
    std::vector<TItem> FItems;
};

// "<" atoms joined by "~" ">".
class TValueList : public TItemList
{
public:
    QString ClassName() const override { return "TValueList"; }
    QString ToText() const override;
};

// "[" kind "~" status "~" further atoms "]".
class THeader : public TItemList
{
public:
    THeader() = default;
    // Kind, Status and the identifier "F".
    THeader(const QString &Kind, const QString &Status);
    QString ClassName() const override { return "THeader"; }
    QString ToText() const override;
};

// "(" name "=" atom pairs joined by "~" ")". Names are compared exactly.
class TKeyValueList : public TItemList
{
public:
    QString ClassName() const override { return "TKeyValueList"; }

    using TItemList::GetAsIdentifier;
    using TItemList::GetAsInteger;
    using TItemList::GetAsLiteral;
    using TItemList::GetAsString;
    using TItemList::GetItemType;
    using TItemList::SetAsIdentifier;
    using TItemList::SetAsLiteral;
    using TItemList::SetAsNum;

    static std::unique_ptr<TKeyValueList> CreateCopy(const TKeyValueList &Source);

    QString GetName(int Index) const;
    // -1 when absent.
    int IndexOfName(const QString &Name) const;
    // itEmpty when the pair is absent.
    TMetaItemType GetItemType(const QString &Name) const;
    // Empty when absent.
    QString GetAsString(const QString &Name) const;
    // Absent: "Empty value"; wrong kind: "Value is not identifier/integer/literal".
    QString GetAsIdentifier(const QString &Name) const;
    int GetAsInteger(const QString &Name) const;
    QString GetAsLiteral(const QString &Name) const;
    // The identifiers "true" and "false"; anything else raises "Value is not boolean: ".
    bool GetAsBool(const QString &Name) const;

    // Replace the value of the pair or append a new pair. An empty identifier
    // or number text removes the pair.
    void SetAsIdentifier(const QString &Name, const QString &Value);
    void SetAsNum(const QString &Name, const QString &Text);
    void SetAsInteger(const QString &Name, int Value);
    void SetAsBool(const QString &Name, bool Value);
    void SetAsLiteral(const QString &Name, const QString &Value);
    // Appends a pair even when the name is present (look-ups find the first).
    // Kind is itIdentifier, itNum or itLiteral (Value unquoted).
    void AddPair(const QString &Name, TMetaItemType Kind, const QString &Value);

    QString ToText() const override;
    // The value of a pair named in Keys is written as ***** ("*****" for a literal).
    QString ToMaskedText(const QStringList &Keys) const override;

private:
    QString PairsToText(const QStringList *Keys) const;
    void SetValue(const QString &Name, const QString &Text);
};

// Name "=[" items "]", or "[" items "]" without a name.
class TMetaList : public TItemList
{
public:
    explicit TMetaList(const QString &Name = QString()) : FName(Name) {}
    QString ClassName() const override { return "TMetaList"; }

    QString Name() const { return FName; }
    void SetName(const QString &Name) { FName = Name; }

    // "[" is itMetaList, "<" itValueList, "(" itKeyValueList, else as the base.
    TMetaItemType CharType(const QString &Text) const override;

    // The nested list itself (the meta list keeps it); a wrong kind raises
    // "MetaItem is not MetaList/ValueList/KeyValueList".
    TMetaList *GetAsMetaList(int Index) const;
    TValueList *GetAsValueList(int Index) const;
    TKeyValueList *GetAsKeyValueList(int Index) const;

    // Pad like the atom setters and take ownership; return the stored list.
    TMetaList *SetAsMetaList(int Index, std::unique_ptr<TMetaList> List);
    TValueList *SetAsValueList(int Index, std::unique_ptr<TValueList> List);
    TKeyValueList *SetAsKeyValueList(int Index, std::unique_ptr<TKeyValueList> List);

    QString ToText() const override;
    // Keys reach nested meta lists and key-value lists; value lists are plain.
    QString ToMaskedText(const QStringList &Keys) const override;

private:
    QString ListText(const QStringList *Keys) const;
    TItemList *NestedList(int Index, TMetaItemType Kind, const char *Proc, const char *Msg) const;

    QString FName;
};

// One message: header and body (whose name is the message name).
class TGravonMsg
{
public:
    // A missing header or body is replaced by an empty one.
    TGravonMsg(std::unique_ptr<TMetaList> Body, std::unique_ptr<THeader> Header);
    ~TGravonMsg();
    TGravonMsg(const TGravonMsg &) = delete;
    TGravonMsg &operator=(const TGravonMsg &) = delete;

    THeader *Header() const { return FHeader.get(); }
    TMetaList *Body() const { return FBody.get(); }

private:
    std::unique_ptr<THeader> FHeader;
    std::unique_ptr<TMetaList> FBody;
};
