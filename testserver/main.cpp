/*
 * Chooses the server to run from the command line, asking for central mode before fixture mode;
 * without either it prints a name and exits with 0.
 */
#include "centralmain.h"
#include "fixture.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (IsCentralServerMode(app.arguments())) {
        return RunCentralServer(app.arguments());
    }
    if (IsFixtureMode(app.arguments())) {
        return RunFixtureServer(app.arguments());
    }
    QTextStream(stdout) << "quor-testserver\n";
    return 0;
}
