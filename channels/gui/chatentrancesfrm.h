// The chat entrances editor: the entrances of one organisation area with their active flag and engine,
// and below them the current entrance's chat view keys, agent and customer naming, chat history by e-mail,
// standard phrases and information messages. Saves the area in one transaction on OK.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TAreaFilterFrame;
class TChatEngine;
class TChatEntrance;
class TChatList;
class TChatText;
class TListEditor;
class TRQGridFrame;
class TRQObject;

// The columns of the entrances grid.
enum TChatEntranceColumn { ecName, ecActive, ecEngine };

// The text of the engine list's item that opens the chat engines editor.
QString ChatEngineCreateNewText();

class TChatEntrancesForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TChatEntrancesForm(QWidget *Owner = nullptr);
    ~TChatEntrancesForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TChatList *List() const { return FList.get(); }
    TChatEntrance *CurrentEntrance() const;
    bool CanCreateEngines() const { return FCanCreateEngines; }
    // Shows the current entrance again (what the queued refresh runs).
    void ShowEntrance();
    void QueueShowEntrance();
    // The engine list's items again from the list's engines.
    void FillEngines();
    // Loads the filter's area into the grid.
    void LoadArea();
    // Copies the current entrance under a name the copy dialog asks for.
    void CopyCurrent();
    // The chat engines editor as a picker on the list's engines (tests replace it).
    std::function<TChatEngine *(TChatList &List)> PickEngine;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *rqgEntrances;
    QLineEdit *edtEntranceDesc;
    QComboBox *cbEngine;
    QWidget *pnlAccountInfo;
    QGroupBox *grbChatPanel;
    QComboBox *cbChatPanelTitleKey;
    QComboBox *cbChatPanelSubjectKey;
    QGroupBox *rgrAgentNameChat;
    QButtonGroup *AgentNameChatGroup;
    QLineEdit *edtAgentNameChat;
    QGroupBox *rgrAgentNameOther;
    QButtonGroup *AgentNameOtherGroup;
    QLineEdit *edtAgentNameOther;
    QGroupBox *rgrCustomerName;
    QButtonGroup *CustomerNameGroup;
    QComboBox *cbCustNameUDataKey;
    QLineEdit *edtCustomerName;
    QGroupBox *gbMailHistory;
    QCheckBox *chMailRequest;
    QLineEdit *edtMailSender;
    QLineEdit *edtMailSubject;
    TRQGridFrame *rqgPhrases;
    QPlainTextEdit *memPhraseText;
    TRQGridFrame *rqgMessages;
    QPlainTextEdit *memMessageText;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildDetails();
    void SetUpEntrances();
    void SetUpTexts(TRQGridFrame *Grid, bool Phrases);
    bool SaveAll();
    void CheckSender();
    void CheckSubject();
    void ShowText(bool Phrases);
    bool TextLeft(bool Phrases);
    void DetailsEdited();
    void SetDetailsEnabled(bool Value);
    void EngineChosen(TChatEntrance &Entrance, const QString &Text);
    void FreeEntrance(TRQObject *Obj);
    TChatText *CurrentText(bool Phrases) const;

    std::unique_ptr<TChatList> FList;
    TListEditor *FBinding = nullptr;
    TRQObject *FArea = nullptr;
    bool FCanCreateEngines = false;
    bool FShown = false;
    bool FFilling = false;
    bool FRefreshPending = false;
    TChatEntrance *FShownEntrance = nullptr;
};
