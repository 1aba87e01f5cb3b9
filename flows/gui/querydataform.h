// The window "Query data": the tables of the receiver "Local query data" with their descriptions, and the rows
// of the chosen table under its input and output labels. Tables are edited with own on "queryTable"; rows
// with the flow editor's modify right.
#pragma once

#include "shell/kit/standardform.h"

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class TDialogFlowList;
class TGridRowMoveFrame;
class TQueryData;
class TQueryDataTable;
class TRQGridFrame;

// The twenty numbered labels of one direction of a query data table, with Up and Down to move them.
class TQueryKeyHdrFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TQueryKeyHdrFrame(QWidget *Parent = nullptr);

    TRQGridFrame *Grid;
    QLineEdit *edtText;
    TGridRowMoveFrame *rmfUpDown;

    // Once after each SetTable, at the first change of a label.
    std::function<void(TQueryKeyHdrFrame *Sender)> OnChange;

    // The labels of Direction (1 input, 2 output) of the table (none: twenty empty rows).
    void SetTable(TQueryDataTable *Table, int Direction);
    TQueryDataTable *Table() const { return FTable; }
    int Direction() const { return FDirection; }
    void SetReadOnly(bool Value);
    bool IsReadOnly() const { return FReadOnly; }
    // The column group over both columns.
    void SetCaption(const QString &Text);
    // The label of a row is empty while a later one is not.
    bool LabelMissing(int Row) const;

    void edtTextExit(int Row, const QString &OldVal, const QString &NewVal);
    void DeleteLabel(int Row);
    // After the row-move frame swapped two rows: both are numbered and written back.
    void RowsMoved(int From, int To);

private:
    void Changed();

    TQueryDataTable *FTable = nullptr;
    int FDirection = 1;
    bool FReadOnly = false;
    bool FNotified = false;
};

// The receiver of query calls that read this window's data.
constexpr int QueryDataReceiver = 7;

class TQueryDataForm : public TStandardForm
{
    Q_OBJECT
public:
    TQueryDataForm(TDialogFlowList *FlowList, QWidget *Owner = nullptr);
    ~TQueryDataForm() override;
    // Shows the window modally; true when OK saved.
    static bool Execute(TDialogFlowList *FlowList, QWidget *Owner);

    enum TTableColumn { tcName = 0, tcDescription = 1 };

    QSplitter *sptTables;
    TRQGridFrame *rqgTables;
    QTabWidget *pcPage;
    QWidget *tsData;
    QWidget *tsLabels;
    TRQGridFrame *rqgData;
    QWidget *pnlNote;
    QLabel *imgNote;
    QLabel *lblNoLabels;
    QWidget *pnlInOut;
    TQueryKeyHdrFrame *qpfIn;
    TQueryKeyHdrFrame *qpfOut;
    QLineEdit *edtTableText;
    QLineEdit *edtValue;
    QPushButton *btnProcedures;

    bool TablesReadOnly() const { return FTablesReadOnly; }
    TQueryDataTable *CurrentTable() const;
    void FillTables();
    void FillData();
    // The data column's direction (1 input, 2 output) and position (1-20); false for none.
    bool DataColumn(int Col, int &Direction, int &Position) const;
    QString TableCellError(int Col, int Row) const;
    QString DataCellError(int Col, int Row) const;
    // Saves tables and rows in one batch; false (the error box answered OK) keeps the window.
    bool SaveAll(bool &Ignored);
    bool HasChanges() const;
    TDialogFlowList *FlowList() const { return FFlowList; }

    // The label frames show the current table, read-only when it cannot be edited.
    void FillLabels();

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    void TableEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void DataEditLeft(int Col, int Row, const QString &NewVal);
    void DeleteTable(int Row, bool Query, int &Action);

    TDialogFlowList *FFlowList;
    bool FTablesReadOnly = true;
    bool FDataReadOnly = true;
    QList<int> FInPositions;
    QList<int> FOutPositions;
};
