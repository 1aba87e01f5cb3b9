// Quick texts (canned responses) of an organisation area: short texts agents insert by their acronym,
// whose bodies hold macros for built-in values, contact-data keys and catalogue fields of the agent's
// directory entry. A body is literal text in which "^" stands for the next macro of the quick text's
// macro list and "\" makes the next character literal. Quick texts may be limited to sub areas.
#pragma once

#include "base/datetime.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>

class IBatchCall;
class IBatchCallList;
class TOrgArea;
class TSubArea;
class TQTManager;

enum TQTMacroType { mtUnknown, mtSys, mtUdata, mtInfo };
constexpr int QTMacroTypeCount = 4;

// "builtinMacro", "udataKey", "userInfo"; empty for mtUnknown.
QString QTMacroTypeServerText(TQTMacroType Type);
// "s", "k", "f"; empty for mtUnknown.
QString QTMacroTypeLetter(TQTMacroType Type);
// The type of a server text (exact); mtUnknown for any other text.
TQTMacroType QTMacroTypeOfServerText(const QString &Text);
// The type of a letter (exact); mtUnknown for any other.
TQTMacroType QTMacroTypeOfLetter(QChar Letter);

class TQTMacro : public TRQObject
{
public:
    TQTMacro() = default;
    // TypeText: the server's type text of a macro of no known type (kept so it is sent back as it came).
    TQTMacro(const QString &Name, TQTMacroType Type, const QString &TypeText = QString());
    QString ClassName() const override { return QStringLiteral("TQTMacro"); }
    TQTMacroType Type() const { return FType; }
    // The server text of the type (for mtUnknown the text it was read with).
    QString TypeText() const { return FType == mtUnknown ? FTypeText : QTMacroTypeServerText(FType); }
    // The letter, ":" and the name ("k:customer_id").
    QString GetValue() const override;
    void Assign(const TRQObject &Template) override;

private:
    TQTMacroType FType = mtUnknown;
    QString FTypeText;
};

// The names of the built-in macros in their kind order: agentFirstName (kind 1) .. agentExtension (7).
const QStringList &QTSysMacroNames();

class TQTSysMacro : public TQTMacro
{
public:
    explicit TQTSysMacro(const QString &Name = QString());
    QString ClassName() const override { return QStringLiteral("TQTSysMacro"); }
    // The 1-based position of the name among the built-in names; 0 for any other name.
    int Kind() const;
};

// Macros in their order; duplicates accepted. Not owning.
class TQTMacroList : public TRQObjectList
{
public:
    TQTMacroList();
    TQTMacro *GetMacro(int Index) const { return static_cast<TQTMacro *>(GetRQObject(Index)); }
    // "type~name~type~name" (server text and name of each macro in order), empty for an empty list.
    QString GetMacroListText() const;
};

// The macros of the system, one list per type, owned by the store.
class TQTMacroStore
{
public:
    TQTMacroStore();
    ~TQTMacroStore();
    TQTMacroStore(const TQTMacroStore &) = delete;
    TQTMacroStore &operator=(const TQTMacroStore &) = delete;

    // QuickTextGetAllMacro: the three lists emptied and filled; the built-in list put in kind order. A
    // row of an unknown type is skipped (logged).
    void LoadFromDB();
    // The type's list, the whole store read first when that list does not exist yet.
    TQTMacroList *GetByType(TQTMacroType Type);
    // The list when it exists (no reading).
    TQTMacroList *ListOf(TQTMacroType Type) const { return FLists[size_t(Type)].get(); }
    // The macro of that type with exactly that name; null. A macro of no known type is matched by its
    // type text too.
    TQTMacro *Find(TQTMacroType Type, const QString &Name, const QString &TypeText = QString());
    // The macro written as letter, ":" and name (the name without regard to case); null.
    TQTMacro *FindByText(const QString &Text);
    // A macro the store lacks, added to its type's list (the list made when missing) so that a quick
    // text naming it keeps it.
    TQTMacro *AddMissing(TQTMacroType Type, const QString &Name, const QString &TypeText = QString());

private:
    TQTMacroList &Ensure(TQTMacroType Type);
    void FreeList(TQTMacroType Type);
    std::array<std::unique_ptr<TQTMacroList>, QTMacroTypeCount> FLists;
};

// One piece of a body: literal text, or a macro (Text empty).
struct TQTBodyPart
{
    QString Text;
    TQTMacro *Macro = nullptr;
};
// The body read into its pieces: "\" takes the next character literally (a trailing "\" is dropped),
// each unescaped "^" takes the next macro of Macros; a "^" without a macro left stays literal text.
QList<TQTBodyPart> SplitQuicktextBody(const QString &Body, const TQTMacroList &Macros);
// Literal text in body form: "^" and "\" each preceded by "\".
QString EscapeQuicktextText(const QString &Text);

// The user whose changes the quick texts are stamped with.
struct TQTUser
{
    QString Name;
    QString FirstName;
    QString LastName;
    // The trimmed first and last name joined by one blank (either alone); the user name when both are
    // empty.
    QString FullName() const;
};

class TQuicktext : public TRQObject
{
public:
    TQuicktext();
    // Name: the server name; Acronym: the display name; Body: the value.
    TQuicktext(const QString &Name, const QString &Acronym, const QString &Body, TRQObject *OrgArea,
               TQTManager *Manager, bool AsNew);
    ~TQuicktext() override;
    QString ClassName() const override { return QStringLiteral("TQuicktext"); }
    QString GetLogClassName() const override { return QStringLiteral("quicktext"); }
    // A copy (CreateCopy) is new, without a server name, of the source's owner, with its macros.
    void Assign(const TRQObject &Template) override;

    TQTManager *Manager() const;
    TQTMacroList &Macros() { return FMacros; }
    const TQTMacroList &Macros() const { return FMacros; }
    QString Body() const { return Value(); }
    // Body and macros together (marks the quick text changed when either differs).
    void SetBodyAndMacros(const QString &Body, const QList<TQTMacro *> &Macros);

    QString LastChangingAgentName() const { return FAgentName; }
    QString LastChangingAgentFullName() const { return FAgentFullName; }
    TDateTime LastChangedTime() const { return FChangedTime; }
    void SetLastChange(const QString &AgentName, const QString &FullName, TDateTime Time);
    // Also stamps the change: now, and the manager's user when another agent changed it last.
    void SetChanged() override;

    // The sub areas on the server; made on first use (reading the whole list's sub areas again for a
    // quick text that is not new).
    QList<TSubArea *> &SavedSubAreas();
    bool HasSavedSubAreas() const { return FSavedMade; }
    // The edited sub areas; made on first use as a copy of the saved ones.
    const QList<TSubArea *> &SubAreas();
    // Adds a saved sub area (loading); the quick text joins the sub area's quick-text list.
    void AddSavedSubArea(TSubArea *SubArea);
    void MarkSavedSubAreasRead() { FSavedMade = true; }
    // The edited sub areas become List when they differ (a changed part); the sub areas' quick-text
    // lists follow.
    void SetSubAreas(const QList<TSubArea *> &List);
    // Whether the edited sub areas differ from the saved ones.
    bool SubAreasChanged() const;
    // Connects the added and disconnects the dropped sub areas in one application-server transaction.
    void SaveSubAreas();
    // Computed once: the user lacks modification access (see the session's area).
    bool IsReadOnly();
    void ResetReadOnly() { FReadOnly = -1; }

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    void Init();
    void LeaveSubAreas();
    int SingleCall(const QString &Proc, const QString &Function, const QVariantList &Params,
                   const QList<TDBParamDef> &Out, QString *OutName);

    TQTMacroList FMacros;
    QList<TSubArea *> FSavedSubAreas;
    QList<TSubArea *> FSubAreas;
    bool FSavedMade = false;
    bool FEditedMade = false;
    QString FAgentName;
    QString FAgentFullName;
    TDateTime FChangedTime = DateTimeNotSet;
    int FReadOnly = -1;
};

// Sorted by acronym; owns its quick texts.
class TQuicktextList : public TRQObjectList
{
public:
    explicit TQuicktextList(TQTManager *Manager);
    ~TQuicktextList() override;
    QString ClassName() const override { return QStringLiteral("TQuicktextList"); }
    TQuicktext *GetItem(int Index) const { return static_cast<TQuicktext *>(GetRQObject(Index)); }
    TQuicktext *FindName(const QString &Name) const;
    // QuickTextGet and then the macros (QuickTextGetMacro) added to Batch; without one an own bundle
    // runs at once.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void LoadMacros(IBatchCallList *Batch);
    // Which sub areas each quick text is connected to (the sub-area object request, run at once).
    void LoadSubAreas();
    // Frees every quick text (each leaving its sub areas' lists).
    void FreeObjects() override;

private:
    void QuicktextsRead(IBatchCall &Call);
    void MacrosRead(IBatchCall &Call);
    TQTManager *FManager;
    bool FLoadingSubAreas = false;
};

class TQTManager : public TRQObject
{
public:
    explicit TQTManager(TOrgArea *Area = nullptr);
    ~TQTManager() override;
    QString ClassName() const override { return QStringLiteral("TQTManager"); }

    TOrgArea *Area() const;
    // The list is freed when the area differs; the store stays.
    void SetOrgArea(TRQObject *Value) override;
    TQTMacroStore &Store() { return FStore; }
    // The list, made and read on first call.
    TQuicktextList *GetQuicktexts();
    TQuicktextList *Quicktexts() const { return FList.get(); }
    // Takes a quick text out of the list and frees it.
    void FreeQuicktext(TQuicktext *Quicktext);
    bool HasPendingChanges() const;

    const TQTUser &User() const { return FUser; }
    void SetUser(const TQTUser &User) { FUser = User; }

private:
    TQTMacroStore FStore;
    std::unique_ptr<TQuicktextList> FList;
    TQTUser FUser;
};
