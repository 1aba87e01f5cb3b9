// The phrase object editor opened from the flow editor in Admin against the test servers (the opening line's
// fixture): the page by the object's kind, the formats of a parameter's data type, a hidden current
// parameter, OK without parameter, the active flag travelling with the object's update, the view right, and
// timers saved with the object.
#include "cronframe_helper.h"
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/cron.h"
#include "flows/gui/calendardlgform.h"
#include "flows/gui/cronframe.h"
#include "flows/gui/dlgphraseform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

class TDlgPhraseFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartAs(const QString &Right)
    {
        GrantDialogueFlows(Bed, Right);
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_phrase.json"), &error)) {
            qWarning() << error;
            return false;
        }
        return Bed.Start();
    }
    bool InEditor(const QString &Name, const std::function<void(TfrmDlgPhrase &)> &Inside)
    {
        bool opened = false;
        const bool ran = Bed.InWindow([&](TDialogueFrm &Form) {
            opened = OpenObjectEditor<TfrmDlgPhrase>(Form, QStringLiteral("Opening line"), Name, Inside);
        });
        return ran && opened;
    }
    QString Row(int Object, const char *Columns)
    {
        return Bed.Column(QStringLiteral("SELECT %1 FROM phrase_object WHERE dialog_flow_id = 47 AND dialog_object_id = %2")
                              .arg(QString::fromLatin1(Columns))
                              .arg(Object))
            .join(QLatin1Char('|'));
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // A call-parameter object opens on its page with its parameter and the string formats; back on "Phrase",
    // OK stores kind 1 without parameter. With no parameter chosen OK is disabled.
    void KindAndParameter()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        QVERIFY(InEditor(QStringLiteral("Say language"), [&](TfrmDlgPhrase &Editor) {
            QCOMPARE(Editor.windowTitle(), QStringLiteral("Phrase object (47.3)"));
            QCOMPARE(Editor.pcMode->currentWidget(), Editor.tsParameter);
            QCOMPARE(Editor.cbParameter->currentText(), QStringLiteral("Language"));
            QStringList formats;
            for (int i = 0; i < Editor.cbFormat->count(); ++i)
                formats << Editor.cbFormat->itemText(i);
            QCOMPARE(formats, QStringList({"Stored phrase (m1)", "Recorded phrase (M1)"}));
            QVERIFY(Editor.btnOK->isEnabled());
            Editor.cbParameter->setCurrentIndex(-1);
            QVERIFY(!Editor.btnOK->isEnabled());
            Editor.pcMode->setCurrentWidget(Editor.tsPhrase);
            QVERIFY(Editor.btnOK->isEnabled());
            Editor.btnOK->click();
        }));
        QCOMPARE(Row(3, "phrase_object_type || ',' || call_parameter_id"), QStringLiteral("1,0"));
    }

    // A hidden parameter is not offered, unless it is the object's own: then it is listed and selected.
    void HiddenCurrentParameter()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        QVERIFY(InEditor(QStringLiteral("Say menu path"), [&](TfrmDlgPhrase &Editor) {
            QCOMPARE(Editor.cbParameter->currentText(), QStringLiteral("Menu path"));
            QCOMPARE(Editor.cbParameter->findText(QStringLiteral("Menu path")), Editor.cbParameter->count() - 1);
        }));
        QVERIFY(InEditor(QStringLiteral("Say language"), [&](TfrmDlgPhrase &Editor) {
            QCOMPARE(Editor.cbParameter->findText(QStringLiteral("Menu path")), -1);
        }));
    }

    // Toggling the active flag on an unchanged slot goes with the object's update alone.
    void ActiveFlagWithTheObject()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        const int updates = Calls("RQUpdPhraseObjects_4");
        const int cronCalls = Calls("RQInsCronJobs_2") + Calls("RQUpdCronJobs_2") + Calls("RQDelCronJobs_2");
        QVERIFY(InEditor(QStringLiteral("Greeting"), [&](TfrmDlgPhrase &Editor) {
            QCOMPARE(Editor.pcMode->currentWidget(), Editor.tsPhrase);
            QVERIFY(Editor.chDlgActive->isChecked());
            QVERIFY(!Editor.imgCron->isHidden());
            QCOMPARE(Editor.fmeCron->RowCount() - 1, 3); // two timers and the blank row
            Editor.chDlgActive->click();
            Editor.btnOK->click();
        }));
        QCOMPARE(Row(2, "phrase_enabled"), QStringLiteral("0"));
        QCOMPARE(Calls("RQUpdPhraseObjects_4"), updates + 1);
        QCOMPARE(Calls("RQInsCronJobs_2") + Calls("RQUpdCronJobs_2") + Calls("RQDelCronJobs_2"), cronCalls);
    }

    // A timer typed into the blank row and a changed one are stored with the object.
    void TimersSavedWithTheObject()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        QVERIFY(InEditor(QStringLiteral("Greeting"), [&](TfrmDlgPhrase &Editor) {
            TDlgStdCronFrame &cron = *Editor.fmeCron;
            TCronList *timers = cron.Timers();
            QVERIFY(timers);
            QCOMPARE(timers->Count(), 2);
            // The 20:00 timer now switches off at 21:00.
            TCron *evening = timers->GetItem(0)->GetFieldText(cfHour) == QStringLiteral("20") ? timers->GetItem(0)
                                                                                                : timers->GetItem(1);
            cron.GoToCell(5, cron.RowOf(evening));
            cron.Edit(5, cron.RowOf(evening));
            QCOMPARE(cron.CurrentEditor(), static_cast<QWidget *>(cron.edtField));
            cron.edtField->setText(QStringLiteral("21"));
            cron.CommitEditor();
            QCOMPARE(evening->GetFieldText(cfHour), QStringLiteral("21"));
            const int blank = cron.RowCount() - 1;
            cron.GoToCell(6, blank);
            cron.Edit(6, blank);
            cron.edtField->setText(QStringLiteral("30"));
            cron.CommitEditor();
            QCOMPARE(timers->Count(), 3);
            Editor.btnOK->click();
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT weekday || '/' || hour || ':' || minute || '/' || action FROM cron_job "
                                           "WHERE dialog_flow_id = 47 AND dialog_object_id = 2 ORDER BY cron_job_id")),
                 QStringList({"1-5/8:0/1", "1-5/21:0/0", "1-7/0:30/0"}));
    }

    // A timer filled from the calendar (30 January to 2 February at 08:00, Activate) is stored with the
    // object.
    void CalendarTimerSaved()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        const int inserts = Calls("RQInsCronJobs_2");
        const TFixedClock clock(QDateTime(QDate(2027, 1, 11), QTime(10, 0)));
        QVERIFY(InEditor(QStringLiteral("Greeting"), [&](TfrmDlgPhrase &Editor) {
            TDlgStdCronFrame &cron = *Editor.fmeCron;
            cron.GoToCell(3, cron.RowCount() - 1);
            cron.PrepareGridMenu();
            cron.pmiCalendar->trigger();
            TCalendarDlgForm *cal = cron.CalendarDlg();
            QVERIFY(cal->isVisible());
            PickCalendarDays(*cal, QDate(2027, 1, 30), 3, QTime(8, 0));
            QTest::keyClick(CalendarView(*cal), Qt::Key_Enter);
            QCOMPARE(cron.Timers()->Count(), 3);
            Editor.btnOK->click();
        }));
        QCOMPARE(Calls("RQInsCronJobs_2"), inserts + 1);
        QCOMPARE(Bed.Column(QStringLiteral("SELECT year || '/' || month || '/' || day || '/' || weekday || '/' || hour || ':' "
                                           "|| minute || '/' || action FROM cron_job WHERE dialog_flow_id = 47 AND "
                                           "dialog_object_id = 2 ORDER BY cron_job_id DESC LIMIT 1")),
                 QStringList({"2027/1,2/1,2,30,31//8:0/1"}));
    }

    // With the view right the flag cannot be clicked.
    void ViewRight()
    {
        QVERIFY(StartAs(QStringLiteral("view")));
        QVERIFY(InEditor(QStringLiteral("Greeting"), [&](TfrmDlgPhrase &Editor) {
            QVERIFY(!Editor.chDlgActive->isEnabled());
            QVERIFY(!Editor.fmeCron->Editable());
        }));
    }
};

QTEST_MAIN(TDlgPhraseFormAdminTest)
#include "dlgphraseform_admin_qtest.moc"
