/*
 * Builds the administration-log window and runs its searches. The constructor sets up the filters
 * from the options, fills the event and object type lists from FLog, connects the handlers and
 * then lets the stored layout be applied. A search turns the filters into an area, a class and
 * three texts, loads FLog with them and copies its entries into the grid. GetFormData and
 * SetFormData carry the sort order, column widths and filter choices from one window to the next,
 * so the two must treat each value alike.
 */
#include "adminlogfrm.h"

#include "base/datetime.h"
#include "base/gui/controlhelpers.h"
#include "connection/adminlog.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/core/adminrights.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

const QString kAll = QStringLiteral("[") + QStringLiteral("All") + QStringLiteral("]");
// Column numbers count from 0. The area is the third caption; the ticket column is the tenth and
// exists only when FOptions.Elevated is set, so every use of kTicketColumn has to stay behind that
// test.
constexpr int kAreaColumn = 2;
constexpr int kTicketColumn = 9;

// A drop-down list that tells when it opens.
class TDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        // The callback runs before the base class opens the list, so a width set in it already
        // applies to the popup now opening. Without a callback the combo behaves as a plain
        // QComboBox.
        if (OnDropDown) {
            OnDropDown();
        }
        QComboBox::showPopup();
    }
};

// Gives a plain date without a time of day; it serves as the upper limit of both date fields, so
// that no future day can be chosen.
QDate EndOfToday()
{
    return QDate::currentDate();
}

} // namespace

TAdminLogFrm::TOptions TAdminLogFrm::OptionsOfSession()
{
    TOptions o;
    // Without a logged-in user the defaults stay: no area choice, no "[All]", no ticket column and
    // a null connection. Session is not set here; the constructor fills it in.
    if (TAdminUser *u = CurrentUser()) {
        o.AreaFilterEnabled = u->HasAccess(1, QStringLiteral("adminLog"));
        o.OfferAll = u->HasAccess(1, QStringLiteral("adminLogGlobal"));
        o.Elevated = u->HasElevatedAccess();
        o.Connection = u->Rest();
    }
    return o;
}

TAdminLogFrm::TAdminLogFrm(const TOptions &options, QWidget *parent)
    : TStandardForm(parent), FOptions(options)
{
    // Settled before anything else, because the area frame below and each later search use
    // FOptions.Session without testing it for null.
    if (!FOptions.Session) {
        FOptions.Session = AreaFilterSession();
    }
    setObjectName(QStringLiteral("TAdminLogFrm"));
    setWindowTitle(StripHotKey(QStringLiteral("Lo&g of changes")));
    setMinimumSize(700, 240);
    resize(750, 520);
    btnCancel->hide();

    auto *v = qobject_cast<QVBoxLayout *>(pnlMain->layout());
    if (!v) {
        v = new QVBoxLayout(pnlMain);
        v->setContentsMargins(0, 0, 0, 0);
    }
    auto *top = new QWidget(pnlMain);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto *g = new QGridLayout(top);
    g->setContentsMargins(0, 0, 0, 0);

    // Organisation areas only: the areas the user may administer as a whole.
    AreaFilter = new TAreaFilterFrame(top, FOptions.Session);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    if (FOptions.OfferAll) {
        AreaFilter->SetShowAllOrg(true);
        // Whoever may read the whole log but not choose an area reads the whole log.
        if (!FOptions.AreaFilterEnabled) {
            AreaFilter->SetOrgArea(FOptions.Session->FilterAllArea());
        }
    }
    // A user with neither right gets a locked frame that keeps the area it starts with, as the
    // "[All]" area is set only under OfferAll.
    if (!FOptions.AreaFilterEnabled) {
        AreaFilter->SetEnabled(false);
    }

    const QDate today = QDate::currentDate();
    lblStart = new QLabel(QStringLiteral("From date"), top);
    lblStop = new QLabel(QStringLiteral("To date"), top);
    chkFromDate = new QCheckBox(top);
    chkToDate = new QCheckBox(top);
    chkFromDate->setObjectName(QStringLiteral("chkFromDate"));
    chkToDate->setObjectName(QStringLiteral("chkToDate"));
    // The proposed period is the last week: on 10 March the fields show 3 March and 10 March. It
    // limits nothing until a box is ticked, because StartText and StopText look at the boxes
    // first.
    dtpFromDate = new QDateEdit(today.addDays(-7), top);
    dtpToDate = new QDateEdit(today, top);
    dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
    dtpToDate->setObjectName(QStringLiteral("dtpToDate"));
    // Both fields start disabled to match their unticked boxes; the toggled signals connected
    // further down keep each pair in step.
    for (QDateEdit *d : {dtpFromDate, dtpToDate}) {
        d->setCalendarPopup(true);
        d->setMaximumDate(EndOfToday());
        d->setEnabled(false);
    }
    lblStart->setBuddy(dtpFromDate);
    lblStop->setBuddy(dtpToDate);
    auto *cb = new TDropDownCombo(top);
    // The lambda holds this, which is sound because the combo is a descendant of the form and is
    // deleted along with it.
    cb->OnDropDown = [this] { cbClassDropDown(); };
    cbClass = cb;
    cbClass->setObjectName(QStringLiteral("cbClass"));
    lblClass = new QLabel(QStringLiteral("Object type"), top);
    lblClass->setBuddy(cbClass);
    btnSearch = new QPushButton(QStringLiteral("Search"), top);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    gbOp = new QGroupBox(QStringLiteral("Events"), top);
    gbOp->setObjectName(QStringLiteral("gbOp"));
    auto *gl = new QVBoxLayout(gbOp);
    clbEvent = new QListWidget(gbOp);
    clbEvent->setObjectName(QStringLiteral("clbEvent"));
    clbEvent->setFlow(QListView::LeftToRight);
    clbEvent->setMaximumHeight(40);
    gl->addWidget(clbEvent);

    auto pair = [top](QCheckBox *check, QDateEdit *date) {
        auto *w = new QWidget(top);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(check);
        h->addWidget(date, 1);
        return w;
    };
    g->addWidget(AreaFilter, 0, 0, 2, 1, Qt::AlignBottom);
    g->addWidget(lblStart, 0, 1);
    g->addWidget(pair(chkFromDate, dtpFromDate), 1, 1);
    g->addWidget(lblStop, 0, 2);
    g->addWidget(pair(chkToDate, dtpToDate), 1, 2);
    g->addWidget(lblClass, 0, 3);
    g->addWidget(cbClass, 1, 3);
    g->addWidget(btnSearch, 1, 4);
    g->addWidget(gbOp, 2, 0, 1, 5);
    v->addWidget(top);

    pnlNote = new QWidget(pnlMain);
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    pnlNote->setAutoFillBackground(true);
    // A child widget paints its palette's Window colour only with autoFillBackground on, so the
    // tooltip colour set here depends on the call above.
    QPalette pal = pnlNote->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pnlNote->setPalette(pal);
    auto *nl = new QHBoxLayout(pnlNote);
    imgNote = new QLabel(pnlNote);
    imgNote->setObjectName(QStringLiteral("imgNote"));
    const QPixmap info = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
    imgNote->setPixmap(info);
    // A style may supply no such icon; the label is then hidden so that it leaves no gap before
    // the text.
    imgNote->setVisible(!info.isNull());
    nl->addWidget(imgNote);
    lblNote = new QLabel(
        QStringLiteral(
            "No entries of the selected object type were found using the current filter settings. "
            "This does not necessarily mean that no such changes have occurred - some object types "
            "have not been logged by older versions of %1.")
            .arg(QStringLiteral("Quor Admin")),
        pnlNote);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    nl->addWidget(lblNote, 1);
    pnlNote->hide();
    v->addWidget(pnlNote);

    cggLog = new TRQGridFrame(pnlMain);
    cggLog->setObjectName(QStringLiteral("cggLog"));
    v->addWidget(cggLog, 1);
    // The order of the captions fixes the column numbers that btnSearchClick writes to. A caption
    // inserted in the middle shifts the cells after it, the two column constants, the elastic
    // column 8 and the widths kept in TMyFormData.
    QStringList captions = {
        QStringLiteral("Date"),        QStringLiteral("Username"),   QStringLiteral("Organisation area"),
        QStringLiteral("Object type"), QStringLiteral("Event"),      QStringLiteral("Category"),
        QStringLiteral("Object name"), QStringLiteral("Short name"), QStringLiteral("Work place")};
    if (FOptions.Elevated) {
        captions << QStringLiteral("Required ticket");
    }
    cggLog->SetColCount(int(captions.size()));
    cggLog->SetCaptions(captions);
    // Width 0 hides the area column. It is shown only after a search over all areas, since
    // otherwise one area has been chosen in the filter.
    cggLog->SetColWidth(kAreaColumn, 0);
    cggLog->SetElastic(8, 1);
    if (FOptions.Elevated) {
        cggLog->SetColWidth(kTicketColumn, 24);
    }
    // Newest first until a stored layout says otherwise.
    cggLog->Sort(0, false);

    // The change handlers only after the first values are set.
    connect(chkFromDate, &QCheckBox::toggled, dtpFromDate, &QWidget::setEnabled);
    connect(chkToDate, &QCheckBox::toggled, dtpToDate, &QWidget::setEnabled);
    // The two date handlers limit each other's field, so the period cannot be turned round: with a
    // from date of 5 May, the to date cannot go below 5 May.
    connect(dtpFromDate, &QDateEdit::dateChanged, this, &TAdminLogFrm::dtpFromDateChange);
    connect(dtpToDate, &QDateEdit::dateChanged, this, &TAdminLogFrm::dtpToDateChange);
    connect(btnSearch, &QPushButton::clicked, this, &TAdminLogFrm::btnSearchClick);

    FLog = std::make_unique<TLogList>(FOptions.Connection);
    // The item text is also what EventText sends, so it must stay exactly as the log's list gives
    // it. Qt draws a check box only for an item that has a check state, hence the explicit
    // Unchecked.
    for (const QString &op : FLog->OpList().Items()) {
        auto *item = new QListWidgetItem(op, clbEvent);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The empty key marks "[All]": btnSearchClick and SetFormData recognise the entry by its empty
    // data, not by its text. It has to stay at index 0, which SetFormData takes as the default.
    cbClass->addItem(kAll, QString());
    for (TRQObject *c : FLog->ClassList()) {
        cbClass->addItem(c->GuiName(), c->DBName());
    }
    // The lists must be complete by now, because restoring a layout looks up the class key and
    // ticks events by position. The handlers are connected by then too, so a restored tick also
    // enables its date field.
    cbClass->setCurrentIndex(0);

    // The layout of the last window of this run: sort, widths, events, period, object type.
    FormCreate();

    AssignAccelerators(this);
    // The events' group box takes the first letter of its caption that no other control uses.
    QSet<QChar> used;
    // Collects the keys already taken by buttons, check boxes and labels. This has to follow
    // AssignAccelerators, or the keys given there would be missed.
    for (const QWidget *w : findChildren<QWidget *>()) {
        QString caption;
        if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
            caption = b->text();
        } else if (const auto *l = qobject_cast<const QLabel *>(w)) {
            caption = l->text();
        }
        if (const QChar key = HotKeyOf(caption); !key.isNull()) {
            used.insert(key);
        }
    }
    const QString events = gbOp->title();
    // With E taken and V free, "Events" becomes "E&vents": i is 1, so the ampersand goes between
    // left(1) and mid(1). If no character is free, the title stays without a key.
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i).isLetterOrNumber() && !used.contains(events.at(i).toUpper())) {
            gbOp->setTitle(events.left(i) + QLatin1Char('&') + events.mid(i));
            break;
        }
    }
}

TAdminLogFrm::~TAdminLogFrm()
{
    // The rows were added with entries of FLog. FLog, a member, is destroyed right after this
    // body, while the grid, a child widget, is deleted later by the QWidget base class; emptying
    // it here keeps rows from outliving their entries.
    cggLog->Clear();
}

void TAdminLogFrm::cbClassDropDown()
{
    SetComboDropWidth(cbClass, 0);
}

void TAdminLogFrm::dtpFromDateChange()
{
    dtpToDate->setMinimumDate(dtpFromDate->date());
}

void TAdminLogFrm::dtpToDateChange()
{
    dtpFromDate->setMaximumDate(dtpToDate->date());
}

QString TAdminLogFrm::StartText() const
{
    // An unticked box gives an empty text, even though the disabled field still shows a date. A
    // ticked one gives the start of the chosen day, and StopText works the same way.
    return chkFromDate->isChecked() ? DateToDBStr(QDateTimeToDateTime(dtpFromDate->date().startOfDay()))
                                    : QString();
}

QString TAdminLogFrm::StopText() const
{
    return chkToDate->isChecked() ? DateToDBStr(QDateTimeToDateTime(dtpToDate->date().startOfDay()))
                                  : QString();
}

QString TAdminLogFrm::EventText() const
{
    // Joins the ticked events in list order: the first and third of A, B and C give "A~C". With
    // nothing ticked the result is empty.
    QStringList checked;
    for (int i = 0; i < clbEvent->count(); ++i) {
        if (clbEvent->item(i)->checkState() == Qt::Checked) {
            checked << clbEvent->item(i)->text();
        }
    }
    return checked.join(QLatin1Char('~'));
}

void TAdminLogFrm::btnSearchClick()
{
    TOrgArea *area = AreaFilter->OrgArea();
    // The null test comes first so that a missing area is not taken for "[All]" if the session has
    // no such object either.
    const bool allAreas = area && area == FOptions.Session->FilterAllArea();
    // Stays null for "[All]". The note at the end depends on this, as it speaks of a selected
    // object type.
    TRQObject *cls = nullptr;
    const QString classKey = cbClass->currentData().toString();
    if (!classKey.isEmpty()) {
        cls = FLog->ClassList().GetByDBName(classKey);
    }
    cggLog->BeginUpdate();
    // The old rows go before the log is loaded again, so no row is left over from the previous
    // search, even if the load fails.
    cggLog->Clear();
    {
        // The update block ends also when the log cannot be read; the failure travels on.
        struct TEnd
        {
            TRQGridFrame *G;
            ~TEnd() { G->EndUpdate(true, true); }
        } end{cggLog};
        FLog->Load(area, cls, StartText(), StopText(), EventText());
        for (TRQObject *o : *FLog) {
            auto *e = static_cast<TLogItem *>(o);
            // The entry itself is attached to the row, which ties the grid's contents to the life
            // of FLog's entries. The cells are then filled by column number.
            const int row = cggLog->AddRQObject(e);
            cggLog->SetCell(0, row, e->Value());
            cggLog->SetCell(1, row, e->AgentName);
            cggLog->SetCell(kAreaColumn, row, e->OrgAreaName);
            // An entry may have no class; its cell is then left empty.
            cggLog->SetCell(3, row, e->LogClass ? e->LogClass->GuiName() : QString());
            cggLog->SetCell(4, row, e->Operation);
            cggLog->SetCell(5, row, e->ObjectCategory);
            cggLog->SetCell(6, row, e->GuiName());
            cggLog->SetCell(7, row, e->DBName());
            cggLog->SetCell(8, row, e->WorkPlaceId);
            if (FOptions.Elevated) {
                cggLog->SetCell(kTicketColumn, row, e->RequiredTicket ? QStringLiteral("x") : QString());
            }
        }
    }
    // Reached only when the load succeeded, since a failure leaves the method earlier. An empty
    // result for "[All]" shows no note.
    pnlNote->setVisible(cls != nullptr && FLog->Count() == 0);
    if (allAreas) {
        cggLog->FitColumn(kAreaColumn, true, true);
    } else {
        cggLog->SetColWidth(kAreaColumn, 0);
    }
    // The columns before the work place (which takes the spare width) grow to the rows found, so that no cell
    // is cut; widths of an earlier opening stay where the rows need no more.
    for (int c = 0; c < 8; ++c) {
        if (c == kAreaColumn) {
            continue;
        }
        // Measured over all rows and applied only when larger: a column of width 120 that needs 90
        // stays at 120, while one that needs 150 grows to 150.
        const int needed = cggLog->NeededColWidth(c, 0, cggLog->GetRowCount() - 1);
        if (cggLog->GetColWidth(c) < needed) {
            cggLog->SetColWidth(c, needed);
        }
    }
    // The window grows (within the screen) to show the columns so grown, the work place among them, without
    // scrolling; it never shrinks here, and opened again it has the width it had before it grew.
    if (isVisible()) {
        if (QLayout *l = layout()) {
            // Showing or hiding the note may leave a layout change pending. Activating the layout
            // carries it out now, so that the room is worked out from current sizes.
            l->activate();
        }
        cggLog->GiveElasticColumnsRoom();
    }
}

TFormData *TAdminLogFrm::GetFormData()
{
    // The data object is made on the first call and then reused, so the lists are cleared before
    // they are filled again.
    if (!FormData()) {
        NewFormData(new TMyFormData);
    }
    if (auto *my = dynamic_cast<TMyFormData *>(FormData())) {
        my->SortColumn = cggLog->SortColumn();
        my->SortForward = cggLog->SortForward();
        my->ColWidths.clear();
        // Leaves out the last column: of nine columns 0 to 7 are kept, and of ten, with the ticket
        // column, 0 to 8.
        for (int c = 0; c + 1 < cggLog->GetColCount(); ++c) {
            my->ColWidths << cggLog->GetColWidth(c);
        }
        my->ClassKey = cbClass->currentData().toString();
        my->Events.clear();
        for (int i = 0; i < clbEvent->count(); ++i) {
            my->Events << (clbEvent->item(i)->checkState() == Qt::Checked);
        }
        my->FromDate =
            chkFromDate->isChecked() ? QDateTimeToDateTime(dtpFromDate->date().startOfDay()) : -0.5;
        // -0.5 stands for an unticked box. Ticked dates are stored as the start of a day, and
        // SetFormData takes only values above -0.5 as dates.
        my->ToDate = chkToDate->isChecked() ? QDateTimeToDateTime(dtpToDate->date().startOfDay()) : -0.5;
    }
    return TStandardForm::GetFormData();
}

void TAdminLogFrm::SetFormData(TFormData *data)
{
    TStandardForm::SetFormData(data);
    auto *my = dynamic_cast<TMyFormData *>(data);
    // Null or data of another type leaves the constructor's settings in place; the base class has
    // already had its turn.
    if (!my) {
        return;
    }
    cggLog->Sort(my->SortColumn, my->SortForward);
    for (int c = 0; c < my->ColWidths.size() && c + 1 < cggLog->GetColCount(); ++c) {
        cggLog->SetColWidth(c, my->ColWidths.at(c));
        FWidthsStored = true;
    }
    // Events are matched by position, not by name. Both bounds are tested, so lists of different
    // lengths do no harm and surplus items keep their state.
    for (int i = 0; i < my->Events.size() && i < clbEvent->count(); ++i) {
        clbEvent->item(i)->setCheckState(my->Events.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    // The to date first, so that the from date's limit allows the stored one.
    if (my->ToDate > -0.5) {
        chkToDate->setChecked(true);
        dtpToDate->setDate(DateTimeToQDate(my->ToDate));
    }
    if (my->FromDate > -0.5) {
        chkFromDate->setChecked(true);
        dtpFromDate->setDate(DateTimeToQDate(my->FromDate));
    }
    // findData gives -1 for a key that is no longer offered. That and index 0 both leave "[All]",
    // which the constructor has already chosen.
    const int idx = my->ClassKey.isEmpty() ? -1 : cbClass->findData(my->ClassKey);
    if (idx > 0) {
        cbClass->setCurrentIndex(idx);
    }
}
