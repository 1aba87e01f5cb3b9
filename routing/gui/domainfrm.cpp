/*
 * Shows the queues and waiting lists of one organisation area in a grid, with in-place editors,
 * and saves the edits as one operation. Choosing an organisation area runs LoadLists and then
 * FillGrid; choosing a sub area refills the grid from the list already loaded. The list, the
 * binding and the grid all point to the same TDomain objects, so an object has to leave all of
 * them before it is freed. Edits arrive through Changed, which refreshes rows, curves and buttons,
 * and SaveChanges writes them. DrawLinks paints the collaboration curves into an image that the
 * grid blends over one column.
 */
#include "domainfrm.h"
#include "domainfrmparts.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "domainaddfrm.h"
#include "domainicongrid.h"
#include "model/displaynumber.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/sysparams.h"
#include "model/task.h"
#include "shell/core/delimited.h"
#include "shell/core/importlogic.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "users/gui/areasubareas.h"
#include "users/gui/gridlayout.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace DomainForm;

namespace {

// The event that refreshes the buttons; later ones of a burst are dropped.
const QEvent::Type DmfUpdateButtonsEvent = QEvent::Type(QEvent::User + 1);

// The queue grid with the collaboration curves blended into one column.
class TDomainLinksGrid : public TDomainIconGrid
{
public:
    // The form pointer is borrowed for painting: the image, its offset and the column number are
    // read back from the form at each draw.
    TDomainLinksGrid(QWidget *Owner, const TDomainFrm *Form) : TDomainIconGrid(Owner, diService), FForm(Form) {}
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The base class paints first, so the half-transparent curves end up over the cell's text
        // and background.
        TDomainIconGrid::GridDrawCell(Painter, Option, ACol, ARow);
        const QImage &links = FForm->LinksImage();
        if (links.isNull() || ACol != FForm->ColumnOf(diCoDomain) || ARow < FixedRows())
            return;
        // The image is laid out in the cell rectangles' coordinates, from the top of the client area.
        const QRect r = Option.rect;
        // Gives the image row at which this cell's strip starts. With a client top of 0, a cell at
        // 60 that is 20 high takes image rows 60 to 79.
        const int top = Grid()->CellRect(ACol, ARow).top() - FForm->LinksTop();
        Painter->drawImage(QRect(r.left(), r.top(), qMin(links.width(), r.width()), r.height()), links,
                           QRect(0, top, qMin(links.width(), r.width()), r.height()));
    }

private:
    const TDomainFrm *FForm;
};


class TDomainFormData : public TGridsFormData
{
public:
    // Matches the initial state of the check box, so a layout without a stored choice leaves the
    // curves on.
    bool ShowLinks = true;
};

} // namespace

// Builds the widgets and wires the callbacks but loads no queues; that waits for the first
// showEvent. The columns are set up without the display number column, which FillGrid adds once
// LoadLists has found that caller ids are enabled.
TDomainFrm::TDomainFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainFrm"));
    setWindowTitle(QStringLiteral("Queues and waiting lists"));
    // -1 marks an item without a column. ItemOf and FillGrid both rely on this to tell that a
    // column is absent.
    FColumnOf.fill(-1);
    FFieldOf.fill(-1);
    TAdminUser *user = CurrentUser();
    FCanAdd = user && user->HasAccess(3, QStringLiteral("domain"));
    // Before the area filter lists them.
    if (user)
        LoadAreaSubAreas(user->GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    layout->addWidget(AreaFilter);
    RQGrid = new TDomainLinksGrid(pnlMain, this);
    RQGrid->setObjectName(QStringLiteral("RQGrid"));
    layout->addWidget(RQGrid, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, pnlMain);
        b->setObjectName(QString::fromLatin1(Name));
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("Add..."));
    btnDel = button("btnDel", QStringLiteral("Delete"));
    btnSubArea = button("btnSubArea", QStringLiteral("Subareas"));
    btnSkillComb = button("btnSkillComb", QStringLiteral("Skills constraint"));
    btnAgents = button("btnAgents", QStringLiteral("Agents"));
    btnExport = button("btnExport", QStringLiteral("Export..."));
    btnExport->setToolTip(QStringLiteral("Export"));
    btnImport = button("btnImport", QStringLiteral("Import..."));
    btnImport->setToolTip(QStringLiteral("Import"));
    chShowLinks = new QCheckBox(QStringLiteral("Show collaborations"), pnlMain);
    chShowLinks->setObjectName(QStringLiteral("chShowLinks"));
    chShowLinks->setToolTip(
        QStringLiteral("Visualise the connections between collaborating\r\nqueues/waiting lists as curved lines"));
    chShowLinks->setChecked(true);
    buttons->addWidget(chShowLinks);
    buttons->addStretch(1);
    imgWarning = NewHiddenChangesWarning(pnlMain);
    buttons->addWidget(imgWarning);
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);
    btnApply->setEnabled(false);
    btnAdd->setEnabled(FCanAdd);

    miGoTo = new QAction(this);
    miGoTo->setObjectName(QStringLiteral("miGoTo"));
    // Stays hidden until OnMenuPopup finds a partner to go to.
    miGoTo->setVisible(false);

    // The in-place editors.
    edtGuiDesc = new QLineEdit(RQGrid);
    edtGuiDesc->setObjectName(QStringLiteral("edtGuiDesc"));
    edtGuiDesc->setMaxLength(30);
    // Accepts printable Latin-1 without the no-break space (160) and the soft hyphen (173), which
    // could not be told from ordinary text on screen.
    DmfFilterTyping(edtGuiDesc, [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 32 && u <= 126) || (u >= 161 && u <= 172) || (u >= 174 && u <= 255);
    });
    cbSortAlg = new QComboBox(RQGrid);
    cbSortAlg->setObjectName(QStringLiteral("cbSortAlg"));
    cbSortAlg->setEditable(true);
    cbAgentAlg = new QComboBox(RQGrid);
    cbAgentAlg->setObjectName(QStringLiteral("cbAgentAlg"));
    cbAgentAlg->setEditable(true);
    cbAnnounce = new QComboBox(RQGrid);
    cbAnnounce->setObjectName(QStringLiteral("cbAnnounce"));
    // The item data is the index itself, so an entry's position in the text list is the
    // announcement type it stands for.
    for (int i = 0; i < DmfAnnounceTexts().size(); ++i)
        cbAnnounce->addItem(DmfAnnounceTexts().at(i), i);
    sedPrio = NewDomainSpinEdit(RQGrid, "sedPrio", 1, 9);
    sedWeight = NewDomainSpinEdit(RQGrid, "sedWeight", 1, 10000);
    edtDBName = new QLineEdit(RQGrid);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(16);
    DmfFilterTyping(edtDBName, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
    });
    // The filter puts the area's prefix in front of the short name as soon as the editor appears
    // or gets the focus; see eventFilter.
    edtDBName->installEventFilter(this);
    sedMaxCB = NewDomainSpinEdit(RQGrid, "sedMaxCB", -1, 10000);
    // Typing or spinning down to -1 shows the word for unlimited instead. Replacing the text fires
    // this signal again, so the replacement must not itself read -1.
    connect(sedMaxCB, &QLineEdit::textChanged, this, [this](const QString &Text) {
        if (Text.trimmed() == QLatin1String("-1"))
            sedMaxCB->setText(DmfUnlimited);
    });
    cbCoDomain = new QComboBox(RQGrid);
    // Two queues may have the same display name. ChooseCollaborating therefore goes by the chosen
    // index and the pointer stored with it before it falls back to the name.
    TellEqualItemsApart(cbCoDomain);
    cbCoDomain->setObjectName(QStringLiteral("cbCoDomain"));
    edtAltText = new QLineEdit(RQGrid);
    edtAltText->setObjectName(QStringLiteral("edtAltText"));
    edtAltText->setMaxLength(80);
    DmfFilterTyping(edtAltText, [](QChar c) {
        const ushort u = c.unicode();
        return u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 126) || (u >= 160 && u <= 255);
    });
    cbTask = new QComboBox(RQGrid);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    cbANum = new QComboBox(RQGrid);
    cbANum->setObjectName(QStringLiteral("cbANum"));
    // Children created before their parent is shown would appear along with it, so the editors are
    // hidden explicitly until the grid needs one.
    for (QWidget *w : std::initializer_list<QWidget *>{edtGuiDesc, cbSortAlg, cbAgentAlg, cbAnnounce, sedPrio,
                                                       sedWeight, edtDBName, sedMaxCB, cbCoDomain, edtAltText,
                                                       cbTask, cbANum})
        w->hide();

    // Both algorithm lists are read once for the lifetime of the form; a change of area does not
    // reload them.
    FSortAlgs = TDomainSortAlgList::CreateFromDB();
    FAgentAlgs = TDomainAgentAlgList::CreateFromDB();
    cbSortAlg->addItems(FSortAlgs);
    cbAgentAlg->addItems(FAgentAlgs);
    DmfWidenDropDown(cbSortAlg);
    DmfWidenDropDown(cbAgentAlg);
    FTasks = std::make_unique<TTaskList>();

    Binding = new TListEditor(RQGrid);
    // Decides which queues get a row for the chosen sub area. With no choice, or with the "all"
    // entry, everything passes; the "no sub area" entry takes queues that belong to none;
    // otherwise the queue must belong to the chosen one. FillGrid filters the tasks by the same
    // three cases.
    Binding->Shows = [this](const TRQObject &Obj) {
        const TSubArea *sub = AreaFilter->SubArea();
        const TOrgArea *area = OrgArea();
        const TDomain &d = DmfDomain(Obj);
        if (!sub || !area || sub == area->AllSubArea())
            return true;
        if (sub == area->NoSubArea())
            return d.SubAreas().ObjectCount() == 0;
        return d.SubAreas().Contains(sub);
    };
    // A paired queue has to be unpaired before it can be deleted. UpdateButtons applies the same
    // rule to the Delete button, so the two must change together.
    Binding->CanDelete = [](const TRQObject &Obj) {
        return !Obj.IsDeleted() && !DmfDomain(Obj).CollaboratingDomain();
    };
    // Freeing goes through FreeDomain so that the list, the agent counts and the sub areas let go
    // of the object as well.
    Binding->FreeObject = [this](TRQObject *Obj) { FreeDomain(static_cast<TDomain *>(Obj)); };
    // Called for its side effect: the partner choices depend on the row being edited, so they are
    // rebuilt just before the editor opens. The result is null for every column.
    Binding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        if (ItemOf(ACol) == diCoDomain)
            FillCoDomainItems(const_cast<TDomain *>(&DmfDomain(Obj)));
        return nullptr;
    };
    Binding->OnChanged = [this] { Changed(); };
    SetUpColumns(false);

    // In the sub area column a hint the grid has already set is kept and ours goes on a new line
    // below it; elsewhere ours replaces it. An empty hint leaves the grid's own untouched.
    RQGrid->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        if (hint.isEmpty())
            return;
        if (ItemOf(ACol) == diSubs && !Info.HintStr.isEmpty())
            Info.HintStr += QStringLiteral("\n") + hint;
        else
            Info.HintStr = hint;
    };
    RQGrid->OnSelChanged = [this](TRQGridFrame *) { RequestUpdateButtons(); };
    RQGrid->OnTopLeftChanged = [this](TRQGridFrame *) { DrawLinks(); };
    RQGrid->OnReorder = [this](TRQGridFrame *) { DrawLinks(); };
    // Resizing a column to the right neither moves nor widens the curve column, so the image stays
    // valid.
    RQGrid->OnColResized = [this](TRQGridFrame *, int ACol) {
        if (ACol <= ColumnOf(diCoDomain))
            DrawLinks();
    };
    // UpdateApply looks at the rows in the grid alone. If a filter hides the edited rows, the
    // button goes grey although changes exist, and the warning image tells the user so.
    RQGrid->OnFilter = [this](TRQGridFrame *) {
        UpdateApply();
        imgWarning->setVisible(!btnApply->isEnabled() && RQGrid->Filter() && Binding->Modified());
    };
    RQGrid->OnMenuPopup = [this](QMenu *Menu) {
        TDomain *d = CurrentDomain();
        // The entry is offered on the collaboration column of a paired queue, and is added to the
        // menu anew at each popup.
        const bool show = d && RQGrid->Col() == ColumnOf(diCoDomain) && d->CollaboratingDomain();
        miGoTo->setVisible(show);
        if (show) {
            miGoTo->setText(QStringLiteral("Go to \"%1\"").arg(d->CollaboratingDomain()->GuiName()));
            Menu->addAction(miGoTo);
        }
    };
    connect(miGoTo, &QAction::triggered, this, [this] {
        if (TDomain *d = CurrentDomain(); d && d->CollaboratingDomain())
            RQGrid->GoToObject(d->CollaboratingDomain());
    });
    RQGrid->SetOnExportRow([this](TRQGridFrame *, int ARow, QStringList &Items) { ExportRow(ARow, Items); });
    RQGrid->SetOnImportInit([this](TRQGridFrame *, TImportMapperForm *Mapper) { ImportInit(Mapper); });
    RQGrid->OnImportRow = [this](QObject *, TImportMapperForm *, const QStringList &Values, QString &Err,
                                 bool &Reject) { ImportRow(Values, Err, Reject); };

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddDomain(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { RQGrid->StdDel(); });
    connect(btnSubArea, &QPushButton::clicked, this, [this] { EditSubAreas(); });
    connect(btnSkillComb, &QPushButton::clicked, this, [this] { EditSkillComb(); });
    connect(btnAgents, &QPushButton::clicked, this, [this] { ShowAgents(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { RQGrid->StdExport(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { RQGrid->StdImport(); });
    connect(chShowLinks, &QCheckBox::toggled, this, [this] { DrawLinks(); });
    // Saves without asking. The button goes off first so that it cannot be pressed again during
    // the save, and UpdateApply turns it back on if something in the grid is still unsaved.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        btnApply->setEnabled(false);
        SaveChanges(false);
        UpdateApply();
    });
    // A failed or cancelled save resets the modal result, which keeps the form open with the edits
    // in it.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(false))
            SetModalResult(0);
    });
    // A new organisation area throws the loaded list away, so the user is asked first, and Cancel
    // or a failed save blocks the switch. A sub area change keeps the list and passes freely.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        Allow = !IsOrg || SaveChanges(true);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            LoadLists();
        FillGrid();
    };
    resize(ScaleByDPI(980), ScaleByDPI(520));
}

// Teardown runs from users to owned objects: the grid and the binding drop their pointers, the
// dialogs go, the sub areas forget their queues, and then the queues themselves are freed. Freeing
// them earlier would leave dangling pointers in the others.
TDomainFrm::~TDomainFrm()
{
    RQGrid->HideEditor();
    RQGrid->Clear();
    Binding->SetList(nullptr);
    FAddFrm.reset();
    FSubAreaFrm.reset();
    FSkillFrm.reset();
    if (FList) {
        if (TOrgArea *area = FList->OrgArea())
            area->ClearSubAreaObjects(true);
        FList->FreeObjects();
    }
    FList.reset();
    FANums.reset();
    FTasks.reset();
}


TOrgArea *TDomainFrm::OrgArea() const
{
    return AreaFilter->OrgArea();
}

// Null for header rows, for rows out of range and for rows whose object is not a queue, so callers
// can pass any row number and test the result.
TDomain *TDomainFrm::DomainAt(int ARow) const
{
    if (ARow < TRQGridFrame::FixedRows() || ARow >= RQGrid->RowCount())
        return nullptr;
    return dynamic_cast<TDomain *>(RQGrid->RQObjects(ARow));
}

TDomain *TDomainFrm::CurrentDomain() const
{
    return DomainAt(RQGrid->Row());
}

// Reverse lookup in FColumnOf; diCount means no item. The ACol >= 0 test keeps a column of -1 from
// matching the items that have no column.
TDataItemType TDomainFrm::ItemOf(int ACol) const
{
    for (int i = 0; i < diCount; ++i)
        if (FColumnOf[i] == ACol && ACol >= 0)
            return TDataItemType(i);
    return diCount;
}

// True for the outgoing side of a pair. DrawLinks uses it to draw a pair from that side, not once
// from each end.
bool TDomainFrm::IsCollaborating(const TDomain *D) const
{
    return D && D->IsOutgoingCall() && D->CollaboratingDomain();
}

QString TDomainFrm::KindWord(const TDomain *D) const
{
    return D && D->IsPull() ? QStringLiteral("waiting list") : QStringLiteral("queue");
}

// Without such a service a new outgoing partner could not be created, so FillCoDomainItems leaves
// out the "create new" entry.
bool TDomainFrm::OutgoingServiceExists() const
{
    if (!FList)
        return false;
    TServicesList &services = FList->GetServices();
    return services.Find(1, 2, 1) || services.Find(1, 2, 2);
}


// The load happens on the first show and is skipped on later ones. Saved widths are applied after
// FillGrid, because FillGrid may still add or remove a column, and they are matched by position,
// so a differing column count rules them out.
void TDomainFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    LoadLists();
    FillGrid();
    if (!FSavedWidths.isEmpty() && FSavedWidths.size() == RQGrid->ColCount())
        for (int c = 0; c < FSavedWidths.size(); ++c)
            RQGrid->SetColWidth(c, FSavedWidths.at(c));
    DrawLinks();
}

// The image is as large as the client area and has to be rebuilt with it. Before the first show
// there are no rows to link.
void TDomainFrm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    if (FShown)
        DrawLinks();
}

// Replaces all data of the previous area. It must be followed by FillGrid, as both callers do: the
// entries of cbTask hold pointers into the task list freed here, and the binding is left without a
// list.
void TDomainFrm::LoadLists()
{
    RQGrid->HideEditor();
    RQGrid->Clear();
    Binding->SetList(nullptr);
    // The counts are keyed by queue pointer. Left in place, one could later turn up for a new
    // queue allocated at the same address.
    FAgentCounts.clear();
    if (FList) {
        if (TOrgArea *old = FList->OrgArea())
            old->ClearSubAreaObjects(true);
        FList->FreeObjects();
    }
    FList = std::make_unique<TDomainList>();
    // A null list also means that caller ids are off; FillGrid reads it that way to decide on the
    // column.
    FANums.reset();
    FTasks = std::make_unique<TTaskList>();
    TOrgArea *area = OrgArea();
    if (area) {
        area->ClearSubAreaObjects(true);
        FList->LoadForOrgArea(area);
        // Campaign queues are not managed here and are dropped. Going backwards keeps the index
        // valid, since a removal shifts just the items already visited.
        for (int i = FList->Count() - 1; i >= 0; --i) {
            TDomain *d = FList->GetItem(i);
            if (d->Service() && d->Service()->IsCampaign()) {
                FList->Remove(d);
                delete d;
            }
        }
        // A pair is read from one side: the other side learns its partner too.
        for (int i = 0; i < FList->Count(); ++i) {
            TDomain *d = FList->GetItem(i);
            if (TDomain *p = d->CollaboratingDomain(); p && !p->CollaboratingDomain())
                p->LinkPartner(d);
        }
        bool callerIds = false;
        try {
            // This read has its own batch for two reasons: the answer decides whether the next
            // batch asks for the numbers, and a failure here just counts as "off" and does not
            // stop the rest of the load.
            TSystemParam param(QString(), QStringLiteral("callerIdEnabled"), area);
            std::unique_ptr<IBatchCallList> own = NewBatchCallList();
            param.AddGetByName(own.get());
            own->Execute(bmBundle, false);
            callerIds = param.Value() == QLatin1String("1");
        } catch (const std::exception &) {
            callerIds = false;
        }
        // Tasks and numbers share one batch, so their lists are to be read after Execute; that is
        // why the number box is filled further down.
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        FTasks->LoadFromDB(area, batch.get());
        if (callerIds) {
            FANums = std::make_unique<TANumList>();
            FANums->LoadFromDB(area, batch.get());
        }
        batch->Execute(bmBatch, true);
    }
    if (FANums) {
        cbANum->clear();
        const QStringList &names = DisplayNumberTypeNames();
        // The first four types need no number and are stored with id 0. A concrete number is
        // stored as type 4 with its id, so id 17 becomes DisplayNumberSetting(4, 17).
        for (int t = 0; t < 4 && t < names.size(); ++t)
            cbANum->addItem(names.at(t), DisplayNumberSetting(t, 0));
        for (int i = 0; i < FANums->Count(); ++i) {
            TANum *n = FANums->GetItem(i);
            cbANum->addItem(n->GetDisplayText(), DisplayNumberSetting(4, n->GetId()));
        }
        DmfWidenDropDown(cbANum);
    }
}

void TDomainFrm::FillGrid()
{
    TOrgArea *area = OrgArea();
    const TSubArea *sub = AreaFilter->SubArea();
    cbTask->clear();
    // The empty first entry lets a queue have no task.
    cbTask->addItem(QString());
    for (int i = 0; FTasks && i < FTasks->Count(); ++i) {
        TTask *t = FTasks->GetItem(i);
        bool take = !sub || !area || sub == area->AllSubArea();
        if (!take && sub == area->NoSubArea())
            take = t->SubAreas().isEmpty();
        else if (!take)
            take = t->SubAreas().contains(const_cast<TSubArea *>(sub));
        if (take)
            cbTask->addItem(t->GuiName(), QVariant::fromValue<void *>(t));
    }
    RQGrid->BeginUpdate();
    RQGrid->Clear();
    const bool withCallerId = FANums != nullptr;
    // The columns are rebuilt if the display number column has to come or go. SetUpColumns starts
    // afresh, so the current widths are carried over by position, and a newly added column is
    // fitted to its content.
    if (withCallerId != (ColumnOf(diANumber) >= 0)) {
        QList<int> widths;
        for (int c = 0; c < RQGrid->ColCount(); ++c)
            widths << RQGrid->ColWidth(c);
        SetUpColumns(withCallerId);
        for (int c = 0; c < widths.size() && c < RQGrid->ColCount(); ++c)
            RQGrid->SetColWidth(c, widths.at(c));
        if (withCallerId)
            RQGrid->FitColumn(ColumnOf(diANumber), true, true);
    }
    Binding->SetList(FList.get());
    Binding->Fill(true);
    RQGrid->EndUpdate(true);
    // Widths restored from the saved layout take precedence over automatic fitting.
    if (FSavedWidths.isEmpty())
        RQGrid->FitColumns(true, true);
    DrawLinks();
    btnApply->setEnabled(false);
    RequestUpdateButtons();
}

void TDomainFrm::RefreshRow(const TDomain *Domain)
{
    if (Domain)
        Binding->RefreshObject(Domain);
}

// Common path after an edit. The rows are refreshed before the curves are drawn, because the
// curves depend on which rows are visible and where. The buttons follow through a posted event.
void TDomainFrm::Changed()
{
    Binding->Refresh();
    DrawLinks();
    UpdateApply();
    RequestUpdateButtons();
}

// A changed pairing is tested separately, since a queue may count as saved while its partner has
// changed. The search stops at the first hit.
void TDomainFrm::UpdateApply()
{
    bool unsaved = false;
    for (int r = TRQGridFrame::FixedRows(); r < RQGrid->RowCount() && !unsaved; ++r)
        if (TDomain *d = DomainAt(r); d && (!d->IsSaved() || d->CollaborationChanged()))
            unsaved = true;
    btnApply->setEnabled(unsaved);
}


// Offers an empty entry for unpairing, possibly "create new", and the outgoing queues of the same
// distribution that are free or already paired with D. The pointer goes along as item data so that
// equal names stay distinguishable.
void TDomainFrm::FillCoDomainItems(TDomain *D)
{
    cbCoDomain->clear();
    cbCoDomain->addItem(QString());
    if (OutgoingServiceExists())
        cbCoDomain->addItem(DmfCreateNew);
    for (int i = 0; FList && D && i < FList->Count(); ++i) {
        TDomain *o = FList->GetItem(i);
        if (!o->IsDeleted() && o->IsOutgoingCall() && o->Service() && D->Service() &&
            o->Service()->Distribution() == D->Service()->Distribution() &&
            (!o->CollaboratingDomain() || o->CollaboratingDomain() == D))
            cbCoDomain->addItem(o->GuiName(), QVariant::fromValue<void *>(o));
    }
    DmfWidenDropDown(cbCoDomain);
}

// Applies the text picked in the partner column: it creates a partner, pairs with an existing one,
// or unpairs when nothing eligible matches. Backing out of a dialog leaves the pairing as it was.
void TDomainFrm::ChooseCollaborating(TDomain *Domain, const QString &Choice)
{
    if (!Domain)
        return;
    if (Choice == DmfCreateNew) {
        const int row = RQGrid->RowOf(Domain);
        Q_UNUSED(row);
        TDomain *made = AddForm()->ExecuteForPartner(OrgArea(), AreaFilter->SubArea(), Domain, cbTask,
                                                     &FList->GetServices());
        if (!made)
            return;
        // Pairing comes after the insertion, because AddNewDomain may replace Domain's present
        // partner and would then clear Domain's pairing.
        AddNewDomain(made);
        Domain->SetCollaboratingDomain(made);
        return;
    }
    // The queue itself, as the editor offers it: of the same distribution and paired with no other.
    const auto eligible = [Domain](const TDomain *o) {
        return o != Domain && !o->IsDeleted() && o->IsOutgoingCall() && o->Service() && Domain->Service() &&
               o->Service()->Distribution() == Domain->Service()->Distribution() &&
               (!o->CollaboratingDomain() || o->CollaboratingDomain() == Domain);
    };
    TDomain *chosen = nullptr;
    const int index = DmfChosenIndex(cbCoDomain, Choice);
    auto *offered = index >= 0 ? static_cast<TDomain *>(cbCoDomain->itemData(index).value<void *>()) : nullptr;
    // A pointer from the box decides if there is one; otherwise the name does. It is compared with
    // the list's own entries and not dereferenced. By name, an ineligible match does not end the
    // search: of two queues with the same name, the second is taken if the first is paired
    // elsewhere.
    for (int i = 0; FList && i < FList->Count() && !chosen; ++i) {
        TDomain *o = FList->GetItem(i);
        if (offered ? o == offered : o->GuiName() == Choice)
            chosen = eligible(o) ? o : nullptr;
    }
    if (!chosen) {
        Domain->SetCollaboratingDomain(nullptr);
        return;
    }
    // An announced partner requires priority 1. With priority 3 the user chooses which side gives
    // way: Yes turns the partner's announcement off, No sets the priority to 1, and Cancel returns
    // before anything is changed.
    if (Domain->GetPrio() != 1 && chosen->AnnounceType() != 0) {
        const QString text =
            QStringLiteral("%1 is announced, which requires %2 to be 1, but %3 has %2 %4.\r\nWould you like to make "
                           "%1 not announced?\r\n[No] will instead force %2 of %3 to 1.")
                .arg(chosen->GuiName(), DmfCaption(diPrio), Domain->GuiName())
                .arg(Domain->GetPrio());
        switch (RQGrid->ShowMsg(text, QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            chosen->SetAnnounceType(0);
            break;
        case QMessageBox::No:
            Domain->SetPrio(1);
            break;
        default:
            return;
        }
    }
    Domain->SetCollaboratingDomain(chosen);
}

// Takes over a queue made by the add dialog and puts it in both the list and the grid. FList must
// exist.
TDomain *TDomainFrm::AddNewDomain(TDomain *Domain)
{
    // A queue of the same short name leaves first: unpaired and out of its sub areas.
    if (TDomain *old = FList->FindDomain(Domain->DBName()); old && old != Domain) {
        if (TDomain *partner = old->CollaboratingDomain())
            partner->SetCollaboratingDomain(nullptr);
        // The row and the list entry go before the object does, so that neither is left pointing
        // to freed memory.
        RQGrid->DelObject(old);
        FList->Remove(old);
        FreeDomain(old);
    }
    FList->Add(Domain);
    Binding->AddObject(Domain);
    Changed();
    return Domain;
}

// Deletes a queue after removing it from the list, the agent counts and the sub areas that refer
// to it. The grid is not handled here, so a caller must have taken the row out. Null is accepted.
void TDomainFrm::FreeDomain(TDomain *Domain)
{
    if (!Domain)
        return;
    if (FList && FList->Contains(Domain))
        FList->Remove(Domain);
    FAgentCounts.remove(Domain);
    // Membership is kept on both sides: the queue knows its sub areas, and they hold the queue
    // among their objects. The second half has to be undone by hand.
    for (TRQObject *s : Domain->SubAreas().Objects())
        static_cast<TSubArea *>(s)->Objects(otDomain).Remove(Domain);
    delete Domain;
}

// The permission and the area are checked again here, because the button state is updated with a
// delay. A null result means that no queue was made.
void TDomainFrm::AddDomain()
{
    if (!FCanAdd || !OrgArea() || !FList)
        return;
    TDomain *made = AddForm()->Execute(OrgArea(), AreaFilter->SubArea(), cbTask, &FList->GetServices());
    if (made)
        AddNewDomain(made);
    RequestUpdateButtons();
}

void TDomainFrm::EditSubAreas()
{
    TDomain *d = CurrentDomain();
    if (!d || d->IsDeleted())
        return;
    SubAreaForm()->Execute(d);
    RefreshRow(d);
    UpdateApply();
}

void TDomainFrm::EditSkillComb()
{
    TDomain *d = CurrentDomain();
    if (!d || d->IsDeleted())
        return;
    // A result of 1 means the constraint was accepted; with other results the row stays as it is.
    if (SkillCombForm()->Execute(d) == 1) {
        RefreshRow(d);
        UpdateApply();
    }
}

void TDomainFrm::ShowAgents()
{
    TDomain *d = CurrentDomain();
    if (!d || d->IsDeleted())
        return;
    TDomainAgentsForm agents(this);
    agents.move(btnAgents->mapToGlobal(QPoint(0, 0)));
    // The count the dialog returns is kept per queue until the queue is freed or another area is
    // loaded. Viewing agents does not alter the queue, so Apply is left alone.
    FAgentCounts.insert(d, agents.Execute(d));
    RefreshRow(d);
}

// Created on first use and kept for later calls, as are the two dialogs below. The destructor
// releases them before the queues.
TDomainAddFrm *TDomainFrm::AddForm()
{
    if (!FAddFrm)
        FAddFrm = std::make_unique<TDomainAddFrm>(this);
    return FAddFrm.get();
}

TDomainSubAreaFrm *TDomainFrm::SubAreaForm()
{
    if (!FSubAreaFrm)
        FSubAreaFrm = std::make_unique<TDomainSubAreaFrm>(this);
    return FSubAreaFrm.get();
}

TDomainSkillCombFrm *TDomainFrm::SkillCombForm()
{
    if (!FSkillFrm)
        FSkillFrm = std::make_unique<TDomainSkillCombFrm>(this, false);
    return FSkillFrm.get();
}

// Merges requests: five selection changes handled before control returns to the event loop post
// one event and cause one UpdateButtons. Qt takes ownership of the posted event.
void TDomainFrm::RequestUpdateButtons()
{
    if (FButtonsPending)
        return;
    FButtonsPending = true;
    QCoreApplication::postEvent(this, new QEvent(DmfUpdateButtonsEvent));
}

bool TDomainFrm::event(QEvent *Event)
{
    if (Event->type() == DmfUpdateButtonsEvent) {
        // Cleared before the update, so that a request raised while UpdateButtons runs posts a new
        // event and is not lost.
        FButtonsPending = false;
        UpdateButtons();
        return true;
    }
    return TStandardForm::event(Event);
}

void TDomainFrm::UpdateButtons()
{
    const TDomain *d = CurrentDomain();
    const bool live = d && !d->IsDeleted();
    btnDel->setEnabled(live && !d->CollaboratingDomain());
    btnSkillComb->setEnabled(live);
    btnSubArea->setEnabled(live);
    btnAgents->setEnabled(live);
    btnAdd->setEnabled(FCanAdd && OrgArea());
}

// Adds the organisation area's short name in front unless the text already starts with it: with
// prefix "ab", "sales" becomes "absales" and "ab1" stays. The prefix counts towards the field's 16
// characters. The event is passed on, so the editor still handles it.
bool TDomainFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtDBName && (Event->type() == QEvent::Show || Event->type() == QEvent::FocusIn)) {
        const QString prefix = OrgArea() ? OrgArea()->DBName() : QString();
        if (!edtDBName->text().startsWith(prefix))
            edtDBName->setText(prefix + edtDBName->text());
    }
    return TStandardForm::eventFilter(Watched, Event);
}

// Rebuilds the curve image for the current scroll position, column width and row order, so
// anything that changes one of these has to call it. A null image tells the grid to draw no
// curves.
void TDomainFrm::DrawLinks()
{
    const int col = ColumnOf(diCoDomain);
    if (!chShowLinks->isChecked()) {
        FLinks = QImage();
        RQGrid->InvalidateCol(col, false);
        return;
    }
    TAccessibleGrid *view = RQGrid->Grid();
    // An empty rectangle, or one ending left of the view, means the column is scrolled away or
    // absent, and there is nothing to draw on.
    const QRect header = view->CellRect(col, 0);
    if (header.isEmpty() || header.right() <= 0) {
        FLinks = QImage();
        return;
    }
    const int width = RQGrid->ColWidth(col);
    FLinksTop = view->ClientRect().top();
    const int height = view->ClientRect().height();
    FLinks = QImage(qMax(1, width), qMax(1, height), QImage::Format_ARGB32);
    FLinks.fill(0);
    // Distance between neighbouring rows, including the grid line where lines are drawn.
    const int rowStep = RQGrid->DefaultRowHeight() + (RQGrid->Gridlines() ? 1 : 0);
    const int top = qMax(view->TopRow(), TRQGridFrame::FixedRows());
    const int viewportTop = FLinksTop;
    // Centre of a row in image coordinates. Rows outside the view are extrapolated from the first
    // visible one, so curves can run off the edge: with a first centre of 30 and a step of 21, the
    // row ten further down lies at 240 and the one two above at -12.
    auto centre = [&](int ARow) {
        const QRect r = view->CellRect(col, ARow);
        if (!r.isEmpty() && ARow >= top && ARow < top + view->VisibleRowCount())
            return r.center().y() - viewportTop;
        const QRect first = view->CellRect(col, top);
        const int firstCentre = first.isEmpty() ? rowStep / 2 : first.center().y() - viewportTop;
        return firstCentre + (ARow - top) * rowStep;
    };
    for (int r = TRQGridFrame::FixedRows(); r < RQGrid->RowCount(); ++r) {
        TDomain *d = DomainAt(r);
        if (!IsCollaborating(d))
            continue;
        const int masterRow = RQGrid->RowOf(d->CollaboratingDomain());
        // The partner has no row, for instance because a filter or the sub area hides it, so the
        // curve would have no end point.
        if (masterRow < TRQGridFrame::FixedRows())
            continue;
        const int y1 = centre(r);
        const int y2 = centre(masterRow);
        const int upper = qMin(y1, y2);
        const int lower = qMax(y1, y2);
        // Equal heights would make the step below divide by zero.
        if (lower == upper)
            continue;
        const double xc = width / 2.0;
        // Half the smaller of row distance and column width, which keeps the bulge inside the
        // column. At width 100, rows 40 apart give 20 and rows 300 apart give 50. The sign shows
        // the direction: to the right if the outgoing queue is above its partner, to the left if
        // below.
        double amplitude = qMin(std::abs(y1 - y2), width) / 2.0;
        if (y2 < y1)
            amplitude = -amplitude;
        const QColor colour = QColor::fromRgb(GetObjectTextColour(d, false));
        const double step = M_PI / double(lower - upper);
        // Drawing starts at the image's edge, but the angle is still measured from the true upper
        // end, so a clipped curve keeps its shape. The angle runs from -90 to 90 degrees and the
        // cosine from 0 through 1 back to 0.
        for (int y = qMax(upper, 0); y <= lower && y < height; ++y) {
            const double angle = -M_PI / 2 + step * (y - upper);
            const double x = xc + amplitude * std::cos(angle);
            const int px = int(std::floor(x));
            const double frac = x - px;
            auto blend = [&](int X, double Alpha) {
                if (X < 0 || X >= width)
                    return;
                // Full strength is 128 of 255. The two neighbouring pixels share it for smooth
                // edges: x = 64.14 gives pixel 64 an alpha of 110 and pixel 65 one of 18. Where
                // curves cross, the alphas combine, so 128 over 128 gives 191.
                const int a = int(std::lround(128 * Alpha));
                const QRgb old = FLinks.pixel(X, y);
                const int oa = qAlpha(old);
                const int na = a + oa * (255 - a) / 255;
                // Nothing to paint, and mix would divide by zero.
                if (na == 0)
                    return;
                auto mix = [&](int c, int o) { return (c * a + o * oa * (255 - a) / 255) / na; };
                FLinks.setPixel(X, y, qRgba(mix(colour.red(), qRed(old)), mix(colour.green(), qGreen(old)),
                                            mix(colour.blue(), qBlue(old)), na));
            };
            blend(px, 1 - frac);
            blend(px + 1, frac);
        }
    }
    // Premultiplied for blending over the cells.
    FLinks = FLinks.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    RQGrid->InvalidateCol(col, false);
}

// True means the caller may go on: there was nothing to save, the save worked, or the user
// declined it. False means Cancel or a failed save, and the caller has to stay where it is.
bool TDomainFrm::SaveChanges(bool Ask)
{
    // Takes in the value still being typed; otherwise the test below could miss it.
    RQGrid->CommitEditor();
    if (!FList || !Binding->Modified()) {
        // A changed pairing does not show in Binding->Modified, so it is looked for separately.
        // Without a list the result stays false and the method returns, so FList is valid from
        // here on.
        bool pairing = false;
        for (int i = 0; FList && i < FList->Count(); ++i)
            pairing = pairing || FList->GetItem(i)->CollaborationChanged();
        if (!pairing)
            return true;
    }
    if (Ask) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            // The edits are not undone here; they disappear when the caller reloads the list or
            // closes the form.
            return true;
        default:
            return false;
        }
    }
    // Shared by all queues for the length of one save. It is a local variable, so the pointers are
    // reset both after a normal return and before an exception is passed on.
    QSet<TRQObject *> appended;
    for (int i = 0; i < FList->Count(); ++i)
        FList->GetItem(i)->SetAppendedSet(&appended);
    TSaveResult result;
    try {
        result = RQGrid->SaveAllRows(1, true);
    } catch (...) {
        for (int i = 0; i < FList->Count(); ++i)
            FList->GetItem(i)->SetAppendedSet(nullptr);
        throw;
    }
    for (int i = 0; i < FList->Count(); ++i)
        FList->GetItem(i)->SetAppendedSet(nullptr);
    Binding->DropRemoved();
    Binding->Refresh();
    DrawLinks();
    RequestUpdateButtons();
    // These messages are gathered whatever the outcome of the save, so they are shown even if it
    // was cancelled or failed.
    QStringList connectLines;
    for (int i = 0; i < FList->Count(); ++i)
        if (!FList->GetItem(i)->ConnectMessages().isEmpty())
            connectLines << FList->GetItem(i)->ConnectMessages();
    if (!connectLines.isEmpty())
        ShowInfoFmt(QStringLiteral("The following operations could not be performed: %1"),
                    connectLines.join(QStringLiteral("\r\n")));
    if (result.Kind == TSaveResult::srCancelled)
        return false;
    if (result.Kind == TSaveResult::srFailed) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), result.Error);
        return false;
    }
    return true;
}

// The open editor is put away without committing; on the OK path SaveChanges has already taken its
// value.
void TDomainFrm::done(int Result)
{
    RQGrid->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TDomainFrm::GetFormData()
{
    // The derived record must be in place before the base class is asked for the data; with a
    // plain one the cast below would fail and the grid layout would not be stored.
    if (!FormData())
        NewFormData(new TDomainFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TDomainFormData *>(d)) {
        ReadGridsLayout(*my, {RQGrid});
        my->ShowLinks = chShowLinks->isChecked();
    }
    return d;
}

void TDomainFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TDomainFormData *>(Data)) {
        // Just remembered here, because the columns are not final until the first show. An empty
        // list makes FillGrid fit the columns to their content.
        FSavedWidths = my->Grids.isEmpty() ? QList<int>() : my->Grids.first().Widths;
        chShowLinks->setChecked(my->ShowLinks);
    }
}
