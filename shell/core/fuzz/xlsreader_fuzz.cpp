// libFuzzer target: the legacy .xls reader on any bytes (built by scripts/fuzz-workbook).
#include "workbookchecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failed = workbookchecks::CheckXls(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "property failed: %s\n", failed.toUtf8().constData());
        std::abort();
    }
    return 0;
}
