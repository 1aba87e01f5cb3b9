/*
 * Edits one start object on three tabs: assignments above exits, checkable categories, and a grid
 * of the objects that refer to it. SetObject reloads the object and fills the first two tabs
 * before the base form takes over; ControlsToObject writes back the category ticks that differ
 * from the object. The references are fetched when their tab is first shown, and their rows point
 * into a list that the start object hands out, so the grid has to be emptied before that list is
 * dropped.
 */
#include "dlgstartform.h"

#include "assignmentframe.h"
#include "dialoguefrm.h"
#include "exitsframe.h"
#include "flowimages.h"
#include "flowobjrefform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/objectrefs.h"
#include "flows/phrase.h"
#include "flows/startobject.h"
#include "model/modelsession.h"
#include "shell/core/graphicstools.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The type id of a references grid row's entry.
int StartRefTypeId(TRQObject *Entry)
{
    // A null or unrelated entry fails both casts and yields 0.
    if (auto *o = dynamic_cast<TFlowObject *>(Entry))
        return o->TypeId();
    if (auto *r = dynamic_cast<TDFlowObject *>(Entry))
        return r->TypeId();
    return 0;
}

} // namespace

TfrmDlgStart::TfrmDlgStart(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgStart"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    pcTabs = new QTabWidget(pnlClient);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    layout->addWidget(pcTabs);

    tsExits = new QWidget;
    tsExits->setObjectName(QStringLiteral("tsExits"));
    auto *exits = new QVBoxLayout(tsExits);
    lblAssignments = new QLabel(QStringLiteral("Assignments"), tsExits);
    fmeAssignments = new TDlgAssignmentFrame(tsExits);
    fmeAssignments->setObjectName(QStringLiteral("fmeAssignments"));
    fmeExits = new TDlgExitsFrame(tsExits);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->installEventFilter(this);
    exits->addWidget(lblAssignments);
    exits->addWidget(fmeAssignments, 1);
    exits->addWidget(fmeExits);
    pcTabs->addTab(tsExits, QStringLiteral("Exits"));

    tsDetails = new QWidget;
    tsDetails->setObjectName(QStringLiteral("tsDetails"));
    auto *details = new QVBoxLayout(tsDetails);
    clbCategories = new QListWidget(tsDetails);
    clbCategories->setObjectName(QStringLiteral("clbCategories"));
    QPalette pal = clbCategories->palette();
    pal.setColor(QPalette::Base, QColor::fromRgb(GetStyleBackColour()));
    clbCategories->setPalette(pal);
    // Tooltip events of an item view arrive at its viewport, so the filter sits there and not on
    // the list itself.
    clbCategories->viewport()->installEventFilter(this);
    clbCategories->setEnabled(RightLevel() >= alModify);
    details->addWidget(clbCategories);
    pcTabs->addTab(tsDetails, QStringLiteral("Categories"));

    tsReferences = new QWidget;
    tsReferences->setObjectName(QStringLiteral("tsReferences"));
    auto *refs = new QVBoxLayout(tsReferences);
    rqgRefs = new TFlowIconGrid(tsReferences);
    rqgRefs->setObjectName(QStringLiteral("rqgRefs"));
    rqgRefs->SetButtonsMode(gbmNone);
    rqgRefs->SetReadOnly(true);
    rqgRefs->SetColCount(5);
    rqgRefs->SetCaptions({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Name"),
                          QStringLiteral("Type")});
    // The group captions span columns 0-1 and 2-4, which tells the two ID and Name pairs apart.
    rqgRefs->AddSuperCaption(QStringLiteral("Flow"), rcFlowId, 2);
    rqgRefs->AddSuperCaption(QStringLiteral("Object"), rcObjectId, 3);
    rqgRefs->SetLink(rcObjectName, true);
    rqgRefs->SetElastic(rcObjectName, 1);
    // U+200D has no visible glyph, so a name starting with it looks unchanged while the grid can
    // tell that it is not to be a link.
    rqgRefs->SetNoLinkPrefix(QString(QChar(0x200D)));
    rqgRefs->OnLinkClick = [this](TRQGridFrame *, int ACol, int ARow, bool) { rqgRefsLinkClick(ACol, ARow); };
    rqgRefs->DrawIcons = [this](QPainter &Painter, QRect &Rect, int ACol, int ARow, bool Selected) {
        const int index = ACol == rcType ? TDialogueFrm::TypeIconIndex(StartRefTypeId(rqgRefs->RQObjects(ARow))) : -1;
        if (index >= 0)
            DrawFlowCellIcon(Painter, Rect, Selected, true, index, FlowTypeImages());
    };
    // Repeats the test of DrawIcons: a cell without an icon must reserve no width, or its text
    // would be shifted for nothing.
    rqgRefs->IconsWidth = [this](int ACol, int ARow) {
        return ACol == rcType && TDialogueFrm::TypeIconIndex(StartRefTypeId(rqgRefs->RQObjects(ARow))) >= 0
                   ? FlowCellIconWidth(FlowTypeImages())
                   : 0;
    };
    refs->addWidget(rqgRefs);
    pcTabs->addTab(tsReferences, QStringLiteral("References"));
    // Connected after the tabs are in place, because QTabWidget already reports a change when its
    // first tab is added.
    connect(pcTabs, &QTabWidget::currentChanged, this, &TfrmDlgStart::PageChanged);
    resize(460, 560);
}

TfrmDlgStart::~TfrmDlgStart()
{
    // The rows refer to entries of the start object's reference list, so they go before the list
    // does.
    rqgRefs->Clear();
    if (TStartObject *so = StartObject())
        so->DropReferences();
}

TStartObject *TfrmDlgStart::StartObject() const
{
    return dynamic_cast<TStartObject *>(Object());
}

int TfrmDlgStart::SetObject(TBrowseList *List)
{
    auto *so = List ? dynamic_cast<TStartObject *>(List->Current()) : nullptr;
    if (!so)
        return TDlgObjBaseForm::SetObject(List);
    try {
        so->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        // A failed reload is only reported; the editor still opens with what the object already
        // holds.
        ShowInfo(e.Message());
    }
    fmeExits->SetObject(so);
    // The cursor starts on the exit with ID 1, if there is one.
    for (int row = TRQGridFrame::FixedRows(); row < fmeExits->RowCount(); ++row)
        if (fmeExits->Cells(0, row) == QLatin1String("1"))
            fmeExits->GoToCell(0, row);
    FitExits();
    fmeAssignments->SetOwner(so);
    fmeAssignments->SetParameters(so->GetCallParameters());
    fmeAssignments->SetAssignments(so->Assignments());
    clbCategories->clear();
    if (TDialogFlowList *flows = so->FlowList()) {
        TStartCategoryList &catalogue = flows->GetStartCategories();
        for (int i = 0; i < catalogue.Count(); ++i) {
            TStartCategory *c = catalogue.GetItem(i);
            auto *item = new QListWidgetItem(c->GuiName(), clbCategories);
            // The id is kept with the entry, since ControlsToObject gets from an entry to its
            // category by this value alone.
            item->setData(Qt::UserRole, c->Id());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(so->HasCategory(c->Id()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    return TDlgObjBaseForm::SetObject(List);
}

void TfrmDlgStart::ControlsToObject()
{
    TStartObject *so = StartObject();
    if (so && RightLevel() > alExecute && so->FlowList()) {
        TStartCategoryList &catalogue = so->FlowList()->GetStartCategories();
        for (int i = 0; i < clbCategories->count(); ++i) {
            const QListWidgetItem *item = clbCategories->item(i);
            const int id = item->data(Qt::UserRole).toInt();
            const bool checked = item->checkState() == Qt::Checked;
            // Only differences are written: with 1 and 2 held and 2 and 3 ticked, 3 is added, 1 is
            // removed and 2 is left alone.
            if (checked && !so->HasCategory(id)) {
                if (const TStartCategory *c = catalogue.GetById(id))
                    so->AddCategory(c);
            } else if (!checked && so->HasCategory(id)) {
                so->RemoveCategory(id);
            }
        }
    }
    TDlgObjBaseForm::ControlsToObject();
}

QString TfrmDlgStart::CategoryHint(const QListWidgetItem *Item) const
{
    switch (Item ? Item->data(Qt::UserRole).toInt() : 0) {
    case sciHiddenFromOtherFlows:
        return QStringLiteral("Check this to hide the start object from other flows.");
    case sciGosub:
        return QStringLiteral("Check this if the start object is\r\nto be used by Gosub objects.");
    default:
        return QString();
    }
}

void TfrmDlgStart::FitExits()
{
    // With the height fixed to its rows, the exits frame leaves the remaining space to the
    // assignments, which hold the layout's stretch.
    fmeExits->setFixedHeight(fmeExits->ContentBottom());
}

void TfrmDlgStart::PageChanged(int Index)
{
    QWidget *page = pcTabs->widget(Index);
    if (page == tsReferences)
        FillReferences();
    // Focus goes to the page's first widget in the focus chain, unless the tab bar has it: someone
    // stepping through the tabs by keyboard must not be thrown into a page. The ancestor test
    // covers a page without children, whose next widget lies elsewhere.
    if (page && !pcTabs->hasFocus())
        if (QWidget *first = page->nextInFocusChain(); first && page->isAncestorOf(first))
            first->setFocus(Qt::TabFocusReason);
}

void TfrmDlgStart::FillReferences()
{
    TStartObject *so = StartObject();
    if (FRefsFilled || !so || !rqgRefs->IsEmpty())
        return;
    // Set before the fetch, so a failed one reports its error once and is not tried again on later
    // visits.
    FRefsFilled = true;
    TObjectRefList *refs = nullptr;
    try {
        refs = so->GetReferences();
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    if (!refs)
        return;
    const QString plain(QChar(0x200D));
    rqgRefs->BeginUpdate();
    for (int i = 0; i < refs->Count(); ++i) {
        TRQObject *entry = refs->GetRQObject(i);
        const int row = rqgRefs->AddRow(entry);
        if (auto *o = dynamic_cast<TFlowObject *>(entry)) {
            TDialogFlow *flow = o->Flow();
            rqgRefs->SetCells(rcFlowId, row, QString::number(o->FlowId()));
            rqgRefs->SetCells(rcFlowName, row, flow ? flow->GuiName() : QString());
            rqgRefs->SetCells(rcObjectId, row, QString::number(o->Id()));
            // The no-link prefix goes in front of the name here; the TDFlowObject rows below get
            // the bare name and so stay links.
            rqgRefs->SetCells(rcObjectName, row, plain + o->GuiName());
            rqgRefs->SetCells(rcType, row, o->GetShortTypeName());
        } else if (auto *r = dynamic_cast<TDFlowObject *>(entry)) {
            rqgRefs->SetCells(rcFlowId, row, QString::number(r->FlowId()));
            rqgRefs->SetCells(rcFlowName, row, r->FlowName());
            rqgRefs->SetCells(rcObjectId, row, QString::number(r->ObjectId()));
            rqgRefs->SetCells(rcObjectName, row, r->ObjectName());
            rqgRefs->SetCells(rcType, row, r->GetTypeName());
        }
    }
    rqgRefs->EndUpdate(true);
    rqgRefs->FitColumns(true, true);
}

void TfrmDlgStart::rqgRefsLinkClick(int ACol, int ARow)
{
    TStartObject *so = StartObject();
    TRQObject *entry = rqgRefs->RQObjects(ARow);
    if (!so || !entry || ACol != rcObjectName)
        return;
    // The entry may stand for an object that has to be found through the flow list first; a null
    // result means there is nothing to browse to.
    if (TFlowObject *target = ResolveObjectReference(*so->GetReferences(), entry, so->FlowList())) {
        BrowseTo(target);
        return;
    }
    // An unresolved name loses its link by getting the prefix, so it does not invite another vain
    // click.
    rqgRefs->SetCells(ACol, ARow, QString(QChar(0x200D)) + rqgRefs->Cells(ACol, ARow));
    rqgRefs->InvalidateRow(ARow);
}

bool TfrmDlgStart::eventFilter(QObject *Watched, QEvent *Event)
{
    // The null tests matter: the exits frame gets this filter before the category list exists. The
    // fit is queued, so the height is not changed in the middle of a resize, and the comparison
    // ends the cycle, as the fitted height equals ContentBottom.
    if (fmeExits && Watched == fmeExits && Event->type() == QEvent::Resize && fmeExits->height() != fmeExits->ContentBottom())
        QMetaObject::invokeMethod(this, &TfrmDlgStart::FitExits, Qt::QueuedConnection);
    if (clbCategories && Watched == clbCategories->viewport() && Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        const QListWidgetItem *item = clbCategories->itemAt(help->pos());
        const QString hint = CategoryHint(item);
        // Moving from an entry with a hint to one without must take the old tip away.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, clbCategories->viewport(), clbCategories->visualItemRect(item));
        return true;
    }
    return TDlgObjBaseForm::eventFilter(Watched, Event);
}

void TfrmDlgStart::keyPressEvent(QKeyEvent *Event)
{
    if (HandleCtrlTab(this, Event->key(), Event->modifiers())) {
        Event->accept();
        return;
    }
    TDlgObjBaseForm::keyPressEvent(Event);
}
