// The cells of the user-accounts grid: which items are columns, their in-place editors with their
// typing filters, what may be edited, the validation state and hint of every cell and the lock image.
#include "agentfrm.h"

#include "base/gui/controlhelpers.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "model/sysparams.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>

using namespace AgentForm;

namespace {

// The grid hands out rows as const base objects. The cast yields null for an empty row or an
// object that is no user, so callers test the result before using it.
TAgent *AgentCellsAgentOf(const TRQObject *Obj)
{
    return dynamic_cast<TAgent *>(const_cast<TRQObject *>(Obj));
}

// The keys of the single-sign-on concepts in the order of their index.
const std::array<const char *, 5> kAgentCellsSsoConcepts = {"userName", "upn", "objectID", "objectGUID",
                                                            "domainAndUser"};

// Both glyphs are only drawn by the grid's OnDrawCell handler. The cell text behind them stays
// "Locked" or "x", so nothing that reads ItemText ever sees a glyph.
const QString kAgentCellsLockGlyph = QStringLiteral("\U0001F512");
const QString kAgentCellsOverrideGlyph = QStringLiteral("\u2714");

// Characters that may be typed in a user name: ASCII letters and digits, hyphen, underscore and
// the few ranges above 127 listed here. This only filters keys; the name as a whole is judged by
// TAgentBase::ValidDBName.
const TCharSet &AgentCellsUserNameChars()
{
    static const TCharSet set({{'-', '-'}, {'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {196, 198}, {214, 214},
                               {216, 216}, {228, 230}, {246, 246}, {248, 248}});
    return set;
}

const TCharSet &AgentCellsPersonChars()
{
    static const TCharSet set({{32, 126}, {161, 172}, {174, 255}});
    return set;
}

// Wider than the set for person names: 173 is allowed here as well. The set serves the typing
// filter, the column's rule and the cell validation alike, so a change here moves all three
// together.
const TCharSet &AgentCellsSsoChars()
{
    static const TCharSet set({{32, 126}, {161, 255}});
    return set;
}

// An empty text passes, since no character falls outside the set. Callers for which empty matters
// test it themselves.
bool AgentCellsInSet(const TCharSet &Set, const QString &Text)
{
    return std::all_of(Text.begin(), Text.end(), [&Set](QChar c) { return Set.Contains(c); });
}

QString AgentCellsExists(const QString &Value, const QString &Caption)
{
    return QStringLiteral("\"%1\" already exists for %2").arg(Value, Caption);
}

// Both limits are included, and Err is written only on refusal. An empty text fails the conversion
// and is refused even where 0 is allowed: with 1 to 99, "99" passes while "", "0" and "100" are
// refused.
bool AgentCellsIntRule(const QString &Text, QString &Err, int Min, int Max)
{
    bool ok = false;
    const int v = Text.toInt(&ok);
    if (ok && v >= Min && v <= Max)
        return true;
    Err = QStringLiteral("The value must be a whole number from %1 to %2.").arg(Min).arg(Max);
    return false;
}

} // namespace

// --- Single sign-on ---------------------------------------------------------------------------------

void TAgentFrm::CheckSsoSettings()
{
    // Everything is reset before the read, so a failed load leaves single sign-on off, the concept
    // at index 0 and the caption empty instead of keeping values from an earlier call.
    FSsoSystem = false;
    FSsoAreas.clear();
    FSsoConcept = 0;
    FSsoIdCaption.clear();
    // The parameters are first registered in the list and then read together by one LoadFromDB.
    // The pointers returned by Add are how the results are picked up, so they must not be used
    // after freeParams has run at the end of the method.
    TNamedParamList params;
    TSystemParam *conceptParam = params.Add(QStringLiteral("ssoAuthIdConcept"), nullptr);
    TSystemParam *enabled = params.Add(QStringLiteral("ssoEnabled"), nullptr);
    QList<QPair<TSystemParam *, QString>> areas;
    // With several tenants the switch is asked once more for each accessible organisation area.
    // The area's key is kept beside its parameter so that FSsoAreas can later be searched by key.
    if (FMultitenant) {
        TRQObjectList &own = CurrentUser()->GetAccessibleAreas();
        for (int i = 0; i < own.Count(); ++i)
            if (auto *area = dynamic_cast<TOrgArea *>(own.GetRQObject(i)))
                areas.append({params.Add(QStringLiteral("ssoEnabled"), area), area->DBName()});
    }
    // The list does not own what it reads.
    struct TFreeParams
    {
        // Declared after the list, so its destructor runs before the list's own and on every way
        // out, including the return in the catch block.
        TNamedParamList &List;
        ~TFreeParams() { List.FreeObjects(); }
    } freeParams{params};
    try {
        params.LoadFromDB(nullptr);
    } catch (const std::exception &) {
        // Unread: single sign-on counts as off.
        return;
    }
    FSsoSystem = TSysParamBase::IsTrue(enabled);
    for (const auto &[param, key] : std::as_const(areas))
        if (TSysParamBase::IsTrue(param))
            FSsoAreas << key;
    // The concept is stored as its position in the key table: "upn" gives 1, "objectID" gives 2.
    // An unknown key leaves 0, the same as "userName", and BuildColumns shows no id column for 0.
    // Reordering the table would therefore change which concept hides the column.
    const QString key = TSysParamBase::AsString(conceptParam);
    for (std::size_t i = 0; i < kAgentCellsSsoConcepts.size(); ++i)
        if (key == QLatin1String(kAgentCellsSsoConcepts[i]))
            FSsoConcept = int(i);
    // The id column is captioned with the concept as the parameter shows it.
    FSsoIdCaption = key;
}

bool TAgentFrm::SsoEnabled() const
{
    // With several tenants only the chosen area's own switch counts; the system-wide value is
    // ignored, and with no area chosen the answer is false.
    if (FMultitenant)
        return OrgArea() && FSsoAreas.contains(OrgArea()->DBName());
    return FSsoSystem;
}

// --- Columns ----------------------------------------------------------------------------------------

TDataItemType TAgentFrm::ItemAt(int ACol) const
{
    // diCount stands for "no such column", so the cell rules can be asked about any column number
    // without a range check of their own.
    return ACol >= 0 && ACol < FColItem.size() ? FColItem.at(ACol) : diCount;
}

// Gives the text of one item as the grid shows it, and AgentCellsWrite is its counterpart for
// storing. Yes/no items are "x" or empty, which is why the write side only tests for emptiness.
// Items without a case give an empty text.
QString TAgentFrm::ItemText(TAgent &A, TDataItemType Item) const
{
    switch (Item) {
    case diUsrID:
        return QString::number(A.AgentId());
    case diLock:
        return A.AccountLocked() ? QStringLiteral("Locked") : QString();
    case diNoSSO:
        return A.SsoOverrideAllowed() ? QStringLiteral("x") : QString();
    case diSSOAuthId:
        return A.SsoAuthId();
    case diUsrName:
        return A.DBName();
    case diFirstName:
        return A.FirstName();
    case diLastName:
        return A.LastName();
    case diRole:
        return A.RoleName();
    case diPrimSub:
        return A.PrimarySubArea() ? A.PrimarySubArea()->GuiName() : QString();
    case diMobID:
        return A.MobileIdentity();
    case diMobPIN:
        return A.MobilePincode();
    case diDIDCode:
        return A.DidCode();
    case diDIDNr:
        return A.DidNumber();
    case diDIDTag:
        return A.DidTag();
    case diVoiceMail:
        return A.AapNumber();
    case diVMailNr:
        return A.AapPollNumber();
    case diVMailDTMF:
        return A.AapLoginDTMF();
    case diVMailDelay:
        return QString::number(A.AapLoginDTMFDelay());
    case diVMailNotify:
        return A.AapNotifyOn() ? QStringLiteral("x") : QString();
    case diChats:
        return QString::number(A.ParallelChats());
    case diPrimQ: {
        // The user holds the queue's key, while the grid shows its name. When the queues are not
        // loaded or none has this key, the key itself is shown, and GridValidateCell marks the
        // cell as invalid.
        TRQObject *q = FQueues ? FQueues->GetByDBName(A.PrimaryDomain()) : nullptr;
        return q ? q->GuiName() : A.PrimaryDomain();
    }
    case diWrapup:
        return QString::number(A.WrapupFactor());
    case diCAS:
        return A.ExtIds().GetID(FCasType);
    case diMailAddr:
        return A.EmailAccount();
    default:
        return QString();
    }
}

namespace {

// Stores a cell's text in the user object only; nothing is saved here. Items without a case, such
// as the id and the lock, are ignored. Number items go through toInt, which turns unreadable text
// into 0, so the column rules are what keep such text out.
void AgentCellsWrite(TAgent &A, TDataItemType Item, const QString &V, const TDomainList *Queues,
                     const QString &CasType)
{
    switch (Item) {
    case diNoSSO:
        A.SetSsoOverrideAllowed(!V.isEmpty());
        break;
    case diSSOAuthId:
        A.SetSsoAuthId(V);
        break;
    case diUsrName:
        A.SetDBName(V);
        break;
    case diFirstName:
        A.SetFirstName(V);
        break;
    case diLastName:
        A.SetLastName(V);
        break;
    case diRole:
        A.SetRoleName(V);
        break;
    case diPrimSub: {
        // The team can only be one of the user's own sub areas. An empty text or a name not among
        // them leaves the pointer null and so clears the team. With equal names the last one wins;
        // a choice from the drop-down goes through WriteItem instead and has no such ambiguity.
        TSubArea *team = nullptr;
        for (int i = 0; i < A.SubAreas().Count() && !V.isEmpty(); ++i)
            if (A.SubAreas().GetRQObject(i)->GuiName() == V)
                team = dynamic_cast<TSubArea *>(A.SubAreas().GetRQObject(i));
        A.SetPrimarySubArea(team);
        break;
    }
    case diMobID:
        A.SetMobileIdentity(V);
        break;
    case diMobPIN:
        A.SetMobilePincode(V);
        break;
    case diDIDCode:
        A.SetDidCode(V);
        break;
    case diDIDNr:
        A.SetDidNumber(V);
        break;
    case diDIDTag:
        A.SetDidTag(V);
        break;
    case diVoiceMail:
        A.SetAapNumber(V);
        break;
    case diVMailNr:
        A.SetAapPollNumber(V);
        break;
    case diVMailDTMF:
        A.SetAapLoginDTMF(V);
        break;
    case diVMailDelay:
        A.SetAapLoginDTMFDelay(V.toInt());
        break;
    case diVMailNotify:
        A.SetAapNotifyOn(!V.isEmpty());
        break;
    case diChats:
        A.SetParallelChats(V.toInt());
        break;
    case diPrimQ: {
        // The chosen queue's key; a text no queue shows stays as typed.
        QString key = V;
        for (int i = 0; Queues && i < Queues->Count(); ++i)
            if (Queues->GetRQObject(i)->GuiName() == V)
                key = Queues->GetRQObject(i)->DBName();
        A.SetPrimaryDomain(key);
        break;
    }
    case diWrapup:
        A.SetWrapupFactor(V.toInt());
        break;
    case diCAS:
        A.ExtIds().SetID(CasType, V);
        break;
    default:
        break;
    }
}

} // namespace

// Returns the in-place editor of an item. The three drop-downs belong to the window and are
// returned as they are; line edits are built on first use and kept in FEditors, so rebuilding the
// columns reuses them instead of creating duplicates. Items that need no editor, such as check
// boxes, give null.
QWidget *TAgentFrm::ItemEditor(TDataItemType Item)
{
    if (QWidget *w = FEditors.value(int(Item)))
        return w;
    static const TCharSet digits({{'0', '9'}});
    static const TCharSet phone({{' ', ' '}, {'(', ')'}, {'-', '-'}, {'0', '9'}});
    static const TCharSet dtmf({{'#', '#'}, {'*', '*'}, {',', ','}, {'0', '9'}});
    // Describes a line edit: its object name, the longest text (0 leaves the widget's own limit)
    // and the characters typing may produce (null means no filter). The character sets are static
    // because the filter lambda keeps a pointer to them for as long as the editor lives.
    struct TEditShape
    {
        const char *Name;
        int MaxLength;
        const TCharSet *Chars;
    };
    TEditShape shape{nullptr, 0, nullptr};
    switch (Item) {
    case diRole:
        return cbRole;
    case diPrimSub:
        return cbPrimSub;
    case diPrimQ:
        return cbPrimaryQueue;
    case diUsrName:
        shape = {"edtUserName", 16, &AgentCellsUserNameChars()};
        break;
    case diFirstName:
        shape = {"edtGivenName", 16, &AgentCellsPersonChars()};
        break;
    case diLastName:
        shape = {"edtSurName", 16, &AgentCellsPersonChars()};
        break;
    case diMobID:
        shape = {"edtMobID", 30, &digits};
        break;
    case diMobPIN:
        shape = {"edtMobPIN", 30, &digits};
        break;
    case diDIDCode:
        shape = {"edtDIDCode", 30, &digits};
        break;
    case diDIDNr:
        shape = {"edtDIDNumber", 30, &digits};
        break;
    case diDIDTag:
        shape = {"edtDIDTag", 30, nullptr};
        break;
    case diVoiceMail:
        shape = {"edtVMail", 30, &phone};
        break;
    case diVMailNr:
        shape = {"edtVMailPickup", 30, &phone};
        break;
    case diVMailDTMF:
        shape = {"edtVMailDTMF", 30, &dtmf};
        break;
    case diVMailDelay:
        shape = {"sedDelay", 5, &digits};
        break;
    case diChats:
        shape = {"sedMaxChat", 2, &digits};
        break;
    case diWrapup:
        shape = {"sedWrapupFactor", 3, &digits};
        break;
    case diCAS:
        shape = {"edtExtID", 0, nullptr};
        break;
    case diSSOAuthId:
        shape = {"edtSSOAuthId", 512, &AgentCellsSsoChars()};
        break;
    default:
        return nullptr;
    }
    // The grid is the parent and so deletes the editor; FEditors only refers to it.
    auto *edit = new QLineEdit(RQGrid);
    edit->setObjectName(QString::fromLatin1(shape.Name));
    if (shape.MaxLength > 0)
        edit->setMaxLength(shape.MaxLength);
    edit->hide();
    // textEdited is emitted for the user's input but not for setText, so a value loaded by the
    // program is never altered by the filter.
    if (const TCharSet *chars = shape.Chars)
        connect(edit, &QLineEdit::textEdited, this,
                [edit, chars] { FilterEditText(*chars, edit, 0, 0, true, CodePageDefault); });
    FEditors.insert(int(Item), edit);
    return edit;
}

// Works in three stages: find the items present now and stop if they are unchanged, note the
// widths of the old columns, then build new column descriptions and give the widths back. Widths
// are keyed by item, not column number, because numbers shift when an optional column comes or
// goes.
void TAgentFrm::BuildColumns()
{
    TAdminUser *user = CurrentUser();
    const int roleCount = user->Roles().Count();
    const bool sso = SsoEnabled();
    // Present items, in enumeration order.
    QList<TDataItemType> present;
    for (int i = 0; i <= int(diCAS); ++i) {
        const auto item = TDataItemType(i);
        // The override column needs single sign-on to be active. It is hidden from a user who has
        // FCanOwn but not FElevated; without FCanOwn it does appear, but read-only, since
        // ssoEditable needs both flags.
        if (item == diNoSSO && !(sso && (!FCanOwn || FElevated)))
            continue;
        if (item == diSSOAuthId && !(sso && FSsoConcept != 0))
            continue;
        if (item == diCAS && FCasType.isEmpty())
            continue;
        present << item;
    }
    // Same items as before: the existing columns, editors and widths stay untouched. The column
    // count test lets the very first call through.
    if (present == FColItem && Binding->ColumnCount() > 0)
        return;
    // The widths of the columns shown now, by item.
    QHash<int, int> widths = FRemovedWidths;
    // The map starts with the widths of columns removed earlier, and those visible now overwrite
    // them. It must be filled before FColItem is cleared and the grid is cut to one column, as
    // both are needed to read the widths.
    for (int c = 0; c < FColItem.size() && c < RQGrid->ColCount(); ++c)
        widths.insert(int(FColItem.at(c)), RQGrid->ColWidth(c));
    // Remembers columns that are about to vanish. If the sign-on id column is 180 wide and an area
    // without single sign-on is chosen, 180 is kept here and applied again when the column
    // returns.
    for (TDataItemType item : std::as_const(FColItem))
        if (!present.contains(item))
            FRemovedWidths.insert(int(item), widths.value(int(item)));

    // The sign-on id and diCAS are missing on purpose: their captions are only known at run time
    // and come from FSsoIdCaption and FCasCaption.
    static const QHash<int, QString> captions = {
        {diUsrID, QStringLiteral("ID")},
        {diLock, QStringLiteral("Locked")},
        {diNoSSO, QStringLiteral("SSO override enabled")},
        {diUsrName, QStringLiteral("Username")},
        {diFirstName, QStringLiteral("First name")},
        {diLastName, QStringLiteral("Surname")},
        {diRole, QStringLiteral("Access role")},
        {diPrimSub, QStringLiteral("Team")},
        {diMobID, QStringLiteral("Identity")},
        {diMobPIN, QStringLiteral("PIN code")},
        {diDIDCode, QStringLiteral("Code")},
        {diDIDNr, QStringLiteral("Number")},
        {diDIDTag, QStringLiteral("Tag")},
        {diVoiceMail, QStringLiteral("Phone number")},
        {diVMailNr, QStringLiteral("Number for listening")},
        {diVMailDTMF, QStringLiteral("DTMF sequence")},
        {diVMailDelay, QStringLiteral("Delay (ms)")},
        {diVMailNotify, QStringLiteral("Notify")},
        {diChats, QStringLiteral("Chat capacity")},
        {diPrimQ, QStringLiteral("Primary queue")},
        {diWrapup, QStringLiteral("Wrapup factor") + QStringLiteral(" (%)")},
    };
    const bool ssoEditable = FCanOwn && FElevated;
    std::vector<TEditorColumn> columns;
    // FItemCol (item to column) and FColItem (column to item) are rebuilt together and must stay
    // inverse to each other. With both sign-on columns absent, the id is 0, the lock 1 and the
    // user name 2, while diNoSSO and diSSOAuthId stay at -1.
    FItemCol.fill(-1);
    FColItem.clear();
    for (TDataItemType item : std::as_const(present)) {
        TEditorColumn col;
        col.Caption = item == diSSOAuthId ? FSsoIdCaption : item == diCAS ? FCasCaption : captions.value(item);
        col.Text = [this, item](const TRQObject &Obj) {
            TAgent *a = AgentCellsAgentOf(&Obj);
            return a ? ItemText(*a, item) : QString();
        };
        if (item == diUsrID || item == diVMailDelay || item == diChats || item == diWrapup)
            col.Align = Qt::AlignRight;
        if (item == diLock || item == diNoSSO)
            col.Align = Qt::AlignHCenter;
        if (item == diUsrName || item == diFirstName)
            col.Elastic = 1;
        // The role is read-only when fewer than two roles are available, as there is nothing to
        // choose between.
        const bool readOnly = item == diUsrID || item == diLock || (item == diRole && (roleCount < 2 || !FCanOwn)) ||
                              ((item == diNoSSO || item == diSSOAuthId) && !ssoEditable);
        // A column that may not be changed gets no Write function and the read-only kind.
        // GridCanEdit tests both, so the permission decided here holds for every row.
        if (FCanModify && !readOnly) {
            col.Write = [this, item](TRQObject &Obj, const QString &Value) {
                if (TAgent *a = AgentCellsAgentOf(&Obj))
                    AgentCellsWrite(*a, item, Value, FQueues, FCasType);
                // Any write may change a value that must be unique, so the counts are dropped and
                // ValueCount recounts at the next question.
                FCountsValid = false;
            };
            // The item chosen from the drop-down holds its object: queues and sub areas of equal names stay
            // apart.
            if (item == diPrimQ || item == diPrimSub) {
                col.WriteItem = [this, item](TRQObject &Obj, const QVariant &Item) {
                    TAgent *a = AgentCellsAgentOf(&Obj);
                    auto *chosen = static_cast<TRQObject *>(Item.value<void *>());
                    if (a && chosen && item == diPrimQ)
                        a->SetPrimaryDomain(chosen->DBName());
                    else if (a && chosen)
                        a->SetPrimarySubArea(dynamic_cast<TSubArea *>(chosen));
                    FCountsValid = false;
                };
            }
            // The column is looked up when the question is asked, not captured as a number, so the
            // answer follows the current layout. An object without a row below the header cannot
            // be edited.
            col.CanEdit = [this, item](const TRQObject &Obj) {
                const int row = RQGrid->RowOf(&Obj);
                return row > 0 && GridCanEdit(ColumnOf(item), row);
            };
            // What typing may leave in a cell; other values show their state in the grid.
            switch (item) {
            case diUsrName:
                col.Rule = [this](const TRQObject &Obj, const QString &V, QString &Err) {
                    if (!TAgentBase::ValidDBName(V, Err))
                        return false;
                    // The object being edited is passed along so that a user's own name is not
                    // reported as taken.
                    if (NameTaken(V, &Obj)) {
                        Err = QStringLiteral("The user name already exists.");
                        return false;
                    }
                    return true;
                };
                break;
            case diFirstName:
            case diLastName:
                col.Rule = [](const TRQObject &, const QString &V, QString &Err) {
                    return TAgentBase::ValidatePersonName(V, Err);
                };
                break;
            case diSSOAuthId:
                col.Rule = [this](const TRQObject &Obj, const QString &V, QString &Err) {
                    if (!AgentCellsInSet(AgentCellsSsoChars(), V)) {
                        Err = QStringLiteral("Invalid value for %1").arg(FSsoIdCaption);
                        return false;
                    }
                    TAgent *a = AgentCellsAgentOf(&Obj);
                    // The counts include this user's stored value. If the stored id already is V,
                    // one occurrence is its own and only a second one is a conflict; if it
                    // differs, a single occurrence already belongs to somebody else. An empty id
                    // is never a duplicate.
                    if (!V.isEmpty() && ValueCount(diSSOAuthId, V) > (a && a->SsoAuthId() == V ? 1 : 0)) {
                        Err = AgentCellsExists(V, FSsoIdCaption);
                        return false;
                    }
                    return true;
                };
                break;
            case diVMailDelay:
                col.Rule = [](const TRQObject &, const QString &V, QString &Err) { return AgentCellsIntRule(V, Err, 0, 32767); };
                break;
            case diChats:
                col.Rule = [](const TRQObject &, const QString &V, QString &Err) { return AgentCellsIntRule(V, Err, 1, 99); };
                break;
            case diWrapup:
                col.Rule = [](const TRQObject &, const QString &V, QString &Err) { return AgentCellsIntRule(V, Err, 0, 900); };
                break;
            default:
                break;
            }
            // These two hold only "x" or nothing, so they are shown as check boxes in every row
            // and need no editor widget.
            if (item == diVMailNotify || item == diNoSSO) {
                col.Kind = eckCheckBox;
                col.ShowsCheckBox = [](const TRQObject &) { return true; };
            } else {
                col.Editor = ItemEditor(item);
            }
            col.Required = item == diUsrName || item == diFirstName || item == diLastName;
        } else {
            col.Kind = eckReadOnly;
        }
        // The size before push_back is the index the new column will get, so this line must stay
        // ahead of it.
        FItemCol[std::size_t(item)] = int(columns.size());
        FColItem.append(item);
        columns.push_back(col);
    }
    // Column 0 (the id) is never grouped nor a check box: what the old columns had goes with them.
    RQGrid->SetColCount(1);
    Binding->SetColumns(columns);
    // Each group begins at an item and spans the columns that follow, so it relies on the
    // enumeration order: diVoiceMail with span 5 reaches to diVMailNotify. The items inside the
    // wider groups are always present; an optional item placed among them would make the span
    // cover a wrong column.
    for (const auto &[caption, item, span] : {std::tuple{QStringLiteral("Direct inward dialling (DID)"), diDIDCode, 3},
                                              std::tuple{QStringLiteral("Voice mail"), diVoiceMail, 5},
                                              std::tuple{QStringLiteral("Tessavo access"), diMobID, 2},
                                              std::tuple{QStringLiteral("Alias"), diCAS, 1}})
        if (ColumnOf(item) >= 0)
            RQGrid->AddColumnGroup(caption, ColumnOf(item), span);
    // The grid asks the window about editing, states, hints and the images.
    RQGrid->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        CanEdit = CanEdit && GridCanEdit(ACol, ARow);
    });
    // A state the grid has already found is kept; the window's own check is made only for cells
    // that are still normal.
    RQGrid->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        if (State == vsNormal)
            State = GridValidateCell(ACol, ARow);
    };
    RQGrid->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = GridGetHint(ACol, ARow);
        if (!hint.isEmpty())
            Info.HintStr = hint;
    };
    RQGrid->OnDrawCell = [this](TRQGridFrame *, int ACol, int ARow, const QRect &, TGridDrawState, QString &Text) {
        const TDataItemType item = ItemAt(ACol);
        // If the grid's font has no lock glyph, the word "Locked" remains as the cell's text.
        const bool image = QFontMetrics(RQGrid->font()).inFontUcs4(kAgentCellsLockGlyph.toUcs4().value(0));
        if (item == diLock && ARow >= TRQGridFrame::FixedRows() && !Text.isEmpty())
            Text = image ? kAgentCellsLockGlyph : Text;
        else if (item == diNoSSO && ARow >= TRQGridFrame::FixedRows() && !Text.isEmpty() &&
                 Binding->Column(ACol).Kind != eckCheckBox)
            Text = kAgentCellsOverrideGlyph;
    };
    // A known width is applied again. A column without one is fitted to its content, but only on a
    // rebuild: at the first build the map is empty and the widths are left alone.
    for (int c = 0; c < FColItem.size(); ++c) {
        const int item = int(FColItem.at(c));
        if (widths.value(item) > 0) {
            RQGrid->SetColWidth(c, widths.value(item));
            // Has to be tested before the entry is removed at the end of the loop, since that
            // entry is the only sign that the column was away and has come back.
            if (FRemovedWidths.contains(item))
                FRestoredWidths.insert(item, widths.value(item));
        } else if (!widths.isEmpty()) {
            RQGrid->FitColumn(c, true, true);
        }
        // Even a narrow stored width is raised to 16 scaled pixels so the lock or check mark has
        // room.
        if (FColItem.at(c) == diLock || FColItem.at(c) == diNoSSO)
            RQGrid->SetColWidth(c, std::max(RQGrid->ColWidth(c), ScaleByDPI(16)));
        FRemovedWidths.remove(item);
    }
}

// --- Cell rules -------------------------------------------------------------------------------------

bool TAgentFrm::CanModifyUser(TAgent *Agent) const
{
    if (!Agent)
        return false;
    if (Agent->IsNew())
        return true;
    // An existing user without a resolvable role cannot be changed, and neither can one whose role
    // is missing from the current administrator's own list.
    TRole *role = Agent->GetRole();
    return role && CurrentUser()->Roles().IndexOf(Agent->RoleName(), nullptr) >= 0;
}

// Checks go from general to particular: the window's right, the row's object, the column, the
// user, and last the item's own condition. GridGetHint explains a refusal from the same
// conditions, so the two must be changed together.
bool TAgentFrm::GridCanEdit(int ACol, int ARow) const
{
    const TDataItemType item = ItemAt(ACol);
    if (!FCanModify || item == diCount)
        return false;
    TAgent *a = AgentCellsAgentOf(RQGrid->RQObjects(ARow));
    // A row without a user is editable only where the grid accepts a new object, and there only in
    // the user name, so a new user starts with the name.
    if (!a)
        return item == diUsrName && FCanOwn && RQGrid->TakesNewObject(ARow);
    const TEditorColumn &col = Binding->Column(ACol);
    if (a->IsDeleted() || !col.Write || col.Kind == eckReadOnly || !CanModifyUser(a))
        return false;
    // The user name is fixed once the user is no longer new. The voice mail cells open one after
    // another: phone number, number for listening, DTMF sequence, delay. With only the phone
    // number filled, the number for listening can be edited but the DTMF sequence and the delay
    // cannot.
    switch (item) {
    case diUsrName:
        return a->IsNew();
    case diRole:
        return a->IsNew() || CurrentUser()->CanAdministerAgent(a);
    case diVMailNr:
        return !a->AapNumber().isEmpty();
    case diVMailDTMF:
    case diVMailNotify:
        return !a->AapNumber().isEmpty() && !a->AapPollNumber().isEmpty();
    case diVMailDelay:
        return !a->AapNumber().isEmpty() && !a->AapPollNumber().isEmpty() && !a->AapLoginDTMF().isEmpty();
    case diCAS:
        return !FCasType.isEmpty();
    case diNoSSO:
    case diSSOAuthId:
        return FCanOwn && FElevated;
    default:
        return true;
    }
}

// Counts are taken over all loaded users in one pass and kept until FCountsValid is cleared, so
// validating many cells does not walk the list for each. Only the five items listed in the loop
// are counted; asking for another gives 0. The comparison is exact, including case.
int TAgentFrm::ValueCount(TDataItemType Item, const QString &Value) const
{
    if (!FCountsValid) {
        for (auto &counts : FValueCounts)
            counts.clear();
        for (int i = 0; FAgents && i < FAgents->Count(); ++i) {
            TAgent *a = FAgents->GetAgent(i);
            // Removed or deleted users do not block their values, so another user can take them
            // over.
            if (!a || a->IsRemoved() || a->IsDeleted())
                continue;
            for (TDataItemType item : {diSSOAuthId, diMobID, diDIDCode, diDIDNr, diCAS}) {
                const QString v = item == diCAS ? a->ExtIds().GetID(FCasType) : ItemText(*a, item);
                if (!v.isEmpty())
                    ++FValueCounts[std::size_t(item)][v];
            }
        }
        FCountsValid = true;
    }
    return FValueCounts[std::size_t(Item)].value(Value);
}

// Rows without a user and users marked for deletion are always normal. Users the administrator may
// not administer are not faulted for their sign-on id or role, as the administrator could not
// correct them.
TValueState TAgentFrm::GridValidateCell(int ACol, int ARow) const
{
    TAgent *a = AgentCellsAgentOf(RQGrid->RQObjects(ARow));
    const TDataItemType item = ItemAt(ACol);
    if (!a || a->IsDeleted() || item == diCount)
        return vsNormal;
    const QString cell = RQGrid->Cells(ACol, ARow);
    const bool administrable = a->IsNew() || CurrentUser()->CanAdministerAgent(a);
    QString err;
    switch (item) {
    case diSSOAuthId:
        if (!administrable || cell.isEmpty())
            return vsNormal;
        if (!AgentCellsInSet(AgentCellsSsoChars(), cell))
            return vsInvalid;
        return ValueCount(item, cell) > (a->SsoAuthId() == cell ? 1 : 0) ? vsDuplicate : vsNormal;
    case diUsrName:
        // An existing name cannot be edited in the grid, so only new users' names are checked.
        if (!a->IsNew())
            return vsNormal;
        if (cell.isEmpty())
            return vsMissing;
        if (!TAgentBase::ValidDBName(cell, err))
            return vsInvalid;
        return NameTaken(cell, a) ? vsDuplicate : vsNormal;
    case diFirstName:
    case diLastName:
        if (cell.isEmpty())
            return vsMissing;
        return TAgentBase::ValidatePersonName(cell, err) ? vsNormal : vsInvalid;
    case diRole:
        // A role counts as fine as soon as it resolves to an object. If it does not, an empty name
        // means missing and any other name means an unknown role.
        if (!administrable || a->GetRole())
            return vsNormal;
        return a->RoleName().isEmpty() ? vsMissing : vsInvalid;
    case diMobID:
    case diDIDCode:
    case diDIDNr: {
        // The stored value is checked here, so the user itself is among those counted and the
        // limit is 1. If two users both have the code 4711, the count is 2 and both cells are
        // marked as duplicates.
        const QString v = ItemText(*a, item);
        if (!(a->IsNew() || FCanModify) || v.isEmpty())
            return vsNormal;
        if (!TAgentBase::ValidNumber(v, err))
            return vsInvalid;
        return ValueCount(item, v) > 1 ? vsDuplicate : vsNormal;
    }
    case diPrimQ:
        if (!(a->IsNew() || FCanModify) || a->PrimaryDomain().isEmpty())
            return vsNormal;
        return FQueues && FQueues->GetByDBName(a->PrimaryDomain()) ? vsNormal : vsInvalid;
    case diCAS: {
        const QString v = a->ExtIds().GetID(FCasType);
        return !v.isEmpty() && ValueCount(item, v) > 1 ? vsDuplicate : vsNormal;
    }
    default:
        return vsNormal;
    }
}

// Collects every remark that applies and puts each on its own line: first the lock and override
// notes, then what is wrong with the value, last why the cell cannot be edited. A read-only grid
// gives no hints at all.
QString TAgentFrm::GridGetHint(int ACol, int ARow) const
{
    if (RQGrid->ReadOnly())
        return QString();
    const TDataItemType item = ItemAt(ACol);
    const QString caption = ACol >= 0 && ACol < Binding->ColumnCount() ? Binding->Column(ACol).Caption : QString();
    // Only the sign-on id has a header hint, because its caption is the raw parameter key.
    if (ARow < TRQGridFrame::FixedRows())
        return item == diSSOAuthId ? QStringLiteral("SSO authentication ID") : QString();
    TAgent *a = AgentCellsAgentOf(RQGrid->RQObjects(ARow));
    if (!a || item == diCount)
        return QString();
    QStringList parts;
    const TValueState state = GridValidateCell(ACol, ARow);
    const QString cell = RQGrid->Cells(ACol, ARow);
    QString err;
    if (item == diLock && a->AccountLocked())
        parts << QStringLiteral("This account is locked");
    if (item == diNoSSO && a->SsoOverrideAllowed())
        parts << QStringLiteral("This user is allowed to login with username and password even if SSO is enforced.");
    // New users get the reason for an invalid value as well, whereas existing ones are only told
    // about duplicates here. Names and roles are handled further down.
    if (a->IsNew()) {
        switch (item) {
        case diSSOAuthId:
        case diUsrName:
            if (state == vsInvalid)
                parts << QStringLiteral("Invalid value");
            else if (state == vsDuplicate)
                parts << AgentCellsExists(cell, caption);
            break;
        case diMobID:
        case diDIDCode:
        case diDIDNr:
            if (state == vsInvalid) {
                // GridValidateCell discards the message, so the check is run again just to obtain
                // its text.
                TAgentBase::ValidNumber(ItemText(*a, item), err);
                parts << err;
            } else if (state == vsDuplicate) {
                parts << AgentCellsExists(cell, caption);
            }
            break;
        case diPrimQ:
            if (state == vsInvalid)
                parts << QStringLiteral("Invalid value");
            break;
        case diCAS:
            if (state == vsDuplicate)
                parts << AgentCellsExists(cell, caption);
            break;
        default:
            break;
        }
    } else if (state == vsDuplicate) {
        parts << AgentCellsExists(cell, caption);
    }
    if (item == diFirstName || item == diLastName) {
        if (state == vsMissing)
            parts << QStringLiteral("Missing value for %1").arg(caption);
        else if (state == vsInvalid && a->IsNew() && !TAgentBase::ValidatePersonName(cell, err))
            parts << err;
    }
    if (item == diRole && state == vsInvalid)
        parts << QStringLiteral("Invalid value for %1").arg(caption);
    if (item == diRole && state == vsMissing)
        parts << QStringLiteral("Missing value for %1").arg(caption);
    // The role restriction is reported alone: filling in another cell would not help a user who
    // may not be modified anyway.
    if (!a->IsNew() && !CanModifyUser(a)) {
        parts << QStringLiteral("Your access role prevents you from modifying this user");
    } else if (!GridCanEdit(ACol, ARow)) {
        // Finds the first empty cell in the voice mail chain that blocks this one. With a phone
        // number but no number for listening, the hint on the delay names "Number for listening",
        // not the DTMF sequence. For other items diCount remains and nothing is added.
        TDataItemType needed = diCount;
        if (item == diVMailNr)
            needed = diVoiceMail;
        else if ((item == diVMailDTMF || item == diVMailNotify) && !a->AapNumber().isEmpty())
            needed = diVMailNr;
        else if (item == diVMailDTMF || item == diVMailNotify)
            needed = diVoiceMail;
        else if (item == diVMailDelay)
            needed = a->AapNumber().isEmpty() ? diVoiceMail : a->AapPollNumber().isEmpty() ? diVMailNr : diVMailDTMF;
        if (needed != diCount && ColumnOf(needed) >= 0 && FCanModify)
            parts << QStringLiteral("You must enter a value for \"%1\" to edit this cell.")
                         .arg(Binding->Column(ColumnOf(needed)).Caption);
    }
    return parts.join(QStringLiteral("\r\n"));
}

void TAgentFrm::FocusFirstInvalidCell()
{
    const int row = RQGrid->Row();
    // The order of this list decides which cell gets the focus when several are not valid.
    for (TDataItemType item : {diUsrName, diFirstName, diLastName, diRole}) {
        const int col = ColumnOf(item);
        if (col >= 0 && GridValidateCell(col, row) != vsNormal) {
            RQGrid->SelectCell(col, row);
            // The cell is selected in any case, but the editor opens only in a visible grid and
            // where editing is allowed. The return leaves the details panel as it was until all
            // four cells are valid.
            if (RQGrid->isVisible() && GridCanEdit(col, row))
                RQGrid->Edit(col, row);
            return;
        }
    }
    UpdateDetails();
}
