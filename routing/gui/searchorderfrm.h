// The window "Routing search order": per organisation area one tab per routed
// contact source type, its search-order rows in a grid (one contact-data key per
// column), moved with the row-move buttons and saved when the tab, the area or
// the window is left.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>

class QComboBox;
class QTabBar;
class TAreaFilterFrame;
class TGridRowMoveFrame;
class TRQGridFrame;
class TRQObject;
class TRoutOrder;
class TRoutOrderList;
class TRoutOrderRow;
class TUdataList;

class TRoutSearchOrderFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Reads the contact-data keys and loads the first tab for the area filter's area.
    explicit TRoutSearchOrderFrm(QWidget *Owner = nullptr);
    ~TRoutSearchOrderFrm() override;

    TAreaFilterFrame *AreaFilter;
    QTabBar *tcTabs;
    TRQGridFrame *rqgOrder;
    QComboBox *cbUdata;
    TGridRowMoveFrame *rmfUpDown;

    TRoutOrderList *Orders() const { return FOrders; }
    // The order of the current tab.
    TRoutOrder *CurrentOrder() const { return FCurrent; }
    TUdataList *Keys() const { return FKeys; }
    // The search-order row of a grid row (null for the blank row).
    TRoutOrderRow *RowAt(int GridRow) const;

    // As the tab control does: ends an open edit, asks to save, then loads the tab or goes back to the
    // current one.
    void tcTabsChange(int Index);
    // The chosen key of the open editor goes into its cell and its row.
    void cbUdataExit(int Col, int Row);
    // Saves the current order; false when the save failed and the administrator chose to stay.
    bool SaveOrder();
    // "Do you want to save changes?" before the order is left (only while it is unsaved); false: stay.
    bool AskSave();
    // The current tab loaded for the filter's area.
    void LoadCurrentTab();

    void done(int Result) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    void FillGrid();
    void FillRow(int GridRow);
    void Renumber();
    void SetKeyColumns(int Count);
    void EditCell(int ACol, int ARow, QWidget *&Editor);

    TUdataList *FKeys = nullptr;
    TRoutOrderList *FOrders = nullptr;
    TRoutOrder *FCurrent = nullptr;
    int FTab = 0;
    // The keys of cbUdata's items, in item order (null for the empty item).
    QList<TRQObject *> FComboKeys;
};
