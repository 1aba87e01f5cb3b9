// The default settings of the two agent clients for one organisation area: a page per client ("Quor Agent",
// "Quor Mistrow") of panels, each setting with a Propagate button beside it. OK saves the changed
// settings; the area choice asks first. A control whose keys the area lacks is disabled, and a load that
// failed part-way disables both pages until a load succeeds.
#pragma once

#include "shell/kit/standardform.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class TAreaFilterFrame;
class TDynGroupBox;
class TPopModeSTFrame;
class TSettingsList;
class TSpinEdit;
class TfmeCheckComboBox;
class TfmeCheckSpinEdit;

class TClientSettingsFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TClientSettingsFrm(QWidget *Owner = nullptr);
    ~TClientSettingsFrm() override;

    TSettingsList &Settings() const { return *FSettings; }
    // Fills every control of both pages from the area filter's area; a failure (after the settings were
    // read) frees them, leaves both pages disabled and goes on.
    void LoadSettings();
    // True when nothing was to be saved or the save succeeded; a failure is shown.
    bool SaveSettings();
    // The question, then the group's keys.
    void PushClick(QToolButton *Button);
    // The change event of the answer-delay frames of both pages.
    void FrameValueChanged(QWidget *Frame);
    // None checked: every visible box of the group and its frames grayed; any checked: grayed ones cleared.
    void UpdateGroupChecks(QGroupBox *Box);
    bool PagesEnabled() const;

    // The control bound to a setting key (the first one that writes it); nullptr when none.
    QWidget *Control(const QString &Key) const { return FByKey.value(Key); }
    // The Propagate button of a group (the first one), nullptr when none; the two Ravelto buttons by key.
    QToolButton *PropagateButton(int Group) const;
    QToolButton *btnPropagateAdr = nullptr;
    QToolButton *btnPropagateSubj = nullptr;

    TAreaFilterFrame *AreaFilter = nullptr;
    QTabBar *tcClients = nullptr;
    QScrollArea *sbAgent = nullptr;
    QScrollArea *sbMistrow = nullptr;

    // Quor Agent
    QComboBox *cbTerminal = nullptr;
    QComboBox *cbBrowser = nullptr;
    TSpinEdit *sedChats = nullptr;
    TDynGroupBox *gbMinimise = nullptr;
    QRadioButton *rbMinAccept = nullptr;
    QRadioButton *rbMinEnd = nullptr;
    TDynGroupBox *gbGuide = nullptr;
    QComboBox *cbGuide = nullptr;
    QRadioButton *rbGuideBefore = nullptr;
    QRadioButton *rbGuideAfter = nullptr;
    TDynGroupBox *gbIv = nullptr;
    QRadioButton *rbIvBefore = nullptr;
    QRadioButton *rbIvAfter = nullptr;
    TSpinEdit *sedSupFunc = nullptr;
    TDynGroupBox *gbPause = nullptr;
    TfmeCheckSpinEdit *fmePauseNoAnsw = nullptr;
    TfmeCheckSpinEdit *fmePauseDelFai = nullptr;
    TDynGroupBox *gbQueueMemory = nullptr;
    QRadioButton *rbQmAlways = nullptr;
    QRadioButton *rbQmSession = nullptr;
    TDynGroupBox *gbTrayInfo = nullptr;
    QComboBox *cbMailFormat = nullptr;
    QComboBox *cbQuote = nullptr;
    QPlainTextEdit *memSignature = nullptr;
    QListWidget *clbPhonebooks = nullptr;
    QComboBox *cbSender = nullptr;
    QLineEdit *edSubject = nullptr;
    TDynGroupBox *gbAnswer = nullptr;
    QLabel *lblDelay = nullptr;
    QList<TfmeCheckSpinEdit *> AnswerFrames;
    TDynGroupBox *gbPortal = nullptr;
    QComboBox *cbPortal = nullptr;
    QList<QComboBox *> PortalModes;

    // Quor Mistrow
    QComboBox *cbPTerminal = nullptr;
    QListWidget *clbPPhonebooks = nullptr;
    TDynGroupBox *gbPAnswer = nullptr;
    QList<TfmeCheckComboBox *> PAnswerFrames;
    TDynGroupBox *gbPPause = nullptr;
    TfmeCheckComboBox *fmePPauseNoAnsw = nullptr;
    TfmeCheckComboBox *fmePPauseDelFai = nullptr;
    TDynGroupBox *gbPContactData = nullptr;
    QList<QCheckBox *> PContactData;
    TDynGroupBox *gbPIv = nullptr;
    TPopModeSTFrame *fmePIv = nullptr;
    QPlainTextEdit *memPSignature = nullptr;
    QGroupBox *gbPKnowledge = nullptr;
    QComboBox *cbPPortal = nullptr;
    TPopModeSTFrame *fmePPortal = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TBinding
    {
        QWidget *Control = nullptr;
        QStringList Keys;                // disabled when the area lacks one of them
        std::function<void()> Load;      // shows the settings
        std::function<bool()> Available; // further condition of being enabled (guides, portals)
        bool AnyKey = false;             // a group of frames: enabled while one of its keys is there
        // A group box whose keys each drive their own controls: the group stays enabled while one of its
        // keys is there, and only the controls of a missing key are disabled.
        QList<QPair<QString, QList<QWidget *>>> KeyControls = {};
    };

    QWidget *BuildAgentPage();
    void FitStartingSize();
    QWidget *BuildMistrowPage();
    QToolButton *NewPropagate(QWidget *Parent, int Group);
    void SetupPropagateButton(QToolButton *Button, int Group);
    // A row: the control and its Propagate button.
    QWidget *Row(QWidget *Control, int Group, QWidget *Parent);
    void Bind(QWidget *Control, const QStringList &Keys, std::function<void()> Load,
              std::function<bool()> Available = {});
    // A group box whose frames and boxes were bound before it: enabled while one of their keys is there.
    void BindGroup(QGroupBox *Box, std::function<void()> Load, std::function<bool()> Available = {});
    // The controls that each key of Control's binding drives (a group box of radio buttons and the like).
    void BindKeyControls(QWidget *Control, const QList<QPair<QString, QList<QWidget *>>> &KeyControls);
    QCheckBox *CheckFor(const QString &Key, const QString &Caption, QWidget *Parent);
    QComboBox *TerminalBox(const QString &Key, QWidget *Parent);
    QPlainTextEdit *SignatureMemo(const QString &Key, QWidget *Parent);
    QListWidget *PhonebookList(const QString &Key, QWidget *Parent);
    // The shared building blocks of both pages.
    struct TCheckRow
    {
        const char *Key;
        const char *Caption;
        int Group;
    };
    struct TAnswerRow
    {
        const char *Caption;
        const char *OnKey;
        const char *DelayKey;
    };
    // Check boxes, each in a row with its Propagate button.
    void CheckRows(QVBoxLayout *Layout, QWidget *Parent, std::initializer_list<TCheckRow> Rows);
    // A count from 2 to 4 after its label, in a row with its Propagate button.
    TSpinEdit *CountRow(QVBoxLayout *Layout, QWidget *Parent, const QString &Caption, const char *Name,
                        const QString &Key, int Group);
    // "Activate after automatic pause": its two frames (keys after Prefix).
    template <class TFrame>
    TDynGroupBox *PauseGroup(QVBoxLayout *Layout, QWidget *Page, const char *Name, const QString &Prefix,
                             int Group, TFrame *&NoAnsw, TFrame *&DelFai,
                             const std::function<void(TFrame *)> &Setup,
                             void (TClientSettingsFrm::*Changed)());
    // "Answer/accept contacts automatically": a frame a row; LoadDelay shows the stored delay.
    template <class TFrame>
    TDynGroupBox *AnswerGroup(QVBoxLayout *Layout, QWidget *Page, const char *Name, int Group,
                              QList<TFrame *> &Frames, QLabel **DelayLabel,
                              std::initializer_list<TAnswerRow> Rows,
                              const std::function<void(TFrame *)> &Setup,
                              std::function<void(TFrame *, const QString &)> LoadDelay);
    // "Screen Pop": manual and the five automatic moments (keys after Prefix).
    void ScreenPopBox(QVBoxLayout *Layout, QWidget *Page, const char *Name, const QString &Prefix,
                      const QString &Before, const QString &After, int Group);
    void FillControls();
    void FillSenders();
    void FillPhonebooks(QListWidget *List, const QString &Key);
    void SetPagesEnabled(bool Enabled);
    void SwitchTab(int Index);
    void MinimiseClick();
    void IvClick();
    void QueueMemoryClick();
    void GuideClick();
    void PauseChanged();
    void PPauseChanged();
    void AnswerGroupClick(TDynGroupBox *Box);
    void ContactDataClick();
    void PIvGroupClick();
    void PropagateGroup(int Group);
    void StoreMemo(QPlainTextEdit *Memo);
    void StoreSubject();

    std::unique_ptr<TSettingsList> FSettings;
    QList<TBinding> FBindings;
    QHash<QString, QWidget *> FByKey;
    QList<QToolButton *> FPropagateButtons;
    QHash<QPlainTextEdit *, QString> FMemoKeys;
    bool FLoading = false;
    bool FPagesEnabled = false;
};
