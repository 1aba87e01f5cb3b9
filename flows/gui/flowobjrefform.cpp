/*
 * Lists the objects that refer to one flow object and opens a clicked one in the flow editor.
 * ShowFor finds or makes the single window and hands the object to SetObject, which keeps its list
 * and two ids and calls Refresh. Refresh looks the object up again by those ids, rebuilds the
 * reference list FRefs and fills the grid from it. The grid rows carry pointers to entries of
 * FRefs, so the rows have to be cleared before that list is deleted.
 */
#include "flowobjrefform.h"

#include "dialoguefrm.h"

#include "base/exceptions.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/objectrefs.h"
#include "flows/phrase.h"
#include "shell/kit/gridframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class TFlowObjRefFormData : public TFormData
{
public:
    // One width per grid column in column order, written by GetFormData and applied by
    // SetFormData.
    QList<int> Widths;
};

// The QPointer turns null by itself when the window is destroyed on closing, so Instance and
// ShowFor never see a dangling pointer.
QPointer<TFlowObjRefForm> &FlowObjRefInstance()
{
    static QPointer<TFlowObjRefForm> instance;
    return instance;
}

} // namespace

TFlowObject *ResolveObjectReference(const TObjectRefList &Refs, TRQObject *Entry, TDialogFlowList *List)
{
    if (!Entry)
        return nullptr;
    // An entry that is not a reference row can only stand for itself; the cast gives null when it
    // is no flow object.
    if (!Refs.IsReferenceRow(Entry))
        return dynamic_cast<TFlowObject *>(Entry);
    auto *row = dynamic_cast<TDFlowObject *>(Entry);
    if (!row || !List)
        return nullptr;
    // The lookup may have to read the flow's objects. An ERQException from it counts as "object
    // gone"; other exception types pass on to the caller.
    try {
        return List->FindObject(row->FlowId(), row->ObjectId());
    } catch (const ERQException &) {
        return nullptr;
    }
}

TFlowObjRefForm::TFlowObjRefForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("FlowObjRefForm"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    btnCancel->hide();
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    txtNoObject = new QLabel(pnlMain);
    txtNoObject->setObjectName(QStringLiteral("txtNoObject"));
    txtNoObject->setWordWrap(true);
    txtNoObject->setAutoFillBackground(true);
    QPalette pal = txtNoObject->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    txtNoObject->setPalette(pal);
    txtNoObject->setMargin(8);
    txtNoObject->hide();
    layout->addWidget(txtNoObject);
    rqgItems = new TRQGridFrame(pnlMain);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    rqgItems->SetButtonsMode(gbmNone);
    rqgItems->SetColCount(2);
    rqgItems->SetCaptions({QStringLiteral("ID"), QStringLiteral("Name")});
    rqgItems->SetLink(0, true);
    rqgItems->SetLink(1, true);
    rqgItems->SetElastic(1, 1);
    rqgItems->OnLinkClick = [this](TRQGridFrame *, int ACol, int ARow, bool) { rqgItemsLinkClick(ACol, ARow); };
    layout->addWidget(rqgItems, 1);
    auto *buttons = new QHBoxLayout;
    btnRefresh = new QPushButton(QStringLiteral("Refresh"), pnlMain);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("Reload all references from the database"));
    buttons->addWidget(btnRefresh);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnRefresh, &QPushButton::clicked, this, &TFlowObjRefForm::btnRefreshClick);
    SetClickHandler(btnOK, [this] { close(); });
    resize(380, 320);
}

// The rows are cleared first because they still point at entries of FRefs.
TFlowObjRefForm::~TFlowObjRefForm()
{
    rqgItems->Clear();
    delete FRefs;
}

TFlowObjRefForm *TFlowObjRefForm::Instance()
{
    return FlowObjRefInstance();
}

TFlowObjRefForm *TFlowObjRefForm::ShowFor(TFlowObject *Object, QWidget *Owner)
{
    TFlowObjRefForm *form = FlowObjRefInstance();
    if (!form) {
        form = new TFlowObjRefForm(Owner);
        // Closing destroys the window, so the next call builds a new one. Owner therefore matters
        // only for the call that creates it.
        form->setAttribute(Qt::WA_DeleteOnClose);
        FlowObjRefInstance() = form;
    }
    form->SetObject(Object);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

// A null Object leaves a null list and zero ids, so LookUp finds nothing and Refresh shows the
// label instead of rows.
void TFlowObjRefForm::SetObject(TFlowObject *Object)
{
    FObject = Object;
    FFlowList = Object ? Object->FlowList() : nullptr;
    FFlowId = Object ? Object->FlowId() : 0;
    FObjectId = Object ? Object->Id() : 0;
    Refresh();
}

TFlowObject *TFlowObjRefForm::LookUp() const
{
    TDialogFlow *flow = FFlowList ? FFlowList->FindFlow(FFlowId) : nullptr;
    // A flow whose objects are not loaded counts as not found; this check keeps the lookup from
    // going on to GetObjects.
    if (!flow || !flow->ObjectsLoaded())
        return nullptr;
    TFlowObject *o = flow->GetObjects()->GetById(FObjectId);
    return o && !o->IsRemoved() ? o : nullptr;
}

void TFlowObjRefForm::Refresh()
{
    btnRefresh->setEnabled(false);
    rqgItems->BeginUpdate();
    rqgItems->Clear();
    TFlowObject *o = LookUp();
    if (o) {
        FObject = o;
        txtNoObject->hide();
        // No row refers to the old list any more, since the grid was cleared above.
        delete FRefs;
        FRefs = new TObjectRefList(o);
        try {
            FRefs->Load();
        } catch (const std::exception &) {
            // An unreadable list shows what was read.
        }
        const QString address = QStringLiteral("%1 \"%2\"").arg(o->GetDisplayText(), o->GuiName());
        // The deletion message is composed while the object still exists, because its address and
        // name cannot be read later. The label stays hidden until a refresh fails to find the
        // object.
        txtNoObject->setText(
            QStringLiteral("The object %1 has been deleted and does not exist anymore.\r\nPlease close this window.").arg(address));
        setWindowTitle(QStringLiteral("Objects using object %1").arg(address));
        for (int i = 0; i < FRefs->Count(); ++i) {
            TRQObject *entry = FRefs->GetRQObject(i);
            const int row = rqgItems->AddRow(entry);
            QString id;
            // A reference row shows its own address. A real flow object shows its short DBName
            // inside the same flow and its display text when it belongs to another one.
            if (auto *r = dynamic_cast<TDFlowObject *>(entry); r && FRefs->IsReferenceRow(entry))
                id = r->GetAddress();
            else if (auto *referrer = dynamic_cast<TFlowObject *>(entry))
                id = referrer->Flow() == o->Flow() ? referrer->DBName() : referrer->GetDisplayText();
            rqgItems->SetCells(0, row, id);
            rqgItems->SetCells(1, row, entry->GuiName());
        }
        btnRefresh->setEnabled(true);
    } else {
        FObject = nullptr;
        txtNoObject->show();
    }
    rqgItems->EndUpdate(true);
    // Columns are fitted once, at the first refresh that has a data row. Later refreshes, and
    // windows with stored widths, keep the widths they have.
    if (!FWidthsKept && rqgItems->RowCount() > TRQGridFrame::FixedRows()) {
        FWidthsKept = true;
        rqgItems->FitColumns(true, true);
    }
}

void TFlowObjRefForm::rqgItemsLinkClick(int, int ARow)
{
    TRQObject *entry = rqgItems->RQObjects(ARow);
    TFlowObject *target = FRefs ? ResolveObjectReference(*FRefs, entry, FFlowList) : nullptr;
    if (TDialogueFrm *frm = DialogueFrm(); frm && target)
        frm->EditObject(target);
}

TFormData *TFlowObjRefForm::GetFormData()
{
    // The record with the widths is put in place before the base call; the cast below skips the
    // widths if the base returns another type.
    if (!FormData())
        NewFormData(new TFlowObjRefFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TFlowObjRefFormData *>(d)) {
        my->Widths.clear();
        for (int c = 0; c < 2; ++c)
            my->Widths << rqgItems->ColWidth(c);
    }
    return d;
}

void TFlowObjRefForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TFlowObjRefFormData *>(Data))
        for (int c = 0; c < my->Widths.size() && c < 2; ++c) {
            rqgItems->SetColWidth(c, my->Widths.at(c));
            // Keeps the next Refresh from fitting the columns over the restored widths.
            FWidthsKept = true;
        }
}
