#include "model/tableformat.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/udata.h"

// --- TTableColumn ---

TTableColumn::TTableColumn() : TRQObject(QString(), QStringLiteral("0"))
{
}

int TTableColumn::GetWidth() const
{
    bool ok = false;
    const int n = Value().toInt(&ok);
    return ok ? n : 1;
}

void TTableColumn::SetWidth(int N)
{
    const QString text = QString::number(N);
    if (text == Value())
        return;
    TRQObject::SetValue(text);
    SetChanged();
}

QString TTableColumn::GetDisplayText() const
{
    return FKey ? GuiName() : QLatin1Char('(') + GuiName() + QLatin1Char(')');
}

void TTableColumn::Assign(const TRQObject &Source)
{
    if (const auto *c = dynamic_cast<const TTableColumn *>(&Source)) {
        FVisible = c->FVisible;
        FKey = c->FKey;
        FPosition = c->FPosition;
        FUdataKey = c->FUdataKey;
    }
}

// --- TUdataTabCol ---

TUdataTabCol::TUdataTabCol(TUdata *UdataKey, TTableFormat *Format)
{
    SetNew();
    if (Format) {
        SetOrgArea(Format->OrgArea());
        SetOwner(Format);
        FPosition = Format->HasColumnList() ? Format->GetColumns().Count() + 1 : 0;
    }
    FKey = UdataKey;
    if (UdataKey) {
        FUdataKey = UdataKey->DBName();
        SetGuiName(UdataKey->GuiName());
    }
}

QString TUdataTabCol::GetDisplayText() const
{
    return FKey ? UdataGuiText(FKey) : TTableColumn::GetDisplayText();
}

void TUdataTabCol::BatchAdd(IBatchCallList *Batch)
{
    auto *format = dynamic_cast<TTableFormat *>(Owner());
    Batch->AddCall(QStringLiteral("TableFormatUdataAdd2"),
                   {QStringLiteral("format_id"), format ? format->GetId() : -1, QStringLiteral("udata_key"),
                    FKey ? FKey->DBName() : FUdataKey, QStringLiteral("width"), GetWidth()},
                   QString(), 0, {}, this);
}

// --- TTableFormat ---

TTableFormat::TTableFormat(TRQObject *Campaign, int FormatId, const QString &Name, TUdataList *UdataList)
    : TRQObject(QString(), QString::number(FormatId), Campaign ? Campaign->OrgArea() : nullptr, Name, true),
      FUdataList(UdataList)
{
    SetOwner(Campaign);
}

TTableFormat::~TTableFormat()
{
    FreeColumns();
    delete FColumns;
}

int TTableFormat::GetId() const
{
    bool ok = false;
    const int n = DBName().toInt(&ok);
    return ok ? n : -1;
}

void TTableFormat::SetId(int Id)
{
    SetDBName(QString::number(Id));
}

TRQObjectList &TTableFormat::Columns()
{
    if (!FColumns) {
        FColumns = new TRQObjectList();
        FColumns->SetSorted(false);
        FColumns->SetOwner(this);
    }
    return *FColumns;
}

void TTableFormat::FreeColumns()
{
    if (!FColumns)
        return;
    FColumns->SetOwner(nullptr);
    FColumns->FreeObjects();
    FColumns->SetOwner(this);
}

TRQObjectList &TTableFormat::GetColumns()
{
    if (!FColumns) {
        Columns();
        if (IsStored())
            LoadColumns(nullptr);
    }
    return *FColumns;
}

void TTableFormat::ReloadColumns()
{
    if (IsStored() && !IsNew())
        LoadColumns(nullptr);
}

void TTableFormat::Assign(const TRQObject &Source)
{
    if (const auto *f = dynamic_cast<const TTableFormat *>(&Source)) {
        FUdataList = f->FUdataList;
        if (f->FColumns)
            SetColumns(*f->FColumns);
    }
}

void TTableFormat::SetSaved()
{
    TRQObject::SetSaved();
    if (FColumns) {
        for (TRQObject *c : *FColumns)
            c->SetSaved();
    }
}

// --- TUdataTabFmt ---

void TUdataTabFmt::LoadColumns(IBatchCallList *Batch)
{
    FreeColumns();
    Columns();
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadColumns"));
    batch->AddCall(
        QStringLiteral("TableFormatUdataGet2"), {QStringLiteral("format_id"), GetId()}, QString(), 0,
        [this](IBatchCall &Call) { ReadColumns(Call); }, this);
    batch.Run();
}

void TUdataTabFmt::ReadColumns(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (rows.HasRows()) {
        const int key = rows.Column(QStringLiteral("udata_key"));
        const int desc = rows.Column(QStringLiteral("gui_description"));
        const int width = rows.Column(QStringLiteral("width"));
        TRQObjectList &cols = Columns();
        cols.SetOwner(nullptr);
        for (int r = 0; r < rows.RowCount(); ++r) {
            auto *c = new TUdataTabCol(nullptr, nullptr);
            c->SetOrgArea(OrgArea());
            c->FUdataKey = rows.Str(r, key);
            c->FKey = FUdataList ? FUdataList->FindKey(c->FUdataKey) : nullptr;
            c->FPosition = cols.Count();
            c->SetGuiName(rows.Str(r, desc));
            const QJsonValue w = rows.Cell(r, width);
            c->TRQObject::SetValue(w.isNull() || w.isUndefined() ? QString() : rows.Str(r, width));
            c->SetOwner(this);
            c->SetSaved();
            cols.Add(c);
        }
        cols.SetOwner(this);
    }
    SetSaved();
}

void TUdataTabFmt::AddColumns(IBatchCallList *Batch)
{
    TRQObjectList &cols = Columns();
    cols.SetOwner(nullptr);
    for (int i = cols.Count() - 1; i >= 0; --i) {
        TRQObject *c = cols.GetRQObject(i);
        if (c->IsDeleted()) {
            cols.DeleteIndex(i);
            delete c;
        }
    }
    for (TRQObject *c : cols) {
        c->SetSaved();
        c->SetNew();
    }
    cols.SetOwner(this);
    cols.BatchSaveToDB(Batch);
}

void TUdataTabFmt::SaveColumns(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("TableFormatUdataDel2"), {QStringLiteral("format_id"), GetId()}, QString(),
                   0, {}, this, {2});
    AddColumns(Batch);
}

void TUdataTabFmt::SetColumns(const TRQObjectList &List)
{
    FreeColumns();
    TRQObjectList &cols = Columns();
    for (TRQObject *o : List) {
        if (auto *c = dynamic_cast<TUdataTabCol *>(o))
            cols.Add(TRQObject::CreateCopy(*c, this));
    }
}

void TUdataTabFmt::AddToDB()
{
    const QString campaign = Owner() ? Owner()->DBName() : QString();
    const QString params = QStringLiteral("campaign_name=%1, gui_description=%2").arg(campaign, GuiName());
    TJSONHandle reply;
    int code = 0;
    try {
        code = ModelSession().CallSPOut(
            QStringLiteral("TableFormatAdd2"),
            {QStringLiteral("campaign_name"), campaign, QStringLiteral("gui_description"), GuiName()},
            {{QStringLiteral("format_id"), QStringLiteral("INT")}}, reply);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("AddToDB"),
                                                        QStringLiteral("TableFormatAdd2"), params, this);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("AddToDB"),
                                                 QStringLiteral("TableFormatAdd2"), params, this);
    // The format is stored from here on: a failed column batch leaves it child-changed, so the next save
    // changes it instead of adding a second one.
    SetId(reply.OutParams.value(QStringLiteral("format_id")).toInt(-1));
    TRQObject::SetSaved();
    SetChildChanged(nullptr);
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("AddToDB"));
    AddColumns(batch.get());
    batch->SetFailureRaisedByCaller(true);
    const int result = batch->Execute(bmBundle, true);
    RaiseFailedCall(*batch, result, ClassName(), QStringLiteral("AddToDB"), this);
    SetSaved();
}

void TUdataTabFmt::ChangeInDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("ChangeInDB"));
    if (IsSelfChanged())
        batch->AddCall(QStringLiteral("TableFormatChange2"),
                       {QStringLiteral("format_id"), GetId(), QStringLiteral("gui_description"), GuiName()},
                       QString(), 0, {}, this);
    SaveColumns(batch.get());
    batch->Execute(bmTransaction, true);
    SetSaved();
}

void TUdataTabFmt::DelInDB()
{
    const QString params = QStringLiteral("format_id=%1").arg(GetId());
    TJSONHandle reply;
    int code = 0;
    try {
        code = ModelSession().CallSPOut(QStringLiteral("TableFormatDel2"),
                                        {QStringLiteral("format_id"), GetId()}, {}, reply);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("DelInDB"),
                                                        QStringLiteral("TableFormatDel2"), params, this);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("DelInDB"),
                                                 QStringLiteral("TableFormatDel2"), params, this);
}
