// The window "Start object selector": a filter line over the start objects of any flows with their
// categories, from which the administrator picks the start object a jump outlet, an access number or a
// subroutine leads to.
#pragma once

#include "shell/kit/standardform.h"

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QTimer;
class TOutlet;
class TRQGridFrame;
class TStartObject;
class TStartObjectList;

// Filter modes: Contains * 4 + Begins * 2 + Case sensitive.
enum TStartFilterMode { sfmCase = 1, sfmBegins = 2, sfmContains = 4 };

// Whether Text matches Term in the filter mode (0 to 5); raises ERQException "Invalid filter mode" for any
// other mode. Case is folded with the user's locale.
bool StartFilterMatch(int Mode, const QString &Term, const QString &Text);

// Moves Form so that it opens at the bottom left of the grid's cell (screen position).
void PlaceAtGridCell(QWidget *Form, TRQGridFrame *Grid, int Col, int Row);

class TStartObjectsForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TStartObjectsForm(QWidget *Owner = nullptr);

    QLineEdit *edtFilter;
    TRQGridFrame *rqgItems;
    QTimer *tmrFilter;
    QMenu *pumMode;
    QAction *miCase;
    QAction *miEquals;
    QAction *miBegins;
    QAction *miContains;
    QAction *miUndo;
    QAction *miCut;
    QAction *miCopy;
    QAction *miPaste;
    QAction *miSelAll;
    // "Show hidden flows" in the grid's menu; null below the own right.
    QAction *pmiShowHidden = nullptr;

    enum TColumn { scFlowId = 0, scFlowName = 1, scObjectId = 2, scObjectName = 3, scCategories = 4 };

    // The start objects the outlet may lead to; on OK the outlet is aimed at the chosen one.
    int SelectForOutlet(TStartObjectList *List, TOutlet *Outlet);
    // Every start object of the list with StartObject selected; OK only on another one, which StartObject
    // then becomes.
    int Select(TStartObjectList *List, TStartObject *&StartObject);

    int FilterMode() const;
    void ApplyFilter();
    void tmrFilterTimer();
    // The edit items of the filter line's menu follow the line.
    void UpdateEditItems();
    // The start object of the current row; null.
    TStartObject *Chosen() const;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    bool Shows(TStartObject *Object, const QStringList &Terms) const;
    void UpdateOk();
    int Run(TStartObjectList *List);

    TStartObjectList *FList = nullptr;
    TOutlet *FOutlet = nullptr;
    TStartObject *FCurrent = nullptr;
    bool FFitColumns = true;
    bool FFitted = false;
};
