// The agent client's list of current contacts, per organisation area: the column widths (the same for
// every contact type) and, per contact type, which contact-data key stands in which position. The
// settings lists of this folder that hold one entry per contact type build their entries with
// FillPerContactType.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/contactsourcetype.h"

#include <QList>
#include <QString>

#include <functional>

// One entry per contact type of TContactTypeList, in that list's order (by display text); Make builds the
// entry from the type (a copy of it carrying the settings; null leaves the type out). The list is made
// unsorted so it keeps the order.
void FillPerContactType(TRQObjectList &List, const std::function<TRQObject *(const TContactSourceType &)> &Make);

// The empty position: one object for the whole program, without key and with an empty display text.
// Lists hold it and compare against it; nobody frees it.
TRQObject *EmptyPosition();
bool IsEmptyPosition(const TRQObject *Key);

// One contact type's positions in an area. Positions()[0] is the entry itself (the grid row starts with
// the type's display text), Positions()[p] the key in position p or the empty position. The keys that
// are not placed are the available ones (with the empty position first). The entry owns its keys.
class TCurrentContactType : public TContactSourceType
{
public:
    TCurrentContactType(const QString &Key = QString(), const QString &DisplayText = QString());
    ~TCurrentContactType() override;
    QString ClassName() const override { return QStringLiteral("TCurrentContactType"); }

    // Frees the keys; with an area reads the keys of the type's subset there as the available ones.
    void LoadAvailable(TRQObject *OrgArea);
    const TRQObjectList &Positions() const { return FPositions; }
    const TRQObjectList &Available() const { return FAvailable; }
    // The number of positions the entry has (padded ones included).
    int PositionCount() const { return FPositions.Count() - 1; }
    // The key in position P (1-based); the empty position beyond the list.
    TRQObject *KeyAt(int P) const;
    // Puts Key (null: the empty position) at P, padding with empty positions up to P. The key at P
    // returns to the available keys and is returned (null for the empty position); Key leaves them.
    TRQObject *PutAt(int P, TRQObject *Key);
    // The same with the available key of that key name or display text; one that is not available puts
    // the empty position.
    TRQObject *PutByName(int P, const QString &KeyName);
    TRQObject *PutChosen(int P, const QString &DisplayText);
    // The available key with that display text (the empty position for the empty text); null when none.
    TRQObject *AvailableByText(const QString &DisplayText) const;
    // The highest position holding a key; 0 when none.
    int LastUsedPosition() const;
    // Drops the positions beyond N; their keys return to the available keys.
    void CutTo(int N);
    // The row's texts: the type's display text, then the keys of positions 1 .. Count - 1.
    QStringList RowTexts(int Count) const;

    // Places every key of positions 1 .. the last used one (AUdataAddRQACurrentKey); saved afterwards.
    void AddToDB() override;
    void ChangeInDB() override { AddToDB(); }

private:
    void FreeKeys();
    TRQObjectList FPositions;
    TRQObjectList FAvailable;
};

// The configuration of one area: the widths of the positions (position 1 first, at least one) and the
// entries, one per contact type. Without an area: one position of 90 and no entries.
class TFieldList : public TRQObjectList
{
public:
    explicit TFieldList(TRQObject *OrgArea);
    ~TFieldList() override;
    QString ClassName() const override { return QStringLiteral("TFieldList"); }
    TRQObject *OrgArea() const { return FOrgArea; }
    TCurrentContactType *GetItem(int Index) const
    {
        return static_cast<TCurrentContactType *>(GetRQObject(Index));
    }
    TCurrentContactType *FindType(const QString &Key) const;

    int PositionCount() const { return int(FWidths.size()); }
    // The width of position P (1-based), 0 beyond the list; setting ignores positions beyond it.
    int GetWidth(int P) const;
    void SetWidth(int P, int Width);
    // One more position of that width.
    void AddPosition(int Width = 0);
    // The highest last used position of all entries.
    int LastUsedPosition() const;

    // In one application-server transaction (rolled back on any failure): the area's configuration
    // cleared, the positions 1 .. LastUsedPosition added with their widths, every entry's keys placed.
    // Everything saved after the commit; a failure leaves every entry as it was.
    void SaveToDB();

private:
    void GetFieldWidthsFromDB();
    void GetKeysFromDB();
    void AddFieldToDB(int Position);

    TRQObject *FOrgArea = nullptr;
    QList<int> FWidths;
};
