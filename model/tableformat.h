// Table formats: named, stored column layouts of a campaign's call-record
// table (which contact-data keys are shown as columns, in which order and how
// wide). Saving the columns always replaces them, so the stored order is the
// list order.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class IBatchCall;
class IBatchCallList;
class TUdata;
class TUdataList;

class TTableColumn : public TRQObject
{
public:
    TTableColumn();
    QString ClassName() const override { return QStringLiteral("TTableColumn"); }
    // The width; 1 when none is set or it is not a number.
    int GetWidth() const;
    void SetWidth(int N);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Flag) { FVisible = Flag; }
    TUdata *Key() const { return FKey; }
    int Position() const { return FPosition; }
    void SetPosition(int N) { FPosition = N; }
    // The key text the column was read or made with (kept when the key leaves the key list).
    QString UdataKey() const { return FUdataKey; }
    // The caption, in parentheses when the column has no key object.
    QString GetDisplayText() const override;
    void Assign(const TRQObject &Source) override;

protected:
    bool FVisible = true;
    TUdata *FKey = nullptr;
    int FPosition = 0;
    QString FUdataKey;
};

class TTableFormat;

class TUdataTabCol : public TTableColumn
{
public:
    TUdataTabCol() = default;
    // Created new in the format; caption the key's display name; position the format's column count + 1
    // while it has a column list, else 0.
    TUdataTabCol(TUdata *UdataKey, TTableFormat *Format);
    QString ClassName() const override { return QStringLiteral("TUdataTabCol"); }
    // UdataGuiText of the key; without one, the caption in parentheses.
    QString GetDisplayText() const override;
    void BatchAdd(IBatchCallList *Batch) override;

    friend class TUdataTabFmt;
};

class TTableFormat : public TRQObject
{
public:
    TTableFormat() = default;
    TTableFormat(TRQObject *Campaign, int FormatId, const QString &Name, TUdataList *UdataList);
    ~TTableFormat() override;
    QString ClassName() const override { return QStringLiteral("TTableFormat"); }
    int GetId() const override;
    void SetId(int Id) override;
    bool IsStored() const { return GetId() >= 0; }
    TUdataList *UdataList() const { return FUdataList; }
    bool HasColumnList() const { return FColumns != nullptr; }
    // Made on first use; a stored format then reads its columns.
    TRQObjectList &GetColumns();
    virtual void LoadColumns(IBatchCallList *Batch) = 0;
    virtual void SaveColumns(IBatchCallList *Batch) = 0;
    void ReloadColumns();
    virtual void SetColumns(const TRQObjectList &List) = 0;
    void Assign(const TRQObject &Source) override;
    void SetSaved() override;

protected:
    TRQObjectList &Columns();
    void FreeColumns();

    TUdataList *FUdataList = nullptr;
    TRQObjectList *FColumns = nullptr;
};

class TUdataTabFmt : public TTableFormat
{
public:
    TUdataTabFmt() = default;
    TUdataTabFmt(TRQObject *Campaign, int FormatId, const QString &Name, TUdataList *UdataList)
        : TTableFormat(Campaign, FormatId, Name, UdataList)
    {
    }
    QString ClassName() const override { return QStringLiteral("TUdataTabFmt"); }
    // TableFormatUdataGet2 in the given batch, or in one of its own executed at once ("v2/bundle").
    void LoadColumns(IBatchCallList *Batch) override;
    void ReadColumns(IBatchCall &Call);
    // The stored columns deleted (2 accepted), the current ones added in list order.
    void SaveColumns(IBatchCallList *Batch) override;
    void SetColumns(const TRQObjectList &List) override;

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    void AddColumns(IBatchCallList *Batch);
};
