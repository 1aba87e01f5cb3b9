/*
 * Builds the two requests on call records and reads their replies. Each request recognises its
 * answer by the runtime type of the message, and each reply takes its fields from the first item
 * of the message body. Values of user-data objects pass through WireValue on their way into the
 * key-value list, while ready pairs skip it.
 */
#include "callrecordmsgs.h"

#include "base/datetime.h"
#include "base/exceptions.h"

// A null Msg gives false as well.
bool MDelCallRecord::IsReply(const TRQMessage *Msg) const
{
    return dynamic_cast<const MDelCallRecordReply *>(Msg) != nullptr;
}

MDelCallRecordReply::MDelCallRecordReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver) : TAsyncMsg(Receiver)
{
    const TMetaList *body = Msg.Body();
    // Any other body leaves the result empty and Ok() false instead of raising an exception.
    if (body->Count() > 0 && body->GetItemType(0) == itKeyValueList) {
        FResult = body->GetAsKeyValueList(0)->GetAsString("result");
    }
    // The comparison is case-sensitive, so "OK" does not count.
    FOk = FResult == QLatin1String("ok");
}

QString MChangeCallbRec::WireValue(const QString &Value)
{
    const QString text = Value.trimmed();
    if (text.isEmpty()) {
        // Blank text goes back untrimmed, as does text that fits no pattern; only a recognised
        // date-time loses its outer spaces.
        return Value;
    }
    const TFormatSettings settings = DefaultFormatSettings();
    // With the short date format dd.mm.yyyy, "05.03.2024" fits the last pattern and becomes
    // "20240305 00:00:00". "5.3.2024" would format back with leading zeros, so it never equals its
    // own text and is sent unchanged.
    const QStringList patterns = {settings.ShortDateFormat + " " + settings.LongTimeFormat,
                                  settings.ShortDateFormat + " " + settings.ShortTimeFormat,
                                  settings.ShortDateFormat};
    for (const QString &pattern : patterns) {
        try {
            const TDateTime value = ScanDateTimeFmt(pattern, text, settings);
            // The whole text has to be the date-time, not just its start.
            if (IsValidDateTime(value) && FormatDateTime(pattern, value, settings) == text) {
                return DateTimeToDBStr(value);
            }
        } catch (const std::exception &) {
            // Not in this form.
        }
    }
    return Value;
}

MChangeCallbRec::MChangeCallbRec(const TRQObjectList &UserData)
    : FKeyValues(std::make_unique<TKeyValueList>())
{
    for (int i = 0; i < UserData.Count(); ++i) {
        const TRQObject *obj = UserData.GetRQObject(i);
        if (!obj) {
            continue;
        }
        // A name is written as it is: only identifiers keep the message whole.
        if (!TItemList::IsIdentifier(obj->DBName())) {
            // Has to happen before the throw: a constructor that throws leaves the caller no
            // object on which to cancel the reply.
            CancelReply();
            throw ERQException("MChangeCallbRec", "Create",
                               QString("Field name cannot be sent: %1").arg(obj->DBName()));
        }
        FKeyValues->SetAsLiteral(obj->DBName(), WireValue(obj->Value()));
    }
}

MChangeCallbRec::MChangeCallbRec(const QList<QPair<QString, QString>> &Values)
    : FKeyValues(std::make_unique<TKeyValueList>())
{
    for (const auto &[key, value] : Values) {
        if (!TItemList::IsIdentifier(key)) {
            CancelReply();
            throw ERQException("MChangeCallbRec", "Create", QString("Field name cannot be sent: %1").arg(key));
        }
        FKeyValues->SetAsLiteral(key, value);
    }
}

bool MChangeCallbRec::IsReply(const TRQMessage *Msg) const
{
    return dynamic_cast<const MChangeCallbRecReply *>(Msg) != nullptr;
}

MChangeCallbRecReply::MChangeCallbRecReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver)
    : TAsyncMsg(Receiver)
{
    const TKeyValueList *kv = Msg.Body()->GetAsKeyValueList(0);
    FResult = kv->GetAsString("result");
    // For any result but "failed", an exception from reading dbError leaves the constructor, so no
    // reply object comes into being.
    if (FResult != QLatin1String("failed")) {
        FDbError = kv->GetAsInteger("dbError");
        return;
    }
    // A record already routed to an agent is refused without a code.
    try {
        FDbError = kv->GetAsInteger("dbError");
    } catch (const std::exception &) {
        // Keeps a refusal without a readable code apart from dbError 0.
        FDbError = -1;
    }
}
