/*
 * Lets a user with elevated access edit an area's caller IDs in a grid bound to a number list.
 * Typing is cleaned by ANumTyped and checked at once for hints, while the number column's rule
 * decides whether a value is accepted. Changing the area or cancelling goes through SaveChanges,
 * which may refuse, and a new area reloads the list. Grid and binding point at numbers that
 * FNumbers holds, so they must let go of them before it is destroyed.
 */
#include "anumfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "editorsave.h"
#include "model/displaynumber.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

const QString AnInUse = QStringLiteral("The number is in use.");
const QString AnNeedsTicket = QStringLiteral("Requires elevated user privileges to edit.");
const QString AnDuplicate = QStringLiteral("The number already exists.");

TANum &AnNum(TRQObject &Obj)
{
    return static_cast<TANum &>(Obj);
}

const TANum &AnNum(const TRQObject &Obj)
{
    return static_cast<const TANum &>(Obj);
}

void AnAddHintLine(QString &Tip, const QString &Line)
{
    if (!Tip.isEmpty())
        Tip += u'\n';
    Tip += Line;
}

} // namespace

// Builds the kept text character by character, judging each one by what was kept before it, not by
// its place in the input. "a+46--8" with the caret at 7 drops the "a", keeps "+" because nothing
// was kept yet, keeps the first "-" after the 6 and drops the second, which follows a "-". The
// result is "+46-8", caret 5, Removed true.
TANumTyped ANumTyped(const QString &Text, int Caret)
{
    TANumTyped r;
    const int caret = qBound(0, Caret, int(Text.size()));
    r.Caret = 0;
    QChar last;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        const bool digit = c >= u'0' && c <= u'9';
        bool keep = digit;
        if (c == u'+')
            keep = r.Text.isEmpty();
        else if (c == u' ' || c == u'-')
            keep = last >= u'0' && last <= u'9';
        if (keep) {
            r.Text += c;
            last = c;
            if (i < caret)
                ++r.Caret;
        } else {
            r.Removed = true;
        }
    }
    return r;
}

TANumForm::TANumForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ANumForm"));
    setWindowTitle(QStringLiteral("Caller &ID:s").remove(QLatin1Char('&')));
    // Read once for the life of the form; with no current user it is false and the form stays
    // read-only.
    FElevated = CurrentUser() && CurrentUser()->HasElevatedAccess();
    FNumbers = std::make_unique<TANumList>();

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    rqgNumbers = new TRQGridFrame(pnlMain);
    rqgNumbers->setObjectName(QStringLiteral("rqgNumbers"));
    layout->addWidget(rqgNumbers, 1);

    edtNumber = new QLineEdit(rqgNumbers);
    edtNumber->setObjectName(QStringLiteral("edtNumber"));
    edtNumber->hide();
    connect(edtNumber, &QLineEdit::textChanged, edtNumber, [this](const QString &Text) {
        const TANumTyped typed = ANumTyped(Text, edtNumber->cursorPosition());
        if (typed.Text != Text) {
            // Without the blocker, setText would raise textChanged again and run this handler
            // inside itself.
            const QSignalBlocker block(edtNumber);
            edtNumber->setText(typed.Text);
            edtNumber->setCursorPosition(typed.Caret);
        }
        // The number being edited is left out of the duplicate search, or its own stored text
        // would match.
        TRQObject *current = rqgNumbers->RQObjects(rqgNumbers->Row());
        QString hint = NumberHint(typed.Text);
        const bool duplicate = hint.isEmpty() && IsDuplicate(typed.Text, current);
        if (duplicate)
            hint = AnDuplicate;
        SetErrorColor(edtNumber, !hint.isEmpty());
        SetHint(edtNumber, hint);
        // A text that is merely invalid gets the colour and hint; the beep is for dropped
        // characters and duplicates.
        if (typed.Removed || duplicate)
            QApplication::beep();
    });
    edtComment = new QLineEdit(rqgNumbers);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    edtComment->hide();
    KeepDescriptionChars(edtComment);

    Binding = new TListEditor(rqgNumbers);
    if (FElevated)
        Binding->CreateObject = [this] {
            auto *made = new TANum(QString(), AreaFilter->OrgArea());
            FMade = made;
            return made;
        };
    // A number made on the blank row: its description is typed next.
    Binding->OnChanged = [this] {
        // FMade is cleared first, so a later change does not act on it again. The description
        // opens only if the new number still has a row.
        const TRQObject *made = std::exchange(FMade, nullptr);
        if (made && rqgNumbers->RowOf(made) > 0)
            rqgNumbers->EditLater(made, 1, std::nullopt);
    };
    Binding->CanDelete = [this](const TRQObject &o) {
        return FElevated && !o.GuiName().isEmpty() && !AnNum(o).InUse();
    };
    TEditorColumn number = GuiNameColumn(QStringLiteral("Caller ID"));
    number.Editor = edtNumber;
    number.CanEdit = [this](const TRQObject &o) { return FElevated && !AnNum(o).InUse(); };
    // The hints shown while typing block nothing; this rule does. Passing the row's own object
    // keeps an unchanged number from being a duplicate of itself.
    number.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!TANum::ValidGuiName(v, Err))
            return false;
        if (IsDuplicate(v, &o)) {
            Err = AnDuplicate;
            return false;
        }
        return true;
    };
    TEditorColumn comment;
    comment.Caption = QStringLiteral("Description");
    comment.Editor = edtComment;
    comment.Elastic = 1;
    comment.Text = [](const TRQObject &o) { return AnNum(o).Comment(); };
    comment.Write = [](TRQObject &o, const QString &v) { AnNum(o).SetComment(v); };
    comment.CanEdit = [this](const TRQObject &o) { return FElevated && !o.GuiName().isEmpty(); };
    Binding->SetColumns({number, comment});
    Binding->SetList(FNumbers.get());
    rqgNumbers->OnInfoTip = [this](TRQGridFrame *, int ACol, int ARow, QString &Tip) {
        const TRQObject *o = rqgNumbers->RQObjects(ARow);
        if (ACol == 0 && o && AnNum(*o).InUse())
            AnAddHintLine(Tip, AnInUse);
        if (!FElevated)
            AnAddHintLine(Tip, AnNeedsTicket);
    };

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = SaveChanges(true); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    // A refused save sets the modal result back to 0, which keeps the dialog open.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(false))
            SetModalResult(0);
    });
    LoadArea();
}

TANumForm::~TANumForm()
{
    // FNumbers is destroyed after this body but before the base class deletes the child widgets,
    // so grid and binding must drop their pointers now.
    rqgNumbers->HideEditor();
    rqgNumbers->Clear();
    Binding->SetList(nullptr);
}

QString TANumForm::NumberHint(const QString &Text) const
{
    QString err;
    return TANum::ValidGuiName(Text, err) ? QString() : QStringLiteral("Telephone number cannot be empty");
}

bool TANumForm::IsDuplicate(const QString &Text, const void *Except) const
{
    // Both sides are normalised, so two spellings of one number count as duplicates. Numbers still
    // without text, such as a row just made, are skipped.
    const QString normal = NormalizePhoneNumber(Text);
    for (int i = 0; i < FNumbers->Count(); ++i) {
        const TANum *n = FNumbers->GetItem(i);
        if (n != Except && !n->GuiName().isEmpty() && NormalizePhoneNumber(n->GuiName()) == normal)
            return true;
    }
    return false;
}

void TANumForm::LoadArea()
{
    ReloadEditor(*rqgNumbers, *Binding, [this] { FNumbers->LoadFromDB(AreaFilter->OrgArea()); });
}

bool TANumForm::SaveChanges(bool Ask)
{
    // Without elevated access nothing could change, and nothing is sent.
    return !FElevated || SaveEditorOrDiscard(*Binding, Ask);
}

void TANumForm::done(int Result)
{
    // OK has already saved through its click handler, so only cancelling asks here; a refusal
    // keeps the form open.
    if (IsCancelResult(Result) && !SaveChanges(true))
        return;
    TStandardForm::done(Result);
}
