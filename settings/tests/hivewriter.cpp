// Helper program of the settings tests: writes to the hives named by the environment, from a process
// of its own.
//   hivewriter write <prefix> <count>   writes the integers <prefix>0 .. <prefix><count-1> under
//                                       Software\Quor\Test of the user's hive
//   hivewriter loop <prefix>            the same without end, printing each number once it is written
//   hivewriter stall <prefix>           writes the integer <prefix>1 and stops for good once its
//                                       temporary copy is written, before the rename, after printing
//                                       "temporary <path of the copy>"
//   hivewriter probe                    prints whether the machine-wide hive opens for writing and
//                                       what its Software\Quor\Probe value reads
#include "registry.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const QString TestKey = QStringLiteral("Software\\Quor\\Test");

bool WriteOne(const QString &prefix, int i)
{
    TRegistry reg;
    if (!reg.OpenKey(TestKey, true))
        return false;
    reg.WriteInteger(prefix + QString::number(i), i);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
            const QString prefix = QString::fromLocal8Bit(argv[2]);
            const int count = std::atoi(argv[3]);
            for (int i = 0; i < count; ++i)
                if (!WriteOne(prefix, i))
                    return 2;
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "loop") == 0) {
            const QString prefix = QString::fromLocal8Bit(argv[2]);
            for (int i = 0;; ++i) {
                if (!WriteOne(prefix, i))
                    return 2;
                std::printf("%d\n", i);
                std::fflush(stdout);
            }
        }
        if (argc == 3 && std::strcmp(argv[1], "stall") == 0) {
            SetBeforeHiveRename([](const QString &temporary) {
                std::printf("temporary %s\n", qPrintable(temporary));
                std::fflush(stdout);
                for (;;)
                    ::pause();
            });
            return WriteOne(QString::fromLocal8Bit(argv[2]), 1) ? 0 : 2;
        }
        if (argc == 2 && std::strcmp(argv[1], "probe") == 0) {
            TRegistry reg(KEY_WRITE);
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            const bool writable = reg.OpenKey(QStringLiteral("Software\\Quor"), false);
            const bool readable = reg.OpenKeyReadOnly(QStringLiteral("Software\\Quor"));
            std::printf("%s %s\n", writable ? "writable" : "read-only",
                        readable ? qPrintable(reg.ReadString(QStringLiteral("Probe"))) : "<no key>");
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    std::fprintf(stderr,
                 "usage: hivewriter write <prefix> <count> | loop <prefix> | stall <prefix> | probe\n");
    return 1;
}
