// The window "Campaign details" inside Admin, logged in against the three test servers and opened from
// the campaign list's New..., Copy... and Details: a new campaign's defaults, the distribution's
// controls, the escalation check, the skill constraint's count against the server's agents, saves read
// back from the server, a copy cancelled, a refused add and a terminated campaign read only.
#include "campaigns/gui/campaigndetailsfrm.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/groupbox.h"
#include "shell/kit/hmedit.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QDateTime kDetailsNow(QDate(2026, 12, 17), QTime(10, 0));

int DetRowOf(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

QStringList DetSelectedKeys(TSelListFrame *Frame)
{
    QStringList out;
    for (TRQObject *o : Frame->SelectedObjects())
        out << o->DBName();
    out.sort();
    return out;
}

// Moves the object of that key from Available to Selected (or back) as the buttons do.
bool DetMove(TSelListFrame *Frame, const QString &Key, bool Select)
{
    QListWidget *box = Select ? Frame->lbAvailable : Frame->lbSelected;
    const TRQObjectList &list = Select ? Frame->AvailableObjects() : Frame->SelectedObjects();
    TRQObject *obj = nullptr;
    for (TRQObject *o : list)
        if (o->DBName() == Key)
            obj = o;
    if (!obj)
        return false;
    box->clearSelection();
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->text() == Frame->AvailableObjects().ShowText(obj) || box->item(i)->text() == obj->GuiName()
            || box->item(i)->text() == obj->DisplayText())
            box->item(i)->setSelected(true);
    if (Select)
        Frame->SelectClick();
    else
        Frame->UnselectClick();
    return true;
}

// Gives the edit the focus as a pointer does and clicks once into its text just before the character at
// Index.
void ClickIntoText(QDateTimeEdit *Edit, int Index)
{
    auto *text = Edit->findChild<QLineEdit *>();
    const int y = text->height() / 2;
    int x = 0;
    while (x < text->width() && text->cursorPositionAt(QPoint(x, y)) < Index)
        ++x;
    Edit->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, y));
}

} // namespace

class TCampaignDetailsFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    bool Start()
    {
        // Combination texts name groups and skills by their display names.
        FBed.Servers->Host().Exec("UPDATE campaign SET skill_comb = '{AND,{English,3}}' WHERE campaign_name = 'northSales'");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'east', 'East', '', '')");
        return FBed.Start();
    }
    bool InList(const QString &AreaText, const std::function<void(TfrmCampaigns &)> &Inside)
    {
        return FBed.InWindow([&](TfrmCampaigns &Form) {
            const int index = Form.AreaFilter->cbOrgArea->findText(AreaText);
            if (index >= 0 && Form.AreaFilter->cbOrgArea->currentIndex() != index) {
                Form.AreaFilter->cbOrgArea->setCurrentIndex(index);
                Form.AreaFilter->ChooseOrgIndex(index);
            }
            Inside(Form);
        });
    }
    // Opens the details of the campaign of that key (or New... / Copy... when Button says so).
    bool InDetails(TfrmCampaigns &List, QPushButton *Button, const QString &Key,
                   const std::function<void(TfrmCampaign &)> &Inside)
    {
        if (!Key.isEmpty())
            List.rqg->GoToCell(1, DetRowOf(List.rqg, Key));
        return RunInModal<TfrmCampaign>([&] { Button->click(); }, Inside);
    }
    QString Stored(const QString &Column, const QString &Campaign)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM campaign WHERE campaign_name = '%2'").arg(Column, Campaign));
    }
    // The count as its timer brings it: every tick runs as the window's own, without the quarter second
    // between them (twenty of them, five seconds, each time a test waits for a count).
    static void WaitForCount(TfrmCampaign &Form)
    {
        const int interval = Form.tmrCount->interval();
        Form.tmrCount->setInterval(1);
        QTRY_VERIFY_WITH_TIMEOUT(!Form.CountPending(), 10000);
        Form.tmrCount->setInterval(interval);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        SetDateTimeClock([] { return kDetailsNow; });
        QVERIFY(FBed.Begin());
    }
    void cleanup()
    {
        FBed.EndChecked();
        SetDateTimeClock(nullptr);
    }

    // New...: Queue with prio 7 and weight 10, Stopped and disabled, an empty short name and OK off;
    // Dialer shows no-answer 30 and back to Queue keeps prio and weight.
    void newCampaignDefaults()
    {
        QVERIFY(Start());
        bool opened = false;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            opened = InDetails(List, List.btnAdd, QString(), [&](TfrmCampaign &Form) {
                QCOMPARE(Form.windowTitle(), QStringLiteral("Campaign details"));
                QVERIFY(Form.rbQueue->isChecked());
                QCOMPARE(Form.sedPrio->Value(), 7);
                QCOMPARE(Form.sedWeight->Value(), 10);
                QCOMPARE(Form.cbState->ChosenStatus(), 3);
                QVERIFY(!Form.cbState->isEnabled());
                QVERIFY(Form.edtDBName->isEnabled());
                QVERIFY(Form.edtDBName->text().isEmpty());
                QCOMPARE(Form.edtPrefix->text(), QStringLiteral("nor"));
                QVERIFY(!Form.btnOK->isEnabled());
                QVERIFY(!Form.pnlDialer->isVisibleTo(&Form));
                Form.rbDialer->click();
                QVERIFY(Form.pnlDialer->isVisibleTo(&Form));
                QVERIFY(!Form.pnlQueue->isVisibleTo(&Form));
                QCOMPARE(Form.sedNoAnswer->Value(), 30);
                Form.rbQueue->click();
                QCOMPARE(Form.sedPrio->Value(), 7);
                QCOMPARE(Form.sedWeight->Value(), 10);
                // The programmed-change rows start empty, their pickers hidden.
                QCOMPARE(Form.cbStateA->ChosenStatus(), 0);
                QVERIFY(!Form.dtpDateA->isVisibleTo(&Form));
                QVERIFY(Form.lblNotConfA->isVisibleTo(&Form));
                Form.cbStateA->setCurrentIndex(1);
                QVERIFY(Form.dtpDateA->isVisibleTo(&Form));
                QCOMPARE(Form.dtpDateA->date(), kDetailsNow.date());
                // Escalation: 0 days 00:04 is refused by colour and OK; 00:05 and 1 day 00:00 are not.
                Form.ledCampaignName->setText(QStringLiteral("Winter"));
                Form.edtDBName->setText(QStringLiteral("Winter"));
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), true));
                // The last sub area cannot be taken out.
                DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), false);
                QCOMPARE(DetSelectedKeys(Form.slfSubAreas), QStringList{"north_team1"});
                QVERIFY(DetMove(Form.slfSkills, QStringLiteral("neng"), true));
                Form.UpdateOK();
                QVERIFY(Form.btnOK->isEnabled());
                Form.dgbEscalatePCR->SetChecked(true);
                Form.sedEscalateDays->SetValue(0);
                Form.hmeEscalateTime->SetValue(4);
                Form.UpdateOK();
                QVERIFY(!Form.EscalationValid());
                QVERIFY(!Form.btnOK->isEnabled());
                QCOMPARE(Form.hmeEscalateTime->palette().color(QPalette::Base), TfrmCampaign::BadColour);
                Form.hmeEscalateTime->SetValue(5);
                Form.UpdateOK();
                QVERIFY(Form.btnOK->isEnabled());
                Form.hmeEscalateTime->SetValue(0);
                Form.sedEscalateDays->SetValue(1);
                Form.UpdateOK();
                QVERIFY(Form.btnOK->isEnabled());
            });
        }));
        QVERIFY(opened);
        // Cancel adds nothing.
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE campaign_name = 'norWinter'"), QStringLiteral("0"));
    }

    // The constraint's count from the server's agents: none selected is 0 at once in the warning colour;
    // one skill rotates "... " then gives its agents; « lists them; AND and OR over two skills.
    void skillConstraintCount()
    {
        QVERIFY(Start());
        bool opened = false;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            opened = InDetails(List, List.btnDetails, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                WaitForCount(Form);
                QCOMPARE(DetSelectedKeys(Form.slfSkills), QStringList{"neng"});
                // neng at level 3: admin (5) and agent1 (3).
                QCOMPARE(Form.AgentCount(), 2);
                QVERIFY(DetMove(Form.slfSkills, QStringLiteral("neng"), false));
                QVERIFY(!Form.CountPending());
                QCOMPARE(Form.AgentCount(), 0);
                QCOMPARE(Form.edtAgentCount->text(), QStringLiteral("0"));
                QCOMPARE(Form.edtAgentCount->palette().color(QPalette::Base), TfrmCampaign::BadColour);
                QVERIFY(Form.edtAgentCount->toolTip().contains(QStringLiteral("NO EXISTING AGENT MATCHES")));
                QVERIFY(!Form.btnOK->isEnabled());
                // nfin has no sub area: choosable; only agent1 holds it.
                QVERIFY(DetMove(Form.slfSkills, QStringLiteral("nfin"), true));
                QVERIFY(Form.CountPending());
                QCOMPARE(Form.edtAgentCount->text(), QStringLiteral("... "));
                WaitForCount(Form);
                QCOMPARE(Form.AgentCount(), 1);
                QVERIFY(Form.btnOK->isEnabled());
                // Two skills: AND gives agent1, OR both.
                QVERIFY(DetMove(Form.slfSkills, QStringLiteral("neng"), true));
                Form.FetchCount();
                QCOMPARE(Form.AgentCount(), 1);
                Form.rbOr->click();
                Form.FetchCount();
                QCOMPARE(Form.AgentCount(), 2);
                Form.btnMore->click();
                QVERIFY(Form.pnlDetails->isVisibleTo(&Form));
                QCOMPARE(Form.lvAgents->count(), 2);
                QVERIFY(Form.lvAgents->item(0)->toolTip().startsWith(QStringLiteral("Organisation area: ")));
                QVERIFY(Form.memSkillComb->toPlainText().startsWith(QStringLiteral("{OR")));
                Form.btnLess->click();
                QVERIFY(!Form.pnlDetails->isVisibleTo(&Form));
            });
        }));
        QVERIFY(opened);
    }

    // A skill's level typed past its editor's limits is refused where it is typed, with its reason, and the
    // skill keeps its level: the constraint and its agents («) still read; a level within them is taken.
    void aSkillLevelPastItsLimitsIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("level");
        QTest::newRow("too large") << QStringLiteral("10")
                                   << QStringLiteral("Integer is too large: it can be no larger than 9.")
                                   << QStringLiteral("3");
        QTest::newRow("too small") << QStringLiteral("0")
                                   << QStringLiteral("Integer is too small: it must be at least 1.")
                                   << QStringLiteral("3");
        QTest::newRow("within") << QStringLiteral("4") << QString() << QStringLiteral("4");
    }
    void aSkillLevelPastItsLimitsIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, level);
        QVERIFY(Start());
        MessageBoxHook::Activate();
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                WaitForCount(Form);
                QListWidget *box = Form.slfSkills->lbSelected;
                QCOMPARE(box->count(), 1);
                box->setFocus();
                box->setCurrentRow(0);
                box->item(0)->setSelected(true);
                QTest::keyClick(box, Qt::Key_Return);
                QVERIFY(Form.slfSkills->sedValue->isVisible());
                Form.slfSkills->sedValue->selectAll();
                QTest::keyClicks(Form.slfSkills->sedValue, typed);
                QTest::keyClick(Form.slfSkills->sedValue, Qt::Key_Return);
                QCOMPARE(MessageBoxHook::ShownTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
                QCOMPARE(Form.slfSkills->SelectedObjects().GetRQObject(0)->Value(), level);
                Form.btnMore->click();
                QVERIFY(Form.pnlDetails->isVisibleTo(&Form));
                QCOMPARE(Form.memSkillComb->toPlainText(), QStringLiteral("{AND,{English,%1}}").arg(level));
                Form.btnCancel->click();
            }));
        }));
        MessageBoxHook::Reset();
    }

    // A new campaign with two sub areas and a key is stored with its connections and keys and gets a row.
    void newCampaignSaved()
    {
        QVERIFY(Start());
        bool opened = false;
        bool listed = false;
        QStringList permanent;
        QString key;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            opened = InDetails(List, List.btnAdd, QString(), [&](TfrmCampaign &Form) {
                Form.ledCampaignName->setText(QStringLiteral("North winter"));
                Form.edtDBName->setText(QStringLiteral("Winter"));
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), true));
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team2"), true));
                QVERIFY(DetMove(Form.slfGroups, QStringLiteral("nsales"), true));
                // The permanent keys valid for call records are there already and stay.
                permanent = DetSelectedKeys(Form.slfKeys);
                QVERIFY(!Form.slfKeys->AvailableObjects().IsEmpty());
                key = Form.slfKeys->AvailableObjects()[0]->DBName();
                QVERIFY(DetMove(Form.slfKeys, key, true));
                if (!permanent.isEmpty()) {
                    QVERIFY(!DetMove(Form.slfKeys, permanent.first(), false) || DetSelectedKeys(Form.slfKeys).contains(permanent.first()));
                }
                Form.cbStateA->setCurrentIndex(1);
                Form.dtpDateA->setDate(QDate(2027, 1, 4));
                Form.hmeTimeA->SetValue(8 * 60);
                Form.UpdateOK();
                QVERIFY(Form.btnOK->isEnabled());
                Form.btnOK->click();
            });
            listed = DetRowOf(List.rqg, QStringLiteral("norWinter")) > 0;
        }));
        QVERIFY(opened);
        QVERIFY(listed);
        QCOMPARE(Stored("gui_description", "norWinter"), QStringLiteral("North winter"));
        QCOMPARE(Stored("prio", "norWinter"), QStringLiteral("7"));
        QCOMPARE(Stored("wanted_status1", "norWinter"), QStringLiteral("started"));
        QVERIFY(Stored("new_status_time1", "norWinter").startsWith(QStringLiteral("20270104 08:00")));
        QCOMPARE(FBed.Value("SELECT group_concat(subarea_name) FROM (SELECT subarea_name FROM subarea_object WHERE "
                            "object_class_name = 'domain' AND object_name = 'norWinter' ORDER BY subarea_name)"),
                 QStringLiteral("north_team1,north_team2"));
        QStringList stored = permanent;
        stored << key;
        stored.sort();
        QCOMPARE(FBed.Value("SELECT group_concat(udata_key) FROM (SELECT udata_key FROM campaign_udata_key WHERE "
                            "campaign_name = 'norWinter' ORDER BY udata_key)"), stored.join(QLatin1Char(',')));
        QVERIFY(Stored("skill_comb", "norWinter").contains(QStringLiteral("North sales"))
                || Stored("skill_comb", "norWinter").contains(QStringLiteral("nsales")));
    }

    // A stored campaign edited keeps its key; clearing row A keeps row B's change; the copy of a
    // campaign opens as "Copy of ..." with an empty short name and Cancel adds nothing.
    void editKeepsKeyAndChanges()
    {
        QVERIFY(Start());
        bool opened = false, copied = false;
        QString copyName, copyShort;
        int copyPrio = 0;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            opened = InDetails(List, List.btnDetails, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                QCOMPARE(Form.edtDBName->text(), QStringLiteral("thSales"));
                QVERIFY(!Form.edtDBName->isEnabled());
                QCOMPARE(Form.cbStateA->ChosenStatus(), 3);
                QCOMPARE(Form.cbStateB->ChosenStatus(), 1);
                // A started campaign offers Started, Limited and Stopped.
                QCOMPARE(Form.cbState->count(), 3);
                Form.ledCampaignName->setText(QStringLiteral("North sales 2"));
                Form.cbStateA->setCurrentIndex(0);
                WaitForCount(Form);
                QVERIFY(Form.btnOK->isEnabled());
                Form.btnOK->click();
            });
            copied = InDetails(List, List.btnCopy, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                copyName = Form.ledCampaignName->text();
                copyShort = Form.edtDBName->text();
                copyPrio = Form.sedPrio->Value();
            });
        }));
        QVERIFY(opened);
        QVERIFY(copied);
        QCOMPARE(Stored("gui_description", "northSales"), QStringLiteral("North sales 2"));
        // Row B's change (start on 2 January) is the only one left, in its own slot.
        QCOMPARE(Stored("new_status_time1", "northSales"), QString());
        QVERIFY(Stored("new_status_time2", "northSales").startsWith(QStringLiteral("20270102 08:00")));
        QCOMPARE(Stored("wanted_status2", "northSales"), QStringLiteral("started"));
        QCOMPARE(copyName, QStringLiteral("Copy of North sales 2"));
        QVERIFY(copyShort.isEmpty());
        QCOMPARE(copyPrio, 3);
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE orgarea_name = 'nor'"), QStringLiteral("3"));
    }

    // A terminated campaign opens read only with OK hidden; a stopped one offers Ended too.
    void terminatedReadOnly()
    {
        QVERIFY(Start());
        bool hidden = false, nameReadOnly = false, framesReadOnly = false;
        int dialStates = 0;
        bool locationEnabled = false;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("norOld"), [&](TfrmCampaign &Form) {
                hidden = !Form.btnOK->isVisibleTo(&Form);
                nameReadOnly = Form.ledCampaignName->isReadOnly();
                framesReadOnly = Form.slfSubAreas->ReadOnly() && Form.slfSkills->ReadOnly();
            }));
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("norDial"), [&](TfrmCampaign &Form) {
                dialStates = Form.cbState->count();
                locationEnabled = Form.cbLocation->isEnabled();
                QVERIFY(Form.pnlDialer->isVisibleTo(&Form));
            }));
        }));
        QVERIFY(hidden);
        QVERIFY(nameReadOnly);
        QVERIFY(framesReadOnly);
        QCOMPARE(dialStates, 4);
        QVERIFY(locationEnabled); // stopped
    }
    // A refused add answered with OK returns nothing and sends no connection.
    void refusedAddReturnsNothing()
    {
        QVERIFY(Start());
        bool opened = false, listed = true;
        QStringList asked;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            opened = InDetails(List, List.btnAdd, QString(), [&](TfrmCampaign &Form) {
                Form.ledCampaignName->setText(QStringLiteral("Refused"));
                Form.edtDBName->setText(QStringLiteral("Refused"));
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), true));
                QVERIFY(DetMove(Form.slfGroups, QStringLiteral("nsales"), true));
                TSpFault fault;
                fault.ResultCode = 1;
                fault.Times = 1;
                FBed.Servers->Host().InjectFault(QStringLiteral("CampaignAdd"), fault);
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                Form.btnOK->click();
                asked = MessageBoxHook::ShownTexts();
                QVERIFY(!Form.isVisible());
            });
            listed = DetRowOf(List.rqg, QStringLiteral("norRefused")) > 0;
        }));
        QVERIFY(opened);
        QVERIFY(!listed);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.value(0).contains(QStringLiteral("The change could not be saved because: ")), qPrintable(asked.value(0)));
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("SubareaObjectConnect")), 0);
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE campaign_name = 'norRefused'"), QStringLiteral("0"));
    }

    // A dialer campaign without an IVR location is refused by its colour and OK, not stored without one.
    void aDialerCampaignNeedsItsLocation()
    {
        QVERIFY(Start());
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnAdd, QString(), [&](TfrmCampaign &Form) {
                Form.ledCampaignName->setText(QStringLiteral("North dialer"));
                QTest::keyClicks(Form.edtDBName, QStringLiteral("Dialer2"));
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), true));
                QVERIFY(DetMove(Form.slfGroups, QStringLiteral("nsales"), true));
                Form.rbDialer->click();
                Form.UpdateOK();
                // North has no IVR location.
                QVERIFY(Form.cbLocation->isEnabled());
                QCOMPARE(Form.cbLocation->currentIndex(), -1);
                QVERIFY(!Form.btnOK->isEnabled());
                QCOMPARE(Form.cbLocation->palette().color(QPalette::Button), QColor(255, 213, 215));
                Form.rbQueue->click();
                QVERIFY(Form.btnOK->isEnabled());
                QCOMPARE(Form.cbLocation->palette().color(QPalette::Button), QPalette().color(QPalette::Button));
                Form.btnCancel->click();
            }));
        }));
    }

    // A number past its edit's limits is never shown or saved as another: the dialer's stored overdial
    // ratio of 150 stays 150, marked, with OK off; a priority typed past 9 turns OK off before the edit is
    // left; a value within the limits lets OK on again.
    void aNumberPastItsLimitsIsNotSavedAsAnother()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
            "VALUES (4711, 'North IVR', 'nor', 'ivr')");
        FBed.Servers->Host().Exec(
            "UPDATE campaign SET dialer_location_id = '4711', skill_comb = '{AND,{English,3}}' "
            "WHERE campaign_name = 'norDial'");
        QVERIFY(Start());
        const QColor bad(255, 213, 215);
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("norDial"), [&](TfrmCampaign &Form) {
                WaitForCount(Form);
                QCOMPARE(Form.sedOverdial->text(), QStringLiteral("150"));
                QCOMPARE(Form.sedOverdial->palette().color(QPalette::Base), bad);
                QVERIFY(!Form.btnOK->isEnabled());
                QCOMPARE(Form.cbLocation->currentData().toString(), QStringLiteral("4711"));
                Form.sedOverdial->SetValue(80);
                QVERIFY(Form.btnOK->isEnabled());
                QCOMPARE(Form.sedOverdial->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
                Form.btnCancel->click();
            }));
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                WaitForCount(Form);
                QVERIFY(Form.btnOK->isEnabled());
                Form.sedPrio->setFocus();
                Form.sedPrio->selectAll();
                QTest::keyClicks(Form.sedPrio, QStringLiteral("12"));
                QCOMPARE(Form.sedPrio->text(), QStringLiteral("12"));
                QVERIFY(!Form.btnOK->isEnabled());
                Form.sedPrio->selectAll();
                QTest::keyClicks(Form.sedPrio, QStringLiteral("4"));
                QVERIFY(Form.btnOK->isEnabled());
                Form.btnCancel->click();
            }));
        }));
        QCOMPARE(Stored(QStringLiteral("over_dialing_rate"), QStringLiteral("norDial")),
                 QStringLiteral("150"));
        QCOMPARE(Stored(QStringLiteral("prio"), QStringLiteral("northSales")), QStringLiteral("3"));
    }

    // Digits typed into the day of a programmed change's date picker make that day, one digit after the
    // other; a day before the earliest one (today) is marked and keeps OK off instead of being refused
    // while typed.
    void typedDayDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("ok");
        QTest::newRow("two digits") << QStringLiteral("28") << QDate(2026, 12, 28) << true;
        QTest::newRow("a first digit below today's") << QStringLiteral("19") << QDate(2026, 12, 19) << true;
        QTest::newRow("today") << QStringLiteral("17") << QDate(2026, 12, 17) << true;
        QTest::newRow("before today") << QStringLiteral("9") << QDate(2026, 12, 9) << false;
    }
    void typedDayDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(bool, ok);
        QVERIFY(Start());
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                WaitForCount(Form);
                QVERIFY(Form.btnOK->isEnabled());
                QVERIFY(Form.dtpDateA->isVisibleTo(&Form));
                Form.dtpDateA->setFocus();
                Form.dtpDateA->setSelectedSection(QDateTimeEdit::DaySection);
                QTest::keyClicks(Form.dtpDateA, typed);
                QCOMPARE(Form.dtpDateA->date(), date);
                QCOMPARE(Form.btnOK->isEnabled(), ok);
                QCOMPARE(Form.dtpDateA->palette().color(QPalette::Base) == TfrmCampaign::BadColour, !ok);
                Form.btnCancel->click();
            }));
        }));
    }

    // A single click into a part of a programmed change's date, then digits: that part is typed anew, as
    // it is when the part was reached by the keyboard (clicked into the middle of a part or at its end).
    void digitsTypedAfterAClick_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("into");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("day, at its end") << QStringLiteral("17") << 2 << QStringLiteral("28") << QDate(2026, 12, 28);
        QTest::newRow("day, in its middle") << QStringLiteral("17") << 1 << QStringLiteral("9") << QDate(2026, 12, 9);
        QTest::newRow("year") << QStringLiteral("2026") << 4 << QStringLiteral("2027") << QDate(2027, 12, 17);
    }
    void digitsTypedAfterAClick()
    {
        QFETCH(QString, part);
        QFETCH(int, into);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QVERIFY(Start());
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                WaitForCount(Form);
                QDateEdit *edit = Form.dtpDateA;
                QVERIFY(edit->isVisibleTo(&Form));
                edit->setDate(kDetailsNow.date());
                QString shown = edit->text();
                int at = shown.indexOf(part);
                if (at < 0 && part.size() == 4) { // a year shown with two digits
                    part = part.right(2);
                    typed = typed.right(2);
                    at = shown.indexOf(part);
                }
                QVERIFY2(at >= 0, qPrintable(shown));
                ClickIntoText(edit, at + into);
                QTest::keyClicks(edit, typed);
                QCOMPARE(edit->date(), date);
                Form.btnCancel->click();
            }));
        }));
    }

    // A copy keeps its source's distribution (the server copies it, and a stored campaign's distribution
    // is never changed): its buttons show it and cannot be changed, and the copy stored has it.
    void aCopyKeepsItsSourcesDistribution()
    {
        QVERIFY(Start());
        bool enabled = true;
        QString shown;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnCopy, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                enabled = Form.rbQueue->isEnabled() || Form.rbWaitingList->isEnabled() || Form.rbDialer->isEnabled();
                Form.rbDialer->click();
                shown = Form.rbQueue->isChecked() ? "queue" : Form.rbDialer->isChecked() ? "dialer" : "waiting list";
                QTest::keyClicks(Form.edtDBName, QStringLiteral("thCopy"));
                WaitForCount(Form);
                Form.btnOK->click();
            }));
        }));
        QVERIFY(!enabled);
        QCOMPARE(shown, QStringLiteral("queue"));
        QCOMPARE(Stored("distribution", "northCopy"), Stored("distribution", "northSales"));
    }

    // A copy under a short name already used: the question names the server's reason.
    void refusedCopyNamesTheReason()
    {
        QVERIFY(Start());
        QStringList asked;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnCopy, QStringLiteral("northSales"), [&](TfrmCampaign &Form) {
                QTest::keyClicks(Form.edtDBName, QStringLiteral("thSales"));
                WaitForCount(Form);
                QVERIFY(Form.btnOK->isEnabled());
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                Form.btnOK->click();
                asked = MessageBoxHook::ShownTexts();
                Form.btnCancel->click();
            }));
        }));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.value(0), QStringLiteral("The change could not be saved because: The name already exists."));
    }

    // A connection refused after the add: OK on the question keeps the stored campaign in the list, and
    // its next OK sends only the connection.
    void refusedConnectionKeepsTheAddedCampaign()
    {
        QVERIFY(Start());
        bool listed = false, again = false;
        int adds = 0, changes = 0;
        QVERIFY(InList(QStringLiteral("North"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnAdd, QString(), [&](TfrmCampaign &Form) {
                Form.ledCampaignName->setText(QStringLiteral("Kept"));
                Form.edtDBName->setText(QStringLiteral("Kept"));
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), true));
                QVERIFY(DetMove(Form.slfGroups, QStringLiteral("nsales"), true));
                TSpFault fault;
                fault.ResultCode = 1;
                fault.Times = 1;
                FBed.Servers->Host().InjectFault(QStringLiteral("SubareaObjectConnect"), fault);
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                Form.btnOK->click();
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            }));
            listed = DetRowOf(List.rqg, QStringLiteral("norKept")) > 0;
            FBed.Servers->Host().ClearFaults();
            adds = FBed.Servers->Host().CallCount(QStringLiteral("CampaignAdd"));
            changes = FBed.Servers->Host().CallCount(QStringLiteral("CampaignChange"));
            again = listed && InDetails(List, List.btnDetails, QStringLiteral("norKept"), [&](TfrmCampaign &Form) {
                QVERIFY(!Form.edtDBName->isEnabled());
                QCOMPARE(Form.edtDBName->text(), QStringLiteral("Kept"));
                // Reloaded with the sub areas the server holds: none; the group comes with its sub area.
                QVERIFY(Form.slfSubAreas->SelectedObjects().IsEmpty());
                QVERIFY(DetMove(Form.slfSubAreas, QStringLiteral("north_team1"), true));
                if (Form.slfGroups->SelectedObjects().IsEmpty())
                    QVERIFY(DetMove(Form.slfGroups, QStringLiteral("nsales"), true));
                WaitForCount(Form);
                QVERIFY(Form.btnOK->isEnabled());
                Form.btnOK->click();
            });
        }));
        QVERIFY(listed);
        QVERIFY(again);
        QCOMPARE(Stored("gui_description", "norKept"), QStringLiteral("Kept"));
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("CampaignAdd")), adds);
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("CampaignChange")), changes);
        QCOMPARE(FBed.Value("SELECT count(*) FROM subarea_object WHERE object_class_name = 'domain' AND object_name = "
                            "'norKept' AND subarea_name = 'north_team1'"), QStringLiteral("1"));
    }

    // A campaign of an area whose key is longer than three letters shows the short name after the area's
    // key and keeps its key when saved.
    void longAreaKeyKeepsTheKey()
    {
        auto &h = FBed.Servers->Host();
        h.Exec("INSERT INTO orgarea (orgarea_name, gui_description) VALUES ('eastern', 'Eastern')");
        h.Exec("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES ('eastern_team', 'eastern', 'Eastern team')");
        h.Exec("INSERT INTO grp_group (group_name, orgarea_name, gui_description) VALUES ('egroup', 'eastern', 'Eastern group')");
        h.Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
               "('eastern_team', 'group', 'egroup'), ('eastern_team', 'domain', 'easternPromo')");
        h.Exec("INSERT INTO campaign (campaign_name, orgarea_name, gui_description, campaign_status, distribution, skill_comb) "
               "VALUES ('easternPromo', 'eastern', 'Eastern promo', 'stopped', 'push', '{AND,{Eastern group,0}}')");
        h.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
               "subarea_gui_description) VALUES ('admin', 'eastern', 'Eastern', '', '')");
        QVERIFY(Start());
        QString shortName;
        QVERIFY(InList(QStringLiteral("Eastern"), [&](TfrmCampaigns &List) {
            QVERIFY(InDetails(List, List.btnDetails, QStringLiteral("easternPromo"), [&](TfrmCampaign &Form) {
                shortName = Form.edtDBName->text();
                Form.ledCampaignName->setText(QStringLiteral("Eastern promo 2"));
                Form.UpdateOK();
                QVERIFY(Form.btnOK->isEnabled());
                Form.btnOK->click();
            }));
        }));
        QCOMPARE(shortName, QStringLiteral("Promo"));
        QCOMPARE(Stored("gui_description", "easternPromo"), QStringLiteral("Eastern promo 2"));
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE orgarea_name = 'eastern'"), QStringLiteral("1"));
    }
};

QTEST_MAIN(TCampaignDetailsFrmAdminTest)
#include "campaigndetailsfrm_admin_qtest.moc"
