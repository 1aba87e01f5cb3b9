// The display number a queue shows to the called party, packed in one
// integer: a stored number's identifier (type 4), or minus the type.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

class TOrgArea;
struct TSyntaxErrorInfo;

// 0 "Default", 1 "Extension", 2 "Hidden", 3 "Switchboard", 4 "Other" (one of the area's numbers).
const QStringList &DisplayNumberTypeNames();
// Every digit of the text, and a "+" only while nothing has been kept yet: "+12 (0)3-456" is "+1203456".
QString NormalizePhoneNumber(const QString &Text);
// The text holds a character 0 to 9.
bool ContainsDigit(const QString &Text);

// Id when Type is 4, else -Type.
inline int DisplayNumberSetting(int Type, int Id)
{
    return Type == 4 ? Id : -Type;
}

// A setting above 0 is type 4 with that identifier; otherwise type -Setting and identifier 0.
inline void SplitDisplayNumberSetting(int Setting, int &Type, int &Id)
{
    if (Setting > 0) {
        Type = 4;
        Id = Setting;
    } else {
        Type = -Setting;
        Id = 0;
    }
}

// A display number of an area: the number as entered (display name), its normalized form (value), its
// identifier (key name as decimal text, Id) and a comment; in use when a queue or campaign chose it.
class TANum : public TRQObject
{
public:
    explicit TANum(const QString &Key = QString(), TOrgArea *OrgArea = nullptr,
                   const QString &GuiName = QString(), bool AsNew = true);

    // The number, then " (comment)" when the comment is not empty and differs from the number.
    QString GetDisplayText() const override;
    // The number, and its normalized form as the value.
    void SetGuiName(const QString &Text) override;
    void SetValue(const QString &Text) override;
    QString Comment() const { return FComment; }
    void SetComment(const QString &Text);
    bool InUse() const { return FInUse; }
    void SetInUse(bool Flag) { FInUse = Flag; }
    int GetId() const override { return FDisplayNumberId; }
    void SetId(int Id) override;

    // 1 to 80 characters of codes 32 to 127 in Latin-1, not trimmed, holding at least one digit.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    int FDisplayNumberId = 0;
    QString FComment;
    bool FInUse = false;
};

class TANumList : public TRQObjectList
{
public:
    TANumList();
    ~TANumList() override;
    TANumList(const TANumList &) = delete;
    TANumList &operator=(const TANumList &) = delete;
    static TANumList *Create(TOrgArea *OrgArea, IBatchCallList *Batch = nullptr);
    // CampaignDisplayNumberGet (mode 1 in an own batch without Batch).
    void LoadFromDB(TOrgArea *OrgArea, IBatchCallList *Batch = nullptr);
    // Frees the current numbers, then reads the rows of a successful call.
    void ReadRows(const IBatchCall &Call);
    TANum *FindById(int Id) const;
    TANum *GetItem(int Index) const { return static_cast<TANum *>(GetRQObject(Index)); }
};
