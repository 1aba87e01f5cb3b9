/*
 * Lets the user edit a list of connection records in a grid, one row per record, and save them in
 * one batch. A value typed in a cell goes to CellEdited, which checks it, writes it to the record
 * and redraws the row through RowTexts. Revalidate then runs CellState over the unsaved records to
 * switch OK and Apply on or off. Deleting a saved record only marks it; Save asks about the marked
 * ones, sends the batch and drops what was removed. The grid rows and FList point to the same
 * objects, so a record must leave the grid before it is freed.
 */
#include "connectionfrm.h"

#include "agentapp/connectionpoint.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "shell/core/modalresult.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The same text stands for every non-empty password, so the cell does not give away the length of
// the real one.
const QString CfPasswordShown = QStringLiteral("*******");
const QString CfMaxWarning = QStringLiteral(
    "WARNING: Setting this value too high may overload the system and cause unwanted behaviour. Use caution.");

// The captions follow the order of the column enum, because SetUpGrid, the cell hints and the
// error texts look them up by column number: at(colPort) gives "Port". The grid's column count is
// the size of this list, so a new column needs an entry here as well as in the enum.
const QStringList &CfCaptions()
{
    static const QStringList captions{QStringLiteral("Node name"),   QStringLiteral("DNS name (for clients)"),
                                      QStringLiteral("Port"),        QStringLiteral("AppSrv port"),
                                      QStringLiteral("Max clients"), QStringLiteral("Username"),
                                      QStringLiteral("Password")};
    return captions;
}

// The spin editor starts hidden, since it is handed to the grid as a cell editor and has no place
// of its own on the form.
TSpinEdit *CfSpin(QWidget *Parent, const QString &Name, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetMinValue(0);
    s->SetMaxValue(Max);
    s->hide();
    return s;
}

// Layout kept for the form: GetFormData fills it from the grid and SetFormData puts it back.
class TConnectionFormData : public TFormData
{
public:
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmOpen;
};

} // namespace

TConnectionFrm::TConnectionFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ConnectionFrm"));
    setWindowTitle(QStringLiteral("Connection endpoints"));
    setMinimumSize(200, 170);
    auto *layout = new QVBoxLayout(pnlMain);
    rqgConnections = new TRQGridFrame(pnlMain);
    rqgConnections->setObjectName(QStringLiteral("rqgConnections"));
    layout->addWidget(rqgConnections, 1);
    auto *buttons = new QHBoxLayout;
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);
    SetUpGrid();

    // The columns and callbacks are set up by now, so the rows can be added with their texts in
    // place.
    FList.reset(TConnectionList::Create());
    rqgConnections->BeginUpdate();
    for (int i = 0; i < FList->Count(); ++i)
        rqgConnections->AddRow(FList->GetItem(i), RowTexts(*FList->GetItem(i)));
    rqgConnections->EndUpdate(true, false);
    rqgConnections->SetButtonsMode(gbmOpen);
    rqgConnections->FitColumns(true, true);

    // CommitEditor comes before Save so that text still open in a cell goes through CellEdited and
    // is part of what is saved. The result of Save is not needed, as the form stays open either
    // way; Revalidate sets the button again from what is still unsaved.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        btnApply->setEnabled(false);
        rqgConnections->CommitEditor();
        Save();
        rqgConnections->Invalidate();
        Revalidate();
    });
    // When Save returns false the modal result is cleared, which keeps the dialog open with the
    // user's edits.
    SetClickHandler(btnOK, [this] {
        rqgConnections->CommitEditor();
        if (!Save())
            SetModalResult(0);
    });
    resize(860, 360);
    Revalidate();
}

TConnectionFrm::~TConnectionFrm()
{
    // The editor and the rows go first because they refer to the records that FreeObjects then
    // deletes. FList itself is released afterwards as a member.
    rqgConnections->HideEditor();
    rqgConnections->Clear();
    if (FList)
        FList->FreeObjects();
}

// Gives the texts in column order. The password never appears here: a stored one becomes the mask
// and an empty one an empty cell, so the user can tell whether a password is set.
QStringList TConnectionFrm::RowTexts(const TConnection &C) const
{
    return {C.NodeName(),
            C.DnsName(),
            QString::number(C.Port()),
            QString::number(C.AppSrvPort()),
            QString::number(C.MaxClients()),
            C.SnUserName(),
            C.SnPassword().isEmpty() ? QString() : CfPasswordShown};
}

void TConnectionFrm::SetUpGrid()
{
    TRQGridFrame *g = rqgConnections;
    edtNode = new QLineEdit(g);
    edtNode->setObjectName(QStringLiteral("edtNode"));
    edtNode->hide();
    edtDns = new QLineEdit(g);
    edtDns->setObjectName(QStringLiteral("edtDns"));
    edtDns->hide();
    // The filter judges one character at a time, so the finished value is still checked as a whole
    // by ValidateName or ValidateDnsName in CellEdited.
    for (QLineEdit *e : {edtNode, edtDns})
        KeepTypedChars(e, [](char16_t c) { return TConnection::IsNameChar(QChar(c)); }, true);
    sedPort = CfSpin(g, QStringLiteral("sedPort"), 99999);
    sedAppPort = CfSpin(g, QStringLiteral("sedAppPort"), 99999);
    sedMax = CfSpin(g, QStringLiteral("sedMax"), 32000);
    edtUser = new QLineEdit(g);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->setMaxLength(50);
    edtUser->hide();
    edtPassword = new QLineEdit(g);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->hide();

    g->SetColCount(int(CfCaptions().size()));
    for (int c = 0; c < CfCaptions().size(); ++c)
        g->SetCaptions(c, CfCaptions().at(c));
    // The shared heading starts at colUser and spans two columns, the user name and the password.
    g->AddSuperCaption(QStringLiteral("Service node"), colUser, 2);
    g->SetElastic(colPassword, 1);
    // The position in this list is the column number, so the order must match the column enum.
    const QList<QWidget *> editors{edtNode, edtDns, sedPort, sedAppPort, sedMax, edtUser, edtPassword};
    for (int c = 0; c < editors.size(); ++c)
        g->SetControl(c, editors.at(c));
    // The blank row has no record, so RQObjects returns null for it. The callbacks below read null
    // as "the row where a new connection is typed".
    g->SetBlankRow(true);
    // On the blank row only the node name can be typed, as that is what creates the record. A new
    // record is open in every column, and a deleted one in none. A saved record keeps its names
    // and ports: colPort is locked while colMax, colUser and colPassword can be changed.
    g->SetOnEditQuery([](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        auto *c = static_cast<TConnection *>(Sender->RQObjects(ARow));
        if (!c)
            CanEdit = ACol == colNode;
        else if (c->IsDeleted())
            CanEdit = false;
        else if (c->IsNew())
            CanEdit = true;
        else
            CanEdit = ACol == colMax || ACol == colUser || ACol == colPassword;
    });
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) { CellEdited(ACol, ARow, OldVal, NewVal); };
    // Deleted rows and the blank row keep the state the grid passed in, so they are not marked as
    // missing or invalid.
    g->OnValueCheck = [this](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (auto *c = static_cast<TConnection *>(Sender->RQObjects(ARow)); c && !c->IsDeleted())
            State = TValueState(CellState(*c, ACol));
    };
    // Adds the reason for a marked cell below the hint text already there, using the same
    // CellState that colours the cell and controls the buttons.
    g->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        auto *c = static_cast<TConnection *>(Sender->RQObjects(ARow));
        if (!c || c->IsDeleted())
            return;
        QString err;
        switch (CellState(*c, ACol, &err)) {
        case vsInvalid:
            Hint.HintStr += QStringLiteral("\n") + (err.isEmpty() ? QStringLiteral("Invalid value") : err);
            break;
        case vsMissing:
            Hint.HintStr += QStringLiteral("\n") + QStringLiteral("Missing value");
            break;
        case vsDuplicate:
            Hint.HintStr += QStringLiteral("\n") + QStringLiteral("\"%1\" already exists for %2")
                                                        .arg(Sender->Cells(ACol, ARow), CfCaptions().at(ACol));
            break;
        default:
            break;
        }
    };
    // Nothing is created here. The query call is left as it is; the real call answers aaNone and
    // opens the node name cell of the last row, the blank one, where CellEdited makes the record
    // once a valid name is entered.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        if (Query)
            return;
        Action = aaNone;
        Sender->GoToCell(colNode, Sender->RowCount() - 1);
        Sender->Edit(colNode, Sender->RowCount() - 1);
    });
    // Called twice: with Query set it only tells what would happen, without it the deletion is
    // done. A new record is taken out of FList and left to the grid to free with daFree. A saved
    // one stays in FList, marked, until Save.
    g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *c = static_cast<TConnection *>(Sender->RQObjects(ARow));
        if (!c || c->IsDeleted()) {
            Action = daNone;
            return;
        }
        if (Query) {
            Action = c->IsNew() ? daDelete : daMark;
            return;
        }
        if (c->IsNew()) {
            FList->Remove(c);
            Action = daFree;
        } else {
            Action = daMark;
        }
        // The grid acts on Action only after this handler returns, so the check is queued to see
        // the record in its final state.
        QueueRevalidate();
    });
}

// Tests run from missing to malformed to duplicate, and the first that applies decides. The
// duplicate search skips the record itself but includes those marked as deleted, so their names
// stay taken until saved. The port and client limit columns have no rule here and count as normal.
int TConnectionFrm::CellState(const TConnection &Obj, int ACol, QString *Err) const
{
    QString err;
    int state = vsNormal;
    switch (ACol) {
    case colNode:
        if (Obj.NodeName().isEmpty())
            state = vsMissing;
        else if (!TConnection::ValidateName(Obj.NodeName(), err))
            state = vsInvalid;
        else
            for (int i = 0; i < FList->Count(); ++i)
                if (FList->GetItem(i) != &Obj && FList->GetItem(i)->NodeName() == Obj.NodeName())
                    state = vsDuplicate;
        break;
    case colDns:
        if (Obj.DnsName().isEmpty())
            state = vsMissing;
        else if (!TConnection::ValidateDnsName(Obj.DnsName(), err))
            state = vsInvalid;
        break;
    case colUser:
        if (!TRQObject::ValidValue(Obj.SnUserName(), err))
            state = vsInvalid;
        break;
    case colPassword:
        if (Obj.SnPassword().isEmpty())
            state = vsMissing;
        break;
    default:
        break;
    }
    // Err is overwritten on each call, so a message from an earlier cell cannot linger.
    if (Err)
        *Err = err;
    return state;
}

// Reports a rejected value and, on OK, reopens the cell with the rejected text so that it can be
// corrected. Cancel leaves the old value and returns false.
bool TConnectionFrm::Ask(const QString &Message, int ACol, int ARow, const QString &Typed)
{
    if (RunMessageBox(QMessageBox::Warning, Message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) !=
        QMessageBox::Ok)
        return false;
    QPointer<TRQGridFrame> grid = rqgConnections;
    TRQObject *obj = rqgConnections->RQObjects(ARow);
    // The call comes from inside the grid's own edit callback, so reopening the editor waits until
    // that has finished.
    QTimer::singleShot(0, this, [grid, obj, ACol, ARow, Typed] {
        if (!grid)
            return;
        // The row is looked up again because rows may have moved meanwhile; the blank row has no
        // object and keeps its number.
        const int row = obj ? grid->RowOf(obj) : ARow;
        if (row < TRQGridFrame::FixedRows() || row >= grid->RowCount())
            return;
        grid->GoToCell(ACol, row);
        grid->Edit(ACol, row);
        // Only line edits get the typed text back.
        if (auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor()))
            edit->setText(Typed);
    });
    return true;
}

// Takes an edited value into the record. Each rejected value is undone in the grid with OldVal
// before any message, and the function returns early, so the row redraw and Revalidate at the end
// run only for the remaining cases.
void TConnectionFrm::CellEdited(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    auto *c = static_cast<TConnection *>(rqgConnections->RQObjects(ARow));
    QString err;
    switch (ACol) {
    case colNode: {
        // Leaving the blank row's name empty adds nothing and is not an error.
        if (!c && NewVal.isEmpty()) {
            rqgConnections->SetCells(ACol, ARow, OldVal);
            return;
        }
        bool ok = TConnection::ValidateName(NewVal, err);
        // On the blank row c is null, so the name is compared with every record; otherwise the
        // edited record is skipped.
        for (int i = 0; ok && i < FList->Count(); ++i)
            if (FList->GetItem(i) != c && FList->GetItem(i)->NodeName() == NewVal) {
                ok = false;
                err = QStringLiteral("Duplicate %1").arg(QStringLiteral("Connection endpoint").toLower());
            }
        if (!ok) {
            rqgConnections->SetCells(ACol, ARow, OldVal);
            Ask(err, ACol, ARow, NewVal);
            return;
        }
        if (c) {
            c->SetDBName(NewVal);
        } else {
            // The typed name belongs to the row that AddRow creates, so the blank row gets its old
            // text back and is ready for the next entry.
            c = new TConnection();
            c->SetDBName(NewVal);
            FList->Add(c);
            rqgConnections->SetCells(ACol, ARow, OldVal);
            rqgConnections->AddRow(c, RowTexts(*c), true);
        }
        break;
    }
    case colDns:
        if (!c)
            return;
        if (!TConnection::ValidateDnsName(NewVal, err)) {
            rqgConnections->SetCells(ACol, ARow, OldVal);
            Ask(err, ACol, ARow, NewVal);
            return;
        }
        c->SetGuiName(NewVal);
        break;
    case colPort:
        if (c)
            c->SetPort(NewVal.toInt());
        break;
    case colAppPort:
        if (c)
            c->SetAppSrvPort(NewVal.toInt());
        break;
    case colMax:
        if (!c)
            return;
        // The warning appears only when the limit is raised: going from 100 to 200 asks, going
        // from 200 to 100 does not.
        if (NewVal.toInt() > c->MaxClients() &&
            RunMessageBox(QMessageBox::Warning, CfMaxWarning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) !=
                QMessageBox::Ok) {
            rqgConnections->SetCells(ACol, ARow, OldVal);
            return;
        }
        c->SetMaxClients(NewVal.toInt());
        break;
    case colUser:
        if (!c)
            return;
        if (!TRQObject::ValidValue(NewVal, err)) {
            rqgConnections->SetCells(ACol, ARow, OldVal);
            Ask(err, ACol, ARow, NewVal);
            return;
        }
        c->SetSnUserName(NewVal);
        break;
    case colPassword:
        // Only a typed password is taken, encrypted with the server's key; it is never shown or kept plain.
        if (c && !ModelSession().ServerKeyTakes(NewVal)) {
            // Kept only encrypted under the server's key, which takes single-byte characters alone and no
            // more of them than the key holds.
            rqgConnections->SetCells(ACol, ARow, OldVal);
            // The limit only selects the message. With a limit of 100, a refused text of 101
            // characters is called too long, while a refused text of 100 is called invalid.
            const int limit = ModelSession().ServerKeyTextLimit();
            Ask(limit > 0 && NewVal.size() > limit
                    ? QStringLiteral("Value is too long; it can be no more than %1 characters.").arg(limit)
                    : QStringLiteral("Invalid value for %1").arg(CfCaptions().value(ACol)),
                ACol, ARow, NewVal);
            return;
        }
        if (c) {
            // An empty entry clears the password instead of encrypting an empty string, so that
            // CellState can still recognise it as missing.
            const QString stored = NewVal.isEmpty() ? QString() : ModelSession().EncryptWithServerKey(NewVal);
            c->SetSnPassword(stored);
        }
        break;
    default:
        break;
    }
    // The row is rewritten from the record, which replaces a just typed password with the mask.
    if (c) {
        const int row = rqgConnections->RowOf(c);
        if (row >= TRQGridFrame::FixedRows())
            rqgConnections->SetRowCells(row, RowTexts(*c));
    }
    rqgConnections->Invalidate();
    Revalidate();
}

void TConnectionFrm::QueueRevalidate()
{
    // Copies posted while one waits are dropped.
    if (FRevalidatePending)
        return;
    // Revalidate clears this flag, so a direct call made before the timer fires turns the waiting
    // one into a no-op.
    FRevalidatePending = true;
    QTimer::singleShot(0, this, [this] {
        if (FRevalidatePending)
            Revalidate();
    });
}

// A deleted record counts as unsaved but is not checked, since its values no longer matter. The
// loop runs on after an invalid cell, because a later record may be needed to set unsaved.
void TConnectionFrm::Revalidate()
{
    FRevalidatePending = false;
    bool valid = true;
    bool unsaved = false;
    for (int i = 0; i < FList->Count(); ++i) {
        TConnection *c = FList->GetItem(i);
        if (c->IsSaved())
            continue;
        unsaved = true;
        if (c->IsDeleted())
            continue;
        // Saved records are checked from colMax on, as their earlier columns are locked in the
        // grid; new ones are checked from the start.
        const int first = c->IsNew() ? colNode : colMax;
        for (int col = first; valid && col <= colPassword; ++col)
            valid = CellState(*c, col) == vsNormal;
    }
    // OK is available with nothing to save, as it also closes the form; Apply needs at least one
    // unsaved record.
    btnOK->setEnabled(valid);
    btnApply->setEnabled(valid && unsaved);
}

bool TConnectionFrm::Save()
{
    if (FList->IsSaved())
        return true;
    TRQObjectList pending;
    // Unsorted, so the new and changed records stay ahead of the deletions added below.
    pending.SetSorted(false);
    for (int i = 0; i < FList->Count(); ++i) {
        TConnection *c = FList->GetItem(i);
        if ((c->IsNew() || c->IsChanged()) && !c->IsDeleted())
            pending.Add(c);
    }
    bool all = false;
    QMessageBox::StandardButton held = QMessageBox::NoButton;
    // Runs from the last record to the first. With A, B and C marked, C is asked about first, and
    // "Yes to all" there also covers B and A through held.
    for (int i = FList->Count() - 1; i >= 0; --i) {
        TConnection *c = FList->GetItem(i);
        if (!c->IsDeleted())
            continue;
        QMessageBox::StandardButton answer = held;
        if (!all) {
            answer = RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to delete %1?").arg(c->NodeName()),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll |
                                       QMessageBox::Abort,
                                   QMessageBox::Yes);
            if (answer == QMessageBox::YesToAll || answer == QMessageBox::NoToAll) {
                all = true;
                held = answer;
            }
        }
        // Nothing has been sent at this point, so Abort leaves the pending changes unsaved in the
        // form.
        if (answer == QMessageBox::Abort)
            return false;
        if (answer == QMessageBox::Yes || answer == QMessageBox::YesToAll) {
            pending.Add(c);
        } else {
            c->SetNew(); // undeleted, stays
            const int row = rqgConnections->RowOf(c);
            if (row >= TRQGridFrame::FixedRows())
                rqgConnections->SetRowCells(row, RowTexts(*c));
        }
    }
    if (pending.IsEmpty())
        return true;
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    TSaveFailures failures;
    try {
        // Each record adds its own calls to the batch, and Execute then sends them together.
        for (TRQObject *o : pending)
            o->BatchSaveToDB(batch.get());
        const int code = batch->Execute(bmBundle, true);
        // A record is told of its success only if its call succeeded and the whole batch returned
        // 0. Failed calls keep their record, so the cursor can be moved to it.
        for (int i = 0; i < batch->Count(); ++i) {
            IBatchCall *call = batch->GetItem(i);
            if (call && !call->Succeeded())
                failures.append({call->ErrorText(), call->OwnerObject()});
            else if (call && call->OwnerObject() && code == 0)
                call->OwnerObject()->AfterBatchSave(*call);
        }
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Goes backwards because DeleteIndex shifts the later entries. The record leaves the grid,
    // then the list, and is deleted last.
    for (int i = FList->Count() - 1; i >= 0; --i) {
        TConnection *c = FList->GetItem(i);
        if (!c->IsRemoved())
            continue;
        rqgConnections->DelObject(c);
        FList->DeleteIndex(i);
        delete c;
    }
    // Redraws the rows with the values the records hold after saving; the blank row has no object
    // and is skipped.
    for (int r = TRQGridFrame::FixedRows(); r < rqgConnections->RowCount(); ++r)
        if (auto *c = static_cast<TConnection *>(rqgConnections->RQObjects(r)))
            rqgConnections->SetRowCells(r, RowTexts(*c));
    if (failures.isEmpty())
        return true;
    rqgConnections->ShowFindBar(false);
    // The cursor goes to the first failed record if it still has a row, while the message below
    // lists all the failures.
    if (const int row = rqgConnections->RowOf(failures.first().Object); row >= TRQGridFrame::FixedRows())
        rqgConnections->GoToCell(colNode, row);
    QStringList texts;
    for (const TSaveFailure &f : failures)
        texts << f.FaultText;
    RunMessageBox(QMessageBox::Critical,
                  QStringLiteral("The change could not be saved because: %1").arg(texts.join(QStringLiteral(", "))),
                  QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

TFormData *TConnectionFrm::GetFormData()
{
    // The data object is created here first so that it has this form's type and the cast below
    // finds the extra fields.
    if (!FormData())
        NewFormData(new TConnectionFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TConnectionFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < rqgConnections->ColCount(); ++c)
            my->ColWidths << rqgConnections->ColWidth(c);
        my->Buttons = rqgConnections->ButtonsMode();
    }
    return d;
}

void TConnectionFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Data of another type, or none, leaves the grid layout alone. The loop stops at the shorter
    // of the two counts, so widths stored for a different number of columns do no harm.
    auto *my = dynamic_cast<TConnectionFormData *>(Data);
    if (!my)
        return;
    for (int c = 0; c < my->ColWidths.size() && c < rqgConnections->ColCount(); ++c)
        rqgConnections->SetColWidth(c, my->ColWidths.at(c));
    rqgConnections->SetButtonsMode(my->Buttons);
}
