// The editor of start objects: their call-parameter assignments and exits, the start categories they carry
// and the objects that refer to them.
#pragma once

#include "dlgobjbaseform.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class TDlgAssignmentFrame;
class TDlgExitsFrame;
class TFlowIconGrid;
class TStartObject;

class TfrmDlgStart : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgStart(QWidget *Owner = nullptr);
    ~TfrmDlgStart() override;

    QTabWidget *pcTabs = nullptr;
    QWidget *tsExits = nullptr;
    QLabel *lblAssignments = nullptr;
    TDlgAssignmentFrame *fmeAssignments = nullptr;
    TDlgExitsFrame *fmeExits = nullptr;
    QWidget *tsDetails = nullptr;
    // One checkable entry per start category of the catalogue (the category id as the entry's data).
    QListWidget *clbCategories = nullptr;
    QWidget *tsReferences = nullptr;
    TFlowIconGrid *rqgRefs = nullptr;

    enum TRefColumn { rcFlowId = 0, rcFlowName = 1, rcObjectId = 2, rcObjectName = 3, rcType = 4 };

    // Reads the start object again, binds the frames and the category list and shows the form.
    int SetObject(TBrowseList *List) override;
    // Links checked categories the object does not hold and unlinks unchecked ones it holds (above the
    // execute right), then the header's fields.
    void ControlsToObject() override;
    // The hint of a category entry (empty for none).
    virtual QString CategoryHint(const QListWidgetItem *Item) const;

    TStartObject *StartObject() const;
    // The references page: filled on its first visit.
    void FillReferences();
    void rqgRefsLinkClick(int ACol, int ARow);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void FitExits();
    void PageChanged(int Index);
    bool FRefsFilled = false;
};
