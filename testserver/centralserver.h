// A central server for tests and demonstrations: listens on 127.0.0.1, speaks
// the client's text protocol (plain, then encrypted frames after log-in),
// records every message it receives (decrypted) and can be told to misbehave.
//
// It runs on a thread of its own. Every scenario ends by itself: the server
// stops after its lifetime (60 s unless set), and Stop() or destruction end
// it at once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A user the server knows.
struct TCentralUser
{
    QString Password;
    // The result of a registerClient with the right password.
    QString Result = QStringLiteral("ok");
    int PwdValidDays = 90;
    QString Company = QStringLiteral("Quor Test");
    QString CwUrl = QStringLiteral("https://127.0.0.1/cw");
    // Areas offered in the reply (key name, display name).
    QList<QPair<QString, QString>> Areas;
};

// What the server does when a message of some name arrives.
struct TCentralRule
{
    // Messages sent just before the answer, in the same write.
    QStringList EventsBefore;
    // No answer at all.
    bool Silent = false;
    // The connection is closed on receipt (nothing is answered).
    bool CloseOnReceipt = false;
    // Sent instead of the answer the server would build (when not empty).
    QString ReplyText;
};

// A text message to users as the server received it: messageOrgArea, messageSubArea, messageGroup,
// messageSkill or messageAgent, its text and flag, and the recipients with the way each was written
// (a literal, else an identifier).
struct TCentralUserMessage
{
    QString Name;
    QString Text;
    bool ConfirmWhenRead = false;
    QStringList Recipients;
    QList<bool> Literal;
};

class TGravonMsg;

// Answers a request instead of the server's own reply: the reply text (empty: the server's own). Called
// on the server's thread.
using TCentralHandler = std::function<QString(const TGravonMsg &Request)>;

class TCentralServer
{
public:
    TCentralServer();
    ~TCentralServer();
    TCentralServer(const TCentralServer &) = delete;
    TCentralServer &operator=(const TCentralServer &) = delete;

    // Listens on 127.0.0.1 (port 0: one of the system's choosing). False when
    // it cannot listen.
    bool Start(quint16 Port = 0);
    void Stop();
    bool Running() const;
    // Waits at most TimeoutMs for the server to stop by itself.
    bool WaitStopped(int TimeoutMs) const;
    quint16 Port() const;
    // Milliseconds after Start at which the server stops by itself.
    void SetLifetime(int Milliseconds);
    // The clock the lifetime is measured on (milliseconds; before Start). By default the steady clock.
    void SetClock(std::function<qint64()> NowMs);

    // ---- What the server answers -------------------------------------------------
    void AddUser(const QString &UserName, const TCentralUser &User);
    // serverPingTime of the initRequest reply (seconds).
    void SetServerPingTime(int Seconds);
    // codePage of the connectClient reply; 0 sends none.
    void SetCodePage(int CodePage);
    void SetAppSrvPort(int Port);
    void SetAppSrvPingTime(int Seconds); // below 0: the reply names none
    // Called (on the server's thread) after each accepted registerClient with the time stamp and the
    // session key, before the reply is sent: how the system's gateway learns the session.
    void
    SetRegisteredHandler(std::function<void(const QString &TimeStamp, const QByteArray &SessionKey)> Handler);
    // The time stamp of the connectClient reply ("yyyymmdd hh:nn:ss").
    void SetTimeStamp(const QString &TimeStamp);
    // After a successful registerClient: "encrypt" and frames from then on
    // (on by default).
    void SetEncryptAfterRegister(bool Value);
    // Messages sent as frames in the same write as "encrypt".
    void SetFramesAfterEncrypt(const QStringList &Texts);
    // Answer keepAlive (on by default).
    void SetAnswerKeepAlive(bool Value);
    void SetRule(const QString &Name, const TCentralRule &Rule);
    // Requests of that name (parsed) go to Handler; a rule's reply text still comes first.
    void SetHandler(const QString &Name, TCentralHandler Handler);
    // Every write from now on goes out in separate sends of at most this many
    // bytes (0: whole).
    void SetWriteChunk(int Bytes);

    // ---- Acting now, on every open connection --------------------------------------
    // Messages in one write, each framed when the connection is encrypted.
    void SendMessages(const QStringList &Texts);
    void SendMessage(const QString &Text) { SendMessages({Text}); }
    // Bytes as they are.
    void SendRaw(const QByteArray &Bytes);
    // The frame of a message under the connection's session key (empty
    // without one); for sending parts of it.
    QByteArray Frame(const QString &Text) const;
    void CloseClients();

    // ---- What the server saw -------------------------------------------------------
    // The message texts received, in order, decrypted.
    QStringList Received() const;
    int ReceivedCount(const QString &Name) const;
    // The text messages to users received, in order (messages of other names are left out).
    QList<TCentralUserMessage> ReceivedUserMessages() const;
    // Waits at most TimeoutMs until Count messages of that name have arrived.
    bool WaitForReceived(const QString &Name, int Count, int TimeoutMs) const;
    // Connections accepted so far, and waiting for them.
    int Connections() const;
    bool WaitForConnections(int Count, int TimeoutMs) const;
    // Connections closed by the client so far, and waiting for them.
    int ClientCloses() const;
    bool WaitForClientCloses(int Count, int TimeoutMs) const;
    // The session key of the last registerClient (decrypted, 8 bytes).
    QByteArray SessionKey() const;
    QString PublicKey() const;
    // The text a client encrypted with the public key (a stored password, say), as the real server's
    // private key opens it; empty when the cipher text is no number below the modulus.
    static QString DecryptText(const QString &Cipher);
    QString TimeStamp() const;
    // Whether registerClient had the right password (md5 of password and time stamp).
    bool LastRegisterAccepted() const;

    // ---- Message texts ----------------------------------------------------------------
    static QString KeepAliveReply();
    static QString EncryptText();
    // An event "message" with a key-value list of literals.
    static QString MessageEvent(const QList<QPair<QString, QString>> &Fields = {});
    static QString UnregisterEvent(const QString &Reason);
    // An event of any name without items.
    static QString Event(const QString &Name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
