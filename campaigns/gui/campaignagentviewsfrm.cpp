/*
 * Lets the user arrange the contact data keys of a campaign's two data windows, one frame above
 * the other, and saves them on closing. Load hands each frame one window object; Fill draws its
 * keys as grid rows that carry the key pointers, and KeyOfRow turns a row back into its key. Edits
 * go straight into the window and key objects through the grid callbacks, and a change of key
 * redraws the grid from them. FormCloseQuery then collects what is still in the editors and saves
 * the list. The frames only borrow the windows from the form's list, so they must let go of them
 * before that list dies.
 */
#include "campaignagentviewsfrm.h"

#include "campaignsfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignudatawindows.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Blank to tilde and 161 to 255 but the soft hyphen.
bool UwWindowNameChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 255 && c != 173);
}

// Compared with grid row numbers, which start at 1 below the captions in row 0.
constexpr int UwLastEditableRow = 99;

} // namespace

// --- The frame ----------------------------------------------------------------------------------------

TfmeCampaignUData::TfmeCampaignUData(QWidget *Parent) : QFrame(Parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    lblWindow = new QLabel(this);
    lblWindow->setObjectName(QStringLiteral("lblWindow"));
    layout->addWidget(lblWindow);
    auto *nameRow = new QHBoxLayout;
    lblWindowName = new QLabel(QStringLiteral("Window name"), this);
    lblWindowName->setObjectName(QStringLiteral("lblWindowName"));
    edtWindowName = new QLineEdit(this);
    edtWindowName->setObjectName(QStringLiteral("edtWindowName"));
    lblWindowName->setBuddy(edtWindowName);
    KeepTypedChars(edtWindowName, UwWindowNameChar, true);
    nameRow->addWidget(lblWindowName);
    nameRow->addWidget(edtWindowName, 1);
    layout->addLayout(nameRow);
    cggUdata = new TRQGridFrame(this);
    cggUdata->setObjectName(QStringLiteral("cggUdata"));
    layout->addWidget(cggUdata, 1);
    cggUdata->SetColCount(4);
    cggUdata->SetCaptions({QStringLiteral("Short name"), QStringLiteral("Contact data key"), QStringLiteral("Lines"),
                           QStringLiteral("Allow edit")});
    cggUdata->SetElastic(ucGuiName, 1);
    // The callback offers a box only on rows that have a key, so the blank ending row shows none.
    // The two texts must match those Fill writes into this column.
    cggUdata->AddCheckBox(ucEdit, QStringLiteral("Yes"), QStringLiteral("No"), false,
                          [this](TRQGridFrame *, int, int ARow, bool &Checkbox) { Checkbox = KeyOfRow(ARow) != nullptr; });
    cggUdata->SetEmptyEnding(true);
    cggUdata->SetHideSelection(true);
    cggUdata->SetButtonsMode(gbmNone);
    // The three editors are children of the grid and stay hidden until the edit-cell callback
    // below names one of them for a cell.
    cbDBName = new QComboBox(cggUdata);
    cbDBName->setObjectName(QStringLiteral("cbDBName"));
    cbDBName->hide();
    cbGuiName = new QComboBox(cggUdata);
    cbGuiName->setObjectName(QStringLiteral("cbGuiName"));
    cbGuiName->hide();
    sedLines = new TSpinEdit(cggUdata);
    sedLines->setObjectName(QStringLiteral("sedLines"));
    sedLines->SetMinValue(1);
    sedLines->SetMaxValue(9);
    sedLines->hide();
    rmfMove = new TGridRowMoveFrame;
    rmfMove->setObjectName(QStringLiteral("rmfMove"));
    rmfMove->SetGrid(cggUdata);

    cggUdata->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        switch (ACol) {
        case ucDBName:
            FillCombo(cbDBName, ACol, ARow);
            Editor = cbDBName;
            break;
        case ucGuiName:
            FillCombo(cbGuiName, ACol, ARow);
            Editor = cbGuiName;
            break;
        case ucLines:
            Editor = sedLines;
            break;
        default:
            break;
        }
    });
    cggUdata->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TCampaignAUdataUdata *key = KeyOfRow(ARow);
        // The two key columns can be edited on a row without a key too, since choosing one there
        // is how a key gets added. Lines needs an existing key, and the edit flag also needs one
        // whose CanEdit() is true.
        CanEdit = FWindow && ARow >= 1 && ARow <= UwLastEditableRow &&
                  (ACol == ucDBName || ACol == ucGuiName || (key && (ACol == ucLines || (ACol == ucEdit && key->CanEdit()))));
    });
    cggUdata->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal) {
        if (ACol == ucDBName || ACol == ucGuiName)
            KeyCellLeft(ACol, ARow, NewVal);
        else if (ACol == ucLines)
            if (TCampaignAUdataUdata *key = KeyOfRow(ARow))
                key->SetLines(NewVal.toInt());
    };
    cggUdata->OnCheckToggle = [this](TRQGridFrame *, int ACol, int ARow, bool &Checked) {
        TCampaignAUdataUdata *key = KeyOfRow(ARow);
        if (ACol != ucEdit || !key)
            return;
        // A key that may not be edited keeps its flag: the toggle is set back to the key's own
        // value instead of being stored.
        if (!key->CanEdit())
            Checked = key->Edit();
        else
            key->SetEdit(Checked);
    };
    cggUdata->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        if (Query)
            return;
        // The grid's own adding is replaced: the last row is the blank one, so its key cell is
        // opened for a choice, and KeyCellLeft does the rest.
        Action = aaNone;
        const int blank = Sender->RowCount() - 1;
        Sender->GoToCell(ucGuiName, blank);
        Sender->Edit(ucGuiName, blank);
    });
    cggUdata->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        if (Query)
            return;
        // The deletion is done on the window object, and Fill rebuilds the rows from it, so the
        // grid must not remove a row itself.
        Action = daNone;
        if (!FWindow || !KeyOfRow(ARow))
            return;
        Sender->HideEditor();
        FWindow->SetKey(ARow, nullptr);
        Fill(ARow);
    });
    rmfMove->OnMove = [this](QObject *, int FromRow, int ToRow) {
        // MoveKey takes a zero-based index and an offset, not two rows: moving row 3 to row 5
        // gives MoveKey(2, 2).
        if (FWindow)
            FWindow->MoveKey(FromRow - 1, ToRow - FromRow);
    };
    connect(edtWindowName, &QLineEdit::editingFinished, this, [this] {
        if (FWindow && edtWindowName->text() != FWindow->GuiName())
            FWindow->SetGuiName(edtWindowName->text());
    });
    SetWindow(nullptr);
}

TfmeCampaignUData::~TfmeCampaignUData()
{
    // The callbacks capture this frame, while the child widgets are destroyed only after this body
    // has run. Detaching and emptying the grid here is done while the frame's members still exist.
    rmfMove->SetGrid(nullptr);
    cggUdata->HideEditor();
    cggUdata->Clear();
}

TCampaignAUdataUdata *TfmeCampaignUData::KeyOfRow(int ARow) const
{
    // Gives null for the caption row, for rows past the end and for a row whose object is not a
    // key, so callers can pass any row and test the result.
    return ARow >= 1 && ARow < cggUdata->RowCount() ? dynamic_cast<TCampaignAUdataUdata *>(cggUdata->RQObjects(ARow))
                                                    : nullptr;
}

void TfmeCampaignUData::SetWindow(TCampaignAUdata *Window)
{
    // Set first because Fill reads it. Null is allowed and leaves an empty, disabled frame.
    FWindow = Window;
    setEnabled(Window != nullptr);
    for (QWidget *w : {static_cast<QWidget *>(edtWindowName), static_cast<QWidget *>(cggUdata),
                       static_cast<QWidget *>(rmfMove)})
        w->setEnabled(Window != nullptr);
    lblWindow->setText(Window ? QStringLiteral("Contact data window %1 in Quor Agent").arg(Window->WindowNo()) : QString());
    edtWindowName->setText(Window ? Window->GuiName() : QString());
    Fill(1);
    // The columns take the keys of this window: an opening after the first keeps only the window's size.
    if (Window)
        cggUdata->WidenColumnsToFit();
}

void TfmeCampaignUData::Fill(int SelRow)
{
    cggUdata->HideEditor();
    cggUdata->BeginUpdate();
    cggUdata->Clear();
    if (FWindow)
        for (TRQObject *o : FWindow->Selected()) {
            // The cast is unchecked: Selected() must hold nothing but keys.
            auto *key = static_cast<TCampaignAUdataUdata *>(o);
            cggUdata->AddRow(key, QStringList{key->DBName(), key->DisplayText(), QString::number(key->Lines()),
                                              key->Edit() ? QStringLiteral("Yes") : QStringLiteral("No")});
        }
    // Keeps the wanted row within the rows that exist after the rebuild. With a RowCount of 4, row
    // 7 becomes 3; with a RowCount of 1 the inner max keeps the upper bound at 1, as std::clamp
    // needs a bound not below the lower one.
    cggUdata->EndUpdate(std::clamp(SelRow, 1, std::max(1, cggUdata->RowCount() - 1)), false);
    rmfMove->UpdateMoveButtons();
    rmfMove->UpdateAddDelButtons();
}

void TfmeCampaignUData::FillCombo(QComboBox *Box, int ACol, int ARow)
{
    Box->clear();
    if (!FWindow)
        return;
    QStringList items;
    for (TRQObject *o : FWindow->Available())
        items << (ACol == ucDBName ? o->DBName() : o->DisplayText());
    // The row's own key is added to the available ones, so that the present choice is in the list.
    if (TCampaignAUdataUdata *own = KeyOfRow(ARow))
        items << (ACol == ucDBName ? own->DBName() : own->DisplayText());
    const QString current = cggUdata->Cells(ACol, ARow);
    if (!items.contains(current))
        items << current;
    items.sort(Qt::CaseInsensitive);
    Box->addItems(items);
    // Looked up after the sort, which moves the entries. The cell's text was added above if it was
    // missing, so it is found.
    Box->setCurrentIndex(Box->findText(current));
}

void TfmeCampaignUData::KeyCellLeft(int ACol, int ARow, const QString &Text)
{
    if (!FWindow)
        return;
    // The combo box holds plain texts, so the key is found again by comparing the name the edited
    // column shows. The first match wins when two keys share a display text.
    TCampaignAUdataUdata *found = nullptr;
    for (TRQObject *o : FWindow->Available())
        if ((ACol == ucDBName ? o->DBName() : o->DisplayText()) == Text) {
            found = static_cast<TCampaignAUdataUdata *>(o);
            break;
        }
    if (found) {
        found->SetWindowNo(FWindow->WindowNo());
        FWindow->SetKey(ARow, found);
    } else {
        FWindow->SetKey(ARow, nullptr);
    }
    // A full rebuild, because a change of key alters all the columns of the row, not just the
    // edited one.
    Fill(ARow);
}

// --- The window ---------------------------------------------------------------------------------------

void TCampaignAgentViewsFrm::Install()
{
    // The form lives on the stack and Execute is modal, so the caller gets control back only after
    // the window has closed.
    TfrmCampaigns::ContactDataWindow = [](QWidget *Owner, TCampaign &Campaign) {
        TCampaignAgentViewsFrm form(Owner);
        form.Execute(&Campaign);
    };
}

TCampaignAgentViewsFrm::TCampaignAgentViewsFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CampaignAgentViewsFrm"));
    setWindowTitle(QStringLiteral("Campaign contact data windows"));
    auto *layout = new QVBoxLayout(pnlMain);
    const QString key = QStringLiteral("Contact data key");
    lblAddHelp = new QLabel(QStringLiteral("To add a new row, select a %1 on the last (empty) row").arg(key), pnlMain);
    lblAddHelp->setObjectName(QStringLiteral("lblAddHelp"));
    lblAddHelp->hide();
    lblDelHelp = new QLabel(QStringLiteral("To delete a row, change %1 to \"\"").arg(key), pnlMain);
    lblDelHelp->setObjectName(QStringLiteral("lblDelHelp"));
    lblDelHelp->hide();
    Splitter = new QSplitter(Qt::Vertical, pnlMain);
    Splitter->setObjectName(QStringLiteral("sptWindows"));
    Splitter->setChildrenCollapsible(false);
    // A splitter takes its children in order of creation, so this frame gets index 0 and the next
    // one index 1, which the stretch factors and sizes below rely on.
    fmeUdata1 = new TfmeCampaignUData(Splitter);
    fmeUdata1->setObjectName(QStringLiteral("fmeUdata1"));
    fmeUdata2 = new TfmeCampaignUData(Splitter);
    fmeUdata2->setObjectName(QStringLiteral("fmeUdata2"));
    for (TfmeCampaignUData *f : {fmeUdata1, fmeUdata2})
        f->setMinimumHeight(160);
    // The upper frame keeps its height when the window is resized; the lower one takes the rest.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({220, 260});
    layout->addWidget(Splitter, 1);
    layout->addWidget(lblAddHelp);
    layout->addWidget(lblDelHelp);
    FWindows = std::make_unique<TCampaignAUdataList>();
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { FitHeights(); });
    SetClickHandler(btnOK, [this] {
        if (!FormCloseQuery())
            SetModalResult(0);
    });
    resize(620, 560);
}

TCampaignAgentViewsFrm::~TCampaignAgentViewsFrm()
{
    // FWindows is freed right after this body, but the frames live on until the base class deletes
    // its children. Without this they would hold dangling window pointers while their own
    // destructors run.
    fmeUdata1->SetWindow(nullptr);
    fmeUdata2->SetWindow(nullptr);
}

void TCampaignAgentViewsFrm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    FitHeights();
}

void TCampaignAgentViewsFrm::FitHeights()
{
    // Before the window is shown its layout has not settled, so the heights would be meaningless.
    if (!isVisible())
        return;
    const int lowerMin = fmeUdata2->minimumHeight();
    const int handle = Splitter->handleWidth();
    const int outside = height() - Splitter->height();
    // The window may not shrink so far that the lower frame falls below its minimum. For example,
    // with a window of 560, a splitter of 500, a handle of 5, an upper frame of 220 and a lower
    // minimum of 160, the window's minimum is 160 + 220 + 5 + 60 = 445 and the upper frame may
    // grow to 500 - 160 - 5 = 335.
    setMinimumHeight(lowerMin + fmeUdata1->height() + handle + outside);
    fmeUdata1->setMaximumHeight(std::max(fmeUdata1->minimumHeight(), Splitter->height() - lowerMin - handle));
}

int TCampaignAgentViewsFrm::Execute(TCampaign *Campaign)
{
    Load(Campaign);
    return exec();
}

void TCampaignAgentViewsFrm::Load(TCampaign *Campaign)
{
    setWindowTitle(QStringLiteral("Campaign contact data windows") + QStringLiteral(" [") +
                   (Campaign ? Campaign->GuiName() : QString()) + QLatin1Char(']'));
    FWindows->SetCampaign(Campaign);
    TCampaignAUdata *first = FWindows->Count() > 0 ? FWindows->GetItem(0) : nullptr;
    TCampaignAUdata *second = FWindows->Count() > 1 ? FWindows->GetItem(1) : nullptr;
    // Window 1 belongs in the upper frame whatever the list order. If the list holds just window
    // 2, the swap leaves the upper frame null, thus disabled, and puts window 2 below.
    if (first && first->WindowNo() != 1)
        std::swap(first, second);
    fmeUdata1->SetWindow(first);
    fmeUdata2->SetWindow(second);
}

bool TCampaignAgentViewsFrm::FormCloseQuery()
{
    for (TfmeCampaignUData *f : {fmeUdata1, fmeUdata2}) {
        // Committing comes before hiding, so that a value still being typed reaches its key.
        f->cggUdata->CommitEditor();
        f->cggUdata->HideEditor();
        // The field reports its text on Enter or loss of focus, so a name still being typed is
        // taken over here.
        if (f->Window() && f->edtWindowName->text() != f->Window()->GuiName())
            f->Window()->SetGuiName(f->edtWindowName->text());
    }
    // Runs after the last edits have reached the keys and before the save.
    for (int i = 0; i < FWindows->Count(); ++i)
        FWindows->GetItem(i)->MarkChangedByKeys();
    try {
        FWindows->SaveWindows();
    } catch (const std::exception &e) {
        const auto answer = RunMessageBox(QMessageBox::Warning,
                                          QStringLiteral("The change could not be saved because: %1").arg(QString::fromUtf8(e.what())),
                                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        // After a failed save, OK returns false and the user can go on editing; Cancel returns
        // true and lets the window close without the save having succeeded.
        return answer == QMessageBox::Cancel;
    }
    return true;
}
