/*
 * Loads the SMS senders of the chosen organisation area into FList, edits them through FBinding in
 * a three-column grid and saves the unsaved ones together. LoadArea replaces list and rows; a
 * change reported by the binding refreshes the rows and lets UpdateOK decide whether OK may be
 * pressed. SaveChanges is reached from OK and from the question asked before an area change. Grid
 * rows point at objects in FList, so rows and binding must let go of a sender before it is freed.
 */
#include "base/gui/controlhelpers.h"
#include "smssenderfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "channels/smssender.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString SmsAddressCaption = QStringLiteral("Sender address");
const QString SmsDescCaption = QStringLiteral("Description");
const QString SmsSaveFailed = QStringLiteral("The change could not be saved because: %1");

// The cast is unchecked, so Obj must really be a TSmsSender. The column callbacks may use it
// because FBinding works on FList and CreateObject makes TSmsSender objects.
TSmsSender &Snd(TRQObject &Obj)
{
    return static_cast<TSmsSender &>(Obj);
}

const TSmsSender &Snd(const TRQObject &Obj)
{
    return static_cast<const TSmsSender &>(Obj);
}

// ASCII letters, digits and the space pass; a letter such as U+00E5 does not. This limits typing,
// while AddressMessage still checks the finished value.
bool SmsAddressChar(char16_t c)
{
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The layout kept for the run of the program.
class TSmsSenderFormData : public TFormData
{
public:
    // One width per grid column, in column order.
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmOpen;
};

} // namespace

TSmsSenderForm::TSmsSenderForm(QWidget *Owner) : TStandardForm(Owner), FList(std::make_unique<TSmsSenderList>())
{
    setObjectName(QStringLiteral("SmsSenderForm"));
    setWindowTitle(QStringLiteral("&SMS sender addresses").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    rqgSenders = new TRQGridFrame(pnlMain);
    rqgSenders->setObjectName(QStringLiteral("rqgSenders"));
    layout->addWidget(rqgSenders, 1);
    SetUpGrid();
    rqgSenders->SetButtonsMode(gbmOpen);

    // The open editor is committed first so that its text counts in Modified(). No allows the
    // change and LoadArea then discards the edits, Yes allows it if the save succeeds, and Cancel
    // keeps the area.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        rqgSenders->CommitEditor();
        if (!FBinding->Modified()) {
            Allow = true;
            return;
        }
        const auto answer =
            RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        rqgSenders->ShowFindBar(false);
        Allow = answer == QMessageBox::No || (answer == QMessageBox::Yes && SaveChanges());
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    // When SaveChanges returns false the modal result is set to 0, so a failed save does not count
    // as accepting the window.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
    LoadArea();
    resize(560, 360);
}

TSmsSenderForm::~TSmsSenderForm()
{
    // FList is destroyed with this class's members, before the base class destructor runs. The
    // grid and the binding must drop their pointers to its senders while these still exist.
    rqgSenders->HideEditor();
    rqgSenders->Clear();
    FBinding->SetList(nullptr);
}

void TSmsSenderForm::SetUpGrid()
{
    edtAddr = new QLineEdit(rqgSenders);
    edtAddr->setObjectName(QStringLiteral("edtAddr"));
    edtAddr->setMaxLength(11);
    edtAddr->hide();
    KeepTypedChars(edtAddr, SmsAddressChar, false);
    edtDescr = new QLineEdit(rqgSenders);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->setMaxLength(80);
    edtDescr->hide();

    FBinding = new TListEditor(rqgSenders);
    // The area is read when the row is made, so a new sender gets the area chosen at that moment.
    FBinding->CreateObject = [this] { return new TSmsSender(AreaFilter->OrgArea(), FList.get(), QString(), QString()); };
    FBinding->FreeObject = [this](TRQObject *Obj) { FreeSender(Obj); };
    // The default of several senders stays.
    FBinding->CanDelete = [this](const TRQObject &Obj) { return FList->Count() < 2 || !Snd(Obj).IsDefault(); };
    FBinding->OnChanged = [this] {
        // The exclusive column: every row's check box follows the list's default.
        FBinding->Refresh();
        UpdateOK();
    };

    // Clearing a box writes nothing; the default moves by ticking another row, after which
    // OnChanged redraws the boxes.
    TEditorColumn def = CheckBoxColumn(
        QStringLiteral("Default"), [](const TRQObject &o) { return Snd(o).IsDefault(); },
        [this](TRQObject &o, bool Checked) {
            if (Checked)
                FList->SetDefault(&Snd(o));
        });
    def.Align = Qt::AlignCenter;
    TEditorColumn address;
    address.Caption = SmsAddressCaption;
    address.Editor = edtAddr;
    address.Text = [](const TRQObject &o) { return o.DBName(); };
    address.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    address.Required = true;
    address.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = AddressMessage(o, v);
        return Err.isEmpty();
    };
    address.Write = [this](TRQObject &o, const QString &v) {
        TSmsSender &sender = Snd(o);
        sender.SetDBName(v);
        // The first sender is the default; the description is typed next.
        if (FList->Count() == 1)
            FList->SetDefault(&sender);
        if (sender.Description().isEmpty())
            rqgSenders->EditLater(&sender, sscDesc);
    };
    TEditorColumn desc;
    desc.Caption = SmsDescCaption;
    desc.Editor = edtDescr;
    desc.Elastic = 1;
    desc.Text = [](const TRQObject &o) { return o.GuiName(); };
    desc.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = DescriptionMessage(o, v);
        return Err.isEmpty();
    };
    desc.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };
    // The order must match TSmsSenderColumn, whose values are used as column indexes here and in
    // LoadArea and SaveChanges.
    FBinding->SetColumns({def, address, desc});
    // The blank row takes an address only.
    const TEditQueryEvent bindingQuery = rqgSenders->OnEditQuery();
    // The binding's handler was copied before being replaced and still runs first. This wrapper
    // can turn CanEdit off but not on, so the binding's refusals stand.
    rqgSenders->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != sscAddress)
            CanEdit = false;
    });
    // The rows tested are those UpdateOK tests, so the reason for a disabled OK can be read at the
    // failing cell.
    rqgSenders->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? Sender->RQObjects(ARow) : nullptr;
        if (obj && !obj->IsSaved() && !obj->IsDeleted())
            if (const QString msg = FBinding->CellMessage(ACol, ARow); !msg.isEmpty())
                Hint.HintStr = msg;
    };
}

// Checks run from missing to malformed to duplicate, and the first failure is returned. Duplicates
// ignore case: typing "ACME" while "Acme" stands in row 2 gives the usual text plus "(Acme, row
// 2)", or "(Acme, hidden)" when that sender has no row. An identical spelling gets no second line.
QString TSmsSenderForm::AddressMessage(const TRQObject &Obj, const QString &Address) const
{
    if (Address.isEmpty())
        return QStringLiteral("Missing value for %1").arg(SmsAddressCaption);
    QString err;
    if (!TSmsSender::ValidDBName(Address, err))
        return err;
    for (int i = 0; i < FList->Count(); ++i) {
        const TSmsSender *other = FList->GetItem(i);
        // Obj itself is skipped, otherwise an unchanged address would collide with its own entry.
        if (other == &Obj || other->IsRemoved() || other->Address().compare(Address, Qt::CaseInsensitive) != 0)
            continue;
        QString msg = QStringLiteral("\"%1\" already exists for %2").arg(Address, SmsAddressCaption);
        if (other->Address() != Address) {
            const int row = rqgSenders->RowOf(other);
            msg += QStringLiteral("\n(") + other->Address() +
                   (row >= TRQGridFrame::FixedRows() ? QStringLiteral(", row %1)").arg(row)
                                                     : QStringLiteral(", %1)").arg(QStringLiteral("Hidden").toLower()));
        }
        return msg;
    }
    return QString();
}

// An empty description is valid and may be shared by several senders. Unlike addresses,
// descriptions are compared with case, so "Sales" and "sales" can coexist.
QString TSmsSenderForm::DescriptionMessage(const TRQObject &Obj, const QString &Description) const
{
    if (Description.isEmpty())
        return QString();
    for (int i = 0; i < FList->Count(); ++i) {
        const TSmsSender *other = FList->GetItem(i);
        if (other != &Obj && !other->IsRemoved() && other->Description() == Description)
            return QStringLiteral("\"%1\" already exists for %2").arg(Description, SmsDescCaption);
    }
    return QString();
}

// The list must forget the sender before the delete, or it would keep a dangling pointer. Both the
// binding's FreeObject and SaveChanges end here.
void TSmsSenderForm::FreeSender(TRQObject *Obj)
{
    FList->Forget(&Snd(*Obj));
    delete Obj;
}

void TSmsSenderForm::LoadArea()
{
    // The order matters: editor, rows and binding release the old senders before FreeObjects
    // destroys them, and the binding gets the list again once it is loaded.
    rqgSenders->HideEditor();
    rqgSenders->Clear();
    FBinding->SetList(nullptr);
    FList->FreeObjects();
    FList->LoadFromDB(AreaFilter->OrgArea());
    FBinding->SetList(FList.get());
    FBinding->Fill(true);
    // The default's box and the addresses (at most 11 characters) at their full width.
    rqgSenders->FitColumn(sscDefault, true, false);
    rqgSenders->FitColumn(sscAddress, true, false);
    rqgSenders->SetColWidth(sscAddress, std::max(rqgSenders->ColWidth(sscAddress),
                                                 rqgSenders->fontMetrics().horizontalAdvance(QStringLiteral("W")) * 11));
    UpdateOK();
}

// Rows without an object (the blank row), saved rows and deleted rows cannot block OK. Both loops
// stop at the first cell with a message.
void TSmsSenderForm::UpdateOK()
{
    bool ok = true;
    for (int r = TRQGridFrame::FixedRows(); ok && r < rqgSenders->RowCount(); ++r) {
        const TRQObject *obj = rqgSenders->RQObjects(r);
        if (!obj || obj->IsSaved() || obj->IsDeleted())
            continue;
        for (int c = 0; ok && c < FBinding->ColumnCount(); ++c)
            ok = FBinding->CellMessage(c, r).isEmpty();
    }
    btnOK->setEnabled(ok);
}

bool TSmsSenderForm::SaveChanges()
{
    // Text still in the cell editor must reach its sender before the unsaved ones are counted.
    rqgSenders->CommitEditor();
    if (FList->UnsavedCount() == 0)
        return true;
    rqgSenders->ShowFindBar(false);
    TSaveFailures failures;
    QString exception;
    try {
        // The exception is kept instead of shown at once, because senders may already have been
        // removed and the clean-up below must run first.
        FList->SaveAll(nullptr, &failures);
    } catch (const ERQException &e) {
        exception = e.Message();
    }
    // Senders deleted on the server leave the grid and the list.
    for (int i = FList->Count() - 1; i >= 0; --i) {
        TSmsSender *sender = FList->GetItem(i);
        if (!sender->IsRemoved())
            continue;
        // DelObject and Remove need a live sender, so freeing comes last.
        rqgSenders->DelObject(sender);
        FList->Remove(sender);
        FreeSender(sender);
    }
    FBinding->Refresh();
    rqgSenders->RefreshButtons();
    UpdateOK();
    if (!exception.isEmpty()) {
        RunMessageBox(QMessageBox::Critical, SmsSaveFailed.arg(exception), QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (FList->UnsavedCount() == 0)
        return true;
    // The "?" is shown when senders stay unsaved although no failure was recorded.
    QString text = QStringLiteral("?");
    if (!failures.isEmpty()) {
        text = failures.first().FaultText;
        const int row = rqgSenders->RowOf(failures.first().Object);
        if (row >= TRQGridFrame::FixedRows())
            rqgSenders->GoToCell(sscAddress, row);
    }
    RunMessageBox(QMessageBox::Critical, SmsSaveFailed.arg(text), QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

TFormData *TSmsSenderForm::GetFormData()
{
    // The derived data object must be in place before the base call, which returns the object that
    // the cast below fills.
    if (!FormData())
        NewFormData(new TSmsSenderFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TSmsSenderFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < rqgSenders->ColCount(); ++c)
            my->ColWidths << rqgSenders->ColWidth(c);
        my->Buttons = rqgSenders->ButtonsMode();
    }
    return d;
}

void TSmsSenderForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TSmsSenderFormData *>(Data);
    if (!my)
        return;
    // Stops at the shorter of the two counts, so data saved with another number of columns does no
    // harm.
    for (int c = 0; c < my->ColWidths.size() && c < rqgSenders->ColCount(); ++c)
        rqgSenders->SetColWidth(c, my->ColWidths.at(c));
    rqgSenders->SetButtonsMode(my->Buttons);
}
