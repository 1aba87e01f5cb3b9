// The input object editor: the common input editor with the choice between DTMF and voice input (the
// recording time and the phrase distribution of a voice input), the condition of a valid input and the
// values used on invalid input and on time-out.
#pragma once

#include "inputbaseform.h"

class QRadioButton;
class TDlgExitsFrame;
class TInputObject;
class TfmeCallParamEditor;

class TfrmDialogInput : public TfrmDialogInputBase
{
    Q_OBJECT
public:
    explicit TfrmDialogInput(QWidget *Owner = nullptr);
    ~TfrmDialogInput() override;

    QLabel *lblCondition = nullptr;
    QLineEdit *edtCondition = nullptr;
    QLabel *lblDefInvalid = nullptr;
    TfmeCallParamEditor *cpeDefInvalid = nullptr;
    QLabel *lblDefTimeout = nullptr;
    TfmeCallParamEditor *cpeDefTimeout = nullptr;
    QTabWidget *pcMode = nullptr;
    QWidget *tsVoice = nullptr;
    QLabel *txtRecTime = nullptr;
    TSpinEdit *sedRecTime = nullptr;
    QGroupBox *rgDistrib = nullptr;
    QRadioButton *rbDirect = nullptr;
    QRadioButton *rbOrdered = nullptr;
    QWidget *tsDTMF = nullptr;
    TDlgExitsFrame *fmeExits = nullptr;

    // Reads the object again from the server, then the input base fills the controls.
    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    // Voice input: the string parameters without value set (and the current one first when it is not one
    // of them); DTMF input: every parameter offered to input objects.
    void FillCallParams() override;
    void cbCallParamChange() override;
    // Moves the DTMF controls of the input base onto the DTMF page.
    void LayoutDTMFPage();
    bool OnVoicePage() const;
    // The parameters usable for voice input (built on first use).
    TCallParamList *VoiceParams();

protected:
    bool WritesDtmfControls() const override { return !OnVoicePage(); }
    void ReleaseObjects() override;

private:
    // The value editors write into the parameter they are bound to when left; the shared parameter gets
    // its value and state back, the editors keep the text.
    void KeepParameter(TfmeCallParamEditor *Editor);

    TInputObject *FInputObject = nullptr;
    TCallParamList *FVoiceParams = nullptr;
    QString FBoundValue;
    bool FBoundSaved = true;
};
