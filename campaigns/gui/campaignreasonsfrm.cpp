/*
 * Lets the user edit one campaign's reasons in a three-column grid and saves the changes in one
 * batch. Loading fills a list that the grid binding shows; the column callbacks write typed values
 * straight into the reason objects and lead the user on to the next empty cell. Changes post a
 * check of the whole grid, which alone decides whether OK is enabled. Pressing OK commits the open
 * editor, checks again and sends the unsaved reasons; the window stays open when that is refused.
 */
#include "campaignreasonsfrm.h"

#include "campaignsfrm.h"

#include "base/batchcall.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignfeedback.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Accepts the printable Latin-1 characters. The gap from 127 to 160 leaves out the control codes
// and the no-break space (160), which would look like an ordinary space but compare as different.
bool ReasonTextChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
}

} // namespace

// Registers a callback, so the campaigns window can open this one through ReasonsWindow. The form
// lives on the stack: it is destroyed as soon as the modal Execute returns.
void TCampaignReasonsFrm::Install()
{
    TfrmCampaigns::ReasonsWindow = [](QWidget *Owner, TCampaign &Campaign) {
        TCampaignReasonsFrm form(Owner);
        form.Execute(&Campaign);
    };
}

TCampaignReasonsFrm::TCampaignReasonsFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CampaignReasonsFrm"));
    setWindowTitle(QStringLiteral("Reasons"));
    auto *layout = new QVBoxLayout(pnlMain);
    cggReasons = new TRQGridFrame(pnlMain);
    cggReasons->setObjectName(QStringLiteral("cggReasons"));
    layout->addWidget(cggReasons);
    cbFeedback = new QComboBox(cggReasons);
    cbFeedback->setObjectName(QStringLiteral("cbFeedback"));
    cbFeedback->hide();
    edtReason = new QLineEdit(cggReasons);
    edtReason->setObjectName(QStringLiteral("edtReason"));
    edtReason->setMaxLength(30);
    edtReason->hide();
    KeepTypedChars(edtReason, ReasonTextChar, true);
    edtReasonGUIName = new QLineEdit(cggReasons);
    edtReasonGUIName->setObjectName(QStringLiteral("edtReasonGUIName"));
    edtReasonGUIName->setMaxLength(30);
    edtReasonGUIName->hide();
    KeepTypedChars(edtReasonGUIName, ReasonTextChar, true);

    Binding = new TListEditor(cggReasons);
    // Without a loaded campaign no row can be created, because each new reason needs the campaign
    // as its owner.
    Binding->CreateObject = [this]() -> TRQObject * {
        if (!FCampaign)
            return nullptr;
        auto *r = new TCampaignReason(nullptr, QString(), QString());
        r->SetOwner(FCampaign);
        return r;
    };
    Binding->CanDelete = [](const TRQObject &Obj) { return static_cast<const TCampaignReason &>(Obj).CanChange(); };
    Binding->OnChanged = [this] { PostVerify(); };
    TEditorColumn feedback;
    feedback.Caption = QStringLiteral("Feedback");
    feedback.Text = [](const TRQObject &Obj) {
        const TCampFeedback *f = static_cast<const TCampaignReason &>(Obj).Feedback();
        return f ? f->DisplayText() : QString();
    };
    feedback.Write = [this](TRQObject &Obj, const QString &Value) {
        auto &r = static_cast<TCampaignReason &>(Obj);
        // Text that matches no offered feedback leaves the reason's feedback as it was.
        const int index = cbFeedback->findText(Value);
        if (index >= 0)
            r.SetFeedback(static_cast<TCampFeedback *>(cbFeedback->itemData(index).value<void *>()));
        // Moves on to the first column still empty: 1 for the reason, 2 for the name. With both
        // filled, -1 opens no editor and only posts the check.
        OpenEditor(&r, r.DBName().isEmpty() ? 1 : (r.GuiName().isEmpty() ? 2 : -1));
    };
    // Feedback and reason together identify a row, so both can be edited only while it is new. The
    // name column sets no such condition.
    feedback.CanEdit = [](const TRQObject &Obj) { return Obj.IsNew(); };
    feedback.Editor = cbFeedback;
    TEditorColumn reason;
    reason.Caption = QStringLiteral("Reason");
    reason.Text = [](const TRQObject &Obj) { return Obj.DBName(); };
    reason.Write = [this](TRQObject &Obj, const QString &Value) {
        Obj.SetDBName(Value);
        if (Obj.GuiName().isEmpty())
            OpenEditor(static_cast<TCampaignReason *>(&Obj), 2);
    };
    reason.CanEdit = [](const TRQObject &Obj) { return Obj.IsNew(); };
    reason.Editor = edtReason;
    TEditorColumn name;
    name.Caption = QStringLiteral("Name in user interface");
    name.Text = [](const TRQObject &Obj) { return Obj.GuiName(); };
    name.Write = [](TRQObject &Obj, const QString &Value) { Obj.SetGuiName(Value); };
    name.Editor = edtReasonGUIName;
    name.Elastic = 1;
    Binding->SetColumns({feedback, reason, name});
    cggReasons->SetButtonsMode(gbmOpen);
    // The window's checks instead of the binding's.
    cggReasons->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        // A state the grid has already set takes precedence over the window's own check.
        if (State == vsNormal)
            State = CellState(ACol, ARow);
    };
    cggReasons->OnMarkReason = [this](int ACol, int ARow) {
        switch (CellState(ACol, ARow)) {
        case vsInvalid:
            return QStringLiteral("Invalid value");
        case vsMissing:
            return QStringLiteral("Missing value");
        case vsDuplicate:
            return QStringLiteral("Duplicate %1").arg(QStringLiteral("Feedback") + QStringLiteral(" + ") +
                                                       QStringLiteral("Reason"));
        default:
            return QString();
        }
    };
    SetClickHandler(btnOK, [this] {
        if (!FormCloseQuery())
            SetModalResult(0);
    });
    resize(560, 360);
}

// The grid and its binding refer to the reason objects, so the editor, the list and the rows are
// let go before the objects are deleted. FReasons then frees only the list itself.
TCampaignReasonsFrm::~TCampaignReasonsFrm()
{
    cggReasons->HideEditor();
    Binding->SetList(nullptr);
    cggReasons->Clear();
    if (FReasons)
        for (TRQObject *o : *FReasons)
            delete o;
}

int TCampaignReasonsFrm::Execute(TCampaign *Campaign)
{
    Load(Campaign);
    return exec();
}

// Expects a freshly built window, since the campaign's name is appended to the current title. The
// closing check runs directly, so OK has its proper state before the window is shown.
void TCampaignReasonsFrm::Load(TCampaign *Campaign)
{
    FCampaign = Campaign;
    FReasons = std::make_unique<TCampaignReasonList>(Campaign, nullptr);
    setWindowTitle(windowTitle() + QStringLiteral(" [") + (Campaign ? Campaign->GuiName() : QString()) +
                   QLatin1Char(']'));
    QList<TCampFeedback *> offered;
    for (TRQObject *o : FReasons->Feedbacks())
        if (auto *f = static_cast<TCampFeedback *>(o); f->ReasonAllowed && f->General())
            offered << f;
    std::sort(offered.begin(), offered.end(), [](const TCampFeedback *a, const TCampFeedback *b) {
        return a->DisplayText().compare(b->DisplayText(), Qt::CaseInsensitive) < 0;
    });
    cbFeedback->clear();
    for (TCampFeedback *f : offered)
        cbFeedback->addItem(f->DisplayText(), QVariant::fromValue(static_cast<void *>(f)));
    Binding->SetList(FReasons.get());
    Binding->Fill(true);
    WMVerifyGrid();
}

TCampaignReason *TCampaignReasonsFrm::ReasonOfRow(int ARow) const
{
    // Gives null for the heading rows and for rows that hold no reason, so callers must test the
    // result.
    return ARow >= TRQGridFrame::FixedRows() ? dynamic_cast<TCampaignReason *>(cggReasons->RQObjects(ARow)) : nullptr;
}

bool TCampaignReasonsFrm::RowEmpty(int ARow) const
{
    for (int c = 0; c < 3; ++c)
        if (!cggReasons->Cells(c, ARow).isEmpty())
            return false;
    return true;
}

// Two rows clash when they have the same feedback object and exactly the same reason text, case
// included; the name in the user interface doesn't count. Deleted rows are ignored, so deleting a
// row frees its pair for a new one.
bool TCampaignReasonsFrm::Duplicate(int ARow) const
{
    TCampaignReason *r = ReasonOfRow(ARow);
    if (!r || r->IsDeleted())
        return false;
    for (int other = TRQGridFrame::FixedRows(); other < cggReasons->RowCount(); ++other) {
        TCampaignReason *o = ReasonOfRow(other);
        if (other == ARow || !o || o->IsDeleted())
            continue;
        if (o->Feedback() == r->Feedback() && o->DBName() == r->DBName())
            return true;
    }
    return false;
}

// Marks only new rows that have been started. Missing comes before duplicate, so two rows that
// merely lack the same values aren't shown as duplicates. A repeated pair marks columns 0 and 1,
// while column 2 stays normal.
TValueState TCampaignReasonsFrm::CellState(int ACol, int ARow) const
{
    TCampaignReason *r = ReasonOfRow(ARow);
    if (!r || !r->IsNew() || RowEmpty(ARow) || ACol < 0 || ACol > 2)
        return vsNormal;
    const QString text = cggReasons->Cells(ACol, ARow);
    if (text.isEmpty())
        return vsMissing;
    if (!TRQObject::ValidGuiName(text))
        return vsInvalid;
    if (ACol < 2 && Duplicate(ARow))
        return vsDuplicate;
    return vsNormal;
}

// Several changes within one event lead to a single check, run once control is back in the event
// loop. Using the form as the timer's context cancels the call if the form is destroyed first.
void TCampaignReasonsFrm::PostVerify()
{
    if (FVerifyPosted)
        return;
    FVerifyPosted = true;
    QTimer::singleShot(0, this, [this] { WMVerifyGrid(); });
}

// Enables OK only if every started, undeleted row is complete, valid and unique; saved rows are
// checked too, unlike in CellState. Cleared first, the flag lets later changes post a new check.
void TCampaignReasonsFrm::WMVerifyGrid()
{
    FVerifyPosted = false;
    bool ok = true;
    for (int r = cggReasons->RowCount() - 1; r >= TRQGridFrame::FixedRows() && ok; --r) {
        TCampaignReason *reason = ReasonOfRow(r);
        if (!reason || reason->IsDeleted() || RowEmpty(r))
            continue;
        for (int c = 0; c < 3 && ok; ++c) {
            const QString text = cggReasons->Cells(c, r);
            ok = !text.isEmpty() && TRQObject::ValidGuiName(text);
        }
        // A new row is compared with all others, a saved one only with those below it. That is
        // enough: if saved rows 2 and 5 share a pair, the clash is found when row 2 is reached.
        if (ok && reason->IsNew())
            ok = !Duplicate(r);
        else if (ok)
            for (int later = r + 1; later < cggReasons->RowCount() && ok; ++later)
                if (TCampaignReason *o = ReasonOfRow(later); o && !o->IsDeleted())
                    ok = !(o->Feedback() == reason->Feedback() && o->DBName() == reason->DBName());
    }
    btnOK->setEnabled(ok);
    cggReasons->Invalidate();
}

void TCampaignReasonsFrm::OpenEditor(TCampaignReason *Reason, int ACol)
{
    PostVerify();
    if (ACol < 0)
        return;
    // Deferred so that the cell edit now being written can finish first. The row is looked up
    // again when the timer fires, as it may have moved or gone by then.
    QTimer::singleShot(0, this, [this, Reason, ACol] {
        const int row = cggReasons->RowOf(Reason);
        if (row < TRQGridFrame::FixedRows())
            return;
        cggReasons->GoToCell(ACol, row);
        cggReasons->Edit(ACol, row);
    });
}

// Returns true when the window may close. The editor is committed first so that a value still
// being typed takes part in the check, which runs directly because a posted one may still be
// pending.
bool TCampaignReasonsFrm::FormCloseQuery()
{
    cggReasons->CommitEditor();
    cggReasons->HideEditor();
    WMVerifyGrid();
    if (!btnOK->isEnabled() || !FReasons)
        return false;
    bool allSaved = true;
    for (TRQObject *o : *FReasons)
        allSaved = allSaved && o->IsSaved();
    if (allSaved)
        return true;
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    try {
        // Thrown inside the try so that a missing connection ends like a failed batch: the user is
        // asked about discarding the changes, and the answer decides whether the window closes.
        if (!batch)
            throw ERQException(QStringLiteral("TCampaignReasonsFrm"), QStringLiteral("FormCloseQuery"),
                               QStringLiteral("No server connection for batch calls!"));
        for (TRQObject *o : *FReasons) {
            auto *r = static_cast<TCampaignReason *>(o);
            // A new row left entirely empty is no reason.
            const bool empty = r->IsNew() && !r->Feedback() && r->DBName().isEmpty() && r->GuiName().isEmpty();
            // A reason that was added and deleted again before saving has nothing to store or
            // remove.
            if (!r->IsSaved() && !empty && !(r->IsNew() && r->IsDeleted()))
                r->BatchSaveToDB(batch.get());
        }
        batch->SetFailureRaisedByCaller(true);
        batch->Execute(bmBundle, true);
    } catch (const std::exception &e) {
        Binding->Refresh();
        return AskDiscardChanges(QString::fromUtf8(e.what()));
    }
    Binding->DropRemoved();
    Binding->Refresh();
    bool failed = false;
    // Goes through all calls instead of stopping at the first failure, so each failed one is
    // reported and its row selected. One failure is enough to keep the window open.
    for (int i = 0; i < batch->Count(); ++i) {
        IBatchCall *call = batch->GetItem(i);
        if (!call || call->Succeeded())
            continue;
        failed = true;
        if (TRQObject *owner = call->OwnerObject())
            cggReasons->GoToObject(owner);
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), call->ErrorText());
    }
    WMVerifyGrid();
    return !failed;
}

TFormData *TCampaignReasonsFrm::GetFormData()
{
    // The extended data object must exist before the base class fills in its part. It is kept
    // between calls, hence the clearing of the old widths below.
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < cggReasons->ColCount(); ++c)
            my->ColWidths << cggReasons->ColWidth(c);
        my->ButtonBar = int(cggReasons->ButtonsMode());
    }
    return d;
}

void TCampaignReasonsFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    // Copes with stored data from a different number of columns: with five widths and three
    // columns, the first three apply. Widths of zero or less leave the column unchanged, as a
    // negative ButtonBar does the button mode.
    for (int c = 0; c < std::min<int>(int(my->ColWidths.size()), cggReasons->ColCount()); ++c)
        if (my->ColWidths.at(c) > 0)
            cggReasons->SetColWidth(c, my->ColWidths.at(c));
    if (my->ButtonBar >= 0)
        cggReasons->SetButtonsMode(TGridButtonsMode(my->ButtonBar));
}
