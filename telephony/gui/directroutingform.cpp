/*
 * Edits an ordered list of routing entries in one grid and writes it to the database when the
 * window is accepted. The constructor builds the grid, reads FList and fills the rows, each
 * pointing at an object held in FList. When a cell is left, EditLeft checks the text, gets or
 * makes the row's object through ObjectFor, stores the value and opens the first cell that still
 * needs one. The row order is data too, so SyncListOrder copies it from the grid to FList. A
 * failed read leaves FList null, and the code that uses the list allows for that.
 */
#include "directroutingform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "sntypedtext.h"
#include "telephony/directrouting.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const TCharSet &DrHexChars()
{
    static const TCharSet chars({{'0', '9'}, {'A', 'F'}, {'a', 'f'}});
    return chars;
}

// Descriptions: the "~" that joins the rows on the server is left out.
const TCharSet &DrDescrChars()
{
    // Character 126 is the "~"; the gap up to 160 also shuts out the control characters 127 to 159
    // and the no-break space 160.
    static const TCharSet chars({{32, 125}, {161, 255}});
    return chars;
}

} // namespace

// The editors are made before BuildGrid, which hands them to the grid, and the area combo is
// filled before any row can be edited, because ChosenArea and the cell editor look areas up in it.
TDirectRoutingForm::TDirectRoutingForm(QWidget *Owner) : TServiceNodeForm(Owner)
{
    setObjectName(QStringLiteral("DirectRoutingForm"));
    setWindowTitle(QStringLiteral("Direct routing prefixes"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    rqgRows = new TRQGridFrame(pnlMain);
    rqgRows->SetShowObjectState(true);
    rqgRows->setObjectName(QStringLiteral("rqgRows"));
    layout->addWidget(rqgRows);
    rmfMove = new TGridRowMoveFrame(rqgRows);
    rmfMove->setObjectName(QStringLiteral("rmfMove"));

    cbArea = new QComboBox(this);
    cbArea->setObjectName(QStringLiteral("cbArea"));
    cbArea->setEditable(true);
    cbArea->setInsertPolicy(QComboBox::NoInsert);
    edtNumber = new QLineEdit(this);
    edtNumber->setObjectName(QStringLiteral("edtNumber"));
    edtNumber->setMaxLength(80);
    edtPrefix = new QLineEdit(this);
    edtPrefix->setObjectName(QStringLiteral("edtPrefix"));
    edtPrefix->setMaxLength(10);
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->setMaxLength(80);
    for (QWidget *w : std::initializer_list<QWidget *>{cbArea, edtNumber, edtPrefix, edtDescr})
        w->hide();
    // A typed area is a key name of at most three characters; a chosen item keeps its text.
    connect(cbArea->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &Text) {
        // Only text that matches no item is cut: typing "ABCD" without such an item leaves "ABC".
        // The textEdited signal comes from user input only, so setText does not call this handler
        // again.
        if (Text.size() > 3 && cbArea->findText(Text) < 0) {
            cbArea->lineEdit()->setText(Text.left(3));
            QApplication::beep();
        }
    });
    connect(edtNumber, &QLineEdit::textEdited, this, [this](const QString &Text) {
        int caret = edtNumber->cursorPosition();
        const QString kept = KeepNumberChars(Text, caret);
        // setText moves the caret to the end, so the corrected caret is put back afterwards. Text
        // that needs no change is left alone.
        if (kept != Text) {
            edtNumber->setText(kept);
            edtNumber->setCursorPosition(caret);
        }
    });
    KeepTypedChars(edtPrefix, [](char16_t c) { return DrHexChars().Contains(c); }, true);
    KeepTypedChars(edtDescr, [](char16_t c) { return DrDescrChars().Contains(c); }, true);

    // "[All]" first, then the session's areas.
    cbArea->addItem(QStringLiteral("[All]"), QVariant::fromValue<void *>(ModelSession().AllArea()));
    // The all-areas entry is already in the combo, and the none entry is not offered. Each item
    // carries its area's pointer, which ChosenArea reads back.
    if (TAreaFilterSession *areas = AreaFilterSession())
        for (TRQObject *o : areas->FilterAreas())
            if (o && o != areas->FilterAllArea() && o != areas->FilterNoneArea())
                cbArea->addItem(o->GuiName(), QVariant::fromValue<void *>(o));

    BuildGrid();
    // A failed read: the window opens empty, and OK and Cancel only close it.
    try {
        FList = TDirectRoutingList::Create();
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
        // FList is still null here. Read-only keeps the grid from taking input that would have no
        // list to go to.
        rqgRows->SetReadOnly(true);
    }
    Fill();
    rqgRows->FitColumns(true, true);
    resize(760, 400);
    KeepLayoutOf({rqgRows});
}

// The grid rows point at objects in FList, so the editor is closed and the rows are cleared before
// the list is deleted. The move frame lets go of the grid first.
TDirectRoutingForm::~TDirectRoutingForm()
{
    rmfMove->SetGrid(nullptr);
    rqgRows->HideEditor();
    rqgRows->Clear();
    delete FList;
}

void TDirectRoutingForm::BuildGrid()
{
    TRQGridFrame *g = rqgRows;
    g->SetColCount(drCount);
    g->SetCaptions({QStringLiteral("Organisation area"), QStringLiteral("Number"), QStringLiteral("Prefix"),
                    QStringLiteral("Description")});
    g->SetControl(drArea, cbArea);
    g->SetControl(drNumber, edtNumber);
    g->SetControl(drPrefix, edtPrefix);
    g->SetControl(drDescr, edtDescr);
    g->SetElastic(drDescr, 1);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel | gbExport);
    g->SetButtonsMode(gbmClosed);
    g->SetExportFileName(windowTitle());
    // Refuses every header click: the order of the rows is saved content, so the grid must not
    // rearrange them by itself.
    g->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    g->SetOnAdd([](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        if (Query)
            return; // the frame's proposal: add on the blank row, insert elsewhere
        int row = ARow;
        // An insert above the last row makes an empty row there; in other cases the blank row at
        // the end is used. Neither has an object yet: ObjectFor makes it with the first accepted
        // value, and DropEmptyRows clears away an inserted row that stays blank.
        if (Action == aaInsert && ARow < Sender->RowCount() - 1)
            Sender->InsertRow(nullptr, row, true);
        else
            row = Sender->RowCount() - 1;
        Sender->GoToCell(drArea, row);
        Sender->Edit(drArea, row);
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TDirectRouting *r = RowObject(ARow);
        // An empty or already deleted row offers nothing, a new entry is dropped at once, and a
        // stored one is only marked until Save. A query must change nothing, so the entry leaves
        // FList only on the real call.
        Action = !r || r->IsDeleted() ? daNone : r->IsNew() ? daFree : daMark;
        if (!Query && Action == daFree)
            FList->ExtractByIndex(FList->IndexOfObject(r));
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int, int ARow, bool &Can) {
        TDirectRouting *r = RowObject(ARow);
        Can = FList && (!r || !r->IsDeleted());
    });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        if (ACol != drArea)
            return;
        const QString text = rqgRows->Cells(drArea, ARow);
        const int index = cbArea->findText(text);
        // An index of -1 empties the edit field, so an area known only by its name has to be
        // written back after this call.
        cbArea->setCurrentIndex(index);
        if (index < 0)
            cbArea->setEditText(text);
    });
    WireServiceNodeCells(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            EditLeft(Col, Row, OldVal, NewVal);
        });
    // A new row needs its number and prefix before it is stored; the reason is the cell's own hint.
    for (int col : {int(drNumber), int(drPrefix)})
        g->SetColRequired(col, [this, col](int Row) { return CellHint(col, Row); });
    // Deferred to the next event loop pass, so that no row is deleted while the grid is still
    // reporting its selection change. With this as the context object, the call is dropped if the
    // form is gone by then.
    g->OnSelChanged = [this](TRQGridFrame *) { QTimer::singleShot(0, this, [this] { DropEmptyRows(); }); };
    rmfMove->SetGrid(g);
    rmfMove->OnMove = [this](QObject *, int, int ToRow) {
        // The order is part of the list: a moved row makes it pending.
        if (TDirectRouting *r = RowObject(ToRow); r && r->IsSaved())
            r->SetChanged();
        SyncListOrder();
    };
}

// Gives null for the header, for a row out of range and for a row without an entry, so callers can
// pass any row number.
TDirectRouting *TDirectRoutingForm::RowObject(int Row) const
{
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgRows->RowCount())
        return nullptr;
    return dynamic_cast<TDirectRouting *>(rqgRows->RQObjects(Row));
}

QStringList TDirectRoutingForm::RowTexts(const TDirectRouting *R) const
{
    return {R->AreaText(), R->Number(), R->Prefix(), R->Description()};
}

void TDirectRoutingForm::Fill()
{
    rqgRows->BeginUpdate();
    rqgRows->Clear();
    for (int i = 0; FList && i < FList->Count(); ++i)
        rqgRows->AddRow(FList->GetItem(i), RowTexts(FList->GetItem(i)));
    rqgRows->EndUpdate(true);
}

void TDirectRoutingForm::RefreshRow(int Row)
{
    if (TDirectRouting *r = RowObject(Row))
        rqgRows->SetRowCells(Row, RowTexts(r));
    rqgRows->InvalidateRow(Row);
}

// A missing value and a malformed one are told apart for number and prefix. The area may stay
// empty, and its name is checked only when no area object stands behind it. Deleted rows count as
// valid, so they are never offered for correction.
int TDirectRoutingForm::ValidateCell(int Col, int Row) const
{
    TDirectRouting *r = RowObject(Row);
    if (!r || r->IsDeleted())
        return vsNormal;
    QString err;
    switch (Col) {
    case drArea: return !r->OrgArea() && !r->AreaName().isEmpty() && !TOrgArea::ValidDBName(r->AreaName(), err)
                            ? vsInvalid
                            : vsNormal;
    case drNumber:
        if (r->Number().isEmpty())
            return vsMissing;
        return TDirectRouting::ValidValue(r->Number(), err) ? vsNormal : vsInvalid;
    case drPrefix:
        if (r->Prefix().isEmpty())
            return vsMissing;
        return TDirectRouting::ValidGuiName(r->Prefix(), err) ? vsNormal : vsInvalid;
    default: return vsNormal;
    }
}

QString TDirectRoutingForm::CellHint(int Col, int Row) const
{
    TDirectRouting *r = RowObject(Row);
    if (!r || r->IsDeleted())
        return QString();
    const int state = ValidateCell(Col, Row);
    if (state == vsMissing)
        return QStringLiteral("Missing value");
    if (state != vsInvalid)
        return QString();
    // ValidateCell keeps only the state, so the same check runs again here to get its message.
    QString err;
    if (Col == drArea)
        TOrgArea::ValidDBName(r->AreaName(), err);
    else if (Col == drNumber)
        TDirectRouting::ValidValue(r->Number(), err);
    else if (Col == drPrefix)
        TDirectRouting::ValidGuiName(r->Prefix(), err);
    return err;
}

// Filters the text from left to right and judges each character by what has been kept so far. A
// zero may not start either number, and the single dash needs at least five kept characters before
// it. "12345-0678" becomes "12345-678", while "1234-5" becomes "12345".
QString TDirectRoutingForm::KeepNumberChars(const QString &Text, int &Caret)
{
    QString kept;
    bool dash = false;
    const int caret = Caret;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        const bool first = kept.isEmpty() || kept.endsWith(QLatin1Char('-'));
        bool take = false;
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            take = true;
        else if (c == QLatin1Char('0'))
            take = !first;
        else if (c == QLatin1Char('-'))
            take = !dash && kept.size() >= 5 && !first;
        if (take) {
            dash = dash || c == QLatin1Char('-');
            kept += c;
        } else if (i < caret) {
            // Each character dropped before the old caret moves the caret back by one. In
            // "12345-0678" with the caret at 7, the dropped zero at index 6 moves it to 6.
            --Caret;
        }
    }
    return kept;
}

// Looks the visible text up instead of using the current index, which need not follow what was
// typed into the editable combo. The match is exact and case-sensitive; null means the text is a
// free area name or empty.
TRQObject *TDirectRoutingForm::ChosenArea() const
{
    const int index = cbArea->findText(cbArea->currentText());
    return index >= 0 ? static_cast<TRQObject *>(cbArea->itemData(index).value<void *>()) : nullptr;
}

// Returns the row's entry or makes one. A new entry takes its area from the combo box and starts
// with its other texts empty; EditLeft then stores the value that was accepted. Null comes back
// only when there is no list.
TDirectRouting *TDirectRoutingForm::ObjectFor(int Row)
{
    if (TDirectRouting *r = RowObject(Row))
        return r;
    if (!FList)
        return nullptr;
    TDirectRouting *r = nullptr;
    if (TRQObject *area = ChosenArea())
        r = TDirectRouting::Create(0, FList, QString(), QString(), QString(), area);
    else
        r = TDirectRouting::CreateWithAreaName(0, FList, QString(), QString(), QString(), cbArea->currentText());
    FList->Add(r);
    // Typed into the blank row: a new blank row follows.
    if (Row == rqgRows->RowCount() - 1 && rqgRows->EmptyEnding() && !rqgRows->ReadOnly())
        rqgRows->AddRow(r, false);
    else
        rqgRows->SetRQObjects(Row, r);
    // The entry was added at the end of the list, but its row may have been inserted further up.
    SyncListOrder();
    return r;
}

// Walks the rows from the top and moves each entry to the next list position, skipping rows
// without one. With the list A, B, C and the rows C, A, B, C moves from 2 to 0, and A and B are
// then already in place.
void TDirectRoutingForm::SyncListOrder()
{
    if (!FList)
        return;
    int position = 0;
    for (int row = TRQGridFrame::FixedRows(); row < rqgRows->RowCount(); ++row) {
        TDirectRouting *r = RowObject(row);
        if (!r)
            continue;
        const int index = FList->IndexOfObject(r);
        if (index >= 0 && index != position)
            FList->Move(index, position);
        ++position;
    }
}

void TDirectRoutingForm::DropEmptyRows()
{
    if (rqgRows->CurrentEditor())
        return;
    // Starts above the last row, which is the grid's own blank row, and runs upwards so that a
    // deletion does not shift the rows still to be visited. The current row is kept, since the
    // user may be about to type there.
    for (int row = rqgRows->RowCount() - 2; row >= TRQGridFrame::FixedRows(); --row)
        if (!RowObject(row) && row != rqgRows->Row() && rqgRows->RowIsBlank(row))
            rqgRows->DeleteRow(row);
}

// Puts the old text back first, so that giving up leaves the cell as it was. If the user goes on,
// the editor opens again with the refused text, ready to be corrected.
void TDirectRoutingForm::Refuse(int Col, int Row, const QString &OldVal, const QString &NewVal, const QString &Err)
{
    rqgRows->SetCells(Col, Row, OldVal);
    rqgRows->InvalidateRow(Row);
    if (AskOkCancel(Err)) {
        rqgRows->Edit(Col, Row);
        if (Col == drArea)
            cbArea->setEditText(NewVal);
        else if (auto *edit = qobject_cast<QLineEdit *>(rqgRows->CurrentEditor()))
            edit->setText(NewVal);
    }
}

void TDirectRoutingForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    QString err;
    switch (Col) {
    case drArea: {
        TRQObject *area = ChosenArea();
        if (!area && !NewVal.isEmpty() && !TOrgArea::ValidDBName(NewVal, err)) {
            Refuse(Col, Row, OldVal, NewVal, err);
            return;
        }
        // The entry is made only after the check above, so a refused area name never creates a
        // row.
        TDirectRouting *r = ObjectFor(Row);
        if (!r)
            return;
        const QString before = r->AreaName();
        const bool hadArea = r->OrgArea() != nullptr;
        if (area)
            r->SetArea(area);
        else
            r->SetAreaName(NewVal);
        // Both tests are needed: a typed name can be replaced by an area object of the same name,
        // which changes the entry although its name stays equal.
        if (r->AreaName() != before || hadArea != (r->OrgArea() != nullptr))
            r->SetChanged();
        break;
    }
    case drNumber:
        if (!TDirectRouting::ValidValue(NewVal, err)) {
            Refuse(Col, Row, OldVal, NewVal, err);
            return;
        }
        if (TDirectRouting *r = ObjectFor(Row))
            r->SetNumber(NewVal);
        break;
    case drPrefix:
        if (!TDirectRouting::ValidGuiName(NewVal, err)) {
            Refuse(Col, Row, OldVal, NewVal, err);
            return;
        }
        if (TDirectRouting *r = ObjectFor(Row))
            r->SetPrefix(NewVal.trimmed());
        break;
    case drDescr:
        // The server joins the rows with "~": a description cannot hold one.
        if (NewVal.contains(QLatin1Char('~'))) {
            rqgRows->SetCells(Col, Row, OldVal);
            return;
        }
        if (TDirectRouting *r = ObjectFor(Row))
            r->SetDescription(NewVal);
        break;
    default: return;
    }
    RefreshRow(Row);
    EditFirstInvalid(Row);
}

// Leads the user through a new row: once the number is accepted, the empty prefix is missing and
// its editor opens. It does nothing when every cell is valid.
void TDirectRoutingForm::EditFirstInvalid(int Row)
{
    for (int c = drArea; c < drCount; ++c)
        if (ValidateCell(c, Row) != vsNormal) {
            rqgRows->Edit(c, Row);
            return;
        }
}

// Returns true when the window may close, which includes a failed read and a list without changes.
bool TDirectRoutingForm::Save()
{
    if (!FList)
        return true;
    bool pending = false;
    for (int i = 0; i < FList->Count(); ++i)
        pending = pending || !FList->GetItem(i)->IsSaved();
    if (!pending)
        return true;
    try {
        FList->SaveToDB();
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // The rows go before FreeRemoved frees their entries; the other way round the grid would point
    // at freed objects.
    for (int i = 0; i < FList->Count(); ++i)
        if (FList->GetItem(i)->IsRemoved())
            rqgRows->DelObject(FList->GetItem(i));
    FList->FreeRemoved();
    return true;
}

void TDirectRoutingForm::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // Puts the text of an open editor through EditLeft before saving; otherwise the last typed
        // value would be lost. A failed save returns without closing the window.
        rqgRows->CommitEditor();
        if (!Save())
            return;
    }
    TStandardForm::done(Result);
}

