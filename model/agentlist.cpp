/*
 * Builds lists of user accounts from server rows. Create sends its calls as one bundle and hands
 * each reply to its own reader. ReadAgents has to come first: it makes the TAgent objects and
 * enters them in FByKey, through which the other readers find the agent their rows belong to. The
 * primary sub-area passes through two of them, since ReadAgents keeps its key as pending text and
 * ReadSubAreas resolves it. LoadAgentsForRouting runs the agent reader alone and settles that
 * sub-area there, while CreateFromSkillComb makes TAgentBase references that never enter FByKey.
 */
#include "agentlist.h"

#include "accessfunc.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "callrows.h"
#include "connection/vqconnection.h"
#include "domain.h"
#include "groupskill.h"
#include "modelsession.h"
#include "orgarea.h"
#include "services.h"

#include <memory>

namespace {

const QString AgentListModule = QStringLiteral("TAgentList");

// An index outside the filter names falls back to the first name, so a bad index still yields a
// filter.
QString AgentListFilterName(int Index)
{
    return AgentAreaFilterNames().value(Index, AgentAreaFilterNames().value(0));
}

// Alternating names and values, the form the calls below take. The sub-area is left empty, so the
// area and the filter make the selection.
QVariantList AgentListAreaParams(const TOrgArea *Area, const QString &Filter)
{
    return {QStringLiteral("orgarea_name"), TRQObject::SafeDBName(Area),
            QStringLiteral("subarea_name"), QString(),
            QStringLiteral("area_filter"),  Filter};
}

// Walks the rows grouped by agent, looking the agent up only when the key changes.
class TAgentRowWalker
{
public:
    // Keeps references to the list and the rows, so both must outlive the walker.
    TAgentRowWalker(const TAgentList &List, const TRowSet &Rows, const QString &KeyColumn)
        : FList(List), FRows(Rows), FKey(Rows.Column(KeyColumn))
    {
    }
    // False without rows or without the key column, whose index is then negative. The readers test
    // this before they call At().
    bool Usable() const { return FRows.HasRows() && FKey >= 0; }
    // The row's agent; null when the list lacks it. Changed: the agent differs from the last row's.
    TAgent *At(int Row, bool *Changed = nullptr)
    {
        const QString key = FRows.Str(Row, FKey);
        // Row 0 counts as a change even when its key is empty and so equals the initial FPrevious.
        // For the keys a, a, b the flag is true, false, true, with two lookups. Rows of one agent
        // that are not adjacent would report a change again.
        const bool changed = Row == 0 || key != FPrevious;
        if (changed) {
            // A null result is remembered too, so further rows of an unknown agent cost no new
            // lookup.
            FAgent = FList.FindAgent(key);
            FPrevious = key;
        }
        if (Changed)
            *Changed = changed;
        return FAgent;
    }

private:
    const TAgentList &FList;
    const TRowSet &FRows;
    int FKey;
    QString FPrevious;
    TAgent *FAgent = nullptr;
};

} // namespace

TAgentList *TAgentList::Create(TOrgArea *Area, int FilterIndex)
{
    // The smart pointer frees the list object if a call or a reader throws; release() hands it to
    // the caller at the end.
    auto list = std::make_unique<TAgentList>();
    list->SetOrgArea(Area);
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(AgentListModule, QStringLiteral("Create"));
    const QString filter = AgentListFilterName(FilterIndex);
    const QVariantList areaParams = AgentListAreaParams(Area, filter);
    // Groups, skills and aliases are fetched with this fixed filter whatever FilterIndex says.
    // Their rows may therefore name agents that AgentGet did not return, and the readers skip
    // those.
    const QVariantList accessParams = AgentListAreaParams(Area, QStringLiteral("filterByOrgAndAccess"));
    batch->AddCall(QStringLiteral("AgentGet"), areaParams, QString(), 0, nullptr, nullptr);
    batch->AddCall(QStringLiteral("AreaAccessGet"), areaParams, QString(), 0, nullptr, nullptr);
    // Position of the sub-area call, from which the later replies are counted. After the two calls
    // above it is 2, so groups are at 3, skills at 4 and aliases at 5. A call inserted further
    // down shifts these offsets.
    const int subAreaCall = batch->Count();
    if (Area)
        Area->LoadSubAreaObjects(list.get(), otAgent, nullptr, batch.get());
    else
        batch->AddCall(QString(), {}, QString(), 0, nullptr, nullptr);
    batch->AddCall(QStringLiteral("AgentGroupGet"), accessParams, QString(), 0, nullptr, nullptr);
    batch->AddCall(QStringLiteral("AgentSkillGet"), accessParams, QString(), 0, nullptr, nullptr);
    batch->AddCall(QStringLiteral("AgentCasUserIdGet"), accessParams, QString(), 0, nullptr, nullptr);
    batch->Execute(bmBundle, true);
    if (!batch->HasReply())
        throw ERQException(AgentListModule, QStringLiteral("Create"),
                           QStringLiteral("Unable to fetch user accounts from DB."));
    // A missing call gives an empty row set, which the readers take as nothing to read.
    const auto rows = [&batch](int Index) {
        const IBatchCall *call = batch->GetItem(Index);
        return call ? TRowSet::FromCall(*call) : TRowSet();
    };
    // Agents first, because the other readers look them up in FByKey. On an empty index they would
    // skip all their rows.
    list->ReadAgents(rows(0));
    list->ReadAccess(rows(1));
    list->ReadSubAreas(rows(subAreaCall));
    list->ReadGroups(rows(subAreaCall + 1));
    list->ReadSkills(rows(subAreaCall + 2));
    list->ReadExtIds(rows(subAreaCall + 3));
    return list.release();
}

TAgentList *TAgentList::CreateFromSkillComb(const QString &SkillCombText, TOrgArea *Area,
                                            const TService &Service)
{
    // The entries are TAgentBase objects, so GetAgent() returns null for them and FindAgent() does
    // not know them. Use GetRQObject() to reach them.
    auto list = std::make_unique<TAgentList>();
    list->SetOrgArea(Area);
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsAgentGetBySkillComb"));
    OpenCds(ds, TCdsCaller(AgentListModule), QStringLiteral("CreateFromSkillComb"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             TRQObject::SafeDBName(Area), QStringLiteral("skill_comb"), SkillCombText,
             QStringLiteral("media"), Service.GetMediaName(), QStringLiteral("direction"),
             Service.GetDirectionName(), QStringLiteral("distribution"), Service.GetDistributionName()});
    for (ds.First(); !ds.Eof(); ds.Next())
        list->Add(new TAgentBase(FieldStrDef(ds, QStringLiteral("agent_name"), QString()),
                                 FieldStrDef(ds, QStringLiteral("first_name"), QString()),
                                 FieldStrDef(ds, QStringLiteral("last_name"), QString()), Area, true));
    ds.Close();
    return list.release();
}

TAgentList *TAgentList::CreateForDomain(const TDomain &Domain)
{
    // Stands in for the service of a queue that has none, since CreateFromSkillComb takes a
    // reference. Being static, it is built once, on the first call.
    static const TService none;
    const TService *service = Domain.Service();
    return CreateFromSkillComb(Domain.GetSkillCombText(), dynamic_cast<TOrgArea *>(Domain.OrgArea()),
                               service ? *service : none);
}

void TAgentList::ReadAgents(const TRowSet &Rows)
{
    // Not routing: the pending sub-area key is kept for ReadSubAreas.
    ReadAgentRows(Rows, false);
}

// Makes one TAgent per row, sets its fields directly and adds it to the list and to FByKey. Going
// round the setters avoids their change marks and, for the lock state, the lock-change flag.
void TAgentList::ReadAgentRows(const TRowSet &Rows, bool Routing)
{
    if (!Rows.HasRows())
        return;
    const auto col = [&Rows](const char *Name) { return Rows.Column(QString::fromLatin1(Name)); };
    // Columns are resolved once, before the row loop. Only agent_name is required; without it
    // nothing is read.
    const int name = col("agent_name"), first = col("first_name"), last = col("last_name"),
              role = col("role_gui_description"), id = col("agent_id"), email = col("email_account"),
              external = col("use_external_email_client"), didTag = col("did_tag"), didCode = col("did_code"),
              didNumber = col("did_number"), chats = col("parallel_chats"), mobileId = col("mobile_identity"),
              pin = col("mobile_pincode"), domain = col("primary_domain_call_inc"), aap = col("aap_number"),
              aapPoll = col("aap_poll_number"), dtmf = col("aap_login_DTMF"),
              dtmfDelay = col("aap_login_DTMF_delay"), notify = col("aap_notify_on"),
              locked = col("is_account_locked"), lastLogin = col("last_login_time"),
              lastPwd = col("last_pwd_change_time"), attempts = col("attempted_logins"),
              stats = col("role_function_view_statistics"), ssoOverride = col("sso_override_allowed"),
              ssoId = col("sso_auth_id"), wrapup = col("wrapup_factor"), lockedAll = col("locked"),
              lockedAd = col("locked_ad"), lockedDeleted = col("locked_deleted_ad"),
              primarySub = col("primary_subarea_name");
    if (name < 0)
        return;
    TOrgArea *area = OrgArea();
    TModelSession &session = ModelSession();
    FByKey.reserve(FByKey.size() + Rows.RowCount());
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const auto cell = [&Rows, r](int c) { return Rows.Cell(r, c); };
        const auto text = [&Rows, r](int c) { return Rows.Str(r, c); };
        // A missing column or a null cell gives the default, which below equals the field's
        // initial value in TAgent: 1 parallel chat, 1000 ms DTMF delay, wrap-up factor 100.
        const auto number = [&Rows, r](int c, int Default) {
            return c < 0 || Rows.Cell(r, c).isNull() ? Default : int(Rows.Int(r, c));
        };
        const QString roleText = text(role);
        TRole *found = session.FindRoleByGuiName(roleText);
        auto *a = new TAgent(text(name), text(first), text(last), area, true);
        // The server's text is kept when the session knows no such role, so RoleName() still shows
        // it.
        a->FRoleName = found ? found->GuiName() : roleText;
        a->FAgentId = number(id, 0);
        a->FEmailAccount = text(email);
        a->FUseExternalEmailClient = JSONValueToBool(cell(external));
        a->FDidTag = text(didTag);
        a->FDidCode = text(didCode);
        a->FDidNumber = text(didNumber);
        a->FParallelChats = number(chats, 1);
        a->FMobileIdentity = text(mobileId);
        a->FMobilePincode = text(pin);
        a->FPrimaryDomain = text(domain);
        a->FAapNumber = text(aap);
        a->FAapPollNumber = text(aapPoll);
        a->FAapLoginDTMF = text(dtmf);
        a->FAapLoginDTMFDelay = number(dtmfDelay, 1000);
        a->FAapNotifyOn = JSONValueToBool(cell(notify));
        a->FAccountLocked = JSONValueToBool(cell(locked));
        // With the column missing, both times keep their initial 0.
        if (lastLogin >= 0) {
            a->FLastLoginTime = JSONValueToDateTime(cell(lastLogin));
            // The last attempt has no column of its own here and takes the login time.
            a->FLastLoginAttempt = a->FLastLoginTime;
        }
        if (lastPwd >= 0)
            a->FLastPwdChangeTime = JSONValueToDateTime(cell(lastPwd));
        a->FAttemptedLogins = number(attempts, 0);
        a->FRoleFunctionViewStatistics = JSONValueToBool(cell(stats));
        a->FSsoOverrideAllowed = JSONValueToBool(cell(ssoOverride));
        a->FSsoAuthId = text(ssoId);
        a->FWrapupFactor = number(wrapup, 100);
        a->FLocked = JSONValueToBool(cell(lockedAll));
        a->FLockedAd = JSONValueToBool(cell(lockedAd));
        a->FLockedDeletedAd = JSONValueToBool(cell(lockedDeleted));
        // The agent was constructed as new; this comes after the server's values are in place and
        // makes them the saved state.
        a->SetSaved();
        a->FPendingPrimarySubArea = text(primarySub);
        if (!a->FPendingPrimarySubArea.isEmpty() && area) {
            // While routing, a match settles the key at once, and without a match the text stays,
            // so PrimarySubAreaName() can still return it. Otherwise the text stays in either case
            // and ReadSubAreas looks again among the agent's own sub-areas.
            a->FPrimarySubArea = area->FindSubArea(a->FPendingPrimarySubArea);
            if (Routing && a->FPrimarySubArea)
                a->FPendingPrimarySubArea.clear();
        }
        Add(a);
        // For a key that occurs twice both agents are in the list, but FindAgent() returns the
        // later one.
        FByKey.insert(a->DBName(), a);
    }
}

// Gives each agent its own TOrgArea and TSubArea copies, as the access status belongs to the agent
// and not to the shared area. Rows must be grouped by agent and, within the agent, by area.
void TAgentList::ReadAccess(const TRowSet &Rows)
{
    TAgentRowWalker walker(*this, Rows, QStringLiteral("agent_name"));
    if (!walker.Usable())
        return;
    const int area = Rows.Column(QStringLiteral("orgarea_name"));
    const int areaText = Rows.Column(QStringLiteral("org_gui_description"));
    const int sub = Rows.Column(QStringLiteral("subarea_name"));
    const int subText = Rows.Column(QStringLiteral("subarea_gui_description"));
    TOrgArea *entry = nullptr;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        bool changed = false;
        TAgent *a = walker.At(r, &changed);
        // Without this reset, a next agent whose first row names the same area would have its
        // sub-areas put into the previous agent's entry.
        if (changed)
            entry = nullptr;
        if (!a)
            continue;
        const QString areaName = Rows.Str(r, area);
        // Rows (North, N1), (North, N2), (South, empty) of one agent make two entries: North with
        // two sub-areas, and South with access to the whole area.
        if (!entry || entry->DBName() != areaName) {
            entry = new TOrgArea(areaName, Rows.Str(r, areaText), true);
            entry->SetOwner(a);
            a->FAccessAreas.Add(entry);
        }
        const QString subName = Rows.Str(r, sub);
        if (!subName.isEmpty()) {
            auto *s = new TSubArea(subName, entry, Rows.Str(r, subText), true);
            entry->AddSubArea(s);
            s->SetSaved();
        } else {
            entry->SetAllSubAreas(true);
        }
        // Entry and agent are marked saved last, after whatever this row altered in them.
        entry->SetSaved();
        a->SetSaved();
    }
}

void TAgentList::ReadSubAreas(const TRowSet &Rows)
{
    // This reply carries the agent's key in object_name, unlike the others.
    TAgentRowWalker walker(*this, Rows, QStringLiteral("object_name"));
    TOrgArea *area = OrgArea();
    // No early return here: the loop below must also run when there are no rows or no area.
    if (walker.Usable() && area) {
        const int sub = Rows.Column(QStringLiteral("subarea_name"));
        const int subText = Rows.Column(QStringLiteral("subarea_gui_description"));
        for (int r = 0; r < Rows.RowCount(); ++r) {
            TAgent *a = walker.At(r);
            const QString subName = Rows.Str(r, sub);
            if (!a || subName.isEmpty())
                continue;
            // Unlike the access copies, these sub-areas belong to the area and are shared; agents
            // with the same sub-area refer to one object.
            TSubArea *s = area->FindOrAddSubArea(subName, Rows.Str(r, subText));
            s->SetSaved();
            a->AddSubArea(s, true);
        }
    }
    // Runs after all rows, when the agents' sub-areas are complete, and turns the pending keys
    // into references. The cast below relies on AddSubArea() taking nothing but TSubArea.
    for (TRQObject *o : *this) {
        auto *a = dynamic_cast<TAgent *>(o);
        if (!a || a->FPendingPrimarySubArea.isEmpty())
            continue;
        a->FPrimarySubArea = static_cast<TSubArea *>(a->FSubAreas.GetByDBName(a->FPendingPrimarySubArea));
        a->FPendingPrimarySubArea.clear();
    }
}

void TAgentList::ReadGroups(const TRowSet &Rows)
{
    TAgentRowWalker walker(*this, Rows, QStringLiteral("agent_name"));
    if (!walker.Usable())
        return;
    const int group = Rows.Column(QStringLiteral("group_name"));
    const int text = Rows.Column(QStringLiteral("gui_description"));
    for (int r = 0; r < Rows.RowCount(); ++r) {
        // SkillComb() makes the combination on first use, so an agent without group or skill rows
        // gets none here. The terms go in as saved, being what the server holds.
        if (TAgent *a = walker.At(r))
            a->SkillComb().AddGroupSaved(Rows.Str(r, group), Rows.Str(r, text));
    }
}

void TAgentList::ReadSkills(const TRowSet &Rows)
{
    TAgentRowWalker walker(*this, Rows, QStringLiteral("agent_name"));
    if (!walker.Usable())
        return;
    const int skill = Rows.Column(QStringLiteral("skill_name"));
    const int text = Rows.Column(QStringLiteral("gui_description"));
    const int level = Rows.Column(QStringLiteral("skill_level"));
    for (int r = 0; r < Rows.RowCount(); ++r) {
        if (TAgent *a = walker.At(r))
            a->SkillComb().AddSkillSaved(Rows.Str(r, skill), Rows.Str(r, text), int(Rows.Int(r, level)));
    }
}

void TAgentList::ReadExtIds(const TRowSet &Rows)
{
    TAgentRowWalker walker(*this, Rows, QStringLiteral("agent_name"));
    if (!walker.Usable())
        return;
    const int alias = Rows.Column(QStringLiteral("cas_user_id"));
    const int type = Rows.Column(QStringLiteral("cas_type"));
    for (int r = 0; r < Rows.RowCount(); ++r) {
        TAgent *a = walker.At(r);
        const QString value = Rows.Str(r, alias);
        // A row with an empty alias is skipped, since an empty value stands for a deleted alias.
        if (!a || value.isEmpty())
            continue;
        const QString casType = Rows.Str(r, type);
        // The system's type serves as both key and display name; the last argument marks the alias
        // as held by the server.
        a->ExtIds().Add(new TAgentExtId(a, value, casType, casType, true));
        a->SetSaved();
    }
}

void LoadAgentsForRouting(TAgentList &List, TOrgArea *Area, int FilterIndex)
{
    // Set before the rows are read, because ReadAgentRows takes the area from the list for the new
    // agents and their primary sub-area.
    List.SetOrgArea(Area);
    TVQConnection *c = VQConnection();
    if (!c)
        throw ERQException(AgentListModule, QStringLiteral("LoadAgentsForRouting"),
                           QStringLiteral("No REST connection."));
    TJSONHandle reply;
    c->CallSPRows(QStringLiteral("AgentGet"), AgentListAreaParams(Area, AgentListFilterName(FilterIndex)),
                  QString(), 0, reply, {});
    // No ReadSubAreas follows on this path, so the routing flag has the primary sub-area settled
    // from the area's own members.
    List.ReadAgentRows(TRowSet(reply.HasData, reply.Columns, reply.Rows), true);
}
