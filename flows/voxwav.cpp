/*
 * Turns 4-bit VOX sound into 16-bit PCM WAV files and recognises and writes such files. A
 * conversion checks the source, strips an optional header, decodes all bytes in memory and writes
 * the target in one go, so a source that yields no samples leaves the target untouched. The
 * decoder carries its prediction and step index from one code to the next, so codes must be
 * decoded in file order from a reset state.
 */
#include "voxwav.h"

#include "base/exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Step sizes by step index. DecodeNibble clamps the index to 0..48, the bounds of this table, so
// both must change together.
constexpr std::array<int16_t, 49> VoxStepTable = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
// Indexed by the code without its sign bit. Codes 0 to 3 shrink the step by one place, while 4 to
// 7 enlarge it by up to eight, so the step follows loud passages quickly and quiet ones slowly.
constexpr std::array<int, 8> VoxIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8};

// Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t VoxReadLE32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t VoxReadLE16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void VoxPutLE32(QByteArray &out, uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8 & 0xFF));
    out.append(char(v >> 16 & 0xFF));
    out.append(char(v >> 24 & 0xFF));
}

void VoxPutLE16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8 & 0xFF));
}

const QString VoxModule = QStringLiteral("TVoxWavCodec");

} // namespace

// Reads up to byte 35, so the caller must supply at least 36 bytes. Only a 16-byte format chunk
// with format tag 1 directly after the RIFF header is accepted.
bool CheckWavHeader(const unsigned char *Header)
{
    if (std::memcmp(Header, "RIFF", 4) != 0 || std::memcmp(Header + 8, "WAVE", 4) != 0 ||
        std::memcmp(Header + 12, "fmt ", 4) != 0)
        return false;
    if (VoxReadLE32(Header + 16) != 16 || VoxReadLE16(Header + 20) != 1)
        return false;
    const uint32_t channels = VoxReadLE16(Header + 22);
    const uint32_t rate = VoxReadLE32(Header + 24);
    const uint32_t byteRate = VoxReadLE32(Header + 28);
    const uint32_t blockAlign = VoxReadLE16(Header + 32);
    const uint32_t bits = VoxReadLE16(Header + 34);
    if (bits % 8 != 0)
        return false;
    // The product is formed in 64 bits so that large header values cannot wrap round to a match.
    // Mono 8000 Hz with 16 bits needs a byte rate of 16000 and a block size of 2.
    return uint64_t(byteRate) == uint64_t(channels) * rate * bits / 8 && blockAlign == channels * bits / 8;
}

bool IsValidWav(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= WavHeaderSize)
        return false;
    const QByteArray header = file.read(WavHeaderSize);
    if (header.size() != WavHeaderSize)
        return false;
    const auto *h = reinterpret_cast<const unsigned char *>(header.constData());
    // The RIFF size leaves out its own first eight bytes: a file of 50 bytes must state 42.
    return CheckWavHeader(h) && qint64(VoxReadLE32(h + 4)) + 8 == size;
}

// SampleCount counts single 16-bit values, not bytes. Three samples give 6 data bytes, a RIFF size
// of 42 and a file of 50 bytes.
bool WriteWavFile(const QString &FileName, int Channels, int SampleRate, const int16_t *Samples,
                  int SampleCount, int BitsPerSample)
{
    if (!Samples || SampleCount <= 0)
        return false;
    const uint32_t dataSize = uint32_t(SampleCount) * 2;
    QByteArray out;
    out.reserve(int(44 + dataSize));
    out.append("RIFF", 4);
    VoxPutLE32(out, 36 + dataSize);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    VoxPutLE32(out, 16);
    VoxPutLE16(out, 1);
    VoxPutLE16(out, uint16_t(Channels));
    VoxPutLE32(out, uint32_t(SampleRate));
    VoxPutLE32(out, uint32_t(Channels) * uint32_t(SampleRate) * uint32_t(BitsPerSample) / 8);
    VoxPutLE16(out, uint16_t(Channels * BitsPerSample / 8));
    VoxPutLE16(out, uint16_t(BitsPerSample));
    out.append("data", 4);
    VoxPutLE32(out, dataSize);
    const qsizetype start = out.size();
    out.resize(start + qsizetype(dataSize));
    auto *p = reinterpret_cast<unsigned char *>(out.data() + start);
    for (int i = 0; i < SampleCount; ++i) {
        // Going through uint16_t gives the two's complement bits whatever the sign, so -1 is
        // stored as FF FF.
        const auto v = uint16_t(Samples[i]);
        p[2 * i] = uint8_t(v & 0xFF);
        p[2 * i + 1] = uint8_t(v >> 8);
    }
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(out) == out.size();
    } catch (...) {
        return false;
    }
}

// The three low bits add the step, its half and its quarter to a base of one eighth, and bit 3
// turns the sign. Code 5 at step 16 gives 2 + 4 + 16 = 22, and code 13 gives -22.
int16_t TAdpcm::DecodeNibble(int Code)
{
    // The step comes from the index left by the previous code. Moving the index first would scale
    // this code wrongly.
    const int step = VoxStepTable[size_t(FStepIndex)];
    int diff = step / 8;
    if (Code & 1)
        diff += step / 4;
    if (Code & 2)
        diff += step / 2;
    if (Code & 4)
        diff += step;
    if (Code & 8)
        diff = -diff;
    // Held to the 12-bit range, so Decode can multiply by 16 without leaving 16 bits: 2047 becomes
    // 32752.
    FPredicted = int16_t(std::clamp(FPredicted + diff, -2048, 2047));
    FStepIndex = int16_t(std::clamp(FStepIndex + VoxIndexAdjust[size_t(Code & 7)], 0, 48));
    return FPredicted;
}

bool TAdpcm::Decode(const QByteArray &Bytes, std::vector<int16_t> &Samples)
{
    Samples.clear();
    if (Bytes.isEmpty())
        return false;
    // Old prediction and step would distort the start of a new sound.
    Reset();
    Samples.resize(size_t(Bytes.size()) * 2);
    int16_t *out = Samples.data();
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = int16_t(DecodeNibble(b >> 4) * 16);
        *out++ = int16_t(DecodeNibble(b & 0x0F) * 16);
    }
    return true;
}

bool TVoxWavCodec::Convert(const QString &SourceFile, const QString &TargetFile)
{
    // Both names are kept before any check, so they can be read back after a refused conversion
    // too.
    FSourceFile = SourceFile;
    FTargetFile = TargetFile;
    // A missing source gives false here, while VoxToWav would raise an exception for it.
    if (!QFileInfo::exists(SourceFile))
        return false;
    if (IsValidWav(SourceFile))
        return false; // the other direction is not offered
    return VoxToWav(SourceFile, TargetFile);
}

bool TVoxWavCodec::VoxToWav(const QString &SourceFile, const QString &TargetFile)
{
    QFile file(SourceFile);
    if (!file.open(QIODevice::ReadOnly))
        throw ERQException(VoxModule, QStringLiteral("VoxToWav"),
                           QStringLiteral("Cannot open file \"%1\". %2").arg(SourceFile, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ERQException(VoxModule, QStringLiteral("VoxToWav"),
                           QStringLiteral("Cannot read file \"%1\". %2").arg(SourceFile, file.errorString()));
    file.close();
    // Left in place, the eight header bytes would decode to 16 samples of noise at the start.
    if (data.size() >= 8 && std::memcmp(data.constData(), VoxHeader, 8) == 0)
        data.remove(0, 8);
    TAdpcm decoder;
    std::vector<int16_t> samples;
    if (!decoder.Decode(data, samples) || samples.empty())
        return false;
    return WriteWavFile(TargetFile, 1, 8000, samples.data(), int(samples.size()), 16);
}
