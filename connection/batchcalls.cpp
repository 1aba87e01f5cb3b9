/*
 * Collects stored-procedure calls and turns them into the JSON body of one request. AddCall
 * records a named call twice: as a JSON element for the server and as a TBatchCall holding the
 * owner, handler and ok codes. Execute passes the whole list to a TVQConnection, which is a friend
 * of both classes and so can reach their private result fields. Calls have to be added first,
 * because AddCall throws once FExecuted is set.
 */
#include "batchcalls.h"

#include "adminlog.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/rqobject.h"

TBatchCall::TBatchCall(TBatchCallList *list, const QString &name, TRQObject *owner, TBatchCallHandler handler,
                       const QList<qint32> &okCodes)
    : FList(list), FName(name), FOwner(owner), FHandler(std::move(handler)), FOkCodes(okCodes)
{
}

IBatchCallList *TBatchCall::Batch() const
{
    return FList;
}

bool TBatchCall::IsOk() const
{
    // Zero is accepted without being listed: with ok codes {5}, results 0 and 5 are ok and 7 is
    // not.
    return FResultCode == 0 || FOkCodes.contains(FResultCode);
}

// On false, value keeps what the caller had in it, so a default can be set beforehand. A missing
// name reads as an undefined JSON value and fails the type check.
bool TBatchCall::GetOutParamInt(const QString &name, qint64 &value) const
{
    if (!FHasOutParams)
        return false;
    const QJsonValue v = FOutParams.value(name);
    // Qt reports every JSON number as a double, integers included; a number sent as text, such as
    // "12", is refused.
    if (!v.isDouble())
        return false;
    value = JSONValueToInt(v);
    return true;
}

// Nothing is converted: a number or null gives false and leaves value alone, while an empty JSON
// string is a found value and gives true.
bool TBatchCall::GetOutParamStr(const QString &name, QString &value) const
{
    if (!FHasOutParams)
        return false;
    const QJsonValue v = FOutParams.value(name);
    if (!v.isString())
        return false;
    value = v.toString();
    return true;
}

TJsonOut BatchCallElement(const QString &spName, const QVariantList &inParams, quint8 options,
                          const QList<qint32> &okCodes, const QList<TDBParamDef> &outParams)
{
    TJsonOut element = TJsonOut::Object();
    element.Add(QStringLiteral("spName"), TJsonOut::String(spName));
    const TJsonOut in = NameValPairsToJSON(inParams);
    if (!in.IsEmpty())
        element.Add(QStringLiteral("inParams"), in);
    if (!outParams.isEmpty()) {
        TJsonOut out = TJsonOut::Object();
        for (const TDBParamDef &def : outParams)
            out.Add(def.Name, TJsonOut::String(def.Type));
        element.Add(QStringLiteral("outParams"), out);
    } else if (options == BatchCallOptionOwnFailure) {
        // Reached only when the caller defined no output parameters; with definitions of its own,
        // a call gets no FaultMessage added, even with this option.
        element.Add(
            QStringLiteral("outParams"),
            TJsonOut::Object().Add(DBParam::FaultMessage.Name, TJsonOut::String(DBParam::FaultMessage.Type)));
    }
    if (!okCodes.isEmpty()) {
        TJsonOut codes = TJsonOut::Array();
        for (qint32 code : okCodes)
            codes.Append(TJsonOut::Number(code));
        // Codes 5 and 7 go out as [5,7,0]. The zero is added only to the JSON, since IsOk accepts
        // it by itself.
        codes.Append(TJsonOut::Number(0));
        element.Add(QStringLiteral("okResultCodes"), codes);
    }
    return element;
}

TBatchCallList::TBatchCallList() = default;
TBatchCallList::~TBatchCallList() = default;

// Returns the index to use with Call. A call with an empty name gets a TBatchCall but no JSON
// element, so positions can differ: after an unnamed call, a named one has index 1 here but is
// element 0 of FCallList.
int TBatchCallList::AddCall(const QString &spName, const QVariantList &inParams, const QString &maskKey,
                            quint8 options, TBatchCallHandler handler, TRQObject *owner,
                            const QList<qint32> &okCodes, const QList<TDBParamDef> &outParams)
{
    if (FExecuted)
        throw ERQException(QStringLiteral("VQConn"), QStringLiteral("AddCall"),
                           QStringLiteral("The batch was executed already; %1 was not added.").arg(spName));
    if (!spName.isEmpty()) {
        // Built first: an argument JSON cannot carry leaves the list as it was.
        const TJsonOut element = BatchCallElement(spName, inParams, options, okCodes, outParams);
        FCallList.Append(element);
        // Empty parts are dropped and repeats are kept once: "a,,b,a" adds a and b. Spaces around
        // a key are not trimmed.
        for (const QString &key : maskKey.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!FMaskKeys.contains(key))
                FMaskKeys << key;
        }
    }
    // The call keeps a plain pointer back to this list. It holds because the list owns the call
    // and can be neither copied nor moved.
    FCalls.push_back(std::make_unique<TBatchCall>(this, spName, owner, std::move(handler), okCodes));
    return int(FCalls.size()) - 1;
}

// Without a connection the entry is still added, with an empty work place; the lack of one is
// reported only by Execute.
int TBatchCallList::AddAdminLogCall(TRQObject *obj, bool requiredTicket)
{
    TVQConnection *conn = VQConnection();
    const QString workPlace = conn ? conn->AdminLogQueue().WorkPlaceId() : QString();
    return AddCall(QStringLiteral("AdminLogAdd2"),
                   AdminLogParams(AdminLogEntryOf(obj, requiredTicket), workPlace), QString(), 0, nullptr,
                   obj);
}

TBatchCall *TBatchCallList::Call(int index) const
{
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= int(FCalls.size()))
        return nullptr;
    return FCalls[size_t(index)].get();
}

bool TBatchCallList::HasCalls() const
{
    for (const auto &c : FCalls) {
        if (!c->Name().isEmpty())
            return true;
    }
    return false;
}

int TBatchCallList::Execute(TBatchMode mode, bool busyCursor)
{
    TVQConnection *conn = VQConnection();
    if (!conn) {
        // With no connection, a list without named calls has nothing to send and counts as done.
        // FExecuted stays false and no handler is called on this path.
        if (!HasCalls())
            return 0;
        throw ERQException(QStringLiteral("VQConn"), QStringLiteral("Execute"),
                           QStringLiteral("There is no REST connection."));
    }
    return conn->Execute(*this, mode, busyCursor);
}

// Has no shortcut for a list without named calls: the connection receives it as it is.
int TBatchCallList::ExecuteOn(TVQConnection &connection, TBatchMode mode, bool busyCursor)
{
    return connection.Execute(*this, mode, busyCursor);
}

QByteArray TBatchCallList::RequestBody() const
{
    TJsonOut body = TJsonOut::Object();
    body.Add(QStringLiteral("spCallList"), FCallList);
    body.Add(QStringLiteral("resultFormat"), TJsonOut::String(QStringLiteral("flatList")));
    return body.ToJson();
}
