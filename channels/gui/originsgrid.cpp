/*
 * Checks what leaves a cell of a one-column origins grid and carries it into a list of origins,
 * then saves that list on demand. The grid's rows hold pointers to the list's own origins, and a
 * blank last row holds none, so a null object means a new entry throughout. An edit runs through
 * the shared rule first and changes list and row only when it passes. The same rule, asked again
 * as the grid's value check, decides whether OK is enabled. Deleting touches the list only for
 * origins never saved; the others are just marked.
 */
#include "originsgrid.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "channels/origins.h"
#include "shell/kit/gridframe.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace {

// Tests run from cheap to costly: the common rule, the channel's own Check (may be null), then the
// search for a duplicate. Origin is left out of that search, so a row may keep its own text; null
// on the blank row compares with all.
bool OriginRule(const TOrigins &Origins, const TOrigin *Origin, const QString &Text, TOriginCheck Check, QString &Err)
{
    if (!TOrigin::ValidValue(Text, Err) || (Check && !Check(Text, Err)))
        return false;
    if (Origins.IndexOfOrigin(Text, Origin) >= 0) {
        Err = QStringLiteral("Duplicate %1").arg(QStringLiteral("Origin").toLower());
        return false;
    }
    return true;
}

} // namespace

// Each path that refuses or adds puts OldVal back into the cell first, so the grid never shows a
// text that its row's object does not hold.
bool OriginCellLeft(TRQGridFrame &Grid, TOrigins &Origins, int ARow, const QString &OldVal, const QString &NewVal,
                    TOriginCheck Check)
{
    auto *origin = static_cast<TOrigin *>(Grid.RQObjects(ARow));
    // Leaving the blank row without typing is no error: nothing is added and no message appears.
    if (!origin && NewVal.isEmpty()) {
        Grid.SetCells(0, ARow, OldVal);
        return false;
    }
    QString err;
    if (!OriginRule(Origins, origin, NewVal, Check, err)) {
        // The cell keeps its text; OK opens the editor again on the typed one.
        Grid.SetCells(0, ARow, OldVal);
        if (RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
            QMessageBox::Ok)
            Grid.EditLater(origin, 0, NewVal);
        return false;
    }
    if (origin) {
        origin->SetValue(NewVal);
        // The cell is read back from the origin, so it shows the value as stored rather than as
        // typed.
        Grid.SetCells(0, ARow, origin->Value());
    } else {
        const int index = Origins.AddOrigin(NewVal);
        TOrigin *added = Origins.GetItem(index);
        // The blank row gets its old text back, because the new origin is shown in a row of its
        // own and the blank one stays for the next entry.
        Grid.SetCells(0, ARow, OldVal);
        // Shown where the list holds it (the newest first), as it is sent and read back: before the row
        // of the origin that follows it in the list, at the end when that one is not shown.
        const int next = Grid.RowOf(index + 1 < Origins.Count() ? Origins.GetItem(index + 1) : nullptr);
        if (next >= TRQGridFrame::FixedRows()) {
            int row = next;
            Grid.InsertRow(added, row, true);
            Grid.SetCells(0, row, added->Value());
        } else {
            Grid.AddRow(added, QStringList{added->Value()}, true);
        }
    }
    Grid.Invalidate();
    return true;
}

void WireOriginsGrid(TRQGridFrame &Grid, std::function<TOrigins *()> Origins, std::function<void()> Deleted)
{
    // The blank row has no object and therefore stays editable; that is how a new origin is typed.
    Grid.SetOnEditQuery([](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
        const TRQObject *origin = Sender->RQObjects(ARow);
        CanEdit = !(origin && origin->IsDeleted());
    });
    Grid.SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        if (Sender->ReadOnly()) {
            Action = aaNone;
            return;
        }
        // A query only asks whether adding is possible, so Action stays as it came. The real add
        // sets aaNone, as the row is made later in OriginCellLeft, not by the grid.
        if (Query)
            return;
        // A new origin is typed on the blank row.
        Action = aaNone;
        Sender->GoToCell(0, Sender->RowCount() - 1);
        Sender->Edit(0, Sender->RowCount() - 1);
    });
    Grid.SetOnDel([Origins = std::move(Origins), Deleted = std::move(Deleted)](
                      TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        // The list is fetched at each call, so the window may exchange its list without wiring the
        // grid again; null refuses the delete.
        TOrigins *origins = Origins();
        auto *origin = static_cast<TOrigin *>(Sender->RQObjects(ARow));
        if (!origins || !origin || origin->IsDeleted() || Sender->ReadOnly()) {
            Action = daNone;
            return;
        }
        // On a query an action the grid already proposes is kept; only daNone is replaced, by the
        // kind that fits the origin.
        if (Query) {
            if (Action == daNone)
                Action = origin->IsNew() ? daDelete : daMark;
            return;
        }
        if (origin->IsNew()) {
            // Never on the server: out of the list, its row removed and freed.
            origins->RemoveOrigin(origin);
            Action = daFree;
        } else {
            Action = daMark;
        }
        Deleted();
    });
}

void CheckOriginsGridValues(TRQGridFrame &Grid, TOriginCheck Check)
{
    // State is written only for a failing value, so a passing one keeps the state the caller set.
    // Deleted rows and the blank row are not judged.
    Grid.OnValueCheck = [Check](TRQGridFrame *Sender, int, int ARow, TValueState &State) {
        const auto *origin = static_cast<const TOrigin *>(Sender->RQObjects(ARow));
        if (!origin || origin->IsDeleted())
            return;
        QString err;
        if (!TOrigin::ValidValue(origin->Value()) || (Check && !Check(origin->Value(), err)))
            State = vsInvalid;
        else if (origin->IsDuplicate())
            State = vsDuplicate;
    };
}

bool OriginsGridValid(TRQGridFrame &Grid)
{
    // Stops at the first failing row. Saved rows are skipped, so an old value that breaks today's
    // rule does not block OK.
    bool ok = true;
    for (int r = TRQGridFrame::FixedRows(); ok && r < Grid.RowCount(); ++r) {
        const TRQObject *origin = Grid.RQObjects(r);
        if (!origin || origin->IsSaved() || origin->IsDeleted())
            continue;
        TValueState state = vsNormal;
        Grid.DoValidateCell(0, r, state);
        ok = state == vsNormal;
    }
    return ok;
}

void TOriginsOkRule::Update()
{
    // Clearing the flag also cancels a queued run: after Queue and then Update, the timer finds
    // FPending false and does nothing.
    FPending = false;
    FOk->setEnabled(OriginsGridValid(*FGrid));
}

void TOriginsOkRule::Queue()
{
    if (FPending)
        return;
    FPending = true;
    // The button is the timer's context, so the call is dropped once it is gone; the rule object
    // itself must live as long as the button.
    QTimer::singleShot(0, FOk, [this] {
        if (FPending)
            Update();
    });
}

QLineEdit *
SetUpOriginsGrid(TRQGridFrame &Grid, const QString &Caption, TOriginCheck Check,
                 std::function<void(int ARow, const QString &OldVal, const QString &NewVal)> Edited,
                 std::function<TOrigins *()> Origins, std::function<void()> Deleted,
                 std::function<void()> Export)
{
    auto *edit = new QLineEdit(&Grid);
    edit->setObjectName(QStringLiteral("edtOrigin"));
    edit->hide();
    // Typing keeps the origin characters only, with a beep for the others.
    KeepTypedChars(
        edit, [](char16_t c) { return OriginChars().Contains(QChar(c)); }, true);

    Grid.SetColCount(1);
    Grid.SetCaptions(0, Caption);
    Grid.SetElastic(0, 1);
    Grid.SetControl(0, edit);
    Grid.SetBlankRow(true);
    Grid.OnEditChecked = [Edited = std::move(Edited)](TRQGridFrame *, int, int ARow, const QString &OldVal,
                                                      const QString &NewVal,
                                                      TValueState) { Edited(ARow, OldVal, NewVal); };
    CheckOriginsGridValues(Grid, Check);
    WireOriginsGrid(Grid, std::move(Origins), std::move(Deleted));
    Grid.SetOnExport([Export = std::move(Export)](TRQGridFrame *) { Export(); });
    return edit;
}

void FillOriginsGrid(TRQGridFrame &Grid, TOrigins *Origins)
{
    // The editor closes before Clear, while the row it belongs to still exists.
    Grid.HideEditor();
    Grid.BeginUpdate();
    Grid.Clear();
    for (int i = 0; Origins && i < Origins->Count(); ++i)
        Grid.AddRow(Origins->GetItem(i), QStringList{Origins->GetItem(i)->Value()});
    Grid.EndUpdate(true, false);
}

bool SaveOriginsIfChanged(TOrigins *Origins, bool Ask, QMessageBox::Icon FailureIcon, bool &Saved)
{
    // Set first, so that each early return reports that nothing was saved.
    Saved = false;
    if (!Origins || Origins->IsSaved())
        return true;
    if (Ask) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            // No counts as success with Saved still false: the caller may go on, and the list
            // keeps its unsaved changes.
            return true;
        default:
            return false;
        }
    }
    try {
        Origins->SaveToDB();
    } catch (const ERQException &e) {
        RunMessageBox(FailureIcon,
                      QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    Saved = true;
    return true;
}

void TOriginsFormData::Keep(const TRQGridFrame &Grid)
{
    ColWidths.clear();
    for (int c = 0; c < Grid.ColCount(); ++c)
        ColWidths << Grid.ColWidth(c);
    Buttons = Grid.ButtonsMode();
}

void TOriginsFormData::Restore(TRQGridFrame &Grid) const
{
    // The shorter of the two bounds wins: three kept widths on a one-column grid set only the
    // first. Without kept widths the columns stay as they are, but the buttons mode is still
    // applied.
    for (int c = 0; c < ColWidths.size() && c < Grid.ColCount(); ++c)
        Grid.SetColWidth(c, ColWidths.at(c));
    Grid.SetButtonsMode(Buttons);
}
