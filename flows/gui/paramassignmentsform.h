// The window "Call parameter assignments": every assignment of a call parameter that flow objects make
// (upper grid, narrowed by an access-number filter to the flows reached from one number) and that access
// numbers make on arrival (lower grid), with links to the object's editor and to the number in the flow
// editor. It writes nothing.
#pragma once

#include "shell/kit/standardform.h"

class QComboBox;
class QLabel;
class QSplitter;
class TAccessAssignList;
class TDialogAssignList;
class TRQGridFrame;

class TParamAssignmentsForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TParamAssignmentsForm(QWidget *Owner = nullptr);
    ~TParamAssignmentsForm() override;

    QWidget *pnlTop = nullptr;
    QLabel *lblDialogAssignments = nullptr;
    QLabel *lblBNrFilter = nullptr;
    QComboBox *cbBnrFilter = nullptr;
    QSplitter *splAccess = nullptr;
    TRQGridFrame *rqgDialog = nullptr;
    TRQGridFrame *rqgAccess = nullptr;

    enum TDialogColumn { dcFlowId = 0, dcFlowName = 1, dcObjectId = 2, dcObjectName = 3, dcParameter = 4, dcValue = 5 };
    enum TAccessColumn { acBNo = 0, acANo = 1, acParameter = 2, acValue = 3 };

    void FillDialogGrid();
    void FillAccessGrid();
    void cbBnrFilterChange();
    void DialogLinkClick(int Row);
    void AccessLinkClick(int Row);
    // The filter's access-number id (0 for all numbers).
    int FilterId() const;
    TDialogAssignList *DialogList() const { return FDialogList; }
    TAccessAssignList *AccessList() const { return FAccessList; }
    // The splitter's caption ("..." added while the lower grid is at its minimum height).
    QString SplitterCaption() const;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TDialogAssignList *FDialogList = nullptr;
    TAccessAssignList *FAccessList = nullptr;
    int FSavedHeight = 0;
    bool FShown = false;
};
