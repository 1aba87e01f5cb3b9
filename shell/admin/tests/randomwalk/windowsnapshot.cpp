#include "windowsnapshot.h"

#include "agentapp/gui/quicktextform.h"
#include "channels/gui/emailaccountsfrm.h"
#include "flows/callparam.h"
#include "flows/objectrefs.h"
#include "model/accessfunc.h"
#include "model/agent.h"
#include "schedules/gui/ivrscheduleform.h"
#include "shell/kit/areafilterframe.h"
#include "telephony/gui/callparamform.h"
#include "telephony/gui/provisionform.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/sellistframe.h"
#include "users/gui/agentfrm.h"
#include "users/gui/rolefrm.h"

#include "base/rqobject.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>

namespace {

// Values the server (or the program, from what the server holds) sets otherwise than they were shown,
// so that the window opened again shows another value on purpose. Window: its class; Key: a regular
// expression over the editor's key, or over "grid key/column caption" for a grid's column.
struct TKnownChange
{
    const char *Window;
    const char *Key;
    const char *Why;
    // For a grid: its rows are matched by this column, and a row shown on one side only is no
    // difference (rows the user opens under another, shown until the window is closed).
    const char *RowKey = nullptr;
    // Only while this holds for the window as it is kept (what it shows then is left out of the shot).
    bool (*When)(const QWidget *Window) = nullptr;
    // For an editor that shows a detail of what another one chose: a regular expression over that
    // editor's key. The detail is compared only when the chooser shows the same on both sides.
    const char *ChosenBy = nullptr;
    // For a grid's column: only its cells that showed Shown are stored otherwise, as Stored; its other
    // cells are compared.
    const char *Shown = nullptr;
    const char *Stored = nullptr;
};

bool ScheduleMarkedDeleted(const QWidget *Window)
{
    const auto *form = qobject_cast<const TScheduleFrm *>(Window);
    const TScheduleBase *chosen = form && form->cbSchedule ? form->cbSchedule->Current() : nullptr;
    return chosen && chosen->IsDeleted();
}

// The objects of a grid's rows, those the find bar hides too.
QList<const TRQObject *> GridObjects(const TRQGridFrame *Grid)
{
    QList<const TRQObject *> objects;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const TRQObject *o = Grid->RQObjects(r))
            objects << o;
    for (const TGridRow &hidden : Grid->HiddenRows())
        if (hidden.Obj)
            objects << hidden.Obj;
    return objects;
}

// The user accounts filtered on a role show a user of another role (one added under the filter stays
// until the grid is filled again).
bool UserOutsideRoleFilter(const QWidget *Window)
{
    const auto *form = qobject_cast<const TAgentFrm *>(Window);
    if (!form || form->cbFilterRole->isHidden() || form->cbFilterRole->currentIndex() <= 0)
        return false;
    for (const TRQObject *o : GridObjects(form->RQGrid))
        if (const auto *a = dynamic_cast<const TAgent *>(o); a && a->RoleName() != form->cbFilterRole->currentText())
            return true;
    return false;
}

// The user accounts filtered on a sub area show a user no longer in it (taken out by the sub-area
// dialog, the grid not filled again).
bool UserOutsideSubAreaFilter(const QWidget *Window)
{
    const auto *form = qobject_cast<const TAgentFrm *>(Window);
    const TOrgArea *area = form ? form->AreaFilter->OrgArea() : nullptr;
    const TSubArea *sub = area ? form->AreaFilter->SubArea() : nullptr;
    if (!sub || sub == area->AllSubArea() || sub == area->NoSubArea())
        return false;
    for (const TRQObject *o : GridObjects(form->RQGrid))
        if (auto *a = const_cast<TAgent *>(dynamic_cast<const TAgent *>(o));
            a && !a->IsDeleted() && a->SubAreas().IndexOfDBName(sub->DBName()) < 0)
            return true;
    return false;
}

// The access roles' current role manages a role marked deleted.
bool DeletedRoleManaged(const QWidget *Window)
{
    auto *form = qobject_cast<TRoleFrm *>(const_cast<QWidget *>(Window));
    if (!form || !form->Roles())
        return false;
    const TRQObjectList &managed = form->slfRoles->SelectedObjects();
    for (int i = 0; i < form->Roles()->Count(); ++i)
        if (const TRQObject *role = form->Roles()->GetRQObject(i);
            role && role->IsDeleted() && managed.IndexOfDBName(role->DBName()) >= 0)
            return true;
    return false;
}

// The e-mail accounts window shows work-item accounts on its accounts page.
bool WorkItemAccountsShown(const QWidget *Window)
{
    const auto *form = qobject_cast<const TEmailAccountConfigForm *>(Window);
    return form && !form->MailAccountsShown() && form->pcTabs->currentWidget() == form->tsAccountInfo;
}

// The interaction search's group box with every kind shown at "No search".
bool InteractionSearchAllNone(const QWidget *Window)
{
    const QWidget *group = Window->findChild<QWidget *>(QStringLiteral("gbPIv"));
    if (!group)
        return false;
    bool any = false;
    for (const QComboBox *box : group->findChildren<QComboBox *>(QStringLiteral("cbCombo"))) {
        if (!box->isVisibleTo(Window))
            continue;
        any = true;
        if (box->currentText() != QLatin1String("No search"))
            return false;
    }
    return any;
}

bool EvalRowsHidden(const QWidget *Window)
{
    const auto *grid = Window->findChild<TRQGridFrame *>(QStringLiteral("rqgEval"));
    return grid && grid->HiddenCount() > 0;
}

// An escalation rule of the grid names no queue: no escalation, which the save does not send (a rule is
// added only with a queue) and the window does not read again.
bool EscalationWithoutQueue(const QWidget *Window)
{
    const auto *grid = Window->findChild<TRQGridFrame *>(QStringLiteral("rqgEsc"));
    if (!grid)
        return false;
    for (int r = 1; r < grid->RowCount(); ++r)
        if (const TRQObject *o = grid->RQObjects(r); o && !o->IsDeleted() && grid->Cells(2, r).isEmpty())
            return true;
    for (const TGridRow &hidden : grid->HiddenRows())
        if (hidden.Obj && !hidden.Obj->IsDeleted() && hidden.Cell(2).isEmpty())
            return true;
    return false;
}

bool ProvisionWithoutRecord(const QWidget *Window)
{
    const auto *form = qobject_cast<const TProvisionForm *>(Window);
    return form && !form->Current();
}


const TKnownChange KnownServerChanges[] = {
    // Shown while the user asks for them.
    {"TDialogueFrm", "rqgFlowsGrid$", "hidden flows are rows shown while the user shows them", "ID"},
    {"TErrandEscForm", "^pnlMain/rqgEsc$",
     "a rule given a task type and no queue is no escalation: the save sends a rule only with its queue, and "
     "the window opened again shows none for that task type",
     "ID", EscalationWithoutQueue},
    {"TDialogueFrm", "rqgFlowsGrid/Hidden$", "the column of hidden flows is shown with them"},
    {"TCallParamForm", "^pnlMain/splOrder/rqgParams$",
     "protected parameters are rows shown while the user shows them (the grid menu)", "Name"},
    {"TDialogueFrm", "rqgObjects/Info$", "a menu's exit counts, filled in when its details are read"},
    {"TDialogueFrm", "^pnlMain/splMain/pnlAccess/splAccess/rqgAccess$",
     "the A numbers of a B number are rows shown while it is opened", "A/B (Access number)"},
    // Not stored at all: a setting of the window's next step, a search, a view.
    {"TIvrGroupDnFrm", "^(cbIvrGroup|edtDNNumber|sedCount)$", "the group, first number and quantity the next Add adds"},
    {"TEscPointFrm", "^pnlMain/(edtEscalationPoint|cbFromOrgArea|cbToOrgArea|cbServices)$",
     "the name, areas and service of the escalation point the next Add adds"},
    {"TInformationGuideFrm", "(sedMaxRecord|fcbFreeText|cggCategories|cggGuideRecords|QRadioButton#\\d)$",
     "the search of the guide's records (its keys, free text, kind, row limit) and the records it found"},
    {"TDomainFrm", "chShowLinks$", "whether the grid draws the collaborations: a way of looking"},
    {"TAdminLogFrm", ".", "a log viewer: its criteria and the rows found are the search's"},
    {"TCallRecordsFrm", ".", "a search of call records: its criteria and the rows found are the search's"},
    {"TPhonebookAdminFrm", "^pgcTreeSearch/tbsSearch/", "the address-book search: the book searched and the criteria"},
    {"TPhonebookAdminFrm", "^rb(Personal|OrgArea|System)$",
     "the scope of books shown: the window opens on the personal books, and entering the area list chooses the "
     "area scope"},
    {"TSendMessageFrm", ".", "a message sent to agents, not kept"},
    {"TCampRecForm", "^pnlMain/gbSearch/",
     "the search of a campaign's records: the records searched and the fetch limit are the search's, and the "
     "window opens on the campaign's records and the default limit"},
    {"TCampRecForm", "^(?!pnlMain/gbSearch/)", "the records shown are those the search found", nullptr, nullptr,
     "^pnlMain/gbSearch/"},
    {"TToolsForm", ".",
     "the administrator procedures run from the dialogue flows: the procedure chosen, its arguments and the "
     "rows of a run are not kept (the dialog opens on no procedure)"},
    {"TEmailAlgorithmForm", "chShowHelp$", "whether the help to add a keyword is shown"},
    {"TAgentFrm", "^pnlMain/cbFilterRole$",
     "the role filter: a view that opens on all roles, its first entry \"[All]\" (\"All roles\" once the "
     "role editor was used from the window)"},
    {"TAgentFrm", "^pnlMain/sptDetails/RQGrid$",
     "filtered on a role, the grid shows the users added under the filter until it is filled again; "
     "opened again it shows the filter's users only",
     nullptr, UserOutsideRoleFilter},
    {"TAgentFrm", "^pnlMain/sptDetails/(RQGrid|pnlDetails/.+)$",
     "filtered on a sub area, the grid shows a user taken out of that sub area until it is filled again; "
     "opened again it shows the sub area's users only (and another one current)",
     nullptr, UserOutsideSubAreaFilter},
    {"TQuickTextForm", "^pnlMain/splMain/(cggQTexts|splRight/(Editor|slfSubAreas/QListWidget#\\d))$",
     "filtered on a sub area, the grid shows a copy or a new text made under the filter outside that sub area "
     "until it is filled again; opened again it shows the sub area's texts only (and another one current)",
     nullptr,
     [](const QWidget *Window) {
         const auto *form = qobject_cast<const TQuickTextForm *>(Window);
         const TListEditor *binding = form ? form->Binding() : nullptr;
         if (!binding || !binding->Shows)
             return false;
         for (const TRQObject *q : GridObjects(form->cggQTexts))
             if (!q->IsDeleted() && !binding->Shows(*q))
                 return true;
         return false;
     }},
    {"TAgentDnForm", "^pnlMain/cbGrouping$",
     "whether consecutive numbers are grouped: a view, kept with the window's layout until the program ends"},
    {"TAgentDnForm", "^pnlMain/sgDn$",
     "the rows are the numbers grouped or one by one as the grouping (a view) is on or off", nullptr, nullptr,
     "^pnlMain/cbGrouping$"},
    {"TProvisionForm", "^pnlMain/pnlDetails/", "values typed with no record: the inputs of the record the next step makes",
     nullptr, ProvisionWithoutRecord},
    {"TEmailAccountConfigForm", "^pnlMain/pcTabs/tsSmtpServer/rqgSmtpServers$",
     "the SMTP servers' page not shown keeps what it last read; the window opens on e-mail accounts, whose "
     "loading reads the SMTP servers anew for the account frame and empties that page until it is shown",
     nullptr, WorkItemAccountsShown},
    // Shown until the save removes it.
    {"TScheduleFrm", "^pnlMain/(cbSchedule|gbExceptions/rqgXDays)$",
     "a schedule marked deleted stays chosen (in the deleted colour, its details disabled) until OK deletes it",
     nullptr, ScheduleMarkedDeleted},
    // Set by the server at the save.
    {"TProvisionForm", "^pnlMain/rqgItems/Time$",
     "the last attempt: the server's log stamps each start or retry, read when the log is read again"},
    {"TQuickTextForm", "cggQTexts/(User|Time) \\(Created / last modified\\)$", "who saved the text and when"},
    {"TDomainFrm", "RQGrid/Agent count$",
     "the number of agents the agents list showed when it was opened for the queue: a view, not stored"},
    // Read from what the save left: the events read are those with protected parameters.
    {"TCallParamForm", "cbEvt$",
     "the event whose parameters are shown: a view; an event left without protected parameters is not read "
     "again, and the window opens on the first event read"},
    {"TCallParamForm", "slfOrder/QListWidget#\\d$",
     "the parameters of the event chosen; an event left without protected parameters is not read again, and "
     "the window opens on another event",
     nullptr, nullptr, "cbEvt$"},
    {"TCallParamForm", "slfOrder/QListWidget#\\d$",
     "the events are read with their protected parameters only: a parameter not protected, moved into an "
     "event, is stored with it and not shown again",
     nullptr,
     [](const QWidget *Window) {
         const auto *form = qobject_cast<const TCallParamForm *>(Window);
         const TEventParams *event = form ? form->CurrentEvent() : nullptr;
         for (int i = 0; event && i < event->Params().Count(); ++i)
             if (const TCallParameter *p = event->Params().GetItem(i); p && !p->Protected())
                 return true;
         return false;
     }},
    {"TRoleFrm", "^pnlMain/Splitter/pnlLists/gbManaged/slfRoles/",
     "a role marked deleted is shown among the roles the current role manages until OK deletes it, and "
     "the server drops it from them with it", nullptr, DeletedRoleManaged},
    // Stored otherwise by the program's own rule.
    {"TProactiveForm", "/Order \\(original\\)$",
     "the place a rule had when the rules were read: the save stores the order shown, read back as their places"},
    {"TRoutingStrategiesForm", "rqgStrategies/Iteration limit$",
     "a strategy made on the blank row as its type editor is left (before the closing question) starts with "
     "the iteration limit 1",
     nullptr, nullptr, nullptr, "", "1"},
    {"TQuorRouteForm", "rqgItems/\"No answer\" prio$",
     "a routing made on the blank row as its name editor is left (before the closing question) starts with "
     "the priority 5",
     nullptr, nullptr, nullptr, "", "5"},
    {"TQuorRouteForm", "rqgItems/Interval$",
     "a routing made on the blank row as its name editor is left (before the closing question) starts with "
     "the interval 30",
     nullptr, nullptr, nullptr, "", "30"},
    {"TRoutSearchOrderFrm", "^pnlMain/rqgOrder/#$",
     "a search-order row made on the blank row of an empty order as its key editor is left (before the "
     "question) shows its position 1",
     nullptr, nullptr, nullptr, "", "1"},
    {"TChatEntrancesForm", "rqgEntrances/Active$",
     "an entrance active without an engine (grayed) is sent as not active", nullptr, nullptr, nullptr, "?", ""},
    {"TChatEntrancesForm", "^pnlMain/pnlAccountInfo/(rqgPhrases|rqgMessages|memPhraseText|memMessageText)$",
     "a text typed in the memo under the phrases or messages goes into its cell when the memo is left (OK "
     "leaves it); the grids and their memos show it apart until then",
     nullptr,
     [](const QWidget *Window) {
         const auto typed = [Window](const char *Memo, const char *Grid, int Col) {
             const auto *memo = Window->findChild<QPlainTextEdit *>(QLatin1String(Memo));
             const auto *grid = Window->findChild<TRQGridFrame *>(QLatin1String(Grid));
             return memo && grid && memo->hasFocus() && memo->toPlainText() != grid->Cells(Col, grid->Row());
         };
         return typed("memPhraseText", "rqgPhrases", 2) || typed("memMessageText", "rqgMessages", 1);
     }},
    {"TClientSettingsFrm", "/(gbP?Answer|gbP?Pause|gbPContactData)/chkCaption$",
     "an answer, pause or contact-data group box is checked on opening when any of its boxes is checked (the "
     "boxes are compared)"},
    {"TUcConfigForm", "/(slfShowFields|slfFields)/QListWidget#0$",
     "the fields offered are those the system type offers besides the chosen ones: a chosen field it does not "
     "offer goes to the offered list when taken out and is not offered when the window opens again (the chosen "
     "fields are compared)"},
    {"TTaskEvalForm", "^pnlMain/rqgEval/#$",
     "under the find bar the position shown is the row's place among the rows shown; a row the bar hides is "
     "numbered again when it is shown (the order is compared by the other cells' rows)",
     nullptr, EvalRowsHidden},
    {"TClientSettingsFrm", "/gbPIv/chkCaption$",
     "the interaction search's group box is checked on opening unless every kind shown is \"No search\" (the "
     "kinds are compared)",
     nullptr, InteractionSearchAllNone},
    {"TTaskEvalForm", "^pnlMain/rqgEval/#$",
     "a saved rule deleted stays shown in its place, and counted in the numbers below it, until OK removes it; "
     "the rules below it are numbered again then (their other cells are compared)",
     nullptr,
     [](const QWidget *Window) {
         const auto *grid = Window->findChild<TRQGridFrame *>(QStringLiteral("rqgEval"));
         for (int r = 1; grid && r < grid->RowCount(); ++r)
             if (grid->RQObjects(r) && grid->RQObjects(r)->IsDeleted())
                 return true;
         return false;
     }},
    {"TTaskEvalForm", "^pnlMain/rqgEval/#$",
     "a rule inserted and left with nothing in it is given up by OK; the rules below it are numbered again "
     "then (their other cells are compared)",
     nullptr,
     [](const QWidget *Window) {
         const auto *grid = Window->findChild<TRQGridFrame *>(QStringLiteral("rqgEval"));
         for (int r = 1; grid && r < grid->RowCount(); ++r) {
             if (!grid->RQObjects(r) || !grid->RQObjects(r)->IsNew())
                 continue;
             bool empty = true;
             for (int c = 1; c < grid->ColCount() && empty; ++c)
                 empty = grid->Cells(c, r).isEmpty();
             if (empty)
                 return true;
         }
         return false;
     }},
};

// The pattern of an entry's key, made once for the run.
const QRegularExpression &KeyPattern(const TKnownChange &k)
{
    static QHash<const TKnownChange *, QRegularExpression> patterns;
    auto it = patterns.find(&k);
    if (it == patterns.end())
        it = patterns.insert(&k, QRegularExpression(QString::fromLatin1(k.Key)));
    return *it;
}

const TKnownChange *KnownChange(const QString &window, const QString &key)
{
    for (const TKnownChange &k : KnownServerChanges) {
        if (k.When || (qstrcmp(k.Window, "*") != 0 && window != QLatin1String(k.Window)))
            continue;
        if (KeyPattern(k).match(key).hasMatch())
            return &k;
    }
    return nullptr;
}

bool IsKnownChange(const QString &window, const QString &key)
{
    const TKnownChange *k = KnownChange(window, key);
    return k && !k->RowKey && !k->ChosenBy;
}

// A detail whose chooser shows something else in after (or nothing) shows another object's detail.
bool ChosenOtherwise(const QString &window, const QString &key, const QMap<QString, QString> &before,
                     const QMap<QString, QString> &after)
{
    const TKnownChange *k = KnownChange(window, key);
    if (!k || !k->ChosenBy)
        return false;
    const QRegularExpression chooser(QString::fromLatin1(k->ChosenBy));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (chooser.match(it.key()).hasMatch() && after.value(it.key(), QString()) != it.value())
            return true;
    return false;
}

// Something whose children are not the window's own values: a grid's cell editors and its find bar, a
// drop-down's or spin box's own line edit, a menu.
bool HoldsOthers(const QWidget *p)
{
    if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const TRQGridFrame *>(p) ||
        qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
        qobject_cast<const QMenu *>(p))
        return true;
    if (QByteArray(p->metaObject()->className()).contains("FindBar"))
        return true;
    if (qobject_cast<const QLineEdit *>(p)) // a spin edit's own parts
        return true;
    if (qobject_cast<const TAreaFilterFrame *>(p)) // the choice of the area shown (chosen again first)
        return true;
    return false;
}

// The widgets of the window whose values it shows, in the order of findChildren (depth first): none of
// another window (a dialog over it) nor inside something that holds others (HoldsOthers). One pass down
// the tree: a part below such a widget or another window is not visited at all.
void AddOwnWidgets(const QWidget *parent, QList<QWidget *> &out)
{
    for (QObject *o : parent->children()) {
        if (!o->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(o);
        if (w->isWindow())
            continue; // another window, and all below it
        out << w;
        if (!HoldsOthers(w))
            AddOwnWidgets(w, out);
    }
}

bool KeptInKey(const QWidget *p)
{
    return !p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"));
}

// A widget by its name, or else by its class and its place among the unnamed widgets of its class below
// the nearest ancestor the key names (the panels between have no names: two boxes in two unnamed panels
// of one frame are told apart).
QString Part(const QWidget *window, const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QWidget *anchor = w->parentWidget();
    while (anchor && anchor != window && !KeptInKey(anchor))
        anchor = anchor->parentWidget();
    int index = 0;
    if (anchor) {
        for (const QWidget *o : anchor->findChildren<QWidget *>()) {
            if (o == w)
                break;
            if (o->metaObject() == w->metaObject() && o->objectName().isEmpty())
                ++index;
        }
    }
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + QString::number(index);
}

// What a value shows against what it showed: short values whole; a list of items by the items on one
// side only; a long text from where the two part.
QString ValueDifference(const QString &After, const QString &Before)
{
    if (After.size() <= 60 && Before.size() <= 60)
        return QStringLiteral("shows \"%1\", before \"%2\"").arg(After, Before);
    const QString bar = QStringLiteral(" | ");
    if (After.contains(bar) || Before.contains(bar)) {
        const QStringList a = After.split(bar), b = Before.split(bar);
        QStringList more, less;
        for (const QString &i : a)
            if (!b.contains(i))
                more << i;
        for (const QString &i : b)
            if (!a.contains(i))
                less << i;
        QStringList parts;
        if (!more.isEmpty())
            parts << QStringLiteral("shows also \"%1\"").arg(more.join(bar).left(120));
        if (!less.isEmpty())
            parts << QStringLiteral("no longer \"%1\"").arg(less.join(bar).left(120));
        return QStringLiteral("%1 (of %2 items before)").arg(parts.join(QStringLiteral(", "))).arg(b.size());
    }
    int at = 0;
    while (at < After.size() && at < Before.size() && After.at(at) == Before.at(at))
        ++at;
    const int from = std::max(0, at - 20);
    return QStringLiteral("shows \"...%1\", before \"...%2\" (from character %3)")
        .arg(After.mid(from, 60), Before.mid(from, 60))
        .arg(from);
}

// A text as it is compared: without the blanks around it (the program trims what it stores), a
// secret's mask as one mark whatever its characters.
QString Comparable(const QString &text)
{
    const QString t = text.trimmed();
    // (Every cell of every snapshot comes here: the characters are looked at directly.)
    const auto isMask = [](QChar c) { return c == QLatin1Char('*') || c == QChar(0x25CF) || c == QChar(0x2022); };
    if (t.size() >= 3 && std::all_of(t.begin(), t.end(), isMask))
        return QStringLiteral("(secret)");
    // Zero-width marks a grid draws by (a hidden flow's name) are no text of the value.
    const auto isMark = [](QChar c) {
        return (c.unicode() >= 0x200B && c.unicode() <= 0x200D) || c.unicode() == 0x2060 || c.unicode() == 0xFEFF;
    };
    if (std::none_of(t.begin(), t.end(), isMark))
        return t;
    return QString(t).removeIf(isMark);
}

TGridShot ShootGrid(TRQGridFrame *grid)
{
    TGridShot shot;
    const int cols = grid->ColCount();
    // (A sort stays the rows' order when its mark is cleared by an edit: the column sorted last counts.)
    if (grid->SortColumn() >= 0)
        shot.Sort = QString::number(grid->SortColumn()) + (grid->SortForward() ? QLatin1Char('+') : QLatin1Char('-'));
    QMap<QString, int> seen;
    for (int c = 0; c < cols; ++c) {
        QString caption = grid->GetFullCaption(c);
        const int n = ++seen[caption];
        if (n > 1)
            caption += QStringLiteral("#%1").arg(n);
        shot.Columns << caption;
        shot.Typed << (!grid->NoEdit(c) && (grid->Control(c) || grid->IsCheckBox(c)));
    }
    // A column whose editor is marked as one of secrets (property quorSecret) is compared as a secret
    // whether the window shows it masked or, asked to, in the clear.
    QList<bool> secret;
    for (int c = 0; c < cols; ++c)
        secret << (grid->Control(c) && grid->Control(c)->property("quorSecret").toBool());
    // A new row's cells that take typed values: the columns' own editors, the cells an editor the form
    // gives opens in, and on the blank row the cell its open editor is in.
    auto add = [&shot, &secret, cols, grid](TRQObject *obj, const QStringList &cells, int r, bool blankTyped = false,
                                            bool hidden = false) {
        if (obj && obj->IsDeleted())
            return;
        if (!obj && std::all_of(cells.begin(), cells.end(), [](const QString &s) { return s.isEmpty(); }))
            return;
        TGridRowShot row;
        for (int c = 0; c < cols; ++c)
            row.Cells << (secret.value(c) && !cells.value(c).trimmed().isEmpty() ? QStringLiteral("(secret)")
                                                                                 : Comparable(cells.value(c)));
        row.New = obj ? obj->IsNew() : blankTyped;
        row.Hidden = hidden;
        if (row.New)
            for (int c = 0; c < cols; ++c)
                row.Typed << (shot.Typed.value(c) || (!obj && c == grid->Col()) ||
                              (obj && grid->OnEditCell() && r > 0 && !grid->NoEdit(c) && grid->IsCellEditable(c, r)));
        shot.Rows << row;
    };
    // An open editor's text is what its cell shows: leaving the editor (a click elsewhere, the step a
    // question follows) puts it into the cell, and a Cancel of that question leaves it there.
    const QWidget *editor = grid->CurrentEditor();
    QString typed;
    bool typing = false;
    if (editor && editor->isVisible() && grid->Col() >= 0 && grid->Col() < cols) {
        if (const auto *edit = qobject_cast<const QLineEdit *>(editor)) {
            typed = edit->text();
            typing = true;
        } else if (const auto *box = qobject_cast<const QComboBox *>(editor)) {
            typed = box->currentText();
            typing = true;
        }
    }
    if (grid->IsEmpty()) {
        // A grid with no objects: only its blank row, which holds what its open editor has typed.
        if (typing && !typed.isEmpty()) {
            QStringList cells;
            for (int c = 0; c < cols; ++c)
                cells << (c == grid->Col() ? typed : QString());
            add(nullptr, cells, -1, true);
            shot.CurrentRow = cells;
        }
    } else {
        for (int r = 1; r < grid->RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < cols; ++c)
                cells << (typing && r == grid->Row() && c == grid->Col() ? typed : grid->Cells(c, r));
            add(grid->RQObjects(r), cells, r, typing && r == grid->Row() && !grid->RQObjects(r));
            if (r == grid->Row()) {
                shot.CurrentRow = cells;
                shot.CurrentDeleted = grid->RQObjects(r) && grid->RQObjects(r)->IsDeleted();
            }
        }
    }
    // (a hidden row of a deleted object is not kept, so it is not counted either)
    for (const TGridRow &hidden : grid->HiddenRows()) {
        const qsizetype kept = shot.Rows.size();
        add(hidden.Obj, hidden.Cells, -1, false, true);
        if (shot.Rows.size() > kept)
            ++shot.Filtered;
    }
    return shot;
}

} // namespace

QString OpenedRow(const TGridRowShot &row)
{
    return row.Cells.join(QChar(0x1f));
}

namespace {

QString RowText(const QStringList &columns, const QStringList &cells)
{
    QStringList parts;
    for (int c = 0; c < columns.size(); ++c)
        parts << columns.at(c) + QLatin1Char('=') + QLatin1Char('"') + cells.value(c).left(40) + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

// A row named by its first cells with text.
QString RowName(const QStringList &cells, const QList<int> &cols)
{
    QStringList parts;
    for (int c : cols)
        if (const QString t = cells.value(c); !t.isEmpty() && parts.size() < 2)
            parts << t.left(30);
    return QLatin1Char('"') + parts.join(QStringLiteral(" / ")) + QLatin1Char('"');
}

// Whether the rows are in the order of one of the columns (as numbers or as texts, either way): a grid
// read sorted by it.
bool SortedByAColumn(const QList<QStringList> &rows)
{
    if (rows.size() < 2)
        return false;
    const qsizetype cols = rows.first().size();
    for (qsizetype c = 0; c < cols; ++c) {
        bool numbers = true;
        bool varies = false;
        for (const QStringList &r : rows) {
            bool ok = false;
            r.value(c).toDouble(&ok);
            numbers = numbers && ok;
            varies = varies || r.value(c) != rows.first().value(c);
        }
        if (!varies)
            continue;
        auto compare = [c, numbers](const QStringList &a, const QStringList &b) {
            if (numbers) {
                const double x = a.value(c).toDouble(), y = b.value(c).toDouble();
                return x < y ? -1 : (x > y ? 1 : 0);
            }
            return a.value(c).compare(b.value(c), Qt::CaseInsensitive);
        };
        bool up = true, down = true;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const int d = compare(rows.at(i - 1), rows.at(i));
            up = up && d <= 0;
            down = down && d >= 0;
        }
        if (up || down)
            return true;
    }
    return false;
}

// The rows both sides show, in the order each shows them: the order a window shows is the order it
// stores (a list's order, a new row's place). Rows the find bar hides have no place shown; a grid the
// user sorted otherwise on one side shows a view; a grid read sorted by a column (opened again its rows
// are in that column's order) may show a row new or changed since the window was opened elsewhere until
// it is read again: the other rows keep their order.
void CompareOrder(const QString &key, const TGridShot &before, const TGridShot &after, const QList<int> &from,
                  const QList<int> &to, QList<QPair<int, int>> matched, QStringList &out)
{
    if (before.Sort != after.Sort)
        return;
    matched.removeIf([&](const QPair<int, int> &m) {
        return before.Rows.at(m.first).Hidden || after.Rows.at(m.second).Hidden;
    });
    if (before.OpenedKnown) {
        QList<QPair<int, int>> byAfter = matched;
        std::sort(byAfter.begin(), byAfter.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        QList<QStringList> rows;
        for (const auto &m : std::as_const(byAfter)) {
            QStringList cells;
            for (int c : to)
                cells << after.Rows.at(m.second).Cells.value(c);
            rows << cells;
        }
        if (SortedByAColumn(rows))
            matched.removeIf([&](const QPair<int, int> &m) {
                return !before.Opened.contains(OpenedRow(before.Rows.at(m.first)));
            });
    }
    std::sort(matched.begin(), matched.end());
    bool inOrder = true;
    for (qsizetype i = 1; i < matched.size() && inOrder; ++i)
        inOrder = matched.at(i - 1).second < matched.at(i).second;
    if (inOrder)
        return;
    QStringList was, now;
    for (const auto &m : std::as_const(matched))
        was << RowName(before.Rows.at(m.first).Cells, from);
    std::sort(matched.begin(), matched.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    for (const auto &m : std::as_const(matched))
        now << RowName(before.Rows.at(m.first).Cells, from);
    // From the first place where the two differ.
    qsizetype first = 0;
    while (first < was.size() && was.at(first) == now.at(first))
        ++first;
    auto shortList = [first](QStringList l) {
        QString text = (first > 0 ? QStringLiteral("(row %1) ").arg(first + 1) : QString()) +
                       l.mid(first, 5).join(QStringLiteral(", "));
        if (l.size() > first + 5)
            text += QStringLiteral(", ...");
        return text;
    };
    out << QStringLiteral("%1: the rows show in another order: %2; before %3").arg(key, shortList(now), shortList(was));
}

void CompareGrids(const QString &window, const QString &key, const TGridShot &before, const TGridShot &after,
                  QStringList &out)
{
    // The columns both show, less the known ones; a column only one shows is a difference of its own.
    QList<int> from;
    QList<int> to;
    QList<bool> typed;
    QStringList columns;
    QList<const TKnownChange *> storedAs;
    for (int c = 0; c < before.Columns.size(); ++c) {
        const QString &caption = before.Columns.at(c);
        const TKnownChange *known = KnownChange(window, key + QLatin1Char('/') + caption);
        if (known && !known->Shown)
            continue;
        const int a = int(after.Columns.indexOf(caption));
        if (a < 0) {
            // A column empty in every row holds nothing to store (a position added and left empty).
            const bool empty = std::all_of(before.Rows.begin(), before.Rows.end(),
                                           [c](const TGridRowShot &r) { return r.Cells.value(c).isEmpty(); });
            if (!empty)
                out << QStringLiteral("%1: column \"%2\" is no longer shown").arg(key, caption);
            continue;
        }
        from << c;
        to << a;
        typed << before.Typed.value(c);
        columns << caption;
        storedAs << known;
    }
    auto project = [](const QStringList &cells, const QList<int> &cols) {
        QStringList p;
        for (int c : cols)
            p << cells.value(c);
        return p;
    };
    // A cell as it showed, or as what it showed is stored.
    auto sameCell = [&storedAs](qsizetype c, const QString &shown, const QString &now) {
        const TKnownChange *k = storedAs.at(c);
        return shown == now ||
               (k && shown == QString::fromUtf8(k->Shown) && now == QString::fromUtf8(k->Stored));
    };
    QList<QStringList> left;
    QList<int> leftAt; // the place in after of each row of left
    for (const TGridRowShot &r : after.Rows) {
        leftAt << int(left.size());
        left << project(r.Cells, to);
    }
    QList<QStringList> missing;
    QList<QPair<int, int>> matched; // a row of before, the row of after it is
    int at = -1;
    // Saved rows first (they match exactly), then the new ones (their read-only and empty cells are
    // the server's to fill).
    for (int pass = 0; pass < 2; ++pass) {
        at = -1;
        for (const TGridRowShot &r : before.Rows) {
            ++at;
            if (r.New != (pass == 1))
                continue;
            const QStringList want = project(r.Cells, from);
            QList<bool> typedHere = typed;
            if (!r.Typed.isEmpty())
                for (qsizetype c = 0; c < from.size(); ++c)
                    typedHere[c] = r.Typed.value(from.at(c));
            // A new row with nothing typed in it holds nothing to store: it need not stay, but when it
            // stays as it was shown it is no row of its own (its cells may come from an editor the form
            // opens itself, no column's own control).
            bool typedAny = false;
            for (qsizetype c = 0; c < want.size(); ++c)
                typedAny = typedAny || (typedHere.at(c) && !want.at(c).isEmpty());
            if (r.New && !typedAny) {
                if (const qsizetype same = left.indexOf(want); same >= 0) {
                    left.removeAt(same);
                    leftAt.removeAt(same);
                }
                continue;
            }
            qsizetype found = -1;
            for (qsizetype i = 0; i < left.size() && found < 0; ++i) {
                bool same = true;
                for (qsizetype c = 0; c < want.size() && same; ++c) {
                    if (r.New && (!typedHere.at(c) || want.at(c).isEmpty()))
                        continue;
                    same = sameCell(c, want.at(c), left.at(i).at(c));
                }
                if (same)
                    found = i;
            }
            if (found >= 0) {
                matched << qMakePair(at, leftAt.at(found));
                left.removeAt(found);
                leftAt.removeAt(found);
            } else {
                missing << want;
            }
        }
    }
    // (Rows matched by a key column are rows the user opens under another: where they show is a view.)
    if (const TKnownChange *k = KnownChange(window, key); !k || !k->RowKey)
        CompareOrder(key, before, after, from, to, matched, out);
    if (const TKnownChange *k = KnownChange(window, key); k && k->RowKey) {
        // Rows matched by their key column: one shown on one side only is none of the comparison's.
        const int kc = int(columns.indexOf(QString::fromLatin1(k->RowKey)));
        auto keyed = [kc](const QList<QStringList> &rows, const QStringList &r) {
            return std::any_of(rows.begin(), rows.end(), [&](const QStringList &o) { return o.value(kc) == r.value(kc); });
        };
        const QList<QStringList> missingAll = missing;
        const QList<QStringList> leftAll = left;
        missing.removeIf([&](const QStringList &r) { return kc < 0 || !keyed(leftAll, r); });
        left.removeIf([&](const QStringList &r) { return kc < 0 || !keyed(missingAll, r); });
    }
    for (const QStringList &m : std::as_const(missing))
        out << QStringLiteral("%1: a row shown before is not there: %2").arg(key, RowText(columns, m));
    for (const QStringList &m : std::as_const(left))
        out << QStringLiteral("%1: a row not shown before: %2").arg(key, RowText(columns, m));
}

} // namespace

QString WidgetKey(const QWidget *window, const QWidget *w)
{
    QStringList parts;
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (p == w || KeptInKey(p))
            parts.prepend(Part(window, p));
    return parts.join(QLatin1Char('/'));
}

TWindowSnapshot TakeSnapshot(QWidget *window)
{
    TWindowSnapshot s;
    if (!window)
        return s;
    s.Window = QString::fromLatin1(window->metaObject()->className());
    // The current object of each grid, to tell a detail grid's deleted row from its master's.
    QMap<QString, const TRQObject *> currents;
    QList<QWidget *> own;
    AddOwnWidgets(window, own);
    for (QWidget *w : std::as_const(own)) {
        if (auto *grid = qobject_cast<TRQGridFrame *>(w)) {
            TGridShot shot = ShootGrid(grid);
            shot.Hidden = !grid->isVisibleTo(window);
            const QString key = WidgetKey(window, w);
            s.Grids.insert(key, shot);
            if (const TRQObject *current = grid->RQObject())
                currents.insert(key, current);
            continue;
        }
        QString value;
        bool shown = true;
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            // A selection list's value box is the value the next item chosen gets, not a stored one.
            shown = !line->isReadOnly() && line->echoMode() == QLineEdit::Normal &&
                    !(w->parentWidget() && w->parentWidget()->parentWidget() &&
                      w->parentWidget()->parentWidget()->inherits("TSelectionListFrame"));
            value = line->text();
            // A spin edit's number, as the window stores it ("05" and "5" are one value).
            bool number = false;
            if (const qlonglong n = value.trimmed().toLongLong(&number); number && qobject_cast<TSpinEdit *>(line))
                value = QString::number(n);
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            // (QAbstractSpinBox: date and time edits; the kit's spin edit is a line edit.)
            shown = !spin->isReadOnly();
            value = spin->text();
            // A number box's number ("01" as typed is the 1 it holds).
            if (const auto *numbers = qobject_cast<QSpinBox *>(spin))
                value = QString::number(numbers->value());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            value = combo->currentText();
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            value = check->checkState() == Qt::Checked     ? QStringLiteral("checked")
                    : check->checkState() == Qt::Unchecked ? QStringLiteral("unchecked")
                                                           : QStringLiteral("grayed");
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            value = radio->isChecked() ? QStringLiteral("chosen") : QStringLiteral("not chosen");
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            shown = !plain->isReadOnly();
            value = plain->toPlainText();
        } else if (auto *text = qobject_cast<QTextEdit *>(w)) {
            shown = !text->isReadOnly();
            value = text->toPlainText();
        } else if (auto *list = qobject_cast<QListView *>(w); list && list->model()) {
            // A flat list (the chosen items of a selection list): its items as a set.
            // An object the save removes, shown as deleted in a selection list until then, is no item.
            const TSelListFrame *frame = nullptr;
            for (const QWidget *p = w->parentWidget(); p && !frame; p = p->parentWidget())
                frame = qobject_cast<const TSelListFrame *>(p);
            if (frame && !frame->NoTracking())
                frame = nullptr;
            QStringList items;
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
                const QModelIndex index = list->model()->index(r, list->modelColumn(), list->rootIndex());
                const auto *obj = frame ? reinterpret_cast<const TRQObject *>(index.data(Qt::UserRole).value<quintptr>())
                                        : nullptr;
                if (obj && obj->IsDeleted())
                    continue;
                items << index.data().toString();
            }
            items.sort();
            value = items.join(QStringLiteral(" | "));
        } else {
            shown = false;
        }
        // An editor on a page not shown shows what the page last showed (a detail of the row current
        // then, or nothing if the page was never read): only a grid's rows are kept there.
        if (shown && !w->isVisibleTo(window))
            shown = false;
        // A disabled editor shows no value in force (a limit switched off shows a default).
        if (shown && !w->isEnabled())
            shown = false;
        // An emptied spin edit still being typed in gets its value from before the typing back when it
        // is left (as the click on OK leaves it): its blank is no value.
        if (shown && w->hasFocus() && value.trimmed().isEmpty() &&
            (qobject_cast<QAbstractSpinBox *>(w) || w->inherits("TSpinEdit")))
            shown = false;
        if (shown)
            s.Values.insert(WidgetKey(window, w), Comparable(value));
        if (shown && w->hasFocus())
            s.Focus = WidgetKey(window, w);
        if (auto *filter = qobject_cast<TAreaFilterFrame *>(w))
            s.AreaFilter.insert(WidgetKey(window, w), filter->cbOrgArea->currentText() + QLatin1Char('|') +
                                                          filter->cbSubArea->currentText());
    }
    for (const TKnownChange &k : KnownServerChanges) {
        if (!k.When || s.Window != QLatin1String(k.Window) || !k.When(window))
            continue;
        const QRegularExpression &re = KeyPattern(k);
        s.Values.removeIf([&re](QMap<QString, QString>::iterator it) { return re.match(it.key()).hasMatch(); });
        s.Grids.removeIf([&re](QMap<QString, TGridShot>::iterator it) { return re.match(it.key()).hasMatch(); });
        // A column of a grid ("grid/caption"): left out of this shot, so it is not compared.
        for (auto it = s.Grids.begin(); it != s.Grids.end(); ++it) {
            TGridShot &g = it.value();
            for (qsizetype c = g.Columns.size() - 1; c >= 0; --c) {
                if (!re.match(it.key() + QLatin1Char('/') + g.Columns.at(c)).hasMatch())
                    continue;
                g.Columns.removeAt(c);
                if (c < g.Typed.size())
                    g.Typed.removeAt(c);
                // (the current row is found again by the grid's own columns: its cell is only blanked)
                if (c < g.CurrentRow.size())
                    g.CurrentRow[c].clear();
                for (TGridRowShot &r : g.Rows) {
                    if (c < r.Cells.size())
                        r.Cells.removeAt(c);
                    if (c < r.Typed.size())
                        r.Typed.removeAt(c);
                }
            }
        }
    }
    // A deleted current row whose object belongs to another grid's current object (an origin of the chat
    // engine chosen) is one of that row's details: the row the save removes is the owner's.
    for (auto it = s.Grids.begin(); it != s.Grids.end(); ++it) {
        const TRQObject *current = currents.value(it.key());
        if (!it->CurrentDeleted || !current)
            continue;
        for (const TRQObject *o = current->Owner(); o && it->CurrentDeleted; o = o->Owner())
            for (auto c = currents.cbegin(); c != currents.cend(); ++c)
                if (c.key() != it.key() && c.value() == o)
                    it->CurrentDeleted = false;
    }
    return s;
}

QStringList CompareSnapshots(const TWindowSnapshot &before, const TWindowSnapshot &after, int limit, bool skipFocus,
                             bool saved)
{
    QStringList out;
    if (before.Window != after.Window) {
        out << QStringLiteral("another window: %1, not %2").arg(after.Window, before.Window);
        return out;
    }
    // A row marked deleted was current: what the window showed beside it were the details of an object
    // the save removes; only that grid's own rows are compared.
    const auto deletedCurrent = std::find_if(before.Grids.cbegin(), before.Grids.cend(),
                                             [](const TGridShot &g) { return g.CurrentDeleted; });
    // Or the current row was one of a grid matched by a key that the window opened again does not show
    // (an A number opened under its B number): what the window showed beside it were that row's details.
    auto unshownCurrent = before.Grids.cend();
    for (auto it = before.Grids.cbegin(); it != before.Grids.cend() && unshownCurrent == before.Grids.cend(); ++it) {
        const TKnownChange *k = KnownChange(before.Window, it.key());
        const auto a = after.Grids.constFind(it.key());
        if (!k || !k->RowKey || a == after.Grids.cend())
            continue;
        const QString caption = QString::fromLatin1(k->RowKey);
        const QString key = it->CurrentRow.value(it->Columns.indexOf(caption));
        const qsizetype kc = a->Columns.indexOf(caption);
        if (!key.isEmpty() && kc >= 0 &&
            std::none_of(a->Rows.cbegin(), a->Rows.cend(), [&](const TGridRowShot &r) { return r.Cells.value(kc) == key; }))
            unshownCurrent = it;
    }
    const auto onlyGrid = saved && deletedCurrent != before.Grids.cend() ? deletedCurrent : unshownCurrent;
    const bool ofDeleted = onlyGrid != before.Grids.cend();
    // A grid whose every row the find bar hid had no current row: a grid or a list showing the current
    // row's details was empty for that, not for what it holds.
    const bool noneCurrent = std::any_of(before.Grids.cbegin(), before.Grids.cend(), [](const TGridShot &g) {
        return g.Filtered > 0 && g.Filtered == g.Rows.size() && g.CurrentRow.isEmpty();
    });
    for (auto it = before.Values.cbegin(); it != before.Values.cend() && !ofDeleted; ++it) {
        if (IsKnownChange(before.Window, it.key()) || (skipFocus && it.key() == before.Focus) ||
            (noneCurrent && it.value().isEmpty()) ||
            ChosenOtherwise(before.Window, it.key(), before.Values, after.Values))
            continue;
        // An editor not shown in after (a panel hidden, a page folded) has nothing to compare.
        const auto a = after.Values.constFind(it.key());
        if (a != after.Values.cend() && a.value() != it.value())
            out << QStringLiteral("%1: %2").arg(it.key(), ValueDifference(a.value(), it.value()));
    }
    // A grid of fixed rows showing such details (an offer per kind, a destination per type) keeps its
    // rows without a current row: only their labels, every cell that takes a value empty.
    auto onlyLabels = [](const TGridShot &g) {
        return std::all_of(g.Rows.cbegin(), g.Rows.cend(), [&g](const TGridRowShot &r) {
            for (qsizetype c = 0; c < r.Cells.size(); ++c)
                if (g.Typed.value(c) && !r.Cells.at(c).isEmpty())
                    return false;
            return true;
        });
    };
    for (auto it = before.Grids.cbegin(); it != before.Grids.cend(); ++it) {
        if (IsKnownChange(before.Window, it.key()) || (it->Hidden && it->Rows.isEmpty()) ||
            (noneCurrent && (it->Rows.isEmpty() || (it->Filtered == 0 && onlyLabels(*it)))) ||
            (ofDeleted && it != onlyGrid) ||
            ChosenOtherwise(before.Window, it.key(), before.Values, after.Values))
            continue;
        const auto a = after.Grids.constFind(it.key());
        if (a == after.Grids.cend())
            out << QStringLiteral("%1: the grid is not there").arg(it.key());
        else
            CompareGrids(before.Window, it.key(), it.value(), a.value(), out);
    }
    if (out.size() > limit) {
        const qsizetype more = out.size() - limit;
        out = out.mid(0, limit);
        out << QStringLiteral("...and %1 more").arg(more);
    }
    return out;
}

namespace {

// An item chosen as the user chooses it: the list closes on it.
void ChooseInCombo(QComboBox *combo, int i)
{
    QPointer<QComboBox> guard(combo);
    combo->setFocus(Qt::OtherFocusReason);
    combo->setCurrentIndex(i);
    if (guard)
        Q_EMIT combo->activated(i);
    if (guard)
        Q_EMIT combo->textActivated(combo->itemText(i));
}

QWidget *WidgetOfKey(QWidget *window, const QString &key)
{
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->window() == window && WidgetKey(window, w) == key)
            return w;
    return nullptr;
}

} // namespace

// The item of a drop-down that shows the kept value (kept as compared: without blanks around it).
int ComboIndexOf(const QComboBox *combo, const QString &value)
{
    for (int i = 0; i < combo->count(); ++i)
        if (Comparable(combo->itemText(i)) == value)
            return i;
    return -1;
}

QList<QPair<QString, QString>> ChoicesToMake(QWidget *window, const TWindowSnapshot &before,
                                             const TWindowSnapshot &now)
{
    QList<QPair<QString, QString>> choices;
    for (auto it = before.Values.cbegin(); it != before.Values.cend(); ++it) {
        const auto n = now.Values.constFind(it.key());
        if (n == now.Values.cend() || n.value() == it.value())
            continue;
        QWidget *w = WidgetOfKey(window, it.key());
        if (!w || !w->isEnabled() || !w->isVisibleTo(window))
            continue;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && ComboIndexOf(combo, it.value()) >= 0)
            choices << qMakePair(it.key(), it.value());
        else if (qobject_cast<QRadioButton *>(w) && it.value() == QLatin1String("chosen"))
            choices << qMakePair(it.key(), it.value());
    }
    return choices;
}

bool MakeChoice(QWidget *window, const QString &key, const QString &value)
{
    QWidget *w = WidgetOfKey(window, key);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const int i = ComboIndexOf(combo, value);
        if (i < 0)
            return false;
        ChooseInCombo(combo, i);
        return true;
    }
    if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        radio->click();
        return true;
    }
    return false;
}

QStringList AlignWindowTo(QWidget *window, const TWindowSnapshot &before, bool tabs)
{
    QStringList done;
    for (TAreaFilterFrame *filter : window->findChildren<TAreaFilterFrame *>()) {
        const QString want = before.AreaFilter.value(WidgetKey(window, filter));
        if (want.isEmpty())
            continue;
        const QString org = want.section(QLatin1Char('|'), 0, 0);
        const QString sub = want.section(QLatin1Char('|'), 1);
        if (filter->cbOrgArea->currentText() != org) {
            const int i = filter->cbOrgArea->findText(org);
            if (i >= 0 && filter->cbOrgArea->isEnabled()) {
                ChooseInCombo(filter->cbOrgArea, i);
                done << QStringLiteral("area \"%1\"").arg(org);
            }
        }
        if (filter->cbSubArea->currentText() != sub) {
            const int i = filter->cbSubArea->findText(sub);
            if (i >= 0 && filter->cbSubArea->isEnabled()) {
                ChooseInCombo(filter->cbSubArea, i);
                done << QStringLiteral("sub-area \"%1\"").arg(sub);
            }
        }
    }
    for (QTabBar *bar : window->findChildren<QTabBar *>()) {
        const auto shown = before.Tabs.constFind(WidgetKey(window, bar));
        if (!tabs || bar->window() != window || shown == before.Tabs.cend())
            continue;
        for (int i : *shown) {
            if (i >= 0 && i < bar->count() && bar->isTabEnabled(i) && bar->currentIndex() != i) {
                bar->setCurrentIndex(i);
                done << QStringLiteral("tab \"%1\"").arg(bar->tabText(i).remove(QLatin1Char('&')));
            }
        }
    }
    for (TRQGridFrame *grid : window->findChildren<TRQGridFrame *>()) {
        if (grid->window() != window || grid->IsEmpty())
            continue;
        const auto shot = before.Grids.constFind(WidgetKey(window, grid));
        if (shot == before.Grids.cend() || shot->CurrentRow.isEmpty())
            continue;
        // The row with the most cells as they were, of two as many the one whose first such cell lies
        // further left (a name rather than the server's "changed by"); the blank row when that was
        // current.
        int best = -1;
        int bestSame = 0;
        int bestFirst = 0;
        const bool blank =
            std::all_of(shot->CurrentRow.begin(), shot->CurrentRow.end(), [](const QString &c) { return c.isEmpty(); });
        if (blank && grid->RowIsBlank(grid->RowCount() - 1))
            best = grid->RowCount() - 1;
        for (int r = 1; r < grid->RowCount() && !blank; ++r) {
            int same = 0;
            int first = grid->ColCount();
            for (int c = 0; c < grid->ColCount(); ++c) {
                if (!shot->CurrentRow.value(c).isEmpty() && grid->Cells(c, r) == shot->CurrentRow.value(c)) {
                    ++same;
                    first = std::min(first, c);
                }
            }
            if (same > bestSame || (same > 0 && same == bestSame && first < bestFirst)) {
                best = r;
                bestSame = same;
                bestFirst = first;
            }
        }
        if (best > 0 && best != grid->Row()) {
            grid->GoToCell(std::max(0, grid->Col()), best);
            done << QStringLiteral("row %1 of %2").arg(best).arg(WidgetKey(window, grid));
        }
    }
    return done;
}
