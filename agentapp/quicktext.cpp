/*
 * Loads, edits and stores the quick texts of an organisation area: bodies in which carets stand,
 * in order, for the entries of a separate macro list. The manager makes the quick text list on
 * first request; the list reads the texts with their sub areas, then the macros, which it looks up
 * in the macro store. Quick texts hold pointers to the store's macros, not copies. Each quick text
 * keeps a saved and an edited list of sub areas, and saving sends the difference between them.
 * Body and macros are paired by position alone, so they have to change together.
 */
#include "quicktext.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

#include <QHash>

#include <algorithm>

namespace {

const QString QtModule = QStringLiteral("TQuicktext");
// The same constants serve as parameter names of the calls and as column names of their replies.
// QtName, for example, is a parameter of QuicktextChange, an out parameter of QuicktextAdd and a
// column of QuickTextGet, so changing one affects reading and writing alike.
const QString QtArea = QStringLiteral("orgarea_name");
const QString QtSubArea = QStringLiteral("subarea_name");
const QString QtFilter = QStringLiteral("area_filter");
const QString QtFilterByOrg = QStringLiteral("filterByOrg");
const QString QtName = QStringLiteral("quicktext_name");
const QString QtAcronym = QStringLiteral("acronym");
const QString QtBody = QStringLiteral("quicktext");
const QString QtMacroList = QStringLiteral("macro_list");
const QString QtMacroName = QStringLiteral("macro_name");
const QString QtMacroType = QStringLiteral("macro_type");

} // namespace

// The words the server uses for a macro type. QTMacroTypeOfServerText searches these same results,
// so both directions stay in step when a text changes here.
QString QTMacroTypeServerText(TQTMacroType Type)
{
    switch (Type) {
    case mtSys:
        return QStringLiteral("builtinMacro");
    case mtUdata:
        return QStringLiteral("udataKey");
    case mtInfo:
        return QStringLiteral("userInfo");
    case mtUnknown:
        break;
    }
    return QString();
}

// The one-letter prefix used in macro values such as "s:dateShort". FindByText reads exactly one
// character before the colon, so a prefix must stay one character long and differ from the others.
QString QTMacroTypeLetter(TQTMacroType Type)
{
    switch (Type) {
    case mtSys:
        return QStringLiteral("s");
    case mtUdata:
        return QStringLiteral("k");
    case mtInfo:
        return QStringLiteral("f");
    case mtUnknown:
        break;
    }
    return QString();
}

TQTMacroType QTMacroTypeOfServerText(const QString &Text)
{
    // mtUnknown is left out of the search, so its empty text is never compared; whatever matches
    // none of the three known types ends as mtUnknown. A new type has to be added to this list and
    // to the one in QTMacroTypeOfLetter.
    for (TQTMacroType t : {mtSys, mtUdata, mtInfo})
        if (Text == QTMacroTypeServerText(t))
            return t;
    return mtUnknown;
}

TQTMacroType QTMacroTypeOfLetter(QChar Letter)
{
    for (TQTMacroType t : {mtSys, mtUdata, mtInfo})
        if (QString(Letter) == QTMacroTypeLetter(t))
            return t;
    return mtUnknown;
}

// ---- TQTMacro ----------------------------------------------------------------------------------------

TQTMacro::TQTMacro(const QString &Name, TQTMacroType Type, const QString &TypeText)
    : TRQObject(QString(), Name, nullptr, Name, false), FType(Type), FTypeText(TypeText)
{
}

// Joins type letter and name: the built-in macro dateShort gives "s:dateShort", which
// TQTMacroStore::FindByText turns back into the macro.
QString TQTMacro::GetValue() const
{
    return QStringLiteral("%1:%2").arg(QTMacroTypeLetter(FType), DBName());
}

// A template that is not a macro gives only what the base class copies; type and type text then
// keep their values.
void TQTMacro::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *m = dynamic_cast<const TQTMacro *>(&Template)) {
        FType = m->FType;
        FTypeText = m->FTypeText;
    }
}

// The order matters: Kind() is derived from the position in this list, and LoadFromDB arranges the
// built-in macros by it. Inserting a name in the middle shifts the kind of every name behind it.
const QStringList &QTSysMacroNames()
{
    static const QStringList names = {QStringLiteral("agentFirstName"), QStringLiteral("agentLastName"),
                                      QStringLiteral("dateShort"),      QStringLiteral("dateLong"),
                                      QStringLiteral("timeShort"),      QStringLiteral("timeLong"),
                                      QStringLiteral("agentExtension")};
    return names;
}

TQTSysMacro::TQTSysMacro(const QString &Name) : TQTMacro(Name, mtSys)
{
}

int TQTSysMacro::Kind() const
{
    // Kinds count from 1: dateShort has index 2 and so kind 3. A name not in the list has index -1
    // and gives 0.
    return int(QTSysMacroNames().indexOf(DBName())) + 1;
}

TQTMacroList::TQTMacroList()
{
    // The position of a macro ties it to its caret and one macro may occur several times in a
    // body, so the list must neither sort nor reject duplicates.
    SetSorted(false);
    SetDuplicates(dupAccept);
}

// Flattens the list to type and name in turn, so two macros give type~name~type~name and an empty
// list gives an empty text. The order is that of the carets in the body stored with it.
QString TQTMacroList::GetMacroListText() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i)
        parts << GetMacro(i)->TypeText() << GetMacro(i)->DBName();
    return parts.join(QLatin1Char('~'));
}

// ---- TQTMacroStore -----------------------------------------------------------------------------------

TQTMacroStore::TQTMacroStore() = default;

TQTMacroStore::~TQTMacroStore()
{
    for (int t = 0; t < QTMacroTypeCount; ++t)
        FreeList(TQTMacroType(t));
}

// Frees the macros but keeps the list object, so GetByType still regards the type as read.
void TQTMacroStore::FreeList(TQTMacroType Type)
{
    if (FLists[size_t(Type)])
        FLists[size_t(Type)]->FreeObjects();
}

// Makes an empty list on first use. GetByType takes an existing list as the sign that the type has
// been read, so calling this for a known type before LoadFromDB would keep GetByType from reading
// the store.
TQTMacroList &TQTMacroStore::Ensure(TQTMacroType Type)
{
    auto &list = FLists[size_t(Type)];
    if (!list)
        list = std::make_unique<TQTMacroList>();
    return *list;
}

// The three lists exist before the request goes out, so a failed read leaves them empty but
// present and GetByType does not ask again. The macros of the known types are freed first, which
// ends the pointers to them that quick texts may hold.
void TQTMacroStore::LoadFromDB()
{
    for (TQTMacroType t : {mtSys, mtUdata, mtInfo}) {
        FreeList(t);
        Ensure(t);
    }
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(QStringLiteral("TQTMacroStore"), QStringLiteral("LoadFromDB"));
    batch->AddCall(QStringLiteral("QuickTextGetAllMacro"), {}, QString(), 0, [this](IBatchCall &Call) {
        if (!Call.Succeeded())
            return;
        const TRowSet rows = TRowSet::FromCall(Call);
        QList<int> cols;
        if (!rows.MapColumns({QtMacroName, QtMacroType}, cols))
            return;
        for (int r = 0; r < rows.RowCount(); ++r) {
            const QString name = rows.Str(r, cols.at(0));
            const QString typeText = rows.Str(r, cols.at(1));
            const TQTMacroType type = QTMacroTypeOfServerText(typeText);
            if (type == mtUnknown) {
                LogError(QStringLiteral("TQTMacroStore"), QStringLiteral("LoadFromDB"),
                         QStringLiteral("Macro of an unknown type skipped"), {name, typeText});
                continue;
            }
            // Built-in macros need their own class, because only that one offers Kind().
            Ensure(type).Add(type == mtSys ? new TQTSysMacro(name) : new TQTMacro(name, type));
        }
    }, nullptr);
    batch->Execute(bmBundle, true);
    // The built-in macros in kind order, whatever order the server keeps them in.
    TQTMacroList &sys = Ensure(mtSys);
    const QStringList &order = QTSysMacroNames();
    // Each position takes the name the fixed order wants there, fetched from further back if need
    // be. With dateShort, agentFirstName from the server, position 0 wants agentFirstName, finds
    // it at 1 and moves it to the front.
    for (int pos = 0; pos < order.size() && pos < sys.Count(); ++pos) {
        if (sys.GetMacro(pos)->DBName() == order.at(pos))
            continue;
        for (int later = pos + 1; later < sys.Count(); ++later)
            if (sys.GetMacro(later)->DBName() == order.at(pos)) {
                sys.Move(later, pos);
                break;
            }
    }
}

TQTMacroList *TQTMacroStore::GetByType(TQTMacroType Type)
{
    // Macros of no known type come only from quick texts; they never make the store read.
    if (Type != mtUnknown && !FLists[size_t(Type)])
        LoadFromDB();
    return &Ensure(Type);
}

// The list for mtUnknown mixes macros of different type texts, so there the type text has to match
// too: two macros of the same name but different type texts are two entries. For a known type the
// name alone decides, with upper and lower case distinguished.
TQTMacro *TQTMacroStore::Find(TQTMacroType Type, const QString &Name, const QString &TypeText)
{
    TQTMacroList *list = GetByType(Type);
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetMacro(i)->DBName() == Name && (Type != mtUnknown || list->GetMacro(i)->TypeText() == TypeText))
            return list->GetMacro(i);
    return nullptr;
}

// Takes the form GetValue makes. "s:datelong" finds dateLong, as the name is compared without
// regard to case; "s:" is too short and "x:dateLong" has no known letter, so both give null
// without the store being read.
TQTMacro *TQTMacroStore::FindByText(const QString &Text)
{
    if (Text.size() <= 2 || Text.at(1) != QLatin1Char(':'))
        return nullptr;
    const TQTMacroType type = QTMacroTypeOfLetter(Text.at(0));
    if (type == mtUnknown)
        return nullptr;
    const QString name = Text.mid(2);
    TQTMacroList *list = GetByType(type);
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetMacro(i)->DBName().compare(name, Qt::CaseInsensitive) == 0)
            return list->GetMacro(i);
    return nullptr;
}

TQTMacro *TQTMacroStore::AddMissing(TQTMacroType Type, const QString &Name, const QString &TypeText)
{
    // Makes sure a known type is read first. Otherwise Ensure would create the list with this one
    // macro in it, and later lookups would take the store as loaded.
    GetByType(Type);
    auto *macro = Type == mtSys ? new TQTSysMacro(Name) : new TQTMacro(Name, Type, TypeText);
    Ensure(Type).Add(macro);
    return macro;
}

// ---- The body form -----------------------------------------------------------------------------------

QList<TQTBodyPart> SplitQuicktextBody(const QString &Body, const TQTMacroList &Macros)
{
    // With one macro, the body "Hi ^, 2\^3" gives three parts: the text "Hi ", the macro, and the
    // text ", 2^3". A part holds either text or a macro, never both.
    QList<TQTBodyPart> parts;
    QString text;
    int next = 0;
    for (int i = 0; i < Body.size(); ++i) {
        const QChar c = Body.at(i);
        // A backslash makes the next character plain text, whichever it is, so "\\" stands for one
        // backslash. A single backslash at the very end has nothing to protect and is dropped.
        if (c == QLatin1Char('\\')) {
            if (++i < Body.size())
                text += Body.at(i);
        } else if (c == QLatin1Char('^') && next < Macros.Count()) {
            // The text gathered so far is closed before the macro to keep the order; two carets
            // side by side give no empty text part between them.
            if (!text.isEmpty())
                parts.append({text, nullptr});
            text.clear();
            parts.append({QString(), Macros.GetMacro(next++)});
        } else {
            // A caret also ends here once the macros are used up, and stays in the text as an
            // ordinary character.
            text += c;
        }
    }
    if (!text.isEmpty())
        parts.append({text, nullptr});
    return parts;
}

// The counterpart of SplitQuicktextBody for plain text: "a^b\c" becomes "a\^b\\c", which splits
// back into the single text "a^b\c" without using up a macro.
QString EscapeQuicktextText(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c == QLatin1Char('^') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Names of blanks only count as missing, and a single present part is returned without a joining
// space. With both missing, the agent's Name stands in.
QString TQTUser::FullName() const
{
    const QString first = FirstName.trimmed();
    const QString last = LastName.trimmed();
    if (first.isEmpty() && last.isEmpty())
        return Name;
    if (first.isEmpty())
        return last;
    if (last.isEmpty())
        return first;
    return first + QLatin1Char(' ') + last;
}

// ---- TQuicktext --------------------------------------------------------------------------------------

TQuicktext::TQuicktext()
{
    Init();
}

TQuicktext::TQuicktext(const QString &Name, const QString &Acronym, const QString &Body, TRQObject *OrgArea,
                       TQTManager *Manager, bool AsNew)
    : TRQObject(Body, Name, OrgArea, Acronym, AsNew)
{
    // The owner has to be set before Init, which asks the manager for the user to enter as last
    // changing agent.
    SetOwner(Manager);
    Init();
}

void TQuicktext::Init()
{
    // Starts with the current time and user as the last change; for quick texts from the server,
    // SetLastChange replaces both afterwards.
    FChangedTime = Now();
    if (TQTManager *m = Manager()) {
        FAgentName = m->User().Name;
        FAgentFullName = m->User().FullName();
    }
}

TQuicktext::~TQuicktext()
{
    LeaveSubAreas();
}

// A sub area just added stands only in the edited list, and one just taken away only in the saved
// list. Both are walked so that no sub area keeps a pointer to a quick text that is being deleted.
void TQuicktext::LeaveSubAreas()
{
    for (TSubArea *s : std::as_const(FSubAreas))
        s->Objects(otQuicktext).Remove(this);
    for (TSubArea *s : std::as_const(FSavedSubAreas))
        s->Objects(otQuicktext).Remove(this);
}

TQTManager *TQuicktext::Manager() const
{
    return dynamic_cast<TQTManager *>(Owner());
}

void TQuicktext::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    const auto *q = dynamic_cast<const TQuicktext *>(&Template);
    if (!q)
        return;
    // A copy is a new quick text of the same manager with the source's body and macros.
    SetDBName(QString());
    SetOwner(q->Owner());
    // Only the pointers are copied, so source and copy share the same macro objects. The sub areas
    // are not taken over.
    FMacros.Clear();
    for (TRQObject *m : q->FMacros)
        FMacros.Add(m);
    Init();
    // The change marks left by the steps above are cleared first, then the copy is marked as new;
    // the other way round, SetSaved would come last.
    SetSaved();
    SetNew();
}

void TQuicktext::SetBodyAndMacros(const QString &Body, const QList<TQTMacro *> &Macros)
{
    // Macros are compared by pointer and position, so the same macros in another order count as a
    // change, while an identical call marks nothing and leaves the last change alone.
    bool same = Body == Value() && Macros.size() == FMacros.Count();
    for (int i = 0; same && i < Macros.size(); ++i)
        same = Macros.at(i) == FMacros.GetMacro(i);
    if (same)
        return;
    FMacros.Clear();
    for (TQTMacro *m : Macros)
        FMacros.Add(m);
    TRQObject::SetValue(Body);
    // Called explicitly because exchanging macros can leave the body text as it was, and the quick
    // text must still count as changed.
    SetChanged();
}

void TQuicktext::SetLastChange(const QString &AgentName, const QString &FullName, TDateTime Time)
{
    FAgentName = AgentName;
    FAgentFullName = FullName;
    FChangedTime = Time;
}

// Besides marking the object, each change enters the current time, and the current user if another
// agent was the last one. Loading therefore sets the server's values through SetLastChange, which
// marks nothing.
void TQuicktext::SetChanged()
{
    TRQObject::SetChanged();
    FChangedTime = Now();
    if (TQTManager *m = Manager(); m && FAgentName != m->User().Name) {
        FAgentName = m->User().Name;
        FAgentFullName = m->User().FullName();
    }
}

QList<TSubArea *> &TQuicktext::SavedSubAreas()
{
    if (!FSavedMade) {
        // Set before loading, so a call arriving during the load returns the list as it stands
        // instead of starting another. New quick texts and those outside the manager's list cause
        // no request.
        FSavedMade = true;
        if (!IsNew())
            if (TQTManager *m = Manager(); m && m->Quicktexts() && m->Quicktexts()->Contains(this))
                m->Quicktexts()->LoadSubAreas();
    }
    return FSavedSubAreas;
}

// The first call copies the saved list; from then on the edited list goes its own way. As long as
// no copy was made, SubAreasChanged and SaveSubAreas take it that nothing was edited.
const QList<TSubArea *> &TQuicktext::SubAreas()
{
    if (!FEditedMade) {
        FEditedMade = true;
        FSubAreas = SavedSubAreas();
    }
    return FSubAreas;
}

void TQuicktext::AddSavedSubArea(TSubArea *SubArea)
{
    // A connection reported by the server counts as the list having been read, so SavedSubAreas
    // makes no request of its own afterwards.
    FSavedMade = true;
    if (!SubArea || FSavedSubAreas.contains(SubArea))
        return;
    FSavedSubAreas.append(SubArea);
    SubArea->Objects(otQuicktext).Add(this);
}

// Compares as sets: saved A, B against edited B, A is no change, against A, C it is. Equal size
// and a one-way search are enough because neither list holds duplicates.
bool TQuicktext::SubAreasChanged() const
{
    if (!FEditedMade)
        return false;
    if (FSubAreas.size() != FSavedSubAreas.size())
        return true;
    return std::any_of(FSubAreas.begin(), FSubAreas.end(),
                       [this](TSubArea *s) { return !FSavedSubAreas.contains(s); });
}

void TQuicktext::SetSubAreas(const QList<TSubArea *> &List)
{
    // A copy, since FSubAreas is replaced below while the old entries are still needed to find
    // which sub areas lose or gain this quick text. Null entries and duplicates in the new list
    // are dropped, and a mere change of order does nothing.
    const QList<TSubArea *> old = SubAreas();
    QList<TSubArea *> wanted;
    for (TSubArea *s : List)
        if (s && !wanted.contains(s))
            wanted.append(s);
    const bool same = wanted.size() == old.size() &&
                      std::all_of(wanted.begin(), wanted.end(), [&old](TSubArea *s) { return old.contains(s); });
    if (same)
        return;
    FSubAreas = wanted;
    SetChildChanged();
    for (TSubArea *s : old)
        if (!wanted.contains(s))
            s->Objects(otQuicktext).Remove(this);
    for (TSubArea *s : wanted)
        if (!old.contains(s))
            s->Objects(otQuicktext).Add(this);
    // Write access depends on the sub areas, so the remembered answer is dropped and IsReadOnly
    // works it out again.
    FReadOnly = -1;
}

// With saved A, B and edited B, C, this connects C and disconnects A in one transaction. The lists
// in memory are adjusted only after the commit.
void TQuicktext::SaveSubAreas()
{
    if (!FEditedMade)
        return;
    const QList<TSubArea *> saved = SavedSubAreas();
    QList<TSubArea *> gone;
    bool anyDone = false;
    ModelSession().BeginTransaction();
    try {
        for (TSubArea *s : std::as_const(FSubAreas)) {
            if (saved.contains(s))
                continue;
            try {
                TSubArea::ConnectObject(s, this, otQuicktext, nullptr);
                anyDone = true;
            } catch (const ERQDatabaseException &e) {
                // Code 2 means the sub area is gone and is remembered for the clean-up after the
                // commit; code 5 is passed over. Any other code leaves the loop and rolls back the
                // whole transaction.
                if (e.ErrorCode() == 2)
                    gone.append(s);
                else if (e.ErrorCode() != 5)
                    throw;
            }
        }
        for (TSubArea *s : saved) {
            if (FSubAreas.contains(s))
                continue;
            try {
                TSubArea::DisconnectObject(s, this, otQuicktext, nullptr);
                anyDone = true;
            } catch (const ERQDatabaseException &e) {
                if (e.ErrorCode() == 2)
                    gone.append(s);
                else if (e.ErrorCode() != 5)
                    throw;
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        // FSavedSubAreas is still untouched here, so the same difference is sent again at the next
        // attempt.
        ModelSession().RollbackTransaction();
        throw;
    }
    // No log entry is written if every connection attempted was passed over with code 2 or 5.
    if (anyDone)
        ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), QStringLiteral("Sub area list"),
                                   QStringLiteral("modify"), GetCategory(), GetLogClassName());
    // A sub area the server no longer has leaves the edited list (it is not freed: the area owns it).
    for (TSubArea *s : gone) {
        FSubAreas.removeAll(s);
        s->Objects(otQuicktext).Remove(this);
    }
    FSavedSubAreas = FSubAreas;
}

// The answer is kept in FReadOnly: -1 not known, 0 writable, 1 read-only. An area that is not
// found gives read-only. A quick text without sub areas needs access to the whole area; otherwise
// one sub area that the user is a member of is enough, so with A and B, membership of B alone
// makes it writable.
bool TQuicktext::IsReadOnly()
{
    if (FReadOnly >= 0)
        return FReadOnly == 1;
    const TOrgArea *area = ModelSession().FindArea(OrgName());
    bool readOnly = true;
    if (area) {
        const QList<TSubArea *> &subs = SubAreas();
        if (subs.isEmpty()) {
            readOnly = !area->AllSubAreas();
        } else if (area->AllSubAreas()) {
            // Access to the whole area reaches every sub area of it.
            readOnly = false;
        } else {
            readOnly = std::none_of(subs.begin(), subs.end(), [area](TSubArea *s) {
                const TSubArea *mine = area->FindSubArea(s->DBName());
                return mine && !mine->IsDeleted() && !mine->NotMember();
            });
        }
    }
    FReadOnly = readOnly ? 1 : 0;
    return readOnly;
}

int TQuicktext::SingleCall(const QString &Proc, const QString &Function, const QVariantList &Params,
                           const QList<TDBParamDef> &Out, QString *OutName)
{
    // Params alternates names and values; the pairs are joined as name=value only for the error
    // text.
    QStringList shown;
    for (int i = 0; i + 1 < Params.size(); i += 2)
        shown << Params.at(i).toString() + QLatin1Char('=') + Params.at(i + 1).toString();
    TJSONHandle reply;
    int code = 0;
    try {
        code = ModelSession().CallSPOut(Proc, Params, Out, reply);
    } catch (const ERQDatabaseException &) {
        // Passed on as it is, so that its error code is kept; other standard exceptions are
        // wrapped with the call's details. A result code other than 0 also throws, so callers that
        // get control back can count on success.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), Function, Proc, shown.join(QStringLiteral(", ")),
                                                        this);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), Function, Proc, shown.join(QStringLiteral(", ")),
                                                 this);
    if (OutName) {
        const QVariant v = reply.OutParams.value(QtName);
        *OutName = v.isNull() ? QString() : v.toString();
    }
    return code;
}

void TQuicktext::AddToDB()
{
    QString name;
    SingleCall(QStringLiteral("QuicktextAdd"), QStringLiteral("AddToDB"),
               {QtArea, OrgName(), QtAcronym, GuiName(), QtBody, Body(), QtMacroList, FMacros.GetMacroListText()},
               {{QtName, QStringLiteral("string")}}, &name);
    if (name.isEmpty())
        return;
    // Stored from here on: a failure of the sub areas leaves only those pending.
    SetDBName(name);
    ModelSession().LogObjectChange(this, QString());
    // Asked before SetSaved clears the marks. If sub areas are pending, the child mark is set
    // again, so an exception from SaveSubAreas leaves a stored quick text with just its sub areas
    // still to save.
    const bool subsPending = SubAreasChanged();
    SetSaved();
    if (subsPending) {
        SetChildChanged();
        SaveSubAreas();
    }
    SetSaved();
}

void TQuicktext::ChangeInDB()
{
    // A change of the sub areas alone skips the text call; SaveSubAreas below then does the whole
    // work.
    if (IsSelfChanged()) {
        SingleCall(QStringLiteral("QuicktextChange"), QStringLiteral("ChangeInDB"),
                   {QtName, DBName(), QtAcronym, GuiName(), QtBody, Body(), QtMacroList, FMacros.GetMacroListText()},
                   {}, nullptr);
        ModelSession().AddAdminLog(this, OrgName(), true, GetLogName(), GetLogGuiDescription(),
                                   QStringLiteral("modify"), GetCategory(), GetLogClassName());
        // The text itself is stored: a failure of the sub areas leaves only those pending.
        const bool subs = IsChildChanged();
        SetSaved();
        if (subs)
            SetChildChanged();
    }
    SaveSubAreas();
    SetSaved();
}

void TQuicktext::DelInDB()
{
    // SingleCall throws on failure, so the log entry and the removal mark follow only a successful
    // delete.
    SingleCall(QStringLiteral("QuicktextDel"), QStringLiteral("DelInDB"), {QtName, DBName()}, {}, nullptr);
    ModelSession().AddAdminLog(this, OrgName(), true, GetLogName(), GetLogGuiDescription(), QStringLiteral("delete"),
                               GetCategory(), GetLogClassName());
    MarkRemoved();
}

// ---- TQuicktextList ----------------------------------------------------------------------------------

TQuicktextList::TQuicktextList(TQTManager *Manager) : FManager(Manager)
{
    // The list frees its quick texts itself in FreeObjects, which takes each one out before
    // deleting it, so no entry ever points to a deleted object.
    SetOwnsObjects(false);
}

TQuicktextList::~TQuicktextList()
{
    FreeObjects();
}

void TQuicktextList::FreeObjects()
{
    while (Count() > 0) {
        TRQObject *q = ExtractByIndex(Count() - 1);
        delete q;
    }
}

TQuicktext *TQuicktextList::FindName(const QString &Name) const
{
    for (TRQObject *o : *this)
        if (o->DBName() == Name)
            return static_cast<TQuicktext *>(o);
    return nullptr;
}

// With a batch passed in, the calls are only queued and the caller has to execute it; without one,
// an own batch is made and run here. The macro call is queued after the texts because MacrosRead
// assigns its rows to quick texts already in the list.
void TQuicktextList::LoadFromDB(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    TOrgArea *area = FManager->Area();
    Batch->AddCall(QStringLiteral("QuickTextGet"),
                   {QtArea, TRQObject::SafeDBName(area), QtSubArea, QString(), QtFilter, QtFilterByOrg}, QString(), 0,
                   [this](IBatchCall &Call) { QuicktextsRead(Call); }, area);
    LoadMacros(Batch);
    if (own)
        own->Execute(bmBundle, true);
}

void TQuicktextList::QuicktextsRead(IBatchCall &Call)
{
    // Emptied before the result is checked, so a failed read leaves an empty list, not the former
    // texts. Pointers to the old quick texts are invalid from here on.
    FreeObjects();
    auto *area = dynamic_cast<TOrgArea *>(Call.OwnerObject());
    if (!Call.Succeeded() || !area)
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!rows.MapColumns({QtBody, QtName, QtAcronym, QStringLiteral("last_changing_agent_name"),
                          QStringLiteral("last_changing_agent_full_name"), QStringLiteral("last_changed_time")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *q = new TQuicktext(rows.Str(r, c.at(1)), rows.Str(r, c.at(2)), rows.Str(r, c.at(0)), area, FManager,
                                 false);
        TDateTime time = DateTimeNotSet;
        TryDBStrToDateTime(rows.Str(r, c.at(5)), time);
        // Replaces the current user and time that the constructor entered; SetSaved then clears
        // the marks so that a loaded text does not count as pending.
        q->SetLastChange(rows.Str(r, c.at(3)), rows.Str(r, c.at(4)), time);
        q->SetSaved();
        Add(q);
    }
    LoadSubAreas();
    // Fixes the edited list of each quick text to what was just read, so later edits are compared
    // with this state.
    for (TRQObject *o : *this)
        static_cast<TQuicktext *>(o)->SubAreas();
}

void TQuicktextList::LoadSubAreas()
{
    TOrgArea *area = FManager->Area();
    if (!area || FLoadingSubAreas)
        return;
    // Keeps a nested call from starting a second load. It is reset on an exception as well, or
    // later calls would return without loading anything.
    FLoadingSubAreas = true;
    try {
        area->LoadSubAreaObjects(this, otQuicktext, [](TRQObject *Object, TSubArea *SubArea) {
            static_cast<TQuicktext *>(Object)->AddSavedSubArea(SubArea);
        });
    } catch (...) {
        FLoadingSubAreas = false;
        throw;
    }
    FLoadingSubAreas = false;
    // Every quick text's connections are known now, those without any too.
    for (TRQObject *o : *this)
        static_cast<TQuicktext *>(o)->MarkSavedSubAreasRead();
}

void TQuicktextList::LoadMacros(IBatchCallList *Batch)
{
    TOrgArea *area = FManager->Area();
    Batch->AddCall(QStringLiteral("QuickTextGetMacro"),
                   {QtArea, TRQObject::SafeDBName(area), QtSubArea, QString(), QtFilter, QtFilterByOrg}, QString(), 0,
                   [this](IBatchCall &Call) { MacrosRead(Call); }, area);
}

void TQuicktextList::MacrosRead(IBatchCall &Call)
{
    // Cleared even if the call failed, so rows are never appended to macros from an earlier read.
    for (TRQObject *o : *this)
        static_cast<TQuicktext *>(o)->Macros().Clear();
    if (!Call.Succeeded() || !dynamic_cast<TOrgArea *>(Call.OwnerObject()))
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!rows.MapColumns({QtMacroType, QtMacroName, QtName}, c))
        return;
    TQTMacroStore &store = FManager->Store();
    QHash<QString, TQuicktext *> byName;
    for (TRQObject *o : *this)
        byName.insert(o->DBName(), static_cast<TQuicktext *>(o));
    QString previous;
    TQuicktext *q = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString name = rows.Str(r, c.at(2));
        // The quick text is looked up only when the name differs from the row before, so an
        // unknown one is logged once per run of rows. The test for row 0 is needed because
        // previous starts empty and an empty first name would otherwise pass as already handled.
        if (r == 0 || name != previous) {
            q = byName.value(name);
            previous = name;
            if (!q)
                LogError(ClassName(), QStringLiteral("LoadMacros"),
                         QStringLiteral("Macro of an unknown quick text skipped"), {name});
        }
        if (!q)
            continue;
        const QString typeText = rows.Str(r, c.at(0));
        const TQTMacroType type = QTMacroTypeOfServerText(typeText);
        const QString macroName = rows.Str(r, c.at(1));
        TQTMacro *macro = store.Find(type, macroName, typeText);
        // A macro the store lacks is kept, so the body keeps one macro per caret and is stored back as it
        // came.
        if (!macro)
            macro = store.AddMissing(type, macroName, typeText);
        // Added in row order, which makes the first row of a quick text the macro of its first
        // caret, the second row that of its second, and so on.
        q->Macros().Add(macro);
    }
}

// ---- TQTManager --------------------------------------------------------------------------------------

TQTManager::TQTManager(TOrgArea *Area) : TRQObject(QString(), QString(), Area)
{
    FUser.Name = ModelSession().ActiveUser();
}

TQTManager::~TQTManager()
{
    // Frees the quick texts while the manager's other members still exist, instead of leaving it
    // to the order in which members are destroyed.
    FList.reset();
}

TOrgArea *TQTManager::Area() const
{
    return dynamic_cast<TOrgArea *>(OrgArea());
}

void TQTManager::SetOrgArea(TRQObject *Value)
{
    if (Value == OrgArea())
        return;
    TRQObject::SetOrgArea(Value);
    // The quick texts belong to the former area and are freed, unsaved changes included; the next
    // GetQuicktexts reads those of the new area.
    FList.reset();
}

TQuicktextList *TQTManager::GetQuicktexts()
{
    if (!FList) {
        // Stored before loading, so a GetQuicktexts call made during the load gets this list
        // instead of starting a second one.
        FList = std::make_unique<TQuicktextList>(this);
        FList->LoadFromDB();
    }
    return FList.get();
}

void TQTManager::FreeQuicktext(TQuicktext *Quicktext)
{
    // Taken out of the list before deletion, so the list is not left with a dangling pointer.
    if (FList)
        FList->Remove(Quicktext);
    delete Quicktext;
}

bool TQTManager::HasPendingChanges() const
{
    // A list not loaded yet cannot hold edits, so the question is answered without a request to
    // the server.
    if (!FList)
        return false;
    for (TRQObject *o : *FList)
        if (!o->IsSaved())
            return true;
    return false;
}
