// Chat entrances: the entry points through which customers start web chats in an organisation area,
// each served by a chat engine, with how agent and customer are named in the chat, the contact-data keys
// of the agent's chat view, the chat history by e-mail, and the entrance's standard phrases and
// information messages.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>

class TChatEngine;
class TChatEngineList;
class TChatEntrance;
class TChatList;
class TUdataSubsetList;

// How the agent is named: "fullName", "shortName", "givenName", "genericName".
enum TChatAgentAlg { caaFullName = 0, caaShortName = 1, caaGivenName = 2, caaGenericName = 3 };
// How the customer is named: by a contact-data key's value or by the generic name.
enum TChatCustomerAlg { ccaUdataKeyName = 0, ccaGenericName = 1 };
// Who sends a standard phrase.
enum TChatSender { csAgent = 0, csSystem = 1 };

const QStringList &ChatAgentAlgTexts();
const QStringList &ChatCustomerAlgTexts();
const QStringList &ChatSenderTexts();

// One configurable text of an entrance: key name its name, display name its description, value the text.
class TChatText : public TRQObject
{
public:
    TChatText(const QString &Name = QString(), const QString &Description = QString());
    QString ClassName() const override { return QStringLiteral("TChatText"); }
    bool Mandatory() const { return FMandatory; }
    void SetMandatory(bool Value) { FMandatory = Value; }
    int Position() const { return FPosition; }
    void SetPosition(int Value) { FPosition = Value; }
    void Assign(const TRQObject &Template) override;

    // Any length; tab, line feed, carriage return, 32-126 and 160-255, in the program's ANSI code page.
    static bool ValidValue(const QString &NewValue);
    static bool ValidValue(const QString &NewValue, QString &Err);
    static bool ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &NewValue, QString &Err) const override { return ValidValue(NewValue, Err); }

protected:
    TChatEntrance *Entrance() const;

private:
    bool FMandatory = false;
    int FPosition = 0;
};

class TChatPhrase : public TChatText
{
public:
    using TChatText::TChatText;
    QString ClassName() const override { return QStringLiteral("TChatPhrase"); }
    TChatSender Sender() const { return FSender; }
    // The stored sender when it was neither "agent" nor "system" (shown, never sent).
    QString SenderText() const;
    void SetSenderText(const QString &Text);
    void Assign(const TRQObject &Template) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    TChatSender FSender = csAgent;
    QString FUnknownSender;
};

class TChatMsg : public TChatText
{
public:
    using TChatText::TChatText;
    QString ClassName() const override { return QStringLiteral("TChatMsg"); }
    void BatchMod(IBatchCallList *Batch) override;
};

// The texts of one kind in the order delivered: the configuration (no owner) or an entrance's own.
class TChatTextList : public TRQObjectList
{
public:
    explicit TChatTextList(bool Phrases);
    ~TChatTextList() override;
    bool Phrases() const { return FPhrases; }
    TChatText *GetItem(int Index) const { return static_cast<TChatText *>(GetRQObject(Index)); }
    TChatText *ByName(const QString &Name) const;
    // The configuration (the items emptied, then one per row), then the texts for no entrance.
    void LoadConfig(IBatchCallList *Batch);
    void OnConfigLoaded(IBatchCall &Call);
    // The owner entrance's texts (its name only when it is saved, else the texts for no entrance).
    void LoadTexts(IBatchCallList *Batch);
    void OnTextsLoaded(IBatchCall &Call);
    TChatText *NewItem() const;

private:
    bool FPhrases;
};

class TChatPhraseList : public TChatTextList
{
public:
    TChatPhraseList() : TChatTextList(true) {}
    QString ClassName() const override { return QStringLiteral("TChatPhraseList"); }
    TChatPhrase *GetItem(int Index) const { return static_cast<TChatPhrase *>(GetRQObject(Index)); }
};

class TChatMsgList : public TChatTextList
{
public:
    TChatMsgList() : TChatTextList(false) {}
    QString ClassName() const override { return QStringLiteral("TChatMsgList"); }
    TChatMsg *GetItem(int Index) const { return static_cast<TChatMsg *>(GetRQObject(Index)); }
};

class TChatEntrance : public TRQObject
{
public:
    TChatEntrance(TRQObject *Area, TChatList *List, const QString &Name);
    ~TChatEntrance() override;
    QString ClassName() const override { return QStringLiteral("TChatEntrance"); }

    // The name is key and display name.
    void SetDBName(const QString &Value) override;
    void SetGuiName(const QString &Value) override;
    // 1 to 80 characters of ISO-8859-1 codes 32-126 and 161-255, not trimmed.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }
    static QString GuiNameChars() { return QStringLiteral("ISO 8859-1 (Latin1)"); }

    TChatList *List() const { return FList; }
    QString AgentNameChat() const { return FAgentNameChat; }
    QString AgentNameInfo() const { return FAgentNameInfo; }
    TChatAgentAlg AgentAlgChat() const { return FAgentAlgChat; }
    TChatAgentAlg AgentAlgInfo() const { return FAgentAlgInfo; }
    QString ChatPanelTitleKey() const { return FChatPanelTitleKey; }
    QString ChatPanelSubjectKey() const { return FChatPanelSubjectKey; }
    QString CustomerName() const { return FCustomerName; }
    QString CustomerKey() const { return FCustomerKey; }
    TChatCustomerAlg CustomerAlg() const { return FCustomerAlg; }
    bool EmailRequest() const { return FEmailRequest; }
    QString EmailFrom() const { return FEmailFrom; }
    QString EmailSubject() const { return FEmailSubject; }
    bool Active() const { return FActive; }
    TChatEngine *Engine() const { return FEngine; }
    // 1 only when active and with an engine.
    int ActiveParam() const { return FActive && FEngine ? 1 : 0; }

    void SetAgentNameChat(const QString &Value);
    void SetAgentNameInfo(const QString &Value);
    void SetAgentAlgChat(TChatAgentAlg Value);
    void SetAgentAlgInfo(TChatAgentAlg Value);
    void SetChatPanelTitleKey(const QString &Value);
    void SetChatPanelSubjectKey(const QString &Value);
    void SetCustomerName(const QString &Value);
    void SetCustomerKey(const QString &Value);
    void SetCustomerAlg(TChatCustomerAlg Value);
    void SetEmailRequest(bool Value);
    void SetEmailFrom(const QString &Value);
    void SetEmailSubject(const QString &Value);
    void SetActive(bool Value);
    void SetEngine(TChatEngine *Value);

    // The entrance's own texts, made on first use from the configuration (a saved entrance's own texts
    // read at once in a batch of its own).
    TChatMsgList *GetMessages();
    TChatPhraseList *GetPhrases();
    bool HasMessages() const { return bool(FMessages); }
    bool HasPhrases() const { return bool(FPhrases); }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // The copy on the server under NewName, read into the list with its messages made; null when the
    // server has no entrance of that name afterwards. A failed call raises ERQDatabaseException.
    TChatEntrance *CopyEntrance(const QString &NewName);
    void SetSaved() override;

    // Reader's use: every field of a row, nothing marked.
    struct TRow
    {
        TChatAgentAlg AgentAlgChat = caaFullName, AgentAlgInfo = caaFullName;
        QString AgentNameChat, AgentNameInfo, CustomerName, CustomerKey, TitleKey, SubjectKey, EmailFrom,
            EmailSubject;
        TChatCustomerAlg CustomerAlg = ccaUdataKeyName;
        bool EmailRequest = false, Active = false;
        TChatEngine *Engine = nullptr;
    };
    void Load(const TRow &Row);

private:
    QVariantList FieldParams() const;
    void BatchChildren(IBatchCallList *Batch);
    void FillOwnList(TChatTextList &Own, const TChatTextList &Config);

    QString FAgentNameChat;
    QString FAgentNameInfo;
    TChatAgentAlg FAgentAlgChat = caaFullName;
    TChatAgentAlg FAgentAlgInfo = caaFullName;
    std::unique_ptr<TChatMsgList> FMessages;
    QString FChatPanelTitleKey;
    std::unique_ptr<TChatPhraseList> FPhrases;
    QString FChatPanelSubjectKey;
    QString FCustomerName;
    QString FCustomerKey = QStringLiteral("customerName");
    TChatCustomerAlg FCustomerAlg = ccaUdataKeyName;
    TChatList *FList;
    bool FEmailRequest = false;
    QString FEmailFrom;
    QString FEmailSubject;
    bool FActive = false;
    TChatEngine *FEngine = nullptr;
};

// The chat entrances of one organisation area, sorted by name without regard to case, with the phrase
// and message configurations, the area's contact-data keys of media "chat" and all chat engines (owned).
class TChatList : public TRQObjectList
{
public:
    // Loads the engines at once.
    TChatList();
    ~TChatList() override;

    TChatEntrance *GetItem(int Index) const { return static_cast<TChatEntrance *>(GetRQObject(Index)); }
    TChatEntrance *ByName(const QString &Name) const;
    TChatPhraseList &PhraseConfig() { return *FPhraseConfig; }
    TChatMsgList &MessageConfig() { return *FMessageConfig; }
    TChatEngineList &Engines() { return *FEngines; }
    TUdataSubsetList *UdataKeys() const { return FUdataKeys.get(); }
    TRQObject *Area() const { return FArea; }

    // The area's keys, then its entrances and the two configurations on Batch or in a "v1/batch" of its own.
    void LoadFromDB(TRQObject *Area, IBatchCallList *Batch);
    void OnEntrancesLoaded(IBatchCall &Call, TRQObject *Area, bool Full);
    // Every unsaved entrance in one "v2/transaction"; with MarkSaved all marked saved after it went.
    // A refused call raises ERQDatabaseException, nothing marked.
    void SaveAll(bool MarkSaved);
    // Frees the entrances (not the configurations, keys or engines).
    void FreeEntrances();

private:
    std::unique_ptr<TChatPhraseList> FPhraseConfig;
    std::unique_ptr<TChatMsgList> FMessageConfig;
    std::unique_ptr<TUdataSubsetList> FUdataKeys;
    TChatEngineList *FEngines = nullptr;
    TRQObject *FArea = nullptr;
};

// The columns ChatEntranceGet2 gives, in order.
const QStringList &ChatEntranceColumns();
