// Access codes: the digits the server dials when a call passes from one location to another, with the
// delay, one of the IVR information codes the application server lists. Read and written over the REST
// road (GetAllLocationToLocation, SetLocationToLocation, RemoveLocationToLocation); the IVR information
// comes from the application server's dataset cdsGetAllIVRInfoGUIDesc.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "location.h"

#include <QString>

class IBatchCall;
class IBatchCallList;
class TOrgArea;

// One IVR information code: the code as key name ("-1"), the description as display name.
class TIvrInfo : public TRQObject
{
public:
    TIvrInfo(const QString &Code, const QString &Description);
    int GetId() const override { return DBName().toInt(); }
    // "-1 = undefined".
    QString GetDisplayText() const override;
};

// All IVR information codes, read at once; owns them.
class TIvrInfoList : public TRQObjectList
{
public:
    // Reads the codes (FillFromDB); a failed read raises the database exception naming "FillFromDB".
    TIvrInfoList();
    // With Load false: an empty list.
    explicit TIvrInfoList(bool Load);
    ~TIvrInfoList() override;
    void FillFromDB();
    // The display text of the code "-1"; empty without it.
    QString UndefinedText() const { return FUndefinedText; }
    TIvrInfo *GetItem(int Index) const { return static_cast<TIvrInfo *>(GetRQObject(Index)); }
    // The entry with that code; null.
    TIvrInfo *FindCode(int Code) const;

private:
    QString FUndefinedText;
};

// One access code from a location to another. The prefix is the display name; the key joins the
// origin's area key (when given), the origin's name, the target's area key (when given) and the target's
// name; an extension-location origin has its area as the object's area.
class TAccessCode : public TRQObject
{
public:
    // A type text outside "dn", "ivr", "ivr_group" is stored as this value (not an extension location).
    static constexpr quint8 UnknownType = 255;

    TAccessCode(TOrgArea *OrgAreaFrom, bool AsNew, TIvrInfo *IvrInfo, const QString &AccessCode, quint8 TypeTo,
                quint8 TypeFrom, const QString &NameTo, const QString &NameFrom, TOrgArea *OrgAreaTo);

    QString LocationNameFrom() const { return FLocationNameFrom; }
    QString LocationNameTo() const { return FLocationNameTo; }
    TOrgArea *OrgAreaTo() const { return FOrgAreaTo; }
    TOrgArea *OrgAreaFrom() const;
    TIvrInfo *IvrInfo() const { return FIvrInfo; }
    // Marks the code changed when the object differs.
    void SetIvrInfo(TIvrInfo *Value);
    // The delay code read from the server when no listed delay matches it (sent back unchanged).
    int IvrInfoCode() const { return FIvrInfo ? FIvrInfo->GetId() : FIvrInfoCode; }
    void SetIvrInfoCode(int Value) { FIvrInfoCode = Value; }
    quint8 LocationTypeFrom() const { return FLocationTypeFrom; }
    quint8 LocationTypeTo() const { return FLocationTypeTo; }
    // The area keys sent: empty unless that end is an extension location.
    QString OrgNameFrom() const;
    QString OrgNameTo() const;

    // SetLocationToLocation, for a new code too.
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // "access code from <origin> to <target>".
    QString GetDisplayText() const override;

    // 0 to 16 digits; empty is valid.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }
    static QString GuiNameChars();
    // The type of a server text, exactly; UnknownType for any other text.
    static quint8 TypeFromText(const QString &Text);

private:
    QString FLocationNameFrom;
    QString FLocationNameTo;
    TOrgArea *FOrgAreaTo = nullptr;
    TIvrInfo *FIvrInfo = nullptr;
    int FIvrInfoCode = -1;
    quint8 FLocationTypeFrom = 0;
    quint8 FLocationTypeTo = 0;
};

// The access codes of one kind, keyed by their keys, sorted; owns them.
class TAccessCodeList : public TRQObjectList
{
public:
    // Queues GetAllLocationToLocation of the kind and area into Batch, or runs it at once in a bundle of
    // its own. Areas outside the session's list are made and put into ExtraOrgAreas (the caller's).
    TAccessCodeList(TOrgArea *Area, IBatchCallList *Batch, TLocationType Type, TRQObjectList *ExtraOrgAreas,
                    TIvrInfoList *IvrInfos);
    ~TAccessCodeList() override;

    TOrgArea *OrgArea() const { return FOrgArea; }
    TIvrInfoList *IvrInfos() const { return FIvrInfos; }
    TRQObjectList *ExtraOrgAreas() const { return FExtraOrgAreas; }
    TAccessCode *GetItem(int Index) const { return static_cast<TAccessCode *>(GetRQObject(Index)); }

private:
    void Read(IBatchCall &Call);

    TOrgArea *FOrgArea = nullptr;
    TIvrInfoList *FIvrInfos = nullptr;
    TRQObjectList *FExtraOrgAreas = nullptr;
};
