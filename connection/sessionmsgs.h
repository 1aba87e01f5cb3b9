// The messages with which the client connects to the central server,
// registers the administrator, learns the server's settings, sends text
// messages to users and is told to unregister. The initRequest itself
// (MInitRequest) is a request of the port thread (rqport.h).
//
// Replies are built from the received protocol message; a missing required
// field raises EGravonAPITypeError while the reply is built, and the reply is
// then not delivered.
#pragma once

#include "gravonmsg.h"
#include "rqport.h"

#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>

// ---- Sent by the client ---------------------------------------------------------

// "connectClient": only a connectClient reply answers it.
class MConnectClient : public TSyncMsg
{
public:
    explicit MConnectClient(const QString &Ticket = QString()) : FTicket(Ticket) {}
    bool IsReply(const TRQMessage *Msg) const override;
    QString Ticket() const { return FTicket; }

private:
    QString FTicket;
};

// "registerClient": only a registerClient reply answers it.
class MRegisterClient : public TSyncMsg
{
public:
    MRegisterClient(const QString &UserName, const QString &Password, const QString &EncryptionKey,
                    const QString &SsoCode = QString(), const QString &SsoLandingPage = QString(),
                    const QString &OrgArea = QString())
        : FUserName(UserName), FPassword(Password), FEncryptionKey(EncryptionKey), FSsoCode(SsoCode),
          FSsoLandingPage(SsoLandingPage), FOrgArea(OrgArea)
    {
    }
    bool IsReply(const TRQMessage *Msg) const override;

    QString UserName() const { return FUserName; }
    QString Password() const { return FPassword; }
    QString EncryptionKey() const { return FEncryptionKey; }
    QString SsoCode() const { return FSsoCode; }
    QString SsoLandingPage() const { return FSsoLandingPage; }
    QString OrgArea() const { return FOrgArea; }

private:
    QString FUserName;
    QString FPassword;
    QString FEncryptionKey;
    QString FSsoCode;
    QString FSsoLandingPage;
    QString FOrgArea;
};

// "unregisterClient", both ways: sent by the client (an event without items),
// and received from the server with its reason (also for "unregister").
class MUnregisterClient : public TAsyncMsg
{
public:
    explicit MUnregisterClient(IRQMsgHandler *Receiver = nullptr) : TAsyncMsg(Receiver) {}
    MUnregisterClient(const TGravonMsg &Msg, IRQMsgHandler *Receiver);
    QString Reason() const { return FReason; }

private:
    QString FReason;
};

// A text message to users. Recipients are administered objects whose key
// names identify them; the message keeps a list of its own (copies of the
// key and display names), destroyed with the message, so the caller's
// objects stay the caller's.
class MListMessage : public TAsyncMsg
{
public:
    MListMessage(const QString &Text, bool ConfirmWhenRead, const TRQObjectList &Recipients);
    ~MListMessage() override;

    QString Text() const { return FText; }
    bool ConfirmWhenRead() const { return FConfirmWhenRead; }
    TRQObjectList *Recipients() const { return FRecipients; }
    // The name of the message on the wire.
    virtual QString WireName() const = 0;

private:
    QString FText;
    bool FConfirmWhenRead;
    TRQObjectList *FRecipients;
};

class MMessageAgent : public MListMessage
{
public:
    using MListMessage::MListMessage;
    QString WireName() const override { return QStringLiteral("messageAgent"); }
};

// Group key names travel as identifiers: a key name that is not one raises
// ERQException here, before anything is posted.
class MMessageGroup : public MListMessage
{
public:
    MMessageGroup(const QString &Text, bool ConfirmWhenRead, const TRQObjectList &Recipients);
    QString WireName() const override { return QStringLiteral("messageGroup"); }
};

// Only the first recipient is sent.
class MMessageOrgArea : public MListMessage
{
public:
    using MListMessage::MListMessage;
    QString WireName() const override { return QStringLiteral("messageOrgArea"); }
};

// Skill key names travel as identifiers (refused like group key names).
class MMessageSkill : public MListMessage
{
public:
    MMessageSkill(const QString &Text, bool ConfirmWhenRead, const TRQObjectList &Recipients);
    QString WireName() const override { return QStringLiteral("messageSkill"); }
};

class MMessageSubArea : public MListMessage
{
public:
    using MListMessage::MListMessage;
    QString WireName() const override { return QStringLiteral("messageSubArea"); }
};

// ---- Received by the client --------------------------------------------------------

class MInitRequestReply : public TAsyncMsg
{
public:
    MInitRequestReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver);

    QString Result() const { return FResult; }
    int ServerPingTime() const { return FServerPingTime; }
    int TimeoutRequestToServer() const { return FTimeoutRequestToServer; }
    bool EncryptedTCPAgent() const { return FEncryptedTCPAgent; }
    bool SsoEnabled() const { return FSsoEnabled; }
    bool SsoEnforced() const { return FSsoEnforced; }
    QString PellorUrlCompanyName() const { return FPellorUrlCompanyName; }
    QString SsoAdfsEndpoint() const { return FSsoAdfsEndpoint; }
    QString SsoCodeChallenge() const { return FSsoCodeChallenge; }
    int SsoLoopbackPort() const { return FSsoLoopbackPort; }
    int SsoLoopbackPortSpan() const { return FSsoLoopbackPortSpan; }
    int SsoLoginTimeout() const { return FSsoLoginTimeout; }
    QString OnlineHelpBaseUrl() const { return FOnlineHelpBaseUrl; }
    // Host, port (decimal), host, port, ...
    QStringList EndPoints() const { return FEndPoints; }

private:
    QString FResult;
    int FServerPingTime = 0;
    int FTimeoutRequestToServer = 0;
    bool FEncryptedTCPAgent = false;
    bool FSsoEnabled = false;
    bool FSsoEnforced = false;
    QString FPellorUrlCompanyName;
    QString FSsoAdfsEndpoint;
    QString FSsoCodeChallenge;
    int FSsoLoopbackPort = 0;
    int FSsoLoopbackPortSpan = 0;
    int FSsoLoginTimeout = 0;
    QString FOnlineHelpBaseUrl;
    QStringList FEndPoints;
};

// Reading it sets the program's ANSI code page to codePage: a known
// single-byte code page; anything else (or none) gives 28591, logged.
class MConnectClientReply : public TAsyncMsg
{
public:
    MConnectClientReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver);

    QString Result() const { return FResult; }
    QString TimeStamp() const { return FTimeStamp; }
    QString PublicKey() const { return FPublicKey; }
    int AppSrvPortNumber() const { return FAppSrvPortNumber; }
    int AppSrvPingTime() const { return FAppSrvPingTime; }
    // Whether the reply named the ping interval at all (a missing one keeps the session's default).
    bool HasAppSrvPingTime() const { return FHasAppSrvPingTime; }
    // The code page the server named (before the check), 0 when none.
    int CodePage() const { return FCodePage; }

    // Whether a code page may become the program's ANSI code page.
    static bool IsAcceptedCodePage(int CodePage);

private:
    QString FResult;
    QString FTimeStamp;
    QString FPublicKey;
    int FAppSrvPortNumber = 0;
    int FAppSrvPingTime = 0;
    bool FHasAppSrvPingTime = false;
    int FCodePage = 0;
};

class MRegisterClientReply : public TAsyncMsg
{
public:
    MRegisterClientReply(const TGravonMsg &Msg, IRQMsgHandler *Receiver);
    ~MRegisterClientReply() override;

    QString Result() const { return FResult; }
    int PwdValidDays() const { return FPwdValidDays; }
    QString UserName() const { return FUserName; }
    QString Company() const { return FCompany; }
    QString CwUrl() const { return FCwUrl; }
    // The organisation areas offered (key name and display name per area).
    TRQObjectList *Areas() const { return FAreas; }
    // Hands the list and its objects over; the reply keeps nothing.
    TRQObjectList *TakeList();

private:
    QString FResult;
    int FPwdValidDays = 0;
    QString FUserName;
    QString FCompany;
    QString FCwUrl;
    TRQObjectList *FAreas = nullptr;
};

// "message": a message for the user arrived.
class MMessageEvent : public TAsyncMsg
{
public:
    MMessageEvent(const TGravonMsg &Msg, IRQMsgHandler *Receiver);
};
