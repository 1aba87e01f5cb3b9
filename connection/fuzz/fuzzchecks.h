// Properties of the message reader and the stream cutter on any input, shared
// by the libFuzzer targets and the odd-input test of the normal test build.
// Each check returns an empty text when the property holds, else what failed.
#pragma once

#include "framecipher.h"
#include "msgparser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

namespace fuzzchecks {

// A text that reads as a message writes a text that reads back to the same
// text; masking never fails.
inline QString CheckTextToMsg(const QString &Text)
{
    try {
        std::unique_ptr<TGravonMsg> msg = TParser::TextToMsg(Text);
        if (!msg) {
            return QString();
        }
        const QString written = TParser::MsgToText(*msg);
        std::unique_ptr<TGravonMsg> again = TParser::TextToMsg(written);
        if (!again) {
            return "written text does not read back: " + written;
        }
        const QString rewritten = TParser::MsgToText(*again);
        if (rewritten != written) {
            return "round trip changed the text: " + written + " -> " + rewritten;
        }
        (void)TParser::MsgToMaskedText(*msg, {"userName", "password", "encryptionKey"});
        return QString();
    } catch (const std::exception &e) {
        return QString("exception: %1").arg(QString::fromUtf8(e.what()));
    }
}

struct TCutResult
{
    QStringList Messages;
    bool Malformed = false;
    QString Failure;
};

// Feeds Bytes to GetNextMsg in pieces of the given sizes (cycled; 0 = all at
// once) and collects the messages until the stream is malformed.
inline TCutResult CutStream(const QByteArray &Bytes, const QList<int> &Pieces)
{
    TCutResult result;
    QByteArray buffer;
    qsizetype pos = 0;
    int piece = 0;
    try {
        while (pos < Bytes.size()) {
            const int size = Pieces.isEmpty() || Pieces[piece % Pieces.size()] <= 0
                                 ? int(Bytes.size() - pos)
                                 : Pieces[piece % Pieces.size()];
            ++piece;
            QByteArray data = Bytes.mid(pos, size);
            pos += data.size();
            QString text;
            while (TParser::GetNextMsg(text, data, buffer)) {
                if (!text.startsWith('{') || !text.endsWith('}')) {
                    result.Failure = "message text not in braces: " + text;
                    return result;
                }
                result.Messages.append(text);
            }
            if (!data.isEmpty()) {
                result.Failure = "bytes left in Data after GetNextMsg returned false";
                return result;
            }
        }
    } catch (const ERQException &e) {
        if (!e.Message().startsWith("Malformed message: ")) {
            result.Failure = "unexpected exception: " + e.Message();
        }
        result.Malformed = true;
    } catch (const std::exception &e) {
        result.Failure = QString("exception: %1").arg(QString::fromUtf8(e.what()));
    }
    return result;
}

// Cutting does not depend on how the bytes are split into reads, and every
// message cut reads safely.
inline QString CheckGetNextMsg(const QByteArray &Bytes)
{
    const TCutResult whole = CutStream(Bytes, {});
    if (!whole.Failure.isEmpty()) {
        return whole.Failure;
    }
    for (const QList<int> &pieces : {QList<int>{1}, QList<int>{3, 1, 7}, QList<int>{2, 5}}) {
        const TCutResult split = CutStream(Bytes, pieces);
        if (!split.Failure.isEmpty()) {
            return split.Failure;
        }
        if (split.Messages != whole.Messages || split.Malformed != whole.Malformed) {
            return "cutting depends on the size of the reads";
        }
    }
    for (const QString &text : whole.Messages) {
        const QString failure = CheckTextToMsg(text);
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    return QString();
}

// The encrypted stream as the port reads it: frames cut from any bytes do not
// depend on how the bytes are split into reads, a partial frame stays in the
// buffer with its missing length told right, frames written by EncryptFrame
// read back as their messages, and the plain text goes on to the message
// cutter safely. The first byte keys the cipher, the second picks the reads.
inline QString CheckFrameStream(const QByteArray &Bytes)
{
    if (Bytes.size() < 2) {
        return QString();
    }
    const QByteArray key = Bytes.left(1) + QByteArray(SessionKeyLength - 1, '\0');
    const int step = 1 + static_cast<unsigned char>(Bytes[1]) % 11;
    const QByteArray rest = Bytes.mid(2);

    auto feed = [&](const QByteArray &stream, int pieceSize, QByteArray &buffer) {
        TDesEncryptDecrypt cipher(key);
        QByteArray plain;
        for (qsizetype pos = 0; pos < stream.size(); pos += pieceSize) {
            plain += DecryptMsgs(cipher, stream.mid(pos, pieceSize), buffer);
        }
        return plain;
    };
    // Any bytes as a cipher stream.
    QByteArray wholeBuffer;
    TDesEncryptDecrypt cipher(key);
    const QByteArray whole = DecryptMsgs(cipher, rest, wholeBuffer);
    QByteArray pieceBuffer;
    if (feed(rest, step, pieceBuffer) != whole || pieceBuffer != wholeBuffer) {
        return "frames depend on the size of the reads";
    }
    const qint64 missing = MissingFrameBytes(wholeBuffer);
    if (wholeBuffer.size() < FrameHeaderLength
            ? missing != -1
            : missing != qint64(ReadUInt32BE(wholeBuffer)) + FrameHeaderLength - wholeBuffer.size() ||
                  missing <= 0) {
        return "the missing length of a partial frame is wrong";
    }
    // Messages written as frames read back, whatever the reads.
    const QList<QByteArray> messages = rest.split('\n');
    QByteArray frames;
    TDesEncryptDecrypt writer(key);
    for (const QByteArray &message : messages) {
        if (EncryptFrame(writer, message).size() != message.size() + FrameHeaderLength) {
            return "a frame is not its message's length plus the header";
        }
        frames += EncryptFrame(writer, message);
    }
    QByteArray roundBuffer;
    if (feed(frames, step, roundBuffer) != messages.join(QByteArray()) || !roundBuffer.isEmpty()) {
        return "written frames do not read back as their messages";
    }
    return CheckGetNextMsg(whole);
}

} // namespace fuzzchecks
