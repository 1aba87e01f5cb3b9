// Reader and writer of central-server message texts, and the cutting of the
// received byte stream into messages. Stateless: the receive buffer belongs
// to the caller.
#pragma once

#include "gravonmsg.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TParser
{
public:
    // "{" header "~" body "}".
    static QString MsgToText(const TGravonMsg &Msg);
    // The same, with the values of the key-value pairs named in Keys masked.
    static QString MsgToMaskedText(const TGravonMsg &Msg, const QStringList &Keys);

    // The message of a text, or nullptr when the text is malformed.
    static std::unique_ptr<TGravonMsg> TextToMsg(const QString &Text);

    // Appends Data to Buffer and looks for the end of the message that starts
    // the buffer: the first "}" not preceded by a backslash. When found,
    // MsgText is that message (decoded from UTF-8), Data holds the bytes after
    // it, Buffer is emptied and the result is true; call again until it gives
    // false. Otherwise the bytes stay in Buffer, Data is emptied and the
    // result is false. A buffer that does not start with "{" raises
    // ERQException "Malformed message: " + the buffer text; the buffer and
    // Data are dropped first, so the next read starts afresh.
    static bool GetNextMsg(QString &MsgText, QByteArray &Data, QByteArray &Buffer);

    // Lists nested deeper than this make a text malformed.
    static constexpr int MaxNesting = 64;
};
