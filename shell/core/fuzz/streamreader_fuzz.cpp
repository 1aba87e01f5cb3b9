// libFuzzer target: the stream reader and decoder on any bytes, read in pieces (built by
// scripts/fuzz-workbook).
#include "workbookchecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failed = workbookchecks::CheckStreamReader(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "property failed: %s\n", failed.toUtf8().constData());
        std::abort();
    }
    return 0;
}
