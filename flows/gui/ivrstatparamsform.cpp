/*
 * Lets the user tick which call parameters go into the stored order for one server event. The form
 * is filled from a store's readable parameters, and each row carries its parameter as the row
 * object, so later steps find it again by row number. Ticks only collect in a set of pending
 * changes; nothing is sent until OK, which rebuilds the selection from the grid and stores it in
 * one batch.
 */
#include "ivrstatparamsform.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "model/callrows.h"
#include "shell/kit/gridframe.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

class TIvrStatFormData : public TFormData
{
public:
    QList<int> Widths;
};

QString IvrStatTypeText(int DataType)
{
    switch (DataType) {
    case cpdDateTime: return QStringLiteral("Date and time");
    case cpdInteger: return QStringLiteral("Integer");
    case cpdPhone: return QStringLiteral("Telephone number");
    default: return QStringLiteral("String");
    }
}

} // namespace

TIvrStatParamsForm::TIvrStatParamsForm(QWidget *Owner) : TStandardForm(Owner), FSelection(new TCallParamList)
{
    setObjectName(QStringLiteral("IvrStatParamsForm"));
    setWindowTitle(QStringLiteral("IVR statistics"));
    setMinimumSize(360, 300);
    auto *layout = new QVBoxLayout(pnlMain);
    rqgParams = new TRQGridFrame(pnlMain);
    rqgParams->setObjectName(QStringLiteral("rqgParams"));
    rqgParams->SetButtonsMode(gbmNone);
    rqgParams->SetEmptyEnding(false);
    rqgParams->SetColCount(3);
    rqgParams->SetCaptions({QStringLiteral("Contact data key"), QStringLiteral("Enabled"), QStringLiteral("Type")});
    rqgParams->SetNoEdit(0, true);
    rqgParams->SetNoEdit(2, true);
    rqgParams->AddCheckBox(1);
    rqgParams->SetElastic(2, 1);
    // Only ticks in column 1 count as a change of the selection.
    rqgParams->OnCheckToggle = [this](TRQGridFrame *, int col, int row, bool &Checked) {
        if (col == 1)
            Toggled(row, Checked);
    };
    layout->addWidget(rqgParams, 1);
    // A failed store takes the OK result back, so the user can try again with the marks still set.
    SetClickHandler(btnOK, [this] {
        if (!StoreSelection())
            SetModalResult(0);
    });
}

// Empties the rows while FSelection still exists. The grid itself is a child widget and is deleted
// later, by the QWidget destructor, after the members of this class are gone.
TIvrStatParamsForm::~TIvrStatParamsForm()
{
    rqgParams->Clear();
}

int TIvrStatParamsForm::ShowForStore(TCallParamStore &Store)
{
    // OK stays off until the first tick is changed.
    btnOK->setEnabled(false);
    FStore = &Store;
    // The stored order is read once per form. A later showing goes on with FSelection as it stands
    // in memory.
    if (!FRead) {
        FRead = true;
        FSelection->GetByEventId(IvrStatEventId, Store);
    }
    Fill();
    return exec();
}

void TIvrStatParamsForm::Fill()
{
    rqgParams->BeginUpdate();
    rqgParams->Clear();
    TCallParamList *all = FStore->GetAll();
    for (int i = 0; all && i < all->Count(); ++i) {
        TCallParameter *p = all->GetItem(i);
        if (!p->Readable())
            continue;
        // The row keeps a plain pointer to the parameter, so the store must outlive the rows.
        const int row = rqgParams->AddRow(p);
        rqgParams->SetCells(0, row, p->GuiName());
        rqgParams->SetCells(1, row, FSelection->GetById(p->Id()) ? QStringLiteral("x") : QString());
        rqgParams->SetCells(2, row, IvrStatTypeText(p->DataType()));
    }
    rqgParams->EndUpdate(true);
    // Fitting the columns here would overwrite remembered widths, so it is done only while there
    // is no form data.
    if (!FormData())
        rqgParams->FitColumns(true, true);
}

void TIvrStatParamsForm::Toggled(int ARow, bool Checked)
{
    (void)Checked;
    const auto *p = dynamic_cast<const TCallParameter *>(rqgParams->RQObjects(ARow));
    if (!p)
        return;
    // A second click takes the change back.
    if (FPending.contains(p))
        FPending.remove(p);
    else
        FPending.insert(p);
    // OK is not switched off again when a second click empties FPending; StoreSelection then finds
    // no pending row and returns true without a call.
    btnOK->setEnabled(true);
}

// The first pending row triggers the store for the whole grid. If that call fails, the next
// pending row starts another attempt: with two pending rows, a failure followed by a success still
// returns false and keeps both marks.
bool TIvrStatParamsForm::StoreSelection()
{
    bool failed = false;
    for (int r = TRQGridFrame::FixedRows(); r < rqgParams->RowCount(); ++r) {
        auto *p = dynamic_cast<TCallParameter *>(rqgParams->RQObjects(r));
        if (!p || !FPending.contains(p))
            continue;
        // Every row is brought in line at once; chosen parameters keep their places, new ones follow.
        for (int w = TRQGridFrame::FixedRows(); w < rqgParams->RowCount(); ++w) {
            auto *q = dynamic_cast<TCallParameter *>(rqgParams->RQObjects(w));
            const bool checked = rqgParams->IsChecked(1, w);
            const bool held = FSelection->GetById(q->Id()) != nullptr;
            if (checked && !held)
                FSelection->Add(q);
            else if (!checked && held)
                FSelection->Remove(FSelection->GetById(q->Id()));
        }
        try {
            // A batch of its own, whose refusal comes back as the exception.
            std::unique_ptr<IBatchCallList> batch = NewOwnBatch(FSelection->ClassName(), QStringLiteral("SetDistOrder"));
            FSelection->SetDistOrder(IvrStatEventId, batch.get());
            batch->SetFailureRaisedByCaller(true);
            const int result = batch->Execute(bmBatch, true);
            RaiseFailedCall(*batch, result, FSelection->ClassName(), QStringLiteral("SetDistOrder"), nullptr);
            // After a failed attempt the marks stay, so that the next OK stores again.
            if (!failed)
                FPending.clear();
            return !failed;
        } catch (const std::exception &e) {
            const auto *rq = dynamic_cast<const ERQException *>(&e);
            RunMessageBox(QMessageBox::Critical,
                          QStringLiteral("The change could not be saved because: %1")
                              .arg(rq ? rq->Message() : QString::fromUtf8(e.what())),
                          QMessageBox::Ok, QMessageBox::Ok);
            failed = true;
        }
    }
    return !failed;
}

TFormData *TIvrStatParamsForm::GetFormData()
{
    // The own data object has to exist before the base call, which returns the form's data for the
    // widths to be added.
    if (!FormData())
        NewFormData(new TIvrStatFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TIvrStatFormData *>(d)) {
        my->Widths.clear();
        for (int c = 0; c < rqgParams->ColCount(); ++c)
            my->Widths << rqgParams->ColWidth(c);
    }
    return d;
}

void TIvrStatParamsForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Stops at the shorter of both counts: with three columns and two saved widths, only columns 0
    // and 1 are set.
    if (auto *my = dynamic_cast<TIvrStatFormData *>(Data))
        for (int c = 0; c < std::min(rqgParams->ColCount(), int(my->Widths.size())); ++c)
            rqgParams->SetColWidth(c, my->Widths.at(c));
}
