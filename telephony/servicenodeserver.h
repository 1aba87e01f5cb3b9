// The servers of the service node (its IVR platform): name, description, IPv4 address and port, the IVR
// location served, protocol version, the flags active, time master and IVR statistics, and the time
// offset the server side reports (read only). Kept in the second database, reached through stored
// procedures only.
#pragma once

#include "model/xkqobject.h"

#include <QString>

class TQuorServer : public TXKQObject
{
public:
    // A new server of that name; every other field at its default.
    explicit TQuorServer(const QString &Name);
    QString ClassName() const override { return QStringLiteral("TQuorServer"); }

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Value) { SetStringField(Value, FDescription); }
    bool IvrStatistics() const { return FIvrStatistics; }
    void SetIvrStatistics(bool Value);
    QString IPAddress() const { return FIPAddress; }
    void SetIPAddress(const QString &Value) { SetStringField(Value, FIPAddress); }
    int LocationId() const { return FLocationId; }
    void SetLocationId(int Value);
    bool Master() const { return FMaster; }
    void SetMaster(bool Value);
    int PortNumber() const { return FPortNumber; }
    void SetPortNumber(int Value);
    QString ProtocolVersion() const { return FProtocolVersion; }
    void SetProtocolVersion(const QString &Value) { SetStringField(Value, FProtocolVersion); }
    // Reported by the server side; never sent.
    int TimeOffset() const { return FTimeOffset; }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    QString GetCategory() const override;

    // The value checked for a server is its IP address: four dot-separated parts of one to three digits
    // below 256, blanks around a part ignored.
    static bool ValidValue(const QString &Address, QString &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

private:
    friend class TQuorServerList;
    QVariantList WriteParams() const;
    void Run(IBatchCallList *Batch, const QString &Procedure, const QVariantList &Params,
             const QList<TDBParamDef> &Out);

    bool FActive = false;
    QString FDescription;
    bool FIvrStatistics = false;
    QString FIPAddress;
    int FLocationId = 0;
    bool FMaster = false;
    int FPortNumber = 0;
    QString FProtocolVersion;
    int FTimeOffset = 0;
};

// The servers in the order of the reply; does not own them (the editor frees them with FreeAll).
class TQuorServerList : public TXKQObjectList
{
public:
    // Adds the read of every server to Batch; without one a batch of its own runs at once.
    explicit TQuorServerList(IBatchCallList *Batch = nullptr);
    TQuorServer *GetItem(int Index) const { return static_cast<TQuorServer *>(GetRQObject(Index)); }

    // The given server becomes the only master (none: no master); only servers whose flag changes
    // are marked changed.
    void SetMaster(TQuorServer *Server);
    // False when another server (deleted ones included) has exactly this address and port; an empty
    // address stands for the server's own, a negative port for its own.
    bool IsAddressUnique(const TQuorServer *Server, const QString &Address, int Port) const;

private:
    void ReadRows(IBatchCall &Call);
};
