/*
 * Keeps the contact-data keys of one organisation area in memory, reads them from the server and
 * writes them back. The list creates one entry per contact type and owns the entries and the
 * catalogue of keys; the entries and the fixed keys only point into that catalogue. Loading gives
 * each entry its area and must come before saving, because a save names that area. A save sends an
 * entry's complete key list, not the differences.
 */
#include "agentapp/screenpopkeys.h"

#include "agentapp/currentcontacts.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/udata.h"

namespace {

const QString SpSetProc = QStringLiteral("UdataSetScreenpopKeys");
const QString SpGetProc = QStringLiteral("UdataGetScreenpopKeys");

// A single REST call; a failure or a result other than 0 raises the database exception with the server's
// text.
TJSONHandle SpCallProc(const QString &Proc, const QVariantList &In, const QString &Module, const QString &Function,
                     TRQObject *Obj)
{
    TJSONHandle reply;
    int code = 0;
    try {
        code = ModelSession().CallSPOut(Proc, In, {DBParam::FaultMessage}, reply);
    } catch (const ERQDatabaseException &) {
        // A database exception passes through unchanged; other standard exceptions are turned into
        // one that carries the procedure and its arguments.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Module, Function, Proc, ArgsToText(In), Obj);
    }
    // A reply is returned only for result 0, so callers can mark an object saved right after the
    // call.
    if (code != 0)
        throw ERQDatabaseException::CreateWithText(code, TVQConnection::GetFaultMessage(reply), Module, Function,
                                                   Proc, ArgsToText(In), Obj);
    return reply;
}

} // namespace

// --- TScreenPopCST ---

TScreenPopCST::TScreenPopCST(const QString &Key, const QString &DisplayText)
    : TRQObject(QString(), Key, nullptr, DisplayText, false)
{
    FKeys.SetShowMode(smDisplay);
}

QString TScreenPopCST::KeyList() const
{
    // Follows the order of the entry's keys: contactId before createTime gives
    // "contactId~createTime", and no keys give an empty text.
    QStringList names;
    for (const TRQObject *k : FKeys)
        names << k->DBName();
    return names.join(QLatin1Char('~'));
}

void TScreenPopCST::AddToDB()
{
    SpCallProc(SpSetProc,
             {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("contact_source_type"), DBName(),
              QStringLiteral("udata_key_list"), KeyList()},
             ClassName(), QStringLiteral("AddToDB"), this);
    // Reached only when the call did not raise, so a failed save does not clear the status.
    SetSaved();
}

void TScreenPopCST::ChangeInDB()
{
    SpCallProc(SpSetProc,
             {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("contact_source_type"), DBName(),
              QStringLiteral("udata_key_list"), KeyList()},
             ClassName(), QStringLiteral("ChangeInDB"), this);
    SetSaved();
}

void TScreenPopCST::DelInDB()
{
    // Emptying first makes KeyList return an empty text, which the change then stores for this
    // type, fixed keys included.
    FKeys.Clear();
    ChangeInDB();
}

// --- TScreenPopCSTList ---

TScreenPopCSTList::TScreenPopCSTList() : FAllKeys(TUdataList::CreateFromDB())
{
    SetOwnsObjects(true);
    for (const char *name : {"createTime", "contactId"})
        if (TRQObject *k = FAllKeys->FindKey(QString::fromLatin1(name)))
            FFixed << k;
    FillPerContactType(*this, [](const TContactSourceType &Type) {
        return new TScreenPopCST(Type.DBName(), Type.GuiName());
    });
    SetShowMode(smDisplay);
    SetSorted(true);
    SetAllSaved();
}

TScreenPopCSTList::~TScreenPopCSTList()
{
    // The entries go first, while the keys they point to still exist. Releasing the pointer leaves
    // the disposal of the keys to FreeAll alone.
    FreeObjects();
    TRQObjectList *keys = FAllKeys.release();
    TRQObjectList::FreeAll(keys);
}

TScreenPopCST *TScreenPopCSTList::FindType(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    return nullptr;
}

bool TScreenPopCSTList::IsFixed(const TRQObject *Key) const
{
    // Compares pointers, so a key of the same name from another key list is not fixed.
    return Key && FFixed.contains(const_cast<TRQObject *>(Key));
}

void TScreenPopCSTList::LoadFromDB(TRQObject *OrgArea)
{
    FOrgArea = OrgArea;
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->Keys().Clear();
        GetItem(i)->SetOrgArea(OrgArea);
        // Marked saved before the read: if it raises, SaveChanged will not write the emptied
        // lists.
        GetItem(i)->SetSaved();
    }
    const TJSONHandle reply = SpCallProc(SpGetProc, {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()},
                                       ClassName(), QStringLiteral("LoadFromDB"), nullptr);
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    const int typeCol = rows.Column(QStringLiteral("contact_source_type"));
    const int keyCol = rows.Column(QStringLiteral("udata_key"));
    QString lastType;
    TScreenPopCST *entry = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString type = rows.Str(r, typeCol);
        // Looks the type up only when it changes from the previous row; the test for row 0 covers
        // a first row whose type is empty, like the initial lastType.
        if (r == 0 || type != lastType) {
            entry = FindType(type);
            lastType = type;
        }
        TRQObject *key = FAllKeys->FindKey(rows.Str(r, keyCol));
        if (entry && key && !entry->Keys().Contains(key))
            entry->Keys().Add(key);
    }
    // Added after the stored rows, so a fixed key the server already returned is not doubled.
    // Marking everything saved afterwards means an added key is sent only when its entry is next
    // saved for another change.
    for (int i = 0; i < Count(); ++i)
        for (TRQObject *k : FFixed)
            if (!GetItem(i)->Keys().Contains(k))
                GetItem(i)->Keys().Add(k);
    SetAllSaved();
}

void TScreenPopCSTList::SaveChanged()
{
    for (int i = 0; i < Count(); ++i) {
        TScreenPopCST *entry = GetItem(i);
        // After a failure, a repeated call skips the entries already saved and resumes at the
        // failed one.
        if (entry->IsSaved())
            continue;
        entry->SaveToDB();
        entry->SetSaved();
    }
}
