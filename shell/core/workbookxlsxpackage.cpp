// The .xlsx package read through minizip from memory or from its file.

#include "workbookxlsxpackage.h"

#include <QStringList>
#include <QXmlStreamReader>

using namespace WorkbookDetail;

namespace WorkbookDetail {

// Hands minizip the TMemoryZip passed as opaque as its stream, so the file name it asks for is
// ignored. A mode other than plain reading gets null, which makes the open fail.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void *, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    auto *zip = static_cast<TMemoryZip *>(opaque);
    zip->Pos = 0;
    return zip;
}

// Copies at most what lies between Pos and the end, so a request for 50 bytes with 20 left returns
// 20, and one at the end returns 0.
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *zip = static_cast<TMemoryZip *>(stream);
    const qint64 left = zip->Size() - zip->Pos;
    qint64 n = std::max<qint64>(0, std::min<qint64>(left, qint64(size)));
    if (zip->Device) {
        // The device is moved only when its own position differs from Pos; a failed seek or read
        // counts as 0 bytes, so Pos advances only by what really arrived.
        if (n > 0 && (zip->Device->pos() == zip->Pos || zip->Device->seek(zip->Pos))) {
            n = std::max<qint64>(0, zip->Device->read(static_cast<char *>(buf), n));
        } else {
            n = 0;
        }
    } else if (n > 0) {
        std::memcpy(buf, zip->Data->constData() + zip->Pos, size_t(n));
    }
    zip->Pos += n;
    return uLong(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<TMemoryZip *>(stream)->Pos);
}

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *zip = static_cast<TMemoryZip *>(stream);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = zip->Pos;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = zip->Size();
        break;
    default:
        return -1;
    }
    // The unsigned offset is checked before it becomes a qint64, so the cast cannot turn a huge
    // value negative or overflow the sum below.
    if (offset > ZPOS64_T(zip->Size())) {
        return -1;
    }
    const qint64 pos = base + qint64(offset);
    // The end itself is a valid position. With 100 bytes and Pos at 90, a step of 20 from the
    // current position gives 110 and fails, leaving Pos as it was.
    if (pos < 0 || pos > zip->Size()) {
        return -1;
    }
    zip->Pos = pos;
    return 0;
}

// Nothing is released here, since the bytes or device belong to whoever built the package.
int ZCALLBACK MemClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK MemError(voidpf, voidpf)
{
    return 0;
}

QString PartFolder(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of its source part.
QString ResolveTarget(const QString &folder, const QString &target)
{
    // A leading slash means the package root, so the folder is left out. From "xl/",
    // "../docProps/app.xml" becomes "docProps/app.xml", without the leading slash.
    QString path = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString &piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".")) {
            continue;
        }
        if (piece == QLatin1String("..")) {
            // A ".." with nothing left to remove is dropped, so the path cannot climb above the
            // root.
            if (!out.isEmpty()) {
                out.removeLast();
            }
            continue;
        }
        out.append(piece);
    }
    return out.join(u'/');
}

QHash<QString, TRelationship> ReadRelationships(TPackage &package, const QString &part, QString &error)
{
    QHash<QString, TRelationship> rels;
    QByteArray bytes;
    QString ignored;
    // When the part cannot be read the table is empty and error stays untouched.
    if (!package.Read(part, bytes, ignored)) {
        return rels;
    }
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto attrs = xml.attributes();
            // A repeated Id replaces the earlier entry.
            rels.insert(attrs.value(QLatin1String("Id")).toString(),
                        {attrs.value(QLatin1String("Type")).toString(),
                         attrs.value(QLatin1String("Target")).toString()});
        }
    }
    // Relationships read before the XML error are still returned, so callers need to look at error
    // too.
    if (xml.hasError()) {
        error = QStringLiteral("The part %1 is not valid: %2").arg(part, xml.errorString());
    }
    return rels;
}

} // namespace WorkbookDetail
