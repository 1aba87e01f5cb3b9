// The bed of a table test whose rows each start Admin anew on test servers with the demo's rows, the
// servers kept from one row to the next as long as no row changes what their database holds.
#pragma once

#include "base/gui/messagedialogs.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/standardform.h"

#include <QString>
#include <QTest>

// Each row begins with BeginRow (in init()) and ends with EndRow (in cleanup()). Admin is started for
// every row and ended after it, with what the program keeps in the process for its next start forgotten
// (as TAdminStartBed::EndForTheNextRow does). The servers (started, with the demo's rows) are kept for the
// next row when the row committed nothing to their database: SQLite's data version, read on the test's own
// connection, changes with every commit of another connection (the servers' threads each have theirs), and
// the count of the changes made on the test's own connection with each of its own (rows given before a
// start, say). A row that changed the database (or one that says it changes the servers, or one whose test
// failed) is followed by new servers.
class TKeptServersBed
{
public:
    explicit TKeptServersBed(TAdminStartBed &Bed) : FBed(Bed) {}

    // The servers, new when there are none: started, with the demo's rows. Admin is started by the row
    // (TAdminStartBed::Start), after what it needs of the servers first.
    bool BeginRow()
    {
        if (!FBed.Servers) {
            if (!FBed.Begin())
                return false;
            QString error;
            if (!FBed.Servers->LoadDemoData(&error)) {
                qWarning("%s", qPrintable(error));
                return false;
            }
        } else {
            MessageBoxHook::Activate();
            ClearFormDataList();
        }
        FDataVersion = DataVersion();
        return true;
    }
    // Admin ended; the servers kept unless ChangesServers, the row's test failed or their database changed.
    void EndRow(bool ChangesServers = false)
    {
        FBed.ExtraArguments.clear();
        if (FBed.Main)
            FBed.Main->close();
        FBed.Main.reset();
        ClearFormDataList();
        MessageBoxHook::Reset();
        FreeHolidayCache();
        FreeHolidayFetchSettings();
        if (ChangesServers || QTest::currentTestFailed() || !FBed.Servers || DataVersion() != FDataVersion)
            FBed.End();
    }
    // The servers and Admin ended (in cleanupTestCase()).
    void End() { FBed.End(); }

private:
    QString DataVersion() const
    {
        return FBed.Servers ? FBed.Value(QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version()) || "
                                                        "'/' || total_changes()"))
                            : QString();
    }

    TAdminStartBed &FBed;
    QString FDataVersion;
};
