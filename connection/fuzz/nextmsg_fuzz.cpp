// libFuzzer target: TParser::GetNextMsg on any byte stream, read whole and in
// pieces, and TextToMsg on every message it cuts. Built by scripts/fuzz only.
#include "fuzzchecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QString failure = fuzzchecks::CheckGetNextMsg(bytes);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "GetNextMsg check failed: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    return 0;
}
