/*
 * Runs a modal dialog that has a flow list duplicate one flow, and returns the duplicate. Execute
 * chooses the mode: a given source fills the fields once, while without one each selection in the
 * template grid refills them through TemplateSelected. Every change of the name passes through
 * edtNameChange, which decides whether OK is enabled; OK runs CreateFlow, and its FResult is what
 * Execute returns once the modal loop ends. FSettingText is raised while code writes the fields,
 * so that only the user's own typing counts as touching the description. GetFormData and
 * SetFormData carry the check boxes and column widths from one use to the next.
 */
#include "copyflowform.h"

#include "flowimages.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/dialogflow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What is remembered between uses. Keep is a bit set: 1 parameters, 2 phrases, 4 jumps, 8
// strategies, so the default 0xF means all four. HasKeep tells a stored choice from that default.
// The time control box has no bit and starts ticked in each new form.
class TCopyFlowFormData : public TFormData
{
public:
    bool Hidden = false;
    int Keep = 0xF;
    bool HasKeep = false;
    QList<int> Widths;
};

// The light red of an empty name.
const QColor CopyFlowEmptyNameColour = QColor(0xFF, 0xD5, 0xD7); // 14145023 as BGR

const TCharSet &CopyFlowNameChars()
{
    // Inclusive code ranges, built once on the first call. Tab, line feed and carriage return
    // pass, the other codes below 32 do not, nor do 128 to 160, which hold the Latin-1 no-break
    // space (160).
    static const TCharSet chars({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return chars;
}

} // namespace

TCopyFlowForm::TCopyFlowForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CopyFlowForm"));
    setWindowTitle(QStringLiteral("Create new flow"));
    setMinimumSize(400, 391);

    auto *layout = new QGridLayout(pnlMain);
    auto *lblName = new QLabel(QStringLiteral("Name"), pnlMain);
    edtName = new QLineEdit(pnlMain);
    edtName->setObjectName(QStringLiteral("edtName"));
    // The limit also cuts text set by code: "Copy of " takes 8 of the 50 characters, which leaves
    // 42 for the name of the source.
    edtName->setMaxLength(50);
    edtName->setPlaceholderText(QStringLiteral("Enter flow name here"));
    lblName->setBuddy(edtName);
    auto *lblDescription = new QLabel(QStringLiteral("Description"), pnlMain);
    memDescription = new QPlainTextEdit(pnlMain);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setMaximumHeight(70);
    lblDescription->setBuddy(memDescription);
    chkHidden = new QCheckBox(QStringLiteral("Advanced/hidden"), pnlMain);
    chkHidden->setObjectName(QStringLiteral("chkHidden"));

    grpKeep = new QGroupBox(QStringLiteral("Keep (from source):"), pnlMain);
    grpKeep->setObjectName(QStringLiteral("grpKeep"));
    auto *keep = new QVBoxLayout(grpKeep);
    chkKeepParams = new QCheckBox(QStringLiteral("Parameter references"), grpKeep);
    chkKeepPhrases = new QCheckBox(QStringLiteral("Phrase references"), grpKeep);
    chkKeepJumps = new QCheckBox(QStringLiteral("Jumps to other flows"), grpKeep);
    chkKeepTimeControl = new QCheckBox(QStringLiteral("Time control"), grpKeep);
    chkKeepStrategies = new QCheckBox(QStringLiteral("Strategies"), grpKeep);
    const char *names[] = {"chkKeepParams", "chkKeepPhrases", "chkKeepJumps", "chkKeepTimeControl",
                           "chkKeepStrategies"};
    int i = 0;
    // The order here must match the names array, as i pairs the two lists by position.
    for (QCheckBox *b : {chkKeepParams, chkKeepPhrases, chkKeepJumps, chkKeepTimeControl, chkKeepStrategies}) {
        b->setObjectName(QString::fromLatin1(names[i++]));
        b->setChecked(true);
        keep->addWidget(b);
    }

    rqgTemplates = new TRQGridFrame(pnlMain);
    rqgTemplates->setObjectName(QStringLiteral("rqgTemplates"));
    rqgTemplates->SetButtonsMode(gbmNone);
    rqgTemplates->SetColCount(1);
    rqgTemplates->SetCaptions({QStringLiteral("Template")});
    rqgTemplates->SetReadOnly(true);
    rqgTemplates->SetRowSelect(true);
    rqgTemplates->SetElastic(0, 1);
    rqgTemplates->OnSelChanged = [this](TRQGridFrame *) { TemplateSelected(); };

    auto *lblObjects = new QLabel(QStringLiteral("Flow objects"), pnlMain);
    rqgFlowGrid = new TFlowIconGrid(pnlMain);
    rqgFlowGrid->setObjectName(QStringLiteral("rqgFlowGrid"));
    rqgFlowGrid->SetButtonsMode(gbmNone);
    rqgFlowGrid->SetColCount(4);
    rqgFlowGrid->SetCaptions(
        {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Description")});
    rqgFlowGrid->SetReadOnly(true);
    rqgFlowGrid->SetRowSelect(true);
    rqgFlowGrid->SetElastic(3, 1);
    // Only column 2, the type, has an icon. The row's object is the flow object that ShowObjects
    // attached to it; a row without one draws nothing here.
    rqgFlowGrid->DrawIcons = [this](QPainter &p, QRect &r, int col, int row, bool selected) {
        if (col != 2)
            return;
        if (auto *o = dynamic_cast<TFlowObject *>(rqgFlowGrid->RQObjects(row)))
            DrawFlowCellIcon(p, r, selected, rqgFlowGrid->isEnabled(), FlowTypeIconIndex(o->TypeId()),
                             FlowTypeImages());
    };
    // Must agree with DrawIcons on which cells have an icon: a width of 0 reserves no room for the
    // others, including types whose icon index is negative.
    rqgFlowGrid->IconsWidth = [this](int col, int row) {
        auto *o = dynamic_cast<TFlowObject *>(rqgFlowGrid->RQObjects(row));
        return col == 2 && o && FlowTypeIconIndex(o->TypeId()) >= 0 ? FlowCellIconWidth(FlowTypeImages()) : 0;
    };

    layout->addWidget(lblName, 0, 0);
    layout->addWidget(edtName, 0, 1, 1, 2);
    layout->addWidget(lblDescription, 1, 0, Qt::AlignTop);
    layout->addWidget(memDescription, 1, 1);
    layout->addWidget(grpKeep, 1, 2, 2, 1);
    layout->addWidget(chkHidden, 2, 1);
    layout->addWidget(rqgTemplates, 3, 0, 1, 3);
    layout->addWidget(lblObjects, 4, 0, 1, 3);
    layout->addWidget(rqgFlowGrid, 5, 0, 1, 3);
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(1, 1);

    connect(edtName, &QLineEdit::textChanged, this, &TCopyFlowForm::edtNameChange);
    connect(memDescription, &QPlainTextEdit::textChanged, this, [this] {
        if (!FSettingText)
            FDescriptionTouched = true;
    });
    // When no flow was made the modal result goes back to 0, so that the click on OK does not end
    // the dialog as accepted.
    SetClickHandler(btnOK, [this] {
        if (!CreateFlow())
            SetModalResult(0);
    });
}

// The grids are emptied while this class is still whole: their hooks capture this and call its
// methods, but as child widgets they would be destroyed only later, by the base class.
TCopyFlowForm::~TCopyFlowForm()
{
    rqgFlowGrid->Clear();
    rqgTemplates->Clear();
}

// Use a fresh form for each call: the group or the list hidden here is not shown again, and
// FDescriptionTouched and FProposedName are not reset.
TDialogFlow *TCopyFlowForm::Execute(TDialogFlowList *FlowList, TDialogFlow *Source)
{
    FList = FlowList;
    FSource = Source;
    FResult = nullptr;
    // The last use's settings first: a source's own hidden flag wins over them.
    FormCreate();
    FSettingText = true;
    if (Source) {
        rqgTemplates->hide();
        edtName->setText(QStringLiteral("Copy of %1").arg(Source->GuiName()));
        memDescription->setPlainText(Source->Description());
        // With everything selected, the first typed character replaces the copied description.
        memDescription->selectAll();
        chkHidden->setChecked(Source->IsHidden());
        ShowObjects(Source);
    } else {
        grpKeep->hide();
        rqgTemplates->BeginUpdate();
        for (int i = 0; i < FlowList->Count(); ++i) {
            TDialogFlow *flow = FlowList->GetItem(i);
            if (flow->FlowType() == dftTemplate)
                rqgTemplates->SetCells(0, rqgTemplates->AddRow(flow), flow->GuiName());
        }
        rqgTemplates->EndUpdate(true);
    }
    FSettingText = false;
    // Called directly because setText emits no signal when the text stays the same. With no
    // templates the name remains empty, and this call is what colours it and disables OK.
    edtNameChange();
    if (!Source)
        TemplateSelected();
    exec();
    return FResult;
}

TDialogFlow *TCopyFlowForm::ChosenTemplate() const
{
    return dynamic_cast<TDialogFlow *>(rqgTemplates->RQObject());
}

// Proposes a name only while the field is empty or still holds the last proposal. Choosing A gives
// "Copy of A" and then B gives "Copy of B", but a typed "My flow" stays. With a fixed source the
// method does nothing.
void TCopyFlowForm::TemplateSelected()
{
    TDialogFlow *tpl = ChosenTemplate();
    if (FSource || !tpl)
        return;
    FSettingText = true;
    const QString name = edtName->text();
    if (name.isEmpty() || name == FProposedName) {
        FProposedName = QStringLiteral("Copy of %1").arg(tpl->GuiName());
        edtName->setText(FProposedName);
    }
    // A description the user has cleared stays empty; any other text gives way to the template's.
    if (!(FDescriptionTouched && memDescription->toPlainText().isEmpty()))
        memDescription->setPlainText(tpl->Description());
    FSettingText = false;
    ShowObjects(tpl);
}

// Refills the object grid from the flow. A null flow, or one without an object list, leaves the
// grid empty. Each row keeps its flow object, which the icon hooks read back.
void TCopyFlowForm::ShowObjects(TDialogFlow *Flow)
{
    rqgFlowGrid->BeginUpdate();
    rqgFlowGrid->Clear();
    TFlowObjectList *objects = Flow ? Flow->GetObjects() : nullptr;
    for (int i = 0; objects && i < objects->Count(); ++i) {
        TFlowObject *o = objects->GetItem(i);
        const int row = rqgFlowGrid->AddRow(o);
        rqgFlowGrid->SetCells(0, row, QString::number(o->Id()));
        rqgFlowGrid->SetCells(1, row, o->GuiName());
        rqgFlowGrid->SetCells(2, row, o->GetShortTypeName());
        rqgFlowGrid->SetCells(3, row, o->Description());
    }
    rqgFlowGrid->EndUpdate(true);
    rqgFlowGrid->FitColumns(true, true);
}

void TCopyFlowForm::edtNameChange()
{
    // Filtering comes first because the tests below look at what is left: a name made only of
    // refused characters ends up empty and disables OK.
    FilterEditText(CopyFlowNameChars(), edtName, 0, 0, true, CodePageLatin1);
    QPalette pal = edtName->palette();
    // The normal colour comes from the form's palette, since the field's own may still hold the
    // red of an earlier empty name.
    pal.setColor(QPalette::Base, edtName->text().isEmpty() ? CopyFlowEmptyNameColour
                                                           : palette().color(QPalette::Base));
    edtName->setPalette(pal);
    btnOK->setEnabled(!edtName->text().isEmpty());
}

// Returns true only when the list has made the copy. Without a source or a chosen template it
// returns false with no message. After an error, Retry leaves the form open with its fields as
// they were, and Abort ends it as cancelled.
bool TCopyFlowForm::CreateFlow()
{
    TDialogFlow *source = FSource ? FSource : ChosenTemplate();
    if (!source)
        return false;
    try {
        FResult = FList->DuplFlowInDB(source, edtName->text(), memDescription->toPlainText(), chkHidden->isChecked(),
                                      chkKeepParams->isChecked(), chkKeepPhrases->isChecked(),
                                      chkKeepJumps->isChecked(), chkKeepTimeControl->isChecked(),
                                      chkKeepStrategies->isChecked());
        return true;
    } catch (const std::exception &e) {
        // An ERQException brings its text as a QString; the what() of other exceptions is read as
        // UTF-8.
        const auto *rq = dynamic_cast<const ERQException *>(&e);
        const QString text = rq ? rq->Message() : QString::fromUtf8(e.what());
        if (RunMessageBox(QMessageBox::Information, text, QMessageBox::Abort | QMessageBox::Retry,
                          QMessageBox::Retry) == QMessageBox::Retry) {
            edtName->setFocus();
            return false;
        }
        FResult = nullptr;
        TStandardForm::done(ModalResultCancel);
        return false;
    }
}

TFormData *TCopyFlowForm::GetFormData()
{
    // The data object is made before the base call, so that the base works on one that has room
    // for this form's fields too.
    if (!FormData())
        NewFormData(new TCopyFlowFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TCopyFlowFormData *>(d)) {
        my->Hidden = chkHidden->isChecked();
        // In template mode the group is hidden and the stored choice is left alone. isHidden is
        // used rather than isVisible, which would also be false once the dialog itself has closed.
        if (!grpKeep->isHidden()) {
            my->HasKeep = true;
            // With only parameters and jumps ticked this gives 1 | 4 = 5.
            my->Keep = (chkKeepParams->isChecked() ? 1 : 0) | (chkKeepPhrases->isChecked() ? 2 : 0) |
                       (chkKeepJumps->isChecked() ? 4 : 0) | (chkKeepStrategies->isChecked() ? 8 : 0);
        }
        // Only the first three widths are kept; column 3 is elastic and takes the space that
        // remains.
        my->Widths.clear();
        for (int c = 0; c < 3; ++c)
            my->Widths << rqgFlowGrid->ColWidth(c);
    }
    return d;
}

void TCopyFlowForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TCopyFlowFormData *>(Data);
    if (!my)
        return;
    FSettingText = true;
    chkHidden->setChecked(my->Hidden);
    FSettingText = false;
    // Without a stored choice the boxes stay ticked as the constructor left them. A Keep of 5
    // ticks parameters and jumps and clears phrases and strategies.
    if (my->HasKeep) {
        chkKeepParams->setChecked(my->Keep & 1);
        chkKeepPhrases->setChecked(my->Keep & 2);
        chkKeepJumps->setChecked(my->Keep & 4);
        chkKeepStrategies->setChecked(my->Keep & 8);
    }
    // The stored list may be shorter than three, and widths of 0 or less are skipped so that no
    // column disappears.
    for (int c = 0; c < std::min(3, int(my->Widths.size())); ++c)
        if (my->Widths.at(c) > 0)
            rqgFlowGrid->SetColWidth(c, my->Widths.at(c));
}
