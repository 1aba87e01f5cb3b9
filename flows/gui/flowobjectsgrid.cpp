// The objects grid of the flow editor window: the rows of the selected flow's objects, their summaries,
// status icons and hints, the reading of the data a drawn row lacks (one object per tick of the load
// timer), and the editing, adding and deleting of objects.
#include "flowobjectsgrid.h"
#include "accessnrpanel.h"

#include "dialoguefrm.h"
#include "dlgobjbaseform.h"
#include "flowimages.h"
#include "flowtreeform.h"
#include "selectflowobjtypeform.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "connection/usersettings.h"
#include "flows/accessnumber.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/menuobject.h"
#include "flows/phrase.h"
#include "flows/phraseobject.h"
#include "flows/startobject.h"
#include "flows/switchobject.h"
#include "model/modelsession.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <map>

namespace {

// Category and key of the stored single-click choice. SetupObjectsGrid reads it and
// pmiOldEditClick writes it through these same two constants; changing either text makes choices
// already stored under the old one unreachable.
const char *const ObjGridSettingsCategory = "DialogueFlows";
const char *const ObjGridStdObjEdit = "StdObjEdit";

// The rules by object type id. The map is built on the first call, so a rule registered while
// another source file's static objects are initialised still finds a live map. Code outside this
// namespace goes through RegisterFlowObjectRowRule and FlowObjectRowRule, which put the built-in
// rules in first.
std::map<int, TFlowObjectRowRule> &ObjGridRules()
{
    static std::map<int, TFlowObjectRowRule> rules;
    return rules;
}

// Paints one 16 by 16 status picture. Kind is also the picture's position in FlowStatusImages, and
// a Kind without a case of its own is taken as one of the four states.
QPixmap ObjGridStatusIcon(int Kind)
{
    if (Kind == FlowStatusAccessNumbers)
        return FlowAccessImages().Image(0);
    // A new pixmap has undefined content, so it is cleared to transparent before anything is drawn
    // on it.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
    case FlowStatusAssignments:
        // An arrow into a box.
        p.setPen(QPen(QColor(0x2e7d32), 1.6));
        p.drawRect(QRectF(6.5, 4.5, 8, 8));
        p.drawLine(QPointF(1, 8.5), QPointF(9, 8.5));
        p.drawLine(QPointF(6, 5.5), QPointF(9, 8.5));
        p.drawLine(QPointF(6, 11.5), QPointF(9, 8.5));
        break;
    case FlowStatusTimers:
        p.setPen(QPen(QColor(0x37474f), 1.4));
        p.setBrush(QColor(0xfff8e1));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case FlowStatusIvrStatistics:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1565c0));
        p.drawRect(QRectF(2, 9, 3, 6));
        p.drawRect(QRectF(6.5, 5, 3, 10));
        p.drawRect(QRectF(11, 2, 3, 13));
        break;
    default: {
        // The four states: grey, red, amber, green.
        static const QRgb colours[] = {0xff9e9e9e, 0xffd32f2f, 0xffffa000, 0xff388e3c};
        // Turns the kind back into a colour index: FlowStatusState + 2 gives 2, amber. The clamp
        // keeps a kind outside the four states from reading past the colour table.
        const int state = std::clamp(Kind - FlowStatusState, 0, 3);
        p.setPen(QPen(QColor::fromRgba(colours[state]).darker(140), 1));
        p.setBrush(QColor::fromRgba(colours[state]));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        // A speaker's sound waves mark the phrase states.
        p.setPen(QPen(Qt::white, 1.2));
        // Only state 3 gets the white bar, so it differs from the other states by shape as well as
        // by colour.
        if (state == 3)
            p.drawLine(QPointF(6, 8), QPointF(10, 8));
        break;
    }
    }
    return pm;
}

// One status icon of a description cell: its image and width, in drawing order from the right.
struct TObjGridIcon
{
    // Borrowed, not owned: it points into a shared image list, which must outlive the short-lived
    // icon list built for a cell.
    const TImageList *Images;
    int Index;
    int Kind; // 0 disconnected exits, 1 access numbers, 2 assignments, 3 timers, 4 IVR statistics, 5 state
    // The state from 0 to 3 that the rule returned; it has a meaning only with kind 5, where
    // ObjectCellHint passes it to StateHint.
    int State;
};

// Collects the icons that apply to the object now, the rightmost first. Painting, width
// calculation and hint lookup each build their list here, so the three agree on which icons a cell
// has and in what order. A new icon needs a new Kind here and a matching case in ObjectCellHint.
QList<TObjGridIcon> ObjGridIcons(TFlowObject &Object)
{
    QList<TObjGridIcon> icons;
    if (Object.HasDisconnectedExits() && IconList())
        icons << TObjGridIcon{&IconList()->ilHintIcons, 2, 0, 0};
    if (Object.HasAccessNumbers())
        icons << TObjGridIcon{&FlowStatusImages(), FlowStatusAccessNumbers, 1, 0};
    if (Object.HasAssignments())
        icons << TObjGridIcon{&FlowStatusImages(), FlowStatusAssignments, 2, 0};
    if (Object.HasTimers())
        icons << TObjGridIcon{&FlowStatusImages(), FlowStatusTimers, 3, 0};
    if (Object.GetIvrStatistics())
        icons << TObjGridIcon{&FlowStatusImages(), FlowStatusIvrStatistics, 4, 0};
    const TFlowObjectRowRule &rule = FlowObjectRowRule(Object.TypeId());
    if (rule.State) {
        const int state = rule.State(Object);
        // A rule answers -1 while the state can't be told, for instance before the phrases are
        // read, and then no state icon is shown. The upper bound keeps the index inside the four
        // state pictures for registered rules too.
        if (state >= 0 && state <= 3)
            icons << TObjGridIcon{&FlowStatusImages(), FlowStatusState + state, 5, state};
    }
    return icons;
}

// The room the description cell's icons take together. It must be given the same list that is
// painted, or text and icons would not fit beside each other.
int ObjGridIconsWidth(const QList<TObjGridIcon> &Icons)
{
    int width = 0;
    for (const TObjGridIcon &i : Icons)
        width += FlowCellIconWidth(*i.Images);
    return width;
}

// The first outlet's display text of a Gosub or Goto object (empty before its outlets are read).
QString ObjGridFirstOutletText(TFlowObject &Object)
{
    // Outlets() is used here and not GetOutlets(), the call by which the branch rule's Load reads
    // them: filling a cell or showing a hint should work with what is already there. A missing
    // list and an empty one both give an empty text.
    TOutletList *outlets = Object.Outlets();
    return outlets && outlets->Count() > 0 ? outlets->GetItem(0)->GetDisplayText() : QString();
}

// The shared rule of Gosub and Goto, which show where their first outlet leads. The lambda keeps
// the Word pointer and not a copy of the text, so Word must live as long as the rule; the callers
// pass string literals.
TFlowObjectRowRule ObjGridBranchRule(const char *Word)
{
    TFlowObjectRowRule rule;
    rule.Info = [](TFlowObject &o) { return ObjGridFirstOutletText(o); };
    rule.InfoHint = [Word](TFlowObject &o) {
        return QString::fromLatin1(Word) + QLatin1Char(' ') + ObjGridFirstOutletText(o);
    };
    // Only the info column depends on the outlets, so only drawing column 3 asks for a read. Load
    // then fetches just the outlets, where the default of tmrLoadTimer would reload the object's
    // details.
    rule.NeedsLoad = [](TFlowObject &o, int Col) { return Col == 3 && !o.OutletsLoaded(); };
    rule.Load = [](TFlowObject &o) { o.GetOutlets(); };
    return rule;
}

// The first condition that applies wins: no phrase known gives -1, a disabled phrase 0, no
// assigned item 1, an item without a sound file 2, otherwise 3. A disabled phrase that also lacks
// an item is therefore 0, not 1.
int ObjGridPhraseState(TFlowObject &Object)
{
    auto *po = dynamic_cast<TPhraseObject *>(&Object);
    TPhrase *phrase = po ? po->Phrase() : nullptr;
    if (!phrase)
        return -1;
    if (!phrase->Enabled())
        return 0;
    if (!phrase->IvrItem())
        return 1;
    return phrase->IvrItem()->SourcePhraseFile().isEmpty() ? 2 : 3;
}

// Rule of the phrase objects, which either play a recorded phrase or read out a call parameter. It
// sets no Load, so tmrLoadTimer falls back to reloading the object's details.
TFlowObjectRowRule ObjGridPhraseRule()
{
    TFlowObjectRowRule rule;
    rule.Info = [](TFlowObject &o) -> QString {
        auto *po = dynamic_cast<TPhraseObject *>(&o);
        if (!po)
            return QString();
        if (po->IsRecordedPhrase()) {
            TIvrItem *item = po->Phrase() ? po->Phrase()->IvrItem() : nullptr;
            // Gives for example "Welcome" welcome.wav. Both values go into one arg call, which
            // fills the places in a single pass, so a percent sign and digit inside the name are
            // not taken for a place to fill.
            return item ? QStringLiteral("\"%1\" %2").arg(item->GuiName(), item->SourcePhraseFile()) : QString();
        }
        if (TCallParameter *param = po->GetCallParameter())
            return QStringLiteral("%1:\"%2\"").arg(param->GuiName(), po->OutputFormatText());
        return QString();
    };
    rule.InfoHint = [](TFlowObject &o) -> QString {
        auto *po = dynamic_cast<TPhraseObject *>(&o);
        if (!po)
            return QString();
        if (po->IsRecordedPhrase()) {
            TIvrItem *item = po->Phrase() ? po->Phrase()->IvrItem() : nullptr;
            if (!item)
                return QString();
            if (item->SourcePhraseFile().isEmpty())
                return QStringLiteral("Phrase name: %1\r\nNO SOUND FILE LOADED").arg(item->GuiName());
            return QStringLiteral("Phrase name: %1\r\nSound file name: %2").arg(item->GuiName(), item->SourcePhraseFile());
        }
        TCallParameter *param = po->GetCallParameter();
        if (!param)
            return QStringLiteral("No call parameter assigned!");
        QString text = QStringLiteral("Call parameter: %1\r\n").arg(param->GuiName());
        // Numbers from 1 to PhraseOutputFormatCount have a readable name; others are shown by
        // their own format text. The count must not go beyond the table in PhraseReadFormatName,
        // which answers with an empty string past its end.
        if (po->OutputFormat() >= 1 && po->OutputFormat() <= PhraseOutputFormatCount)
            text += QStringLiteral("Read using format \"%1\"").arg(PhraseReadFormatName(po->OutputFormat()));
        else
            text += QStringLiteral("Custom format (%1)").arg(po->OutputFormatText());
        return text;
    };
    rule.State = ObjGridPhraseState;
    rule.StateHint = [](TFlowObject &, int State) -> QString {
        static const char *const hints[] = {"The phrase object is inactive",
                                            "The active phrase object has no assigned phrase",
                                            "The active phrase object has no uploaded sound file",
                                            "The phrase object is active"};
        return State >= 0 && State <= 3 ? QString::fromLatin1(hints[State]) : QString();
    };
    rule.NeedsLoad = [](TFlowObject &o, int Col) { return Col == 4 && !o.IsFullyLoaded(); };
    return rule;
}

// What a menu's row shows, taken from the menu object as far as it is read.
TMenuRowData ObjGridMenuData(TMenuObject &Menu)
{
    TMenuRowData data;
    data.DetailsLoaded = Menu.MenuDetailsRead();
    data.PhrasesLoaded = Menu.PhrasesLoaded();
    data.Enabled = Menu.Enabled();
    if (TOutletList *outlets = Menu.Outlets()) {
        // Only the choice outlets carry a DTMF choice; the fixed ones (Invalid, Timeout...) have none.
        for (int i = 0; i < outlets->Count(); ++i)
            if (auto *mo = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i)); mo && mo->IsChoice())
                data.Choices << TMenuRowChoice{mo->Choice(), mo->ChoiceEnabled(), mo->Id(), mo->GuiName()};
        // The target of the last outlet is what the texts of a disabled menu name as the place the
        // flow goes to. It stays empty when there are no outlets or the last one has no target.
        if (outlets->Count() > 0)
            if (TFlowObject *target = outlets->GetItem(outlets->Count() - 1)->Target())
                data.LastTargetText = target->GetDisplayText();
    }
    if (TPhraseList *phrases = Menu.Phrases()) {
        for (int i = 0; i < phrases->Count(); ++i) {
            TPhrase *p = phrases->GetItem(i);
            TIvrItem *item = p->IvrItem();
            // HasItem is kept apart from SoundFile because an empty file name alone can't tell a
            // phrase without an item from an item without a sound file, and the hint words the two
            // differently.
            data.Phrases << TMenuRowPhrase{p->GuiName(), p->Enabled(), item != nullptr,
                                           item ? item->SourcePhraseFile() : QString()};
        }
    }
    return data;
}

TFlowObjectRowRule ObjGridMenuRule()
{
    // Shared by the rule's lambdas, which hold it by value because this local is gone once the
    // rule is returned. An object that is not a menu gives a default TMenuRowData.
    auto data = [](TFlowObject &o) {
        auto *m = dynamic_cast<TMenuObject *>(&o);
        return m ? ObjGridMenuData(*m) : TMenuRowData{};
    };
    TFlowObjectRowRule rule;
    rule.Info = [data](TFlowObject &o) { return MenuInfoText(data(o)); };
    rule.InfoHint = [data](TFlowObject &o) {
        const TMenuRowData d = data(o);
        // Without the phrases the hint would list none and look complete, so there is no hint
        // until they are read.
        return d.PhrasesLoaded ? MenuHintText(d) : QString();
    };
    rule.State = [data](TFlowObject &o) { return MenuRowState(data(o)); };
    rule.StateHint = [](TFlowObject &, int State) { return MenuStateHint(State); };
    // The description column's state icon needs the phrases and the info text needs the details,
    // so drawing column 4 asks for a read when either is missing.
    rule.NeedsLoad = [](TFlowObject &o, int Col) {
        auto *m = dynamic_cast<TMenuObject *>(&o);
        return Col == 4 && m && (!m->MenuDetailsRead() || !m->PhrasesLoaded());
    };
    // Details and outlets, then the phrase slots; a changed menu keeps its edits (its editor reads it).
    rule.Load = [](TFlowObject &o) {
        auto *m = dynamic_cast<TMenuObject *>(&o);
        if (!m || m->IsNew())
            return;
        // Details come first, and only for a saved menu, because reloading would overwrite edits.
        // The phrases are tested on their own, so they are read for a changed menu too when they
        // are not there yet.
        if (!m->MenuDetailsRead() && m->IsSaved())
            m->ReloadDetails(nullptr);
        if (!m->PhrasesLoaded())
            m->GetPhrases();
    };
    return rule;
}

// The built-in rules, made once.
void ObjGridEnsureRules()
{
    // The initialiser of a local static runs once, which makes this cheap to call before each
    // lookup.
    static const bool made = [] {
        auto &rules = ObjGridRules();
        rules.emplace(fotGosub, ObjGridBranchRule("Gosub"));
        rules.emplace(fotGoto, ObjGridBranchRule("Goto"));
        rules.emplace(fotPhrase, ObjGridPhraseRule());
        rules.emplace(fotMenu, ObjGridMenuRule());
        TFlowObjectRowRule sw;
        // Serves both the cell and its hint, which differ only in the prefix. A switch without a
        // control object passes an empty name, and SwitchInfoText decides what that means for the
        // control kind.
        auto text = [](TFlowObject &o, bool WithPrefix) {
            auto *so = dynamic_cast<TSwitchObject *>(&o);
            if (!so)
                return QString();
            TRQObject *control = so->GetControlObject();
            return SwitchInfoText(so->IsFullyLoaded(), so->SwitchControl(), so->ActiveExit(),
                                  control ? control->GuiName() : QString(), WithPrefix);
        };
        sw.Info = [text](TFlowObject &o) { return text(o, false); };
        sw.InfoHint = [text](TFlowObject &o) { return text(o, true); };
        // A switch has no Load of its own: drawing column 4 queues it and tmrLoadTimer reloads its
        // details, after which the info column gets its text as well.
        sw.NeedsLoad = [](TFlowObject &o, int Col) { return Col == 4 && !o.IsFullyLoaded(); };
        rules.emplace(fotSwitch, sw);
        return true;
    }();
    (void)made;
}

} // namespace

// Made on the first call and not at program start, because pixmaps can be created only once the Qt
// application object exists.
const TImageList &FlowStatusImages()
{
    static const TImageList images = [] {
        TImageList list(QSize(16, 16));
        // The position in this table is the Kind handed to ObjGridStatusIcon and the index
        // ObjGridIcons uses, so the names must stay in the order of the FlowStatus constants, with
        // the four states last.
        static const char *const names[] = {"accessNumbers", "assignments", "timers", "ivrStatistics",
                                            "stateNone", "stateInactive", "stateMissing", "stateActive"};
        for (int i = 0; i < 8; ++i)
            list.Add(QString::fromLatin1(names[i]), ObjGridStatusIcon(i));
        return list;
    }();
    return images;
}

// Replaces the rule of a type, a built-in one included. Rows already filled keep their info text
// until FillObjectRow runs for them again.
void RegisterFlowObjectRowRule(int TypeId, TFlowObjectRowRule Rule)
{
    ObjGridEnsureRules();
    ObjGridRules()[TypeId] = std::move(Rule);
}

// A type without a rule gets a shared empty one, so callers need no null test for the rule itself
// but must test each of its functions before calling it. The reference stays valid when further
// types are registered, since a std::map does not move its entries.
const TFlowObjectRowRule &FlowObjectRowRule(int TypeId)
{
    ObjGridEnsureRules();
    static const TFlowObjectRowRule none;
    auto it = ObjGridRules().find(TypeId);
    return it == ObjGridRules().end() ? none : it->second;
}

// Names the kinds of control that refer to something else. Kind 1, the fixed state, is dealt with
// in SwitchInfoText before it gets here, and an unknown kind has an empty name.
QString SwitchControlKindName(int ControlKind)
{
    switch (ControlKind) {
    case 2: return QStringLiteral("Schedule");
    case 3: return QStringLiteral("Entrance");
    case 4: return QStringLiteral("Menu choice");
    case 5: return QStringLiteral("Menu choice callback");
    case 6: return QStringLiteral("Menu choice extra");
    default: return QString();
    }
}

// Builds the cell text and, with WithPrefix, the hint. Kind 4 with the name Main gives "Menu
// choice Main" in the cell and "Controlled by menu choice: Main" as the hint. Kind 1 ignores name
// and prefix: state 2 gives "Closed" both times. A switch that is not fully loaded gives nothing,
// so half-read values are not shown.
QString SwitchInfoText(bool FullyLoaded, int ControlKind, int State, const QString &ControlName, bool WithPrefix)
{
    if (!FullyLoaded)
        return QString();
    QString text;
    QString kind;
    if (ControlKind == 1) {
        // A fixed state has no kind name of its own: the state alone.
        return State == 1 ? QStringLiteral("Open") : State == 2 ? QStringLiteral("Closed") : QString();
    } else {
        kind = SwitchControlKindName(ControlKind);
        text = ControlName;
        // For an entrance, a missing name still has a meaning and gets a text of its own; for the
        // other kinds an empty name leaves the cell empty.
        if (text.isEmpty() && ControlKind == 3)
            text = QStringLiteral("[Current entrance]");
    }
    if (text.isEmpty())
        return QString();
    if (WithPrefix)
        return QStringLiteral("Controlled by %1: %2").arg(kind.toLower(), text);
    return kind + QLatin1Char(' ') + text;
}

// Describes a read format by its number, counted from 1, so the table's order is part of the
// meaning. Format 3 gives Long date 1 - "yyyy mm dd" (d1), and format 8, which has no pattern,
// gives Number 1 (a1). The bound 12 is the table's length and must change with it.
QString PhraseReadFormatName(int Format)
{
    struct TFormat
    {
        const char *Name;
        const char *Pattern;
        const char *Code;
    };
    static const TFormat formats[] = {
        {"Stored phrase", "", "m1"},        {"Recorded phrase", "", "M1"},
        {"Long date 1", "yyyy mm dd", "d1"}, {"Medium date", "dd mmm yy", "e1"},
        {"Short date", "dd mmm", "f1"},     {"Long date 2", "dd mmm yyyy", "g1"},
        {"Time of day", "hh nn", "k1"},     {"Number 1", "", "a1"},
        {"Number 2", "", "n1"},             {"Digits 1", "", "s1"},
        {"Digits 2", "", "s2"},             {"Phone number", "", "t1"},
    };
    if (Format < 1 || Format > 12)
        return QString();
    const TFormat &f = formats[Format - 1];
    QString text = QString::fromLatin1(f.Name);
    if (*f.Pattern)
        text += QStringLiteral(" - \"%1\"").arg(QString::fromLatin1(f.Pattern));
    return text + QStringLiteral(" (%1)").arg(QString::fromLatin1(f.Code));
}

// Sums the phrases up as one state. Items are counted over inactive phrases too, while missing
// sound looks only at active ones. With one inactive phrase that has an item and one active phrase
// without, the result is 2; with the active one alone it is 0, as no phrase has an item. One
// active phrase without sound is enough for 2, even when others have theirs.
int MenuRowState(const TMenuRowData &Menu)
{
    if (!Menu.PhrasesLoaded)
        return -1;
    bool anyItem = false, anyActive = false, missing = false;
    for (const TMenuRowPhrase &p : Menu.Phrases) {
        anyItem = anyItem || p.HasItem;
        if (p.Active) {
            anyActive = true;
            missing = missing || !p.HasItem || p.SoundFile.isEmpty();
        }
    }
    if (!anyItem)
        return 0;
    if (!anyActive)
        return 1;
    return missing ? 2 : 3;
}

// The texts are indexed by the result of MenuRowState and must keep its order. -1, the state not
// known yet, has no text.
QString MenuStateHint(int State)
{
    static const char *const hints[] = {"The menu object has no assigned phrases",
                                        "All phrases of the menu object are inactive",
                                        "The menu object has active phrases with missing sound files",
                                        "The menu object has active phrases"};
    return State >= 0 && State <= 3 ? QString::fromLatin1(hints[State]) : QString();
}

// Builds the info cell. A disabled menu shows only that it is inactive and where the flow goes
// instead. An enabled one lists its usable choices, such as "[1] [2] ", followed by the phrase
// count.
QString MenuInfoText(const TMenuRowData &Menu)
{
    if (!Menu.DetailsLoaded)
        return QString();
    if (!Menu.Enabled) {
        QString text = QStringLiteral("Inactive");
        if (!Menu.LastTargetText.isEmpty())
            text += QLatin1Char(' ') + Menu.LastTargetText;
        return text;
    }
    QString text;
    for (const TMenuRowChoice &c : Menu.Choices)
        if (c.Enabled && !c.Choice.isEmpty())
            text += QStringLiteral("[%1] ").arg(c.Choice);
    if (!Menu.Phrases.isEmpty()) {
        // Counts the phrases a caller can hear: active, with an item and with a sound file. Three
        // phrases of which one is inactive and the others complete are shown as "2 (3)". Until the
        // phrases are marked as loaded the first number stays 0.
        int sounding = 0;
        for (const TMenuRowPhrase &p : Menu.Phrases)
            if (Menu.PhrasesLoaded && p.Active && p.HasItem && !p.SoundFile.isEmpty())
                ++sounding;
        AppendPart(text, QStringLiteral("| "), QString(),
                   QStringLiteral("%1 (%2)").arg(sounding).arg(Menu.Phrases.size()));
    }
    return text;
}

// The long form of MenuInfoText. Each choice names its outlet, for example [1]->#205 "Sales", and
// each phrase its sound file or what it lacks. Unlike in the cell, an enabled choice with an empty
// DTMF text is listed too.
QString MenuHintText(const TMenuRowData &Menu)
{
    if (Menu.DetailsLoaded && !Menu.Enabled) {
        QString text = QStringLiteral("The menu object is disabled.");
        if (!Menu.LastTargetText.isEmpty())
            text += QStringLiteral("\r\nFlow is directed to object %1").arg(Menu.LastTargetText);
        return text;
    }
    QString lines;
    for (const TMenuRowChoice &c : Menu.Choices)
        if (c.Enabled)
            lines += QStringLiteral("\r\n[%1]->#%2 \"%3\"").arg(c.Choice).arg(c.OutletId).arg(c.OutletName);
    QString text;
    // Heading and dividing line belong to the choices and are left out with them, so a menu
    // without enabled choices starts directly with its phrases.
    if (!lines.isEmpty())
        text = QStringLiteral("Active DTMF choices:") + lines + QStringLiteral("\r\n") + QString(30, QLatin1Char('_')) +
               QStringLiteral("\r\n");
    text += QStringLiteral("Phrases:");
    for (const TMenuRowPhrase &p : Menu.Phrases) {
        text += QStringLiteral("\r\n") + p.Name + QLatin1Char(' ');
        if (!p.HasItem)
            text += QStringLiteral("<No assigned phrase>");
        else if (p.SoundFile.isEmpty())
            text += QStringLiteral("<NO SOUND FILE LOADED>");
        else
            text += p.SoundFile;
        if (!p.Active)
            text += QStringLiteral(" (Inactive)");
    }
    return text;
}

// Lists the object's access numbers, one to a line. Square brackets mark indirect access and round
// ones around the line a number that is not activated, so an inactive indirect number 100 with 4
// reserved lines reads ([100]  L:4).
QString AccessNumbersHintText(TFlowObject &Object)
{
    QString text = QStringLiteral("Access numbers:");
    TRQObjectList *numbers = Object.GetAccessNumbers();
    for (int i = 0; numbers && i < numbers->Count(); ++i) {
        auto *b = dynamic_cast<TBNumber *>(numbers->GetRQObject(i));
        if (!b)
            continue;
        QString line = b->IndirectAccess() ? QStringLiteral("[%1]").arg(b->GetDisplayText()) : b->GetDisplayText();
        if (!b->Description().isEmpty())
            line += QStringLiteral("  \"%1\"").arg(b->Description());
        line += QStringLiteral("  L:%1").arg(b->ReservedLines());
        if (!b->Activated())
            line = QStringLiteral("(%1)").arg(line);
        text += QStringLiteral("\r\n") + line;
        TANumberList *as = b->ANumbers();
        if (as && as->Count() > 0) {
            text += QStringLiteral("\r\nA-numbers:");
            // At most seven A-numbers are written out to keep the hint small. With ten, seven are
            // listed and the last line says "... 3 more ...".
            for (int k = 0; k < std::min(7, as->Count()); ++k)
                text += QStringLiteral("\r\n ") + as->GetRQObject(k)->GetDisplayText();
            if (as->Count() > 7)
                text += QStringLiteral("\r\n ... %1 more ...").arg(as->Count() - 7);
        }
    }
    return text;
}

// Names the exits behind the disconnected icon. Without a list of outlets only the heading is
// returned.
QString DisconnectedExitsHintText(TFlowObject &Object)
{
    QString text = QStringLiteral("The object has disconnected exits:");
    TOutletList *outlets = Object.Outlets();
    for (int i = 0; outlets && i < outlets->Count(); ++i)
        if (outlets->GetItem(i)->IsDisconnected())
            text += QStringLiteral("\r\n") + outlets->GetItem(i)->GuiName();
    return text;
}

// --- The window's objects grid ---

void TDialogueFrm::SetupObjectsGrid()
{
    // Sets up the grid once: columns, drawing, hints, context menu, the ways of opening an object
    // and, where the user's right allows it, adding and deleting. The handlers look the object up
    // from the row or the selection when they run, because rows change with the selected flow.
    rqgObjects->SetButtonsMode(gbmNone);
    rqgObjects->SetColCount(5);
    rqgObjects->SetCaptions({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"),
                             QStringLiteral("Info"), QStringLiteral("Description")});
    // Nothing is typed in the grid: editing goes through the editor forms.
    rqgObjects->SetReadOnly(false);
    rqgObjects->SetEmptyEnding(false);
    rqgObjects->SetRowSelect(true);
    rqgObjects->SetElastic(3, 0);
    rqgObjects->SetElastic(4, 1);
    rqgObjects->SetOnEditQuery([](TRQGridFrame *, int, int, bool &CanEdit) { CanEdit = false; });
    rqgObjects->DrawIcons = [this](QPainter &p, QRect &r, int col, int row, bool selected) {
        auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObjects(row));
        if (!o)
            return;
        const TFlowObjectRowRule &rule = FlowObjectRowRule(o->TypeId());
        // Painting is what finds missing data, so objects whose rows are not drawn are not read.
        // The rule decides by column, and QueueObjectLoad drops repeats, so being painted many
        // times does no harm.
        if (rule.NeedsLoad && (col == 3 || col == 4) && rule.NeedsLoad(*o, col))
            QueueObjectLoad(o);
        if (col == 2) {
            DrawFlowCellIcon(p, r, selected, rqgObjects->isEnabled(), TypeIconIndex(o->TypeId()), FlowTypeImages());
        } else if (col == 4) {
            for (const TObjGridIcon &i : ObjGridIcons(*o))
                DrawFlowCellIcon(p, r, selected, rqgObjects->isEnabled(), i.Index, *i.Images);
        }
    };
    // Must answer for the same icons DrawIcons paints in the cell: the type icon in column 2, the
    // status icons in column 4. A type without a picture has a negative index and takes no room.
    rqgObjects->IconsWidth = [this](int col, int row) {
        auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObjects(row));
        if (!o)
            return 0;
        if (col == 2)
            return TypeIconIndex(o->TypeId()) >= 0 ? FlowCellIconWidth(FlowTypeImages()) : 0;
        return col == 4 ? ObjGridIconsWidth(ObjGridIcons(*o)) : 0;
    };
    rqgObjects->OnCellHint = [this](TRQGridFrame *, int col, int row, TGridHintInfo &Info) {
        // ObjectCellHint compares with column positions inside the viewport, so the global cursor
        // position is converted to the viewport's coordinates first.
        const QPoint pos = rqgObjects->Grid()->viewport()->mapFromGlobal(QCursor::pos());
        Info.HintStr = ObjectCellHint(col, row, pos);
    };

    connect(tmrLoad, &QTimer::timeout, this, &TDialogueFrm::tmrLoadTimer);

    pmiUsage = new QAction(QStringLiteral("Show usage..."), this);
    pmiUsage->setObjectName(QStringLiteral("pmiUsage"));
    pmiOldEdit = new QAction(QStringLiteral("Single click to open/edit"), this);
    pmiOldEdit->setObjectName(QStringLiteral("pmiOldEdit"));
    pmiOldEdit->setCheckable(true);
    QString stored;
    if (TAdminUser *user = CurrentUser(); user && user->UserSettings())
        stored = user->UserSettings()->GetSetting(QString::fromLatin1(ObjGridSettingsCategory),
                                                  QString::fromLatin1(ObjGridStdObjEdit));
    // The setting is stored the other way round: empty means single click is on. A user who never
    // chose, or a session without a user, therefore starts with it on.
    pmiOldEdit->setChecked(stored.isEmpty());
    connect(pmiOldEdit, &QAction::triggered, this, [this] { pmiOldEditClick(); });
    rqgObjects->OnMenuPopup = [this](QMenu *Menu) {
        // The popup handler can run for the same menu again, so the items are added only when they
        // are not in it yet; without the test each opening would add another separator.
        if (!Menu->actions().contains(pmiUsage)) {
            Menu->addSeparator();
            Menu->addAction(pmiUsage);
            Menu->addAction(pmiOldEdit);
        }
        auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObject());
        // Worked out at each opening, because it depends on the row selected at that moment and on
        // whether the window's owner has set OnShowUsage.
        pmiUsage->setEnabled(o && !o->IsDeleted() && OnShowUsage);
        if (QAction *add = rqgObjects->GridMenuItem(QStringLiteral("pmiStdAdd")))
            add->setText(QStringLiteral("Add new %1 object...").arg(QStringLiteral("Start")));
    };
    connect(pmiUsage, &QAction::triggered, this, [this] {
        auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObject());
        if (o && !o->IsDeleted() && OnShowUsage)
            OnShowUsage(o);
    });

    // Opening: a click with the single-click item on, else a double click or Enter.
    FObjectsViewport = rqgObjects->Grid()->viewport();
    FObjectsViewport->installEventFilter(this);
    rqgObjects->OnCellClick = [this](TRQGridFrame *, int, int row) {
        // The flag is set by ObjectsGridEvent when a double click reaches the viewport. It is
        // taken and cleared before the test, so that one double click can't make a later single
        // click open an editor.
        const bool dbl = FObjectDoubleClick;
        FObjectDoubleClick = false;
        if (!pmiOldEdit->isChecked() && !dbl)
            return;
        // Opening is queued so that the grid finishes handling the click before the editor takes
        // over. By then the object may be gone, so ObjectShown looks for the pointer among the
        // rows before anything uses it.
        if (auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObjects(row)))
            // Not once the window has closed in between (its loop is ending).
            QMetaObject::invokeMethod(
                this, [this, o] { if (isVisible() && ObjectShown(o)) EditObject(o); }, Qt::QueuedConnection);
    };
    rqgObjects->OnGridKeyDown = [this](TRQGridFrame *, int &Key, Qt::KeyboardModifiers Mods) {
        if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Mods == Qt::NoModifier) {
            if (auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObject())) {
                Key = 0;
                EditObject(o);
            }
        }
    };
    // Without sufficient right, or when not elevated, neither handler is set.
    if (FRight >= alOwn && FElevated) {
        // The handler is called in two ways: with Query it only says whether adding is possible,
        // without it the work is done. Action is then set to aaNone, because AddObject puts the
        // row in itself and the grid must not add another.
        rqgObjects->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
            TDialogFlow *flow = SelectedFlow();
            if (Query) {
                if (!flow || flow->IsDeleted() || IsLockedFlow(flow))
                    Action = aaNone;
                return;
            }
            Action = aaNone;
            if (flow)
                AddObject(flow, nullptr, 0);
        });
        // Follows the same two-step pattern. A referenced object can't be deleted, since outlets
        // or other users would be left pointing at nothing. The flow's lock is tested here and not
        // again in DeleteObject, so another caller has to test it first.
        rqgObjects->SetOnDel([this](TRQGridFrame *, int row, bool Query, TDelAction &Action) {
            auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObjects(row));
            if (Query) {
                if (!o || o->IsDeleted() || IsLockedFlow(o->Flow()) || o->IsReferenced())
                    Action = daNone;
                return;
            }
            Action = daNone;
            if (o)
                DeleteObject(o);
        });
    }
}

// Looks for the pointer among the rows without using the object, so it may be asked about one that
// has been deleted meanwhile. Object rows count from 1.
bool TDialogueFrm::ObjectShown(const TFlowObject *Object) const
{
    return Object && rqgObjects->RowOf(Object) > 0;
}

// Stores the choice in the inverted form SetupObjectsGrid reads: on as an empty setting, off as
// "1". Without a user the choice lasts only as long as the window.
void TDialogueFrm::pmiOldEditClick()
{
    // The item switches itself when clicked.
    if (TAdminUser *user = CurrentUser(); user && user->UserSettings())
        user->UserSettings()->SetSetting(QString::fromLatin1(ObjGridSettingsCategory),
                                         QString::fromLatin1(ObjGridStdObjEdit),
                                         pmiOldEdit->isChecked() ? QString() : QStringLiteral("1"));
}

// Writes the five cell texts from what is in memory; it starts no read itself beyond what the
// rule's Info does. The icons are not part of the cells but are worked out while painting, so a
// caller whose object changed must also call InvalidateRow.
void TDialogueFrm::FillObjectRow(int Row)
{
    auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObjects(Row));
    if (!o)
        return;
    const TFlowObjectRowRule &rule = FlowObjectRowRule(o->TypeId());
    rqgObjects->SetCells(0, Row, QString::number(o->Id()));
    rqgObjects->SetCells(1, Row, o->GuiName());
    rqgObjects->SetCells(2, Row, o->GetShortTypeName());
    rqgObjects->SetCells(3, Row, rule.Info ? rule.Info(*o) : QString());
    rqgObjects->SetCells(4, Row, o->Description());
}

// Fits the columns whose texts in the given rows, both ends included, need more room than they
// have. Columns are not narrowed here, so the widths don't jump back and forth as rows are read
// one after another. The layout is adjusted once at the end, and only if something grew.
void TDialogueFrm::WidenObjectColumns(int FirstRow, int LastRow)
{
    bool widened = false;
    for (int col = 0; col < rqgObjects->ColCount(); ++col)
        if (rqgObjects->NeededColWidth(col, FirstRow, LastRow) > rqgObjects->ColWidth(col)) {
            rqgObjects->FitColumn(col, true, true);
            widened = true;
        }
    if (widened)
        GiveObjectsRoom();
}

// Picks the hint for a cell. The info column has a single hint, while in the description column it
// depends on which icon the cursor is over, so Pos must be in viewport coordinates.
QString TDialogueFrm::ObjectCellHint(int Col, int Row, const QPoint &Pos)
{
    auto *o = dynamic_cast<TFlowObject *>(rqgObjects->RQObjects(Row));
    if (!o)
        return QString();
    const TFlowObjectRowRule &rule = FlowObjectRowRule(o->TypeId());
    // An empty info cell gets no hint, which also covers objects whose data has not been read yet.
    if (Col == 3)
        return !rqgObjects->Cells(3, Row).isEmpty() && rule.InfoHint ? rule.InfoHint(*o) : QString();
    if (Col != 4)
        return QString();
    const QTableView *view = rqgObjects->Grid();
    // Walks the icons from the right edge inwards as they are drawn. With the column at 400 and
    // 200 wide, right starts at 599; a 16 pixel icon covers 584 to 599 and the next one ends at
    // 582, leaving one pixel between them. The distances must follow those of DrawFlowCellIcon, or
    // hints would appear beside their icons.
    int right = view->columnViewportPosition(4) + view->columnWidth(4) - 1;
    for (const TObjGridIcon &i : ObjGridIcons(*o)) {
        const int left = right + 1 - i.Images->ImageSize().width();
        if (Pos.x() >= left && Pos.x() <= right) {
            switch (i.Kind) {
            case 0: return DisconnectedExitsHintText(*o);
            case 1: return AccessNumbersHintText(*o);
            case 2: return QStringLiteral("The object has assignments");
            case 3: return QStringLiteral("The object has timers");
            case 4: return QStringLiteral("The object gathers IVR statistics");
            default: return rule.StateHint ? rule.StateHint(*o, i.State) : QString();
            }
        }
        right = left - 2;
    }
    return QString();
}

// Empties the queue and stops its timer. The queue holds plain pointers, so it must not outlive
// the objects in it.
void TDialogueFrm::ClearPendingLoads()
{
    FPendingLoads.clear();
    tmrLoad->stop();
}

// Adds an object at the end unless it is already waiting. A running timer is left alone, because
// starting it again would begin its interval anew and steady painting could keep putting the read
// off.
void TDialogueFrm::QueueObjectLoad(TFlowObject *Object)
{
    if (!Object || FPendingLoads.contains(Object))
        return;
    FPendingLoads.append(Object);
    if (!tmrLoad->isActive())
        tmrLoad->start();
}

void TDialogueFrm::tmrLoadTimer()
{
    // Stopped first, so that this timer does not fire again while the read below is running; it is
    // started again at the end if objects are left.
    tmrLoad->stop();
    if (FPendingLoads.isEmpty())
        return;
    // Lets waiting input and painting go ahead of a read that may take a while. These events can
    // also change or clear the queue, which is why it is tested a second time.
    QApplication::processEvents();
    // Another flow may have been selected meanwhile.
    if (FPendingLoads.isEmpty())
        return;
    TFlowObject *o = FPendingLoads.takeFirst();
    // Only an object that still has its row is read (the pointer is compared, never followed); never one
    // whose editor is open, which holds its outlets, slots and timers: its row is filled again when the
    // editor closes.
    if (rqgObjects->RowOf(o) <= 0 || FEditedObjects.contains(o)) {
        if (!FPendingLoads.isEmpty())
            tmrLoad->start();
        return;
    }
    const TFlowObjectRowRule &rule = FlowObjectRowRule(o->TypeId());
    try {
        // Showing reads, it changes nothing.
        const TFlowReadScope reading(*o);
        if (rule.Load)
            rule.Load(*o);
        else if (!o->IsFullyLoaded() && o->IsSaved())
            // A changed object keeps its edits: it is read by its editor.
            o->ReloadDetails(nullptr);
    } catch (const std::exception &) {
        // The read's failure was shown by its batch; the row stays as it is.
    }
    // The row is looked up again and not remembered from before the read, because it may have
    // moved or gone in the meantime.
    if (const int row = rqgObjects->RowOf(o); row > 0) {
        FillObjectRow(row);
        // The texts read now widen their columns when they need it, as the texts known at the start did.
        WidenObjectColumns(row, row);
        rqgObjects->InvalidateRow(row);
    }
    if (!FPendingLoads.isEmpty())
        tmrLoad->start();
}

// Selects the object's flow and then its row; in that order, because the grid holds only the rows
// of the selected flow. A missing object or flow, a flow that can't be selected, a missing row and
// a standard exception all come back as false.
bool TDialogueFrm::ShowObject(TFlowObject *Object)
{
    try {
        if (!Object || !Object->Flow() || !SelectFlow(Object->Flow()))
            return false;
        if (rqgObjects->RowOf(Object) <= 0)
            return false;
        rqgObjects->GoToObject(Object);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Runs the editors one after another. The browse list starts with the given object; an editor that
// ends with DlgResultRetry makes the loop go on with the list's current object, and any other
// result ends it. Each round shows the object in the grid, marks it as being edited, runs its
// editor and refreshes its row.
void TDialogueFrm::EditObject(TFlowObject *Object)
{
    if (!Object)
        return;
    TBrowseList list;
    list.Push(Object);
    while (TFlowObject *o = list.Current()) {
        if (o->Flow())
            SelectFlow(o->Flow());
        if (rqgObjects->RowOf(o) > 0)
            rqgObjects->GoToObject(o);
        // The object already has an editor open further up the call chain, which can happen
        // because editors run their own event loop. A second one would work on the same outlets
        // and timers.
        if (FEditedObjects.contains(o))
            break;
        FEditedObjects.append(o);
        // Used only for its deleter, which takes the object off the edited list whether the round
        // ends normally, by break or by an exception. The object itself is not freed. Being
        // declared before the form, it acts after the form is destroyed, so the load timer stays
        // away until then.
        const std::unique_ptr<void, std::function<void(void *)>> edited(o, [this](void *p) {
            FEditedObjects.removeOne(static_cast<TFlowObject *>(p));
        });
        std::unique_ptr<TDlgObjBaseForm> form(CreateFlowObjectEditor(o->TypeId(), this));
        // From the second editor on, each opens where the last one was closed.
        if (FEditorPlaced)
            form->move(FEditorLeft, FEditorTop);
        // The ids are taken while the object is known to exist. After processEvents it may have
        // been freed, so only its pointer is compared with what the flow list finds under these
        // ids.
        const int flowId = o->FlowId();
        const int objectId = o->Id();
        QApplication::processEvents();
        // The events just run may have read the flows again: the editor goes on only with the object the
        // flows still hold.
        if (!FFlowList || FFlowList->FindObject(flowId, objectId) != o)
            break;
        if (IsLockedFlow(o->Flow()))
            form->SetReadOnly();
        // Returns only when the editor is done, and hands over the list so that the editor can
        // move on to other objects.
        const int result = form->SetObject(&list);
        // The position has to be read before the form is destroyed below.
        FEditorLeft = form->x();
        FEditorTop = form->y();
        FEditorPlaced = true;
        form.reset();
        if (result != DlgResultCancel) {
            if (const int row = rqgObjects->RowOf(o); row > 0) {
                FillObjectRow(row);
                // A name or text the editor made longer widens its column, never cut.
                WidenObjectColumns(row, row);
                rqgObjects->InvalidateRow(row);
            }
            // Its categories decide where access numbers may start.
            if (o->TypeId() == fotStart)
                FAccessPanel->FillBNoStartObjects();
        }
        // Also reached after a cancel: what counts is whether the object still has unsaved
        // changes, not how the editor was closed.
        if (!o->IsSaved())
            btnApply->setEnabled(true);
        SettleFlow(o->Flow());
        if (result != DlgResultRetry)
            break;
    }
}

// Creates an object, lets the user edit it and keeps it only if the editor stored it; otherwise it
// is taken out again and null is returned. With an Outlet the new object is inserted between that
// outlet and its present target.
TFlowObject *TDialogueFrm::AddObject(TDialogFlow *Flow, TOutlet *Outlet, unsigned AllowedTypes)
{
    if (!Flow && Outlet && Outlet->Object())
        Flow = Outlet->Object()->Flow();
    if (!Flow)
        return nullptr;
    // Zero stands for the default set of types, so a caller without restrictions needs no value of
    // its own.
    if (AllowedTypes == 0)
        AllowedTypes = 131070;
    int id = 0;
    int type = 0;
    {
        // The block ends the chooser's life before the object is created and its editor opens.
        TSelectFlowObjTypeForm chooser(this);
        if (chooser.Execute(AllowedTypes, Flow, Outlet) != QDialog::Accepted)
            return nullptr;
        id = chooser.GetObjectId();
        type = chooser.GetObjectType();
    }
    if (type <= 0 || id <= 0)
        return nullptr;
    // Remembered before the new row is added, because adding may move the selection and this
    // object is to become the first outlet's target.
    TFlowObject *selected = dynamic_cast<TFlowObject *>(rqgObjects->RQObject());
    TFlowObject *o = Flow->CreateFlowObject(id, type, QString());
    o->SetGuiName(QStringLiteral("[%1 %2]").arg(QStringLiteral("New"), o->GetShortTypeName()));
    o->CreateDefaultOutlets(true);
    if (TOutletList *outlets = o->Outlets()) {
        // With an outlet that leads to B, the exits of the new object are all set to B first, and
        // the outlet itself is turned to the new object after storing, which makes A to B into A
        // to new to B. Without one, only the first exit is connected, to the selected object,
        // provided it is in the same flow.
        if (Outlet) {
            for (int i = 0; i < outlets->Count(); ++i)
                outlets->GetItem(i)->SetTarget(Outlet->Target());
        } else if (outlets->Count() > 0 && selected && selected->Flow() == Flow) {
            outlets->GetItem(0)->SetTarget(selected);
        }
    }
    // Set after the name and outlets, so the object goes into its editor as new. The test after
    // EditObject relies on it: an object still new was not stored.
    o->SetNew();
    // The grid shows one flow at a time, so an object added to another flow gets no row here.
    if (Flow == SelectedFlow()) {
        const int row = rqgObjects->AddRow(o);
        FillObjectRow(row);
    }
    EditObject(o);
    if (!o->IsNew() && !o->IsDeleted()) {
        // Stored by its editor.
        TFlowObjectList *objects = Flow->GetObjects();
        // The new object is put in its place by id before the grid is filled again.
        objects->CustomSort([](const TRQObject *a, const TRQObject *b) { return a->Id() < b->Id(); });
        if (Flow == SelectedFlow())
            ShowFlow(Flow);
        rqgObjects->GoToObject(o);
        if (Outlet) {
            // The outlet is turned only now that its target is stored. If saving it fails, the
            // user is told, and the new object is still returned because it does exist.
            Outlet->SetTarget(o);
            try {
                Outlet->SaveToDB();
            } catch (const ERQException &e) {
                ShowInfo(e.Message());
            } catch (const std::exception &e) {
                ShowInfo(QString::fromUtf8(e.what()));
            }
        }
        return o;
    }
    // Not stored: the object goes again.
    rqgObjects->DelObject(o);
    // The object was marked deleted in its editor but is not yet gone from the server, so the
    // deletion is carried out here. A failure is not reported; IsRemoved alone decides what
    // follows.
    if (o->IsDeleted() && !o->IsRemoved() && o->Id() > 0) {
        try {
            o->SaveToDB();
        } catch (const std::exception &) {
        }
        if (!o->IsRemoved()) {
            // Still on the server: it stays in the flow as stored.
            o->SetNew();
            o->SetSaved();
            // Its row was taken out above, so the flow is shown again to bring it back.
            if (Flow == SelectedFlow())
                ShowFlow(Flow);
            return nullptr;
        }
    }
    // The holders let go of the object before it is freed: the flow's list, the list of start
    // objects, the access number panel and the load queue. A new place that keeps object pointers
    // has to be cleared here and in DeleteObject.
    Flow->GetObjects()->Remove(o);
    if (Flow->List() && Flow->List()->HasStartObjects())
        if (auto *so = dynamic_cast<TStartObject *>(o))
            Flow->List()->GetStartObjects().Forget(so);
    // The numbers' choices let go of it while it still is.
    if (dynamic_cast<TStartObject *>(o))
        FAccessPanel->FillBNoStartObjects();
    // Its row may have been drawn meanwhile: the load timer must not read it.
    FPendingLoads.removeAll(o);
    delete o;
    SettleFlow(Flow);
    return nullptr;
}

// Asks, deletes on the server and then frees the object. After true the caller's pointer is no
// longer valid; after false the object still exists, be it because the user declined, it was
// referenced or the server refused.
bool TDialogueFrm::DeleteObject(TFlowObject *Object)
{
    if (!Object || Object->IsDeleted() || Object->IsReferenced())
        return false;
    if (!AskOkCancel(QStringLiteral("Do you want to delete %1 \"%2\"?").arg(Object->GetShortTypeName(), Object->GuiName())))
        return false;
    // The mark comes first because SaveToDB is what carries the deletion out.
    Object->SetDeleted();
    try {
        Object->SaveToDB();
    } catch (const ERQException &e) {
        Object->SetNew();
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
    } catch (const std::exception &e) {
        Object->SetNew();
        RunMessageBox(QMessageBox::Critical, QString::fromUtf8(e.what()), QMessageBox::Ok, QMessageBox::Ok);
    }
    const int row = rqgObjects->RowOf(Object);
    // The object's own state decides, not the absence of an exception: only one the server has
    // removed may be taken from the lists and freed.
    if (!Object->IsRemoved()) {
        if (row > 0)
            rqgObjects->InvalidateRow(row);
        return false;
    }
    // Flow and kind are noted while the object exists, as the kind is needed once more after it is
    // freed.
    TDialogFlow *flow = Object->Flow();
    const bool start = dynamic_cast<TStartObject *>(Object) != nullptr;
    rqgObjects->DelObject(Object);
    if (flow) {
        flow->GetObjects()->Remove(Object);
        if (flow->List() && flow->List()->HasStartObjects())
            if (auto *so = dynamic_cast<TStartObject *>(Object))
                flow->List()->GetStartObjects().Forget(so);
    }
    // The numbers may no longer start at it: their choices let go of it while it still is.
    if (start)
        FAccessPanel->FillBNoStartObjects();
    FPendingLoads.removeAll(Object);
    delete Object;
    // The numbers that started at it show it as the server holds it now.
    if (start)
        FAccessPanel->RefreshRows();
    // The tree shown beside may hold it: built again from the objects left.
    ShowFlowInTree(SelectedFlow());
    return true;
}

// The tree window is made at the first use and kept for later ones; as a child of this window it
// is freed with it.
void TDialogueFrm::btnTreeClick()
{
    if (!FTreeForm)
        FTreeForm = new TDialogueFlowTreeFrm(this);
    FTreeForm->ShowFlow(SelectedFlow(), dynamic_cast<TFlowObject *>(rqgObjects->RQObject()));
}

// Updates the tree only while it is on screen. A hidden one is given the current flow by
// btnTreeClick when it is opened again.
void TDialogueFrm::ShowFlowInTree(TDialogFlow *Flow)
{
    if (FTreeForm && FTreeForm->isVisible())
        FTreeForm->ShowFlow(Flow, dynamic_cast<TFlowObject *>(rqgObjects->RQObject()));
}

// Notes a double click on the objects grid for OnCellClick to pick up. It returns false so that
// the event still reaches the grid, which has to turn it into that cell click. The null test
// matters before SetupObjectsGrid has run, when no viewport is known yet.
bool TDialogueFrm::ObjectsGridEvent(QObject *Watched, QEvent *Event)
{
    if (Watched && Watched == FObjectsViewport && Event->type() == QEvent::MouseButtonDblClick)
        FObjectDoubleClick = true;
    return false;
}
