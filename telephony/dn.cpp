/*
 * Turns extension numbers and sequences such as "100-105,200" into objects, and reads, groups and
 * saves them. A TDnGroup owns one TDn for each number of its text, but a text with a single number
 * gives no items and the group stands for that number itself, a case the saving and ungrouping
 * code handles apart. Adding or extracting items only sets FTextStale, and GetDisplayText rebuilds
 * the text when it is asked for. GroupDns first undoes old groups through UngroupDns, then joins
 * consecutive numbers of one location and status. Saving works on the items, after which
 * FollowItems brings the group's status into line.
 */
#include "dn.h"

#include "base/batchcall.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "model/callrows.h"
#include "model/orgarea.h"

#include <QHash>

#include <algorithm>

namespace {

// Signs and digits outside "0" to "9" are refused before toLongLong, which would accept a sign. An
// empty text and a number too large for 64 bits are failures too, not zero.
bool ToInt64(const QString &Text, qint64 &Value)
{
    if (Text.isEmpty())
        return false;
    for (QChar c : Text) {
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    bool ok = false;
    Value = Text.toLongLong(&ok);
    return ok;
}

// "%.*d": the number with at least Precision digits.
QString WithPrecision(qint64 Value, int Precision)
{
    QString text = QString::number(Value);
    if (text.size() < Precision)
        text = QString(Precision - text.size(), QLatin1Char('0')) + text;
    return text;
}

const TCharSet &DigitSet()
{
    static const TCharSet set({{'0', '9'}});
    return set;
}

const TCharSet &SequenceSet()
{
    static const TCharSet set({{'0', '9'}, {'+', '+'}, {',', ','}, {'-', '-'}});
    return set;
}

} // namespace

// ---- helpers ---------------------------------------------------------------------------------------------

int CompareDnNumbers(const QString &A, const QString &B)
{
    // Numbers compare by value, so "99" comes before "0100", and "007" equals "7". If either text
    // is not a plain number, both are compared as text without regard to case.
    qint64 a = 0, b = 0;
    if (!ToInt64(A, a) || !ToInt64(B, b)) {
        const int c = A.compare(B, Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareDnNumbers(const TDn *A, const TDn *B)
{
    return CompareDnNumbers(A ? A->GuiName() : QString(), B ? B->GuiName() : QString());
}

// Keeps the width of the text: "099" is followed by "100", while "999" grows to "1000". Grouping
// compares this result as text, so "99" and "0100" are not neighbours. A text that is no number
// has no successor and gives an empty string.
QString NextDnNumber(const QString &Number)
{
    qint64 n = 0;
    if (!ToInt64(Number, n))
        return QString();
    return WithPrecision(n + 1, int(Number.size()));
}

// An unreadable lower bound becomes -1, which leaves the range open downwards: "-200" holds every
// number up to 200. An unreadable upper bound makes the whole range fail, so "100-" matches
// nothing.
bool ParseDnRange(const QString &Text, qint64 &Low, qint64 &High)
{
    const qsizetype dash = Text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return false;
    if (!ToInt64(Text.left(dash), Low))
        Low = -1;
    if (!ToInt64(Text.mid(dash + 1), High))
        High = -1;
    return High >= 0;
}

bool DnInRange(const QString &Number, const QString &Range)
{
    qint64 n = 0, low = 0, high = 0;
    return ToInt64(Number, n) && ParseDnRange(Range, low, high) && low <= n && n <= high;
}

// ---- TDn ------------------------------------------------------------------------------------------------

TDn::TDn(TOrgArea *Area, TLocation *Location, const QString &Number)
    : TRQObject(QString(), QString(), Area, Number, true), FLocation(Location)
{
}

void TDn::SetLocation(TLocation *Value)
{
    if (FLocation == Value)
        return;
    FLocation = Value;
    FReadLocationName.clear();
    SetChanged();
}

QString TDn::LocationName() const
{
    return FLocation ? FLocation->GuiName() : FReadLocationName;
}

// The fields are set directly, because SetLocation would mark this object changed. The status is
// copied last, so that it replaces whatever the steps before it left.
void TDn::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *dn = dynamic_cast<const TDn *>(&Template)) {
        FLocation = dn->FLocation;
        FReadLocationName = dn->FReadLocationName;
        SetState(dn->Status());
    }
}

bool TDn::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TDn::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TDn::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 0, CodePageNone, DigitSet(), false, TDnGroup::MaxDigits);
}

QString TDn::GuiNameChars()
{
    return QStringLiteral("\"0\"..\"9\"");
}

// The kind of location picks the procedure. Without a location object the number is added as an
// extension under the location name that was read; for kinds other than these two nothing is
// queued.
void TDn::BatchAdd(IBatchCallList *Batch)
{
    const quint8 type = FLocation ? FLocation->LocationType() : ltExtension;
    if (type == ltExtension) {
        Batch->AddCall(QStringLiteral("AddDN"),
                       {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("location_name"), LocationName(),
                        QStringLiteral("dn_number"), GuiName()},
                       QString(), 0, {}, this);
    } else if (type == ltIvrGroup) {
        Batch->AddCall(QStringLiteral("AddIvrGroupDn"),
                       {QStringLiteral("dn_number"), GuiName(), QStringLiteral("location_name"), LocationName()},
                       QString(), 0, {}, this);
    }
}

void TDn::BatchMod(IBatchCallList *Batch)
{
    if (Id() < 0)
        return;
    Batch->AddCall(QStringLiteral("ChangeDN"),
                   {QStringLiteral("dn_id"), Id(), QStringLiteral("location_name"), LocationName(),
                    QStringLiteral("dn_number"), GuiName()},
                   QString(), 0, {}, this);
}

void TDn::BatchDel(IBatchCallList *Batch)
{
    if (Id() < 0)
        return;
    Batch->AddCall(QStringLiteral("RemoveDN"), {QStringLiteral("dn_id"), Id()}, QString(), 0, {}, this);
}

// ---- TDnGroup -------------------------------------------------------------------------------------------

TDnGroup::TDnGroup(TOrgArea *Area, TLocation *Location, const QString &Text) : TDn(Area, Location, QString())
{
    // The base constructor gets an empty text because it cannot reach this class's SetGuiName,
    // which creates the items. The text is then marked stale, so that the first GetDisplayText
    // puts it in normal form: "103,101,102" becomes "101-103".
    SetGuiName(Text);
    FTextStale = true;
}

TDnGroup::~TDnGroup()
{
    if (FItems)
        FItems->FreeObjects();
}

// Reads each item between commas as a number, a start with a count, or an interval: "100+2" gives
// 100, 101 and 102, and "105-103" is turned round to 103 up to 105. Items that do not start with a
// digit or cannot be read are skipped without a report. Duplicates stay in the sorted result.
QStringList TDnGroup::Expand(const QString &Text, int Limit, bool *Overflow)
{
    QStringList numbers;
    if (Overflow)
        *Overflow = false;
    const auto add = [&](const QString &n) {
        if (numbers.size() >= Limit) {
            if (Overflow)
                *Overflow = true;
            return false;
        }
        numbers << n;
        return true;
    };
    for (const QString &item : Text.split(QLatin1Char(','))) {
        if (item.isEmpty() || !item.at(0).isDigit())
            continue;
        const qsizetype plus = item.indexOf(QLatin1Char('+'));
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (plus < 0 && dash < 0) {
            if (!add(item))
                break;
            continue;
        }
        const qsizetype at = plus >= 0 ? plus : dash;
        const QString firstText = item.left(at);
        qint64 first = 0, second = 0;
        if (!ToInt64(firstText, first) || !ToInt64(item.mid(at + 1), second))
            continue;
        qint64 last = plus >= 0 ? first + second : second;
        if (plus < 0 && last < first)
            std::swap(first, last);
        // Bounded: a run never makes more numbers than the limit allows.
        if (last - first >= qint64(Limit) - numbers.size()) {
            if (Overflow)
                *Overflow = true;
            // With a limit of 5 and nothing collected yet, "1-10" is cut to last = 1 + 5 - 1 = 5,
            // which gives exactly five numbers.
            last = first + (qint64(Limit) - numbers.size()) - 1;
        }
        bool full = false;
        for (qint64 n = first; n <= last; ++n) {
            // The width comes from the first number as written, so "008-010" gives 008, 009 and
            // 010.
            if (!add(WithPrecision(n, int(firstText.size())))) {
                full = true;
                break;
            }
        }
        if (full || numbers.size() >= Limit)
            break;
    }
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const QString &a, const QString &b) { return CompareDnNumbers(a, b) < 0; });
    return numbers;
}

void TDnGroup::ExpandText()
{
    // Setting a new text frees the old items, so pointers obtained from Item are no longer valid
    // afterwards.
    if (FItems) {
        FItems->FreeObjects();
        FItems.reset();
    }
    const QStringList numbers = Expand(GuiName(), MaxItems);
    if (numbers.size() <= 1) {
        // With at most one number no items are made: Count() is 0 and GuiName() is the number. The
        // base setter stores the reduced form, "100" for "100+0", without expanding once more.
        FTextStale = false;
        // A text of exactly one number is that number.
        if (numbers.size() == 1 && numbers.first() != GuiName())
            TRQObject::SetGuiName(numbers.first());
        return;
    }
    FItems = std::make_unique<TRQObjectList>();
    FItems->SetSorted(false);
    FItems->SetShowMode(smGui);
    for (const QString &n : numbers) {
        auto *dn = new TDn(static_cast<TOrgArea *>(OrgArea()), Location(), n);
        FItems->Add(dn);
    }
}

void TDnGroup::SetGuiName(const QString &Value)
{
    TRQObject::SetGuiName(Value);
    ExpandText();
}

// Joins consecutive numbers into runs. For 101, 102, 103, 105 the numbers 102 and 103 only set
// run, and 105 closes it with "-103" before adding ",105", giving "101-103,105". The sorting is
// done on a copy, so the items keep their own order.
QString TDnGroup::RebuildText() const
{
    if (!FItems || FItems->IsEmpty())
        return QString();
    QList<const TDn *> items;
    for (TRQObject *o : *FItems)
        items << static_cast<const TDn *>(o);
    std::stable_sort(items.begin(), items.end(),
                     [](const TDn *a, const TDn *b) { return CompareDnNumbers(a, b) < 0; });
    QString text = items.first()->GuiName();
    bool run = false;
    for (int i = 1; i < items.size(); ++i) {
        const QString prev = items.at(i - 1)->GuiName();
        const QString cur = items.at(i)->GuiName();
        if (cur == NextDnNumber(prev)) {
            run = true;
            // A run that reaches the last item has no later number to close it, so it is closed
            // here.
            if (i == items.size() - 1)
                text += QLatin1Char('-') + cur;
            continue;
        }
        if (run)
            text += QLatin1Char('-') + prev;
        run = false;
        text += QLatin1Char(',') + cur;
    }
    return text;
}

QString TDnGroup::GetDisplayText() const
{
    // The base setter is needed here: this class's own would expand the text again and free the
    // very items it was built from.
    if (FTextStale && FItems) {
        auto *self = const_cast<TDnGroup *>(this);
        const QString text = RebuildText();
        const TStatus old = Status();
        self->TRQObject::SetGuiName(text);
        // Refreshing the text must not make a saved group look changed, so the status from before
        // is put back. An empty status is restored through SetSaved, any other through SetState.
        if (Status() != old) {
            if (old == TStatus())
                self->SetSaved();
            else
                self->SetState(old);
        }
        self->FTextStale = false;
    } else if (FTextStale) {
        // At most one number: the text is the number.
        const_cast<TDnGroup *>(this)->FTextStale = false;
    }
    return GuiName();
}

int TDnGroup::Count()
{
    return FItems ? FItems->Count() : 0;
}

TDn *TDnGroup::Item(int Index) const
{
    return FItems && Index >= 0 && Index < FItems->Count() ? static_cast<TDn *>(FItems->GetRQObject(Index)) : nullptr;
}

TDn *TDnGroup::ExtractDn(int Index)
{
    if (!FItems || Index < 0 || Index >= FItems->Count())
        return nullptr;
    auto *dn = static_cast<TDn *>(FItems->ExtractByIndex(Index));
    FTextStale = true;
    return dn;
}

// The group takes ownership of Dn. An object it already holds is not added twice; its index is
// returned.
int TDnGroup::AddDn(TDn *Dn)
{
    if (!Dn)
        return -1;
    if (!FItems) {
        FItems = std::make_unique<TRQObjectList>();
        FItems->SetSorted(false);
        FItems->SetShowMode(smGui);
    }
    const int existing = FItems->IndexOfObject(Dn);
    if (existing >= 0)
        return existing;
    // A saved group takes over the status of an unsaved item, while a new or deleted group that
    // gets an item of another unsaved status becomes changed, as neither status fits both. For
    // deleted, SetState is used because SetDeleted would also delete the items already held.
    if (!Dn->IsSaved()) {
        if (IsDeleted() && (Dn->IsChanged() || Dn->IsNew()))
            SetChanged();
        else if (IsNew() && (Dn->IsChanged() || Dn->IsDeleted()))
            SetChanged();
        else if (IsSaved() && Dn->IsNew())
            SetNew();
        else if (IsSaved() && Dn->IsDeleted())
            SetState(ssDeleted);
        else if (IsSaved() && Dn->IsChanged())
            SetChanged();
    }
    FTextStale = true;
    return FItems->Add(Dn);
}

void TDnGroup::BatchSaveToDB(IBatchCallList *Batch)
{
    // A group with items makes no call for itself: each item is saved by its own status. Without
    // items the group is saved like a single number.
    if (FItems && !FItems->IsEmpty()) {
        for (TRQObject *o : *FItems)
            o->BatchSaveToDB(Batch);
        return;
    }
    TDn::BatchSaveToDB(Batch);
}

void TDnGroup::FollowItems()
{
    if (!FItems || FItems->IsEmpty())
        return;
    // Meant to run after the items were saved, since saving them leaves the group's status alone.
    // If an item is still neither saved nor removed, the group keeps its status and goes on
    // counting as unsaved.
    bool allSaved = true, allRemoved = true;
    for (TRQObject *o : *FItems) {
        allSaved = allSaved && o->IsSaved();
        allRemoved = allRemoved && o->IsRemoved();
    }
    if (allRemoved)
        MarkRemoved();
    else if (allSaved)
        SetSaved();
}

void TDnGroup::SetLocation(TLocation *Value)
{
    TDn::SetLocation(Value);
    // The items are what gets saved, so each must carry the location itself. They are updated even
    // when the group already had this location.
    if (FItems) {
        for (TRQObject *o : *FItems)
            static_cast<TDn *>(o)->SetLocation(Value);
    }
}

void TDnGroup::SetDeleted()
{
    TDn::SetDeleted();
    if (!FItems)
        return;
    // A new item was never saved, so the server has nothing to remove and it is freed at once; the
    // others are marked and wait for the next save. The loop runs backwards because extraction
    // moves later items down.
    for (int i = FItems->Count() - 1; i >= 0; --i) {
        TRQObject *o = FItems->GetRQObject(i);
        if (o->IsNew()) {
            FItems->ExtractByIndex(i);
            delete o;
        } else {
            o->SetDeleted();
        }
    }
    FTextStale = true;
}

bool TDnGroup::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TDnGroup::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

// Walks over the characters first, then expands the text to check what only the numbers can show.
// Positions in Err count from 1 here: "12,,3" is refused at position 4. A comma at the end passes,
// and Expand skips the empty item after it.
bool TDnGroup::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    if (!ValidateText(Name, Err, 1, CodePageNone, SequenceSet(), false, 0))
        return false;
    const qsizetype n = Name.size();
    qsizetype i = 0;
    while (i < n) {
        if (!Name.at(i).isDigit()) {
            Err.Msg = QStringLiteral("Character \"%1\" at position %2 is not allowed.").arg(Name.at(i)).arg(i + 1) +
                      QLatin1Char('\n') + QStringLiteral("(Expecting a digit.)");
            Err.Index = int(i + 1);
            Err.Count = 1;
            return false;
        }
        const qsizetype start = i;
        while (i < n && Name.at(i).isDigit())
            ++i;
        if (i - start > MaxDigits) {
            Err.Msg = QStringLiteral("Value is too long; it can be no more than %1 characters.").arg(MaxDigits);
            Err.Index = int(start + 1);
            Err.Count = int(i - start);
            return false;
        }
        if (i >= n)
            break;
        const QChar op = Name.at(i);
        if (op == QLatin1Char('+') || op == QLatin1Char('-')) {
            if (i + 1 >= n || !Name.at(i + 1).isDigit()) {
                Err.Msg = QStringLiteral("Missing number after %1 at position %2.").arg(op).arg(i + 1);
                Err.Index = int(i + 1);
                Err.Count = 1;
                return false;
            }
            ++i;
        } else if (op == QLatin1Char(',')) {
            ++i;
        }
    }
    // Bounds and content.
    bool overflow = false;
    const QStringList numbers = Expand(Name, MaxItems, &overflow);
    if (overflow) {
        Err.Msg = QStringLiteral("A sequence can hold no more than %1 extensions.").arg(MaxItems);
        Err.Index = 1;
        Err.Count = int(n);
        return false;
    }
    // An addition can give a number longer than the ones typed: "999+1" reaches 1000. The digits
    // are therefore checked again on the result.
    for (const QString &number : numbers) {
        if (number.size() > MaxDigits) {
            Err.Msg = QStringLiteral("Value is too long; it can be no more than %1 characters.").arg(MaxDigits);
            Err.Index = 1;
            Err.Count = int(n);
            return false;
        }
    }
    // "1-2-3" passes the walk above, but Expand cannot read "2-3" as an upper bound and skips the
    // item, so no number is left.
    if (numbers.isEmpty()) {
        Err.Msg = QStringLiteral("The text holds no extension number.");
        Err.Index = 1;
        Err.Count = int(n);
        return false;
    }
    return true;
}

// ---- grouping -------------------------------------------------------------------------------------------

void UngroupDns(TRQObjectList &Dns)
{
    // Taken out from the end (no entry moves), then put back in the same order, each group replaced where it
    // stood by its items in their order: the rows keep their places.
    bool anyGroup = false;
    for (int i = 0; i < Dns.Count() && !anyGroup; ++i)
        anyGroup = dynamic_cast<TDnGroup *>(Dns.GetRQObject(i)) != nullptr;
    if (!anyGroup)
        return;
    QList<TRQObject *> entries;
    entries.reserve(Dns.Count());
    for (int i = Dns.Count() - 1; i >= 0; --i)
        entries << Dns.ExtractByIndex(i);
    std::reverse(entries.begin(), entries.end());
    QList<TRQObject *> flat;
    flat.reserve(entries.size());
    for (TRQObject *entry : std::as_const(entries)) {
        auto *group = dynamic_cast<TDnGroup *>(entry);
        if (!group) {
            flat << entry;
            continue;
        }
        if (group->Count() > 0) {
            const qsizetype at = flat.size();
            while (group->Count() > 0)
                flat << group->ExtractDn(group->Count() - 1);
            std::reverse(flat.begin() + at, flat.end());
        } else {
            // A group without items becomes a plain TDn with the group's data. It must be built
            // before the group is deleted below.
            auto *single = new TDn(static_cast<TOrgArea *>(group->OrgArea()), group->Location(), group->GuiName());
            single->SetDBName(group->DBName());
            single->Assign(*group);
            flat << single;
        }
        // The items have been taken out by now; the destructor would free any that were still
        // inside.
        delete group;
    }
    for (TRQObject *o : std::as_const(flat))
        Dns.Add(o);
}

// The pointers still belong to the list or its groups. A group with items adds its unsaved items
// and never itself.
QList<TRQObject *> UnsavedDns(const TRQObjectList &Dns)
{
    QList<TRQObject *> unsaved;
    for (TRQObject *entry : Dns) {
        if (auto *group = dynamic_cast<TDnGroup *>(entry); group && group->Count() > 0) {
            for (int i = 0; i < group->Count(); ++i)
                if (TDn *item = group->Item(i); !item->IsSaved() && !item->IsRemoved())
                    unsaved << item;
        } else if (!entry->IsSaved() && !entry->IsRemoved()) {
            unsaved << entry;
        }
    }
    return unsaved;
}

// The unsaved rows are collected once at the start. With 250 of them and a BundleSize of 100 the
// bundles hold 100, 100 and 50, and Progress gets 100, 200 and 250 as Sent. BundleSize must be
// above zero, or the loop would not advance. The status of the groups is not updated here; that
// takes FollowItems.
void SaveDnsInBundles(const TRQObjectList &Dns, TSaveFailures *Failures, int BundleSize,
                      const std::function<void(int Sent, int Total)> &Progress)
{
    const QList<TRQObject *> unsaved = UnsavedDns(Dns);
    const int total = int(unsaved.size());
    for (int from = 0; from < total; from += BundleSize) {
        // One bundle: a list of its own (owning nothing) saved as a list saves its objects.
        TRQObjectList bundle;
        bundle.SetSorted(false);
        for (int i = from; i < std::min(total, from + BundleSize); ++i)
            bundle.Add(unsaved.at(i));
        bundle.SaveAllInBatch(false, Failures);
        if (Progress)
            Progress(std::min(total, from + BundleSize), total);
    }
}

// Dns may hold only TDn objects and groups of them, as the entries are cast without a check. Old
// groups are deleted, so pointers to them do not survive the call.
void GroupDns(TRQObjectList &Dns)
{
    UngroupDns(Dns);
    // Taken out from the end; the buckets keep the order in which their locations stand in the list, so that
    // grouping again and again never turns the locations round.
    QStringList order;
    QHash<QString, QList<TDn *>> buckets;
    for (int i = Dns.Count() - 1; i >= 0; --i) {
        auto *dn = static_cast<TDn *>(Dns.ExtractByIndex(i));
        const QString name = dn->LocationName();
        // A name seen again moves to the end, so that after the reversal the locations stand in
        // the order of their first rows. For rows at A, B, A the order grows from A to A, B and
        // then to B, A, which is reversed to A, B.
        if (!buckets.contains(name))
            order << name;
        else
            order.move(order.indexOf(name), order.size() - 1);
        buckets[name].append(dn);
    }
    std::reverse(order.begin(), order.end());
    for (const QString &name : std::as_const(order)) {
        QList<TDn *> &bucket = buckets[name];
        std::stable_sort(bucket.begin(), bucket.end(),
                         [](const TDn *a, const TDn *b) { return CompareDnNumbers(a, b) < 0; });
        TDnGroup *group = nullptr;
        const TDn *previous = nullptr;
        const auto close = [&] {
            if (!group)
                return;
            // A group of one is dissolved. Its item must be extracted before the delete, which
            // would free it as well.
            if (group->Count() == 1) {
                Dns.Add(group->ExtractDn(0));
                delete group;
            } else {
                Dns.Add(group);
            }
            group = nullptr;
        };
        for (TDn *dn : bucket) {
            // A group has one status, so only neighbours with equal status join: with 100 and 101
            // saved and 102 changed, the result is the group 100-101 and a single 102. Equal
            // numbers do not join either. Whenever a group is open, previous is set.
            if (group && dn->Status() == previous->Status() && dn->GuiName() == NextDnNumber(previous->GuiName())) {
                group->AddDn(dn);
            } else {
                close();
                group = new TDnGroup(static_cast<TOrgArea *>(dn->OrgArea()), dn->Location(), QString());
                group->SetDBName(dn->DBName());
                // Assign comes before AddDn, which weighs the item's status against the group's.
                // It also brings over the location name that was read, needed where there is no
                // location object.
                group->Assign(*dn);
                group->AddDn(dn);
            }
            previous = dn;
        }
        close();
    }
}

// ---- TDnList --------------------------------------------------------------------------------------------

namespace {

TLocationType FirstLocationType(const TLocationList *Locations)
{
    if (!Locations || Locations->IsEmpty())
        return ltExtension;
    return TLocationType(Locations->GetItem(0)->LocationType());
}

} // namespace

TDnList::TDnList(TOrgArea *Area, IBatchCallList *Batch, TLocationList *Locations)
    : TDnList(Area, Batch, Locations, FirstLocationType(Locations))
{
}

TDnList::TDnList(TOrgArea *Area, IBatchCallList *Batch, TLocationList *Locations, TLocationType Type)
    : FOrgArea(Area), FLocations(Locations)
{
    SetSorted(false);
    SetShowMode(smDB);
    SetOwnsObjects(true);
    if (Type == ltIvr)
        return;
    // The callbacks hold this pointer, so the list must stay alive until the call has been
    // answered, also when the caller's own batch is used.
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TDnList"), QStringLiteral("Create"));
    if (Type == ltExtension)
        batch->AddCall(QStringLiteral("GetAllDns"), {QStringLiteral("orgarea_name"), TRQObject::SafeDBName(Area)},
                       QString(), 0, [this](IBatchCall &Call) { Read(Call); }, nullptr);
    else
        batch->AddCall(QStringLiteral("GetAllIvrGroupDns"), {}, QString(), 0,
                       [this](IBatchCall &Call) { Read(Call); }, nullptr);
    batch.Run();
}

TDnList::~TDnList() = default;

void TDnList::Read(IBatchCall &Call)
{
    // A failed read is logged and not thrown; the list then simply stays empty.
    if (!Call.IsOk()) {
        LogError(QStringLiteral("TDnList"), QStringLiteral("Create"),
                 QStringLiteral("The extensions could not be read: %1").arg(Call.ErrorText()));
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("dn_id"), QStringLiteral("dn_number"), QStringLiteral("location_name")}, cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString locationName = rows.Str(r, cols[2]);
        TLocation *location = nullptr;
        // The first location whose display name matches exactly is taken. Without a match the name
        // is kept as text, so that LocationName still returns it and the row can be saved with it.
        if (FLocations) {
            for (TRQObject *o : *FLocations) {
                if (o->GuiName() == locationName) {
                    location = static_cast<TLocation *>(o);
                    break;
                }
            }
        }
        auto *dn = new TDn(FOrgArea, location, rows.Str(r, cols[1]));
        if (!location)
            dn->SetReadLocationName(locationName);
        dn->SetId(int(rows.Int(r, cols[0])));
        dn->SetSaved();
        Add(dn);
    }
}
