// libFuzzer target: TParser::TextToMsg on any text, with the write/read-back
// check of fuzzchecks.h. Built by scripts/fuzz only.
#include "fuzzchecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QString failure = fuzzchecks::CheckTextToMsg(text);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "TextToMsg check failed: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    return 0;
}
