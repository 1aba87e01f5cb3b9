// The agent clients' waiting lists: per organisation area and contact type a column layout of
// contact-data keys (order and widths), and per queue of the type optionally a layout of its own.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/contactsourcetype.h"

#include <QString>
#include <QVariantList>

#include <memory>

class TUdataSubsetList;
class TWLException;

// One column layout. Columns and available keys are copies of contact-data keys (key name, name, area)
// whose value is the column width as decimal text; the layout frees them. Every change marks the owner
// changed.
class TWLCols
{
public:
    explicit TWLCols(TRQObject *Owner);
    ~TWLCols();
    TWLCols(const TWLCols &) = delete;
    TWLCols &operator=(const TWLCols &) = delete;

    TRQObject *Owner() const { return FOwner; }
    const TRQObjectList &Columns() const { return FColumns; }
    const TRQObjectList &Available() const { return FAvailable; }
    int ColumnCount() const { return FColumns.Count(); }
    TRQObject *Column(int I) const { return I >= 0 && I < FColumns.Count() ? FColumns.GetRQObject(I) : nullptr; }
    static int Width(const TRQObject *Key);
    // The column's width; the owner changed when it differs.
    void SetWidth(int I, int Width);
    // A copy of every column and available key for another owner.
    [[nodiscard]] TWLCols *CopyFor(TRQObject *NewOwner) const;
    // The available keys start as copies of Keys; the rows (udata_key, width, gui_description, pos, by
    // position) of the named request become the columns. A key outside Keys is made from its row ("Udata
    // key not in subset!", debug); a position that does not follow the previous one is logged ("Keys not
    // in order!", error) and its column kept.
    [[nodiscard]] static TWLCols *CreateFromCDS(TRQObject *Owner, const TRQObjectList &Keys, const QString &DataSet,
                                                const QString &FuncName, const QVariantList &Params);
    // Column I becomes Key (an available key; null removes the column). Beyond the columns a key is
    // appended and null does nothing.
    void SetColumn(int I, TRQObject *Key);
    // Moves column I to J (J cut to the last column).
    void MoveColumn(int I, int J);

private:
    static TRQObject *CopyKey(const TRQObject &Key);
    void Changed();
    TRQObject *FOwner;
    TRQObjectList FColumns;
    TRQObjectList FAvailable;
};

// One contact type's waiting lists in an area: the type's keys there, its layout and the area's queues
// of the type, both read on first use.
class TWLContactType : public TContactSourceType
{
public:
    TWLContactType(const QString &Key = QString(), const QString &DisplayText = QString());
    ~TWLContactType() override;
    QString ClassName() const override { return QStringLiteral("TWLContactType"); }

    // The area; the type's keys read (TUdataSubsetList).
    void LoadForOrgArea(TRQObject *OrgArea);
    const TRQObjectList &Keys() const;
    TWLCols &Layout();
    bool LayoutRead() const { return FLayout != nullptr; }
    TRQObjectList &Domains();
    bool DomainsRead() const { return FDomains != nullptr; }
    TWLException *Domain(int Index);
    // The type, its layout or one of its read queues has changes.
    bool HoldsChanges() const;
    // Drops a changed layout and changed queues (read again on next use); saved.
    void Revert();

    // With a read layout, in one transaction AUdataDelRQAWL and AUdataAddRQAWL per column; then every
    // read queue saves itself by its status. Saved afterwards.
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }

private:
    std::unique_ptr<TUdataSubsetList> FKeys;
    std::unique_ptr<TWLCols> FLayout;
    std::unique_ptr<TRQObjectList> FDomains;
};

// One queue of the area for the type: key name the queue's name, display name its text, owner the type.
class TWLException : public TRQObject
{
public:
    TWLException(const QString &Domain, const QString &DisplayText, TWLContactType *Type, bool OwnLayout);
    ~TWLException() override;
    QString ClassName() const override { return QStringLiteral("TWLException"); }
    TWLContactType *Type() const { return FType; }
    bool HasOwnLayout() const { return FOwnLayout; }
    // Its own layout when it has one (read on first use), else the type's.
    TWLCols &Layout();
    // On: a copy of the type's current layout becomes its own; off: its own layout goes. Changed.
    void SetOwnLayout(bool Own);

    // AUdataAddRQAWLException per column of its own layout; without one nothing is sent ("WL should use
    // default!").
    void SaveCols();
    // AUdataDelRQAWLException.
    void DelCols();
    void AddToDB() override { SaveCols(); }
    // DelCols then SaveCols in one transaction.
    void ChangeInDB() override;
    void DelInDB() override { DelCols(); }

private:
    TWLContactType *FType;
    bool FOwnLayout;
    std::unique_ptr<TWLCols> FLayout;
};

// The contact types the waiting-list window lists (without the direct and enquiry calls), each a
// TWLContactType for the area; owning.
class TWLContactTypeList : public TRQObjectList
{
public:
    explicit TWLContactTypeList(TRQObject *OrgArea);
    TWLContactType *GetItem(int Index) const { return static_cast<TWLContactType *>(GetRQObject(Index)); }
    TWLContactType *FindType(const QString &Key) const;
    static bool Listed(const QString &Key);
};
