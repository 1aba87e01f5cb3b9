// The import of the user-account window: the mapper's field list, and one new user per accepted line.
#include "agentfrm.h"

#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "users/agentexport.h"

#include <memory>

using namespace AgentForm;

namespace {

// True when each character is a digit or one of Allowed; an empty text passes. With " ()-"
// allowed, "(020) 123-45" passes and "+31" fails on the plus sign.
bool AgentImportOnlyOf(const QString &Text, const QString &Allowed)
{
    for (const QChar c : Text)
        if (!c.isDigit() && !Allowed.contains(c))
            return false;
    return true;
}

// "<value>" already exists for <name>
QString AgentImportExists(const QString &Value, const QString &Name)
{
    return QStringLiteral("\"%1\" already exists for %2").arg(Value, Name);
}

QString AgentImportInvalid(const QString &Name, const QString &Value)
{
    return QStringLiteral("Invalid value for %1: \"%2\"").arg(Name, Value);
}

QString AgentImportMissing(const QString &Name)
{
    return QStringLiteral("Missing value for %1").arg(Name);
}

// A whole number, -1 when the text is none.
int AgentImportInt(const QString &Text)
{
    // toInt also fails on a number too large for int, so that gives -1 too. The text "-1" gives
    // the same result, which works because the callers' ranges start at 0 or 1.
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

// Gives the name used both in the mapper's field list and in the error texts, so a message names
// the field as the mapping shows it. Items outside the three fixed cases take their grid caption,
// or an empty name when they have no column.
QString TAgentFrm::ItemFieldName(TDataItemType Item) const
{
    switch (Item) {
    case diNoSSO:
        return QStringLiteral("SSO override enabled");
    case diCAS:
        return FCasCaption;
    case diSubs:
        return QStringLiteral("Subareas");
    default:
        return ColumnOf(Item) >= 0 ? RQGrid->GetFullCaption(ColumnOf(Item)) : QString();
    }
}

// Offers the importable items to the mapper and records the position of each in FFieldIndex.
// ImportUserRow looks its values up through that index, so this has to run before the first line
// is imported.
void TAgentFrm::ImportInit(TImportMapperForm *Mapper)
{
    Mapper->SetReject(true);
    FImportItems.clear();
    // -1 marks an item that has no field; ImportUserRow treats it as absent.
    FFieldIndex.fill(-1);
    QStringList fields;
    for (int i = 0; i < int(diCount); ++i) {
        const auto item = TDataItemType(i);
        // Sub areas are offered even without a column. diUsrID and diLock are left out, and so is
        // an item that has no column in the grid.
        if (item != diSubs && (item == diUsrID || item == diLock || ColumnOf(item) < 0))
            continue;
        FImportItems << item;
        // The index is taken before the name is appended and so equals its position in the list.
        // If the first item is skipped and the next two are offered, those two get 0 and 1.
        FFieldIndex[std::size_t(item)] = int(fields.size());
        fields << ItemFieldName(item);
    }
    Mapper->SetFields(fields);
}

// Puts a user into the grid and updates what depends on the set of rows: the value counts are
// marked stale, the user is entered among the invalid ones if it fails IsValid, and the Apply
// button follows.
void TAgentFrm::AddAgentRow(TAgent *Agent)
{
    Binding->AddObject(Agent);
    FCountsValid = false;
    FInvalidUsers.SetHas(Agent, !Agent->IsValid());
    UpdateApplyButton();
}

// Turns one line into a new user. On entry Reject says whether to check strictly; on return it
// says whether the line was refused, with the reason in ErrorText. The steps run in order and the
// first failure ends them, and the half-built user is destroyed with its unique_ptr. Without
// strict checking, some bad values are stored or skipped, but the user name and the number ranges
// are still checked.
void TAgentFrm::ImportUserRow(const QStringList &Values, QString &ErrorText, bool &Reject)
{
    const bool strict = Reject;
    // Set before any step, so that each early return counts as a refusal; the last line alone
    // clears it.
    Reject = true;
    TOrgArea *area = OrgArea();
    // A field's value as exported (without the apostrophe put before a formula character); an item
    // without field or with an empty value is absent.
    auto value = [&](TDataItemType Item) {
        // The lower bound catches items without a field, the upper one a line with fewer values
        // than there are fields.
        const int f = FFieldIndex[std::size_t(Item)];
        return f >= 0 && f < Values.size() ? AgentImportText(Values.at(f)) : QString();
    };
    auto has = [&](TDataItemType Item) { return !value(Item).isEmpty(); };
    auto name = [&](TDataItemType Item) { return ItemFieldName(Item); };
    std::unique_ptr<TAgent> a;
    auto steps = [&]() -> QString {
        if (!area || !FAgents)
            return AgentImportMissing(QStringLiteral("Organisation area"));
        // 1. User name.
        const QString key = value(diUsrName);
        // The three checks of the user name hold in both modes, because the name is the key under
        // which the user is created.
        if (key.isEmpty())
            return AgentImportMissing(name(diUsrName));
        if (!TAgentBase::ValidDBName(key))
            return AgentImportInvalid(QStringLiteral("Username"), key);
        if (NameTaken(key, nullptr))
            return AgentImportExists(key, name(diUsrName));
        // 2. First name, surname.
        QString err;
        // Names are checked before the user is built from them. Without strict checking they are
        // taken as they come, even empty.
        for (TDataItemType item : {diFirstName, diLastName}) {
            if (!strict)
                continue;
            if (!has(item))
                return AgentImportMissing(name(item));
            if (!TAgentBase::ValidatePersonName(value(item), err))
                return AgentImportInvalid(name(item), value(item));
        }
        // 3. The user.
        a = std::make_unique<TAgent>(key, value(diFirstName), value(diLastName), area, true);
        // 4. Access role.
        if (strict && !has(diRole))
            return AgentImportMissing(name(diRole));
        if (has(diRole)) {
            // In strict mode the role must be among the roles of the user who is logged in;
            // otherwise the text is stored unchecked.
            if (strict && CurrentUser()->Roles().IndexOf(value(diRole), nullptr) < 0)
                return AgentImportInvalid(name(diRole), value(diRole));
            a->SetRoleName(value(diRole));
        }
        // 5. Single-sign-on id.
        if (has(diSSOAuthId)) {
            const QString v = value(diSSOAuthId);
            // The value is set before it is checked. A failed check returns, and the user holding
            // it is discarded.
            a->SetSsoAuthId(v);
            if (strict) {
                TSyntaxErrorInfo info;
                if (!ValidateText(v, info, 0, CodePageNone, ValueChars(), false, 512))
                    return AgentImportInvalid(name(diSSOAuthId), v);
                if (ValueCount(diSSOAuthId, v) > 0)
                    return AgentImportExists(v, name(diSSOAuthId));
            }
        }
        // 6.-8. Identity, PIN code, DID code and number, DID tag.
        for (TDataItemType item : {diMobID, diMobPIN, diDIDCode, diDIDNr, diDIDTag}) {
            if (!has(item))
                continue;
            const QString v = value(item);
            switch (item) {
            case diMobID:
                a->SetMobileIdentity(v);
                break;
            case diMobPIN:
                // With no extra characters allowed the PIN must consist of digits, in both modes.
                if (!AgentImportOnlyOf(v, QString()))
                    return AgentImportInvalid(name(item), v);
                a->SetMobilePincode(v);
                break;
            case diDIDCode:
                a->SetDidCode(v);
                break;
            case diDIDNr:
                a->SetDidNumber(v);
                break;
            default: {
                TSyntaxErrorInfo info;
                if (!ValidateText(v, info, 0, CodePageNone, ValueChars(), false, 0))
                    return AgentImportInvalid(name(item), v);
                a->SetDidTag(v);
                break;
            }
            }
            // The identity, DID code and DID number must also be valid numbers that no counted
            // user has yet. The PIN and the DID tag are not tested for duplicates.
            if (strict && (item == diMobID || item == diDIDCode || item == diDIDNr)) {
                if (!TAgentBase::ValidNumber(v))
                    return AgentImportInvalid(name(item), v);
                if (ValueCount(item, v) > 0)
                    return AgentImportExists(v, name(item));
            }
        }
        // 9. Phone number.
        const QString phoneChars = QStringLiteral(" ()-");
        if (has(diVoiceMail)) {
            if (!AgentImportOnlyOf(value(diVoiceMail), phoneChars))
                return AgentImportInvalid(name(diVoiceMail), value(diVoiceMail));
            a->SetAapNumber(value(diVoiceMail));
        }
        // 10. Number for listening, after a phone number.
        if (has(diVMailNr)) {
            // Steps 9 to 13 form a chain in which each reads what the earlier ones stored in the
            // user, so their order matters. When the earlier value is missing, strict mode refuses
            // the line and names the missing field; otherwise the dependent value is dropped.
            if (!a->AapNumber().isEmpty()) {
                if (!AgentImportOnlyOf(value(diVMailNr), phoneChars))
                    return AgentImportInvalid(name(diVMailNr), value(diVMailNr));
                a->SetAapPollNumber(value(diVMailNr));
            } else if (strict) {
                return AgentImportMissing(name(diVoiceMail));
            }
        }
        // Computed after both numbers have had their chance to be set; the DTMF sequence, the
        // delay and the notify flag all depend on it.
        const bool listening = !a->AapNumber().isEmpty() && !a->AapPollNumber().isEmpty();
        // 11. DTMF sequence, after both numbers.
        if (has(diVMailDTMF)) {
            if (listening) {
                if (!AgentImportOnlyOf(value(diVMailDTMF), QStringLiteral("#*,")))
                    return AgentImportInvalid(name(diVMailDTMF), value(diVMailDTMF));
                a->SetAapLoginDTMF(value(diVMailDTMF));
            } else if (strict) {
                return AgentImportMissing(name(diVMailNr));
            }
        }
        // 12. Delay, after the DTMF sequence.
        if (has(diVMailDelay)) {
            if (listening && !a->AapLoginDTMF().isEmpty()) {
                const int delay = AgentImportInt(value(diVMailDelay));
                // The -1 for unreadable text falls outside the range as well: "250" is accepted,
                // while "40000" and "abc" are refused.
                if (delay < 0 || delay > 32767)
                    return AgentImportInvalid(name(diVMailDelay), value(diVMailDelay));
                a->SetAapLoginDTMFDelay(delay);
            } else if (strict) {
                return AgentImportMissing(name(diVMailDTMF));
            }
        }
        // 13. Notify, after both numbers.
        if (has(diVMailNotify)) {
            // Any text that is not blank switches it on, such as the X written by the export.
            if (listening)
                a->SetAapNotifyOn(!value(diVMailNotify).trimmed().isEmpty());
            else if (strict)
                return AgentImportMissing(name(diVMailNr));
        }
        // 14. Chat capacity.
        if (has(diChats)) {
            const int chats = AgentImportInt(value(diChats));
            // Checked in both modes: "1" and "99" pass, while "0", "100" and "abc" are refused.
            if (chats < 1 || chats > 99)
                return AgentImportInvalid(name(diChats), value(diChats));
            a->SetParallelChats(chats);
        }
        // 15. Primary queue, by display name or key.
        if (has(diPrimQ)) {
            const QString v = value(diPrimQ);
            QString queueKey = v;
            // A queue whose display name equals the text replaces it with its key; if several
            // match, the last one wins. Without a match the text itself is tried as the key.
            for (int i = 0; FQueues && i < FQueues->Count(); ++i)
                if (FQueues->GetRQObject(i)->GuiName() == v)
                    queueKey = FQueues->GetRQObject(i)->DBName();
            a->SetPrimaryDomain(queueKey);
            // An unknown key is refused in strict mode and otherwise stays stored as the primary
            // queue.
            if (strict && !(FQueues && FQueues->GetByDBName(queueKey)))
                return AgentImportInvalid(name(diPrimQ), v);
        }
        // 16. Wrap-up factor.
        if (has(diWrapup)) {
            const int factor = AgentImportInt(value(diWrapup));
            if (factor < 0 || factor > 900)
                return AgentImportInvalid(name(diWrapup), value(diWrapup));
            a->SetWrapupFactor(factor);
        }
        // 17. Sub areas (the new user has none yet): the known display names, each once; the parts are not
        // trimmed.
        if (FFieldIndex[diSubs] >= 0 && has(diSubs)) {
            // "North, South" splits into "North" and " South", and the second part matches only a
            // name that itself begins with a space. Parts that match no sub area are passed over
            // without an error, also in strict mode.
            for (const QString &part : value(diSubs).split(QLatin1Char(','))) {
                if (part.isEmpty())
                    continue;
                for (TRQObject *s : area->SubAreas())
                    if (s->GuiName() == part && !a->IsInSubArea(static_cast<TSubArea *>(s)))
                        a->AddSubArea(static_cast<TSubArea *>(s), false);
            }
        }
        // 18. Team: one of the user's sub areas the area holds.
        if (has(diPrimSub)) {
            // This reads the sub areas added in step 17 and has to follow it. A user imported with
            // "North,South" can have "South" as team but not "West". Without a match the team is
            // set to null, and strict mode then refuses the line.
            TSubArea *team = nullptr;
            for (TRQObject *s : a->SubAreas())
                if (s->GuiName() == value(diPrimSub) && area->SubAreas().Contains(s))
                    team = static_cast<TSubArea *>(s);
            a->SetPrimarySubArea(team);
            if (!team && strict)
                return AgentImportInvalid(name(diPrimSub), value(diPrimSub));
        }
        // 19. Alias in the UC system.
        if (FFieldIndex[diCAS] >= 0 && has(diCAS) && !FCasType.isEmpty())
            a->ExtIds().SetID(FCasType, value(diCAS));
        // 20. Single-sign-on override.
        if (FFieldIndex[diNoSSO] >= 0 && has(diNoSSO))
            a->SetSsoOverrideAllowed(true);
        // An empty text means that no step objected.
        return QString();
    };
    const QString error = steps();
    if (!error.isEmpty()) {
        ErrorText = error;
        return;
    }
    // 21. A new user in the list and the grid.
    TAgent *agent = a.release();
    // The user must end up marked as new, so SetNew comes after SetSaved.
    agent->SetSaved();
    agent->SetNew();
    // The unique_ptr has already let go of the user, which belongs to the list from here on. The
    // grid row is added after that.
    FAgents->Add(agent);
    AddAgentRow(agent);
    Reject = false;
}
