#pragma once

// An .xlsx package: the zip container of a workbook's parts, in memory or read from its file as needed,
// its parts read whole or as a device, and the relationships that name them.

#include "workbook.h"

#include <QHash>
#include <QIODevice>
#include <QString>

#include <minizip/unzip.h>

#include <algorithm>

namespace WorkbookDetail {

struct TMemoryZip
{
    const QByteArray *Data = nullptr;
    QIODevice *Device = nullptr; // instead of Data: a file open for reading
    qint64 Pos = 0;
    qint64 Size() const { return Device ? Device->size() : Data->size(); }
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void *, int mode);
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void *buf, uLong size);
uLong ZCALLBACK MemWrite(voidpf, voidpf, const void *, uLong);
ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream);
long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin);
int ZCALLBACK MemClose(voidpf, voidpf);
int ZCALLBACK MemError(voidpf, voidpf);

class TPackage
{
public:
    TPackage(const QByteArray &data, qint64 maxPartBytes) : FMaxPartBytes(maxPartBytes)
    {
        FZip.Data = &data;
        Open();
    }
    // The package read from its file as its parts are read, the file not held.
    TPackage(QIODevice &file, qint64 maxPartBytes) : FMaxPartBytes(maxPartBytes)
    {
        FZip.Device = &file;
        Open();
    }
    void Open()
    {
        zlib_filefunc64_def def;
        def.zopen64_file = MemOpen;
        def.zread_file = MemRead;
        def.zwrite_file = MemWrite;
        def.ztell64_file = MemTell;
        def.zseek64_file = MemSeek;
        def.zclose_file = MemClose;
        def.zerror_file = MemError;
        def.opaque = &FZip;
        FFile = unzOpen2_64("memory", &def);
    }
    ~TPackage()
    {
        if (FFile) {
            unzClose(FFile);
        }
    }
    TPackage(const TPackage &) = delete;
    TPackage &operator=(const TPackage &) = delete;

    bool IsOpen() const { return FFile != nullptr; }

    // A part's bytes; false when it is missing, damaged or too large.
    bool Read(const QString &name, QByteArray &bytes, QString &error)
    {
        bytes.clear();
        const QByteArray entry = name.toUtf8();
        if (unzLocateFile(FFile, entry.constData(), 2) != UNZ_OK) {
            error = QStringLiteral("The workbook has no part %1").arg(name);
            return false;
        }
        if (unzOpenCurrentFile(FFile) != UNZ_OK) {
            error = QStringLiteral("The part %1 cannot be opened").arg(name);
            return false;
        }
        char buffer[65536];
        bool ok = true;
        for (;;) {
            const int n = unzReadCurrentFile(FFile, buffer, sizeof buffer);
            if (n < 0) {
                error = QStringLiteral("The part %1 is damaged").arg(name);
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            if (bytes.size() + n > FMaxPartBytes) {
                error = QStringLiteral("The part %1 is too large").arg(name);
                ok = false;
                break;
            }
            bytes.append(buffer, n);
        }
        const int closed = unzCloseCurrentFile(FFile);
        if (ok && closed != UNZ_OK) {
            error = QStringLiteral("The part %1 is damaged").arg(name);
            ok = false;
        }
        if (!ok) {
            bytes.clear();
        }
        return ok;
    }

    // A part opened to be read a piece at a time (see TPartDevice); false when it is missing.
    bool OpenPart(const QString &name, QString &error)
    {
        const QByteArray entry = name.toUtf8();
        if (unzLocateFile(FFile, entry.constData(), 2) != UNZ_OK) {
            error = QStringLiteral("The workbook has no part %1").arg(name);
            return false;
        }
        if (unzOpenCurrentFile(FFile) != UNZ_OK) {
            error = QStringLiteral("The part %1 cannot be opened").arg(name);
            return false;
        }
        return true;
    }
    int ReadPart(char *buffer, unsigned size) { return unzReadCurrentFile(FFile, buffer, size); }
    bool ClosePart() { return unzCloseCurrentFile(FFile) == UNZ_OK; }
    qint64 MaxPartBytes() const { return FMaxPartBytes; }

private:
    TMemoryZip FZip;
    unzFile FFile = nullptr;
    qint64 FMaxPartBytes;
};

// One part of the package as a sequential device, decompressed as it is read, within maxBytes (the
// package's part bound when negative).
class TPartDevice : public QIODevice
{
public:
    TPartDevice(TPackage &package, const QString &name, qint64 maxBytes = -1)
        : FPackage(package), FName(name), FMaxBytes(maxBytes < 0 ? package.MaxPartBytes() : maxBytes)
    {
    }
    ~TPartDevice() override
    {
        if (FOpen) {
            FPackage.ClosePart();
        }
    }
    bool Start(QString &error)
    {
        FOpen = FPackage.OpenPart(FName, error);
        return FOpen && open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // A stretch of more than maxRun bytes without a "<" fails the part with failure: what an XML reader
    // gathers into one text or one tag is bounded so.
    void BoundRuns(qint64 maxRun, const QString &failure)
    {
        FMaxRun = maxRun;
        FRunFailure = failure;
    }
    // The part's own failure, empty when there was none.
    QString Failure() const { return FFailure; }
    // False (with the reason in Failure) when the part's end was damaged.
    bool Finish()
    {
        if (FOpen) {
            FOpen = false;
            if (!FPackage.ClosePart() && FFailure.isEmpty()) {
                FFailure = QStringLiteral("The part %1 is damaged").arg(FName);
            }
        }
        return FFailure.isEmpty();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!FOpen || !FFailure.isEmpty()) {
            return -1;
        }
        const int n = FPackage.ReadPart(data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            FFailure = QStringLiteral("The part %1 is damaged").arg(FName);
            return -1;
        }
        FRead += n;
        if (FRead > FMaxBytes) {
            FFailure = QStringLiteral("The part %1 is too large").arg(FName);
            return -1;
        }
        if (FMaxRun >= 0) {
            const char *p = data;
            const char *const end = data + n;
            while (const void *lt = std::memchr(p, '<', std::size_t(end - p))) {
                FRun += static_cast<const char *>(lt) - p;
                if (FRun > FMaxRun) {
                    break;
                }
                FRun = 0;
                p = static_cast<const char *>(lt) + 1;
            }
            if (FRun <= FMaxRun) {
                FRun += end - p;
            }
            if (FRun > FMaxRun) {
                FFailure = FRunFailure;
                return -1;
            }
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    TPackage &FPackage;
    QString FName;
    qint64 FMaxBytes;
    bool FOpen = false;
    qint64 FRead = 0;
    QString FFailure;
    qint64 FMaxRun = -1;
    qint64 FRun = 0;
    QString FRunFailure;
};

// The folder of a part ("xl/" of "xl/workbook.xml").
QString PartFolder(const QString &part);

// A relationship target resolved against the folder of its source part.
QString ResolveTarget(const QString &folder, const QString &target);

struct TRelationship
{
    QString Type;
    QString Target;
};

// Id -> relationship of a .rels part; empty when it is missing.
QHash<QString, TRelationship> ReadRelationships(TPackage &package, const QString &part, QString &error);

} // namespace WorkbookDetail
