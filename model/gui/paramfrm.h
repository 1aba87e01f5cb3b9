// The window "System parameters": the system, organisation-area and second-
// database parameters tab by tab in a grid, each changed value saved at once.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QTabWidget;
class TAreaFilterFrame;
class TAreaFilterSession;
class TOrgArea;
class TRQObject;
class TRQGridFrame;
class TSpinEdit;
class TSysParamBase;
class TSysParamTab;
class TSystemParamList;
class TListEditor;

// The modal result of a window ended by an unexpected error.
inline constexpr int ParamFrmResultAbort = 4;

// Grid columns.
enum TParamCol { pcName = 0, pcDescription = 1, pcValue = 2, pcInfo = 3 };

class TParamFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Reads the parameters (raises ERQException when the server gives none). The area filter works on
    // AreaSession, or on the installed one (AreaFilterSession()) when it is null.
    explicit TParamFrm(QWidget *owner = nullptr, TAreaFilterSession *AreaSession = nullptr);
    ~TParamFrm() override;

    // Selects the tab of that name (unknown: logs and takes the first), fills the grid and shows the
    // window modally; returns the modal result.
    int ShowModalWithArgs(const QString &TabName);
    // The selection and filling of ShowModalWithArgs without showing.
    void SelectTabByName(const QString &TabName);

    QTabWidget *tcParam;
    TRQGridFrame *rqgParam;
    TSpinEdit *sedValue;
    QLineEdit *edtValue;
    QComboBox *cbValue;
    // The organisation-area filter: "[All]" (with the system right) and the user's areas.
    TAreaFilterFrame *AreaFilter;
    // Index = deployment method + 1; 6 the organisation-area parameter.
    QList<QPixmap> ilParamHints;

    TSystemParamList *ParamList() const { return FList; }
    // A value was saved while the window was open.
    bool ValueSaved() const { return FSaved; }
    bool AreaFilterShown() const { return FShowFilter; }
    // The parameter tab shown (null for "[All]").
    TSysParamTab *CurrentTab() const;
    // The area chosen in the filter; null for all areas (and while the filter is hidden).
    TOrgArea *FilterArea() const;
    // Chooses the area's entry in the filter as the user does (null: the all-areas entry).
    void SetFilterArea(TOrgArea *Area);
    // The user's current area when the window opened; set back on closing with the system right.
    TOrgArea *RememberedArea() const { return FRememberedArea; }

    TSysParamBase *RowParam(int Row) const;
    // The row of a parameter by name and area key (empty: the system's); -1 when not shown.
    int RowOfParam(const QString &Name, const QString &AreaName = QString()) const;
    // Whether the value of the parameter can be changed here and now.
    bool CanEditValue(const TSysParamBase *Param) const;
    QString CellHint(int Col, int Row) const;
    // "SysPar" with the page of the current row's tab and the parameter.
    QString HelpTopic() const;
    static QString DeploymentHint(int Method);

    // Run when the window closes after a saved value (the main window reads the parameters again).
    std::function<void(TSystemParamList *List)> OnApplySystemParams;

    void FillGrid();

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    class TMyFormData;
    void TabChanged(int Index);
    void AreaChanged();
    // Stores the typed value (with EntryKey the value-list entry of that key) and saves it at once; a
    // refused save puts the old value back and marks the parameter saved.
    void SaveValue(TSysParamBase *Param, const QString &Value, const QString &EntryKey = QString());
    QWidget *EditorFor(const TSysParamBase *Param);
    QString ValueText(const TSysParamBase *Param) const;
    bool IsRepresentative(const TSysParamBase *Param) const;
    void ShowError(const QString &Text);

    TAreaFilterSession *FAreaSession = nullptr;
    TOrgArea *FRememberedArea = nullptr;
    TSystemParamList *FList = nullptr;
    // The parameters shown (not owned) and the grid's binding to them.
    TRQObjectList FShown;
    TListEditor *FBinding = nullptr;
    QList<TSysParamTab *> FTabs;
    bool FSystemRight = false;
    bool FShowFilter = false;
    bool FSaved = false;
    bool FClosed = false;
};

// Opens the window on a tab, modally; after a saved change ApplySystemParams gets the window's
// parameter list before the window goes. A failed read is shown and gives 0.
int ShowParamForm(QWidget *Owner, const QString &TabName,
                  std::function<void(TSystemParamList *List)> ApplySystemParams);
