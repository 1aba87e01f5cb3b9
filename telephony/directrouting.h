// Direct routing prefixes of the service node: ordered rows of an organisation area, a number or an
// interval of numbers, a hexadecimal prefix and a description, read and written as one list.
#pragma once

#include "model/xkqobject.h"

#include <QString>

class TDirectRoutingList;

class TDirectRouting : public TXKQObject
{
public:
    // Area: one of the session's areas or its "[All]"; AreaName: a name as read (resolved like a read row).
    static TDirectRouting *Create(int SequenceNumber, TDirectRoutingList *List, const QString &Description,
                                  const QString &Prefix, const QString &Number, TRQObject *Area);
    static TDirectRouting *CreateWithAreaName(int SequenceNumber, TDirectRoutingList *List,
                                              const QString &Description, const QString &Prefix,
                                              const QString &Number, const QString &AreaName);
    QString ClassName() const override { return QStringLiteral("TDirectRouting"); }

    int SequenceNumber() const { return Id(); }
    QString Number() const { return Value(); }
    void SetNumber(const QString &Text);
    QString Prefix() const { return GuiName(); }
    void SetPrefix(const QString &Text);
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    TDirectRoutingList *List() const { return FList; }
    void SetList(TDirectRoutingList *List) { FList = List; }

    // The area by its key name (trimmed; empty: "[All]"); a name the session does not know is kept as text.
    void SetAreaName(const QString &Name);
    // The area object (a session area or "[All]"); null keeps no area and an empty name.
    void SetArea(TRQObject *Area);
    // The area as shown: its display name, or the kept name.
    QString AreaText() const;
    // The area as written: its key name (empty for "[All]"), or the kept name.
    QString AreaName() const;

    QString DBItemString() const override;
    QString GetCategory() const override { return QStringLiteral("Direct routing prefix"); }

    // The number rule: a number in international form without "+", or an interval of two.
    static bool ValidValue(const QString &Text, TSyntaxErrorInfo &Err);
    static bool ValidValue(const QString &Text, QString &Err);
    // The prefix rule: 3 to 10 hexadecimal digits after trimming.
    static bool ValidGuiName(const QString &Text, TSyntaxErrorInfo &Err);
    static bool ValidGuiName(const QString &Text, QString &Err);
    bool CheckValue(const QString &Text, QString &Err) const override { return ValidValue(Text, Err); }
    bool CheckGuiName(const QString &Text, QString &Err) const override { return ValidGuiName(Text, Err); }

private:
    TDirectRouting(int SequenceNumber, TDirectRoutingList *List, const QString &Description, const QString &Prefix,
                   const QString &Number);
    TDirectRoutingList *FList;
    QString FDescription;
    QString FAreaName;
};

// The rows in the order of the prefixes (owning them).
class TDirectRoutingList : public TXKQObjectList
{
public:
    TDirectRoutingList();
    ~TDirectRoutingList() override;
    // Reads every row at once (a non-zero result code raises ERQDatabaseException).
    static TDirectRoutingList *Create();
    TDirectRouting *GetItem(int Index) const { return static_cast<TDirectRouting *>(GetRQObject(Index)); }
    // The rows' texts joined by "~", the deleted ones left out.
    QString PrefixListText() const;
    // Writes the whole list (nothing without rows); a refusal raises ERQDatabaseException, the rows as they
    // were. After success the deleted rows are marked removed (gone on the server), the others saved.
    void SaveToDB();
    // Frees the removed rows.
    void FreeRemoved();
};
