// Contact source types.
#include "contactsourcetype.h"
#include "services.h"

#include <QCoreApplication>

namespace {

struct TTypeRow
{
    const char *Key;
    const char *Text;
    int Media;
    int Direction;
    bool HasTaskType;
};

// Media and direction do not identify a type: ivr and inbound both have 1 and 1. The texts are
// only marked for translation here; TextOf translates them.
const TTypeRow Types[] = {
    {"ivr", QT_TRANSLATE_NOOP("ContactSourceType", "IVR calls"), 1, 1, true},
    {"inbound", QT_TRANSLATE_NOOP("ContactSourceType", "External inbound calls"), 1, 1, false},
    {"outbound", QT_TRANSLATE_NOOP("ContactSourceType", "External outbound calls"), 1, 2, false},
    {"agentToAgent", QT_TRANSLATE_NOOP("ContactSourceType", "Internal calls"), 1, 0, false},
    {"consultAgent", QT_TRANSLATE_NOOP("ContactSourceType", "Inquiry calls within Quor"), 1, 0, false},
    {"consultOutbound", QT_TRANSLATE_NOOP("ContactSourceType", "Inquiry calls outside Quor"), 1, 2, false},
    {"chat", QT_TRANSLATE_NOOP("ContactSourceType", "Chat"), 5, 1, true},
    {"emailserver", QT_TRANSLATE_NOOP("ContactSourceType", "Email"), 3, 1, true},
    {"callback", QT_TRANSLATE_NOOP("ContactSourceType", "Callback"), 1, 2, true},
    {"campaign", QT_TRANSLATE_NOOP("ContactSourceType", "Campaign"), 1, 2, true},
};

// The comparison is case-sensitive. The result points into the static table, so it stays valid and
// must not be freed.
const TTypeRow *RowOf(const QString &Key)
{
    for (const TTypeRow &r : Types)
        if (Key == QLatin1String(r.Key))
            return &r;
    return nullptr;
}

// The context must match the one in the table's QT_TRANSLATE_NOOP marks, or no translation is
// found. A list translates while it is built, so its items keep the language of that moment.
QString TextOf(const TTypeRow &Row)
{
    return QCoreApplication::translate("ContactSourceType", Row.Text);
}

} // namespace

TContactSourceType::TContactSourceType(const QString &Key, const QString &DisplayText)
    : TRQObject(QString(), Key, nullptr, DisplayText, true)
{
    if (const TTypeRow *r = RowOf(Key)) {
        FMedia = r->Media;
        FDirection = r->Direction;
        FHasTaskType = r->HasTaskType;
    }
}

QString TContactSourceType::GetMediaName() const
{
    return MediaName(FMedia);
}

QString TContactSourceType::GetDirectionName() const
{
    return DirectionName(FDirection);
}

void TContactSourceType::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    // A template of another class supplies only the base part; these three fields then keep their
    // values.
    if (const auto *src = dynamic_cast<const TContactSourceType *>(&Template)) {
        FMedia = src->FMedia;
        FDirection = src->FDirection;
        FHasTaskType = src->FHasTaskType;
    }
}

TContactTypeList::TContactTypeList() : TContactTypeList(false)
{
}

TContactTypeList::TContactTypeList(bool Routed)
{
    SetOwnsObjects(true);
    if (Routed) {
        SetSorted(false);
        // Each key named here must exist in Types, because the row is used without a null test.
        for (const char *key : {"ivr", "chat", "emailserver", "callback"}) {
            const TTypeRow *r = RowOf(QLatin1String(key));
            Add(new TContactSourceType(QLatin1String(r->Key), TextOf(*r)));
        }
        return;
    }
    // Sorting and the refusal of duplicates are set before the first Add, so they apply to each
    // type as it goes in.
    SetSorted(true);
    SetDuplicates(dupError);
    for (const TTypeRow &r : Types)
        Add(new TContactSourceType(QLatin1String(r.Key), TextOf(r)));
}

TContactTypeList::~TContactTypeList() = default;

TContactTypeList *TContactTypeList::CreateRouted()
{
    return new TContactTypeList(true);
}

// The first match in list order wins, so the answer depends on the list. For 1 and 1 the routed
// list gives ivr, its only type with that pair, while the full list gives whichever of ivr and
// inbound sorts first.
TContactSourceType *TContactTypeList::Find(int Media, int Direction) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Media() == Media && GetItem(i)->Direction() == Direction)
            return GetItem(i);
    return nullptr;
}

TContactSourceType *TContactTypeList::FindByNames(const QString &MediaName,
                                                  const QString &DirectionName) const
{
    return Find(MediaFromName(MediaName), DirectionFromName(DirectionName));
}
