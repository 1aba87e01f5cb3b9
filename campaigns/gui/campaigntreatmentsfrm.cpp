/*
 * Edits how one campaign treats its feedbacks, in a modal window with three grids: general
 * treatments, those for personal campaign records, and rules. Load reads one feedback list, gives
 * each grid its columns and lets the three bindings filter that shared list. An edit goes through
 * the column's Write function into the treatment object, and ApplyAction brings the dependent
 * fields in line with the chosen action. The objects are sent to the database in one batch when OK
 * runs FormCloseQuery. Column widths and gridlines are kept equal across the grids, with FAligning
 * stopping the grids from answering one another's changes.
 */
#include "campaigntreatmentsfrm.h"

#include "campaignsfrm.h"
#include "priodelta.h"

#include "base/batchcall.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignfeedback.h"
#include "shell/core/colour.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The position is the stored value: CellText looks the text up by NumberSelection() and the
// column's Write stores indexOf, so "Repeat" is 1. Reordering the texts would change the meaning
// of stored treatments.
const QStringList &NumSelTexts()
{
    static const QStringList texts{QStringLiteral("Next"), QStringLiteral("Repeat"), QStringLiteral("Lock")};
    return texts;
}

// Indexed by the lc column constants in SetUpGrid, so the order here must follow them and not the
// order in which a grid shows its columns.
const QStringList &LogicalCaptions()
{
    static const QStringList captions{QStringLiteral("Feedback"), QStringLiteral("Treatment"), QStringLiteral("Prio"),
                                      QStringLiteral("Min"),      QStringLiteral("Max"),       QStringLiteral("Threshold"),
                                      QStringLiteral("Prebook"),  QStringLiteral("Number selection method")};
    return captions;
}

TSpinEdit *TrSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    // A child widget would otherwise appear together with its grid; as a cell editor it has to
    // stay out of sight until a cell is edited.
    s->hide();
    return s;
}

QComboBox *TrCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->hide();
    return c;
}

TCampFeedback &TrFeedback(TRQObject &Obj)
{
    return static_cast<TCampFeedback &>(Obj);
}

// The binding's callbacks pass const objects while CellText and FillActions take a modifiable
// feedback. The cast is unchecked, so it may be used just for objects from the feedback list.
TCampFeedback &TrFeedback(const TRQObject &Obj)
{
    return const_cast<TCampFeedback &>(static_cast<const TCampFeedback &>(Obj));
}

} // namespace

// --- The grid -----------------------------------------------------------------------------------------

void TTreatmentGrid::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (ACol == PrioCol && ARow >= FixedRows() && RQObjects(ARow))
        Text.clear(); // drawn with its arrow
}

void TTreatmentGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    if (ACol != PrioCol || ARow < FixedRows() || !RQObjects(ARow))
        return;
    // Cells still holds the signed text; DoGetDisplayText blanks it for display alone. toInt also
    // reads a leading plus, and an empty cell or a delta of 0 gets neither arrow nor number.
    const QString text = Cells(ACol, ARow);
    const int delta = text.toInt();
    if (text.isEmpty() || delta == 0)
        return;
    const QRect r = Option.rect;
    int x = r.left() + 2;
    QPixmap image = PrioDelta::Image(PrioDelta::ImageIndex(delta));
    // A pixmap's size counts device pixels while QIcon::pixmap expects logical ones, hence the
    // division: 32 pixels at a ratio of 2 ask for 16.
    if (!isEnabled())
        image = QIcon(image).pixmap(image.size() / image.devicePixelRatio(), QIcon::Disabled);
    Painter->drawPixmap(x, r.top() + (r.height() - PrioDelta::ImageSize) / 2, image);
    x += PrioDelta::ImageSize + 2;
    TColor fg = 0, bg = 0;
    GetCellColours(ACol, ARow, fg, bg);
    Painter->save();
    Painter->setPen(ColorToQColor(fg));
    // The number goes without its sign, since the image is already chosen by the signed delta: -3
    // is drawn as its image and "3". The width is held at 0 or more for a column narrower than the
    // image.
    Painter->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::number(std::abs(delta)));
    Painter->restore();
}

// --- The window ---------------------------------------------------------------------------------------

void TCampaignTreatmentsFrm::Install()
{
    // The campaigns window opens this one through a hook, so it needs no knowledge of this class.
    // The form lives on the stack for the length of the modal Execute and is gone when the hook
    // returns.
    TfrmCampaigns::TreatmentsWindow = [](QWidget *Owner, TCampaign &Campaign) {
        TCampaignTreatmentsFrm form(Owner);
        form.Execute(&Campaign);
    };
}

// The index of a text is its ta constant, and ApplyAction turns the constant back into the text.
// The order carries meaning: tests such as taChangePrio to taIntervalDelay treat neighbouring
// actions as a range.
const QStringList &TCampaignTreatmentsFrm::ActionTexts()
{
    static const QStringList texts{QString(),
                                   QStringLiteral("Close"),
                                   QStringLiteral("Pause"),
                                   QStringLiteral("Change priority"),
                                   QStringLiteral("Delay"),
                                   QStringLiteral("Interval delay"),
                                   QStringLiteral("Prebook agent")};
    return texts;
}

// The comparison is exact, and a text that is not in the list counts as no action, just as the
// empty text does.
int TCampaignTreatmentsFrm::ActionIndex(const QString &Text)
{
    const int i = int(ActionTexts().indexOf(Text));
    return i < 0 ? taNone : i;
}

// Builds widgets and handlers alone; columns and rows depend on the campaign and come with Load.
// The editors are children of the grid whose cells they edit.
TCampaignTreatmentsFrm::TCampaignTreatmentsFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CampaignTreatmentsFrm"));
    setWindowTitle(QStringLiteral("Treatments"));
    auto *layout = new QVBoxLayout(pnlMain);
    auto label = [this, layout](const char *Name, const QString &Text) {
        auto *l = new QLabel(Text, pnlMain);
        l->setObjectName(QLatin1String(Name));
        layout->addWidget(l);
        return l;
    };
    auto grid = [this, layout](const char *Name, int Stretch) {
        auto *g = new TTreatmentGrid(pnlMain);
        g->setObjectName(QLatin1String(Name));
        g->SetButtonsMode(gbmNone);
        layout->addWidget(g, Stretch);
        return g;
    };
    lblAgentTreatments = label("lblAgentTreatments", QStringLiteral("Treatment"));
    cggAgent = grid("cggAgent", 1);
    lblPCRTreatments = label("lblPCRTreatments", QStringLiteral("Special treatments for personal campaign records"));
    cggAgentsPCR = grid("cggAgentsPCR", 0);
    lblSysTreatments = label("lblSysTreatments", QStringLiteral("Rule based treatment"));
    cggSystem = grid("cggSystem", 0);

    cbAction = TrCombo(cggAgent, "cbAction");
    cbPCRAction = TrCombo(cggAgentsPCR, "cbPCRAction");
    cbSystemAction = TrCombo(cggSystem, "cbSystemAction");
    cbPrioDelta = new TPrioDeltaBox(cggAgent, true);
    cbPrioDelta->setObjectName(QStringLiteral("cbPrioDelta"));
    cbPCRPrio = new TPrioDeltaBox(cggAgentsPCR, true);
    cbPCRPrio->setObjectName(QStringLiteral("cbPCRPrio"));
    cbSysPrioDelta = new TPrioDeltaBox(cggSystem, true);
    cbSysPrioDelta->setObjectName(QStringLiteral("cbSysPrioDelta"));
    for (TPrioDeltaBox *b : {cbPrioDelta, cbPCRPrio, cbSysPrioDelta})
        b->hide();
    sedMin = TrSpin(cggAgent, "sedMin", 0, 14400);
    sedPCRMin = TrSpin(cggAgentsPCR, "sedPCRMin", 0, 14400);
    sedSystemMin = TrSpin(cggSystem, "sedSystemMin", 0, 14400);
    sedMax = TrSpin(cggAgent, "sedMax", 1, 14400);
    sedPCRMax = TrSpin(cggAgentsPCR, "sedPCRMax", 1, 14400);
    // Unlike the other two maximum editors this one accepts 0; the Write of the rule grid's Max
    // column then raises the value to one above the minimum.
    sedSystemMax = TrSpin(cggSystem, "sedSystemMax", 0, 14400);
    sedLimit = TrSpin(cggSystem, "sedLimit", 0, 14400);
    sedLimit->SetValue(1);
    cbNumCycle = TrCombo(cggAgent, "cbNumCycle");
    cbPCRNumCycle = TrCombo(cggAgentsPCR, "cbPCRNumCycle");
    cbSysNumCycle = TrCombo(cggSystem, "cbSysNumCycle");
    for (QComboBox *c : {cbNumCycle, cbPCRNumCycle, cbSysNumCycle})
        for (int i = 0; i < 3; ++i)
            c->addItem(NumSelTexts().at(i), i);

    // Indexed by TGridKind, so handlers can work on any grid by its kind. The null binding is
    // filled in by the loop below, and the empty column list by SetUpGrid.
    FSets[gkAgent] = {cggAgent, nullptr, cbAction, cbPrioDelta, sedMin, sedMax, cbNumCycle, {}};
    FSets[gkPCR] = {cggAgentsPCR, nullptr, cbPCRAction, cbPCRPrio, sedPCRMin, sedPCRMax, cbPCRNumCycle, {}};
    FSets[gkSystem] = {cggSystem, nullptr, cbSystemAction, cbSysPrioDelta, sedSystemMin, sedSystemMax, cbSysNumCycle, {}};
    for (int k = 0; k < 3; ++k) {
        const auto kind = TGridKind(k);
        TGridSet &set = FSets[k];
        set.Binding = new TListEditor(set.Grid);
        set.Grid->OnColResized = [this, kind](TRQGridFrame *, int ACol) { ColumnResized(kind, ACol); };
        set.Grid->OnGridlineToggle = [this, kind](TRQGridFrame *) { GridlinesToggled(kind); };
        // A selected row without a feedback gives a null pointer here, which makes FillActions
        // leave the box empty.
        set.Grid->OnSelChanged = [this, kind](TRQGridFrame *Sender) {
            FillActions(kind, dynamic_cast<TCampFeedback *>(Sender->RQObject()));
        };
        // While the choice changes only the dependent cells follow it; a choice given up shows the
        // treatment again (the box hides whether or not its value was taken).
        set.Action->installEventFilter(this);
        // The text also changes when the box is not being used as an editor; such changes must not
        // overwrite the cells of the current row.
        connect(set.Action, &QComboBox::currentTextChanged, this, [this, kind](const QString &Text) {
            if (FSets[kind].Grid->CurrentEditor() == FSets[kind].Action)
                PreviewAction(kind, Text);
        });
    }
    // When FormCloseQuery refuses, the modal result goes back to 0 so that the window stays open
    // with the edits in it.
    SetClickHandler(btnOK, [this] {
        if (!FormCloseQuery())
            SetModalResult(0);
    });
    resize(900, 620);
}

bool TCampaignTreatmentsFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Hide)
        for (TGridSet &set : FSets)
            if (Watched == set.Action)
                if (TRQObject *obj = set.Grid->RQObject()) {
                    TListEditor *binding = set.Binding;
                    // The hide event arrives while the editor is still being closed, so the
                    // refresh waits for the event loop and then shows what the treatment really
                    // holds. With this form as the timer's context, the call is dropped if the
                    // form is destroyed first.
                    QTimer::singleShot(0, this, [binding, obj] { binding->RefreshObject(obj); });
                }
    return TStandardForm::eventFilter(Watched, Event);
}

// The grids are widgets destroyed by the base class, after the member FFeedbacks. Closing the
// editors, detaching the list and clearing the rows first keeps them from holding pointers to
// feedbacks that no longer exist.
TCampaignTreatmentsFrm::~TCampaignTreatmentsFrm()
{
    for (TGridSet &set : FSets) {
        set.Grid->HideEditor();
        set.Binding->SetList(nullptr);
        set.Grid->Clear();
    }
}

int TCampaignTreatmentsFrm::Execute(TCampaign *Campaign)
{
    Load(Campaign);
    return exec();
}

void TCampaignTreatmentsFrm::Load(TCampaign *Campaign)
{
    FCampaign = Campaign;
    setWindowTitle(QStringLiteral("Treatments") + QStringLiteral(" [") + (Campaign ? Campaign->GuiName() : QString()) +
                   QLatin1Char(']'));
    FFeedbacks = std::make_unique<TCampFeedbackList>(Campaign, nullptr);
    // Has to be known before SetUpGrid, which adds the Prebook column for a dialer campaign.
    FDialer = FFeedbacks->DialerCampaign();
    for (int k = 0; k < 3; ++k)
        SetUpGrid(TGridKind(k));
    for (int k = 0; k < 3; ++k) {
        // All three bindings get the same list; the Shows filter set in SetUpGrid decides which
        // feedbacks appear in which grid.
        FSets[k].Binding->SetList(FFeedbacks.get());
        FSets[k].Binding->Fill(true);
    }
    cggAgent->FitColumns(true, true);
    // Min and Max as wide as the longest delay they can show (the maximum one above the minimum), not only
    // as the delays of this campaign: the widths are kept for the treatments of the other campaigns.
    const int delays = cggAgent->NeededTextWidth(QString::number(sedMin->MaxValue() + 1));
    for (int logical : {lcMin, lcMax})
        if (const int col = ColOf(gkAgent, logical); col >= 0 && cggAgent->ColWidth(col) < delays)
            cggAgent->SetColWidth(col, delays);
    // The agent grid is the one fitted to its contents, and these calls hand its widths to the
    // other two. Column 0 goes separately because the rule grid splits that width between Feedback
    // and Threshold.
    ColumnResized(gkAgent, 0);
    for (int c = 1; c < cggAgent->ColCount(); ++c)
        ColumnResized(gkAgent, c);
    FitHeights();
}

// Grids place the same logical column differently: Treatment is column 1 in the agent grid but 2
// in the rule grid, after Threshold. The result is -1 when the grid has no such column, as with
// Threshold outside the rule grid.
int TCampaignTreatmentsFrm::ColOf(TGridKind Kind, int Logical) const
{
    const std::vector<int> &l = FSets[Kind].Logical;
    const auto it = std::find(l.begin(), l.end(), Logical);
    return it == l.end() ? -1 : int(it - l.begin());
}

int TCampaignTreatmentsFrm::LogicalOf(TGridKind Kind, int ACol) const
{
    const std::vector<int> &l = FSets[Kind].Logical;
    return ACol >= 0 && ACol < int(l.size()) ? l.at(std::size_t(ACol)) : -1;
}

int TCampaignTreatmentsFrm::RowOf(TGridKind Kind, const TCampFeedback *Feedback) const
{
    return FSets[Kind].Grid->RowOf(Feedback);
}

// The action is a parameter and not read from the treatment, so PreviewAction can ask how the
// cells would look under a choice that has not been applied. Cells that have no meaning for the
// action come out empty.
QString TCampaignTreatmentsFrm::CellText(TGridKind Kind, int Logical, TCampFeedback &Feedback, const QString &Action) const
{
    if (Logical == lcFeedback)
        return Feedback.DisplayText();
    if (Logical == lcTreatment)
        return Action;
    const TCampTreatment *t = Feedback.GetTreatment();
    if (!t)
        return QString();
    const int a = ActionIndex(Action);
    switch (Logical) {
    case lcPrio:
        return a >= taChangePrio && t->PrioDelta() != 0 ? PrioDelta::SignedText(t->PrioDelta()) : QString();
    case lcMin:
        return a == taDelay || a == taIntervalDelay ? QString::number(t->DelayMin()) : QString();
    case lcMax:
        // The shown maximum is at least one above the minimum: a stored minimum of 30 with a
        // maximum of 0 shows 31. ApplyAction stores the same value.
        return a == taIntervalDelay ? QString::number(std::max(t->DelayMax(), t->DelayMin() + 1)) : QString();
    case lcThreshold:
        // With an action, a threshold of 0 or less is shown as 1, which is also what ApplyAction
        // stores for a rule.
        return QString::number(a != taNone && t->RuleThreshold() <= 0 ? 1 : t->RuleThreshold());
    case lcPrebook:
        // "-1" and "0" are the column's checked and unchecked texts. "Prebook agent" is shown
        // checked whatever the flag says, and the actions before "Change priority" leave the cell
        // empty.
        if (a >= taChangePrio && a <= taIntervalDelay)
            return t->Prebook() ? QStringLiteral("-1") : QStringLiteral("0");
        return a == taPrebook ? QStringLiteral("-1") : QString();
    case lcNumSel:
        if (a == taClose || a == taPause || (Kind == gkSystem && a == taNone))
            return QString();
        return NumSelTexts().value(t->NumberSelection());
    default:
        return QString();
    }
}

void TCampaignTreatmentsFrm::SetUpGrid(TGridKind Kind)
{
    TGridSet &set = FSets[Kind];
    std::vector<int> &l = set.Logical;
    // The logical list comes first, because ColOf, the captions and the column functions all rest
    // on it. Its order is the order on screen.
    l = {lcFeedback};
    if (Kind == gkSystem)
        l.push_back(lcThreshold);
    for (int c : {lcTreatment, lcPrio, lcMin, lcMax, lcNumSel})
        l.push_back(c);
    if (FDialer && Kind != gkPCR)
        l.push_back(lcPrebook);
    set.Grid->PrioCol = ColOf(Kind, lcPrio);

    // A feedback without a treatment counts as having no action. CanEdit functions that demand
    // taChangePrio or later therefore also guarantee a treatment, and the matching Write functions
    // use it without a test.
    const auto action = [](const TRQObject &Obj) {
        const TCampTreatment *t = TrFeedback(Obj).GetTreatment();
        return t ? ActionIndex(t->GuiName()) : int(taNone);
    };
    const auto actionText = [](const TRQObject &Obj) {
        const TCampTreatment *t = TrFeedback(Obj).GetTreatment();
        return t ? t->GuiName() : QString();
    };
    std::vector<TEditorColumn> columns;
    for (int logical : l) {
        TEditorColumn c;
        c.Caption = LogicalCaptions().at(logical);
        c.Text = [this, Kind, logical, actionText](const TRQObject &Obj) {
            return CellText(Kind, logical, TrFeedback(Obj), actionText(Obj));
        };
        switch (logical) {
        case lcFeedback:
            c.Kind = eckReadOnly;
            break;
        case lcTreatment:
            c.Editor = set.Action;
            // With a single choice there is nothing to select, so the cell is not opened for
            // editing.
            c.CanEdit = [](const TRQObject &Obj) { return TrFeedback(Obj).Choices().Count() > 1; };
            c.Write = [this, Kind](TRQObject &Obj, const QString &Value) { ApplyAction(Kind, TrFeedback(Obj), Value); };
            break;
        case lcPrio:
            c.Editor = set.Prio;
            c.CanEdit = [action](const TRQObject &Obj) {
                const int a = action(Obj);
                return a >= taChangePrio && a <= taIntervalDelay;
            };
            c.Write = [Kind](TRQObject &Obj, const QString &Value) {
                TCampTreatment *t = TrFeedback(Obj).GetTreatment();
                t->SetPrioDelta(Value.trimmed().toInt());
                // A rule that this change leaves without an action loses its threshold too, as it
                // does when ApplyAction sets no action.
                if (Kind == gkSystem && !t->HasAction())
                    t->SetRuleThreshold(0);
            };
            break;
        case lcMin:
            c.Editor = set.Min;
            c.CanEdit = [action](const TRQObject &Obj) {
                const int a = action(Obj);
                return a == taDelay || a == taIntervalDelay;
            };
            c.Write = [this, Kind, action](TRQObject &Obj, const QString &Value) {
                TCampFeedback &f = TrFeedback(Obj);
                TCampTreatment *t = f.GetTreatment();
                const int v = std::max(0, Value.toInt());
                // For an interval the maximum is pushed up ahead of the new minimum: with 30 to 60
                // shown, entering 60 as the minimum stores 60 to 61. The comparison uses the shown
                // maximum, which may be higher than the stored one.
                if (f.CanDelay && action(Obj) == taIntervalDelay && v >= CellValue(Kind, lcMax, f))
                    t->SetDelayMax(v + 1);
                t->SetDelayMin(v);
            };
            break;
        case lcMax:
            c.Editor = set.Max;
            c.CanEdit = [action](const TRQObject &Obj) { return action(Obj) == taIntervalDelay; };
            // The entered maximum wins in the agent and personal grids, and the minimum gives way:
            // with 30 to 60, entering 20 stores 19 to 20. In the rule grid the same entry stores
            // 30 to 31.
            c.Write = [this, Kind](TRQObject &Obj, const QString &Value) {
                TCampFeedback &f = TrFeedback(Obj);
                TCampTreatment *t = f.GetTreatment();
                const int v = Value.toInt();
                const int min = CellValue(Kind, lcMin, f);
                if (Kind == gkSystem) {
                    // The minimum stays: the maximum kept is the one the cell shows, at least minimum + 1.
                    t->SetDelayMax(std::max(v, t->DelayMin() + 1));
                    return;
                }
                t->SetDelayMax(v);
                if (min >= v)
                    t->SetDelayMin(std::max(0, v - 1));
            };
            break;
        case lcThreshold:
            c.Editor = sedLimit;
            c.Write = [this, Kind](TRQObject &Obj, const QString &Value) {
                TCampFeedback &f = TrFeedback(Obj);
                TCampTreatment *t = f.GetTreatment();
                const int v = Value.toInt();
                // Stored before ApplyAction runs, which keeps a positive threshold when there is
                // an action and sets it to 0 when there is none.
                t->SetRuleThreshold(v);
                if (v <= 0) {
                    // A threshold of 0 switches the rule off: the empty text stands for no action
                    // and also clears the priority, delays and prebooking.
                    ApplyAction(Kind, f, QString());
                    return;
                }
                // A rule without an action gets "Close" only when closing is one of its choices; a rule
                // that cannot close keeps no action, and a rule without one keeps no threshold (none is
                // stored for it), so the cell shows 0 as stored.
                QString a = t->GuiName();
                if (a.isEmpty() && HasChoice(f, QStringLiteral("Close")))
                    a = QStringLiteral("Close");
                ApplyAction(Kind, f, a);
            };
            break;
        case lcPrebook:
            c.Kind = eckCheckBox;
            c.CheckedText = QStringLiteral("-1");
            c.UncheckedText = QStringLiteral("0");
            // The box is also shown for "Prebook agent" but cannot be changed there, since for
            // that action the flag follows from the action itself.
            c.ShowsCheckBox = [action](const TRQObject &Obj) { return action(Obj) >= taChangePrio; };
            c.CanEdit = [action](const TRQObject &Obj) {
                const int a = action(Obj);
                return a >= taChangePrio && a <= taIntervalDelay;
            };
            c.Write = [](TRQObject &Obj, const QString &Value) {
                TrFeedback(Obj).GetTreatment()->SetPrebook(Value == QStringLiteral("-1"));
            };
            break;
        case lcNumSel:
            c.Editor = set.NumCycle;
            // Leaves out the same actions for which CellText shows an empty cell, so no value can
            // be entered where none is shown.
            c.CanEdit = [Kind, action](const TRQObject &Obj) {
                const int a = action(Obj);
                return TrFeedback(Obj).CanSelectNumber && a != taClose && a != taPause &&
                       !(Kind == gkSystem && a == taNone);
            };
            c.Write = [](TRQObject &Obj, const QString &Value) {
                const int i = int(NumSelTexts().indexOf(Value));
                if (i >= 0)
                    TrFeedback(Obj).GetTreatment()->SetNumberSelection(i);
            };
            break;
        default:
            break;
        }
        columns.push_back(std::move(c));
    }
    // The last column takes the spare width: Prebook where the grid has it, otherwise the number
    // selection. ColumnResized leaves elastic columns out when it copies widths.
    columns.back().Elastic = 1;
    // Splits the list without overlap: rules go to the rule grid, and the others to the agent or
    // personal grid depending on General(). FormCloseQuery relies on this to save a feedback once.
    set.Binding->Shows = [Kind](const TRQObject &Obj) {
        const TCampFeedback &f = TrFeedback(Obj);
        if (Kind == gkSystem)
            return f.IsRule;
        return !f.IsRule && f.General() == (Kind == gkAgent);
    };
    // The feedbacks are the campaign's: none is added or deleted here.
    set.Binding->CanDelete = [](const TRQObject &) { return false; };
    // Used for its timing: the action box is shared by all rows of the grid, so it is filled with
    // this feedback's own choices just before the cell is edited. The null result names no other
    // editor than the column's.
    set.Binding->EditorFor = [this, Kind](const TRQObject &Obj, int ACol) -> QWidget * {
        if (LogicalOf(Kind, ACol) == lcTreatment)
            FillActions(Kind, &TrFeedback(Obj));
        return nullptr;
    };
    set.Binding->SetColumns(std::move(columns));
}

// Reads the number as shown, not as stored; the two differ when the Max cell shows minimum + 1. A
// feedback without a row, a missing column or an empty cell gives 0.
int TCampaignTreatmentsFrm::CellValue(TGridKind Kind, int Logical, const TCampFeedback &Feedback) const
{
    const int row = RowOf(Kind, &Feedback);
    const int col = ColOf(Kind, Logical);
    return row >= TRQGridFrame::FixedRows() && col >= 0 ? FSets[Kind].Grid->Cells(col, row).toInt() : 0;
}

void TCampaignTreatmentsFrm::FillActions(TGridKind Kind, TCampFeedback *Feedback)
{
    QComboBox *box = FSets[Kind].Action;
    // Clearing and refilling changes the current text several times; without the block each change
    // could be taken for a user's choice and previewed.
    const QSignalBlocker block(box);
    box->clear();
    if (!Feedback)
        return;
    for (TRQObject *choice : Feedback->Choices())
        box->addItem(choice->GuiName());
    const TCampTreatment *t = Feedback->GetTreatment();
    // A treatment whose name is not among the choices falls back to the first entry.
    box->setCurrentIndex(std::max(0, box->findText(t ? t->GuiName() : QString())));
}

bool TCampaignTreatmentsFrm::HasChoice(const TCampFeedback &Feedback, const QString &Action)
{
    for (const TRQObject *choice : Feedback.Choices())
        if (choice->GuiName() == Action)
            return true;
    return false;
}

// Clears the fields the new action has no use for and keeps the rest. Going from "Interval delay"
// to "Delay" keeps priority and minimum but sets the maximum to 0; "Prebook agent" keeps the
// priority and drops both delays.
void TCampaignTreatmentsFrm::ApplyAction(TGridKind Kind, TCampFeedback &Feedback, const QString &Action)
{
    TCampTreatment *t = Feedback.GetTreatment();
    if (!t)
        return;
    const int a = ActionIndex(Action);
    if (a < taChangePrio)
        t->SetPrioDelta(0);
    if (a < taDelay || a == taPrebook)
        t->SetDelayMin(0);
    if (a < taIntervalDelay || a == taPrebook)
        t->SetDelayMax(0);
    // The two delay actions keep the flag as it is; the others overwrite it, with true for
    // "Prebook agent" alone.
    if (a < taDelay || a > taIntervalDelay)
        t->SetPrebook(a == taPrebook);
    t->SetRecordStatus(a == taClose ? TCampTreatment::rsClosed
                                    : (a == taPause ? TCampTreatment::rsPaused : TCampTreatment::rsOpen));
    if (Kind == gkSystem)
        t->SetRuleThreshold(a == taNone ? 0 : (t->RuleThreshold() <= 0 ? 1 : t->RuleThreshold()));
    // The name is what the columns read back to find the action, so from here on it decides which
    // cells can be edited. A text that is no known action is stored as empty.
    t->SetGuiName(ActionTexts().at(a));
    // The Max cell shows at least minimum + 1: that is what an interval delay keeps.
    if (a == taIntervalDelay)
        t->SetDelayMax(std::max(t->DelayMax(), t->DelayMin() + 1));
}

// Writes to the grid's cells and leaves the treatment alone, so a choice given up needs no undo.
// Choosing "Interval delay" for a treatment with both delays 0 shows 0 and 1 at once.
void TCampaignTreatmentsFrm::PreviewAction(TGridKind Kind, const QString &Action)
{
    TGridSet &set = FSets[Kind];
    const int row = set.Grid->Row();
    auto *f = dynamic_cast<TCampFeedback *>(set.Grid->RQObjects(row));
    if (!f)
        return;
    for (int logical : {lcPrio, lcMin, lcMax, lcPrebook, lcNumSel})
        if (const int col = ColOf(Kind, logical); col >= 0)
            set.Grid->SetCells(col, row, CellText(Kind, logical, *f, Action));
}

void TCampaignTreatmentsFrm::ColumnResized(TGridKind Kind, int ACol)
{
    // Setting a width in another grid can call back into this method; without the guard the grids
    // would keep adjusting one another.
    if (FAligning)
        return;
    FAligning = true;
    TRQGridFrame *sys = cggSystem;
    const int logical = LogicalOf(Kind, ACol);
    // Feedback and Threshold of the rule grid together are as wide as Feedback in the other two,
    // so the Treatment columns line up: 200 and 60 give 260.
    if (Kind == gkSystem && (ACol == 0 || ACol == 1)) {
        const int w = sys->ColWidth(0) + sys->ColWidth(1);
        cggAgent->SetColWidth(0, w);
        cggAgentsPCR->SetColWidth(0, w);
    } else if (Kind != gkSystem && ACol == 0) {
        const int w = FSets[Kind].Grid->ColWidth(0);
        FSets[Kind == gkAgent ? gkPCR : gkAgent].Grid->SetColWidth(0, w);
        // The way back: 260 with a Threshold of 60 leaves 200 for Feedback. A width of 40 would
        // leave less than nothing, so the sum is raised to 61 and Feedback keeps 1 pixel.
        sys->SetColWidth(0, std::max(w, sys->ColWidth(1) + 1) - sys->ColWidth(1));
    } else if (logical >= 0 && logical != lcPrebook && FSets[Kind].Grid->Elastic(ACol) == 0) {
        const int w = FSets[Kind].Grid->ColWidth(ACol);
        for (int k = 0; k < 3; ++k) {
            // Matched by logical column, because the same column can have another position in the
            // other grid or be absent there.
            const int col = ColOf(TGridKind(k), logical);
            if (k != Kind && col >= 0 && FSets[k].Grid->Elastic(col) == 0)
                FSets[k].Grid->SetColWidth(col, w);
        }
    }
    // Comes after the fixed widths are set, since the elastic columns share out the room those
    // leave.
    for (TGridSet &set : FSets)
        set.Grid->ResizeElasticColumns(-1);
    FAligning = false;
}

void TCampaignTreatmentsFrm::GridlinesToggled(TGridKind Kind)
{
    if (FAligning)
        return;
    FAligning = true;
    // The grid named by Kind already has the new state, and the others are brought to it. The
    // heights follow afterwards because they depend on what NeededHeight reports for the changed
    // grids.
    const bool on = FSets[Kind].Grid->Gridlines();
    for (TGridSet &set : FSets)
        if (set.Grid->Gridlines() != on)
            set.Grid->SetGridlines(on);
    FAligning = false;
    FitHeights();
}

// The personal and rule grids are held at the height their rows need, which leaves the remaining
// room to the agent grid, the one with a stretch factor in the layout.
void TCampaignTreatmentsFrm::FitHeights()
{
    for (TRQGridFrame *g : {static_cast<TRQGridFrame *>(cggAgentsPCR), static_cast<TRQGridFrame *>(cggSystem)})
        g->setFixedHeight(g->NeededHeight() + 1);
}

// Saves the changes and returns true when the window may close. False means the user cancelled or
// something could not be saved.
bool TCampaignTreatmentsFrm::FormCloseQuery()
{
    for (TGridSet &set : FSets) {
        // A value still in an open editor has to reach its object before the IsSaved test, or it
        // would be missed.
        set.Grid->CommitEditor();
        set.Grid->HideEditor();
    }
    if (!FFeedbacks)
        return true;
    bool allSaved = true;
    for (TRQObject *o : *FFeedbacks)
        allSaved = allSaved && o->IsSaved();
    if (allSaved)
        return true;
    bool hidden = false;
    for (TGridSet &set : FSets)
        hidden = hidden || set.Grid->HiddenRowsChanged();
    if (hidden) {
        // Takes the shortcut mark out of the button text, so that the question names the button as
        // "No".
        const QString no = QStringLiteral("&No").remove(QLatin1Char('&'));
        const auto answer = RunMessageBox(
            QMessageBox::Question,
            QStringLiteral("Filters are hiding some changes.\r\nClear the filters first to save everything?\r\n"
                           "[%1] only saves visible rows.")
                .arg(no),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Cancel, or closing the question, goes back to the window with nothing saved.
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return false;
        // Clearing the filters brings the hidden rows back into the grids, and with that into the
        // save loop below.
        if (answer == QMessageBox::Yes)
            for (TGridSet &set : FSets)
                set.Grid->ShowFind(false, false);
    }
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"),
                    QStringLiteral("No server connection for batch calls!"));
        return false;
    }
    // Goes through the grid rows and not the feedback list; this is what leaves filtered-out
    // changes unsaved after the answer "No".
    for (TGridSet &set : FSets)
        for (int r = TRQGridFrame::FixedRows(); r < set.Grid->RowCount(); ++r)
            if (TRQObject *o = set.Grid->RQObjects(r); o && !o->IsSaved())
                o->BatchSaveToDB(batch.get());
    batch->SetFailureRaisedByCaller(true);
    try {
        batch->Execute(bmBundle, true);
    } catch (const std::exception &e) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), QString::fromUtf8(e.what()));
        return false;
    }
    bool failed = false;
    // The batch can finish with single calls failed. Each failure gets its own message, shown
    // after the grid has moved to the feedback concerned; with several, the last one found stays
    // selected.
    for (int i = 0; i < batch->Count(); ++i) {
        IBatchCall *call = batch->GetItem(i);
        if (!call || call->Succeeded())
            continue;
        failed = true;
        if (TRQObject *owner = call->OwnerObject())
            for (TGridSet &set : FSets)
                if (set.Grid->RowOf(owner) >= TRQGridFrame::FixedRows()) {
                    set.Grid->GoToObject(owner);
                    set.Grid->SetFocus();
                    break;
                }
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), call->ErrorText());
    }
    // Also done after a partial failure, so the rows show the state the objects have after the
    // save.
    for (TGridSet &set : FSets)
        set.Binding->Refresh();
    return !failed;
}

TFormData *TCampaignTreatmentsFrm::GetFormData()
{
    // Created before the base class is asked, so that the base settings go into an object that
    // also has room for the gridlines. One grid is enough as the source, since all three are kept
    // equal.
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d))
        my->Gridlines = cggSystem->Gridlines() ? 1 : 0;
    return d;
}

void TCampaignTreatmentsFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    // A negative value means no gridline setting was stored; the grids then keep what they have.
    if (!my || my->Gridlines < 0)
        return;
    cggSystem->SetGridlines(my->Gridlines == 1);
    // Called directly so that the other two grids and the heights follow even if SetGridlines
    // reports no toggle.
    GridlinesToggled(gkSystem);
}
