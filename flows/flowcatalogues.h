// Small catalogues the flow list reads with procedures of its own: the drop
// (disconnect) methods, and the text form of the phrase manuscripts, which
// the server sends as hexadecimal UTF-16 bytes.
#pragma once

#include "namedobject.h"

#include <QString>

// The hexadecimal pairs as bytes (first digit the high nibble; either letter case; any other character
// counts as 0), decoded as UTF-16 little-endian text. An odd last digit is dropped.
QString HexToText(const QString &Hex);

class TDropMethod : public TNamedObject
{
public:
    TDropMethod(int Id = 0, const QString &Name = QString()) : TNamedObject(Id, Name, 0) {}
};

class TDropMethodList : public TNamedObjectList
{
public:
    // Reads the methods through the batch (an own "v1/batch" run at once when null).
    explicit TDropMethodList(IBatchCallList *Batch = nullptr);
    void Load(IBatchCallList *Batch) override;
    TDropMethod *GetById(int Id) const { return static_cast<TDropMethod *>(FindById(Id)); }
    TDropMethod *GetItem(int Index) const { return static_cast<TDropMethod *>(Get(Index)); }

private:
    void ReadRows(IBatchCall &Call);
};
