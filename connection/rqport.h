// The port thread: owns the TCP connection to the central server, sends the
// owner's requests, reads, decrypts and cuts the received stream, handles the
// protocol's control messages (keepAlive, encrypt, initRequest, unregister)
// and delivers everything else to the owner: as the answer of the one request
// in flight, or to the owner's queue. It also detects a lost connection, from
// the socket and from unanswered keep-alives.
//
// The two conversions between owner messages and protocol messages are
// supplied by a subclass (TAdminPort).
#pragma once

#include "msgparser.h"
#include "rqsocket.h"
#include "rqthread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TDesEncryptDecrypt;

// ---- Messages of the port ------------------------------------------------------

// Requests the port thread handles itself.
class TPortSyncMsg : public TSyncMsg
{
};

class TOpenSocketMsg : public TPortSyncMsg
{
public:
    TOpenSocketMsg(const QString &Host, int Port) : FHost(Host), FPort(Port) {}
    QString Host() const { return FHost; }
    int Port() const { return FPort; }

private:
    QString FHost;
    int FPort;
};

class TCloseSocketMsg : public TPortSyncMsg
{
};

// The initRequest. Only an initRequest reply answers it.
class MInitRequest : public TPortSyncMsg
{
public:
    MInitRequest(const QString &WorkPlaceId, const QString &Client, const QString &Product,
                 const QString &Version, const QString &PellorUrlCompanyName)
        : FWorkPlaceId(WorkPlaceId), FClient(Client), FProduct(Product), FVersion(Version),
          FPellorUrlCompanyName(PellorUrlCompanyName)
    {
    }
    bool IsReply(const TRQMessage *Msg) const override;

    QString WorkPlaceId() const { return FWorkPlaceId; }
    QString Client() const { return FClient; }
    QString Product() const { return FProduct; }
    QString Version() const { return FVersion; }
    QString PellorUrlCompanyName() const { return FPellorUrlCompanyName; }

private:
    QString FWorkPlaceId;
    QString FClient;
    QString FProduct;
    QString FVersion;
    QString FPellorUrlCompanyName;
};

// Send unregisterClient, close, end the thread.
class MUnregisterAndTerminate : public TPortSyncMsg
{
};

// Result of a port request: "ok" with 0, or "error" with the error code.
class TAsyncResultMsg : public TAsyncMsg
{
public:
    TAsyncResultMsg(const QString &Text, int Code) : FText(Text), FCode(Code) {}
    QString Text() const { return FText; }
    int Code() const { return FCode; }
    QString GetLogText() const override { return QString("%1 %2").arg(FText, QString::number(FCode)); }

private:
    QString FText;
    int FCode;
};

class TOpenSocketReply : public TAsyncResultMsg
{
public:
    using TAsyncResultMsg::TAsyncResultMsg;
};

class TCloseSocketReply : public TAsyncResultMsg
{
public:
    using TAsyncResultMsg::TAsyncResultMsg;
};

class MUnregisterAndTerminateReply : public TAsyncResultMsg
{
public:
    using TAsyncResultMsg::TAsyncResultMsg;
};

// The connection is lost: "Socket Closed" with the error code, "KeepAlive
// Failed" with 0, "Frame Timeout" (a started frame did not complete in time)
// or "Protocol Error" (a frame that cannot be read) with 0.
class TConnectionBrokenMsg : public TAsyncResultMsg
{
public:
    using TAsyncResultMsg::TAsyncResultMsg;
};

// A received text could not be parsed.
class TProtocolErrorMsg : public TAsyncMsg
{
};

// ---- The port thread -------------------------------------------------------------

class TRQPort : public TRQThread
{
public:
    // Milliseconds of a monotonic clock; replaceable for tests.
    using TClock = std::function<qint64()>;

    // The thread with a new socket and parser, nothing encrypted, no keep-alive
    // running. start() runs it.
    explicit TRQPort(IRQMsgHandler *Owner, QObject *Parent = nullptr);
    ~TRQPort() override;

    // Into the input queue; wakes the thread at once.
    void Post(std::unique_ptr<TRQMessage> Item) override;

    // Sends the bytes: in encrypted mode as one frame, otherwise as they are.
    // On failure the connection counts as broken (reported unless Quiet).
    bool DoSendData(const QByteArray &Bytes, bool Quiet);

    // The session key; a new cipher replaces the old one. Any thread.
    void SetEncryptionKey(const QByteArray &Key);
    QByteArray GetEncryptionKey() const;

    // Kills the keep-alive timer and clears the unanswered count.
    void StopKeepAlive();

    // Set before start().
    void SetClock(TClock Clock);
    // Whether personal data may be logged unmasked (LogSensitive of the
    // settings store); without a source it is masked.
    void SetLogSensitiveSource(std::function<bool()> Source);

    // Personal data in a protocol text masked (the table of masked fields).
    static QString MaskPersonalData(const QString &Text);

    // Limits of a frame: its length, and the time in which a started frame
    // has to complete.
    static constexpr qint64 MaxFrameLength = 16 * 1024 * 1024;
    static constexpr qint64 FrameTimeout = 10000; // ms
    // The step of the thread loop.
    static constexpr int LoopStep = 100; // ms
    // Keep-alives sent without a keepAlive from the server before the
    // connection counts as lost.
    static constexpr int MaxUnanswered = 3;
    // The keep-alive text.
    static const QByteArray KeepAliveText;

    // State, for tests and diagnostics (read from other threads).
    bool Encrypted() const { return FEncrypted.load(); }
    int Unanswered() const { return FUnanswered.load(); }
    qint64 PingInterval() const { return FPingInterval.load(); }
    bool KeepAliveRunning() const { return FTimerRunning.load(); }
    // Bytes of a started frame not yet complete.
    qint64 BufferedFrameBytes() const { return FBufferedFrameBytes.load(); }

protected:
    void Execute() override;
    // A new owner message for a received message, or nullptr.
    virtual std::unique_ptr<TRQMessage> APIToOwnerMsg(const TGravonMsg &Msg) = 0;
    // A new protocol message for an owner message, or nullptr.
    virtual std::unique_ptr<TGravonMsg> OwnerToAPIMsg(const TRQMessage &Msg) = 0;

    IRQMsgHandler *Owner() const { return FOwner; }
    // Module of the log entries: "PortU." and the class name.
    QString LogModule() const;
    void PortDebug(const QString &Function, const QString &Description, const QStringList &Params = {}) const;
    void PortError(const QString &Function, const QString &Description, const QStringList &Params = {}) const;
    // The masking of personal data, unless sensitive logging is on.
    QString MaskForLog(const QString &Text) const;

private:
    void HandleQueueMsg(std::unique_ptr<TRQMessage> Item);
    void HandleTCPMsg();
    void HandlePlainBytes(QByteArray Data);
    void HandleOneMessage(const QString &Text);
    // True when consumed.
    bool HandleControlMsg(const TGravonMsg &Msg);
    void DeliverMessage(std::unique_ptr<TRQMessage> Result);
    void CheckAlive();
    void CheckTimers();
    void ConnectionBroken(const QString &Text, int Code);
    void ClearStreamState();
    void ClearPending();
    void AwaitReply(std::unique_ptr<TSyncMsg> Request);
    void StartKeepAlive();
    qint64 Now() const;
    QByteArray Encrypt(const QByteArray &Plain);
    QByteArray Decrypt(const QByteArray &Received);
    void DrainWake();

    IRQMsgHandler *FOwner;
    std::unique_ptr<TRQSocket> FSocket;
    TParser FParser;
    int FWakeFd = -1;

    mutable std::mutex FKeyLock;
    std::unique_ptr<TDesEncryptDecrypt> FCipher;
    QByteArray FKey;

    std::atomic<bool> FEncrypted = false;
    QByteArray FCipherBuffer;
    QByteArray FMsgBuffer;
    qint64 FFrameStarted = -1;
    std::atomic<qint64> FBufferedFrameBytes = 0;

    std::unique_ptr<TSyncMsg> FPending;
    bool FAwaitingReply = false;
    qint64 FReplyDeadline = 0;
    bool FInitPending = false;
    bool FUnregistered = false;
    bool FClosing = false;

    std::atomic<qint64> FPingInterval = 0;
    std::atomic<bool> FTimerRunning = false;
    qint64 FNextTick = 0;
    std::atomic<int> FUnanswered = 0;

    TClock FClock;
    std::function<bool()> FLogSensitive;
};
