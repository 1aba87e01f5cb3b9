/*
 * Lets the administrator pick a source file, say how its lines split into columns and place each
 * field name over a column, then runs the import with those choices. Changes in the controls end
 * in RequestPreview, which gathers them into one UpdatePreview; that may first recognise a line of
 * field names and arrange the fields by it. Two lists run in step, FFields with the name over each
 * column and FColumnOrig with that field's original number or -1, and each move must change both.
 * Mapping turns them into a column for each original field. Execute ties it together: choose the
 * file, show the form, and on OK hand a job to RunImport.
 */
#include "shell/kit/importmapper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "shell/kit/filedialog.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "base/textutils.h"
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Limits the records shown in the grid, not those imported.
constexpr int PreviewRows = 99;
// How much of a text file the preview looks at to tell its encoding (the import looks at all of it).
constexpr qint64 PreviewScanBytes = 1024 * 1024;
// The mime type of a field name dragged between preview columns: the source column's number.
const QString ColumnDragMime = QStringLiteral("application/x-quor-import-column");
// Longest file name read from the open dialog's name box.
constexpr int MaxDialogFileName = 260;

// Red goes into the lowest byte and blue into the third, so 255, 128, 0 becomes 0x0080FF. The
// alpha part is dropped. BlendColors works on this form, and MapperQColor turns its result back.
TColor ToTColor(const QColor &c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

QColor MapperQColor(TColor c)
{
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// Cells of the preview: the selected column tinted, the text on one line cut with an ellipsis.
class TPreviewDelegate : public QStyledItemDelegate
{
public:
    explicit TPreviewDelegate(TImportMapperForm *form) : QStyledItemDelegate(form), FForm(form) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The tint is painted over the whole cell first. Then the selected state and the
        // background brush are taken from the option, as the base class would otherwise paint its
        // own highlight over the tint.
        painter->fillRect(option.rect, FForm->CellBackground(index.column()));
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = Qt::NoBrush;
        opt.textElideMode = Qt::ElideRight;
        // Moves just the left edge of the text; the fill above used the untouched rectangle, so no
        // untinted strip remains.
        opt.rect.adjust(3, 0, 0, 0);
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    TImportMapperForm *FForm;
};

// The header row of the preview: the field names on the fixed-row colour, tinted like the cells below
// for the selected column and under a column drag.
class TPreviewHeader : public QHeaderView
{
public:
    explicit TPreviewHeader(TImportMapperForm *form) : QHeaderView(Qt::Horizontal), FForm(form) {}

protected:
    // Replaces the style's own section drawing completely, so whatever a header cell should show
    // has to be painted here.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid()) {
            return;
        }
        painter->save();
        painter->fillRect(rect, FForm->CellBackground(logicalIndex, true));
        painter->setPen(palette().color(QPalette::Mid));
        // Each section draws only its right and bottom edge; the left edge is the neighbour's
        // right one, so lines are not doubled.
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        const QString text =
            model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        const QRect area = rect.adjusted(3, 0, -3, 0);
        painter->setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
        painter->restore();
    }

private:
    TImportMapperForm *FForm;
};

// The button can be checked on its own; that just one delimiter is down at a time comes from the
// exclusive group FDelimiters in the form's constructor.
QToolButton *DelimiterButton(QWidget *parent, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setAutoRaise(false);
    return b;
}

} // namespace

// Builds the controls from top to bottom, sets the starting state and connects the signals last,
// so that the values set during construction do not count as choices of the administrator.
TImportMapperForm::TImportMapperForm(QWidget *parent) : TStandardForm(parent)
{
    setWindowTitle(tr("Import"));
    setMinimumSize(800, 300);
    auto *grid = new QGridLayout(pnlMain);

    edtFile = new QLineEdit(pnlMain);
    edtFile->setPlaceholderText(tr("Source file to import data from"));
    edtFile->setToolTip(tr("Source file to import data from"));
    btnFile = new QToolButton(pnlMain);
    btnFile->setText(QStringLiteral("..."));
    btnFile->setToolTip(tr("Select a source file"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFile);
    fileRow->addWidget(btnFile);
    grid->addLayout(fileRow, 0, 0, 1, 2);

    // Labels, edits and the delimiter bar stand side by side with a small gap; the delimiter label with its
    // bar is centred between the skip edit and the quote label.
    const int gap = ScaleByDPI(2);
    auto *opts = new QHBoxLayout;
    opts->setSpacing(gap);
    lblSkip = new QLabel(tr("Skip initial rows"), pnlMain);
    sedSkip = new TSpinEdit(pnlMain);
    sedSkip->SetMinValue(0);
    sedSkip->SetMaxValue(32767);
    sedSkip->SetValue(0);
    sedSkip->setFixedWidth(ScaleByDPI(60));
    lblSkip->setToolTip(tr("Skip this many lines in the source file"));
    sedSkip->setToolTip(lblSkip->toolTip());
    lblSkip->setBuddy(sedSkip);
    opts->addWidget(lblSkip);
    opts->addWidget(sedSkip);
    opts->addStretch(1);
    lblDelimiter = new QLabel(tr("Delimiter"), pnlMain);
    lblDelimiter->setToolTip(tr("Character that delimits each column in the input file"));
    opts->addWidget(lblDelimiter);
    tbrDelimiter = new QWidget(pnlMain);
    tbrDelimiter->setObjectName(QStringLiteral("tbrDelimiter"));
    auto *bar = new QHBoxLayout(tbrDelimiter);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(gap);
    opts->addWidget(tbrDelimiter);
    tbnTab = DelimiterButton(pnlMain, tr("Tab"), tr("Tab character"));
    tbnSpace = DelimiterButton(pnlMain, tr("Space"), tr("Space character"));
    tbnComma = DelimiterButton(pnlMain, QStringLiteral(","), tr("Comma"));
    tbnSemicolon = DelimiterButton(pnlMain, QStringLiteral(";"), tr("Semi-colon"));
    tbnOther = DelimiterButton(pnlMain, tr("Other:"), tr("Use the character entered here as separator"));
    tbnFixed =
        DelimiterButton(pnlMain, tr("Width:"), tr("Source file has a fixed number of characters per column"));
    edtOther = new QLineEdit(pnlMain);
    edtOther->setMaxLength(1);
    edtOther->setFixedWidth(24);
    sedWidth = new TSpinEdit(pnlMain);
    sedWidth->SetMinValue(1);
    sedWidth->SetMaxValue(32767);
    sedWidth->SetValue(20);
    sedWidth->setFixedWidth(ScaleByDPI(60));
    sedWidth->setToolTip(tr("Number of characters per column"));
    FDelimiters = new QButtonGroup(this);
    FDelimiters->setExclusive(true);
    // The order of this list is the order on the bar; the edit for another delimiter goes in right
    // after its own button.
    for (QToolButton *b : {tbnTab, tbnSpace, tbnComma, tbnSemicolon, tbnOther, tbnFixed}) {
        b->setParent(tbrDelimiter);
        FDelimiters->addButton(b);
        bar->addWidget(b);
        if (b == tbnOther) {
            edtOther->setParent(tbrDelimiter);
            bar->addWidget(edtOther);
        }
    }
    sedWidth->setParent(tbrDelimiter);
    bar->addWidget(sedWidth);
    opts->addStretch(1);
    lblQuote = new QLabel(tr("Quote character"), pnlMain);
    lblQuote->setToolTip(tr("Character used around texts that contain the delimiter character"));
    edtQuote = new QLineEdit(QStringLiteral("\""), pnlMain);
    edtQuote->setMaxLength(1);
    edtQuote->setFixedWidth(24);
    edtQuote->setToolTip(lblQuote->toolTip());
    lblQuote->setBuddy(edtQuote);
    opts->addWidget(lblQuote);
    opts->addWidget(edtQuote);
    grid->addLayout(opts, 1, 0, 1, 2);

    lblPreview = new QLabel(tr("Preview of input file"), pnlMain);
    grid->addWidget(lblPreview, 2, 0, 1, 2);
    sgPreview = new QTableWidget(pnlMain);
    sgPreview->setHorizontalHeader(new TPreviewHeader(this));
    sgPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgPreview->verticalHeader()->hide();
    sgPreview->verticalHeader()->setDefaultSectionSize(sgPreview->fontMetrics().height() + ScaleByDPI(6));
    sgPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgPreview->setSelectionMode(QAbstractItemView::SingleSelection);
    sgPreview->setSelectionBehavior(QAbstractItemView::SelectColumns);
    sgPreview->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addWidget(sgPreview, 3, 0, 1, 2);
    actLShift = new QAction(tr("Move left"), this);
    actLShift->setToolTip(tr("Move selected column one step to the left"));
    actLShift->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    actRShift = new QAction(tr("Move right"), this);
    actRShift->setToolTip(tr("Move selected column one step to the right"));
    actRShift->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    // The grid's context menu policy shows the widget's own actions, so adding them here is what
    // fills the menu.
    sgPreview->addAction(actLShift);
    sgPreview->addAction(actRShift);
    addAction(actLShift);
    addAction(actRShift);
    auto *moves = new QHBoxLayout;
    actLShift->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    actRShift->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // A button with a default action takes over its icon, tooltip and enabled state, so
    // UpdateActions controls the buttons through the actions alone.
    for (QAction *a : {actLShift, actRShift}) {
        auto *b = new QToolButton(pnlMain);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setDefaultAction(a);
        moves->addWidget(b);
    }
    moves->addStretch();
    grid->addLayout(moves, 4, 0, 1, 2);

    edtLog = new QLineEdit(pnlMain);
    edtLog->setPlaceholderText(tr("Enter log file name, leave blank to skip logging"));
    edtLog->setToolTip(edtLog->placeholderText());
    btnLog = new QToolButton(pnlMain);
    btnLog->setText(QStringLiteral("..."));
    btnLog->setToolTip(tr("Select a log file"));
    chReject = new QCheckBox(tr("Perfect lines only"), pnlMain);
    chReject->setToolTip(tr("Only import \"perfect\" lines; lines without any errors."));
    // Stays disabled until SetReject(true) is called.
    chReject->setEnabled(false);
    auto *logRow = new QHBoxLayout;
    logRow->addWidget(edtLog);
    logRow->addWidget(btnLog);
    logRow->addWidget(chReject);
    grid->addLayout(logRow, 5, 0, 1, 2);

    // Every type the import reads: a legacy workbook must be converted, never read as text.
    FNameFilters = BuildNameFilters(GetImportFormats(), FTypes);
    FOpenDialog = new QFileDialog(this);
    FOpenDialog->setObjectName(QStringLiteral("dlgOpen"));
    // Our own dialog widgets: the file-name box is read and rewritten when the type filter changes.
    FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    FOpenDialog->setFileMode(QFileDialog::ExistingFile);
    FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FOpenDialog->setNameFilters(FNameFilters);
    connect(FOpenDialog, &QFileDialog::filterSelected, this,
            [this](const QString &f) { OpenFilterSelected(f); });

    // Checking a button from code does not emit buttonClicked, so DelimiterClicked has to be
    // called by hand, here and in ApplyFileType.
    tbnTab->setChecked(true);
    DelimiterClicked();
    btnOK->setEnabled(false);

    // Fires on each keystroke as well as on a name set from code; SetSourceFile relies on it to
    // load the file.
    connect(edtFile, &QLineEdit::textChanged, this, [this] { FileChanged(); });
    connect(btnFile, &QToolButton::clicked, this, [this] {
        if (!edtFile->text().isEmpty()) {
            FOpenDialog->selectFile(edtFile->text());
        }
        if (ExecFileDialog(FOpenDialog) == QDialog::Accepted && !FOpenDialog->selectedFiles().isEmpty()) {
            SetSourceFile(FOpenDialog->selectedFiles().first()); // the same file again is read again
        }
    });
    connect(FDelimiters, &QButtonGroup::buttonClicked, this, [this] { DelimiterClicked(); });
    // While the edit is empty the last delimiter stays in force, so clearing it to type another
    // character does not disturb the preview.
    connect(edtOther, &QLineEdit::textChanged, this, [this] {
        if (tbnOther->isChecked() && !edtOther->text().isEmpty()) {
            FDelimiter = edtOther->text().at(0);
            RequestPreview();
        }
    });
    connect(edtQuote, &QLineEdit::textChanged, this, [this] { RequestPreview(); });
    // MatchHeaderLine and ForgetHeaderLine block this signal when they set the number themselves.
    // A change arriving here drops the flag, and from then on ForgetHeaderLine leaves the number
    // and the field order alone.
    connect(sedSkip, &QLineEdit::textChanged, this, [this] {
        FSkipFromHeader = false; // the administrator's own choice
        RequestPreview();
    });
    connect(sedWidth, &QLineEdit::textChanged, this, [this] { RequestPreview(); });
    connect(actLShift, &QAction::triggered, this, [this] { ShiftField(-1); });
    connect(actRShift, &QAction::triggered, this, [this] { ShiftField(1); });
    connect(sgPreview, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    connect(btnLog, &QToolButton::clicked, this, [this] { ChooseLogFile(); });
    sgPreview->horizontalHeader()->setSectionsClickable(false);
    sgPreview->setItemDelegate(new TPreviewDelegate(this));
    connect(sgPreview, &QTableWidget::currentCellChanged, this, [this] {
        // The tint of the selected column, header cell included.
        sgPreview->viewport()->update();
        sgPreview->horizontalHeader()->viewport()->update();
    });
    // Kept so that eventFilter can recognise the two viewports by address without calling into the
    // grid.
    FHeaderViewport = sgPreview->horizontalHeader()->viewport();
    FGridViewport = sgPreview->viewport();
    for (QWidget *w : {sgPreview->horizontalHeader()->viewport(), sgPreview->viewport()}) {
        // A column drag is over the grid wherever the pointer is over a column.
        w->setAcceptDrops(true);
        w->installEventFilter(this);
    }
    ShowHeader();
    FitMinimumWidth();
}

void TImportMapperForm::FitMinimumWidth()
{
    // At least 800 wide, and never so narrow that the quote edit is cut off.
    int width = 800;
    if (layout()) {
        // Makes the layout work out its sizes now; before that, the minimum read below could be
        // out of date. A layout needing 950 gives 950, one needing 700 still gives 800.
        layout()->activate();
        width = qMax(width, layout()->totalMinimumSize().width());
    }
    setMinimumSize(width, 300);
}

void TImportMapperForm::OpenFilterSelected(const QString &Filter)
{
    // Position i in FNameFilters belongs to position i in FTypes, as BuildNameFilters filled both.
    // An unknown filter, or one for any type, changes neither the typed name nor the delimiter.
    const int index = FNameFilters.indexOf(Filter);
    const TDataFileType type = index >= 0 ? FTypes.value(index, ftAny) : ftAny;
    if (type == ftAny) {
        return;
    }
    // This is the object name Qt gives the name box of its own dialog; a native dialog has no such
    // child. If it is not found, the name stays as typed and the type is still applied.
    auto *nameBox = FOpenDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameBox) {
        const QString typed = nameBox->text().left(MaxDialogFileName);
        if (!typed.isEmpty()) {
            QString base, ext;
            SplitExtension(typed, base, ext);
            // The typed extension is replaced by that of the chosen type, so "list.txt" becomes
            // "list.csv" when the type's extension is "csv".
            nameBox->setText(QStringLiteral("%1.%2").arg(base, DataFileExtension(type)));
        }
    }
    ApplyFileType(type);
}

TImportMapperForm::~TImportMapperForm()
{
    // The grid goes with the form's children: no more of its events through here.
    FHeaderViewport = nullptr;
    FGridViewport = nullptr;
}

// Starts with field i over column i. Clearing FHeaderChecked matters when the same file is used
// again: without it MatchHeaderLine would take the file as already examined and leave the new
// fields unplaced.
void TImportMapperForm::SetFields(const QStringList &Fields)
{
    // Every import looks at the file's first line again, as the first one did.
    ForgetHeaderLine();
    FHeaderChecked.clear();
    FFields = Fields;
    FOrigFields = Fields;
    FColumnOrig.clear();
    for (int i = 0; i < Fields.size(); ++i) {
        FColumnOrig.append(i);
    }
    ShowHeader();
}

// Gives -1 when no column drag runs, and also when the pointer of a running drag is past the last
// column.
int TImportMapperForm::DragTarget() const
{
    return FColDrag ? FColDrag->TargetCol : -1;
}

QPixmap TImportMapperForm::ColumnDragImage(int Column) const
{
    QHeaderView *header = sgPreview->horizontalHeader();
    // Two pixels larger than the header cell each way, which leaves room for the frame;
    // StartColumnDrag allows for this when it sets the hot spot.
    const QRect cell(0, 0, header->sectionSize(Column) + 2, header->height() + 2);
    QPixmap image(cell.size());
    image.fill(sgPreview->palette().color(QPalette::Button));
    QPainter p(&image);
    p.setPen(Qt::gray);
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    p.setFont(sgPreview->font());
    p.setPen(sgPreview->palette().color(QPalette::ButtonText));
    const QRect text = cell.adjusted(4, 0, -2, 0);
    p.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(sgPreview->font()).elidedText(FFields.value(Column), Qt::ElideRight, text.width()));
    return image;
}

// Not symmetrical: true also shows and enables the box, while false just clears the check and
// leaves it as visible and enabled as it was.
void TImportMapperForm::SetReject(bool Value)
{
    chReject->setChecked(Value);
    if (Value) {
        chReject->setVisible(true);
        chReject->setEnabled(true);
    }
}

// Widens the grid when there are more fields than columns but never narrows it, because the file
// may have more columns than there are fields. UpdatePreview does the narrowing before it reads.
void TImportMapperForm::ShowHeader()
{
    sgPreview->setEnabled(!FFields.isEmpty());
    if (sgPreview->columnCount() < qMax<int>(FFields.size(), 1)) {
        sgPreview->setColumnCount(qMax<int>(FFields.size(), 1));
    }
    // Columns without a field get an empty label. With 3 fields and 5 columns two are added;
    // otherwise those columns would show a number or a name left from before.
    QStringList labels = FFields;
    while (labels.size() < sgPreview->columnCount()) {
        labels.append(QString());
    }
    sgPreview->setHorizontalHeaderLabels(labels);
    UpdateActions();
}

void TImportMapperForm::UpdateActions()
{
    const int col = sgPreview->currentColumn();
    // Covers three cases at once: no current column (-1), a column beyond the field list, and a
    // column without a name. Only a named field can be moved.
    const bool named = col >= 0 && col < FFields.size() && !FFields[col].isEmpty();
    actLShift->setEnabled(named && col > 0);
    // The limit is the grid's width and not the number of fields: with 3 fields and 5 columns, the
    // field in column 2 can still go right to 3 and 4.
    actRShift->setEnabled(named && col < sgPreview->columnCount() - 1);
}

// Lengthens both lists to the width of the grid, so that a field can be swapped with a column that
// had no entry: 3 fields in a grid of 5 gain two empty names, each with original number -1.
void TImportMapperForm::PadFields()
{
    while (FFields.size() < sgPreview->columnCount()) {
        FFields.append(QString());
        FColumnOrig.append(-1);
    }
}

// Swaps the field with its neighbour, which moves the opposite way. The actions are refreshed
// first, since their enabled state is the bounds check: after it, both the current column and the
// target are inside the grid.
bool TImportMapperForm::ShiftField(int Step)
{
    UpdateActions();
    if (!(Step < 0 ? actLShift : actRShift)->isEnabled()) {
        return false;
    }
    PadFields();
    const int col = sgPreview->currentColumn();
    const int to = col + Step;
    FFields.swapItemsAt(col, to);
    FColumnOrig.swapItemsAt(col, to);
    ShowHeader();
    // The selection follows the moved field, so pressing the key again carries the same field on.
    // Without a current row, the first row is taken.
    sgPreview->setCurrentCell(qMax(sgPreview->currentRow(), 0), to);
    UpdateActions();
    return true;
}

// Serves both the cells and the header, which is why the tints of a column match. Starting from
// the plain background, it blends in the highlight for the selected column, with another weight
// when no field stands there.
QColor TImportMapperForm::CellBackground(int Column, bool Header) const
{
    const QColor highlight = sgPreview->palette().color(QPalette::Highlight);
    QColor colour = sgPreview->palette().color(Header ? QPalette::Button : QPalette::Base);
    if (Column == sgPreview->currentColumn()) {
        const bool named = Column < FFields.size() && !FFields[Column].isEmpty();
        colour = MapperQColor(BlendColors(ToTColor(colour), ToTColor(highlight), named ? 128 : 224));
    }
    // A second tint, laid over any selection tint, marks the header cell under a drag. The source
    // column is left out, as a drop there does nothing.
    if (Header && FColDrag && FColDrag->TargetCol == Column && Column != FColDrag->SourceCol) {
        colour = MapperQColor(BlendColors(ToTColor(colour), ToTColor(highlight), 196));
    }
    return colour;
}

// Swaps two columns' fields, unlike an insertion that would shift those between. Fields A, B, C in
// a grid of 5 with From 0 and To 3 become empty, B, C, A, empty, and FColumnOrig becomes -1, 1, 2,
// 0, -1. False means nothing changed: an index is out of range, both are equal, or the source has
// no name.
bool TImportMapperForm::MoveFieldTo(int From, int To)
{
    if (From < 0 || To < 0 || From == To || From >= sgPreview->columnCount() ||
        To >= sgPreview->columnCount() || From >= FFields.size() || FFields[From].isEmpty()) {
        return false;
    }
    PadFields();
    FFields.swapItemsAt(From, To);
    FColumnOrig.swapItemsAt(From, To);
    // Read before the selection is touched, so the highlight follows the field only if that
    // field's column was the selected one.
    const bool wasSelected = sgPreview->currentColumn() == From;
    ShowHeader();
    if (wasSelected) {
        sgPreview->setCurrentCell(qMax(sgPreview->currentRow(), 0), To);
    }
    UpdateActions();
    return true;
}

bool TImportMapperForm::eventFilter(QObject *watched, QEvent *event)
{
    // The form sees the application's events as well: only the two viewports' are handled here, compared
    // by address (the grid may be in its destruction while its children go).
    const bool onHeader = watched && watched == FHeaderViewport.data();
    if (!onHeader && !(watched && watched == FGridViewport.data())) {
        return TStandardForm::eventFilter(watched, event);
    }
    QHeaderView *header = sgPreview->horizontalHeader();
    // Drag events are taken from both viewports, so a name can be dropped on the cells as well as
    // on the header. The mouse handling further down, which starts a drag, is for the header
    // alone.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return ColumnDragEvent(event);
    default:
        break;
    }
    if (!onHeader) {
        return TStandardForm::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = mouse->position().toPoint().x();
        const int col = header->logicalIndexAt(x);
        // Every press first forgets an earlier candidate, so a press on a border or an unnamed
        // column cannot start a drag with an old column.
        FDragSource = -1;
        // A press on a column border sizes the column; only the cell itself starts a drag.
        const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
        // With a grip of 4 and a column of width 80 starting at x = 100, positions 100 to 103 and
        // 176 to 179 count as border.
        const bool onBorder =
            col >= 0 && (x - header->sectionViewportPosition(col) < grip ||
                         header->sectionViewportPosition(col) + header->sectionSize(col) - x <= grip);
        if (mouse->button() == Qt::LeftButton && col >= 0 && !onBorder && col < FFields.size() &&
            !FFields[col].isEmpty()) {
            FDragSource = col;
            FDragStart = mouse->position().toPoint();
        }
        // The press still goes on to the header, which needs it for resizing columns.
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag begins only when the pointer has moved far enough from the press, so a slightly
        // shaky click does not start one.
        if (FDragSource >= 0 && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - FDragStart).manhattanLength() >=
                QApplication::startDragDistance()) {
            StartColumnDrag();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        FDragSource = -1;
        break;
    default:
        break;
    }
    return TStandardForm::eventFilter(watched, event);
}

// Runs the whole drag: FColDrag exists exactly as long as this method has the drag going, and
// CellBackground, DragTarget and ColumnDragEvent all use it as the sign of a running drag.
void TImportMapperForm::StartColumnDrag()
{
    QHeaderView *header = sgPreview->horizontalHeader();
    const int source = FDragSource;
    // Cleared before the drag runs, because exec has its own event loop and a further mouse move
    // could otherwise start a second drag inside the first.
    FDragSource = -1;
    // The hot spot is where the pointer took the cell (the image is one pixel larger on each side).
    const QPoint hotSpot(FDragStart.x() - header->sectionViewportPosition(source) + 1, FDragStart.y() + 1);
    FColDrag = std::make_unique<TColDragObject>(sgPreview, source, FFields.value(source),
                                                ColumnDragImage(source), hotSpot);
    auto *drag = new QDrag(header->viewport());
    auto *mime = new QMimeData;
    // The source column travels along as text and is compared in ColumnDragEvent, so that only
    // this drag is accepted.
    mime->setData(ColumnDragMime, QByteArray::number(source));
    drag->setMimeData(mime);
    drag->setPixmap(FColDrag->GetDragImages());
    drag->setHotSpot(FColDrag->HotSpot());
    // When ExecDrag is set it runs in place of the real, blocking drag; the clean-up below is the
    // same for both.
    if (ExecDrag) {
        ExecDrag(drag);
    } else {
        drag->exec(Qt::MoveAction);
    }
    drag->deleteLater();
    // The end of the drag, dropped or not.
    FColDrag.reset();
    // FColDrag is already gone here, so this repaint draws the header without the target tint.
    header->viewport()->update();
    sgPreview->viewport()->update();
}

// Returns true in every case, even for refused drags, so that the grid's own drop handling never
// sees these events.
bool TImportMapperForm::ColumnDragEvent(QEvent *event)
{
    QHeaderView *header = sgPreview->horizontalHeader();
    if (event->type() == QEvent::DragLeave) {
        // Setting the target back to the source takes the tint away, as CellBackground does not
        // mark the source column.
        if (FColDrag && FColDrag->TargetCol != FColDrag->SourceCol) {
            FColDrag->TargetCol = FColDrag->SourceCol;
            header->viewport()->update();
        }
        return true;
    }
    auto *drop = static_cast<QDropEvent *>(event);
    // Only a column drag of this form: a name dragged from elsewhere has no column here.
    if (!FColDrag || !drop->mimeData() || !drop->mimeData()->hasFormat(ColumnDragMime) ||
        drop->mimeData()->data(ColumnDragMime).toInt() != FColDrag->SourceCol) {
        drop->ignore();
        return true;
    }
    // The header is asked also for events of the cell area, since the columns lie straight under
    // their sections and share the x position. Past the last column it gives -1, which cannot
    // accept a drop.
    const int target = header->logicalIndexAt(drop->position().toPoint().x());
    if (target != FColDrag->TargetCol) {
        FColDrag->TargetCol = target;
        header->viewport()->update();
    }
    const bool accept = target >= 0 && target != FColDrag->SourceCol;
    if (event->type() == QEvent::DragEnter) {
        // Entering takes the drag, also over the source column (where every drag starts): without it no
        // moves would follow. Each move then tells whether a drop is possible there.
        drop->acceptProposedAction();
        return true;
    }
    // Over the source column or beside the columns the move is refused but the drag goes on, and a
    // later move over another column can accept again.
    if (!accept) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::MoveAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        MoveFieldTo(FColDrag->SourceCol, target);
    }
    return true;
}

// Turns the column order round: entry i is the column where original field i now stands. With
// FColumnOrig 1, -1, 0 the result is 2, 0.
TFieldMapping TImportMapperForm::Mapping() const
{
    TFieldMapping m;
    for (int i = 0; i < FOrigFields.size(); ++i) {
        const int col = int(FColumnOrig.indexOf(i));
        // After a recognised line of field names, the fields it lacks stand behind the file's
        // columns and count as unmapped: with a width of 4, a field in column 4 gives -1. While
        // FHeaderWidth is negative this cut does not apply.
        m.Column.append(FHeaderWidth >= 0 && col >= FHeaderWidth ? -1 : col);
    }
    return m;
}

TImportSplit TImportMapperForm::Split() const
{
    TImportSplit s;
    s.FixedWidth = tbnFixed->isChecked();
    s.Width = sedWidth->Value();
    // With fixed widths this still holds the last delimiter chosen, because DelimiterClicked
    // leaves it alone in that mode; FixedWidth tells which of the two applies.
    s.Delimiter = FDelimiter;
    // The quote the administrator sees in the edit, for the preview and the import alike.
    s.Quote = edtQuote->text().isEmpty() ? QChar() : edtQuote->text().at(0);
    return s;
}

void TImportMapperForm::SetSourceFile(const QString &FileName)
{
    // Setting an edit to the text it already has emits no textChanged, so an unchanged name needs
    // the direct call below.
    if (edtFile->text() != FileName) {
        edtFile->setText(FileName); // textChanged reads the file
    } else {
        // The same file chosen again is read again: it may have changed on disk since.
        FSourceLoaded = false;
        FileChanged();
    }
}

// Loads the named file for the preview. FSourceLoaded becomes true only after a successful Open,
// so whenever it is set here, FPreviewSource and FSourceFile are set as well; UpdatePreview and
// RunImportNow build on that.
void TImportMapperForm::FileChanged()
{
    const QString name = edtFile->text();
    if (name == FSourceFile && FSourceLoaded) {
        return;
    }
    // The old source is dropped before the new name is tested. A name that fails thus leaves an
    // empty preview and a disabled OK button, never the rows of the former file.
    FSourceFile.clear();
    FPreviewSource.reset();
    FSourceLoaded = false;
    QPalette pal = edtFile->palette();
    // A name still being typed usually ends here, so this case is shown by the colour and the
    // tooltip and not by a message for each keystroke.
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        pal.setColor(QPalette::Base, QColor(255, 213, 215));
        edtFile->setPalette(pal);
        edtFile->setToolTip(tr("File not found"));
        btnOK->setEnabled(false);
        RequestPreview();
        return;
    }
    edtFile->setPalette(palette());
    edtFile->setToolTip(tr("Source file to import data from"));
    const TDataFileType type = ImportTypeOfFileName(name, FTypes);
    QString error;
    // The preview keeps the file open and reads only the lines it shows; a workbook is converted once.
    auto source = std::make_unique<TImportSource>();
    if (!source->Open(name, type, error, PreviewScanBytes)) {
        btnOK->setEnabled(false);
        if (error.contains(name)) {
            ShowInfo(error); // a limit's message names the file itself
        } else if (type == ftXLS || type == ftXLSX) {
            ShowInfo(tr("The workbook %1 cannot be read: %2").arg(name, error));
        } else {
            ShowInfo(tr("The file %1 cannot be read: %2").arg(name, error));
        }
        RequestPreview();
        return;
    }
    FSourceFile = name;
    FPreviewSource = std::move(source);
    FSourceLoaded = true;
    FWorkbook = type == ftXLS || type == ftXLSX;
    btnOK->setEnabled(true);
    // Has to follow FSourceLoaded, since it looks at the file's first line only when a source is
    // loaded.
    ApplyFileType(type);
    // Needed even after ApplyFileType, which asks for a preview only when it changes the
    // delimiter. Two requests still make one preview.
    RequestPreview();
}

// Sets the split controls to suit a file type. Called with a freshly opened file, and also when a
// type filter is picked in the dialog, where there may be no file yet and the type alone decides.
void TImportMapperForm::ApplyFileType(TDataFileType Type)
{
    const bool book = Type == ftXLS || Type == ftXLSX;
    for (QWidget *w : QList<QWidget *>{lblDelimiter, tbrDelimiter, lblQuote, edtQuote}) {
        w->setVisible(!book);
    }
    // A workbook has no delimiter to choose, so the hidden controls go back to tab and double
    // quote; otherwise a choice made for an earlier text file would still go into Split for the
    // preview.
    if (book) {
        tbnTab->setChecked(true);
        DelimiterClicked();
        // DelimiterClicked has already asked for a preview, so the edit's own signal is held back.
        const QSignalBlocker block(edtQuote);
        edtQuote->setText(QStringLiteral("\""));
        return;
    }
    // Stays null for a type without a usual delimiter. If the first line shows none either, the
    // present choice is kept, be it another character or a fixed width.
    QToolButton *def = nullptr;
    if (Type == ftTabTxt) {
        def = tbnTab;
    } else if (Type == ftCSV || Type == ftCommaTxt) {
        def = tbnComma;
    } else if (Type == ftSKV) {
        def = tbnSemicolon;
    }
    // The file's own delimiter, when its first line shows one: a ";" file named .csv splits at ";".
    if (FSourceLoaded) {
        const QChar found = DelimiterOfFirstLine();
        if (found == u'\t') {
            def = tbnTab;
        } else if (found == u';') {
            def = tbnSemicolon;
        } else if (found == u',') {
            def = tbnComma;
        }
    }
    if (def && !def->isChecked()) {
        def->setChecked(true);
        DelimiterClicked();
    }
}

// Brings FDelimiter and the enabled edits in line with the checked button. For a fixed width no
// branch applies and FDelimiter keeps its value.
void TImportMapperForm::DelimiterClicked()
{
    if (tbnTab->isChecked()) {
        FDelimiter = u'\t';
    } else if (tbnSpace->isChecked()) {
        FDelimiter = u' ';
    } else if (tbnComma->isChecked()) {
        FDelimiter = u',';
    } else if (tbnSemicolon->isChecked()) {
        FDelimiter = u';';
    } else if (tbnOther->isChecked()) {
        // An empty edit gets a comma, as at(0) below needs a character. The signal is blocked
        // because this method asks for the preview itself.
        if (edtOther->text().isEmpty()) {
            const QSignalBlocker block(edtOther);
            edtOther->setText(QStringLiteral(","));
        }
        FDelimiter = edtOther->text().at(0);
    }
    edtOther->setEnabled(tbnOther->isChecked());
    sedWidth->setEnabled(tbnFixed->isChecked());
    QPalette widthColours = sedWidth->palette();
    widthColours.setColor(QPalette::Base,
                          palette().color(tbnFixed->isChecked() ? QPalette::Base : QPalette::Button));
    sedWidth->setPalette(widthColours);
    lblQuote->setEnabled(!tbnFixed->isChecked());
    edtQuote->setEnabled(!tbnFixed->isChecked());
    RequestPreview();
}

// Several changes in one go, such as a new file that also switches the delimiter, cause a single
// rebuild: the first call sets the flag and starts a zero timer, the others return at once. The
// timer is tied to the form and does not fire after its destruction.
void TImportMapperForm::RequestPreview()
{
    if (FPreviewPending) {
        return;
    }
    FPreviewPending = true;
    QTimer::singleShot(0, this, [this] {
        // UpdatePreview may have been called directly in the meantime, as Execute does. It clears
        // the flag, and then there is nothing left to do here.
        if (FPreviewPending) {
            UpdatePreview();
        }
    });
}

// Rebuilds the grid from the source. The cell that was current is noted first and put back at the
// end, because clearing and resizing can move or lose it.
void TImportMapperForm::UpdatePreview()
{
    FPreviewPending = false;
    const int col = sgPreview->currentColumn();
    const int row = sgPreview->currentRow();
    sgPreview->clearContents();
    // Starts from the number of fields; without this, columns of a wider file shown earlier would
    // stay. The rows read below widen the grid again as needed.
    sgPreview->setColumnCount(qMax<int>(FFields.size(), 1));
    sgPreview->setRowCount(1);
    if (FSourceLoaded) {
        // Must come before the reading: it may set the number of skipped lines to 1 and rearrange
        // the fields, and both affect what is shown.
        MatchHeaderLine();
        const QList<QStringList> rows = FPreviewSource->ReadRecords(sedSkip->Value(), Split(), PreviewRows);
        sgPreview->setRowCount(qMax<int>(rows.size(), 1));
        for (int r = 0; r < rows.size(); ++r) {
            // Records may differ in length, so the grid grows to the longest one.
            if (rows[r].size() > sgPreview->columnCount()) {
                sgPreview->setColumnCount(rows[r].size());
            }
            // After a recognised line of field names, values beyond its width are left out. The
            // columns there hold the fields the file lacks, and a value under them would look as
            // if it were imported.
            for (int c = 0; c < rows[r].size() && (FHeaderWidth < 0 || c < FHeaderWidth); ++c) {
                sgPreview->setItem(r, c, new QTableWidgetItem(rows[r][c]));
            }
        }
    }
    ShowHeader();
    if (col >= 0) {
        // The old position is cut to the new size: column 7 in a grid that now has 5 columns
        // becomes 4. There is at least one row and one column, so the result is never negative.
        sgPreview->setCurrentCell(qMin(qMax(row, 0), sgPreview->rowCount() - 1),
                                  qMin(col, sgPreview->columnCount() - 1));
    }
    UpdateActions();
}

// Counts tabs, semicolons and commas outside quotes in the first line and gives the most frequent,
// or a null character when there is none, no line or no text source. For a;b;"c,d,e" it counts two
// semicolons and no comma.
QChar TImportMapperForm::DelimiterOfFirstLine() const
{
    if (!FPreviewSource || FPreviewSource->IsWorkbook()) {
        return QChar();
    }
    QString line;
    TDelimitedReader reader = FPreviewSource->Reader(TImportSplit());
    if (!reader.ReadLine(line)) {
        return QChar();
    }
    const QChar quote = edtQuote->text().isEmpty() ? QChar() : edtQuote->text().at(0);
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {u'\t', u';', u','};
    bool quoted = false;
    for (const QChar c : line) {
        // A doubled quote inside a quoted text flips the state twice and so changes nothing for
        // what follows.
        if (!quote.isNull() && c == quote) {
            quoted = !quoted;
        } else if (!quoted) {
            for (int i = 0; i < 3; ++i) {
                counts[i] += c == candidates[i] ? 1 : 0;
            }
        }
    }
    int best = -1;
    for (int i = 0; i < 3; ++i) {
        // The comparison is strict, so on a tie the earlier candidate wins: a;b,c has one of each
        // and gives the semicolon.
        if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) {
            best = i;
        }
    }
    return best < 0 ? QChar() : candidates[best];
}

// Undoes what MatchHeaderLine set: the skipped line, the width and the order of the fields,
// including moves made by hand since then. If the skip number did not come from a header line,
// everything stays as it is.
void TImportMapperForm::ForgetHeaderLine()
{
    if (!FSkipFromHeader) {
        return;
    }
    FSkipFromHeader = false;
    FHeaderWidth = -1;
    FFields = FOrigFields;
    FColumnOrig.clear();
    for (int i = 0; i < FOrigFields.size(); ++i) {
        FColumnOrig.append(i);
    }
    // Without the blocker the edit's handler would take this as a choice of the administrator and
    // ask for another preview.
    const QSignalBlocker block(sedSkip);
    sedSkip->SetValue(0);
}

// Looks for field names in the file's first line and places the fields over the matching columns.
// Called from UpdatePreview with a loaded source, which it needs for reading.
void TImportMapperForm::MatchHeaderLine()
{
    const TImportSplit split = Split();
    // Identifies the file and split last examined. Each preview comes through here, and without
    // this test it would undo the moves made by hand. The quote character is not part of it, so
    // changing the quote alone does not look at the line again. The zero character keeps the file
    // name and the split apart.
    const QString checked =
        FSourceFile + QChar(0) +
        (split.FixedWidth ? QStringLiteral("width %1").arg(split.Width) : QString(split.Delimiter));
    if (checked == FHeaderChecked) {
        return;
    }
    FHeaderChecked = checked;
    // Another file, or the same split otherwise: what the last line of field names set goes.
    ForgetHeaderLine();
    // Lines skipped by the administrator, and fixed-width columns, carry no names to go by.
    if (sedSkip->Value() != 0 || split.FixedWidth || FOrigFields.isEmpty()) {
        return;
    }
    const QList<QStringList> first = FPreviewSource->ReadRecords(0, split, 1);
    const QList<int> columns =
        first.isEmpty() ? QList<int>() : HeaderFieldColumns(first.first(), FOrigFields);
    if (columns.isEmpty()) {
        return;
    }
    // The named fields over their columns; the others after the file's columns, where no value stands.
    const int width = int(first.first().size());
    // An example: for fields Name, Phone, Mail and a first line of 4 columns, let
    // HeaderFieldColumns give 2, 0, -1. FFields becomes Phone, empty, Name, empty, Mail,
    // FColumnOrig becomes 1, -1, 0, -1, 2, and the width is 4. Mapping then gives 2, 0, -1, so
    // Mail is not read from the file.
    QStringList fields(width);
    QList<int> orig(width, -1);
    for (int f = 0; f < columns.size(); ++f) {
        if (columns[f] >= 0) {
            fields[columns[f]] = FOrigFields[f];
            orig[columns[f]] = f;
        }
    }
    for (int f = 0; f < columns.size(); ++f) {
        if (columns[f] < 0) {
            fields.append(FOrigFields[f]);
            orig.append(f);
        }
    }
    FFields = fields;
    FColumnOrig = orig;
    FSkipFromHeader = true;
    FHeaderWidth = width;
    // The line of names is skipped so that it is not imported as data. The signal is blocked,
    // since the edit's handler would clear FSkipFromHeader, and ForgetHeaderLine could then no
    // longer undo this.
    const QSignalBlocker block(sedSkip);
    sedSkip->SetValue(1);
}

// Offers the name already entered, or else one derived from the source file. Cancelling the dialog
// keeps the edit as it was.
void TImportMapperForm::ChooseLogFile()
{
    QString proposal = edtLog->text();
    if (proposal.isEmpty() && !edtFile->text().isEmpty()) {
        proposal = ProposedLogFileName(edtFile->text());
    }
    const QString name = QFileDialog::getSaveFileName(this, QString(), proposal);
    if (!name.isEmpty()) {
        edtLog->setText(name);
    }
}

// Imports with the present settings and keeps the details in FOutcome. It gives 3 when there is no
// loaded source or the log file is the source; in both cases no row has been handed to OnRow.
int TImportMapperForm::RunImportNow(const TImportRowEvent &OnRow)
{
    FOutcome = TImportOutcome();
    if (!FSourceLoaded) {
        FOutcome.Result = 3;
        return 3;
    }
    // The source is read again as a stream: the import takes the file as it is now. A workbook's
    // conversion the preview made serves while the workbook is unchanged.
    TImportJob job;
    job.SourceFile = FSourceFile;
    // The job only borrows the converted workbook: FPreviewSource has to stay in place until
    // RunImport returns.
    if (FWorkbook) {
        job.Converted = FPreviewSource.get();
    }
    job.SourceType = ImportTypeOfFileName(FSourceFile, FTypes);
    job.Skip = sedSkip->Value();
    job.Split = Split();
    // The delimiter controls are hidden for a workbook, so their values are replaced by the
    // default split.
    if (FWorkbook) {
        job.Split = TImportSplit();
    }
    job.Mapping = Mapping();
    job.Reject = chReject->isChecked();
    job.LogFileName = edtLog->text().trimmed();
    // The log is created over any file of its name and removed when nothing is rejected: it must never be
    // the source itself.
    const QFileInfo logInfo(job.LogFileName);
    // Canonical paths resolve links and relative parts, so the source is recognised under another
    // spelling too. They are empty for a file that does not exist, hence the test for existence
    // first; a log file not yet there cannot be the source.
    if (!job.LogFileName.isEmpty() && logInfo.exists() &&
        logInfo.canonicalFilePath() == QFileInfo(FSourceFile).canonicalFilePath()) {
        const QString why =
            tr("The log file %1 is the source file; choose another log file.").arg(job.LogFileName);
        LogError(QStringLiteral("TImportMapperForm"), QStringLiteral("RunImportNow"), why);
        ShowInfo(why);
        FOutcome.Result = 3;
        FOutcome.Failure = why;
        return 3;
    }
    // Row handlers get the form's parent as the sender, or the form itself when it has none.
    QObject *sender = parent() ? parent() : this;
    {
        // A long file takes its time: the busy sign shows while the lines are read and handed on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the block ends, also if a row handler throws. The
        // block closes before the messages below, so they do not appear under the busy cursor.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        FOutcome = RunImport(job, [&](const QStringList &values, QString &errorText, bool &reject) {
            OnRow(sender, this, values, errorText, reject);
        });
    }
    // A failure is always logged, but a message appears here only if the source was at fault.
    if (FOutcome.Result == 3) {
        LogError(QStringLiteral("TImportMapperForm"), QStringLiteral("RunImportNow"), FOutcome.Failure);
        if (FOutcome.SourceFailed) {
            ShowInfo(FOutcome.Failure);
        }
    }
    // Tested apart from the result, so rejected lines are reported whenever the outcome counts
    // any.
    if (FOutcome.Rejected > 0) {
        ShowInfo(FOutcome.RejectReport(FOutcome.LogKept));
    }
    return FOutcome.Result;
}

// The entry point for a whole import; SetFields must have been called with at least one field, or
// it cancels at once. It returns a modal result when the form was not confirmed, and otherwise the
// result of RunImportNow.
int TImportMapperForm::Execute(const TImportRowEvent &OnRow)
{
    if (FOrigFields.isEmpty()) {
        return ModalResultCancel;
    }
    QString name;
    // When ChooseSourceFile is set it takes the place of the open dialog; an empty name from it
    // cancels just as closing the dialog does.
    if (ChooseSourceFile) {
        name = ChooseSourceFile();
    } else if (ExecFileDialog(FOpenDialog) == QDialog::Accepted && !FOpenDialog->selectedFiles().isEmpty()) {
        name = FOpenDialog->selectedFiles().first();
    }
    if (name.isEmpty()) {
        return ModalResultCancel;
    }
    SetSourceFile(name);
    // Fills the grid before the form appears instead of waiting for the timer that SetSourceFile
    // started. If the file could not be opened, the form still shows, with OK disabled, so that
    // another one can be chosen.
    UpdatePreview();
    const int result = exec();
    // Either value may carry the OK, so the import is skipped only if neither does. ModalResult is
    // then preferred, and the value of exec stands in when it is zero.
    if (ModalResult() != ModalResultOk && result != ModalResultOk) {
        return ModalResult() ? ModalResult() : result;
    }
    return RunImportNow(OnRow);
}
