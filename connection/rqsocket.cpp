/*
 * Opens a blocking TCP connection and moves raw bytes over it, reporting failures as return codes
 * rather than exceptions. Open resolves the host and tries its addresses until one connects; after
 * that WaitForData tells when Receive will have something to report, and DoSendData writes a whole
 * buffer. The methods share one descriptor, which is -1 while no socket is open. The connected
 * flag changes only in Open and Close, so a failed transfer or a peer that hangs up leaves it set
 * until the caller closes.
 */
#include "rqsocket.h"

#include "framecipher.h"

#include "base/logger.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString RqSocketModule = QStringLiteral("RQSocketU.TRQSocket");

} // namespace

TRQSocket::TRQSocket() = default;

TRQSocket::~TRQSocket()
{
    Close();
}

int TRQSocket::Open(const QString &Host, int Port)
{
    Close();
    FConnected = false;
    FHost = Host;
    // Keeps the low 16 bits, so 65537 becomes port 1.
    FPort = Port & 0xFFFF;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    const QByteArray host = Host.toUtf8();
    const QByteArray service = QByteArray::number(FPort);
    int rc = getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (rc != 0 || !found) {
        LogError(RqSocketModule, "Open", "gethostbyname failed to resolve:", {Host});
        LogError(RqSocketModule, "Open", "gethostbyname returns error code:", {QString::number(rc)});
        // A dotted address read as such.
        in_addr addr{};
        // Only a dotted IPv4 address gets a second try. Any other name ends here with the
        // resolver's code, or EINVAL if the resolver reported success but gave no address.
        if (inet_pton(AF_INET, host.constData(), &addr) != 1) {
            LogError(RqSocketModule, "Open", "gethostbyaddr failed to resolve:", {Host});
            LogError(RqSocketModule, "Open", "gethostbyaddr returns error code:", {QString::number(rc)});
            return rc != 0 ? rc : EINVAL;
        }
        // The numeric flag makes this second call parse the address without a name lookup.
        hints.ai_flags = AI_NUMERICHOST;
        rc = getaddrinfo(host.constData(), service.constData(), &hints, &found);
        if (rc != 0 || !found) {
            LogError(RqSocketModule, "Open", "gethostbyaddr failed to resolve:", {Host});
            LogError(RqSocketModule, "Open", "gethostbyaddr returns error code:", {QString::number(rc)});
            return rc != 0 ? rc : EINVAL;
        }
    }
    // Every address of the name in turn (a name such as localhost may give ::1 before 127.0.0.1, and a
    // server may listen on one of them only); the error is the last address's.
    int err = 0;
    for (const addrinfo *at = found; at; at = at->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor from being inherited by programs this process
        // executes.
        FSocket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (FSocket < 0) {
            err = errno;
            continue;
        }
        int result = 0;
        do {
            result = ::connect(FSocket, at->ai_addr, at->ai_addrlen);
        } while (result != 0 && errno == EINTR);
        // errno is saved before close, which may overwrite it.
        err = result == 0 ? 0 : errno;
        if (err == 0)
            break;
        ::close(FSocket);
        // Reset so that a later Close does not close a descriptor number the system has since
        // reused.
        FSocket = -1;
    }
    freeaddrinfo(found);
    if (err != 0 || FSocket < 0) {
        if (err == 0)
            err = ECONNREFUSED;
        LogError(RqSocketModule, "Open", "Error connecting socket", {QString::number(err)});
        return err;
    }
    // Turns off Nagle's algorithm, so small messages are not held back to be merged with later
    // ones.
    const int one = 1;
    setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FConnected = true;
    return 0;
}

int TRQSocket::Close()
{
    FConnected = false;
    if (FSocket < 0) {
        return 0;
    }
    const int rc = ::close(FSocket);
    FSocket = -1;
    return rc == 0 ? 0 : errno;
}

// True means the socket itself has something to report. A wake through WakeFd alone gives false,
// just like a timeout, and WakeFd is not read here, so the caller has to drain it. A negative
// Milliseconds waits without limit.
bool TRQSocket::WaitForData(int Milliseconds, int WakeFd)
{
    pollfd fds[2]{};
    nfds_t count = 0;
    if (FSocket >= 0) {
        fds[count].fd = FSocket;
        fds[count].events = POLLIN;
        ++count;
    }
    if (WakeFd >= 0) {
        fds[count].fd = WakeFd;
        fds[count].events = POLLIN;
        ++count;
    }
    if (count == 0) {
        return false;
    }
    const int rc = ::poll(fds, count, Milliseconds);
    // A poll interrupted by a signal also ends here, so false can come before the time is up.
    if (rc <= 0 || FSocket < 0) {
        return false;
    }
    // The socket was added first, so it is entry 0. Hang-up and error count as ready so that the
    // caller goes on to Receive and learns of them there.
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int TRQSocket::Receive(int Count, QByteArray &Bytes, int &Received)
{
    Bytes.clear();
    Received = 0;
    // Received is 0 here too, so it means a closed peer only when Count was not 0.
    if (Count == 0) {
        return 0;
    }
    if (FSocket < 0) {
        return ENOTCONN;
    }
    const int size = Count < 0 ? DefaultReceiveSize : Count;
    Bytes.resize(size);
    ssize_t got = 0;
    do {
        got = ::recv(FSocket, Bytes.data(), size_t(size), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int err = errno;
        Bytes.clear();
        return err;
    }
    // recv returns what has arrived, possibly less than asked for, so a caller needing a full
    // message must keep reading.
    Bytes.resize(got);
    Received = int(got);
    return 0;
}

int TRQSocket::DoSendData(const QByteArray &Bytes, bool WithLength)
{
    if (!FConnected || FSocket < 0) {
        LogDebug(RqSocketModule, "DoSendData", "Not connected");
        return 1;
    }
    // Prefix and payload share one buffer: 5 payload bytes with a length go out as 00 00 00 05 and
    // then the 5 bytes, 9 in all. The prefix does not count itself.
    const QByteArray data = WithLength ? WriteUInt32BE(quint32(Bytes.size())) + Bytes : Bytes;
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send may accept only part of the data, so the loop continues from the first unsent byte.
        // If it fails midway, the peer may already hold part of the message.
        const ssize_t n = ::send(FSocket, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        sent += n;
    }
    return 0;
}
