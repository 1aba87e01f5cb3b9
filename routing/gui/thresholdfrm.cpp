/*
 * Lets a user edit service-level thresholds on two tabs: four pairs of defaults for an
 * organisation area above the queues of that area, and the template queues. Choosing an area reads
 * its parameters into the default edits and its queues into the grid; typed defaults feed straight
 * back into the queue marks and tips, because both read the edits and not the stored parameters.
 * Changes stay in the edits and list objects until the area or the tab is changed or OK is
 * pressed, and one save routine serves all three. A failed save makes that step stop, so nothing
 * typed is thrown away. Default e-mail thresholds are seconds in the parameters but minutes in the
 * edits.
 */
#include "thresholdfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "domainicongrid.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/sysparams.h"
#include "shell/core/spinvalue.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/tableaving.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString SlLevelCaption = QStringLiteral("Service level");
const QString SlGridLabel = QStringLiteral("Thresholds for queues/waiting lists");

// The static_cast checks nothing at run time, so this may be used only on rows of lists that hold
// TBasicDomain objects, as the two grids here do.
TBasicDomain &SlDomain(TRQObject &Obj)
{
    return static_cast<TBasicDomain &>(Obj);
}

const TBasicDomain &SlDomain(const TRQObject &Obj)
{
    return static_cast<const TBasicDomain &>(Obj);
}

// 0 means unset and becomes an empty cell. The value check and the tip rely on that emptiness to
// tell a queue with its own threshold from one using the default.
QString SlCellText(int Value)
{
    return Value == 0 ? QString() : QString::number(Value);
}

// A typed threshold: empty reads 0; false for anything that is not a whole number.
bool SlParse(const QString &Text, int &Value)
{
    const QString t = Text.trimmed();
    if (t.isEmpty()) {
        Value = 0;
        return true;
    }
    // A negative number converts but is still refused, and "-5" leaves -5 in Value, so callers
    // must test the result before they use Value.
    bool ok = false;
    Value = t.toInt(&ok);
    return ok && Value >= 0;
}

// Max is in the unit the edit shows, so an e-mail edit needs its limit in minutes.
TSpinEdit *SlNewSpin(QWidget *Parent, const QString &Name, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetMinValue(0);
    s->SetMaxValue(Max);
    return s;
}

} // namespace

TServiceLevelFrm::TServiceLevelFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ServiceLevelFrm"));
    // The menu's "Thresholds for &Service levels" without its accelerator.
    setWindowTitle(QStringLiteral("Thresholds for &Service levels").remove(QLatin1Char('&')));

    FParams = std::make_unique<TNamedParamList>();
    FParams->SetOwnsObjects(true);

    auto *layout = new QVBoxLayout(pnlMain);
    pgcTabs = new QTabWidget(pnlMain);
    pgcTabs->setObjectName(QStringLiteral("pgcTabs"));
    layout->addWidget(pgcTabs, 1);

    // The area tab: the filter, the defaults, the queues.
    auto *areaPage = new QWidget;
    areaPage->setObjectName(QStringLiteral("tsArea"));
    auto *areaLayout = new QVBoxLayout(areaPage);
    AreaFilter = new TAreaFilterFrame(areaPage, nullptr, aflNormal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    AreaFilter->SetFillClient(true);
    areaLayout->addWidget(AreaFilter);
    BuildAreaPanel(areaPage);
    areaLayout->addWidget(pnlArea);
    areaLayout->addWidget(new QLabel(SlGridLabel, areaPage));
    rqgArea = new TDomainIconGrid(areaPage, 0);
    rqgArea->setObjectName(QStringLiteral("rqgArea"));
    areaLayout->addWidget(rqgArea, 1);
    pgcTabs->addTab(areaPage, QStringLiteral("Organisation area"));

    auto *dynPage = new QWidget;
    dynPage->setObjectName(QStringLiteral("tsTemplates"));
    auto *dynLayout = new QVBoxLayout(dynPage);
    dynLayout->addWidget(new QLabel(SlGridLabel, dynPage));
    rqgDyn = new TDomainIconGrid(dynPage, 0);
    rqgDyn->setObjectName(QStringLiteral("rqgDyn"));
    dynLayout->addWidget(rqgDyn, 1);
    pgcTabs->addTab(dynPage, QStringLiteral("Template queues and waiting lists"));

    auto *buttons = new QHBoxLayout;
    btnExport = new QPushButton(QStringLiteral("Export") + QStringLiteral("..."), pnlMain);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    buttons->addWidget(btnExport);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // These four edits are the in-place editors of the grids. One edit serves a whole column, so
    // they are children of the grid and stay hidden until a cell is edited.
    sedThreshold1 = SlNewSpin(rqgArea, QStringLiteral("sedThreshold1"), 86400);
    sedThreshold2 = SlNewSpin(rqgArea, QStringLiteral("sedThreshold2"), 86400);
    sedDynLevel1 = SlNewSpin(rqgDyn, QStringLiteral("sedDynLevel1"), 86400);
    sedDynLevel2 = SlNewSpin(rqgDyn, QStringLiteral("sedDynLevel2"), 86400);
    for (TSpinEdit *s : {sedThreshold1, sedThreshold2, sedDynLevel1, sedDynLevel2})
        s->hide();
    AreaBinding = BuildGrid(rqgArea, sedThreshold1, sedThreshold2);
    // Decides which queues the area grid lists, reading the filter anew for each queue. Without a
    // sub area, or with the entry for all of them, every queue that has service levels is shown.
    AreaBinding->Shows = [this](const TRQObject &o) {
        const TBasicDomain &d = SlDomain(o);
        if (!HasServiceLevels(d))
            return false;
        const TSubArea *sub = AreaFilter->SubArea();
        const TOrgArea *area = AreaFilter->OrgArea();
        if (!sub || (area && sub == area->AllSubArea()) || sub->DBName() == AllSubAreaName)
            return true;
        // Sub areas are read through TDomain, so a row of another kind cannot match a chosen sub
        // area and is left out.
        const auto *queue = dynamic_cast<const TDomain *>(&d);
        if (!queue)
            return false;
        // The "no sub area" entry is recognised by object or by name and matches queues whose
        // sub-area list is empty. Without this branch the entry would be looked up as if it were a
        // real sub area.
        if ((area && sub == area->NoSubArea()) || sub->DBName() == NoSubAreaName)
            return queue->SubAreas().ObjectCount() == 0;
        return queue->HasSubArea(sub);
    };
    DynBinding = BuildGrid(rqgDyn, sedDynLevel1, sedDynLevel2);
    DynBinding->Shows = [](const TRQObject &o) { return HasServiceLevels(SlDomain(o)); };

    // Rights.
    TModelSession &session = ModelSession();
    // The right to modify queues counts only for a user who has at least one area. It controls
    // whether queues are loaded and listed, while FAreaRights controls the panel of defaults.
    FQueueRights = session.HasAccess(alModify, QStringLiteral("domain")) && CurrentUser() &&
                   CurrentUser()->Areas().Count() > 0;
    FAreaRights = session.HasAccess(alModify, QStringLiteral("sLevOrgArea"));
    FTemplateRights = session.HasAccess(alModify, QStringLiteral("dynamicDomain"));

    // An index must mean the same threshold in FParamOf, FEdits and IsEmailParam, because loading
    // and saving match them by index alone.
    for (int i = 0; i < ThresholdParamNames().size(); ++i)
        FParamOf[std::size_t(i)] = FParams->Add(ThresholdParamNames().at(i), nullptr);

    // Another organisation area replaces the edits and the queue list, so pending changes are
    // saved first, and a refused save forbids the change. A new sub area needs no save, as it only
    // filters the list already loaded.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        if (IsOrg)
            Allow = SaveThresholds();
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg) {
            LoadAreaTab();
            UpdatePanelHint();
        } else {
            // FQueues is kept here, so unsaved thresholds of queues that the new filter hides are
            // still there for the next save.
            FillAreaGrid();
        }
    };
    // Connected after both pages were added, because QTabWidget already reports a current page
    // when the first one is added.
    connect(pgcTabs, &QTabWidget::currentChanged, this, [this](int Index) { TabChanging(Index); });
    SetClickHandler(btnExport, [this] {
        TRQGridFrame *grid = FCurrentTab == tabTemplates ? static_cast<TRQGridFrame *>(rqgDyn) : rqgArea;
        grid->FileExport(windowTitle() + QStringLiteral(".xls"), ExportHeader());
    });
    // An open cell editor still holds its text, so both grids commit before the save looks for
    // changed objects. If the save fails, the modal result is cleared and the window is not
    // accepted.
    SetClickHandler(btnOK, [this] {
        rqgArea->CommitEditor();
        rqgDyn->CommitEditor();
        if (!SaveThresholds())
            SetModalResult(0);
    });

    // Either right opens the area tab: with queue rights alone the defaults are read-only, with
    // area rights alone the grid stays empty.
    const bool areaTab = FQueueRights || FAreaRights;
    pgcTabs->setTabVisible(tabArea, areaTab);
    pgcTabs->setTabVisible(tabTemplates, FTemplateRights);
    UpdatePanelHint();
    // The first tab is loaded here. A user with area and template rights but no queue rights
    // starts on the templates, since the area grid would be empty for them.
    ShowTab(FQueueRights || !FTemplateRights ? tabArea : tabTemplates);
}

// The grids are child widgets and are destroyed only by the base class, after this body and the
// members. They and their bindings must therefore let go of the rows before the lists are freed.
TServiceLevelFrm::~TServiceLevelFrm()
{
    for (TRQGridFrame *g : {static_cast<TRQGridFrame *>(rqgArea), static_cast<TRQGridFrame *>(rqgDyn)}) {
        g->HideEditor();
        g->Clear();
    }
    AreaBinding->SetList(nullptr);
    DynBinding->SetList(nullptr);
    if (FQueues)
        FQueues->FreeObjects();
    FQueues.reset();
    FTemplates.reset();
    FParams->FreeObjects();
}

void TServiceLevelFrm::BuildAreaPanel(QWidget *Parent)
{
    pnlArea = new QWidget(Parent);
    pnlArea->setObjectName(QStringLiteral("pnlArea"));
    auto *grid = new QGridLayout(pnlArea);
    grid->setHorizontalSpacing(4);
    lblAreaCaption = new QLabel(QStringLiteral("Default thresholds\r\nfor org. area:").replace(QStringLiteral("\r\n"), QStringLiteral("\n")), pnlArea);
    lblAreaCaption->setObjectName(QStringLiteral("lblAreaCaption"));
    lblAreaCaption->setAlignment(Qt::AlignCenter);
    grid->addWidget(lblAreaCaption, 0, 0, 5, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(SlLevelCaption + QStringLiteral(" 1"), pnlArea), 0, 2);
    grid->addWidget(new QLabel(SlLevelCaption + QStringLiteral(" 2"), pnlArea), 0, 3);
    const QStringList rows{QStringLiteral("IVR calls") + QStringLiteral(" (s)"),
                           QStringLiteral("Callback") + QStringLiteral(" (s)"),
                           QStringLiteral("Chat") + QStringLiteral(" (s)"),
                           QStringLiteral("Email") + QStringLiteral(" (") + QStringLiteral("min") + QStringLiteral(")")};
    const QStringList names{QStringLiteral("sedCallThreshold"), QStringLiteral("sedCbThreshold"),
                            QStringLiteral("sedChatThreshold"), QStringLiteral("sedMailThreshold")};
    for (int r = 0; r < 4; ++r) {
        auto *label = new QLabel(rows.at(r), pnlArea);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, r + 1, 1, Qt::AlignRight);
        for (int level = 0; level < 2; ++level) {
            // Two neighbouring indexes form one pair, level 1 on the even one. E-mail level 2, for
            // example, is 3 * 2 + 1 = 7, which is sedMailThreshold2.
            const int index = r * 2 + level;
            // The last row is e-mail, whose limit is in minutes; the limits of the other rows are
            // in seconds.
            TSpinEdit *s = SlNewSpin(pnlArea, names.at(r) + QString::number(level + 1), r == 3 ? 525600 : 86400);
            FEdits[std::size_t(index)] = s;
            grid->addWidget(s, r + 1, 2 + level);
            connect(s, &TSpinEdit::OnChange, this, [this, index] { ThresholdChange(index); });
        }
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(4, 1);
    sedCallThreshold1 = FEdits[0];
    sedCallThreshold2 = FEdits[1];
    sedCbThreshold1 = FEdits[2];
    sedCbThreshold2 = FEdits[3];
    sedChatThreshold1 = FEdits[4];
    sedChatThreshold2 = FEdits[5];
    sedMailThreshold1 = FEdits[6];
    sedMailThreshold2 = FEdits[7];
}

// Sets up one grid for both tabs. The handlers below test for columns 2 and 3, so the service and
// name columns must stay first and the two levels directly after them.
TListEditor *TServiceLevelFrm::BuildGrid(TDomainIconGrid *Grid, TSpinEdit *Level1, TSpinEdit *Level2)
{
    auto *binding = new TListEditor(Grid);
    TEditorColumn service = ReadOnlyColumn(QStringLiteral("Service"), [](const TRQObject &o) {
        return TRQObject::SafeGuiName(SlDomain(o).Service());
    });
    service.Align = Qt::AlignCenter;
    TEditorColumn name = ReadOnlyColumn(QStringLiteral("Queue/Waiting list"), [](const TRQObject &o) { return o.GuiName(); });
    std::vector<TEditorColumn> columns{service, name};
    for (int level = 1; level <= 2; ++level) {
        TEditorColumn c;
        c.Caption = SlLevelCaption + QStringLiteral(" %1").arg(level);
        c.Editor = level == 1 ? Level1 : Level2;
        c.Align = Qt::AlignRight;
        c.Text = [level](const TRQObject &o) {
            return SlCellText(level == 1 ? SlDomain(o).GetThreshold1() : SlDomain(o).GetThreshold2());
        };
        // Empty text passes as 0, which unsets the threshold. Any other text must be a whole
        // number from 0 up to the limit of this row's own queue.
        c.Rule = [spin = level == 1 ? Level1 : Level2](const TRQObject &o, const QString &v, QString &Err) {
            int value = 0;
            if (SlParse(v, value) && value <= SlDomain(o).MaxThreshold())
                return true;
            // Past the edit's own limits the binding names the limit; within them the level is invalid.
            if (SpinRangeRefusal(v.trimmed(), spin->MinValue(), spin->MaxValue()).isEmpty())
                Err = QStringLiteral("Invalid value for %1").arg(SlLevelCaption);
            return false;
        };
        // No factor of 60 is applied here, unlike for the area defaults: the domain object takes
        // and returns e-mail thresholds in minutes. 180 typed for an e-mail queue is stored as
        // 10800 seconds.
        c.Write = [level](TRQObject &o, const QString &v) {
            int value = 0;
            if (!SlParse(v, value))
                return;
            TBasicDomain &d = SlDomain(o);
            if (level == 1 && value != d.GetThreshold1())
                d.SetThreshold1(value);
            else if (level == 2 && value != d.GetThreshold2())
                d.SetThreshold2(value);
        };
        if (level == 2)
            c.Elastic = 1;
        columns.push_back(c);
    }
    binding->SetColumns(std::move(columns));
    // The editor's limit is the row's largest value.
    binding->EditorFor = [Level1, Level2](const TRQObject &o, int ACol) -> QWidget * {
        // The same spin edit serves e-mail rows and rows in seconds, so its limit has to be set
        // again for each row; otherwise the limit of the row edited before would apply.
        if (ACol == 2 || ACol == 3)
            (ACol == 2 ? Level1 : Level2)->SetMaxValue(SlDomain(o).MaxThreshold());
        // No other widget is offered, as the columns already name their spin edits.
        return nullptr;
    };
    // Threshold 1 not below threshold 2 marks the cell, never blocking a save.
    TValueCheckEvent bindingCheck = Grid->OnValueCheck;
    // The handler found on the grid is kept and runs first, and a state it has set is not
    // overruled. Only filled cells are marked: with defaults 20 and 40, a queue with 50 and an
    // unset level 2 compares 50 with 40, so its level 1 cell is marked and the empty one is not.
    Grid->OnValueCheck = [this, bindingCheck, binding](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = binding->Object(ARow);
        if (State != vsNormal || !obj || (ACol != 2 && ACol != 3) || Sender->Cells(ACol, ARow).isEmpty())
            return;
        const TBasicDomain &d = SlDomain(*obj);
        if (d.Service() && !ThresholdsInOrder(EffectiveThresholds(d)))
            State = vsInvalid;
    };
    // The unit is added to the drawn text only. The cell itself keeps the bare number, which
    // SlParse needs, since it would refuse "50 s".
    Grid->OnDrawCell = [binding](TRQGridFrame *, int ACol, int ARow, const QRect &, TGridDrawState, QString &Text) {
        const TRQObject *obj = binding->Object(ARow);
        if (!obj || (ACol != 2 && ACol != 3) || Text.isEmpty())
            return;
        Text += SlDomain(*obj).IsEmail() ? QStringLiteral(" min") : QStringLiteral(" s");
    };
    // A filled cell gets a tip only when its pair is out of order, added below any text already
    // there. An empty cell names the default used in its place.
    Grid->OnInfoTip = [this, binding](TRQGridFrame *Sender, int ACol, int ARow, QString &Tip) {
        const TRQObject *obj = binding->Object(ARow);
        if (!obj || (ACol != 2 && ACol != 3) || !SlDomain(*obj).Service())
            return;
        const TBasicDomain &d = SlDomain(*obj);
        if (!Sender->Cells(ACol, ARow).isEmpty()) {
            const TThresholdValues v = EffectiveThresholds(d);
            if (!ThresholdsInOrder(v)) {
                if (!Tip.isEmpty())
                    Tip += QLatin1Char('\n');
                // The number named is the effective one of the other level, so it can be the area
                // default: 50 with level 2 unset reads "Threshold 1 must be < threshold 2 (40)".
                Tip += ACol == 2 ? ThresholdOrderText(1, v.Level2) : ThresholdOrderText(2, v.Level1);
            }
            return;
        }
        if (ThresholdPairOf(d) == tpNone)
            return;
        const TThresholdValues defaults = AreaDefaults(d);
        Tip = QStringLiteral("Using default threshold: %1 %2")
                  .arg(ACol == 2 ? defaults.Level1 : defaults.Level2)
                  .arg(d.IsEmail() ? QStringLiteral("minutes") : QStringLiteral("seconds"));
    };
    Grid->SetEnableFind(true);
    return binding;
}

// Reads the edits, so a default counts as soon as it is typed, before any save. The e-mail pair
// comes back in minutes, the same unit as the thresholds of e-mail queues.
TThresholdValues TServiceLevelFrm::AreaDefaults(const TBasicDomain &Domain) const
{
    const TThresholdPair pair = ThresholdPairOf(Domain);
    if (pair == tpNone)
        return {};
    // An empty edit is no default (0); a number past a limit counts as the value the edit keeps.
    const auto kept = [](const TSpinEdit *Edit) { return Edit->text().trimmed().isEmpty() ? 0 : Edit->Value(); };
    return {kept(FEdits[std::size_t(pair) * 2]), kept(FEdits[std::size_t(pair) * 2 + 1])};
}

TThresholdValues TServiceLevelFrm::EffectiveThresholds(const TBasicDomain &Domain) const
{
    // The leading :: is required: inside the class the member of the same name hides the free
    // function.
    return ::EffectiveThresholds(Domain, AreaDefaults(Domain));
}

// Checks the whole pair whichever of its edits changed, and marks both or neither. Equal values
// count as out of order, so 30 and 30 are marked.
void TServiceLevelFrm::ThresholdChange(int Index)
{
    // SaveThresholds sends only edits with this flag, so values filled in by loading must not set
    // it.
    if (!FLoading)
        FEdits[std::size_t(Index)]->setModified(true);
    // Integer division finds the level 1 edit of the pair: 5 / 2 * 2 gives 4, and 4 stays 4.
    const int first = Index / 2 * 2;
    TSpinEdit *e1 = FEdits[std::size_t(first)];
    TSpinEdit *e2 = FEdits[std::size_t(first) + 1];
    // A pair without both values has nothing to compare; the values are those the edits keep (a number
    // past a limit is refused, the one before it stays).
    const bool ordered = e1->text().trimmed().isEmpty() || e2->text().trimmed().isEmpty() || e1->Value() < e2->Value();
    SetErrorColor(e1, !ordered);
    SetErrorColor(e2, !ordered);
    ShowFieldError(e1, ordered ? QString() : ThresholdOrderText(1, e2->Value()));
    ShowFieldError(e2, ordered ? QString() : ThresholdOrderText(2, e1->Value()));
    // Queues with an unset threshold are judged by these defaults, so their marks may change with
    // every edit.
    rqgArea->Invalidate();
}

void TServiceLevelFrm::UpdatePanelHint()
{
    SetHint(pnlArea, QStringLiteral("These thresholds for area \"%1\" are used for queues and waiting lists with "
                                    "unset (0) threshold values")
                         .arg(TRQObject::SafeGuiName(AreaFilter->OrgArea())));
}

// Switches and loads without saving, so pending changes must be dealt with before the call, as
// TabChanging does. The tab already shown is not loaded again.
void TServiceLevelFrm::ShowTab(int Tab)
{
    if (Tab == FCurrentTab)
        return;
    FCurrentTab = Tab;
    // setCurrentIndex emits currentChanged at once; the flag makes TabChanging ignore that signal,
    // which this method caused itself.
    FSwitching = true;
    pgcTabs->setCurrentIndex(Tab);
    FSwitching = false;
    if (Tab == tabArea)
        LoadAreaTab();
    else
        LoadTemplateTab();
}

// Qt reports the change after it has switched, so FCurrentTab still names the tab being left and
// SaveThresholds saves that one. If the save is refused, ShowTab is not called, and a return to
// the old tab ends at the first test.
void TServiceLevelFrm::TabChanging(int Index)
{
    if (FSwitching || Index == FCurrentTab)
        return;
    rqgArea->HideEditor();
    rqgDyn->HideEditor();
    if (AskLeavingTab(pgcTabs, FCurrentTab, [this] { return SaveThresholds(); }))
        ShowTab(Index);
}

// Replaces everything shown for the area, including unsaved edits, so a save must come first. The
// parameter objects are reused from area to area, while the queue list is built anew.
void TServiceLevelFrm::LoadAreaTab()
{
    FLoading = true;
    for (TSpinEdit *e : FEdits)
        e->clear();
    rqgArea->HideEditor();
    rqgArea->Clear();
    // The grid and its binding must drop the old queues before the next lines free them.
    AreaBinding->SetList(nullptr);
    if (FQueues)
        FQueues->FreeObjects();
    FQueues.reset();
    TOrgArea *area = AreaFilter->OrgArea();
    // Remembers which area the edits belong to. While it is null, SaveThresholds sends no
    // defaults.
    FLoadedArea = area;
    if (area) {
        area->ClearSubAreaObjects(false);
        for (TSystemParam *p : FParamOf) {
            if (p->OrgArea() != area) {
                // The value of the area shown before goes: an area the server holds none for shows none.
                p->SetValue(QString());
                p->SetOrgArea(area);
                p->SetNew(); // to be read for this area
            }
        }
        FParams->LoadFromDB(nullptr);
        for (int i = 0; i < 8; ++i) {
            TSystemParam *p = FParamOf[std::size_t(i)];
            // A parameter the server does not have stays empty; its save would be refused.
            if (p->IsNew())
                p->SetSaved();
            // Text that is not a number leaves the edit empty. E-mail seconds are divided without
            // remainder: 3600 shows 60, and 90 shows 1, but an edit left alone is not written
            // back, so the stored 90 remains.
            const QString value = p->Value().trimmed();
            bool ok = false;
            const int n = value.toInt(&ok);
            FEdits[std::size_t(i)]->setText(!ok ? QString() : QString::number(IsEmailParam(i) ? n / 60 : n));
        }
        if (FQueueRights)
            FQueues.reset(TDomainList::CreateForOrgArea(area));
    }
    for (TSpinEdit *e : FEdits)
        e->setModified(false);
    FLoading = false;
    // Once all values are in place, one call for each pair brings its marks up to date.
    for (int i = 0; i < 8; i += 2)
        ThresholdChange(i);
    // The calls above ran with FLoading off and flagged the first edit of each pair as modified.
    // Without this second reset, untouched defaults would be sent at the next save.
    for (TSpinEdit *e : FEdits)
        e->setModified(false);
    // The defaults apply to the whole area, so a user limited to some of its sub areas sees them
    // but cannot change them.
    pnlArea->setEnabled(area && FAreaRights && area->AllSubAreas());
    FillAreaGrid();
}

void TServiceLevelFrm::FillAreaGrid()
{
    rqgArea->BeginUpdate();
    rqgArea->Clear();
    // Fills from the list already in memory, so a new sub-area filter needs no reload and loses no
    // pending change.
    AreaBinding->SetList(FQueueRights ? FQueues.get() : nullptr);
    if (FQueueRights && FQueues)
        AreaBinding->Fill(true);
    rqgArea->EndUpdate(true);
    rqgArea->FitColumns(true, true);
}

void TServiceLevelFrm::LoadTemplateTab()
{
    rqgDyn->HideEditor();
    rqgDyn->BeginUpdate();
    rqgDyn->Clear();
    // The assignment below destroys the previous list, so the binding must no longer point to it.
    DynBinding->SetList(nullptr);
    FTemplates = std::make_unique<TDynamicDomainList>();
    DynBinding->SetList(FTemplates.get());
    DynBinding->Fill(true);
    rqgDyn->EndUpdate(true);
    rqgDyn->FitColumns(true, true);
}

// Saves only the tab in front, since the other was saved when it was left. Returns false after
// showing the error, and the callers then keep the area, the tab or the window as it is.
bool TServiceLevelFrm::SaveThresholds()
{
    try {
        if (FCurrentTab == tabArea) {
            for (int i = 0; i < 8; ++i) {
                TSpinEdit *e = FEdits[std::size_t(i)];
                if (!e->isModified() || !FLoadedArea)
                    continue;
                // Minutes go back to seconds, so 90 is sent as "5400". An empty edit stays empty
                // text and does not become 0.
                QString text = e->text().trimmed();
                if (IsEmailParam(i) && !text.isEmpty())
                    text = QString::number(qint64(text.toInt()) * 60);
                FParamOf[std::size_t(i)]->SetValue(text);
            }
            if (!FParams->IsSaved())
                FParams->SaveAllChecked(true);
            // Reached only once the parameters are accepted, so after a refusal the edits still
            // count as changed and are sent again. If the queues below fail instead, the defaults
            // are already stored and only the queues remain to be saved.
            for (TSpinEdit *e : FEdits)
                e->setModified(false);
            if (FQueues && !FQueues->IsSaved())
                FQueues->SaveAllChecked(true);
            AreaBinding->Refresh();
        } else if (FCurrentTab == tabTemplates) {
            if (FTemplates && !FTemplates->IsSaved())
                FTemplates->SaveAllChecked(true);
            DynBinding->Refresh();
        }
    } catch (const std::exception &e) {
        // Part of a list may have been saved before the error, so both grids are brought in line
        // with their objects before the message appears.
        AreaBinding->Refresh();
        DynBinding->Refresh();
        RunMessageBox(QMessageBox::NoIcon,
                      QStringLiteral("The change could not be saved because: %1").arg(GetExceptionMessage(e)),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return true;
}

QStringList TServiceLevelFrm::ExportHeader() const
{
    // Before a tab has been shown FCurrentTab can be negative, and the first tab's title is used.
    // On the area tab the result is, for example, "Organisation area", "Organisation area: North",
    // "Subarea: [All]"; the template tab gives its title alone.
    QStringList lines{pgcTabs->tabText(FCurrentTab < 0 ? 0 : FCurrentTab)};
    if (FCurrentTab == tabArea) {
        lines << QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"), TRQObject::SafeGuiName(AreaFilter->OrgArea()));
        lines << QStringLiteral("%1: %2").arg(QStringLiteral("Subarea"), TRQObject::SafeGuiName(AreaFilter->SubArea()));
    }
    return lines;
}
