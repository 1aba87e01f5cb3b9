// A batch of named server calls, as the administered objects and their lists
// see it. The REST road implements it (one stored-procedure call per entry,
// posted in one request); the objects only add their calls, hook their
// completion and read each call's result afterwards.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class TRQObject;
class IBatchCall;
class IBatchCallList;

// How a batch is posted. The numbers are the mode indexes of the REST road.
enum TBatchMode {
    bmBundle = 0,     // "v2/bundle": every call carries its own result
    bmBatch = 1,      // "v1/batch": one result for the batch, a failure is shown to the user
    bmTransaction = 2 // "v2/transaction": one result for the batch, a failure raises
};

inline QString BatchModeText(TBatchMode mode)
{
    switch (mode) {
    case bmBatch:
        return QStringLiteral("v1/batch");
    case bmTransaction:
        return QStringLiteral("v2/transaction");
    case bmBundle:
        break;
    }
    return QStringLiteral("v2/bundle");
}

// Options of a call: the caller handles a failed result itself.
constexpr quint8 BatchCallOptionOwnFailure = 4;

// The result code of a call that was not executed (the batch stopped before it).
constexpr qint32 BatchCallCodeNotRun = -2147483647;

// One output parameter asked of a call: its name and its type text ("string", "INT").
struct TDBParamDef
{
    QString Name;
    QString Type;
};

// Called once the reply of the batch has been read, whether the call succeeded or not.
using TBatchCallHandler = std::function<void(IBatchCall &)>;

// One call of a batch.
class IBatchCall
{
public:
    virtual ~IBatchCall() = default;

    // The procedure's name; an entry with an empty name counts as succeeded.
    virtual QString Name() const = 0;
    // The batch the call belongs to.
    virtual IBatchCallList *Batch() const = 0;
    // The object the call saves or loads for (not owned, may be null).
    virtual TRQObject *OwnerObject() const = 0;

    virtual bool HasCompletionHandler() const = 0;
    virtual void SetCompletionHandler(TBatchCallHandler handler) = 0;

    // Whether the call succeeded (false until the batch was executed).
    virtual bool Succeeded() const = 0;
    // The call's result code; -2147483647 while not executed.
    virtual qint32 ResultCode() const = 0;
    // The fault text of a failed call, empty otherwise.
    virtual QString ErrorText() const = 0;
    // Result codes that count as success besides 0.
    virtual QList<qint32> OkCodes() const = 0;
    // The result code is 0 or one of the ok codes.
    virtual bool IsOk() const = 0;

    // An output parameter of the reply; false when the call has none of that name and kind.
    virtual bool GetOutParamInt(const QString &name, qint64 &value) const = 0;
    virtual bool GetOutParamStr(const QString &name, QString &value) const = 0;
};

// The calls of one batch, in the order they were added. A batch is filled,
// executed once, read, and freed by whoever created it.
class IBatchCallList
{
public:
    virtual ~IBatchCallList() = default;

    // Appends one call and returns its index. inParams holds name, value pairs ("@" before a name is
    // dropped); maskKey names parameters whose values are masked in the log (comma-separated).
    virtual int AddCall(const QString &spName, const QVariantList &inParams, const QString &maskKey,
                        quint8 options, TBatchCallHandler handler, TRQObject *owner,
                        const QList<qint32> &okCodes = {}, const QList<TDBParamDef> &outParams = {}) = 0;

    virtual int Count() const = 0;
    virtual IBatchCall *GetItem(int index) const = 0;
    // At least one entry has a name.
    virtual bool HasCalls() const = 0;
    // A reply was read.
    virtual bool HasReply() const = 0;

    // Posts the batch, fills every call, runs the completion handlers; returns the batch's result code.
    // The transaction mode raises ERQDatabaseException on a failed call; a transport failure raises
    // ERQException; a batch without named calls sends nothing and returns 0.
    virtual int Execute(TBatchMode mode, bool busyCursor) = 0;

    // The creator raises a failed call itself after Execute (RaiseFailedCall), so the batch shows no
    // error box of its own for it; the failure is logged all the same.
    virtual void SetFailureRaisedByCaller(bool Value) { (void)Value; }
};

// Where new batches come from. The REST road installs its maker after log-in; a program without that
// road has none, and NewBatchCallList then gives null.
using TBatchCallListFactory = std::function<std::unique_ptr<IBatchCallList>()>;

namespace BatchCallDetail {
inline TBatchCallListFactory &Factory()
{
    static TBatchCallListFactory factory;
    return factory;
}
} // namespace BatchCallDetail

inline void SetBatchCallListFactory(TBatchCallListFactory factory)
{
    BatchCallDetail::Factory() = std::move(factory);
}

inline std::unique_ptr<IBatchCallList> NewBatchCallList()
{
    const TBatchCallListFactory &factory = BatchCallDetail::Factory();
    return factory ? factory() : nullptr;
}
