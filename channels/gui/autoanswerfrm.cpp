/*
 * Lets the user edit automatic email answers on two tab pages over one TAutoAnswer model: handlers
 * write widget changes into the model, and the refill methods copy the model back. Load() reads
 * the model, then fills the answer boxes, the memo and the conditions grid. FShown is the answer
 * in the memo, and FFilling marks changes made by code so that signal handlers skip them.
 * SavePage() saves the page of the current tab; AskSave() asks first when a page is left or the
 * form closes. The grid and FShown point into the model, so they are released before it is read
 * again.
 */
#include "autoanswerfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "channels/autoanswer.h"
#include "model/udatasubset.h"
#include "shell/kit/editleft.h"
#include "shell/kit/filedialog.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString AafKeyCaption = QStringLiteral("Contact data key");
const QString AafValueCaption = QStringLiteral("Value");
const QString AafAnswerCaption = QStringLiteral("Automatic answer");
const QString AafSaveFailed = QStringLiteral("The change could not be saved because: %1");
const QString AafSaveQuestion = QStringLiteral("Do you want to save changes?");
// The memo holds at most this many characters.
constexpr int AafMemoMaxLength = 7500;

// The cast is unchecked, so it may be used on rows of the conditions grid and on nothing else; the
// objects made there by CreateObject are TCondition.
TCondition &AafCond(TRQObject &Obj)
{
    return static_cast<TCondition &>(Obj);
}

const TCondition &AafCond(const TRQObject &Obj)
{
    return static_cast<const TCondition &>(Obj);
}

// Tab, line feed, carriage return and the printable characters of the code page.
const TCharSet &AafMemoChars()
{
    // Built on the first call and shared afterwards. Codes 127 to 159 lie between the two ranges
    // and are left out, as are the control codes other than 9, 10 and 13.
    static const TCharSet set = [] {
        TCharSet s({{32, 126}, {160, 255}});
        s.Add(9).Add(10).Add(13);
        return s;
    }();
    return set;
}

QString AafFilterMemoText(const QString &Text)
{
    // MemoChanged() applies this both to the whole text and to the part before the cursor, and
    // OpenFile() to a file before measuring it, so all three agree on which characters count.
    return FilterChars(AafMemoChars(), Text, 0, 0, CodePageDefault);
}

// The layout kept for the run of the program: the conditions grid's button bar and its widths.
class TAutoAnswerFormData : public TFormData
{
public:
    // Indexed by grid column, in the order GetFormData() collects them.
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmOpen;
};

QComboBox *AafDropDown(QWidget *Parent, const char *Name)
{
    auto *cb = new QComboBox(Parent);
    cb->setObjectName(QString::fromLatin1(Name));
    cb->setEditable(false);
    return cb;
}

void AafSelectAnswer(QComboBox *Box, const TAnswer *Answer)
{
    // Index -1 leaves the box without a selection; findText() gives the same -1 when the answer's
    // name is not in the box. Setting the index from code does not emit activated, so no handler
    // writes back to the model.
    Box->setCurrentIndex(Answer ? Box->findText(Answer->DBName(), Qt::MatchExactly) : -1);
}

} // namespace

TAutoAnswerForm::TAutoAnswerForm(QWidget *Owner) : TStandardForm(Owner), FModel(new TAutoAnswer)
{
    setObjectName(QStringLiteral("AutoAnswerForm"));
    // A window title has no mnemonic, so the ampersand is taken out and the title reads "Email
    // automatic answer". SaveFile() builds its suggested file name from this title.
    setWindowTitle(QStringLiteral("Email &automatic answer").remove(QLatin1Char('&')));

    pgcAutoAnswer = new QTabWidget(pnlMain);
    pgcAutoAnswer->setObjectName(QStringLiteral("pgcAutoAnswer"));
    // The pages are made without a parent; addTab() below hands them to the tab widget, which then
    // owns them.
    tsChoice = new QWidget;
    tsChoice->setObjectName(QStringLiteral("tsChoice"));
    tsEdit = new QWidget;
    tsEdit->setObjectName(QStringLiteral("tsEdit"));
    pgcAutoAnswer->addTab(tsChoice, QStringLiteral("Choice of automatic answer"));
    pgcAutoAnswer->addTab(tsEdit, QStringLiteral("Text for automatic answer"));

    // The choice page.
    rbAnswerTypeAlways = new QRadioButton(QStringLiteral("Always automatic answer"), tsChoice);
    rbAnswerTypeAlways->setObjectName(QStringLiteral("rbAnswerTypeAlways"));
    cbAlwaysAnswerAnswer = AafDropDown(tsChoice, "cbAlwaysAnswerAnswer");
    rbAnswerTypeNever = new QRadioButton(QStringLiteral("Never automatic answer"), tsChoice);
    rbAnswerTypeNever->setObjectName(QStringLiteral("rbAnswerTypeNever"));
    rbAnswerTypeCondition = new QRadioButton(QStringLiteral("Conditional automatic answer"), tsChoice);
    rbAnswerTypeCondition->setObjectName(QStringLiteral("rbAnswerTypeCondition"));
    gbAnswerTypeCondition = new QGroupBox(tsChoice);
    gbAnswerTypeCondition->setObjectName(QStringLiteral("gbAnswerTypeCondition"));
    rqgTypeCondition = new TRQGridFrame(gbAnswerTypeCondition);
    rqgTypeCondition->setObjectName(QStringLiteral("rqgTypeCondition"));
    chUseDefaultAnswer = new QCheckBox(QStringLiteral("Alternative when no constraints are met"), gbAnswerTypeCondition);
    chUseDefaultAnswer->setObjectName(QStringLiteral("chUseDefaultAnswer"));
    cbDefaultAnswer = AafDropDown(gbAnswerTypeCondition, "cbDefaultAnswer");
    // Needs rqgTypeCondition to exist already, and must run before Load(), which fills the cell
    // editors and uses the binding created there.
    SetUpGrid();
    rqgTypeCondition->SetButtonsMode(gbmOpen);

    auto *choice = new QGridLayout(tsChoice);
    choice->addWidget(rbAnswerTypeAlways, 0, 0);
    choice->addWidget(cbAlwaysAnswerAnswer, 0, 1);
    choice->addWidget(rbAnswerTypeNever, 1, 0);
    choice->addWidget(rbAnswerTypeCondition, 2, 0);
    choice->addWidget(gbAnswerTypeCondition, 3, 0, 1, 2);
    choice->setColumnStretch(1, 1);
    choice->setRowStretch(3, 1);
    auto *cond = new QGridLayout(gbAnswerTypeCondition);
    cond->addWidget(rqgTypeCondition, 0, 0, 1, 2);
    cond->addWidget(chUseDefaultAnswer, 1, 0);
    cond->addWidget(cbDefaultAnswer, 1, 1);
    cond->setColumnStretch(1, 1);
    cond->setRowStretch(0, 1);

    // The text page.
    cbShowAutoAnswer = AafDropDown(tsEdit, "cbShowAutoAnswer");
    btnAddAutoAnswer = new QPushButton(QStringLiteral("Add") + QStringLiteral("..."), tsEdit);
    btnAddAutoAnswer->setObjectName(QStringLiteral("btnAddAutoAnswer"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    btnAddAutoAnswer->setAutoDefault(false);
    btnDelAutoAnswer = new QPushButton(QStringLiteral("Delete"), tsEdit);
    btnDelAutoAnswer->setObjectName(QStringLiteral("btnDelAutoAnswer"));
    btnDelAutoAnswer->setAutoDefault(false);
    memAutoAnswer = new QPlainTextEdit(tsEdit);
    memAutoAnswer->setObjectName(QStringLiteral("memAutoAnswer"));
    memAutoAnswer->setAccessibleName(AafAnswerCaption);
    pbnOpen = new QToolButton(tsEdit);
    pbnOpen->setObjectName(QStringLiteral("pbnOpen"));
    pbnOpen->setText(QStringLiteral("Open file") + QStringLiteral("..."));
    pbnOpen->setToolTip(pbnOpen->text());
    pbnSave = new QToolButton(tsEdit);
    pbnSave->setObjectName(QStringLiteral("pbnSave"));
    pbnSave->setText(QStringLiteral("Save as") + QStringLiteral("..."));
    pbnSave->setToolTip(pbnSave->text());
    gbGeneralSettings = new QGroupBox(QStringLiteral("General settings"), tsEdit);
    gbGeneralSettings->setObjectName(QStringLiteral("gbGeneralSettings"));
    chIncludeOrgText = new QCheckBox(QStringLiteral("Include original text"), gbGeneralSettings);
    chIncludeOrgText->setObjectName(QStringLiteral("chIncludeOrgText"));
    rbIncludeFirst = new QRadioButton(QStringLiteral("First"), gbGeneralSettings);
    rbIncludeFirst->setObjectName(QStringLiteral("rbIncludeFirst"));
    rbIncludeLast = new QRadioButton(QStringLiteral("After"), gbGeneralSettings);
    rbIncludeLast->setObjectName(QStringLiteral("rbIncludeLast"));
    edtPrefix = new QLineEdit(gbGeneralSettings);
    edtPrefix->setObjectName(QStringLiteral("edtPrefix"));
    edtPrefix->setMaxLength(3);
    lblIncludePrefix = new QLabel(QStringLiteral("Prefix in automatic answer"), gbGeneralSettings);
    lblIncludePrefix->setObjectName(QStringLiteral("lblIncludePrefix"));
    lblIncludePrefix->setBuddy(edtPrefix);

    auto *edit = new QVBoxLayout(tsEdit);
    auto *answerRow = new QHBoxLayout;
    answerRow->addWidget(cbShowAutoAnswer, 1);
    answerRow->addWidget(btnAddAutoAnswer);
    answerRow->addWidget(btnDelAutoAnswer);
    answerRow->addWidget(pbnOpen);
    answerRow->addWidget(pbnSave);
    edit->addLayout(answerRow);
    edit->addWidget(memAutoAnswer, 1);
    edit->addWidget(gbGeneralSettings);
    auto *general = new QGridLayout(gbGeneralSettings);
    general->addWidget(chIncludeOrgText, 0, 0);
    general->addWidget(rbIncludeFirst, 0, 1);
    general->addWidget(rbIncludeLast, 0, 2);
    general->addWidget(lblIncludePrefix, 1, 0);
    general->addWidget(edtPrefix, 1, 1);
    general->setColumnStretch(3, 1);

    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setAutoDefault(false);
    auto *main = new QVBoxLayout(pnlMain);
    main->addWidget(pgcAutoAnswer, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    main->addLayout(buttons);

    dlgOpen = new QFileDialog(this);
    dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen->setOption(QFileDialog::DontUseNativeDialog);
    dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
    dlgOpen->setFileMode(QFileDialog::ExistingFile);
    dlgOpen->setNameFilter(QStringLiteral("Textfiler (*.txt)"));
    dlgOpen->setDefaultSuffix(QStringLiteral("txt"));
    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setOption(QFileDialog::DontUseNativeDialog);
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setNameFilter(QStringLiteral("Textfiler (*.txt)"));
    dlgSave->setDefaultSuffix(QStringLiteral("txt"));

    // clicked comes from the user and not from setChecked(), so Load() can set the buttons without
    // the choice being written back to the model.
    for (QRadioButton *rb : {rbAnswerTypeAlways, rbAnswerTypeNever, rbAnswerTypeCondition})
        connect(rb, &QRadioButton::clicked, this, [this] { TypeClicked(); });
    connect(cbAlwaysAnswerAnswer, &QComboBox::activated, this, [this] {
        FModel->SetAlwaysAnswer(AnswerByName(cbAlwaysAnswerAnswer->currentText()));
        UpdateApply();
    });
    connect(cbDefaultAnswer, &QComboBox::activated, this, [this] {
        FModel->SetCatchAllAnswer(AnswerByName(cbDefaultAnswer->currentText()));
        UpdateApply();
    });
    connect(chUseDefaultAnswer, &QCheckBox::clicked, this, [this](bool On) {
        FModel->SetUseCatchAll(On);
        UpdateApply();
    });
    OnEditLeft(edtPrefix, [this] {
        FModel->SetLinePrefix(edtPrefix->text());
        UpdateApply();
    });
    connect(chIncludeOrgText, &QCheckBox::clicked, this, [this] { IncludeClicked(); });
    connect(rbIncludeFirst, &QRadioButton::clicked, this, [this] {
        FModel->SetOriginalFirst(true);
        UpdateApply();
    });
    connect(rbIncludeLast, &QRadioButton::clicked, this, [this] {
        FModel->SetOriginalFirst(false);
        UpdateApply();
    });
    connect(cbShowAutoAnswer, &QComboBox::activated, this, [this] { ShowAnswerChanged(); });
    connect(btnAddAutoAnswer, &QPushButton::clicked, this, [this] { AddAnswerClicked(); });
    connect(btnDelAutoAnswer, &QPushButton::clicked, this, [this] { DelAnswerClicked(); });
    // Unlike clicked and activated, textChanged is also emitted when code sets the text. Code that
    // fills the memo must therefore set FFilling, unless it wants the filtering, as OpenFile()
    // does.
    connect(memAutoAnswer, &QPlainTextEdit::textChanged, this, [this] { MemoChanged(); });
    connect(pbnOpen, &QToolButton::clicked, this, [this] { OpenFile(); });
    connect(pbnSave, &QToolButton::clicked, this, [this] { SaveFile(); });
    connect(pgcAutoAnswer, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });
    connect(btnApply, &QPushButton::clicked, this, [this] { SavePage(); });
    // A refused or failed save sets the modal result back to 0, so that OK does not count as
    // accepted and the user can correct the page.
    SetClickHandler(btnOK, [this] {
        if (!SavePage())
            SetModalResult(0);
    });

    // Comes last because it fills and enables widgets created all through this constructor.
    Load();
    resize(620, 460);
}

TAutoAnswerForm::~TAutoAnswerForm()
{
    // The child widgets outlive this destructor body, as QWidget deletes them later. The editor,
    // the rows and the binding's list are therefore let go while the model they refer to still
    // exists.
    rqgTypeCondition->HideEditor();
    rqgTypeCondition->Clear();
    FBinding->SetList(nullptr);
    FShown = nullptr;
    delete FModel;
}

void TAutoAnswerForm::SetUpGrid()
{
    // The three cell editors are children of the grid and start hidden; the columns below take
    // them as their editors.
    cbCondUdataKey = AafDropDown(rqgTypeCondition, "cbCondUdataKey");
    cbCondUdataKey->hide();
    edtCondValue = new QLineEdit(rqgTypeCondition);
    edtCondValue->setObjectName(QStringLiteral("edtCondValue"));
    edtCondValue->setMaxLength(128);
    edtCondValue->hide();
    cbCondAnswer = AafDropDown(rqgTypeCondition, "cbCondAnswer");
    cbCondAnswer->hide();

    FBinding = new TListEditor(rqgTypeCondition);
    // A new row starts without key, value or answer. The CanEdit rules below then open its cells
    // from left to right: key, value, answer.
    FBinding->CreateObject = [] { return new TCondition(QString(), QString(), QString(), nullptr); };
    FBinding->OnChanged = [this] { UpdateApply(); };

    TEditorColumn key;
    key.Caption = AafKeyCaption;
    key.Editor = cbCondUdataKey;
    key.Required = true;
    // The grid shows the GUI name, while the DB name holds the key itself; an empty DB name is how
    // a row without a key is recognised.
    key.Text = [](const TRQObject &o) { return o.GuiName(); };
    // The box delivers display text, so the key is found by comparing display texts. The first
    // match wins, and without a match the row stays as it was.
    key.Write = [this](TRQObject &o, const QString &Display) {
        TUdataSubsetList *keys = FModel->UdataKeys();
        for (int i = 0; i < keys->Count(); ++i) {
            const TRQObject *k = keys->GetRQObject(i);
            if (k->GetDisplayText() != Display)
                continue;
            // Must be read before SetDBName() fills the name. It is true for a row getting its
            // first key, and only then does editing move on to the value; changing the key of an
            // existing row leaves the user where he is.
            const bool fresh = o.DBName().isEmpty();
            o.SetDBName(k->DBName());
            o.SetGuiName(Display);
            o.SetChanged();
            if (fresh)
                rqgTypeCondition->EditLater(&o, cocValue);
            return;
        }
    };
    TEditorColumn value;
    value.Caption = AafValueCaption;
    value.Editor = edtCondValue;
    value.Required = true;
    value.Text = [](const TRQObject &o) { return o.GetValue(); };
    // The value stays locked until the row has a key.
    value.CanEdit = [](const TRQObject &o) { return !o.DBName().isEmpty(); };
    value.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        QString why;
        if (TCondition::ValidValue(v, why))
            return true;
        Err = QStringLiteral("Value for %1 is not valid: %2").arg(AafValueCaption, why);
        return false;
    };
    value.Write = [this](TRQObject &o, const QString &v) {
        o.SetValue(v);
        o.SetChanged();
        // The user is led on to the answer cell while the row has none; a row with an answer is
        // left alone.
        if (!AafCond(o).Answer())
            rqgTypeCondition->EditLater(&o, cocAnswer);
    };
    TEditorColumn answer;
    answer.Caption = AafAnswerCaption;
    answer.Editor = cbCondAnswer;
    answer.Required = true;
    answer.Elastic = 1;
    answer.Text = [](const TRQObject &o) { return AafCond(o).Answer() ? AafCond(o).Answer()->DBName() : QString(); };
    // The answer opens once the value is both present and valid, so correcting an invalid value
    // comes before choosing an answer.
    answer.CanEdit = [](const TRQObject &o) {
        QString err;
        return !o.GetValue().isEmpty() && TCondition::ValidValue(o.GetValue(), err);
    };
    answer.Write = [this](TRQObject &o, const QString &v) { AafCond(o).SetAnswer(AnswerByName(v)); };
    // The order must match TConditionColumn, since EditLater() and CellHint() address the columns
    // as cocKey, cocValue and cocAnswer, that is 0, 1 and 2.
    FBinding->SetColumns({key, value, answer});

    rqgTypeCondition->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        // Rows above FixedRows() are headings and have no object to check.
        const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? Sender->RQObjects(ARow) : nullptr;
        if (!obj || obj->IsDeleted())
            return;
        if (const QString msg = CellHint(*obj, ACol); !msg.isEmpty())
            Hint.HintStr = msg;
    };
}

// Returns what is wrong with one cell, or an empty string when it is in order. The grid shows the
// text as a hint and SaveChoicePage() refuses to save on it, so a new rule added here takes effect
// in both places.
QString TAutoAnswerForm::CellHint(const TRQObject &Obj, int ACol) const
{
    switch (ACol) {
    case cocKey:
        return Obj.DBName().isEmpty() ? QStringLiteral("You must select %1").arg(AafKeyCaption) : QString();
    case cocValue: {
        if (Obj.GetValue().isEmpty())
            return QStringLiteral("Enter %1!").arg(AafValueCaption);
        QString why;
        return TCondition::ValidValue(Obj.GetValue(), why)
                   ? QString()
                   : QStringLiteral("Value for %1 is not valid: %2").arg(AafValueCaption, why);
    }
    case cocAnswer:
        return AafCond(Obj).Answer() ? QString() : QStringLiteral("You must select %1").arg(AafAnswerCaption);
    default:
        return QString();
    }
}

TAnswer *TAutoAnswerForm::AnswerByName(const QString &Name) const
{
    // A box without a selection gives an empty text, which becomes a null answer here. Callers
    // must also expect null for a name that is not in the list.
    return Name.isEmpty() ? nullptr : static_cast<TAnswer *>(FModel->GetAnswers()->GetByDBName(Name));
}

void TAutoAnswerForm::Load()
{
    FFilling = true;
    // The editor, the rows, the list and FShown are dropped before Init(), because the answers are
    // read again and old pointers must not survive it.
    rqgTypeCondition->HideEditor();
    rqgTypeCondition->Clear();
    FBinding->SetList(nullptr);
    FShown = nullptr;
    try {
        FModel->Init();
        FModel->GetConditions();
    } catch (const std::exception &e) {
        // A failed read is reported and the form is still filled, from whatever the model holds at
        // that point.
        ShowInfo(GetExceptionMessage(e));
    }
    cbCondUdataKey->clear();
    TUdataSubsetList *keys = FModel->UdataKeys();
    for (int i = 0; i < keys->Count(); ++i)
        cbCondUdataKey->addItem(keys->GetRQObject(i)->GetDisplayText());
    // Exactly one of the three tests is true: a choice that is neither always nor conditional
    // falls to the Never button.
    rbAnswerTypeAlways->setChecked(FModel->Choice() == acAlways);
    rbAnswerTypeCondition->setChecked(FModel->Choice() == acConditional);
    rbAnswerTypeNever->setChecked(FModel->Choice() != acAlways && FModel->Choice() != acConditional);
    rbIncludeFirst->setChecked(FModel->OriginalFirst());
    rbIncludeLast->setChecked(!FModel->OriginalFirst());
    chIncludeOrgText->setChecked(FModel->IncludeOriginal());
    rbIncludeFirst->setEnabled(FModel->IncludeOriginal());
    rbIncludeLast->setEnabled(FModel->IncludeOriginal());
    chUseDefaultAnswer->setChecked(FModel->UseCatchAll());
    edtPrefix->setText(FModel->LinePrefix());
    // FFilling is a plain flag and not a counter. RefillAnswerLists() sets and clears it for
    // itself, so nothing after that call could rely on its still being set.
    FFilling = false;
    RefillAnswerLists();
    FillGrid();
    // Must follow the refills, since ShowAnswerText() ends in UpdateApply() and could switch the
    // button on.
    btnApply->setEnabled(false);
}

void TAutoAnswerForm::FillGrid()
{
    // Binds the list again each time, because Load() and SaveChoicePage() empty the grid before
    // they come here.
    FBinding->SetList(FModel->GetConditions());
    FBinding->Fill(true);
    // Each reload widens the key and value columns to their captions and texts, never narrowing a
    // width the administrator gave.
    for (const int c : {int(cocKey), int(cocValue)})
        rqgTypeCondition->SetColWidth(
            c, std::max(rqgTypeCondition->ColWidth(c),
                        rqgTypeCondition->NeededColWidth(c, 0, rqgTypeCondition->RowCount() - 1)));
}

void TAutoAnswerForm::RefillAnswerLists()
{
    FFilling = true;
    TRQObjectList *answers = FModel->GetAnswers();
    // cbCondAnswer is the grid's cell editor, so a condition can be given a newly added answer
    // without a reload.
    for (QComboBox *cb : {cbAlwaysAnswerAnswer, cbDefaultAnswer, cbCondAnswer, cbShowAutoAnswer}) {
        cb->clear();
        for (int i = 0; i < answers->Count(); ++i)
            cb->addItem(answers->GetRQObject(i)->DBName());
    }
    // An empty box selects its first item as soon as one is added. Selecting again from the model
    // restores the real answer, or -1 for none, which SaveChoicePage() needs to notice a missing
    // answer.
    AafSelectAnswer(cbAlwaysAnswerAnswer, FModel->AlwaysAnswer());
    AafSelectAnswer(cbDefaultAnswer, FModel->CatchAllAnswer());
    // An answer already on show is kept. Otherwise the one used by the current choice is taken;
    // with Never there is none, and the memo stays empty and disabled.
    if (!FShown)
        FShown = FModel->Choice() == acAlways        ? FModel->AlwaysAnswer()
                 : FModel->Choice() == acConditional ? FModel->CatchAllAnswer()
                                                     : nullptr;
    FFilling = false;
    ShowAnswerText();
}

void TAutoAnswerForm::ShowAnswerText()
{
    FFilling = true;
    memAutoAnswer->clear();
    AafSelectAnswer(cbShowAutoAnswer, FShown);
    // The answer's name is not in the box, so the memo would show a text with no name beside it;
    // it is treated as nothing shown.
    if (FShown && cbShowAutoAnswer->currentIndex() < 0)
        FShown = nullptr;
    if (FShown)
        memAutoAnswer->setPlainText(FShown->Lines().join(QLatin1Char('\n')));
    // Read back from the memo and not taken from Lines(), so that MemoChanged() later compares two
    // texts in the editor's own form.
    FMemoText = memAutoAnswer->toPlainText();
    FFilling = false;
    // An answer not yet saved counts as modified from the start, even though the memo matches
    // FMemoText. Leaving it then brings up the save question.
    SetMemoModified(FShown && !FShown->IsSaved());
    // The list type is spelled out because the pointers have different types, from which the
    // compiler could not deduce a common one.
    for (QWidget *w : std::initializer_list<QWidget *>{pbnOpen, pbnSave, btnDelAutoAnswer, memAutoAnswer})
        w->setEnabled(FShown != nullptr);
    UpdateApply();
}

bool TAutoAnswerForm::PageUnsaved() const
{
    // The settings are shared by both pages, so a change to them makes either page unsaved.
    // Conditions count on the choice page alone, and the memo on the text page alone.
    if (FModel->SettingsChanged())
        return true;
    if (pgcAutoAnswer->currentWidget() == tsChoice)
        return FModel->ConditionsRead() && !FModel->GetConditions()->IsSaved();
    return FMemoModified;
}

void TAutoAnswerForm::UpdateApply()
{
    if (!FFilling)
        btnApply->setEnabled(PageUnsaved());
}

void TAutoAnswerForm::TypeClicked()
{
    FModel->SetChoice(rbAnswerTypeAlways->isChecked()      ? acAlways
                      : rbAnswerTypeCondition->isChecked() ? acConditional
                                                           : acNever);
    UpdateApply();
}

void TAutoAnswerForm::IncludeClicked()
{
    const bool on = chIncludeOrgText->isChecked();
    rbIncludeFirst->setEnabled(on);
    rbIncludeLast->setEnabled(on);
    FModel->SetIncludeOriginal(on);
    // When the original text is left out, its position is not written, and the model keeps the one
    // it has.
    if (on)
        FModel->SetOriginalFirst(rbIncludeFirst->isChecked());
    btnApply->setEnabled(true);
}

void TAutoAnswerForm::SetMemoModified(bool Modified)
{
    FMemoModified = Modified;
    QPalette p = memAutoAnswer->palette();
    // Blue marks unsaved text. The normal colour comes from the form's palette, since the memo's
    // own may already have been turned blue.
    p.setColor(QPalette::Text, Modified ? QColor(Qt::blue) : palette().color(QPalette::Text));
    memAutoAnswer->setPalette(p);
}

void TAutoAnswerForm::MemoChanged()
{
    if (FFilling)
        return;
    const QString text = memAutoAnswer->toPlainText();
    QString filtered = AafFilterMemoText(text);
    // Cutting follows filtering, so characters that are dropped anyway do not use up the 7500.
    if (filtered.size() > AafMemoMaxLength)
        filtered.truncate(AafMemoMaxLength);
    if (filtered != text) {
        Beep();
        QTextCursor cursor = memAutoAnswer->textCursor();
        // The new cursor position is the filtered length of the text before the cursor. With the
        // cursor at 5 and one forbidden character before it, the result is 4; min() below limits
        // it when the end of the text was cut.
        const int pos = int(AafFilterMemoText(text.left(cursor.position())).size());
        // setPlainText() emits textChanged again, and the flag stops this method from calling
        // itself. It also resets the cursor, which is why the position is set afterwards.
        FFilling = true;
        memAutoAnswer->setPlainText(filtered);
        FFilling = false;
        cursor = memAutoAnswer->textCursor();
        cursor.setPosition(std::min(pos, int(filtered.size())));
        memAutoAnswer->setTextCursor(cursor);
    }
    // Compared with the text last loaded or saved, so typing a change and then taking it back
    // clears the mark.
    SetMemoModified(memAutoAnswer->toPlainText() != FMemoText);
    UpdateApply();
}

bool TAutoAnswerForm::AskSave(bool Reload)
{
    // A cell still being edited has to reach the model before PageUnsaved() looks for changes.
    rqgTypeCondition->CommitEditor();
    FModel->SetLinePrefix(edtPrefix->text()); // a prefix still being typed counts
    if (!PageUnsaved())
        return true;
    switch (RunMessageBox(QMessageBox::Question, AafSaveQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                          QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return SavePage();
    case QMessageBox::No:
        // done() passes false because the form is closing and a reload would be wasted. When the
        // form stays open, the reload is what throws the changes away.
        if (Reload)
            Load();
        return true;
    default:
        return false;
    }
}

bool TAutoAnswerForm::SavePage()
{
    rqgTypeCondition->CommitEditor();
    FModel->SetLinePrefix(edtPrefix->text());
    const bool ok = pgcAutoAnswer->currentWidget() == tsChoice ? SaveChoicePage() : SaveEditPage();
    // After a failure the button stays on for another try; after a success it reflects what is
    // still unsaved.
    btnApply->setEnabled(!ok || PageUnsaved());
    return ok;
}

bool TAutoAnswerForm::SaveChoicePage()
{
    // Holds the caption of the option that lacks an answer. Always chosen with an empty box gives
    // "Enter Always automatic answer!".
    QString missing;
    if (rbAnswerTypeAlways->isChecked() && cbAlwaysAnswerAnswer->currentIndex() < 0)
        missing = rbAnswerTypeAlways->text();
    else if (rbAnswerTypeCondition->isChecked() && chUseDefaultAnswer->isChecked() && cbDefaultAnswer->currentIndex() < 0)
        missing = chUseDefaultAnswer->text();
    if (!missing.isEmpty()) {
        ShowInfo(QStringLiteral("Enter %1!").arg(missing));
        return false;
    }
    // Every condition row needs its key, a valid value and an answer.
    for (int r = TRQGridFrame::FixedRows(); r < rqgTypeCondition->RowCount(); ++r) {
        // The rows are checked whatever answer type is chosen, because SaveConditions() below runs
        // in each case. Deleted rows need not be complete.
        const TRQObject *obj = rqgTypeCondition->RQObjects(r);
        if (!obj || obj->IsDeleted())
            continue;
        // Going through the columns from the left reports a missing key before a missing value or
        // answer, in the order the cells can be filled in.
        for (int c = 0; c < FBinding->ColumnCount(); ++c)
            if (const QString msg = CellHint(*obj, c); !msg.isEmpty()) {
                ShowInfo(msg);
                rqgTypeCondition->GoToCell(c, r);
                return false;
            }
    }
    // The rows leave the grid while the saved conditions are rewritten (deleted ones are freed).
    rqgTypeCondition->HideEditor();
    rqgTypeCondition->Clear();
    bool ok = true;
    try {
        // If the conditions fail, the settings are not tried, and SettingsChanged() can still
        // report them as unsaved.
        FModel->SaveConditions();
        FModel->SaveSettings();
    } catch (const std::exception &e) {
        ok = false;
        // The grid was emptied above, so it is filled again before the message appears; the user
        // gets his rows back to correct.
        FillGrid();
        ShowInfo(AafSaveFailed.arg(GetExceptionMessage(e)));
        return false;
    }
    FillGrid();
    return ok;
}

bool TAutoAnswerForm::SaveEditPage()
{
    try {
        // The settings are saved even when no answer is shown.
        if (FModel->SettingsChanged())
            FModel->SaveSettings();
        if (FShown) {
            if (FMemoModified) {
                QString text = memAutoAnswer->toPlainText();
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                // Splitting an empty text would give one empty line, so an empty memo is turned
                // into an empty list. "a\nb" becomes the two lines "a" and "b".
                FShown->SetLines(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
            }
            if (!FShown->IsSaved())
                FShown->SaveToDB(false);
            // Reached only when nothing has thrown; after a failure the memo stays marked as
            // modified and can be saved again.
            FMemoText = memAutoAnswer->toPlainText();
            SetMemoModified(false);
        }
    } catch (const std::exception &e) {
        ShowInfo(AafSaveFailed.arg(GetExceptionMessage(e)));
        return false;
    }
    return true;
}

void TAutoAnswerForm::ShowAnswerChanged()
{
    // The box already shows the new name here, while FShown is still the old answer. SavePage()
    // below therefore stores the memo under the answer it belongs to.
    TAnswer *chosen = AnswerByName(cbShowAutoAnswer->currentText());
    if (chosen == FShown)
        return;
    if (FShown && FMemoModified) {
        const auto answer = RunMessageBox(QMessageBox::Question, AafSaveQuestion,
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SavePage())) {
            AafSelectAnswer(cbShowAutoAnswer, FShown);
            return;
        }
        if (answer == QMessageBox::No) {
            // The name is kept across Load(), as the chosen pointer belongs to the answers being
            // replaced. If the name no longer exists, nothing is chosen.
            const QString name = chosen ? chosen->DBName() : QString();
            Load(); // discards every change: the answers are read again
            chosen = AnswerByName(name);
        }
    }
    FShown = chosen;
    ShowAnswerText();
}

void TAutoAnswerForm::AddAnswerClicked()
{
    if (FShown && FMemoModified && !AskSave(true))
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Create automatic answer text"), QStringLiteral("Name :"),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    // Fetched after the question above, because answering No reloads the model.
    TRQObjectList *answers = FModel->GetAnswers();
    // Upper and lower case count as the same name: with "Holiday" present, "holiday" is refused.
    for (int i = 0; i < answers->Count(); ++i)
        if (answers->GetRQObject(i)->DBName().compare(name, Qt::CaseInsensitive) == 0) {
            ShowInfo(QStringLiteral("The name already exists."));
            return;
        }
    QString err;
    if (!TAnswer::ValidDBName(name, err)) {
        ShowInfo(err);
        return;
    }
    if (TAnswer *answer = FModel->AddAnswer(name)) {
        // Set before the refill, which keeps an answer already on show and so selects the new one
        // in the box.
        FShown = answer;
        RefillAnswerLists();
    }
}

void TAutoAnswerForm::DelAnswerClicked()
{
    if (!FShown)
        return;
    const QString name = FShown->DBName();
    if (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to delete %1?").arg(name),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        TAnswer *gone = FShown;
        // Cleared first, so that the form holds no pointer to the answer while it is being
        // deleted; a refusal puts it back and passes the error on to the message below.
        FShown = nullptr;
        try {
            FModel->DeleteAnswer(gone);
        } catch (...) {
            FShown = gone; // refused: still there
            throw;
        }
    } catch (const std::exception &e) {
        ShowInfo(QStringLiteral("The automatic answer \"%1\" could not be deleted because the following occurred:").arg(name) +
                 GetExceptionMessage(e));
        return;
    }
    // With FShown empty, the refill falls back to the answer of the current choice, if there is
    // one.
    RefillAnswerLists();
}

void TAutoAnswerForm::OpenFile()
{
    const int answer = ExecFileDialog(dlgOpen);
    if (answer != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty())
        return;
    QFile file(dlgOpen->selectedFiles().first());
    if (!file.open(QIODevice::ReadOnly)) {
        ShowInfo(file.errorString());
        return;
    }
    QString text = DecodeTextBytes(file.readAll());
    // The pairs must go first: replacing single carriage returns before them would turn each
    // "\r\n" into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One closing line feed is dropped, the counterpart of the one SaveFile() adds: "a\nb\n" is
    // shown as "a\nb".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // A file longer than the memo holds is refused whole, never cut.
    QString msg;
    // The filtered text is measured, so characters the memo would drop do not make a file too
    // long.
    if (!ValidateTextMsg(AafFilterMemoText(text), msg, 0, -1, TCharSet(), false, AafMemoMaxLength)) {
        ShowInfo(msg);
        return;
    }
    memAutoAnswer->setPlainText(text); // filtered as typing is
    // MemoChanged() has just compared the texts, and a file equal to the old text would count as
    // unchanged. An opened file is marked as modified regardless.
    SetMemoModified(true);
    btnApply->setEnabled(true);
}

void TAutoAnswerForm::SaveFile()
{
    dlgSave->selectFile(windowTitle() + QStringLiteral(".txt"));
    const int answer = ExecFileDialog(dlgSave);
    if (answer != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    QFile file(dlgSave->selectedFiles().first());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowInfo(file.errorString());
        return;
    }
    // Writes what the memo shows, including unsaved edits. The modified mark stays, since a copy
    // in a file does not save the answer.
    QString text = memAutoAnswer->toPlainText();
    // Ends the last line with a line feed; an empty memo gives an empty file.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    file.write(TextToCodePage(text, CodePageDefault));
}

void TAutoAnswerForm::PageChanged(int Index)
{
    if (FFilling || Index == FPage)
        return;
    // The question is about the page being left.
    const int target = Index;
    // The tab has already changed when the signal arrives, and PageUnsaved() and SavePage() go by
    // the current tab. Going from 0 to 1, the tab is set back to 0, the question asked, and 1
    // selected if the user goes on; otherwise it stays at 0. The flag keeps these switches from
    // coming back here.
    FFilling = true;
    pgcAutoAnswer->setCurrentIndex(FPage);
    FFilling = false;
    if (!AskSave(true))
        return;
    FFilling = true;
    pgcAutoAnswer->setCurrentIndex(target);
    FFilling = false;
    FPage = target;
    // Shows the answers as they are after a save or reload, and sets Apply for the page now in
    // front.
    RefillAnswerLists();
}

void TAutoAnswerForm::done(int Result)
{
    // After OK the page has been saved by the button's handler, so no question is put. Returning
    // without calling the base method keeps the form open when the user cancels or the save fails.
    if (Result != QDialog::Accepted && ModalResult() != QDialog::Accepted && !AskSave(false))
        return;
    TStandardForm::done(Result);
}

TFormData *TAutoAnswerForm::GetFormData()
{
    // The data object is created on the first call and refreshed on each later one.
    if (!FormData())
        NewFormData(new TAutoAnswerFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TAutoAnswerFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < rqgTypeCondition->ColCount(); ++c)
            my->ColWidths << rqgTypeCondition->ColWidth(c);
        my->Buttons = rqgTypeCondition->ButtonsMode();
    }
    return d;
}

void TAutoAnswerForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TAutoAnswerFormData *>(Data);
    if (!my)
        return;
    // Stops at the shorter of the two counts, so stored widths that do not match the grid's
    // columns do no harm.
    for (int c = 0; c < my->ColWidths.size() && c < rqgTypeCondition->ColCount(); ++c)
        rqgTypeCondition->SetColWidth(c, my->ColWidths.at(c));
    rqgTypeCondition->SetButtonsMode(my->Buttons);
}
