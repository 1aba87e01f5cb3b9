#include "querydataform.h"

#include "querycallform.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "flows/dialogflow.h"
#include "flows/querydata.h"
#include "model/modelsession.h"
#include "shell/kit/gridframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TQueryDataForm::TQueryDataForm(TDialogFlowList *FlowList, QWidget *Owner) : TStandardForm(Owner), FFlowList(FlowList)
{
    setObjectName(QStringLiteral("QueryDataForm"));
    setWindowTitle(QStringLiteral("Query data"));
    TModelSession &session = ModelSession();
    FTablesReadOnly = session.AccessLevel(QStringLiteral("queryTable")) < alOwn;
    FDataReadOnly = session.AccessLevel(QStringLiteral("dialogueFlow")) < alModify;

    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    sptTables = new QSplitter(Qt::Horizontal, pnlMain);
    sptTables->setObjectName(QStringLiteral("sptTables"));
    layout->addWidget(sptTables, 1);
    rqgTables = new TRQGridFrame(sptTables);
    rqgTables->setObjectName(QStringLiteral("rqgTables"));
    auto *dataPane = new QWidget(sptTables);
    auto *dataLayout = new QVBoxLayout(dataPane);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    lblNoLabels = new QLabel(QStringLiteral("The table has no labels. Give it input or output labels to enter its data."), dataPane);
    lblNoLabels->setObjectName(QStringLiteral("lblNoLabels"));
    lblNoLabels->setWordWrap(true);
    lblNoLabels->setAlignment(Qt::AlignCenter);
    rqgData = new TRQGridFrame(dataPane);
    rqgData->setObjectName(QStringLiteral("rqgData"));
    dataLayout->addWidget(lblNoLabels);
    dataLayout->addWidget(rqgData, 1);
    sptTables->setStretchFactor(0, 2);
    sptTables->setStretchFactor(1, 3);
    edtTableText = new QLineEdit(this);
    edtTableText->setObjectName(QStringLiteral("edtTableText"));
    edtTableText->hide();
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    auto *buttons = new QHBoxLayout;
    btnProcedures = new QPushButton(QStringLiteral("&Procedures"), pnlMain);
    btnProcedures->setObjectName(QStringLiteral("btnProcedures"));
    connect(btnProcedures, &QPushButton::clicked, this, [this] {
        // The calls of the receiver this data belongs to, "Local query data".
        TfrmQueryCall calls(FFlowList, this);
        calls.Execute(QueryDataReceiver);
    });
    buttons->addWidget(btnProcedures);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    TRQGridFrame *t = rqgTables;
    t->SetColCount(2);
    t->SetCaptions({QStringLiteral("Name"), QStringLiteral("Description")});
    t->SetElastic(tcDescription, 1);
    t->SetControl(tcName, edtTableText);
    t->SetControl(tcDescription, edtTableText);
    t->SetEmptyEnding(!FTablesReadOnly);
    t->SetButtonsMode(FTablesReadOnly ? gbmNone : gbmOpen);
    t->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        auto *table = dynamic_cast<TQueryDataTable *>(Sender->RQObjects(ARow));
        CanEdit = !FTablesReadOnly && (table ? !table->IsDeleted() : ACol == tcName);
    });
    t->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal, TValueState) {
        TableEditLeft(ACol, ARow, NewVal);
    };
    t->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TableCellError(ACol, ARow).isEmpty() ? vsNormal : vsInvalid;
    };
    t->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) { Info.HintStr = TableCellError(ACol, ARow); };
    t->SetOnAdd([this](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = aaNone;
        if (FTablesReadOnly)
            return;
        if (Query) {
            Action = aaAdd;
            return;
        }
        Sender->Edit(tcName, Sender->RowCount() - 1);
    });
    t->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        int action = daNone;
        DeleteTable(ARow, Query, action);
        Action = TDelAction(action);
    });
    t->OnSelChanged = [this](TRQGridFrame *) { FillData(); };

    TRQGridFrame *d = rqgData;
    d->SetEmptyEnding(!FDataReadOnly);
    d->SetButtonsMode(FDataReadOnly ? gbmNone : gbmClosed);
    d->SetOnEditQuery([this](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
        auto *row = dynamic_cast<TQueryData *>(Sender->RQObjects(ARow));
        TQueryDataTable *table = CurrentTable();
        CanEdit = !FDataReadOnly && table && !table->IsDeleted() && (!row || !row->IsDeleted());
    });
    d->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal, TValueState) {
        DataEditLeft(ACol, ARow, NewVal);
    };
    d->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = DataCellError(ACol, ARow).isEmpty() ? vsNormal : vsInvalid;
    };
    d->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) { Info.HintStr = DataCellError(ACol, ARow); };
    d->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *row = dynamic_cast<TQueryData *>(Sender->RQObjects(ARow));
        Action = daNone;
        if (!row || FDataReadOnly)
            return;
        if (!row->IsNew()) {
            Action = daMark;
            return;
        }
        Action = daFree;
        if (!Query)
            FFlowList->GetQueryData().ExtractByIndex(FFlowList->GetQueryData().IndexOfObject(row));
    });
    resize(900, 520);

    try {
        FFlowList->GetQueryData(); // the tables first, then their rows
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    FillTables();
}

TQueryDataForm::~TQueryDataForm() = default;

bool TQueryDataForm::Execute(TDialogFlowList *FlowList, QWidget *Owner)
{
    TQueryDataForm form(FlowList, Owner);
    return form.exec() == QDialog::Accepted;
}

TQueryDataTable *TQueryDataForm::CurrentTable() const
{
    return dynamic_cast<TQueryDataTable *>(rqgTables->RQObject());
}

void TQueryDataForm::FillTables()
{
    rqgTables->BeginUpdate();
    rqgTables->Clear();
    if (FFlowList->HasQueryDataTables()) {
        TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
        for (int i = 0; i < tables.Count(); ++i) {
            TQueryDataTable *table = tables.GetItem(i);
            const int row = rqgTables->AddRow(table);
            rqgTables->SetCells(tcName, row, table->GuiName());
            rqgTables->SetCells(tcDescription, row, table->Description());
        }
    }
    rqgTables->EndUpdate(true);
    FillData();
}

bool TQueryDataForm::DataColumn(int Col, int &Direction, int &Position) const
{
    if (Col >= 0 && Col < FInPositions.size()) {
        Direction = 1;
        Position = FInPositions.at(Col);
        return true;
    }
    if (Col >= FInPositions.size() && Col < FInPositions.size() + FOutPositions.size()) {
        Direction = 2;
        Position = FOutPositions.at(Col - FInPositions.size());
        return true;
    }
    return false;
}

void TQueryDataForm::FillData()
{
    TQueryDataTable *table = CurrentTable();
    FInPositions.clear();
    FOutPositions.clear();
    QStringList captions;
    const QStringList in = table ? table->GetHeader(1) : QStringList();
    const QStringList out = table ? table->GetHeader(2) : QStringList();
    for (int i = 0; i < in.size(); ++i)
        if (!in.at(i).isEmpty()) {
            FInPositions << i + 1;
            captions << in.at(i);
        }
    for (int i = 0; i < out.size(); ++i)
        if (!out.at(i).isEmpty()) {
            FOutPositions << i + 1;
            captions << out.at(i);
        }
    const bool labelled = !captions.isEmpty();
    lblNoLabels->setVisible(table && !labelled);
    rqgData->setVisible(!table || labelled);
    rqgData->BeginUpdate();
    rqgData->Clear();
    rqgData->SetColCount(std::max<int>(1, int(captions.size())));
    rqgData->SetCaptions(labelled ? captions : QStringList({QString()}));
    rqgData->ClearSuperCaptions();
    if (!FInPositions.isEmpty())
        rqgData->AddSuperCaption(QStringLiteral("Input data"), 0, int(FInPositions.size()));
    if (!FOutPositions.isEmpty())
        rqgData->AddSuperCaption(QStringLiteral("Output data"), int(FInPositions.size()), int(FOutPositions.size()));
    for (int c = 0; c < rqgData->ColCount(); ++c)
        rqgData->SetControl(c, edtValue);
    if (table && labelled)
        for (TQueryData *data : table->Rows()) {
            QStringList texts;
            texts.reserve(captions.size());
            for (int c = 0; c < captions.size(); ++c) {
                int direction = 0, position = 0;
                DataColumn(c, direction, position);
                texts.append(data->Get(direction, position));
            }
            rqgData->AddRow(data, texts);
        }
    rqgData->EndUpdate(true);
}

QString TQueryDataForm::TableCellError(int Col, int Row) const
{
    auto *table = dynamic_cast<TQueryDataTable *>(rqgTables->RQObjects(Row));
    if (!table || table->IsDeleted() || Col != tcName)
        return QString();
    QString error;
    if (!table->CheckGuiName(table->GuiName(), error))
        return error;
    if (FFlowList->HasQueryDataTables()) {
        TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
        for (int i = 0; i < tables.Count(); ++i) {
            TQueryDataTable *other = tables.GetItem(i);
            if (other != table && !other->IsDeleted() && other->GuiName().compare(table->GuiName(), Qt::CaseInsensitive) == 0)
                return QStringLiteral("ID %1 already exists!").arg(table->GuiName());
        }
    }
    return QString();
}

QString TQueryDataForm::DataCellError(int Col, int Row) const
{
    auto *data = dynamic_cast<TQueryData *>(rqgData->RQObjects(Row));
    int direction = 0, position = 0;
    if (!data || data->IsDeleted() || !DataColumn(Col, direction, position))
        return QString();
    QString error;
    return data->CheckValue(data->Get(direction, position), error) ? QString() : error;
}

void TQueryDataForm::TableEditLeft(int Col, int Row, const QString &NewVal)
{
    auto *table = dynamic_cast<TQueryDataTable *>(rqgTables->RQObjects(Row));
    if (!table) {
        if (Col != tcName || NewVal.trimmed().isEmpty())
            return;
        table = new TQueryDataTable(&FFlowList->GetQueryDataTables());
        FFlowList->GetQueryDataTables().Add(table);
        table->SetNew();
        rqgTables->SetRQObjects(Row, table);
    }
    if (Col == tcName)
        table->SetGuiName(NewVal.trimmed());
    else
        table->SetDescription(NewVal);
    table->SetChanged();
    FillData();
}

void TQueryDataForm::DataEditLeft(int Col, int Row, const QString &NewVal)
{
    TQueryDataTable *table = CurrentTable();
    int direction = 0, position = 0;
    if (!table || !DataColumn(Col, direction, position))
        return;
    auto *data = dynamic_cast<TQueryData *>(rqgData->RQObjects(Row));
    if (!data) {
        if (NewVal.isEmpty())
            return;
        data = new TQueryData(table); // joins the table's rows and the row catalogue
        data->SetNew();
        rqgData->SetRQObjects(Row, data);
    }
    data->Put(direction, position, NewVal);
    bool empty = true;
    for (int c = 0; c < rqgData->ColCount() && empty; ++c)
        empty = rqgData->Cells(c, Row).isEmpty();
    if (!empty)
        return;
    // A row left without any value: a new one goes away, a stored one is marked deleted.
    if (data->IsNew()) {
        rqgData->DelRow(Row);
        TQueryDataList &rows = FFlowList->GetQueryData();
        delete rows.ExtractByIndex(rows.IndexOfObject(data));
    } else {
        data->SetDeleted();
        rqgData->InvalidateRow(Row);
    }
}

void TQueryDataForm::DeleteTable(int Row, bool Query, int &Action)
{
    auto *table = dynamic_cast<TQueryDataTable *>(rqgTables->RQObjects(Row));
    Action = daNone;
    if (!table || FTablesReadOnly || table->IsDeleted())
        return;
    if (table->IsNew()) {
        Action = daFree;
        if (!Query && table->Rows().isEmpty()) {
            TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
            tables.ExtractByIndex(tables.IndexOfObject(table));
        }
        if (!table->Rows().isEmpty())
            Action = daMark;
        return;
    }
    Action = daMark;
    if (!Query && !table->Rows().isEmpty()) {
        const QMessageBox::StandardButton answer = RunMessageBox(
            QMessageBox::Question, QStringLiteral("The table \"%1\" has %2 rows of data. Delete it with its data?").arg(table->GuiName()).arg(table->Rows().size()),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            Action = daNone;
    }
}

bool TQueryDataForm::HasChanges() const
{
    return (FFlowList->HasQueryDataTables() && !FFlowList->GetQueryDataTables().IsSaved()) ||
           (FFlowList->HasQueryData() && !FFlowList->GetQueryData().IsSaved());
}

bool TQueryDataForm::SaveAll(bool &Ignored)
{
    Ignored = false;
    if (!FFlowList->HasQueryDataTables())
        return true;
    TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
    try {
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        if (!batch)
            throw ERQException(QStringLiteral("TQueryDataForm"), QStringLiteral("SaveAll"), QStringLiteral("No connection to the application server"));
        // Every table with its rows (a new table's rows follow once it has its id; a deleted table's rows
        // leave the row catalogue when its delete succeeded).
        batch->SetFailureRaisedByCaller(true);
        for (int i = 0; i < tables.Count(); ++i)
            tables.GetItem(i)->BatchSaveToDB(batch.get());
        const int code = batch->Execute(bmBundle, true);
        RaiseFailedCall(*batch, code, QStringLiteral("TQueryDataForm"), QStringLiteral("SaveAll"), nullptr);
        return true;
    } catch (const ERQException &e) {
        const QMessageBox::StandardButton answer =
            RunMessageBox(QMessageBox::Critical, QStringLiteral("The query data could not be saved because: %1").arg(e.Message()),
                          QMessageBox::Ok | QMessageBox::Ignore, QMessageBox::Ok);
        Ignored = answer == QMessageBox::Ignore;
    }
    return false;
}

void TQueryDataForm::done(int Result)
{
    if (Result == QDialog::Accepted && HasChanges()) {
        bool ignored = false;
        if (!SaveAll(ignored) && !ignored)
            return;
    }
    // The catalogues are read again next time: what was not saved is dropped with them.
    rqgTables->Clear();
    rqgData->Clear();
    FFlowList->DropQueryDataTables();
    TStandardForm::done(Result);
}
