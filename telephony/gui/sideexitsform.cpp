/*
 * Edits side exits in one grid and the extensions of the selected exit in a second one. FExits
 * holds the objects, the grid rows carry pointers to them, and FShown names the exit whose
 * extensions fill the right-hand grid. An accepted edit goes from the cell editor to ExitLeft or
 * NumberLeft, which check the text, change or create the object and rewrite the row from it. A
 * move to another exit runs ShowNumbers, which must set FShown before extensions can be edited. On
 * closing, both open editors are committed before the objects are examined for unsaved changes and
 * saved.
 */
#include "sideexitsform.h"

#include "servicenodeedits.h"

#include "base/batchcall.h"
#include "base/gui/messagedialogs.h"
#include "flows/autoservice.h"
#include "shell/core/phonesyntax.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

const QString ExitNameTaken = QStringLiteral("The name already exists.");
const QString NumberTaken = QStringLiteral("The number already exists.");
const QString InvalidNumberTitle = QStringLiteral("Invalid phone number");
const QString SumNotHundred = QStringLiteral("The sum of percentages is not 100%; adjust the percentages.");

// Makes a cell editor as a hidden child of the form, which therefore owns it; the grid that
// receives it through SetControl brings it up over a cell. A MaxLength of 0 keeps Qt's own limit,
// as for edtNumber, whose length is judged by the number check instead.
QLineEdit *ExitEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    if (MaxLength > 0)
        e->setMaxLength(MaxLength);
    e->hide();
    return e;
}

} // namespace

// Works on magnitudes and puts the sign back at the end, which is what sends halves away from zero
// on both sides. 1 × 100 / 8 is 12.5: n = 100, q = (200 + 8) / 16 = 13, and with a Value of -1 the
// result is -13. A zero denominator gives -1 instead of a division error.
int MulDivRounded(int Value, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    // Multiplied in 64 bits, since the product of two ints can exceed an int before the division
    // brings it down again.
    const qint64 n = qint64(Value) * Numerator;
    // Half the denominator is added before dividing; numerator and denominator are both doubled so
    // that this half stays a whole number when the denominator is odd.
    const qint64 q = (2 * std::llabs(n) + std::llabs(Denominator)) / (2 * std::llabs(qint64(Denominator)));
    return int((n < 0) != (Denominator < 0) ? -q : q);
}

// Shares 1, 1, 1 have the sum 3 and become 33 each, 99 together, so one of them, picked at random,
// ends as 34. Six equal shares become 17 each, 102 together, and two steps down follow. The result
// keeps the length and order of the input, on which AdjustPercentages relies.
QList<int> AdjustedShares(const QList<int> &Shares, QRandomGenerator &Random)
{
    int sum = 0;
    for (int p : Shares)
        sum += p;
    // A sum of 0 would divide by zero and gives no proportions to keep, so such shares come back
    // as they were.
    if (sum <= 0 || Shares.isEmpty())
        return Shares;
    QList<int> out;
    int total = 0;
    for (int p : Shares) {
        out << MulDivRounded(p, 100, sum);
        total += out.last();
    }
    // The direction is settled once: each accepted step brings the total closer to 100 by one, so
    // it cannot pass it and need to turn back.
    const int step = total < 100 ? 1 : -1;
    while (total != 100) {
        const int i = int(Random.bounded(quint32(out.size())));
        const int next = out.at(i) + step;
        // A share already at its limit is passed over and another is drawn. With shares of 0 or
        // more there is one that can move: a total below 100 leaves some share under 100, a total
        // above it leaves some share over 0.
        if (next < 0 || next > 100)
            continue;
        out[i] = next;
        total += step;
    }
    return out;
}

// Creates the grids and their editors, hooks up the handlers, and only then loads the exits and
// fills the left-hand grid, so the handlers are in place when the first row appears.
TSideExitsForm::TSideExitsForm(QWidget *Owner) : TServiceNodeForm(Owner)
{
    setObjectName(QStringLiteral("SideExitsForm"));
    // The action's caption without its hot-key marker.
    setWindowTitle(QStringLiteral("Side e&xits").remove(QLatin1Char('&')));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    sptDetails = new QSplitter(Qt::Horizontal, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    layout->addWidget(sptDetails);
    rqgExits = new TRQGridFrame(sptDetails);
    rqgExits->SetShowObjectState(true);
    rqgExits->setObjectName(QStringLiteral("rqgExits"));
    rqgNumbers = new TRQGridFrame(sptDetails);
    rqgNumbers->SetShowObjectState(true);
    rqgNumbers->setObjectName(QStringLiteral("rqgNumbers"));
    sptDetails->addWidget(rqgExits);
    sptDetails->addWidget(rqgNumbers);
    rqgExits->AssociateSplitter(sptDetails, QString());

    edtName = ExitEdit(this, "edtName", 80);
    edtExitDescr = ExitEdit(this, "edtExitDescr", 255);
    edtNumber = ExitEdit(this, "edtNumber", 0);
    edtNumber->setToolTip(QStringLiteral("The extension number in canonical form, for example +4681234567"));
    edtNumDescr = ExitEdit(this, "edtNumDescr", 255);
    sedPercent = new TSpinEdit(this);
    sedPercent->setObjectName(QStringLiteral("sedPercent"));
    sedPercent->SetMinValue(0);
    sedPercent->SetMaxValue(100);
    sedPercent->hide();
    KeepServiceNodeName(edtName, false);
    KeepServiceNodeName(edtExitDescr, true);
    KeepServiceNodeName(edtNumDescr, true);
    // textEdited comes from typing and pasting but not from setText, so text put back by
    // NumberLeft after a refusal does not run through NumberTyped and lose its balloon.
    connect(edtNumber, &QLineEdit::textEdited, this, [this] { NumberTyped(); });

    miEQ = new QAction(QStringLiteral("Adjust percentages"), this);
    miEQ->setObjectName(QStringLiteral("miEQ"));
    miEQ->setToolTip(QStringLiteral("Recalculate all percentages relatively, to make the sum is 100%."));
    miEQ->setStatusTip(miEQ->toolTip());
    connect(miEQ, &QAction::triggered, this, [this] { AdjustPercentages(); });

    BuildExits();
    BuildNumbers();
    FExits = new TSideExitList;
    rqgExits->BeginUpdate();
    for (int i = 0; i < FExits->Count(); ++i)
        rqgExits->AddRow(FExits->GetItem(i),
                         {FExits->GetItem(i)->GuiName(), FExits->GetItem(i)->Description()});
    rqgExits->EndUpdate(true);
    rqgExits->FitColumns(true, true);
    // Filling the grid need not change the selection, so the extensions of the current row are
    // shown explicitly. Without an exit there, the right-hand grid ends up empty and read-only.
    ShowNumbers(ExitOfRow(rqgExits->Row()));
    rqgNumbers->FitColumns(true, true);
    resize(980, 420);
    sptDetails->setSizes({440, 540});
    KeepLayoutOf({rqgExits, rqgNumbers});
}

// The rows of both grids hold plain pointers into FExits, so editors are closed and rows cleared
// before the list is deleted. The extension grid goes first, while FShown is still valid for its
// handlers.
TSideExitsForm::~TSideExitsForm()
{
    HideBalloon();
    rqgNumbers->HideEditor();
    rqgNumbers->Clear();
    rqgExits->HideEditor();
    rqgExits->Clear();
    FShown = nullptr;
    delete FExits;
}

// Sets up the exit grid. An exit comes into being when a name is entered in the blank row: the
// edit query lets just that cell open, and ExitLeft makes the object from the accepted text.
void TSideExitsForm::BuildExits()
{
    TRQGridFrame *g = rqgExits;
    g->SetColCount(ecCount);
    g->SetCaptions({QStringLiteral("Name"), QStringLiteral("Description")});
    g->SetElastic(ecDescr, 1);
    g->SetControl(ecName, edtName);
    g->SetControl(ecDescr, edtExitDescr);
    SetUpServiceNodeGrid(g, windowTitle());
    AddOnBlankRow(g, ecName);
    // Called with Query set to learn what deleting would do, and without it to carry it out. A new
    // exit is freed, a stored one is marked so that the deletion can be saved, and a blank or
    // already marked row gives nothing to delete. The query must leave all data alone.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TSideExit *e = ExitOfRow(ARow);
        Action = !e || e->IsDeleted() ? daNone : e->IsNew() ? daFree : daMark;
        if (Query || !e)
            return;
        if (e->IsNew()) {
            // Its extensions' rows go before it does.
            if (FShown == e)
                ShowNumbers(nullptr);
            FExits->ExtractByIndex(FExits->IndexOfObject(e));
        } else {
            // This handler does not mark the exit itself, so its extensions are locked here at
            // once and not left editable until the delayed refresh.
            rqgNumbers->HideEditor();
            rqgNumbers->SetReadOnly(true);
        }
        // Delayed until the handler has returned and the grid has removed or marked the row; only
        // then does the current row tell which exit to show. The QPointer covers a form closed in
        // the meantime.
        QTimer::singleShot(0, this, [self = QPointer<TSideExitsForm>(this)] {
            if (self)
                self->ShowNumbers(self->ExitOfRow(self->rqgExits->Row()));
        });
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        const TSideExit *e = ExitOfRow(ARow);
        CanEdit = e ? !e->IsDeleted() : ACol == ecName;
    });
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TValueState(ValidateExitCell(ACol, ARow));
    };
    // The comparison with FShown keeps a move between columns of the same row from rebuilding the
    // extension grid and closing its editor. The blank row gives null and empties that grid.
    g->OnSelChanged = [this](TRQGridFrame *Sender) {
        if (TSideExit *e = ExitOfRow(Sender->Row()); e != FShown)
            ShowNumbers(e);
    };
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                              const QString &NewVal, TValueState) { ExitLeft(ACol, ARow, OldVal, NewVal); };
}

// Sets up the extension grid for whatever exit is in FShown. Its handlers look the exit up when
// they run, so they need no renewal when another exit is selected.
void TSideExitsForm::BuildNumbers()
{
    TRQGridFrame *g = rqgNumbers;
    g->SetColCount(ncCount);
    g->SetCaptions(
        {QStringLiteral("Extension"), QStringLiteral("Percentage"), QStringLiteral("Description")});
    g->SetElastic(ncDescr, 1);
    g->SetAlignment(ncPercent, Qt::AlignRight);
    g->SetControl(ncNumber, edtNumber);
    g->SetControl(ncPercent, sedPercent);
    g->SetControl(ncDescr, edtNumDescr);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel | gbExport);
    g->SetButtonsMode(gbmClosed);
    g->SetExportFileName(QStringLiteral("Side exit extensions"));
    // The last row is the blank one kept by SetEmptyEnding. Adding therefore just opens its number
    // cell and reports aaNone; NumberLeft creates the extension once a valid number is entered.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query) {
            Sender->GoToCell(ncNumber, Sender->RowCount() - 1);
            Sender->Edit(ncNumber, Sender->RowCount() - 1);
        }
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TSideExitExt *x = ExtensionOfRow(ARow);
        Action = !x || x->IsDeleted() ? daNone : x->IsNew() ? daFree : daMark;
        if (Query || !x || !FShown)
            return;
        // A new extension leaves the list first, since SettleExit goes through the remaining ones
        // to decide whether the exit still has anything to save.
        if (x->IsNew()) {
            FShown->GetExtensions()->ExtractByIndex(FShown->GetExtensions()->IndexOfObject(x));
            SettleExit(FShown);
        }
        // The sum without this extension is right only after the grid has removed or marked it,
        // hence the delayed repaint.
        QTimer::singleShot(0, this, [self = QPointer<TSideExitsForm>(this)] {
            if (self)
                self->RepaintPercentages();
        });
    });
    // A blank row opens at the number alone, because an extension is made from its number; share
    // and description need an existing object.
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        const TSideExitExt *x = ExtensionOfRow(ARow);
        CanEdit = FShown && !FShown->IsDeleted() && (x ? !x->IsDeleted() : ACol == ncNumber);
    });
    // Opening any cell takes the balloon of an earlier one away. NumberLeft depends on this order:
    // it reopens the cell first and shows its balloon after that.
    g->SetOnEditCell([this](TRQGridFrame *, int, int, QWidget *&) { HideBalloon(); });
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TValueState(ValidateNumberCell(ACol, ARow));
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString extra = NumberHint(ACol, ARow);
        if (!extra.isEmpty())
            Info.HintStr = Info.HintStr.isEmpty() ? extra : Info.HintStr + QLatin1Char('\n') + extra;
    };
    // The action is put into the menu on the first popup only, or it would appear once more at
    // each opening. Its visibility and enabled state depend on the current cell and the sum, so
    // they are set each time.
    g->OnMenuPopup = [this](QMenu *Menu) {
        if (!FMenuItemAdded) {
            Menu->addSeparator();
            Menu->addAction(miEQ);
            FMenuItemAdded = true;
        }
        UpdateAdjustItem();
    };
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                              const QString &NewVal, TValueState) { NumberLeft(ACol, ARow, OldVal, NewVal); };
}

// Gives null for a row that carries no exit, such as the blank one, since dynamic_cast passes null
// through. Callers read null as "no object yet".
TSideExit *TSideExitsForm::ExitOfRow(int Row) const
{
    return dynamic_cast<TSideExit *>(rqgExits->RQObjects(Row));
}

TSideExitExt *TSideExitsForm::ExtensionOfRow(int Row) const
{
    return dynamic_cast<TSideExitExt *>(rqgNumbers->RQObjects(Row));
}

// The order must follow TNumberColumn, because the texts are placed in the cells by position.
QStringList TSideExitsForm::NumberTexts(const TSideExitExt *X) const
{
    return {X->Number(), QString::number(X->Percentage()), X->Description()};
}

// Points the right-hand grid at another exit, or at none when Exit is null. The open editor is
// closed while FShown is still the old exit, so its text cannot land in the new one.
void TSideExitsForm::ShowNumbers(TSideExit *Exit)
{
    HideBalloon();
    rqgNumbers->HideEditor();
    FShown = Exit;
    rqgNumbers->BeginUpdate();
    rqgNumbers->Clear();
    if (Exit) {
        TSideExitExtList *list = Exit->GetExtensions();
        for (int i = 0; i < list->Count(); ++i)
            rqgNumbers->AddRow(list->GetItem(i), NumberTexts(list->GetItem(i)));
    }
    rqgNumbers->EndUpdate(true);
    // Extensions of an exit marked for deletion stay visible but cannot be changed; without an
    // exit there would be nothing to add them to.
    rqgNumbers->SetReadOnly(!Exit || Exit->IsDeleted());
}

// Rewrites the share in all extension rows, not just the edited one: validity hangs on the common
// sum, so changing 50 to 40 turns the other shares invalid although their texts stay the same.
void TSideExitsForm::RepaintPercentages()
{
    for (int r = TRQGridFrame::FixedRows(); r < rqgNumbers->RowCount(); ++r)
        if (TSideExitExt *x = ExtensionOfRow(r))
            rqgNumbers->SetCells(ncPercent, r, QString::number(x->Percentage()));
    rqgNumbers->InvalidateCol(ncPercent, false);
}

// Judges the name stored in the object, not the text in an open editor. Empty is reported before
// invalid, and invalid before duplicate. Exits marked for deletion are left out of the comparison,
// so their names can be used again.
int TSideExitsForm::ValidateExitCell(int Col, int Row) const
{
    const TSideExit *e = ExitOfRow(Row);
    if (!e || e->IsDeleted() || Col != ecName)
        return vsNormal;
    const QString name = e->GuiName();
    if (name.isEmpty())
        return vsMissing;
    if (!TXKQObject::ValidGuiName(name))
        return vsInvalid;
    for (int i = 0; i < FExits->Count(); ++i)
        if (FExits->GetItem(i) != e && !FExits->GetItem(i)->IsDeleted() &&
            FExits->GetItem(i)->GuiName() == name)
            return vsDuplicate;
    return vsNormal;
}

// The share is judged by the sum of the whole exit: with 50 and 30 both cells are invalid, with 50
// and 50 neither is. Numbers are compared within the shown exit only, so another exit may have the
// same extension.
int TSideExitsForm::ValidateNumberCell(int Col, int Row) const
{
    const TSideExitExt *x = ExtensionOfRow(Row);
    if (!x || x->IsDeleted() || !FShown)
        return vsNormal;
    if (Col == ncPercent)
        return FShown->GetPercentSum() != 100 ? vsInvalid : vsNormal;
    if (Col != ncNumber)
        return vsNormal;
    const QString number = x->Number();
    if (number.isEmpty())
        return vsMissing;
    if (!TSideExitExt::ValidValue(number))
        return vsInvalid;
    TSideExitExtList *list = FShown->GetExtensions();
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetItem(i) != x && !list->GetItem(i)->IsDeleted() && list->GetItem(i)->Number() == number)
            return vsDuplicate;
    return vsNormal;
}

QString TSideExitsForm::NumberHint(int Col, int Row) const
{
    const TSideExitExt *x = ExtensionOfRow(Row);
    if (!x || x->IsDeleted() || !FShown || Row < TRQGridFrame::FixedRows())
        return QString();
    if (Col == ncNumber) {
        QString err;
        return TSideExitExt::ValidValue(x->Number(), err) ? QString() : err;
    }
    if (Col == ncPercent && FShown->GetPercentSum() != 100)
        return SumNotHundred;
    return QString();
}

// The item appears when the current cell is a percentage, and is enabled only where scaling would
// do something: a sum of 0 has no proportions and a sum of 100 needs no change.
void TSideExitsForm::UpdateAdjustItem()
{
    const int sum = FShown ? FShown->GetPercentSum() : 0;
    miEQ->setVisible(rqgNumbers->Col() == ncPercent);
    miEQ->setEnabled(FShown && !FShown->IsDeleted() && sum > 0 && sum != 100);
}

// Scales the shares of the shown exit through AdjustedShares; 20 and 20 become 50 and 50.
void TSideExitsForm::AdjustPercentages()
{
    if (!FShown || FShown->IsDeleted() || FShown->GetPercentSum() <= 0)
        return;
    // A share still being typed has to reach its object before the shares are read. Should that
    // bring the sum to 0, AdjustedShares hands the values back unchanged.
    rqgNumbers->CommitEditor();
    // Extensions about to be deleted neither count nor get a share.
    QList<TSideExitExt *> kept;
    // Runs parallel to kept, so that position i of the adjusted shares belongs to extension i
    // although marked ones are skipped.
    QList<int> shares;
    TSideExitExtList *list = FShown->GetExtensions();
    for (int i = 0; i < list->Count(); ++i)
        if (!list->GetItem(i)->IsDeleted()) {
            kept << list->GetItem(i);
            shares << list->GetItem(i)->Percentage();
        }
    const QList<int> adjusted = AdjustedShares(shares, Random);
    for (int i = 0; i < kept.size(); ++i)
        kept.at(i)->SetPercentage(adjusted.at(i));
    RepaintPercentages();
}

// Does its work only for a stored exit that is unsaved merely because of its extensions. If the
// exit itself was changed, is new or is to be deleted, it stays pending, and so it does while one
// extension is unsaved.
void TSideExitsForm::SettleExit(TSideExit *Exit)
{
    // A saved side exit whose only change was a new extension removed again has nothing to send.
    if (!Exit || Exit->IsNew() || Exit->IsDeleted() || Exit->IsSelfChanged() || Exit->IsSaved())
        return;
    TSideExitExtList *list = Exit->GetExtensions();
    for (int i = 0; i < list->Count(); ++i)
        if (!list->GetItem(i)->IsSaved())
            return;
    Exit->SetSaved();
}

// Takes over an edited name or description. A refused name never reaches the object; an accepted
// one renames the exit or, in the blank row, creates it.
void TSideExitsForm::ExitLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    TSideExit *e = ExitOfRow(Row);
    if (Col == ecDescr) {
        if (!e)
            return;
        e->SetDescription(NewVal);
        rqgExits->SetRowCells(Row, {e->GuiName(), e->Description()});
        rqgExits->EditInvalidCellLater(e);
        return;
    }
    QString err;
    bool ok = TXKQObject::ValidGuiName(NewVal, err);
    for (int i = 0; ok && i < FExits->Count(); ++i)
        if (FExits->GetItem(i) != e && !FExits->GetItem(i)->IsDeleted() &&
            FExits->GetItem(i)->GuiName() == NewVal) {
            err = ExitNameTaken;
            ok = false;
        }
    // The cell returns to its old text. OK reopens it with the refused text for correction, set
    // after Edit so that it replaces the cell's text in the editor; Cancel leaves the old name.
    if (!ok) {
        rqgExits->SetCells(ecName, Row, OldVal);
        if (AskOkCancel(err)) {
            rqgExits->Edit(ecName, Row);
            edtName->setText(NewVal);
        }
        return;
    }
    // The exit enters FExits before its row is added, so validation and saving find it. Showing it
    // straight away lets extensions be entered for it.
    if (!e) {
        e = new TSideExit(0, NewVal);
        FExits->Add(e);
        const int row = rqgExits->AddRow(e, {e->GuiName(), e->Description()});
        rqgExits->GoToCell(ecName, row);
        ShowNumbers(e);
    } else {
        e->SetGuiName(NewVal);
        rqgExits->SetRowCells(Row, {e->GuiName(), e->Description()});
    }
    rqgExits->EditInvalidCellLater(e);
}

// Takes over an edited number, share or description for the shown exit. Unlike a refused exit
// name, a refused number raises no question: the cell reopens with the text and a balloon gives
// the reason.
void TSideExitsForm::NumberLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (Col == ncNumber)
        HideBalloon();
    if (NewVal == OldVal || !FShown)
        return;
    TSideExitExt *x = ExtensionOfRow(Row);
    if (Col == ncNumber) {
        TSyntaxErrorInfo syntax;
        QString err;
        if (!TSideExitExt::ValidValue(NewVal, syntax)) {
            err = syntax.Msg;
        } else {
            TSideExitExtList *list = FShown->GetExtensions();
            for (int i = 0; i < list->Count(); ++i)
                if (list->GetItem(i) != x && !list->GetItem(i)->IsDeleted() &&
                    list->GetItem(i)->Number() == NewVal)
                    err = NumberTaken;
        }
        if (!err.isEmpty()) {
            // The order counts: Edit hides a balloon as the cell opens, and the editor must be
            // visible for ShowBalloon to draw at it.
            rqgNumbers->SetCells(ncNumber, Row, OldVal);
            rqgNumbers->Edit(ncNumber, Row);
            edtNumber->setText(NewVal);
            ShowBalloon(edtNumber, InvalidNumberTitle, err);
            return;
        }
        if (!x) {
            x = new TSideExitExt(FShown, 0, NewVal);
            FShown->GetExtensions()->Add(x);
            const int row = rqgNumbers->AddRow(x, NumberTexts(x));
            RepaintPercentages();
            // The share is asked for next.
            QTimer::singleShot(0, this, [self = QPointer<TSideExitsForm>(this), row, x] {
                // By now the user may have opened another cell or removed the row, so the jump is
                // made only if no editor is open and the row still holds this extension. The
                // pointer is compared, not followed.
                if (self && !self->rqgNumbers->CurrentEditor() && self->ExtensionOfRow(row) == x) {
                    self->rqgNumbers->GoToCell(ncPercent, row);
                    self->rqgNumbers->Edit(ncPercent, row);
                }
            });
            return;
        }
        x->SetNumber(NewVal);
    } else if (!x) {
        return;
    } else if (Col == ncPercent) {
        // Text that is no number counts as 0 and 150 becomes 100; the row is then rewritten from
        // the object, so the cell shows what was really stored.
        x->SetPercentage(std::clamp(NewVal.trimmed().toInt(), 0, 100));
    } else {
        x->SetDescription(NewVal);
    }
    rqgNumbers->SetRowCells(Row, NumberTexts(x));
    RepaintPercentages();
    rqgNumbers->EditInvalidCellLater(x);
}

void TSideExitsForm::NumberTyped()
{
    // Digits only, after a "+"; the caret and the selection stay behind the same digits.
    const QString text = edtNumber->text();
    // Counts the ASCII digits before a position. That count survives the rewriting, while the
    // position itself shifts with each character dropped. isDigit also accepts digits of other
    // scripts, hence the limit of 128.
    const auto digitsBefore = [&text](int Pos) {
        int n = 0;
        for (int i = 0; i < std::min<int>(Pos, int(text.size())); ++i)
            n += text.at(i).isDigit() && text.at(i).unicode() < 128 ? 1 : 0;
        return n;
    };
    QString digits;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    // In "46-81" with the caret behind the dash, two digits precede it; the text becomes "+4681"
    // and the caret goes to 1 + 2 = 3, still between 6 and 8. A cleared field becomes "+".
    const QString canonical = QLatin1Char('+') + digits;
    const int start =
        edtNumber->hasSelectedText() ? edtNumber->selectionStart() : edtNumber->cursorPosition();
    const int length = edtNumber->hasSelectedText() ? int(edtNumber->selectedText().size()) : 0;
    // Remembers which end of the selection the caret was on. The negative length given to
    // setSelection later puts it back at the start, so extending the selection with the keys goes
    // on in the same direction.
    const int cursorAtStart = edtNumber->cursorPosition() == start;
    if (canonical != text) {
        const QSignalBlocker block(edtNumber);
        const int newStart = 1 + digitsBefore(start);
        const int newEnd = 1 + digitsBefore(start + length);
        edtNumber->setText(canonical);
        if (newEnd > newStart) {
            if (cursorAtStart)
                edtNumber->setSelection(newEnd, newStart - newEnd);
            else
                edtNumber->setSelection(newStart, newEnd - newStart);
        } else {
            edtNumber->setCursorPosition(newStart);
        }
    }
    // Runs after each edit, rewritten or not: the old message goes first, and a new one appears
    // only if the number is still not acceptable.
    HideBalloon();
    TSyntaxErrorInfo err;
    if (!CheckCanonicalPhoneNumber(canonical, err))
        ShowBalloon(edtNumber, InvalidNumberTitle, err.Msg);
}

// The texts are recorded even when the control is hidden and nothing is drawn; PlaceBalloon and
// the two getters work from them.
void TSideExitsForm::ShowBalloon(QWidget *Control, const QString &Title, const QString &Text)
{
    FBalloonTitle = Title;
    FBalloonText = Text;
    if (Control->isVisible())
        ShowBalloonAt(TBalloonHint{Title, Text}, Control, 0, Control->height());
}

// Calls the global function of the same name only if this form has a message recorded; the leading
// :: keeps the method from calling itself.
void TSideExitsForm::HideBalloon()
{
    if (FBalloonTitle.isEmpty() && FBalloonText.isEmpty())
        return;
    FBalloonTitle.clear();
    FBalloonText.clear();
    ::HideBalloon();
}

// Draws the recorded message again at the focused line edit after the window has moved or changed
// size, since the balloon was placed for the old position.
void TSideExitsForm::PlaceBalloon()
{
    if (FBalloonTitle.isEmpty())
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(focusWidget()); edit && edit->isVisible())
        ShowBalloonAt(TBalloonHint{FBalloonTitle, FBalloonText}, edit, 0, edit->height());
}

void TSideExitsForm::hideEvent(QHideEvent *Event)
{
    HideBalloon();
    TStandardForm::hideEvent(Event);
}

void TSideExitsForm::moveEvent(QMoveEvent *Event)
{
    TStandardForm::moveEvent(Event);
    PlaceBalloon();
}

void TSideExitsForm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    PlaceBalloon();
}

// Open editors are committed first, extensions before exits, because AnyUnsaved looks at the
// objects and would miss text still being typed. A result of false means the window is to stay
// open.
bool TSideExitsForm::SaveOrAsk(int Result)
{
    rqgNumbers->CommitEditor();
    rqgExits->CommitEditor();
    HideBalloon();
    return SaveServiceNodeGrid(rqgExits, Result, AnyUnsaved(*FExits));
}

// ResultAbort closes without saving or asking. For other results a false from SaveOrAsk returns
// before the base class closes the window.
void TSideExitsForm::done(int Result)
{
    if (Result != ResultAbort && FExits && !SaveOrAsk(Result))
        return;
    HideBalloon();
    TStandardForm::done(Result);
}

