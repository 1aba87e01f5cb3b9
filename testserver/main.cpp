#include "centralmain.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (IsCentralServerMode(app.arguments())) {
        return RunCentralServer(app.arguments());
    }
    QTextStream(stdout) << "quor-testserver\n";
    return 0;
}
