// The connection endpoints the central server hands to the client programs: per server node its DNS
// name for clients, its ports, how many clients it accepts and the account of its service node. Read
// with ConnectionPointGet, written one call per endpoint on the REST road.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

class IBatchCall;
class IBatchCallList;

class TConnection : public TRQObject
{
public:
    // A new endpoint with the defaults (port 14711, AppSrv port 211, 100 clients).
    TConnection();
    QString ClassName() const override { return QStringLiteral("TConnection"); }

    QString NodeName() const { return DBName(); }
    QString DnsName() const { return GuiName(); }
    int Port() const { return FPort; }
    void SetPort(int Value);
    int AppSrvPort() const { return FAppSrvPort; }
    void SetAppSrvPort(int Value);
    int MaxClients() const { return FMaxClients; }
    void SetMaxClients(int Value);
    QString SnUserName() const { return FSnUserName; }
    void SetSnUserName(const QString &Value);
    // As the server holds it: encrypted with the server's key.
    QString SnPassword() const { return FSnPassword; }
    void SetSnPassword(const QString &Value);

    // Exactly one "@", neither first nor last; only the allowed characters. Err ends with the sample line.
    static bool ValidateName(const QString &Name, QString &Err);
    // The allowed characters, each in the program's ANSI code page.
    static bool ValidateDnsName(const QString &Name, QString &Err);
    // "a".."z","A".."Z","0".."9","/","_",".","-","@"
    static QString NameCharsText();
    static bool IsNameChar(QChar C);

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

    // One endpoint of a ConnectionPointGet row, not new.
    static TConnection *FromRow(const QString &Node, const QString &Dns, int Port, int AppSrvPort, int MaxClients,
                                const QString &User, const QString &Password);

private:
    int FPort = 14711;
    int FAppSrvPort = 211;
    int FMaxClients = 100;
    QString FSnUserName;
    QString FSnPassword;
};

class TConnectionList : public TRQObjectList
{
public:
    TConnectionList();
    // Frees the endpoints still in the list.
    ~TConnectionList() override;
    // ConnectionPointGet on Batch, or on a batch of its own run at once ("v1/batch").
    static TConnectionList *Create(IBatchCallList *Batch = nullptr);
    TConnection *GetItem(int Index) const { return static_cast<TConnection *>(GetRQObject(Index)); }
    // The rows of a ConnectionPointGet call: nothing unless it succeeded with all seven columns.
    void ReadRows(const IBatchCall &Call);
};
