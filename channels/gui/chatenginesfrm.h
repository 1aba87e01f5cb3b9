// The chat engines editor: one row per engine with its capacity, read timing and inactivity settings,
// and beside the grid the allowed origins of the current engine in the area chosen, with the flag for
// clients that send no "origin" header. Saves everything in one bundle on OK. The chat entrances
// editor opens it as a picker (SelectEngine) on its own engine list.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSplitter;
class QWidget;
class TAreaFilterFrame;
class TChatEngine;
class TChatEngineList;
class TChatOrigins;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TSpinEdit;

// The columns of the engines grid.
enum TChatEngineColumn { cecName, cecDesc, cecMaxChats, cecLinger, cecDelay, cecTimeout, cecMethod };

// The texts of the Detector column, in the order of the methods.
const QStringList &ChatDetectorTexts();
// The highest read linger time: a third of the delay's maximum, so that three times it always fits.
constexpr int MaxReadLingerTime = 715827882;

class TChatEnginesFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Multitenant: the system has organisation areas (the area filter is shown).
    explicit TChatEnginesFrm(QWidget *Owner = nullptr, bool Multitenant = false);
    ~TChatEnginesFrm() override;

    // The picker: List is the caller's (not loaded, not freed); the engine current at OK, after the
    // engines were saved; null after Cancel.
    TChatEngine *SelectEngine(TChatEngineList *List);

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TChatEngineList *List() const { return FList; }
    bool IsPicker() const { return FPicker; }
    // The engine of the current row; null on the blank row.
    TChatEngine *CurrentEngine() const;
    // The origins the panel shows; null without a current engine.
    TChatOrigins *ShownOrigins() const { return FOrigins; }
    // The origins panel again from the current engine and the area (what the queued refresh runs).
    void RefreshOrigins();
    // The refresh after the current event (several requests of one event run once).
    void QueueRefreshOrigins();
    // The origins grid's export: the header lines and the file name it proposes.
    QStringList OriginsExportHeader() const;
    QString OriginsExportFileName() const;

    QSplitter *sptDetails;
    TRQGridFrame *rqgEngines;
    QWidget *pnlDetails;
    TAreaFilterFrame *AreaFilter;
    QCheckBox *chNoOriginOK;
    TRQGridFrame *rqgOrigins;
    QLineEdit *edtChatEngingeName;
    QLineEdit *edtChatEngingeDesc;
    TSpinEdit *sedMaxChats;
    TSpinEdit *sedLinger;
    TSpinEdit *sedDelay;
    TSpinEdit *sedTimeout;
    QComboBox *cbMethod;
    QLineEdit *edtOrigin;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void FormShow();
    // OK: the engines saved in one bundle; true when the form may close.
    bool SaveEngines();
    void DropRemovedEngines();
    void FreeEngine(TRQObject *Obj);
    void SetUpEngines();
    void SetUpOrigins();
    void OriginEdited(int ARow, const QString &OldVal, const QString &NewVal);
    void OriginsExport();
    void EngineChanged(TChatEngine *Engine);
    TRQObject *FilterArea() const;

    bool FMultitenant;
    bool FPicker = false;
    bool FShown = false;
    bool FRefreshPending = false;
    TChatEngineList *FList = nullptr;
    TListEditor *FBinding = nullptr;
    TChatOrigins *FOrigins = nullptr;
    TChatEngine *FShownEngine = nullptr;
};
