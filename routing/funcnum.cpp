/*
 * Edits, saves and loads an area's telephone numbers through batched server calls. BatchAdd,
 * BatchMod and BatchDel each queue a call whose reply comes back to the matching Done method;
 * there a successful change is logged before the base class completes it, and a failed one returns
 * early. TFuncNumList fills itself the same way, from a reply handler.
 */
#include "funcnum.h"

#include "base/textutils.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/core/phonesyntax.h"

TFuncNum::TFuncNum(const QString &Number, TOrgArea *OrgArea, int Id, bool AsNew)
    : TRQObject(QString::number(Id), Number, OrgArea, Number, AsNew), FId(Id)
{
}

void TFuncNum::SetId(int Id)
{
    // The id is held three times, in the base class, in FId and as the value text, and all are set
    // here so that they agree: id 17 gives the value "17".
    TRQObject::SetId(Id);
    FId = Id;
    TRQObject::SetValue(QString::number(Id));
}

void TFuncNum::SetGuiName(const QString &Number)
{
    // An unchanged number returns before a setter runs. Otherwise key and display name move
    // together.
    if (Number == GuiName())
        return;
    TRQObject::SetDBName(Number);
    TRQObject::SetGuiName(Number);
}

void TFuncNum::SetComment(const QString &Text)
{
    SetStringField(Text, FComment);
}

bool TFuncNum::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TFuncNum::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TFuncNum::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return CheckCanonicalPhoneNumber(Name, Err);
}

void TFuncNum::SaveToDB(bool)
{
    BatchSaveToDB(nullptr);
}

void TFuncNum::BatchAdd(IBatchCallList *Batch)
{
    // The server assigns the id, so it is asked for as an output parameter, and BatchAddDone reads
    // it under the same name.
    Batch->AddCall(QStringLiteral("FunctionNumberAdd"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("function_number"), GuiName(),
                    QStringLiteral("comment"), FComment},
                   QString(), 0, [this](IBatchCall &Call) { BatchAddDone(Call); }, this, {},
                   {TDBParamDef{QStringLiteral("function_number_id"), QStringLiteral("INT")}});
}

void TFuncNum::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // A reply without an id counts as not added: the object is neither logged nor completed by the
    // base class.
    if (!Call.IsOk() || !Call.GetOutParamInt(QStringLiteral("function_number_id"), id))
        return;
    SetId(int(id));
    ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchAddDone(Call);
}

void TFuncNum::BatchMod(IBatchCallList *Batch)
{
    // The id tells the server which number is meant, so the number text itself can be changed by
    // this call.
    Batch->AddCall(QStringLiteral("FunctionNumberChange"),
                   {QStringLiteral("function_number_id"), FId, QStringLiteral("function_number"), GuiName(),
                    QStringLiteral("comment"), FComment},
                   QString(), 0, [this](IBatchCall &Call) { BatchModDone(Call); }, this);
}

void TFuncNum::BatchModDone(IBatchCall &Call)
{
    if (!Call.IsOk())
        return;
    ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchModDone(Call);
}

void TFuncNum::BatchDel(IBatchCallList *Batch)
{
    // A number the server no longer has counts as deleted.
    Batch->AddCall(QStringLiteral("FunctionNumberDel"), {QStringLiteral("function_number_id"), FId}, QString(),
                   0, [this](IBatchCall &Call) { BatchDelDone(Call); }, this, {2});
}

void TFuncNum::BatchDelDone(IBatchCall &Call)
{
    if (!Call.IsOk())
        return;
    ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

// ---- TFuncNumList ---------------------------------------------------------------------------------------

TFuncNumList::TFuncNumList()
{
    SetSorted(false);
}

TFuncNumList::~TFuncNumList()
{
    FreeObjects();
}

void TFuncNumList::LoadFromDB(TOrgArea *OrgArea)
{
    FreeObjects();
    Clear();
    auto batch = NewOwnBatch(QStringLiteral("TFuncNumList"), QStringLiteral("LoadFromDB"));
    batch->AddCall(
        QStringLiteral("FunctionNumberGet"),
        {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()}, QString(), 0,
        [this, OrgArea](IBatchCall &Call) {
            if (!Call.IsOk())
                return;
            const TRowSet rows = TRowSet::FromCall(Call);
            if (!rows.HasRows())
                return;
            const int id = rows.Column(QStringLiteral("function_number_id"));
            const int number = rows.Column(QStringLiteral("function_number"));
            const int comment = rows.Column(QStringLiteral("comment"));
            for (int r = 0; r < rows.RowCount(); ++r) {
                auto *num = new TFuncNum(rows.Str(r, number), OrgArea, int(rows.Int(r, id)), false);
                num->SetComment(rows.Str(r, comment));
                // Comes after SetComment, so that the loaded number ends up saved whatever the
                // setter marked.
                num->SetSaved();
                Add(num);
            }
        },
        OrgArea);
    // The handler adds nothing when the call fails, so the list stays empty; the failure is passed
    // on only after Execute.
    const int code = batch->Execute(bmBatch, true);
    RaiseFailedCall(*batch, code, QStringLiteral("TFuncNumList"), QStringLiteral("LoadFromDB"), OrgArea);
}

TFuncNum *TFuncNumList::FindNumber(const QString &Number, const TRQObject *Except) const
{
    // Compares the text exactly, without normalising: "+46 81" does not match "+4681". The first
    // match wins.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i) != Except && GetItem(i)->GuiName() == Number)
            return GetItem(i);
    return nullptr;
}
