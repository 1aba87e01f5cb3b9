/*
 * Shows the stored escalation points in a read-only grid and lets the user add or delete them
 * through the fields and buttons below it. The constructor loads the list from the database, turns
 * each point into a row and fills the choice boxes. Grid rows carry pointers to points that the
 * list owns, so a row has to go before its point is freed. Add checks the input, asks for
 * confirmation, saves the point and then puts it in the list and the grid; Delete saves the
 * deletion first and then drops the row and the point.
 */
#include "escpointfrm.h"

#include "base/errortexts.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "routing/escpoint.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The order matters twice: entry i is the heading of grid column i and also the label above input
// i, so a reordering here must be matched in AddPointRow and in the inputs array of the
// constructor.
const char *const EscPointCaptions[] = {"Escalation point", "From organisation area", "To organisation area",
                                        "Contact type"};

// A null area gives an empty cell instead of a dereference.
QString EscPointAreaText(const TRQObject *Area)
{
    return Area ? Area->GuiName() : QString();
}

} // namespace

TEscPointFrm::TEscPointFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("EscPointFrm"));
    setWindowTitle(QStringLiteral("Escalation points"));
    setMinimumSize(528, 240);
    // Add and Delete write to the database at once, so there is no pending change that Cancel
    // could drop.
    btnCancel->hide();

    auto *layout = new QVBoxLayout(pnlMain);
    rqgPoints = new TRQGridFrame(pnlMain);
    rqgPoints->setObjectName(QStringLiteral("rqgPoints"));
    layout->addWidget(rqgPoints, 1);
    QStringList captions;
    for (const char *c : EscPointCaptions)
        captions << QString::fromLatin1(c);
    rqgPoints->SetColCount(4);
    rqgPoints->SetCaptions(captions);
    for (int c = 0; c < 4; ++c)
        rqgPoints->SetNoEdit(c, true);
    rqgPoints->SetRowSelect(true);
    rqgPoints->SetElastic(3, 1);

    auto *fields = new QGridLayout;
    layout->addLayout(fields);
    lblEscalationPoint = new QLabel(captions.at(0), pnlMain);
    edtEscalationPoint = new QLineEdit(pnlMain);
    edtEscalationPoint->setObjectName(QStringLiteral("edtEscalationPoint"));
    edtEscalationPoint->setMaxLength(TEscalationPoint::NameMaxLength);
    lblEscalationPoint->setBuddy(edtEscalationPoint);
    cbFromOrgArea = new QComboBox(pnlMain);
    cbFromOrgArea->setObjectName(QStringLiteral("cbFromOrgArea"));
    cbToOrgArea = new QComboBox(pnlMain);
    cbToOrgArea->setObjectName(QStringLiteral("cbToOrgArea"));
    cbServices = new QComboBox(pnlMain);
    cbServices->setObjectName(QStringLiteral("cbServices"));
    // Runs parallel to the captions: i = 2 puts "To organisation area" in row 0, column 2 of the
    // layout and cbToOrgArea right below it.
    QWidget *inputs[] = {edtEscalationPoint, cbFromOrgArea, cbToOrgArea, cbServices};
    for (int i = 0; i < 4; ++i) {
        QLabel *label = i == 0 ? lblEscalationPoint : new QLabel(captions.at(i), pnlMain);
        label->setBuddy(inputs[i]);
        fields->addWidget(label, 0, i);
        fields->addWidget(inputs[i], 1, i);
    }
    auto *buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add"), pnlMain);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("Delete"), pnlMain);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    buttons->addStretch(1);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    layout->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, &TEscPointFrm::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TEscPointFrm::btnDeleteClick);

    FList = TEscPointList::CreateFromDB();
    rqgPoints->BeginUpdate();
    for (int i = 0; i < FList->Count(); ++i)
        AddPointRow(FList->GetItem(i), false);
    rqgPoints->EndUpdate(true);
    rqgPoints->FitColumns(true, true);

    // Without a session both area boxes stay empty, and Add then stops at the request to choose an
    // area. Each entry keeps its area's pointer as a number, which ChosenArea turns back.
    if (TAreaFilterSession *session = AreaFilterSession()) {
        for (TRQObject *area : session->FilterAccessibleAreas()) {
            cbFromOrgArea->addItem(area->GuiName(), QVariant::fromValue(quintptr(area)));
            cbToOrgArea->addItem(area->GuiName(), QVariant::fromValue(quintptr(area)));
        }
    }
    // Entries carry no data here: the box index is the index into SourceTypes(), and btnAddClick
    // relies on that. Sorting or filtering this box would assign the wrong type.
    for (int i = 0; i < FList->SourceTypes()->Count(); ++i)
        cbServices->addItem(FList->SourceTypes()->GetItem(i)->GuiName());
    // A combo box selects its first entry by itself when it is filled; -1 undoes that, so the user
    // has to make a deliberate choice and the checks in btnAddClick can notice a missing one.
    for (QComboBox *box : {cbFromOrgArea, cbToOrgArea, cbServices})
        box->setCurrentIndex(-1);
}

TEscPointFrm::~TEscPointFrm()
{
    // The rows point at objects of the list, so they are cleared before the list is deleted.
    rqgPoints->Clear();
    delete FList;
}

// Serves both the initial load, where Select is false, and a freshly saved point, which is
// selected. The row keeps the pointer, by which btnDeleteClick finds the point again.
void TEscPointFrm::AddPointRow(TEscalationPoint *Point, bool Select)
{
    const int row = rqgPoints->AddRow(Point, Select);
    rqgPoints->SetCells(0, row, Point->GuiName());
    rqgPoints->SetCells(1, row, EscPointAreaText(Point->OriginArea()));
    rqgPoints->SetCells(2, row, EscPointAreaText(Point->ReceivingArea()));
    rqgPoints->SetCells(3, row, Point->SourceType() ? Point->SourceType()->GuiName() : QString());
}

// Returns null when nothing is chosen. The cast must mirror the constructor, which stored a
// TRQObject pointer as quintptr; storing another pointer type there would break it.
TRQObject *TEscPointFrm::ChosenArea(const QComboBox *Box) const
{
    return Box->currentIndex() < 0 ? nullptr : reinterpret_cast<TRQObject *>(Box->currentData().value<quintptr>());
}

// The checks run in the order of the fields and stop at the first failure, with the focus on the
// field concerned. Input is cleared after a successful save, so a refusal or a cancelled question
// leaves it in place for correction.
void TEscPointFrm::btnAddClick()
{
    const QString name = edtEscalationPoint->text();
    auto refuse = [](QWidget *Focus, const QString &Text) {
        ShowInfo(Text);
        Focus->setFocus();
    };
    QString err;
    if (name.isEmpty())
        return refuse(edtEscalationPoint, QStringLiteral("You must enter an escalation point"));
    if (!TEscalationPoint::ValidDBName(name, err))
        return refuse(edtEscalationPoint,
                      QStringLiteral("Value for %1 is not valid: %2").arg(lblEscalationPoint->text(), err));
    TRQObject *from = ChosenArea(cbFromOrgArea);
    if (!from)
        return refuse(cbFromOrgArea, QStringLiteral("You must choose an organisation area"));
    TRQObject *to = ChosenArea(cbToOrgArea);
    if (!to)
        return refuse(cbToOrgArea, QStringLiteral("You must choose an organisation area"));
    if (cbServices->currentIndex() < 0)
        return refuse(cbServices, QStringLiteral("You must choose a service"));
    // What the server would refuse is refused before the question, with the server's own texts.
    for (int i = 0; i < FList->Count(); ++i)
        if (FList->GetItem(i)->DBName().compare(name, Qt::CaseInsensitive) == 0)
            return refuse(edtEscalationPoint, ErrorCodeText(QStringLiteral("ARoutingEscPointSet"), 6));
    // Compares the database names rather than the pointers, so two objects standing for the same
    // area are refused as well.
    if (TRQObject::SafeDBName(from) == TRQObject::SafeDBName(to))
        return refuse(cbToOrgArea, ErrorCodeText(QStringLiteral("ARoutingEscPointSet"), 7));
    if (!AskOkCancel(QStringLiteral("Please note that a new row is created automatically in the routing table ")))
        return;
    auto *point = new TEscalationPoint(name, from, to, FList->SourceTypes()->GetItem(cbServices->currentIndex()));
    // Until FList->Add the point belongs to this method, so both handlers delete it. An
    // ERQException leaves the window open for another try; any other standard exception closes it
    // with EscPointFrmResultAbort.
    try {
        point->SaveToDB();
    } catch (const ERQException &e) {
        delete point;
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(e.Message()));
        return;
    } catch (const std::exception &e) {
        delete point;
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(QString::fromUtf8(e.what())));
        done(EscPointFrmResultAbort);
        return;
    }
    FList->Add(point);
    AddPointRow(point, true);
    edtEscalationPoint->clear();
    for (QComboBox *box : {cbFromOrgArea, cbToOrgArea, cbServices})
        box->setCurrentIndex(-1);
}

void TEscPointFrm::btnDeleteClick()
{
    // Null when the grid's current object is not an escalation point, for instance when there is
    // none; the click then does nothing.
    auto *point = dynamic_cast<TEscalationPoint *>(rqgPoints->RQObject());
    if (!point)
        return;
    // The row stays where the list holds it while the question is open, and after a No or a refusal.
    if (!AskOkCancel(QStringLiteral("Do you want to delete escalation point %1?").arg(point->GuiName())))
        return;
    // Marks the object so that SaveToDB carries out a deletion; the list and the grid are still
    // untouched at this point.
    point->SetDeleted();
    try {
        point->SaveToDB();
    } catch (const ERQException &e) {
        ShowInfo(QStringLiteral("Could not be deleted because: %1").arg(e.Message()));
        // The message appears for every ERQException, but a database error with code 2 goes on to
        // remove the point from the window as after a success. With any other error SetSaved takes
        // back the deletion mark, and the row stays.
        const auto *db = dynamic_cast<const ERQDatabaseException *>(&e);
        if (!db || db->ErrorCode() != 2) {
            point->SetSaved();
            rqgPoints->Invalidate();
            return;
        }
    }
    // Runs from the bottom up because deleting a row moves the later ones: after row 3 is deleted,
    // the former row 4 is row 3, and it has already been checked. The rows must go before the
    // point is freed below.
    for (int r = rqgPoints->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r)
        if (rqgPoints->RQObjects(r) == point)
            rqgPoints->DelRow(r);
    FList->Remove(point); // the list owns its points: this frees it
}
