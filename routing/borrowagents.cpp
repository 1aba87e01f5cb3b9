/*
 * Keeps the borrowing settings of an area as text parameters that start with a default and hold it
 * until a load brings a stored value. TBorrowAgentData has the general parameters in one list and
 * a pair of thresholds for each used service; ForEachParam walks both for change checks, a change
 * of area, saving and marking as saved. Getters convert the text, and setters write only a
 * different text. Loading and saving add their calls to the caller's batch or run one of their
 * own; after a load in the caller's batch, running it and marking the object saved are left to the
 * caller.
 */
#include "borrowagents.h"

#include "model/callrows.h"
#include "model/orgarea.h"

namespace {

// Positions in BaGeneralNames, and so in FParams, which the constructor fills in that order. A new
// name has to keep all three in step.
enum { BaMinSec = 0, BaActivated = 1, BaCountPaused = 2 };

const QStringList &BaGeneralNames()
{
    static const QStringList names{QStringLiteral("dialerReturnMinSec"), QStringLiteral("dialerBorrowActivated"),
                                   QStringLiteral("dialerBorrowCountPaused")};
    return names;
}

// Matched to BaGeneralNames by position: dialerBorrowActivated at index 1 starts as "0".
const QStringList &BaGeneralDefaults()
{
    static const QStringList values{QStringLiteral("120"), QStringLiteral("0"), QStringLiteral("1")};
    return values;
}

// What a parameter holds while the server has none.
QString BaDefault(const QString &Name)
{
    const int general = BaGeneralNames().indexOf(Name);
    if (general >= 0)
        return BaGeneralDefaults().at(general);
    // The prefix covers all services: dialerBorrowThresholdcall gives "200",
    // dialerReturnThresholdcall gives "0".
    return Name.startsWith(QLatin1String("dialerBorrowThreshold")) ? QStringLiteral("200") : QStringLiteral("0");
}

// Surrounding blanks are ignored, so " 120 " gives 120; empty text or "abc" gives 0.
int BaInt(const TSystemParam *Param)
{
    bool ok = false;
    const int n = Param->Value().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A parameter of Area with its default until it is read.
TSystemParam *BaAdd(TNamedParamList &List, const QString &Name, TOrgArea *Area)
{
    TSystemParam *p = List.Add(Name, Area);
    p->SetValue(BaDefault(Name));
    // Comes after SetValue, so that new is the state the parameter is left in.
    p->SetNew();
    return p;
}

// Compares texts, not numbers: a stored "0120" differs from 120 and is rewritten. An equal text
// leaves the parameter's state untouched.
bool BaSetText(TSystemParam *Param, const QString &Text)
{
    if (Param->Value() == Text)
        return false;
    Param->SetValue(Text);
    return true;
}

} // namespace

const QStringList &BorrowServices::Suffixes()
{
    static const QStringList suffixes{QStringLiteral("call"), QStringLiteral("callback"), QStringLiteral("campaign"),
                                      QStringLiteral("email"), QStringLiteral("chat")};
    return suffixes;
}

const QStringList &BorrowServices::Names()
{
    static const QStringList names{QStringLiteral("IVR calls"), QStringLiteral("Callback"),
                                   QStringLiteral("Campaign"), QStringLiteral("Email"), QStringLiteral("Chat")};
    return names;
}

// ---- TBorrowThresholds -------------------------------------------------------------------------------

TBorrowThresholds::TBorrowThresholds(const QString &Suffix, TOrgArea *Area, TRQObject *Owner)
{
    SetOwner(Owner);
    SetOwnsObjects(true);
    // The order is fixed: the getters and setters expect the borrow threshold at 0 and the return
    // threshold at 1.
    BaAdd(*this, QStringLiteral("dialerBorrowThreshold") + Suffix, Area);
    BaAdd(*this, QStringLiteral("dialerReturnThreshold") + Suffix, Area);
}

TBorrowThresholds::~TBorrowThresholds()
{
    FreeObjects();
}

int TBorrowThresholds::BorrowThreshold() const
{
    return BaInt(GetItem(0));
}

int TBorrowThresholds::ReturnThreshold() const
{
    return BaInt(GetItem(1));
}

bool TBorrowThresholds::SetBorrowThreshold(int Value)
{
    return BaSetText(GetItem(0), QString::number(Value));
}

bool TBorrowThresholds::SetReturnThreshold(int Value)
{
    return BaSetText(GetItem(1), QString::number(Value));
}

// ---- TBorrowAgentData --------------------------------------------------------------------------------

TBorrowAgentData::TBorrowAgentData(TOrgArea *Area) : TRQObject(QString(), QStringLiteral("dialerBorrow"), Area)
{
    FParams.SetOwner(this);
    FParams.SetOwnsObjects(true);
    for (const QString &name : BaGeneralNames())
        BaAdd(FParams, name, Area);
    // The slot of the unused service stays null, so each loop over FThresholds tests the pointer.
    for (int s = 0; s < BorrowServices::Count; ++s)
        if (BorrowServices::Used(s))
            FThresholds[std::size_t(s)] =
                std::make_unique<TBorrowThresholds>(BorrowServices::Suffixes().at(s), Area, this);
}

TBorrowAgentData::~TBorrowAgentData()
{
    // The thresholds have this object as owner, so they are freed while it is still whole.
    for (auto &t : FThresholds)
        t.reset();
    FParams.FreeObjects();
}

// The order here is also the order of the calls in a save.
template <class F> void TBorrowAgentData::ForEachParam(F Do) const
{
    for (int i = 0; i < FParams.Count(); ++i)
        Do(FParams.GetItem(i));
    for (const auto &t : FThresholds)
        if (t)
            for (int i = 0; i < t->Count(); ++i)
                Do(t->GetItem(i));
}

TBorrowThresholds *TBorrowAgentData::GetThresholds(int Service) const
{
    return Service >= 0 && Service < BorrowServices::Count ? FThresholds[std::size_t(Service)].get() : nullptr;
}

int TBorrowAgentData::ReturnMinSec() const
{
    return BaInt(FParams.GetItem(BaMinSec));
}

void TBorrowAgentData::SetReturnMinSec(int Seconds)
{
    if (BaSetText(FParams.GetItem(BaMinSec), QString::number(Seconds)))
        SetChanged();
}

bool TBorrowAgentData::BorrowActivated() const
{
    // Only the exact text "1" means on; anything else reads as off.
    return FParams.GetItem(BaActivated)->Value() == QLatin1String("1");
}

void TBorrowAgentData::SetBorrowActivated(bool On)
{
    SetFlag(BaActivated, On);
}

bool TBorrowAgentData::CountPaused() const
{
    return FParams.GetItem(BaCountPaused)->Value() == QLatin1String("1");
}

void TBorrowAgentData::SetCountPaused(bool On)
{
    SetFlag(BaCountPaused, On);
}

void TBorrowAgentData::SetFlag(int Index, bool On)
{
    if (BaSetText(FParams.GetItem(Index), On ? QStringLiteral("1") : QStringLiteral("0")))
        SetChanged();
}

bool TBorrowAgentData::HasChanges() const
{
    bool changed = false;
    ForEachParam([&changed](const TSystemParam *p) { changed = changed || !p->IsSaved(); });
    return changed;
}

void TBorrowAgentData::LoadFromDB(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadFromDB"));
    FParams.LoadFromDB(batch.Get());
    for (const auto &t : FThresholds)
        if (t)
            t->LoadFromDB(batch.Get());
    // With every parameter already read there is nothing to ask, and no empty bundle is sent.
    if (batch.Owned() && batch->HasCalls())
        batch.Run();
    if (batch.Owned())
        SetSaved(); // a parameter the server does not have keeps its default
}

void TBorrowAgentData::SetOrgArea(TRQObject *Area)
{
    // The same area again must not throw away unsaved values.
    if (Area == OrgArea())
        return;
    TRQObject::SetOrgArea(Area);
    // Back to defaults before reading: a parameter missing in the new area would otherwise keep
    // the old area's value. Without an area the defaults simply stay.
    ForEachParam([Area](TSystemParam *p) {
        p->SetOrgArea(Area);
        p->SetValue(BaDefault(p->DBName()));
        p->SetNew();
    });
    if (Area)
        LoadFromDB(nullptr);
}

void TBorrowAgentData::BatchSaveToDB(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    if (!batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("BatchSaveToDB"));
        batch = own.get();
    }
    ForEachParam([batch](TSystemParam *p) { p->BatchSaveToDB(batch); });
    // A caller's batch is run by the caller; an own one without calls is dropped.
    if (!own || !own->HasCalls())
        return;
    // Set before Execute, as RaiseFailedCall below raises the failure with this class and method
    // name.
    own->SetFailureRaisedByCaller(true);
    const int code = own->Execute(bmBundle, true);
    RaiseFailedCall(*own, code, ClassName(), QStringLiteral("BatchSaveToDB"), this);
}

void TBorrowAgentData::SetSaved()
{
    TRQObject::SetSaved();
    ForEachParam([](TSystemParam *p) { p->SetSaved(); });
}
