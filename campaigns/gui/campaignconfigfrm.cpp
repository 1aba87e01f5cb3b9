/*
 * Lets the user edit a campaign import configuration while seeing what it makes of a real input
 * file. Prepare takes the configuration and the file by reference and must run first; from then on
 * each control writes straight into that configuration and calls Preview, which checks it against
 * the file's first lines, rebuilds the record grid and decides whether OK is enabled.
 * ShowInputFile draws the raw file beside it, and a timer repeats both when the source file
 * becomes newer. FUpdating silences the control handlers while code sets the controls. The mapping
 * grid's rows hold pointers to the configuration's own mappings, so a row and its mapping have to
 * be added and removed together.
 */
#include "campaigns/gui/campaignconfigfrm.h"

#include "campaigns/campaignimport.h"
#include "campaigns/importfiles.h"
#include "model/task.h"
#include "model/udata.h"
#include "model/valueset.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// What a table cell takes around its text.
constexpr int CellPadding = 12;

// Dynamic property that records the error state. IsErrorColoured reads this and not the palette,
// so the colour and the flag must be set together, as SetErrorColour does.
const char *const ErrorColourProperty = "errorColoured";

// Turns the error look of a control on or off. Both Base and Button are set because edits draw
// with the first while combo boxes and similar controls may draw with the second; switching off
// copies the two colours from the parent's current palette.
void SetErrorColour(QWidget *Control, bool On)
{
    Control->setProperty(ErrorColourProperty, On);
    QPalette p = Control->palette();
    const QPalette base = Control->parentWidget() ? Control->parentWidget()->palette() : QPalette();
    p.setColor(QPalette::Base, On ? TCampaignConfigForm::ErrorColour() : base.color(QPalette::Base));
    p.setColor(QPalette::Button, On ? TCampaignConfigForm::ErrorColour() : base.color(QPalette::Button));
    Control->setPalette(p);
    Control->setAutoFillBackground(On);
}

// Each arg() call fills the lowest-numbered marker still left, at every place it occurs, so the
// callers must pass the key's name, then the column, then the fallback value.
const QString PreviewHint = QStringLiteral(
    "%0: you have associated this key with the file column %1.\r\nIf a valid value for %0 cannot be found at "
    "column %1 in the input file,\r\nthe globally configured %0 (%2) will be used");
// Filled in the same order as the text above, with the expected date format last.
const QString StartHint = QStringLiteral(
    "%0: you have associated this key with the file column %1.\r\nIf a valid value for %0 cannot be found at "
    "column %1 in the input file,\r\nthe value chosen in the import form at the time of import will be "
    "used\r\nThe value must be on the format %2 to be accepted");

} // namespace

// Builds the controls and connects them before there is a configuration. That is why the handlers
// test FConfig: a signal that comes before Prepare must do nothing.
TCampaignConfigForm::TCampaignConfigForm(QWidget *Owner)
    : TStandardForm(Owner), FPreview(std::make_unique<TCampaignImportRecordList>())
{
    setObjectName(QStringLiteral("CampaignConfigForm"));
    auto *main = new QHBoxLayout(pnlMain);
    auto *left = new QVBoxLayout;
    main->addLayout(left);

    auto *skip = new QHBoxLayout;
    auto *lblSkip = new QLabel(QStringLiteral("Skip initial rows"), pnlMain);
    lblSkip->setObjectName(QStringLiteral("lblSkipInitialRows"));
    sedSkipRows = new TSpinEdit(pnlMain);
    sedSkipRows->setObjectName(QStringLiteral("sedSkipRows"));
    sedSkipRows->SetMinValue(0);
    sedSkipRows->SetMaxValue(32767);
    skip->addWidget(lblSkip);
    skip->addSpacing(8);
    skip->addWidget(sedSkipRows);
    skip->addStretch();
    left->addLayout(skip);

    gbColumnDelimiter = new QGroupBox(QStringLiteral("Column delimiter"), pnlMain);
    gbColumnDelimiter->setObjectName(QStringLiteral("gbColumnDelimiter"));
    auto *delims = new QGridLayout(gbColumnDelimiter);
    rbTab = new QRadioButton(QStringLiteral("Tab"), gbColumnDelimiter);
    rbSpace = new QRadioButton(QStringLiteral("Space"), gbColumnDelimiter);
    rbSemiColon = new QRadioButton(QStringLiteral("Semi-colon"), gbColumnDelimiter);
    rbComma = new QRadioButton(QStringLiteral("Comma"), gbColumnDelimiter);
    rbOther = new QRadioButton(QStringLiteral("Other:"), gbColumnDelimiter);
    edtDelimiter = new QLineEdit(gbColumnDelimiter);
    edtDelimiter->setObjectName(QStringLiteral("edtDelimiter"));
    // The delimiter is a single QChar, so one character is all the field may hold.
    edtDelimiter->setMaxLength(1);
    edtDelimiter->setFixedWidth(32);
    rbTab->setObjectName(QStringLiteral("rbTab"));
    rbSpace->setObjectName(QStringLiteral("rbSpace"));
    rbSemiColon->setObjectName(QStringLiteral("rbSemiColon"));
    rbComma->setObjectName(QStringLiteral("rbComma"));
    rbOther->setObjectName(QStringLiteral("rbOther"));
    delims->addWidget(rbTab, 0, 0);
    delims->addWidget(rbSpace, 0, 1);
    delims->addWidget(rbSemiColon, 1, 0);
    delims->addWidget(rbComma, 1, 1);
    auto *other = new QHBoxLayout;
    other->addWidget(rbOther);
    other->addWidget(edtDelimiter);
    other->addStretch();
    delims->addLayout(other, 2, 0, 1, 2);
    left->addWidget(gbColumnDelimiter);

    auto *lblMapping = new QLabel(QStringLiteral("Column mapping"), pnlMain);
    lblMapping->setObjectName(QStringLiteral("lblColumnMapping"));
    left->addWidget(lblMapping);
    cggMappings = new TRQGridFrame(pnlMain);
    cggMappings->setObjectName(QStringLiteral("cggMappings"));
    cggMappings->SetColCount(2);
    cggMappings->SetCaptions({QStringLiteral("Key name"), QStringLiteral("Column")});
    cggMappings->SetElastic(0, 1);
    cbKey = new QComboBox(cggMappings);
    cbKey->setObjectName(QStringLiteral("cbKey"));
    cbKey->hide();
    sedColumnIndex = new TSpinEdit(cggMappings);
    sedColumnIndex->setObjectName(QStringLiteral("sedColumnIndex"));
    // File columns are counted from 1 here, and SetRowColumn turns away 0 and less.
    sedColumnIndex->SetMinValue(1);
    sedColumnIndex->SetMaxValue(32767);
    sedColumnIndex->hide();
    // The two hidden controls serve as the cell editors of the grid: the key list for column 0,
    // the number for column 1.
    cggMappings->SetControl(0, cbKey);
    cggMappings->SetControl(1, sedColumnIndex);
    left->addWidget(cggMappings, 1);
    auto *mapButtons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add"), pnlMain);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(QStringLiteral("Delete"), pnlMain);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    mapButtons->addWidget(btnAdd);
    mapButtons->addWidget(btnDel);
    mapButtons->addStretch();
    left->addLayout(mapButtons);

    auto *lblInitial = new QLabel(QStringLiteral("Default values for campaign records"), pnlMain);
    lblInitial->setObjectName(QStringLiteral("lblInitialValues"));
    left->addWidget(lblInitial);
    auto *defaults = new QGridLayout;
    lblPriority = new QLabel(QStringLiteral("Priority"), pnlMain);
    lblPriority->setObjectName(QStringLiteral("lblPriority"));
    sedPrio = new TSpinEdit(pnlMain);
    sedPrio->setObjectName(QStringLiteral("sedPrio"));
    sedPrio->SetMinValue(1);
    sedPrio->SetMaxValue(9);
    lblRecordStatus = new QLabel(QStringLiteral("Status"), pnlMain);
    lblRecordStatus->setObjectName(QStringLiteral("lblRecordStatus"));
    cbRecordStatus = new QComboBox(pnlMain);
    cbRecordStatus->setObjectName(QStringLiteral("cbRecordStatus"));
    lblTaskType = new QLabel(QStringLiteral("Task type"), pnlMain);
    lblTaskType->setObjectName(QStringLiteral("lblTaskType"));
    cbTaskType = new QComboBox(pnlMain);
    cbTaskType->setObjectName(QStringLiteral("cbTaskType"));
    defaults->addWidget(lblPriority, 0, 0);
    defaults->addWidget(sedPrio, 0, 1);
    defaults->addWidget(lblRecordStatus, 1, 0);
    defaults->addWidget(cbRecordStatus, 1, 1);
    defaults->addWidget(lblTaskType, 2, 0);
    defaults->addWidget(cbTaskType, 2, 1);
    left->addLayout(defaults);

    auto *right = new QSplitter(Qt::Vertical, pnlMain);
    auto *inputBox = new QWidget(right);
    auto *inputLayout = new QVBoxLayout(inputBox);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    auto *lblInput = new QLabel(QStringLiteral("Input file"), inputBox);
    lblInput->setObjectName(QStringLiteral("lblInputFile"));
    sgInputFile = new QTableWidget(inputBox);
    sgInputFile->setObjectName(QStringLiteral("sgInputFile"));
    inputLayout->addWidget(lblInput);
    inputLayout->addWidget(sgInputFile);
    auto *previewBox = new QWidget(right);
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    auto *lblPreview = new QLabel(QStringLiteral("Preview of campaign records"), previewBox);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    sgPreview = new QTableWidget(previewBox);
    sgPreview->setObjectName(QStringLiteral("sgPreview"));
    previewLayout->addWidget(lblPreview);
    previewLayout->addWidget(sgPreview);
    auto *problem = new QHBoxLayout;
    imgInfo = new QLabel(previewBox);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    imgInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(24, 24));
    lblConfigurationProblem = new QLabel(previewBox);
    lblConfigurationProblem->setObjectName(QStringLiteral("lblConfigurationProblem"));
    lblConfigurationProblem->setWordWrap(true);
    problem->addWidget(imgInfo, 0, Qt::AlignVCenter);
    problem->addWidget(lblConfigurationProblem, 1, Qt::AlignVCenter);
    previewLayout->addLayout(problem);
    // Both tables hide their own headers and use row 0 as the header row, so record or line i
    // stands in row i + 1.
    for (QTableWidget *g : {sgInputFile, sgPreview}) {
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setWordWrap(false);
        g->verticalHeader()->hide();
        g->horizontalHeader()->hide();
    }
    main->addWidget(right, 1);
    resize(900, 520);

    // Only set up here. ShowConfig starts it, and Preview stops and restarts it around its work.
    tmrCheckFileTimeStamp = new QTimer(this);
    tmrCheckFileTimeStamp->setInterval(300);
    connect(tmrCheckFileTimeStamp, &QTimer::timeout, this, &TCampaignConfigForm::CheckFileTimeStamp);

    // clicked comes from the user only, not from setChecked, so code may switch the radio buttons
    // without running DelimiterClicked.
    for (QRadioButton *rb : {rbTab, rbSpace, rbSemiColon, rbComma, rbOther})
        connect(rb, &QRadioButton::clicked, this, &TCampaignConfigForm::DelimiterClicked);
    // textChanged also fires when code sets the text, which is why the code that does so blocks
    // the edit's signals.
    connect(edtDelimiter, &QLineEdit::textChanged, this, &TCampaignConfigForm::DelimiterEdited);
    // This handler and the three below follow one pattern: ignore changes made by Prepare, store
    // the value in the configuration, then check and preview again.
    connect(sedSkipRows, &TSpinEdit::OnChange, this, [this] {
        if (FUpdating || !FConfig)
            return;
        FConfig->SetSkipRows(sedSkipRows->Value());
        Preview();
    });
    connect(sedPrio, &TSpinEdit::OnChange, this, [this] {
        if (FUpdating || !FConfig)
            return;
        FConfig->SetDefaultPrio(sedPrio->Value());
        Preview();
    });
    connect(cbRecordStatus, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating || !FConfig)
            return;
        FConfig->SetDefaultStatus(cbRecordStatus->currentData().toString());
        Preview();
    });
    connect(cbTaskType, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating || !FConfig)
            return;
        FConfig->SetDefaultErrand(cbTaskType->currentData().toString());
        Preview();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TCampaignConfigForm::AddMapping);
    connect(btnDel, &QPushButton::clicked, this, &TCampaignConfigForm::DeleteMapping);
    cggMappings->OnSelChanged = [this](TRQGridFrame *) { UpdateButtons(); };
    cggMappings->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        if (ACol != 0 || !FConfig)
            return;
        // The keys not mapped yet, and this row's own.
        const auto *mapping = dynamic_cast<const TKeyIndex *>(cggMappings->RQObjects(ARow));
        // The list is built anew for each edit, since the free keys change with every mapping
        // added, deleted or given another key. This is what keeps a key from being chosen for two
        // rows.
        cbKey->clear();
        for (int i = 0; i < FConfig->ImportKeys().Count(); ++i) {
            const TUdata *key = FConfig->ImportKeys().GetItem(i);
            if ((mapping && key->DBName() == mapping->DBName()) || MappingRow(key->DBName()) < 0)
                cbKey->addItem(key->DisplayText(), key->DBName());
        }
        // Sorting moves the items, so the row's own key is looked up by its data afterwards and
        // not by an index remembered from the loop.
        cbKey->model()->sort(0);
        if (mapping)
            cbKey->setCurrentIndex(cbKey->findData(mapping->DBName()));
    });
    cggMappings->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal) {
        // Leaving the key cell without Escape accepts the mapping Add made, and it is no longer a
        // candidate for DropEscapedMapping. This has to happen before SetRowKey starts a new
        // preview.
        if (ACol == 0 && cggMappings->RQObjects(ARow) == FAddedMapping && !FAddEscaped)
            FAddedMapping = nullptr;
        if (ACol == 0) {
            // The grid hands over the shown text, while the mapping needs the key's DBName kept as
            // item data. A text that is not in the list changes nothing.
            const int i = cbKey->findText(NewVal);
            if (i >= 0)
                SetRowKey(ARow, cbKey->itemData(i).toString());
        } else if (ACol == 1) {
            // toInt gives 0 for a text that is not a number, and SetRowColumn ignores 0.
            SetRowColumn(ARow, NewVal.toInt());
        }
    };
    // The key Add offered, taken as it is: the new mapping is chosen.
    cggMappings->OnEditUnchanged = [this](TRQGridFrame *, int ACol, int ARow, const QString &) {
        if (ACol == 0 && cggMappings->RQObjects(ARow) == FAddedMapping && !FAddEscaped)
            FAddedMapping = nullptr;
    };
    // The filter sees the key press before the combo box does, so Escape can be noted before the
    // edit ends.
    cbKey->installEventFilter(this);
    // A mapping with a line error shows its row as invalid. Preview invalidates the rows after
    // each check so that this is asked again; the blank row has no mapping and keeps its state.
    cggMappings->OnValueCheck = [this](TRQGridFrame *, int, int ARow, TValueState &State) {
        if (const auto *m = dynamic_cast<const TKeyIndex *>(cggMappings->RQObjects(ARow)); m && m->LineError() != 0)
            State = vsInvalid;
    };
    SetClickHandler(btnOK, [this] { Save(); });
}

// The grid is a child widget and is destroyed only after this body and the members, so its rows
// let go of the mapping pointers here.
TCampaignConfigForm::~TCampaignConfigForm()
{
    cggMappings->Clear();
}

bool TCampaignConfigForm::IsErrorColoured(const QWidget *Control)
{
    return Control->property(ErrorColourProperty).toBool();
}

// Loads the form without showing it. Only the addresses are kept, so both objects must live as
// long as the form works with them. The mapping grid is filled before the first Preview, which
// goes over its rows.
void TCampaignConfigForm::Prepare(TCampaignImportConfig &Config, TInputFileHandler &InputFile)
{
    FConfig = &Config;
    FInputFile = &InputFile;
    FChanged = false;
    FAddedMapping = nullptr;
    FAddEscaped = false;
    setWindowTitle(QStringLiteral("Quor Admin campaign file format configuration: ") + Config.DisplayText() +
                   QStringLiteral(" ") + InputFile.DisplayText());
    FUpdating = true;
    // A negative count is shown as 0; with FUpdating set, the shown value is not written back.
    sedSkipRows->SetValue(std::max(0, Config.SkipRows()));
    sedPrio->SetValue(Config.DefaultPrio());
    FUpdating = false;
    // Called with FUpdating off, but it sets the flag itself and puts back the value it found.
    SetDelimiterControls(Config.Delimiter());
    FUpdating = true;
    cbRecordStatus->clear();
    if (const TValueSet *statuses = Config.StatusValues())
        for (int i = 0; i < statuses->Count(); ++i)
            cbRecordStatus->addItem(statuses->GetItem(i)->DisplayText(), statuses->GetItem(i)->DBName());
    // findData gives -1 for a status that is not in the list; the 0 then shows the first one. On
    // an empty list the combo box stays without a choice.
    cbRecordStatus->setCurrentIndex(std::max(0, cbRecordStatus->findData(Config.DefaultStatus())));
    cbTaskType->clear();
    for (int i = 0; i < Config.Errands().Count(); ++i)
        cbTaskType->addItem(Config.Errands().GetItem(i)->DisplayText(), Config.Errands().GetItem(i)->DBName());
    cbTaskType->setCurrentIndex(std::max(0, cbTaskType->findData(Config.DefaultErrand())));
    FUpdating = false;
    // The change handler was silenced above, so the task type shown is stored here. A stored
    // errand that is not in the list is thereby replaced by the first one; an empty list leaves it
    // alone.
    if (cbTaskType->count() > 0)
        Config.SetDefaultErrand(cbTaskType->currentData().toString());
    FillMappingGrid();
    Preview();
    ShowInputFile();
}

// Runs the form modally. The file is polled only while exec runs, and the last stop is needed
// because Preview may have started the timer again.
int TCampaignConfigForm::ShowConfig(TCampaignImportConfig &Config, TInputFileHandler &InputFile)
{
    Prepare(Config, InputFile);
    tmrCheckFileTimeStamp->start();
    const int result = exec();
    tmrCheckFileTimeStamp->stop();
    return result;
}

// Prepare has filled the grids already; they are filled again at each show, so that the form opens
// on the file's present lines.
void TCampaignConfigForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (FConfig) {
        Preview();
        ShowInputFile();
    }
}

void TCampaignConfigForm::FillMappingGrid()
{
    cggMappings->Clear();
    // The blank row carries no mapping object. Code that goes over the rows must expect null
    // there, and SetRowKey turns the row into a mapping once it gets a key.
    cggMappings->SetBlankRow(true);
    for (int i = 0; i < FConfig->Mappings().Count(); ++i) {
        TKeyIndex *m = FConfig->Mappings().GetItem(i);
        cggMappings->AddRow(m, QStringList{m->DisplayText(), QString::number(m->Column())});
    }
    UpdateButtons();
}

// Finds the grid row that maps a key, or -1 when none does. Row 0 holds the captions, so the
// search starts at 1, and rows without an object are passed over.
int TCampaignConfigForm::MappingRow(const QString &Key) const
{
    for (int r = 1; r < cggMappings->RowCount(); ++r)
        if (const TRQObject *o = cggMappings->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Takes the keys in the order of ImportKeys and returns the first without a grid row, or an empty
// string when all are mapped.
QString TCampaignConfigForm::FirstFreeKey() const
{
    for (int i = 0; i < FConfig->ImportKeys().Count(); ++i)
        if (MappingRow(FConfig->ImportKeys().GetItem(i)->DBName()) < 0)
            return FConfig->ImportKeys().GetItem(i)->DBName();
    return QString();
}

// The mapping of the outgoing address must stay, and the blank row has nothing to delete.
// DeleteMapping asks this again itself, so the rule does not hang on the button's state.
bool TCampaignConfigForm::CanDeleteRow(int Row) const
{
    const TRQObject *o = cggMappings->RQObjects(Row);
    return o && !o->IsDeleted() && o->DBName() != ImportKey::OutgoingAddress;
}

void TCampaignConfigForm::UpdateButtons()
{
    if (!FConfig)
        return;
    // Each key is mapped at most once, so with 8 keys Add is on up to 7 mappings and off at 8.
    btnAdd->setEnabled(FConfig->Mappings().Count() < FConfig->ImportKeys().Count());
    btnDel->setEnabled(CanDeleteRow(cggMappings->Row()));
}

void TCampaignConfigForm::AddMapping()
{
    if (!FConfig || FConfig->Mappings().Count() >= FConfig->ImportKeys().Count())
        return;
    const TUdata *key = FConfig->ImportKeys().FindKey(FirstFreeKey());
    if (!key)
        return;
    // The new mapping gets the column after MaxDataColumn(): with 4 there it starts at column 5.
    TKeyIndex *m = FConfig->Mappings().AddMapping(*key, FConfig->Mappings().MaxDataColumn() + 1);
    // Remembered until its key is accepted, so that Escape in the key cell can take back the whole
    // mapping and not only the edit.
    FAddedMapping = m;
    FAddEscaped = false;
    const int row = cggMappings->AddRow(m, QStringList{m->DisplayText(), QString::number(m->Column())}, true);
    cggMappings->GoToCell(0, row);
    Preview();
    // The new mapping's key is the one to choose next.
    cggMappings->Edit(0, row);
}

// Watches the key list only to notice Escape; the event is passed on, as the grid still has to end
// the edit itself.
bool TCampaignConfigForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Escape in the key cell of the mapping Add made: the mapping goes once the grid has ended the edit.
    if (Watched == cbKey && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape && FAddedMapping &&
        cggMappings->RQObjects(cggMappings->Row()) == FAddedMapping) {
        // Set before the grid handles the key. The edit callbacks that follow then leave
        // FAddedMapping in place for DropEscapedMapping to find.
        FAddEscaped = true;
        // Queued, because deleting the row at once would pull it away from under the editor that
        // is still handling this key press.
        QMetaObject::invokeMethod(this, [this] { DropEscapedMapping(); }, Qt::QueuedConnection);
    }
    return TStandardForm::eventFilter(Watched, Event);
}

// Runs from the event queue, so the state is tested again: the mapping may have been deleted in
// between, or a second Escape may have queued a second call.
void TCampaignConfigForm::DropEscapedMapping()
{
    if (!FAddedMapping || !FAddEscaped)
        return;
    FAddEscaped = false;
    // Cleared before the deletion, so the member does not keep pointing to a mapping that has left
    // the list.
    TKeyIndex *m = std::exchange(FAddedMapping, nullptr);
    for (int row = 1; row < cggMappings->RowCount(); ++row)
        if (cggMappings->RQObjects(row) == m) {
            // The row goes before its mapping, so the grid is not left showing one the list has
            // already given up.
            cggMappings->DelRow(row);
            FConfig->Mappings().Delete(m);
            break;
        }
    UpdateButtons();
    Preview();
}

void TCampaignConfigForm::DeleteMapping()
{
    const int row = cggMappings->Row();
    if (!CanDeleteRow(row))
        return;
    TRQObject *m = cggMappings->RQObjects(row);
    // A queued DropEscapedMapping compares against this pointer, so it must be forgotten when its
    // mapping is deleted another way.
    if (m == FAddedMapping)
        FAddedMapping = nullptr;
    cggMappings->DelRow(row);
    FConfig->Mappings().Delete(m);
    Preview();
}

// Gives a row another key, or makes a mapping of the blank row. Uniqueness is not tested here: the
// editor offers free keys only, and any other caller has to pass a key that no other row maps.
void TCampaignConfigForm::SetRowKey(int Row, const QString &Key)
{
    // A key given from outside the row's editor: the editor open on the row ends without its value.
    if (cggMappings->Row() == Row)
        cggMappings->HideEditor();
    // Null for the blank row, which is what separates a new mapping from a changed one below.
    auto *m = dynamic_cast<TKeyIndex *>(cggMappings->RQObjects(Row));
    const TUdata *key = FConfig->ImportKeys().FindKey(Key);
    // An unknown key leaves the row's mapping as it was.
    if (!key)
        return;
    if (!m) {
        // The blank row: a new mapping of the key.
        m = FConfig->Mappings().AddMapping(*key, FConfig->Mappings().MaxDataColumn() + 1);
        cggMappings->SetRQObjects(Row, m);
    } else {
        // Only the key changes; the mapping keeps its file column.
        m->SetDBName(key->DBName());
        m->SetGuiName(key->DisplayText());
    }
    cggMappings->SetRowCells(Row, QStringList{m->DisplayText(), QString::number(m->Column())});
    Preview();
}

// Gives a row's mapping another file column, counted from 1. A row without a mapping or a column
// below 1 is left unchanged, though an editor open on the row is closed in either case.
void TCampaignConfigForm::SetRowColumn(int Row, int Column)
{
    if (cggMappings->Row() == Row)
        cggMappings->HideEditor();
    auto *m = dynamic_cast<TKeyIndex *>(cggMappings->RQObjects(Row));
    if (!m || Column <= 0)
        return;
    m->SetColumn(Column);
    cggMappings->SetCells(1, Row, QString::number(Column));
    Preview();
}

// --- The delimiter ---

void TCampaignConfigForm::SetDelimiterControls(QChar Delimiter)
{
    // No delimiter stored means tab. The value is written back further down, so the configuration
    // then holds the tab as well.
    if (Delimiter.isNull())
        Delimiter = u'\t';
    // The old value is put back at the end, not plain false, so a caller that has already set the
    // flag keeps its protection.
    const bool was = FUpdating;
    FUpdating = true;
    const QSignalBlocker block(edtDelimiter);
    if (Delimiter == u'\t')
        rbTab->setChecked(true);
    else if (Delimiter == u' ')
        rbSpace->setChecked(true);
    else if (Delimiter == u',')
        rbComma->setChecked(true);
    else if (Delimiter == u';')
        rbSemiColon->setChecked(true);
    else {
        // Any character without a radio button of its own, such as a vertical bar, selects Other
        // and is shown in the edit.
        rbOther->setChecked(true);
        edtDelimiter->setText(QString(Delimiter));
    }
    FConfig->SetDelimiter(Delimiter);
    SetErrorColour(edtDelimiter, rbOther->isChecked() && edtDelimiter->text().isEmpty());
    FUpdating = was;
}

// The delimiter the controls stand for. Null means Other is chosen with nothing typed;
// ShowInputFile then splits at tabs.
QChar TCampaignConfigForm::RadioDelimiter() const
{
    if (rbTab->isChecked())
        return u'\t';
    if (rbSpace->isChecked())
        return u' ';
    if (rbSemiColon->isChecked())
        return u';';
    if (rbComma->isChecked())
        return u',';
    return edtDelimiter->text().isEmpty() ? QChar() : edtDelimiter->text().at(0);
}

void TCampaignConfigForm::DelimiterClicked()
{
    if (FUpdating || !FConfig)
        return;
    // With Other the delimiter is whatever the edit holds, possibly nothing, so the same path is
    // taken as for typing.
    if (rbOther->isChecked()) {
        DelimiterEdited();
        return;
    }
    {
        // Without the blocker, clearing the text would run DelimiterEdited and so build both grids
        // an extra time, before the new delimiter is stored.
        const QSignalBlocker block(edtDelimiter);
        edtDelimiter->clear();
    }
    FConfig->SetDelimiter(RadioDelimiter());
    SetErrorColour(edtDelimiter, false);
    Preview();
    ShowInputFile();
}

void TCampaignConfigForm::DelimiterEdited()
{
    if (FUpdating || !FConfig)
        return;
    const QString text = edtDelimiter->text();
    if (!text.isEmpty()) {
        // Typing a character chooses Other by itself. setChecked does not emit clicked, so this
        // does not come back through DelimiterClicked.
        rbOther->setChecked(true);
        FConfig->SetDelimiter(text.at(0));
    } else if (rbOther->isChecked()) {
        // Other with an empty edit stores a null delimiter, and the edit is coloured as an error
        // until a character is typed. With another button chosen, an empty edit leaves the
        // delimiter alone.
        FConfig->SetDelimiter(QChar());
    }
    SetErrorColour(edtDelimiter, rbOther->isChecked() && text.isEmpty());
    Preview();
    ShowInputFile();
}

// --- The grids ---

void TCampaignConfigForm::ApplyMarks(QTableWidget *Grid, const TGridMarks &Marks)
{
    for (int r = 0; r < Grid->rowCount(); ++r)
        for (int c = 0; c < Grid->columnCount(); ++c) {
            QTableWidgetItem *item = Grid->item(r, c);
            // A cell nobody filled has no item and could not carry a background, so an empty one
            // is made.
            if (!item) {
                item = new QTableWidgetItem;
                Grid->setItem(r, c, item);
            }
            // Error marks win over the header colour. The last case resets the background, so a
            // mark from an earlier call does not stay on a kept item.
            if (Marks.Marked(c, r))
                item->setBackground(ErrorColour());
            else if (r == 0)
                item->setBackground(palette().color(QPalette::Button));
            else
                item->setBackground(QBrush());
        }
}

// The centre of the form: checks the configuration against the file's first lines and shows the
// outcome everywhere. Every change of the configuration has to end here, since FCode, which Save
// relies on, is set nowhere else in this code.
void TCampaignConfigForm::Preview()
{
    if (!FConfig || !FInputFile)
        return;
    // The file poll rests while the grid is rebuilt, and the old state is kept so that the end
    // knows whether to resume it.
    const bool timerOn = tmrCheckFileTimeStamp->isActive();
    tmrCheckFileTimeStamp->stop();
    QString names;
    // Fills the record list and returns 0 when the configuration can be used; names is put into
    // the message for code 1.
    FCode = FConfig->Check(FInputFile, TCampaignImportConfig::PreviewLineLimit, *FPreview, names);
    // The code picks the control at fault: 2 the delimiter, 5 the task type, 3 the skipped rows.
    // Code 6 points to the skipped rows only if some are skipped, as otherwise that number cannot
    // be the cause.
    SetErrorColour(edtDelimiter, FCode == 2 || (rbOther->isChecked() && edtDelimiter->text().isEmpty()));
    SetErrorColour(cbTaskType, FCode == 5);
    SetErrorColour(sedSkipRows, FCode == 3 || (FCode == 6 && FConfig->SkipRows() > 0));

    // Header widths are kept by header text.
    for (int c = 0; c < sgPreview->columnCount(); ++c)
        if (QTableWidgetItem *h = sgPreview->item(0, c))
            FHeaderWidths[h->text()] = sgPreview->columnWidth(c);
    const TKeyIndexList &maps = FConfig->Mappings();
    // This drops the header items too, so the widths the user set had to be read before it.
    sgPreview->clear();
    sgPreview->setColumnCount(std::max(1, maps.Count()));
    // One header row and one per record, but at least two: 3 records give 4 rows, none gives 2,
    // leaving an empty row to mark as an error.
    sgPreview->setRowCount(std::max(2, FPreview->Count() + 1));
    FPreviewMarks.Clear();
    const QFontMetrics fm(sgPreview->font());
    for (int c = 0; c < maps.Count(); ++c) {
        const QString header = QString::asprintf("%s (%d)", qPrintable(maps.GetItem(c)->DisplayText()),
                                                 maps.GetItem(c)->Column());
        sgPreview->setItem(0, c, new QTableWidgetItem(header));
        // A width kept for the same header is used as it is. Otherwise a text 100 wide gives 100 +
        // 12 + 5 = 117, and one 40 wide gives the minimum, 80 + 5 = 85. The column number is part
        // of the header, so a mapping moved to another column starts afresh.
        sgPreview->setColumnWidth(c, FHeaderWidths.value(header, std::max(80, fm.horizontalAdvance(header) + CellPadding) + 5));
    }
    if (FPreview->Count() == 0)
        FPreviewMarks.Rows.insert(1);
    // Cleared first, so the hint of a mapping that has since been removed does not linger.
    for (QWidget *w : std::initializer_list<QWidget *>{sedPrio, lblPriority, cbRecordStatus, lblRecordStatus,
                                                       cbTaskType, lblTaskType, sgPreview})
        w->setToolTip(QString());
    QStringList hints;
    // The loop meets each key once per record; these flags let its hint be added only the first
    // time.
    bool prioHint = false, errandHint = false, statusHint = false, startHint = false;
    for (int r = 1; r < cggMappings->RowCount(); ++r)
        (void)r;
    for (int i = 0; i < FPreview->Count(); ++i) {
        const TCampaignImportRecord &record = *FPreview->GetItem(i);
        const int row = i + 1;
        for (int c = 0; c < maps.Count(); ++c) {
            const TKeyIndex *m = maps.GetItem(c);
            const QString key = m->DBName();
            // FailingMapping is an index into the mapping list, which is also the grid column,
            // because the columns follow the list's order.
            if (record.FailingMapping() == c)
                FPreviewMarks.Cells.insert({c, row});
            QString text;
            if (key == ImportKey::PhoneNumber1 || key == ImportKey::PhoneNumber2 || key == ImportKey::PhoneNumber3) {
                // The last character of the key is the phone's number: a key ending in 2 reads
                // GetPhone(2). Number 0 is used for the outgoing address below.
                text = record.GetPhone(key.right(1).toInt());
                // Code 4 concerns the phone numbers as a whole, so every phone cell in every
                // record is marked.
                if (FCode == 4)
                    FPreviewMarks.Cells.insert({c, row});
            } else if (key == ImportKey::OutgoingAddress) {
                text = record.GetPhone(0);
            } else if (key == ImportKey::Prio) {
                text = record.GetPrioText();
                if (!prioHint) {
                    prioHint = true;
                    const QString h = PreviewHint.arg(m->DisplayText()).arg(m->Column()).arg(sedPrio->text());
                    sedPrio->setToolTip(h);
                    lblPriority->setToolTip(h);
                    hints << h;
                }
            } else if (key == ImportKey::Errand) {
                const TTask *errand = record.GetErrand();
                text = errand ? errand->DisplayText() : QString();
                // A record without an errand shows an empty, marked cell; the status below is
                // handled alike.
                if (!errand)
                    FPreviewMarks.Cells.insert({c, row});
                if (!errandHint) {
                    errandHint = true;
                    const QString h = PreviewHint.arg(m->DisplayText()).arg(m->Column()).arg(cbTaskType->currentText());
                    cbTaskType->setToolTip(h);
                    lblTaskType->setToolTip(h);
                    hints << h;
                }
            } else if (key == ImportKey::RecordStatus) {
                const TValueSetValue *status = record.GetStatus();
                text = status ? status->DisplayText() : QString();
                if (!status)
                    FPreviewMarks.Cells.insert({c, row});
                if (!statusHint) {
                    statusHint = true;
                    const QString h =
                        PreviewHint.arg(m->DisplayText()).arg(m->Column()).arg(cbRecordStatus->currentText());
                    cbRecordStatus->setToolTip(h);
                    lblRecordStatus->setToolTip(h);
                    hints << h;
                }
            } else if (key == ImportKey::DateTimeStart) {
                if (!startHint) {
                    startHint = true;
                    hints << StartHint.arg(m->DisplayText())
                                 .arg(m->Column())
                                 .arg(QStringLiteral("yyyymmdd hh\":\"nn\":\"ss"));
                }
                text = record.GetStartTimeText();
                // An empty start time is accepted as it is; only a text that could not be read as
                // a date is marked, with the text kept in the message.
                if (!text.isEmpty() && !record.StartValid()) {
                    text = QStringLiteral("Invalid date format: %1").arg(text);
                    FPreviewMarks.Cells.insert({c, row});
                }
            } else {
                text = record.GetKeyValue(key);
            }
            sgPreview->setItem(row, c, new QTableWidgetItem(text));
        }
    }
    if (!hints.isEmpty())
        sgPreview->setToolTip(QStringLiteral("Hints about this preview: %1").arg(QStringLiteral("\r\n\r\n") +
                                                                                 hints.join(QStringLiteral("\r\n\r\n"))));
    // Comes after the cells are filled, since setItem replaces an item along with its background.
    ApplyMarks(sgPreview, FPreviewMarks);
    // The mapping grid's rows whose line lacks their column.
    for (int r = 1; r < cggMappings->RowCount(); ++r)
        cggMappings->InvalidateRow(r);

    QString problem = ImportCheckFormatText(FCode);
    // The message for code 1 has a place for the names, which is filled by plain replacement.
    if (FCode == 1)
        problem.replace(QStringLiteral("%s"), names);
    btnOK->setEnabled(FCode == 0);
    UpdateButtons();
    lblConfigurationProblem->setText(FCode != 0 ? problem : QString());
    imgInfo->setVisible(FCode != 0);
    // Resumes the poll if it was running, or if the form is on screen. After a Prepare without
    // showing it stays off.
    if (timerOn || isVisible())
        tmrCheckFileTimeStamp->start();
}

void TCampaignConfigForm::ShowInputFile()
{
    if (!FInputFile)
        return;
    QStringList lines;
    // Reads from the very first line, whatever number of rows is skipped, so the user can see
    // which lines the setting leaves out.
    FInputFile->ReadLines(0, TCampaignImportConfig::PreviewLineLimit, lines);
    const QChar delimiter = RadioDelimiter();
    std::vector<QStringList> rows;
    int columns = 1;
    for (const QString &line : lines) {
        QStringList fields;
        SplitRecordImportLine(line, delimiter.isNull() ? QChar(u'\t') : delimiter, fields);
        // The widest line sets the number of columns: lines of 2, 5 and 3 fields give 5.
        columns = std::max(columns, int(fields.size()));
        rows.push_back(fields);
    }
    sgInputFile->clear();
    sgInputFile->setColumnCount(columns);
    sgInputFile->setRowCount(std::max(2, int(rows.size()) + 1));
    FInputMarks.Clear();
    // Numbered from 1, to match the column numbers in the mapping grid.
    for (int c = 0; c < columns; ++c)
        sgInputFile->setItem(0, c, new QTableWidgetItem(QStringLiteral("Column %1").arg(c + 1)));
    if (rows.empty())
        FInputMarks.Rows.insert(1);
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < columns; ++c) {
            // A line shorter than the widest gets no items for its missing fields; ApplyMarks
            // creates the empty ones.
            if (c < rows[size_t(r)].size()) {
                sgInputFile->setItem(r + 1, c, new QTableWidgetItem(rows[size_t(r)].at(c)));
                FInputMarks.Columns.remove(c);
            } else {
                FInputMarks.Columns.insert(c);
            }
        }
    }
    ApplyMarks(sgInputFile, FInputMarks);
    sgInputFile->resizeColumnsToContents();
}

// Timer tick: if the source has become newer, the file is refreshed first, because both grids read
// their lines through FInputFile. The change is noted in FChanged even if the configuration is
// never saved.
void TCampaignConfigForm::CheckFileTimeStamp()
{
    if (FInputFile && FInputFile->SourceIsNewer()) {
        FChanged = true;
        FInputFile->Refresh();
        Preview();
        ShowInputFile();
    }
}

// The OK handler. A configuration that fails the check is not saved, and the modal result goes
// back to 0.
void TCampaignConfigForm::Save()
{
    if (FCode != 0) {
        SetModalResult(0);
        return;
    }
    try {
        FConfig->SaveToDB(true);
    } catch (...) {
        // The result is reset before the exception travels on, so a failed save does not count as
        // OK; FChanged is then not set here either.
        SetModalResult(0);
        throw;
    }
    FChanged = true;
}
