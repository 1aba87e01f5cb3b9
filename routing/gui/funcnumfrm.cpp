/*
 * Edits the function numbers of one organisation area in a grid bound to FList. Typed text is
 * reduced to "+" and digits three times: while typing, on entering the edit, and again when the
 * binding checks and writes the value, so rule and list see the same form. Changing the area or
 * cancelling goes through SaveChanges(true) first, OK through SaveChanges(false). LoadArea then
 * refills list and grid for the area now chosen.
 */
#include "funcnumfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "editorsave.h"
#include "model/orgarea.h"
#include "routing/funcnum.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// QChar::isDigit would also accept the decimal digits of other scripts, so the ASCII range is
// spelled out.
bool FnIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString FnDigits(QStringView Text)
{
    QString digits;
    for (const QChar c : Text)
        if (FnIsDigit(c))
            digits += c;
    return digits;
}

TFuncNum &FnNum(TRQObject &Obj)
{
    return static_cast<TFuncNum &>(Obj);
}

const TFuncNum &FnNum(const TRQObject &Obj)
{
    return static_cast<const TFuncNum &>(Obj);
}

// On entry the number edit shows "+" and its digits with the digits selected.
class TFnEntryFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::FocusIn) {
            auto *edit = static_cast<QLineEdit *>(Watched);
            const QString text = FuncNumCanonical(edit->text());
            if (text != edit->text()) {
                edit->setText(text);
                // setText clears the modified flag, so it is set again to keep the reformatted
                // text counted as a change.
                edit->setModified(true);
            }
            // Runs after the line edit has handled the focus event itself, which could otherwise
            // replace the selection.
            QTimer::singleShot(0, edit, [edit] { edit->setSelection(1, edit->text().size() - 1); });
        }
        return false;
    }
};

} // namespace

// Splits the text at the caret, which is first forced into the text. "12a3" with caret 3 gives
// "12" before and "3" after, so "+123" with caret 1 + 2 = 3.
TFuncNumTyped FuncNumTyped(const QString &Text, int Caret)
{
    const int caret = qBound(0, Caret, int(Text.size()));
    const QString before = FnDigits(QStringView(Text).left(caret));
    const QString after = FnDigits(QStringView(Text).mid(caret));
    return {QStringLiteral("+") + before + after, 1 + int(before.size())};
}

QString FuncNumCanonical(const QString &Text)
{
    return QStringLiteral("+") + FnDigits(Text);
}

TFuncNumForm::TFuncNumForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("FuncNumForm"));
    setWindowTitle(QStringLiteral("&Function numbers").remove(QLatin1Char('&')));
    FList = std::make_unique<TFuncNumList>();

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    Grid = new TRQGridFrame(pnlMain);
    Grid->setObjectName(QStringLiteral("rqgFuncNum"));
    layout->addWidget(Grid, 1);

    edtNumber = new QLineEdit(Grid);
    edtNumber->setObjectName(QStringLiteral("edtNumber"));
    edtNumber->setMaxLength(16);
    edtNumber->hide();
    edtNumber->installEventFilter(new TFnEntryFilter(edtNumber));
    connect(edtNumber, &QLineEdit::textEdited, edtNumber, [this](const QString &Text) {
        const TFuncNumTyped typed = FuncNumTyped(Text, edtNumber->cursorPosition());
        // setText does not emit textEdited, so this handler does not call itself.
        if (typed.Text != Text) {
            edtNumber->setText(typed.Text);
            edtNumber->setCursorPosition(typed.Caret);
        }
    });
    edtComment = new QLineEdit(Grid);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    edtComment->hide();
    KeepDescriptionChars(edtComment);

    Binding = new TListEditor(Grid);
    Binding->UseBatch = false; // one call per number: a refused one stops the save at its row
    Binding->CreateObject = [this] { return new TFuncNum(QString(), AreaFilter->OrgArea()); };
    TEditorColumn number = GuiNameColumn(QStringLiteral("Function number"));
    number.Editor = edtNumber;
    number.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        const QString text = FuncNumCanonical(v);
        if (!TFuncNum::ValidGuiName(text, Err))
            return false;
        if (FList->FindNumber(text, &o)) {
            Err = QStringLiteral("The number already exists.");
            return false;
        }
        return true;
    };
    number.Write = [this](TRQObject &o, const QString &v) {
        // Read before the number is written, since afterwards the name is no longer empty.
        const bool first = o.GuiName().isEmpty();
        FnNum(o).SetGuiName(FuncNumCanonical(v));
        if (first) // a new number: its description next
            Grid->EditLater(&o, 1);
    };
    TEditorColumn comment;
    comment.Caption = QStringLiteral("Description");
    comment.Editor = edtComment;
    comment.Elastic = 1;
    comment.Text = [](const TRQObject &o) { return FnNum(o).Comment(); };
    comment.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TRQObject::ValidValue(v, Err); };
    comment.Write = [](TRQObject &o, const QString &v) { FnNum(o).SetComment(v); };
    // The description stays closed until the row has a number.
    comment.CanEdit = [](const TRQObject &o) { return !o.GuiName().isEmpty(); };
    Binding->SetColumns({number, comment});
    Binding->SetList(FList.get());

    // A refusal keeps the old area, so LoadArea does not replace unsaved numbers.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = SaveChanges(true); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(false))
            SetModalResult(0);
    });
    LoadArea();
}

// FList is destroyed before the QWidget base deletes the child widgets, so grid and binding must
// let go of the list and its objects here.
TFuncNumForm::~TFuncNumForm()
{
    Grid->HideEditor();
    Grid->Clear();
    Binding->SetList(nullptr);
}

void TFuncNumForm::LoadArea()
{
    ReloadEditor(*Grid, *Binding, [this] { FList->LoadFromDB(AreaFilter->OrgArea()); });
}

bool TFuncNumForm::SaveChanges(bool Ask)
{
    return SaveEditorOrDiscard(*Binding, Ask);
}

void TFuncNumForm::done(int Result)
{
    // Returning without the base call leaves the window open. Other results pass straight through,
    // as the OK handler has already saved.
    if (IsCancelResult(Result) && !SaveChanges(true))
        return;
    TStandardForm::done(Result);
}
