// libFuzzer target: the encrypted frame stream of the central-server port
// (frame cutting and decryption in pieces, frames written and read back, the
// plain text cut into messages). Built by scripts/fuzz only.
#include "fuzzchecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QString failure = fuzzchecks::CheckFrameStream(bytes);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "frame stream check failed: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    return 0;
}
