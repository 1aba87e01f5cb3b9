// The window "Query data": the tables of the receiver "Local query data" with their descriptions, and the rows
// of the chosen table under its input and output labels. Tables are edited with own on "queryTable"; rows
// with the flow editor's modify right.
#pragma once

#include "shell/kit/standardform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class TDialogFlowList;
class TQueryData;
class TQueryDataTable;
class TRQGridFrame;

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
    TRQGridFrame *rqgData;
    QLabel *lblNoLabels;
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

    void done(int Result) override;

private:
    void TableEditLeft(int Col, int Row, const QString &NewVal);
    void DataEditLeft(int Col, int Row, const QString &NewVal);
    void DeleteTable(int Row, bool Query, int &Action);

    TDialogFlowList *FFlowList;
    bool FTablesReadOnly = true;
    bool FDataReadOnly = true;
    QList<int> FInPositions;
    QList<int> FOutPositions;
};
