#include "adminlogfrm.h"

#include "base/datetime.h"
#include "connection/adminlog.h"
#include "connection/session/rquser.h"
#include "model/modelsession.h"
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
#include <QStyle>
#include <QVBoxLayout>

namespace {

// What the window keeps for the run.
struct TLayout
{
    bool Stored = false;
    QString ClassKey;
    QList<bool> Events;
    TDateTime From = -0.5;
    TDateTime To = -0.5;
};
TLayout gLayout;

const QString kAll = QStringLiteral("[All]");

} // namespace

TAdminLogFrm::TOptions TAdminLogFrm::OptionsOfSession()
{
    TOptions o;
    if (TAdminUser *u = CurrentUser()) {
        o.AreaFilterEnabled = u->HasAccess(1, QStringLiteral("adminLog"));
        o.OfferAll = u->HasAccess(1, QStringLiteral("adminLogGlobal"));
        o.Elevated = u->HasElevatedAccess();
        for (TRQObject *a : u->Areas()) {
            o.Areas.append({a->DBName(), a->GuiName()});
        }
    }
    return o;
}

TAdminLogFrm::TAdminLogFrm(const TOptions &options, QWidget *parent)
    : TStandardForm(parent), FOptions(options)
{
    setObjectName(QStringLiteral("TAdminLogFrm"));
    setWindowTitle(QStringLiteral("Log of changes"));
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
    AreaFilter = new QComboBox(top);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    if (options.OfferAll) {
        AreaFilter->addItem(kAll, QString());
    }
    for (const auto &a : options.Areas) {
        AreaFilter->addItem(a.second, a.first);
    }
    AreaFilter->setEnabled(options.AreaFilterEnabled);

    const QDate today = QDate::currentDate();
    chkFromDate = new QCheckBox(QStringLiteral("From date"), top);
    chkToDate = new QCheckBox(QStringLiteral("To date"), top);
    dtpFromDate = new QDateEdit(today.addDays(-7), top);
    dtpToDate = new QDateEdit(today, top);
    for (QDateEdit *d : {dtpFromDate, dtpToDate}) {
        d->setCalendarPopup(true);
        d->setMaximumDate(today);
        d->setEnabled(false);
    }
    cbClass = new QComboBox(top);
    cbClass->setObjectName(QStringLiteral("cbClass"));
    btnSearch = new QPushButton(QStringLiteral("&Search"), top);
    auto *gbOp = new QGroupBox(QStringLiteral("&Events"), top);
    auto *gl = new QVBoxLayout(gbOp);
    clbEvent = new QListWidget(gbOp);
    clbEvent->setFlow(QListView::LeftToRight);
    clbEvent->setMaximumHeight(40);
    gl->addWidget(clbEvent);

    g->addWidget(new QLabel(QStringLiteral("Organisation area"), top), 0, 0);
    g->addWidget(AreaFilter, 1, 0);
    g->addWidget(chkFromDate, 0, 1);
    g->addWidget(dtpFromDate, 1, 1);
    g->addWidget(chkToDate, 0, 2);
    g->addWidget(dtpToDate, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("&Object type"), top), 0, 3);
    g->addWidget(cbClass, 1, 3);
    g->addWidget(btnSearch, 1, 4);
    g->addWidget(gbOp, 2, 0, 1, 5);
    v->addWidget(top);

    pnlNote = new QWidget(pnlMain);
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    pnlNote->setAutoFillBackground(true);
    QPalette pal = pnlNote->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pnlNote->setPalette(pal);
    auto *nl = new QHBoxLayout(pnlNote);
    auto *imgNote = new QLabel(pnlNote);
    imgNote->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    nl->addWidget(imgNote);
    lblNote = new QLabel(
        QStringLiteral(
            "No entries of the selected object type were found using the current filter settings. "
            "This does not necessarily mean that no such changes have occurred - some object types "
            "have not been logged by older versions of %1.")
            .arg(QStringLiteral("Quor Admin")),
        pnlNote);
    lblNote->setWordWrap(true);
    nl->addWidget(lblNote, 1);
    pnlNote->hide();
    v->addWidget(pnlNote);

    cggLog = new TRQGridFrame(pnlMain);
    cggLog->setObjectName(QStringLiteral("cggLog"));
    v->addWidget(cggLog, 1);
    QStringList captions = {
        QStringLiteral("Date"),        QStringLiteral("Username"),   QStringLiteral("Organisation area"),
        QStringLiteral("Object type"), QStringLiteral("Event"),      QStringLiteral("Category"),
        QStringLiteral("Object name"), QStringLiteral("Short name"), QStringLiteral("Work place")};
    if (options.Elevated) {
        captions << QStringLiteral("Required ticket");
    }
    cggLog->SetColCount(int(captions.size()));
    cggLog->SetCaptions(captions);
    cggLog->SetColWidth(2, 0);
    cggLog->SetElastic(8, 1);
    if (options.Elevated) {
        cggLog->SetColWidth(9, 24);
    }

    // Period consistency: neither date later than today, from not after to.
    connect(chkFromDate, &QCheckBox::toggled, dtpFromDate, &QWidget::setEnabled);
    connect(chkToDate, &QCheckBox::toggled, dtpToDate, &QWidget::setEnabled);
    connect(dtpFromDate, &QDateEdit::dateChanged, this, [this](QDate d) { dtpToDate->setMinimumDate(d); });
    connect(dtpToDate, &QDateEdit::dateChanged, this, [this](QDate d) { dtpFromDate->setMaximumDate(d); });
    connect(btnSearch, &QPushButton::clicked, this, &TAdminLogFrm::btnSearchClick);

    FLog = std::make_unique<TLogList>(options.Connection);
    for (const QString &op : FLog->OpList().Items()) {
        auto *item = new QListWidgetItem(op, clbEvent);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    cbClass->addItem(kAll, QString());
    for (TRQObject *c : FLog->ClassList()) {
        cbClass->addItem(c->GuiName(), c->DBName());
    }
    if (gLayout.Stored) {
        for (int i = 0; i < gLayout.Events.size() && i < clbEvent->count(); ++i) {
            clbEvent->item(i)->setCheckState(gLayout.Events.at(i) ? Qt::Checked : Qt::Unchecked);
        }
        if (gLayout.From > -0.5) {
            chkFromDate->setChecked(true);
            dtpFromDate->setDate(DateTimeToQDate(gLayout.From));
        }
        if (gLayout.To > -0.5) {
            chkToDate->setChecked(true);
            dtpToDate->setDate(DateTimeToQDate(gLayout.To));
        }
        const int idx = cbClass->findData(gLayout.ClassKey);
        if (!gLayout.ClassKey.isEmpty() && idx > 0) {
            cbClass->setCurrentIndex(idx);
        }
    }
}

TAdminLogFrm::~TAdminLogFrm()
{
    cggLog->Clear();
}

QString TAdminLogFrm::StartText() const
{
    return chkFromDate->isChecked() ? dtpFromDate->date().toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString TAdminLogFrm::StopText() const
{
    return chkToDate->isChecked() ? dtpToDate->date().toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString TAdminLogFrm::EventText() const
{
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
    cggLog->BeginUpdate();
    cggLog->Clear();
    const bool allAreas = AreaFilter->currentData().toString().isEmpty();
    TRQObject *cls = nullptr;
    const QString classKey = cbClass->currentData().toString();
    for (TRQObject *c : FLog->ClassList()) {
        if (!classKey.isEmpty() && c->DBName() == classKey) {
            cls = c;
        }
    }
    TRQObject area(QString(), allAreas ? QString() : AreaFilter->currentData().toString());
    if (allAreas) {
        if (TAdminUser *u = CurrentUser(); u && u->AllArea()) {
            area.SetDBName(u->AllArea()->DBName());
        }
    }
    struct TEnd
    {
        TRQGridFrame *G;
        ~TEnd() { G->EndUpdate(true, true); }
    } end{cggLog};
    FLog->Load(&area, cls, StartText(), StopText(), EventText());
    for (TRQObject *o : *FLog) {
        auto *e = static_cast<TLogItem *>(o);
        const int row = cggLog->AddRQObject(e);
        cggLog->SetCell(0, row, e->Value());
        cggLog->SetCell(1, row, e->AgentName);
        cggLog->SetCell(2, row, e->OrgAreaName);
        cggLog->SetCell(3, row, e->LogClass ? e->LogClass->GuiName() : QString());
        cggLog->SetCell(4, row, e->Operation);
        cggLog->SetCell(5, row, e->ObjectCategory);
        cggLog->SetCell(6, row, e->GuiName());
        cggLog->SetCell(7, row, e->DBName());
        cggLog->SetCell(8, row, e->WorkPlaceId);
        if (FOptions.Elevated) {
            cggLog->SetCell(9, row, e->RequiredTicket ? QStringLiteral("x") : QString());
        }
    }
    pnlNote->setVisible(cls != nullptr && FLog->Count() == 0);
    cggLog->SetColWidth(2, allAreas ? 120 : 0);
}

void TAdminLogFrm::StoreLayout()
{
    gLayout.Stored = true;
    gLayout.ClassKey = cbClass->currentData().toString();
    gLayout.Events.clear();
    for (int i = 0; i < clbEvent->count(); ++i) {
        gLayout.Events << (clbEvent->item(i)->checkState() == Qt::Checked);
    }
    gLayout.From = chkFromDate->isChecked() ? QDateTimeToDateTime(dtpFromDate->date().startOfDay()) : -0.5;
    gLayout.To = chkToDate->isChecked() ? QDateTimeToDateTime(dtpToDate->date().startOfDay()) : -0.5;
}

void TAdminLogFrm::hideEvent(QHideEvent *event)
{
    StoreLayout();
    TStandardForm::hideEvent(event);
}
