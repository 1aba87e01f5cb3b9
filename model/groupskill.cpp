/*
 * Translates skill combinations between their text and a flat list of strings, and writes groups
 * and skills with their relations to the application server. Simple add, change and delete calls
 * go through TGroupSkill::Write. Members and sub-areas are saved separately: each save walks the
 * relation entries inside one transaction, turns certain server error codes into message lines,
 * rolls back on other exceptions, and after the commit logs, settles the entries and lets
 * SettleSelf decide whether the object counts as saved. Deleting a group or skill also takes it
 * out of the sub-area lists that point to it.
 */
#include "groupskill.h"

#include "agent.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "callrows.h"
#include "modelsession.h"
#include "services.h"

#include <QSet>

namespace {

const QString CombModule = QStringLiteral("TGroupSkillList");
const QString TranslateError = QStringLiteral("Could not interpret/translate the skills combination string.");
// These characters delimit the combination text, which has no way to escape them. SkillCombToText
// and ValidGuiName both refuse them, so the two checks stay in step through this one constant.
const QString ForbiddenNameChars = QStringLiteral(",{}");

bool HoldsForbidden(const QString &Name)
{
    for (const QChar c : Name) {
        if (ForbiddenNameChars.contains(c))
            return true;
    }
    return false;
}

// One term from its "{" at s (0-based): the name up to the next ",", the priority up to the next "}".
bool ParseTerm(const QString &Text, qsizetype s, QStringList &List, QString &Error)
{
    // In "{AND,{Support,0},{Sales,5}}" the first term has s = 5: the comma is at 13, so the name
    // is the 7 characters from 6, and the "}" at 15 leaves "0" as the priority. Without a comma
    // the rest of the text becomes the name and the empty priority fails below.
    qsizetype comma = Text.indexOf(u',', s + 1);
    const QString name = comma < 0 ? Text.mid(s + 1) : Text.mid(s + 1, comma - s - 1);
    QString priority;
    if (comma >= 0) {
        const qsizetype close = Text.indexOf(u'}', comma + 1);
        priority = close < 0 ? Text.mid(comma + 1) : Text.mid(comma + 1, close - comma - 1);
    }
    List << name;
    // The priority must be exactly one digit, so "10" is refused. The name is already in List by
    // then; ParseSkillComb clears the list when a term fails.
    if (priority.size() == 1 && priority.at(0) >= u'0' && priority.at(0) <= u'9') {
        List << priority;
        return true;
    }
    Error += QStringLiteral("PARSE ERROR - Wrong priority value!\r\nType name :\"%1\" Priority value:\"%2\"")
                 .arg(name, priority);
    return false;
}

QString MessageOf(const ERQException &E)
{
    return E.Message();
}

} // namespace

// ---- The combination text ---------------------------------------------------------------------------

bool ParseSkillComb(const QString &Text, QStringList &List)
{
    QString error;
    List.clear();
    if (Text == QLatin1String("{}"))
        return true;
    // Starts at 1 for the opening brace, which the loop skips. A text that does not begin with
    // "{", the empty one included, keeps the 1 and is reported as a brace error.
    int balance = 1;
    if (Text.startsWith(u'{')) {
        for (qsizetype i = 1; i < Text.size(); ++i) {
            if (Text.at(i) == u'{')
                ++balance;
            else if (Text.at(i) == u'}')
                --balance;
        }
    }
    bool ok = balance == 0;
    if (!ok)
        error += QStringLiteral("PARSE ERROR - Wrong number of { or }");
    if (ok && Text.size() >= 3) {
        // The operator: from the second character up to the next comma.
        const qsizetype comma = Text.indexOf(u',', 1);
        // With the comma at 4, "{AND,{Support,0}}" gives the 3 characters "AND", and the terms
        // start at 5. "{AND}" has no comma, so its operator reads as "AND}" and is refused.
        const QString op = comma < 0 ? Text.mid(1) : Text.mid(1, comma - 1);
        qsizetype pos = comma < 0 ? Text.size() : comma + 1;
        if (op != QLatin1String("AND") && op != QLatin1String("OR")) {
            error += QStringLiteral("PARSE ERROR - Unknown type of logic operator:") + op;
            ok = false;
        } else {
            List << op;
            qsizetype start = pos;
            // A term ends where "},{" is found, so the comma between name and priority does not
            // split it. In "{AND,{Support,0},{Sales,5}}" the match is at p = 16: the term from 5
            // is parsed and the next one starts at 17.
            for (qsizetype p = pos; ok && p + 1 < Text.size(); ++p) {
                if (p >= 1 && Text.at(p - 1) == u'}' && Text.at(p) == u',' && Text.at(p + 1) == u'{') {
                    ok = ParseTerm(Text, start, List, error);
                    start = p + 1;
                }
            }
            // No "},{" follows the last term, so it is parsed after the loop, as is a single one.
            // The example ends as AND, Support, 0, Sales, 5.
            if (ok)
                ok = ParseTerm(Text, start, List, error);
        }
    }
    // All parse errors meet here. The list is emptied first so that no caller sees half a
    // combination; failure is reported by the exception and not by a false result.
    if (!ok) {
        List.clear();
        throw ERQException(CombModule, QStringLiteral("ParseSkillComb"), error);
    }
    return true;
}

QString SkillCombToText(const QStringList &List)
{
    if (List.isEmpty())
        return QStringLiteral("{}");
    // The list must have the layout ParseSkillComb produces: operator, then name and priority in
    // turn. Operator and priorities are written unchecked.
    QString text = QLatin1Char('{') + List.at(0);
    // Steps from name to name: five strings give i = 1 and 3. A last name without a priority is
    // left out.
    for (qsizetype i = 1; i + 1 < List.size(); i += 2) {
        if (HoldsForbidden(List.at(i)))
            throw ERQException(CombModule, QStringLiteral("SkillCombToText"),
                               TranslateError + QStringLiteral(" (") + List.at(i) + QLatin1Char(')'));
        text += QStringLiteral(",{") + List.at(i) + QLatin1Char(',') + List.at(i + 1) + QLatin1Char('}');
    }
    return text + QLatin1Char('}');
}

// ---- TGroupSkill ------------------------------------------------------------------------------------

TGroupSkill::TGroupSkill(TRQObjectType Type, const QString &KeyName, TOrgArea *OrgArea,
                         const QString &GuiName, bool AsNew)
    : TRQObject(QString(), KeyName, OrgArea, GuiName, AsNew), FType(Type), FMembers(this), FSubAreas(this)
{
    if (!AsNew)
        SetSaved();
}

TGroupSkill::~TGroupSkill()
{
    // No sub-area list may keep a freed group or skill.
    const TRQObjectType type = FType;
    // Covers the sub-areas this object has entries for, including those marked for disconnection.
    for (const TRelationEntry &e : FSubAreas.Entries())
        static_cast<TSubArea *>(e.Object)->Objects(type).Remove(this);
    // Then all sub-area lists of the area are searched, since one may hold the object without an
    // entry here. Remove can meet a list already handled above, so it must accept an object that
    // is no longer there. The area has to be alive when its groups and skills are freed.
    if (TOrgArea *area = Area()) {
        for (TRQObjectList *list : {&area->SubAreas(), &area->ExtraSubAreas()}) {
            for (TRQObject *o : *list)
                static_cast<TSubArea *>(o)->Objects(type).Remove(this);
        }
        area->AllSubArea()->Objects(type).Remove(this);
        area->NoSubArea()->Objects(type).Remove(this);
    }
}

TOrgArea *TGroupSkill::Area() const
{
    // Null when there is no area or the owner is of another class; callers must test the result,
    // as the destructor does.
    return dynamic_cast<TOrgArea *>(OrgArea());
}

QString TGroupSkill::GetLogClassName() const
{
    return QStringLiteral("groupSkill");
}

void TGroupSkill::RemoveFromSubAreas()
{
    for (const TRelationEntry &e : FSubAreas.Entries())
        static_cast<TSubArea *>(e.Object)->Objects(ObjectType()).Remove(this);
}

bool TGroupSkill::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TGroupSkill::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TGroupSkill::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // The general name rules come first, so their message wins when a name breaks both. The scan
    // below stops at the first forbidden character and marks that one alone.
    if (!TRQObject::ValidGuiName(Name, Err))
        return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        if (ForbiddenNameChars.contains(Name.at(i))) {
            Err.Msg = QStringLiteral("The name must not hold \",\", \"{\" or \"}\".");
            Err.Index = int(i);
            Err.Count = 1;
            return false;
        }
    }
    return true;
}

void TGroupSkill::Write(const QString &Method, const QVariantList &Args, const QString &Operation,
                        const QString &ParamText)
{
    // The call takes a list it may modify, so it gets a copy; whatever it changes there is
    // dropped.
    QVariantList args = Args;
    int code = 0;
    try {
        code = ModelSession().AppServerCall(Method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), Operation, Method, ParamText, this);
    }
    // Raised outside the try block, so the handlers above do not see it. The change is logged only
    // when the code is 0.
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), Operation, Method, ParamText, this);
    ModelSession().LogObjectChange(this, QString());
}

void TGroupSkill::SettleSelf()
{
    // A new, deleted or renamed object still needs its own write, and marking it saved here would
    // lose that. Both relation lists must be settled too, so saving the members while sub-area
    // changes are pending leaves the object unsaved.
    if (!IsNew() && !IsDeleted() && !IsSelfChanged() && FMembers.IsSaved() && FSubAreas.IsSaved())
        SetSaved();
}

QString TGroupSkill::SaveSubAreas()
{
    if (FSubAreas.IsSaved())
        return QString();
    QStringList messages;
    ModelSession().BeginTransaction();
    try {
        // The loop runs over its own copy, so changes to the relation list during the calls cannot
        // disturb it.
        const QList<TRelationEntry> entries = FSubAreas.Entries();
        for (const TRelationEntry &e : entries) {
            // Leaves just the new and the deleted entries: a connection is either made or undone,
            // and has no level to update.
            if (e.IsSaved() || e.IsChanged())
                continue;
            auto *sub = static_cast<TSubArea *>(e.Object);
            const bool connect = e.IsNew();
            try {
                if (connect)
                    TSubArea::ConnectObject(sub, this, ObjectType(), nullptr);
                else
                    TSubArea::DisconnectObject(sub, this, ObjectType(), nullptr);
            } catch (const ERQDatabaseException &ex) {
                // The three-argument form of arg fills the places in one pass, so a "%1" inside a
                // name is not replaced again.
                messages << SubAreaConnectText(connect).arg(DisplayText(), sub->GuiName(), MessageOf(ex));
                // Code 5 becomes a message line and the loop goes on. Any other code reaches the
                // outer handler, which rolls back the whole save; the lines collected so far are
                // then lost with the exception.
                if (ex.ErrorCode() != 5)
                    throw;
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), QStringLiteral("Sub area list"), GetLogClassName());
    // Runs after the commit, so a rolled back save does not get this far.
    FSubAreas.SettleAll();
    SettleSelf();
    return messages.join(QStringLiteral("\r\n"));
}

// ---- TGroup -------------------------------------------------------------------------------------------

void TGroup::AddToDB()
{
    // The user is needed for the error text alone; the argument list does not hold it.
    const QString user = ModelSession().ActiveUser();
    Write(QStringLiteral("AGroupAdd"), {OrgName(), DBName(), GuiName()}, QStringLiteral("AddToDB"),
          QStringList{user, OrgName(), DBName(), GuiName()}.join(u','));
}

void TGroup::ChangeInDB()
{
    const QString user = ModelSession().ActiveUser();
    Write(QStringLiteral("AGroupChange"), {DBName(), GuiName()}, QStringLiteral("ChangeInDB"),
          QStringList{user, DBName(), GuiName()}.join(u','));
}

void TGroup::DelInDB()
{
    const QString user = ModelSession().ActiveUser();
    Write(QStringLiteral("AGroupDel"), {DBName()}, QStringLiteral("DelInDB"),
          QStringList{user, DBName()}.join(u','));
    // Reached only when the server accepted the deletion, because Write throws otherwise; after a
    // failed delete the sub-area lists still hold the group.
    RemoveFromSubAreas();
}

QString TGroup::SubAreaConnectText(bool Connect) const
{
    return Connect ? QStringLiteral("Group %1 could not be connected to subarea %2 because: %3")
                   : QStringLiteral("Group %1 could not be disconnected from subarea %2 because: %3");
}

QString TGroup::SaveMembers()
{
    if (Members().IsSaved())
        return QString();
    QStringList messages;
    // Agents whose connection failed with code 5. Their entries must survive the settling below as
    // new, so that a later save tries them again.
    QSet<const TRQObject *> keepNew;
    ModelSession().BeginTransaction();
    try {
        const QList<TRelationEntry> entries = Members().Entries();
        // The entries are a copy, so Drop and SetSaved inside the loop neither shift the index nor
        // invalidate e.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const TRelationEntry &e = entries.at(i);
            auto *agent = static_cast<TAgentBase *>(e.Object);
            if (e.IsNew()) {
                try {
                    agent->ConnectGroup(this);
                } catch (const ERQDatabaseException &ex) {
                    messages << QStringLiteral("User %1 could not be added to group %2 because: %3")
                                    .arg(agent->DisplayText(), DisplayText(), MessageOf(ex));
                    // Code 2 forgets the new member, code 5 keeps it for another attempt, and
                    // other codes undo the transaction.
                    if (ex.ErrorCode() == 2)
                        Members().Drop(agent);
                    else if (ex.ErrorCode() == 5)
                        keepNew.insert(agent); // the server does not have it: it stays to be connected
                    else
                        throw;
                }
            } else if (e.IsDeleted()) {
                try {
                    agent->DisconnectGroup(this);
                } catch (const ERQDatabaseException &ex) {
                    messages << QStringLiteral("User %1 could not be deleted from group %2 because: %3")
                                    .arg(agent->DisplayText(), DisplayText(), MessageOf(ex));
                    // Code 2 cancels the removal: the agent counts as a saved member again. Code 4
                    // is only reported; the entry stays marked deleted and leaves the list after
                    // the commit.
                    if (ex.ErrorCode() == 2)
                        Members().SetSaved(agent);
                    else if (ex.ErrorCode() != 4)
                        throw;
                }
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), QStringLiteral("Agents"), GetLogClassName());
    // Read afresh because the loop above may have changed states. Say A was new and failed with
    // code 5, B was disconnected, and disconnecting C failed with code 2: A stays new, B is
    // dropped, and C, already set to saved, remains.
    const QList<TRelationEntry> settled = Members().Entries();
    for (const TRelationEntry &e : settled) {
        if (e.IsDeleted())
            Members().Drop(e.Object);
        else if (!keepNew.contains(e.Object))
            Members().SetSaved(e.Object);
    }
    SettleSelf();
    return messages.join(QStringLiteral("\r\n"));
}

// ---- TSkill -------------------------------------------------------------------------------------------

QString TSkill::DBItemString() const
{
    // The "~" is written even without a level: key sales gives "sales~3" with level 3 and "sales~"
    // with none.
    return DBName() + QLatin1Char('~') + Value();
}

QString TSkill::GetDisplayText() const
{
    const QString level = Value();
    return level.isEmpty() ? GuiName() : QStringLiteral("%1 (%2)").arg(GuiName(), level);
}

void TSkill::AddToDB()
{
    // The server gets the values by position, in the order of the braces; the names in ArgsToText
    // serve the error text, so both lists must be kept in step by hand.
    Write(QStringLiteral("ASkillAdd"), {OrgName(), DBName(), GuiName()}, QStringLiteral("AddToDB"),
          ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                      QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("skill_short_name"), DBName(),
                      QStringLiteral("gui_description"), GuiName()}));
}

void TSkill::ChangeInDB()
{
    Write(QStringLiteral("ASkillChange"), {DBName(), GuiName()}, QStringLiteral("ChangeInDB"),
          ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                      QStringLiteral("skill_name"), DBName(), QStringLiteral("gui_description"), GuiName()}));
}

void TSkill::DelInDB()
{
    Write(QStringLiteral("ASkillDel"), {DBName()}, QStringLiteral("DelInDB"),
          ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                      QStringLiteral("skill_name"), DBName()}));
    // As for a group, the sub-area lists are touched only after the server has accepted the
    // deletion.
    RemoveFromSubAreas();
}

QString TSkill::SubAreaConnectText(bool Connect) const
{
    return Connect ? QStringLiteral("Skill %1 could not be connected to subarea %2 because: %3")
                   : QStringLiteral("Skill %1 could not be disconnected from subarea %2 because: %3");
}

QString TSkill::SaveMembers()
{
    if (Members().IsSaved())
        return QString();
    QStringList messages;
    ModelSession().BeginTransaction();
    try {
        const QList<TRelationEntry> entries = Members().Entries();
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const TRelationEntry &e = entries.at(i);
            auto *agent = static_cast<TAgentBase *>(e.Object);
            if (e.IsDeleted()) {
                try {
                    agent->DisconnectSkill(this);
                } catch (const ERQDatabaseException &ex) {
                    messages << QStringLiteral("User %1 could not be deleted from skill %2 because: %3")
                                    .arg(agent->DisplayText(), DisplayText(), MessageOf(ex));
                    if (ex.ErrorCode() == 2)
                        Members().SetSaved(agent);
                    else if (ex.ErrorCode() != 4)
                        throw;
                }
            } else if (e.IsNew() || e.IsChanged()) {
                // A changed level goes out through the same ConnectSkill call as a new member. A
                // value that is no integer is sent as level 1: "5" gives 5, an empty value gives
                // 1, and "0" stays 0.
                bool ok = false;
                int level = e.Value.toInt(&ok);
                if (!ok)
                    level = 1;
                try {
                    agent->ConnectSkill(this, level);
                } catch (const ERQDatabaseException &ex) {
                    messages << QStringLiteral("User %1 could not be added to skill %2 because: %3")
                                    .arg(agent->DisplayText(), DisplayText(), MessageOf(ex));
                    // Unlike in TGroup::SaveMembers, code 5 is not tolerated here: it ends the
                    // save and rolls back.
                    if (ex.ErrorCode() == 2)
                        Members().Drop(agent);
                    else
                        throw;
                }
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), QStringLiteral("Agents"), GetLogClassName());
    // No entry has to stay new, since a connect that failed with anything but code 2 has already
    // ended the save. The list can therefore be settled as a whole, without the exceptions a group
    // keeps.
    Members().SettleAll();
    SettleSelf();
    return messages.join(QStringLiteral("\r\n"));
}
