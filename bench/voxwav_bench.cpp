// Phrase audio: converting a 1 MiB VOX file (2,097,152 samples) into a WAV file, against copying the same
// file with QFile in the same run (the floor of reading and writing the bytes).
//
//   voxwav_bench [rounds (20)]
//
// Prints the best time of each and the ratio (conversion / copy). Run it from a Release build: a
// sanitized build measures the sanitizer.
#include "benchmain.h"
#include "voxwav.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    qint64 bestConvert = -1;
    qint64 bestCopy = -1;
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(wav);
        QElapsedTimer t;
        t.start();
        if (!TVoxWavCodec().Convert(vox, wav)) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        const qint64 convert = t.nsecsElapsed();
        QFile::remove(copy);
        t.restart();
        if (!QFile::copy(vox, copy)) {
            std::fprintf(stderr, "copy failed\n");
            return 1;
        }
        const qint64 copied = t.nsecsElapsed();
        bestConvert = bestConvert < 0 ? convert : std::min(bestConvert, convert);
        bestCopy = bestCopy < 0 ? copied : std::min(bestCopy, copied);
    }
    const qint64 wavSize = QFile(wav).size();
    std::printf("VOX to WAV, 1 MiB (2097152 samples, %lld bytes written): %.3f ms\n", (long long)wavSize,
                bestConvert / 1e6);
    std::printf("QFile copy of the same file:                          %.3f ms\n", bestCopy / 1e6);
    std::printf("ratio conversion / copy: %.2f\n", bestCopy > 0 ? double(bestConvert) / double(bestCopy) : 0.0);
    return wavSize == 44 + 4 * 1048576 ? 0 : 1;
}

} // namespace voxwav_bench

QUOR_BENCH_MAIN(voxwav_bench)
