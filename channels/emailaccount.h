// The e-mail channel's server set-up: the SMTP servers answers are sent
// through, the server nodes that fetch mail or work items, the one pair of
// node names that ties the account server to an e-mail node, and the e-mail
// and work-item accounts of an organisation area with the nodes that handle
// each. Everything is read through named requests of the application server
// and written through its late-bound methods; each list is saved in one
// application-server transaction.
#pragma once

#include "emailtexts.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class IProviderDataSet;

// ---- SMTP servers ------------------------------------------------------------------------------------

class TSmtpServer : public TRQObject
{
public:
    // A new server (port 25, authentication, "cram-md5"); key and display name are the server name.
    explicit TSmtpServer(const QString &Name = QString());

    QString ClassName() const override { return QStringLiteral("TSmtpServer"); }
    void SetDBName(const QString &Value) override;

    int Port() const { return FPort; }
    bool Auth() const { return FAuth; }
    QString UserId() const { return FUserId; }
    // The server's stored form, or a newly typed password encrypted with the server's key.
    QString Password() const { return FPassword; }
    // The method; -1 for a text read from the server that the table lacks (MethodText keeps it).
    int Method() const { return FMethod; }
    // What is sent: the method's text, or the unknown text as it was read.
    QString MethodText() const;

    // Each marks the server changed only when the value differs.
    void SetPort(int Value);
    void SetAuth(bool Value);
    void SetUserId(const QString &Value);
    void SetPassword(const QString &Value);
    // A method of the table; any other value is ignored.
    void SetMethod(int Value);
    // The method as the server gave it (no mark).
    void ReadMethodText(const QString &Text);

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    void Send(const QString &Method, const QString &Operation);

    int FPort = 25;
    bool FAuth = true;
    QString FUserId;
    QString FPassword;
    int FMethod = smCramMd5;
    QString FMethodText; // the unknown text while FMethod is -1
};

class TSmtpServerList : public TRQObjectList
{
public:
    // Empty, sorted by key name, duplicates accepted.
    TSmtpServerList();
    QString ClassName() const override { return QStringLiteral("TSmtpServerList"); }

    TSmtpServer *Server(int Index) const { return static_cast<TSmtpServer *>(GetRQObject(Index)); }
    // Frees its servers and reads them all, marked saved.
    void UpdateFromDB();
    // Every pending change in one transaction; MarkAsSaved: afterwards the servers saved, those deleted
    // removed (left for the caller to take out and free).
    void SaveAll(bool MarkAsSaved);
};

// ---- Server nodes --------------------------------------------------------------------------------------

class TEmailServer : public TRQObject
{
public:
    // A new node of the type (0 "email", 1 "workItem"); key and display name are the node name.
    explicit TEmailServer(const QString &Name = QString(), int ServerType = seEmail);

    QString ClassName() const override { return QStringLiteral("TEmailServer"); }
    void SetDBName(const QString &Value) override;

    int ServerType() const { return FServerType; }
    void SetServerType(int Value);

    // A node without a name is refused before any call. A node has no change: once saved it is only
    // deleted.
    void AddToDB() override;
    void DelInDB() override;

private:
    int FServerType = seEmail;
};

class TEmailServerList : public TRQObjectList
{
public:
    TEmailServerList();
    QString ClassName() const override { return QStringLiteral("TEmailServerList"); }

    TEmailServer *Node(int Index) const { return static_cast<TEmailServer *>(GetRQObject(Index)); }
    // Frees its nodes and reads those of the kind (seAll: every node), marked saved.
    void UpdateFromDB(int Kind);
    void SaveAll(bool MarkAsSaved);
};

// The pair of node names the system keeps once: key name the account server node, EmailServerNodeName
// the e-mail server node. Made with empty names and saved, so saving it can only change it.
class TAccountServer : public TRQObject
{
public:
    TAccountServer();

    QString ClassName() const override { return QStringLiteral("TAccountServer"); }

    QString EmailServerNodeName() const { return FEmailServerNodeName; }
    void SetEmailServerNodeName(const QString &Value);

    // Reads both names and marks the pair saved; a refused read raises.
    void ReadNodeNames();
    void ChangeInDB() override;

private:
    QString FEmailServerNodeName;
};

// ---- Accounts ------------------------------------------------------------------------------------------

class TAccount;

// Whether one node handles one account: owned by the account, key and display name the node's.
class TAccountSrvRel : public TRQObject
{
public:
    TAccountSrvRel() = default;
    // A copy of the node for the account (the account's area), the flag unset.
    TAccountSrvRel(const TRQObject &Node, TAccount *Account);

    QString ClassName() const override { return QStringLiteral("TAccountSrvRel"); }

    bool RelationExists() const { return FRelationExists; }
    void SetRelationExists(bool Value);
    // The flag of another relation; from any other object it becomes false.
    void Assign(const TRQObject &Template) override;

    void ChangeInDB() override;

private:
    bool FRelationExists = false;
};

class TAccount : public TRQObject
{
public:
    ~TAccount() override;

    void SetDBName(const QString &Value) override;
    QString GetLogClassName() const override { return QStringLiteral("emailAccount"); }
    // The relations too.
    void SetSaved() override;

    // One relation per node known when the account was made, in the node list's order.
    const TRQObjectList &Relations() const { return FRelations; }
    TAccountSrvRel *Relation(int Index) const { return static_cast<TAccountSrvRel *>(FRelations[Index]); }
    // The relation of that node (exact name); null.
    TAccountSrvRel *RelationOf(const QString &NodeName) const;
    // Sets the flag of the node's relation; a node without relation does nothing.
    void SetRelation(const QString &NodeName, bool Exists);

    // The details have been read, or there is nothing to read (a new account).
    bool Loaded() const { return FLoaded; }
    virtual void FillFromDB() = 0;

    // AEmailDelAccount, then the log entry.
    void DelInDB() override;

protected:
    TAccount(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name);

    void SetLoaded(bool Value) { FLoaded = Value; }
    // Every pending relation.
    void SaveRelations();
    // AEmailSetAccount3 (reported as "AddToDB").
    void SetAccount(const QString &UserId, const QString &Password, const QString &PopName, int PopPort,
                    const QString &SmtpName, const QString &Type, const QString &ReturnAddress,
                    const QString &AddressList, const QString &WorkItemType, const QString &ParamList);
    // AEmailGetAccount3's out values in order: user_id, pwd, pop_name, pop_port, smtp_name, return_address,
    // workitem_type.
    QVariantList GetAccount();

private:
    TRQObjectList FRelations;
    bool FLoaded = true;
};

class TAccountEmail : public TAccount
{
public:
    // A new e-mail account of the area with a relation per node (none without nodes).
    static TAccountEmail *Create(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name);
    // A stored account by the row's "account"; read in full later (FillFromDB).
    static TAccountEmail *CreateFromDataSet(TRQObject *Area, const TRQObjectList *Nodes,
                                            const IProviderDataSet &Row);

    QString ClassName() const override { return QStringLiteral("TAccountEmail"); }

    QString UserId() const { return FUserId; }
    QString Password() const { return FPassword; }
    int PopPort() const { return FPopPort; }
    QString PopName() const { return FPopName; }
    QString SmtpName() const { return FSmtpName; }
    QString ReturnAddress() const { return FReturnAddress; }
    QStringList PublicAddresses() const { return FPublicAddresses; }
    // The addresses joined by ";".
    QString PublicAddressText() const;

    // Each marks the account changed only when the value differs; the user and the POP server take
    // effect only while the account is new.
    void SetUserId(const QString &Value);
    void SetPassword(const QString &Value);
    void SetPopPort(int Value);
    void SetPopName(const QString &Value);
    void SetSmtpName(const QString &Value);
    void SetReturnAddress(const QString &Value);
    // The list, unsorted, a repeated address kept once.
    void SetPublicAddresses(const QStringList &Value);
    // The list from a ";" text (split at every ";" and nothing else).
    void SetPublicAddressText(const QString &Value);
    void AddPublicAddress(const QString &Value);

    void FillFromDB() override;
    void AddToDB() override;
    // With only relations changed, those and the log entry.
    void ChangeInDB() override;

private:
    TAccountEmail(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name);
    void SaveAccount();

    QString FUserId;
    QString FPassword;
    int FPopPort = 110;
    QString FPopName;
    QString FSmtpName;
    QString FReturnAddress;
    QStringList FPublicAddresses;
};

class TWIData;

class TAccountWorkItem : public TAccount
{
public:
    static TAccountWorkItem *Create(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name);
    // A stored account by the row's "account", its type read at once.
    static TAccountWorkItem *CreateFromDataSet(TRQObject *Area, const TRQObjectList *Nodes,
                                               const IProviderDataSet &Row);
    ~TAccountWorkItem() override;

    QString ClassName() const override { return QStringLiteral("TAccountWorkItem"); }
    QString GetCategory() const override { return QStringLiteral("Work item"); }
    // The settings too.
    void SetSaved() override;

    int WorkItemType() const { return FWorkItemType; }
    // A work-item type text read from the server that the table lacks (sent back as it is until a type
    // is chosen); empty otherwise.
    QString UnknownWorkItemType() const { return FUnknownType; }
    void SetWorkItemType(int Value);

    // The settings of the account's type (null for type 0), made on first use; a saved account reads
    // them once from the server.
    TWIData *GetWIData();

    // Only the type.
    void FillFromDB() override;
    void AddToDB() override;
    void ChangeInDB() override { AddToDB(); }

private:
    TAccountWorkItem(TRQObject *Area, const TRQObjectList *Nodes, const QString &Name);
    // The stored parameters of an unknown type, as the server gave them, escaped and joined.
    QString UnknownTypeParamList();

    int FWorkItemType = wiNone;
    QString FUnknownType;
    std::array<std::unique_ptr<TWIData>, 2> FWIData;
    bool FUnknownParamsRead = false;
    QString FUnknownParams;
};

class TAccountList : public TRQObjectList
{
public:
    TAccountList();
    QString ClassName() const override { return QStringLiteral("TAccountList"); }

    TAccount *Account(int Index) const { return static_cast<TAccount *>(GetRQObject(Index)); }
    // Frees its accounts and reads those of the area of the kind (0 e-mail, 1 work items, 2 both), each
    // with a relation per node of Nodes (none without), then their relations; all saved.
    void UpdateFromDB(int Kind, TRQObject *Area, const TRQObjectList *Nodes);
    // The area's relation flags into the accounts (the first of each exact name); all saved.
    void UpdateRelationsFromDb(TRQObject *Area);
    void SaveAll(bool MarkAsSaved);
};

// ---- Work-item settings ----------------------------------------------------------------------------------

// The type-specific settings of a work-item account: owned by it, its area, new.
class TWIData : public TRQObject
{
public:
    explicit TWIData(TAccountWorkItem *Account) : TWIData(Account, QString()) {}

    virtual void SetParam(const QString &Name, const QString &Value) = 0;
    virtual QString GetParamList() const = 0;

protected:
    // Settings with a key name (the type's text).
    TWIData(TAccountWorkItem *Account, const QString &Name);
};

class TFacebookWIData : public TWIData
{
public:
    explicit TFacebookWIData(TAccountWorkItem *Account);

    QString ClassName() const override { return QStringLiteral("TFacebookWIData"); }
    // What was read becomes what is loaded.
    void SetSaved() override;

    QString Page() const { return FPage; }
    QString LoadedPage() const { return FLoadedPage; }
    QString Token() const { return FToken; }
    QString Note() const { return FNote; }
    QString Subject() const { return FSubject; }
    void SetPage(const QString &Value);
    void SetToken(const QString &Value);
    void SetNote(const QString &Value);
    void SetSubject(const QString &Value);
    // The page differs from the one last read.
    bool PageChanged() const { return FPage != FLoadedPage; }

    // facebook_page (also the loaded page), facebook_token, facebook_subj, facebook_note; others ignored.
    void SetParam(const QString &Name, const QString &Value) override;
    // The four names and values joined by "~", every "~" and backslash inside a value escaped.
    QString GetParamList() const override;

private:
    QString FPage;
    QString FLoadedPage;
    QString FToken;
    QString FNote;
    QString FSubject;
};

// The items joined by "~", every "~" and backslash inside an item preceded by a backslash.
QString JoinEscapedList(const QStringList &Items);
