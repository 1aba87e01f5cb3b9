#pragma once

// The dialog through which rows are imported into a grid from a delimited or
// fixed-width text file or a workbook. The caller names the target fields; the
// user picks the source, tells how its lines are split, sees a preview with the
// field names above the columns, moves names sideways until each stands over
// the right column, and starts the import. Each line's values go to the
// caller's row event in the caller's field order; rejected lines are counted,
// reported and, with a log file, written there.

#include "shell/core/importlogic.h"
#include "shell/kit/standardform.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDrag;
class QFileDialog;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class TSpinEdit;

// A field name being dragged from one preview column to another: the grid, the
// column it was taken from, the column it would drop on, its text and the image
// shown under the pointer (the header cell, one pixel larger on each side).
class TColDragObject
{
public:
    TColDragObject(QTableWidget *Grid, int SourceCol, const QString &Text, const QPixmap &Image,
                   const QPoint &HotSpot)
        : Grid(Grid), SourceCol(SourceCol), TargetCol(SourceCol), Text(Text), FImage(Image), FHotSpot(HotSpot)
    {
    }
    const QPixmap &GetDragImages() const { return FImage; }
    QPoint HotSpot() const { return FHotSpot; }

    QTableWidget *Grid = nullptr;
    int SourceCol;
    int TargetCol;
    QString Text;

private:
    QPixmap FImage;
    QPoint FHotSpot;
};

class TImportMapperForm : public TStandardForm
{
    Q_OBJECT

public:
    explicit TImportMapperForm(QWidget *parent = nullptr);
    ~TImportMapperForm() override;

    // The target field names in their current column order.
    QStringList Fields() const { return FFields; }
    // The caller's field names (in its order); the field mapping starts over.
    void SetFields(const QStringList &Fields);
    QString OrigCol(int Index) const { return FOrigFields.value(Index); }
    void SetReject(bool Value);

    // 2: no fields or no file chosen; the dialog's result when closed without
    // importing; 1 after an import; 3 when the import stopped on an exception.
    int Execute(const TImportRowEvent &OnRow);

    // How Execute asks for the source file (tests replace it); empty: cancelled.
    // Without it the open dialog below is shown.
    std::function<QString()> ChooseSourceFile;
    // The open dialog: existing files only, one filter entry per data-file type.
    QFileDialog *OpenDialog() const { return FOpenDialog; }
    // The drag loop of a header drag (tests replace it to drive the drop events).
    std::function<Qt::DropAction(QDrag *)> ExecDrag;

    // The parts of Execute, for callers that show the form themselves.
    void SetSourceFile(const QString &FileName);
    int RunImportNow(const TImportRowEvent &OnRow);
    // The preview at once (it is otherwise coalesced to the next event-loop turn).
    void UpdatePreview();
    // Moves the selected column's name one step; false when it cannot move.
    bool ShiftField(int Step);
    // Exchanges the names over two columns (a header drag drops this way); false when it cannot.
    bool MoveFieldTo(int From, int To);
    // The column a header drag would drop on, -1 when none.
    int DragTarget() const;
    // The header drag in progress, nullptr when none.
    const TColDragObject *ColDrag() const { return FColDrag.get(); }
    // The image of a header drag taken from Column: the header cell one pixel larger on each side.
    QPixmap ColumnDragImage(int Column) const;
    // The background of a preview cell: the selected column blended with the highlight colour,
    // a header cell under a column drag with 196 parts of it.
    QColor CellBackground(int Column, bool Header = false) const;
    // The field mapping as it stands.
    TFieldMapping Mapping() const;
    // The split settings the preview and the import use.
    TImportSplit Split() const;
    // The outcome of the last import.
    const TImportOutcome &LastOutcome() const { return FOutcome; }

    QLineEdit *edtFile = nullptr;
    QToolButton *btnFile = nullptr;
    QLabel *lblSkip = nullptr;
    TSpinEdit *sedSkip = nullptr;
    QLabel *lblDelimiter = nullptr;
    QWidget *tbrDelimiter = nullptr;
    QToolButton *tbnTab = nullptr;
    QToolButton *tbnSpace = nullptr;
    QToolButton *tbnComma = nullptr;
    QToolButton *tbnSemicolon = nullptr;
    QToolButton *tbnOther = nullptr;
    QToolButton *tbnFixed = nullptr;
    QLineEdit *edtOther = nullptr;
    TSpinEdit *sedWidth = nullptr;
    QLabel *lblQuote = nullptr;
    QLineEdit *edtQuote = nullptr;
    QLabel *lblPreview = nullptr;
    QTableWidget *sgPreview = nullptr;
    QAction *actLShift = nullptr;
    QAction *actRShift = nullptr;
    QLineEdit *edtLog = nullptr;
    QToolButton *btnLog = nullptr;
    QCheckBox *chReject = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FileChanged();
    void ApplyFileType(TDataFileType Type);
    void DelimiterClicked();
    void RequestPreview();
    void ShowHeader();
    void UpdateActions();
    void PadFields();
    void ChooseLogFile();
    void OpenFilterSelected(const QString &Filter);
    void StartColumnDrag();
    bool ColumnDragEvent(QEvent *event);
    void FitMinimumWidth();
    // A first line of field names, once for each source and way of splitting: skipped, and every
    // field it names put over its column.
    void MatchHeaderLine();
    // The fields in the caller's order and no line skipped, when a line of field names had set them.
    void ForgetHeaderLine();
    // The delimiter a text file's first line uses most, of tab, semicolon and comma; none when it has none.
    QChar DelimiterOfFirstLine() const;

    QStringList FFields;
    QStringList FOrigFields;
    QList<int> FColumnOrig; // per column: the caller's field index, -1 for none
    QButtonGroup *FDelimiters = nullptr;
    QChar FDelimiter = u'\t';
    QString FSourceFile;
    std::unique_ptr<TImportSource> FPreviewSource;
    bool FSourceLoaded = false;
    bool FWorkbook = false;
    bool FPreviewPending = false;
    QString FHeaderChecked; // the source and splitting whose first line MatchHeaderLine looked at
    bool FSkipFromHeader = false; // the skipped line and the fields' order came from a line of field names
    // The columns of the matched line of field names, -1 without one: a record's values beyond them stand
    // under no field.
    int FHeaderWidth = -1;
    TDataFileTypeArray FTypes;
    QStringList FNameFilters;
    QFileDialog *FOpenDialog = nullptr;
    TImportOutcome FOutcome;
    int FDragSource = -1; // the named header cell pressed, until the drag starts or the button is released
    QPoint FDragStart;
    std::unique_ptr<TColDragObject> FColDrag;
    QPointer<QWidget> FHeaderViewport;
    QPointer<QWidget> FGridViewport;
};
