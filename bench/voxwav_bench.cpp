// Phrase audio: converting a 1 MiB VOX file (2,097,152 samples) into a WAV file, against the floor of the
// same input and output in the same run: the file read whole with QFile and as many bytes as the WAV
// holds written with QFile.
//
//   voxwav_bench [rounds (20)]
//
// Prints the medians of alternating rounds (at least five a side) with their spread and the ratio
// (conversion / floor). Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"
#include "voxwav.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace voxwav_bench {

int Main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;
    const QString vox = dir.filePath(QStringLiteral("phrase.vox"));
    const QString wav = dir.filePath(QStringLiteral("phrase.wav"));
    const QString copy = dir.filePath(QStringLiteral("copy.vox"));
    {
        QByteArray data(1048576, Qt::Uninitialized);
        QRandomGenerator rng(34);
        for (char &c : data)
            c = char(rng.bounded(256));
        QFile f(vox);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(vox));
            return 1;
        }
    }
    const qint64 wavBytes = 44 + 4 * 1048576;
    bool failed = false;
    const auto [convert, floor] = BenchAlternate(
        rounds,
        [&] {
            QFile::remove(wav);
            failed = failed || !TVoxWavCodec().Convert(vox, wav);
        },
        [&] {
            QFile::remove(copy);
            QFile in(vox), out(copy);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
                failed = true;
                return;
            }
            const QByteArray bytes = in.readAll();
            QByteArray written(wavBytes, '\0');
            std::copy(bytes.begin(), bytes.end(), written.begin());
            failed = failed || out.write(written) != wavBytes;
        });
    if (failed) {
        std::fprintf(stderr, "a conversion or the floor's write failed\n");
        return 1;
    }
    const qint64 wavSize = QFile(wav).size();
    std::printf(
        "VOX to WAV, 1 MiB (2097152 samples, %lld bytes written) against reading the file and writing "
        "as many bytes with QFile:\n  %s\n",
        (long long)wavSize, qPrintable(BenchVersusText(convert, floor)));
    return wavSize == wavBytes ? 0 : 1;
}

} // namespace voxwav_bench

QUOR_BENCH_MAIN(voxwav_bench)
