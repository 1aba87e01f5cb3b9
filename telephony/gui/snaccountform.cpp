/*
 * Edits the Application Server and IVR accounts of one list in two grids, one above the other. An
 * edit goes from the grid's callbacks through EditLeft into the account object, and the row is
 * then rewritten from that object. A row without an account gets one when its name is accepted,
 * and a new password is taken once it has been typed twice, the first entry being held in the form
 * between the two edits. Saving waits for OK, which checks the passwords of unsaved accounts and
 * then saves the upper grid before the lower. After a failed load the list is null and the grids
 * refuse edits.
 */
#include "snaccountform.h"

#include "base/batchcall.h"
#include "base/datetime.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/gridframe.h"
#include "shell/core/colour.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/imagelists.h"
#include "telephony/servicenodeaccount.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// One fixed mask of seven stars, whatever the password, so that its length does not show either.
const QString AccPasswordMask = QStringLiteral("*******");
const QString AccPredefinedHint = QStringLiteral("The account is predefined and cannot be altered or deleted");

// Leaves out the codes 127 to 160 and 173. The set is built on the first call and shared by the
// later ones.
const TCharSet &AccNameChars()
{
    static const TCharSet chars({{32, 126}, {161, 172}, {174, 255}});
    return chars;
}

// Unlike the set for names, this one lets code 173 through.
const TCharSet &AccAppSrvPasswordChars()
{
    static const TCharSet chars({{32, 126}, {161, 255}});
    return chars;
}

const TCharSet &AccKeypadChars()
{
    static const TCharSet chars = TCharSet().AddChars(u"#*0123456789");
    return chars;
}

// Leading blanks go at once (with a beep), then the characters outside the set.
void AccFilterTyped(QLineEdit *Edit, const TCharSet &Chars, bool NoLeadingBlanks, int CodePage)
{
    // Remembers that blanks were removed, so that the beep at the end sounds for them only when
    // FilterEditText returns false.
    bool dropped = false;
    if (NoLeadingBlanks && Edit->text().startsWith(QLatin1Char(' '))) {
        // This runs from textChanged, so setText below would call it again without the blocker.
        const QSignalBlocker block(Edit);
        QString t = Edit->text();
        int n = 0;
        while (n < t.size() && t.at(n) == QLatin1Char(' '))
            ++n;
        // The cursor has to be read before setText moves it. With two leading blanks before "ab"
        // and the cursor at 3, n is 2 and the cursor ends at 1, still between "a" and "b".
        const int pos = Edit->cursorPosition();
        t.remove(0, n);
        Edit->setText(t);
        Edit->setCursorPosition(std::max(0, pos - n));
        dropped = true;
    }
    if (!FilterEditText(Chars, Edit, 0, 0, true, CodePage) && dropped)
        Beep();
}

// A time of zero or below gives an empty text, so the cell stays blank instead of showing a date.
QString AccTimeText(TDateTime Time)
{
    if (Time <= 0)
        return QString();
    const TFormatSettings f = DefaultFormatSettings();
    return FormatDateTime(f.ShortDateFormat + QLatin1Char(' ') + f.LongTimeFormat, Time);
}

// The form's 6 by 6 state pictures: none, logged in now.
QPixmap AccStateImage()
{
    // Drawn on the first call and not at program start, because a QPixmap needs the running GUI
    // application.
    static const QPixmap image = [] {
        QPixmap p(6, 6);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 100, 0));
        painter.setBrush(QColor(40, 190, 40));
        // The outline is one pixel wide and centred on the ellipse's edge, so an inset of 0.5
        // makes it fill the 6 by 6 picture exactly without being cut off.
        painter.drawEllipse(QRectF(0.5, 0.5, 5, 5));
        return p;
    }();
    return image;
}

QPixmap AccPredefinedImage()
{
    return IconList()->ilMisc16x16.Image(0);
}

} // namespace

// The upper grid: the predefined mark in the user-name cell and the logged-in state in "Last login", at the
// cell's right end with the text fitted beside it.
class TAppSrvGridFrame : public TRQGridFrame
{
public:
    // Cells with a picture are measured as text plus picture plus 12, so that a fitted column has
    // room for both: the 6 pixel state picture adds 18 to the width of the text. Other cells leave
    // Size as it came.
    explicit TAppSrvGridFrame(QWidget *Parent) : TRQGridFrame(Parent)
    {
        OnCellMeasure = [this](TRQGridFrame *, int ACol, int ARow, QSize &Size) {
            const QPixmap image = CellImage(ACol, ARow);
            if (!image.isNull())
                Size = QSize(fontMetrics().horizontalAdvance(Cells(ACol, ARow)) + image.width() + 12, -1);
        };
    }
    // Measuring and drawing both ask here, so they agree on which cells have a picture. Rows
    // without an account have none. Column 3 is "Last login" in this grid; moving the columns in
    // BuildGrid means changing the numbers here too.
    QPixmap CellImage(int ACol, int ARow) const
    {
        auto *a = dynamic_cast<TSnAccount *>(RQObjects(ARow));
        if (!a)
            return QPixmap();
        if (ACol == 0 && a->Predefined())
            return AccPredefinedImage();
        if (ACol == 3 && a->LoggedIn())
            return AccStateImage();
        return QPixmap();
    }

protected:
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        const QPixmap image = CellImage(ACol, ARow);
        if (image.isNull()) {
            TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
            return;
        }
        // The cell drawn with its text fitted into the part beside the picture.
        QStyleOptionViewItem narrow(Option);
        // With the cell's right edge at 100 and a picture 16 wide, the text ends at 81 and the
        // picture starts at 83.
        narrow.rect.setRight(Option.rect.right() - image.width() - 3);
        TColor bg = 0, fg = 0;
        CalcCellColors(ACol, ARow, bg, fg);
        // The base class gets only the narrowed cell to draw, so the whole cell is filled first;
        // otherwise the strip under the picture would miss the cell's colour.
        Painter->fillRect(Option.rect, ColorToQColor(bg));
        TRQGridFrame::GridDrawCell(Painter, narrow, ACol, ARow);
        Painter->drawPixmap(Option.rect.right() - image.width() - 1,
                            Option.rect.top() + (Option.rect.height() - image.height()) / 2, image);
    }
};

namespace {


} // namespace

// The order matters: the labels, editors and menu items must exist before BuildGrid hands them to
// the grids, and the list must be loaded before Fill.
TSNAccountForm::TSNAccountForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("SNAccountForm"));
    setWindowTitle(QStringLiteral("AppSrv/IVR accounts"));
    SetHelpKeyword(this, QStringLiteral("DlgLogins"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    spt1 = new QSplitter(Qt::Vertical, pnlMain);
    spt1->setObjectName(QStringLiteral("spt1"));
    spt1->setChildrenCollapsible(false);
    layout->addWidget(spt1);
    auto *upper = new QWidget(spt1);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    lblAppSrv = new QLabel(QStringLiteral("Application Server accounts"), upper);
    lblAppSrv->setObjectName(QStringLiteral("lblAppSrv"));
    rqgAppSrv = new TAppSrvGridFrame(upper);
    rqgAppSrv->SetShowObjectState(true);
    rqgAppSrv->setObjectName(QStringLiteral("rqgAppSrv"));
    upperLayout->addWidget(lblAppSrv);
    upperLayout->addWidget(rqgAppSrv);
    auto *lower = new QWidget(spt1);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lblIvr = new QLabel(QStringLiteral("IVR accounts"), lower);
    lblIvr->setObjectName(QStringLiteral("lblIvr"));
    rqgIVR = new TRQGridFrame(lower);
    rqgIVR->SetShowObjectState(true);
    rqgIVR->setObjectName(QStringLiteral("rqgIVR"));
    lowerLayout->addWidget(lblIvr);
    lowerLayout->addWidget(rqgIVR);
    // showEvent reads these two minimums as the bounds for a restored splitter position.
    upper->setMinimumHeight(50);
    lower->setMinimumHeight(50);
    // The IVR grid fills the rest: a taller window gives its height to the lower grid.
    spt1->setStretchFactor(0, 0);
    spt1->setStretchFactor(1, 1);

    // The editors start hidden and belong to the form; BuildGrid assigns them to columns. Password
    // editors are also watched by eventFilter, which has to notice when one is left without a
    // change.
    auto edit = [this](const char *Name, bool Password) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(Name));
        if (Password) {
            e->setEchoMode(QLineEdit::Password);
            e->installEventFilter(this);
            // The random walk compares what such a column shows as a secret, masked or shown.
            e->setProperty("quorSecret", true);
        }
        e->hide();
        return e;
    };
    edtAppSrvUsername = edit("edtAppSrvUsername", false);
    edtAppSrvPwd = edit("edtAppSrvPwd", true);
    edtAppSrvServer = edit("edtAppSrvServer", false);
    edtIvrUsername = edit("edtIvrUsername", false);
    edtIvrPwd = edit("edtIvrPwd", true);
    edtIvrFirstName = edit("edtIvrFirstName", false);
    edtIvrLastName = edit("edtIvrLastName", false);
    for (QLineEdit *e : {edtAppSrvUsername, edtAppSrvServer, edtIvrFirstName, edtIvrLastName})
        connect(e, &QLineEdit::textChanged, this, [e] { AccFilterTyped(e, AccNameChars(), true, CodePageLatin1); });
    // Leading blanks are kept here, unlike in the names, since a blank may be part of the
    // password.
    connect(edtAppSrvPwd, &QLineEdit::textChanged, this,
            [this] { AccFilterTyped(edtAppSrvPwd, AccAppSrvPasswordChars(), false, CodePageLatin1); });
    // IVR usernames and passwords are limited to what a telephone keypad can enter: the digits, #
    // and *.
    for (QLineEdit *e : {edtIvrUsername, edtIvrPwd})
        connect(e, &QLineEdit::textChanged, this, [e] { AccFilterTyped(e, AccKeypadChars(), false, CodePageDefault); });

    // Shown on the screen only, after a question, and never kept: each opening starts masked, and the
    // exports keep the mask.
    auto showItem = [this](const char *Name) {
        auto *item = new QAction(QStringLiteral("Show passwords"), this);
        item->setObjectName(QString::fromLatin1(Name));
        item->setCheckable(true);
        return item;
    };
    miShowAppSrvPwd = showItem("miShowAppSrvPwd");
    miShowIvrPwd = showItem("miShowIvrPwd");
    connect(miShowAppSrvPwd, &QAction::triggered, this, [this] { ShowPasswordsClicked(rqgAppSrv, miShowAppSrvPwd); });
    connect(miShowIvrPwd, &QAction::triggered, this, [this] { ShowPasswordsClicked(rqgIVR, miShowIvrPwd); });

    BuildGrid(rqgAppSrv, true);
    BuildGrid(rqgIVR, false);

    // Registered outside the form and in place before the list is created; the destructor takes it
    // back.
    SetSnAccountWarning([](const QString &Text) { RunMessageBox(QMessageBox::Warning, Text, QMessageBox::Ok, QMessageBox::Ok); });
    try {
        FList = new TSnAccountList;
    } catch (const std::exception &e) {
        // The program's error box; the window opens without accounts.
        FList = nullptr;
        AdminEventsException(e, QStringLiteral("n/a"), QStringLiteral("TSNAccountForm"));
    }
    Fill();
    rqgAppSrv->FitColumns(true, true);
    rqgIVR->FitColumns(true, true);
    resize(760, 520);
}

// The rows refer to the account objects, so the editors are closed and the grids emptied before
// the list and its accounts are freed.
TSNAccountForm::~TSNAccountForm()
{
    HideBalloon();
    SetSnAccountWarning(nullptr);
    for (TRQGridFrame *g : {rqgAppSrv, rqgIVR}) {
        g->HideEditor();
        g->Clear();
    }
    TRQObjectList::FreeAll(FList);
}

// Columns 0 and 1 are username and password in both grids, which is why shared code can use
// acUserName and acPassword. From column 2 on the meaning differs: column 3 is the last login
// above and the last name below. The captions must keep the order of the texts in RowTexts.
void TSNAccountForm::BuildGrid(TRQGridFrame *Grid, bool AppSrv)
{
    Grid->SetColCount(6);
    if (AppSrv) {
        Grid->SetCaptions({QStringLiteral("Username"), QStringLiteral("Password"), QStringLiteral("Server name"),
                           QStringLiteral("Last login"), QStringLiteral("Last logout"), QStringLiteral("Work place")});
        Grid->SetControl(0, edtAppSrvUsername);
        Grid->SetControl(1, edtAppSrvPwd);
        Grid->SetControl(2, edtAppSrvServer);
        Grid->SetExportFileName(lblAppSrv->text());
    } else {
        Grid->SetCaptions({QStringLiteral("Username"), QStringLiteral("Password"), QStringLiteral("First name"),
                           QStringLiteral("Last name"), QStringLiteral("Last login"), QStringLiteral("Last logout")});
        Grid->SetControl(0, edtIvrUsername);
        Grid->SetControl(1, edtIvrPwd);
        Grid->SetControl(2, edtIvrFirstName);
        Grid->SetControl(3, edtIvrLastName);
        Grid->SetExportFileName(lblIvr->text());
    }
    QAction *showItem = AppSrv ? miShowAppSrvPwd : miShowIvrPwd;
    Grid->OnMenuPopup = [showItem](QMenu *Menu) {
        // The item is added only when the menu lacks it, so a menu that pops up again does not
        // collect duplicates.
        if (!Menu->actions().contains(showItem)) {
            Menu->addSeparator();
            Menu->addAction(showItem);
        }
    };
    // A password shown stays out of the file: the export has the mask.
    Grid->SetOnExportRow([](TRQGridFrame *Sender, int ARow, QStringList &Items) {
        // The caption row is left as it is, and an empty password stays empty, so a missing one
        // can still be told from a masked one.
        if (ARow >= Sender->FixedRows() && Items.size() > acPassword && !Items.at(acPassword).isEmpty())
            Items[acPassword] = AccPasswordMask;
    });
    Grid->SetElastic(5, 1);
    Grid->SetEmptyEnding(true);
    Grid->SetButtons(gbAdd | gbDel | gbExport);
    Grid->SetButtonsMode(gbmClosed);
    // The number of leading columns that have an editor; it must match the SetControl calls above.
    // The columns after them are read-only.
    const int editorCols = AppSrv ? 3 : 4;

    // No account is made here. The call that is not a query opens the name editor in the last row,
    // and UserNameLeft creates the account once the name is accepted.
    Grid->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(acUserName, Sender->RowCount() - 1);
    });
    // A new account is freed, a saved one only marked as deleted; predefined and already deleted
    // ones are refused. The new one is taken out of FList when the deletion is carried out, as the
    // list would otherwise keep a pointer to a freed object.
    Grid->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TSnAccount *a = AccountOfRow(Sender, ARow);
        Action = !a || a->Predefined() || a->IsDeleted() ? daNone : a->IsNew() ? daFree : daMark;
        if (!Query && a && a->IsNew() && !a->Predefined())
            FList->ExtractByIndex(FList->IndexOfObject(a));
    });
    // A row without an account accepts only a username, because there is no object yet to hold the
    // other values. Without a list nothing could be added, so editing is off altogether.
    Grid->SetOnEditQuery([this, editorCols](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        TSnAccount *a = AccountOfRow(Sender, ARow);
        if (!FList)
            CanEdit = false;
        else if (!a)
            CanEdit = ACol == acUserName;
        else
            CanEdit = ACol < editorCols && !a->IsDeleted() && !a->Predefined();
    });
    Grid->SetOnEditCell([this](TRQGridFrame *Sender, int ACol, int, QWidget *&) {
        // Put off until control is back in the event loop, since PasswordEntered looks at the
        // grid's current editor.
        if (ACol == acPassword)
            QTimer::singleShot(0, this, [this, Sender] { PasswordEntered(Sender); });
        else
            HideBalloon();
    });
    Grid->OnValueCheck = [this](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        // The editors check what they are left with themselves.
        if (Sender->CurrentEditor() || ACol == acPassword)
            return;
        State = TValueState(ValidateCell(Sender, ACol, ARow));
    };
    Grid->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(Sender, ACol, ARow);
        if (!hint.isEmpty())
            Info.HintStr = hint;
    };
    Grid->OnEditChecked = [this](TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                 const QString &NewVal, TValueState) { EditLeft(Sender, ACol, ARow, OldVal, NewVal); };
}

TSnAccount *TSNAccountForm::AccountOfRow(TRQGridFrame *Grid, int Row) const
{
    return dynamic_cast<TSnAccount *>(Grid->RQObjects(Row));
}

// The texts come in the column order set in BuildGrid. The upper grid's "Server name" is the
// account's LastName, which EditLeft writes back the same way.
QStringList TSNAccountForm::RowTexts(TRQGridFrame *Grid, TSnAccount *A) const
{
    // The mask, unless the grid shows its passwords: only then is the stored form decrypted for the cell.
    const QString password = A->StoredPassword().isEmpty() ? QString()
                             : ShowsPasswords(Grid)        ? A->GetPassword()
                                                           : AccPasswordMask;
    if (IsAppSrvGrid(Grid))
        return {A->GuiName(), password, A->LastName(), AccTimeText(A->LastLogin()), AccTimeText(A->LastLogout()),
                A->WorkPlace()};
    return {A->GuiName(), password, A->FirstName(), A->LastName(), AccTimeText(A->LastLogin()),
            AccTimeText(A->LastLogout())};
}

// For a grid that is neither of the two there is no item, and the answer is false, so the mask
// stays.
bool TSNAccountForm::ShowsPasswords(const TRQGridFrame *Grid) const
{
    const QAction *item = Grid == rqgAppSrv ? miShowAppSrvPwd : Grid == rqgIVR ? miShowIvrPwd : nullptr;
    return item && item->isChecked();
}

// The item has already changed its check mark when this runs. RowTexts reads that mark through
// ShowsPasswords, so rewriting the rows is enough to show or mask the passwords; the accounts are
// not touched.
void TSNAccountForm::ShowPasswordsClicked(TRQGridFrame *Grid, QAction *Item)
{
    if (Item->isChecked() && !AskYesNo(QStringLiteral("Really show passwords?"))) {
        // setChecked does not emit triggered, so taking the mark back does not ask the question
        // again.
        Item->setChecked(false);
        return;
    }
    Grid->HideEditor();
    QLineEdit *editor = Grid == rqgAppSrv ? edtAppSrvPwd : edtIvrPwd;
    editor->setEchoMode(Item->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    for (int row = Grid->FixedRows(); row < Grid->RowCount(); ++row)
        RefreshRow(Grid, row);
}

// Cells are written from the account, which drops whatever text an editor left in them. A row
// without an account is only repainted.
void TSNAccountForm::RefreshRow(TRQGridFrame *Grid, int Row)
{
    if (TSnAccount *a = AccountOfRow(Grid, Row))
        Grid->SetRowCells(Row, RowTexts(Grid, a));
    Grid->InvalidateRow(Row);
}

// Both grids are cleared before the single pass over the list deals the accounts out by class;
// whatever is not a TAppSrvAccount goes to the lower grid. With a null list both stay without
// accounts.
void TSNAccountForm::Fill()
{
    for (TRQGridFrame *g : {rqgAppSrv, rqgIVR}) {
        g->BeginUpdate();
        g->Clear();
    }
    if (FList)
        for (int i = 0; i < FList->Count(); ++i) {
            TSnAccount *a = FList->GetItem(i);
            TRQGridFrame *g = dynamic_cast<TAppSrvAccount *>(a) ? rqgAppSrv : rqgIVR;
            g->AddRow(a, RowTexts(g, a));
        }
    for (TRQGridFrame *g : {rqgAppSrv, rqgIVR})
        g->EndUpdate(true);
}

// Names must be unique within a grid only, so an Application Server and an IVR account may share
// one. Account itself is skipped, or it would clash with its own name; null, for a row without an
// account, compares with the whole kind. Upper and lower case count as different.
bool TSNAccountForm::NameTaken(TRQGridFrame *Grid, const TSnAccount *Account, const QString &Name) const
{
    if (!FList)
        return false;
    const int kind = IsAppSrvGrid(Grid) ? 12 : 11;
    for (int i = 0; i < FList->Count(); ++i) {
        const TSnAccount *a = FList->GetItem(i);
        if (a != Account && a->ClientApplicationId() == kind && a->GuiName() == Name)
            return true;
    }
    return false;
}

// Works from the grid alone, because a name typed into a row without an account has no object to
// ask.
bool TSNAccountForm::CheckName(TRQGridFrame *Grid, const QString &Name, QString &Err) const
{
    return IsAppSrvGrid(Grid) ? TXKQObject::ValidGuiName(Name, Err) : TIvrAccount::ValidGuiName(Name, Err);
}

// Returns the first state that applies: an empty name is missing, a malformed one invalid, and
// only a well-formed one is looked up for duplicates. Deleted accounts and rows without an account
// count as normal, so they hold nothing up.
int TSNAccountForm::ValidateCell(TRQGridFrame *Grid, int Col, int Row) const
{
    TSnAccount *a = AccountOfRow(Grid, Row);
    if (!a || a->IsDeleted())
        return vsNormal;
    QString err;
    if (Col == acUserName) {
        if (a->GuiName().isEmpty())
            return vsMissing;
        if (!a->CheckGuiName(a->GuiName(), err))
            return vsInvalid;
        return NameTaken(Grid, a, a->GuiName()) ? vsDuplicate : vsNormal;
    }
    if (Col == acPassword) {
        if (a->StoredPassword().isEmpty())
            return vsMissing;
        // Only a password typed here is held to the rule; a stored one is the peer's, and a rename keeps it.
        if (a->IsSaved() || a->Predefined() || !a->PasswordSet())
            return vsNormal;
        return a->CheckPassword(a->GetPassword(), err) ? vsNormal : vsInvalid;
    }
    return vsNormal;
}

QString TSNAccountForm::CellHint(TRQGridFrame *Grid, int Col, int Row) const
{
    TSnAccount *a = AccountOfRow(Grid, Row);
    if (!a)
        return QString();
    QString err;
    if (Col == acUserName && IsAppSrvGrid(Grid) && a->Predefined())
        return AccPredefinedHint;
    if (Col == acPassword && ValidateCell(Grid, Col, Row) == vsInvalid) {
        // ValidateCell gives only the state, so the check is run again for its explanation.
        a->CheckPassword(a->GetPassword(), err);
        return err;
    }
    if (IsAppSrvGrid(Grid) && Col == 3 && a->LoggedIn())
        return QStringLiteral("Currently logged in");
    return QString();
}

void TSNAccountForm::EditLeft(TRQGridFrame *Grid, int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    TSnAccount *a = AccountOfRow(Grid, Row);
    // Comes before the null test below, because a name typed into a row without an account is what
    // creates one.
    if (Col == acUserName) {
        UserNameLeft(Grid, Row, OldVal, NewVal);
        return;
    }
    // Comes before NewVal is compared with OldVal: the cell may hold just the mask, so
    // PasswordLeft compares with the account's own password instead.
    if (Col == acPassword) {
        // Tells the check posted by eventFilter that this exit was dealt with and a kept first
        // entry must survive.
        FPasswordExitHandled = true;
        PasswordLeft(Grid, Row, NewVal);
        return;
    }
    if (!a || NewVal == OldVal)
        return;
    if (IsAppSrvGrid(Grid)) {
        if (Col == 2)
            a->SetLastName(NewVal);
        RefreshRow(Grid, Row);
        return;
    }
    if (Col == 2)
        a->SetFirstName(NewVal);
    else if (Col == 3)
        a->SetLastName(NewVal);
    RefreshRow(Grid, Row);
    EditFirstInvalid(Grid, Row);
}

// Relies on the name check leaving a text in err when it refuses, since the decision below looks
// at err and not at the returned value.
void TSNAccountForm::UserNameLeft(TRQGridFrame *Grid, int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal || !FList)
        return;
    TSnAccount *a = AccountOfRow(Grid, Row);
    QString err;
    if (CheckName(Grid, NewVal, err) && NameTaken(Grid, a, NewVal))
        err = QStringLiteral("The username already exists");
    if (!err.isEmpty()) {
        // The old name goes back first, so Cancel needs no further step. OK reopens the editor
        // with the refused text for correction, and leaving it again compares with the old name.
        Grid->SetCells(acUserName, Row, OldVal);
        if (AskOkCancel(err)) {
            Grid->Edit(acUserName, Row);
            if (auto *e = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
                e->setText(NewVal);
        }
        return;
    }
    if (!a) {
        if (IsAppSrvGrid(Grid))
            a = new TAppSrvAccount(0, NewVal);
        else
            a = new TIvrAccount(0, NewVal);
        // The account joins the list, which saving and the duplicate check go through, and is then
        // tied to the row, so that AccountOfRow finds it from here on.
        FList->Add(a);
        Grid->SetRQObjects(Row, a);
    } else {
        a->SetGuiName(NewVal);
    }
    RefreshRow(Grid, Row);
    // An account without a password leads straight on to the password cell.
    if (a->StoredPassword().isEmpty())
        Grid->Edit(acPassword, Row);
}

void TSNAccountForm::PasswordEntered(TRQGridFrame *Grid)
{
    QWidget *editor = Grid->CurrentEditor();
    if (FReopening || !editor || (editor != edtAppSrvPwd && editor != edtIvrPwd))
        return;
    // When this posted call runs after a reopening, PasswordLeft has already put up its own
    // balloon; the title test keeps "Repeat password" or an error from being replaced by the
    // general advice.
    if (!FFirstEntryKept && FBalloonTitle.isEmpty())
        ShowBalloon(editor, QStringLiteral("Change password"),
                    QStringLiteral("(Press [Escape] if you do not wish to change it)"));
}

// A new password takes two passes. If 1234 passes the check, it is kept in FFirstEntry and the
// editor reopens empty; 1234 again sets it on the account. If 1243 comes instead, the editor
// reopens and 1234 remains the kept entry, so the next try is still compared with it.
void TSNAccountForm::PasswordLeft(TRQGridFrame *Grid, int Row, const QString &NewVal)
{
    TSnAccount *a = AccountOfRow(Grid, Row);
    // Done first, so that the typed text does not stay readable in the cell; the account still has
    // its old password at this point.
    RefreshRow(Grid, Row);
    if (!a)
        return;
    // Typing the current password ends the entry without a change, even while a repetition is
    // awaited.
    if (NewVal == a->GetPassword()) {
        DropFirstEntry();
        return;
    }
    if (FFirstEntryKept) {
        if (NewVal == FFirstEntry) {
            a->SetPassword(NewVal);
            DropFirstEntry();
            RefreshRow(Grid, Row);
            EditFirstInvalid(Grid, Row);
            return;
        }
        ReopenPassword(Grid, Row, QString());
        ShowBalloon(Grid->CurrentEditor(), QStringLiteral("The passwords did not match - try again"), QString());
        return;
    }
    QString err;
    if (a->CheckPassword(NewVal, err)) {
        FFirstEntry = NewVal;
        FFirstEntryKept = true;
        ReopenPassword(Grid, Row, QString());
        ShowBalloon(Grid->CurrentEditor(), QStringLiteral("Repeat password"), QString());
        return;
    }
    // The refused text is put back to be corrected, whereas the two cases above reopen with an
    // empty editor.
    ReopenPassword(Grid, Row, NewVal);
    ShowBalloon(Grid->CurrentEditor(), QStringLiteral("Invalid password"), err);
}

// FReopening is set only while Edit runs, so that the handlers can tell this opening from the
// user's. If the grid gives no line editor, nothing is filled in.
void TSNAccountForm::ReopenPassword(TRQGridFrame *Grid, int Row, const QString &Text)
{
    FReopening = true;
    Grid->Edit(acPassword, Row);
    FReopening = false;
    if (auto *e = qobject_cast<QLineEdit *>(Grid->CurrentEditor())) {
        // Keeps the typing filter, which hangs on textChanged, from running on a text set by the
        // program.
        const QSignalBlocker block(e);
        e->setText(Text);
        e->setCursorPosition(int(Text.size()));
    }
}

// Ends a two-step entry however it came out: after a match, after the current password was typed,
// on leaving without a change, and on closing. The balloon goes with it, as it belongs to that
// step.
void TSNAccountForm::DropFirstEntry()
{
    FFirstEntry.fill(QLatin1Char(' '));
    FFirstEntry.clear();
    FFirstEntryKept = false;
    HideBalloon();
}

bool TSNAccountForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // A password editor left without a change (Escape too) drops a first entry waiting for its repetition.
    if ((Watched == edtAppSrvPwd || Watched == edtIvrPwd) && Event->type() == QEvent::Hide) {
        FPasswordExitHandled = false;
        auto *editor = static_cast<QWidget *>(Watched);
        // On Hide it is not yet known whether EditLeft will follow. The check therefore waits for
        // the event loop: if EditLeft ran meanwhile the flag is set, and if the editor was
        // reopened it is visible; in both cases the first entry is kept. Having the form as
        // context, the call is dropped if the form is destroyed first.
        QTimer::singleShot(0, this, [this, editor] {
            if (!FPasswordExitHandled && !editor->isVisible() && !FReopening)
                DropFirstEntry();
            FPasswordExitHandled = false;
        });
    }
    return TStandardForm::eventFilter(Watched, Event);
}

// Looks at name and password only, as ValidateCell finds the other columns normal. The name comes
// first, and one editor is opened at most.
void TSNAccountForm::EditFirstInvalid(TRQGridFrame *Grid, int Row)
{
    for (int c = acUserName; c <= acPassword; ++c)
        if (ValidateCell(Grid, c, Row) != vsNormal) {
            Grid->Edit(c, Row);
            return;
        }
}

// Stops at the first unsaved account whose password is missing or invalid, shows it and opens its
// editor. Saved and deleted accounts are passed over, as are rows without an account.
bool TSNAccountForm::PasswordsReady()
{
    for (TRQGridFrame *g : {rqgAppSrv, rqgIVR})
        for (int r = TRQGridFrame::FixedRows(); r < g->RowCount(); ++r) {
            TSnAccount *a = AccountOfRow(g, r);
            if (!a || a->IsSaved() || a->IsDeleted())
                continue;
            const int state = ValidateCell(g, acPassword, r);
            if (state == vsNormal)
                continue;
            // The text for a missing password; for an invalid one CheckPassword overwrites it with
            // its reason.
            QString err = QStringLiteral("Missing value for Password");
            if (state == vsInvalid)
                a->CheckPassword(a->GetPassword(), err);
            g->GoToCell(acPassword, r);
            RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok, QMessageBox::Ok);
            g->Edit(acPassword, r);
            return false;
        }
    return true;
}

// Title and text are stored even without a control: PasswordEntered tests the title, and moveEvent
// and resizeEvent show the balloon again from both.
void TSNAccountForm::ShowBalloon(QWidget *Control, const QString &Title, const QString &Text)
{
    FBalloonTitle = Title;
    FBalloonText = Text;
    if (Control)
        ShowBalloonAt(TBalloonHint{Title, Text}, Control, 0, Control->height());
}

// Returns early when this form has no balloon up, so one shown by another window is left alone.
// The call at the end needs its leading colons: without them the method would call itself, find
// both texts empty and return with the balloon still on the screen.
void TSNAccountForm::HideBalloon()
{
    if (FBalloonTitle.isEmpty() && FBalloonText.isEmpty())
        return;
    FBalloonTitle.clear();
    FBalloonText.clear();
    ::HideBalloon();
}

void TSNAccountForm::hideEvent(QHideEvent *Event)
{
    HideBalloon();
    TStandardForm::hideEvent(Event);
}

// The balloon is placed against a control when shown, so it has to be shown again at the focused
// control's new place.
void TSNAccountForm::moveEvent(QMoveEvent *Event)
{
    TStandardForm::moveEvent(Event);
    if (!FBalloonTitle.isEmpty())
        if (QWidget *w = focusWidget())
            ShowBalloonAt(TBalloonHint{FBalloonTitle, FBalloonText}, w, 0, w->height());
}

void TSNAccountForm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    if (!FBalloonTitle.isEmpty())
        if (QWidget *w = focusWidget())
            ShowBalloonAt(TBalloonHint{FBalloonTitle, FBalloonText}, w, 0, w->height());
}

// Runs for OK and Cancel alike. Each return before the base call keeps the window open.
void TSNAccountForm::done(int Result)
{
    if (Result == QDialog::Accepted && FList) {
        // An edit still in an open editor has to reach its account first, or the loop below could
        // take that account for saved.
        for (TRQGridFrame *g : {rqgAppSrv, rqgIVR})
            g->CommitEditor();
        bool pending = false;
        for (int i = 0; i < FList->Count(); ++i)
            pending = pending || !FList->GetItem(i)->IsSaved();
        if (pending) {
            if (!PasswordsReady())
                return;
            // OK saves every changed account, those the find bar's filter hides too.
            TSaveResult saved = rqgAppSrv->SaveObjects(2, true);
            if (saved.Kind == TSaveResult::srCancelled)
                return;
            // The lower grid is saved only after the upper one went through. An error from either
            // leads to the question below: agreeing to discard closes the window, declining keeps
            // it open.
            if (saved.Ok()) {
                saved = rqgIVR->SaveObjects(2, true);
                if (saved.Kind == TSaveResult::srCancelled)
                    return;
            }
            if (!saved.Ok() && !AskDiscardChanges(saved.Error))
                return;
        }
    }
    DropFirstEntry();
    TStandardForm::done(Result);
}

TFormData *TSNAccountForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TGridsFormData);
    if (auto *my = dynamic_cast<TGridsFormData *>(FormData())) {
        ReadGridsLayout(*my, {rqgAppSrv, rqgIVR});
        // The splitter is vertical, so PanelWidth holds the height of the upper part.
        my->PanelWidth = spt1->sizes().value(0);
    }
    return TStandardForm::GetFormData();
}

// The height is only noted here and applied by showEvent, when the splitter has its size. A window
// already visible gets no show event, so the method is called directly, with null to skip the base
// class.
void TSNAccountForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TGridsFormData *>(Data);
    if (!my)
        return;
    ApplyGridsLayout(*my, {rqgAppSrv, rqgIVR});
    FUpperHeight = my->PanelWidth;
    if (isVisible())
        showEvent(nullptr);
}

void TSNAccountForm::showEvent(QShowEvent *Event)
{
    if (Event)
        TStandardForm::showEvent(Event);
    if (FUpperHeight <= 0)
        return;
    // Laid out at the window's own size first, so that the stored height is kept within it: the IVR grid
    // below takes the rest, never less than its minimum.
    if (layout())
        layout()->activate();
    if (pnlMain->layout())
        pnlMain->layout()->activate();
    const QList<int> now = spt1->sizes();
    const int total = now.value(0) + now.value(1);
    const int lowest = spt1->widget(1)->minimumHeight();
    // With 400 to share and a lower minimum of 50, a stored height of 380 becomes 350 and leaves
    // 50 below; a stored 30 is raised to the upper minimum of 50.
    const int upper = std::clamp(FUpperHeight, spt1->widget(0)->minimumHeight(), std::max(0, total - lowest));
    spt1->setSizes({upper, total - upper});
    // Used up, so that hiding and showing the window again does not undo a splitter position the
    // user has set since.
    FUpperHeight = 0;
}
