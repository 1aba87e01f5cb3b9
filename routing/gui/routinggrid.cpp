/*
 * Edits the routing rows of one area and source type in a grid whose number of columns follows the
 * rows. Load rebuilds the lists behind the combo boxes and makes FList; its TRouting objects are
 * the truth, and the cell texts are written from them by UpdateRow. An edit runs through
 * CanEditCell, GetCellControl and EditDone, which changes the routing and then refreshes the row.
 * FK, FQ and FD (key pairs, queueable column, destination triples) define the column layout that
 * GetCellKind decodes. CheckRows should precede Save, since Save itself does not check the rows.
 */
#include "routinggrid.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/contactsourcetype.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/udata.h"
#include "routing/escconstr.h"
#include "routing/escpoint.h"
#include "routing/routing.h"
#include "routing/searchorder.h"
#include "shell/core/colour.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/imagelists.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// Stands for "no key" and "no type" in the combo boxes; EditDone compares with it before it makes
// a row from the blank one.
const QString RoutGridNone = QStringLiteral("-NONE-");

// The editors are made once, hidden, and shared by all rows, so GetCellControl has to set their
// content each time one is opened.
QComboBox *RoutGridCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c->hide();
    return c;
}

QLineEdit *RoutGridEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setMaxLength(MaxLength);
    e->hide();
    return e;
}

// The items of a combo box with their objects (null for an item without one).
void RoutGridFill(QComboBox *Box, const QList<TRQObject *> &Items, const QString &EmptyText = QString(),
                  bool WithEmpty = false)
{
    // The item pointers are kept raw, so a box must be filled again or cleared whenever its
    // objects are freed. The empty item comes last, and GetCellControl relies on that for the key
    // box.
    Box->clear();
    for (TRQObject *o : Items)
        Box->addItem(o->GuiName(), QVariant::fromValue(static_cast<void *>(o)));
    if (WithEmpty)
        Box->addItem(EmptyText, QVariant::fromValue(static_cast<void *>(nullptr)));
}

// Null means either that nothing is selected or that the chosen item has no object; callers cannot
// tell the two apart.
TRQObject *RoutGridChosen(const QComboBox *Box)
{
    return Box->currentIndex() < 0 ? nullptr : static_cast<TRQObject *>(Box->currentData().value<void *>());
}

// A round badge with a letter, for the destination types without a service picture.
QPixmap RoutGridBadge(const QColor &Colour, const QString &Letter)
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, Letter);
    return pix;
}

} // namespace

// Returns a null pixmap where there is no picture, which makes the type cell show its text
// instead. The badges are function statics, painted on first use, because a QPixmap needs the
// running QGuiApplication.
QPixmap TRoutingGridFrame::DestPicture(const TRoutDest *Dest)
{
    if (!Dest)
        return {};
    switch (Dest->DestType()) {
    case rdtPull:
    case rdtPush:
        return Dest->Icon() >= 0 && IconList() ? IconList()->ilIcons.Image(Dest->Icon()) : QPixmap();
    case rdtAgent: {
        static const QPixmap agent = RoutGridBadge(QColor(40, 110, 190), QStringLiteral("A"));
        return agent;
    }
    case rdtExternal: {
        static const QPixmap external = RoutGridBadge(QColor(120, 80, 160), QStringLiteral("E"));
        return external;
    }
    case rdtEscPoint: {
        static const QPixmap point = RoutGridBadge(QColor(200, 120, 0), QStringLiteral("P"));
        return point;
    }
    case rdtEndRoute: {
        static const QPixmap end = RoutGridBadge(QColor(170, 40, 40), QStringLiteral("\u25A0"));
        return end;
    }
    default:
        return {};
    }
}

// Keys and escalation points are read once here for the life of the frame, while agents and queues
// come with Load. The layout is set before any area is known, so the grid has its headings even
// when empty.
TRoutingGridFrame::TRoutingGridFrame(QWidget *Owner) : TRQGridFrame(Owner)
{
    setObjectName(QStringLiteral("GridFrame"));
    cbUdataKey = RoutGridCombo(this, "cbUdataKey");
    cbUdataValue = RoutGridCombo(this, "cbUdataValue");
    edtUdataValue = RoutGridEdit(this, "edtUdataValue", 512);
    cbType = RoutGridCombo(this, "cbType");
    cbDomainPull = RoutGridCombo(this, "cbDomainPull");
    cbDomainPush = RoutGridCombo(this, "cbDomainPush");
    TellEqualItemsApart(cbDomainPull);
    TellEqualItemsApart(cbDomainPush);
    cbAgent = RoutGridCombo(this, "cbAgent");
    edtExternal = RoutGridEdit(this, "edtExternal", 80);
    edtExternal->setValidator(nullptr);
    edtExtMail = RoutGridEdit(this, "edtExtMail", 80);
    cbEscPoint = RoutGridCombo(this, "cbEscPoint");
    cbEndRoute = RoutGridCombo(this, "cbEndRoute");
    cbConstraint = RoutGridCombo(this, "cbConstraint");
    SetEmptyEnding(true);
    SetShowObjectState(true);
    SetButtons(gbExport);
    FKeys = TUdataList::CreateFromDB();
    FEscPoints = TEscPointList::CreateFromDB();
    FAgents = new TAgentList;
    SetLayout();
    OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal) {
        EditDone(ACol, ARow, OldVal, NewVal);
    };
    // Replaceable question. EditDone also uses it merely to show an error, and then ignores the
    // answer.
    Confirm = [this](const QString &Text) {
        return ShowMsg(Text, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
}

// The grid lets go of its rows first, then the rows are freed, and only after them the queues,
// escalation points, agents and keys that they may refer to.
TRoutingGridFrame::~TRoutingGridFrame()
{
    HideEditor();
    Clear();
    FreeList();
    if (FQueues) {
        FQueues->FreeObjects();
        delete FQueues;
    }
    delete FEscPoints;
    TRQObjectList::FreeAll(FAgents);
    TRQObjectList::FreeAll(FKeys);
}

// The pointers are copied out and the list is destroyed before the rows, so the list never holds a
// deleted row. The hint icons are keyed by row address and would otherwise be found again for a
// new row at the same address.
void TRoutingGridFrame::FreeList()
{
    if (!FList)
        return;
    QList<TRQObject *> rows;
    for (TRQObject *o : *FList)
        rows << o;
    FList.reset();
    FHintIcons.clear();
    qDeleteAll(rows);
}

// The columns are Order, then the key and value pairs, the optional Queueable, and the triples of
// type, destination and constraint. With FK = 2, FQ = 1 and FD = 2 there are 1 + 4 + 1 + 6 = 12
// columns: keys in 1 to 4, Queueable in 5, destinations from 6.
void TRoutingGridFrame::SetLayout()
{
    // The check box belongs to a column number, which moves with FK, so old ones are removed
    // before the new layout is set.
    for (int c = 0; c < ColCount(); ++c) {
        if (IsCheckBox(c))
            DelCheckBox(c);
    }
    SetColCount(1 + 2 * FK + FQ + 3 * FD);
    QStringList captions{QStringLiteral("Order")};
    for (int i = 0; i < FK; ++i)
        captions << QStringLiteral("Key") << QStringLiteral("Value");
    if (FQ)
        captions << QStringLiteral("Queueable");
    for (int j = 0; j < FD; ++j)
        captions << QStringLiteral("Type") << QStringLiteral("Destination") << QStringLiteral("Constraint");
    SetCaptions(captions);
    if (FQ)
        AddCheckBox(QueueableCol(), QStringLiteral("x"), QString());
}

void TRoutingGridFrame::Changed()
{
    if (OnChange)
        OnChange();
}

// Discards unsaved rows without asking, so the caller has to settle them first. Grid rows and
// routings go before the agents and queues they may point to.
void TRoutingGridFrame::Load(TOrgArea *OrgArea, TContactSourceType *SourceType)
{
    HideEditor();
    BeginUpdate();
    Clear();
    FreeList();
    // The agents depend on the area alone, so a mere change of the source type keeps them. Freeing
    // them leaves dangling pointers in cbAgent until it is cleared just below.
    if (OrgArea != FOrgArea) {
        FOrgArea = OrgArea;
        FAgents->FreeObjects();
        if (OrgArea)
            LoadAgentsForRouting(*FAgents, OrgArea, 0);
        QList<TRQObject *> agents;
        for (TRQObject *a : *FAgents)
            agents << a;
        cbAgent->clear();
        for (TRQObject *a : agents)
            cbAgent->addItem(a->DBName(), QVariant::fromValue(static_cast<void *>(a)));
    }
    FSourceType = SourceType;
    // The Queueable column exists only for a source type whose Media and Direction are both 1. FQ
    // is 0 or 1 so that it can be added straight into column counts.
    FQ = SourceType && SourceType->Media() == 1 && SourceType->Direction() == 1 ? 1 : 0;
    cbUdataKey->clear();
    if (SourceType) {
        QList<TRQObject *> keys;
        if (TUdataSubset *subset = FKeys->GetSubset(SourceType->DBName())) {
            for (TRQObject *k : *subset)
                keys << k;
        }
        RoutGridFill(cbUdataKey, keys, RoutGridNone, true);
    }
    // Back to the smallest layout; AddRoutingRow widens it again as the rows need, so a new area
    // does not keep the columns of the old one.
    FK = 1;
    FD = 1;
    SetLayout();
    if (FQueues) {
        FQueues->FreeObjects();
        delete FQueues;
        FQueues = nullptr;
    }
    QList<TRQObject *> pull, push;
    if (OrgArea && SourceType) {
        FQueues = TDomainList::CreateForMedia(OrgArea, SourceType->GetDirectionName(), SourceType->GetMediaName());
        for (TRQObject *o : *FQueues) {
            const auto *q = static_cast<TDomain *>(o);
            (q->Service() && q->Service()->Distribution() == 2 ? pull : push) << o;
        }
    }
    RoutGridFill(cbDomainPull, pull);
    RoutGridFill(cbDomainPush, push);
    cbType->clear();
    cbType->addItem(RoutGridNone);
    // The order of this list is the order in the box. For "chat" it gives push, pull, agent,
    // escalation point and end route; for "callback" both the external and the end route entry are
    // missing.
    QList<int> types{rdtPush, rdtPull, rdtAgent};
    const QString type = SourceType ? SourceType->DBName() : QString();
    if (type != QLatin1String("callback") && type != QLatin1String("chat"))
        types << rdtExternal;
    types << rdtEscPoint;
    if (type == QLatin1String("ivr") || type == QLatin1String("chat"))
        types << rdtEndRoute;
    for (int t : types)
        cbType->addItem(RoutDestTypeText(t), t);
    QList<TRQObject *> points;
    for (TRQObject *o : *FEscPoints) {
        const auto *p = static_cast<TEscalationPoint *>(o);
        if (p->OriginArea() == OrgArea && p->SourceType() && p->SourceType()->DBName() == type)
            points << o;
    }
    RoutGridFill(cbEscPoint, points);
    // End route has no destination to choose, so its box holds a single empty item whose object is
    // null.
    cbEndRoute->clear();
    cbEndRoute->addItem(QString(), QVariant::fromValue(static_cast<void *>(nullptr)));
    if (OrgArea && SourceType) {
        // The list is given FKeys and FQueues, so both must exist before it and outlive its rows.
        FList = std::make_unique<TRoutingList>(OrgArea, SourceType, FKeys, FQueues);
        QList<TRQObject *> constraints;
        for (TRQObject *c : *FList->Constraints())
            constraints << c;
        RoutGridFill(cbConstraint, constraints);
        for (TRQObject *o : *FList)
            AddRoutingRow(static_cast<TRouting *>(o));
    }
    Changed();
    EndUpdate(1, true);
}

// Mixes the background with the fixed colour (255, 213, 215) in the weights 128 and 127 of 255.
// White gives green (32640 + 27051) / 255 = 234 and blue (32640 + 27305) / 255 = 235, hence (255,
// 234, 235).
QColor TRoutingGridFrame::WarningColour(const QColor &Background)
{
    return QColor((128 * Background.red() + 127 * 255) / 255, (128 * Background.green() + 127 * 213) / 255,
                  (128 * Background.blue() + 127 * 215) / 255);
}

// Null for the header, for a row out of range and for the blank row at the end, which has no
// object. Callers use null to recognise the blank row.
TRouting *TRoutingGridFrame::RoutingAt(int Row) const
{
    if (Row < 1 || Row >= RowCount())
        return nullptr;
    return dynamic_cast<TRouting *>(RQObjects(Row));
}

void TRoutingGridFrame::EnsureKeyColumns(int N)
{
    if (N <= FK)
        return;
    const int add = N - FK;
    // The first column after the last pair. For FK = 1 and N = 3 it is 3, and two pairs are
    // inserted there, each pushing the one before to the right; their widths come from columns 1
    // and 2.
    const int at = 1 + 2 * FK;
    const bool hadQ = FQ == 1;
    // The inserted columns shift Queueable to the right. Its check box is removed at the old
    // number and added at the new one, which is right only once FK has been raised.
    if (hadQ)
        DelCheckBox(QueueableCol());
    for (int i = 0; i < add; ++i) {
        InsertCol(at);
        InsertCol(at);
        SetCaptions(at, QStringLiteral("Key"));
        SetCaptions(at + 1, QStringLiteral("Value"));
        SetColWidth(at, ColWidth(at - 2));
        SetColWidth(at + 1, ColWidth(at - 1));
    }
    FK = N;
    if (hadQ)
        AddCheckBox(QueueableCol(), QStringLiteral("x"), QString());
}

// Triples are appended at the right end, so no existing column moves and the check box can stay.
// Each new column takes the width of the one three to its left.
void TRoutingGridFrame::EnsureDestColumns(int N)
{
    while (FD < N) {
        const int at = ColCount();
        SetColCount(at + 3);
        SetCaptions(at, QStringLiteral("Type"));
        SetCaptions(at + 1, QStringLiteral("Destination"));
        SetCaptions(at + 2, QStringLiteral("Constraint"));
        for (int i = 0; i < 3; ++i)
            SetColWidth(at + i, ColWidth(at + i - 3));
        ++FD;
    }
}

// The columns are widened before the row is added, so each key and destination of the routing
// finds its cells.
int TRoutingGridFrame::AddRoutingRow(TRouting *Routing)
{
    EnsureKeyColumns(Routing->KeyCount());
    EnsureDestColumns(Routing->DestCount());
    const int row = AddRow(Routing);
    UpdateRow(row);
    return row;
}

QString TRoutingGridFrame::KeyValueText(int Index, const TRouting *Routing) const
{
    const TUdata *k = Routing->GetUdata(Index);
    return k ? k->GetValueText() : QString();
}

// Writes all cells of a row from its routing. It may also remove the row, so a caller must not
// rely on the row number afterwards.
void TRoutingGridFrame::UpdateRow(int Row)
{
    TRouting *r = RoutingAt(Row);
    if (!r) {
        if (!FList)
            return;
        r = FList->NewRouting();
        // The address of a new routing may be that of one deleted earlier, whose icons could still
        // be in the map.
        FHintIcons.remove(r);
        FList->Add(r);
        if (HasBlankRow() && Row == RowCount() - 1)
            Row = AddRow(r, true);
        else
            SetRQObjects(Row, r);
    }
    // Reported before the row can be left early, so that the Apply button follows any change that
    // ends in a refresh.
    if (!r->IsSaved())
        Changed();
    // A row that has lost its last key and its last destination says nothing any more and is
    // deleted with them.
    if (r->KeyCount() == 0 && r->DestCount() == 0) {
        DeleteRoutingRow(Row);
        return;
    }
    EnsureKeyColumns(r->KeyCount());
    EnsureDestColumns(r->DestCount());
    SetCells(0, Row, r->IsOutsideSearchOrder() ? QStringLiteral("X") : QString::number(r->SearchOrderPosition()));
    for (int i = 0; i < FK; ++i) {
        const TUdata *k = r->GetUdata(i);
        SetCells(1 + 2 * i, Row, k ? UdataGuiText(k) : QString());
        SetCells(2 + 2 * i, Row, k ? KeyValueText(i, r) : QString());
    }
    if (FQ)
        SetCells(QueueableCol(), Row, r->PlaceInQueue() ? QStringLiteral("x") : QString());
    for (int j = 0; j < FD; ++j) {
        const TRoutDest *d = r->GetDest(j);
        const int c = FirstDestCol() + 3 * j;
        SetCells(c, Row, d ? RoutDestTypeText(d->DestType()) : QString());
        SetCells(c + 1, Row, d ? d->GuiName() : QString());
        SetCells(c + 2, Row, d && d->Constraint() ? d->Constraint()->GuiName() : QString());
    }
    InvalidateRow(Row);
}

// A stored row is only marked and stays visible until Save removes it from the database. A new one
// is unknown there and goes at once: first from the grid, then from the list, and freed last, so
// that neither keeps a dead pointer.
void TRoutingGridFrame::DeleteRoutingRow(int Row)
{
    TRouting *r = RoutingAt(Row);
    if (!r)
        return;
    if (!r->IsNew()) {
        r->SetDeleted();
        InvalidateRow(Row);
    } else {
        DelRow(Row);
        FList->Remove(r);
        delete r;
    }
    Changed();
}

void TRoutingGridFrame::DeleteCurrentRow()
{
    if (RoutingAt(Row()))
        DeleteRoutingRow(Row());
}

// The copy goes into FList as well as into the grid, because Save and HasUnsaved work on the list.
// Rows that start from an escalation point are not copied.
void TRoutingGridFrame::CopyRow()
{
    TRouting *src = RoutingAt(Row());
    if (!src || !FList || src->IsSourceEscPoint())
        return;
    TRouting *copy = FList->NewRouting();
    FHintIcons.remove(copy);
    copy->SetDBName(src->DBName());
    copy->Assign(*src);
    FList->Add(copy);
    int row = Row();
    InsertRow(copy, row, true);
    UpdateRow(row);
    Changed();
}

bool TRoutingGridFrame::HasUnsaved() const
{
    return FList && !FList->IsSaved();
}

// Returns true at once when nothing is unsaved. On a database error the rows stay as edited, Msg
// gets the reason, and the cursor goes to the object the error names, if it names one.
bool TRoutingGridFrame::Save(QString &Msg)
{
    Msg.clear();
    if (!HasUnsaved())
        return true;
    BeginUpdate(true);
    try {
        FList->SaveAll2DB(false);
    } catch (const ERQDatabaseException &e) {
        EndUpdate(0, false);
        Msg = e.Message();
        if (e.ObjRef())
            GoToObject(e.ObjRef());
        return false;
    } catch (...) {
        EndUpdate(0, false);
        throw;
    }
    // The deleted rows are collected first, because removing them from the list while running
    // through it would upset the loop.
    QList<TRQObject *> gone;
    for (TRQObject *o : *FList) {
        if (o->IsDeleted())
            gone << o;
    }
    // The grid drops its rows before some of them are freed. It is then filled again in the list's
    // order, with the column numbers kept as they are.
    Clear();
    for (TRQObject *o : gone) {
        FList->Remove(o);
        FHintIcons.remove(o);
        delete o;
    }
    // All rows are marked as saved before they are added, since UpdateRow reports a change for
    // each row that is not saved.
    for (TRQObject *o : *FList)
        o->SetSaved();
    for (TRQObject *o : *FList)
        AddRoutingRow(static_cast<TRouting *>(o));
    EndUpdate(0, true);
    Changed();
    return true;
}

// Returns an empty text for a valid row, and also for a null or deleted one, which needs no
// complete data. The key and destination counts are tested first, so the last destination exists
// when it is looked up.
QString TRoutingGridFrame::GetRoutingError(const TRouting *r)
{
    if (!r || r->IsDeleted())
        return QString();
    if (r->KeyCount() == 0)
        return QStringLiteral("Contact data keys for the routing are missing");
    if (r->DestCount() == 0)
        return QStringLiteral("Escalation for the routing is missing");
    if (!r->GetDest(r->DestCount() - 1)->IsNoEscalation())
        return QStringLiteral("The routing constraint \"noEscalation\" is missing at the end of a row.");
    QString msg;
    // The loop does not stop at the first finding, so the last faulty destination gives the text.
    // If the first lacks a constraint and the second a destination, the message is about the
    // missing destination.
    for (const TRoutDest *d : r->Dests()) {
        if (d->DestType() != rdtEndRoute) {
            if (d->Value().isEmpty())
                msg = QStringLiteral("You have not entered a destination");
            else if (!d->Constraint())
                msg = QStringLiteral("You have not entered an escalation constraint");
        } else if (!d->IsNoEscalation()) {
            msg = QStringLiteral("Routing contraint must be \"noEscalation\" after \"end route\"");
        }
    }
    return msg;
}

QString TRoutingGridFrame::GetRowError(int Row) const
{
    return GetRoutingError(RoutingAt(Row));
}

// Stops at the first faulty row and selects it, so the user sees the row that Msg speaks of.
bool TRoutingGridFrame::CheckRows(QString &Msg)
{
    Msg.clear();
    if (!HasUnsaved())
        return true;
    // The rows in the grid's order, from the first to the last before the blank row.
    for (int r = FixedRows(); r <= LastDataRow(); ++r) {
        const QString err = GetRoutingError(RoutingAt(r));
        if (err.isEmpty())
            continue;
        SelectRow(r);
        Msg = err;
        return false;
    }
    // Rows the find filter hides are saved as well: they are checked after, and a failing one is shown.
    for (TRQObject *o : *FList) {
        if (RowOf(o) > 0)
            continue;
        const QString err = GetRoutingError(static_cast<TRouting *>(o));
        if (err.isEmpty())
            continue;
        // Clearing the filter brings the hidden row back into the grid; only then does RowOf find
        // a row number to select.
        ClearFilter();
        if (const int row = RowOf(o); row > 0)
            SelectRow(row);
        Msg = err;
        return false;
    }
    return true;
}

// Null also for the cells of a triple that the row does not use, so one test covers the blank row,
// the columns on the left and the unused triples.
TRoutDest *TRoutingGridFrame::DestAt(int ACol, int ARow) const
{
    const TRouting *r = RoutingAt(ARow);
    if (!r || ACol < FirstDestCol())
        return nullptr;
    return r->GetDest(DestIndexOf(ACol));
}

// Tells what a cell means from its column and the row's own counts, as rows may use fewer pairs
// and triples than the grid has. Editing, drawing and hints all rest on this, so a change of the
// layout has to be made here too.
int TRoutingGridFrame::GetCellKind(int ACol, int ARow) const
{
    if (ARow < 1)
        return rckHeader;
    if (ACol == 0)
        return rckOrder;
    if (ACol == 1)
        return rckKey;
    const TRouting *r = RoutingAt(ARow);
    if (!r)
        return rckNothing;
    if (ACol <= 2 * FK) {
        const int c = ACol - 1;
        const int index = c / 2;
        if (index < r->KeyCount())
            return c % 2 == 0 ? rckKey : rckValue;
        // The first unused pair offers its key cell, so that a key can be added. With one key and
        // FK = 2, column 3 gives c = 2 and index 1 and is a key, while column 4 is nothing until
        // that key is set.
        if (index == r->KeyCount() && c % 2 == 0)
            return rckKey;
        return rckNothing;
    }
    if (FQ && ACol == QueueableCol())
        return rckQueueable;
    // The same rule for triples: with one destination, offset 3 is the type cell that adds a
    // second one, and offsets 4 and 5 are nothing.
    const int b = ACol - FirstDestCol();
    const int index = b / 3;
    if (index < r->DestCount())
        return b % 3 == 0 ? rckType : (b % 3 == 1 ? rckDest : rckConstraint);
    if (index == r->DestCount() && b % 3 == 0)
        return rckType;
    return rckNothing;
}

// In the blank row only the first key can be entered; it creates the row. A routing from an
// escalation point keeps its keys and values fixed, but its destinations may be edited.
bool TRoutingGridFrame::CanEditCell(int ACol, int ARow)
{
    if (ReadOnly() || !FList)
        return false;
    const TRouting *r = RoutingAt(ARow);
    if (r && r->IsDeleted())
        return false;
    if (!r)
        return ACol == 1;
    switch (GetCellKind(ACol, ARow)) {
    case rckKey:
    case rckValue:
        return !r->IsSourceEscPoint();
    case rckQueueable:
        return r->IsQueueable();
    case rckType:
    case rckDest:
    case rckConstraint:
        return true;
    default:
        return false;
    }
}

bool TRoutingGridFrame::GetCellControl(int ACol, int ARow, QWidget *&Editor)
{
    Editor = nullptr;
    const TRouting *r = RoutingAt(ARow);
    switch (GetCellKind(ACol, ARow)) {
    case rckKey: {
        const int i = cbUdataKey->findText(Cells(ACol, ARow));
        // An unknown or empty text selects the last item, which is the "-NONE-" entry.
        cbUdataKey->setCurrentIndex(i < 0 ? cbUdataKey->count() - 1 : i);
        Editor = cbUdataKey;
        break;
    }
    case rckValue: {
        const TUdata *k = r ? r->GetUdata((ACol - 1) / 2) : nullptr;
        if (k && k->HasValueSet() && k->ValueList()) {
            cbUdataValue->clear();
            for (TRQObject *v : *k->ValueList())
                cbUdataValue->addItem(v->DisplayText(), QVariant::fromValue(static_cast<void *>(v)));
            // A value outside the set is put in front with a null object, so the editor can show
            // it. It cannot be chosen anew, because EditDone takes a null object as a reason to
            // revert.
            if (cbUdataValue->findText(Cells(ACol, ARow)) < 0)
                cbUdataValue->insertItem(0, Cells(ACol, ARow), QVariant::fromValue(static_cast<void *>(nullptr)));
            cbUdataValue->setCurrentIndex(cbUdataValue->findText(Cells(ACol, ARow)));
            Editor = cbUdataValue;
        } else {
            edtUdataValue->setText(Cells(ACol, ARow));
            Editor = edtUdataValue;
        }
        break;
    }
    case rckType: {
        const int index = DestIndexOf(ACol);
        // The box is shared by all cells, so its escalation point item is switched on or off for
        // this row and position at each opening.
        const bool allowEsc = r ? r->GetAllowEscPoint(index) : true;
        const int esc = cbType->findData(int(rdtEscPoint));
        if (auto *model = qobject_cast<QStandardItemModel *>(cbType->model()); model && esc >= 0)
            model->item(esc)->setEnabled(allowEsc);
        const int i = cbType->findText(Cells(ACol, ARow));
        cbType->setCurrentIndex(i < 0 ? 0 : i);
        Editor = cbType;
        break;
    }
    case rckDest: {
        const TRoutDest *d = DestAt(ACol, ARow);
        if (!d)
            break;
        switch (d->DestType()) {
        // The editor follows the type of the destination, so a type has to be set before a
        // destination can be entered; without one there is no destination cell.
        case rdtPull:
            Editor = cbDomainPull;
            break;
        case rdtPush:
            Editor = cbDomainPush;
            break;
        case rdtAgent:
            Editor = cbAgent;
            break;
        case rdtExternal:
            Editor = FSourceType && FSourceType->DBName() == QLatin1String("ivr") ? edtExternal : edtExtMail;
            break;
        case rdtEscPoint:
            Editor = cbEscPoint;
            break;
        case rdtEndRoute:
            Editor = cbEndRoute;
            break;
        default:
            break;
        }
        if (auto *box = qobject_cast<QComboBox *>(Editor))
            box->setCurrentIndex(box->findText(Cells(ACol, ARow)));
        else if (auto *edit = qobject_cast<QLineEdit *>(Editor))
            edit->setText(Cells(ACol, ARow));
        break;
    }
    case rckConstraint:
        cbConstraint->setCurrentIndex(cbConstraint->findText(Cells(ACol, ARow)));
        Editor = cbConstraint;
        break;
    default:
        break;
    }
    if (Editor)
        Editor->raise();
    return Editor != nullptr;
}

// Carries the new text into the routing. Each refused entry puts the old text back and returns, so
// that the refresh at the end runs only for entries taken over.
void TRoutingGridFrame::EditDone(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (OldVal == NewVal || !FList)
        return;
    const int kind = GetCellKind(ACol, ARow);
    TRouting *r = RoutingAt(ARow);
    // Captures the row number by value, so it still means the edited cell after ARow has moved on
    // to a new row.
    auto revert = [this, ACol, ARow, OldVal] { SetCells(ACol, ARow, OldVal); };
    switch (kind) {
    case rckKey: {
        if (!r) {
            if (NewVal == RoutGridNone || NewVal.isEmpty()) {
                revert();
                return;
            }
            // The blank row must stay blank: its text is put back, and the new routing gets a row
            // of its own, to which ARow then points for the rest of the method.
            revert();
            r = FList->NewRouting();
            FHintIcons.remove(r);
            FList->Add(r);
            ARow = AddRow(r, true);
        }
        r->SetUdata((ACol - 1) / 2, static_cast<TUdata *>(RoutGridChosen(cbUdataKey)));
        break;
    }
    case rckValue: {
        TUdata *k = r ? r->GetUdata((ACol - 1) / 2) : nullptr;
        if (!k)
            return;
        // The object chosen in the box counts, not its text, as two entries of the set may show
        // the same text.
        if (CurrentEditor() == cbUdataValue || (k->HasValueSet() && k->ValueList())) {
            TRQObject *v = RoutGridChosen(cbUdataValue);
            if (!v) {
                revert();
                return;
            }
            k->SelectSetValue(v);
        } else {
            TSyntaxErrorInfo err;
            // Free text has to pass the key's own check; on failure the box only shows the reason.
            if (!k->ValidateValue(NewVal, err)) {
                revert();
                Confirm(err.Msg);
                return;
            }
            k->SetValue(NewVal);
        }
        r->SetChanged();
        break;
    }
    case rckType: {
        if (!r)
            return;
        const int type = RoutDestTypeOfText(NewVal);
        const int index = DestIndexOf(ACol);
        TRoutDest *d = r->GetDest(index);
        if (d) {
            const int old = d->DestType();
            if (type == rdtNone) {
                r->DeleteDest(d);
            } else {
                d->SetDestType(type);
                r->SetChanged();
            }
            // Leaving the escalation point type can make a queue the row's first destination. If
            // another row already has place in queue for it, this row gives its mark up, so that
            // one queue is not marked twice.
            if (old == rdtEscPoint && r->PlaceInQueue() && r->GetDest(0) &&
                FList->IndexOfQueueRow(r->GetDest(0)->DBName(), r) >= 0)
                r->SetPlaceInQueue(false);
        } else if (type != rdtNone) {
            r->AddDest(type);
        }
        break;
    }
    case rckDest: {
        TRoutDest *d = DestAt(ACol, ARow);
        if (!d)
            return;
        if (d->DestType() == rdtExternal) {
            const bool ivr = FSourceType && FSourceType->DBName() == QLatin1String("ivr");
            // For "ivr" the external destination is a number, so nothing but digits passes: "0123"
            // is taken, "+49" and "12 3" are refused. Other source types take the text as it is.
            if (ivr && !QRegularExpression(QStringLiteral("^[0-9]+$")).match(NewVal).hasMatch()) {
                revert();
                Confirm(QStringLiteral("%1 has not been filled in correctly.\r\nValid characters are :[%2]")
                            .arg(QStringLiteral("External"), QStringLiteral("\"0\"..\"9\"")));
                return;
            }
            d->SetValue(NewVal);
            d->SetChanged();
            break;
        }
        QComboBox *source = d->DestType() == rdtPull   ? cbDomainPull
                            : d->DestType() == rdtPush ? cbDomainPush
                            : d->DestType() == rdtAgent ? cbAgent
                            : d->DestType() == rdtEscPoint ? cbEscPoint
                                                           : cbEndRoute;
        TRQObject *item = RoutGridChosen(source);
        // Place in queue concerns the first destination only, so a change further right asks
        // nothing.
        if (item && r->GetDest(0) == d && r->PlaceInQueue()) {
            const int other = FList->IndexOfQueueRow(item->DBName(), r);
            auto *q = dynamic_cast<TDomain *>(item);
            if (other >= 0) {
                const TRQObject *otherRow = FList->GetItem(other);
                if (!Confirm(QStringLiteral("The destination %1 was enabled for place in queue on row %2; enabling "
                                            "place in queue on the current row instead.")
                                 .arg(item->GuiName())
                                 .arg(RowOf(otherRow)))) {
                    revert();
                    return;
                }
                // The mark moves to this row, so the other row loses it here. Its cell is brought
                // up to date by RefreshQueueable at the end.
                FList->GetItem(other)->SetPlaceInQueue(false);
            } else if (q && !q->InquiryShow()) {
                if (!Confirm(QStringLiteral("The current row is queueable, but the chosen destination (%1) is not "
                                            "enabled for place in queue.\r\nKeep %1 as the new destination and "
                                            "uncheck the row?\r\n([%2] aborts the change and reverts the "
                                            "destination back to %3.)")
                                 .arg(NewVal, QStringLiteral("Cancel"), OldVal))) {
                    revert();
                    return;
                }
                r->SetPlaceInQueue(false);
            }
        }
        d->SetDomain(item);
        break;
    }
    case rckConstraint: {
        TRoutDest *d = DestAt(ACol, ARow);
        if (!d)
            return;
        d->SetConstraint(static_cast<TEscConstr *>(RoutGridChosen(cbConstraint)));
        break;
    }
    default:
        return;
    }
    // The row is rewritten from its routing, and then the marks of all rows, because a mark may
    // have been taken from a row other than the edited one.
    UpdateRow(ARow);
    RefreshQueueable();
}

void TRoutingGridFrame::RefreshQueueable()
{
    if (!FQ)
        return;
    for (int row = 1; row < RowCount(); ++row) {
        if (const TRouting *r = RoutingAt(row))
            SetCells(QueueableCol(), row, r->PlaceInQueue() ? QStringLiteral("x") : QString());
    }
}

// The inherited toggle runs first and changes only the cell; its new state is then offered to the
// routing. If the question is refused, the routing stays as it was and RefreshQueueable puts the
// cell back.
void TRoutingGridFrame::ToggleCheckState(int ACol, int ARow, QWidget *Ctrl)
{
    TRouting *r = RoutingAt(ARow);
    if (!FQ || ACol != QueueableCol() || !r || !FList) {
        TRQGridFrame::ToggleCheckState(ACol, ARow, Ctrl);
        return;
    }
    if (!CanEditCell(ACol, ARow))
        return;
    const bool before = r->PlaceInQueue();
    TRQGridFrame::ToggleCheckState(ACol, ARow, Ctrl);
    const bool checked = IsChecked(ACol, ARow);
    bool apply = true;
    if (checked && r->GetDest(0)) {
        const int other = FList->IndexOfQueueRow(r->GetDest(0)->Value(), r);
        if (other >= 0)
            apply = Confirm(QStringLiteral("Checking this box will \"move\" the check mark from the currently "
                                           "checked row %1.")
                                .arg(RowOf(FList->GetItem(other))));
    }
    if (apply)
        r->SetPlaceInQueue(checked);
    RefreshQueueable();
    // Compared with the routing's state before the click, so a refused toggle does not report a
    // change.
    if (r->PlaceInQueue() != before)
        Changed();
}

void TRoutingGridFrame::SelectionChanged()
{
    TRQGridFrame::SelectionChanged();
    // Moves within a row are not reported, since the buttons that depend on OnRowChange look at
    // the row alone.
    if (Row() != FLastRow) {
        FLastRow = Row();
        if (OnRowChange)
            OnRowChange();
    }
}

bool TRoutingGridFrame::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    if (ARow == 0) {
        // Placed by the grid as every header hint is; the two captions' own texts.
        const bool shown = TRQGridFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
        if (ACol == 0)
            HintInfo.HintStr = QStringLiteral("Routing search order");
        else if (FQ && ACol == QueueableCol())
            HintInfo.HintStr = QStringLiteral("Enables \"place in queue\" to a specific routing row");
        else
            return shown;
        return true;
    }
    const bool shown = TRQGridFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
    const TRouting *r = RoutingAt(ARow);
    if (!r)
        return shown;
    const int kind = GetCellKind(ACol, ARow);
    // A constraint with parameters shows their values as the hint wherever the mouse is in the
    // cell, unlike the warnings below.
    if (kind == rckConstraint) {
        if (const TRoutDest *d = DestAt(ACol, ARow); d && d->Constraint() && d->Constraint()->Base() &&
                                                    d->Constraint()->Params().Count() > 0) {
            QStringList values;
            for (TRQObject *p : d->Constraint()->Params())
                values << p->DisplayText();
            HintInfo.HintStr = RoutingCommaText(values);
        }
    }
    // The line of a warning only over the cell's hint icon (its top right corner).
    if (!OverHintIcon(ACol, ARow, Pos))
        return !HintInfo.HintStr.isEmpty() || shown;
    QString extra;
    if (ACol == 0 && r->IsOutsideSearchOrder())
        extra = QStringLiteral("This row is not used in the routing search order!");
    if (kind == rckDest) {
        if (const TRoutDest *d = DestAt(ACol, ARow); d && d->DestType() == rdtAgent && d->IsNoEscalation())
            extra = QStringLiteral("This agent is the final destination of the routing,\r\nwhich might leave "
                                   "contacts unhandled if the\r\nagent is not logged in. This is not recommended.");
    }
    if (kind == rckValue) {
        if (const TUdata *k = r->GetUdata((ACol - 1) / 2); k && k->IsValueOutsideSet())
            extra = QStringLiteral("The contact data key \"%1\" has a value (%2) that does not exist in the set of "
                                   "valid values.")
                        .arg(UdataGuiText(k), k->Value());
    }
    if (extra.isEmpty())
        return shown;
    // A warning is added below a hint that is already there, so a cut-off cell text and its
    // warning are both readable.
    HintInfo.HintStr = HintInfo.HintStr.isEmpty() ? extra : HintInfo.HintStr + QStringLiteral("\r\n") + extra;
    return true;
}

// Paints over the inherited drawing in a fixed order: the warning's background and text, the
// picture of the type, the hint icon, then the lines and the focus. A filled background painted
// later would cover what is already there.
void TRoutingGridFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    const TRouting *r = RoutingAt(ARow);
    if (!r)
        return;
    const QRect rect = Option.rect;
    const int kind = GetCellKind(ACol, ARow);
    bool warn = false;
    if (kind == rckValue) {
        const TUdata *k = r->GetUdata((ACol - 1) / 2);
        warn = k && k->IsValueOutsideSet();
    } else if (kind == rckDest || kind == rckConstraint) {
        const TRoutDest *d = DestAt(ACol, ARow);
        warn = d && d->DestType() == rdtAgent && d->IsNoEscalation();
    }
    // An agent as the last destination tints both its destination and its constraint cell, but
    // only the destination carries the icon, so its hint has one place.
    const bool hintIcon = (warn && kind != rckConstraint) || (ACol == 0 && r->IsOutsideSearchOrder());
    QPixmap icon;
    if (hintIcon && IconList() && IconList()->ilHintIcons.Count() > 2)
        icon = IconList()->ilHintIcons.Image(2);
    const bool focused = ARow == Row() && ACol == Col() && Grid()->hasFocus();
    QColor warnText;
    if (warn) {
        // Blended from the cell's own background (selection and current cell included), the text in the
        // row state's colour up to the icon: the one of the selection, or of the unselected cell where that
        // reads better on the blend (the selection's white on a pale blend does not).
        TColor bg = 0, fg = 0;
        CalcCellColors(ACol, ARow, bg, fg);
        const QColor back = WarningColour(ColorToQColor(bg));
        int scheme = 0, state = 0;
        CellLook(ACol, ARow, scheme, state);
        const TColor plain = GetCellTextColour(scheme, state, 0);
        const TColor blend = QColorToColor(back);
        warnText = ColorToQColor(ContrastScore(ColorToLinear(plain), ColorToLinear(blend)) >
                                         ContrastScore(ColorToLinear(fg), ColorToLinear(blend))
                                     ? plain
                                     : fg);
        Painter->fillRect(rect, back);
        Painter->setPen(warnText);
        // The text ends before the icon: with one 16 pixels wide, 18 are kept free on the right,
        // without an icon 3.
        const int right = kind != rckConstraint && !icon.isNull() ? 2 + icon.width() : 3;
        const QRect text = rect.adjusted(3, 0, -right, 0);
        Painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          Painter->fontMetrics().elidedText(Cells(ACol, ARow), Qt::ElideRight, text.width()));
    }
    if (kind == rckType) {
        const QPixmap pix = DestPicture(DestAt(ACol, ARow));
        if (!pix.isNull()) {
            QRect box(QPoint(0, 0), pix.size());
            box.moveCenter(rect.center());
            Painter->drawPixmap(box.topLeft(), pix);
        }
    }
    // Hint icon 2 beside the warning cells and in column 0 of a row outside the search order.
    SetCellHintIcon(ACol, ARow, hintIcon ? 2 : -1);
    if (!icon.isNull()) {
        // In a deleted row the icon is drawn at 40 % opacity, on a transparent copy so that the
        // shared picture stays as it is.
        if (r->IsDeleted()) {
            QPixmap grey(icon.size());
            grey.fill(Qt::transparent);
            QPainter gp(&grey);
            gp.setOpacity(0.4);
            gp.drawPixmap(0, 0, icon);
            icon = grey;
        }
        Painter->drawPixmap(rect.right() - 1 - icon.width(), rect.center().y() - icon.height() / 2, icon);
    }
    // A row outside the search order: lines at the top and bottom in the error colour, the focused cell
    // excepted.
    if (r->IsOutsideSearchOrder() && !focused) {
        Painter->setPen(ColorToQColor(GetCellTextColour(gcsNormal, gtsError, 0)));
        Painter->drawLine(rect.topLeft(), rect.topRight());
        Painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    // A line on the right of the last value column parts the keys from the rest; with FK = 2 that
    // is column 4.
    if (ACol == 2 * FK) {
        Painter->setPen(Option.palette.windowText().color());
        Painter->drawLine(rect.right() - 1, rect.top(), rect.right() - 1, rect.bottom());
    }
    // The warning's background covered the focus rectangle of the inherited drawing.
    if (warn && focused)
        DrawCellFocus(Painter, rect, warnText);
}

// Only the shown text is emptied, as GridDrawCell paints the picture there. The cell itself keeps
// the type's text, which GetCellControl needs to find the item in the box.
void TRoutingGridFrame::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (GetCellKind(ACol, ARow) == rckType && !DestPicture(DestAt(ACol, ARow)).isNull())
        Text.clear();
}

// With a picture in place of the text, the column needs only the picture's size, not that of the
// hidden type name.
void TRoutingGridFrame::DoMeasureCell(int ACol, int ARow, QSize &Size)
{
    TRQGridFrame::DoMeasureCell(ACol, ARow, Size);
    if (GetCellKind(ACol, ARow) == rckType) {
        const QPixmap pix = DestPicture(DestAt(ACol, ARow));
        if (!pix.isNull())
            Size = pix.size();
    }
}

bool TRoutingGridFrame::OverHintIcon(int ACol, int ARow, const QPoint &Pos) const
{
    if (GetCellHintIcon(ACol, ARow) < 0 || !IconList() || IconList()->ilHintIcons.Count() <= 2)
        return false;
    // The model counts data rows without the header, hence the fixed rows are taken off.
    const QRect cell = Grid()->visualRect(Grid()->model()->index(ARow - FixedRows(), ACol));
    const QSize icon = IconList()->ilHintIcons.Image(2).size();
    // Covers the icon and a margin of 2. For a cell whose right edge is 99 and an icon 16 wide,
    // the area starts at 100 - 18 = 82, the same left edge at which GridDrawCell paints it.
    return QRect(cell.right() + 1 - (icon.width() + 2), cell.top(), icon.width() + 2, icon.height() + 2).contains(Pos);
}

// The map holds the icon number plus one, so that 0, the filler for untouched columns, comes back
// as -1: icon 2 is stored as 3.
int TRoutingGridFrame::GetCellHintIcon(int ACol, int ARow) const
{
    const QList<int> icons = FHintIcons.value(RQObjects(ARow));
    return ACol >= 0 && ACol < icons.size() ? icons.at(ACol) - 1 : -1;
}

void TRoutingGridFrame::SetCellHintIcon(int ACol, int ARow, int Icon)
{
    const TRQObject *obj = RQObjects(ARow);
    if (!obj || ACol < 0)
        return;
    auto it = FHintIcons.find(obj);
    // Clearing an icon that was never set must not create an entry, or painting would add one for
    // each row.
    if (Icon < 0 && (it == FHintIcons.end() || ACol >= it->size()))
        return;
    QList<int> &icons = FHintIcons[obj];
    // Filled up with zeros to the wanted column: icon 2 in column 4 of a new entry gives 0, 0, 0,
    // 0, 3.
    while (icons.size() <= ACol)
        icons << 0;
    icons[ACol] = Icon + 1;
}

void TRoutingGridFrame::DoPopup(QMenu *Menu)
{
    TRQGridFrame::DoPopup(Menu);
    auto *ins = Menu->findChild<QAction *>(QStringLiteral("pmiInsDest"));
    auto *del = Menu->findChild<QAction *>(QStringLiteral("pmiDelDest"));
    // The two actions are looked up by name and made together only if missing, so a menu that is
    // opened again does not get them twice.
    if (!ins) {
        Menu->addSeparator();
        ins = Menu->addAction(QStringLiteral("Insert new destination"), this, &TRoutingGridFrame::pmiInsDestClick);
        ins->setObjectName(QStringLiteral("pmiInsDest"));
        ins->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
        del = Menu->addAction(QStringLiteral("Delete destination"), this, &TRoutingGridFrame::pmiDelDestClick);
        del->setObjectName(QStringLiteral("pmiDelDest"));
        del->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    }
    // DestAt returns a destination only where there is a routing, so RoutingAt can be used without
    // a test of its own.
    const bool onDest = !ReadOnly() && DestAt(Col(), Row()) && !RoutingAt(Row())->IsDeleted();
    ins->setEnabled(onDest);
    del->setEnabled(onDest);
}

void TRoutingGridFrame::pmiInsDestClick()
{
    TRouting *r = RoutingAt(Row());
    TRoutDest *d = DestAt(Col(), Row());
    if (!r || !d)
        return;
    const int index = DestIndexOf(Col());
    if (r->DestCount() >= FD)
        EnsureDestColumns(FD + 1);
    // The new destination goes in front of the current one and has no type yet. The type cell is
    // opened at once, because the destination cell can offer an editor only after a type is
    // chosen.
    r->InsertDest(index, rdtNone);
    UpdateRow(Row());
    GoToCell(FirstDestCol() + 3 * index, Row());
    Edit(FirstDestCol() + 3 * index, Row());
}

void TRoutingGridFrame::pmiDelDestClick()
{
    TRouting *r = RoutingAt(Row());
    TRoutDest *d = DestAt(Col(), Row());
    if (!r || !d)
        return;
    // Taken before the deletion, since UpdateRow may remove the whole row when neither keys nor
    // destinations are left.
    const int row = Row();
    r->DeleteDest(d);
    UpdateRow(row);
}
