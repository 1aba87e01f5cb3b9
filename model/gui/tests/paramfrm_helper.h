// The organisation model's test session and test gateway, shared with the window tests.
#pragma once

#include "base/logger.h"
#include "base/masterlogger.h"
#include "model/tests/modeltestbed_helper.h"
#include "shell/kit/areafilterframe.h"

#include <QTemporaryDir>

#include <memory>

// The area filter's view of the test session: its areas (all of them accessible unless Accessible is
// filled), its all-areas pseudo area, and a current area of its own. Installs itself while it lives.
// The program's log for the length of a case, in a folder of its own; the earlier master logger is
// put back also when the case fails half-way.
struct TCapturedLog
{
    QTemporaryDir Dir;
    TRQMasterLogger Master{QStringLiteral("Admin")};
    TRQMasterLogger *Previous = nullptr;
    TRQLogger *Log = nullptr;

    TCapturedLog()
    {
        Master.SetStartupFolder(Dir.filePath(QStringLiteral("startup")));
        Master.SetWaitFunction([](int) {});
        Previous = InstallMasterLogger(&Master);
        Log = Dir.isValid() ? Master.CreateLog(QStringLiteral("Admin")) : nullptr;
    }
    ~TCapturedLog() { InstallMasterLogger(Previous); }
    TCapturedLog(const TCapturedLog &) = delete;
    TCapturedLog &operator=(const TCapturedLog &) = delete;
};

class TTestAreaSession : public TAreaFilterSession
{
public:
    explicit TTestAreaSession(TFakeSession &Session) : FSession(Session), None(CreatePseudoArea(NoneAreaText))
    {
        SetAreaFilterSession(this);
    }
    ~TTestAreaSession() override
    {
        SetAreaFilterSession(nullptr);
        Accessible.Clear();
    }
    TRQObjectList &FilterAreas() override { return FSession.Areas; }
    TRQObjectList &FilterAccessibleAreas() override
    {
        return Accessible.Count() > 0 || NoAccessible ? Accessible : FSession.Areas;
    }
    TOrgArea *FilterCurrentArea() const override { return Current; }
    void SetFilterCurrentArea(TOrgArea *Area) override { Current = Area; }
    TOrgArea *FilterAllArea() const override { return FSession.All.get(); }
    TOrgArea *FilterNoneArea() const override { return None.get(); }

    TOrgArea *Current = nullptr;
    // Not owned; empty: the session's areas (unless NoAccessible).
    TRQObjectList Accessible;
    bool NoAccessible = false;

private:
    TFakeSession &FSession;
    std::unique_ptr<TOrgArea> None;
};
