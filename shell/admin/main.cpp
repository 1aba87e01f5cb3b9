#include "quor_version.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Quor Admin " << QUOR_VERSION_TEXT << "\n";
    return 0;
}
