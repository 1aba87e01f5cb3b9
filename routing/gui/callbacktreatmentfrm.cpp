/*
 * Lets the user edit, for an organisation area, how each callback feedback and each treatment rule
 * is handled, as area defaults and as exceptions per queue. Choosing an area runs LoadAndFill,
 * which reads the configurations through FManager; the current tab and the selected queue then
 * decide which configuration FillTreatmentGrids puts in the two treatment grids. Edits go straight
 * from the cell editors into the manager's objects, and SaveTreatments writes them on OK or before
 * the area changes. FFilling holds back the tab and selection handlers while the grids are
 * rebuilt, so every rebuild must end with an explicit TabChange.
 */
#include "callbacktreatmentfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobjectlist.h"
#include "model/orgarea.h"
#include "routing/callbacktreatment.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

const QString CtUnsavedHint = QStringLiteral("There are unsaved changes on this hidden page.");

// The cast is unchecked: it holds only for rows of the queue grid, whose list comes from
// GetExceptions.
TDomainTreatments &CtConfig(TRQObject &Obj)
{
    return static_cast<TDomainTreatments &>(Obj);
}

const TDomainTreatments &CtConfig(const TRQObject &Obj)
{
    return static_cast<const TDomainTreatments &>(Obj);
}

// Valid only for rows of the feedback grid; rule rows are TRTreatment and are cast where they are
// used.
const TFTreatment &CtFeedback(const TRQObject &Obj)
{
    return static_cast<const TFTreatment &>(Obj);
}

// The gradient line over the configuration panel.
class TCtTopLine : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, palette().color(QPalette::Window));
        g.setColorAt(1, palette().color(QPalette::Mid));
        p.fillRect(rect(), g);
    }
};

} // namespace

// Layout kept between uses of the window. The arrays are indexed in the order queue grid, feedback
// grid, rule grid, which GetFormData and SetFormData must share.
class TTreatmentForm::TMyFormData : public TFormData
{
public:
    // Stays -1 until a width was read from a visible queue panel; ApplyQueueWidth ignores values
    // of 0 or less.
    int QueueWidth = -1;
    // An empty list means no widths were stored for that grid, so its columns are left as they
    // are.
    std::array<QList<int>, 3> ColWidths;
    std::array<bool, 3> GridLines{true, true, true};
};

// The order matters: the grids exist before their bindings, the bindings have their columns before
// the first LoadAndFill, and FitHeight comes last because it measures the filled grids.
TTreatmentForm::TTreatmentForm(QWidget *Owner)
    : TStandardForm(Owner), FManager(std::make_unique<TTreatmentManager>()),
      FFeedbackRows(std::make_unique<TRQObjectList>()), FRuleRows(std::make_unique<TRQObjectList>())
{
    setObjectName(QStringLiteral("TreatmentForm"));
    setWindowTitle(QStringLiteral("Treatments"));
    // Sorting is off in both row lists because FillTreatmentGrids adds the rows already ordered by
    // their displayed names.
    FFeedbackRows->SetSorted(false);
    FRuleRows->SetSorted(false);

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflVertical);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    top->addWidget(AreaFilter);
    top->addStretch(1);
    layout->addLayout(top);

    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->addTab(QStringLiteral("Exceptions"));
    tcTabs->addTab(QStringLiteral("Default"));
    tcTabs->setExpanding(true);
    // Tool tips of the tab bar are answered in eventFilter, since the text depends on whether the
    // mouse is over the tab's text or its unsaved icon.
    tcTabs->installEventFilter(this);
    layout->addWidget(tcTabs);
    pbxTopLine = new TCtTopLine(pnlMain);
    pbxTopLine->setObjectName(QStringLiteral("pbxTopLine"));
    pbxTopLine->setFixedHeight(3);
    layout->addWidget(pbxTopLine);

    sptTreatment = new QSplitter(Qt::Horizontal, pnlMain);
    sptTreatment->setObjectName(QStringLiteral("sptTreatment"));
    pnlQueue = new QWidget(sptTreatment);
    pnlQueue->setObjectName(QStringLiteral("pnlQueue"));
    auto *queueLayout = new QVBoxLayout(pnlQueue);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    rqgDn = new TRQGridFrame(pnlQueue);
    rqgDn->setObjectName(QStringLiteral("rqgDn"));
    queueLayout->addWidget(rqgDn);
    pnlTreatment = new QWidget(sptTreatment);
    pnlTreatment->setObjectName(QStringLiteral("pnlTreatment"));
    auto *treatLayout = new QVBoxLayout(pnlTreatment);
    treatLayout->setContentsMargins(0, 0, 0, 0);
    treatLayout->addWidget(new QLabel(QStringLiteral("Feedback treatments"), pnlTreatment));
    rqgFeedback = new TRQGridFrame(pnlTreatment);
    rqgFeedback->setObjectName(QStringLiteral("rqgFeedback"));
    treatLayout->addWidget(rqgFeedback);
    treatLayout->addWidget(new QLabel(QStringLiteral("Rule based treatment"), pnlTreatment));
    rqgRule = new TRQGridFrame(pnlTreatment);
    rqgRule->setObjectName(QStringLiteral("rqgRule"));
    treatLayout->addWidget(rqgRule);
    treatLayout->addStretch(1);
    sptTreatment->setStretchFactor(0, 2);
    sptTreatment->setStretchFactor(1, 3);
    layout->addWidget(sptTreatment, 1);
    rqgDn->AssociateSplitter(sptTreatment, QString());

    cbTreatment = new QComboBox(rqgFeedback);
    cbTreatment->setObjectName(QStringLiteral("cbTreatment"));
    sedDelay = new TSpinEdit(rqgFeedback);
    sedDelay->setObjectName(QStringLiteral("sedDelay"));
    sedDelay->SetMinValue(0);
    sedDelay->SetMaxValue(999);
    sedThreshold = new TSpinEdit(rqgRule);
    sedThreshold->setObjectName(QStringLiteral("sedThreshold"));
    sedThreshold->SetMinValue(0);
    sedThreshold->SetMaxValue(99999);
    // These three are cell editors, assigned to columns below, so they stay hidden until a cell is
    // edited.
    for (QWidget *w : std::initializer_list<QWidget *>{cbTreatment, sedDelay, sedThreshold})
        w->hide();

    // The queue grid: the queue and whether it follows the area.
    QueueBinding = new TListEditor(rqgDn);
    TEditorColumn queue = ReadOnlyColumn(QStringLiteral("Queue or waiting list"), [](const TRQObject &o) { return o.GuiName(); });
    queue.Elastic = 1;
    TEditorColumn uses = CheckBoxColumn(
        QStringLiteral("Default"), [](const TRQObject &o) { return CtConfig(o).UsesAreaConfiguration(); },
        [this](TRQObject &o, bool Checked) {
            TDomainTreatments &c = CtConfig(o);
            c.SetUsesAreaConfiguration(Checked);
            // A queue without a stored configuration of its own starts from the area's current
            // values when it stops following the area. One that has stored values keeps them, so
            // unchecking the box brings its earlier exceptions back.
            if (!Checked && !c.Stored())
                c.CopyValues(*FManager->GetAreaTreatments());
        });
    QueueBinding->SetColumns({queue, uses});
    // Ticking or clearing the box changes both which values the treatment grids show and whether
    // they may be edited, so they are filled again.
    QueueBinding->OnChanged = [this] {
        FillTreatmentGrids();
        RefreshTabImages();
    };
    rqgDn->OnSelChanged = [this](TRQGridFrame *) {
        // While LoadAndFill rebuilds the queue grid, selection changes are ignored; its closing
        // TabChange fills the treatment grids once.
        if (!FFilling)
            FillTreatmentGrids();
    };
    rqgDn->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = QueueCellHint(ACol, ARow);
        if (hint.isEmpty())
            return;
        // The header cell and cells without a hint get this text alone; other cells keep their own
        // hint and get this one on a new line below it.
        Info.HintStr = ARow == 0 || Info.HintStr.isEmpty() ? hint : Info.HintStr + QLatin1Char('\n') + hint;
    };

    // The feedback grid.
    FeedbackBinding = new TListEditor(rqgFeedback);
    TEditorColumn feedback = ReadOnlyColumn(QStringLiteral("Feedback"), [](const TRQObject &o) {
        return FeedbackDisplayName(CtFeedback(o).FeedbackType());
    });
    TEditorColumn treatment;
    treatment.Caption = QStringLiteral("Treatment");
    treatment.Editor = cbTreatment;
    treatment.Text = [](const TRQObject &o) { return TreatmentDisplayName(CtFeedback(o).Treatment()); };
    // Editing needs a real choice: kind 0 together with some other kind. It is also allowed when
    // the current treatment is not among the allowed kinds, so that an outdated value can be
    // replaced. With only kind 0 allowed, a current value of 0 is locked, but a current value of 1
    // can be edited.
    treatment.CanEdit = [this](const TRQObject &o) {
        if (!FEditable)
            return false;
        const TTreatmentKinds k = FManager->AllowedKinds(CtFeedback(o).FeedbackType());
        const int current = CtFeedback(o).Treatment();
        return (k.Has(0) && k.HasOtherThan(0)) || !k.Has(current);
    };
    treatment.Write = [this](TRQObject &o, const QString &v) {
        auto &t = static_cast<TFTreatment &>(o);
        // The editor hands back the displayed text, so it is compared with the display name;
        // anything other than the reschedule name is stored as close.
        t.SetTreatment(v == TreatmentDisplayName(TreatmentReschedule) ? TreatmentReschedule : TreatmentClose);
        RefreshTabImages();
    };
    TEditorColumn delay;
    delay.Caption = QStringLiteral("Delay") + QStringLiteral(" (") + QStringLiteral("minutes") + QStringLiteral(")");
    delay.Editor = sedDelay;
    delay.Align = Qt::AlignRight;
    delay.Elastic = 1;
    delay.Text = [](const TRQObject &o) { return QString::number(CtFeedback(o).Delay()); };
    // A delay applies only to rescheduling, and can be changed only where the area allows kind 2
    // for this feedback; kind 1 alone offers rescheduling with a fixed delay cell.
    delay.CanEdit = [this](const TRQObject &o) {
        return FEditable && CtFeedback(o).Treatment() == TreatmentReschedule &&
               FManager->AllowedKinds(CtFeedback(o).FeedbackType()).Has(2);
    };
    delay.Write = [this](TRQObject &o, const QString &v) {
        bool ok = false;
        const int minutes = v.trimmed().toInt(&ok);
        // Text that is not a whole number leaves the old delay in place.
        if (ok)
            static_cast<TFTreatment &>(o).SetDelay(minutes);
        RefreshTabImages();
    };
    FeedbackBinding->SetColumns({feedback, treatment, delay});
    // The treatment list offers what the area's server rows offer for the feedback.
    FeedbackBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol != 1)
            return nullptr;
        const TTreatmentKinds k = FManager->AllowedKinds(CtFeedback(o).FeedbackType());
        cbTreatment->clear();
        if (k.Has(0))
            cbTreatment->addItem(TreatmentDisplayName(TreatmentClose), TreatmentClose);
        // Kinds 1 and 2 both lead to the single reschedule entry; they differ only in whether the
        // delay column can be edited.
        if (k.Has(1) || k.Has(2))
            cbTreatment->addItem(TreatmentDisplayName(TreatmentReschedule), TreatmentReschedule);
        // When the current treatment is not offered, findData gives -1 and the list opens with
        // nothing selected.
        cbTreatment->setCurrentIndex(cbTreatment->findData(CtFeedback(o).Treatment()));
        return nullptr;
    };

    RuleBinding = new TListEditor(rqgRule);
    TEditorColumn rule = ReadOnlyColumn(QStringLiteral("Rule"), [](const TRQObject &o) {
        return RuleDisplayName(static_cast<const TRTreatment &>(o).RuleType());
    });
    TEditorColumn threshold;
    threshold.Caption = QStringLiteral("Threshold (for \"Close\")");
    threshold.Editor = sedThreshold;
    threshold.Align = Qt::AlignRight;
    threshold.Elastic = 1;
    threshold.Text = [](const TRQObject &o) { return QString::number(static_cast<const TRTreatment &>(o).Threshold()); };
    threshold.CanEdit = [this](const TRQObject &) { return FEditable; };
    threshold.Write = [this](TRQObject &o, const QString &v) {
        bool ok = false;
        const int count = v.trimmed().toInt(&ok);
        if (ok)
            static_cast<TRTreatment &>(o).SetThreshold(count);
        RefreshTabImages();
    };
    RuleBinding->SetColumns({rule, threshold});
    // The queues are the area's and each configuration holds every treatment: a row is edited, never
    // deleted (it would leave the grid and be back when the window is opened again).
    for (TListEditor *binding : {QueueBinding, FeedbackBinding, RuleBinding})
        binding->CanDelete = [](const TRQObject &) { return false; };

    // The first columns of both treatment grids are as wide as the widest name of either.
    const QFontMetrics fm(rqgFeedback->font());
    int widest = 0;
    for (int i = 0; i < FeedbackTypeCount; ++i)
        widest = std::max(widest, fm.horizontalAdvance(FeedbackDisplayName(TFeedbackType(i))));
    for (int i = 0; i < TreatmentRuleTypeCount; ++i)
        widest = std::max(widest, fm.horizontalAdvance(RuleDisplayName(TTreatmentRuleType(i))));
    // Both grids get the same first column width so that their second columns line up; a widest
    // name of 120 pixels gives 136.
    rqgFeedback->SetColWidth(0, widest + 2 + 6 + 8);
    rqgRule->SetColWidth(0, widest + 2 + 6 + 8);

    // A failed save refuses the area change, so the unsaved edits stay on screen with the area
    // they belong to.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = SaveTreatments(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadAndFill(); };
    // Switching a treatment grid's lines changes the height it needs.
    rqgFeedback->OnGridlineToggle = [this](TRQGridFrame *) { FitHeight(); };
    rqgRule->OnGridlineToggle = [this](TRQGridFrame *) { FitHeight(); };
    connect(tcTabs, &QTabBar::currentChanged, this, [this](int) { TabChange(); });
    SetClickHandler(btnOK, [this] {
        // A value still being typed must reach its treatment object before SaveTreatments checks
        // whether anything changed; otherwise it would be lost.
        rqgFeedback->CommitEditor();
        rqgRule->CommitEditor();
        // Clearing the modal result keeps the window open after a failed save.
        if (!SaveTreatments())
            SetModalResult(0);
    });

    // The tab is preset with its handler held back, because nothing is loaded yet; LoadAndFill
    // calls TabChange itself.
    FFilling = true;
    tcTabs->setCurrentIndex(tabDefault);
    FFilling = false;
    LoadAndFill();
    FitHeight();
}

// The members, FManager among them, are destroyed before the base class deletes the child grids,
// so the grids and the queue binding must let go of the rows here.
TTreatmentForm::~TTreatmentForm()
{
    ClearTreatmentGrids();
    rqgDn->HideEditor();
    rqgDn->Clear();
    QueueBinding->SetList(nullptr);
}

// Editors are hidden and the grids emptied before the row lists, so that no grid still refers to a
// row that has left its list.
void TTreatmentForm::ClearTreatmentGrids()
{
    for (TRQGridFrame *g : {rqgFeedback, rqgRule}) {
        g->HideEditor();
        g->Clear();
    }
    FFeedbackRows->Clear();
    FRuleRows->Clear();
    FShown = nullptr;
}

// Everything that shows the former area is detached before the manager switches to the new one.
// Both ways out, success and failure, must end the grid update and reset FFilling before
// TabChange, which does nothing while the flag is set.
void TTreatmentForm::LoadAndFill()
{
    FFilling = true;
    rqgDn->BeginUpdate();
    rqgDn->Clear();
    QueueBinding->SetList(nullptr);
    ClearTreatmentGrids();
    FManager->SetOrgArea(AreaFilter->OrgArea());
    TDomainTreatmentList *exceptions = nullptr;
    try {
        exceptions = FManager->GetExceptions();
    } catch (...) {
        // A failed read leaves nothing loaded: the grids stay empty and usable, the window shows no
        // values, and the failure goes on to the main window's handler.
        rqgDn->EndUpdate(true);
        FFilling = false;
        tcTabs->setCurrentIndex(tabDefault);
        TabChange();
        throw;
    }
    QueueBinding->SetList(exceptions);
    QueueBinding->Fill(true);
    // An area without queues can have no exceptions: the tabs and the queue panel disappear and
    // the default tab is forced, so the window shows just the area's own treatments.
    const bool queues = exceptions->Count() > 0;
    tcTabs->setVisible(queues);
    pnlQueue->setVisible(queues);
    pbxTopLine->setVisible(queues);
    if (!queues)
        tcTabs->setCurrentIndex(tabDefault);
    rqgDn->EndUpdate(true);
    FFilling = false;
    TabChange();
    // The tabs shown or hidden change the height the treatment grids need.
    FitHeight();
    ApplyQueueWidth();
}

// With 900 pixels in total and a treatment panel needing 400, a kept width of 300 gives 300 and
// 600, while 700 is cut to give 500 and 400. The width is used up after one success; on an early
// return it is kept for a later call.
void TTreatmentForm::ApplyQueueWidth()
{
    // The kept width is applied once the splitter has its own width: on a window not shown yet it has
    // none, and the treatment panel would be given nothing.
    if (FQueueWidth <= 0 || !isVisible() || !pnlQueue->isVisible())
        return;
    // Activating the layout first gives the splitter its final size, from which the total is read.
    if (QLayout *l = layout())
        l->activate();
    const QList<int> sizes = sptTreatment->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int rest = std::max(pnlTreatment->minimumSizeHint().width(), 1);
    if (total <= rest)
        return;
    sptTreatment->setSizes({std::min(FQueueWidth, total - rest), std::max(rest, total - FQueueWidth)});
    FQueueWidth = -1;
}

void TTreatmentForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // Here the window already counts as visible, so a width restored before showing can now be
    // applied.
    ApplyQueueWidth();
}

// Gives null without an area, after a failed load, or on the exceptions tab with no queue
// selected; callers must handle it. A queue that follows the area is returned as itself, and
// FillTreatmentGrids swaps in the area's values.
TDomainTreatments *TTreatmentForm::CurrentConfiguration() const
{
    if (!FManager->OrgArea() || !FManager->IsLoaded())
        return nullptr;
    if (tcTabs->currentIndex() == tabDefault)
        return FManager->GetAreaTreatments();
    TRQObject *row = rqgDn->RQObjects(rqgDn->Row());
    return row ? &CtConfig(*row) : nullptr;
}

// Also called directly after loading, since setCurrentIndex sends no signal when the index stays
// the same. The queue grid can be used only on the exceptions tab; on the default tab it remains
// in place, disabled.
void TTreatmentForm::TabChange()
{
    if (FFilling)
        return;
    rqgFeedback->HideEditor();
    rqgRule->HideEditor();
    const bool exceptions = tcTabs->currentIndex() == tabExceptions;
    rqgDn->setEnabled(exceptions);
    rqgDn->SetDimSelection(exceptions ? 0 : 255);
    FillTreatmentGrids();
    pbxTopLine->update();
    RefreshTabImages();
}

// Rebuilds both treatment grids from the current configuration; the rows are the configuration's
// own treatment objects, so editing a cell changes them directly. Without a configuration the
// grids are emptied and the panel is disabled.
void TTreatmentForm::FillTreatmentGrids()
{
    TDomainTreatments *config = CurrentConfiguration();
    FEditable = config != nullptr;
    if (config && !config->IsArea() && config->UsesAreaConfiguration()) {
        // A queue that follows the area shows the area's values, greyed.
        config = FManager->GetAreaTreatments();
        // Must be read-only: the rows now belong to the area, and an edit would change the
        // defaults for every queue that follows it.
        FEditable = false;
    }
    rqgFeedback->HideEditor();
    rqgRule->HideEditor();
    FFeedbackRows->Clear();
    FRuleRows->Clear();
    FShown = config;
    if (config) {
        std::vector<TRQObject *> rows;
        for (int i = 0; i < FeedbackTypeCount; ++i)
            rows.push_back(config->GetFTreatment(TFeedbackType(i)));
        // Ordered by the displayed name, ignoring case; names that compare equal keep the order of
        // the enumeration.
        std::stable_sort(rows.begin(), rows.end(), [](TRQObject *a, TRQObject *b) {
            return FeedbackDisplayName(CtFeedback(*a).FeedbackType())
                       .compare(FeedbackDisplayName(CtFeedback(*b).FeedbackType()), Qt::CaseInsensitive) < 0;
        });
        for (TRQObject *o : rows)
            FFeedbackRows->Add(o);
        rows.clear();
        for (int i = 0; i < TreatmentRuleTypeCount; ++i)
            rows.push_back(config->GetRTreatment(TTreatmentRuleType(i)));
        std::stable_sort(rows.begin(), rows.end(), [](TRQObject *a, TRQObject *b) {
            return RuleDisplayName(static_cast<TRTreatment *>(a)->RuleType())
                       .compare(RuleDisplayName(static_cast<TRTreatment *>(b)->RuleType()), Qt::CaseInsensitive) < 0;
        });
        for (TRQObject *o : rows)
            FRuleRows->Add(o);
    }
    rqgFeedback->BeginUpdate(true);
    FeedbackBinding->SetList(FFeedbackRows.get());
    FeedbackBinding->Fill();
    rqgFeedback->EndUpdate();
    // Once widths have come from the form data, refilling must not fit the column again and
    // override them.
    if (config && !FWidthsStored)
        rqgFeedback->FitColumn(1, true, true);
    rqgRule->BeginUpdate(true);
    RuleBinding->SetList(FRuleRows.get());
    RuleBinding->Fill();
    rqgRule->EndUpdate();
    pnlTreatment->setEnabled(config && FEditable);
}

// Only the tab that is not current can carry the icon, since its changes are out of sight. With
// unsaved defaults the icon appears on the default tab while the exceptions tab is open, and goes
// when the user switches back.
bool TTreatmentForm::TabShowsImage(int Tab) const
{
    if (!FManager->OrgArea() || !FManager->IsLoaded() || Tab == tcTabs->currentIndex())
        return false;
    if (Tab == tabDefault)
        return !FManager->GetAreaTreatments()->IsSaved();
    return !FManager->GetExceptions()->IsSaved();
}

void TTreatmentForm::RefreshTabImages()
{
    const QIcon unsaved(IconList()->ilMisc16x16.Image(1));
    // An empty icon removes one set earlier, so this can be called after any edit, save or tab
    // change.
    for (int t = 0; t < 2; ++t)
        tcTabs->setTabIcon(t, TabShowsImage(t) ? unsaved : QIcon());
}

QString TTreatmentForm::TabHint(const QPoint &Pos) const
{
    const int tab = tcTabs->tabAt(Pos);
    if (tab < 0)
        return QString();
    // The unsaved hint belongs to the icon's own rectangle; elsewhere on the same tab the general
    // text is shown.
    if (TabShowsImage(tab) && TabIconRect(tcTabs, tab).contains(Pos))
        return CtUnsavedHint;
    return tab == tabExceptions ? QStringLiteral("Exceptions for the selected queue / waiting list")
                                : QStringLiteral("Default treatment settings for the organisation area");
}

// Only the check box column has hints: row 0 is the header, and the other rows describe what a
// click would do from their current state.
QString TTreatmentForm::QueueCellHint(int ACol, int ARow) const
{
    if (ACol != 1)
        return QString();
    if (ARow == 0)
        return QStringLiteral("Use organisation area treatments configuration");
    const TRQObject *row = rqgDn->RQObjects(ARow);
    if (!row)
        return QString();
    return CtConfig(*row).UsesAreaConfiguration()
               ? QStringLiteral("Uncheck to override the organisation area treatments for this queue / waiting list")
               : QStringLiteral("Check to use the organisation area treatments for this queue / waiting list");
}

bool TTreatmentForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == tcTabs && Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        const QString hint = TabHint(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, tcTabs);
        // Reporting the event as handled keeps the tab bar from showing a tool tip of its own.
        return true;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

bool TTreatmentForm::FormKeyDown(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) {
        const bool ctrl = Event->modifiers().testFlag(Qt::ControlModifier);
        QWidget *focus = QApplication::focusWidget();
        // Ctrl+Tab switches tabs only while the focus is inside the treatment panel; with two
        // tabs, both directions lead to the other one. Ctrl+Shift+Tab arrives as Backtab, hence
        // the test for both keys.
        if (ctrl && tcTabs->isVisible() && focus && pnlTreatment->isAncestorOf(focus)) {
            tcTabs->setCurrentIndex(tcTabs->currentIndex() == tabDefault ? tabExceptions : tabDefault);
            return true;
        }
    }
    return TStandardForm::FormKeyDown(Event);
}

// True means the caller may go on: nothing was unsaved or the save succeeded. On a standard
// exception the user is told the reason and gets false; other exceptions pass through.
bool TTreatmentForm::SaveTreatments()
{
    if (FManager->IsSaved())
        return true;
    try {
        FManager->SaveToDB(true);
    } catch (const std::exception &e) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), GetExceptionMessage(e));
        // The grids and tab icons are redrawn after a failure as well, as they are after a
        // success, so they show the state the objects are in after the attempt.
        QueueBinding->Refresh();
        FeedbackBinding->Refresh();
        RuleBinding->Refresh();
        RefreshTabImages();
        return false;
    }
    QueueBinding->Refresh();
    FeedbackBinding->Refresh();
    RuleBinding->Refresh();
    RefreshTabImages();
    return true;
}

// Fixes the window's height to what the grids need, leaving only the width free. The old limits
// are lifted first, since they would otherwise clamp the resize to the former height.
void TTreatmentForm::FitHeight()
{
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    rqgFeedback->setFixedHeight(rqgFeedback->NeededHeight());
    rqgRule->setFixedHeight(rqgRule->NeededHeight());
    layout()->activate();
    const int height = sizeHint().height();
    // A width below 460 is raised to it and a larger one is kept: 400 becomes 460, 800 stays 800.
    resize(std::max(width(), 460), height);
    setMinimumWidth(460);
    setMinimumHeight(height);
    setMaximumHeight(height);
}

TFormData *TTreatmentForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        // A hidden queue panel has no meaningful width, so the value from earlier is kept instead
        // of being overwritten.
        my->QueueWidth = pnlQueue->isVisible() ? sptTreatment->sizes().value(0, -1) : my->QueueWidth;
        const std::array<TRQGridFrame *, 3> grids{rqgDn, rqgFeedback, rqgRule};
        for (std::size_t g = 0; g < grids.size(); ++g) {
            my->ColWidths[g].clear();
            for (int c = 0; c < grids[g]->ColCount(); ++c)
                my->ColWidths[g] << grids[g]->ColWidth(c);
            my->GridLines[g] = grids[g]->Gridlines();
        }
    }
    return d;
}

void TTreatmentForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    const std::array<TRQGridFrame *, 3> grids{rqgDn, rqgFeedback, rqgRule};
    for (std::size_t g = 0; g < grids.size(); ++g) {
        // One grid with stored widths is enough to set the flag, and it is never reset here.
        FWidthsStored = FWidthsStored || !my->ColWidths[g].isEmpty();
        // Bounded by both counts, so stored data with more or fewer columns than the grid is
        // applied as far as it fits.
        for (int c = 0; c < my->ColWidths[g].size() && c < grids[g]->ColCount(); ++c)
            grids[g]->SetColWidth(c, my->ColWidths[g][c]);
        grids[g]->SetGridlines(my->GridLines[g]);
    }
    FQueueWidth = my->QueueWidth;
    // Grid lines change the height the grids need, so the height is fitted after they are
    // restored. The queue width may have to wait for showEvent.
    FitHeight();
    ApplyQueueWidth();
}
