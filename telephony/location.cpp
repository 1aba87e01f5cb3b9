#include "location.h"

#include "base/logger.h"
#include "model/callrows.h"
#include "model/orgarea.h"

namespace {


const char *const TypeTexts[] = {"dn", "ivr", "ivr_group"};
const char *const LogClassNames[] = {"locationDns", "locationIVR", "ivrGroup"};
const char *const DnFormatTexts[] = {"short_number", "national", "international"};
const char *const DnFormatGuiTexts[] = {"Short number", "National", "International"};
const char *const ExtFormatTexts[] = {"shortest", "always_national", "canonical"};
const char *const ExtFormatGuiTexts[] = {"Shortest possible", "Always area code", "Canonical (+)"};

QString TableText(const char *const *Table, quint8 Value)
{
    return QString::fromLatin1(Table[Value <= 2 ? Value : 0]);
}

quint8 TableIndex(const char *const *Table, const QString &Text)
{
    for (quint8 i = 0; i < 3; ++i) {
        if (Text == QLatin1String(Table[i]))
            return i;
    }
    return 0;
}

} // namespace

QString LocationTypeText(TLocationType Type)
{
    return TableText(TypeTexts, Type);
}

QString LocationLogClassName(TLocationType Type)
{
    return TableText(LogClassNames, Type);
}

QString DnFormatText(quint8 Value)
{
    return TableText(DnFormatTexts, Value);
}

QString DnFormatGuiText(quint8 Value)
{
    return TableText(DnFormatGuiTexts, Value);
}

QString ExternalNumberFormatText(quint8 Value)
{
    return TableText(ExtFormatTexts, Value);
}

QString ExternalNumberFormatGuiText(quint8 Value)
{
    return TableText(ExtFormatGuiTexts, Value);
}

quint8 DnFormatFromText(const QString &Text)
{
    return TableIndex(DnFormatTexts, Text);
}

quint8 ExternalNumberFormatFromText(const QString &Text)
{
    return TableIndex(ExtFormatTexts, Text);
}

// ---- TLocationBaseList ---------------------------------------------------------------------------------

TLocationBaseList::TLocationBaseList(TOrgArea *Area, TLocationType Type) : FOrgArea(Area), FLocationType(Type)
{
    SetOwnsObjects(true);
}

TLocationBaseList::TLocationBaseList(TOrgArea *Area, IBatchCallList *Batch, TLocationType Type)
    : TLocationBaseList(Area, Type)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TLocationBaseList"), QStringLiteral("Create"));
    QueueRead(batch.Get(), [this](IBatchCall &Call) { ReadPlain(Call); });
    batch.Run();
}

TLocationBaseList::~TLocationBaseList() = default;

void TLocationBaseList::QueueRead(IBatchCallList *Batch, const std::function<void(IBatchCall &)> &Done)
{
    Batch->AddCall(QStringLiteral("GetAllLocations2"),
                   {QStringLiteral("orgarea_name"), TRQObject::SafeDBName(FOrgArea), QStringLiteral("location_type"),
                    LocationTypeText(FLocationType)},
                   QString(), 0, Done, nullptr);
}

void TLocationBaseList::ReadPlain(IBatchCall &Call)
{
    if (!Call.IsOk()) {
        LogError(QStringLiteral("TLocationBaseList"), QStringLiteral("Create"),
                 QStringLiteral("The locations could not be read: %1").arg(Call.ErrorText()));
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("location_id"), QStringLiteral("location_name")}, cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *obj = new TRQObject(QString(), QString::number(rows.Int(r, cols[0])), FOrgArea, rows.Str(r, cols[1]),
                                  true);
        obj->SetSaved();
        Add(obj);
    }
}

TRQObject *TLocationBaseList::FindById(int Id) const
{
    return GetByDBName(QString::number(Id));
}
