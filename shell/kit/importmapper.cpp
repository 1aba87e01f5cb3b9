#include "shell/kit/importmapper.h"

#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "base/textutils.h"
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int PreviewRows = 99;

TColor ToTColor(const QColor &c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

QColor ToQColor(TColor c)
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
        painter->fillRect(option.rect, FForm->CellBackground(index.column()));
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = Qt::NoBrush;
        opt.textElideMode = Qt::ElideRight;
        opt.rect.adjust(3, 0, 0, 0);
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    TImportMapperForm *FForm;
};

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

    auto *opts = new QHBoxLayout;
    auto *lblSkip = new QLabel(tr("Skip initial rows"), pnlMain);
    sedSkip = new TSpinEdit(pnlMain);
    sedSkip->SetMinValue(0);
    sedSkip->SetMaxValue(32767);
    sedSkip->SetValue(0);
    lblSkip->setToolTip(tr("Skip this many lines in the source file"));
    sedSkip->setToolTip(lblSkip->toolTip());
    lblSkip->setBuddy(sedSkip);
    opts->addWidget(lblSkip);
    opts->addWidget(sedSkip);
    auto *lblDelimiter = new QLabel(tr("Delimiter"), pnlMain);
    lblDelimiter->setToolTip(tr("Character that delimits each column in the input file"));
    opts->addWidget(lblDelimiter);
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
    sedWidth->setToolTip(tr("Number of characters per column"));
    FDelimiters = new QButtonGroup(this);
    FDelimiters->setExclusive(true);
    for (QToolButton *b : {tbnTab, tbnSpace, tbnComma, tbnSemicolon, tbnOther, tbnFixed}) {
        FDelimiters->addButton(b);
        opts->addWidget(b);
        if (b == tbnOther) {
            opts->addWidget(edtOther);
        }
    }
    opts->addWidget(sedWidth);
    lblQuote = new QLabel(tr("Quote character"), pnlMain);
    lblQuote->setToolTip(tr("Character used around texts that contain the delimiter character"));
    edtQuote = new QLineEdit(QStringLiteral("\""), pnlMain);
    edtQuote->setMaxLength(1);
    edtQuote->setFixedWidth(24);
    edtQuote->setToolTip(lblQuote->toolTip());
    lblQuote->setBuddy(edtQuote);
    opts->addWidget(lblQuote);
    opts->addWidget(edtQuote);
    opts->addStretch();
    grid->addLayout(opts, 1, 0, 1, 2);

    grid->addWidget(new QLabel(tr("Preview of input file"), pnlMain), 2, 0, 1, 2);
    sgPreview = new QTableWidget(pnlMain);
    sgPreview->verticalHeader()->hide();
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
    sgPreview->addAction(actLShift);
    sgPreview->addAction(actRShift);
    addAction(actLShift);
    addAction(actRShift);
    auto *moves = new QHBoxLayout;
    for (QAction *a : {actLShift, actRShift}) {
        auto *b = new QToolButton(pnlMain);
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
    chReject->setEnabled(false);
    auto *logRow = new QHBoxLayout;
    logRow->addWidget(edtLog);
    logRow->addWidget(btnLog);
    logRow->addWidget(chReject);
    grid->addLayout(logRow, 5, 0, 1, 2);

    uint8_t types = GetExportFormats() | DataFileTypeBit(ftAny);
    BuildFileFilter(types, FTypes, FFilter);

    tbnTab->setChecked(true);
    edtOther->setEnabled(false);
    sedWidth->setEnabled(false);
    btnOK->setEnabled(false);

    connect(edtFile, &QLineEdit::textChanged, this, [this] { FileChanged(); });
    connect(btnFile, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), edtFile->text(), FFilter);
        if (!name.isEmpty()) {
            edtFile->setText(name);
        }
    });
    connect(FDelimiters, &QButtonGroup::buttonClicked, this, [this] { DelimiterClicked(); });
    connect(edtOther, &QLineEdit::textChanged, this, [this] {
        if (tbnOther->isChecked() && !edtOther->text().isEmpty()) {
            FDelimiter = edtOther->text().at(0);
            RequestPreview();
        }
    });
    connect(edtQuote, &QLineEdit::textChanged, this, [this] { RequestPreview(); });
    connect(sedSkip, &QLineEdit::textChanged, this, [this] { RequestPreview(); });
    connect(sedWidth, &QLineEdit::textChanged, this, [this] { RequestPreview(); });
    connect(actLShift, &QAction::triggered, this, [this] { ShiftField(-1); });
    connect(actRShift, &QAction::triggered, this, [this] { ShiftField(1); });
    connect(sgPreview, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    connect(btnLog, &QToolButton::clicked, this, [this] { ChooseLogFile(); });
    sgPreview->horizontalHeader()->setSectionsClickable(false);
    sgPreview->setItemDelegate(new TPreviewDelegate(this));
    connect(sgPreview, &QTableWidget::currentCellChanged, this, [this] { sgPreview->viewport()->update(); });
    sgPreview->horizontalHeader()->viewport()->installEventFilter(this);
    ShowHeader();
}

TImportMapperForm::~TImportMapperForm() = default;

void TImportMapperForm::SetFields(const QStringList &Fields)
{
    FFields = Fields;
    FOrigFields = Fields;
    FColumnOrig.clear();
    for (int i = 0; i < Fields.size(); ++i) {
        FColumnOrig.append(i);
    }
    ShowHeader();
}

void TImportMapperForm::SetReject(bool Value)
{
    chReject->setChecked(Value);
    if (Value) {
        chReject->setVisible(true);
        chReject->setEnabled(true);
    }
}

void TImportMapperForm::ShowHeader()
{
    sgPreview->setEnabled(!FFields.isEmpty());
    if (sgPreview->columnCount() < qMax<int>(FFields.size(), 1)) {
        sgPreview->setColumnCount(qMax<int>(FFields.size(), 1));
    }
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
    const bool named = col >= 0 && col < FFields.size() && !FFields[col].isEmpty();
    actLShift->setEnabled(named && col > 0);
    actRShift->setEnabled(named && col < sgPreview->columnCount() - 1);
}

void TImportMapperForm::PadFields()
{
    while (FFields.size() < sgPreview->columnCount()) {
        FFields.append(QString());
        FColumnOrig.append(-1);
    }
}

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
    sgPreview->setCurrentCell(qMax(sgPreview->currentRow(), 0), to);
    UpdateActions();
    return true;
}

QColor TImportMapperForm::CellBackground(int Column) const
{
    const QColor base = sgPreview->palette().color(QPalette::Base);
    if (Column != sgPreview->currentColumn()) {
        return base;
    }
    const bool named = Column < FFields.size() && !FFields[Column].isEmpty();
    const QColor highlight = sgPreview->palette().color(QPalette::Highlight);
    return ToQColor(BlendColors(ToTColor(base), ToTColor(highlight), named ? 128 : 224));
}

bool TImportMapperForm::MoveFieldTo(int From, int To)
{
    if (From < 0 || To < 0 || From == To || From >= sgPreview->columnCount() ||
        To >= sgPreview->columnCount() || From >= FFields.size() || FFields[From].isEmpty()) {
        return false;
    }
    PadFields();
    FFields.swapItemsAt(From, To);
    FColumnOrig.swapItemsAt(From, To);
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
    QHeaderView *header = sgPreview ? sgPreview->horizontalHeader() : nullptr;
    if (!header || watched != header->viewport()) {
        return TStandardForm::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int col = header->logicalIndexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && col >= 0 && col < FFields.size() &&
            !FFields[col].isEmpty()) {
            FDragSource = col;
            FDragTarget = col;
            FDragStart = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (FDragSource < 0 || !(mouse->buttons() & Qt::LeftButton)) {
            break;
        }
        if (!FDragging && (mouse->position().toPoint() - FDragStart).manhattanLength() >=
                              QApplication::startDragDistance()) {
            FDragging = true;
        }
        if (FDragging) {
            const int target = header->logicalIndexAt(mouse->position().toPoint());
            if (target != FDragTarget) {
                FDragTarget = target;
                header->viewport()->update();
            }
            header->viewport()->setCursor(target >= 0 && target != FDragSource ? Qt::DragMoveCursor
                                                                               : Qt::ForbiddenCursor);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool dropped = FDragging;
        if (FDragging && FDragTarget >= 0 && FDragTarget != FDragSource) {
            MoveFieldTo(FDragSource, FDragTarget);
        }
        FDragging = false;
        FDragSource = FDragTarget = -1;
        header->viewport()->unsetCursor();
        sgPreview->viewport()->update();
        if (dropped) {
            return true;
        }
        break;
    }
    default:
        break;
    }
    return TStandardForm::eventFilter(watched, event);
}

TFieldMapping TImportMapperForm::Mapping() const
{
    TFieldMapping m;
    for (int i = 0; i < FOrigFields.size(); ++i) {
        m.Column.append(FColumnOrig.indexOf(i));
    }
    return m;
}

TImportSplit TImportMapperForm::Split() const
{
    TImportSplit s;
    s.FixedWidth = tbnFixed->isChecked();
    s.Width = sedWidth->Value();
    s.Delimiter = FDelimiter;
    // The quote the administrator sees in the edit, for the preview and the import alike.
    s.Quote = edtQuote->text().isEmpty() ? QChar() : edtQuote->text().at(0);
    return s;
}

void TImportMapperForm::SetSourceFile(const QString &FileName)
{
    if (edtFile->text() != FileName) {
        edtFile->setText(FileName); // textChanged reads the file
    } else {
        FileChanged();
    }
}

void TImportMapperForm::FileChanged()
{
    const QString name = edtFile->text();
    if (name == FSourceFile && FSourceLoaded) {
        return;
    }
    FSourceFile.clear();
    FSourceText.clear();
    FSourceLoaded = false;
    QPalette pal = edtFile->palette();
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
    if (!LoadImportSource(name, type, FSourceText, error)) {
        btnOK->setEnabled(false);
        if (type == ftXLS || type == ftXLSX) {
            ShowInfo(tr("The workbook %1 cannot be read: %2").arg(name, error));
        } else {
            ShowInfo(tr("The file %1 cannot be read: %2").arg(name, error));
        }
        RequestPreview();
        return;
    }
    FSourceFile = name;
    FSourceLoaded = true;
    FWorkbook = type == ftXLS || type == ftXLSX;
    btnOK->setEnabled(true);
    ApplyFileType(type);
    RequestPreview();
}

void TImportMapperForm::ApplyFileType(TDataFileType Type)
{
    const bool book = Type == ftXLS || Type == ftXLSX;
    for (QWidget *w : QList<QWidget *>{tbnTab, tbnSpace, tbnComma, tbnSemicolon, tbnOther, tbnFixed, edtOther,
                                       sedWidth, lblQuote, edtQuote}) {
        w->setVisible(!book);
    }
    if (book) {
        tbnTab->setChecked(true);
        DelimiterClicked();
        const QSignalBlocker block(edtQuote);
        edtQuote->setText(QStringLiteral("\""));
        return;
    }
    QToolButton *def = nullptr;
    if (Type == ftTabTxt) {
        def = tbnTab;
    } else if (Type == ftCSV || Type == ftCommaTxt) {
        def = tbnComma;
    } else if (Type == ftSKV) {
        def = tbnSemicolon;
    }
    if (def && !def->isChecked()) {
        def->setChecked(true);
        DelimiterClicked();
    }
}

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
        if (edtOther->text().isEmpty()) {
            const QSignalBlocker block(edtOther);
            edtOther->setText(QStringLiteral(","));
        }
        FDelimiter = edtOther->text().at(0);
    }
    edtOther->setEnabled(tbnOther->isChecked());
    sedWidth->setEnabled(tbnFixed->isChecked());
    lblQuote->setEnabled(!tbnFixed->isChecked());
    edtQuote->setEnabled(!tbnFixed->isChecked());
    RequestPreview();
}

void TImportMapperForm::RequestPreview()
{
    if (FPreviewPending) {
        return;
    }
    FPreviewPending = true;
    QTimer::singleShot(0, this, [this] {
        if (FPreviewPending) {
            UpdatePreview();
        }
    });
}

void TImportMapperForm::UpdatePreview()
{
    FPreviewPending = false;
    const int col = sgPreview->currentColumn();
    const int row = sgPreview->currentRow();
    sgPreview->clearContents();
    sgPreview->setColumnCount(qMax<int>(FFields.size(), 1));
    sgPreview->setRowCount(1);
    if (FSourceLoaded) {
        const QList<QStringList> rows =
            ReadImportRecords(FSourceText, sedSkip->Value(), Split(), PreviewRows);
        sgPreview->setRowCount(qMax<int>(rows.size(), 1));
        for (int r = 0; r < rows.size(); ++r) {
            if (rows[r].size() > sgPreview->columnCount()) {
                sgPreview->setColumnCount(rows[r].size());
            }
            for (int c = 0; c < rows[r].size(); ++c) {
                sgPreview->setItem(r, c, new QTableWidgetItem(rows[r][c]));
            }
        }
    }
    ShowHeader();
    if (col >= 0) {
        sgPreview->setCurrentCell(qMin(qMax(row, 0), sgPreview->rowCount() - 1),
                                  qMin(col, sgPreview->columnCount() - 1));
    }
    UpdateActions();
}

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

int TImportMapperForm::RunImportNow(const TImportRowEvent &OnRow)
{
    FOutcome = TImportOutcome();
    if (!FSourceLoaded) {
        FOutcome.Result = 3;
        return 3;
    }
    // The source is read again: the import takes the file as it is now.
    QString error;
    TImportJob job;
    if (!LoadImportSource(FSourceFile, ImportTypeOfFileName(FSourceFile, FTypes), job.SourceText, error)) {
        LogError(QStringLiteral("TImportMapperForm"), QStringLiteral("RunImportNow"), error);
        ShowInfo(tr("The file %1 cannot be read: %2").arg(FSourceFile, error));
        FOutcome.Result = 3;
        FOutcome.Failure = error;
        return 3;
    }
    job.Skip = sedSkip->Value();
    job.Split = Split();
    if (FWorkbook) {
        job.Split = TImportSplit();
    }
    job.Mapping = Mapping();
    job.Reject = chReject->isChecked();
    job.LogFileName = edtLog->text().trimmed();
    QObject *sender = parent() ? parent() : this;
    FOutcome = RunImport(job, [&](const QStringList &values, QString &errorText, bool &reject) {
        OnRow(sender, this, values, errorText, reject);
    });
    if (FOutcome.Result == 3) {
        LogError(QStringLiteral("TImportMapperForm"), QStringLiteral("RunImportNow"), FOutcome.Failure);
    }
    if (FOutcome.Rejected > 0) {
        ShowInfo(FOutcome.RejectReport(FOutcome.LogKept));
    }
    return FOutcome.Result;
}

int TImportMapperForm::Execute(const TImportRowEvent &OnRow)
{
    if (FOrigFields.isEmpty()) {
        return ModalResultCancel;
    }
    const QString name = ChooseSourceFile
                             ? ChooseSourceFile()
                             : QFileDialog::getOpenFileName(parentWidget(), QString(), QString(), FFilter);
    if (name.isEmpty()) {
        return ModalResultCancel;
    }
    SetSourceFile(name);
    UpdatePreview();
    const int result = exec();
    if (ModalResult() != ModalResultOk && result != ModalResultOk) {
        return ModalResult() ? ModalResult() : result;
    }
    return RunImportNow(OnRow);
}
