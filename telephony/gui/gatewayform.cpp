/*
 * Edits media gateways on one tab and the gateways belonging to each IVR pool on the other. Both
 * lists are read in one batch, and the grid rows point at the objects in FGateways and FPools. A
 * cell that is left goes through EditLeft into its gateway, while ShowPool and MembersChanged
 * carry a pool's members to the selection list and back. Changes stay in memory until done commits
 * the open editor and calls Save, which sends new and changed gateways before pools and deletions.
 * If the lists could not be made, both stay null and the window works empty.
 */
#include "gatewayform.h"

#include "base/batchcall.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/exceptions.h"
#include "base/rqobject.h"
#include "flows/gateway.h"
#include "flows/ivrpool.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/ipv4edit.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "sntypedtext.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Shared by the checks on leaving a cell and by CellHint, so a duplicate is described in the same
// words in both places.
const QString GwNameTaken = QStringLiteral("The name already exists.");
const QString GwAddressTaken = QStringLiteral("The IP address is not unique");

} // namespace

// The cell editors must exist before BuildGatewayGrid hands them to the grid, and both grids must
// exist before the lists are loaded into them.
TGatewayForm::TGatewayForm(QWidget *Owner) : TServiceNodeBalloonForm(Owner)
{
    setObjectName(QStringLiteral("GatewayForm"));
    setWindowTitle(QStringLiteral("Gateways"));
    SetHelpKeyword(this, QStringLiteral("DlgGateways"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    pcTabs = new QTabWidget(pnlMain);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    layout->addWidget(pcTabs);
    tsGateways = new QWidget;
    tsGateways->setObjectName(QStringLiteral("tsGateways"));
    tsPools = new QWidget;
    tsPools->setObjectName(QStringLiteral("tsPools"));
    pcTabs->addTab(tsGateways, QStringLiteral("Gateways"));
    pcTabs->addTab(tsPools, QStringLiteral("IVR pools"));
    auto *gwLayout = new QVBoxLayout(tsGateways);
    rqgGW = new TRQGridFrame(tsGateways);
    rqgGW->SetShowObjectState(true);
    rqgGW->setObjectName(QStringLiteral("rqgGW"));
    gwLayout->addWidget(rqgGW);

    edtName = NewServiceNodeEdit(this, "edtName");
    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->hide();
    medIP = NewServiceNodeAddress(this, "medIP", [this] { AddressTyped(); });
    sedGroup = NewServiceNodeSpin(this, "sedGroup", INT_MAX);
    KeepSnTypedChars(edtName, SnNameChars());

    BuildGatewayGrid();
    BuildPoolsPage();

    // The pools and the gateways with their types in one read; then the pools' gateways.
    if (std::unique_ptr<IBatchCallList> batch = NewBatchCallList()) {
        // Both lists join the same batch, and Execute runs it. Only then can the pools be tied to
        // the gateway objects, so SetGatewayList comes last.
        FPools = new TIvrPoolList(batch.get());
        FGateways = new TGatewayList(batch.get());
        batch->Execute(bmBatch, true);
        FPools->SetGatewayList(FGateways);
    }
    if (FGateways && FGateways->Types()) {
        QList<TGatewayType *> types;
        for (int i = 0; i < FGateways->Types()->Count(); ++i)
            types << static_cast<TGatewayType *>(FGateways->Types()->Get(i));
        // Sorts the types by name without regard to case; types whose names compare equal keep the
        // order they were read in.
        std::stable_sort(types.begin(), types.end(), [](const TGatewayType *a, const TGatewayType *b) {
            return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
        });
        // The item data holds the type's pointer, which EditLeft reads back when a type is chosen.
        for (TGatewayType *t : types)
            cbType->addItem(t->Name(), QVariant::fromValue<void *>(t));
    }
    rqgGW->BeginUpdate();
    for (int i = 0; FGateways && i < FGateways->Count(); ++i)
        rqgGW->AddRow(FGateways->GetItem(i), RowTexts(FGateways->GetItem(i)));
    rqgGW->EndUpdate(true);
    rqgPools->BeginUpdate();
    // Only pools of the kind that has gateways get a row. The others stay in FPools, so the row
    // numbers of this grid are not indexes into that list.
    for (int i = 0; FPools && i < FPools->Count(); ++i)
        if (FPools->GetItem(i)->PoolType() == IvrPoolTypeWithGateways)
            rqgPools->AddRow(FPools->GetItem(i), {FPools->GetItem(i)->GuiName()});
    rqgPools->EndUpdate(true);
    ShowPool(PoolOfRow(rqgPools->Row()));
    rqgGW->FitColumns(true, true);
    rqgPools->FitColumns(true, true);
    resize(900, 440);
    KeepLayoutOf({rqgGW});
}

TGatewayForm::~TGatewayForm()
{
    HideBalloon();
    rqgGW->HideEditor();
    rqgGW->Clear();
    rqgPools->Clear();
    // The pools grid is already empty here, so PoolOfRow finds no pool and a change reported by
    // this call cannot take members out of one.
    slfGWs->Clear();
    // The pools let go of their gateways before the gateways go.
    delete FPools;
    delete FGateways;
}

void TGatewayForm::BuildGatewayGrid()
{
    TRQGridFrame *g = rqgGW;
    g->SetColCount(gcCount);
    g->SetCaptions({QStringLiteral("Active"), QStringLiteral("Name"), QStringLiteral("Type"),
                    QStringLiteral("IP address"), QStringLiteral("Group"), QStringLiteral("Media relay"),
                    QStringLiteral("IVR pools")});
    g->AddCheckBox(gcActive, QStringLiteral("x"), QString());
    g->AddCheckBox(gcRelay, QStringLiteral("x"), QString());
    g->SetControl(gcName, edtName);
    g->SetControl(gcType, cbType);
    g->SetControl(gcIP, medIP);
    FitAddressColumn(g, gcIP, medIP);
    g->SetControl(gcGroup, sedGroup);
    // Pool membership is edited on the other tab; this column only shows the result.
    g->SetNoEdit(gcPools, true);
    g->SetElastic(gcPools, 1);
    SetUpServiceNodeGrid(g, windowTitle());
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        // The blank row at the end serves as the new row, so the real call opens its name cell and
        // answers that the grid has nothing left to add.
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(gcName, Sender->RowCount() - 1);
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TMediaGateway *gw = GatewayOfRow(ARow);
        // An empty or already deleted row offers nothing, a new gateway is dropped at once, and a
        // stored one is marked and deleted by Save. A query stops before anything is changed.
        Action = !gw || gw->IsDeleted() ? daNone : gw->IsNew() ? daFree : daMark;
        if (Query || Action == daNone)
            return;
        // The gateway leaves every pool first.
        const QList<TIvrPool *> pools = gw->Pools();
        for (TIvrPool *p : pools)
            p->RemoveGateway(gw);
        // A new gateway is unknown to the server, so it only has to leave the list; Save then
        // never sees it.
        if (Action == daFree)
            FGateways->ExtractByIndex(FGateways->IndexOfObject(gw));
        // Loads the choice again, because a deleted gateway may no longer be offered to the shown
        // pool.
        ShowPool(PoolOfRow(rqgPools->Row()));
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &Can) { Can = CanEdit(ACol, ARow); });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        HideBalloon();
        if (ACol == gcIP) {
            SetErrorColor(medIP, false);
            const QString address = rqgGW->Cells(gcIP, ARow);
            // Queued, so that it runs after the grid has finished opening the editor. The address
            // is set only if the editor is still visible, untouched by the user and showing
            // something else, so typed input is not overwritten.
            QMetaObject::invokeMethod(
                medIP,
                [this, address] {
                    if (medIP->isVisible() && !medIP->isModified() && medIP->Address() != address)
                        medIP->SetAddress(address);
                },
                Qt::QueuedConnection);
        }
    });
    g->OnCheckToggle = [this](TRQGridFrame *Sender, int ACol, int ARow, bool &Checked) {
        TMediaGateway *gw = GatewayOfRow(ARow);
        if (!gw || !CanEdit(ACol, ARow)) {
            // Turns the tick back, since the new state is already in Checked. This covers the
            // blank row, a deleted gateway and a media relay tick that the gateway's type does not
            // allow.
            Checked = !Checked;
            return;
        }
        if (ACol == gcActive)
            gw->SetIsActivated(Checked);
        else if (ACol == gcRelay)
            gw->SetMediaRelay(Checked);
        Sender->InvalidateRow(ARow);
    };
    WireServiceNodeCells(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            EditLeft(Col, Row, OldVal, NewVal);
        });
    // A new gateway needs its type and address before it is stored; the reason is the cell's own hint.
    for (int col : {int(gcType), int(gcIP)})
        g->SetColRequired(col, [this, col](int Row) { return CellHint(col, Row); });
}

void TGatewayForm::BuildPoolsPage()
{
    auto *layout = new QVBoxLayout(tsPools);
    sptGWs = new QSplitter(Qt::Horizontal, tsPools);
    sptGWs->setObjectName(QStringLiteral("sptGWs"));
    layout->addWidget(sptGWs);
    rqgPools = new TRQGridFrame(sptGWs);
    rqgPools->SetShowObjectState(true);
    rqgPools->setObjectName(QStringLiteral("rqgPools"));
    rqgPools->SetColCount(1);
    rqgPools->SetCaptions({QStringLiteral("Name")});
    rqgPools->SetNoEdit(0, true);
    // Pools can be neither added nor removed here, so the grid has no blank row and no buttons.
    rqgPools->SetEmptyEnding(false);
    rqgPools->SetButtonsMode(gbmNone);
    rqgPools->SetElastic(0, 1);
    rqgPools->OnSelChanged = [this](TRQGridFrame *) { ShowPool(PoolOfRow(rqgPools->Row())); };
    pnlGWs = new QWidget(sptGWs);
    pnlGWs->setObjectName(QStringLiteral("pnlGWs"));
    auto *v = new QVBoxLayout(pnlGWs);
    v->setContentsMargins(0, 0, 0, 0);
    lblGWs = new QLabel(QStringLiteral("Gateways"), pnlGWs);
    lblGWs->setObjectName(QStringLiteral("lblGWs"));
    slfGWs = new TSelListFrame(pnlGWs);
    slfGWs->setObjectName(QStringLiteral("slfGWs"));
    slfGWs->SetNoTracking(true);
    slfGWs->SetAutoHide(false);
    slfGWs->SetSortByName(smGui);
    slfGWs->OnChange = [this](QObject *) { MembersChanged(); };
    v->addWidget(lblGWs);
    v->addWidget(slfGWs, 1);
    sptGWs->setStretchFactor(0, 1);
    sptGWs->setStretchFactor(1, 3);
    sptGWs->setSizes({260, 620});
    connect(pcTabs, &QTabWidget::currentChanged, this, [this] {
        // Gateways added, renamed or deleted on the first page are offered at once.
        if (pcTabs->currentWidget() == tsPools)
            ShowPool(PoolOfRow(rqgPools->Row()));
        if (FMembershipsChanged) {
            RefreshPoolCells();
            FMembershipsChanged = false;
        }
    });
}

// Gives null for the header, for a row out of range and for the blank row, so callers can pass the
// grid's current row unchecked.
TMediaGateway *TGatewayForm::GatewayOfRow(int Row) const
{
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgGW->RowCount())
        return nullptr;
    return dynamic_cast<TMediaGateway *>(rqgGW->RQObjects(Row));
}

TIvrPool *TGatewayForm::PoolOfRow(int Row) const
{
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgPools->RowCount())
        return nullptr;
    return dynamic_cast<TIvrPool *>(rqgPools->RQObjects(Row));
}

// The texts must follow the column order of the grid. The "x" is the same value that AddCheckBox
// was given for a ticked box.
QStringList TGatewayForm::RowTexts(const TMediaGateway *G) const
{
    const auto flag = [](bool On) { return On ? QStringLiteral("x") : QString(); };
    return {flag(G->IsActivated()),
            G->GuiName(),
            G->GatewayType() ? G->GatewayType()->Name() : QString(),
            G->GetValue(),
            QString::number(G->GatewayGroup()),
            flag(G->MediaRelay()),
            PoolNames(G)};
}

// The pools the gateway belongs to in the pool list's order, however the memberships were made.
QString TGatewayForm::PoolNames(const TMediaGateway *G) const
{
    // Without the pool list there is no common order, so the gateway's own text is used.
    if (!FPools)
        return G->PoolNames();
    QStringList names;
    // Walking FPools sets the order: a gateway that joined C first and A later still shows "A,C".
    for (int i = 0; i < FPools->Count(); ++i)
        if (G->Pools().contains(FPools->GetItem(i)))
            names << FPools->GetItem(i)->GuiName();
    return names.join(QLatin1Char(','));
}

void TGatewayForm::RefreshRow(int Row)
{
    if (TMediaGateway *gw = GatewayOfRow(Row))
        rqgGW->SetRowCells(Row, RowTexts(gw));
    rqgGW->InvalidateRow(Row);
}

void TGatewayForm::RefreshPoolCells()
{
    // The rows the find bar's filter hides too: they come back as the filter goes.
    for (int i = 0; FGateways && i < FGateways->Count(); ++i)
        rqgGW->SetObjectCell(FGateways->GetItem(i), gcPools, PoolNames(FGateways->GetItem(i)));
}

// On the blank row only the name can be edited, because NameLeft is what creates the gateway; the
// other columns need an object to write to. A deleted gateway is locked completely, and the media
// relay depends on the chosen type.
bool TGatewayForm::CanEdit(int Col, int Row) const
{
    TMediaGateway *gw = GatewayOfRow(Row);
    if (gw && gw->IsDeleted())
        return false;
    if (Col == gcName)
        return true;
    if (!gw || Col == gcPools)
        return false;
    if (Col == gcRelay)
        return gw->GatewayType() && gw->GatewayType()->IsType2();
    return true;
}

// Compares exactly, including case. Own is null for the blank row, so every gateway is compared.
// One marked deleted still holds its name, which fits Save: it sends new gateways before the
// deletions.
bool TGatewayForm::NameTaken(const TMediaGateway *Own, const QString &Name) const
{
    for (int i = 0; FGateways && i < FGateways->Count(); ++i)
        if (FGateways->GetItem(i) != Own && FGateways->GetItem(i)->GuiName() == Name)
            return true;
    return false;
}

// Compares the address texts as they are stored and, like NameTaken, counts gateways that are
// marked deleted.
bool TGatewayForm::AddressTaken(const TMediaGateway *Own, const QString &Address) const
{
    for (int i = 0; FGateways && i < FGateways->Count(); ++i)
        if (FGateways->GetItem(i) != Own && FGateways->GetItem(i)->GetValue() == Address)
            return true;
    return false;
}

// Tests in the order missing, malformed, duplicate. Two new gateways without an address are
// therefore each missing one, not duplicates of each other. Deleted rows count as valid, since
// nothing in them can be corrected any more.
int TGatewayForm::ValidateCell(int Col, int Row) const
{
    TMediaGateway *gw = GatewayOfRow(Row);
    if (!gw || gw->IsDeleted())
        return vsNormal;
    QString err;
    switch (Col) {
    case gcName:
        if (gw->GuiName().isEmpty())
            return vsMissing;
        if (!TXKQObject::ValidGuiName(gw->GuiName(), err))
            return vsInvalid;
        return NameTaken(gw, gw->GuiName()) ? vsDuplicate : vsNormal;
    case gcType: return gw->GatewayType() ? vsNormal : vsMissing;
    case gcIP:
        if (gw->GetValue().isEmpty())
            return vsMissing;
        if (!TMediaGateway::ValidValue(gw->GetValue(), err))
            return vsInvalid;
        return AddressTaken(gw, gw->GetValue()) ? vsDuplicate : vsNormal;
    default: return vsNormal;
    }
}

QString TGatewayForm::CellHint(int Col, int Row) const
{
    TMediaGateway *gw = GatewayOfRow(Row);
    if (!gw || gw->IsDeleted())
        return QString();
    const int state = ValidateCell(Col, Row);
    QString err;
    if (Col == gcType && state == vsMissing)
        return QStringLiteral("Missing value for %1").arg(QStringLiteral("Type"));
    if (Col == gcName && state == vsDuplicate)
        return GwNameTaken;
    if (Col == gcIP && state == vsDuplicate)
        return GwAddressTaken;
    // ValidateCell keeps only the state, so the check is run again to get its message.
    if (Col == gcName && state == vsInvalid)
        TXKQObject::ValidGuiName(gw->GuiName(), err);
    if (Col == gcIP && state == vsInvalid)
        TMediaGateway::ValidValue(gw->GetValue(), err);
    return err;
}

void TGatewayForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    TMediaGateway *gw = GatewayOfRow(Row);
    switch (Col) {
    // Name and address have their own handlers, which also refresh the row and move on, so they
    // return here instead of reaching the common end.
    case gcName:
        NameLeft(Row, OldVal, NewVal);
        return;
    case gcIP:
        AddressLeft(Row, OldVal);
        return;
    case gcType:
        if (gw) {
            const int index = cbType->findText(NewVal);
            // A text that matches no item gives a null type, which ValidateCell then reports as
            // missing.
            auto *type = index >= 0 ? static_cast<TGatewayType *>(cbType->itemData(index).value<void *>()) : nullptr;
            if (type != gw->GatewayType())
                gw->SetGatewayType(type);
        }
        break;
    case gcGroup:
        if (gw) {
            bool ok = false;
            // Read as a 64-bit number, so that 2147483648 is recognised as too large instead of
            // failing to fit. Text that is no number or out of range is ignored, and RefreshRow
            // shows the stored group again.
            const qlonglong value = NewVal.trimmed().toLongLong(&ok);
            if (ok && value >= 0 && value <= INT_MAX && int(value) != gw->GatewayGroup())
                gw->SetGatewayGroup(int(value));
        }
        break;
    default: break;
    }
    RefreshRow(Row);
    if (gw)
        EditFirstInvalid(Row);
}

void TGatewayForm::NameLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TMediaGateway *gw = GatewayOfRow(Row);
    // Leaving the blank row without a name creates nothing.
    if (!gw && NewVal.isEmpty()) {
        rqgGW->SetCells(gcName, Row, OldVal);
        return;
    }
    QString err;
    // The check fills err itself, so the branch is empty. Only a well-formed name is compared with
    // the others.
    if (!TXKQObject::ValidGuiName(NewVal, err))
        ;
    else if (NameTaken(gw, NewVal))
        err = GwNameTaken;
    // The old text goes back before the question is asked, so giving up leaves the cell unchanged.
    // If the user goes on, the refused name is put into the editor again for correction. Without a
    // gateway list there is no message, only the old text.
    if (!err.isEmpty() || !FGateways) {
        rqgGW->SetCells(gcName, Row, OldVal);
        if (!err.isEmpty() && AskOkCancel(err)) {
            rqgGW->Edit(gcName, Row);
            edtName->setText(NewVal);
        }
        return;
    }
    if (gw) {
        gw->SetGuiName(NewVal);
    } else {
        gw = new TMediaGateway(QString(), QStringLiteral("0"), NewVal);
        // Marked as new, so that deleting the row before a save simply drops the gateway.
        gw->SetNew();
        FGateways->Add(gw);
        // Typed into the blank row: a new blank row follows.
        if (Row == rqgGW->RowCount() - 1 && rqgGW->EmptyEnding() && !rqgGW->ReadOnly())
            rqgGW->AddRow(gw, false);
        else
            rqgGW->SetRQObjects(Row, gw);
    }
    RefreshRow(Row);
    // Leads on to the next open cell: a newly named gateway has no type yet, so the type editor
    // opens.
    EditFirstInvalid(Row);
}

// Takes the address from the control itself, not from the cell text. An unchanged address is put
// back without a check, so passing through the cell raises no message.
void TGatewayForm::AddressLeft(int Row, const QString &OldVal)
{
    TMediaGateway *gw = GatewayOfRow(Row);
    const QString address = medIP->Address();
    if (!gw || address == OldVal) {
        rqgGW->SetCells(gcIP, Row, OldVal);
        HideBalloon();
        return;
    }
    QString err;
    if (!TMediaGateway::ValidValue(address, err))
        ;
    else if (AddressTaken(gw, address))
        err = GwAddressTaken;
    if (!err.isEmpty()) {
        rqgGW->SetCells(gcIP, Row, OldVal);
        // Edit comes before the colour and the balloon, because opening the address cell clears
        // both. Unlike a refused name, a refused address reopens the cell without a question.
        rqgGW->Edit(gcIP, Row);
        medIP->SetAddress(address);
        SetErrorColor(medIP, true);
        ShowBalloon(medIP, err);
        return;
    }
    HideBalloon();
    gw->SetValue(address);
    gw->SetChanged();
    RefreshRow(Row);
    EditFirstInvalid(Row);
}

// Runs while the user types and tests only the form of the address. Whether another gateway
// already uses it is checked in AddressLeft, when the cell is left.
void TGatewayForm::AddressTyped()
{
    const QString address = medIP->Address();
    QString err;
    TMediaGateway::ValidValue(address, err);
    SetErrorColor(medIP, !err.isEmpty());
    if (err.isEmpty())
        HideBalloon();
    else
        ShowBalloon(medIP, err);
}

void TGatewayForm::EditFirstInvalid(int Row)
{
    // The search starts at the name, as the active tick is never invalid. A cell that cannot be
    // edited is passed over, because opening it would lead nowhere.
    for (int c = gcName; c < gcCount; ++c)
        if (ValidateCell(c, Row) != vsNormal && CanEdit(c, Row)) {
            rqgGW->Edit(c, Row);
            return;
        }
}

void TGatewayForm::ShowPool(TIvrPool *Pool)
{
    // Loading the list may report a change as if the user had made it; while the flag is set,
    // MembersChanged ignores such reports. It must be cleared on both branches, or later choices
    // of the user would be lost.
    FShowingPool = true;
    if (!Pool || !Pool->Gateways() || !FGateways) {
        slfGWs->Clear();
        slfGWs->setEnabled(false);
    } else {
        slfGWs->setEnabled(true);
        TRQObjectList all;
        // Gateways marked deleted are not offered, so none can be put back into a pool before Save
        // deletes it.
        for (int i = 0; i < FGateways->Count(); ++i)
            if (!FGateways->GetItem(i)->IsDeleted())
                all.Add(FGateways->GetItem(i));
        slfGWs->Load(&all, Pool->Gateways());
    }
    FShowingPool = false;
}

// Brings the pool in line with the chosen gateways by applying only the differences. With A and B
// held and B and C chosen, A is removed, C is added and B is left alone.
void TGatewayForm::MembersChanged()
{
    TIvrPool *pool = PoolOfRow(rqgPools->Row());
    if (FShowingPool || !pool || !pool->Gateways())
        return;
    TRQObjectList &chosen = slfGWs->SelectedObjects();
    // A snapshot of the members, because RemoveGateway changes the pool's own list while the loop
    // runs.
    QList<TMediaGateway *> held;
    for (int i = 0; i < pool->Gateways()->Count(); ++i)
        held << pool->Gateways()->GetItem(i);
    for (TMediaGateway *gw : held)
        if (chosen.IndexOfObject(gw) < 0)
            pool->RemoveGateway(gw);
    for (TRQObject *o : chosen)
        if (auto *gw = dynamic_cast<TMediaGateway *>(o); gw && !held.contains(gw))
            pool->AddGateway(gw, false);
    // The gateways tab shows every gateway's pools as they are now, whichever tab OK is pressed on.
    RefreshPoolCells();
    FMembershipsChanged = false;
}

// Returns true when the window may close, which includes lists that were never loaded and lists
// without changes. The work is split into two batches, because pools refer to gateways by ids that
// new gateways get only from the first one.
bool TGatewayForm::Save()
{
    if (!FGateways || !FPools)
        return true;
    const bool pending = AnyUnsaved(*FGateways) || AnyUnsaved(*FPools);
    if (!pending)
        return true;
    HideBalloon();
    rqgGW->HideEditor();

    // 1. Inserts and updates, so that new gateways have their ids before any pool list names them.
    std::unique_ptr<IBatchCallList> first = NewBatchCallList();
    if (!first)
        return false;
    for (int i = 0; i < FGateways->Count(); ++i) {
        TMediaGateway *gw = FGateways->GetItem(i);
        if (!gw->IsDeleted() && !gw->IsSaved())
            gw->BatchSaveToDB(first.get());
    }
    if (first->Count() > 0) {
        // Failures are left to this method, which turns them into a message through ReportFailure.
        first->SetFailureRaisedByCaller(true);
        const int code = first->Execute(bmBatch, true);
        // The results are taken over only from a batch that ran without an error code.
        if (code == 0)
            FGateways->AfterBatch(*first);
        // A refusal: nothing further is sent (no pool list may name a gateway without its id), the
        // window stays.
        if (!ReportFailure(*first, code)) {
            // The window stays open after a refusal, so the rows are redrawn from the current
            // state of their gateways.
            for (int r = TRQGridFrame::FixedRows(); r < rqgGW->RowCount(); ++r)
                RefreshRow(r);
            return false;
        }
    }

    // 2. The changed pools' lists, then the deletes.
    std::unique_ptr<IBatchCallList> second = NewBatchCallList();
    for (int i = 0; i < FPools->Count(); ++i)
        if (!FPools->GetItem(i)->IsSaved())
            FPools->GetItem(i)->BatchSaveToDB(second.get());
    for (int i = 0; i < FGateways->Count(); ++i) {
        TMediaGateway *gw = FGateways->GetItem(i);
        // A new gateway never reached the server, and a removed one is already gone there; neither
        // needs a delete call.
        if (gw->IsDeleted() && !gw->IsNew() && !gw->IsRemoved())
            gw->BatchSaveToDB(second.get());
    }
    bool failed = false;
    if (second->Count() > 0) {
        second->SetFailureRaisedByCaller(true);
        const int code = second->Execute(bmBundle, true);
        // A failure is only noted here. The steps below still run, so the grid and the lists match
        // what the server did carry out before false is returned.
        failed = !ReportFailure(*second, code);
    }

    // 3. The gateways the server deleted leave the grid and the list.
    for (int r = rqgGW->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r) {
        TMediaGateway *gw = GatewayOfRow(r);
        if (!gw || !gw->IsRemoved())
            continue;
        // The row goes first and the object after it, so the grid never points at a freed gateway.
        rqgGW->DeleteRow(r);
        delete FGateways->ExtractByIndex(FGateways->IndexOfObject(gw));
    }
    for (int r = TRQGridFrame::FixedRows(); r < rqgGW->RowCount(); ++r)
        RefreshRow(r);
    ShowPool(PoolOfRow(rqgPools->Row()));
    return !failed;
}

// Turns the exception that RaiseFailedCall throws for a failed batch into a message and false.
// True means there was nothing to report, so callers can use the result directly.
bool TGatewayForm::ReportFailure(const IBatchCallList &Batch, int Code)
{
    try {
        RaiseFailedCall(Batch, Code, QStringLiteral("TGatewayForm"), QStringLiteral("Save"), nullptr);
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return true;
}

void TGatewayForm::ShowBalloon(QWidget *Control, const QString &Message)
{
    // Splits the message at its first line break and passes the first line and the rest on
    // separately. A message of one line gets an empty second part; "Wrong value\nUse digits" gives
    // "Wrong value" and "Use digits".
    const int nl = Message.indexOf(QLatin1Char('\n'));
    TServiceNodeBalloonForm::ShowBalloon(Control, nl < 0 ? Message : Message.left(nl).trimmed(),
                                         nl < 0 ? QString() : Message.mid(nl + 1).trimmed());
}

void TGatewayForm::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // Puts the text of an open editor through EditLeft, so the last typed value is part of the
        // save. Cancel skips this and leaves the stored data alone.
        rqgGW->CommitEditor();
        if (!Save())
            return;
    }
    // Reached only when the window really closes; after a failed save the method has already
    // returned and the window stays open.
    HideBalloon();
    TStandardForm::done(Result);
}

