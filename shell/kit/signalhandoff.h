// The end requests of the system (SIGTERM, SIGINT, SIGHUP) handed to the event loop: the signal
// handler only writes the signal's number into a socket pair; a socket notifier on the other end
// reads it in the event loop and emits Requested there. No Qt code runs in the handler.
#pragma once

#include <QObject>

class QSocketNotifier;

class TSignalHandOff : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers (one hand-off per process; a second one installs nothing).
    explicit TSignalHandOff(QObject *parent = nullptr);
    ~TSignalHandOff() override;
    TSignalHandOff(const TSignalHandOff &) = delete;
    TSignalHandOff &operator=(const TSignalHandOff &) = delete;

    bool IsInstalled() const { return FInstalled; }

signals:
    // In the event loop, once per signal received.
    void Requested(int signalNumber);

private:
    void ReadPending();

    bool FInstalled = false;
    QSocketNotifier *FNotifier = nullptr;
};
