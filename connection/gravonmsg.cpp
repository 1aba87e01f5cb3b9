/*
 * Builds, queries and writes out protocol messages held as a tree of item lists. An item keeps its
 * value as text whose first character gives its kind; CharType turns that character into the type
 * that getters check and writers switch on. Setters replace an item's text and nested list
 * together, so the two stay in step. ToText and ToMaskedText run the same recursive writers: a
 * null key list means plain text, otherwise the list is handed down to the key-value lists, which
 * do the masking.
 */
#include "gravonmsg.h"

#include <algorithm>

namespace {

// Result of ToInteger for number text that is no valid int, so the integer getters raise only for
// a wrong kind or an absent item, not for a bad number.
constexpr int InvalidInteger = -2147483647;
const QString MaskedValue = QStringLiteral("*****");

// ASCII letters only. QChar::isLetter would also accept letters such as é and so widen what may
// start an identifier.
bool IsNameLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsNumberDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Kept form of a literal: quoted, inner quotes doubled.
QString QuoteLiteral(const QString &value)
{
    // An empty value still becomes two quote characters, so a kept literal is never empty text and
    // cannot be taken for an absent item.
    QString kept = value;
    kept.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + kept + QLatin1Char('"');
}

// The value of a kept literal: the quotes dropped, each doubled quote made one (in one pass: the
// time stays linear however many quotes a long text holds).
QString UnquoteLiteral(const QString &kept)
{
    QString value;
    // Index of the closing quote; the loop runs strictly between the outer quotes.
    const qsizetype end = kept.size() - 1;
    // The clamp covers text shorter than two characters, where end - 1 would be negative.
    value.reserve(std::max<qsizetype>(end - 1, 0));
    // For the kept text "a""b" end is 5: a is copied at 1, the quote at 2 is copied and its twin
    // at 3 skipped, b is copied at 4, giving a"b.
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = kept.at(i);
        value += c;
        if (c == QLatin1Char('"') && i + 1 < end && kept.at(i + 1) == QLatin1Char('"'))
            ++i;
    }
    return value;
}

// Fractions and overflow both fail in toInt: 1.5 and 2147483648 give InvalidInteger.
int ToInteger(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : InvalidInteger;
}

} // namespace

// ---- TItemList --------------------------------------------------------------

TItemList::TItemList() = default;
TItemList::~TItemList() = default;

// Digits, underscores and dots count only after a leading letter: a.b_1 passes, _a and 1a do not.
bool TItemList::IsIdentifier(const QString &Text)
{
    if (Text.isEmpty() || !IsNameLetter(Text.front())) {
        return false;
    }
    for (QChar c : Text) {
        if (!IsNameLetter(c) && !IsNumberDigit(c) && c != QLatin1Char('_') && c != QLatin1Char('.')) {
            return false;
        }
    }
    return true;
}

bool TItemList::IsNumber(const QString &Text)
{
    // The first character must tell the kind: "-" or a digit.
    if (Text.isEmpty() || (Text.front() != QLatin1Char('-') && !IsNumberDigit(Text.front()))) {
        return false;
    }
    // Starts at 1 because the first character is already checked, which also rejects a later minus
    // sign. Dots are not counted, so 1.2.3 passes here and only fails when converted.
    for (qsizetype i = 1; i < Text.size(); ++i) {
        if (!IsNumberDigit(Text[i]) && Text[i] != QLatin1Char('.')) {
            return false;
        }
    }
    return true;
}

// Takes the plain value, not the kept text. The value a"b is kept as "a""b" but written as "a\"b";
// passing the kept text would escape its outer quotes too.
QString TItemList::LiteralToWire(const QString &Value)
{
    QString wire;
    wire.reserve(Value.size() + 2);
    wire += QLatin1Char('"');
    for (QChar c : Value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('{') ||
            c == QLatin1Char('}')) {
            wire += QLatin1Char('\\');
        }
        wire += c;
    }
    wire += QLatin1Char('"');
    return wire;
}

void TItemList::RaiseType(const QString &Module, const QString &Proc, const QString &Msg) const
{
    throw EGravonAPITypeError(Module, Proc, Msg);
}

// Only the first character is looked at, so 1abc counts as itNum. The writers call this as well,
// so text that starts no kind raises while a list is being written, not when it is set.
TMetaItemType TItemList::CharType(const QString &Text) const
{
    if (Text.isEmpty()) {
        return itEmpty;
    }
    const QChar c = Text.front();
    if (c == QLatin1Char('"')) {
        return itLiteral;
    }
    if (c == QLatin1Char('-') || IsNumberDigit(c)) {
        return itNum;
    }
    if (IsNameLetter(c)) {
        return itIdentifier;
    }
    // RaiseType is [[noreturn]], which is why no return value follows.
    RaiseType(ClassName(), "CharType", "Unknown Meta Item Type!");
}

// The range check must come first, since Item indexes the vector unchecked. CharType is virtual,
// so a text starting with "[" has a kind in a meta list but raises in the other lists.
TMetaItemType TItemList::GetItemType(int Index) const
{
    if (Index < 0 || Index >= Count()) {
        return itEmpty;
    }
    return CharType(Item(Index).Text);
}

QString TItemList::GetAsIdentifier(int Index) const
{
    // A position out of range has kind itEmpty and is refused here as well, so the Item call below
    // is in range.
    if (GetItemType(Index) != itIdentifier) {
        RaiseType("TItemList", "GetAsIdentifier", "Value is not identifier");
    }
    return Item(Index).Text;
}

int TItemList::GetAsInteger(int Index) const
{
    if (GetItemType(Index) != itNum) {
        RaiseType("TItemList", "GetAsInteger", "Value is not integer");
    }
    return ToInteger(Item(Index).Text);
}

QString TItemList::GetAsLiteral(int Index) const
{
    if (GetItemType(Index) != itLiteral) {
        RaiseType("TItemList", "GetAsLiteral", "Value is not literal");
    }
    return UnquoteLiteral(Item(Index).Text);
}

// Raises nothing, whatever the kind. For a nested list the result is its placeholder text, such as
// "<>", not its content.
QString TItemList::GetAsString(int Index) const
{
    if (Index < 0 || Index >= Count()) {
        return QString();
    }
    const QString &text = Item(Index).Text;
    if (!text.isEmpty() && text.front() == QLatin1Char('"')) {
        return UnquoteLiteral(text);
    }
    return text;
}

// Only grows the list; a smaller Count leaves it as it is.
void TItemList::EnsureCount(int Count)
{
    while (int(FItems.size()) < Count) {
        FItems.push_back(TItem());
    }
}

void TItemList::SetItem(int Index, const QString &Text, std::unique_ptr<TItemList> List)
{
    // Must be refused before Item casts the index to size_t, where a negative number would turn
    // into a huge position.
    if (Index < 0) {
        throw ERQException(ClassName(), "EnsureCount", QString("List index out of bounds (%1)").arg(Index));
    }
    EnsureCount(Index + 1);
    // Taken after EnsureCount, because push_back may move the items and leave an earlier reference
    // dangling. The item's Name is not touched, so setting a pair by position keeps its name.
    TItem &item = Item(Index);
    item.Text = Text;
    item.List = std::move(List);
}

// The text is stored unchecked and its first character decides the kind read back: 12 set here
// reads as itNum.
void TItemList::SetAsIdentifier(int Index, const QString &Value)
{
    SetItem(Index, Value);
}

void TItemList::SetAsLiteral(int Index, const QString &Value)
{
    SetItem(Index, QuoteLiteral(Value));
}

void TItemList::SetAsNum(int Index, const QString &Text)
{
    SetItem(Index, Text);
}

bool TItemList::HasName(const QString &Name) const
{
    // Items set by position have an empty Name, so without this test an empty name would match
    // them.
    if (Name.isEmpty()) {
        return false;
    }
    for (const TItem &item : FItems) {
        if (item.Name == Name) {
            return true;
        }
    }
    return false;
}

int TItemList::GetValueAsIntDef(const QString &Name, int Default) const
{
    if (Name.isEmpty()) {
        return Default;
    }
    for (const TItem &item : FItems) {
        if (item.Name == Name) {
            bool ok = false;
            const int value = item.Text.toInt(&ok, 10);
            // The first item with the name decides, even if a later one would convert. A literal
            // "5" still carries its quotes in Text and therefore gives Default.
            return ok ? value : Default;
        }
    }
    return Default;
}

// Fallback for lists that hold no name=value pairs: nothing can match a key, so the keys are
// ignored.
QString TItemList::ToMaskedText(const QStringList &) const
{
    return ToText();
}

// A literal goes from kept to wire form by being unquoted and then escaped. The three list kinds
// arise only where CharType is overridden to return them.
QString TItemList::ItemToText(int Index, const QStringList *Keys) const
{
    const TItem &item = Item(Index);
    switch (CharType(item.Text)) {
    case itEmpty:
        return QString();
    case itLiteral:
        return LiteralToWire(UnquoteLiteral(item.Text));
    case itIdentifier:
    case itNum:
        return item.Text;
    case itMetaList:
    case itValueList:
    case itKeyValueList:
        // A placeholder text can be set without a list behind it, for instance through
        // SetAsIdentifier; it writes as nothing.
        if (!item.List) {
            return QString();
        }
        return Keys ? item.List->ToMaskedText(*Keys) : item.List->ToText();
    }
    return QString();
}

QString TItemList::JoinItems(const QStringList *Keys) const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        // The separator depends on position, not content, so an empty item between a and b gives
        // a~~b and the later positions survive.
        if (i > 0) {
            text += QLatin1Char('~');
        }
        text += ItemToText(i, Keys);
    }
    return text;
}

// ---- TValueList, THeader -------------------------------------------------------

QString TValueList::ToText() const
{
    return QLatin1Char('<') + JoinItems(nullptr) + QLatin1Char('>');
}

// The kind request with the status ok writes as [request~ok~F].
THeader::THeader(const QString &Kind, const QString &Status)
{
    SetAsIdentifier(0, Kind);
    SetAsIdentifier(1, Status);
    SetAsIdentifier(2, QStringLiteral("F"));
}

QString THeader::ToText() const
{
    return QLatin1Char('[') + JoinItems(nullptr) + QLatin1Char(']');
}

// ---- TKeyValueList ---------------------------------------------------------------

std::unique_ptr<TKeyValueList> TKeyValueList::CreateCopy(const TKeyValueList &Source)
{
    auto copy = std::make_unique<TKeyValueList>();
    for (int i = 0; i < Source.Count(); ++i) {
        // Pairs hold atoms only, so there is no nested list to clone. Appending keeps the order
        // and any duplicate names.
        copy->AppendItem(TItem{Source.Item(i).Name, Source.Item(i).Text, nullptr});
    }
    return copy;
}

QString TKeyValueList::GetName(int Index) const
{
    if (Index < 0 || Index >= Count()) {
        return QString();
    }
    return Item(Index).Name;
}

// Linear search that returns the first match; the getters and setters by name build on it, so with
// duplicates they see only the first pair.
int TKeyValueList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Item(i).Name == Name) {
            return i;
        }
    }
    return -1;
}

TMetaItemType TKeyValueList::GetItemType(const QString &Name) const
{
    const int index = IndexOfName(Name);
    return index < 0 ? itEmpty : GetItemType(index);
}

QString TKeyValueList::GetAsString(const QString &Name) const
{
    const int index = IndexOfName(Name);
    return index < 0 ? QString() : GetAsString(index);
}

QString TKeyValueList::GetAsIdentifier(const QString &Name) const
{
    const int index = IndexOfName(Name);
    // Tested apart from the kind so that an absent pair and a wrong kind raise different messages.
    if (index < 0) {
        RaiseType("TKeyValueList", "GetAsIdentifier", "Empty value");
    }
    if (GetItemType(index) != itIdentifier) {
        RaiseType("TKeyValueList", "GetAsIdentifier", "Value is not identifier");
    }
    return Item(index).Text;
}

int TKeyValueList::GetAsInteger(const QString &Name) const
{
    const int index = IndexOfName(Name);
    if (index < 0) {
        RaiseType("TKeyValueList", "GetAsInteger", "Empty value");
    }
    if (GetItemType(index) != itNum) {
        RaiseType("TKeyValueList", "GetAsInteger", "Value is not integer");
    }
    return ToInteger(Item(index).Text);
}

QString TKeyValueList::GetAsLiteral(const QString &Name) const
{
    const int index = IndexOfName(Name);
    if (index < 0) {
        RaiseType("TKeyValueList", "GetAsLiteral", "Empty value");
    }
    if (GetItemType(index) != itLiteral) {
        RaiseType("TKeyValueList", "GetAsLiteral", "Value is not literal");
    }
    return UnquoteLiteral(Item(index).Text);
}

// A literal "true" with quotes is not accepted, and an absent pair raises the same message as a
// wrong value.
bool TKeyValueList::GetAsBool(const QString &Name) const
{
    const int index = IndexOfName(Name);
    if (index >= 0 && GetItemType(index) == itIdentifier) {
        if (Item(index).Text == QLatin1String("true")) {
            return true;
        }
        if (Item(index).Text == QLatin1String("false")) {
            return false;
        }
    }
    RaiseType("TKeyValueList", "GetAsBool", "Value is not boolean: ");
}

// Empty text means removal, and removing an absent name does nothing. With duplicate names only
// the first pair is changed or removed, after which a look-up finds the next one.
void TKeyValueList::SetValue(const QString &Name, const QString &Text)
{
    const int index = IndexOfName(Name);
    if (Text.isEmpty()) {
        if (index >= 0) {
            RemoveItem(index);
        }
        return;
    }
    if (index >= 0) {
        Item(index).Text = Text;
        Item(index).List.reset();
    } else {
        AppendItem(TItem{Name, Text, nullptr});
    }
}

void TKeyValueList::SetAsIdentifier(const QString &Name, const QString &Value)
{
    SetValue(Name, Value);
}

void TKeyValueList::SetAsNum(const QString &Name, const QString &Text)
{
    SetValue(Name, Text);
}

void TKeyValueList::SetAsInteger(const QString &Name, int Value)
{
    SetValue(Name, QString::number(Value));
}

void TKeyValueList::SetAsBool(const QString &Name, bool Value)
{
    SetValue(Name, Value ? QStringLiteral("true") : QStringLiteral("false"));
}

// An empty Value is quoted first and so is not empty text: the pair stays with an empty literal
// instead of being removed.
void TKeyValueList::SetAsLiteral(const QString &Name, const QString &Value)
{
    SetValue(Name, QuoteLiteral(Value));
}

void TKeyValueList::AddPair(const QString &Name, TMetaItemType Kind, const QString &Value)
{
    AppendItem(TItem{Name, Kind == itLiteral ? QuoteLiteral(Value) : Value, nullptr});
}

QString TKeyValueList::PairsToText(const QStringList *Keys) const
{
    QString text = QStringLiteral("(");
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) {
            text += QLatin1Char('~');
        }
        const TItem &item = Item(i);
        const TMetaItemType kind = CharType(item.Text);
        if (kind != itLiteral && kind != itIdentifier && kind != itNum) {
            continue; // a pair without an atom value writes only its separator
        }
        text += item.Name + QLatin1Char('=');
        // Masking replaces the whole value, so its length is hidden too, while the quotes still
        // show a literal. With the key pw the result is, for example, (user=abc~pw="*****").
        if (Keys && Keys->contains(item.Name)) {
            text += kind == itLiteral ? QLatin1Char('"') + MaskedValue + QLatin1Char('"') : MaskedValue;
        } else {
            text += ItemToText(i, nullptr);
        }
    }
    return text + QLatin1Char(')');
}

QString TKeyValueList::ToText() const
{
    return PairsToText(nullptr);
}

QString TKeyValueList::ToMaskedText(const QStringList &Keys) const
{
    return PairsToText(&Keys);
}

// ---- TMetaList ---------------------------------------------------------------------

TMetaItemType TMetaList::CharType(const QString &Text) const
{
    // Empty text has no front character; it falls through to the base, which answers itEmpty.
    if (!Text.isEmpty()) {
        const QChar c = Text.front();
        if (c == QLatin1Char('[')) {
            return itMetaList;
        }
        if (c == QLatin1Char('<')) {
            return itValueList;
        }
        if (c == QLatin1Char('(')) {
            return itKeyValueList;
        }
    }
    return TItemList::CharType(Text);
}

// Checks both the placeholder text and the owned list, so the pointer returned is never null. The
// meta list keeps ownership, and the pointer dies when the item is replaced.
TItemList *TMetaList::NestedList(int Index, TMetaItemType Kind, const char *Proc, const char *Msg) const
{
    if (GetItemType(Index) != Kind || !Item(Index).List) {
        RaiseType(ClassName(), Proc, Msg);
    }
    return Item(Index).List.get();
}

TMetaList *TMetaList::GetAsMetaList(int Index) const
{
    // The kind comes from the placeholder text alone; the cast confirms that the stored object
    // really has that class.
    auto *list =
        dynamic_cast<TMetaList *>(NestedList(Index, itMetaList, "GetAsMetaList", "MetaItem is not MetaList"));
    if (!list) {
        RaiseType(ClassName(), "GetAsMetaList", "MetaItem is not MetaList");
    }
    return list;
}

TValueList *TMetaList::GetAsValueList(int Index) const
{
    auto *list = dynamic_cast<TValueList *>(
        NestedList(Index, itValueList, "GetAsValueList", "MetaItem is not ValueList"));
    if (!list) {
        RaiseType(ClassName(), "GetAsValueList", "MetaItem is not ValueList");
    }
    return list;
}

TKeyValueList *TMetaList::GetAsKeyValueList(int Index) const
{
    auto *list = dynamic_cast<TKeyValueList *>(
        NestedList(Index, itKeyValueList, "GetAsKeyValueList", "MetaItem is not KeyValueList"));
    if (!list) {
        RaiseType(ClassName(), "GetAsKeyValueList", "MetaItem is not KeyValueList");
    }
    return list;
}

TMetaList *TMetaList::SetAsMetaList(int Index, std::unique_ptr<TMetaList> List)
{
    if (!List) {
        List = std::make_unique<TMetaList>();
    }
    // The raw pointer is taken before List is moved away and stays valid, as the object itself
    // does not move.
    TMetaList *stored = List.get();
    // The placeholder must begin with the bracket that CharType expects. The name inside it is a
    // snapshot: a later SetName changes the written text but not this one.
    SetItem(Index, QLatin1Char('[') + stored->Name() + QLatin1Char(']'), std::move(List));
    return stored;
}

TValueList *TMetaList::SetAsValueList(int Index, std::unique_ptr<TValueList> List)
{
    if (!List) {
        List = std::make_unique<TValueList>();
    }
    TValueList *stored = List.get();
    SetItem(Index, QStringLiteral("<>"), std::move(List));
    return stored;
}

TKeyValueList *TMetaList::SetAsKeyValueList(int Index, std::unique_ptr<TKeyValueList> List)
{
    if (!List) {
        List = std::make_unique<TKeyValueList>();
    }
    TKeyValueList *stored = List.get();
    SetItem(Index, QStringLiteral("()"), std::move(List));
    return stored;
}

// A list named login with the items a and b writes as login=[a~b], without a name as [a~b].
QString TMetaList::ListText(const QStringList *Keys) const
{
    const QString items = QLatin1Char('[') + JoinItems(Keys) + QLatin1Char(']');
    return FName.isEmpty() ? items : FName + QLatin1Char('=') + items;
}

QString TMetaList::ToText() const
{
    return ListText(nullptr);
}

QString TMetaList::ToMaskedText(const QStringList &Keys) const
{
    return ListText(&Keys);
}

// ---- TGravonMsg ----------------------------------------------------------------------

TGravonMsg::TGravonMsg(std::unique_ptr<TMetaList> Body, std::unique_ptr<THeader> Header)
    : FHeader(Header ? std::move(Header) : std::make_unique<THeader>()),
      FBody(Body ? std::move(Body) : std::make_unique<TMetaList>())
{
}

TGravonMsg::~TGravonMsg() = default;
