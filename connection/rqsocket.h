// Thin blocking wrapper round one TCP client socket to the central server.
#pragma once

#include <QByteArray>
#include <QString>

class TRQSocket
{
public:
    TRQSocket();
    ~TRQSocket();
    TRQSocket(const TRQSocket &) = delete;
    TRQSocket &operator=(const TRQSocket &) = delete;

    // Resolves the host (a name or a dotted address) and connects to the first
    // address found. 0 or the error code (errno, or the resolver's code).
    // An open socket is closed first.
    int Open(const QString &Host, int Port);
    // 0 or the error code; Connected() is false afterwards.
    int Close();
    // Waits at most Milliseconds for the socket to become readable (or for the
    // peer to close it). Also returns when WakeFd (when not -1) becomes readable.
    bool WaitForData(int Milliseconds, int WakeFd = -1);
    // Count -1 reads up to 4096 bytes, 0 reads nothing. 0 or the error code; a
    // received count of 0 means the peer closed. On error Bytes is empty.
    int Receive(int Count, QByteArray &Bytes, int &Received);
    // 0, 1 when not connected, or the error code. With WithLength the byte
    // length is sent first, as 4 bytes big-endian. Never raises SIGPIPE.
    int DoSendData(const QByteArray &Bytes, bool WithLength = false);

    bool Connected() const { return FConnected; }
    QString Host() const { return FHost; }
    int Port() const { return FPort; }
    int Handle() const { return FSocket; }

    static constexpr int DefaultReceiveSize = 4096;

private:
    QString FHost;
    int FPort = 0;
    int FSocket = -1;
    bool FConnected = false;
};
