/*
 * Turns process signals into Qt signals by passing one byte each through a non-blocking socket
 * pair. The handler can reach only file-level state, so the descriptors and former actions are
 * globals, owned by the one object that installed them. Setup opens the pair before the handlers
 * go in; teardown runs the other way round.
 */
#include "signalhandoff.h"

#include "base/logger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int HandedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no hand-off is installed.
volatile sig_atomic_t GWriteFd = -1;
int GReadFd = -1;
// Former actions by index of HandedSignals, for the destructor to put back; both arrays must keep
// the same length.
struct sigaction GFormer[3];

extern "C" void HandOffSignal(int signalNumber)
{
    // Only async-signal-safe calls: write, and errno kept for the code the signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (GWriteFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(GWriteFd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TSignalHandOff::TSignalHandOff(QObject *parent) : QObject(parent)
{
    // A second object leaves here with FInstalled false, so its destructor touches nothing of the
    // first.
    if (GWriteFd >= 0)
        return;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        LogError(QStringLiteral("TSignalHandOff"), QStringLiteral("Create"),
                 QStringLiteral("No socket pair for the signal hand-off"), {QString::number(errno)});
        return;
    }
    // A full pipe never blocks the handler (the signals already written are enough).
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    GReadFd = fds[1];
    // Set before sigaction, as a signal may arrive the moment its handler is in.
    GWriteFd = fds[0];
    FNotifier = new QSocketNotifier(GReadFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalHandOff::ReadPending);
    for (int i = 0; i < 3; ++i) {
        struct sigaction action = {};
        action.sa_handler = HandOffSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(HandedSignals[i], &action, &GFormer[i]);
    }
    FInstalled = true;
}

TSignalHandOff::~TSignalHandOff()
{
    if (!FInstalled)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HandedSignals[i], &GFormer[i], nullptr);
    const int writeFd = GWriteFd;
    GWriteFd = -1;
    // Deleted before its descriptor closes, not left to the QObject parent, which would do it
    // later.
    delete FNotifier;
    ::close(writeFd);
    ::close(GReadFd);
    GReadFd = -1;
}

void TSignalHandOff::ReadPending()
{
    unsigned char bytes[16];
    for (;;) {
        // Reads until the empty socket gives -1: pending bytes 15 and 2 give n = 2, then
        // Requested(15) and Requested(2).
        const ssize_t n = ::read(GReadFd, bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            emit Requested(bytes[i]);
    }
}
