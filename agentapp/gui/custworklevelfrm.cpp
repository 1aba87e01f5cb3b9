/*
 * Edits the custom work levels of one area: a grid of levels on the left, and on the right the
 * kind, the services and the queues of the selected level. ShowLevel fills the right side from the
 * current level and ShowQueues fills the queue list from the current service, while edits there
 * are written straight to the level. FUpdating is raised while code sets the controls, so that
 * their handlers do not take this for user input. Save sends everything in one batch and must
 * agree before the area changes or OK closes the form. TCWLDomainsForm lists the resulting queues
 * of one level, for viewing only.
 */
#include "custworklevelfrm.h"
#include "agentapp/gui/gridsteps.h"

#include "agentapp/custworklevel.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace {

// One text serves both name columns, which is why it mentions both names.
const QString CwDuplicate = QStringLiteral("The name or short name is already in use in the database.");

// Indexed by TCWLServMode, with an empty text for smNone. The mode column uses it both ways: at()
// to show a mode and indexOf() to read one back.
const QStringList &ModeTexts()
{
    static const QStringList texts{QString(), QStringLiteral("All"), QStringLiteral("Selected"),
                                   QStringLiteral("Personal")};
    return texts;
}

// Gives null for a row without an object as well as for an object of another type, so callers need
// one test only.
TCustWorkLevel *AsLevel(TRQObject *Obj)
{
    return dynamic_cast<TCustWorkLevel *>(Obj);
}

// Services are compared by media, direction and distribution rather than by address, because a
// queue, a level and the service grid may each refer to an object of their own for the same
// service. A null on either side never matches.
bool SameService(const TService *A, const TService *B)
{
    return A && B && A->Media() == B->Media() && A->Direction() == B->Direction() &&
           A->Distribution() == B->Distribution();
}

// The area's queues of one service, in the area's order.
void QueuesOf(TDomainList &Queues, const TService *Service, TRQObjectList &Out)
{
    Out.SetSorted(false);
    for (TRQObject *o : Queues)
        if (SameService(static_cast<TDomain *>(o)->Service(), Service))
            Out.Add(o);
}

// Layout kept for the main form: the two level columns and the width of the left panel.
class TCwlFormData : public TFormData
{
public:
    QList<int> LevelWidths;
    // 0 means that no width was stored, and SetFormData then leaves the splitter as it is.
    int PanelWidth = 0;
};

class TCwlDomainsFormData : public TFormData
{
public:
    QList<int> Widths;
};

// The queues grid: the first column shows the queue's service icon, centred, instead of its name.
class TCwlQueueGrid : public TRQGridFrame
{
public:
    using TRQGridFrame::TRQGridFrame;
    // Null for heading rows, rows out of range, objects that are not queues and queues without a
    // service. Drawing and text both ask this function, so a cell shows either the icon or the
    // name.
    const QIcon *IconOf(int ARow) const
    {
        auto *d = ARow >= FixedRows() && ARow < RowCount() ? dynamic_cast<TBasicDomain *>(RQObjects(ARow)) : nullptr;
        const TService *s = d ? d->Service() : nullptr;
        return s ? IconList()->GetServiceIcon(s->Media(), s->Direction(), s->Distribution()) : nullptr;
    }
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The base class draws first, so that its background does not cover the icon.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        const QIcon *icon = ACol == 0 ? IconOf(ARow) : nullptr;
        if (!icon)
            return;
        QRect r(QPoint(0, 0), IconList()->ilIcons.ImageSize());
        r.moveCenter(Option.rect.center());
        icon->paint(Painter, r, Qt::AlignCenter);
    }
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override
    {
        TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
        // The name is removed only when there is an icon to replace it; otherwise the cell would
        // be empty.
        if (ACol == 0 && IconOf(ARow))
            Text.clear();
    }
};

} // namespace

TCustomWorkLevelFrm::TCustomWorkLevelFrm(QWidget *Owner)
    : TStandardForm(Owner), FServiceRows(std::make_unique<TRQObjectList>())
{
    setObjectName(QStringLiteral("CustomWorkLevelFrm"));
    setWindowTitle(QStringLiteral("Custom work levels"));
    // Keeps the services in the order in which FLevels delivers them.
    FServiceRows->SetSorted(false);

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    auto *split = new QSplitter(Qt::Horizontal, pnlMain);
    split->setObjectName(QStringLiteral("sptCWLs"));
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    auto *left = new QWidget(split);
    SetUpLevels(left);
    auto *right = new QWidget(split);
    SetUpServices(right);
    split->setStretchFactor(1, 1);
    split->setSizes({320, 540});
    AssignAccelerators(this);

    // The answer of Save decides whether the area may change. LoadArea then refills the same
    // FLevels, so the edits of the old area have to be dealt with before that.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = Save(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        if (!Save())
            SetModalResult(0);
    });
    resize(860, 700);
    // Comes last, since loading fills controls and relies on the callbacks set above.
    LoadArea();
}

TCustomWorkLevelFrm::~TCustomWorkLevelFrm()
{
    // The grids, the bindings and the queue list refer to objects held through FLevels and
    // FServiceRows. These members are destroyed after this body, so everything must let go of them
    // here.
    cggCWLs->HideEditor();
    cggCWLs->Clear();
    FBinding->SetList(nullptr);
    cggServices->HideEditor();
    cggServices->Clear();
    FServiceBinding->SetList(nullptr);
    slfDomains->Load(nullptr, nullptr);
}

void TCustomWorkLevelFrm::SetUpLevels(QWidget *Parent)
{
    auto *layout = new QVBoxLayout(Parent);
    layout->setContentsMargins(0, 0, 0, 0);
    cggCWLs = new TRQGridFrame(Parent);
    cggCWLs->setObjectName(QStringLiteral("cggCWLs"));
    layout->addWidget(cggCWLs, 1);
    edtDBName = new QLineEdit(cggCWLs);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(16);
    edtDBName->hide();
    edtGuiName = new QLineEdit(cggCWLs);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->hide();

    FBinding = new TListEditor(cggCWLs);
    // The binding does not save anything itself; Save sends all levels through FLevels.
    FBinding->UseBatch = false;
    // A new level starts with both names empty and belongs to the area selected at that moment.
    // The Write functions below fill in whichever name the user did not type.
    FBinding->CreateObject = [this] {
        return new TCustWorkLevel(QString(), QString(), AreaFilter->OrgArea(), false, true);
    };
    FBinding->CanDelete = [](const TRQObject &o) { return !static_cast<const TCustWorkLevel &>(o).IsBuiltin(); };
    FBinding->FreeObject = [](TRQObject *o) { delete o; };
    const auto open = [this](int Col, TRQObject *Obj) {
        // The other name's editor opens once this one is closed.
        QMetaObject::invokeMethod(
            this,
            [this, Col, Obj] {
                // The row is looked up when the queued call runs, since it may have moved by then,
                // and nothing opens if the level is no longer in the grid.
                const int row = cggCWLs->RowOf(Obj);
                if (row >= TRQGridFrame::FixedRows())
                    cggCWLs->Edit(Col, row);
            },
            Qt::QueuedConnection);
    };
    TEditorColumn shortName = DBNameColumn(QStringLiteral("Short name"));
    shortName.Editor = edtDBName;
    // The short name can be typed only until the level is first saved; the other name stays
    // editable after that.
    shortName.CanEdit = [](const TRQObject &o) {
        const auto &l = static_cast<const TCustWorkLevel &>(o);
        return l.IsNew() && !l.IsBuiltin();
    };
    // The format is checked before the search for duplicates, and an empty Err means that the
    // value is accepted.
    shortName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!o.CheckDBName(v, Err))
            return false;
        Err = DuplicateMessage(o, v, true);
        return Err.isEmpty();
    };
    // Typing "late" as the short name of a new level also proposes the name "Custom work level"
    // and opens its editor, so that no level is left with only one name. The name column does the
    // same in the other direction, with "cwl_" as its proposal.
    shortName.Write = [this, open](TRQObject &o, const QString &v) {
        o.SetDBName(v);
        if (o.GuiName().isEmpty()) {
            o.SetGuiName(NewName());
            open(colGuiName, &o);
        }
    };
    TEditorColumn name = GuiNameColumn(QStringLiteral("Custom work level"));
    name.Editor = edtGuiName;
    name.Elastic = 1;
    name.CanEdit = [](const TRQObject &o) {
        const auto &l = static_cast<const TCustWorkLevel &>(o);
        return !l.IsDeleted() && !l.IsBuiltin();
    };
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!o.CheckGuiName(v, Err))
            return false;
        Err = DuplicateMessage(o, v, false);
        return Err.isEmpty();
    };
    name.Write = [this, open](TRQObject &o, const QString &v) {
        o.SetGuiName(v);
        if (o.DBName().isEmpty()) {
            o.SetDBName(NewShortName());
            open(colDBName, &o);
        }
    };
    FBinding->SetColumns({shortName, name});
    // Both an edit and a move to another row end in ShowLevel, which brings the right side into
    // line with the current level.
    FBinding->OnChanged = [this] { ShowLevel(); };
    cggCWLs->OnSelChanged = [this](TRQGridFrame *) { ShowLevel(); };
}

void TCustomWorkLevelFrm::SetUpServices(QWidget *Parent)
{
    auto *layout = new QVBoxLayout(Parent);
    layout->setContentsMargins(0, 0, 0, 0);
    gbType = new QGroupBox(QStringLiteral("Type of work level"), Parent);
    auto *type = new QVBoxLayout(gbType);
    rbPrivate = new QRadioButton(QStringLiteral("Logged out from all services"), gbType);
    rbEnquiry = new QRadioButton(QStringLiteral("Only serving incoming inquiry"), gbType);
    rbDialler = new QRadioButton(QStringLiteral("Dialer"), gbType);
    rbQueue = new QRadioButton(QStringLiteral("Services as according to following"), gbType);
    rbPrivate->setObjectName(QStringLiteral("rbPrivate"));
    rbEnquiry->setObjectName(QStringLiteral("rbEnquiry"));
    rbDialler->setObjectName(QStringLiteral("rbDialler"));
    rbQueue->setObjectName(QStringLiteral("rbQueue"));
    // The number follows the order of the list, and ChooseKind, ShowLevel and the kinds from
    // GetKind count the buttons the same way, so the order must stay the same in all of them.
    int kind = 0;
    for (QRadioButton *rb : {rbPrivate, rbEnquiry, rbDialler, rbQueue}) {
        type->addWidget(rb);
        // clicked is not emitted by setChecked, so ShowLevel can set the buttons without changing
        // the level.
        connect(rb, &QRadioButton::clicked, this, [this, kind] { ChooseKind(kind); });
        ++kind;
    }
    btnDomains = new QPushButton(QStringLiteral("Show queues..."), gbType);
    btnDomains->setObjectName(QStringLiteral("btnDomains"));
    btnDomains->setToolTip(QStringLiteral("View the effective queues/waiting lists of the selected work level."));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnDomains);
    type->addLayout(buttonRow);
    layout->addWidget(gbType);
    connect(btnDomains, &QPushButton::clicked, this, [this] {
        TCustWorkLevel *level = Current();
        if (!level || !FLevels)
            return;
        // The form only borrows the level and the queues. Both outlive it, because exec returns
        // before anything here can change them.
        TCWLDomainsForm form(this, *level, FLevels->GetDomains());
        form.exec();
    });

    auto *split = new QSplitter(Qt::Vertical, Parent);
    split->setObjectName(QStringLiteral("sptDomains"));
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    cggServices = new TRQGridFrame(split);
    cggServices->setObjectName(QStringLiteral("cggServices"));
    cbMode = new QComboBox(cggServices);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    // smNone is left out, so list index 0 is smFull. This is why the handler below adds 1 to turn
    // an index into a mode.
    cbMode->addItems({ModeTexts().at(smFull), ModeTexts().at(smQueues), ModeTexts().at(smPersonal)});
    cbMode->hide();
    // While the list is open each choice is shown in the queue selection, and kept only when the cell is left.
    connect(cbMode, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Changes made by code, changes while the list is hidden and an index of -1 (nothing
        // chosen) are ignored.
        if (!FUpdating && cbMode->isVisible() && Index >= 0)
            ShowQueuesFor(Index + 1);
    });

    FServiceBinding = new TListEditor(cggServices);
    FServiceBinding->UseBatch = false;
    // The rows are the fixed set of system services, so none can be removed.
    FServiceBinding->CanDelete = [](const TRQObject &) { return false; };
    // The same service rows serve every level. The tick is therefore read from and written to the
    // current level, not the service object, and it shows as off when no level is selected.
    TEditorColumn on = CheckBoxColumn(
        QString(),
        [this](const TRQObject &o) { return Current() && Current()->GetIsOn(static_cast<const TService &>(o)); },
        [this](TRQObject &o, bool On) {
            if (Current())
                Current()->SetIsOn(static_cast<const TService &>(o), On);
        });
    // Services can be ticked one by one only under the fourth kind. Dialer services are left out,
    // as ChooseKind switches them off for that kind.
    on.CanEdit = [this](const TRQObject &o) {
        return Editable() && rbQueue->isChecked() && !static_cast<const TService &>(o).IsDialer();
    };
    TEditorColumn service = ReadOnlyColumn(QStringLiteral("Service"), [](const TRQObject &o) { return o.GuiName(); });
    service.Elastic = 1;
    TEditorColumn mode;
    mode.Caption = QStringLiteral("Queues");
    mode.Editor = cbMode;
    mode.Text = [this](const TRQObject &o) {
        return Current() ? ModeTexts().at(Current()->GetMode(static_cast<const TService &>(o))) : QString();
    };
    mode.Write = [this](TRQObject &o, const QString &v) {
        // An unknown text gives -1 and the empty one gives smNone, and neither is written to the
        // level.
        const int m = ModeTexts().indexOf(v);
        if (Current() && m > smNone)
            Current()->SetMode(static_cast<const TService &>(o), TCWLServMode(m));
    };
    mode.CanEdit = [this](const TRQObject &o) {
        const auto &s = static_cast<const TService &>(o);
        // Editable comes first because it is true only when there is a current level, which the
        // later call to Current() depends on.
        return Editable() && rbQueue->isChecked() && Current()->GetIsOn(s) && !s.IsInquiry() && !s.IsDialer();
    };
    FServiceBinding->SetColumns({on, service, mode});
    // A changed service can alter the kind of the level, so its row on the left and the whole
    // right side are both redrawn.
    FServiceBinding->OnChanged = [this] {
        FBinding->RefreshObject(Current());
        ShowLevel();
    };
    cggServices->OnSelChanged = [this](TRQGridFrame *) { ShowQueues(); };
    cggServices->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        auto *s = dynamic_cast<TService *>(Sender->RQObjects(ARow));
        // Only the mode column explains itself, and only for a service row with a level selected.
        if (!s || ACol != scMode || !Current())
            return;
        switch (Current()->GetMode(*s)) {
        case smFull:
            Hint.HintStr = QStringLiteral("All queues and waiting lists of this service type are included in the custom "
                                          "work level.");
            break;
        case smQueues:
            Hint.HintStr = QStringLiteral("Only selected and personal queues / waiting lists of this service type is "
                                          "included in the custom work level.");
            break;
        case smPersonal:
            Hint.HintStr = QStringLiteral("Only personal queues / waiting lists of this service type is included in "
                                          "the custom work level.");
            break;
        default:
            break;
        }
    };

    auto *bottom = new QWidget(split);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    slfDomains = new TSelListFrame(bottom);
    slfDomains->setObjectName(QStringLiteral("slfDomains"));
    slfDomains->SetAutoHide(false);
    slfDomains->SetAutoHideButton(false);
    slfDomains->SetShowValues(false);
    slfDomains->SetOrdered(false);
    slfDomains->SetNoTracking(true);
    bottomLayout->addWidget(slfDomains, 1);
    memBaseWL = new QPlainTextEdit(bottom);
    memBaseWL->setObjectName(QStringLiteral("memBaseWL"));
    memBaseWL->setReadOnly(true);
    memBaseWL->setMaximumHeight(48);
    bottomLayout->addWidget(memBaseWL);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({240, 200});
    // The selection is stored only in mode smQueues. In the other modes the list shows a derived
    // set, which would otherwise be saved as if the user had picked it.
    slfDomains->OnChange = [this](QObject *) {
        TService *s = CurrentService();
        if (FUpdating || !s || !Current() || Current()->GetMode(*s) != smQueues)
            return;
        Current()->SetDomains(*s, slfDomains->SelectedObjects());
        FBinding->RefreshObject(Current());
    };
}

// Null on the blank row, so each caller has to test it.
TCustWorkLevel *TCustomWorkLevelFrm::Current() const
{
    return AsLevel(cggCWLs->RQObjects(cggCWLs->Row()));
}

TService *TCustomWorkLevelFrm::CurrentService() const
{
    return dynamic_cast<TService *>(cggServices->RQObjects(cggServices->Row()));
}

// False when no level is selected, and for deleted and built-in levels.
bool TCustomWorkLevelFrm::Editable() const
{
    TCustWorkLevel *l = Current();
    return l && !l->IsDeleted() && !l->IsBuiltin();
}

// Tries the plain text first and then adds numbers from 1. If "Custom work level" and "Custom work
// level1" are taken, the result is "Custom work level2". FLevels must be loaded.
QString TCustomWorkLevelFrm::NewName() const
{
    const QString base = QStringLiteral("Custom work level");
    const auto used = [this](const QString &Name) {
        for (TRQObject *o : *FLevels)
            if (o->GuiName() == Name)
                return true;
        return false;
    };
    QString name = base;
    for (int n = 1; used(name); ++n)
        name = base + QString::number(n);
    return name;
}

// Works like NewName: with "cwl_" in use, the next proposal is "cwl_1".
QString TCustomWorkLevelFrm::NewShortName() const
{
    const QString base = QStringLiteral("cwl_");
    QString name = base;
    for (int n = 1; FLevels->FindLevel(name); ++n)
        name = base + QString::number(n);
    return name;
}

// Skips the edited object, so that keeping its own name is no conflict. Levels marked as deleted
// are still in the list and still count. An empty result means that the value is free.
QString TCustomWorkLevelFrm::DuplicateMessage(const TRQObject &Obj, const QString &Value, bool ShortName) const
{
    for (TRQObject *o : *FLevels)
        if (o != &Obj && (ShortName ? o->DBName() : o->GuiName()) == Value)
            return CwDuplicate;
    return QString();
}

void TCustomWorkLevelFrm::LoadArea()
{
    // The grids and the queue list are emptied before the levels are reloaded, so that no row
    // still points to a level of the previous area.
    cggCWLs->HideEditor();
    cggCWLs->Clear();
    FBinding->SetList(nullptr);
    cggServices->HideEditor();
    slfDomains->Load(nullptr, nullptr);
    TOrgArea *area = AreaFilter->OrgArea();
    // The list and the service rows are built only once. On a later change of area just the levels
    // are loaded again, and the service grid keeps its rows.
    if (!FLevels) {
        cggServices->Clear();
        FServiceBinding->SetList(nullptr);
        FLevels.reset(TCustWorkLevelList::Create(area));
        FServiceRows->Clear();
        for (TRQObject *s : FLevels->SystemServices())
            FServiceRows->Add(s);
        FServiceBinding->SetList(FServiceRows.get());
        FServiceBinding->Fill(true);
    } else {
        FLevels->LoadForOrgArea(area);
    }
    FBinding->SetList(FLevels.get());
    FBinding->Fill(true);
    FitFilledColumns(cggCWLs, FormData() != nullptr);
    ShowLevel();
}

void TCustomWorkLevelFrm::ShowLevel()
{
    // A counter rather than a flag: ShowQueuesFor raises it too, and when that runs inside another
    // update, leaving it must not end the outer one.
    ++FUpdating;
    TCustWorkLevel *l = Current();
    // A mode list left open belongs to the level it was opened for: another level (or none, on the blank
    // row) closes it unsaved.
    if (l != FShownLevel)
        cggServices->HideEditor();
    FShownLevel = l;
    // With no level the kind is -1, which matches no button in the loop below and so leaves all
    // four unchecked.
    const int kind = l ? l->GetKind() : -1;
    const QList<QRadioButton *> buttons{rbPrivate, rbEnquiry, rbDialler, rbQueue};
    // An exclusive button cannot be unchecked by code while it is the checked one, so exclusivity
    // is off while the states are set and back on afterwards.
    for (QRadioButton *rb : buttons)
        rb->setAutoExclusive(false);
    // Kinds 3 and 4 share the last button: for kind 4, std::min gives 3 and rbQueue is checked.
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setChecked(i == std::min(kind, 3));
    for (QRadioButton *rb : buttons) {
        rb->setAutoExclusive(true);
        rb->setEnabled(Editable());
    }
    // The queue list is offered only for the kinds that rbQueue stands for.
    btnDomains->setEnabled(kind >= 3);
    FServiceBinding->Refresh();
    // Kind 4 has no fixed base level, so its text names only the custom level; the other kinds
    // show both.
    if (!l)
        memBaseWL->clear();
    else if (kind == 4)
        memBaseWL->setPlainText(QStringLiteral("Logged as custom work level \"%1\" in statistics and real-time "
                                               "information. (Work level depends on user settings.)")
                                    .arg(l->GuiName()));
    else
        memBaseWL->setPlainText(QStringLiteral("Logged as work level \"%1\" and custom work level \"%2\" in statistics "
                                               "and real-time information.")
                                    .arg(CustWorkLevelKindText(kind), l->GuiName()));
    --FUpdating;
    ShowQueues();
}

// Shows the mode stored in the level. The open mode list calls ShowQueuesFor directly instead,
// with a choice that has not been stored yet.
void TCustomWorkLevelFrm::ShowQueues()
{
    TService *s = CurrentService();
    ShowQueuesFor(s && Current() ? Current()->GetMode(*s) : smNone);
}

void TCustomWorkLevelFrm::ShowQueuesFor(int Mode)
{
    ++FUpdating;
    TService *s = CurrentService();
    TCustWorkLevel *l = Current();
    // After this, any mode other than smNone implies that both pointers are set, which the
    // smQueues case relies on.
    if (!s || !l)
        Mode = smNone;
    TRQObjectList all;
    if (FLevels && Mode != smNone)
        QueuesOf(FLevels->GetDomains(), s, all);
    // The second argument of Load holds the selected queues. All queues are selected for smFull,
    // the level's own choice for smQueues, and none for smPersonal, where the area's queues still
    // appear as available.
    switch (Mode) {
    case smFull:
        slfDomains->Load(nullptr, &all);
        break;
    case smQueues:
        slfDomains->Load(&all, l->GetDomains(*s));
        break;
    case smPersonal:
        slfDomains->Load(&all, nullptr);
        break;
    default:
        slfDomains->Load(nullptr, nullptr);
        break;
    }
    // The user can change the selection only in mode smQueues, the one mode for which OnChange
    // stores it.
    slfDomains->SetReadOnly(Mode != smQueues || !Editable());
    slfDomains->setEnabled(!all.IsEmpty());
    --FUpdating;
}

// Turns a clicked button into on and off settings for every system service. Kind 0 switches all
// off, 1 leaves only the inquiry services on and 2 only the dialer services. Kind 3 keeps the
// present settings and switches just the dialer services off, so the user carries on from what was
// there.
void TCustomWorkLevelFrm::ChooseKind(int Kind)
{
    TCustWorkLevel *l = Current();
    if (!Editable() || !FLevels)
        return;
    for (TRQObject *o : FLevels->SystemServices()) {
        auto *s = static_cast<TService *>(o);
        switch (Kind) {
        case 0:
            l->SetIsOn(*s, false);
            break;
        case 1:
            l->SetIsOn(*s, s->IsInquiry());
            break;
        case 2:
            l->SetIsOn(*s, s->IsDialer());
            break;
        default:
            if (s->IsDialer())
                l->SetIsOn(*s, false);
            break;
        }
    }
    FBinding->RefreshObject(l);
    ShowLevel();
    // The chosen button stays checked even when the services give another kind ("Queue" with none yet).
    ++FUpdating;
    const QList<QRadioButton *> buttons{rbPrivate, rbEnquiry, rbDialler, rbQueue};
    // Kind is used as an index, so it must be between 0 and 3, as the button handlers pass it.
    buttons.at(Kind)->setChecked(true);
    --FUpdating;
    // Whether the ticks and modes can be edited depends on rbQueue being checked, so the grid is
    // refreshed once more after the button is set.
    FServiceBinding->Refresh();
}

// True means that the caller may go on, either closing the form or changing the area.
bool TCustomWorkLevelFrm::Save()
{
    if (!FLevels)
        return true;
    // Text still open in either grid has to reach the level before the batch is built.
    cggCWLs->CommitEditor();
    cggServices->CommitEditor();
    try {
        FLevels->SaveAllInBatch(true);
    } catch (const ERQException &e) {
        const auto answer = RunMessageBox(QMessageBox::Critical,
                                          QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        // OK returns true, so the closing or change of area goes ahead despite the failure; Cancel
        // returns false and the user stays with the edits.
        return answer == QMessageBox::Ok;
    }
    // The levels deleted on the server leave the grid and the list.
    for (int i = FLevels->Count() - 1; i >= 0; --i) {
        TCustWorkLevel *l = FLevels->GetItem(i);
        if (!l->IsRemoved())
            continue;
        // The level leaves the grid, then the list, and is deleted last, since both still point to
        // it. The loop runs backwards because DeleteIndex shifts the later entries.
        cggCWLs->DelObject(l);
        FLevels->DeleteIndex(i);
        delete l;
    }
    FBinding->Refresh();
    ShowLevel();
    // An empty list has been saved by now. The question only lets the user stay and add a level
    // before leaving.
    if (FLevels->Count() == 0)
        return RunMessageBox(QMessageBox::Warning,
                             QStringLiteral("Note: If there is no custom work level at all, agents may not be able to "
                                            "log in"),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    return true;
}

// Reached for OK and Cancel alike. After OK, Save has already committed the editors; after Cancel,
// the open text is dropped here.
void TCustomWorkLevelFrm::done(int Result)
{
    cggCWLs->HideEditor();
    cggServices->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TCustomWorkLevelFrm::GetFormData()
{
    // Created here so that the object has this form's type before the base class is asked for it.
    if (!FormData())
        NewFormData(new TCwlFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TCwlFormData *>(d)) {
        my->LevelWidths = {cggCWLs->ColWidth(colDBName), cggCWLs->ColWidth(colGuiName)};
        // The parent of the level grid is the left side of the splitter, so its width is the panel
        // width.
        my->PanelWidth = cggCWLs->parentWidget()->width();
    }
    return d;
}

void TCustomWorkLevelFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TCwlFormData *>(Data);
    if (!my)
        return;
    for (int c = 0; c < my->LevelWidths.size() && c < cggCWLs->ColCount(); ++c)
        cggCWLs->SetColWidth(c, my->LevelWidths.at(c));
    FitFilledColumns(cggCWLs, true);
    // The splitter is found by the object name given in the constructor. With a stored width of
    // 320 in a splitter 860 wide, the sizes become 320 and 540. std::max keeps the right side at 1
    // or more when the stored width exceeds the splitter.
    if (auto *split = findChild<QSplitter *>(QStringLiteral("sptCWLs")); split && my->PanelWidth > 0)
        split->setSizes({my->PanelWidth, std::max(1, split->width() - my->PanelWidth)});
}

// --- TCWLDomainsForm ---

TCWLDomainsForm::TCWLDomainsForm(QWidget *Owner, TCustWorkLevel &Level, TDomainList &Queues) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CWLDomainsForm"));
    setWindowTitle(QStringLiteral("Effective queues for \"%1\"").arg(Level.GuiName()));
    // The form only displays, so there is nothing to cancel.
    btnCancel->hide();
    auto *layout = new QVBoxLayout(pnlMain);
    cggDns = new TCwlQueueGrid(pnlMain);
    cggDns->setObjectName(QStringLiteral("cggDns"));
    layout->addWidget(cggDns);
    FRows = std::make_unique<TRQObjectList>();
    // Unsorted, so that the queues stay grouped by service, in the order of the level's services.
    FRows->SetSorted(false);
    for (int i = 0; i < Level.Services().Count(); ++i) {
        TCustWLService *s = Level.Services().GetItem(i);
        // smFull adds every queue of the service and smQueues only the chosen ones, while other
        // modes add nothing. A level with three queues under a full service, two chosen under
        // another and a third service on personal shows five rows.
        const TCWLServMode mode = Level.GetMode(*s);
        TRQObjectList rows;
        if (mode == smFull)
            QueuesOf(Queues, s, rows);
        else if (mode == smQueues && s->HasDomains())
            rows.Assign(s->Domains());
        for (TRQObject *q : rows)
            FRows->Add(q);
    }
    auto *binding = new TListEditor(cggDns);
    binding->CanDelete = [](const TRQObject &) { return false; };
    // The name is still supplied although the grid normally draws an icon, as it is what appears
    // when no icon is found.
    TEditorColumn service = ReadOnlyColumn(QStringLiteral("Service"), [](const TRQObject &o) {
        const TService *s = static_cast<const TDomain &>(o).Service();
        return s ? s->GuiName() : QString();
    });
    service.Align = Qt::AlignCenter;
    TEditorColumn queue = ReadOnlyColumn(QStringLiteral("Queue or waiting list"), [](const TRQObject &o) { return o.GuiName(); });
    queue.Elastic = 1;
    binding->SetColumns({service, queue});
    binding->SetList(FRows.get());
    binding->Fill(true);
    FBinding = binding;
    cggDns->FitColumns(true, true);
    resize(420, 360);
}

TCWLDomainsForm::~TCWLDomainsForm()
{
    // The grid and the binding let go of the rows before FRows is destroyed with the other
    // members.
    cggDns->Clear();
    FBinding->SetList(nullptr);
}

TFormData *TCWLDomainsForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TCwlDomainsFormData);
    TFormData *d = TStandardForm::GetFormData();
    // The two widths are stored in column order, service first and queue second.
    if (auto *my = dynamic_cast<TCwlDomainsFormData *>(d))
        my->Widths = {cggDns->ColWidth(0), cggDns->ColWidth(1)};
    return d;
}

void TCWLDomainsForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Data of another type is ignored, and the shorter of the two counts limits the loop.
    if (auto *my = dynamic_cast<TCwlDomainsFormData *>(Data))
        for (int c = 0; c < my->Widths.size() && c < cggDns->ColCount(); ++c)
            cggDns->SetColWidth(c, my->Widths.at(c));
}
