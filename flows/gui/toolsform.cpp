/*
 * Lets the user pick a procedure, fill in its arguments and run it. The constructor loads the
 * procedure list into the combo box; a choice there rebuilds the argument grid, whose columns
 * point at the argument objects of the chosen procedure. While text is typed, the current column
 * decides which filter applies. Execute copies the cells into those argument objects, runs the
 * procedure into the output grid and turns its outcome into a reply text. The grid and the combo
 * box hold plain pointers into the list, so the list has to outlive their use.
 */
#include "toolsform.h"

#include "runflowfunc.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/flowfunc.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/phoneedit.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Limits the characters only, not the format: "2026a.01" becomes "2026.01", but a malformed date
// made of these characters passes.
const TCharSet &ToolsDateTimeChars()
{
    static const TCharSet chars = TCharSet().AddChars(u" -.0123456789:");
    return chars;
}

// Everything but "~", which separates the arguments on their way to the server.
const TCharSet &ToolsTextChars()
{
    static const TCharSet chars = TCharSet({{1, 255}}).Remove('~');
    return chars;
}

// Reports focus changes of a widget to a function, without the need to subclass the widget.
class TToolsFocusWatch : public QObject
{
public:
    TToolsFocusWatch(QObject *Parent, std::function<void(QEvent::Type)> Hook) : QObject(Parent), FHook(std::move(Hook))
    {
    }
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)
            FHook(Event->type());
        // False passes the event on, so the watched widget still handles its own focus change.
        return false;
    }

private:
    std::function<void(QEvent::Type)> FHook;
};

} // namespace

TToolsForm::TToolsForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ToolsForm"));
    setWindowTitle(QStringLiteral("Tools and functions"));
    setMinimumSize(520, 420);

    auto *layout = new QVBoxLayout(pnlMain);
    lblFunction = new QLabel(QStringLiteral("Function"), pnlMain);
    cbFunc = new QComboBox(pnlMain);
    cbFunc->setObjectName(QStringLiteral("cbFunc"));
    lblFunction->setBuddy(cbFunc);
    memDescription = new QPlainTextEdit(pnlMain);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setReadOnly(true);
    memDescription->setMaximumHeight(60);
    lblInput = new QLabel(QStringLiteral("Input"), pnlMain);
    rqgInput = new TRQGridFrame(pnlMain);
    rqgInput->setObjectName(QStringLiteral("rqgInput"));
    rqgInput->SetButtonsMode(gbmNone);
    rqgInput->SetEmptyEnding(false);
    rqgInput->SetDimSelection(208);
    rqgInput->SetEnableFind(false);
    rqgInput->SetColCount(1);
    rqgInput->setMaximumHeight(70);
    rqgInput->OnCellHint = [this](TRQGridFrame *, int col, int, TGridHintInfo &Info) {
        if (rqgInput->Control(col))
            return;
        // The cast relies on cbFuncChange storing nothing but TFlowFuncArg pointers or null as
        // column objects.
        if (auto *arg = static_cast<TFlowFuncArg *>(rqgInput->ColObject(col)))
            Info.HintStr = arg->Description();
    };
    // The editors are children of the grid and stay hidden until a cell is edited. One text editor
    // serves all the text columns, so it knows nothing of the argument type itself.
    edtValue = new QLineEdit(rqgInput);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    sedValue = new TSpinEdit(rqgInput);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    sedValue->hide();
    cbValue = new QComboBox(rqgInput);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->hide();
    // textChanged also fires when the program sets the text, so the filter sees values loaded into
    // the editor as well as keystrokes.
    connect(edtValue, &QLineEdit::textChanged, this, &TToolsForm::edtValueChange);
    sedValue->installEventFilter(new TToolsFocusWatch(this, [this](QEvent::Type Type) {
        if (Type == QEvent::FocusIn)
            sedValueEnter();
    }));

    auto *go = new QHBoxLayout;
    btnGo = new QPushButton(QStringLiteral("Execute"), pnlMain);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setEnabled(false);
    go->addStretch(1);
    go->addWidget(btnGo);
    lblOutput = new QLabel(QStringLiteral("Output"), pnlMain);
    memReply = new QPlainTextEdit(pnlMain);
    memReply->setObjectName(QStringLiteral("memReply"));
    memReply->setReadOnly(true);
    memReply->setMaximumHeight(60);
    memReply->hide();
    rqgOutput = new TRQGridFrame(pnlMain);
    rqgOutput->setObjectName(QStringLiteral("rqgOutput"));
    rqgOutput->SetButtonsMode(gbmNone);
    rqgOutput->SetEmptyEnding(false);
    rqgOutput->SetReadOnly(true);

    layout->addWidget(lblFunction);
    layout->addWidget(cbFunc);
    layout->addWidget(memDescription);
    layout->addWidget(lblInput);
    layout->addWidget(rqgInput);
    layout->addLayout(go);
    layout->addWidget(lblOutput);
    layout->addWidget(memReply);
    layout->addWidget(rqgOutput, 1);
    connect(btnGo, &QPushButton::clicked, this, &TToolsForm::btnGoClick);
    AddAccelerators({btnGo});

    FFuncs.reset(TFlowFuncList::CreateFromDB());
    // The item data is the procedure's address as an integer, which ChosenFunc casts back. It is
    // valid only while FFuncs keeps the object.
    for (int i = 0; i < FFuncs->Count(); ++i)
        cbFunc->addItem(FFuncs->GetItem(i)->GuiName(), QVariant::fromValue(quintptr(FFuncs->GetItem(i))));
    // Adding the first item to an empty combo box selects it. That is undone before the signal is
    // connected, and the direct call below then sets up the state without a choice.
    cbFunc->setCurrentIndex(-1);
    connect(cbFunc, &QComboBox::currentIndexChanged, this, &TToolsForm::cbFuncChange);
    cbFuncChange();
}

TToolsForm::~TToolsForm()
{
    // Members are destroyed after this body and child widgets later still, in the base class. The
    // grid therefore drops its pointers here, while the procedures still exist.
    rqgInput->HideEditor();
    rqgInput->Clear();
}

bool TToolsForm::Execute()
{
    if (FFuncs->Count() == 0)
        return false;
    exec();
    // True means that the dialog was shown, not that a procedure ran or succeeded.
    return true;
}

TFlowFunc *TToolsForm::ChosenFunc() const
{
    return cbFunc->currentIndex() < 0 ? nullptr : reinterpret_cast<TFlowFunc *>(cbFunc->currentData().value<quintptr>());
}

void TToolsForm::cbFuncChange()
{
    // An open editor belongs to a column of the previous procedure, so it is closed before cells,
    // controls and column objects change.
    rqgInput->HideEditor();
    TFlowFunc *func = ChosenFunc();
    if (!func) {
        memDescription->clear();
        btnGo->setEnabled(false);
        rqgInput->hide();
        lblInput->hide();
        return;
    }
    memDescription->setPlainText(func->Description());
    btnGo->setEnabled(true);
    const int args = func->Args().Count();
    // Row 0 is the header and row 1 the values. The first choice adds the value row; later ones
    // only exchange its object.
    if (rqgInput->RowCount() < 2)
        rqgInput->AddRow(func);
    else
        rqgInput->SetRQObjects(1, func);
    // The column count grows but never shrinks here: after three arguments, a procedure with one
    // keeps three columns, and the loop below blanks columns 1 and 2.
    if (rqgInput->ColCount() < args)
        rqgInput->SetColCount(args);
    for (int c = args; c < rqgInput->ColCount(); ++c) {
        rqgInput->SetCells(c, 0, QString());
        rqgInput->SetCells(c, 1, QString());
        rqgInput->SetColObject(c, nullptr);
        rqgInput->SetControl(c, nullptr);
    }
    rqgInput->setVisible(args > 0);
    lblInput->setVisible(args > 0);
    for (int c = 0; c < args; ++c) {
        TFlowFuncArg *arg = func->Args().GetItem(c);
        rqgInput->SetCells(c, 0, arg->GuiName());
        const bool integer = arg->DataType() == cpdInteger;
        // An integer left untouched is passed as 0, other types as an empty text.
        rqgInput->SetCells(c, 1, integer ? QStringLiteral("0") : QString());
        rqgInput->SetControl(c, integer ? static_cast<QWidget *>(sedValue) : static_cast<QWidget *>(edtValue));
        rqgInput->SetColObject(c, arg);
        rqgInput->FitColumn(c, true, false);
    }
}

void TToolsForm::edtValueChange()
{
    auto *arg = static_cast<TFlowFuncArg *>(rqgInput->ColObject(rqgInput->Col()));
    // A column without an argument object is filtered as plain text.
    const int type = arg ? arg->DataType() : cpdString;
    switch (type) {
    case cpdDateTime:
        FilterEditText(ToolsDateTimeChars(), edtValue, 0, 0, true, CodePageDefault);
        break;
    case cpdPhone:
        FilterPhoneEdit(edtValue, false);
        break;
    case cpdString:
        FilterEditText(ToolsTextChars(), edtValue, 0, 0, true, CodePageNone);
        break;
    // Other types have no filter here: the text stays as it is and only a beep sounds.
    default:
        Beep();
        break;
    }
}

// Loads the cell into the spin editor on focus: "12" gives 12, while an empty or non-numeric cell
// gives 0. Selecting everything lets the first key replace the value.
void TToolsForm::sedValueEnter()
{
    bool ok = false;
    const int value = rqgInput->SelectedCell().toInt(&ok);
    sedValue->SetValue(ok ? value : 0);
    sedValue->selectAll();
}

void TToolsForm::ShowReply(const QString &Text, bool Error)
{
    FReplyError = Error;
    QPalette pal = memReply->palette();
    // The normal colour comes from the form, since the box's own palette may still be red from an
    // earlier error.
    pal.setColor(QPalette::Text, Error ? QColor(Qt::red) : palette().color(QPalette::Text));
    memReply->setPalette(pal);
    memReply->setPlainText(Text);
    memReply->setVisible(!Text.isEmpty());
}

void TToolsForm::btnGoClick()
{
    TFlowFunc *func = ChosenFunc();
    if (!func)
        return;
    // Brings a value still being typed into its cell before the cells are read.
    rqgInput->CommitEditor();
    for (int c = 0; c < func->Args().Count(); ++c)
        func->Args().GetItem(c)->SetValue(rqgInput->Cells(c, 1));
    rqgOutput->Clear();
    // The header cells are blanked one by one so that no column titles of the previous run remain.
    for (int c = 0; c < rqgOutput->ColCount(); ++c)
        rqgOutput->SetCells(c, 0, QString());
    bool truncated = false;
    bool empty = false;
    int result = 0;
    try {
        result = RunFlowFunc(*func, *rqgOutput, truncated, empty);
    } catch (const ERQException &e) {
        // An exception shows its own message in red; a non-zero result code takes the path below
        // instead.
        ShowReply(e.Message(), true);
        rqgOutput->hide();
        return;
    }
    QString text;
    // The order sets the priority: an error code hides both flags, and truncation comes before
    // emptiness. With none of them the text stays empty and the reply box disappears.
    if (result != 0)
        text = QStringLiteral("Error code: %1\r\n").arg(result);
    else if (truncated)
        text = QStringLiteral("Input generated a larger data set than was returned. Please revise the input "
                              "parameter values and try again.");
    else if (empty)
        text = QStringLiteral("An Empty data set was returned.");
    ShowReply(text, result != 0);
    // Truncated rows stay visible beside their message; an empty set or an error code hides the
    // grid.
    rqgOutput->setVisible(!empty && result == 0);
}
