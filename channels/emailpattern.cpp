/*
 * Implements the client-side model of mail patterns and the specifications they refer to, loaded
 * from the application server on demand and written back through its methods. The store fills its
 * lists on first request, specifications before patterns, and a saved specification fetches its
 * own parts when GetParts is first called. Setters change memory and mark objects changed; SaveAll
 * then sends deleted patterns, specifications and the remaining patterns, in that order.
 * Specifications keep back-references to the patterns and specifications that use them, which
 * constructors, setters and destructors keep in step. Writing calls go through PatternInvoke,
 * which turns a refusal into an ERQDatabaseException.
 */
#include "emailpattern.h"

#include "base/errortexts.h"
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

namespace {

const QString PatternModule = QStringLiteral("EmailPatternCommU");

// A method without the active user; a failed call, or a code other than 0 and Tolerated, raises.
// TextsOf names the error texts when they are registered under another name than the method's.
void PatternInvoke(TRQObject *Obj, const QString &Method, const QString &Operation, const QVariantList &Pairs,
                   int Tolerated = 0, const QString &TextsOf = QString())
{
    TAppSrvArgs args;
    // Pairs alternates argument names and values, and only the values at odd positions are sent:
    // {"pattern_key", "abc"} sends just "abc". The order of the pairs therefore matters to the
    // server, while the names serve the error text.
    for (qsizetype i = 1; i < Pairs.size(); i += 2)
        args << Pairs.at(i);
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(Method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        // Other standard exceptions are wrapped, so callers meet one exception type that carries
        // the method, its arguments and the object.
        throw ERQDatabaseException::CreateFromException(e, PatternModule, Operation, Method, ArgsToText(Pairs), Obj);
    }
    // A Tolerated of 0 adds nothing to the success code. Deleting a pattern passes 2, so 0 and 2
    // return here while 1 raises.
    if (code == 0 || (Tolerated != 0 && code == Tolerated))
        return;
    if (!TextsOf.isEmpty())
        throw ERQDatabaseException::CreateWithText(code, ErrorCodeText(TextsOf, code), PatternModule, Operation,
                                                   Method, ArgsToText(Pairs), Obj);
    throw ERQDatabaseException::CreateByCode(code, PatternModule, Operation, Method, ArgsToText(Pairs), Obj);
}

// Called inside catch blocks that rethrow afterwards. A standard exception from the rollback is
// logged and swallowed, so it does not replace the error that led to the rollback.
void RollbackQuietly(const QString &Function)
{
    try {
        ModelSession().RollbackTransaction();
    } catch (const std::exception &e) {
        LogError(PatternModule, Function, QStringLiteral("Rollback failed: %1").arg(GetExceptionMessage(e)));
    }
}

} // namespace

const QString TEmailPatternComm::ChosenCharacter = QStringLiteral("ChosenCharacter");

// ---- Patterns -------------------------------------------------------------------------------------------

TMailPattern::TMailPattern(TEmailPatternComm *Store, const QString &Key, const QString &StartDelimiter,
                           const QString &EndDelimiter, TMailSpec *Spec, TUdata *UdataKey, bool AsNew)
    : TRQObject(QString(), Key, nullptr, Key, AsNew), FStore(Store), FStart(StartDelimiter), FEnd(EndDelimiter),
      FSpec(Spec), FUdataKey(UdataKey)
{
    // The fields were set directly rather than through the setters, so building a pattern from a
    // server row does not mark it changed. Joining both lists here is undone by the destructor.
    if (FStore)
        FStore->FPatterns.Add(this);
    if (FSpec)
        FSpec->AddPatternUser(this);
}

TMailPattern::~TMailPattern()
{
    if (FSpec)
        FSpec->RemovePatternUser(this);
    if (FStore)
        FStore->FPatterns.Remove(this);
}

void TMailPattern::SetStartDelimiter(const QString &Value)
{
    if (Value != FStart) {
        FStart = Value;
        SetChanged();
    }
}

void TMailPattern::SetEndDelimiter(const QString &Value)
{
    if (Value != FEnd) {
        FEnd = Value;
        SetChanged();
    }
}

void TMailPattern::SetSpec(TMailSpec *Value)
{
    if (Value == FSpec)
        return;
    // Leave the old specification's users before joining the new one's: IsInUse answers from these
    // lists, so a stale entry would keep the old specification in use.
    if (FSpec)
        FSpec->RemovePatternUser(this);
    FSpec = Value;
    if (FSpec)
        FSpec->AddPatternUser(this);
    SetChanged();
}

void TMailPattern::SetUdataKey(TUdata *Value)
{
    if (Value != FUdataKey) {
        FUdataKey = Value;
        SetChanged();
    }
}

// Writes under the display name first and removes the old entry second. With DBName "Order" and
// GuiName "Ticket", "Ticket" is set, "Order" is deleted, and DBName becomes "Ticket". Going from
// "order" to "Order" deletes nothing.
void TMailPattern::ChangeInDB()
{
    PatternInvoke(this, QStringLiteral("AEmailSetPattern"), QStringLiteral("ChangeInDB"),
                  {QStringLiteral("pattern_key"), GuiName(), QStringLiteral("begin_separator"), FStart,
                   QStringLiteral("specification"), SafeDBName(FSpec), QStringLiteral("end_separator"), FEnd,
                   QStringLiteral("udata_key"), SafeDBName(FUdataKey)});
    // A new name: the pattern goes under its old name too (a change of case alone is the same pattern).
    if (DBName().compare(GuiName(), Qt::CaseInsensitive) != 0)
        DelInDB();
    // Must come after DelInDB, which identifies the entry to delete by DBName; set earlier, it
    // would delete the pattern just written.
    TRQObject::SetDBName(GuiName());
}

void TMailPattern::DelInDB()
{
    PatternInvoke(this, QStringLiteral("AEmailDelPattern"), QStringLiteral("DelInDB"),
                  {QStringLiteral("pattern_key"), DBName()}, 2);
}

// ---- Specifications -------------------------------------------------------------------------------------

TPartList::TPartList()
{
    // The index is the order of the parts, so sorting would change the specification's meaning.
    // Parts are created with empty names, hence duplicates must be accepted.
    SetSorted(false);
    SetDuplicates(dupAccept);
    SetOwnsObjects(true);
}

TSpecPart *TPartList::GetItem(int Index) const
{
    return static_cast<TSpecPart *>(GetRQObject(Index));
}

TMailSpec::TMailSpec(TEmailPatternComm *Store, const QString &Name, bool IsAnd, bool Predefined, bool AsNew)
    : TRQObject(QString(), Name, nullptr, Name, AsNew), FStore(Store), FAnd(IsAnd), FPredefined(Predefined)
{
    if (FStore)
        FStore->FSpecs.Add(this);
}

// Parts are freed in the body, while FStore and the user lists still exist: ~TSpecPart asks the
// store whether it is closing and may change a user list, even this object's own.
TMailSpec::~TMailSpec()
{
    // The parts leave the users of their sub-specifications as they go.
    FParts.reset();
    if (FStore)
        FStore->FSpecs.Remove(this);
}

void TMailSpec::SetAnd(bool Value)
{
    if (Value != FAnd) {
        FAnd = Value;
        SetChanged();
    }
}

// Either setter writes both names, so a specification, unlike a pattern, holds no old name after a
// rename. FindSpec and the server calls go by DBName.
void TMailSpec::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

void TMailSpec::SetGuiName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

TPartList &TMailSpec::GetParts()
{
    if (FParts)
        return *FParts;
    // Assigned before any row is read, because the TSpecPart constructor calls GetParts again and
    // has to find this list instead of starting a second read.
    FParts = std::make_unique<TPartList>();
    if (!IsSaved())
        return *FParts;
    try {
        ReadProviderRows(QStringLiteral("cdsEmailGetSubSpecsBySpec"), TCdsCaller(PatternModule),
                         QStringLiteral("GetParts"), QString(), {QStringLiteral("specification"), DBName()},
                         [this](IProviderDataSet &Row) {
                             auto *part = new TSpecPart(this, false);
                             const QString sub = FieldStrDef(Row, QStringLiteral("sub_specification"), QString());
                             if (!sub.isEmpty() && FStore)
                                 part->SetSubSpec(FStore->FindSpec(sub));
                             const QString value = FieldStrDef(Row, QStringLiteral("atomic_value"), QString());
                             if (!value.isEmpty())
                                 part->SetValue(value);
                             part->SetMinimum(FieldIntDef(Row, QStringLiteral("repetition_min"), 0));
                             part->SetMaximum(FieldIntDef(Row, QStringLiteral("repetition_max"), 0));
                             part->SetStored(FieldIntDef(Row, QStringLiteral("stored"), 0) == 1);
                         });
    } catch (...) {
        // A partly read list is dropped, so the next call reads afresh rather than taking the
        // fragment for the whole.
        FParts.reset();
        throw;
    }
    // Filling the parts through their setters marked them changed. Resetting the states here keeps
    // a mere read from being written back by the next save.
    FParts->SetAllSaved();
    SetSaved();
    return *FParts;
}

// Clears the parts on the server only; FParts stays untouched, since ChangeInDB adds the parts
// again from it.
void TMailSpec::CleanPartsFromDB()
{
    // The server's method is ADelAllSubSpecsBySpec; its codes have the texts of AEmailDelAllSubSpecsBySpec.
    PatternInvoke(this, QStringLiteral("ADelAllSubSpecsBySpec"), QStringLiteral("CleanPartsFromDB"),
                  {QStringLiteral("specification"), DBName()}, 0, QStringLiteral("AEmailDelAllSubSpecsBySpec"));
}

// Users marked deleted do not count, so a specification becomes free as soon as its users are
// marked, before anything is saved.
bool TMailSpec::IsInUse() const
{
    if (FPredefined)
        return true;
    for (const TMailPattern *p : FPatternUsers)
        if (!p->IsDeleted())
            return true;
    for (const TMailSpec *s : FSpecUsers)
        if (!s->IsDeleted())
            return true;
    return false;
}

// The check against Users both removes duplicates and ends cycles. If A and B contain each other,
// A.CollectUsers adds B, then A through B, and stops at B; the starting specification can thus
// appear in its own result.
void TMailSpec::CollectUsers(QList<TMailSpec *> &Users) const
{
    for (TMailSpec *s : FSpecUsers) {
        if (Users.contains(s))
            continue;
        Users << s;
        s->CollectUsers(Users);
    }
}

void TMailSpec::AddSpecUser(TMailSpec *Spec)
{
    FSpecUsers << Spec; // one entry per part that uses this specification
}

// Removes a single entry, matching the one entry per part. An owner using this specification in
// two parts is still listed after one of them goes.
void TMailSpec::RemoveSpecUser(TMailSpec *Spec)
{
    FSpecUsers.removeOne(Spec);
}

void TMailSpec::AddPatternUser(TMailPattern *Pattern)
{
    if (!FPatternUsers.contains(Pattern))
        FPatternUsers << Pattern;
}

void TMailSpec::RemovePatternUser(TMailPattern *Pattern)
{
    FPatternUsers.removeAll(Pattern);
}

void TMailSpec::ChangeInDB()
{
    ModelSession().BeginTransaction();
    try {
        if (IsNew() || IsSelfChanged())
            PatternInvoke(this, QStringLiteral("AEmailSetSpec"), QStringLiteral("ChangeInDB"),
                          {QStringLiteral("specification"), DBName(), QStringLiteral("logical_op"),
                           FAnd ? QStringLiteral("and") : QStringLiteral("or")});
        // Parts that were never read cannot have been edited, since creating one already calls
        // GetParts, so the server's parts are left alone.
        if (FParts) {
            bool pending = false;
            // A moved part counts as pending even when it is marked saved. If parts with positions
            // 0, 1, 2 now stand as 0, 2, 1, index 1 holds position 2 and the whole list is
            // rewritten.
            for (int i = 0; i < FParts->Count() && !pending; ++i)
                pending = !FParts->GetItem(i)->IsSaved() || FParts->GetItem(i)->Position() != i;
            if (pending) {
                // A specification the server holds has its parts rewritten whole: appending to it would
                // add its saved parts a second time.
                if (!IsNew())
                    CleanPartsFromDB();
                // Index order is essential: AddToDB sends no position, so the sequence of calls is
                // all the server learns about the order.
                for (int i = 0; i < FParts->Count(); ++i)
                    if (!FParts->GetItem(i)->IsDeleted())
                        FParts->GetItem(i)->AddToDB();
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        RollbackQuietly(QStringLiteral("ChangeInDB"));
        throw;
    }
    // Within SaveAll the outer transaction can still roll back. Settling now would free deleted
    // parts and mark the rest saved although the server might keep none of it.
    if (!FStore || !FStore->Saving())
        Settle();
}

void TMailSpec::Settle()
{
    if (FParts) {
        // Runs backwards because each deletion shifts the parts behind it.
        for (int i = FParts->Count() - 1; i >= 0; --i)
            if (FParts->GetItem(i)->IsDeleted())
                FParts->Delete(FParts->GetItem(i));
        // Positions are renumbered to close gaps: with the middle of three parts removed,
        // positions 0 and 2 become 0 and 1, and the next save sees no move.
        for (int i = 0; i < FParts->Count(); ++i) {
            FParts->GetItem(i)->SetSaved();
            FParts->GetItem(i)->SetPosition(i);
        }
    }
    SetSaved();
}

void TMailSpec::DelInDB()
{
    PatternInvoke(this, QStringLiteral("AEmailDelSpec"), QStringLiteral("DelInDB"),
                  {QStringLiteral("specification"), DBName()}, 3);
}

bool TMailSpec::ValidValue(const QString &Value, QString &Err)
{
    return ValidateTextMsg(Value, Err, 1, CodePageDefault, ::ValueChars(), false, 1);
}

// ---- Parts ----------------------------------------------------------------------------------------------

TSpecPart::TSpecPart(TMailSpec *Spec, bool AsNew) : TRQObject(QString(), QString(), nullptr, QString(), AsNew), FSpec(Spec)
{
    // For a saved specification whose parts are unread this loads them first, so a new part lands
    // behind them: with three on the server it gets position 3. It can therefore raise when the
    // read fails.
    TPartList &parts = Spec->GetParts();
    FPosition = parts.Count();
    parts.Add(this);
    SetOwner(Spec);
    if (AsNew)
        Spec->SetChildChanged(this);
}

TSpecPart::~TSpecPart()
{
    // While the store closes, specifications are freed one after another and FSubSpec may already
    // be gone, so it must not be touched.
    if (FSubSpec && !(FSpec->Store() && FSpec->Store()->Closing()))
        FSubSpec->RemoveSpecUser(FSpec);
}

void TSpecPart::SetMinimum(int Value)
{
    if (Value != FMin) {
        FMin = Value;
        SetChanged();
    }
}

void TSpecPart::SetMaximum(int Value)
{
    if (Value != FMax) {
        FMax = Value;
        SetChanged();
    }
}

void TSpecPart::SetStored(bool Value)
{
    if (Value != FStored) {
        FStored = Value;
        SetChanged();
    }
}

void TSpecPart::SetSubSpec(TMailSpec *Value)
{
    if (Value == FSubSpec)
        return;
    // The owner, not the part, is registered as user. FSpec gives up one entry at the old
    // sub-specification and gains one at the new.
    if (FSubSpec)
        FSubSpec->RemoveSpecUser(FSpec);
    FSubSpec = Value;
    if (FSubSpec) {
        FSubSpec->AddSpecUser(FSpec);
        TRQObject::SetValue(QString());
    }
    SetChanged();
}

void TSpecPart::SetValue(const QString &Value)
{
    // Only a non-empty value displaces the sub-specification; setting an empty one leaves it in
    // place. Together with SetSubSpec, which clears the value, this keeps a part from holding
    // both.
    if (!Value.isEmpty() && FSubSpec) {
        FSubSpec->RemoveSpecUser(FSpec);
        FSubSpec = nullptr;
    }
    if (Value != TRQObject::GetValue()) {
        TRQObject::SetValue(Value);
        SetChanged();
    }
}

void TSpecPart::AddToDB()
{
    // The values are sent by position, minimum before maximum, so the pairs must keep this order.
    PatternInvoke(this, QStringLiteral("AEmailAddSubSpec"), QStringLiteral("AddToDB"),
                  {QStringLiteral("specification"), FSpec->DBName(), QStringLiteral("sub_specification"),
                   SafeDBName(FSubSpec), QStringLiteral("atomic_value"), GetValue(), QStringLiteral("repetition_min"),
                   FMin, QStringLiteral("repetition_max"), FMax, QStringLiteral("stored"), FStored ? 1 : 0});
}

// ---- The store ------------------------------------------------------------------------------------------

TEmailPatternComm::TEmailPatternComm()
{
    FSpecs.SetShowMode(smDB);
    FPatterns.SetShowMode(smDB);
    FUnknownKeys.SetShowMode(smDB);
    try {
        FKeys = TUdataSubsetList::CreateFromDB(nullptr, QStringLiteral("emailserver"));
    } catch (const std::exception &e) {
        LogError(PatternModule, QStringLiteral("Create"), GetExceptionMessage(e));
        // An empty list stands in after a failed read, because Keys() and ReadPatterns dereference
        // FKeys unchecked. Non-empty keys of patterns then end up in FUnknownKeys.
        FKeys = new TUdataSubsetList;
    }
}

TEmailPatternComm::~TEmailPatternComm()
{
    // Set before anything is freed, since ~TSpecPart depends on it.
    FClosing = true;
    TRQObjectList::FreeAll(FKeys);
    // Patterns go before specifications because their destructor still reaches into FSpec. Each
    // destructor takes its object out of the list, which is what ends these loops.
    while (FPatterns.Count() > 0)
        delete FPatterns.GetRQObject(FPatterns.Count() - 1);
    while (FSpecs.Count() > 0)
        delete FSpecs.GetRQObject(FSpecs.Count() - 1);
    FUnknownKeys.FreeObjects();
}

TRQObjectList &TEmailPatternComm::GetSpecifications()
{
    if (!FSpecsRead) {
        FSpecsRead = true;
        try {
            ReadSpecifications();
        } catch (...) {
            // Clearing the flag and the partly filled list lets the next call try the read again
            // from the start.
            FSpecsRead = false;
            while (FSpecs.Count() > 0)
                delete FSpecs.GetRQObject(FSpecs.Count() - 1);
            throw;
        }
    }
    return FSpecs;
}

void TEmailPatternComm::ReadSpecifications()
{
    ReadProviderRows(QStringLiteral("cdsEmailGetAllSpecs"), TCdsCaller(PatternModule), QStringLiteral("GetSpecifications"),
                     QString(), {}, [this](IProviderDataSet &Row) {
                         const QString name = FieldStrDef(Row, QStringLiteral("specification"), QString());
                         // This specification stays out of the model, so FindSpec returns null for
                         // its name and a part naming it gets no sub-specification.
                         if (name == ChosenCharacter)
                             return;
                         new TMailSpec(this, name,
                                       FieldStrDef(Row, QStringLiteral("logical_op"), QString()) == QLatin1String("and"),
                                       FieldIntDef(Row, QStringLiteral("predefined"), 0) == 1, false);
                     });
}

TRQObjectList &TEmailPatternComm::GetPatterns()
{
    if (!FPatternsRead) {
        // Read up front, as ReadPatterns resolves names with FindSpec, which would otherwise start
        // this request in the middle of the pattern rows. A failure here leaves FPatternsRead
        // false.
        GetSpecifications();
        FPatternsRead = true;
        try {
            ReadPatterns();
        } catch (...) {
            FPatternsRead = false;
            while (FPatterns.Count() > 0)
                delete FPatterns.GetRQObject(FPatterns.Count() - 1);
            throw;
        }
    }
    return FPatterns;
}

void TEmailPatternComm::ReadPatterns()
{
    ReadProviderRows(QStringLiteral("cdsEmailGetAllPatterns"), TCdsCaller(PatternModule), QStringLiteral("GetPatterns"),
                     QString(), {}, [this](IProviderDataSet &Row) {
                         const QString key = FieldStrDef(Row, QStringLiteral("udata_key"), QString());
                         // Known keys are tried first, then those already met as unknown, and only
                         // then is one created. Two patterns with the same unknown key thus share
                         // one TUdata, which the store frees.
                         auto *udata = static_cast<TUdata *>(FKeys->GetByDBName(key));
                         if (!udata)
                             udata = static_cast<TUdata *>(FUnknownKeys.GetByDBName(key));
                         if (!udata && !key.isEmpty()) {
                             udata = new TUdata(QString(), key, key);
                             FUnknownKeys.Add(udata);
                         }
                         new TMailPattern(this, FieldStrDef(Row, QStringLiteral("pattern_key"), QString()),
                                          FieldStrDef(Row, QStringLiteral("begin_separator"), QString()),
                                          FieldStrDef(Row, QStringLiteral("end_separator"), QString()),
                                          FindSpec(FieldStrDef(Row, QStringLiteral("specification"), QString())),
                                          udata, false);
                     });
}

TMailSpec *TEmailPatternComm::FindSpec(const QString &Name)
{
    if (Name.isEmpty())
        return nullptr;
    // The comparison is exact, including case, and the first match wins. The call may trigger the
    // read of all specifications and raise.
    for (TRQObject *o : GetSpecifications())
        if (o->DBName() == Name)
            return static_cast<TMailSpec *>(o);
    return nullptr;
}

void TEmailPatternComm::GetSelectableSpecs(TRQObjectList &List)
{
    List.Clear();
    List.SetShowMode(smDisplay);
    for (TRQObject *o : GetSpecifications()) {
        auto *s = static_cast<TMailSpec *>(o);
        if (!s->IsNew() && !s->Predefined())
            List.Add(s);
    }
}

void TEmailPatternComm::SaveAll()
{
    QList<TMailPattern *> deleted;
    // Tells TMailSpec::ChangeInDB to leave settling to the end of this method.
    FSaving = true;
    ModelSession().BeginTransaction();
    try {
        if (FPatternsRead) {
            for (int i = FPatterns.Count() - 1; i >= 0; --i) {
                auto *p = static_cast<TMailPattern *>(FPatterns.GetRQObject(i));
                if (p->IsDeleted()) {
                    // Taken out now so that the later loop over FPatterns does not write them; the
                    // separate list allows putting them back after a failure.
                    FPatterns.Remove(p);
                    deleted << p;
                }
            }
            // Deleted patterns go first, so they no longer refer to specifications that are
            // deleted next.
            for (TMailPattern *p : deleted)
                p->DelInDB();
        }
        if (FSpecsRead) {
            // The loop walks a copy and so does not depend on the list while objects are being
            // written.
            QList<TRQObject *> specs;
            for (TRQObject *o : FSpecs)
                specs << o;
            for (TRQObject *o : specs) {
                if (o->IsNew())
                    o->AddToDB();
                else if (o->IsDeleted())
                    o->DelInDB();
                else if (o->IsChanged())
                    o->ChangeInDB();
            }
        }
        // Patterns follow the specifications because they may name one that was only just added.
        if (FPatternsRead) {
            QList<TRQObject *> patterns;
            for (TRQObject *o : FPatterns)
                patterns << o;
            for (TRQObject *o : patterns) {
                if (o->IsNew())
                    o->AddToDB();
                else if (o->IsChanged())
                    o->ChangeInDB();
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        RollbackQuietly(QStringLiteral("SaveAll"));
        FSaving = false;
        // Nothing left the model: the deleted patterns go back, still marked deleted.
        for (TMailPattern *p : deleted)
            FPatterns.Add(p);
        throw;
    }
    FSaving = false;
    // Must precede the freeing of specifications below, as ~TMailPattern still removes itself from
    // its specification's users.
    for (TMailPattern *p : deleted) {
        p->FStore = nullptr; // already out of the list
        delete p;
    }
    for (TRQObject *o : FPatterns)
        o->SetSaved();
    // Backwards, since ~TMailSpec removes the object from FSpecs and shifts those behind it.
    for (int i = FSpecs.Count() - 1; i >= 0; --i) {
        auto *s = static_cast<TMailSpec *>(FSpecs.GetRQObject(i));
        if (s->IsDeleted())
            delete s;
    }
    for (TRQObject *o : FSpecs)
        static_cast<TMailSpec *>(o)->Settle();
}
