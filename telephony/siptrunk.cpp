/*
 * Checks the values of SIP headers, and loads SIP trunks and writes them back through stored
 * procedures. A trunk's options and billing numbers have no calls of their own: they travel inside
 * the trunk's row as texts joined by "~", an option taking three pieces for key, kind and value.
 * The list requests IVR pools and call parameters along with the trunks, since ReadRows turns the
 * ids in each row into pointers to those objects. Options and billing numbers have the trunk as
 * owner, so both saving and destroying a trunk must deal with them too.
 */
#include "siptrunk.h"

#include "connection/vqconnection.h"
#include "flows/callparam.h"
#include "flows/ivrpool.h"
#include "flows/stringtree.h"
#include "model/callrows.h"
#include "shell/core/phonesyntax.h"

#include "base/textutils.h"

namespace {

const QString TrunkId = QStringLiteral("TrunkId");

// The position is the option key, so the order must match the sok constants. Position 0 belongs to
// the free key, whose text is kept in the option itself.
const QStringList KeyTexts = {QString(), QStringLiteral("sipheader_from_nr"), QStringLiteral("sipheader_pai_nr"),
                              QStringLiteral("sipheader_diversion_nr"), QStringLiteral("sipheader_rpid_nr")};
// The first text marks a plain value. ParseOptions takes any other text as a reference to a call
// parameter.
const QStringList KindTexts = {QStringLiteral("string"), QStringLiteral("cp_reference")};
const QStringList HeaderKeywords = {QStringLiteral("anonymous"),     QStringLiteral("$incoming_from"),
                                    QStringLiteral("$incoming_to"),  QStringLiteral("$incoming_div"),
                                    QStringLiteral("$incoming_pai"), QStringLiteral("$incoming_rpid")};

// The keywords' character tree, built when the program loads and freed when it ends.
std::unique_ptr<TStringTree> BuildKeywordTree()
{
    auto tree = std::make_unique<TStringTree>();
    for (int i = 0; i < HeaderKeywords.size(); ++i)
        tree->Add(HeaderKeywords[i], i);
    return tree;
}
// Must stay below HeaderKeywords: objects at this level are initialised in the order they stand in
// the file, and the tree is built from that list.
const std::unique_ptr<TStringTree> KeywordTree = BuildKeywordTree();

// The result is always false, so a check can fill the error and leave in one return statement.
bool Fail(TSyntaxErrorInfo &Err, const QString &Msg, int Index, int Count)
{
    Err.Msg = Msg;
    Err.Index = Index;
    Err.Count = Count;
    return false;
}

// "\n(Expected "keyword")" when only one keyword goes on from the node.
QString ExpectedLine(TStringTree *Node)
{
    TStringTree *leaf = nullptr;
    // No hint at a node without a parent, or where several keywords still fit. After "$incoming_p"
    // it names "$incoming_pai"; after "$incoming_" four keywords are possible, so the text stays
    // empty.
    if (!Node || !Node->Parent() || !Node->SingleLeaf(leaf))
        return QString();
    return QStringLiteral("\n(Expected \"%1\")").arg(TStringTree::GetText(leaf));
}

} // namespace

QString SipOptionKeyText(int Key)
{
    // A key outside the table gives an empty text instead of an access past its end.
    return Key > 0 && Key < KeyTexts.size() ? KeyTexts[Key] : QString();
}

int SipOptionKeyOf(const QString &Text)
{
    // Case is ignored. A text that matches none of the four known keys, an empty one included,
    // counts as a free key.
    for (int k = sokFrom; k <= sokRpid; ++k)
        if (Text.compare(KeyTexts[k], Qt::CaseInsensitive) == 0)
            return k;
    return sokFree;
}

QString SipOptionKindText(int Kind)
{
    return Kind == sokCpReference ? KindTexts[1] : KindTexts[0];
}

const QStringList &SipHeaderValueSuggestions()
{
    return HeaderKeywords;
}

bool CheckHeaderValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    Err = TSyntaxErrorInfo();
    if (Value.isEmpty())
        return Fail(Err, QStringLiteral("Invalid value"), 0, 0);
    // A first digit from 1 to 9 selects the telephone number syntax. A leading 0 does not, and as
    // no keyword starts with it, such a value is refused below.
    if (Value[0] >= u'1' && Value[0] <= u'9')
        return CheckInternationalNumber(Value, Err);
    int position = 0;
    TStringTree *node = KeywordTree->Find(Value, position);
    // The position counts from 1 and lies past the end when every character was matched. A node
    // without children then means a complete keyword: "anonymous" passes, while "anon" is
    // incomplete.
    if (position > Value.size()) {
        if (node->Count() == 0)
            return true;
        return Fail(Err, QStringLiteral("Incomplete value") + ExpectedLine(node), position, 0);
    }
    // The keyword was complete but more characters follow. For "anonymous1" the position is 10, so
    // the message allows 9 characters.
    if (node->Count() == 0)
        return Fail(Err,
                    QStringLiteral("Value is too long; it can be no more than %1 characters.").arg(position - 1),
                    position, 1);
    return Fail(Err,
                QStringLiteral("Character \"%1\" at position %2 is not allowed.").arg(Value[position - 1]).arg(position) +
                    ExpectedLine(node),
                position, 1);
}

// --- TSipTrunkOption ---

TSipTrunkOption::TSipTrunkOption(TSipTrunk *Trunk, const QString &Text, int Key)
    : TRQObject(Text, QString(), nullptr, Text, true), FKey(Key)
{
    SetOwner(Trunk);
}

TSipTrunkOption *TSipTrunkOption::CreateForParameter(TSipTrunk *Trunk, TCallParameter *Param, int Key)
{
    // Without a parameter the option is still a reference, with empty text; ParseOptions then adds
    // the id it could not resolve.
    auto *o = new TSipTrunkOption(Trunk, Param ? Param->Value() : QString(), Key);
    o->FKind = sokCpReference;
    o->FCallParameter = Param;
    if (Param)
        o->SetGuiName(Param->GuiName());
    return o;
}

void TSipTrunkOption::SetKey(int Value)
{
    if (Value != FKey) {
        FKey = Value;
        SetChanged();
    }
}

void TSipTrunkOption::SetKind(int Value)
{
    if (Value != FKind) {
        FKind = Value;
        SetChanged();
    }
}

void TSipTrunkOption::SetCallParameter(TCallParameter *Value)
{
    if (Value == FCallParameter)
        return;
    FCallParameter = Value;
    // The chosen parameter, or the choice of none, replaces an id that could not be resolved;
    // otherwise that old id would still be written when no parameter is set.
    FUnknownId = 0;
    if (Value) {
        SetValue(Value->Value());
        SetGuiName(Value->GuiName());
    }
    SetChanged();
}

QString TSipTrunkOption::GetValue() const
{
    // For display: the parameter's visible name, or the bare id where the parameter was not found.
    // DBItemString differs in using the database name.
    if (FKind == sokCpReference)
        return FCallParameter ? FCallParameter->GuiName() : (FUnknownId ? QString::number(FUnknownId) : QString());
    return TRQObject::GetValue();
}

QString TSipTrunkOption::DBItemString() const
{
    QString value;
    if (FKind == sokCpReference)
        value = FCallParameter ? FCallParameter->DBName() : (FUnknownId ? QString::number(FUnknownId) : QString());
    else
        value = TRQObject::GetValue();
    // One triple, for example "sipheader_from_nr~string~anonymous". ParseOptions reads the same
    // order of pieces.
    return KeyText() + u'~' + SipOptionKindText(FKind) + u'~' + value;
}

// --- TSipTrunkOptions ---

TSipTrunkOptions::TSipTrunkOptions(TSipTrunk *Trunk)
{
    // Unsorted, so that the options keep the order in which they were read or added, which is also
    // the order Text writes.
    SetSorted(false);
    SetOwnsObjects(true);
    SetOwner(Trunk);
}

QString TSipTrunkOptions::Text() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->IsDeleted())
            parts << GetItem(i)->DBItemString();
    return parts.join(u'~');
}

void ParseOptions(TSipTrunk *Trunk, const QString &Text, TCallParamList *All)
{
    if (Text.isEmpty())
        return;
    const QStringList pieces = Text.split(u'~');
    // A last triple that is not complete is ignored: 7 pieces give the options at 0 and 3, and the
    // seventh piece is dropped.
    for (int i = 0; i + 2 < pieces.size(); i += 3) {
        const int key = SipOptionKeyOf(pieces[i]);
        TSipTrunkOption *o;
        if (pieces[i + 1] == KindTexts[0]) {
            o = new TSipTrunkOption(Trunk, pieces[i + 2], key);
        } else {
            TCallParameter *param = nullptr;
            // Stops at the first match. Without a parameter list every reference stays unresolved
            // and keeps its id.
            for (int p = 0; All && p < All->Count() && !param; ++p)
                if (All->GetItem(p)->DBName() == pieces[i + 2])
                    param = All->GetItem(p);
            o = TSipTrunkOption::CreateForParameter(Trunk, param, key);
            if (!param)
                o->FUnknownId = pieces[i + 2].toInt();
        }
        // The key text is kept as read, since the free key alone could not restore it.
        if (key == sokFree)
            o->FFreeKeyName = pieces[i];
        // Marks what was just read as known to the server, so that it does not count as an edit.
        o->SetSaved();
        Trunk->Options()->Add(o);
    }
}

// --- TSipTrunk ---

TSipTrunk::TSipTrunk(int Id, const QString &Name)
    : TXKQObject(QString(), QString::number(Id), Name), FBillingNumbers(std::make_unique<TRQObjectList>()),
      FOptions(std::make_unique<TSipTrunkOptions>(this))
{
    SetId(Id);
    FBillingNumbers->SetSorted(false);
    FBillingNumbers->SetOwnsObjects(true);
    FBillingNumbers->SetOwner(this);
    // Id 0 stands for a trunk the server does not have yet; the real id arrives in BatchAddDone.
    if (Id == 0)
        SetNew();
}

TSipTrunk::~TSipTrunk()
{
    // The lists are members and are destroyed after this body. Cutting the owner links first, for
    // the lists and for each item, keeps them from reaching a trunk that is already partly
    // destroyed.
    FOptions->SetOwner(nullptr);
    FBillingNumbers->SetOwner(nullptr);
    for (int i = 0; i < FOptions->Count(); ++i)
        FOptions->GetItem(i)->SetOwner(nullptr);
    for (int i = 0; i < FBillingNumbers->Count(); ++i)
        FBillingNumbers->GetRQObject(i)->SetOwner(nullptr);
}

QString TSipTrunk::BillingNumbersText() const
{
    QStringList parts;
    for (int i = 0; i < FBillingNumbers->Count(); ++i)
        if (!FBillingNumbers->GetRQObject(i)->IsDeleted())
            parts << FBillingNumbers->GetRQObject(i)->DBName();
    return parts.join(u'~');
}

TRQObject *TSipTrunk::AddBillingNumber(const QString &Number)
{
    // An empty number adds nothing and gives null. Otherwise the list owns the returned object,
    // and the syntax of the number is not checked here.
    if (Number.isEmpty())
        return nullptr;
    auto *n = new TRQObject(Number, Number, nullptr, Number, true);
    n->SetOwner(this);
    FBillingNumbers->Add(n);
    // Needed because the numbers are saved as part of the trunk; ReadBillingNumbers marks its
    // items saved instead.
    SetChildChanged(n);
    return n;
}

void TSipTrunk::ReadBillingNumbers(const QString &Text)
{
    // Splitting an empty text gives one empty piece, which would become a billing number without
    // digits.
    if (Text.isEmpty())
        return;
    for (const QString &piece : Text.split(u'~')) {
        auto *n = new TRQObject(piece, piece, nullptr, piece);
        n->SetOwner(this);
        n->SetSaved();
        FBillingNumbers->Add(n);
    }
}

void TSipTrunk::SetTrunkType(int Value)
{
    if (Value != FTrunkType) {
        FTrunkType = Value;
        SetChanged();
    }
}

void TSipTrunk::SetBool(bool Value, bool &Field)
{
    // Field must be a flag of this same trunk, as it is this trunk that gets marked changed.
    if (Value != Field) {
        Field = Value;
        SetChanged();
    }
}

QVariantList TSipTrunk::WriteParams() const
{
    // Shared by insert and update. Call parameters and the pool go as ids, and both child lists
    // are sent whole each time, so deleted entries vanish by their absence. A type other than
    // operator is written as "pbx", matching how ReadRows reads it.
    return {QStringLiteral("TrunkName"), GuiName(),
            QStringLiteral("Description"), FDescription,
            QStringLiteral("TrunkType"), FTrunkType == sttOperator ? QStringLiteral("operator") : QStringLiteral("pbx"),
            QStringLiteral("UseAsDefault"), FUseAsDefault ? 1 : 0,
            QStringLiteral("VerifyBillingNo"), FVerifyBillingNo ? 1 : 0,
            QStringLiteral("SipUriPrefix"), FSipUriPrefix,
            QStringLiteral("SipFromCp"), GetIdOrZero(FFromCp),
            QStringLiteral("SipPaiCp"), GetIdOrZero(FPaiCp),
            QStringLiteral("SipDiversionCp"), GetIdOrZero(FDiversionCp),
            QStringLiteral("SipRemotePartyCp"), GetIdOrZero(FRemotePartyCp),
            QStringLiteral("IvrPoolId"), GetIdOrZero(FIvrPool),
            QStringLiteral("TrunkOptions"), FOptions->Text(),
            QStringLiteral("TrunkBillingNumbers"), BillingNumbersText()};
}

void TSipTrunk::BatchAdd(IBatchCallList *Batch)
{
    // Unlike a server, a trunk has no batch of its own to fall back on, so Batch must not be null
    // in the three write methods.
    Batch->AddCall(QStringLiteral("RQInsSipTrunks_2"), WriteParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{TrunkId, QStringLiteral("INT")}});
}

void TSipTrunk::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // Without a returned id the trunk keeps the one it had; the base class is called whatever the
    // outcome.
    if (Call.Succeeded() && Call.GetOutParamInt(TrunkId, id))
        SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TSipTrunk::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdSipTrunks_2"), QVariantList{TrunkId, Id()} + WriteParams(), QString(), 0,
                   nullptr, this, {}, {DBParam::FaultMessage});
}

void TSipTrunk::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelSipTrunks_2"), {TrunkId, Id()}, QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

QString TSipTrunk::GetCategory() const
{
    return QStringLiteral("SIP trunk");
}

// What the server now holds: deleted options and numbers go, the others are saved; then the trunk.
void TSipTrunk::SetSaved()
{
    // The cast gives both pointers one type, which the braced list needs.
    for (TRQObjectList *list : {static_cast<TRQObjectList *>(FOptions.get()), FBillingNumbers.get()}) {
        // Runs backwards because deleting an entry shifts those after it; going forwards would
        // skip the next one.
        for (int i = list->Count() - 1; i >= 0; --i) {
            TRQObject *o = list->GetRQObject(i);
            if (o->IsDeleted()) {
                list->DeleteIndex(i);
            } else if (!o->IsSaved()) {
                o->SetSaved();
            }
        }
    }
    TXKQObject::SetSaved();
}

// --- TSipTrunkList ---

TSipTrunkList::TSipTrunkList(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TSipTrunkList"), QStringLiteral("Create"));
    SetSorted(false);
    // Pools and call parameters are queued ahead of the trunks, because ReadRows looks up both
    // while it handles the trunk reply.
    FIvrPools = std::make_unique<TIvrPoolList>(batch.Get());
    FCallParams = std::make_unique<TCallParamStore>();
    FCallParams->LoadFromDB(batch.Get());
    // Id 0 asks for all trunks. The callback uses this list, which must therefore live until the
    // batch has run.
    batch->AddCall(QStringLiteral("RQGetSipTrunks_2"), {TrunkId, 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Defined here, where the pool list and the parameter store are complete types, as the smart
// pointers need to delete them.
TSipTrunkList::~TSipTrunkList() = default;

TCallParamList *TSipTrunkList::AllCallParams() const
{
    return FCallParams->GetAll();
}

void TSipTrunkList::CollectHeaderParams()
{
    // Cleared first, so that a repeated read does not list a parameter twice.
    FHeaderParams.clear();
    TCallParamList *all = AllCallParams();
    // Goes from last to first, so the result is in reverse order: phone parameters P1 and P2 come
    // out as P2, P1. Without a parameter list the loop does not run.
    for (int i = all ? all->Count() - 1 : -1; i >= 0; --i)
        if (all->GetItem(i)->DataType() == cpdPhone)
            FHeaderParams << all->GetItem(i);
}

void TSipTrunkList::ReadRows(IBatchCall &Call)
{
    // Collected also when the server has no trunk yet, so that a first trunk can take header parameters.
    CollectHeaderParams();
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() || rows.RowCount() == 0 ||
        !rows.MapColumns({QStringLiteral("trunk_id"), QStringLiteral("trunk_name"), QStringLiteral("trunk_type"),
                          QStringLiteral("use_as_default"), QStringLiteral("description"),
                          QStringLiteral("verify_billing_no"), QStringLiteral("sip_uri_prefix"),
                          QStringLiteral("sip_from_cp"), QStringLiteral("sip_pai_cp"),
                          QStringLiteral("sip_diversion_cp"), QStringLiteral("sip_remote_party_cp"),
                          QStringLiteral("ivr_pool_id"), QStringLiteral("trunk_options"),
                          QStringLiteral("trunk_billing_numbers")},
                         c))
        return;
    // Searches the phone parameters alone. An id not found there gives null, and the trunk then
    // has no parameter for that header.
    auto header = [this](qint64 Id) -> TCallParameter * {
        for (TCallParameter *p : FHeaderParams)
            if (p->Id() == Id)
                return p;
        return nullptr;
    };
    // Options, unlike the four header fields, may refer to a parameter of any data type, so they
    // get the full list.
    TCallParamList *all = AllCallParams();
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *t = new TSipTrunk(int(rows.Int(r, c[0])), rows.Str(r, c[1]));
        t->FTrunkType = rows.Str(r, c[2]) == QLatin1String("operator") ? sttOperator : sttPbx;
        t->FUseAsDefault = JSONValueToBool(rows.Cell(r, c[3]));
        t->FDescription = rows.Str(r, c[4]);
        t->FVerifyBillingNo = JSONValueToBool(rows.Cell(r, c[5]));
        t->FSipUriPrefix = rows.Str(r, c[6]);
        t->FFromCp = header(rows.Int(r, c[7]));
        t->FPaiCp = header(rows.Int(r, c[8]));
        t->FDiversionCp = header(rows.Int(r, c[9]));
        t->FRemotePartyCp = header(rows.Int(r, c[10]));
        const qint64 pool = rows.Int(r, c[11]);
        t->FIvrPool = pool ? FIvrPools->FindPool(int(pool)) : nullptr;
        ParseOptions(t, rows.Str(r, c[12]), all);
        t->ReadBillingNumbers(rows.Str(r, c[13]));
        // Comes after the children are read, as it settles the trunk and its two lists together; a
        // trunk read with id 0 would otherwise still count as new.
        t->SetSaved();
        Add(t);
    }
    // Sorted once after all rows are in, by name without regard to case; automatic sorting was
    // turned off in the constructor.
    CustomSort([](const TRQObject *A, const TRQObject *B) {
        return A->GuiName().compare(B->GuiName(), Qt::CaseInsensitive) < 0;
    });
}
