/*
 * Keeps the chat engines and their allowed web origins in step with the server through batched
 * calls. TChatEngineList is filled by one read call whose callback builds an engine from each row.
 * Saving queues an engine's own call, if it needs one, and then those of its origins. When results
 * arrive, the Done methods update the status and OriginsSaved derives the engine's mark from what
 * its origins still have pending. The origins list detaches its owner while it adds or frees
 * items, so that this housekeeping does not mark the engine.
 */
#include "chatengine.h"

#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

namespace {

const QString CgEngineParam = QStringLiteral("chat_engine_name");
const QString CgAreaParam = QStringLiteral("orgarea_name");

// The call succeeded and so did every other call of its batch for the same object.
bool SavedWell(const TRQObject &Obj, const IBatchCall &Call)
{
    // Succeeded alone is not enough: if one call for the object went well and another in the same
    // batch failed, this returns false and the callers log nothing. A call without a batch is
    // judged by its own result.
    return Call.Succeeded() && (!Call.Batch() || !Obj.OwnsFailedCall(*Call.Batch()));
}

} // namespace

const QStringList &ChatInactiveMethodTexts()
{
    static const QStringList texts{QStringLiteral("client"), QStringLiteral("agent"), QStringLiteral("both")};
    return texts;
}

// ---- TChatOrigins ------------------------------------------------------------------------------------

TChatEngine *TChatOrigins::Engine() const
{
    // The cast holds because CreateOrigins passes the engine as owner. Without an owner the result
    // is null, which the Done methods test for.
    return static_cast<TChatEngine *>(Owner());
}

QVariantList TChatOrigins::KeyParams() const
{
    return {CgEngineParam, OwnerName(), CgAreaParam, OrgName()};
}

void TChatOrigins::AddGetOriginsCall(IBatchCallList *Batch)
{
    // A new engine is not known to the server yet, so there is nothing to read.
    if (Owner() && Owner()->IsNew())
        return;
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("ChatEngineGetAllowedOrigin2"), KeyParams(), QString(), 0,
                  [this](IBatchCall &Call) { OriginsLoaded(Call); }, this);
    });
}

void TChatOrigins::AddGetOrgAreaParamCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("ChatEngineGetOrgAreaParam2"), KeyParams(), QString(), 0,
                  [this](IBatchCall &Call) { OrgAreaParamLoaded(Call); }, this, {},
                  {TDBParamDef{QStringLiteral("accept_no_origin_header"), QStringLiteral("INT")}});
    });
}

void TChatOrigins::AddChangeOriginsCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        // KeyParams returns a fresh list, so appending to it here does not affect the other calls.
        b.AddCall(QStringLiteral("ChatEngineChangeAllowedOrigin2"),
                  KeyParams() << QStringLiteral("allowed_origin_list") << GetOriginsText(), QString(), 0, nullptr,
                  this);
    });
}

void TChatOrigins::AddChangeOrgAreaParamCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("ChatEngineChangeOrgAreaParam2"),
                  KeyParams() << QStringLiteral("accept_no_origin_header") << (AcceptNoOriginHeader() ? 1 : 0),
                  QString(), 0, nullptr, this);
    });
}

void TChatOrigins::BatchAddDone(IBatchCall &Call)
{
    // The base goes first: OriginsSaved asks for pending changes and must see the status this
    // result leaves behind.
    TOrigins::BatchAddDone(Call);
    if (Engine())
        Engine()->OriginsSaved();
}

void TChatOrigins::BatchModDone(IBatchCall &Call)
{
    TOrigins::BatchModDone(Call);
    if (Engine())
        Engine()->OriginsSaved();
}

// ---- TChatOriginList ---------------------------------------------------------------------------------

TChatOriginList::TChatOriginList(TChatEngine *Engine) : TOriginList(Engine) {}

TChatOriginList::~TChatOriginList()
{
    // Owned: freed with the engine; nobody is told.
    SetOwner(nullptr);
    FreeObjects();
}

TOrigins *TChatOriginList::CreateOrigins(TRQObject *Area)
{
    TRQObject *engine = Owner();
    // The engine is handed over as the owner of the origins object itself, so that link stays
    // while the list's own owner is cleared below.
    auto *origins = TOrigins::Create<TChatOrigins>(Area, nullptr, engine);
    // Loading and adding never mark the engine.
    SetOwner(nullptr);
    Add(origins);
    SetOwner(engine);
    return origins;
}

void TChatOriginList::AfterBatch(IBatchCallList &Batch)
{
    // The base still works with the owner in place; only the removal of deleted origins runs
    // detached, and the owner is put back afterwards.
    TOriginList::AfterBatch(Batch);
    TRQObject *engine = Owner();
    SetOwner(nullptr);
    RemoveDeleted(true);
    SetOwner(engine);
}

bool TChatOriginList::HasPendingChanges() const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->HasPendingChanges())
            return true;
    return false;
}

// ---- TChatEngine -------------------------------------------------------------------------------------

TChatEngine::TChatEngine(const QString &Name, const QString &Comment, int MaxConcurrentChat)
    : TRQObject(QString(), Name, nullptr, Comment, true), FMaxConcurrentChat(MaxConcurrentChat),
      FOrigins(std::make_unique<TChatOriginList>(this))
{
}

TChatEngine::~TChatEngine() = default;

QString TChatEngine::GetDisplayText() const
{
    return DBName() + QStringLiteral(" (") + GuiName() + QLatin1Char(')');
}

QString TChatEngine::InactiveMethodText() const
{
    if (!FUnknownMethod.isEmpty())
        return FUnknownMethod;
    // The enum value is the index into the texts, so both must keep the same order: cimAgent is 1
    // and gives "agent".
    return ChatInactiveMethodTexts().at(int(FInactiveMethod));
}

void TChatEngine::SetMaxConcurrentChat(int Value)
{
    // Setting the same value again must not mark the engine, or the next save would send a change
    // call for nothing.
    if (Value == FMaxConcurrentChat)
        return;
    FMaxConcurrentChat = Value;
    SetChanged();
}

void TChatEngine::SetReadLingerTime(int Value)
{
    if (Value == FReadLingerTime)
        return;
    FReadLingerTime = Value;
    SetChanged();
}

void TChatEngine::SetClientMaxReadDelay(int Value)
{
    if (Value == FClientMaxReadDelay)
        return;
    FClientMaxReadDelay = Value;
    SetChanged();
}

void TChatEngine::SetInactiveTimeout2(int Value)
{
    if (Value == FInactiveTimeout2)
        return;
    FInactiveTimeout2 = Value;
    SetChanged();
}

void TChatEngine::SetInactiveMethod(TChatInactiveMethod Value)
{
    // Picking a method replaces a stored text that was none of the three.
    if (Value == FInactiveMethod && FUnknownMethod.isEmpty())
        return;
    FInactiveMethod = Value;
    FUnknownMethod.clear();
    SetChanged();
}

void TChatEngine::Load(int MaxConcurrentChat, int ReadLingerTime, int ClientMaxReadDelay, int InactiveTimeout1,
                       int InactiveTimeout2, const QString &InactiveMethod)
{
    FMaxConcurrentChat = MaxConcurrentChat;
    FReadLingerTime = ReadLingerTime;
    FClientMaxReadDelay = ClientMaxReadDelay;
    // This timeout has no setter: it is kept so that EngineParams can send the stored value back
    // with the other fields.
    FInactiveTimeout1 = InactiveTimeout1;
    FInactiveTimeout2 = InactiveTimeout2;
    // For example "agent" gives index 1 and cimAgent, while "Agent" gives -1: the method then
    // reads as cimClient, but the text is kept in FUnknownMethod and sent back as it came until a
    // method is picked.
    const int index = ChatInactiveMethodTexts().indexOf(InactiveMethod); // case-sensitive
    FInactiveMethod = index >= 0 ? TChatInactiveMethod(index) : cimClient;
    FUnknownMethod = index >= 0 ? QString() : InactiveMethod;
}

TChatOrigins *TChatEngine::GetOrigins(TRQObject *Area)
{
    // The cast relies on CreateOrigins, which makes nothing but TChatOrigins.
    return static_cast<TChatOrigins *>(FOrigins->GetForOrgArea(Area));
}

QVariantList TChatEngine::EngineParams() const
{
    // Adding and changing share this list, so a field added here goes out with both calls.
    return {CgEngineParam,
            DBName(),
            QStringLiteral("comment"),
            GuiName(),
            QStringLiteral("max_concurrent_chat"),
            FMaxConcurrentChat,
            QStringLiteral("read_linger_time"),
            FReadLingerTime,
            QStringLiteral("client_max_read_delay"),
            FClientMaxReadDelay,
            QStringLiteral("inactive_timeout1"),
            FInactiveTimeout1,
            QStringLiteral("inactive_timeout2"),
            FInactiveTimeout2,
            QStringLiteral("inactive_method"),
            InactiveMethodText()};
}

void TChatEngine::BatchAdd(IBatchCallList *Batch)
{
    // Result 2: the name exists already; BatchAddDone saves the engine as a change then.
    Batch->AddCall(QStringLiteral("ChatEngineAdd2"), EngineParams(), QString(), 0, nullptr, this, {2});
    // The origins follow the engine's own call because their parameters refer to the engine by
    // name.
    FOrigins->BatchSaveToDB(Batch);
}

void TChatEngine::BatchAddDone(IBatchCall &Call)
{
    if (Call.Succeeded() && Call.ResultCode() == 2) {
        // SetSaved ends the new state and SetChanged then marks the engine as an existing one to
        // be changed, so BatchSaveToDB queues ChatEngineChange2 instead of a second add. The
        // logging is left to BatchModDone of that batch, hence the early return.
        SetSaved();
        SetChanged();
        auto own = NewOwnBatch(ClassName(), QStringLiteral("BatchAddDone"));
        BatchSaveToDB(own.get());
        own->Execute(bmBatch, true);
        return;
    }
    if (SavedWell(*this, Call))
        ModelSession().LogObjectChange(this, QString());
    // The base must update the status first, since OriginsSaved does nothing while the engine is
    // still new.
    TRQObject::BatchAddDone(Call);
    OriginsSaved();
}

void TChatEngine::BatchMod(IBatchCallList *Batch)
{
    // An engine may be here only because of its origins; then its own fields are not sent.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("ChatEngineChange2"), EngineParams(), QString(), 0, nullptr, this);
    FOrigins->BatchSaveToDB(Batch);
}

void TChatEngine::BatchModDone(IBatchCall &Call)
{
    if (Call.OwnerObject() != this)
        return; // an origins call: the origins tell the engine themselves
    if (SavedWell(*this, Call))
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchModDone(Call);
    OriginsSaved();
}

// Code 2 is listed as an accepted result, as in BatchAdd.
void TChatEngine::BatchDel(IBatchCallList *Batch)
{
    // The server takes the engine's origins and flags along.
    Batch->AddCall(QStringLiteral("ChatEngineDel2"), {CgEngineParam, DBName()}, QString(), 0, nullptr, this, {2});
}

void TChatEngine::BatchDelDone(IBatchCall &Call)
{
    if (SavedWell(*this, Call))
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

void TChatEngine::OriginsSaved()
{
    if (IsNew() || IsDeleted() || IsSelfChanged())
        return; // the engine's own call decides
    // With two areas saved and one of them failed, something is still pending and the engine stays
    // marked through its child. Once both are through, a mark that came only from the children is
    // cleared.
    if (FOrigins->HasPendingChanges())
        SetChildChanged(nullptr);
    else if (IsChildChanged())
        SetSaved();
}

// ---- TChatEngineList ---------------------------------------------------------------------------------

TChatEngineList::TChatEngineList()
{
    // Names differing only in case can give equal sort texts; both engines must still be kept.
    SetDuplicates(dupAccept);
}

TChatEngineList *TChatEngineList::CreateFromDB(IBatchCallList *Batch)
{
    // The callback holds this pointer, so with a caller's batch the list must live until that
    // batch has run; until then it is empty.
    auto *list = new TChatEngineList;
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(QStringLiteral("TChatEngineList"), QStringLiteral("CreateFromDB"));
        Batch = own.get();
    }
    Batch->AddCall(QStringLiteral("ChatEngineGet2"), {}, QString(), 0,
                   [list](IBatchCall &Call) { list->OnEnginesLoaded(Call); }, nullptr);
    if (own) {
        try {
            own->Execute(bmBatch, true);
        } catch (...) {
            // The caller never receives the list when the batch throws, so it is freed here with
            // whatever was already added.
            FreeAll(list);
            throw;
        }
    }
    return list;
}

void TChatEngineList::OnEnginesLoaded(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    // The positions in cols follow the order of the names below. If the columns cannot be mapped,
    // no engine is added.
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!rows.MapColumns({CgEngineParam, QStringLiteral("comment"), QStringLiteral("max_concurrent_chat"),
                          QStringLiteral("read_linger_time"), QStringLiteral("client_max_read_delay"),
                          QStringLiteral("inactive_method"), QStringLiteral("inactive_timeout1"),
                          QStringLiteral("inactive_timeout2")},
                         cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // The capacity of 0 is only a placeholder that Load overwrites. Load takes the timeouts
        // before the method, but the columns have the method at 5 and the timeouts at 6 and 7.
        auto *engine = new TChatEngine(rows.Str(r, cols[0]), rows.Str(r, cols[1]), 0);
        const auto num = [&](int c) { return int(JSONValueToInt(rows.Cell(r, cols[c]))); };
        engine->Load(num(2), num(3), num(4), num(6), num(7), rows.Str(r, cols[5]));
        // The constructor makes a new engine; without this a row just read would be saved as an
        // add.
        engine->SetSaved();
        Add(engine);
    }
}
