/*
 * Shows the servers in an editable grid, one row per TQuorServer, and stores the changes when the
 * dialog is accepted. The constructor makes the cell editors, wires the grid's callbacks and reads
 * servers and locations in one batch before it fills the rows. When an editor is left, EditLeft
 * hands the old and new text to the column's handler, which checks it, writes it into the server
 * object, redraws the row from that object and may open the next cell. ValidateCell and CellHint
 * judge the same cells to mark them and explain the marks. Edits stay in memory until done, which
 * commits the open editor before it saves.
 */
#include "quorsvrform.h"

#include "base/batchcall.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/ipv4edit.h"
#include "shell/kit/spinedit.h"
#include "telephony/location.h"
#include "telephony/servicenodeserver.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The highest port the spin editor and PortLeft accept. At the other end, 0 means that no port is
// set.
constexpr int SvrMaxPort = 65535;

// Latin-1 characters a name may hold. Compared with SvrTextChars it leaves out 173, the soft
// hyphen, which is normally invisible and would let two names look alike.
const TCharSet &SvrNameChars()
{
    static const TCharSet chars({{32, 126}, {161, 172}, {174, 255}});
    return chars;
}

// Characters for the description and protocol fields. Control characters and 127 to 160 are out
// here as they are for names.
const TCharSet &SvrTextChars()
{
    static const TCharSet chars({{32, 126}, {161, 255}});
    return chars;
}

// Leading blanks go at once; other characters outside the set as they are typed (a beep for either).
void SvrFilterTyped(QLineEdit *Edit, const TCharSet &Chars)
{
    bool dropped = false;
    if (Edit->text().startsWith(QLatin1Char(' '))) {
        // setText would emit textChanged and run this function again from inside itself; the
        // blocker prevents that while the blanks are removed.
        const QSignalBlocker block(Edit);
        QString t = Edit->text();
        const int pos = Edit->cursorPosition();
        int n = 0;
        while (n < t.size() && t.at(n) == QLatin1Char(' '))
            ++n;
        t.remove(0, n);
        Edit->setText(t);
        // The cursor moves left by the number of blanks removed. With two leading blanks and the
        // cursor at 3 it lands on 1; if it stood among the blanks it stops at 0.
        Edit->setCursorPosition(std::max(0, pos - n));
        dropped = true;
    }
    // The filter runs whether or not blanks were dropped. The beep here follows only if blanks
    // went and the filter returned false.
    if (!FilterEditText(Chars, Edit, 0, 0, true, CodePageLatin1) && dropped)
        Beep();
}

// One text for both the address and the port cell, since it is the pair that must be unique and
// either half can cause the clash.
const QString SvrNotUniqueAddress = QStringLiteral("The combination of IP address and port number is not unique");


} // namespace

// The editors must exist before BuildGrid hands them to the grid, and the batch must have run
// before the location combo and the rows are filled from the lists.
TQuorSvrForm::TQuorSvrForm(QWidget *Owner) : TServiceNodeBalloonForm(Owner)
{
    setObjectName(QStringLiteral("QuorSvrForm"));
    setWindowTitle(QStringLiteral("Quor servers"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    rqgSvr = new TRQGridFrame(pnlMain);
    rqgSvr->SetShowObjectState(true);
    rqgSvr->setObjectName(QStringLiteral("rqgSvr"));
    layout->addWidget(rqgSvr);

    edtName = NewServiceNodeEdit(this, "edtName");
    edtDescr = NewServiceNodeEdit(this, "edtDescr");
    medIP = NewServiceNodeAddress(this, "medIP", [this] { AddressTyped(); });
    sedPort = NewServiceNodeSpin(this, "sedPort", SvrMaxPort);
    cbLoc = new QComboBox(this);
    cbLoc->setObjectName(QStringLiteral("cbLoc"));
    cbLoc->setEditable(true);
    // An editable combo would otherwise append typed text as a new item on Enter, and such an item
    // would carry no location object.
    cbLoc->setInsertPolicy(QComboBox::NoInsert);
    cbLoc->hide();
    edtProtocol = NewServiceNodeEdit(this, "edtProtocol");
    // textChanged also fires for setText, so text put into an editor by code, as NameLeft does
    // with a rejected name, passes through the same filter.
    connect(edtName, &QLineEdit::textChanged, this, [this] { SvrFilterTyped(edtName, SvrNameChars()); });
    connect(edtDescr, &QLineEdit::textChanged, this, [this] { SvrFilterTyped(edtDescr, SvrTextChars()); });
    connect(edtProtocol, &QLineEdit::textChanged, this,
            [this] { SvrFilterTyped(edtProtocol, SvrTextChars()); });

    BuildGrid();

    // The servers and the IVR locations in one read.
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    // Without a batch both lists stay null. That is why later code tests FServers and FLocations
    // before using them in several places.
    if (batch) {
        FServers = new TQuorServerList(batch.get());
        FLocations = new TLocationBaseList(ModelSession().CurrentOrgArea(), batch.get(), ltIvr);
        batch->Execute(bmBatch, true);
    }
    // Each item carries a pointer to its location, which FLocations owns. The opening editor finds
    // its item by that pointer, and LocationLeft reads the id through it.
    if (FLocations)
        for (TRQObject *o : *FLocations)
            cbLoc->addItem(o->GuiName(), QVariant::fromValue<void *>(o));
    Fill();
    rqgSvr->FitColumns(true, true);
    resize(900, 420);
    KeepLayoutOf({rqgSvr});
}

// The rows hold plain pointers to the servers, so the editor is closed and the grid emptied before
// the lists are freed.
TQuorSvrForm::~TQuorSvrForm()
{
    HideBalloon();
    rqgSvr->HideEditor();
    rqgSvr->Clear();
    TRQObjectList::FreeAll(FServers);
    delete FLocations;
}

// Runs before the lists are read. The callbacks capture this and look at FServers and FLocations
// when they are called, so they see the loaded lists.
void TQuorSvrForm::BuildGrid()
{
    TRQGridFrame *g = rqgSvr;
    g->SetColCount(scCount);
    g->SetCaptions({QStringLiteral("Active"), QStringLiteral("Name"), QStringLiteral("Description"),
                    QStringLiteral("IP address"), QStringLiteral("Port"), QStringLiteral("IVR location"),
                    QStringLiteral("Protocol version"), QStringLiteral("Master"), QStringLiteral("Offset"),
                    QStringLiteral("IVR statistics")});
    g->AddColumnGroup(QStringLiteral("Host"), scAddress, 2);
    g->AddColumnGroup(QStringLiteral("Time"), scMaster, 2);
    // The texts for on and off are "x" and empty. RowTexts and the master update in OnCheckToggle
    // must write exactly these for the boxes to show the right state.
    for (int c : {int(scActive), int(scMaster), int(scStatistics)})
        g->AddCheckBox(c, QStringLiteral("x"), QString());
    g->SetElastic(scDescription, 1);
    g->SetControl(scName, edtName);
    g->SetControl(scDescription, edtDescr);
    g->SetControl(scAddress, medIP);
    // The server side refuses a server without an address: OK stops at the empty cell with the address rule.
    g->SetColRequired(scAddress, [this](int Row) {
        QString err;
        TQuorServer::ValidValue(rqgSvr->Cells(scAddress, Row), err);
        return err;
    });
    FitAddressColumn(g, scAddress, medIP);
    g->SetControl(scPort, sedPort);
    g->SetControl(scLocation, cbLoc);
    g->SetControl(scProtocol, edtProtocol);
    SetUpServiceNodeGrid(g, windowTitle());

    // The query call merely reports that adding is possible. The real call opens the name cell of
    // the last row and answers aaNone, because the server itself is made later, in NameLeft.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        // Always an addition at the blank row; the server is made from a valid name.
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(scName, Sender->RowCount() - 1);
    });
    // A stored server is marked for deletion and stays in the list so that saving can still reach
    // it. A new one has nothing stored, so in the real call it is taken out of FServers and
    // answered with daFree.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TQuorServer *s = ServerOfRow(ARow);
        Action = !s || s->IsDeleted() ? daNone : s->IsNew() ? daFree : daMark;
        if (!Query && s && s->IsNew())
            FServers->ExtractByIndex(FServers->IndexOfObject(s));
    });
    // A row without a server opens at the name alone, since the name is what creates the server.
    // On other rows everything but the offset can be edited unless the server is marked deleted.
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TQuorServer *s = ServerOfRow(ARow);
        if (!s)
            CanEdit = ACol == scName;
        else
            CanEdit = !s->IsDeleted() && ACol != scOffset;
    });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        HideBalloon();
        TQuorServer *s = ServerOfRow(ARow);
        if (ACol == scLocation) {
            int index = -1;
            if (s && FLocations)
                if (TRQObject *loc = FLocations->FindById(s->LocationId()))
                    index = cbLoc->findData(QVariant::fromValue<void *>(loc));
            // The combo is shared by all rows, so an index of -1 is set on purpose: it clears the
            // choice left over from the row edited before.
            cbLoc->setCurrentIndex(index);
        } else if (ACol == scAddress) {
            SetErrorColor(medIP, false);
            // The grid puts the cell's text in as it stands, which the mask places badly: once the editor
            // is open, the address goes in part by part unless something was typed already.
            const QString address = rqgSvr->Cells(scAddress, ARow);
            // medIP is the timer's context object, so the call is dropped if the editor is
            // destroyed first. The address is captured by value because the cell may change before
            // the timer fires.
            QTimer::singleShot(0, medIP, [this, address] {
                if (medIP->isVisible() && !medIP->isModified() && medIP->Address() != address)
                    medIP->SetAddress(address);
            });
        }
    });
    g->OnCheckToggle = [this](TRQGridFrame *Sender, int ACol, int ARow, bool &Checked) {
        TQuorServer *s = ServerOfRow(ARow);
        if (!s || s->IsDeleted()) {
            // Checked arrives with the new state already in it; flipping it back undoes the click
            // on a blank or deleted row.
            Checked = !Checked;
            return;
        }
        if (ACol == scActive) {
            s->SetActive(Checked);
        } else if (ACol == scStatistics) {
            s->SetIvrStatistics(Checked);
        } else if (ACol == scMaster) {
            // Unchecking passes null, which leaves no master chosen. As the call can change the
            // flag on other servers, the remaining rows are rewritten from their objects, while
            // the clicked row gets its mark from the grid.
            FServers->SetMaster(Checked ? s : nullptr);
            for (int r = TRQGridFrame::FixedRows(); r < Sender->RowCount(); ++r)
                if (r != ARow && ServerOfRow(r))
                    Sender->SetCells(scMaster, r, ServerOfRow(r)->Master() ? QStringLiteral("x") : QString());
        }
        Sender->InvalidateRow(ARow);
    };
    WireServiceNodeCells(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            EditLeft(Col, Row, OldVal, NewVal);
        });
    // A new server needs its address, port and location before it is stored.
    g->SetColRequired(scAddress, [](int) {
        QString err;
        TQuorServer::ValidValue(QString(), err);
        return err;
    });
    g->SetColRequired(scPort);
    g->SetColRequired(scLocation, [](int) { return QStringLiteral("Missing location ID"); });
}

// Gives null for a row without a server, such as the blank row at the end. Callers use that to
// tell an addition from an edit.
TQuorServer *TQuorSvrForm::ServerOfRow(int Row) const
{
    return dynamic_cast<TQuorServer *>(rqgSvr->RQObjects(Row));
}

// An id with no matching location is shown as its number, so 42 appears as "42" and is not lost
// from view. LocationLeft can read such a number back, and 0 gives an empty cell.
QString TQuorSvrForm::LocationText(int LocationId) const
{
    if (LocationId == 0)
        return QString();
    if (FLocations)
        if (TRQObject *loc = FLocations->FindById(LocationId))
            return loc->GuiName();
    return QString::number(LocationId);
}

QStringList TQuorSvrForm::RowTexts(const TQuorServer *S) const
{
    const auto flag = [](bool On) { return On ? QStringLiteral("x") : QString(); };
    // The order must follow TColumn from scActive to scStatistics, as the texts are placed by
    // position. Port 0 becomes an empty cell.
    return {flag(S->Active()),
            S->GuiName(),
            S->Description(),
            S->IPAddress(),
            S->PortNumber() == 0 ? QString() : QString::number(S->PortNumber()),
            LocationText(S->LocationId()),
            S->ProtocolVersion(),
            flag(S->Master()),
            QString::number(S->TimeOffset()),
            flag(S->IvrStatistics())};
}

void TQuorSvrForm::Fill()
{
    FillServiceNodeGrid(rqgSvr, FServers, [this](auto *Item) { return RowTexts(Item); });
}

// Rewrites the cells from the server object, so the row shows what was really taken over and not
// the text as typed.
void TQuorSvrForm::RefreshRow(int Row)
{
    if (TQuorServer *s = ServerOfRow(Row))
        rqgSvr->SetRowCells(Row, RowTexts(s));
    rqgSvr->InvalidateRow(Row);
}

// Name and address are judged by the cell's text, the port by the server object, and the location
// by both. Blank and deleted rows count as normal, so they get no marks.
int TQuorSvrForm::ValidateCell(int Col, int Row) const
{
    const TQuorServer *s = ServerOfRow(Row);
    if (!s || s->IsDeleted())
        return vsNormal;
    QString err;
    switch (Col) {
    case scName: {
        const QString name = rqgSvr->Cells(scName, Row);
        if (name.isEmpty())
            return vsMissing;
        if (!TXKQObject::ValidGuiName(name, err))
            return vsInvalid;
        // The server is skipped by identity, not by name. The comparison is case-sensitive, and
        // servers marked deleted still hold their names.
        for (int i = 0; i < FServers->Count(); ++i)
            if (FServers->GetItem(i) != s && FServers->GetItem(i)->GuiName() == name)
                return vsDuplicate;
        return vsNormal;
    }
    case scAddress: {
        const QString address = rqgSvr->Cells(scAddress, Row).remove(QLatin1Char(' '));
        if (address.isEmpty())
            return vsMissing;
        if (!TQuorServer::ValidValue(address, err))
            return vsInvalid;
        return FServers->IsAddressUnique(s, address, -1) ? vsNormal : vsDuplicate;
    }
    case scPort:
        if (s->PortNumber() == 0)
            return vsMissing;
        if (s->PortNumber() > SvrMaxPort)
            return vsInvalid;
        return FServers->IsAddressUnique(s, QString(), s->PortNumber()) ? vsNormal : vsDuplicate;
    case scLocation: {
        const QString text = rqgSvr->Cells(scLocation, Row);
        if (text.isEmpty() || s->LocationId() == 0)
            return vsMissing;
        bool number = false;
        const int id = text.toInt(&number);
        // A positive number passes even when no location with that id was loaded, because
        // LocationText shows unknown ids as numbers. Any other text needs the server's location to
        // be in the list.
        if ((number && id > 0) || (FLocations && FLocations->FindById(s->LocationId())))
            return vsNormal;
        return vsInvalid;
    }
    default:
        return vsNormal;
    }
}

// Asks ValidateCell first, so a hint appears only on a marked cell and its text fits the mark.
QString TQuorSvrForm::CellHint(int Col, int Row) const
{
    const TQuorServer *s = ServerOfRow(Row);
    if (!s || s->IsDeleted())
        return QString();
    const int state = ValidateCell(Col, Row);
    if (state == vsNormal)
        return QString();
    QString err;
    switch (Col) {
    case scName:
        if (state == vsDuplicate)
            return QStringLiteral("The name \"%1\" is already in use.").arg(rqgSvr->Cells(scName, Row));
        // Called again just for its message; the verdict is already known from ValidateCell.
        TXKQObject::ValidGuiName(rqgSvr->Cells(scName, Row), err);
        return err;
    case scAddress:
        if (state == vsDuplicate)
            return SvrNotUniqueAddress;
        TQuorServer::ValidValue(rqgSvr->Cells(scAddress, Row), err);
        return err;
    case scPort:
        return state == vsDuplicate ? SvrNotUniqueAddress : QString();
    case scLocation:
        return state == vsMissing ? QStringLiteral("Missing location ID") : QStringLiteral("Invalid location ID");
    default:
        return QString();
    }
}

// Description and protocol have no rules beyond the typing filter and are stored right here. The
// other text columns go to handlers that can refuse the value.
void TQuorSvrForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    TQuorServer *s = ServerOfRow(Row);
    switch (Col) {
    case scName:
        NameLeft(Row, OldVal, NewVal);
        return;
    case scAddress:
        AddressLeft(Row, OldVal, NewVal);
        return;
    case scPort:
        PortLeft(Row, OldVal, NewVal);
        return;
    case scLocation:
        LocationLeft(Row, OldVal, NewVal);
        return;
    case scDescription:
    case scProtocol:
        if (!s || NewVal == OldVal)
            return;
        if (Col == scDescription)
            s->SetDescription(NewVal);
        else
            s->SetProtocolVersion(NewVal);
        RefreshRow(Row);
        EditFirstInvalid(Row);
        return;
    default:
        return;
    }
}

// Renames the row's server, or creates one if the row has none. It is the single place where this
// form makes a server.
void TQuorSvrForm::NameLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    TQuorServer *s = ServerOfRow(Row);
    QString err;
    bool ok = TXKQObject::ValidGuiName(NewVal, err);
    if (ok)
        for (int i = 0; FServers && i < FServers->Count(); ++i)
            if (FServers->GetItem(i) != s && FServers->GetItem(i)->GuiName() == NewVal) {
                err = QStringLiteral("The name already exists.");
                ok = false;
                break;
            }
    if (!ok || !FServers) {
        // The cell gets its old text back before the editor reopens, and the rejected name goes in
        // last, so that it can be corrected without the grid keeping it.
        rqgSvr->SetCells(scName, Row, OldVal);
        rqgSvr->Edit(scName, Row);
        edtName->setText(NewVal);
        // A message of two parts is split at the first line feed: the first line becomes the first
        // balloon text and the rest the second.
        const int nl = err.indexOf(QLatin1Char('\n'));
        ShowBalloon(edtName, nl < 0 ? err : err.left(nl).trimmed(), nl < 0 ? QString() : err.mid(nl + 1).trimmed());
        return;
    }
    if (!s) {
        // The server joins FServers before it is tied to the row. From then on ServerOfRow finds
        // it and the remaining cells can be edited.
        s = new TQuorServer(NewVal);
        FServers->Add(s);
        rqgSvr->SetRQObjects(Row, s);
    } else {
        s->SetGuiName(NewVal);
    }
    RefreshRow(Row);
    EditFirstInvalid(Row);
}

void TQuorSvrForm::AddressLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TQuorServer *s = ServerOfRow(Row);
    const QString address = QString(NewVal).remove(QLatin1Char(' '));
    HideBalloon();
    if (!s || address == OldVal) {
        // Also reached when nothing changed apart from blanks, so the cell returns to the old text
        // without the mask's padding.
        rqgSvr->SetCells(scAddress, Row, OldVal);
        return;
    }
    QString err;
    // A failed check leaves its message in err and skips the uniqueness test, which makes sense
    // only for a valid address.
    if (!TQuorServer::ValidValue(address, err))
        ;
    else if (!FServers->IsAddressUnique(s, address, -1))
        err = SvrNotUniqueAddress;
    if (!err.isEmpty()) {
        rqgSvr->SetCells(scAddress, Row, OldVal);
        // OK reopens the editor with the rejected address in it; cancelling keeps the old one. The
        // server is untouched in both cases.
        if (AskOkCancel(err)) {
            rqgSvr->Edit(scAddress, Row);
            medIP->SetAddress(address);
        }
        return;
    }
    s->SetIPAddress(address);
    RefreshRow(Row);
    // A new server is led through its cells: address, then port, then location. A stored one moves
    // on only if a cell is marked.
    if (s->IsNew() && s->PortNumber() == 0)
        rqgSvr->Edit(scPort, Row);
    else if (s->IsNew() && s->LocationId() == 0)
        rqgSvr->Edit(scLocation, Row);
    else
        EditFirstInvalid(Row);
}

void TQuorSvrForm::PortLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TQuorServer *s = ServerOfRow(Row);
    if (!s || NewVal == OldVal)
        return;
    bool number = false;
    // Text that is no number gives 0, which clears the port; 70000 is cut to 65535.
    const int port = std::clamp(NewVal.trimmed().toInt(&number), 0, SvrMaxPort);
    if (!FServers->IsAddressUnique(s, QString(), port)) {
        rqgSvr->SetCells(scPort, Row, OldVal);
        if (AskOkCancel(SvrNotUniqueAddress)) {
            rqgSvr->Edit(scPort, Row);
            sedPort->setText(NewVal);
        }
        return;
    }
    s->SetPortNumber(port);
    RefreshRow(Row);
    if (s->IsNew() && s->LocationId() == 0)
        rqgSvr->Edit(scLocation, Row);
    else
        EditFirstInvalid(Row);
}

void TQuorSvrForm::LocationLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TQuorServer *s = ServerOfRow(Row);
    if (!s || NewVal == OldVal)
        return;
    // The chosen location, or the typed text read as a number (0 for none).
    auto *loc = static_cast<TRQObject *>(ChosenItemData(cbLoc, NewVal).value<void *>());
    // A location's id is its DBName read as a number. Negative input becomes 0, and an id without
    // a location is stored here and left for ValidateCell to judge.
    const int id = std::max(0, loc ? loc->DBName().toInt() : NewVal.trimmed().toInt());
    s->SetLocationId(id);
    RefreshRow(Row);
    if (s->IsNew() && s->ProtocolVersion().isEmpty())
        rqgSvr->Edit(scProtocol, Row);
}

// Opens the leftmost marked cell from the name onwards, or none if all are valid. After naming a
// new server this is the empty address cell.
void TQuorSvrForm::EditFirstInvalid(int Row)
{
    for (int c = scName; c < scCount; ++c)
        if (ValidateCell(c, Row) != vsNormal) {
            rqgSvr->Edit(c, Row);
            return;
        }
}

// Gives feedback while the address is being typed: colour and balloon for the grid's current row.
// The server is not changed; that happens in AddressLeft.
void TQuorSvrForm::AddressTyped()
{
    TQuorServer *s = ServerOfRow(rqgSvr->Row());
    const QString address = medIP->Address();
    QString err;
    if (!TQuorServer::ValidValue(address, err))
        ;
    else if (FServers && !FServers->IsAddressUnique(s, address, -1))
        err = SvrNotUniqueAddress;
    SetErrorColor(medIP, !err.isEmpty());
    if (err.isEmpty()) {
        HideBalloon();
    } else {
        const int nl = err.indexOf(QLatin1Char('\n'));
        ShowBalloon(medIP, nl < 0 ? err : err.left(nl), nl < 0 ? QString() : err.mid(nl + 1));
    }
}

void TQuorSvrForm::done(int Result)
{
    if (Result == QDialog::Accepted && FServers) {
        // The open editor's text reaches its server only through the commit. Without it the last
        // edit would be missed by AnyUnsaved and by the save.
        rqgSvr->CommitEditor();
        if (AnyUnsaved(*FServers)) {
            // OK saves every changed server, those the find bar's filter hides too.
            const TSaveResult saved = rqgSvr->SaveObjects(2, true);
            // Returning before the base call keeps the dialog open with its edits. A failed save
            // does the same unless the user agrees to discard the changes.
            if (saved.Kind == TSaveResult::srCancelled)
                return;
            if (!saved.Ok() && !AskDiscardChanges(saved.Error))
                return;
        }
    }
    HideBalloon();
    TStandardForm::done(Result);
}

