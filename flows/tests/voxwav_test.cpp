// VOX decoding and the WAV files it writes, read back by Python's wave module.
#include "voxwav.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes int values because a constant such as 0xFF does not fit a signed char without narrowing,
// which a braced list refuses.
QByteArray VoxBytes(std::initializer_list<int> Bytes)
{
    QByteArray b;
    for (int v : Bytes)
        b.append(char(v));
    return b;
}

// The length is passed explicitly because the header array has no terminating zero.
QByteArray VoxHeaderBytes()
{
    return QByteArray(reinterpret_cast<const char *>(VoxHeader), 8);
}

// An ASSERT in a helper leaves only the helper. The calling test runs on after a failed write,
// although the failure is recorded.
void VoxWriteFile(const QString &Name, const QByteArray &Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Data), Data.size());
}

// A file that cannot be opened reads as empty, so callers compare the content with something that
// is not empty.
QByteArray VoxReadFile(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What Python's wave module reads from the file: channels, rate, sample width, frames, samples.
::testing::AssertionResult VoxReadWithPython(const QString &File, QJsonObject &Out)
{
    // The unpack format asks for n 16-bit values for n frames, which fits only mono 16-bit data.
    // With another layout Python raises an error and ends with a non-zero code. The RIFF size
    // comes from the raw bytes because the wave module does not return it.
    const QString script = QStringLiteral(
        "import json, os, struct, sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "n = w.getnframes()\n"
        "frames = w.readframes(n)\n"
        "f = open(sys.argv[1], 'rb'); head = f.read(8); f.close()\n"
        "print(json.dumps({'channels': w.getnchannels(), 'rate': w.getframerate(), 'width': w.getsampwidth(),\n"
        "  'frames': n, 'samples': list(struct.unpack('<%dh' % n, frames)), 'size': os.path.getsize(sys.argv[1]),\n"
        "  'riff': struct.unpack('<I', head[4:8])[0]}))\n");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, File});
    if (!process.waitForStarted(30000))
        return ::testing::AssertionFailure() << "cannot start /usr/bin/python3";
    if (!process.waitForFinished(120000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(5000);
        return ::testing::AssertionFailure() << "python did not finish";
    }
    // Python writes its traceback to standard error, so the failure text shows which script step
    // went wrong.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure() << process.readAllStandardError().toStdString();
    Out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    return ::testing::AssertionSuccess();
}

struct TVoxCase
{
    const char *Name;
    QByteArray File;
    std::vector<int> Samples; // empty: the conversion gives nothing
};

} // namespace

// Runs each case through files, from VOX bytes to a WAV that Python reads back, so decoder and
// writer are checked together. Every sample is the 12-bit prediction times 16.
TEST(VoxDecoding, SamplesOfKnownCodes)
{
    // For 0x77 the first code 7 at step 16 gives 2 + 4 + 8 + 16 = 30, written as 480. The index
    // moves to 8, where the step is 34, and the second code adds 4 + 8 + 17 + 34 = 63. That makes
    // 93, written as 1488.
    const TVoxCase cases[] = {
        {"single zero code pair", VoxBytes({0x08}), {32, 0}},
        {"sign first", VoxBytes({0x80}), {-32, 0}},
        {"growing by the smallest step", VoxBytes({0x00, 0x00}), {32, 64, 96, 128}},
        {"largest code", VoxBytes({0x77}), {480, 1488}},
        {"largest negative code", VoxBytes({0xFF}), {-480, -1488}},
        {"clamped at 2047", VoxBytes({0x77, 0x77, 0x77, 0x77}), {480, 1488, 3664, 8352, 18448, 32752, 32752, 32752}},
        {"index up and down", VoxBytes({0x07, 0x70}), {32, 512, 1520, 1664}},
        {"header skipped", VoxHeaderBytes() + VoxBytes({0x08}), {32, 0}},
        {"header alone", VoxHeaderBytes(), {}},
        {"empty file", QByteArray(), {}},
    };
    QTemporaryDir dir;
    for (const TVoxCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString source = dir.filePath(QStringLiteral("in.vox"));
        const QString target = dir.filePath(QStringLiteral("out.wav"));
        // The cases share one target name. Without the removal, the output of an earlier case
        // would break the check that an empty source creates no file.
        QFile::remove(target);
        VoxWriteFile(source, c.File);
        TVoxWavCodec codec;
        const bool converted = codec.Convert(source, target);
        EXPECT_EQ(codec.SourceFile(), source);
        EXPECT_EQ(codec.TargetFile(), target);
        if (c.Samples.empty()) {
            EXPECT_FALSE(converted);
            EXPECT_FALSE(QFile::exists(target));
            continue;
        }
        ASSERT_TRUE(converted);
        QJsonObject wav;
        ASSERT_TRUE(VoxReadWithPython(target, wav));
        EXPECT_EQ(wav.value("channels").toInt(), 1);
        EXPECT_EQ(wav.value("rate").toInt(), 8000);
        EXPECT_EQ(wav.value("width").toInt(), 2);
        std::vector<int> samples;
        for (const QJsonValue &v : wav.value("samples").toArray())
            samples.push_back(v.toInt());
        EXPECT_EQ(samples, c.Samples);
        // One VOX byte becomes two 16-bit samples, so four data bytes. The single byte 0x08 gives
        // a file of 48 bytes with a RIFF size of 40.
        const int n = int(c.Samples.size()) / 2; // VOX bytes decoded
        EXPECT_EQ(wav.value("size").toInt(), 44 + 4 * n);
        EXPECT_EQ(wav.value("riff").toInt(), 36 + 4 * n);
        EXPECT_TRUE(IsValidWav(target));
    }
}

// Code 0 would move the index to -1 and is held at 0. Each 7 then adds 8, giving 8 and 16, and the
// last 0 takes one off, giving 15.
TEST(VoxDecoding, StepIndexAfterEachCode)
{
    TAdpcm adpcm;
    std::vector<int> indexes;
    for (int code : {0, 7, 7, 0}) {
        adpcm.DecodeNibble(code);
        indexes.push_back(adpcm.StepIndex());
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 8, 16, 15}));
    // The index stands at 15 here. Without the reset, code 3 would leave 14 and the lower limit
    // would not be tested.
    adpcm.Reset();
    adpcm.DecodeNibble(3);
    EXPECT_EQ(adpcm.StepIndex(), 0) << "the index does not go below 0";
    std::vector<int16_t> samples;
    EXPECT_FALSE(adpcm.Decode(QByteArray(), samples));
}

TEST(VoxDecoding, HeaderWithOneByteChangedIsData)
{
    QTemporaryDir dir;
    QByteArray file = VoxHeaderBytes() + VoxBytes({0x08});
    // All eight bytes must match for the header to be skipped, so one different byte turns the
    // header into sound: nine bytes, 18 samples.
    file[5] = char(0x1E);
    const QString source = dir.filePath(QStringLiteral("in.vox"));
    const QString target = dir.filePath(QStringLiteral("out.wav"));
    VoxWriteFile(source, file);
    ASSERT_TRUE(TVoxWavCodec().Convert(source, target));
    QJsonObject wav;
    ASSERT_TRUE(VoxReadWithPython(target, wav));
    EXPECT_EQ(wav.value("frames").toInt(), 18) << "all nine bytes decoded";
    EXPECT_EQ(wav.value("samples").toArray().at(0).toInt(), 480) << "0x72 decoded from the first byte";
}

TEST(VoxDecoding, WavSourcesAndWrongSizes)
{
    QTemporaryDir dir;
    const QString wavFile = dir.filePath(QStringLiteral("good.wav"));
    // Three samples make six data bytes, so the file has 50 bytes and a RIFF size of 42. The tests
    // below build on these sizes.
    const std::vector<int16_t> samples = {1, -1, 300};
    ASSERT_TRUE(WriteWavFile(wavFile, 1, 8000, samples.data(), int(samples.size()), 16));
    EXPECT_TRUE(IsValidWav(wavFile));
    EXPECT_FALSE(WriteWavFile(dir.filePath(QStringLiteral("none.wav")), 1, 8000, samples.data(), 0, 16));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.wav"))));

    // A valid WAV is refused and the target left as it was.
    const QString target = dir.filePath(QStringLiteral("target.wav"));
    // Text that no conversion would produce shows whether the refused conversion touched the
    // target.
    VoxWriteFile(target, "keep");
    EXPECT_FALSE(TVoxWavCodec().Convert(wavFile, target));
    EXPECT_EQ(VoxReadFile(target), QByteArray("keep"));

    // A wrong RIFF size makes the file VOX data.
    QByteArray bent = VoxReadFile(wavFile);
    // Raises the low byte of the RIFF size from 42 to 43, which then promises 51 bytes in a file
    // of 50.
    bent[4] = char(bent[4] + 1);
    const QString bentFile = dir.filePath(QStringLiteral("bent.wav"));
    VoxWriteFile(bentFile, bent);
    EXPECT_FALSE(IsValidWav(bentFile));
    ASSERT_TRUE(TVoxWavCodec().Convert(bentFile, target));
    QJsonObject wav;
    ASSERT_TRUE(VoxReadWithPython(target, wav));
    // The WAV header is decoded as sound too, so all 50 bytes count and give 100 frames.
    EXPECT_EQ(wav.value("frames").toInt(), 2 * bent.size());

    // Missing and too short files.
    EXPECT_FALSE(TVoxWavCodec().Convert(dir.filePath(QStringLiteral("missing.vox")), target));
    // With exactly 36 bytes the file is rejected by its length, before the header is looked at.
    VoxWriteFile(bentFile, bent.left(36));
    EXPECT_FALSE(IsValidWav(bentFile));

    // Headers with rates that disagree or odd sample sizes.
    QByteArray header = VoxReadFile(wavFile).left(36);
    auto *h = reinterpret_cast<unsigned char *>(header.data());
    EXPECT_TRUE(CheckWavHeader(h));
    // Flipping the lowest bit turns 16000 into 16001, which no longer equals channels * rate *
    // bits / 8. The same flip again restores it, so the next check fails for the sample size
    // alone.
    h[28] ^= 1; // byte rate
    EXPECT_FALSE(CheckWavHeader(h));
    h[28] ^= 1;
    h[34] = 12; // bits per sample
    EXPECT_FALSE(CheckWavHeader(h));
}
