/*
 * Keeps, for one organisation area, which contact-data key stands in which position of each
 * contact type, and how wide the positions are. Constructing a TFieldList with an area reads the
 * widths, builds one TCurrentContactType per contact type with its available keys, and then places
 * the stored keys, which are looked up among the available ones. After that a key moves between
 * FPositions and FAvailable of its entry, which frees it in the end. SaveToDB clears the area on
 * the application server and writes positions and keys afresh in one transaction.
 */
#include "agentapp/currentcontacts.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/udata.h"
#include "model/udatasubset.h"

#include <memory>

namespace {

const QString CcModule = QStringLiteral("TFieldList");
constexpr int CcFirstWidth = 90;

QString CcAreaKey(const TRQObject *Area)
{
    return Area ? Area->DBName() : QString();
}

QString CcKeyText(const TRQObject *Key)
{
    return !Key || IsEmptyPosition(Key) ? QString() : UdataGuiText(Key);
}

// A method of the application server; a failure or a result other than 0 raises the database exception
// with the parameters as name=value text (Names and the values of Params pair up, the active user first).
void CcInvoke(const QString &Module, const QString &Function, const QString &Method, TAppSrvArgs &Args,
            const QStringList &Names, TRQObject *Obj)
{
    QVariantList pairs{QStringLiteral("active_user"), ModelSession().ActiveUser()};
    for (qsizetype i = 0; i < Names.size() && i < Args.size(); ++i)
        pairs << Names.at(i) << Args.at(i).Value;
    const QString params = ArgsToText(pairs);
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, Args);
    } catch (const ERQDatabaseException &) {
        // Already the exception callers expect, so it passes unchanged; other standard exceptions
        // are wrapped below together with the method and its parameters.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Module, Function, Method, params, Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, Module, Function, Method, params, Obj);
}

} // namespace

void FillPerContactType(TRQObjectList &List, const std::function<TRQObject *(const TContactSourceType &)> &Make)
{
    List.SetSorted(false);
    const TContactTypeList types;
    for (int i = 0; i < types.Count(); ++i)
        if (TRQObject *entry = Make(*types.GetItem(i)))
            List.Add(entry);
}

TRQObject *EmptyPosition()
{
    static TRQObject marker;
    return &marker;
}

bool IsEmptyPosition(const TRQObject *Key)
{
    // Compares addresses only, so null is not the empty position; code that may meet null tests
    // for it apart, as CcKeyText does.
    return Key == EmptyPosition();
}

// --- TCurrentContactType ---

TCurrentContactType::TCurrentContactType(const QString &Key, const QString &DisplayText)
    : TContactSourceType(Key, DisplayText)
{
    FPositions.SetSorted(false);
    FAvailable.SetSorted(false);
    FPositions.Add(this);
    FAvailable.Add(EmptyPosition());
}

TCurrentContactType::~TCurrentContactType()
{
    FreeKeys();
}

void TCurrentContactType::FreeKeys()
{
    // Stops at 1 because index 0 is the entry itself, which must not be deleted from its own
    // destructor. The shared empty position may occur many times and is a static object, so it is
    // taken out but not deleted.
    for (int i = FPositions.Count() - 1; i >= 1; --i) {
        TRQObject *key = FPositions.ExtractByIndex(i);
        if (!IsEmptyPosition(key))
            delete key;
    }
    for (int i = FAvailable.Count() - 1; i >= 0; --i) {
        TRQObject *key = FAvailable.ExtractByIndex(i);
        if (!IsEmptyPosition(key))
            delete key;
    }
    FAvailable.Add(EmptyPosition());
}

void TCurrentContactType::LoadAvailable(TRQObject *OrgArea)
{
    SetOrgArea(OrgArea);
    FreeKeys();
    if (!OrgArea)
        return;
    std::unique_ptr<TUdataSubsetList> subset(TUdataSubsetList::CreateFromDB(OrgArea, DBName()));
    // The keys become the entry's.
    while (subset->Count() > 0)
        FAvailable.Add(subset->ExtractByIndex(0));
}

TRQObject *TCurrentContactType::KeyAt(int P) const
{
    return P >= 1 && P < FPositions.Count() ? FPositions.GetRQObject(P) : EmptyPosition();
}

TRQObject *TCurrentContactType::PutAt(int P, TRQObject *Key)
{
    if (P < 1)
        return nullptr;
    if (!Key)
        Key = EmptyPosition();
    // An entry without positions and P = 3 grows to the entry plus three empty positions, and then
    // Key replaces the third.
    while (FPositions.Count() <= P)
        FPositions.Add(EmptyPosition());
    TRQObject *old = FPositions.GetRQObject(P);
    // Needed for more than speed: putting a key where it already stands would otherwise add it to
    // FAvailable as well, and FreeKeys would delete it twice.
    if (old == Key)
        return nullptr;
    if (!IsEmptyPosition(Key)) {
        const int at = FAvailable.IndexOfObject(Key);
        if (at >= 0)
            FAvailable.ExtractByIndex(at);
    }
    FPositions.PutRQObject(P, Key);
    if (IsEmptyPosition(old))
        return nullptr;
    FAvailable.Add(old);
    return old;
}

TRQObject *TCurrentContactType::PutByName(int P, const QString &KeyName)
{
    TRQObject *key = nullptr;
    // The search doesn't stop at the first match, so with equal key names the last one counts.
    // With no match key stays null and PutAt empties the position, sending its former key back to
    // the available ones.
    for (TRQObject *o : FAvailable)
        if (!IsEmptyPosition(o) && o->DBName() == KeyName)
            key = o;
    return PutAt(P, key);
}

TRQObject *TCurrentContactType::AvailableByText(const QString &DisplayText) const
{
    if (DisplayText.isEmpty())
        return EmptyPosition();
    for (TRQObject *o : FAvailable)
        if (!IsEmptyPosition(o) && UdataGuiText(o) == DisplayText)
            return o;
    return nullptr;
}

TRQObject *TCurrentContactType::PutChosen(int P, const QString &DisplayText)
{
    return PutAt(P, AvailableByText(DisplayText));
}

int TCurrentContactType::LastUsedPosition() const
{
    // Gaps count: with A in position 1, nothing in 2, B in 3 and padding in 4 the result is 3.
    for (int p = FPositions.Count() - 1; p >= 1; --p)
        if (!IsEmptyPosition(FPositions.GetRQObject(p)))
            return p;
    return 0;
}

void TCurrentContactType::CutTo(int N)
{
    for (int p = FPositions.Count() - 1; p > N && p >= 1; --p) {
        TRQObject *key = FPositions.ExtractByIndex(p);
        if (!IsEmptyPosition(key))
            FAvailable.Add(key);
    }
}

QStringList TCurrentContactType::RowTexts(int Count) const
{
    // Count includes the leading display text: 3 gives that text and positions 1 and 2. Positions
    // the entry doesn't have come out as empty texts through KeyAt, so entries of different length
    // give rows with the same number of columns.
    QStringList texts{GetDisplayText()};
    for (int p = 1; p < Count; ++p)
        texts << CcKeyText(KeyAt(p));
    return texts;
}

void TCurrentContactType::AddToDB()
{
    const int last = LastUsedPosition();
    for (int p = 1; p <= last; ++p) {
        TRQObject *key = KeyAt(p);
        // A gap isn't sent, but later keys keep their numbers: A in 1 and B in 3 make two calls,
        // with p = 1 and p = 3.
        if (IsEmptyPosition(key))
            continue;
        TAppSrvArgs args{OrgName(), p, DBName(), key->DBName()};
        CcInvoke(ClassName(), QStringLiteral("AddToDB"), QStringLiteral("AUdataAddRQACurrentKey"), args,
               {QStringLiteral("orgarea_name"), QStringLiteral("i"), QStringLiteral("DBName"),
                QStringLiteral("udata_key")},
               this);
    }
}

// --- TFieldList ---

TFieldList::TFieldList(TRQObject *OrgArea) : FOrgArea(OrgArea)
{
    SetOwnsObjects(true);
    FWidths << CcFirstWidth;
    if (!OrgArea)
        return;
    GetFieldWidthsFromDB();
    FillPerContactType(*this, [OrgArea](const TContactSourceType &Type) {
        auto *entry = new TCurrentContactType;
        entry->Assign(Type);
        entry->SetDBName(Type.DBName());
        entry->SetGuiName(Type.GuiName());
        entry->LoadAvailable(OrgArea);
        entry->SetSaved();
        return entry;
    });
    GetKeysFromDB();
    for (TRQObject *o : *this)
        o->SetSaved();
}

TFieldList::~TFieldList() = default;

TCurrentContactType *TFieldList::FindType(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    return nullptr;
}

int TFieldList::GetWidth(int P) const
{
    return P >= 1 && P <= FWidths.size() ? FWidths.at(P - 1) : 0;
}

void TFieldList::SetWidth(int P, int Width)
{
    if (P >= 1 && P <= FWidths.size())
        FWidths[P - 1] = Width;
}

void TFieldList::AddPosition(int Width)
{
    FWidths << Width;
}

int TFieldList::LastUsedPosition() const
{
    int last = 0;
    for (int i = 0; i < Count(); ++i)
        last = std::max(last, GetItem(i)->LastUsedPosition());
    return last;
}

void TFieldList::GetFieldWidthsFromDB()
{
    // Rows are collected first because their number decides how many positions there are, and the
    // row of position 2 may come before that of position 1. Rows (2, 120) and (1, 80) give the
    // widths 80 and 120.
    QList<QPair<int, int>> rows;
    ReadProviderRows(QStringLiteral("cdsUdataGetRQACurrentField"), TCdsCaller(CcModule),
                     QStringLiteral("GetFieldWidthsFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                      CcAreaKey(FOrgArea)},
                     [&](IProviderDataSet &ds) {
                         rows << qMakePair(FieldIntDef(ds, QStringLiteral("pos"), 0),
                                           FieldIntDef(ds, QStringLiteral("width"), 0));
                     });
    // As many positions as rows (at least one); each row sets the width of its position.
    while (FWidths.size() < rows.size())
        FWidths << 0;
    for (const auto &[pos, width] : rows) {
        // With two rows only positions 1 and 2 exist; a row for position 5 is logged and dropped,
        // and a position no row names keeps its initial width.
        if (pos < 1 || pos > FWidths.size()) {
            LogError(CcModule, QStringLiteral("GetFieldWidthsFromDB"), QStringLiteral("Erroneous data from db!"),
                     {QString::number(pos)});
            continue;
        }
        FWidths[pos - 1] = width;
    }
}

void TFieldList::GetKeysFromDB()
{
    QString lastType;
    TCurrentContactType *entry = nullptr;
    ReadProviderRows(QStringLiteral("cdsUdataGetRQACurrentKey"), TCdsCaller(CcModule),
                     QStringLiteral("GetKeysFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                      CcAreaKey(FOrgArea)},
                     [&](IProviderDataSet &ds) {
                         const QString type = FieldStrDef(ds, QStringLiteral("contact_source_type"), QString());
                         // Looks the entry up only when the type changes from the row before. Rows
                         // of a type without an entry are skipped below.
                         if (!entry || type != lastType) {
                             entry = FindType(type);
                             lastType = type;
                         }
                         if (!entry)
                             return;
                         const int pos = FieldIntDef(ds, QStringLiteral("pos"), 0);
                         if (pos < 1)
                             return;
                         entry->PutByName(pos, FieldStrDef(ds, QStringLiteral("udata_key"), QString()));
                     });
}

void TFieldList::AddFieldToDB(int Position)
{
    // The server returns the position it used in the third argument, so positions have to be added
    // in the order 1, 2, 3 after the area was cleared. A different answer raises an exception,
    // which makes SaveToDB roll back.
    TAppSrvArgs args{CcAreaKey(FOrgArea), GetWidth(Position), TAppSrvArg::Ref(0)};
    CcInvoke(CcModule, QStringLiteral("AddFieldToDB"), QStringLiteral("AUdataAddRQACurrentField"), args,
           {QStringLiteral("orgarea_name"), QStringLiteral("width")}, nullptr);
    const int resulting = args.at(2).Value.toInt();
    if (resulting != Position)
        throw ERQException(CcModule, QStringLiteral("AddFieldToDB"),
                           QStringLiteral("Resulting pos don't match: %1<>%2").arg(Position).arg(resulting));
}

void TFieldList::SaveToDB()
{
    ModelSession().BeginTransaction();
    try {
        TAppSrvArgs clear{CcAreaKey(FOrgArea)};
        CcInvoke(CcModule, QStringLiteral("SaveToDB"), QStringLiteral("AUdataDelRQACurrent"), clear,
               {QStringLiteral("orgarea_name")}, nullptr);
        // Only positions up to the last used one are stored. With three widths and the last key in
        // position 2, two fields are written and the third width isn't sent. A used position
        // beyond the widths is sent with width 0.
        const int last = LastUsedPosition();
        for (int p = 1; p <= last; ++p)
            AddFieldToDB(p);
        for (int i = 0; i < Count(); ++i) {
            TCurrentContactType *entry = GetItem(i);
            entry->SetNew();
            entry->AddToDB();
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        // Also reached when the commit itself fails. The exception goes on to the caller after the
        // rollback.
        ModelSession().RollbackTransaction();
        for (int i = 0; i < Count(); ++i)
            GetItem(i)->SetSaved();
        throw;
    }
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSaved();
}
