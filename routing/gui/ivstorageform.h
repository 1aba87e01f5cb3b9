// The editor of an organisation area's interaction-view storage rules: which interactions are stored,
// how many days their data and media stay, and the exceptions of task types and storage classes.
// Everything is saved in one transaction on OK, or after the question before the area changes.
#pragma once

#include "shell/kit/standardform.h"

#include <QDate>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TAreaFilterFrame;
class TIVStorageClass;
class TIVStorageClassList;
class TIVStorageRules;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSpinEdit;
class TTask;

// The approximate length of Days: nothing up to 6 days, else weeks below the length of Today's month,
// months below the length of its year, years beyond ("≈2.9 weeks").
QString IVStorageApproxText(int Days, const QDate &Today);

class TIVStorageForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TIVStorageForm(QWidget *Owner = nullptr);
    ~TIVStorageForm() override;

    // IVStorageApproxText on the form's clock.
    QString ApproxText(int Days) const { return IVStorageApproxText(Days, Today()); }
    // The date the month and year lengths are taken from (today unless a test sets another).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // Reads the filter's area into the controls and grids.
    void AreaChanged();
    // Writes the controls into the rules and saves everything unsaved in one transaction; false (after
    // the message) when the save failed.
    bool SaveAll();
    // The warning's opacity (0: hidden) from the greatest reduction of a stored storage time.
    void UpdateWarning();
    int WarningOpacity() const { return FWarningOpacity; }

    TIVStorageRules *Rules() const { return FRules.get(); }
    TIVStorageClassList *Classes() const { return FClasses.get(); }

    TAreaFilterFrame *AreaFilter;
    QWidget *pnlAreaData;
    std::array<QCheckBox *, 7> chStore{};
    TSpinEdit *sedStdDays;
    TSpinEdit *sedStdMediaDays;
    QLabel *txtAltTime;
    QLabel *txtAltMediaTime;
    QLabel *imgWarning;
    QTabWidget *pcExceptions;
    TRQGridFrame *rqgTasks;
    TRQGridFrame *rqgClasses;
    TListEditor *TaskBinding;
    TListEditor *ClassBinding;
    QComboBox *cbTask;
    TSpinEdit *sedTData, *sedTMedia, *sedCData, *sedCMedia;
    QLineEdit *edtDBName;
    QLineEdit *edtGUIName;

private:
    void BuildAreaPanel();
    void BuildTaskGrid();
    void BuildClassGrid();
    void AreaValueChanged(TSpinEdit *Edit);
    void CheckMediaDays();
    void StoreControls();
    bool Unsaved() const;
    void FillGrids();
    void ChooseTask(TTask &Task);
    void ReturnTask(TTask *Task);
    void FillTaskChoice();
    // The days a cell edit asks for: a data value below the media days, or a media value above the
    // data days, asks to set both (OK) or reopens the editor (Cancel). False when nothing was set.
    bool SetDays(TRQGridFrame *Grid, TRQObject &Obj, int Col, bool IsData, int Value, int &Data, int &Media);

    std::unique_ptr<TIVStorageRules> FRules;
    std::unique_ptr<TIVStorageClassList> FClasses;
    std::unique_ptr<TRQObjectList> FTaskRows;
    int FWarningOpacity = 0;
    bool FLoading = false;
};
