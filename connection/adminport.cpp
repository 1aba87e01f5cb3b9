/*
 * Maps messages between the owner side and the wire by two chains of tests. Outgoing owner
 * messages are told apart by their C++ type and become a named body whose slot 0 holds a key/value
 * list, except for the unregister event, which has no fields. The five text message types share
 * ListMessage, which adds the recipients in slot 1. Received messages are told apart by body name
 * alone, and a reply carries the same name as its request. Both directions log an unknown message
 * and return null, so the caller has to cope with a null result.
 */
#include "adminport.h"

#include "callrecordmsgs.h"
#include "sessionmsgs.h"

#include "base/logger.h"

TAdminPort::TAdminPort(IRQMsgHandler *Owner, QObject *Parent) : TRQPort(Owner, Parent)
{
}

// Stopping here, not in the base destructor, matters because virtual calls no longer reach the
// overrides of this class once its destructor has finished.
TAdminPort::~TAdminPort()
{
    // Execute uses the conversions of this class.
    Stop();
}

namespace {

// Body comes first and header second in the TGravonMsg constructor, and the message owns both. The
// header gets "ok" for requests and events alike.
std::unique_ptr<TGravonMsg> NewMsg(const QString &Kind, const QString &Name)
{
    return std::make_unique<TGravonMsg>(std::make_unique<TMetaList>(Name),
                                        std::make_unique<THeader>(Kind, "ok"));
}

// Builds the event for one text message: slot 0 holds the text and the read confirmation flag,
// slot 1 the recipient names. AsIdentifiers selects the wire type of the names and has to suit the
// message type. The recipient list is used unchecked, so it must not be null.
std::unique_ptr<TGravonMsg> ListMessage(const MListMessage &Msg, bool AsIdentifiers, bool FirstOnly)
{
    auto msg = NewMsg("event", Msg.WireName());
    auto kv = std::make_unique<TKeyValueList>();
    kv->SetAsLiteral("text", Msg.Text());
    kv->SetAsBool("confirmWhenRead", Msg.ConfirmWhenRead());
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    auto recipients = std::make_unique<TValueList>();
    const TRQObjectList *list = Msg.Recipients();
    // With FirstOnly a list of 3 recipients gives 1 and an empty list gives 0, so the loop never
    // asks for a missing object.
    const int count = FirstOnly ? std::min(1, list->Count()) : list->Count();
    for (int i = 0; i < count; ++i) {
        const QString name = TRQObject::SafeDBName(list->GetRQObject(i));
        if (AsIdentifiers) {
            recipients->SetAsIdentifier(i, name);
        } else {
            recipients->SetAsLiteral(i, name);
        }
    }
    msg->Body()->SetAsValueList(1, std::move(recipients));
    return msg;
}

} // namespace

// The first matching cast wins, so a type derived from another one in this chain has to be tested
// before its base.
std::unique_ptr<TGravonMsg> TAdminPort::OwnerToAPIMsg(const TRQMessage &Msg)
{
    if (auto *init = dynamic_cast<const MInitRequest *>(&Msg)) {
        auto msg = NewMsg("request", "initRequest");
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsLiteral("workPlaceId", init->WorkPlaceId());
        kv->SetAsIdentifier("client", init->Client());
        kv->SetAsLiteral("product", init->Product());
        kv->SetAsLiteral("version", init->Version());
        kv->SetAsLiteral("pellorUrlCompanyName", init->PellorUrlCompanyName());
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return msg;
    }
    if (auto *connect = dynamic_cast<const MConnectClient *>(&Msg)) {
        auto msg = NewMsg("request", "connectClient");
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsLiteral("ticket", connect->Ticket());
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return msg;
    }
    if (auto *reg = dynamic_cast<const MRegisterClient *>(&Msg)) {
        auto msg = NewMsg("request", "registerClient");
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsLiteral("userName", reg->UserName());
        kv->SetAsLiteral("password", reg->Password());
        kv->SetAsLiteral("encryptionKey", reg->EncryptionKey());
        kv->SetAsLiteral("ssoCode", reg->SsoCode());
        kv->SetAsLiteral("ssoLandingPage", reg->SsoLandingPage());
        // The key is left out when no area is set; the other values are sent even when they are
        // empty.
        if (!reg->OrgArea().isEmpty()) {
            kv->SetAsLiteral("orgArea", reg->OrgArea());
        }
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return msg;
    }
    // Both types give the same event on the wire; the difference between them stays on the owner
    // side.
    if (dynamic_cast<const MUnregisterAndTerminate *>(&Msg) ||
        dynamic_cast<const MUnregisterClient *>(&Msg)) {
        return NewMsg("event", "unregisterClient");
    }
    if (auto *m = dynamic_cast<const MMessageAgent *>(&Msg)) {
        return ListMessage(*m, false, false);
    }
    if (auto *m = dynamic_cast<const MMessageGroup *>(&Msg)) {
        return ListMessage(*m, true, false);
    }
    // Only the first area of the list is sent.
    if (auto *m = dynamic_cast<const MMessageOrgArea *>(&Msg)) {
        return ListMessage(*m, false, true);
    }
    if (auto *m = dynamic_cast<const MMessageSkill *>(&Msg)) {
        return ListMessage(*m, true, false);
    }
    if (auto *m = dynamic_cast<const MMessageSubArea *>(&Msg)) {
        return ListMessage(*m, false, false);
    }
    if (auto *del = dynamic_cast<const MDelCallRecord *>(&Msg)) {
        auto msg = NewMsg("request", "deleteCallRecord");
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsInteger("recordId", del->RecordId());
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return msg;
    }
    if (auto *change = dynamic_cast<const MChangeCallbRec *>(&Msg)) {
        auto msg = NewMsg("request", "changeCallbackRecord");
        // Msg is const and the body takes ownership of its list, hence the copy.
        msg->Body()->SetAsKeyValueList(0, TKeyValueList::CreateCopy(change->KeyValues()));
        return msg;
    }
    LogError(LogModule(), "OwnerToAPIMsg", "Unknown message type", {Msg.ClassName()});
    return nullptr;
}

// The header kind is not looked at. Each owner message is built from the whole protocol message
// and gets this port as its handler.
std::unique_ptr<TRQMessage> TAdminPort::APIToOwnerMsg(const TGravonMsg &Msg)
{
    IRQMsgHandler *self = this;
    const QString name = Msg.Body()->Name();
    // Two wire names lead to the same owner message.
    if (name == QLatin1String("unregisterClient") || name == QLatin1String("unregister")) {
        return std::make_unique<MUnregisterClient>(Msg, self);
    }
    if (name == QLatin1String("connectClient")) {
        return std::make_unique<MConnectClientReply>(Msg, self);
    }
    if (name == QLatin1String("registerClient")) {
        return std::make_unique<MRegisterClientReply>(Msg, self);
    }
    if (name == QLatin1String("initRequest")) {
        return std::make_unique<MInitRequestReply>(Msg, self);
    }
    if (name == QLatin1String("message")) {
        return std::make_unique<MMessageEvent>(Msg, self);
    }
    if (name == QLatin1String("deleteCallRecord")) {
        return std::make_unique<MDelCallRecordReply>(Msg, self);
    }
    if (name == QLatin1String("changeCallbackRecord")) {
        return std::make_unique<MChangeCallbRecReply>(Msg, self);
    }
    // The name comes from the peer, so it is masked before it goes to the log.
    LogError(Msg.Body()->ClassName(), "APIToOwnerMsg", "Unknown identifier", {MaskForLog(name)});
    return nullptr;
}
