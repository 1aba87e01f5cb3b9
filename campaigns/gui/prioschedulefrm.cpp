/*
 * Edits the weekly priority schedules of campaigns and lists the stored concurrent scheduling
 * events. Selection runs downwards: a campaign fills the strategies and the week grid, and a
 * strategy fills the rules and the highlight. List editors bind the grids to the campaigns' own
 * objects, so edits take effect in them at once; OK saves the changed campaigns, while any other
 * result discards the changed schedules. FFilling keeps selection handlers quiet while rows are
 * rebuilt, and changes are rechecked once the event loop runs again. Bindings must let go of
 * objects before these are deleted or discarded.
 */
#include "prioschedulefrm.h"

#include "campaignsfrm.h"
#include "priodelta.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "weekgrid.h"

#include "base/datetime.h"
#include "base/gui/controlhelpers.h"
#include "campaigns/campaign.h"
#include "campaigns/prioschedule.h"
#include "model/orgarea.h"
#include "model/textchecks.h"
#include "model/udata.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// The text for a single strategy, used as mark reason and as hint; the next one speaks for a whole
// campaign and is also the tooltip of the warning image.
const QString kLacksRules =
    QStringLiteral("The strategy lacks record selection rules!\r\nPlease add at least one rule or delete the strategy.");
const QString kSomeLackRules =
    QStringLiteral("Some strategies are missing record selection rules!\r\nPlease add rules or delete the invalid strategies.");
const QString kMarkedForDeletion = QStringLiteral("(The strategy is marked for deletion)");

// Index 0 is Monday, which is how the concurrency list reads the day numbers of its events and
// sums.
const QStringList &WeekdayNames()
{
    static const QStringList names{QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                                   QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
                                   QStringLiteral("Sunday")};
    return names;
}

// Takes minutes since midnight: 510 gives "08:30".
QString HourMinute(int Minutes)
{
    return QString::asprintf("%.2d:%.2d", Minutes / 60, Minutes % 60);
}

// Printable Latin-1 characters for strategy names. It leaves out the control ranges, the no-break
// space (160) and the soft hyphen (173); TextChar differs just in letting 173 through.
bool NameChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

bool TextChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
}

// Surrounding blanks are accepted. An empty text, or a number too large for an int, counts as no
// integer.
bool IsIntegerText(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toInt(&ok);
    return ok;
}

// The masked date-time editor gives its separators when nothing was typed.
QString MaskedValue(const QString &Text)
{
    // An untouched editor yields nothing but blanks and colons, which must be stored as an empty
    // value so that RuleCellState reports it as missing. A partly typed value still holds digits
    // and is kept, to be found invalid by its length later.
    QString digits = Text;
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char(':')).remove(QLatin1Char('_'));
    return digits.isEmpty() ? QString() : Text.trimmed();
}

// Finds a value by its stored name, while ValueOfText below finds it by the text shown. Rules
// store the first and the grid shows the second, so the value column converts in both directions.
// Without a key or a value list both give null.
TRQObject *ValueOfKey(const TUdata *Key, const QString &Value)
{
    if (!Key || !Key->ValueList())
        return nullptr;
    for (TRQObject *v : *Key->ValueList())
        if (v->DBName() == Value)
            return v;
    return nullptr;
}

TRQObject *ValueOfText(const TUdata *Key, const QString &Text)
{
    if (!Key || !Key->ValueList())
        return nullptr;
    for (TRQObject *v : *Key->ValueList())
        if (v->DisplayText() == Text)
            return v;
    return nullptr;
}

// The cell of a campaign with invalid strategies: its name cut with an ellipsis and, at the right, the warning
// sign that the window's warning image shows, as large as the row lets it be.
void DrawWarningCell(TRQGridFrame *Grid, QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // A row too low for any picture gives a null pixmap. Its width is 0, so the text then gets
    // nearly the whole cell.
    const int side = std::min(16, Option.rect.height() - 2);
    const QPixmap image = side > 0 ? WarningSignPixmap(side) : QPixmap();
    TColor bg = 0, fg = 0;
    Grid->GetCellColours(ACol, ARow, fg, bg);
    Painter->fillRect(Option.rect, ColorToQColor(bg));
    const QRect text = Option.rect.adjusted(3, 0, -image.width() - 4, 0);
    Painter->setPen(ColorToQColor(fg));
    Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      Painter->fontMetrics().elidedText(Grid->Cells(ACol, ARow), Qt::ElideRight, std::max(0, text.width())));
    if (!image.isNull())
        Painter->drawPixmap(Option.rect.right() - image.width() - 1,
                            Option.rect.top() + (Option.rect.height() - image.height()) / 2, image);
}

} // namespace

// --- The grids ----------------------------------------------------------------------------------------

TPrioCampaignGrid::TPrioCampaignGrid(TPrioScheduleForm *Form, QWidget *Parent) : TRQGridFrame(Parent), FForm(Form)
{
}

void TPrioCampaignGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // The header rows are excluded before the object is asked for, and the cast gives null for a
    // row without a campaign; both are left to the base class.
    auto *campaign = ARow >= FixedRows() ? dynamic_cast<TCampaign *>(RQObjects(ARow)) : nullptr;
    if (campaign && FForm->CampaignInvalid(campaign)) {
        DrawWarningCell(this, Painter, Option, ACol, ARow);
        return;
    }
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
}

TPrioStrategyGrid::TPrioStrategyGrid(QWidget *Parent) : TRQGridFrame(Parent)
{
}

// Runs the base class first and then overrides two columns of rows that hold a strategy. Column 0
// shows the row number, the same number that SpanLabel puts on the strategy's spans in the week
// grid. Column 2 is emptied because GridDrawCell paints the arrow and the absolute value there;
// the binding's text for that column remains the signed one.
void TPrioStrategyGrid::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (ARow < FixedRows() || !RQObjects(ARow))
        return;
    if (ACol == 0)
        Text = QString::number(ARow);
    else if (ACol == 2)
        Text.clear(); // drawn with its arrow
}

// The base class paints the cell first, with the text emptied by DoGetDisplayText, and column 2 is
// then completed by hand. A change without a picture (0 or outside -8 to 8) still shows its
// number, at the same offset as the others.
void TPrioStrategyGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    auto *strategy = ARow >= FixedRows() ? dynamic_cast<TPrioStrategy *>(RQObjects(ARow)) : nullptr;
    if (!strategy || ACol != 2)
        return;
    const QRect r = Option.rect;
    const int index = PrioDelta::ImageIndex(strategy->PrioDelta());
    int x = r.left() + 2;
    if (index >= 0) {
        QPixmap image = PrioDelta::Image(index);
        // QIcon::pixmap expects a size in logical pixels, so the pixel size is divided by the
        // device ratio; otherwise the greyed arrow would be requested too large on a scaled
        // display.
        if (strategy->IsDeleted() || !isEnabled())
            image = QIcon(image).pixmap(image.size() / image.devicePixelRatio(), QIcon::Disabled);
        Painter->drawPixmap(x, r.top() + (r.height() - PrioDelta::ImageSize) / 2, image);
    }
    x += PrioDelta::ImageSize + 2;
    TColor fg = 0, bg = 0;
    GetCellColours(ACol, ARow, fg, bg);
    Painter->save();
    Painter->setPen(ColorToQColor(fg));
    Painter->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::number(std::abs(strategy->PrioDelta())));
    Painter->restore();
}

// --- TPrioScheduleForm --------------------------------------------------------------------------------

void TPrioScheduleForm::Install()
{
    // Installs the function that the campaigns window calls for this form. The form lives for one
    // modal run, and the key returned is that of the campaign last selected, so the caller can go
    // on from it.
    TfrmCampaigns::PrioScheduleWindow = [](QWidget *Owner, TCampaign &Campaign, TCampaignList &List) {
        TPrioScheduleForm form(Owner);
        form.Execute(&Campaign, &List);
        return form.CurrentCampaignKey();
    };
}

// Builds the widgets, binds the grids to their columns and then wraps some of the handlers the
// bindings have set. That order matters: the wrappers copy the handler in place at that moment and
// call it, so wrapping before the binding exists would lose the binding's own checks.
TPrioScheduleForm::TPrioScheduleForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("PrioScheduleForm"));
    setWindowTitle(QStringLiteral("Prio schedule"));
    // FShown borrows the campaigns from the list window: it keeps their order and must not own
    // them, since it is cleared on every fill and after a discard.
    FShown.SetSorted(false);
    FShown.SetOwnsObjects(false);
    FShown.SetDuplicates(dupAccept);

    auto *layout = new QVBoxLayout(pnlMain);
    sptCampaigns = new QSplitter(Qt::Horizontal, pnlMain);
    sptCampaigns->setObjectName(QStringLiteral("sptCampaigns"));
    sptCampaigns->setChildrenCollapsible(false);
    layout->addWidget(sptCampaigns, 1);

    // The campaigns.
    cggCampaigns = new TPrioCampaignGrid(this, sptCampaigns);
    cggCampaigns->setObjectName(QStringLiteral("cggCampaigns"));
    CampaignBinding = new TListEditor(cggCampaigns);
    TEditorColumn name = ReadOnlyColumn(QStringLiteral("Campaign"), [](const TRQObject &Obj) { return Obj.DisplayText(); });
    name.Elastic = 1;
    CampaignBinding->SetColumns({name});
    // The campaigns are the list window's: chosen here, never deleted here.
    CampaignBinding->CanDelete = [](const TRQObject &) { return false; };
    CampaignBinding->SetList(&FShown);
    cggCampaigns->SetColumnClick(false);
    cggCampaigns->SetSplitter(sptCampaigns, QString());
    sptCampaigns->addWidget(cggCampaigns);

    // The strategies, and below them the rules.
    pnlStrat = new QGroupBox(QStringLiteral("Strategies"), sptCampaigns);
    pnlStrat->setObjectName(QStringLiteral("pnlStrat"));
    auto *strat = new QVBoxLayout(pnlStrat);
    sptRules = new QSplitter(Qt::Vertical, pnlStrat);
    sptRules->setObjectName(QStringLiteral("sptRules"));
    sptRules->setChildrenCollapsible(false);
    strat->addWidget(sptRules);
    cggStrategy = new TPrioStrategyGrid(sptRules);
    cggStrategy->setObjectName(QStringLiteral("cggStrategy"));
    sptRules->addWidget(cggStrategy);
    edtStrategyName = new QLineEdit(cggStrategy);
    edtStrategyName->setObjectName(QStringLiteral("edtStrategyName"));
    edtStrategyName->setMaxLength(30);
    edtStrategyName->hide();
    KeepTypedChars(edtStrategyName, NameChar, true);
    cbPrioDelta = new TPrioDeltaBox(cggStrategy);
    cbPrioDelta->setObjectName(QStringLiteral("cbPrioDelta"));
    cbPrioDelta->hide();
    edtComment = new QLineEdit(cggStrategy);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    edtComment->setMaxLength(256);
    edtComment->hide();
    KeepTypedChars(edtComment, TextChar, true);

    pnlRules = new QGroupBox(QStringLiteral("Record selection rules"), sptRules);
    pnlRules->setObjectName(QStringLiteral("pnlRules"));
    sptRules->addWidget(pnlRules);
    auto *rules = new QVBoxLayout(pnlRules);
    auto *radios = new QHBoxLayout;
    rbAnd = new QRadioButton(QStringLiteral("Match all"), pnlRules);
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbAnd->setChecked(true);
    rbAnd->setEnabled(false);
    rbOr = new QRadioButton(QStringLiteral("Match at least one"), pnlRules);
    rbOr->setObjectName(QStringLiteral("rbOr"));
    rbOr->setEnabled(false);
    radios->addWidget(rbAnd);
    radios->addWidget(rbOr);
    radios->addStretch(1);
    rules->addLayout(radios);
    cggRules = new TRQGridFrame(pnlRules);
    cggRules->setObjectName(QStringLiteral("cggRules"));
    rules->addWidget(cggRules, 1);
    cbUdata = new QComboBox(cggRules);
    cbUdata->setObjectName(QStringLiteral("cbUdata"));
    cbUdata->hide();
    cbCompare = new QComboBox(cggRules);
    cbCompare->setObjectName(QStringLiteral("cbCompare"));
    // The order counts: the first entry, "=", is the relation a new rule starts with.
    cbCompare->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("<>")});
    cbCompare->hide();
    edtValue = new QLineEdit(cggRules);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    KeepTypedChars(edtValue, TextChar, true);
    cbValue = new QComboBox(cggRules);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->hide();
    sedValue = new TSpinEdit(cggRules);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    // Starting limits only; ValueEditorFor sets the key's own minimum and maximum before handing
    // out this editor.
    sedValue->SetMinValue(-32000);
    sedValue->SetMaxValue(32000);
    sedValue->hide();
    medDateTime = new QLineEdit(cggRules);
    medDateTime->setObjectName(QStringLiteral("medDateTime"));
    // Eight digits, a blank and a time, such as "20240131 08:30:00". A full entry has 17
    // characters, the length RuleCellState demands.
    medDateTime->setInputMask(QStringLiteral("99999999 99:99:99;_"));
    medDateTime->hide();
    sptCampaigns->addWidget(pnlStrat);

    WeekGrid = new TWeekGridFrame(sptCampaigns);
    WeekGrid->setObjectName(QStringLiteral("WeekGrid"));
    WeekGrid->SetNeedsHighlight(true);
    WeekGrid->setMinimumWidth(280);
    sptCampaigns->addWidget(WeekGrid);
    sptCampaigns->setStretchFactor(0, 0);
    sptCampaigns->setStretchFactor(1, 1);
    sptCampaigns->setStretchFactor(2, 1);
    WeekGrid->SetTextCallback([this](QObject *, TRQObject *Object, QString &Text) { Text = SpanLabel(Object); });
    // The week grid passes the end before the start, whereas SpanHint takes the start first.
    WeekGrid->SetHintCallback([this](QObject *, TRQObject *Object, QString &Hint, int, int End, int Start) {
        Hint = SpanHint(Object, Start, End);
    });

    auto *bottom = new QHBoxLayout;
    btnCheck = new QPushButton(QStringLiteral("Concurrency check"), pnlMain);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnCheck->setToolTip(QStringLiteral("Show a list of stored \"concurrent sceduling events\"\r\nfor all campaigns and "
                                        "organisation areas."));
    bottom->addWidget(btnCheck);
    bottom->addStretch(1);
    imgWarning = new QLabel(pnlMain);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setPixmap(WarningSignPixmap(16));
    imgWarning->setToolTip(kSomeLackRules);
    imgWarning->hide();
    bottom->addWidget(imgWarning);
    layout->addLayout(bottom);
    connect(btnCheck, &QPushButton::clicked, this, [this] { btnCheckClick(); });

    // --- The strategies' columns ---
    StrategyBinding = new TListEditor(cggStrategy);
    // Makes the strategy for a new row, or none while the selected campaign has no schedule. FMade
    // tells the edit handler further down that this edit created a row, so that it can open the
    // next editor.
    StrategyBinding->CreateObject = [this]() -> TRQObject * {
        if (!CurrentSchedule())
            return nullptr;
        TPrioStrategy *s = AddStrategy(QString(), -1, QString());
        FMade = s;
        return s;
    };
    // The form deletes the strategy itself, because the week grid's spans and the rules grid may
    // still point to it.
    StrategyBinding->FreeObject = [this](TRQObject *Obj) { FreeStrategy(Obj); };
    StrategyBinding->OnChanged = [this] { PostRecheck(); };
    // The text stays empty here; TPrioStrategyGrid supplies the row number when the cell is
    // displayed.
    TEditorColumn number = ReadOnlyColumn(QString(), [](const TRQObject &) { return QString(); });
    number.Align = Qt::AlignRight;
    TEditorColumn strategy;
    strategy.Caption = QStringLiteral("Strategy");
    strategy.Text = [](const TRQObject &Obj) { return Obj.GuiName(); };
    // An empty entry is not written, so the strategy keeps its former name. The rule below lets
    // empty text pass for the same reason.
    strategy.Write = [](TRQObject &Obj, const QString &Value) {
        if (!Value.isEmpty())
            Obj.SetGuiName(Value);
    };
    strategy.Rule = [](const TRQObject &Obj, const QString &Value, QString &Err) {
        return Value.isEmpty() || Obj.CheckGuiName(Value, Err);
    };
    strategy.Editor = edtStrategyName;
    TEditorColumn change;
    change.Caption = QStringLiteral("Change of priority");
    change.Text = [](const TRQObject &Obj) { return PrioDelta::SignedText(static_cast<const TPrioStrategy &>(Obj).PrioDelta()); };
    // Reads back the signed form that SignedText gives, such as "-3". Text that is empty or no
    // number leaves the change as it was.
    change.Write = [](TRQObject &Obj, const QString &Value) {
        bool ok = false;
        const int delta = Value.toInt(&ok);
        if (!Value.isEmpty() && ok)
            static_cast<TPrioStrategy &>(Obj).SetPrioDelta(delta);
    };
    change.Editor = cbPrioDelta;
    TEditorColumn comment;
    comment.Caption = QStringLiteral("Comment");
    comment.Text = [](const TRQObject &Obj) { return static_cast<const TPrioStrategy &>(Obj).Comment(); };
    comment.Write = [](TRQObject &Obj, const QString &Value) { static_cast<TPrioStrategy &>(Obj).SetComment(Value); };
    comment.Editor = edtComment;
    comment.Elastic = 1;
    StrategyBinding->SetColumns({number, strategy, change, comment});
    cggStrategy->SetColumnClick(false);

    // --- The rules' columns ---
    RuleBinding = new TListEditor(cggRules);
    // A rule needs a strategy that is not marked for deletion and at least one key to choose from.
    // It starts with the first key of the sorted list and the first relation, and the user changes
    // these afterwards.
    RuleBinding->CreateObject = [this]() -> TRQObject * {
        TPrioStrategy *s = CurrentStrategy();
        if (!s || s->IsDeleted() || cbUdata->count() == 0)
            return nullptr;
        TKeySelector *rule = AddRule(KeyOfText(cbUdata->itemText(0)), cbCompare->itemText(0));
        FMade = rule;
        return rule;
    };
    RuleBinding->OnChanged = [this] { PostRecheck(); };
    TEditorColumn key;
    key.Caption = QStringLiteral("Key");
    key.Text = [](const TRQObject &Obj) { return UdataGuiText(static_cast<const TKeySelector &>(Obj).Udata()); };
    // A text that matches no key leaves the rule's key unchanged. While the rule has no value yet,
    // the value cell is opened next.
    key.Write = [this](TRQObject &Obj, const QString &Value) {
        auto &rule = static_cast<TKeySelector &>(Obj);
        if (TUdata *k = KeyOfText(Value))
            rule.SetUdata(k);
        if (rule.Value().isEmpty()) {
            // The value comes next.
            TKeySelector *r = &rule;
            // Postponed until the current edit has finished. The row may be gone by then, so the
            // rule is looked up again and nothing happens if it has no row or the grid is
            // disabled.
            QTimer::singleShot(0, this, [this, r] {
                const int row = cggRules->RowOf(r);
                if (row < TRQGridFrame::FixedRows() || !cggRules->isEnabled())
                    return;
                cggRules->GoToCell(2, row);
                cggRules->Edit(2, row);
                // Preselects the first value still on offer, so a rule on a value set starts with
                // a valid choice.
                if (cggRules->CurrentEditor() == cbValue && cbValue->count() > 0)
                    cbValue->setCurrentIndex(0);
            });
        }
    };
    key.Editor = cbUdata;
    TEditorColumn relation;
    relation.Caption = QStringLiteral("Relation");
    relation.Text = [](const TRQObject &Obj) { return static_cast<const TKeySelector &>(Obj).Operator(); };
    relation.Write = [](TRQObject &Obj, const QString &Value) {
        if (!Value.isEmpty())
            static_cast<TKeySelector &>(Obj).SetOperator(Value);
    };
    relation.Editor = cbCompare;
    TEditorColumn value;
    value.Caption = QStringLiteral("Value");
    // A value set stores the name but shows the display text. A stored name that the list no
    // longer holds is shown as it stands.
    value.Text = [](const TRQObject &Obj) {
        const auto &rule = static_cast<const TKeySelector &>(Obj);
        if (rule.Udata() && rule.Udata()->GetDataType() == udValueSet)
            if (TRQObject *v = ValueOfKey(rule.Udata(), rule.Value()))
                return v->DisplayText();
        return rule.Value();
    };
    // The reverse of the text above: the chosen display text is turned into the stored name. Text
    // found in no value list is stored unchanged, and RuleCellState then marks the cell invalid.
    // For a date-time key the bare separators become an empty value.
    value.Write = [](TRQObject &Obj, const QString &Value) {
        auto &rule = static_cast<TKeySelector &>(Obj);
        const int type = rule.Udata() ? rule.Udata()->GetDataType() : udString;
        if (type == udValueSet) {
            TRQObject *v = ValueOfText(rule.Udata(), Value);
            rule.SetValue(v ? v->DBName() : Value);
        } else if (type == udDateTime) {
            rule.SetValue(MaskedValue(Value));
        } else {
            rule.SetValue(Value);
        }
    };
    // For a value set the text is a display text and not what will be stored, so it is not tested
    // here; RuleCellState checks the stored name against the list.
    value.Rule = [](const TRQObject &Obj, const QString &Value, QString &Err) {
        const auto &rule = static_cast<const TKeySelector &>(Obj);
        if (rule.Udata() && rule.Udata()->GetDataType() == udValueSet)
            return true;
        return TKeySelector::ValidValue(Value, Err);
    };
    value.Elastic = 1;
    value.Editor = edtValue;
    // Just the value column changes its editor from rule to rule; the key and relation columns
    // keep the one set on the column.
    RuleBinding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        return ACol == 2 ? ValueEditorFor(static_cast<const TKeySelector &>(Obj)) : nullptr;
    };
    RuleBinding->SetColumns({key, relation, value});
    cggRules->SetColumnClick(false);

    // Beyond the binding: the columns open only after a filled cell on their left, the made row opens its
    // next editor, and the cells are checked by the window's rules.
    for (TRQGridFrame *grid : {static_cast<TRQGridFrame *>(cggStrategy), cggRules}) {
        // The first column that may open without a filled cell on its left. For strategies it is
        // 1, because column 0 has an empty text, and with 0 the name could not be edited at all.
        const int first = grid == cggStrategy ? 1 : 0;
        TEditQueryEvent query = grid->OnEditQuery();
        grid->SetOnEditQuery([query, first](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
            if (query)
                query(Sender, ACol, ARow, CanEdit);
            if (CanEdit && ACol > first && Sender->Cells(ACol - 1, ARow).isEmpty())
                CanEdit = false;
        });
        // The former handler is kept and called from within the new one, since it does the actual
        // writing of the cell.
        TEditCheckedEvent checked = grid->OnEditChecked;
        grid->OnEditChecked = [this, checked](TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                              const QString &NewVal, TValueState State) {
            // Cleared before the call, so that afterwards a set FMade can come only from a
            // CreateObject run by this very edit. It is then copied and cleared again, and the
            // next editor opens only if the new object has a row.
            FMade = nullptr;
            if (checked)
                checked(Sender, ACol, ARow, OldVal, NewVal, State);
            TRQObject *made = FMade;
            FMade = nullptr;
            if (made && Sender->RowOf(made) >= TRQGridFrame::FixedRows())
                OpenNextEditor(Sender, ACol, made);
        };
    }
    cggStrategy->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        // The window's rules are asked only when nothing has been found so far; an earlier finding
        // is kept. The campaigns' and rules' grids follow the same pattern.
        if (State == vsNormal)
            State = StrategyCellState(ACol, ARow);
    };
    cggStrategy->OnMarkReason = [this](int, int ARow) {
        auto *s = dynamic_cast<TPrioStrategy *>(cggStrategy->RQObjects(ARow));
        return s && s->LacksRules() ? kLacksRules : QString();
    };
    cggStrategy->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        auto *s = ARow >= TRQGridFrame::FixedRows() ? dynamic_cast<TPrioStrategy *>(cggStrategy->RQObjects(ARow)) : nullptr;
        if (!s)
            return;
        QString hint = ACol == 2 ? PrioDelta::ChangeText(s->PrioDelta()) : Info.HintStr;
        // The hint handed in may already be the rules message, as it is also the mark reason; it
        // is then not repeated. Any other hint stays and the message goes below it.
        if (s->LacksRules())
            hint = hint.isEmpty() || hint == kLacksRules ? kLacksRules : hint + QStringLiteral("\r\n") + kLacksRules;
        Info.HintStr = hint;
    };
    cggRules->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        if (State == vsNormal)
            State = RuleCellState(ACol, ARow);
    };
    // A rule's cell the window's check fails (a value left empty where the key needs one) is marked with
    // its reason, and OK stops on it.
    const auto ruleReason = cggRules->OnMarkReason;
    cggRules->OnMarkReason = [this, ruleReason](int ACol, int ARow) {
        QString reason = ruleReason ? ruleReason(ACol, ARow) : QString();
        if (reason.isEmpty() && ARow >= TRQGridFrame::FixedRows() && cggRules->RQObjects(ARow)) {
            // Reasons of the binding come first. A row without a rule gets no reason here, even
            // where RuleCellState calls it missing; a strategy without rules is reported through
            // its own row and the warning image.
            const TValueState state = RuleCellState(ACol, ARow);
            if (state == vsMissing)
                reason = QStringLiteral("Missing value for %1").arg(cggRules->Captions(ACol));
            else if (state == vsInvalid)
                reason = QStringLiteral("Invalid value for %1").arg(cggRules->Captions(ACol));
        }
        return reason;
    };
    cggCampaigns->OnValueCheck = [this](TRQGridFrame *, int, int ARow, TValueState &State) {
        auto *c = dynamic_cast<TCampaign *>(cggCampaigns->RQObjects(ARow));
        if (State == vsNormal && c && CampaignInvalid(c))
            State = vsInvalid;
    };
    cggCampaigns->OnMarkReason = [this](int, int ARow) {
        auto *c = dynamic_cast<TCampaign *>(cggCampaigns->RQObjects(ARow));
        return c && CampaignInvalid(c) ? kSomeLackRules : QString();
    };
    cggCampaigns->OnCellHint = [this](TRQGridFrame *, int, int ARow, TGridHintInfo &Info) {
        auto *c = ARow >= TRQGridFrame::FixedRows() ? dynamic_cast<TCampaign *>(cggCampaigns->RQObjects(ARow)) : nullptr;
        if (c && CampaignInvalid(c) && !Info.HintStr.contains(kSomeLackRules))
            Info.HintStr = Info.HintStr.isEmpty() ? kSomeLackRules : Info.HintStr + QStringLiteral("\r\n") + kSomeLackRules;
    };

    // Fires for moves within the grid as well as for real changes, so the campaign is compared
    // with the one last loaded. During a fill the rows are incomplete and the handler must stay
    // silent.
    cggCampaigns->OnSelChanged = [this](TRQGridFrame *) {
        if (!FFilling && CurrentCampaign() != FSelectedCampaign)
            CampaignSelected();
    };
    cggStrategy->OnSelChanged = [this](TRQGridFrame *) {
        if (!FFilling && CurrentStrategy() != FSelectedStrategy)
            StrategySelected();
    };
    // The clicked signal comes from the user alone; setChecked in SetRadios does not emit it.
    connect(rbAnd, &QRadioButton::clicked, this, [this] { rbAndOrClick(); });
    connect(rbOr, &QRadioButton::clicked, this, [this] { rbAndOrClick(); });
    // A modal result of 0 keeps the window open, so a disabled OK, an invalid rule or a failed
    // save leaves the user in the form with the edits intact.
    SetClickHandler(btnOK, [this] {
        if (!btnOK->isEnabled() || !SaveCampaigns())
            SetModalResult(0);
    });

    // Nothing can be edited until CampaignSelected has found a campaign and enables these grids.
    cggStrategy->setEnabled(false);
    cggRules->setEnabled(false);
    WeekGrid->setEnabled(false);
    resize(1000, 560);
    setTabOrder(WeekGrid, cggCampaigns);
}

// The bindings release the campaigns' objects before the widgets go. The concurrency window is a
// child of this one; deleting it here takes it off the list of children, so it is not deleted a
// second time.
TPrioScheduleForm::~TPrioScheduleForm()
{
    ClearGrids();
    delete FHeatList;
    FHeatList = nullptr;
}

int TPrioScheduleForm::Execute(TCampaign *Campaign, TCampaignList *Campaigns)
{
    FCampaigns = Campaigns;
    WeekGrid->Clear();
    FillCampaigns();
    // A campaign that the sub-area filter has left out has no row, and the first row is taken
    // instead. The explicit CampaignSelected below is needed because selection changes during the
    // fill were ignored.
    if (Campaign && cggCampaigns->GoToObject(Campaign) < 0)
        cggCampaigns->GoToTop();
    CampaignSelected();
    return exec();
}

// Collects the campaigns to show. With a particular sub-area chosen, campaigns outside it are
// skipped; with the "no sub-area" entry only campaigns without any sub-area stay; with "all", or
// no choice, that filter does not apply.
void TPrioScheduleForm::FillCampaigns()
{
    FShown.Clear();
    FStatusAtStart.clear();
    if (FCampaigns) {
        TOrgArea *area = FCampaigns->OrgArea();
        TSubArea *sub = area ? area->CurrentSubArea() : nullptr;
        for (TRQObject *o : *FCampaigns) {
            auto *c = static_cast<TCampaign *>(o);
            // The agent list's placeholders have no area; removed campaigns are gone on the server.
            if (!c->OrgArea() || c->IsRemoved())
                continue;
            if (sub && area && sub != area->AllSubArea()) {
                const QList<TSubArea *> subs = c->SubAreas();
                if (sub == area->NoSubArea()) {
                    if (!subs.isEmpty())
                        continue;
                } else if (!c->HasSubArea(sub)) {
                    continue;
                }
            }
            FShown.Add(c);
            // The status before any edit, handed back to the campaign by DiscardEdits when the
            // window is cancelled. The qualified name takes the status as the base class gives it.
            FStatusAtStart.insert(c, c->TRQObject::Status());
        }
    }
    FFilling = true;
    CampaignBinding->Fill(true);
    FFilling = false;
}

TCampaign *TPrioScheduleForm::CurrentCampaign() const
{
    return dynamic_cast<TCampaign *>(cggCampaigns->RQObject());
}

TPrioStrategy *TPrioScheduleForm::CurrentStrategy() const
{
    return dynamic_cast<TPrioStrategy *>(cggStrategy->RQObject());
}

// Follows the campaign last loaded, not the row under the cursor, and is null when that campaign
// has no schedule, so callers must check it.
TPrioSchedule *TPrioScheduleForm::CurrentSchedule() const
{
    return FSelectedCampaign && FSelectedCampaign->HasPrioSchedule() ? &FSelectedCampaign->GetPrioSchedule() : nullptr;
}

// Once the grids have been cleared there is no current row, and the key remembered earlier answers
// instead. Install depends on this after a cancelled run.
QString TPrioScheduleForm::CurrentCampaignKey() const
{
    if (TCampaign *c = CurrentCampaign())
        return c->DBName();
    return FLastCampaignKey;
}

// Rebuilds everything below the campaign: editors closed, old rules and highlight released, the
// schedule's strategies and seven days bound, the keys listed, and finally the strategy's part
// refreshed. Without a campaign the same path empties and disables the grids. It also runs after a
// save, to make the rows anew.
void TPrioScheduleForm::CampaignSelected()
{
    TCampaign *c = CurrentCampaign();
    FSelectedCampaign = c;
    if (c)
        FLastCampaignKey = c->DBName();
    cggStrategy->HideEditor();
    cggRules->HideEditor();
    // The rows of the old objects go first.
    FFilling = true;
    RuleBinding->SetList(nullptr);
    RuleBinding->Fill();
    WeekGrid->SetHighlight(nullptr);
    TPrioSchedule *schedule = c ? &c->GetPrioSchedule() : nullptr;
    if (schedule) {
        // Every stored strategy's rules at once: read later, one strategy's read would replace the
        // others' stored rules under their rows.
        for (TRQObject *o : schedule->Strategies())
            if (auto *s = static_cast<TPrioStrategy *>(o); !s->IsNew() && !s->HasRuleList()) {
                // One call reads the rules of the whole schedule, so the loop ends after the first
                // stored strategy found without its rules.
                schedule->LoadConstraints(nullptr);
                break;
            }
    }
    StrategyBinding->SetList(schedule ? &schedule->Strategies() : nullptr);
    StrategyBinding->Fill();
    FFilling = false;
    for (int d = 0; d < 7; ++d)
        WeekGrid->SetWeekDay(d, schedule ? &schedule->GetDay(d) : nullptr);
    cggStrategy->setEnabled(c != nullptr);
    WeekGrid->setEnabled(c != nullptr);
    cbUdata->clear();
    if (c) {
        QStringList keys;
        for (TRQObject *k : c->GetUdataKeys())
            keys << UdataGuiText(k);
        // Sorted without regard to case. The first entry also becomes the key of a newly made
        // rule.
        keys.sort(Qt::CaseInsensitive);
        cbUdata->addItems(keys);
    }
    WeekGrid->Grid()->update();
    StrategySelected();
}

// Shows the strategy's rules, its match mode and its spans. The rules of a strategy marked for
// deletion stay visible, but they and the radio buttons are disabled.
void TPrioScheduleForm::StrategySelected()
{
    TPrioStrategy *s = CurrentStrategy();
    FSelectedStrategy = s;
    WeekGrid->SetHighlight(s);
    cggRules->HideEditor();
    const bool enabled = s && !s->IsDeleted();
    SetRadios(s);
    rbAnd->setEnabled(enabled);
    rbOr->setEnabled(enabled);
    FFilling = true;
    RuleBinding->SetList(s ? &s->GetRules() : nullptr);
    RuleBinding->Fill(true);
    FFilling = false;
    cggRules->setEnabled(enabled);
    WeekGrid->Grid()->update();
}

// Shows the strategy's match mode, 1 being "Match all", without this counting as a user's choice.
// The blockers hold the buttons' signals until the method returns.
void TPrioScheduleForm::SetRadios(TPrioStrategy *Strategy)
{
    FSettingRadios = true;
    const QSignalBlocker a(rbAnd);
    const QSignalBlocker o(rbOr);
    if (Strategy) {
        rbAnd->setChecked(Strategy->LogicalOp() == 1);
        rbOr->setChecked(Strategy->LogicalOp() != 1);
    } else {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted for a moment to leave both buttons empty when there is no strategy.
        rbAnd->setAutoExclusive(false);
        rbOr->setAutoExclusive(false);
        rbAnd->setChecked(false);
        rbOr->setChecked(false);
        rbAnd->setAutoExclusive(true);
        rbOr->setAutoExclusive(true);
    }
    FSettingRadios = false;
}

void TPrioScheduleForm::rbAndOrClick()
{
    if (FSettingRadios)
        return;
    TPrioStrategy *s = CurrentStrategy();
    if (!s || s->IsDeleted())
        return;
    // Written straight to the strategy. The warning state and the marks of both grids are then
    // brought up to date, since the campaign counts as changed from here on.
    s->SetLogicalOp(rbAnd->isChecked() ? 1 : 0);
    UpdateOK();
    cggCampaigns->InvalidateRow(-1);
    cggStrategy->InvalidateRow(-1);
}

TPrioStrategy *TPrioScheduleForm::AddStrategy(const QString &Name, int Delta, const QString &Comment)
{
    TPrioSchedule *schedule = CurrentSchedule();
    if (!schedule)
        return nullptr;
    auto *s = new TPrioStrategy(0, schedule, Name);
    // A change of 0 is no valid strategy (StrategyCellState marks it), so it is replaced by the
    // smallest raise, -1.
    s->SetPrioDelta(Delta != 0 ? Delta : -1);
    s->SetComment(Comment);
    // Its label until the rows are counted again.
    s->SetValue(QString::number(cggStrategy->RowCount() - 1));
    return s;
}

TKeySelector *TPrioScheduleForm::AddRule(TUdata *Key, const QString &Operator)
{
    TPrioStrategy *s = CurrentStrategy();
    if (!s)
        return nullptr;
    auto *rule = new TKeySelector(Key, Operator.isEmpty() ? cbCompare->itemText(0) : Operator, QString());
    // The owner is how ValueItemsFor and RuleCellState find the strategy's other rules; without it
    // neither would notice a value used twice.
    rule->SetOwner(s);
    return rule;
}

// Deletes a strategy after removing what refers to it: the highlight, the selection, its spans in
// the seven days and, if shown, its rules' rows. The delete must stay last, as each earlier step
// still reads the strategy.
void TPrioScheduleForm::FreeStrategy(TRQObject *Object)
{
    auto *s = static_cast<TPrioStrategy *>(Object);
    if (WeekGrid->Grid()->Highlight() == s)
        WeekGrid->SetHighlight(nullptr);
    if (FSelectedStrategy == s)
        FSelectedStrategy = nullptr;
    if (TPrioSchedule *schedule = s->Schedule()) {
        for (int d = 0; d < 7; ++d) {
            // The spans' times are needed to mark their areas for repainting, so this is done
            // before RemoveSpansOf takes them out of the day.
            TPrioDay &day = schedule->GetDay(d);
            for (int i = 0; i < day.Count(); ++i)
                if (day.GetSpan(i)->Object() == s)
                    WeekGrid->InvalidateSpan(d, day.GetSpan(i)->Start(), day.GetSpan(i)->End());
            day.RemoveSpansOf(s);
        }
    }
    // The rules grid may show its rules.
    if (RuleBinding->List() == (s->HasRuleList() ? &s->GetRules() : nullptr) && RuleBinding->List()) {
        cggRules->HideEditor();
        RuleBinding->SetList(nullptr);
        RuleBinding->Fill();
    }
    delete s;
    WeekGrid->Grid()->update();
}

// Moves on inside a strategy just made: from the name to the change of priority, from any other
// column back to the name. Rules are left out here, because writing their key already opens the
// value cell.
void TPrioScheduleForm::OpenNextEditor(TRQGridFrame *Grid, int ACol, TRQObject *Made)
{
    int next = -1;
    if (Grid == cggStrategy)
        next = ACol == 1 ? 2 : 1;
    if (next < 0)
        return;
    // Runs after the present edit has ended. The row is looked up by then, as the object may have
    // lost it, and with the form as context the call is dropped if the window is gone.
    QTimer::singleShot(0, this, [Grid, next, Made] {
        const int row = Grid->RowOf(Made);
        if (row < TRQGridFrame::FixedRows() || !Grid->isEnabled())
            return;
        Grid->GoToCell(next, row);
        Grid->Edit(next, row);
    });
}

// Several changes in one go lead to a single recheck, which runs after the binding has finished
// its own work on the rows.
void TPrioScheduleForm::PostRecheck()
{
    if (FRecheckPosted)
        return;
    FRecheckPosted = true;
    QTimer::singleShot(0, this, [this] { Recheck(); });
}

void TPrioScheduleForm::Recheck()
{
    // Reset first, so that a change made during the recheck can post another one.
    FRecheckPosted = false;
    TPrioStrategy *s = CurrentStrategy();
    // The rules are rebuilt only if the strategy or its rule list is no longer the one shown.
    // Otherwise only the enabling and the highlight are refreshed, which leaves the row and cell
    // in use alone.
    if (s != FSelectedStrategy || RuleBinding->List() != (s ? &s->GetRules() : nullptr)) {
        StrategySelected();
    } else {
        const bool enabled = s && !s->IsDeleted();
        WeekGrid->SetHighlight(s);
        rbAnd->setEnabled(enabled);
        rbOr->setEnabled(enabled);
        cggRules->setEnabled(enabled);
    }
    UpdateOK();
    cggCampaigns->Invalidate();
    cggStrategy->Invalidate();
    cggRules->Invalidate();
    WeekGrid->Grid()->update();
}

// One strategy without rules makes the whole campaign invalid. Campaigns that are saved or have no
// schedule pass, so data the user has not touched does not block OK.
bool TPrioScheduleForm::CampaignInvalid(TCampaign *Campaign) const
{
    if (!Campaign || Campaign->IsSaved() || !Campaign->HasPrioSchedule())
        return false;
    for (TRQObject *o : Campaign->GetPrioSchedule().Strategies())
        if (static_cast<TPrioStrategy *>(o)->LacksRules())
            return true;
    return false;
}

// Considers the campaigns shown and not just the selected one: a single invalid campaign disables
// OK and shows the warning sign.
void TPrioScheduleForm::UpdateOK()
{
    bool ok = true;
    for (TRQObject *o : FShown)
        if (CampaignInvalid(static_cast<TCampaign *>(o)))
            ok = false;
    btnOK->setEnabled(ok);
    imgWarning->setVisible(!ok);
}

// Gives a span the row number of its strategy, matching the first column of the strategies. A null
// object, or one without a row, gives an empty label.
QString TPrioScheduleForm::SpanLabel(TRQObject *Object) const
{
    const int row = Object ? cggStrategy->RowOf(Object) : -1;
    return row >= TRQGridFrame::FixedRows() ? QString::number(row) : QString();
}

QString TPrioScheduleForm::SpanHint(TRQObject *Object, int Start, int End) const
{
    // Start and end are minutes since midnight: 480 and 1050 give "08:00-17:30".
    QString hint = QString::asprintf("%.2d:%.2d-%.2d:%.2d", Start / 60, Start % 60, End / 60, End % 60);
    if (auto *s = dynamic_cast<TPrioStrategy *>(Object)) {
        hint += QStringLiteral("  ") + s->GuiName();
        if (!s->Comment().isEmpty())
            hint += QStringLiteral("\r\n\"") + s->Comment() + QLatin1Char('"');
        if (s->IsDeleted())
            hint += QStringLiteral("\r\n") + kMarkedForDeletion;
    }
    return hint;
}

// Finds the key by the same text that filled the key box; null when there is no campaign or no
// match.
TUdata *TPrioScheduleForm::KeyOfText(const QString &Text) const
{
    if (!FSelectedCampaign)
        return nullptr;
    for (TRQObject *k : FSelectedCampaign->GetUdataKeys())
        if (UdataGuiText(k) == Text)
            return static_cast<TUdata *>(k);
    return nullptr;
}

// Offers the display texts of a key's values, sorted. With values A, B and C, and A used by
// another live rule on that key, B and C remain. The rule's own value stays on offer, and values
// of rules marked for deletion are free again.
QStringList TPrioScheduleForm::ValueItemsFor(const TKeySelector &Rule) const
{
    QStringList items;
    const TUdata *key = Rule.Udata();
    if (!key || !key->ValueList())
        return items;
    // Less the values the strategy's other rules of that key use.
    QStringList used;
    if (auto *s = dynamic_cast<TPrioStrategy *>(Rule.Owner()); s && s->HasRuleList())
        for (TRQObject *o : s->GetRules()) {
            auto *r = static_cast<TKeySelector *>(o);
            if (r != &Rule && !r->IsDeleted() && r->Udata() == key)
                used << r->Value();
        }
    for (TRQObject *v : *key->ValueList())
        if (!used.contains(v->DBName()))
            items << v->DisplayText();
    items.sort(Qt::CaseInsensitive);
    return items;
}

// The editors are shared by the rows, so limits and items are set afresh for the rule about to be
// edited. A rule without a key is treated as text.
QWidget *TPrioScheduleForm::ValueEditorFor(const TKeySelector &Rule)
{
    const TUdata *key = Rule.Udata();
    switch (key ? key->GetDataType() : udString) {
    case udInteger:
        sedValue->SetMinValue(key->Minimum());
        sedValue->SetMaxValue(key->Maximum());
        return sedValue;
    case udValueSet:
        cbValue->clear();
        cbValue->addItems(ValueItemsFor(Rule));
        return cbValue;
    case udDateTime:
        return medDateTime;
    default:
        // For text keys the maximum is a length. Without a positive one the limit falls back to
        // 32767, which is QLineEdit's own default.
        edtValue->setMaxLength(key && key->Maximum() > 0 ? key->Maximum() : 32767);
        return edtValue;
    }
}

TValueState TPrioScheduleForm::StrategyCellState(int ACol, int ARow) const
{
    auto *s = ARow >= TRQGridFrame::FixedRows() ? dynamic_cast<TPrioStrategy *>(cggStrategy->RQObjects(ARow)) : nullptr;
    if (!s || s->IsDeleted())
        return vsNormal;
    // Tested before the column, so that a strategy without rules is marked across its whole row.
    // One marked for deletion has already passed as normal.
    if (s->LacksRules())
        return vsInvalid;
    if (ACol == 1) {
        if (s->GuiName().isEmpty())
            return vsMissing;
        if (!TRQObject::ValidGuiName(s->GuiName()))
            return vsInvalid;
    }
    if (ACol == 2 && s->PrioDelta() == 0)
        return vsInvalid;
    return vsNormal;
}

// Judges a rule's value by the type of its key; key and relation cells pass. Types that break out
// of the switch go on to the search for duplicates, while the default case returns at once, so
// plain text values may be empty or repeated.
TValueState TPrioScheduleForm::RuleCellState(int ACol, int ARow) const
{
    TPrioStrategy *strategy = FSelectedStrategy;
    auto *rule = ARow >= TRQGridFrame::FixedRows() ? dynamic_cast<TKeySelector *>(cggRules->RQObjects(ARow)) : nullptr;
    if (!rule) {
        // The first row stands for the rule the strategy needs.
        if (ARow == TRQGridFrame::FixedRows() && ACol == 0 && strategy && !strategy->IsDeleted()) {
            bool any = false;
            for (TRQObject *o : strategy->GetRules())
                any = any || !o->IsDeleted();
            if (!any)
                return vsMissing;
        }
        return vsNormal;
    }
    if (ACol != 2 || rule->IsDeleted() || !rule->Udata())
        return vsNormal;
    const TUdata *key = rule->Udata();
    const QString value = rule->Value();
    switch (key->GetDataType()) {
    case udInteger:
        if (value.isEmpty())
            return vsMissing;
        if (!IsIntegerText(value))
            return vsInvalid;
        break;
    case udValueSet:
        if (value.isEmpty())
            return vsMissing;
        if (!ValueOfKey(key, value))
            return vsInvalid;
        break;
    case udDateTime: {
        if (value.isEmpty())
            return vsMissing;
        TDateTime dt = 0;
        // The length is tested first, so a partly filled mask is refused before it is parsed.
        if (value.size() != 17 || !TryDBStrToDateTime(value, dt))
            return vsInvalid;
        break;
    }
    case udPhoneNumber:
        if (!IsValidPhoneNumber(value))
            return vsInvalid;
        break;
    default:
        return vsNormal;
    }
    // The same key and value twice in one strategy.
    if (auto *s = dynamic_cast<TPrioStrategy *>(rule->Owner()); s && s->HasRuleList())
        for (TRQObject *o : s->GetRules()) {
            auto *r = static_cast<TKeySelector *>(o);
            if (r != rule && !r->IsDeleted() && r->Udata() == key && r->Value() == value)
                return vsInvalid;
        }
    return vsNormal;
}

// Takes over text still being typed, then checks the rules and saves the changed campaigns one
// after another. The first failure ends the loop: campaigns before it are saved already, those
// after it are left for the next OK, and the result is false so that the window stays open.
bool TPrioScheduleForm::SaveCampaigns()
{
    cggStrategy->CommitEditor();
    cggRules->CommitEditor();
    if (!RuleBinding->RowsValid())
        return false;
    cggStrategy->HideEditor();
    cggRules->HideEditor();
    for (TRQObject *o : FShown) {
        auto *c = static_cast<TCampaign *>(o);
        // A deletion marked in the list window waits for its Save.
        if (c->IsSaved() || c->IsDeleted())
            continue;
        try {
            c->SaveToDB(true);
        } catch (const std::exception &e) {
            // The saved rules and strategies settled: the rows are made again before the message.
            CampaignSelected();
            UpdateOK();
            AdminEventsException(e, QStringLiteral("n/a"), QStringLiteral("TPrioScheduleForm"));
            return false;
        }
    }
    // Rows and spans are bound again, because saving may have replaced or removed the objects
    // behind them.
    CampaignSelected();
    UpdateOK();
    return true;
}

// The window is made on the first click and reused after that. It reads its events on its first
// show, so later clicks bring up the same data.
void TPrioScheduleForm::btnCheckClick()
{
    if (!FHeatList)
        FHeatList = new TPrioHeatListForm(this);
    FHeatList->show();
    FHeatList->raise();
    FHeatList->activateWindow();
}

// Releases the lists from the bottom up: rules, strategies, week grid, campaigns. With FFilling
// set the selection handlers do not run, so the two remembered selections are reset by hand at the
// end.
void TPrioScheduleForm::ClearGrids()
{
    FFilling = true;
    cggRules->HideEditor();
    cggStrategy->HideEditor();
    RuleBinding->SetList(nullptr);
    RuleBinding->Fill();
    StrategyBinding->SetList(nullptr);
    StrategyBinding->Fill();
    WeekGrid->SetHighlight(nullptr);
    WeekGrid->Clear();
    CampaignBinding->SetList(nullptr);
    CampaignBinding->Fill();
    FFilling = false;
    FSelectedStrategy = nullptr;
    FSelectedCampaign = nullptr;
}

// The grids are emptied first, because discarding a schedule takes away objects their rows point
// to. Only schedules with unsaved changes are dropped, and the campaign gets back the status
// recorded when the window was filled.
void TPrioScheduleForm::DiscardEdits()
{
    ClearGrids();
    for (TRQObject *o : FShown) {
        auto *c = static_cast<TCampaign *>(o);
        if (c->HasPrioSchedule() && !c->GetPrioSchedule().IsSaved())
            c->DiscardPrioSchedule(FStatusAtStart.value(c));
    }
    FShown.Clear();
}

void TPrioScheduleForm::done(int Result)
{
    // Taken while the row still exists, since DiscardEdits clears the grids before the caller asks
    // for the key.
    if (TCampaign *c = CurrentCampaign())
        FLastCampaignKey = c->DBName();
    if (FHeatList)
        FHeatList->hide();
    if (!IsOkResult(Result))
        DiscardEdits();
    TStandardForm::done(Result);
}

// Applies the remembered pane sizes here because the splitters have their real sizes only once the
// window is laid out.
void TPrioScheduleForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    QList<int> sizes = sptCampaigns->sizes();
    if (FStratWidth > 0 && sizes.size() == 3) {
        const int total = sizes[0] + sizes[1] + sizes[2];
        // Keeps the campaigns' width and leaves 200 for the week grid where possible. With a total
        // of 1000, campaigns at 200 and a stored width of 700, the strategies get 600 and the week
        // grid 200.
        sizes[1] = std::min(FStratWidth, std::max(100, total - sizes[0] - 200));
        sizes[2] = std::max(100, total - sizes[0] - sizes[1]);
        sptCampaigns->setSizes(sizes);
    }
    QList<int> rules = sptRules->sizes();
    if (FRulesHeight > 0 && rules.size() == 2) {
        const int total = rules[0] + rules[1];
        // Leaves at least 60 for the strategies: of 400 in total with a stored height of 380, the
        // rules get 340 and the strategies 60.
        rules[1] = std::min(FRulesHeight, std::max(60, total - 60));
        rules[0] = std::max(60, total - rules[1]);
        sptRules->setSizes(rules);
    }
    WeekGrid->setFocus();
}

TFormData *TPrioScheduleForm::GetFormData()
{
    // The form's own data type has to be in place before the base class fills it in; otherwise the
    // cast below would fail and no widths would be stored.
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        my->StratWidth = pnlStrat->width();
        my->RulesHeight = pnlRules->height();
        my->StrategyWidths.clear();
        for (int c = 0; c < cggStrategy->ColCount(); ++c)
            my->StrategyWidths << cggStrategy->ColWidth(c);
        my->RuleWidths.clear();
        for (int c = 0; c < cggRules->ColCount(); ++c)
            my->RuleWidths << cggRules->ColWidth(c);
    }
    return d;
}

void TPrioScheduleForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    // The pane sizes are only remembered here and take effect in showEvent, while the column
    // widths can be set at once.
    FStratWidth = my->StratWidth;
    FRulesHeight = my->RulesHeight;
    // Stored data may hold more or fewer columns than the grid, so the shorter count decides.
    // Widths of 0 are skipped, which keeps a column from vanishing.
    for (int c = 0; c < std::min<int>(int(my->StrategyWidths.size()), cggStrategy->ColCount()); ++c)
        if (my->StrategyWidths.at(c) > 0)
            cggStrategy->SetColWidth(c, my->StrategyWidths.at(c));
    for (int c = 0; c < std::min<int>(int(my->RuleWidths.size()), cggRules->ColCount()); ++c)
        if (my->RuleWidths.at(c) > 0)
            cggRules->SetColWidth(c, my->RuleWidths.at(c));
}

// --- TPrioHeatListForm --------------------------------------------------------------------------------

TPrioHeatListForm::TPrioHeatListForm(QWidget *Owner) : TStandardForm(Owner), FMap(std::make_unique<TPrioHeatMap>())
{
    setObjectName(QStringLiteral("PrioHeatListForm"));
    setWindowTitle(QStringLiteral("Concurrency check"));
    // Modeless, so the schedule window stays usable beside it.
    setModal(false);
    auto *layout = new QVBoxLayout(pnlMain);
    cggEvents = new TRQGridFrame(pnlMain);
    cggEvents->setObjectName(QStringLiteral("cggEvents"));
    layout->addWidget(cggEvents);
    cggEvents->SetCaptions({QStringLiteral("Organisation area"), QStringLiteral("Time"), QStringLiteral("Weekday"),
                            QStringLiteral("Activities"), QStringLiteral("Records")});
    cggEvents->SetElastic(0, 1);
    cggEvents->SetReadOnly(true);
    cggEvents->SetGrayReadOnly(false);
    for (int c = 3; c <= 4; ++c)
        cggEvents->SetAlignment(c, Qt::AlignRight);
    miSumArea = new QAction(QStringLiteral("Sum org. areas"), this);
    miSumArea->setObjectName(QStringLiteral("miSumArea"));
    miSumArea->setCheckable(true);
    miSumArea->setVisible(false);
    connect(miSumArea, &QAction::triggered, this, [this] { miSumAreaClick(); });
    cggEvents->OnMenuPopup = [this](QMenu *Menu) {
        // The menu may be handed over more than once, so the item is added just the first time. It
        // shows only when the menu was asked for over the first column's header, and the flag is
        // cleared for the next request.
        if (!Menu->actions().contains(miSumArea)) {
            Menu->addSeparator();
            Menu->addAction(miSumArea);
        }
        miSumArea->setVisible(FOverCorner);
        FOverCorner = false;
    };
    cggEvents->OnCellHint = [](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        if (ARow != 0)
            return;
        if (ACol == 3)
            Info.HintStr = QStringLiteral("Sum of activation and inactivation events");
        else if (ACol == 4)
            Info.HintStr = QStringLiteral("Sum of potentially affected records");
    };
    // Where the menu is asked for: seen before the grid frame pops it up.
    cggEvents->Grid()->horizontalHeader()->viewport()->installEventFilter(this);
    // The cells are watched too, so that a menu asked for there sets FOverCorner to false.
    cggEvents->Grid()->viewport()->installEventFilter(this);
    resize(560, 420);
}

TPrioHeatListForm::~TPrioHeatListForm()
{
    cggEvents->Clear();
}

// Only notes where the context menu was requested and passes the event on, so the grid frame still
// opens its menu.
bool TPrioHeatListForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::ContextMenu) {
        auto *ce = static_cast<QContextMenuEvent *>(Event);
        QHeaderView *header = cggEvents->Grid()->horizontalHeader();
        FOverCorner = Watched == header->viewport() && header->logicalIndexAt(ce->pos()) == 0;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TPrioHeatListForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (!FLoaded) {
        // Set before reading, so a failed read is reported once and not repeated at every show.
        // Fill then finds the map not loaded and leaves the grid empty.
        FLoaded = true;
        try {
            FMap->LoadFromDB(nullptr);
        } catch (const std::exception &e) {
            AdminEventsException(e, QStringLiteral("n/a"), QStringLiteral("TPrioHeatListForm"));
        }
        Fill();
    }
}

void TPrioHeatListForm::miSumAreaClick()
{
    Fill();
}

// Lists either one row per stored event or, with the sum item checked, one row per weekday and
// half hour added up over the organisation areas. In the second form the first column holds the
// number of events instead of an area name, hence the changed caption. BeginUpdate needs its
// EndUpdate on the early return as well.
void TPrioHeatListForm::Fill()
{
    const bool sum = miSumArea->isChecked();
    cggEvents->BeginUpdate();
    cggEvents->Clear();
    cggEvents->SetCaptions(0, sum ? QStringLiteral("Organisation areas") : QStringLiteral("Organisation area"));
    if (!FMap->Loaded()) {
        cggEvents->EndUpdate(true, false);
        return;
    }
    const QStringList &days = WeekdayNames();
    if (!sum) {
        for (int i = 0; i < FMap->GetCount(); ++i) {
            const TPrioEvent &e = FMap->GetItem(i);
            cggEvents->AddRow(nullptr, QStringList{e.OrgArea, HourMinute(e.Minutes), days.value(e.WeekDay),
                                                   QString::number(e.Activities), QString::number(e.Records)});
        }
    } else {
        for (int d = 0; d < 7; ++d)
            for (int h = 0; h < 48; ++h) {
                // The day has 48 cells of 30 minutes: cell 17 starts at minute 510 and is listed
                // as "08:30". Cells without affected records are left out.
                const TPrioHeat cell = FMap->GetCell(d, h);
                if (cell.Records <= 0)
                    continue;
                cggEvents->AddRow(nullptr, QStringList{QString::number(cell.Events), HourMinute(h * 30), days.at(d),
                                                       QString::number(cell.Activities), QString::number(cell.Records)});
            }
    }
    cggEvents->EndUpdate(true, false);
}
