/*
 * Turns received protocol messages into typed replies and prepares the recipient lists of outgoing
 * text messages. The reply constructors read the body by position: item 0 is a key-value list, and
 * two of them go on to a list in item 1. Fields that may be missing are read with a default, the
 * others through plain getters. Building a connect reply also changes program-wide state, the ANSI
 * code page. Recipient and area lists are raw pointers owned by their message and freed in its
 * destructor, unless the areas were taken out first.
 */
#include "sessionmsgs.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"

#include <algorithm>

namespace {

// A missing name gives false; the value is read only when the name is present.
bool BoolDef(const TKeyValueList &Kv, const QString &Name)
{
    return Kv.IndexOfName(Name) >= 0 ? Kv.GetAsBool(Name) : false;
}

// Key names sent as identifiers must be identifiers.
void CheckIdentifierRecipients(const QString &MsgClass, const TRQObjectList *Recipients)
{
    // No list means nothing to check. Otherwise the first key name that is no identifier raises.
    if (!Recipients) {
        return;
    }
    for (int i = 0; i < Recipients->Count(); ++i) {
        const QString name = TRQObject::SafeDBName(Recipients->GetRQObject(i));
        if (!TItemList::IsIdentifier(name)) {
            throw ERQException(MsgClass, "Create", QString("Key name cannot be sent: %1").arg(name));
        }
    }
}

} // namespace

// ---- Requests ---------------------------------------------------------------------

bool MConnectClient::IsReply(const TRQMessage *Msg) const
{
    // A message of another type gives null from the cast and so does a null message; neither
    // counts as the answer.
    return dynamic_cast<const MConnectClientReply *>(Msg) != nullptr;
}

bool MRegisterClient::IsReply(const TRQMessage *Msg) const
{
    return dynamic_cast<const MRegisterClientReply *>(Msg) != nullptr;
}

MUnregisterClient::MUnregisterClient(const TGravonMsg &Msg, IRQMsgHandler *Receiver) : TAsyncMsg(Receiver)
{
    const TMetaList *body = Msg.Body();
    // The body may be empty or start with another type; the reason then stays empty and nothing is
    // raised.
    if (body->Count() > 0 && body->GetItemType(0) == itKeyValueList) {
        FReason = body->GetAsKeyValueList(0)->GetAsString("reason");
    }
}

MListMessage::MListMessage(const QString &Text, bool ConfirmWhenRead, const TRQObjectList &Recipients)
    : FText(Text), FConfirmWhenRead(ConfirmWhenRead), FRecipients(new TRQObjectList())
{
    // Set before the first Add, so that the copies keep the caller's order. That matters where
    // just the first recipient is sent.
    FRecipients->SetSorted(false);
    for (int i = 0; i < Recipients.Count(); ++i) {
        const TRQObject *obj = Recipients.GetRQObject(i);
        // The copy takes the key name and display name, with null for the area, so it does not
        // point into the caller's objects.
        FRecipients->Add(
            new TRQObject(QString(), TRQObject::SafeDBName(obj), nullptr, TRQObject::SafeGuiName(obj)));
    }
}

MListMessage::~MListMessage()
{
    TRQObjectList::FreeAll(FRecipients);
}

MMessageGroup::MMessageGroup(const QString &Text, bool ConfirmWhenRead, const TRQObjectList &Recipients)
    : MListMessage(Text, ConfirmWhenRead, Recipients)
{
    // "this->" is needed because the parameter hides the method of the same name. The check runs
    // on the copied list; if it raises, the base class is already built and its destructor frees
    // that list.
    CheckIdentifierRecipients("MMessageGroup", this->Recipients());
}

MMessageSkill::MMessageSkill(const QString &Text, bool ConfirmWhenRead, const TRQObjectList &Recipients)
    : MListMessage(Text, ConfirmWhenRead, Recipients)
{
    CheckIdentifierRecipients("MMessageSkill", this->Recipients());
}

// ---- Replies -------------------------------------------------------------------------

MInitRequestReply::MInitRequestReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver) : TAsyncMsg(Receiver)
{
    const TMetaList *body = Msg.Body();
    const TKeyValueList *kv = body->GetAsKeyValueList(0);
    FResult = kv->GetAsString("result");
    FServerPingTime = kv->GetAsInteger("serverPingTime");
    FTimeoutRequestToServer = kv->GetAsInteger("timeoutRequestToServer");
    // An absent flag means off, so a server that does not send it still gives a valid reply.
    FEncryptedTCPAgent = BoolDef(*kv, "encryptedTCPAgent");
    FSsoEnabled = BoolDef(*kv, "ssoEnabled");
    FSsoEnforced = BoolDef(*kv, "ssoEnforced");
    FPellorUrlCompanyName = kv->GetAsString("pellorUrlCompanyName");
    FSsoAdfsEndpoint = kv->GetAsString("ssoAdfsEndpoint");
    FSsoCodeChallenge = kv->GetAsString("ssoCodeChallenge");
    FSsoLoopbackPort = kv->GetAsInteger("ssoLoopbackPort");
    FSsoLoopbackPortSpan = kv->GetAsInteger("ssoLoopbackPortSpan");
    FSsoLoginTimeout = kv->GetAsInteger("ssoLoginTimeout");
    FOnlineHelpBaseUrl = kv->GetAsString("onlineHelpBaseUrl");
    const TValueList *endPoints = body->GetAsValueList(1);
    // Hosts and ports alternate. Testing i + 1 keeps the port read inside the list: of five items
    // two pairs are read and the fifth is ignored.
    for (int i = 0; i + 1 < endPoints->Count(); i += 2) {
        const QString host = endPoints->GetAsLiteral(i);
        const int port = endPoints->GetAsInteger(i + 1);
        FEndPoints << host << QString::number(port);
    }
}

// Refuses 0 as well, so a caller must replace "none named" by a real code page before asking.
bool MConnectClientReply::IsAcceptedCodePage(int CodePage)
{
    // Any code page the conversions know, multi-byte ones (65001, UTF-8) too; one they do not know
    // would turn every text into Latin-1 without saying so.
    return CodePage > 0 && IsCodePageSupported(CodePage);
}

MConnectClientReply::MConnectClientReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver) : TAsyncMsg(Receiver)
{
    const TKeyValueList *kv = Msg.Body()->GetAsKeyValueList(0);
    FResult = kv->GetAsString("result");
    FTimeStamp = kv->GetAsString("timeStamp");
    FPublicKey = kv->GetAsString("publicKey");
    FAppSrvPortNumber = kv->GetValueAsIntDef("appSrvPortNumber", 0);
    FAppSrvPingTime = kv->GetValueAsIntDef("appSrvPingTime", 0);
    // Tells a missing interval from one sent as 0, which read the same in FAppSrvPingTime.
    FHasAppSrvPingTime = kv->IndexOfName("appSrvPingTime") >= 0;
    FCodePage = kv->GetValueAsIntDef("codePage", 0);
    // No code page, or 0, becomes Latin-1 before the check and is therefore not logged. An unknown
    // one is logged and replaced below. FCodePage keeps the server's number in both cases.
    int codePage = FCodePage == 0 ? CodePageLatin1 : FCodePage;
    if (!IsAcceptedCodePage(codePage)) {
        LogError("MConnectClientReply", "Create", "Code page not accepted, 28591 used",
                 {QString::number(codePage)});
        codePage = CodePageLatin1;
    }
    // Takes effect while the reply is being built, whatever the result field says, and for the
    // whole program.
    SetProgramAnsiCodePage(codePage);
}

MRegisterClientReply::MRegisterClientReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver)
    : TAsyncMsg(Receiver)
{
    const TMetaList *body = Msg.Body();
    const TKeyValueList *kv = body->GetAsKeyValueList(0);
    FResult = kv->GetAsString("result");
    // The item is read as a number only if it was sent as one; any other type gives 0.
    FPwdValidDays = kv->GetItemType("pwdValidDays") == itNum ? kv->GetAsInteger("pwdValidDays") : 0;
    FUserName = kv->GetAsString("userName");
    FCompany = kv->GetAsString("company");
    FCwUrl = kv->GetAsString("cwUrl");
    const TMetaList *areas = body->GetAsMetaList(1);
    FAreas = new TRQObjectList();
    // Without areas the list is empty but not null.
    if (areas->Count() > 0 && areas->GetItemType(0) == itKeyValueList) {
        const TKeyValueList *pairs = areas->GetAsKeyValueList(0);
        for (int i = 0; i < pairs->Count(); ++i) {
            // The name of the pair is the area's key name, its value the display name.
            FAreas->Add(new TRQObject(QString(), pairs->GetName(i), nullptr, pairs->GetAsString(i), false));
        }
    }
}

MRegisterClientReply::~MRegisterClientReply()
{
    TRQObjectList::FreeAll(FAreas);
}

// The caller becomes the owner and must free the list and its objects. FAreas is then null, so the
// destructor does not free them a second time, and a second call returns null.
TRQObjectList *MRegisterClientReply::TakeList()
{
    TRQObjectList *list = FAreas;
    FAreas = nullptr;
    return list;
}

// The arrival itself is the news; nothing is read from the body.
MMessageEvent::MMessageEvent(const TGravonMsg &, IRQMsgHandler *Receiver) : TAsyncMsg(Receiver)
{
}
