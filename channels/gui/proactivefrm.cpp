/*
 * Edits the proactive rules of one organisation area. A single list, FRules, feeds two grids,
 * behavioural and direct, split by the kind of each rule; the current row of the visible grid
 * drives the URL pane and the offers panel through RuleSelected. Row order is evaluation order:
 * moving or dragging rows renumbers the rules from the rows. Since rows and editors point into
 * FRules, they are emptied before rules are freed or reloaded. SaveChanges runs on OK and before
 * an area change. Kept sizes are restored partly in queued calls, once the window is laid out.
 */
#include "proactivefrm.h"
#include "proactivefrmparts.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/core/colour.h"
#include "channels/proactiveweb.h"
#include "model/entrance.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace ProactiveParts;

namespace {

const QString SaveFailed = QStringLiteral("The change could not be saved because: %1");
const QString DuplicateName = QStringLiteral("The short name already exists.");

// A number column written through a spin edit.
TEditorColumn NumberColumn(const QString &Caption, TSpinEdit *Editor, std::function<int(const TProactiveRule &)> Get,
                           std::function<void(TProactiveRule &, int)> Set)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Editor = Editor;
    c.Align = Qt::AlignRight;
    c.Text = [Get](const TRQObject &o) { return QString::number(Get(Rl(o))); };
    // A text that is no number is written as 0, which is what toInt gives; the range is kept by
    // the spin edit, not here.
    c.Write = [Set](TRQObject &o, const QString &v) { Set(Rl(o), v.toInt()); };
    c.CanEdit = NotDeleted;
    return c;
}

// The short-name editor holds only the typed part after the area's key name.
class TShortNameEdit : public TPrefixEdit
{
public:
    using TPrefixEdit::TPrefixEdit;

protected:
    void showEvent(QShowEvent *Event) override
    {
        // An editor opened on an existing name gets the full text, so the prefix is cut off before
        // it is seen: with prefix "web", "webchat" becomes "chat". A text without the prefix stays
        // as it is.
        if (!Prefix().isEmpty() && text().startsWith(Prefix()))
            setText(text().mid(Prefix().size()));
        TPrefixEdit::showEvent(Event);
    }
};


// The layout kept for the session.
class TMyFormData : public TFormData
{
public:
    // -1 stands for a size never kept; SetFormData takes only values above 0 as something to
    // restore.
    int PageControlWidth = -1;
    int TopPanelHeight = -1;
    int FormsGridWidth = -1;
    QList<int> AutoWidths, DirectWidths, UrlWidths, FormsWidths, DestinationWidths;
};

QList<int> Widths(const TRQGridFrame *Grid)
{
    QList<int> widths;
    for (int c = 0; c < Grid->ColCount(); ++c)
        widths << Grid->ColWidth(c);
    return widths;
}

void SetWidths(TRQGridFrame *Grid, const QList<int> &Widths)
{
    for (int c = 0; c < Widths.size() && c < Grid->ColCount(); ++c)
        Grid->SetColWidth(c, Widths.at(c));
}

} // namespace

TProactiveForm::TProactiveForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ProactiveForm"));
    setWindowTitle(QStringLiteral("Proactive Web"));

    auto *layout = new QVBoxLayout(pnlMain);
    affArea = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    affArea->setObjectName(QStringLiteral("affArea"));
    affArea->SetOnlyOrg(true);
    layout->addWidget(affArea);

    sptURL = new QSplitter(Qt::Horizontal, pnlMain);
    sptURL->setObjectName(QStringLiteral("sptURL"));
    sptURL->setChildrenCollapsible(false);
    layout->addWidget(sptURL, 1);
    pcRules = new QTabWidget(sptURL);
    pcRules->setObjectName(QStringLiteral("pcRules"));
    // Grid and Mover are references to the member pointers, so one call fills both members and
    // returns the page.
    auto makeTab = [this](const char *Name, const QString &Caption, TRQGridFrame *&Grid, TGridRowMoveFrame *&Mover,
                          const char *GridName, const char *MoverName) {
        auto *tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(Name));
        auto *row = new QHBoxLayout(tab);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(0);
        Grid = new TRQGridFrame(tab);
        Grid->setObjectName(QString::fromLatin1(GridName));
        row->addWidget(Grid, 1);
        Mover = new TGridRowMoveFrame(tab);
        Mover->setObjectName(QString::fromLatin1(MoverName));
        row->addWidget(Mover);
        pcRules->addTab(tab, Caption);
        return tab;
    };
    tsAuto = makeTab("tsAuto", QStringLiteral("Rules for behavioural qualification"), rqgAuto, gmfAuto, "rqgAuto", "gmfAuto");
    tsDirect = makeTab("tsDirect", QStringLiteral("Rules for direct qualification"), rqgDirect, gmfDirect, "rqgDirect",
                       "gmfDirect");
    {
        // The tabs never get narrower than the right edge of the second tab, so both captions stay
        // readable. QRect's right() is the last pixel inside, hence the + 1; the margin grows with
        // the resolution, 4 pixels at 96 dpi and 6 at 144.
        const QRect second = pcRules->tabBar()->tabRect(1);
        pcRules->setMinimumWidth(second.right() + 1 + 4 * logicalDpiX() / 96);
    }

    pnlURL = new QWidget(sptURL);
    pnlURL->setObjectName(QStringLiteral("pnlURL"));
    auto *urlRow = new QHBoxLayout(pnlURL);
    urlRow->setContentsMargins(2, 2, 2, 2);
    urlRow->setSpacing(0);
    rqgURLs = NewUrlGrid(pnlURL);
    rqgURLs->setObjectName(QStringLiteral("rqgURLs"));
    urlRow->addWidget(rqgURLs, 1);
    gmfURL = new TGridRowMoveFrame(pnlURL);
    gmfURL->setObjectName(QStringLiteral("gmfURL"));
    urlRow->addWidget(gmfURL);

    sptURL->setStretchFactor(0, 3);
    sptURL->setStretchFactor(1, 2);

    pnlOffers = new QWidget(pnlMain);
    pnlOffers->setObjectName(QStringLiteral("pnlOffers"));
    layout->addWidget(pnlOffers);

    edtAShortName = new TShortNameEdit(rqgAuto);
    edtAShortName->setObjectName(QStringLiteral("edtAShortName"));
    edtDShortName = new TShortNameEdit(rqgDirect);
    edtDShortName->setObjectName(QStringLiteral("edtDShortName"));
    for (TPrefixEdit *edit : {edtAShortName, edtDShortName}) {
        edit->hide();
        // Only the key-name characters; a removed one beeps, the caret stays.
        connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString &Text) {
            // Each character removed before the caret moves it one to the left. If "?" is not
            // allowed and is typed into "ab" after the "a", the caret goes from 2 back to 1 and
            // the text is "ab" again.
            QString kept;
            int caret = edit->cursorPosition();
            const int oldCaret = caret;
            for (int i = 0; i < Text.size(); ++i) {
                if (KeyNameChars().Contains(Text.at(i)))
                    kept += Text.at(i);
                else if (i < oldCaret)
                    --caret;
            }
            if (kept != Text) {
                QApplication::beep();
                // setText does not emit textEdited, so this handler does not call itself.
                edit->setText(kept);
                edit->setCursorPosition(caret);
            }
            TRQGridFrame *grid = edit == edtAShortName ? rqgAuto : rqgDirect;
            // On the blank row obj is null, so every rule of the list counts as another one in the
            // search below.
            const TRQObject *obj = grid->RQObjects(grid->Row());
            const QString full = edit->Prefix() + kept;
            bool duplicate = false;
            for (int i = 0; i < FRules->Count() && !duplicate; ++i)
                duplicate = FRules->GetRQObject(i) != obj && FRules->GetRQObject(i)->DBName() == full;
            // The colour and the hint only warn while typing; the refusal itself comes from
            // ShortNameMessage when the cell is left.
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Base, duplicate ? QColor(255, 200, 200) : palette().color(QPalette::Base));
            edit->setPalette(pal);
            edit->setToolTip(duplicate ? DuplicateName : QString());
        });
    }
    edtARuleName = NewEdit(rqgAuto, "edtARuleName", 30);
    edtDRuleName = NewEdit(rqgDirect, "edtDRuleName", 30);
    sedPercent = NewSpin(rqgAuto, "sedPercent", 0, 100);
    sedPercent->setMaxLength(3);
    cbQType = new QComboBox(rqgAuto);
    cbQType->setObjectName(QStringLiteral("cbQType"));
    cbQType->hide();
    sedX = NewSpin(rqgAuto, "sedX", 1, 65000);
    sedY = NewSpin(rqgAuto, "sedY", 0, 65000);
    sedAPredelay = NewSpin(rqgAuto, "sedAPredelay", 0, 32000);
    sedDPredelay = NewSpin(rqgDirect, "sedDPredelay", 0, 32000);
    edtAComment = NewEdit(rqgAuto, "edtAComment", 256);
    edtDComment = NewEdit(rqgDirect, "edtDComment", 256);
    edtURL = NewEdit(rqgURLs, "edtURL", 0);

    // The rule list reads the two catalogues.
    FRules = std::make_unique<TProactiveRuleList>();
    FUrlRows = std::make_unique<TRQObjectList>();
    // The user orders the URLs by moving rows, so the list must not sort them itself.
    FUrlRows->SetSorted(false);
    // The key is kept as the item's data, because BehaviouralType looks a type up by key and two
    // types may share a display name.
    for (int i = 0; i < FRules->QualificationTypes().Count(); ++i) {
        const TQualificationType *type = FRules->QualificationTypes().GetItem(i);
        if (type->IsBehavioural())
            cbQType->addItem(type->GuiName(), type->DBName());
    }
    SetUpRuleGrid(rqgAuto, true);
    SetUpRuleGrid(rqgDirect, false);
    SetUpUrlGrid();
    SetUpOffers();
    gmfAuto->SetGrid(rqgAuto);
    gmfDirect->SetGrid(rqgDirect);
    gmfURL->SetGrid(rqgURLs);
    // Moving a row changes only the grid; these handlers carry the new order into the objects.
    gmfAuto->OnMove = [this](QObject *, int, int) { Renumber(rqgAuto); };
    gmfDirect->OnMove = [this](QObject *, int, int) { Renumber(rqgDirect); };
    gmfURL->OnMove = [this](QObject *, int, int) { RenumberUrls(); };

    for (TRQGridFrame *grid : {rqgAuto, rqgDirect}) {
        // Mouse and drop events of a table view arrive at its viewport, so both the drop
        // permission and the filter belong there.
        grid->Grid()->viewport()->setAcceptDrops(true);
        grid->Grid()->viewport()->installEventFilter(this);
    }
    FFiltering = true;
    connect(pcRules, &QTabWidget::currentChanged, this, [this] {
        AttachSplitter();
        RuleSelected();
        WidenUrlPane();
    });
    AttachSplitter();
    // The area changes only to an organisation and only after a successful save; a failed or
    // refused save keeps the old area and its edits.
    affArea->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        Allow = IsOrg && SaveChanges();
    };
    affArea->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    // A failed save resets the modal result to 0, so the window stays open on the rule at fault.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
    // Needs the bindings, columns and lists set up above, as it fills all of them.
    LoadArea();
    resize(980, 520);
    // A starting split only; a width kept from an earlier opening replaces it in SetFormData and
    // RestorePageWidth.
    sptURL->setSizes({640, 320});
}

TProactiveForm::~TProactiveForm()
{
    // The filter compares against the grids' viewports, so it is switched off before the grids are
    // taken apart.
    FFiltering = false;
    for (TRQGridFrame *grid : {rqgAuto, rqgDirect})
        grid->Grid()->viewport()->removeEventFilter(this);
    // The order matters: rows and editors go first, then the bindings let go of their lists, and
    // the rules are freed last, because everything before points at them or at their parts.
    for (TRQGridFrame *grid : {rqgForms, rqgDestination, rqgURLs, rqgAuto, rqgDirect}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormsBinding->SetList(nullptr);
    FDestBinding->SetList(nullptr);
    FFormRows->Clear();
    FDestRows->Clear();
    FUrlBinding->SetList(nullptr);
    FAutoBinding->SetList(nullptr);
    FDirectBinding->SetList(nullptr);
    FUrlRows->Clear();
    FRules->FreeObjects();
}

// Both grids are bound to the same FRules; the Shows test decides which rules appear in which one.
// The column lists differ, but the name, comment and active columns are built once for both.
void TProactiveForm::SetUpRuleGrid(TRQGridFrame *Grid, bool Behavioural)
{
    auto *binding = new TListEditor(Grid);
    (Behavioural ? FAutoBinding : FDirectBinding) = binding;
    // A rule marked as deleted stays visible until it is saved; only a removed one disappears.
    binding->Shows = [Behavioural](const TRQObject &o) { return !o.IsRemoved() && IsBehaviouralRule(o) == Behavioural; };
    binding->CreateObject = [this, Behavioural] { return NewRule(Behavioural); };
    binding->FreeObject = [this](TRQObject *Obj) { FreeRule(Obj); };
    // While LoadArea fills the grids, the panes must not follow each row; it calls RuleSelected
    // once at its end.
    binding->OnChanged = [this] {
        if (!FLoading)
            RuleSelected();
    };

    // Shows the position at load time, which Renumber does not touch, so the original order stays
    // readable after rows have been moved.
    TEditorColumn order = ReadOnlyColumn(QStringLiteral("Order (original)"),
                                         [](const TRQObject &o) { return QString::number(Rl(o).LoadedPosition()); });
    order.Align = Qt::AlignRight;
    TEditorColumn shortName;
    shortName.Caption = QStringLiteral("Short name");
    shortName.Editor = Behavioural ? edtAShortName : edtDShortName;
    shortName.Text = [](const TRQObject &o) { return o.DBName(); };
    // The short name can be typed only until the rule is first saved; after that it is fixed.
    shortName.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    shortName.Required = true;
    shortName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = ShortNameMessage(o, v);
        return Err.isEmpty();
    };
    shortName.Write = [this, Grid, Behavioural](TRQObject &o, const QString &v) {
        // The prefix is put in front unless the text is already this rule's own full name. With
        // prefix "web", "chat" gives "webchat", and leaving "webchat" unchanged on that rule keeps
        // it; on another rule "webchat" would give "webwebchat". ShortNameMessage uses the same
        // test, and both must stay alike.
        const QString prefix = (Behavioural ? edtAShortName : edtDShortName)->Prefix();
        const QString full = v.startsWith(prefix) && FRules->ByName(v) == &o ? v : prefix + v;
        o.SetDBName(full);
        TSyntaxErrorInfo err;
        // A rule with a valid name is left alone; otherwise, as for a new rule with an empty name,
        // the name cell is opened next.
        if (ValidateDisplayName(o.GuiName(), err))
            return;
        // The name is typed next.
        Grid->EditLater(&o, pacGuiName);
    };
    TEditorColumn name;
    name.Caption = QStringLiteral("Name");
    name.Editor = Behavioural ? edtARuleName : edtDRuleName;
    name.Text = [](const TRQObject &o) { return o.GuiName(); };
    name.CanEdit = NotDeleted;
    name.Required = true;
    name.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        TSyntaxErrorInfo info;
        const bool ok = ValidateDisplayName(v, info);
        Err = info.Msg;
        return ok;
    };
    name.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };
    TEditorColumn active = CheckBoxColumn(
        QStringLiteral("Active"), [](const TRQObject &o) { return Rl(o).Active(); },
        [](TRQObject &o, bool Checked) { Rl(o).SetActive(Checked); });
    active.CanEdit = NotDeleted;
    active.Align = Qt::AlignCenter;
    TEditorColumn comment;
    comment.Caption = QStringLiteral("Comment");
    comment.Editor = Behavioural ? edtAComment : edtDComment;
    // The comment takes up the width the other columns leave, so the fitting code leaves it out.
    comment.Elastic = 1;
    comment.Text = [](const TRQObject &o) { return Rl(o).Comment(); };
    comment.CanEdit = NotDeleted;
    comment.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TProactiveRule::ValidValue(v, Err); };
    comment.Write = [](TRQObject &o, const QString &v) { Rl(o).SetComment(v); };
    TEditorColumn delay = NumberColumn(
        QStringLiteral("Delay") + QStringLiteral(" (s)"), Behavioural ? sedAPredelay : sedDPredelay,
        [](const TProactiveRule &r) { return r.Pause(); }, [](TProactiveRule &r, int v) { r.SetPause(v); });

    if (!Behavioural) {
        // The first four columns have the same indexes in both layouts; from the fifth on they
        // differ. Code that tests a later column, such as the hints below, therefore has to ask
        // for Behavioural as well.
        binding->SetColumns({order, shortName, name, active, delay, comment});
    } else {
        TEditorColumn percent = NumberColumn(
            QStringLiteral("Throughput") + QStringLiteral(" (%)"), sedPercent,
            [](const TProactiveRule &r) { return int(r.ThrottleRate()); },
            [](TProactiveRule &r, int v) { r.SetThrottleRate(v); });
        TEditorColumn type;
        type.Caption = QStringLiteral("Qualification type");
        type.Editor = cbQType;
        type.Required = true;
        type.CanEdit = NotDeleted;
        type.Text = [](const TRQObject &o) { return TRQObject::SafeGuiName(Rl(o).QualificationType()); };
        // The chosen item's type, found by its key: two types of one name stay apart.
        type.WriteItem = [this](TRQObject &o, const QVariant &Item) {
            if (TQualificationType *t = BehaviouralType(Item.toString()))
                Rl(o).SetQualificationType(t);
        };
        type.Write = [this](TRQObject &o, const QString &v) {
            // Only the text is known here, so the first item of that name wins; an unknown text
            // leaves the rule's type unchanged.
            const int index = cbQType->findText(v, Qt::MatchExactly);
            if (TQualificationType *t = index >= 0 ? BehaviouralType(cbQType->itemData(index).toString()) : nullptr)
                Rl(o).SetQualificationType(t);
        };
        // The drop-down opens on the item of the rule's own type.
        binding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
            if (ACol == pacType) {
                // This only presets the shared combo box for the row about to be edited and names
                // no other editor. A rule without a type clears the selection with -1.
                const TQualificationType *t = Rl(o).QualificationType();
                cbQType->setCurrentIndex(t ? cbQType->findData(t->DBName()) : -1);
            }
            return nullptr;
        };
        TEditorColumn pages = NumberColumn(
            QStringLiteral("X pages"), sedX, [](const TProactiveRule &r) { return r.PageViews(); },
            [](TProactiveRule &r, int v) { r.SetPageViews(v); });
        // A type that does not count page views shows an empty cell, though the rule keeps its
        // number; it appears again if a type that uses it is chosen.
        pages.Text = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return t && t->UsesPageViews() ? QString::number(Rl(o).PageViews()) : QString();
        };
        pages.CanEdit = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return !o.IsDeleted() && t && t->UsesPageViews();
        };
        TEditorColumn seconds = NumberColumn(
            QStringLiteral("Y seconds"), sedY, [](const TProactiveRule &r) { return r.Time(); },
            [](TProactiveRule &r, int v) { r.SetTime(v); });
        seconds.Text = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return t && t->UsesTime() ? QString::number(Rl(o).Time()) : QString();
        };
        // Follows the text above: a cell left empty because the type needs no time cannot be
        // edited either.
        seconds.CanEdit = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return !o.IsDeleted() && t && t->UsesTime();
        };
        binding->SetColumns({order, shortName, name, active, percent, type, pages, seconds, delay, comment});
    }
    // Given last, since the binding needs its filter and columns to show the rules.
    binding->SetList(FRules.get());
    AddsLast(Grid);
    // Header clicks are refused because Renumber takes positions from the row order: a grid sorted
    // by name would be saved as a new order of evaluation.
    Grid->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    Grid->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            RuleSelected();
    };
    Grid->OnCellHint = [this, Behavioural](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        // Several texts may apply to one cell; each goes on a line of its own and empty ones add
        // none.
        auto add = [&Hint](const QString &Text) {
            if (!Text.isEmpty())
                Hint.HintStr = Hint.HintStr.isEmpty() ? Text : Hint.HintStr + QLatin1Char('\n') + Text;
        };
        if (ARow < TRQGridFrame::FixedRows()) {
            if (ACol == pacOrder)
                add(QStringLiteral("The rules are evaluated in this order."));
            if (Behavioural && ACol == pacDelay)
                add(QStringLiteral("Time before an evaluated form is actually offered (seconds)"));
            return;
        }
        const TRQObject *obj = Sender->RQObjects(ARow);
        if (!obj)
            return;
        // Only a changed rule that is not deleted gets the cell's error text, so rows as loaded
        // show no complaints.
        if (!obj->IsSaved() && !obj->IsDeleted())
            add((Behavioural ? FAutoBinding : FDirectBinding)->CellMessage(ACol, ARow));
        if (Behavioural && ACol == pacType)
            add(TRQObject::SafeValue(Rl(*obj).QualificationType()));
    };
}


// Direct types are passed over even if the key matches. Null means an unknown key, and the callers
// that write a type then keep the old one.
TQualificationType *TProactiveForm::BehaviouralType(const QString &Key) const
{
    for (int i = 0; i < FRules->QualificationTypes().Count(); ++i) {
        TQualificationType *t = FRules->QualificationTypes().GetItem(i);
        if (t->IsBehavioural() && t->DBName() == Key)
            return t;
    }
    return nullptr;
}

TRQObject *TProactiveForm::NewRule(bool Behavioural)
{
    TQualificationType *type = nullptr;
    if (Behavioural) {
        // A new behavioural rule starts with the first type in the combo box; without any such
        // type it starts with none.
        type = cbQType->count() ? BehaviouralType(cbQType->itemData(0).toString()) : nullptr;
    } else {
        type = FRules->QualificationTypes().DirectType();
    }
    auto *rule = new TProactiveRule(QString(), affArea->OrgArea(), QString());
    rule->SetQualificationType(type);
    // Both positions are set, so the read-only order column has a number too. With FNextPosition
    // at 3 the rule gets 3 and the next one 4, unless FreeRule gives the number back.
    rule->SetPosition(FNextPosition);
    rule->SetLoadedPosition(FNextPosition);
    ++FNextPosition;
    return rule;
}

void TProactiveForm::FreeRule(TRQObject *Obj)
{
    // The URL rows may belong to the rule being freed, so they go before it does.
    if (CurrentRule() == Obj || FUrlRows->Count()) {
        rqgURLs->HideEditor();
        rqgURLs->Clear();
        FUrlRows->Clear();
    }
    // The offer rows are cleared whichever rule is freed; RuleSelected fills them again for the
    // rule then current.
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormRows->Clear();
    FDestRows->Clear();
    // A rule refused on the blank row gives its position back.
    if (Rl(*Obj).Position() == FNextPosition - 1)
        --FNextPosition;
    // Taken out of the list first, so FRules never holds a pointer to a freed rule.
    FRules->Remove(Obj);
    delete Obj;
    // Queued, because the grid may still be working on the row of the freed rule; by the time it
    // runs, the current row is settled.
    QTimer::singleShot(0, this, [this] { RuleSelected(); });
}

QString TProactiveForm::ShortNameMessage(const TRQObject &Obj, const QString &Typed) const
{
    // Either editor would do, as LoadArea gives both the same prefix.
    const QString prefix = edtAShortName->Prefix();
    const QString full = Typed.startsWith(prefix) && FRules->ByName(Typed) == &Obj ? Typed : prefix + Typed;
    TSyntaxErrorInfo info;
    // The full name is checked, not just the typed part, so the prefix counts towards whatever the
    // key-name rule demands.
    if (!ValidateKeyName(full, info))
        return info.Msg;
    for (int i = 0; i < FRules->Count(); ++i) {
        const TRQObject *other = FRules->GetRQObject(i);
        if (other != &Obj && other->DBName() == full)
            return DuplicateName;
    }
    return QString();
}

// Null on the blank row, so callers have to test the result before using it.
TProactiveRule *TProactiveForm::CurrentRule() const
{
    const TRQGridFrame *grid = pcRules->currentIndex() == 0 ? rqgAuto : rqgDirect;
    return static_cast<TProactiveRule *>(grid->RQObjects(grid->Row()));
}

TRQGridFrame *TProactiveForm::GridOf(const TProactiveRule *Rule) const
{
    // A null rule gives the direct grid; callers that care test for null beforehand.
    return Rule && IsBehaviouralRule(*Rule) ? rqgAuto : rqgDirect;
}

void TProactiveForm::LoadArea()
{
    // Clearing and filling rows moves the selection, and each move would otherwise refill the
    // panes from a half-loaded list.
    FLoading = true;
    // 1. No row or editor may point at a rule the load frees.
    for (TRQGridFrame *grid : {rqgURLs, rqgAuto, rqgDirect}) {
        grid->HideEditor();
        grid->Clear();
    }
    FUrlRows->Clear();
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormRows->Clear();
    FDestRows->Clear();
    // 2.
    FRules->LoadFromDB(affArea->OrgArea());
    // 3.
    const QString prefix = TRQObject::SafeDBName(affArea->OrgArea());
    edtAShortName->SetPrefix(prefix);
    edtDShortName->SetPrefix(prefix);
    // 5.
    FillCustomEntrances();
    cbErrand->clear();
    for (int i = 0; i < FRules->TaskTypes().Count(); ++i)
        cbErrand->addItem(FRules->TaskTypes().GetRQObject(i)->GuiName());
    // 4.
    FNextPosition = 0;
    // One past the highest position in use, gaps included: positions 0, 1 and 5 give 6, and an
    // empty list gives 0.
    for (int i = 0; i < FRules->Count(); ++i)
        FNextPosition = std::max(FNextPosition, FRules->GetItem(i)->Position() + 1);
    // 6. In the order of column 0.
    FRules->CustomSort([](const TRQObject *A, const TRQObject *B) {
        // Sorted before the Fill calls, which build the rows from the list; both grids thus start
        // in the loaded order.
        return static_cast<const TProactiveRule *>(A)->LoadedPosition() <
               static_cast<const TProactiveRule *>(B)->LoadedPosition();
    });
    FAutoBinding->Fill(true);
    FDirectBinding->Fill(true);
    FLoading = false;
    // Before the first showing the columns are left to the standard form, which fits them then.
    if (isVisible())
        FitRuleColumns();
    RuleSelected();
    WidenUrlPane();
}

void TProactiveForm::AttachSplitter()
{
    TRQGridFrame *visible = pcRules->currentIndex() == 0 ? rqgAuto : rqgDirect;
    TRQGridFrame *hidden = visible == rqgAuto ? rqgDirect : rqgAuto;
    // The hidden grid lets go first, so the splitter is never tied to both grids.
    hidden->AssociateSplitter(nullptr, QString());
    visible->AssociateSplitter(sptURL, QString());
}

void TProactiveForm::RuleSelected()
{
    TProactiveRule *rule = CurrentRule();
    // A deleted rule still shows its URLs and offers, but they cannot be changed; the blank row
    // disables both panes as well.
    const bool enabled = rule && !rule->IsDeleted();
    pnlURL->setEnabled(enabled);
    pnlOffers->setEnabled(enabled);
    FillUrls();
    OffersRefresh();
}


void TProactiveForm::Renumber(TRQGridFrame *Grid)
{
    int position = 0;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r) {
        auto *rule = static_cast<TProactiveRule *>(Grid->RQObjects(r));
        // Deleted rules and the blank row take no number: for rows A, B (deleted), C the result is
        // A = 0 and C = 1, while B keeps its old position. Each grid counts from 0 on its own.
        if (rule && !rule->IsDeleted())
            rule->SetPosition(position++);
    }
}


QString TProactiveForm::CheckRule(const TProactiveRule &Rule) const
{
    // A deleted rule is not checked, so an incomplete rule can always be got rid of by deleting
    // it.
    if (Rule.IsDeleted())
        return QString();
    const QString lacks = QStringLiteral("Rule %1 lacks %2 for %3");
    TSyntaxErrorInfo info;
    if (!ValidateDisplayName(Rule.GuiName(), info))
        return QStringLiteral("Invalid name of rule %1: \"%2\"").arg(Rule.DBName(), info.Msg);
    for (TDestinationType type : {otCallback, otChat}) {
        if (!Rule.HasOffer(type))
            continue;
        const TOfferDestination *dst = Rule.Destination(type);
        QString missing;
        // Only the first missing part is named, in the order entrance, task type, queue,
        // constraint; the next one shows at the next attempt to save.
        if (!dst->Entrance())
            missing = QStringLiteral("Entrance");
        else if (!dst->TaskType())
            missing = QStringLiteral("Task type");
        else if (!dst->Queue())
            missing = QStringLiteral("Queue or waiting list");
        else if (!dst->Constraint())
            missing = QStringLiteral("Constraint");
        if (!missing.isEmpty())
            return lacks.arg(Rule.GuiName(), missing.toLower(), DestinationName(type).toLower());
    }
    // A custom offer needs nothing but its entrance, unlike the callback and chat offers above.
    if (Rule.HasCustomEntranceOffer() && !Rule.CustomEntrance())
        return lacks.arg(Rule.GuiName(), QStringLiteral("Entrance").toLower(), QStringLiteral("Custom offer").toLower());
    // An empty text means the rule may be saved.
    return QString();
}

bool TProactiveForm::SelectRule(TProactiveRule *Rule)
{
    TRQGridFrame *grid = GridOf(Rule);
    // The page changes before the cell is chosen, because CurrentRule reads the grid of the
    // visible page.
    pcRules->setCurrentIndex(grid == rqgAuto ? 0 : 1);
    const int row = grid->RowOf(Rule);
    // A rule without a row cannot be selected; the page has been switched by then all the same.
    if (row < TRQGridFrame::FixedRows())
        return false;
    grid->GoToCell(pacName, row);
    return true;
}

bool TProactiveForm::SaveChanges()
{
    // Text still being typed is committed first, otherwise it would be missing from the checks and
    // from the save.
    for (TRQGridFrame *grid : {rqgForms, rqgDestination, rqgURLs, rqgAuto, rqgDirect})
        grid->CommitEditor();
    // 1.
    RenumberUrls();
    // Row order goes into the rules before IsSaved is asked, so a change of order alone is seen
    // too.
    Renumber(rqgAuto);
    Renumber(rqgDirect);
    // 2.
    if (FRules->IsSaved())
        return true;
    // 3.
    for (int i = 0; i < FRules->Count(); ++i) {
        TProactiveRule *rule = FRules->GetItem(i);
        const QString msg = CheckRule(*rule);
        if (msg.isEmpty())
            continue;
        // The rule is brought into view before the message, so the user sees which one is meant.
        // The first failing rule ends the save before anything has been written.
        SelectRule(rule);
        RunMessageBox(QMessageBox::Critical, msg, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    try {
        // 4.
        FRules->SaveAllDeleted(false);
        // 5. The URL rows of a deleted rule go with it.
        if (CurrentRule() && CurrentRule()->IsDeleted()) {
            rqgURLs->Clear();
            FUrlRows->Clear();
        }
        // The offer rows point into the current rule, which may be among those removed below;
        // RuleSelected fills them again at the end.
        for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
            grid->HideEditor();
            grid->Clear();
        }
        FFormRows->Clear();
        FDestRows->Clear();
        // The rows of deleted rules go before RemoveDeleted takes the rules themselves, so no row
        // is left pointing at one. Both grids are asked, which saves looking up the kind.
        for (int i = FRules->Count() - 1; i >= 0; --i) {
            TProactiveRule *rule = FRules->GetItem(i);
            if (rule->IsDeleted()) {
                rqgAuto->DelObject(rule);
                rqgDirect->DelObject(rule);
            }
        }
        FRules->RemoveDeleted(true);
        // 6. Each new rule is saved at once, so a later failure never sends it as new again.
        for (TRQGridFrame *grid : {rqgAuto, rqgDirect}) {
            // New rules are saved from the rows, so they are sent in the order shown; the blank
            // row has no object and is skipped.
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r) {
                TRQObject *rule = grid->RQObjects(r);
                if (rule && rule->IsNew())
                    rule->SaveToDB(true);
            }
        }
        // 7.
        FRules->SaveAll2DB(true);
    } catch (const ERQException &e) {
        // Rules saved before the failure have changed state by now, so both grids are drawn again
        // before the message appears.
        FAutoBinding->Refresh();
        FDirectBinding->Refresh();
        RunMessageBox(QMessageBox::Information, SaveFailed.arg(e.Message()), QMessageBox::Ok, QMessageBox::Ok);
        RuleSelected();
        return false;
    }
    FAutoBinding->Refresh();
    FDirectBinding->Refresh();
    RuleSelected();
    return true;
}


// ---- Ordering by dragging -------------------------------------------------------------------------------

namespace {

// The data row under a point of a grid's viewport; -1 below the rows or on the blank row.
int RuleRowAt(TRQGridFrame *Grid, const QPoint &Pos)
{
    // The point comes in viewport coordinates while MouseCoord is asked on the grid, so it is
    // mapped first; without that the headers would shift the row found.
    int col = -1, row = -1;
    if (!Grid->Grid()->MouseCoord(Grid->Grid()->viewport()->mapTo(Grid->Grid(), Pos), col, row) ||
        row < TRQGridFrame::FixedRows() || !Grid->RQObjects(row))
        return -1;
    return row;
}

} // namespace

bool TProactiveForm::CanDropRule(TRQGridFrame *Target, int Row) const
{
    // FDragRule is set only during a drag begun in this window, so rule data from elsewhere is
    // refused.
    if (!FDragRule || (Target != rqgAuto && Target != rqgDirect))
        return false;
    if (Target != GridOf(FDragRule))
        return true; // anywhere on the other grid
    // Within its own grid a rule needs another rule's row as the target: its own row, the blank
    // row and the space below (-1) are refused.
    return Row >= TRQGridFrame::FixedRows() && Target->RQObjects(Row) && Target->RQObjects(Row) != FDragRule;
}

void TProactiveForm::DropRule(TRQGridFrame *Target, int Row)
{
    if (!CanDropRule(Target, Row))
        return;
    TProactiveRule *rule = FDragRule;
    // Looked up before the type changes, because GridOf goes by the rule's kind and would name the
    // target afterwards.
    TRQGridFrame *source = GridOf(rule);
    // Both editors close first, as moving or removing rows would leave them on the wrong rule.
    Target->HideEditor();
    source->HideEditor();
    if (source == Target) {
        Target->MoveRow(Target->RowOf(rule), Row);
    } else {
        // Into the other grid: the first type of that kind in catalogue order.
        source->DelObject(rule);
        TQualificationType *type = nullptr;
        const bool behavioural = Target == rqgAuto;
        for (int i = 0; i < FRules->QualificationTypes().Count() && !type; ++i) {
            if (FRules->QualificationTypes().GetItem(i)->IsBehavioural() == behavioural)
                type = FRules->QualificationTypes().GetItem(i);
        }
        // Has to come before AddObject: the target's Shows test accepts only rules of its own
        // kind.
        rule->SetQualificationType(type);
        TListEditor *binding = behavioural ? FAutoBinding : FDirectBinding;
        // The rule arrives at the end and is then moved to the drop row: added at 8 and dropped on
        // 3, it ends in row 3. Dropped below the rows (-1), it stays last.
        const int added = binding->AddObject(rule);
        if (Row >= TRQGridFrame::FixedRows() && Row < added)
            Target->MoveRow(added, Row);
        // Closes the gap the rule leaves behind; the target is numbered further down for both
        // cases.
        Renumber(source);
        pcRules->setCurrentIndex(behavioural ? 0 : 1);
    }
    Renumber(Target);
    // The row is looked up again, as the moves above may have shifted it.
    const int row = Target->RowOf(rule);
    if (row >= TRQGridFrame::FixedRows())
        Target->GoToCell(pacName, row);
    RuleSelected();
}

bool TProactiveForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Called for the standard form's own controls before the grids exist.
    TRQGridFrame *grid = !FFiltering                                  ? nullptr
                         : Watched == rqgAuto->Grid()->viewport()     ? rqgAuto
                         : Watched == rqgDirect->Grid()->viewport() ? rqgDirect
                                                                     : nullptr;
    if (!grid)
        return TStandardForm::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const int row = mouse->button() == Qt::LeftButton ? RuleRowAt(grid, mouse->position().toPoint()) : -1;
        // The rule is remembered rather than its row, and nothing is swallowed: the press goes on
        // to the grid, which still selects the cell. A press off the rows or with another button
        // clears it.
        FPressRule = row >= 0 ? static_cast<TProactiveRule *>(grid->RQObjects(row)) : nullptr;
        FPressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
        FPressRule = nullptr;
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        // A drag starts only once the mouse has moved the platform's drag distance, so a slightly
        // shaky click remains a click.
        if (!FPressRule || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance())
            break;
        TProactiveRule *rule = FPressRule;
        // Cleared before exec, which runs its own event loop until the drop; a further move event
        // therefore cannot start a second drag.
        FPressRule = nullptr;
        BeginRuleDrag(rule);
        auto *drag = new QDrag(grid);
        auto *data = new QMimeData;
        // The short name is only the payload; the drop itself works with FDragRule, and the format
        // merely tells a rule drag from others.
        data->setData(RuleMimeType(), rule->DBName().toUtf8());
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        // exec returns after the drop has been handled, so DropRule still had the rule; from here
        // on no drop is accepted.
        FDragRule = nullptr;
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(Event);
        if (!drop->mimeData() || !drop->mimeData()->hasFormat(RuleMimeType()))
            break;
        const int row = RuleRowAt(grid, drop->position().toPoint());
        // Entering is accepted even over a row that cannot take the rule, because Qt sends no move
        // events to a widget that refused the enter. The moves then decide row by row.
        const bool ok = CanDropRule(grid, row) || (Event->type() == QEvent::DragEnter && FDragRule);
        drop->setDropAction(ok ? Qt::MoveAction : Qt::IgnoreAction);
        if (!ok) {
            drop->ignore();
            // Handled here even when refused, so the table view's own drop code does not get to
            // accept it.
            return true;
        }
        drop->accept();
        if (Event->type() == QEvent::Drop)
            DropRule(grid, row);
        return true;
    }
    default:
        break;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TProactiveForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    SizeOffersPanel();
    RestorePageWidth();
    // The top panel's height only once the panels are laid out (while shown they are not yet).
    if (FStoredPageWidth > 0 || FStoredTopHeight > 0)
        QTimer::singleShot(0, this, [this] {
            // The height comes first, since it resizes the window; the page width then goes into
            // the final layout.
            RestoreTopHeight();
            RestorePageWidth();
            // Cleared after use, so a later showing leaves alone what the user has set since.
            FStoredPageWidth = 0;
            FStoredTopHeight = 0;
        });
    // The columns fitted by the standard form at the first showing; later area loads refit the rules.
    FWidthsStored = FWidthsStored || HadStoredLayout();
    // Without a kept layout the pane is widened at once and again from the queue, when the sizes
    // are those of the finished layout.
    if (!HadStoredLayout()) {
        WidenUrlPane();
        QTimer::singleShot(0, this, [this] { WidenUrlPane(); });
    }
    if (!FOffersSized) {
        FOffersSized = true;
        // The offer-forms grid as wide as it was kept, else as its columns.
        int formsWidth = 2 * rqgForms->Grid()->frameWidth() + 24;
        for (int c = 0; c < rqgForms->ColCount(); ++c)
            formsWidth += rqgForms->ColWidth(c);
        // A kept width wins; otherwise the columns' width counts, but at least 260.
        formsWidth = FStoredFormsWidth > 0 ? FStoredFormsWidth : std::max(formsWidth, 260);
        sptOffer->setSizes({formsWidth, std::max(1, sptOffer->width() - formsWidth)});
        if (FStoredFormsWidth > 0) {
            // Once laid out at its own size the splitter shares a width change out: the kept width again.
            QTimer::singleShot(0, this, [this] {
                if (QLayout *l = layout())
                    l->activate();
                // Asked again here, as the total may differ from the one at showing time; the kept
                // width is applied only if something remains for the second pane.
                const QList<int> sizes = sptOffer->sizes();
                const int total = sizes.value(0) + sizes.value(1);
                if (sizes.size() >= 2 && total > FStoredFormsWidth)
                    sptOffer->setSizes({FStoredFormsWidth, total - FStoredFormsWidth});
            });
        }
    }
    if (!HadStoredLayout()) {
        WidenRoutingPane();
        QTimer::singleShot(0, this, [this] { WidenRoutingPane(); });
    }
    // After what the showing queued above.
    QTimer::singleShot(0, this, [this] { FFirstLaidOut = true; });
}

void TProactiveForm::GrowToWidth(int Width)
{
    // Until the first layout has finished the window is simply resized and laid out at once; later
    // growth goes through GrowWindowForText.
    if (FFirstLaidOut) {
        GrowWindowForText(this, Width);
        return;
    }
    resize(Width, height());
    if (QLayout *l = layout())
        l->activate();
}

int TProactiveForm::NeededGridWidth(TRQGridFrame *Grid)
{
    // The side's width beside the grid's view, and every shown column at what its caption and rows need.
    int width = 0;
    // An ordinary column counts at least with its present width, an elastic one only with what its
    // content needs: needing 80, the first at width 100 adds 100, the second at width 300 adds 80.
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (!Grid->Grid()->isColumnHidden(c))
            width += std::max(Grid->NeededColWidth(c, 0, Grid->RowCount() - 1),
                              Grid->Elastic(c) > 0 ? 0 : Grid->ColWidth(c));
    return width;
}


void TProactiveForm::FitRuleColumns()
{
    // Without widths kept from an earlier opening the columns fit what the area shows; with them, a
    // column only widens for a longer text of the area now shown, so nothing is cut.
    if (FWidthsStored) {
        for (TRQGridFrame *grid : {rqgAuto, rqgDirect, rqgURLs})
            for (int c = 0; c < grid->ColCount(); ++c)
                if (grid->Elastic(c) <= 0)
                    grid->SetColWidth(c, std::max(grid->ColWidth(c), grid->NeededColWidth(c, 0, grid->RowCount() - 1)));
        return;
    }
    for (TRQGridFrame *grid : {rqgAuto, rqgDirect}) {
        // The last column is left out: it is the elastic comment, which takes the remaining width
        // anyway.
        for (int c = 0; c + 1 < grid->ColCount(); ++c)
            grid->FitColumn(c, true, true);
    }
}

void TProactiveForm::done(int Result)
{
    TStandardForm::done(Result);
}

TFormData *TProactiveForm::GetFormData()
{
    // Created before the base class is asked, so the base works on an object that has room for
    // this window's sizes.
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        my->PageControlWidth = pcRules->width();
        my->TopPanelHeight = sptURL->height();
        my->AutoWidths = Widths(rqgAuto);
        my->DirectWidths = Widths(rqgDirect);
        my->UrlWidths = Widths(rqgURLs);
        my->FormsWidths = Widths(rqgForms);
        my->DestinationWidths = Widths(rqgDestination);
        // Gives -1, meaning not kept, if the splitter has no sizes.
        my->FormsGridWidth = sptOffer->sizes().value(0, -1);
    }
    return d;
}

void TProactiveForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Data of another type, or none, ends the restoring here; the base class has had its part
    // already.
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    FWidthsStored = FWidthsStored || !my->AutoWidths.isEmpty();
    SetWidths(rqgAuto, my->AutoWidths);
    SetWidths(rqgDirect, my->DirectWidths);
    SetWidths(rqgURLs, my->UrlWidths);
    SetWidths(rqgForms, my->FormsWidths);
    SetWidths(rqgDestination, my->DestinationWidths);
    FStoredFormsWidth = my->FormsGridWidth;
    // The default of -1 becomes 0, which RestoreTopHeight takes as nothing to restore.
    FStoredTopHeight = std::max(0, my->TopPanelHeight);
    if (my->PageControlWidth > 0) {
        const int total = sptURL->width();
        sptURL->setSizes({my->PageControlWidth, std::max(1, total - my->PageControlWidth)});
        // Remembered as well as applied, because the splitter may not have its final width yet;
        // showEvent applies it again through RestorePageWidth.
        FStoredPageWidth = my->PageControlWidth;
    }
}

void TProactiveForm::RestoreTopHeight()
{
    // The offers panel takes the height its rows need: the top panel gets its kept height back through
    // the window's height (within the screen).
    if (FStoredTopHeight <= 0 || isMaximized())
        return;
    // Pending layout work is done first, otherwise the splitter's height below would be out of
    // date.
    if (QLayout *l = layout())
        l->activate();
    if (QLayout *l = pnlMain->layout())
        l->activate();
    // The window changes by the difference: kept 300 and now 260 makes it 40 higher, while a
    // negative value makes it lower.
    const int lack = FStoredTopHeight - sptURL->height();
    if (lack == 0)
        return;
    // The upper bound is raised to the minimum height where the screen has less room, because
    // std::clamp requires the lower bound not to exceed the upper.
    const int h = std::clamp(height() + lack, minimumSizeHint().height(),
                             std::max(minimumSizeHint().height(), RoomOnScreen(this).height()));
    if (h == height())
        return;
    resize(width(), h);
    if (QLayout *l = layout())
        l->activate();
}

void TProactiveForm::RestorePageWidth()
{
    // The splitter shares out a width change by its stretch factors: the kept width goes back in only
    // once the window is laid out at its own size, so the URL pane is as wide as it was.
    if (FStoredPageWidth <= 0)
        return;
    if (QLayout *l = layout())
        l->activate();
    const QList<int> sizes = sptURL->sizes();
    if (sizes.size() < 2)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    // The kept width yields to both panes' minimum widths. With a total of 900, minimums of 300
    // and 200 and a kept width of 800, the range is 300 to 700, so the left pane gets 700 and the
    // URL pane 200. If both minimums do not fit, the left one wins, but never beyond the total.
    const int left = std::clamp(FStoredPageWidth, std::min(pcRules->minimumWidth(), total),
                                std::max(std::min(pcRules->minimumWidth(), total), total - pnlURL->minimumWidth()));
    sptURL->setSizes({left, total - left});
}
