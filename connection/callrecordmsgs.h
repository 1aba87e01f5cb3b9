// Requests on call records of outbound campaigns, sent through the central
// server: deleting one record and changing a callback record.
#pragma once

#include "gravonmsg.h"
#include "rqqueue.h"

#include "base/rqobjectlist.h"

#include <QString>

#include <memory>

// "deleteCallRecord" with recordId. Only its own reply answers it.
class MDelCallRecord : public TSyncMsg
{
public:
    explicit MDelCallRecord(int RecordId) : FRecordId(RecordId) {}
    bool IsReply(const TRQMessage *Msg) const override;
    int RecordId() const { return FRecordId; }

private:
    int FRecordId;
};

class MDelCallRecordReply : public TAsyncMsg
{
public:
    MDelCallRecordReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver);
    QString Result() const { return FResult; }
    // Result is "ok".
    bool Ok() const { return FOk; }

private:
    QString FResult;
    bool FOk = false;
};

// "changeCallbackRecord": for each user-data object its key name with its
// value as a literal; a value that reads as a date-time (in the short date
// format, with or without a time) is sent in the server's form
// "yyyymmdd hh:nn:ss". Only its own reply answers it.
class MChangeCallbRec : public TSyncMsg
{
public:
    // The list and its objects stay the caller's. A key name that is not an
    // identifier raises ERQException.
    explicit MChangeCallbRec(const TRQObjectList &UserData);
    // Pairs of key and value, each value sent as it is (already in the server's form).
    explicit MChangeCallbRec(const QList<QPair<QString, QString>> &Values);
    bool IsReply(const TRQMessage *Msg) const override;
    const TKeyValueList &KeyValues() const { return *FKeyValues; }

    // The value as sent: the server's date-time form when the text reads as a
    // date-time, else the text itself.
    static QString WireValue(const QString &Value);

private:
    std::unique_ptr<TKeyValueList> FKeyValues;
};

// dbError is required (an integer); the reply is not delivered without it.
class MChangeCallbRecReply : public TAsyncMsg
{
public:
    MChangeCallbRecReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver);
    QString Result() const { return FResult; }
    int DbError() const { return FDbError; }

private:
    QString FResult;
    int FDbError = 0;
};
