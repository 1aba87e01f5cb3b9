/*
 * Edits the queues of a flow list, each joining a domain with a start object and a description.
 * FormCreate() builds the widgets and loads the domains, then FormShow() loads the flow list,
 * whose queue catalogue Queues points into, and fills the grid for the chosen area. Leaving a cell
 * writes into the TQuorQueue, refreshes its row, sets the OK button anew and moves on to the next
 * cell that needs a value. For "[All]" the grid has a fourth column, and StartObjectCol and
 * DescriptionCol move with it. Queues of areas not on display stay in Queues with their changes,
 * so checking and saving have to look beyond the grid.
 */
#include "quorqueueform.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/startobjectsform.h"
#include "flows/quorqueue.h"
#include "flows/startobject.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "shell/core/colour.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"
#include "sntypedtext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// FormCreate() makes a domain of each name, belonging to no real area, and offers it beside the
// real queues.
const QStringList QueueTypeNames = {QStringLiteral("Default"), QStringLiteral("Parked"), QStringLiteral("Private"),
                                    QStringLiteral("PrivateWithRecall"),
                                    QStringLiteral("UserExtensionWithRecall")};
const QString QueueStartCategoryKey = QStringLiteral("8");

// Null when the object is not a basic domain, has no service, or the image lists are not there. A
// picture returned therefore also tells the callers that IconList() may be used.
const QIcon *ServicePicture(const TRQObject *Domain)
{
    const auto *d = dynamic_cast<const TBasicDomain *>(Domain);
    const TService *s = d ? d->Service() : nullptr;
    if (!s || !IconList())
        return nullptr;
    return IconList()->GetServiceIcon(s->Media(), s->Direction(), s->Distribution());
}

QPixmap WarningPicture()
{
    // The index 2 needs at least three images. The empty pixmap returned otherwise has the width
    // 0, so measuring still works with it.
    return IconList() && IconList()->ilHintIcons.Count() > 2 ? IconList()->ilHintIcons.Image(2) : QPixmap();
}

// The queue column drawn again: the service picture, the text cut with an ellipsis and, for a queue that is
// not an IVR queue, the warning picture at the right.
class TQueueGrid : public TRQGridFrame
{
public:
    explicit TQueueGrid(QWidget *Parent) : TRQGridFrame(Parent)
    {
        // Fitting leaves room for the pictures beside the text.
        OnCellMeasure = [this](TRQGridFrame *, int ACol, int ARow, QSize &Size) {
            // Only rows with a queue are measured here; the heading, the blank row and the other
            // columns keep the size the grid worked out.
            auto *q = ARow >= FixedRows() && ACol == 0 ? dynamic_cast<TQuorQueue *>(RQObjects(ARow)) : nullptr;
            if (!q)
                return;
            // The sum follows the drawing below: a text of 100 pixels with a service picture of 16
            // needs 100 + 16 + 3 = 119, and with a warning of 16 another 18, so 137.
            int width = fontMetrics().horizontalAdvance(Cells(ACol, ARow));
            if (ServicePicture(q->Domain()))
                width += IconList()->ilIcons.ImageSize().width() + 3;
            if (!TQuorQueueForm::IsValidQueueDomain(q->Domain()))
                width += WarningPicture().width() + 2;
            Size.setWidth(width);
        };
    }

protected:
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The grid draws the cell first; for a queue the whole cell is then filled again with the
        // colours from CalcCellColors(), which removes the text drawn by the base. Rows without a
        // queue keep the base's drawing.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        auto *q = ARow >= FixedRows() && ACol == 0 ? dynamic_cast<TQuorQueue *>(RQObjects(ARow)) : nullptr;
        if (!q)
            return;
        TColor bg = 0, fg = 0;
        CalcCellColors(ACol, ARow, bg, fg);
        QRect rect = Option.rect;
        Painter->save();
        Painter->fillRect(rect, ColorToQColor(bg));
        int left = rect.left() + 2;
        if (const QIcon *icon = ServicePicture(q->Domain())) {
            const QSize size = IconList()->ilIcons.ImageSize();
            icon->paint(Painter, QRect(QPoint(left, rect.top() + (rect.height() - size.height()) / 2), size));
            left += size.width() + 3;
        }
        int right = rect.right() - 1;
        if (!TQuorQueueForm::IsValidQueueDomain(q->Domain())) {
            const QPixmap warning = WarningPicture();
            if (!warning.isNull()) {
                // With the cell's right edge at 200 and a warning 16 wide, right goes from 199 to
                // 183, where the picture starts, and then to 181, where the text has to end.
                right -= warning.width();
                Painter->drawPixmap(right, rect.top() + (rect.height() - warning.height()) / 2, warning);
                right -= 2;
            }
        }
        // In a very narrow column right can fall below left; the larger of the two keeps the
        // text's rectangle from turning inside out.
        const QRect text(QPoint(left, rect.top()), QPoint(std::max(left, right), rect.bottom()));
        Painter->setPen(ColorToQColor(fg));
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          Painter->fontMetrics().elidedText(Cells(ACol, ARow), Qt::ElideRight, text.width()));
        Painter->restore();
    }
};

// cbQueue's items: the service picture, 3 pixels and the text cut with an ellipsis; the focus rectangle.
class TQueueItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const bool selected = opt.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
        int left = opt.rect.left() + 2;
        // The blank item put in by FillQueueBox() carries a null pointer here and is drawn without
        // a picture.
        const auto *domain = static_cast<const TRQObject *>(Index.data(Qt::UserRole).value<void *>());
        if (const QIcon *icon = ServicePicture(domain)) {
            const QSize size = IconList()->ilIcons.ImageSize();
            icon->paint(Painter, QRect(QPoint(left, opt.rect.top() + (opt.rect.height() - size.height()) / 2), size));
            left += size.width() + 3;
        }
        const QRect text(QPoint(left, opt.rect.top()), opt.rect.bottomRight());
        Painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                     text.width()));
        if (opt.state & QStyle::State_HasFocus) {
            QPen pen(opt.palette.text().color(), 1, Qt::DotLine);
            Painter->setPen(pen);
            // One pixel less at the right and bottom, because an outline drawn with a pen of width
            // 1 reaches one pixel beyond the rectangle's size.
            Painter->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        }
        Painter->restore();
    }
};

// The view settings that GetFormData() fills and SetFormData() puts back. OrgAreaColWidth has its
// own field because the area column is not always among Widths; 0 means no width is known yet.
class TQuorQueueFormData : public TFormData
{
public:
    int ButtonBar = gbmClosed;
    bool GridLines = true;
    QList<int> Widths;
    int OrgAreaColWidth = 0;
};

} // namespace

TQuorQueueForm::TQuorQueueForm(QWidget *Owner) : TStandardForm(Owner)
{
    // The order matters: FormShow() uses the domains, the area filter and the start object list
    // made by FormCreate(). Both run during construction, not when the window appears.
    FormCreate();
    FormShow();
}

TQuorQueueForm::~TQuorQueueForm()
{
    // The rows point at queues that are freed with Flows below, so the editor and the rows go
    // first.
    rqgQueues->HideEditor();
    rqgQueues->Clear();
    // This list was filled with start objects from the index of Flows, so it goes while they still
    // exist.
    delete QueueStartObjects;
    QueueStartObjects = nullptr;
    // The flow list frees its queue catalogue; the domains and the queue types go after it.
    delete Flows;
    Flows = nullptr;
    Queues = nullptr;
    CallDomains.clear();
    QueueTypes.clear();
    if (AllDomains) {
        // Frees the queue types as well, since FormCreate() added them to this list. CallDomains
        // and QueueTypes only hold pointers to the same objects and are just cleared.
        AllDomains->FreeObjects();
        delete AllDomains;
        AllDomains = nullptr;
    }
    // A real area chosen here stays current; after "[All]" the area of the opening comes back.
    if (ShowsAll() && AreaFilterSession() && ShownOrgArea)
        AreaFilterSession()->SetFilterCurrentArea(ShownOrgArea);
}

void TQuorQueueForm::FormCreate()
{
    setObjectName(QStringLiteral("QuorQueueForm"));
    setWindowTitle(QStringLiteral("Queues for park/re-queue/transfer"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    layout->addWidget(AreaFilter);
    rqgQueues = new TQueueGrid(pnlMain);
    rqgQueues->SetShowObjectState(true);
    rqgQueues->setObjectName(QStringLiteral("rqgQueues"));
    layout->addWidget(rqgQueues, 1);
    cbQueue = new QComboBox(this);
    TellEqualItemsApart(cbQueue);
    cbQueue->setObjectName(QStringLiteral("cbQueue"));
    cbQueue->setItemDelegate(new TQueueItemDelegate(cbQueue));
    cbQueue->hide();
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->hide();
    KeepSnTypedChars(edtDescr, SnTextChars());
    // Comes after cbQueue and edtDescr are made, because the grid is given both as its editors.
    BuildGrid();

    // The queue types, then every area's domains; the incoming-call ones are offered.
    TAreaFilterSession *areas = AreaFilterSession();
    TOrgArea *none = areas ? areas->FilterNoneArea() : nullptr;
    for (const QString &name : QueueTypeNames)
        QueueTypes << new TDomain(name, none, name, false);
    QList<TOrgArea *> real;
    if (areas)
        for (TRQObject *o : areas->FilterAreas()) {
            auto *area = static_cast<TOrgArea *>(o);
            // "[All]" and the area for none are entries of the filter, not areas with domains of
            // their own to load.
            if (area && area != areas->FilterAllArea() && area != none)
                real << area;
        }
    AllDomains = TDomainList::CreateForOrgAreas(real);
    for (int i = 0; i < AllDomains->Count(); ++i)
        if (AllDomains->GetItem(i)->IsIncomingCall())
            CallDomains << AllDomains->GetItem(i);
    // Added after the selection above, so the queue types are offered whatever IsIncomingCall()
    // says of them. From here on AllDomains also answers for freeing them.
    for (TDomain *t : QueueTypes) {
        AllDomains->Add(t);
        CallDomains << t;
    }

    AreaFilter->SetOnlyOrg(true);
    AreaFilter->SetShowAllOrg(true);
    AreaFilter->SetShowNoOrg(true);
    if (areas)
        AreaFilter->SetOrgArea(areas->FilterCurrentArea());
    // Attached only after the area has been set, so that setting it does not fill the grid;
    // FormShow() makes the first fill once the queues are loaded.
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            FillGrid();
    };

    StartObjectPicker = new TStartObjectsForm(this);
    QueueStartObjects = new TStartObjectList;
    resize(760, 420);
}

void TQuorQueueForm::FormShow()
{
    // Remembered for the destructor, which gives this area back to the session if the window ends
    // on "[All]".
    ShownOrgArea = AreaFilterSession() ? AreaFilterSession()->FilterCurrentArea() : nullptr;
    Flows = TDialogFlowList::CreateFromDB(false);
    // Queues is only a pointer to a list inside Flows and must not be freed by itself. Its queues
    // refer to domains of AllDomains, which therefore has to outlive Flows.
    Queues = &Flows->GetQuorQueues(AllDomains);
    // The start objects of category 8 (all links in one read of the index).
    const TStartCategory *category = nullptr;
    TStartCategoryList &categories = Flows->GetStartCategories();
    for (int i = 0; i < categories.Count() && !category; ++i)
        if (categories.GetItem(i)->DBName() == QueueStartCategoryKey)
            category = categories.GetItem(i);
    // Without such a category the list stays empty and the picker has nothing to offer.
    if (category) {
        TStartObjectList &index = Flows->GetStartObjects();
        for (TStartObject *so : index.Items())
            if (so->HasCategory(category->Id()))
                QueueStartObjects->Add(so);
    }
    FillGrid();
    rqgQueues->FitColumns(true, true);
    // Nothing has been changed yet; UpdateOkButton() enables it later.
    btnOK->setEnabled(false);
}

void TQuorQueueForm::BuildGrid()
{
    TRQGridFrame *g = rqgQueues;
    // The layout for a single area. FillGrid() inserts the area column at index 1 when all areas
    // are shown.
    g->SetColCount(3);
    g->SetCaptions({QStringLiteral("Queue or waiting list"), QStringLiteral("Start object"),
                    QStringLiteral("Description")});
    g->SetControl(0, cbQueue);
    g->SetControl(2, edtDescr);
    g->SetElastic(2, 1);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel | gbExport);
    g->SetButtonsMode(gbmClosed);
    g->SetExportFileName(windowTitle());
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        // The real call adds no row itself: it opens the blank last row, and cbQueueExit() makes
        // the queue once a domain is chosen.
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(0, Sender->RowCount() - 1);
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TQuorQueue *q = QueueOfRow(ARow);
        // A queue not yet saved is taken out of the catalogue and left to the grid, a saved one is
        // only marked, and a blank or already deleted row does nothing.
        Action = !q || q->IsDeleted() ? daNone : q->IsNew() ? daFree : daMark;
        if (Query)
            return;
        if (Action == daFree)
            Queues->ExtractByIndex(Queues->IndexOfObject(q));
        // Queued, so that the button is worked out after the grid has finished with the deletion
        // and not from the state before it.
        QMetaObject::invokeMethod(this, [this] { UpdateOkButton(); }, Qt::QueuedConnection);
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &Can) { Can = CanEdit(ACol, ARow); });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        if (ACol == 0) {
            FillQueueBox(ARow);
        } else if (ACol == StartObjectCol) {
            // This column has no editor inside the cell; the picker window takes its place and
            // writes to the queue itself.
            Editor = nullptr;
            ChooseStartObject(ARow);
        }
    });
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TValueState(ValidateCell(ACol, ARow));
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        if (!hint.isEmpty())
            Info.HintStr = Info.HintStr.isEmpty() ? hint : Info.HintStr + QLatin1Char('\n') + hint;
    };
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) {
        if (ACol == 0)
            cbQueueExit(ARow, OldVal, NewVal);
        else if (ACol == DescriptionCol)
            edtDescrExit(ARow, OldVal, NewVal);
    };
}

bool TQuorQueueForm::IsValidQueueDomain(const TRQObject *Domain)
{
    const auto *d = dynamic_cast<const TDomain *>(Domain);
    // A domain without a service, such as a queue type, is valid, and so is one for incoming
    // calls. A domain with another kind of service is not, nor is null or an object that is not a
    // TDomain.
    return d && (!d->Service() || d->IsIncomingCall());
}

QString TQuorQueueForm::StartObjectText(const TStartObject *S)
{
    if (!S)
        return QString();
    // Flow 12 and start object 3 give 12.3: "Main"."Entry". The two names go in with one call of
    // arg(), so a percent sign with a digit in the first name is not taken for a placeholder.
    return QStringLiteral("%1.%2: \"%3\".\"%4\"")
        .arg(S->FlowId())
        .arg(S->Id())
        .arg(S->Flow() ? S->Flow()->GuiName() : QString(), S->GuiName());
}

bool TQuorQueueForm::ShowsAll() const
{
    TAreaFilterSession *areas = AreaFilterSession();
    // False without a filter session or before the filter exists, so the callers need no checks of
    // their own.
    return areas && AreaFilter && AreaFilter->OrgArea() && AreaFilter->OrgArea() == areas->FilterAllArea();
}

TQuorQueue *TQuorQueueForm::QueueOfRow(int Row) const
{
    // Null for the heading, a row out of range and the blank last row, which has no queue yet.
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgQueues->RowCount())
        return nullptr;
    return dynamic_cast<TQuorQueue *>(rqgQueues->RQObjects(Row));
}

QStringList TQuorQueueForm::RowTexts(const TQuorQueue *Q) const
{
    QStringList texts{Q->GuiName()};
    // The texts have to match the columns in number and order: three for one area, four with the
    // area's name in second place.
    if (rqgQueues->ColCount() == 4) {
        const TRQObject *area = Q->Domain() ? Q->Domain()->OrgArea() : nullptr;
        texts << (area ? area->GuiName() : QString());
    }
    texts << StartObjectText(Q->StartObject()) << Q->Description();
    return texts;
}

void TQuorQueueForm::FillGrid()
{
    TRQGridFrame *g = rqgQueues;
    g->HideEditor();
    g->BeginUpdate();
    g->Clear();
    const bool all = ShowsAll();
    // The column count tells which layout is in place, so filling again for the same kind of view
    // changes no columns. The two column numbers have to change together with it, since checks and
    // editors go by them.
    if (all && g->ColCount() == 3) {
        g->InsertCol(1);
        g->SetCaptions(1, QStringLiteral("Organisation area"));
        g->SetNoEdit(1, true);
        StartObjectCol = 2;
        DescriptionCol = 3;
    } else if (!all && g->ColCount() == 4) {
        // Read before the column goes, so that the next change to "[All]" can give it the same
        // width.
        OrgAreaColWidth = g->ColWidth(1);
        g->DelCol(1);
        StartObjectCol = 1;
        DescriptionCol = 2;
    }
    TOrgArea *area = AreaFilter->OrgArea();
    for (int i = 0; Queues && i < Queues->Count(); ++i) {
        TQuorQueue *q = Queues->GetItem(i);
        // A queue without a domain belongs to no area and is seen only under "[All]".
        if (all || (q->Domain() && q->Domain()->OrgArea() == area))
            g->AddRow(q, RowTexts(q));
    }
    if (all) {
        // A known width wins. Without one, and with settings already there, only the new column is
        // fitted, so the widths of the others stay as they are.
        if (OrgAreaColWidth > 0)
            g->SetColWidth(1, OrgAreaColWidth);
        else if (!FormData())
            g->FitColumns(true, true); // the first time every column fits the rows of all areas
        else
            g->FitColumn(1, true, true);
        OrgAreaColWidth = g->ColWidth(1);
    }
    g->EndUpdate(true);
    // Another area's rows: the columns widen to what they hold, the description giving up its spare room.
    if (!all)
        g->WidenColumnsToFit();
}

void TQuorQueueForm::RefreshRow(int Row)
{
    // The blank row has no texts of its own to write and is only drawn again.
    if (TQuorQueue *q = QueueOfRow(Row))
        rqgQueues->SetRowCells(Row, RowTexts(q));
    rqgQueues->InvalidateRow(Row);
}

bool TQuorQueueForm::CanEdit(int Col, int Row) const
{
    TQuorQueue *q = QueueOfRow(Row);
    // A queue marked as deleted can no longer be edited in any column.
    if (q && q->IsDeleted())
        return false;
    // The domain can be chosen only until the queue is first saved; after that the row has to be
    // deleted and made again. The later columns build on the earlier ones: a start object needs a
    // queue, a description needs a start object.
    if (Col == 0)
        return !q || q->IsNew();
    if (Col == StartObjectCol)
        return q != nullptr;
    if (Col == DescriptionCol)
        return q && q->StartObject();
    return false;
}

bool TQuorQueueForm::SharesDomain(const TQuorQueue *Queue) const
{
    if (!Queue->Domain() || !Queues)
        return false;
    // The queue read first holds the domain. The list is sorted by name and puts a queue added later
    // before its equals, so the first read is the one of the lowest id (the server reads by id), not
    // the list's first.
    const TQuorQueue *holder = nullptr;
    for (int i = 0; i < Queues->Count(); ++i) {
        const TQuorQueue *q = Queues->GetItem(i);
        if (q->Domain() != Queue->Domain())
            continue;
        // A saved queue goes before an unsaved one, and of two saved ones the lower id wins. With
        // the ids 0, 7 and 4 for one domain the holder goes from 0 to 7 to 4, so the queues 0 and
        // 7 are reported as duplicates. If none is saved, the first in the list holds the domain.
        if (!holder || (q->Id() > 0 && (holder->Id() <= 0 || q->Id() < holder->Id())))
            holder = q;
    }
    return holder && holder != Queue;
}

int TQuorQueueForm::ValidateCell(int Col, int Row) const
{
    TQuorQueue *q = QueueOfRow(Row);
    if (!q || q->IsDeleted())
        return vsNormal;
    if (Col == 0) {
        // Emptiness is read from the cell but the other checks use the queue, so a row has to be
        // refreshed after its queue changes and before it is checked.
        if (rqgQueues->Cells(0, Row).isEmpty())
            return vsMissing;
        if (!IsValidQueueDomain(q->Domain()))
            return vsInvalid;
        return SharesDomain(q) ? vsDuplicate : vsNormal;
    }
    if (Col == StartObjectCol) {
        if (rqgQueues->Cells(Col, Row).isEmpty())
            return vsMissing;
        return q->StartObject() ? vsNormal : vsInvalid;
    }
    return vsNormal;
}

QString TQuorQueueForm::CellHint(int Col, int Row) const
{
    TQuorQueue *q = QueueOfRow(Row);
    if (!q || q->IsDeleted())
        return QString();
    const int state = ValidateCell(Col, Row);
    if (Col == 0) {
        if (state == vsMissing)
            return QStringLiteral("Missing value");
        if (state == vsDuplicate)
            return QStringLiteral("The name already exists.");
        if (state == vsInvalid) {
            const auto *d = dynamic_cast<const TDomain *>(q->Domain());
            // A domain with a service is a real queue of the wrong type; anything else that fails
            // is a name without a usable domain. Either way a saved row cannot be corrected in
            // place, as CanEdit() locks this column.
            return (d && d->Service()
                        ? QStringLiteral("Invalid type of queue or waiting list; only IVR queues/waiting lists are valid.")
                        : QStringLiteral("The entered name is invalid.")) +
                   QStringLiteral("\nDelete this row and replace it with one with a valid queue or waiting list.");
        }
        return QString();
    }
    if (Col == StartObjectCol && !q->StartObject())
        return QStringLiteral("Missing value");
    return QString();
}

void TQuorQueueForm::FillQueueBox(int Row)
{
    TQuorQueue *q = QueueOfRow(Row);
    const bool all = ShowsAll();
    TOrgArea *area = AreaFilter->OrgArea();
    // Clearing and filling the box would otherwise send its change signals while the list is only
    // half made.
    const QSignalBlocker block(cbQueue);
    cbQueue->clear();
    for (TDomain *d : CallDomains) {
        if (!all && d->OrgArea() != area)
            continue;
        // A domain already used by a queue is not offered again, not even to the row being edited;
        // its own one is put back below.
        if (Queues && Queues->IndexOfDomain(d) >= 0)
            continue;
        cbQueue->addItem(d->GuiName(), QVariant::fromValue<void *>(d));
    }
    if (q && q->Domain()) {
        int index = cbQueue->findData(QVariant::fromValue<void *>(q->Domain()));
        // The row's own domain was left out as used, so it is added at the end and selected.
        // Leaving the box without a choice then keeps it.
        if (index < 0) {
            cbQueue->addItem(q->Domain()->GuiName(), QVariant::fromValue<void *>(q->Domain()));
            index = cbQueue->count() - 1;
        }
        cbQueue->setCurrentIndex(index);
    } else {
        // For a row without a domain the blank item is selected first, so leaving the box without
        // a choice gives null and creates no queue.
        cbQueue->insertItem(0, QString(), QVariant::fromValue<void *>(nullptr));
        cbQueue->setCurrentIndex(0);
    }
}

void TQuorQueueForm::cbQueueExit(int Row, const QString &OldVal, const QString &NewVal)
{
    Q_UNUSED(OldVal);
    // The domain comes from the item's pointer and not from the text, because two areas may have
    // queues of the same name.
    auto *domain = cbQueue->currentIndex() >= 0 ? static_cast<TDomain *>(cbQueue->currentData().value<void *>())
                                                : nullptr;
    TQuorQueue *q = QueueOfRow(Row);
    // Nothing chosen: an existing queue gets its own texts back in the row, and the blank row is
    // emptied again.
    if (!domain || NewVal.isEmpty()) {
        RefreshRow(Row);
        if (!q)
            rqgQueues->SetCells(0, Row, QString());
        return;
    }
    if (q) {
        // Choosing the same domain again leaves the queue untouched.
        if (q->Domain() != domain) {
            q->SetDomain(domain);
            q->SetGuiName(domain->GuiName());
        }
    } else {
        q = new TQuorQueue(Flows, QString(), domain);
        q->SetNew();
        // The catalogue holds the queue from here on, so it is checked and saved even when another
        // area is shown.
        Queues->Add(q);
        // Typed into the blank row: a new blank row follows.
        if (Row == rqgQueues->RowCount() - 1 && rqgQueues->EmptyEnding() && !rqgQueues->ReadOnly())
            rqgQueues->AddRow(q, false);
        else
            rqgQueues->SetRQObjects(Row, q);
    }
    RefreshRow(Row);
    UpdateOkButton();
    // Passes true, so that after a queue has been chosen the picker for the still missing start
    // object opens by itself.
    EditFirstInvalid(Row, true);
}

void TQuorQueueForm::ChooseStartObject(int Row)
{
    TQuorQueue *q = QueueOfRow(Row);
    if (!q)
        return;
    // Starts as the present start object and is replaced by Select(). Only an OK with a different
    // object that is not null changes the queue.
    TStartObject *chosen = q->StartObject();
    PlaceAtGridCell(StartObjectPicker, rqgQueues, StartObjectCol, Row);
    if (IsOkResult(StartObjectPicker->Select(QueueStartObjects, chosen)) && chosen && chosen != q->StartObject()) {
        // The grid may have been refilled meanwhile: the queue's own row.
        q->SetStartObject(chosen);
        const int row = rqgQueues->RowOf(q);
        // The queue has no row if the grid now shows another area; it keeps the new start object,
        // but there is no row to refresh or go on with.
        if (row > 0) {
            RefreshRow(row);
            UpdateOkButton();
            // Called without OpenPicker, so that the picker just left does not open again.
            EditFirstInvalid(row);
        }
    }
    rqgQueues->SetFocus();
}

void TQuorQueueForm::edtDescrExit(int Row, const QString &OldVal, const QString &NewVal)
{
    Q_UNUSED(OldVal);
    TQuorQueue *q = QueueOfRow(Row);
    if (!q)
        return;
    // Taken over without a check, since ValidateCell() accepts whatever stands in this column.
    q->SetDescription(NewVal);
    RefreshRow(Row);
    UpdateOkButton();
    EditFirstInvalid(Row);
}

void TQuorQueueForm::EditFirstInvalid(int Row, bool OpenPicker)
{
    for (int c = 0; c < rqgQueues->ColCount(); ++c)
        if (ValidateCell(c, Row) != vsNormal && CanEdit(c, Row)) {
            // The picker opens as the editor of its column: once the queue's editor has ended (not again
            // at once after the picker was left).
            if (c == StartObjectCol) {
                if (OpenPicker)
                    QMetaObject::invokeMethod(
                        this,
                        [this, q = QueueOfRow(Row)] {
                            // The queue may have gone meanwhile: only a queue still listed is read.
                            const int row = q && Queues && Queues->IndexOfObject(q) >= 0 ? rqgQueues->RowOf(q) : -1;
                            // By the time this runs, things may have moved on: it opens the picker
                            // only if the queue is still shown and still lacks a start object, no
                            // other editor is open and no other dialog lies over this window.
                            if (row > 0 && isVisible() && !q->StartObject() && !rqgQueues->CurrentEditor() &&
                                QApplication::activeModalWidget() == this) {
                                rqgQueues->GoToCell(StartObjectCol, row);
                                rqgQueues->Edit(StartObjectCol, row);
                            }
                        },
                        Qt::QueuedConnection);
                // The search ends here even without OpenPicker; a missing start object then simply
                // stays marked in its cell.
                return;
            }
            rqgQueues->Edit(c, Row);
            return;
        }
}

void TQuorQueueForm::UpdateOkButton()
{
    bool changed = false;
    // Covers only the rows now in the grid; the loop below adds the queues that the area filter
    // hides.
    bool valid = rqgQueues->CellsValid(changed);
    // Changed queues of other areas count as well.
    for (int i = 0; Queues && i < Queues->Count(); ++i) {
        TQuorQueue *q = Queues->GetItem(i);
        if (q->IsSaved())
            continue;
        changed = true;
        // A queue to be deleted need not be complete. A changed queue of a hidden area without a
        // start object, however, keeps OK disabled.
        if (!q->IsDeleted() && (!IsValidQueueDomain(q->Domain()) || !q->StartObject()))
            valid = false;
    }
    btnOK->setEnabled(changed && valid);
}

bool TQuorQueueForm::Save()
{
    bool pending = false;
    for (int i = 0; Queues && i < Queues->Count(); ++i)
        pending = pending || !Queues->GetItem(i)->IsSaved();
    // True means that the window may close; with nothing changed no request is made.
    if (!pending)
        return true;
    rqgQueues->HideEditor();
    // Deletions first, in a bundle of their own; the queues the server deleted go.
    Queues->BatchSaveAllDeleted(bmBundle);
    // Runs backwards, as taking a queue out moves the later ones down. Its row is removed before
    // the object is freed.
    for (int i = Queues->Count() - 1; i >= 0; --i) {
        TQuorQueue *q = Queues->GetItem(i);
        if (!q->IsRemoved())
            continue;
        rqgQueues->DelObject(q);
        delete Queues->ExtractByIndex(i);
    }
    // Every unsaved queue must be a row of the grid's save: changes made under another area as well.
    bool hidden = false;
    for (int i = 0; i < Queues->Count(); ++i)
        hidden = hidden || (!Queues->GetItem(i)->IsSaved() && rqgQueues->RowOf(Queues->GetItem(i)) < 0);
    if (hidden && AreaFilterSession()) {
        // The grid saves only what it has rows for, so the view changes to "[All]" and is filled
        // again before the save. The view stays there if the save does not close the window.
        AreaFilter->SetOrgArea(AreaFilterSession()->FilterAllArea());
        FillGrid();
    }
    const TSaveResult saved = rqgQueues->SaveObjects(2, true);
    // The save may have changed the state of the queues, so the rows are written again before
    // UpdateOkButton() judges them.
    for (int r = TRQGridFrame::FixedRows(); r < rqgQueues->RowCount(); ++r)
        RefreshRow(r);
    UpdateOkButton();
    if (saved.Kind == TSaveResult::srCancelled)
        return false;
    // After a failure the user decides: true drops the unsaved changes and lets the window close,
    // false returns to the grid.
    if (!saved.Ok())
        return AskDiscardChanges(saved.Error);
    return true;
}

void TQuorQueueForm::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // Has to come before Save(), which hides the editor and first looks for unsaved queues; a
        // text still in the editor has to be in its queue by then.
        rqgQueues->CommitEditor();
        if (!Save())
            return;
    }
    // Reached directly when the window is closed without OK; changes are then dropped without a
    // question.
    TStandardForm::done(Result);
}

TFormData *TQuorQueueForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TQuorQueueFormData);
    // Settings of another type are left alone and passed on by the base as they are.
    if (auto *my = dynamic_cast<TQuorQueueFormData *>(FormData())) {
        my->ButtonBar = rqgQueues->ButtonsMode();
        my->GridLines = rqgQueues->Gridlines();
        my->Widths.clear();
        for (int c = 0; c < rqgQueues->ColCount(); ++c)
            my->Widths << rqgQueues->ColWidth(c);
        // Without the area column in the grid, the width FillGrid() remembered is handed on, so it
        // is not lost when the window closes on a single area.
        my->OrgAreaColWidth = rqgQueues->ColCount() == 4 ? rqgQueues->ColWidth(1) : OrgAreaColWidth;
    }
    return TStandardForm::GetFormData();
}

void TQuorQueueForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TQuorQueueFormData *>(Data);
    if (!my)
        return;
    rqgQueues->SetButtonsMode(TGridButtonsMode(my->ButtonBar));
    rqgQueues->SetGridlines(my->GridLines);
    OrgAreaColWidth = my->OrgAreaColWidth;
    // Widths go by column number and fit only the same layout: four widths kept under "[All]" are
    // not used for a grid of three columns. The remaining settings still apply then.
    if (my->Widths.size() == rqgQueues->ColCount())
        for (int c = 0; c < rqgQueues->ColCount(); ++c)
            if (my->Widths.at(c) > 0)
                rqgQueues->SetColWidth(c, my->Widths.at(c));
    // Comes after the loop, so the width kept for the area column also applies when the lists of
    // widths did not match.
    if (rqgQueues->ColCount() == 4 && OrgAreaColWidth > 0)
        rqgQueues->SetColWidth(1, OrgAreaColWidth);
}
