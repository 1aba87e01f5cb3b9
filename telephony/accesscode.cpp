/*
 * Reads the server's access codes between locations into a list and writes single ones back as
 * batch calls. TIvrInfoList is loaded from the dataset first and handed to TAccessCodeList, whose
 * constructor queues the query; Read then turns the answer's rows into TAccessCode objects,
 * linking them to IVR entries and to the session's areas. The location types decide whether an
 * area key is sent for an end. An IVR code that matches no entry survives as a bare number, so
 * that writing the object back does not alter it.
 */
#include "accesscode.h"

#include "base/batchcall.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "model/appsrvwrite.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

namespace {

const TCharSet &AccessCodeDigits()
{
    // Digits alone: signs such as "*", "#" and "+" are outside the set. GuiNameChars describes the
    // same set as text, so the two must be changed together.
    static const TCharSet set({{'0', '9'}});
    return set;
}

QString AccessFieldText(const IProviderDataSet &Row, const QString &Name)
{
    const QVariant v = Row.FieldValue(Name);
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// ---- TIvrInfo ------------------------------------------------------------------------------------------

TIvrInfo::TIvrInfo(const QString &Code, const QString &Description) : TRQObject(QString(), Code, nullptr, Description)
{
}

QString TIvrInfo::GetDisplayText() const
{
    return DBName() + QStringLiteral(" = ") + GuiName();
}

// ---- TIvrInfoList --------------------------------------------------------------------------------------

TIvrInfoList::TIvrInfoList(bool Load)
{
    SetOwnsObjects(true);
    if (Load)
        FillFromDB();
}

TIvrInfoList::TIvrInfoList() : TIvrInfoList(true) {}

TIvrInfoList::~TIvrInfoList() = default;

// Adds the rows to what the list already holds. The entry whose key is exactly the text "-1" also
// supplies UndefinedText.
void TIvrInfoList::FillFromDB()
{
    ReadProviderRows(QStringLiteral("cdsGetAllIVRInfoGUIDesc"), TCdsCaller(QStringLiteral("TIvrInfoList")),
                     QStringLiteral("FillFromDB"), QString(), {}, [this](IProviderDataSet &Row) {
                         auto *info = new TIvrInfo(AccessFieldText(Row, QStringLiteral("ivr_info")),
                                                   AccessFieldText(Row, QStringLiteral("ivr_info_desc")));
                         info->SetSaved();
                         Add(info);
                         if (info->DBName() == QLatin1String("-1"))
                             FUndefinedText = info->GetDisplayText();
                     });
}

TIvrInfo *TIvrInfoList::FindCode(int Code) const
{
    // Keys are texts, so the number is looked up in its plain decimal form: 7 as "7".
    return static_cast<TIvrInfo *>(GetByDBName(QString::number(Code)));
}

// ---- TAccessCode ---------------------------------------------------------------------------------------

TAccessCode::TAccessCode(TOrgArea *OrgAreaFrom, bool AsNew, TIvrInfo *IvrInfo, const QString &AccessCode,
                         quint8 TypeTo, quint8 TypeFrom, const QString &NameTo, const QString &NameFrom,
                         TOrgArea *OrgAreaTo)
    : TRQObject(QString(),
                (OrgAreaFrom ? OrgAreaFrom->DBName() : QString()) + NameFrom +
                    (OrgAreaTo ? OrgAreaTo->DBName() : QString()) + NameTo,
                TypeFrom == ltExtension ? OrgAreaFrom : nullptr, AccessCode, AsNew),
      FLocationNameFrom(NameFrom), FLocationNameTo(NameTo), FOrgAreaTo(OrgAreaTo), FIvrInfo(IvrInfo),
      FIvrInfoCode(IvrInfo ? IvrInfo->GetId() : -1), FLocationTypeFrom(TypeFrom), FLocationTypeTo(TypeTo)
{
}

// The constructor hands the area to the base class for an extension origin alone. For another
// origin type this is null, even if an area was passed in and its key became part of the object's
// key.
TOrgArea *TAccessCode::OrgAreaFrom() const
{
    return static_cast<TOrgArea *>(OrgArea());
}

void TAccessCode::SetIvrInfo(TIvrInfo *Value)
{
    // Clearing the object leaves FIvrInfoCode as it was, so IvrInfoCode() then falls back to that
    // number instead of an empty value.
    if (SetObjectField(Value, FIvrInfo) && Value)
        FIvrInfoCode = Value->GetId();
}

QString TAccessCode::OrgNameFrom() const
{
    return FLocationTypeFrom != ltExtension || !OrgArea() ? QString() : OrgArea()->DBName();
}

QString TAccessCode::OrgNameTo() const
{
    // The type test matters here: unlike the origin's area, FOrgAreaTo is kept whatever the
    // target's type is.
    return FLocationTypeTo != ltExtension || !FOrgAreaTo ? QString() : FOrgAreaTo->DBName();
}

void TAccessCode::BatchAdd(IBatchCallList *Batch)
{
    BatchMod(Batch);
}

// The parameters are name and value pairs. The digits travel as no_prefix_out, taken from the
// display name, and ivr_info is the linked entry's code or, without one, the number kept from
// reading.
void TAccessCode::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("SetLocationToLocation"),
                   {QStringLiteral("orgarea_name_from"), OrgNameFrom(), QStringLiteral("location_name_from"),
                    FLocationNameFrom, QStringLiteral("orgarea_name_to"), OrgNameTo(), QStringLiteral("location_name_to"),
                    FLocationNameTo, QStringLiteral("no_prefix_out"), GuiName(), QStringLiteral("ivr_info"),
                    IvrInfoCode()},
                   QString(), 0, {}, this);
}

// Sends the four values that identify the pair of locations; the digits and the IVR code are not
// part of them.
void TAccessCode::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RemoveLocationToLocation"),
                   {QStringLiteral("orgarea_name_from"), OrgNameFrom(), QStringLiteral("location_name_from"),
                    FLocationNameFrom, QStringLiteral("orgarea_name_to"), OrgNameTo(), QStringLiteral("location_name_to"),
                    FLocationNameTo},
                   QString(), 0, {}, this);
}

QString TAccessCode::GetDisplayText() const
{
    return QStringLiteral("access code from %1 to %2").arg(FLocationNameFrom, FLocationNameTo);
}

bool TAccessCode::ValidGuiName(const QString &Name)
{
    QString err;
    return ValidGuiName(Name, err);
}

bool TAccessCode::ValidGuiName(const QString &Name, QString &Err)
{
    return ValidateTextMsg(Name, Err, 0, CodePageNone, AccessCodeDigits(), false, 16);
}

QString TAccessCode::GuiNameChars()
{
    return QStringLiteral("\"0\"..\"9\"");
}

// Compares with the same LocationTypeText that builds the query, so the texts sent and the texts
// understood cannot drift apart. The comparison is case-sensitive.
quint8 TAccessCode::TypeFromText(const QString &Text)
{
    for (quint8 t : {quint8(ltExtension), quint8(ltIvr), quint8(ltIvrGroup)})
        if (Text == LocationTypeText(TLocationType(t)))
            return t;
    return UnknownType;
}

// ---- TAccessCodeList -----------------------------------------------------------------------------------

TAccessCodeList::TAccessCodeList(TOrgArea *Area, IBatchCallList *Batch, TLocationType Type,
                                 TRQObjectList *ExtraOrgAreas, TIvrInfoList *IvrInfos)
    : FOrgArea(Area), FIvrInfos(IvrInfos), FExtraOrgAreas(ExtraOrgAreas)
{
    SetOwnsObjects(true);
    SetShowMode(smDB);
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TAccessCodeList"), QStringLiteral("Create"));
    // The answer arrives through a callback holding this list. With a caller's batch the list is
    // therefore empty until that batch runs, and the list, IvrInfos and ExtraOrgAreas must all
    // live until then.
    batch.Get()->AddCall(QStringLiteral("GetAllLocationToLocation"),
                         {QStringLiteral("location_type"), LocationTypeText(Type), QStringLiteral("orgarea_name"),
                          TRQObject::SafeDBName(Area)},
                         QString(), 0, [this](IBatchCall &Call) { Read(Call); }, nullptr);
    batch.Run();
}

TAccessCodeList::~TAccessCodeList() = default;

// A failed call is logged and not raised, and the list stays empty; missing columns also leave it
// empty.
void TAccessCodeList::Read(IBatchCall &Call)
{
    if (!Call.IsOk()) {
        LogError(QStringLiteral("TAccessCodeList"), QStringLiteral("Create"),
                 QStringLiteral("The access codes could not be read: %1").arg(Call.ErrorText()));
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    // These are indexes into cols, so their order must match the column names passed to MapColumns
    // below. Note that the target's display name comes before the origin's.
    enum { cNameFrom, cTypeFrom, cNameTo, cTypeTo, cAreaFrom, cAreaTo, cAreaGuiTo, cAreaGuiFrom, cPrefix, cInfo };
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("LocationNameFrom"), QStringLiteral("LocationTypeFrom"),
                          QStringLiteral("LocationNameTo"), QStringLiteral("LocationTypeTo"),
                          QStringLiteral("OrgareaNameFrom"), QStringLiteral("OrgareaNameTo"),
                          QStringLiteral("OrgareaGuiNameTo"), QStringLiteral("OrgareaGuiNameFrom"),
                          QStringLiteral("NoPrefixOut"), QStringLiteral("IvrInfo")},
                         cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const quint8 typeFrom = TAccessCode::TypeFromText(rows.Str(r, cols[cTypeFrom]));
        const quint8 typeTo = TAccessCode::TypeFromText(rows.Str(r, cols[cTypeTo]));
        const QString keyFrom = rows.Str(r, cols[cAreaFrom]);
        const QString keyTo = rows.Str(r, cols[cAreaTo]);
        // An empty key is not looked up; that end simply has no area.
        TOrgArea *from = keyFrom.isEmpty() ? nullptr : ModelSession().FindArea(keyFrom);
        TOrgArea *to = keyTo.isEmpty() ? nullptr : ModelSession().FindArea(keyTo);
        // At most one made-up area per row, the target first.
        if (!to && typeTo == ltExtension && FExtraOrgAreas) {
            // The area is not in the session, so one is built from the row's key and display name
            // to keep the code usable. Without an ExtraOrgAreas list to receive it, the pointer
            // stays null.
            to = new TOrgArea(keyTo, rows.Str(r, cols[cAreaGuiTo]), true);
            FExtraOrgAreas->Add(to);
        } else if (!from && typeFrom == ltExtension && FExtraOrgAreas) {
            from = new TOrgArea(keyFrom, rows.Str(r, cols[cAreaGuiFrom]), true);
            FExtraOrgAreas->Add(from);
        }
        const int code = rows.Int(r, cols[cInfo]);
        TIvrInfo *info = FIvrInfos ? FIvrInfos->FindCode(code) : nullptr;
        // The constructor takes the target's type and name before the origin's. Both pairs have
        // the same C++ types, so the compiler would not notice a swap. With a null info it stores
        // -1 as the code, which is why the code read is set right afterwards: an unlisted 7 ends
        // up as 7.
        auto *ac = new TAccessCode(from, false, info, rows.Str(r, cols[cPrefix]), typeTo, typeFrom,
                                   rows.Str(r, cols[cNameTo]), rows.Str(r, cols[cNameFrom]), to);
        // A code outside the list is kept as read and sent back unchanged.
        ac->SetIvrInfoCode(code);
        // Comes after the values are filled in, so that the row as read counts as the saved state.
        ac->SetSaved();
        Add(ac);
    }
}
