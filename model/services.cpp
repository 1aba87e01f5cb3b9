/*
 * Turns the numbers for media, direction and distribution into names and back, and builds services
 * whose key is those three names joined by commas. Rows of a data set pass through the
 * name-to-number functions into TService objects, which a TServicesList collects and searches by
 * number. Key and icon both derive from the three numbers, so a change to a number has to go
 * through UpdateKey, which also asks the shared icon lookup again.
 */
#include "services.h"

#include "base/provider.h"

namespace {

// The position is the number, with 0 as the empty name, so the order must not change. Numbers 1
// and 6 share the name call.
const QStringList &MediaNames()
{
    static const QStringList names{QString(),
                                   QStringLiteral("call"),
                                   QStringLiteral("ipcall"),
                                   QStringLiteral("email"),
                                   QStringLiteral("fax"),
                                   QStringLiteral("chat"),
                                   QStringLiteral("call")};
    return names;
}

const QStringList &DirectionNames()
{
    static const QStringList names{QString(), QStringLiteral("incoming"), QStringLiteral("outgoing"),
                                   QStringLiteral("campaign")};
    return names;
}

const QStringList &DistributionNames()
{
    static const QStringList names{QString(),
                                   QStringLiteral("push"),
                                   QStringLiteral("pull"),
                                   QStringLiteral("inquiry"),
                                   QStringLiteral("dialer"),
                                   QStringLiteral("extension")};
    return names;
}

QString NameOf(const QStringList &Names, int Number)
{
    return (Number >= 0 && Number < Names.size()) ? Names.at(Number) : QString();
}

int NumberOf(const QStringList &Names, const QString &Name)
{
    if (Name.isEmpty())
        return 0;
    // The first match wins, so call gives 1 and never 6. An unknown name gives -1, which keeps it
    // apart from the 0 of an empty one.
    const int i = int(Names.indexOf(Name));
    return i > 0 ? i : -1;
}

TServiceIconLookup &IconLookup()
{
    static TServiceIconLookup lookup;
    return lookup;
}

} // namespace

QString MediaName(int Number)
{
    return NameOf(MediaNames(), Number);
}

QString DirectionName(int Number)
{
    return NameOf(DirectionNames(), Number);
}

QString DistributionName(int Number)
{
    return NameOf(DistributionNames(), Number);
}

int MediaFromName(const QString &Name)
{
    return NumberOf(MediaNames(), Name);
}

int DirectionFromName(const QString &Name)
{
    return NumberOf(DirectionNames(), Name);
}

int DistributionFromName(const QString &Name)
{
    return NumberOf(DistributionNames(), Name);
}

// Media 3, direction 1 and distribution 2 give email,incoming,pull. A number without a name leaves
// its part empty but keeps the commas, and media 1 and 6 give equal keys.
QString ServiceKeyText(int Media, int Direction, int Distribution)
{
    return QStringLiteral("%1,%2,%3")
        .arg(MediaName(Media), DirectionName(Direction), DistributionName(Distribution));
}

// Adds a media base, a direction step and a distribution offset of 0 to 4: media 3, direction 2,
// distribution 3 gives 15 + 5 + 2 = 22. Media without a base give -1.
int ServiceIconIndex(int Media, int Direction, int Distribution)
{
    int index = 0;
    switch (Media) {
    case 1:
    case 2:
        index = 0;
        break;
    case 3:
        index = 15;
        break;
    case 5:
        index = 30;
        break;
    case 6:
        index = 10;
        break;
    default:
        return -1;
    }
    switch (Direction) {
    case 1:
        break;
    case 2:
        index += 5;
        break;
    case 3:
        // The base of media 6 is already 10, so its campaign indexes 10 to 14 are those of media 1
        // and 2.
        if (Media != 6)
            index += 10;
        break;
    default:
        return index;
    }
    if (Distribution >= 2 && Distribution <= 5)
        index += Distribution - 1;
    return index;
}

const QStringList &ContactTypeKeys()
{
    static const QStringList keys{QStringLiteral("call"), QStringLiteral("callback"),
                                  QStringLiteral("campaign"), QStringLiteral("email"),
                                  QStringLiteral("chat")};
    return keys;
}

// Runs parallel to ContactTypeKeys: position 3 is email there and Email here, so both lists must
// change together.
const QStringList &ContactTypeNames()
{
    static const QStringList names{QStringLiteral("IVR calls"), QStringLiteral("Callback"),
                                   QStringLiteral("Campaign"), QStringLiteral("Email"),
                                   QStringLiteral("Chat")};
    return names;
}

// Existing services keep their icon until their key is next worked out.
void SetServiceIconLookup(TServiceIconLookup Lookup)
{
    IconLookup() = std::move(Lookup);
}

// --- TService ---

TService::TService(int Media, const QString &GuiName, int Distribution, int Direction)
    : TRQObject(QString(), QString(), nullptr, GuiName, true), FMedia(Media), FDirection(Direction),
      FDistribution(Distribution)
{
    UpdateKey();
    if (GuiName.isEmpty()) {
        SetGuiName(DBName());
        SetState(ssNew);
    }
}

TService *TService::CreateFromNames(const QString &Media, const QString &Direction,
                                    const QString &Distribution, const QString &GuiName)
{
    // The constructor takes the distribution before the direction, the reverse of the order here;
    // both are int, so a swap would compile unnoticed.
    return new TService(MediaFromName(Media), GuiName, DistributionFromName(Distribution),
                        DirectionFromName(Direction));
}

TService *TService::CreateFromDataSet(const IProviderDataSet &DataSet)
{
    return CreateFromNames(FieldStrDef(DataSet, QStringLiteral("media"), QString()),
                           FieldStrDef(DataSet, QStringLiteral("direction"), QString()),
                           FieldStrDef(DataSet, QStringLiteral("distribution"), QString()),
                           FieldStrDef(DataSet, QStringLiteral("gui_description"), QString()));
}

void TService::SetDistribution(int Number)
{
    if (Number == FDistribution)
        return;
    FDistribution = Number;
    UpdateKey();
}

void TService::UpdateKey()
{
    // Services are never saved: the key follows the numbers without a change mark.
    const TStatus before = Status();
    SetDBName(ServiceKeyText(FMedia, FDirection, FDistribution));
    SetState(before);
    UpdateIcon();
}

void TService::UpdateIcon()
{
    const TServiceIconLookup &lookup = IconLookup();
    FIcon = lookup ? lookup(FMedia, FDirection, FDistribution) : -1;
}

void TService::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *s = dynamic_cast<const TService *>(&Template)) {
        FMedia = s->FMedia;
        FDirection = s->FDirection;
        FDistribution = s->FDistribution;
        // Runs after the numbers are copied, so key and icon match them while the status stays as
        // the base Assign left it.
        UpdateKey();
    }
}

// --- TServicesList ---

TServicesList *TServicesList::CreateFromDB(IProviderDataSet &DataSet, bool IncludeInquiry)
{
    auto *list = new TServicesList();
    try {
        list->ReadFromDataSet(DataSet, IncludeInquiry);
    } catch (...) {
        // Frees the partly filled list, so the caller gets either a full list or the exception.
        TRQObjectList::FreeAll(list);
        throw;
    }
    return list;
}

void TServicesList::ReadFromDataSet(IProviderDataSet &DataSet, bool IncludeInquiry)
{
    OpenCds(DataSet, TCdsCaller("TServicesList"), QStringLiteral("CreateFromDB"), QString(), {});
    for (; !DataSet.Eof(); DataSet.Next()) {
        TService *s = TService::CreateFromDataSet(DataSet);
        if (s->IsInquiry() && !IncludeInquiry) {
            // No list has taken the object yet, so it has to be freed here.
            delete s;
            continue;
        }
        Add(s);
    }
    DataSet.Close();
}

TService *TServicesList::GetItem(int Index) const
{
    // The cast is unchecked, so the list must hold nothing but TService objects.
    return static_cast<TService *>(GetRQObject(Index));
}

TService *TServicesList::Find(int Media, int Direction, int Distribution) const
{
    for (TRQObject *o : *this) {
        auto *s = static_cast<TService *>(o);
        if (s->Media() == Media && s->Direction() == Direction && s->Distribution() == Distribution)
            return s;
    }
    return nullptr;
}

TService *TServicesList::FindByNames(const QString &Media, const QString &Direction,
                                     const QString &Distribution) const
{
    return Find(MediaFromName(Media), DirectionFromName(Direction), DistributionFromName(Distribution));
}

// Distribution 5 is extension in DistributionNames. The services are deleted as well as taken out,
// so pointers to them kept elsewhere become invalid.
void TServicesList::RemoveExtension()
{
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        TRQObject *o = GetRQObject(i);
        if (static_cast<TService *>(o)->Distribution() == 5) {
            DeleteIndex(i);
            delete o;
        }
    }
}
