// The batch of the REST road: stored-procedure calls collected by the
// editors and posted in one request by the session's TVQConnection.
#pragma once

#include "base/batchcall.h"
#include "jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBatchCallList;
class TVQConnection;

// Preset result code of a call that was not executed.
constexpr qint32 BatchCallNotExecuted = BatchCallCodeNotRun;

class TBatchCall : public IBatchCall
{
public:
    TBatchCall(TBatchCallList *list, const QString &name, TRQObject *owner, TBatchCallHandler handler,
               const QList<qint32> &okCodes);

    QString Name() const override { return FName; }
    IBatchCallList *Batch() const override;
    TRQObject *OwnerObject() const override { return FOwner; }
    bool HasCompletionHandler() const override { return bool(FHandler); }
    void SetCompletionHandler(TBatchCallHandler handler) override { FHandler = std::move(handler); }
    bool Succeeded() const override { return FSucceeded; }
    qint32 ResultCode() const override { return FResultCode; }
    QString ErrorText() const override { return FErrorText; }
    QList<qint32> OkCodes() const override { return FOkCodes; }
    bool IsOk() const override;
    bool GetOutParamInt(const QString &name, qint64 &value) const override;
    bool GetOutParamStr(const QString &name, QString &value) const override;

    bool HasOutParams() const { return FHasOutParams; }
    const QJsonObject &OutParams() const { return FOutParams; }
    bool HasData() const { return FHasData; }
    const QJsonArray &Columns() const { return FColumns; }
    const QJsonArray &Rows() const { return FRows; }

private:
    friend class TVQConnection;
    friend class TBatchCallList;

    TBatchCallList *FList;
    QString FName;
    TRQObject *FOwner;
    TBatchCallHandler FHandler;
    QList<qint32> FOkCodes;
    qint32 FResultCode = BatchCallNotExecuted;
    bool FSucceeded = false;
    QString FErrorText;
    bool FHasOutParams = false;
    QJsonObject FOutParams;
    bool FHasData = false;
    QJsonArray FColumns;
    QJsonArray FRows;
};

using TBatchListListener = std::function<void(TBatchCallList &)>;

class TBatchCallList : public IBatchCallList
{
public:
    TBatchCallList();
    ~TBatchCallList() override;
    TBatchCallList(const TBatchCallList &) = delete;
    TBatchCallList &operator=(const TBatchCallList &) = delete;

    // Raises ERQException for an argument JSON cannot carry (nothing is added then), and when the
    // list was executed already.
    int AddCall(const QString &spName, const QVariantList &inParams, const QString &maskKey, quint8 options,
                TBatchCallHandler handler, TRQObject *owner, const QList<qint32> &okCodes = {},
                const QList<TDBParamDef> &outParams = {}) override;
    // One AdminLogAdd2 call with the administration-log entry of obj (operation from its status).
    int AddAdminLogCall(TRQObject *obj, bool requiredTicket);

    int Count() const override { return int(FCalls.size()); }
    IBatchCall *GetItem(int index) const override { return Call(index); }
    TBatchCall *Call(int index) const;
    bool HasCalls() const override;
    bool HasReply() const override { return FHasReply; }

    // Through the session's client (VQConnection()); ERQException when there is none.
    int Execute(TBatchMode mode, bool busyCursor) override;
    // Through a given client.
    int ExecuteOn(TVQConnection &connection, TBatchMode mode, bool busyCursor);

    void SetFailureRaisedByCaller(bool Value) override { FFailureRaisedByCaller = Value; }
    bool FailureRaisedByCaller() const { return FFailureRaisedByCaller; }

    int ResultCode() const { return FResultCode; }
    int ErrorIndex() const { return FErrorIndex; }
    bool Executed() const { return FExecuted; }
    const QStringList &MaskKeys() const { return FMaskKeys; }
    const QJsonDocument &Reply() const { return FReply; }
    void AddCompletionListener(TBatchListListener listener) { FListeners.push_back(std::move(listener)); }

    // The request body for the current calls (spCallList then resultFormat).
    QByteArray RequestBody() const;

private:
    friend class TVQConnection;

    std::vector<std::unique_ptr<TBatchCall>> FCalls;
    TJsonOut FCallList = TJsonOut::Array();
    QJsonDocument FReply;
    bool FHasReply = false;
    bool FExecuted = false;
    int FResultCode = 0;
    int FErrorIndex = -1;
    bool FFailureRaisedByCaller = false;
    QStringList FMaskKeys;
    std::vector<TBatchListListener> FListeners;
};

// One element of a call list: spName, inParams (with pairs), outParams (with definitions, or with
// options 4 the one member FaultMessage), okResultCodes (the codes followed by 0).
TJsonOut BatchCallElement(const QString &spName, const QVariantList &inParams, quint8 options,
                          const QList<qint32> &okCodes, const QList<TDBParamDef> &outParams);
