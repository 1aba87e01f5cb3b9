/*
 * Shows the list FUrls as grid rows that point at its objects, and edits those objects cell by
 * cell. The grid's callbacks do the work: leaving a cell leads to UrlLeft() or DescrLeft(), which
 * check the text and either write it into the object or put the old text back. Cell states and
 * hints are worked out from the objects, so an object has to be changed before its row is
 * refreshed. Edits stay local until done() passes the unsaved ones to SaveRows(). The form owns
 * FUrls, and a row has to go before its object is freed.
 */
#include "queryexturlsform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/queryexturl.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/prefixedit.h"
#include "sntypedtext.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString UrlPrefix = QStringLiteral("https://");
const QString UrlCaption = QStringLiteral("URL");

// The ranges follow the character codes: & to ) is & ' ( ), + to ; takes in the digits and , - . /
// :, and ? to Z takes in @. Blanks, quotes, #, %, * and < > therefore cannot be typed.
bool UrlCharTyped(char16_t c)
{
    return c == u'!' || c == u'$' || (c >= u'&' && c <= u')') || (c >= u'+' && c <= u';') || c == u'=' ||
           (c >= u'?' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
}

} // namespace

TQueryCallExtUrlsForm::TQueryCallExtUrlsForm(QWidget *Owner) : TServiceNodeForm(Owner)
{
    setObjectName(QStringLiteral("QueryCallExtUrlsForm"));
    setWindowTitle(QStringLiteral("URLs for external query calls"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    rqgUrls = new TRQGridFrame(pnlMain);
    rqgUrls->SetShowObjectState(true);
    rqgUrls->setObjectName(QStringLiteral("rqgUrls"));
    layout->addWidget(rqgUrls);
    edtURL = new TPrefixEdit(this);
    edtURL->setObjectName(QStringLiteral("edtURL"));
    edtURL->SetPrefix(UrlPrefix);
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    // Both editors are children of the form and would appear with it at their own place; they stay
    // hidden until the grid uses them in a cell.
    edtURL->hide();
    edtDescr->hide();
    KeepTypedChars(edtURL, UrlCharTyped, true);
    // At most 30 characters typed; a longer description read from the server stays as it is.
    KeepTypedChars(edtDescr, [](char16_t c) { return SnTextChars().Contains(c) && c >= 32; }, true,
                   [this](const QString &Kept) {
                       // With the limit at 30, a paste that leaves 34 characters is cut back to
                       // the first 30 and beeps.
                       if (Kept.size() > FDescrLimit) {
                           edtDescr->setText(Kept.left(FDescrLimit));
                           QApplication::beep();
                       }
                   });
    BuildGrid();

    FUrls = new TQueryCallExtUrlList(nullptr);
    rqgUrls->BeginUpdate();
    // The object goes into the row with its texts; UrlOfRow() later gets it back from there.
    for (int i = 0; i < FUrls->Count(); ++i)
        rqgUrls->AddRow(FUrls->GetItem(i), {FUrls->GetItem(i)->Address(), FUrls->GetItem(i)->Description()});
    rqgUrls->EndUpdate(true);
    rqgUrls->FitColumns(true, true);
    resize(720, 360);
    KeepLayoutOf({rqgUrls});
}

TQueryCallExtUrlsForm::~TQueryCallExtUrlsForm()
{
    // The editor and the rows go first, because the rows still point at the objects of FUrls.
    rqgUrls->HideEditor();
    rqgUrls->Clear();
    delete FUrls;
}

void TQueryCallExtUrlsForm::BuildGrid()
{
    TRQGridFrame *g = rqgUrls;
    g->SetColCount(ucCount);
    g->SetCaptions({UrlCaption, QStringLiteral("Description")});
    g->SetControl(ucUrl, edtURL);
    g->SetControl(ucDescr, edtDescr);
    g->SetElastic(ucDescr, 1);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel | gbExport);
    g->SetButtonsMode(gbmClosed);
    g->SetExportFileName(windowTitle());
    // With Query set the answer is only that adding is possible. The real call answers aaNone and
    // opens the blank last row instead; the object is made in UrlLeft() once an address is
    // accepted.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(ucUrl, Sender->RowCount() - 1);
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TQueryCallExtUrl *u = UrlOfRow(ARow);
        // A blank or already deleted row gives daNone, a row not yet on the server daFree, a saved
        // one daMark. For daFree the object is only taken out of FUrls here, not deleted.
        Action = !u || u->IsDeleted() ? daNone : u->IsNew() ? daFree : daMark;
        if (!Query && Action == daFree)
            FUrls->ExtractByIndex(FUrls->IndexOfObject(u));
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &Can) {
        TQueryCallExtUrl *u = UrlOfRow(ARow);
        // The blank row has no object to hold a description, so its address has to be entered
        // first.
        Can = u ? !u->IsDeleted() : ACol == ucUrl;
    });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        const QString text = rqgUrls->Cells(ACol, ARow);
        // Once the editor holds the cell's text: the address without its "https://", all selected.
        QTimer::singleShot(0, this, [this, ACol, text] {
            // The check of isModified() keeps this late call from overwriting text already typed
            // or put back by UrlLeft(). setText() leaves the flag false, which is how UrlLeft()
            // recognises an untouched editor.
            if (ACol == ucUrl && edtURL->isVisible() && !edtURL->isModified()) {
                if (text.startsWith(UrlPrefix, Qt::CaseInsensitive))
                    edtURL->setText(text.mid(UrlPrefix.size()));
                edtURL->selectAll();
            }
        });
        if (ACol == ucDescr)
            FDescrLimit = std::max<int>(DescrTypedLength, int(text.size()));
    });
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TValueState(ValidateCell(ACol, ARow));
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        if (!hint.isEmpty())
            Info.HintStr = Info.HintStr.isEmpty() ? hint : Info.HintStr + QLatin1Char('\n') + hint;
    };
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) {
        if (ACol == ucUrl)
            UrlLeft(ARow, OldVal);
        else
            DescrLeft(ARow, OldVal, NewVal);
    };
}

TQueryCallExtUrl *TQueryCallExtUrlsForm::UrlOfRow(int Row) const
{
    // Null for the heading, for a row out of range and for the blank row; callers have to expect
    // it.
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgUrls->RowCount())
        return nullptr;
    return dynamic_cast<TQueryCallExtUrl *>(rqgUrls->RQObjects(Row));
}

void TQueryCallExtUrlsForm::RefreshRow(int Row)
{
    if (TQueryCallExtUrl *u = UrlOfRow(Row))
        rqgUrls->SetRowCells(Row, {u->Address(), u->Description()});
    rqgUrls->InvalidateRow(Row);
}

bool TQueryCallExtUrlsForm::Taken(const TQueryCallExtUrl *Own, const QString &Address) const
{
    // The comparison is exact, case included. Addresses marked as deleted still count until a save
    // has removed them from the list. With Own null, as for the blank row, the whole list is
    // compared.
    for (int i = 0; i < FUrls->Count(); ++i)
        if (FUrls->GetItem(i) != Own && FUrls->GetItem(i)->Address() == Address)
            return true;
    return false;
}

int TQueryCallExtUrlsForm::ValidateCell(int Col, int Row) const
{
    TQueryCallExtUrl *u = UrlOfRow(Row);
    if (!u || u->IsDeleted())
        return vsNormal;
    if (Col == ucUrl) {
        TSyntaxErrorInfo err;
        // The syntax is checked before uniqueness, so an address that fails both is shown as
        // invalid. Of two equal valid addresses both rows are marked as duplicates.
        if (!TQueryCallExtUrl::ValidValue(u->Address(), err))
            return vsInvalid;
        return Taken(u, u->Address()) ? vsDuplicate : vsNormal;
    }
    QString msg;
    return TQueryCallExtUrl::CheckDescription(u->Description(), msg) ? vsNormal : vsInvalid;
}

QString TQueryCallExtUrlsForm::CellHint(int Col, int Row) const
{
    TQueryCallExtUrl *u = UrlOfRow(Row);
    if (!u || u->IsDeleted())
        return QString();
    QStringList lines;
    if (Col == ucUrl) {
        TSyntaxErrorInfo err;
        // Tested first, so that an empty address is reported as missing and not with a syntax
        // message.
        if (u->Address().isEmpty())
            lines << QStringLiteral("Missing value for %1").arg(UrlCaption);
        else if (Taken(u, u->Address()))
            lines << QStringLiteral("\"%1\" already exists for %2").arg(u->Address(), UrlCaption);
        else if (!TQueryCallExtUrl::ValidValue(u->Address(), err))
            lines << err.Msg;
    } else {
        QString msg;
        if (!TQueryCallExtUrl::CheckDescription(u->Description(), msg))
            lines << msg;
    }
    return lines.join(QLatin1Char('\n'));
}

void TQueryCallExtUrlsForm::UrlLeft(int Row, const QString &OldVal)
{
    // Entered and left without typing: the address stays as it was.
    if (!edtURL->isModified()) {
        rqgUrls->SetCells(ucUrl, Row, OldVal);
        return;
    }
    const QString typed = rqgUrls->Cells(ucUrl, Row);
    const QString address = UrlPrefix + typed;
    // Typed again as it was: the object is not touched and no check runs.
    if (address == OldVal) {
        rqgUrls->SetCells(ucUrl, Row, OldVal);
        return;
    }
    TQueryCallExtUrl *u = UrlOfRow(Row);
    TSyntaxErrorInfo info;
    QString err;
    if (!TQueryCallExtUrl::ValidValue(address, info))
        err = info.Msg;
    else if (Taken(u, address))
        err = QStringLiteral("This URL already exists");
    if (!err.isEmpty()) {
        // The old address returns to the cell before the question is asked, so Cancel needs no
        // further step. OK opens the editor again with the rejected text.
        rqgUrls->SetCells(ucUrl, Row, OldVal);
        if (AskOkCancel(err)) {
            rqgUrls->Edit(ucUrl, Row);
            QTimer::singleShot(0, this, [this, typed] {
                if (edtURL->isVisible()) {
                    edtURL->setText(typed);
                    // setText() clears the modified flag. Without setting it again, leaving the
                    // editor would count as untouched and the typed text would be dropped.
                    edtURL->setModified(true);
                }
            });
        }
        return;
    }
    if (!u) {
        // The object is made only after the address has passed the checks, so a rejected entry in
        // the blank row leaves nothing behind in FUrls.
        u = new TQueryCallExtUrl(0, QString(), address);
        u->SetNew();
        FUrls->Add(u);
        // Typed into the blank row: a new blank row follows.
        if (Row == rqgUrls->RowCount() - 1 && rqgUrls->EmptyEnding() && !rqgUrls->ReadOnly())
            rqgUrls->AddRow(u, false);
        else
            rqgUrls->SetRQObjects(Row, u);
    } else {
        u->SetValue(address);
    }
    RefreshRow(Row);
    EditFirstInvalid(Row);
}

void TQueryCallExtUrlsForm::DescrLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TQueryCallExtUrl *u = UrlOfRow(Row);
    if (!u) {
        // There is no object to take the text, so it is removed from the cell again.
        rqgUrls->SetCells(ucDescr, Row, QString());
        return;
    }
    QString msg;
    if (!TQueryCallExtUrl::CheckDescription(NewVal, msg)) {
        rqgUrls->SetCells(ucDescr, Row, OldVal);
        if (AskOkCancel(msg)) {
            rqgUrls->Edit(ucDescr, Row);
            edtDescr->setText(NewVal);
        }
        return;
    }
    u->SetDescription(NewVal);
    RefreshRow(Row);
}

void TQueryCallExtUrlsForm::EditFirstInvalid(int Row)
{
    for (int c = ucUrl; c < ucCount; ++c)
        if (ValidateCell(c, Row) != vsNormal) {
            rqgUrls->Edit(c, Row);
            return;
        }
}

bool TQueryCallExtUrlsForm::Pending() const
{
    for (int i = 0; FUrls && i < FUrls->Count(); ++i)
        if (!FUrls->GetItem(i)->IsSaved())
            return true;
    return false;
}

bool TQueryCallExtUrlsForm::SaveRows(int Mode)
{
    // Remembered before the save so that the selection can return to it; it is set to null below
    // if the object is freed.
    TQueryCallExtUrl *current = UrlOfRow(rqgUrls->Row());
    const TSaveResult saved = rqgUrls->SaveObjects(Mode, true);
    // The addresses the server deleted go, whatever else happened.
    for (int i = FUrls->Count() - 1; i >= 0; --i)
        if (FUrls->GetItem(i)->IsRemoved()) {
            TRQObject *gone = FUrls->GetItem(i);
            if (gone == current)
                current = nullptr;
            rqgUrls->DelObject(gone);
            delete FUrls->ExtractByIndex(i);
        }
    if (saved.Kind == TSaveResult::srFailed) {
        // The answer is passed on: true lets done() close the window without the failed changes,
        // false keeps it open.
        return AskDiscardChanges(saved.Error);
    }
    if (current && saved.Ok())
        rqgUrls->GoToObject(current);
    return saved.Kind != TSaveResult::srCancelled;
}

void TQueryCallExtUrlsForm::done(int Result)
{
    // Ends an open editor first, so that its text has reached the object before Pending() looks
    // for changes.
    rqgUrls->CommitEditor();
    if (Pending()) {
        if (Result == QDialog::Accepted) {
            // Returning without calling the base keeps the window open. The answer No below falls
            // through and closes without saving.
            if (!SaveRows(2))
                return;
        } else {
            const QMessageBox::StandardButton answer =
                RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            if (answer == QMessageBox::Cancel)
                return;
            if (answer == QMessageBox::Yes && !SaveRows(1))
                return;
        }
    }
    TStandardForm::done(Result);
}

