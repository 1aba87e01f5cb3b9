// The editor of a phrase object: whether it plays a recorded phrase item or reads a call parameter's value
// out in a chosen format, whether it is active, the timers of its slot and its exit.
#pragma once

#include "dlgobjbaseform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDlgExitsFrame;
class TDlgStdCronFrame;
class TPhraseFrame;
class TPhraseObject;

// The output formats offered for a call parameter's data type: the positions (1-12) in the order shown.
QList<int> PhraseFormatsOfDataType(int DataType);
// The caption of a format position ("Stored phrase (m1)"); Custom is the stored text shown for position 0.
QString PhraseFormatCaption(int Position, const QString &Custom = QString());

class TfrmDlgPhrase : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgPhrase(QWidget *Owner = nullptr);

    QLabel *imgCron;
    QWidget *pnlParams;
    QTabWidget *pcMode;
    QWidget *tsPhrase;
    QWidget *tsParameter;
    QCheckBox *chDlgActive;
    QLabel *lblIVRAddress;
    QLineEdit *edtIVRAddress;
    QLineEdit *edtPhraseName;
    QLineEdit *edtVoxFile;
    TPhraseFrame *fmePhrase;
    QLabel *lblParameter;
    QComboBox *cbParameter;
    QLabel *lblFormat;
    QComboBox *cbFormat;
    QWidget *pnlCron;
    QLabel *lblCron;
    TDlgStdCronFrame *fmeCron;
    TDlgExitsFrame *fmeExits;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;

    void UpdateFormatList();
    void UpdateOK();
    void ShowPhraseItem();
    void PhraseItemChosen();
    void pcModeChange();
    void chDlgActiveClick();
    void CronsChange();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TPhraseObject *PhraseObject() const;
    bool OnParameterPage() const;
    // The edited object, known before the base form's SetObject runs.
    TPhraseObject *FPhraseObject = nullptr;
    bool FActiveConnected = false;
};

// Registers the editor for type 8 unless a form is registered for it already.
void RegisterPhraseObjectEditor();
