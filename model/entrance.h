// Entrances (the ways contacts reach an organisation area: calls, e-mail,
// chat) and menu choices, written through late-bound methods of the
// application server and read through its named requests.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "base/textutils.h"

class IProviderDataSet;
class TCallFlowEntranceNameList;

// The name rule shared by entrances and menu choices: 1 to 80 characters of codes 32-126 and 161-255
// (ISO 8859-1), not beginning with white space; trailing spaces are allowed.
namespace EntranceNames {
bool Valid(const QString &Name, TSyntaxErrorInfo &Err);
QString Chars(); // "ISO 8859-1 (Latin1)"
} // namespace EntranceNames

class TEntrance : public TRQObject
{
public:
    TEntrance() = default;
    // A new entrance, both flags off.
    TEntrance(TRQObject *OrgArea, const QString &Name, const QString &Status);
    // A saved entrance from the current row (entrance_desc, status, email_entrance, chat_entrance).
    static TEntrance *CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &DataSet);

    QString Status() const { return FStatus; }
    void SetStatus(const QString &Value) { FStatus = Value; }
    bool EmailEntrance() const { return FEmailEntrance; }
    void SetEmailEntrance(bool Value) { FEmailEntrance = Value; }
    bool ChatEntrance() const { return FChatEntrance; }
    void SetChatEntrance(bool Value) { FChatEntrance = Value; }
    bool UsedInCallFlow() const { return FUsedInCallFlow; }
    void SetUsedInCallFlow(bool Value) { FUsedInCallFlow = Value; }
    // Whether some IVR flow uses the entrance (asked of the server; "used" when the question fails);
    // stored and returned. Built with the flow model (quor_flows).
    bool CheckCallFlowUse();

    QString ClassName() const override { return QStringLiteral("TEntrance"); }
    QString GetLogClassName() const override { return QStringLiteral("entrance"); }

    // AEntranceSet (add and change alike): the status travels by reference and the server's answer stays.
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
    {
        return EntranceNames::Valid(Name, Err);
    }
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
    {
        return EntranceNames::Valid(Name, Err);
    }
    static QString DBNameChars() { return EntranceNames::Chars(); }
    static QString GuiNameChars() { return EntranceNames::Chars(); }

private:
    QString FStatus;
    bool FEmailEntrance = false;
    bool FChatEntrance = false;
    bool FUsedInCallFlow = false;
};

class TMenu : public TRQObject
{
public:
    TMenu() = default;
    TMenu(TRQObject *OrgArea, const QString &Name, const QString &Status);
    // A saved menu choice from the current row (menu_desc, status).
    static TMenu *CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &DataSet);

    QString Status() const { return FStatus; }
    void SetStatus(const QString &Value) { FStatus = Value; }

    QString ClassName() const override { return QStringLiteral("TMenu"); }
    QString GetLogClassName() const override { return QStringLiteral("menu"); }

    // AMenuSet (add and change alike), status by reference.
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
    {
        return EntranceNames::Valid(Name, Err);
    }
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
    {
        return EntranceNames::Valid(Name, Err);
    }
    static QString DBNameChars() { return EntranceNames::Chars(); }
    static QString GuiNameChars() { return EntranceNames::Chars(); }

private:
    QString FStatus;
};

class TEntranceList : public TRQObjectList
{
public:
    // Owning; read at once from the area's entrances.
    explicit TEntranceList(TRQObject *OrgArea);
    TEntrance *GetItem(int Index) const { return static_cast<TEntrance *>(GetRQObject(Index)); }
    // Frees the current entrances and reads the area's (AEntranceGetAll); all saved.
    void LoadFromDB(TRQObject *OrgArea);
    // Each entrance is marked used when the flows' entrance list holds its name. Built with the flow
    // model (quor_flows).
    void MarkCallFlowUse(const TCallFlowEntranceNameList &CallFlowEntrances);
};

class TMenuList : public TRQObjectList
{
public:
    explicit TMenuList(TRQObject *OrgArea);
    TMenu *GetItem(int Index) const { return static_cast<TMenu *>(GetRQObject(Index)); }
    // Frees the current menu choices and reads the area's (AMenuGetAll); all saved.
    void LoadFromDB(TRQObject *OrgArea);
};
