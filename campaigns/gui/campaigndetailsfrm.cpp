/*
 * Shows one campaign in a modal window, lets the user edit it and writes it back to the campaign
 * object and the server. LoadForm copies the campaign into the controls while FLoading is set, so
 * most handlers stay quiet. Later edits lead to UpdateOK, which marks bad fields and switches OK,
 * and a changed selection, logic or distribution also restarts a delayed agent count. The group
 * and skill lists offer objects of FCatalogue, so it must exist before FConstraint is filled from
 * it. OK runs SaveToCampaign, then SaveToDB, and a failed save either keeps the window open or
 * gives the changes up.
 */
#include "campaigndetailsfrm.h"

#include "campaignsfrm.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/accessfunc.h"
#include "model/displaynumber.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/kit/griddatetimeedit.h"
#include "shell/kit/groupbox.h"
#include "shell/kit/hmedit.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "telephony/location.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// Background of a control whose value is refused, and of the agent count when it is 0. The import
// format window's ErrorColour uses the same three numbers, so keep the two alike.
const QColor TfrmCampaign::BadColour(255, 213, 215);

namespace {

// ShowCount uses this hint alone for a count above 0 and appends CdNoAgentText to it for a count
// of 0.
const char *const CdCountHint = "Number of agents matching the group and skill combination.";
const char *const CdNoAgentText = "NO EXISTING AGENT MATCHES THE SKILL CONSTRAINTS!\r\nPlease revise the skill "
                                "constraints,\r\nor revise the agents' configuration.";

// An invalid colour, QColor(), means "back to normal": the colour is then taken from a default
// palette instead of the widget's own, which may still hold the error colour from an earlier call.
void CdSetBack(QWidget *W, const QColor &Colour)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Base, Colour.isValid() ? Colour : QPalette().color(QPalette::Base));
    // A drop-down list draws its face, not its base.
    if (qobject_cast<QComboBox *>(W) && !static_cast<QComboBox *>(W)->isEditable())
        p.setColor(QPalette::Button, Colour.isValid() ? Colour : QPalette().color(QPalette::Button));
    W->setPalette(p);
}

// Min and Max are both allowed values. They do more than steer the arrows: UpdateOK asks each of
// these edits for its RangeRefusal and marks the ones that are out of range.
TSpinEdit *CdSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    return s;
}

// A stored value is shown as it is, also past the edit's limits: clamped, the window would show and save
// another number than the campaign holds. Such a value is marked bad until it is changed.
void CdShowStored(TSpinEdit *Edit, int Value)
{
    Edit->SetValue(Value);
    // The value is read back to see whether the edit took it. If a stored weight of 0 comes back
    // as 1 from an edit limited to 1..32767, the text "0" is put in directly, and UpdateOK then
    // finds the field out of range.
    if (Edit->Value() != Value)
        Edit->setText(QString::number(Value));
}

// The fixed size policy keeps the layouts from stretching the time field when a group box gets
// wider.
THMEdit *CdHM(QWidget *Parent, const char *Name)
{
    auto *h = new THMEdit(Parent);
    h->setObjectName(QLatin1String(Name));
    h->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return h;
}

// The comment wrapped at 80 characters, breaking after a blank, "-" or ".".
QString CdWrapComment(const QString &Text)
{
    QStringList lines;
    QString rest = Text;
    while (rest.size() > 80) {
        int cut = -1;
        // Searches backwards from the 80th character, so the last possible break wins. The cut is
        // a length that includes the break character: a blank at index 74 gives cut 75, and the
        // next line starts at index 75.
        for (int i = 80; i > 0; --i)
            if (rest[i - 1] == QLatin1Char(' ') || rest[i - 1] == QLatin1Char('-') || rest[i - 1] == QLatin1Char('.')) {
                cut = i;
                break;
            }
        // A stretch of 80 characters without a break is cut hard at 80. Without this the cut would
        // stay -1, rest would never get shorter and the loop would not end.
        if (cut < 0)
            cut = 80;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut);
    }
    lines << rest.trimmed();
    return lines.join(QStringLiteral("\r\n"));
}

// A time that is not set shows as "-", so the start and end fields are not left empty.
QString CdTimeText(TDateTime Time)
{
    return IsValidDateTime(Time) ? DateTimeToQDateTime(Time).toString(QStringLiteral("yyyy/MM/dd hh:mm"))
                                 : QStringLiteral("-");
}

// Mixes two colours with the second at Weight of 255.
QColor CdBlend(const QColor &A, const QColor &B, int Weight)
{
    // Integer mix per channel, rounded down. With Weight 128, a channel of 240 mixed with 255
    // gives (240 * 127 + 255 * 128) / 255 = 247. Weight 0 returns A and 255 returns B.
    const auto mix = [Weight](int x, int y) { return (x * (255 - Weight) + y * Weight) / 255; };
    return QColor(mix(A.red(), B.red()), mix(A.green(), B.green()), mix(A.blue(), B.blue()));
}

// A distribution button drawn as a tab: checked (and not the middle one) it stands on the panel below it in
// the panel's colour, outlined in the window colour mixed with the button shadow.
class TCdDistribTab : public QRadioButton
{
public:
    // Tab is false for the middle button, which then looks like a plain radio button even when it
    // is checked.
    TCdDistribTab(const QString &Text, QWidget *Parent, bool Tab) : QRadioButton(Text, Parent), FTab(Tab) {}

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        // The tab shape is painted first and the base class afterwards, so that the radio mark and
        // the text lie on top of the fill.
        if (FTab && isChecked()) {
            QPainter p(this);
            const QColor window = palette().color(QPalette::Window);
            // The half pixel insets put the one pixel outline on pixel centres. The bottom is
            // moved one pixel below the widget, where it is clipped, so the tab has no lower line
            // and runs into the panel under it.
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 1);
            QPainterPath path;
            path.addRoundedRect(r, 4, 4);
            p.setRenderHint(QPainter::Antialiasing);
            // The same mix with the same weight as the panels' background in BuildControls. Change
            // both together, or a seam shows between tab and panel.
            p.fillPath(path, CdBlend(window, Qt::white, 128));
            p.setPen(CdBlend(window, palette().color(QPalette::Shadow), 128));
            p.drawPath(path);
        }
        QRadioButton::paintEvent(Event);
    }

private:
    bool FTab;
};

// Turns a fraction of a day into whole minutes. It rounds because most minutes have no exact
// binary fraction: 07:45 is 465 / 1440, and if the product came out a hair below 465, cutting off
// the decimals would lose a minute.
int CdDayMinutes(double Fraction)
{
    return int(std::lround(Fraction * 1440.0));
}

} // namespace

TfrmCampaign::TfrmCampaign(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("frmCampaign"));
    setWindowTitle(QStringLiteral("Campaign details"));
    setMinimumSize(650, 600);
    BuildControls();
    // OkClick sets the modal result itself, so a failed save can leave the window open.
    SetClickHandler(btnOK, [this] { OkClick(); });
}

TfrmCampaign::~TfrmCampaign()
{
    if (tmrCount)
        tmrCount->stop();
    // The clean-up order is set by hand: first the agents read for the details, then the objects
    // hung on the area's sub areas, then the constraint, and last the catalogue it was filled
    // from. Resetting the two pointers here makes the order independent of how the members are
    // declared.
    FreeAgents();
    if (FArea) {
        FArea->ClearSubAreaObjects(false);
        if (TSubArea *none = FArea->NoSubArea())
            none->ClearObjects();
    }
    FConstraint.reset();
    FCatalogue.reset();
}

// Builds the controls once, without any campaign data; LoadForm fills them later. The handlers
// connected here can therefore run while the window is being filled, which is why most of them
// test FLoading first.
void TfrmCampaign::BuildControls()
{
    auto *top = new QVBoxLayout(pnlMain);
    auto *head = new QGridLayout;
    top->addLayout(head);
    auto *lblName = new QLabel(QStringLiteral("Campaign name"), pnlMain);
    ledCampaignName = new QLineEdit(pnlMain);
    ledCampaignName->setObjectName(QStringLiteral("ledCampaignName"));
    ledCampaignName->setMaxLength(30);
    lblName->setBuddy(ledCampaignName);
    auto *lblShort = new QLabel(QStringLiteral("Short name"), pnlMain);
    edtPrefix = new QLineEdit(pnlMain);
    edtPrefix->setObjectName(QStringLiteral("edtPrefix"));
    edtPrefix->setReadOnly(true);
    edtPrefix->setMaximumWidth(60);
    edtDBName = new QLineEdit(pnlMain);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(13);
    // Letters A to Z, digits and the underscore, 13 characters at most. SaveToCampaign puts the
    // text directly behind the prefix to form the campaign's DBName, so a blank or an accented
    // letter must not get in.
    edtDBName->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Z_a-z]{0,13}")),
                                                            edtDBName));
    lblShort->setBuddy(edtDBName);
    lblState = new QLabel(QStringLiteral("State"), pnlMain);
    cbState = new TCampaignStateBox(pnlMain);
    cbState->setObjectName(QStringLiteral("cbState"));
    lblState->setBuddy(cbState);
    edtStarted = new QLineEdit(pnlMain);
    edtStarted->setObjectName(QStringLiteral("edtStarted"));
    edtEnded = new QLineEdit(pnlMain);
    edtEnded->setObjectName(QStringLiteral("edtEnded"));
    imgStarted = new QLabel(pnlMain);
    imgEnded = new QLabel(pnlMain);
    for (QLineEdit *e : {edtStarted, edtEnded})
        e->setReadOnly(true);
    head->addWidget(lblName, 0, 0);
    head->addWidget(ledCampaignName, 0, 1, 1, 2);
    head->addWidget(lblShort, 1, 0);
    head->addWidget(edtPrefix, 1, 1);
    head->addWidget(edtDBName, 1, 2);
    head->addWidget(lblState, 0, 3);
    head->addWidget(cbState, 0, 4);
    head->addWidget(imgStarted, 1, 3);
    head->addWidget(edtStarted, 1, 4);
    head->addWidget(imgEnded, 2, 3);
    head->addWidget(edtEnded, 2, 4);

    // Automatic changes, redial delay, escalation, intermission.
    auto *mid = new QHBoxLayout;
    top->addLayout(mid);
    gbAutoChanges = new QGroupBox(QStringLiteral("Automatic state changes"), pnlMain);
    gbAutoChanges->setObjectName(QStringLiteral("gbAutoChanges"));
    gbAutoChanges->setToolTip(QStringLiteral(
        "You can program up to two automatic (future) state changes.\r\nJust select the desired state, date and "
        "time.\r\nSelect \"blank\" state to disable an automatic change."));
    auto *ag = new QGridLayout(gbAutoChanges);
    // Builds one row of the programmed changes. The control pointers are passed by reference so
    // that the form's own members are set. The handlers connected inside capture just this and Row
    // by value, since makeRow's parameters are gone by the time they run.
    auto makeRow = [&](int Row, TCampaignStateBox *&Box, QDateEdit *&Date, THMEdit *&Time, QLabel *&NotConf,
                       const char *Suffix) {
        Box = new TCampaignStateBox(gbAutoChanges);
        Box->setObjectName(QStringLiteral("cbState") + QLatin1String(Suffix));
        // The blank entry carries 0 and means "no change programmed". ChangeRowChanged and
        // SaveToCampaign both test for a status above 0, so the entries that stand for a change
        // must keep positive numbers.
        Box->addItem(QString(), 0);
        for (int s = 1; s <= 3; ++s)
            Box->addItem(CampaignTexts::ChangeText(s), s);
        Date = new QDateEdit(gbAutoChanges);
        Date->setObjectName(QStringLiteral("dtpDate") + QLatin1String(Suffix));
        Date->setCalendarPopup(true);
        TypeDigitsAfterClick(Date);
        Time = CdHM(gbAutoChanges, Row == 0 ? "hmeTimeA" : "hmeTimeB");
        NotConf = new QLabel(QStringLiteral("(Not configured)"), gbAutoChanges);
        ag->addWidget(Box, Row, 0);
        ag->addWidget(Date, Row, 1);
        ag->addWidget(Time, Row, 2);
        // The "(Not configured)" label lies in the same cells as the date and the time.
        // ChangeRowChanged shows either the label or the two fields.
        ag->addWidget(NotConf, Row, 1, 1, 2);
        connect(Box, &QComboBox::currentIndexChanged, this, [this, Row] {
            // Runs during loading too, because the fields have to follow the chosen state at once.
            // Just the OK check waits until the window is filled.
            ChangeRowChanged(Row);
            if (!FLoading)
                UpdateOK();
        });
        connect(Date, &QDateEdit::dateChanged, this, [this] {
            if (!FLoading)
                UpdateOK();
        });
    };
    makeRow(0, cbStateA, dtpDateA, hmeTimeA, lblNotConfA, "A");
    makeRow(1, cbStateB, dtpDateB, hmeTimeB, lblNotConfB, "B");
    mid->addWidget(gbAutoChanges);

    gbDefRedialDelay = new QGroupBox(QStringLiteral("Default delay for \"Reestablish later\""), pnlMain);
    gbDefRedialDelay->setObjectName(QStringLiteral("gbDefRedialDelay"));
    gbDefRedialDelay->setToolTip(QStringLiteral(
        "The delay value that is preset in Quor Agent\r\nwhen the user selects \"Reestablish later\"\r\nfor a call "
        "record in this campaign."));
    auto *rg = new QHBoxLayout(gbDefRedialDelay);
    sedRedialDays = CdSpin(gbDefRedialDelay, "sedRedialDays", 0, 99);
    sedRedialDays->setToolTip(QStringLiteral("Days"));
    hmeRedialTime = CdHM(gbDefRedialDelay, "hmeRedialTime");
    hmeRedialTime->setToolTip(QStringLiteral("Hours and minutes"));
    rg->addWidget(sedRedialDays);
    rg->addWidget(new QLabel(QStringLiteral("days"), gbDefRedialDelay));
    rg->addWidget(hmeRedialTime);
    rg->addWidget(new QLabel(QStringLiteral("hours:minutes"), gbDefRedialDelay));
    mid->addWidget(gbDefRedialDelay);

    auto *mid2 = new QHBoxLayout;
    top->addLayout(mid2);
    dgbEscalatePCR = new TDynGroupBox(pnlMain);
    dgbEscalatePCR->setObjectName(QStringLiteral("dgbEscalatePCR"));
    dgbEscalatePCR->SetCaption(QStringLiteral("Escalate personal records"));
    dgbEscalatePCR->setToolTip(QStringLiteral(
        "Escalate personal campaign records to all agents serving\r\nthe campaign, if the record start time has been "
        "exceeded\r\nwith the configured delay while the agent has been \r\nlogged out from the campaign."));
    auto *eg = new QHBoxLayout(dgbEscalatePCR);
    sedEscalateDays = CdSpin(dgbEscalatePCR, "sedEscalateDays", 0, 99);
    sedEscalateDays->setToolTip(QStringLiteral("Days"));
    hmeEscalateTime = CdHM(dgbEscalatePCR, "hmeEscalateTime");
    eg->addWidget(sedEscalateDays);
    eg->addWidget(new QLabel(QStringLiteral("days"), dgbEscalatePCR));
    eg->addWidget(hmeEscalateTime);
    eg->addWidget(new QLabel(QStringLiteral("hours:minutes"), dgbEscalatePCR));
    mid2->addWidget(dgbEscalatePCR);

    dgbIntermission = new TDynGroupBox(pnlMain);
    dgbIntermission->setObjectName(QStringLiteral("dgbIntermission"));
    dgbIntermission->SetCaption(QStringLiteral("Dial intermission"));
    dgbIntermission->setToolTip(QStringLiteral(
        "Halt the campaign between two times each day.\r\nCan be used to honour rules about during what\r\nparts of "
        "the day it is not ethical to call people."));
    auto *ig = new QGridLayout(dgbIntermission);
    hmeIntermFrom = CdHM(dgbIntermission, "hmeIntermFrom");
    hmeIntermTo = CdHM(dgbIntermission, "hmeIntermTo");
    chIntermPCR = new QCheckBox(QStringLiteral("Allow personal records during intermission"), dgbIntermission);
    chIntermPCR->setObjectName(QStringLiteral("chIntermPCR"));
    chIntermPCR->setToolTip(
        QStringLiteral("Allow personal campaign records to be called\r\neven during the dial intermission."));
    ig->addWidget(new QLabel(QStringLiteral("From"), dgbIntermission), 0, 0);
    ig->addWidget(hmeIntermFrom, 0, 1);
    ig->addWidget(new QLabel(QStringLiteral("To"), dgbIntermission), 0, 2);
    ig->addWidget(hmeIntermTo, 0, 3);
    ig->addWidget(chIntermPCR, 1, 0, 1, 4);
    mid2->addWidget(dgbIntermission);

    // Distribution and keys beside the sub areas.
    auto *lower = new QHBoxLayout;
    top->addLayout(lower, 1);
    auto *left = new QVBoxLayout;
    lower->addLayout(left, 1);
    gbDistrib = new QGroupBox(QStringLiteral("Distribution"), pnlMain);
    gbDistrib->setObjectName(QStringLiteral("gbDistrib"));
    auto *dv = new QVBoxLayout(gbDistrib);
    // The group shrinks to what shows and never below it.
    dv->setSizeConstraint(QLayout::SetMinimumSize);
    auto *tabs = new QHBoxLayout;
    dv->addLayout(tabs);
    rbQueue = new TCdDistribTab(QStringLiteral("Queue"), gbDistrib, true);
    rbQueue->setObjectName(QStringLiteral("rbQueue"));
    rbWaitingList = new TCdDistribTab(QStringLiteral("Waiting list"), gbDistrib, false);
    rbWaitingList->setObjectName(QStringLiteral("rbWaitingList"));
    rbDialer = new TCdDistribTab(QStringLiteral("Dialer"), gbDistrib, true);
    rbDialer->setObjectName(QStringLiteral("rbDialer"));
    tabs->addWidget(rbQueue);
    tabs->addStretch();
    tabs->addWidget(rbWaitingList);
    tabs->addStretch();
    tabs->addWidget(rbDialer);
    tabs->setSpacing(0);
    dv->setSpacing(0);
    // The signal is clicked, not toggled: it comes once per user choice and not from setChecked.
    // LoadForm therefore has to call DistributionClick itself after checking a button.
    for (QRadioButton *rb : {rbQueue, rbWaitingList, rbDialer})
        connect(rb, &QRadioButton::clicked, this, [this] { DistributionClick(); });
    pnlQueue = new QWidget(gbDistrib);
    pnlQueue->setObjectName(QStringLiteral("pnlQueue"));
    auto *qg = new QHBoxLayout(pnlQueue);
    sedPrio = CdSpin(pnlQueue, "sedPrio", 1, 9);
    sedWeight = CdSpin(pnlQueue, "sedWeight", 1, 32767);
    qg->addWidget(new QLabel(QStringLiteral("Prio"), pnlQueue));
    qg->addWidget(sedPrio);
    qg->addWidget(new QLabel(QStringLiteral("Weight"), pnlQueue));
    qg->addWidget(sedWeight);
    dv->addWidget(pnlQueue);
    pnlDialer = new QWidget(gbDistrib);
    pnlDialer->setObjectName(QStringLiteral("pnlDialer"));
    auto *dg = new QGridLayout(pnlDialer);
    auto *lblLoc = new QLabel(QStringLiteral("Location"), pnlDialer);
    lblLoc->setToolTip(QStringLiteral("IVR location"));
    cbLocation = new QComboBox(pnlDialer);
    cbLocation->setObjectName(QStringLiteral("cbLocation"));
    cbLocation->setToolTip(QStringLiteral("IVR location"));
    // Clearing and filling the list in LoadForm changes the index as well, so the handler stays
    // quiet until loading is over.
    connect(cbLocation, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            UpdateOK();
    });
    auto *lblSilent = new QLabel(QStringLiteral("Silent call limit") + QStringLiteral(" (%)"), pnlDialer);
    sedSilent = CdSpin(pnlDialer, "sedSilent", 0, 100);
    const QString silentHint = QStringLiteral(
        "The percentage of unhandled dialer calls at which\r\nthe system (temporarily) will detain overdialing.");
    lblSilent->setToolTip(silentHint);
    sedSilent->setToolTip(silentHint);
    auto *lblOver = new QLabel(QStringLiteral("Overdial ratio") + QStringLiteral(" (%)"), pnlDialer);
    sedOverdial = CdSpin(pnlDialer, "sedOverdial", 0, 100);
    const QString overHint = QStringLiteral("Approximate overdialing ratio the system will\r\ntry to maintain.");
    lblOver->setToolTip(overHint);
    sedOverdial->setToolTip(overHint);
    sedNoAnswer = CdSpin(pnlDialer, "sedNoAnswer", 1, 9999);
    auto *lblCaller = new QLabel(QStringLiteral("Caller ID"), pnlDialer);
    lblCaller->setToolTip(QStringLiteral("Telephone number to present to the callee - \"caller ID\""));
    cbCallerId = new QComboBox(pnlDialer);
    cbCallerId->setObjectName(QStringLiteral("cbCallerId"));
    connect(cbCallerId, &QComboBox::currentIndexChanged, this, [this] { UpdateCallerIdHint(); });
    chPCR = new QCheckBox(QStringLiteral("Allow foreign personal records"), pnlDialer);
    chPCR->setObjectName(QStringLiteral("chPCR"));
    chPCR->setToolTip(QStringLiteral("Allow personal records from other campaigns."));
    dg->setContentsMargins(0, 0, 0, 0);
    dg->addWidget(lblLoc, 0, 0);
    dg->addWidget(cbLocation, 0, 1, 1, 4);
    dg->addWidget(lblSilent, 1, 0);
    dg->addWidget(sedSilent, 1, 1);
    dg->addWidget(lblOver, 1, 3);
    dg->addWidget(sedOverdial, 1, 4);
    dg->addWidget(new QLabel(QStringLiteral("No answer"), pnlDialer), 2, 0);
    dg->addWidget(sedNoAnswer, 2, 1);
    dg->addWidget(new QLabel(QStringLiteral("seconds"), pnlDialer), 2, 2);
    dg->addWidget(lblCaller, 2, 3);
    dg->addWidget(cbCallerId, 2, 4);
    dg->addWidget(chPCR, 3, 0, 1, 5);
    dv->addWidget(pnlDialer);
    // The panels fill their own background with the colour TCdDistribTab uses for a checked tab,
    // so that tab and panel look like one surface.
    for (QWidget *panel : {pnlQueue, pnlDialer}) {
        panel->setAutoFillBackground(true);
        QPalette pp = panel->palette();
        pp.setColor(QPalette::Window, CdBlend(palette().color(QPalette::Window), Qt::white, 128));
        panel->setPalette(pp);
    }
    left->addWidget(gbDistrib);

    gbKeys = new QGroupBox(QStringLiteral("Relevant keys"), pnlMain);
    gbKeys->setObjectName(QStringLiteral("gbKeys"));
    auto *kl = new QVBoxLayout(gbKeys);
    slfKeys = new TSelListFrame(gbKeys);
    slfKeys->setObjectName(QStringLiteral("slfKeys"));
    slfKeys->SetNoTracking(true);
    slfKeys->SetSortByName(smDisplay);
    // A key that is permanent and valid cannot be taken off the campaign. EditNew gives a blank
    // new campaign the same keys, so they are there from the start.
    slfKeys->OnCanUnselect = [](QObject *, TRQObject *Object, bool &Allow, int) {
        if (auto *k = dynamic_cast<TCampaignUdata *>(Object); k && k->IsPermanentAndValid())
            Allow = false;
    };
    slfKeys->setMinimumHeight(70);
    kl->addWidget(slfKeys);
    left->addWidget(gbKeys, 1);

    gbSubAreas = new QGroupBox(QStringLiteral("Subareas"), pnlMain);
    gbSubAreas->setObjectName(QStringLiteral("gbSubAreas"));
    auto *sl = new QVBoxLayout(gbSubAreas);
    slfSubAreas = new TSelListFrame(gbSubAreas);
    slfSubAreas->setObjectName(QStringLiteral("slfSubAreas"));
    slfSubAreas->SetNoTracking(true);
    slfSubAreas->SetSortByName(smGui);
    // Refuses an unselect that would leave no sub area. With three selected, taking away two is
    // allowed and taking away all three is refused. UpdateOK also demands at least one, for a
    // campaign that was loaded without any.
    slfSubAreas->OnUnselectList = [this](QObject *, const QList<TRQObject *> &List, bool &Allow, int) {
        if (List.size() >= slfSubAreas->SelectedObjects().Count())
            Allow = false;
    };
    slfSubAreas->OnChange = [this](QObject *) { SubAreaChange(); };
    sl->addWidget(slfSubAreas);
    lower->addWidget(gbSubAreas, 1);

    // The skill constraint.
    gbSkillConstraints = new QGroupBox(QStringLiteral("Skills constraint"), pnlMain);
    gbSkillConstraints->setObjectName(QStringLiteral("gbSkillConstraints"));
    auto *sc = new QGridLayout(gbSkillConstraints);
    pnlGroups = new QWidget(gbSkillConstraints);
    auto *gl = new QVBoxLayout(pnlGroups);
    gl->setContentsMargins(0, 0, 0, 0);
    auto *lblGroups = new QLabel(QStringLiteral("Group membership"), pnlGroups);
    lblGroups->setToolTip(QStringLiteral("Group membership required for delivery"));
    slfGroups = new TSelListFrame(pnlGroups);
    slfGroups->setObjectName(QStringLiteral("slfGroups"));
    slfGroups->SetNoTracking(true);
    slfGroups->SetSortByName(smGui);
    gl->addWidget(lblGroups);
    gl->addWidget(slfGroups);
    auto *pnlSkills = new QWidget(gbSkillConstraints);
    auto *kl2 = new QVBoxLayout(pnlSkills);
    kl2->setContentsMargins(0, 0, 0, 0);
    auto *lblSkills = new QLabel(QStringLiteral("Required skills"), pnlSkills);
    lblSkills->setToolTip(QStringLiteral("Skills required for delivery"));
    slfSkills = new TSelListFrame(pnlSkills);
    slfSkills->setObjectName(QStringLiteral("slfSkills"));
    slfSkills->SetNoTracking(true);
    // Skills show a value beside their name, the required level, which CdConstraintText writes
    // into the constraint. Groups have no level, so their list does without.
    slfSkills->SetShowValues(true);
    slfSkills->SetSortByName(smGui);
    kl2->addWidget(lblSkills);
    kl2->addWidget(slfSkills);
    // SubAreaChange reloads both lists with FLoading set. Without the test here such a reload
    // would start a count and an OK check of its own for each list.
    for (TSelListFrame *f : {slfGroups, slfSkills})
        f->OnChange = [this](QObject *) {
            if (!FLoading) {
                RestartCount();
                UpdateOK();
            }
        };
    rbAnd = new QRadioButton(QStringLiteral("Demand all selected groups / skills"), gbSkillConstraints);
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbOr = new QRadioButton(QStringLiteral("At least one of the selected groups / skills"), gbSkillConstraints);
    rbOr->setObjectName(QStringLiteral("rbOr"));
    // The logic changes which agents match but not whether the campaign may be saved, so the count
    // restarts and UpdateOK is not called. FConstraint is empty until LoadForm has made it.
    for (QRadioButton *rb : {rbAnd, rbOr})
        connect(rb, &QRadioButton::clicked, this, [this] {
            if (FConstraint)
                FConstraint->SetLogic(rbOr->isChecked() ? TGroupSkillList::LogicOr : TGroupSkillList::LogicAnd);
            RestartCount();
        });
    lblAgentCount = new QLabel(QStringLiteral("Agent count"), gbSkillConstraints);
    edtAgentCount = new QLineEdit(gbSkillConstraints);
    edtAgentCount->setObjectName(QStringLiteral("edtAgentCount"));
    edtAgentCount->setReadOnly(true);
    edtAgentCount->setMaximumWidth(70);
    edtAgentCount->setToolTip(QLatin1String(CdCountHint));
    lblAgentCount->setToolTip(QLatin1String(CdCountHint));
    btnMore = new QPushButton(QStringLiteral("\u00AB"), gbSkillConstraints);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnMore->setToolTip(QStringLiteral("Show details about the skill constraint result"));
    btnLess = new QPushButton(QStringLiteral("\u00BB"), gbSkillConstraints);
    btnLess->setObjectName(QStringLiteral("btnLess"));
    btnLess->setToolTip(QStringLiteral("Hide the details"));
    for (QPushButton *b : {btnMore, btnLess})
        b->setMaximumWidth(30);
    connect(btnMore, &QPushButton::clicked, this, [this] { ShowDetails(); });
    connect(btnLess, &QPushButton::clicked, this, [this] { HideDetails(); });
    pnlDetails = new QWidget(gbSkillConstraints);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    auto *dl = new QVBoxLayout(pnlDetails);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(QStringLiteral("Group skill combination string"), pnlDetails));
    memSkillComb = new QPlainTextEdit(pnlDetails);
    memSkillComb->setObjectName(QStringLiteral("memSkillComb"));
    memSkillComb->setReadOnly(true);
    memSkillComb->setMaximumHeight(50);
    dl->addWidget(memSkillComb);
    dl->addWidget(new QLabel(QStringLiteral("Agents"), pnlDetails));
    lvAgents = new QListWidget(pnlDetails);
    lvAgents->setObjectName(QStringLiteral("lvAgents"));
    dl->addWidget(lvAgents);
    pnlDetails->hide();
    btnLess->hide();
    auto *frames = new QHBoxLayout;
    frames->addWidget(pnlGroups, 1);
    frames->addWidget(pnlSkills, 1);
    sc->addLayout(frames, 0, 0, 1, 5);
    // The details lie in the same grid cells as the group and skill frames. ShowDetails and
    // HideDetails swap the two, so both must never be visible together.
    sc->addWidget(pnlDetails, 0, 0, 1, 5);
    slfGroups->setMinimumHeight(130);
    slfSkills->setMinimumHeight(130);
    sc->addWidget(rbAnd, 1, 0);
    sc->addWidget(rbOr, 1, 1);
    sc->addWidget(lblAgentCount, 1, 2);
    sc->addWidget(edtAgentCount, 1, 3);
    auto *bl = new QHBoxLayout;
    bl->addWidget(btnMore);
    bl->addWidget(btnLess);
    sc->addLayout(bl, 1, 4);
    top->addWidget(gbSkillConstraints, 1);

    tmrCount = new QTimer(this);
    // RestartCount sets 20 ticks, so the agents are counted 20 * 250 ms = 5 seconds after the last
    // change. In between, the ticks move the dots in the count field.
    tmrCount->setInterval(250);
    connect(tmrCount, &QTimer::timeout, this, [this] { CountTick(); });

    // textEdited comes from the user's typing and not from setText, so NameEdited can replace the
    // text without calling itself. LoadForm has to call it by hand for the same reason.
    connect(ledCampaignName, &QLineEdit::textEdited, this, [this] { NameEdited(); });
    connect(edtDBName, &QLineEdit::textEdited, this, [this] { ShortNameEdited(); });
    connect(dgbEscalatePCR, &TDynGroupBox::OnClick, this, [this] { UpdateOK(); });
    connect(sedEscalateDays, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(hmeEscalateTime, &THMEdit::OnChange, this, [this] { UpdateOK(); });
    for (TSpinEdit *e :
         {sedRedialDays, sedEscalateDays, sedPrio, sedWeight, sedSilent, sedOverdial, sedNoAnswer}) {
        e->setMaximumWidth(80);
        // textChanged also comes when a value is set by the program, so the handler is held back
        // while LoadForm fills the edits.
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!FLoading)
                UpdateOK();
        });
    }
    resize(820, 860);
}

// --- Opening -------------------------------------------------------------------------------------------

int TfrmCampaign::Edit(QWidget *Owner, TCampaign *&Campaign, TCampaignList &List)
{
    TfrmCampaign form(Owner);
    form.LoadForm(Campaign, &List);
    const int result = form.exec();
    if (form.FFreed)
        Campaign = nullptr;
    return result;
}

// Returns a campaign that the caller then owns, or null when the window was not closed with OK.
// With a template the new campaign is a copy named "Copy of ...". Without one it starts blank in
// the list's area, with the permanent, valid keys already chosen.
TCampaign *TfrmCampaign::EditNew(QWidget *Owner, TCampaign *Template, TCampaignList &List)
{
    TCampaign *c = nullptr;
    if (Template) {
        c = TRQObject::CreateCopy(*Template);
        c->SetGuiName(QStringLiteral("Copy of %1").arg(Template->GuiName()));
    } else {
        c = new TCampaign(QString(), &List, List.OrgArea(), QString());
        if (TCampaignUdataList *keys = List.CampaignUdata())
            for (TRQObject *o : *keys)
                if (auto *k = dynamic_cast<TCampaignUdata *>(o); k && k->IsPermanentAndValid())
                    c->AddUdataKey(k);
    }
    TCampaign *edited = c;
    // From here on edited counts, not c: Edit sets edited to null when the window has freed the
    // campaign, and deleting null does nothing. Deleting c instead would free the object twice.
    if (!IsOkResult(Edit(Owner, edited, List))) {
        delete edited;
        return nullptr;
    }
    return edited;
}

// Hooks this window into the campaign list, which opens it through the two function members. The
// list thus needs no direct call into this class, but Install must have run before the hooks lead
// here.
void TfrmCampaign::Install()
{
    TfrmCampaigns::NewCampaignWindow = [](QWidget *Owner, TCampaign *Template, TCampaignList &List) {
        return EditNew(Owner, Template, List);
    };
    TfrmCampaigns::DetailsWindow = [](QWidget *Owner, TCampaign &Campaign, TCampaignList &List) {
        // Edit wants a pointer it can set to null, which a reference cannot offer, so a local
        // pointer stands in.
        TCampaign *c = &Campaign;
        return IsOkResult(Edit(Owner, c, List));
    };
}

void TfrmCampaign::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // Fixes the width at what it is on the first showing by making minimum and maximum equal. The
    // height stays free, and ShowDistribution relies on that when it lets the window grow. The
    // flag keeps later showings from doing it again.
    if (!FWidthFixed) {
        FWidthFixed = true;
        setMinimumWidth(width());
        setMaximumWidth(width());
    }
}

// --- Filling -------------------------------------------------------------------------------------------

void TfrmCampaign::LoadForm(TCampaign *Campaign, TCampaignList *List)
{
    // Stays set until the controls hold the whole campaign. Handlers test it to skip counts and OK
    // checks on half-filled controls, and SubAreaChange reads it to take the groups and skills
    // from the stored constraint instead of from the lists.
    FLoading = true;
    FCampaign = Campaign;
    FList = List;
    FArea = Campaign->Area();
    FNew = Campaign->IsNew();
    TCampaign &c = *Campaign;

    // 1. Name, locations, caller IDs.
    ledCampaignName->setText(c.GuiName());
    // setText does not raise textEdited, so the filter for unusable characters and the mark for an
    // empty name are applied by this call.
    NameEdited();
    cbLocation->clear();
    for (TRQObject *l : List->GetLocations())
        cbLocation->addItem(l->DisplayText(), l->DBName());
    cbLocation->setCurrentIndex(cbLocation->count() > 0 ? 0 : -1);
    cbCallerId->clear();
    // The first entry holds 0 and stands for "no caller ID". The other entries hold the address of
    // the number object itself, which UpdateCallerIdHint and SaveToCampaign turn back into a
    // pointer, so the objects must live as long as this window.
    cbCallerId->addItem(QString(), QVariant::fromValue(quintptr(0)));
    if (TANumList *numbers = List->DisplayNumbers())
        for (TRQObject *n : *numbers)
            cbCallerId->addItem(n->GuiName(), QVariant::fromValue(quintptr(n)));
    // A caller ID that is not in the list gives -1 from findData and falls back to the blank
    // entry. The box is usable just when there is a number to choose beside the blank.
    cbCallerId->setCurrentIndex(std::max(0, cbCallerId->findData(QVariant::fromValue(quintptr(c.CallerId())))));
    cbCallerId->setEnabled(cbCallerId->count() > 1);
    UpdateCallerIdHint();

    // 2. Prefix and short name: the key without the area's key when it starts with it.
    const QString prefix = FArea ? FArea->DBName() : QString();
    edtPrefix->setText(prefix);
    QString shortName = c.DBName();
    // With the prefix "AB" the key "ABSALES" is shown as "SALES". A key that does not begin with
    // the area's key is shown whole.
    if (!prefix.isEmpty() && shortName.startsWith(prefix))
        shortName = shortName.mid(prefix.size());
    // A new campaign starts with an empty, marked short name. A copy thus does not offer the key
    // of its source again, and the user has to enter one.
    edtDBName->setText(FNew ? QString() : shortName);
    CdSetBack(edtDBName, FNew && edtDBName->text().trimmed().isEmpty() ? BadColour : QColor());

    // 3. Distribution.
    edtDBName->setEnabled(FNew);
    // A copy is stored by copying its source, whose distribution it keeps: a stored campaign's
    // distribution is never changed.
    for (QRadioButton *rb : {rbQueue, rbWaitingList, rbDialer})
        rb->setEnabled(FNew && !c.IsCopy());
    (c.Distribution() == 1 ? rbQueue : c.Distribution() == 4 ? rbDialer : rbWaitingList)->setChecked(true);
    CdShowStored(sedPrio, c.Prio());
    CdShowStored(sedWeight, c.WeightFactor());
    CdShowStored(sedNoAnswer, c.NoAnswerDelay());
    CdShowStored(sedOverdial, c.OverDialingRate());
    CdShowStored(sedSilent, c.MaxSilentCallRate());
    chPCR->setChecked(c.PCROtherCampaignsAllowed());
    // Replaces the first-entry choice made above. A stored location that is not in the list gives
    // -1, and UpdateOK marks that for a dialer campaign as long as the box is enabled.
    cbLocation->setCurrentIndex(cbLocation->findData(c.DialerLocationId()));
    // Shows the panel that fits the checked button, which setChecked alone does not do. FLoading
    // still holds back the count and the OK check.
    DistributionClick();

    // 4. Start and end.
    edtStarted->setText(CdTimeText(c.InitialStartTime()));
    edtEnded->setText(CdTimeText(c.TerminationTime()));
    const bool started = IsValidDateTime(c.InitialStartTime());
    const bool ended = IsValidDateTime(c.TerminationTime());
    const QString startHint = started ? QStringLiteral("The campaign was started at this date and time.")
                                      : QStringLiteral("The campaign has not been started yet.");
    const QString endHint = ended ? QStringLiteral("The campaign was terminated at this date and time.")
                                  : QStringLiteral("The campaign has not been terminated yet.");
    edtStarted->setToolTip(QStringLiteral("The campaign was started at this date and time."));
    edtEnded->setToolTip(QStringLiteral("The campaign was terminated at this date and time."));
    imgStarted->setToolTip(startHint);
    imgEnded->setToolTip(endHint);
    imgStarted->setPixmap(CampaignTexts::StateIcon(started ? 1 : 3));
    imgEnded->setPixmap(CampaignTexts::StateIcon(ended ? 4 : 3));
    imgEnded->setEnabled(ended);
    imgStarted->setEnabled(started);

    // 5. Delays.
    sedRedialDays->SetValue(c.ReestablishLaterMinutes() / 1440);
    // The delay is kept in minutes and split into days and a fraction of a day. 1530 minutes give
    // 1 day and 90 left over, and 90 / 1440 = 0.0625 is 01:30. SaveToCampaign puts the two
    // together again.
    hmeRedialTime->SetTime((c.ReestablishLaterMinutes() % 1440) / 1440.0);
    sedEscalateDays->SetValue(c.PCREscalationDelay() / 1440);
    hmeEscalateTime->SetTime((c.PCREscalationDelay() % 1440) / 1440.0);
    dgbEscalatePCR->SetChecked(c.PCREscalationEnabled());
    dgbIntermission->SetChecked(c.IntermissionEnabled());
    hmeIntermFrom->SetTime(TimeOf(c.IntermissionStart()));
    hmeIntermTo->SetTime(TimeOf(c.IntermissionStop()));
    chIntermPCR->setChecked(c.IntermissionPCR());

    // 6. State and the programmed changes.
    cbState->clear();
    for (int s = 1; s <= 4; ++s)
        cbState->addItem(CampaignTexts::StateText(s), s);
    cbState->setCurrentIndex(std::max(0, cbState->findData(c.Status())));
    // A new campaign has no state to choose yet, and SaveToCampaign writes the state back just for
    // one that is not new.
    cbState->setEnabled(!FNew);
    // Sorts a copy of the pointers, so that opening the window does not reorder the campaign's own
    // list. The earlier change lands in row A, and changes at the same time keep their order.
    QList<TCSChange *> changes;
    for (int i = 0; i < c.Changes().Count(); ++i)
        changes << c.Changes().GetChange(i);
    std::stable_sort(changes.begin(), changes.end(),
                     [](TCSChange *a, TCSChange *b) { return a->Time() < b->Time(); });
    const QDateTime now = DateTimeToQDateTime(Now());
    struct TRow { TCampaignStateBox *Box; QDateEdit *Date; THMEdit *Time; };
    const TRow rows[2] = {{cbStateA, dtpDateA, hmeTimeA}, {cbStateB, dtpDateB, hmeTimeB}};
    for (int r = 0; r < 2; ++r) {
        // The window has two rows, so the first two changes by time are shown. A change without a
        // time counts as not configured.
        TCSChange *ch = r < changes.size() && changes[r]->TimeSet() ? changes[r] : nullptr;
        if (ch) {
            const QDateTime t = DateTimeToQDateTime(ch->Time());
            rows[r].Box->setCurrentIndex(std::max(0, rows[r].Box->findData(ch->StoredWantedStatus())));
            // The earliest day UpdateOK accepts for the row. A stored change that is already past
            // keeps its own day valid: stored for the 3rd and opened on the 5th, the limit is the
            // 3rd. For one stored for the 10th the limit is the 5th.
            FEarliest[r] = std::min(now, t).date();
            rows[r].Date->setDate(t.date());
            rows[r].Time->SetTime(TimeOf(ch->Time()));
        } else {
            rows[r].Box->setCurrentIndex(0);
            FEarliest[r] = now.date();
            // An unused row is prepared with the day one hour from now, which is tomorrow when it
            // is 23:30, and with 0.5 of a day, which is 12:00.
            rows[r].Date->setDate(now.addSecs(3600).date());
            rows[r].Time->SetTime(0.5);
        }
        // Called directly because choosing the index a box already has raises no signal, and the
        // row would keep the wrong controls visible.
        ChangeRowChanged(r);
    }

    // 7. Groups, skills and sub areas.
    FCatalogue.reset(TGroupSkillList::CreateFromDB(FArea));
    // Groups and skills that belong to no sub area are kept apart, since SubAreaChange offers them
    // whatever sub areas are selected.
    FWithoutSubAreaGroups.Clear();
    FWithoutSubAreaSkills.Clear();
    FCatalogue->CollectGroupsWithoutSubArea(FWithoutSubAreaGroups);
    FCatalogue->CollectSkillsWithoutSubArea(FWithoutSubAreaSkills);
    // Gives each skill level 1 as the start value. This must come before the constraint's own
    // levels are written further down, or it would overwrite them.
    for (TRQObject *s : FCatalogue->Skills())
        s->SetValue(QStringLiteral("1"));
    // The campaign's sub areas are looked up by key in the area, because the list frame is loaded
    // with the area's own objects. One that the area does not know is left out of the selection.
    TRQObjectList selectedSubs;
    for (TSubArea *s : c.SubAreas())
        if (TSubArea *own = FArea ? FArea->FindSubArea(s->DBName()) : nullptr)
            selectedSubs.Add(own);
    slfSubAreas->Load(FArea ? &FArea->SubAreas() : nullptr, &selectedSubs);
    FConstraint = std::make_unique<TGroupSkillList>(FArea);
    FConstraint->SetFromTextShared(c.SkillComb(), *FCatalogue);
    rbAnd->setChecked(FConstraint->Logic() == TGroupSkillList::LogicAnd);
    rbOr->setChecked(FConstraint->Logic() == TGroupSkillList::LogicOr);
    for (TRQObject *s : FConstraint->CurrentSkills())
        s->SetValue(QString::number(FConstraint->LevelOf(s)));
    // Fills the group and skill lists for the loaded sub areas. It needs the catalogue, the
    // constraint and the loaded sub area list, so it has to stay after all three.
    SubAreaChange();

    // 8. Keys.
    TRQObjectList keysSelected;
    for (TRQObject *k : c.GetUdataKeys())
        keysSelected.Add(k);
    slfKeys->Load(List->CampaignUdata(), &keysSelected);

    // 9. The state box without "Ended" for a started or limited campaign.
    if (c.Status() == 1 || c.Status() == 2)
        cbState->removeItem(cbState->findData(4));
    FLoading = false;

    // 10. The count and OK.
    RestartCount();
    UpdateOK();

    // 11. A terminated campaign is read only.
    if (c.Status() == 4)
        SetReadOnlyAll();
}

// Locks the window for a campaign in state 4. The button that shows the details is not locked, so
// the matching agents can still be looked at.
void TfrmCampaign::SetReadOnlyAll()
{
    for (QWidget *w : std::initializer_list<QWidget *>{gbDefRedialDelay, gbDistrib, gbAutoChanges, dgbEscalatePCR,
                                                       dgbIntermission, cbState, lblState, rbAnd, rbOr})
        w->setEnabled(false);
    for (TSelListFrame *f : {slfSubAreas, slfKeys, slfGroups, slfSkills}) {
        f->SetReadOnly(true);
        f->setFocusPolicy(Qt::NoFocus);
    }
    for (QLineEdit *e : {ledCampaignName, edtDBName}) {
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        e->setPalette(p);
    }
    // Hidden and disabled. A later UpdateOK cannot enable it again, since that also tests for
    // state 4.
    btnOK->hide();
    btnOK->setEnabled(false);
}

// The stored codes are 1 for the queue, 4 for the dialer and 2 for the waiting list. The waiting
// list is the fallback, as in LoadForm, where any code other than 1 and 4 checks its button.
int TfrmCampaign::CheckedDistribution() const
{
    return rbQueue->isChecked() ? 1 : rbDialer->isChecked() ? 4 : 2;
}

void TfrmCampaign::DistributionClick()
{
    ShowDistribution();
    // A new campaign takes the choice at once, because the agent count works with the campaign's
    // Service(), which is read after the distribution is set. A campaign that is already stored
    // keeps its own distribution.
    if (FCampaign && FNew)
        FCampaign->SetDistribution(CheckedDistribution());
    if (!FLoading) {
        RestartCount();
        UpdateOK();
    }
}

void TfrmCampaign::ShowDistribution()
{
    pnlQueue->setVisible(rbQueue->isChecked());
    pnlDialer->setVisible(rbDialer->isChecked());
    // The location can be chosen in state 3 alone. UpdateOK does not demand a location while the
    // box is disabled, or such a campaign could not be saved.
    cbLocation->setEnabled(FCampaign && FCampaign->Status() == 3);
    // The keys group takes what the distribution leaves; the window grows when that is not enough.
    if (QLayout *l = pnlMain->layout()) {
        l->invalidate();
        l->activate();
    }
    // The layout was activated just before, so the hint already counts the panel that was shown or
    // hidden. The window grows to fit and is not made smaller again.
    if (height() < minimumSizeHint().height())
        resize(width(), minimumSizeHint().height());
}

void TfrmCampaign::ChangeRowChanged(int Row)
{
    TCampaignStateBox *box = Row == 0 ? cbStateA : cbStateB;
    // The date and time keep their values while hidden, and choosing a state again brings them
    // back. SaveToCampaign ignores them as long as the row has no state.
    const bool set = box->ChosenStatus() > 0;
    (Row == 0 ? static_cast<QWidget *>(dtpDateA) : dtpDateB)->setVisible(set);
    (Row == 0 ? static_cast<QWidget *>(hmeTimeA) : hmeTimeB)->setVisible(set);
    (Row == 0 ? lblNotConfA : lblNotConfB)->setVisible(!set);
}

void TfrmCampaign::UpdateCallerIdHint()
{
    // The blank entry and an empty box both give a null pointer here, which clears the hint, as
    // does a number without a comment.
    auto *n = reinterpret_cast<TANum *>(cbCallerId->currentData().value<quintptr>());
    if (!n || n->Comment().isEmpty())
        cbCallerId->setToolTip(QString());
    else
        cbCallerId->setToolTip(n->GuiName() + QStringLiteral("\r\n") + CdWrapComment(n->Comment()));
}

void TfrmCampaign::NameEdited()
{
    QString text = ledCampaignName->text();
    QString kept;
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        // Keeps the printable characters of ASCII and Latin-1. The gaps drop control characters,
        // the no-break space (160) and the soft hyphen (173). Anything above 255, such as the euro
        // sign, goes as well.
        if ((u >= 32 && u <= 126) || (u >= 161 && u <= 172) || (u >= 174 && u <= 255))
            kept += ch;
    }
    if (kept != text) {
        // setText moves the cursor to the end, so its place is read before and set again after,
        // limited to the shorter text. With one character dropped from three and the cursor at 3,
        // it lands at 2.
        const int pos = ledCampaignName->cursorPosition();
        ledCampaignName->setText(kept);
        ledCampaignName->setCursorPosition(std::min(pos, int(kept.size())));
    }
    CdSetBack(ledCampaignName, kept.trimmed().isEmpty() ? BadColour : QColor());
    if (!FLoading)
        UpdateOK();
}

void TfrmCampaign::ShortNameEdited()
{
    CdSetBack(edtDBName, FNew && edtDBName->text().trimmed().isEmpty() ? BadColour : QColor());
    UpdateOK();
}

void TfrmCampaign::SubAreaChange()
{
    const bool empty = slfSubAreas->SelectedObjects().IsEmpty();
    CdSetBack(slfSubAreas->lbSelected, empty ? BadColour : QColor());
    if (!FCatalogue || !FConstraint)
        return;
    // The constraint keeps what is chosen now (at load: its own terms).
    QList<TRQObject *> groups = FLoading ? FConstraint->CurrentGroups() : QList<TRQObject *>();
    QList<TRQObject *> skills = FLoading ? FConstraint->CurrentSkills() : QList<TRQObject *>();
    // After loading, the current choice is read from the list frames. This must come before the
    // Load calls below, which replace what the frames hold.
    if (!FLoading) {
        for (TRQObject *o : slfGroups->SelectedObjects())
            groups << o;
        for (TRQObject *o : slfSkills->SelectedObjects())
            skills << o;
    }
    FGroupChoice.Clear();
    FSkillChoice.Clear();
    FGroupChoice.SetDuplicates(dupIgnore);
    FSkillChoice.SetDuplicates(dupIgnore);
    for (TRQObject *o : FWithoutSubAreaGroups)
        FGroupChoice.Add(o);
    for (TRQObject *o : FWithoutSubAreaSkills)
        FSkillChoice.Add(o);
    // Adds the groups and skills of each selected sub area to those without one. One that belongs
    // to two selected sub areas is added once, as the index test finds it the second time.
    for (TRQObject *sub : slfSubAreas->SelectedObjects()) {
        for (TRQObject *g : FCatalogue->Groups())
            if (static_cast<TGroupSkill *>(g)->SubAreas().Find(sub) && FGroupChoice.IndexOfObject(g) < 0)
                FGroupChoice.Add(g);
        for (TRQObject *s : FCatalogue->Skills())
            if (static_cast<TGroupSkill *>(s)->SubAreas().Find(sub) && FSkillChoice.IndexOfObject(s) < 0)
                FSkillChoice.Add(s);
    }
    // A chosen group or skill stays chosen if it is still offered. One that belongs just to a sub
    // area no longer selected drops out of the selection and so out of the constraint.
    TRQObjectList selGroups, selSkills;
    for (TRQObject *g : groups)
        if (FGroupChoice.IndexOfObject(g) >= 0)
            selGroups.Add(g);
    for (TRQObject *s : skills)
        if (FSkillChoice.IndexOfObject(s) >= 0)
            selSkills.Add(s);
    // The old value is put back instead of false, because LoadForm calls this method while it is
    // still loading. Clearing the flag here would let the rest of the loading start checks and
    // counts.
    const bool loading = FLoading;
    FLoading = true;
    slfGroups->Load(&FGroupChoice, &selGroups);
    slfSkills->Load(&FSkillChoice, &selSkills);
    FLoading = loading;
    if (!FLoading) {
        RestartCount();
        UpdateOK();
    }
}

bool TfrmCampaign::EscalationValid() const
{
    if (!dgbEscalatePCR->Checked())
        return true;
    // With 0 days the delay must be at least five minutes. The limit is 4.99 minutes as a fraction
    // of a day, just under 5 / 1440, so 00:05 passes despite rounding and 00:04 does not. From one
    // day up any time will do.
    return !(sedEscalateDays->Value() == 0 && hmeEscalateTime->Time() < 0.0034652777);
}

// Works the whole state out anew from the controls, so it can be called after any change and in
// any order. It sets the marks of the checked fields and the OK button, and it writes nothing to
// the campaign.
void TfrmCampaign::UpdateOK()
{
    const bool escalation = EscalationValid();
    CdSetBack(hmeEscalateTime, escalation ? QColor() : BadColour);
    hmeEscalateTime->update();
    // A dialer campaign dials from its IVR location: with none chosen it would be stored without one.
    const bool location = CheckedDistribution() != 4 || !cbLocation->isEnabled() || cbLocation->currentIndex() >= 0;
    CdSetBack(cbLocation, location ? QColor() : BadColour);
    // A number past its edit's limits (typed, or stored so) is marked and never saved as another one; the
    // numbers the save writes decide.
    QList<TSpinEdit *> saved{sedRedialDays};
    if (dgbEscalatePCR->Checked())
        saved << sedEscalateDays;
    if (CheckedDistribution() == 1)
        saved << sedPrio << sedWeight;
    else if (CheckedDistribution() == 4)
        saved << sedSilent << sedOverdial << sedNoAnswer;
    // A programmed change before its row's earliest day is marked, as the pickers take any typed day.
    bool changes = true;
    QDateEdit *dates[2] = {dtpDateA, dtpDateB};
    TCampaignStateBox *boxes[2] = {cbStateA, cbStateB};
    for (int r = 0; r < 2; ++r) {
        const bool early = boxes[r]->ChosenStatus() > 0 && dates[r]->date() < FEarliest[r];
        CdSetBack(dates[r], early ? BadColour : QColor());
        if (early)
            changes = false;
    }
    bool numbers = true;
    // The marks cover all seven numbers, but just those in saved hold back OK. A priority out of
    // range is marked in a dialer campaign too, yet does not stop it, because SaveToCampaign does
    // not write the priority there.
    for (TSpinEdit *e :
         {sedRedialDays, sedEscalateDays, sedPrio, sedWeight, sedSilent, sedOverdial, sedNoAnswer}) {
        const bool inRange = e->RangeRefusal().isEmpty();
        CdSetBack(e, inRange ? QColor() : BadColour);
        if (!inRange && saved.contains(e))
            numbers = false;
    }
    // Besides the checks above, a save needs a name, a short name if the campaign is new, one sub
    // area and at least one group or skill. The agent count is not part of it: a constraint that
    // no agent meets can be saved.
    const bool ok = !ledCampaignName->text().trimmed().isEmpty() &&
                    (!FNew || !edtDBName->text().trimmed().isEmpty()) && escalation && location && numbers &&
                    changes && !slfSubAreas->SelectedObjects().IsEmpty() &&
                    (!slfGroups->SelectedObjects().IsEmpty() || !slfSkills->SelectedObjects().IsEmpty());
    btnOK->setEnabled(ok && !(FCampaign && FCampaign->Status() == 4));
}

// --- The agent count -----------------------------------------------------------------------------------

bool TfrmCampaign::CountPending() const
{
    // True from a restart until the count is fetched or the details are opened.
    return tmrCount->isActive();
}

// Throws away the old result and starts the wait over, so a quick series of changes leads to one
// count. The agents are freed and the count set to -1 so that ShowDetails cannot take the old list
// for the current one.
void TfrmCampaign::RestartCount()
{
    tmrCount->stop();
    lvAgents->clear();
    FreeAgents();
    FAgentCount = -1;
    // With no group and no skill chosen the answer is shown as 0 at once, without asking for a
    // count.
    if (slfGroups->SelectedObjects().IsEmpty() && slfSkills->SelectedObjects().IsEmpty()) {
        ShowCount(0);
        return;
    }
    QFont f = edtAgentCount->font();
    f.setBold(false);
    edtAgentCount->setFont(f);
    CdSetBack(edtAgentCount, palette().color(QPalette::Button));
    edtAgentCount->setEnabled(false);
    edtAgentCount->setText(QStringLiteral("... "));
    FTicks = 20;
    tmrCount->start();
}

void TfrmCampaign::CountTick()
{
    // Nineteen ticks animate and the twentieth fetches. Each tick moves the first character to the
    // end: "... " becomes ".. .", then ". ..", then " ...", and is back after four ticks.
    if (--FTicks > 0) {
        const QString t = edtAgentCount->text();
        if (!t.isEmpty())
            edtAgentCount->setText(t.mid(1) + t.left(1));
        return;
    }
    tmrCount->stop();
    FetchCount();
}

namespace {
// Builds the constraint as a list: the name of the logic, then pairs of name and level. Groups
// carry "0", skills their own level or "1" if they have none. A group Sales and a skill English at
// level 3 give the logic, Sales, 0, English, 3. With nothing chosen the text is "{}".
QString CdConstraintText(int Logic, const TRQObjectList &Groups, const TRQObjectList &Skills)
{
    QStringList list{TGroupSkillList::LogicName(Logic)};
    for (TRQObject *g : Groups)
        list << g->GuiName() << QStringLiteral("0");
    for (TRQObject *s : Skills)
        list << s->GuiName() << (s->Value().isEmpty() ? QStringLiteral("1") : s->Value());
    return list.size() == 1 ? QStringLiteral("{}") : SkillCombToText(list);
}
} // namespace

void TfrmCampaign::FetchCount()
{
    tmrCount->stop();
    const QString text = CdConstraintText(rbOr->isChecked() ? 1 : 0, slfGroups->SelectedObjects(),
                                        slfSkills->SelectedObjects());
    // The text goes into the constraint and is read out again for the count. SaveToCampaign takes
    // the same way, so the number shown belongs to the constraint that would be stored.
    FConstraint->SetFromTextShared(text, *FCatalogue);
    if (FNew)
        FCampaign->SetDistribution(CheckedDistribution());
    ShowCount(FConstraint->AgentCountFromGrammar(FConstraint->GetSkillCombText(), *FCampaign->Service()));
}

// Ends the waiting look and shows the number. A count of 0 gets the error colour and the longer
// hint as a warning, but OK is not touched.
void TfrmCampaign::ShowCount(int Count)
{
    FAgentCount = Count;
    QFont f = edtAgentCount->font();
    f.setBold(true);
    edtAgentCount->setFont(f);
    edtAgentCount->setEnabled(true);
    edtAgentCount->setText(QString::number(Count));
    QPalette p = edtAgentCount->palette();
    if (Count > 0) {
        p.setColor(QPalette::Base, palette().color(QPalette::Window));
        p.setColor(QPalette::Text, palette().color(QPalette::Text));
        edtAgentCount->setToolTip(QLatin1String(CdCountHint));
    } else {
        p.setColor(QPalette::Base, BadColour);
        p.setColor(QPalette::Text, QColor(128, 0, 0));
        edtAgentCount->setToolTip(QLatin1String(CdCountHint) + QStringLiteral("\r\n") + QLatin1String(CdNoAgentText));
    }
    edtAgentCount->setPalette(p);
}

void TfrmCampaign::ShowDetails()
{
    // The details bring their own count, so a pending one is stopped.
    tmrCount->stop();
    pnlGroups->parentWidget(); // the frames share the constraint group
    for (QWidget *w : std::initializer_list<QWidget *>{slfGroups->parentWidget(), slfSkills->parentWidget(), rbAnd,
                                                       rbOr, lblAgentCount, btnMore})
        w->hide();
    pnlDetails->show();
    btnLess->show();
    btnLess->setFocus();
    // A list that fits the shown count is used again, which makes closing and reopening the
    // details cheap. After a change of the selection FAgentCount is -1 and the list is gone, so
    // the agents are read anew.
    if (FAgents && FAgents->Count() == FAgentCount)
        return;
    const QString text = CdConstraintText(rbOr->isChecked() ? 1 : 0, slfGroups->SelectedObjects(),
                                        slfSkills->SelectedObjects());
    FConstraint->SetFromTextShared(text, *FCatalogue);
    const QString comb = FConstraint->GetSkillCombText();
    if (FNew)
        FCampaign->SetDistribution(CheckedDistribution());
    lvAgents->clear();
    FreeAgents();
    FAgents.reset(TAgentList::CreateFromSkillComb(comb, FArea, *FCampaign->Service()));
    memSkillComb->setPlainText(comb);
    // The size of the list replaces the earlier count. Number and list agree from here on, and the
    // next opening finds the list still valid.
    ShowCount(FAgents->Count());
    const QPixmap image = IconList() ? IconList()->ilIcons.Image(10) : QPixmap();
    for (TRQObject *o : *FAgents) {
        auto *item = new QListWidgetItem(QIcon(image), o->DisplayText(), lvAgents);
        // The hint of an agent names the organisation area and the access role as far as they are
        // known. The item keeps texts and the agent's key, not a pointer, so it does not depend on
        // the agent object.
        QStringList lines;
        auto *base = dynamic_cast<TAgentBase *>(o);
        TRQObject *area = base ? base->OrgArea() : nullptr;
        if (area && !area->DisplayText().isEmpty())
            lines << QStringLiteral("Organisation area: ") + area->DisplayText();
        if (auto *agent = dynamic_cast<TAgent *>(o))
            if (TRole *role = agent->GetRole(); role && !role->DisplayText().isEmpty())
                lines << QStringLiteral("Access role: ") + role->DisplayText();
        item->setToolTip(lines.join(QLatin1Char('\n')));
        item->setData(Qt::UserRole, o->DBName());
    }
}

void TfrmCampaign::FreeAgents()
{
    // The list holds the agents its read made.
    if (FAgents)
        FAgents->FreeObjects();
    FAgents.reset();
}

// Swaps the frames back in. No new count is needed, since ShowDetails left the current one in
// place, and the agents are kept for the next opening.
void TfrmCampaign::HideDetails()
{
    pnlDetails->hide();
    btnLess->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{slfGroups->parentWidget(), slfSkills->parentWidget(), rbAnd,
                                                       rbOr, lblAgentCount, btnMore})
        w->show();
}

// --- Writing back --------------------------------------------------------------------------------------

void TfrmCampaign::SaveToCampaign()
{
    // Changes the campaign in memory; OkClick stores it afterwards. It does not check the values
    // again but counts on UpdateOK having enabled OK.
    TCampaign &c = *FCampaign;
    // 1.
    c.SetGuiName(ledCampaignName->text());
    if (FNew)
        c.SetDBName(edtPrefix->text() + edtDBName->text());
    if (!FNew && cbState->ChosenStatus() > 0)
        c.SetStatus(cbState->ChosenStatus());
    // 2.
    const int distribution = FNew ? CheckedDistribution() : c.Distribution();
    // Writes just the settings of the distribution in force. Those of the others keep their stored
    // values, even if their hidden edits hold something else.
    if (distribution == 1) {
        c.SetPrio(sedPrio->Value());
        c.SetWeightFactor(sedWeight->Value());
    } else if (distribution == 4) {
        if (cbLocation->currentIndex() >= 0)
            c.SetDialerLocationId(cbLocation->currentData().toString());
        c.SetNoAnswerDelay(sedNoAnswer->Value());
        c.SetOverDialingRate(sedOverdial->Value());
        c.SetMaxSilentCallRate(sedSilent->Value());
        c.SetPCROtherCampaignsAllowed(chPCR->isChecked());
    }
    // 3.
    c.SetPCREscalationEnabled(dgbEscalatePCR->Checked());
    // A switched off escalation keeps its old delay, which is there again when it is switched on.
    // 1 day and 02:30 are stored as 1440 + 150 = 1590 minutes.
    if (dgbEscalatePCR->Checked())
        c.SetPCREscalationDelay(sedEscalateDays->Value() * 1440 + CdDayMinutes(hmeEscalateTime->Time()));
    // 4.
    c.SetIntermissionEnabled(dgbIntermission->Checked());
    if (dgbIntermission->Checked()) {
        c.SetIntermissionStart(hmeIntermFrom->Time());
        c.SetIntermissionStop(hmeIntermTo->Time());
        c.SetIntermissionPCR(chIntermPCR->isChecked());
    }
    // 5.
    if (distribution == 4)
        c.SetCallerId(reinterpret_cast<TANum *>(cbCallerId->currentData().value<quintptr>()));
    // 6. The programmed changes, in list order, with a running position.
    c.Changes().SortByTime();
    // The position in the campaign's list moves on just when a row is written. The list was sorted
    // first, so it matches the order in which LoadForm filled the rows.
    int p = 0;
    struct TRow { TCampaignStateBox *Box; QDateEdit *Date; THMEdit *Time; };
    const TRow rows[2] = {{cbStateA, dtpDateA, hmeTimeA}, {cbStateB, dtpDateB, hmeTimeB}};
    for (const TRow &r : rows) {
        const int wanted = r.Box->ChosenStatus();
        // A blank row removes the change at the current position and does not move on, since the
        // next change takes its place. With two changes and row A cleared, the first is removed
        // and row B then rewrites the one that is left.
        if (wanted <= 0) {
            if (p < c.Changes().Count())
                c.Changes().Remove(c.Changes().GetChange(p));
            continue;
        }
        TCSChange *ch = p < c.Changes().Count() ? c.Changes().GetChange(p) : nullptr;
        if (!ch) {
            // A new change takes slot 2 if the first one holds slot 1, and slot 1 otherwise, so
            // the two do not share a slot.
            TCSChange *first = c.Changes().Count() > 0 ? c.Changes().GetChange(0) : nullptr;
            ch = c.Changes().AddChange(first && first->Slot() == 1 ? 2 : 1);
        }
        // The day at midnight as a number plus the time as a fraction of a day. The list is sorted
        // after both rows are done, because sorting in between would shift the position p points
        // to.
        ch->SetTime(QDateTimeToDateTime(QDateTime(r.Date->date(), QTime(0, 0))) + r.Time->Time());
        ch->SetWantedStatus(wanted);
        ++p;
    }
    c.Changes().SortByTime();
    // 7.
    c.SetReestablishLaterMinutes(sedRedialDays->Value() * 1440 + CdDayMinutes(hmeRedialTime->Time()));
    // 8. Sub areas and keys.
    QList<TSubArea *> subs;
    for (TRQObject *o : slfSubAreas->SelectedObjects())
        if (auto *s = dynamic_cast<TSubArea *>(o))
            subs << s;
    c.SetSubAreas(subs);
    QList<TUdata *> keep;
    for (TRQObject *o : slfKeys->SelectedObjects())
        if (auto *k = dynamic_cast<TUdata *>(o))
            keep << k;
    // The current keys are copied first, as removing while walking the campaign's own list would
    // disturb the walk. Keys found in both lists are left alone, so just real changes reach the
    // campaign.
    QList<TUdata *> current;
    for (TRQObject *o : c.GetUdataKeys())
        current << static_cast<TUdata *>(o);
    for (TUdata *k : current)
        if (!keep.contains(k))
            c.RemoveUdataKey(k);
    for (TUdata *k : keep)
        if (!current.contains(k))
            c.AddUdataKey(k);
    // 9.
    const QString text = CdConstraintText(rbOr->isChecked() ? 1 : 0, slfGroups->SelectedObjects(),
                                        slfSkills->SelectedObjects());
    FConstraint->SetFromTextShared(text, *FCatalogue);
    c.SetSkillComb(FConstraint->GetSkillCombText());
    if (FNew)
        c.SetDistribution(CheckedDistribution());
}

void TfrmCampaign::OkClick()
{
    try {
        SaveToCampaign();
        FCampaign->SaveToDB(true);
    } catch (const std::exception &e) {
        // Without the user's OK the modal result goes back to 0: the window stays open with all
        // entries, and the save can be tried again. Otherwise the changes are given up.
        if (!AskOkCancelFmt(QStringLiteral("The change could not be saved because: %1"), QString::fromUtf8(e.what()))) {
            SetModalResult(0);
            return;
        }
        if (FCampaign->IsNew()) {
            // Never added on the server: freed, nothing goes back.
            delete FCampaign;
            // The pointer is cleared because the window lives on until Edit returns, and UpdateOK
            // tests it. FFreed tells Edit to clear the caller's pointer as well.
            FCampaign = nullptr;
            FFreed = true;
            SetModalResult(ModalResultCancel);
            return;
        }
        // SaveToCampaign has already changed the object, so it is read again from the server. If
        // that fails too, the error is swallowed and the window still closes.
        try {
            FCampaign->Reload(nullptr, true);
        } catch (const std::exception &) {
        }
    }
    // For a campaign that is already stored this is also reached after a failed save was given up,
    // so OK as a result does not prove that something was stored.
    SetModalResult(ModalResultOk);
}

// --- Layout memory -------------------------------------------------------------------------------------

TFormData *TfrmCampaign::GetFormData()
{
    // The form's own data type must be in place before the base class is called, so that the base
    // class works on an object that also has room for the fields below.
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        int i = 0;
        // The flags are stored by position. SetFormData goes through the same four lists in the
        // same order, so a change here needs the same change there.
        for (TSelListFrame *f : {slfSubAreas, slfKeys, slfGroups, slfSkills})
            my->AutoHide[i++] = f->IsAutoHide();
        my->GroupsWidth = pnlGroups->width();
    }
    return d;
}

void TfrmCampaign::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TMyFormData *>(Data)) {
        int i = 0;
        for (TSelListFrame *f : {slfSubAreas, slfKeys, slfGroups, slfSkills})
            f->SetAutoHide(my->AutoHide[i++]);
        // A width of 0 means none was remembered. The stored width is set as a minimum and limited
        // to 400, so 520 becomes 400 and a wide layout cannot crowd out the skills beside it.
        if (my->GroupsWidth > 0)
            pnlGroups->setMinimumWidth(std::min(my->GroupsWidth, 400));
    }
}
