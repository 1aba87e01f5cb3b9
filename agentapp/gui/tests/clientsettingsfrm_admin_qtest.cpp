// The window "Default settings in agent application" inside Admin against the three test servers: the
// rules of both pages checked by the stored rows read back after OK, what opening and OK alone send, a
// refused save, a load that fails part-way, the controls of keys an area lacks, the sender list, the
// Propagate questions and the page keys.
#include "agentapp/gui/clientsettingsfrm.h"

#include "agentapp/clientsettings.h"
#include "agentapp/faqportal.h"
#include "agentapp/gui/settingframes.h"
#include "base/gui/controlhelpers.h"
#include "connection/tests/logcapture_helper.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/groupbox.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Every key the window shows, with a value that loads without a log line.
QMap<QString, QString> CsAllKeys()
{
    // The map is filled in layers and later ones overwrite earlier ones: "off" for the plain keys,
    // then the mode keys, then the numeric keys picked by name, then the free texts. The numeric
    // pass has to come after the inserts, because it walks the keys already in the map, and the
    // explicit values come last so that no pattern changes them again.
    QMap<QString, QString> keys;
    for (const QString &k : SettingKeys())
        keys.insert(k, QStringLiteral("off"));
    for (const char *k : {"wj_email_adr", "wj_email_subj", "rqans_email_inc", "p:auto_cd_email"})
        keys.insert(QString::fromLatin1(k), QStringLiteral("off"));
    // With every mode on "never" and every expand key on "off" the interaction group starts
    // unchecked. A test that needs it checked overrides a mode key, as propagate() does with
    // p:iv_call_inc=before.
    for (int kind = 0; kind < PopKindCount; ++kind) {
        keys.insert(PopKindKeys(kind).ViewMode, QStringLiteral("never"));
        keys.insert(PopKindKeys(kind).ViewExpand, QStringLiteral("off"));
        keys.insert(PopKindKeys(kind).PortalMode, QStringLiteral("never"));
        keys.insert(PopKindKeys(kind).PortalExpand, QStringLiteral("off"));
    }
    // keys() returns a list of its own, so assigning into the map inside the loop does not disturb
    // the iteration.
    for (const QString &k : keys.keys()) {
        // contains() catches a key with or without the "p:" prefix, so paus_time_noansw and
        // p:paus_time_noansw both become "10". The max_vis test uses startsWith() and so matches
        // unprefixed keys alone. The first branch that matches decides.
        if (k.contains(QLatin1String("paus_time")))
            keys[k] = QStringLiteral("10");
        else if (k.contains(QLatin1String("acc_delay")))
            keys[k] = QStringLiteral("5");
        else if (k.startsWith(QLatin1String("max_vis")))
            keys[k] = QStringLiteral("3");
        else if (k.contains(QLatin1String("phonebooks")))
            keys[k] = QStringLiteral("0");
    }
    keys[QStringLiteral("q_logout_memory")] = QStringLiteral("always");
    // A null string stands for "no value chosen" here; Seed() turns it into an empty one before
    // the insert, so the row exists with an empty value. That differs from a key taken out of the
    // map, which gets no row at all.
    keys[QStringLiteral("wj_email_adr")] = QString();
    keys[QStringLiteral("wj_email_subj")] = QStringLiteral("Hello");
    keys[QStringLiteral("email_signature")] = QStringLiteral("Regards");
    keys[QStringLiteral("p:email_signature")] = QStringLiteral("Regards");
    keys[QStringLiteral("guide")] = QString();
    keys[QStringLiteral("rqans_portal")] = QString();
    keys[QStringLiteral("p:rqans_portal")] = QString();
    return keys;
}

QString CsGuiType(const QString &ListKey)
{
    // The tests name a setting by one string, while the table holds it as gui_type plus key_name.
    // The "p:" prefix selects the gui_type, and CsKeyName() cuts it off: "p:iv_call_inc" is stored
    // as pellorAgent / iv_call_inc, "email_signature" as classic / email_signature.
    return ListKey.startsWith(QLatin1String("p:")) ? QStringLiteral("pellorAgent")
                                                   : QStringLiteral("classic");
}

QString CsKeyName(const QString &ListKey)
{
    return ListKey.startsWith(QLatin1String("p:")) ? ListKey.mid(2) : ListKey;
}

void CsChoose(QComboBox *Box, const QString &Text)
{
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is emitted by hand to reach the handlers a real choice would. If the
    // text is not in the list, QVERIFY2 marks the test failed and leaves this helper alone; the
    // caller carries on.
    const int i = Box->findText(Text);
    QVERIFY2(i >= 0, qPrintable(Text));
    Box->setCurrentIndex(i);
    emit Box->activated(i);
}

} // namespace

// Each test follows the same path: init() prepares the servers and the administrator's rights, the
// test seeds client_setting_default, a window is driven inside a lambda, and the rows or the call
// log are read once the window has closed. The expected values are therefore mostly what reached
// the database, not what the controls claim.
class TClientSettingsFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TClientSettingsFrm> FBed{QStringLiteral("actClientSettings"), true};
    // It is a member and not a local so that a test can still count log lines after OkOnNorth()
    // has returned; cleanup() releases it.
    std::unique_ptr<TLogCapture> FLog; // from the start of OkOnNorth

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TClientSettingsFrm &)> &Inside) { return FBed.InWindow(Inside); }
    void Seed(const QString &Area, QMap<QString, QString> Keys)
    {
        // One plain insert per key, so an area is seeded once per test. Keys removed from the map
        // beforehand get no row, which is how the tests produce an area with a partial set.
        for (auto it = Keys.cbegin(); it != Keys.cend(); ++it)
            Host().Exec(
                QStringLiteral("INSERT INTO client_setting_default (orgarea_name, gui_type, key_name, value) "
                               "VALUES (:a, :g, :k, :v)"),
                {{QStringLiteral("a"), Area},
                 {QStringLiteral("g"), CsGuiType(it.key())},
                 {QStringLiteral("k"), CsKeyName(it.key())},
                 {QStringLiteral("v"), it.value().isNull() ? QStringLiteral("") : it.value()}});
    }
    QString Stored(const QString &ListKey, const QString &Area = QStringLiteral("nor"))
    {
        // The three values go through a single arg() call, which replaces all markers in one pass,
        // so a percent sign inside a value would not be taken for a marker.
        return FBed.Value(
            QStringLiteral("SELECT value FROM client_setting_default WHERE orgarea_name = '%1' AND "
                           "gui_type = '%2' AND key_name = '%3'")
                .arg(Area, CsGuiType(ListKey), CsKeyName(ListKey)));
    }
    // The number is the total the log holds at that moment, not the calls since the last check. A
    // test that wants to look at one step has to call ClearCallLog() first, as propagate() does
    // before group 45.
    int Calls(const QString &Name) const { return int(FBed.Servers->Host().CallLog().count(Name)); }
    QStringList Propagated()
    {
        // DISTINCT hides how many agents received a key, and ORDER BY fixes the order, so an
        // expected list has to be written alphabetically: email_auto_end before email_open_reply.
        return FBed.Column(
            QStringLiteral("SELECT DISTINCT key_name FROM client_setting_agent ORDER BY key_name"));
    }
    void Grant(const QString &Function)
    {
        // Any row the administrator already has for this function goes first, so afterwards
        // exactly one is left and its right is "modify".
        Host().Exec(
            QStringLiteral(
                "DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = '%1'")
                .arg(Function));
        Host().Exec(
            QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                           "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', "
                           "'Modify', '%1', '%1')")
                .arg(Function));
    }
    // Opens the window on North, runs Inside and presses OK, which must close it.
    void OkOnNorth(const std::function<void(TClientSettingsFrm &)> &Inside)
    {
        // A QVERIFY that fails in here, or in the lambda below, returns from that function alone.
        // The test that called OkOnNorth() still runs its remaining checks, so the first failure
        // reported is the one to look at.
        QVERIFY(FBed.Start());
        // Capturing starts after Start(), so lines logged while the program comes up do not count
        // towards what the tests expect from the load.
        FLog = std::make_unique<TLogCapture>();
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            form.show();
            // Choosing the area is what loads the settings, so Inside finds both pages filled. The
            // pages must be enabled at this point; after a failed load they are not, see
            // failedLoadDisablesThePages().
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(form.PagesEnabled());
            Inside(form);
            // Inside must leave the form in a state OK accepts. Tests where OK is refused either
            // press it inside the lambda first, as the "ok:count:" rows do, or open the window
            // without this helper, as refusedSave() does.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The starting state shared by all tests: the administrator may work on North and South
        // and holds the listed functions, and one agent, ann, belongs to North. Propagate() looks
        // at rows in client_setting_agent, which are kept per agent, so North needs one.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        for (const char *f : {"clientSetOrgArea", "guide", "phonebook", "emailAccount", "answerPortal"})
            Grant(QString::fromLatin1(f));
        Host().Exec("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('ann', 'nor')");
    }
    void cleanup()
    {
        // Faults are cleared before the bed is ended, since a test that stopped early may have
        // left one injected that would hit later calls.
        Host().ClearFaults();
        FLog.reset();
        FBed.EndChecked();
    }

    // Opening and OK send nothing; values that are not whole numbers load as 0 with a log line each.
    void openAndOkSendNothing_data()
    {
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("logLines");
        QTest::addColumn<QString>("signature");
        QTest::newRow("whole numbers")
            << QStringLiteral("10") << QStringLiteral("3") << 0 << QStringLiteral("Regards");
        // Two keys hold text that is no number, hence two log lines. The load must go on past
        // them, which the test checks with settings other than these two.
        QTest::newRow("a pause abc and a count x")
            << QStringLiteral("abc") << QStringLiteral("x") << 2 << QStringLiteral("Regards");
        // QPlainTextEdit hands its text back with bare LF line ends, so a comparison of the shown
        // text with the stored CR LF text would see a difference. This row makes sure that
        // difference is not taken for a change and sent.
        QTest::newRow("a signature of CR LF lines")
            << QStringLiteral("10") << QStringLiteral("3") << 0 << QStringLiteral("Best\r\nregards");
    }
    void openAndOkSendNothing()
    {
        QFETCH(QString, pause);
        QFETCH(QString, count);
        QFETCH(int, logLines);
        QFETCH(QString, signature);
        QMap<QString, QString> keys = CsAllKeys();
        keys[QStringLiteral("email_signature")] =
            QString(signature).replace(QLatin1String("\\r\\n"), QLatin1String("\r\n"));
        keys[QStringLiteral("paus_time_noansw")] = pause;
        keys[QStringLiteral("max_vis_sup_func")] = count;
        // Turned on, unlike the "off" of the full set, so that the check mark seen later proves
        // this key was loaded and is not just a box left in its initial state.
        keys[QStringLiteral("email_read_plain")] = QStringLiteral("on");
        Seed(QStringLiteral("nor"), keys);
        OkOnNorth([&](TClientSettingsFrm &form) {
            // The rest of the page filled all the same.
            QVERIFY(qobject_cast<QCheckBox *>(form.Control(QStringLiteral("email_read_plain")))->isChecked());
            QCOMPARE(form.memPSignature->toPlainText(), QStringLiteral("Regards"));
            // Both bad values load as 0, but the count edit shows 2 while the pause edit shows 0.
            // What is shown can thus differ from what is stored, and the next check demands that
            // this alone does not count as an unsaved change.
            if (logLines) {
                QCOMPARE(form.sedSupFunc->text(), QStringLiteral("2"));
                QCOMPARE(form.fmePauseNoAnsw->sedValue->text(), QStringLiteral("0"));
            }
            QVERIFY(form.Settings().UnsavedCount() == 0);
            // Leaving the memo unedited stores nothing.
            form.memSignature->setFocus();
            form.edSubject->setFocus();
        });
        // Read after the window has closed, so it covers opening, the focus moves and OK together.
        QCOMPARE(Calls(QStringLiteral("AClientSettingsChangeDefault")), 0);
        QCOMPARE(FLog->Count(QStringLiteral("LoadSettings"), QStringLiteral("Setting is not a whole number")),
                 logLines);
    }

    // The first page's rules, as stored rows after OK.
    void agentPage_data()
    {
        QTest::addColumn<QString>("change");     // what the administrator does
        QTest::addColumn<QStringList>("seed");   // key=value over the full set; a key alone is left out
        QTest::addColumn<QStringList>("expect"); // key=value read back; "=" alone: the control's display
        // An expect entry that begins with "show:" is compared with a control right after loading;
        // any other entry is compared with the stored row after OK. An empty change means nothing
        // is touched, and agentPage() then also demands that OK sends nothing, so a default put on
        // display must not be written.
        QTest::newRow("queue memory missing: Always")
            << "" << QStringList{"q_logout_memory"} << QStringList{"show:queue=always"};
        QTest::newRow("queue memory empty: Always")
            << "" << QStringList{"q_logout_memory="} << QStringList{"show:queue=always"};
        QTest::newRow("queue memory temporarily")
            << "" << QStringList{"q_logout_memory=temporarily"} << QStringList{"show:queue=temporarily"};
        QTest::newRow("terminal missing: Mobile")
            << "" << QStringList{"pref_terminal"} << QStringList{"show:terminal=Mobile"};
        QTest::newRow("terminal empty: Mobile")
            << "" << QStringList{"pref_terminal="} << QStringList{"show:terminal=Mobile"};
        QTest::newRow("terminal unknown: Mobile")
            << "" << QStringList{"pref_terminal=pager"} << QStringList{"show:terminal=Mobile"};
        // The stored code and the text on display are two different things: SNOM is shown as
        // "Desktop phone", and in the row after next choosing "Teams" stores skypeForBusiness.
        QTest::newRow("terminal SNOM: Desktop phone")
            << "" << QStringList{"pref_terminal=SNOM"} << QStringList{"show:terminal=Desktop phone"};
        QTest::newRow("terminal chosen")
            << "terminal:Teams" << QStringList{} << QStringList{"pref_terminal=skypeForBusiness"};
        // The unknown value netscape falls back to the Windows default on display. The real choice
        // made afterwards has to replace it in the database with the code firefox, not with the
        // text of the list.
        QTest::newRow("browser unknown: Windows default")
            << "browser:Mozilla Firefox" << QStringList{"pref_ext_browser=netscape"}
            << QStringList{"pref_ext_browser=firefox"};
        // A minus sign marks an unchecked pause. Unchecking a single frame drops its seconds, so
        // 10 becomes "-0", and the neighbouring frame keeps its 10.
        QTest::newRow("unchecking a pause frame stores -0")
            << "pauseframe" << QStringList{} << QStringList{"paus_time_noansw=-0", "paus_time_delfai=10"};
        // Unlike the single frame above, the group's box only puts the sign in front: 30 becomes
        // -30 and 10 becomes -10, so the seconds are still in the database.
        QTest::newRow("unchecking the pause group keeps the seconds")
            << "pausegroup" << QStringList{"paus_time_noansw=30"}
            << QStringList{"paus_time_noansw=-30", "paus_time_delfai=-10"};
        // Two keys describe one choice, so clicking the other radio must write both: the old one
        // to off and the new one to on. Writing just the new one would leave both on.
        QTest::newRow("minimise on ending") << "minimise" << QStringList{"deact_on_accept=on"}
                                            << QStringList{"deact_on_accept=off", "deact_on_end=on"};
        // The box and the delay of a frame are separate keys, so this single frame changes two
        // rows: acc_chat_inc_q for the box and acc_delay_chiq for the 12 seconds typed.
        QTest::newRow("answer frame with a delay")
            << "answer" << QStringList{} << QStringList{"acc_chat_inc_q=on", "acc_delay_chiq=12"};
        // Stepped down past its least value more than once: the box unchecks and the edit shows 0 each time.
        QTest::newRow("answer frame stepped below its least value")
            << "answer:down" << QStringList{} << QStringList{"acc_call_camp_q=off"};
        // The unknown format "odd" is displayed as HTML. Plain text is then chosen so that a value
        // different from the one shown has to reach the database.
        QTest::newRow("mail format and quote")
            << "mail" << QStringList{"email_comp_fmt=odd"}
            << QStringList{"email_comp_fmt=plain_text", "email_incl_orig=after"};
        QTest::newRow("signature typing filter")
            << "signature" << QStringList{} << QStringList{"email_signature=Hi there"};
        // Typed and left (stored then), then undone: the text shown again is what OK stores.
        QTest::newRow("subject undone after leaving it")
            << "undo:subject" << QStringList{} << QStringList{"wj_email_subj=Hello"};
        QTest::newRow("signature undone after leaving it")
            << "undo:signature" << QStringList{} << QStringList{"email_signature=Regards"};
        // Typed past its limit, then the other tab clicked: refused as the page goes, the value from before
        // shown again and kept.
        QTest::newRow("a count past its limit left by the tab")
            << "tab:count" << QStringList{} << QStringList{"max_vis_chat_pan=3"};
        // Typed past its limit, then OK by its shortcut (the edit never left), or clicked with the window
        // come back without the focus: refused, the window stays, the value from before kept.
        QTest::newRow("a count past its limit, then Alt+O")
            << "ok:count:shortcut" << QStringList{} << QStringList{"max_vis_chat_pan=3"};
        QTest::newRow("a count past its limit, then OK not taking the focus")
            << "ok:count:click" << QStringList{} << QStringList{"max_vis_chat_pan=3"};
    }
    void agentPage()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, seed);
        QFETCH(QStringList, expect);
        QMap<QString, QString> keys = CsAllKeys();
        // Each entry is split at its first "=". "pref_terminal" without one removes the key, so no
        // row is seeded, while "pref_terminal=" keeps the row with an empty value. The data rows
        // rely on these being two separate cases.
        for (const QString &s : seed) {
            const int eq = s.indexOf(QLatin1Char('='));
            if (eq < 0)
                keys.remove(s);
            else
                keys[s.left(eq)] = s.mid(eq + 1);
        }
        Seed(QStringLiteral("nor"), keys);
        OkOnNorth([&](TClientSettingsFrm &form) {
            // The display checks run before the change is made, because the change would overwrite
            // what loading put there.
            for (const QString &e : expect) {
                if (!e.startsWith(QLatin1String("show:")))
                    continue;
                // The prefix "show:" has five characters, so for "show:queue=always", with "=" at
                // index 10, the middle part is the 5 characters "queue" and the rest is "always".
                const QString what = e.mid(5, e.indexOf(QLatin1Char('=')) - 5);
                const QString value = e.mid(e.indexOf(QLatin1Char('=')) + 1);
                if (what == QLatin1String("queue")) {
                    QVERIFY(form.gbQueueMemory->Checked());
                    // One comparison serves both values: the session radio must be checked for
                    // "temporarily" and unchecked for "always".
                    QCOMPARE(form.rbQmSession->isChecked(), value == QLatin1String("temporarily"));
                } else if (what == QLatin1String("terminal")) {
                    QCOMPARE(form.cbTerminal->currentText(), value);
                }
            }
            if (change.startsWith(QLatin1String("terminal:")))
                CsChoose(form.cbTerminal, change.mid(9));
            else if (change.startsWith(QLatin1String("browser:"))) {
                QCOMPARE(form.cbBrowser->currentText(), QStringLiteral("Windows default browser"));
                // The list is the same with an unknown stored value: netscape is not added as an
                // entry of its own.
                QCOMPARE(ComboItems(form.cbBrowser), (QStringList{"Windows default browser", "Google Chrome",
                                                                  "Internet Explorer", "Mozilla Firefox"}));
                CsChoose(form.cbBrowser, change.mid(8));
            } else if (change == QLatin1String("pauseframe")) {
                QVERIFY(form.gbPause->Checked());
                form.fmePauseNoAnsw->chEnable->click();
            } else if (change == QLatin1String("pausegroup")) {
                form.gbPause->CheckBox()->click();
            } else if (change == QLatin1String("minimise")) {
                QVERIFY(form.gbMinimise->Checked());
                QVERIFY(form.rbMinAccept->isChecked());
                form.rbMinEnd->click();
            } else if (change == QLatin1String("answer")) {
                // None on: the group's boxes grayed; a click on one checks it and clears the gray.
                QVERIFY(!form.gbAnswer->Checked());
                form.gbAnswer->CheckBox()->click();
                // The frames are addressed by their position in AnswerFrames: 8 is the one behind
                // acc_chat_inc_q and 6, further down, the one behind acc_call_camp_q. If the
                // form's order changes, these indexes have to follow.
                TfmeCheckSpinEdit *chat = form.AnswerFrames.at(8);
                QCOMPARE(chat->chEnable->checkState(), Qt::PartiallyChecked);
                chat->chEnable->click();
                QCOMPARE(chat->chEnable->checkState(), Qt::Checked);
                // The other boxes lose their gray as well: once one frame is on, a frame that is
                // off shows as plainly unchecked.
                QCOMPARE(form.AnswerFrames.at(0)->chEnable->checkState(), Qt::Unchecked);
                chat->sedValue->setText(QStringLiteral("12"));
            } else if (change == QLatin1String("answer:down")) {
                // Focus changes and key presses reach the controls as they would for a user only
                // when the window is active, so the test activates it and waits before it types.
                QApplication::setActiveWindow(&form);
                QVERIFY(QTest::qWaitForWindowActive(&form));
                form.gbAnswer->CheckBox()->click();
                TfmeCheckSpinEdit *camp = form.AnswerFrames.at(6);
                camp->chEnable->click();
                QCOMPARE(camp->chEnable->checkState(), Qt::Checked);
                camp->sedValue->setFocus();
                // Three presses more than the current value make sure the stepping goes on below
                // the least value instead of stopping at it. With a value of 5 that is 8 presses.
                const int steps = camp->sedValue->Value() + 3;
                for (int i = 0; i < steps; ++i) {
                    QTest::keyClick(camp->sedValue, Qt::Key_Down);
                    // While the box is still checked the edit may show any number on its way down,
                    // so the text is compared from the moment the box has gone off.
                    if (camp->chEnable->checkState() != Qt::Checked)
                        QCOMPARE(camp->sedValue->text(), QStringLiteral("0"));
                }
                // The last box of the group off: the group's boxes grayed.
                QCOMPARE(camp->chEnable->checkState(), Qt::PartiallyChecked);
            } else if (change == QLatin1String("mail")) {
                QCOMPARE(form.cbMailFormat->currentText(), QStringLiteral("HTML"));
                CsChoose(form.cbMailFormat, QStringLiteral("Plain text"));
                CsChoose(form.cbQuote, QStringLiteral("After"));
            } else if (change == QLatin1String("signature")) {
                form.memSignature->setFocus();
                form.memSignature->selectAll();
                // The snowman character is dropped by the memo's own filter as the text goes in,
                // so the text is already "Hi there" before the memo is left or OK is pressed.
                form.memSignature->insertPlainText(QString::fromUtf8("Hi\u2603 there"));
                QCOMPARE(form.memSignature->toPlainText(), QStringLiteral("Hi there"));
                form.memSignature->clearFocus();
            } else if (change.startsWith(QLatin1String("undo:"))) {
                QApplication::setActiveWindow(&form);
                QVERIFY(QTest::qWaitForWindowActive(&form));
                // The two edits are of different classes, and the conditional operator needs one
                // common type, so the first branch is cast to QWidget and the second converts to
                // it.
                QWidget *edit = change == QLatin1String("undo:subject") ? static_cast<QWidget *>(form.edSubject)
                                                                         : form.memSignature;
                edit->setFocus();
                QTest::keyClicks(edit, QStringLiteral("X"));
                // Moving the focus to another control is what makes the form take over the typed
                // text, and the single unsaved change proves it did. Without this step the undo
                // would have nothing to revert in the settings.
                form.cbBrowser->setFocus();
                QCOMPARE(form.Settings().UnsavedCount(), 1);
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
                // Left a second time, so that the restored text is taken over in place of the one
                // with the "X". If it were not, OK would send the text that is no longer shown.
                form.cbBrowser->setFocus();
            } else if (change.startsWith(QLatin1String("ok:count:"))) {
                QApplication::setActiveWindow(&form);
                QVERIFY(QTest::qWaitForWindowActive(&form));
                form.sedChats->setFocus();
                form.sedChats->selectAll();
                QTest::keyClicks(form.sedChats, QStringLiteral("31"));
                // The answer is queued before the key or click, because the message box opens and
                // is answered inside that call.
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                // Neither way moves the focus out of the edit: the shortcut is sent to the edit
                // itself, and click() triggers the button without focusing it. The limit thus has
                // to be checked by OK and cannot rely on the edit being left first.
                if (change.endsWith(QLatin1String("shortcut")))
                    QTest::keyClick(form.sedChats, Qt::Key_O, Qt::AltModifier);
                else
                    form.btnOK->click();
                // The whole list is compared, so the refusal must show exactly one box and not one
                // for the edit and another for OK.
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList{QStringLiteral("Integer is too large: it can be no larger than 4.")});
                QVERIFY(form.isVisible());
                // The old value is back in the edit, which is why the second OK, pressed by
                // OkOnNorth() afterwards, is accepted and the row still reads 3.
                QCOMPARE(form.sedChats->text(), QStringLiteral("3"));
            } else if (change == QLatin1String("tab:count")) {
                QApplication::setActiveWindow(&form);
                QVERIFY(QTest::qWaitForWindowActive(&form));
                form.sedChats->setFocus();
                form.sedChats->selectAll();
                QTest::keyClicks(form.sedChats, QStringLiteral("31"));
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                // A real mouse click on the tab is used, since the point is what happens when a
                // user leaves the page with a bad number still in the edit. The first tab is
                // clicked again afterwards to see what the edit shows.
                QTest::mouseClick(form.tcClients, Qt::LeftButton, {}, form.tcClients->tabRect(1).center());
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList{QStringLiteral("Integer is too large: it can be no larger than 4.")});
                QTest::mouseClick(form.tcClients, Qt::LeftButton, {}, form.tcClients->tabRect(0).center());
                QCOMPARE(form.sedChats->text(), QStringLiteral("3"));
            }
        });
        for (const QString &e : expect) {
            if (e.startsWith(QLatin1String("show:")))
                continue;
            const int eq = e.indexOf(QLatin1Char('='));
            QCOMPARE(Stored(e.left(eq)), e.mid(eq + 1));
        }
        // The rows with an empty change include missing, empty and unknown values. For all of them
        // the display falls back to a default, and OK must leave the database as it was.
        if (change.isEmpty())
            QCOMPARE(Calls(QStringLiteral("AClientSettingsChangeDefault")), 0);
    }

    // Guides and portals: an area whose guide is empty, one portal, no portal.
    void guidesAndPortals()
    {
        Host().Exec("INSERT INTO guide (orgarea_name, gui_description, enabled) VALUES ('nor', 'Alpha', 1), "
                    "('nor', 'Beta', 1)");
        Host().Exec("INSERT INTO answer_portal (orgarea_name, gui_description, url) VALUES ('nor', 'North "
                    "kb', 'https://kb.n')");
        Seed(QStringLiteral("nor"), CsAllKeys());
        Seed(QStringLiteral("sou"), CsAllKeys());
        // The setting holds the id of the guide and not its name, so the id the server gave to
        // Alpha is read for the comparison after OK.
        const QString alpha =
            FBed.Value(QStringLiteral("SELECT guide_id FROM guide WHERE gui_description = 'Alpha'"));
        OkOnNorth([&](TClientSettingsFrm &form) {
            QVERIFY(!form.gbGuide->Checked());
            // The stored guide is empty, so the group is off, yet the list already offers the
            // first guide. Checking the group is then enough to store Alpha without touching the
            // list.
            QCOMPARE(form.cbGuide->currentText(), QStringLiteral("Alpha"));
            // One portal: the box disabled, the group not.
            QVERIFY(form.gbPortal->isEnabled());
            QVERIFY(!form.cbPortal->isEnabled());
            QCOMPARE(ComboItems(form.cbPPortal), (QStringList{"-NONE-", "North kb"}));
            QVERIFY(form.gbPKnowledge->isEnabled());
            // This change is there to be dropped: answering No to the question on leaving the area
            // discards it. Back in North the box must be off again, because the second click has
            // to turn it on; if the first change had survived, that click would turn it off and
            // Alpha would not be stored.
            form.gbGuide->CheckBox()->click();
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            // No portals: empty box, no "-NONE-", the group disabled.
            QCOMPARE(form.cbPPortal->count(), 0);
            QVERIFY(!form.gbPKnowledge->isEnabled());
            QVERIFY(!form.gbGuide->isEnabled());
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.gbGuide->CheckBox()->click();
        });
        QCOMPARE(Stored(QStringLiteral("guide")), alpha);
    }

    // Two portals of one name: each page shows the stored one, found by its id, and OK keeps it.
    void theStoredPortalIsFoundByItsId()
    {
        Host().Exec(
            "INSERT INTO answer_portal (orgarea_name, gui_description, url) VALUES ('nor', 'Manuals', "
            "'https://kb.one'), ('nor', 'Manuals', 'https://kb.two')");
        // The portals share their name, so the id is the one thing that tells them apart. The
        // higher id is stored because a lookup by name would tend to stop at the first entry and
        // show the wrong one.
        const QString second = FBed.Value(QStringLiteral("SELECT MAX(portal_id) FROM answer_portal"));
        QMap<QString, QString> keys = CsAllKeys();
        keys[QStringLiteral("rqans_portal")] = second;
        keys[QStringLiteral("p:rqans_portal")] = second;
        Seed(QStringLiteral("nor"), keys);
        OkOnNorth([&](TClientSettingsFrm &form) {
            QVERIFY(form.gbPortal->Checked());
            for (QComboBox *box : {form.cbPortal, form.cbPPortal}) {
                const auto *shown = ComboSelectedObject<TFAQPortal>(box);
                QVERIFY2(shown, qPrintable(box->objectName()));
                QCOMPARE(shown->DBName(), second);
            }
            // Off and on again must bring back the same portal, and on the second page choosing
            // the entry already shown must write the same id. In both cases a handler that went by
            // the name would swap in the other portal.
            form.gbPortal->CheckBox()->click();
            form.gbPortal->CheckBox()->click();
            emit form.cbPPortal->activated(form.cbPPortal->currentIndex());
        });
        QCOMPARE(Stored(QStringLiteral("rqans_portal")), second);
        QCOMPARE(Stored(QStringLiteral("p:rqans_portal")), second);
    }

    // The second page's rules.
    void mistrowPage_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("expect");
        QTest::newRow("only campaign queue on: group checked")
            << "answergroup" << QStringList{"p:acc_call_camp_q=on"} << QStringList{};
        // A negative number means unchecked on this page too. The -1 shows as "0 s" with the box
        // off, and checking the box stores what is shown, "0", not 1.
        QTest::newRow("pause -1: 0 s unchecked, checking stores 0")
            << "pause" << QStringList{"p:paus_time_noansw=-1"} << QStringList{"p:paus_time_noansw=0"};
        // The delay is picked from a list here. A stored 7 is shown as 7, while the stored 12 is
        // shown as 0. Switching the first frame on must write its box key and leave its 7 alone.
        QTest::newRow("delay 7 and 12") << "delays" << QStringList{"p:acc_delay_ciq=7", "p:acc_delay_eiq=12"}
                                        << QStringList{"p:acc_call_inc_q=on", "p:acc_delay_ciq=7"};
        // One list entry stands for two keys: mode "before" with expand "on" reads "Search and
        // show". Choosing "Search" keeps the mode and turns the expand key off.
        QTest::newRow("search and show, then search")
            << "ivkind" << QStringList{"p:iv_call_inc=before", "p:iv_exp_ivr=on"}
            << QStringList{"p:iv_call_inc=before", "p:iv_exp_ivr=off"};
        // Switching the group off writes "never" to the mode keys and leaves the expand keys as
        // they are, so p:iv_exp_ivr is still on although its kind is no longer used.
        QTest::newRow("unchecking the interaction group")
            << "ivgroup" << QStringList{"p:iv_call_inc=before", "p:iv_exp_ivr=on", "p:iv_chat_inc=before"}
            << QStringList{"p:iv_call_inc=never",  "p:iv_call_out=never", "p:iv_call_camp=never",
                           "p:iv_email_inc=never", "p:iv_chat_inc=never", "p:iv_exp_ivr=on"};
        // The group must remember which boxes were on. Off writes "off" to all of them, on again
        // restores chat and ivr, and p:auto_cd_in, which was off before, must not be switched on
        // along with them.
        QTest::newRow("contact data group off and on again")
            << "contactdata" << QStringList{"p:auto_cd_chat=on", "p:auto_cd_ivr=on"}
            << QStringList{"p:auto_cd_chat=on", "p:auto_cd_ivr=on", "p:auto_cd_in=off"};
        QTest::newRow("contact data group off")
            << "contactdataoff" << QStringList{"p:auto_cd_chat=on", "p:auto_cd_ivr=on"}
            << QStringList{"p:auto_cd_chat=off", "p:auto_cd_ivr=off"};
        QTest::newRow("phonebooks") << "phonebooks" << QStringList{} << QStringList{"p:wj_phonebooks="};
    }
    void mistrowPage()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, seed);
        QFETCH(QStringList, expect);
        QMap<QString, QString> keys = CsAllKeys();
        for (const QString &s : seed)
            keys[s.left(s.indexOf(QLatin1Char('=')))] = s.mid(s.indexOf(QLatin1Char('=')) + 1);
        Seed(QStringLiteral("nor"), keys);
        OkOnNorth([&](TClientSettingsFrm &form) {
            form.tcClients->setCurrentIndex(1);
            QVERIFY(form.sbMistrow->isVisible());
            QVERIFY(!form.sbAgent->isVisible());
            if (change == QLatin1String("answergroup")) {
                // The row for this case changes nothing and expects no stored rows; the check of
                // the group's box right after loading is the whole test.
                QVERIFY(form.gbPAnswer->Checked());
            } else if (change == QLatin1String("pause")) {
                QVERIFY(!form.fmePPauseNoAnsw->IsChecked());
                QCOMPARE(form.fmePPauseNoAnsw->cbValue->currentText(), QStringLiteral("0 s"));
                QVERIFY(form.gbPPause->Checked());
                form.fmePPauseNoAnsw->chEnable->click();
            } else if (change == QLatin1String("delays")) {
                QCOMPARE(form.PAnswerFrames.at(0)->cbValue->currentText(), QStringLiteral("7"));
                QCOMPARE(form.PAnswerFrames.at(1)->cbValue->currentText(), QStringLiteral("0"));
                // With the full set's values no answer frame is on, so the group is checked first
                // and then the one frame whose rows are compared.
                form.gbPAnswer->CheckBox()->click();
                form.PAnswerFrames.at(0)->chEnable->click();
            } else if (change == QLatin1String("ivkind")) {
                QCOMPARE(form.fmePIv->pmCallInc->cbCombo->currentText(), QStringLiteral("Search and show"));
                CsChoose(form.fmePIv->pmCallInc->cbCombo, QStringLiteral("Search"));
            } else if (change == QLatin1String("ivgroup")) {
                QVERIFY(form.gbPIv->Checked());
                form.gbPIv->CheckBox()->click();
                QVERIFY(form.fmePIv->AllNone());
            } else if (change.startsWith(QLatin1String("contactdata"))) {
                QVERIFY(form.gbPContactData->Checked());
                // The caption follows the box: it ends in "for:" while the list of kinds below
                // applies and loses that ending once the group is off.
                QCOMPARE(form.gbPContactData->Caption(),
                         QStringLiteral("Show contact data automatically for:"));
                form.gbPContactData->CheckBox()->click();
                QCOMPARE(form.gbPContactData->Caption(), QStringLiteral("Show contact data automatically"));
                // Read from the window's settings, not from the database: the group writes its
                // keys into the pending changes at once, and the rows follow on OK.
                QCOMPARE(form.Settings().Value(QStringLiteral("p:auto_cd_chat")), QStringLiteral("off"));
                if (change == QLatin1String("contactdata"))
                    form.gbPContactData->CheckBox()->click();
            } else if (change == QLatin1String("phonebooks")) {
                QListWidget *list = form.clbPPhonebooks;
                QVERIFY(list->count() >= 1);
                // The seeded value "0" makes this first entry checked. Taking it out leaves no
                // phonebook chosen, which is stored as an empty value, not as a missing row.
                QCOMPARE(list->item(0)->text(), QStringLiteral("-Personal phonebook-"));
                QCOMPARE(list->item(0)->checkState(), Qt::Checked);
                list->item(0)->setCheckState(Qt::Unchecked);
            }
        });
        for (const QString &e : expect) {
            const int eq = e.indexOf(QLatin1Char('='));
            QCOMPARE(Stored(e.left(eq)), e.mid(eq + 1));
        }
    }

    // Propagate: Cancel sends nothing; the two e-mail groups send their own key; group 45 with its box off
    // saves the "never" mode keys first.
    void propagate()
    {
        QMap<QString, QString> keys = CsAllKeys();
        // One mode other than "never" makes the interaction group load checked, so that it can be
        // switched off further down and leave unsaved "never" values.
        keys[QStringLiteral("p:iv_call_inc")] = QStringLiteral("before");
        Seed(QStringLiteral("nor"), keys);
        OkOnNorth([&](TClientSettingsFrm &form) {
            QToolButton *reply = form.PropagateButton(20);
            QCOMPARE(reply->toolTip(),
                     QStringLiteral("Propagate settings of Open reply when accepting mail to every one "
                                    "in organisation area"));
            QCOMPARE(form.btnPropagateAdr->toolTip(), QStringLiteral("Propagate"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            reply->click();
            // The question is the button's tooltip with a question mark added, so a change to the
            // tooltip's wording changes the question too.
            QCOMPARE(MessageBoxHook::ShownTexts().last(), reply->toolTip() + QStringLiteral("?"));
            QCOMPARE(Calls(QStringLiteral("AClientSettingsPropagate")), 0);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            reply->click();
            // Button 20 sends email_open_reply and nothing of its neighbour; button 21 then adds
            // email_auto_end. Propagated() accumulates, which is why the second list holds both
            // keys.
            QCOMPARE(Propagated(), QStringList{"email_open_reply"});
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.PropagateButton(21)->click();
            QCOMPARE(Propagated(), (QStringList{"email_auto_end", "email_open_reply"}));
            // A refused propagate reaches the main window's handler and stops the rest of its group.
            TSpFault fault;
            fault.ResultCode = 1;
            // The fault hits a single call. Were the rest of the group still sent after it, the
            // second key would go through, and both the call count and the propagated list would
            // show it.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AClientSettingsPropagate"), fault);
            const int shown = int(MessageBoxHook::ShownTexts().size());
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.PropagateButton(30)->click();
            // Two more boxes than before: the question answered with OK and the message about the
            // refusal.
            QCOMPARE(int(MessageBoxHook::ShownTexts().size()), shown + 2);
            // The total since the start of the test: one call for button 20, one for button 21 and
            // the refused one.
            QCOMPARE(Calls(QStringLiteral("AClientSettingsPropagate")), 3); // the second key not sent
            QCOMPARE(Propagated(), (QStringList{"email_auto_end", "email_open_reply"}));

            form.tcClients->setCurrentIndex(1);
            QVERIFY(form.gbPIv->Checked());
            form.gbPIv->CheckBox()->click();
            QVERIFY(!form.gbPIv->Checked());
            // With the log emptied, the positions and the count below belong to group 45 alone.
            Host().ClearCallLog();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.PropagateButton(45)->click();
            const QStringList log = Host().CallLog();
            const int change = int(log.indexOf(QStringLiteral("AClientSettingsChangeDefault")));
            const int prop = int(log.indexOf(QStringLiteral("AClientSettingsPropagate")));
            // Each index is that of the first call of its name, so this says that a save goes out
            // before the first propagate. A -1 for either would mean that the call was not made at
            // all.
            QVERIFY(change >= 0 && prop >= 0 && change < prop);
            QCOMPARE(int(log.count(QStringLiteral("AClientSettingsPropagate"))), 10);
        });
        QCOMPARE(Stored(QStringLiteral("p:iv_call_inc")), QStringLiteral("never"));
    }

    // A refused save on OK keeps the window open with the changes; a second OK saves. Yes to the area
    // question with a refused save keeps the old area.
    void refusedSave()
    {
        Seed(QStringLiteral("nor"), CsAllKeys());
        Seed(QStringLiteral("sou"), CsAllKeys());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // One pending change is enough: it brings up the question when the area is switched
            // and gives OK something to save.
            qobject_cast<QCheckBox *>(form.Control(QStringLiteral("flash_tl")))->click();
            TSpFault fault;
            fault.ResultCode = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AClientSettingsChangeDefault"), fault);
            // Yes asks for a save before the switch. The save is refused, so the area must stay on
            // North; otherwise the pending change would be lost or end up with South's settings.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(
                QStringLiteral("The change could not be saved because: ")));
            // The first fault was used up by the area switch, so a second one is injected for OK.
            Host().InjectFault(QStringLiteral("AClientSettingsChangeDefault"), fault);
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(
                QStringLiteral("The change could not be saved because: ")));
            // Looked at while the window is still open: after two refused saves the row is
            // unchanged, and the change lives only in the form.
            QCOMPARE(Stored(QStringLiteral("flash_tl")), QStringLiteral("off"));
            // No fault is left, so the same change is now sent without being made again, which
            // shows that the refusals did not drop it.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("flash_tl")), QStringLiteral("on"));
    }

    // A fault while reading the e-mail accounts disables both pages and OK sends nothing; the next good
    // load enables them again.
    void failedLoadDisablesThePages()
    {
        Seed(QStringLiteral("nor"), CsAllKeys());
        Seed(QStringLiteral("sou"), CsAllKeys());
        Host().Exec("INSERT INTO email_account (account, orgarea_name, account_type, return_address) VALUES "
                    "('a@pop', 'nor', 'email', 'a@north.example')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            form.show();
            // South is loaded first so that the pages are enabled and filled. The failed load of
            // North then has to take that state away again, which a window starting out empty
            // could not show.
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QVERIFY(form.PagesEnabled());
            TSpFault fault;
            // No number of times is set here; the fault is removed by ClearFaults() before the
            // second window is opened.
            fault.ResultCode = 1;
            Host().InjectFault(QStringLiteral("AEmailGetAccount3"), fault);
            const int boxes = int(MessageBoxHook::ShownTexts().size());
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(int(MessageBoxHook::ShownTexts().size()) > boxes);
            QVERIFY(!form.PagesEnabled());
            QVERIFY(!form.memSignature->isEnabled());
            // Nothing may be left in the settings, neither South's values nor those of North read
            // before the fault. With values kept, OK could write one area's settings to the other.
            QCOMPARE(form.Settings().Count(), 0);
            // Disabling a memo stops the user but not a call in code, so the text does get in. OK
            // must still send nothing, since the settings are empty.
            form.memSignature->insertPlainText(QStringLiteral("leftover"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Calls(QStringLiteral("AClientSettingsChangeDefault")), 0);
        Host().ClearFaults();
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(form.PagesEnabled());
            QCOMPARE(ComboItems(form.cbSender), (QStringList{QString(), "a@north.example"}));
        }));
    }

    // An area with a partial set: the controls of its missing keys are disabled, the rest work.
    void missingKeysDisableTheirControls()
    {
        QMap<QString, QString> keys = CsAllKeys();
        // Some of the removed keys belong to a control that is known by another key. The checks
        // below cover both kinds, so this list and the next one are not the same.
        for (const char *k : {"flash_tl", "max_vis_chat_pan", "acc_delay_ciq", "deact_on_end", "p:auto_cd_in",
                              "p:iv_exp_cb", "p:paus_time_noansw", "p:paus_time_delfai"})
            keys.remove(QString::fromLatin1(k));
        Seed(QStringLiteral("nor"), keys);
        OkOnNorth([&](TClientSettingsFrm &form) {
            // acc_call_inc_q and p:iv_call_out are themselves present. Their controls are off
            // because the partner key is missing: the delay acc_delay_ciq for the first and the
            // expand key p:iv_exp_cb for the second. A control writing two keys needs both.
            for (const char *k :
                 {"flash_tl", "max_vis_chat_pan", "acc_call_inc_q", "p:auto_cd_in", "p:iv_call_out"})
                QVERIFY2(!form.Control(QString::fromLatin1(k))->isEnabled(), k);
            // A group with one of its keys missing stays usable; only that key's radio is off, and the group
            // names the key it lacks.
            QVERIFY(form.gbMinimise->isEnabled());
            QVERIFY(form.rbMinAccept->isEnabled());
            QVERIFY(!form.rbMinEnd->isEnabled());
            QCOMPARE(form.gbMinimise->toolTip(), QStringLiteral("Missing value for deact_on_end"));
            QCOMPARE(form.Control(QStringLiteral("flash_tl"))->toolTip(),
                     QStringLiteral("Missing value for flash_tl"));
            QVERIFY(form.Control(QStringLiteral("sound_tl"))->toolTip().isEmpty());
            for (const char *k : {"sound_tl", "acc_call_inc_wl", "p:auto_cd_chat", "p:iv_call_inc"})
                QVERIFY2(form.Control(QString::fromLatin1(k))->isEnabled(), k);
            // The count without a stored value shows 2, as the unreadable count does in
            // openAndOkSendNothing(). It is display alone; the last check of this test demands
            // that nothing is sent for it.
            QCOMPARE(form.sedChats->text(), QStringLiteral("2"));
            // A group none of whose keys is there: disabled, its frames unchecked.
            QVERIFY(!form.gbPPause->isEnabled());
            // All missing keys are listed in one tooltip, in their list form with the "p:" prefix
            // and separated by commas.
            QCOMPARE(form.gbPPause->toolTip(),
                     QStringLiteral("Missing value for p:paus_time_noansw, p:paus_time_delfai"));
            QVERIFY(!form.fmePPauseNoAnsw->IsChecked());
            QVERIFY(form.gbPAnswer->isEnabled());
        });
        QCOMPARE(Calls(QStringLiteral("AClientSettingsChangeDefault")), 0);
    }

    // West's demo set lacks one key of the guide group and of the minimise group: both groups stay enabled
    // (West has a guide), the radios of the missing keys are off, and checking the guide group stores it.
    void westGroupsWithAKeyMissing()
    {
        QString error;
        // The demo rows are loaded before Start(), so the program finds them from its first read
        // on.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("West"));
            QVERIFY(form.PagesEnabled());
            QVERIFY(form.gbGuide->isEnabled());
            QVERIFY(form.gbGuide->CheckBox()->isEnabled());
            QVERIFY(!form.gbGuide->Checked());
            QCOMPARE(form.cbGuide->currentText(), QStringLiteral("West help desk"));
            QVERIFY(!form.rbGuideBefore->isEnabled());
            QVERIFY(!form.rbGuideAfter->isEnabled());
            QCOMPARE(form.gbGuide->toolTip(), QStringLiteral("Missing value for guide_before_ans"));
            QVERIFY(form.gbMinimise->isEnabled());
            QVERIFY(form.gbMinimise->Checked());
            // The minimise choice lacks one of its two keys, and the one that is there is on. Its
            // radio shows the choice, while the radio of the missing key cannot be picked, as it
            // would have no row to write to.
            QVERIFY(form.rbMinEnd->isChecked());
            QVERIFY(!form.rbMinAccept->isEnabled());
            QCOMPARE(form.gbMinimise->toolTip(), QStringLiteral("Missing value for deact_on_accept"));
            QVERIFY(form.gbIv->isEnabled());
            QVERIFY(!form.rbIvBefore->isEnabled());
            // The guide group can be switched on although its before/after key is missing: it
            // stores the guide's id in its own key, and that key is present.
            form.gbGuide->CheckBox()->click();
            QVERIFY(form.gbGuide->Checked());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The setting is kept as text, so the guide's numeric id is cast to text for the
        // comparison.
        QCOMPARE(Stored(QStringLiteral("guide"), QStringLiteral("wst")),
                 FBed.Value(
                     QStringLiteral("SELECT CAST(guide_id AS TEXT) FROM guide WHERE orgarea_name = 'wst'")));
        QCOMPARE(Stored(QStringLiteral("deact_on_end"), QStringLiteral("wst")), QStringLiteral("on"));
    }

    // The sender list of two accounts: duplicates and case variants, sorted, the stored one chosen
    // without regard to case. Ctrl+Tab and Ctrl+Shift+Tab switch the pages.
    void sendersAndPageKeys()
    {
        QMap<QString, QString> keys = CsAllKeys();
        keys[QStringLiteral("wj_email_adr")] = QStringLiteral("SALES@north.example");
        Seed(QStringLiteral("nor"), keys);
        // Addresses come from two places, the return address of an account and its public
        // addresses. The account of South is there to show that another area's address stays out
        // of North's list.
        Host().Exec("INSERT INTO email_account (account, orgarea_name, account_type, return_address) VALUES "
                    "('b@pop', 'nor', 'email', 'sales@north.example'), ('a@pop', 'nor', 'email', "
                    "'zed@north.example'), "
                    "('c@pop', 'sou', 'email', 'south@south.example')");
        Host().Exec("INSERT INTO email_account_address (account, list_order, public_address) VALUES "
                    "('a@pop', 1, 'Sales@north.example'), ('a@pop', 2, 'help@north.example'), "
                    "('b@pop', 1, 'help@north.example')");
        OkOnNorth([&](TClientSettingsFrm &form) {
            // North's accounts bring five addresses: help@ twice in the same spelling, which
            // appears once, and sales@ in two spellings, which both stay. Sorting disregards case,
            // and an empty entry for "no sender" comes first, giving five entries.
            QCOMPARE(ComboItems(form.cbSender),
                     (QStringList{QString(), "help@north.example", "Sales@north.example",
                                  "sales@north.example", "zed@north.example"}));
            // The stored SALES@ matches neither spelling exactly. Without regard to case both fit,
            // and the first of them in the list is taken.
            QCOMPARE(form.cbSender->currentText(), QStringLiteral("Sales@north.example"));
            CsChoose(form.cbSender, QStringLiteral("zed@north.example"));
            form.edSubject->clear();
            QTest::keyClicks(form.edSubject, QStringLiteral("From North"));
            QCOMPARE(form.edSubject->placeholderText(),
                     QStringLiteral("Subject for operator mails sent from Ravelto"));
            // The page keys, from a control of a page and from the tab bar.
            QCOMPARE(form.tcClients->currentIndex(), 0);
            QTest::keyClick(form.memSignature, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(form.tcClients->currentIndex(), 1);
            QVERIFY(form.sbMistrow->isVisible());
            // With Shift held down Qt reports the Tab key as Key_Backtab, so the way back has to
            // be tested with that key. The memos matter here because a text edit could otherwise
            // use Tab for itself.
            QTest::keyClick(form.memPSignature, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(form.tcClients->currentIndex(), 0);
            QTest::keyClick(form.tcClients, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(form.tcClients->currentIndex(), 1);
        });
        QCOMPARE(Stored(QStringLiteral("wj_email_adr")), QStringLiteral("zed@north.example"));
        QCOMPARE(Stored(QStringLiteral("wj_email_subj")), QStringLiteral("From North"));
    }

    // On the demo rows: East shows every key, West's partial set leaves the controls of its missing keys
    // disabled; changes on both pages survive OK, a reopened window and a restarted program.
    void demoChangeReopenRestart()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        // The steps shared by the first visit, the reopened window and the restarted program. OK
        // closes each of them, so the later visits also show that pressing it without a change
        // does no harm to the stored values.
        const auto open = [&](const std::function<void(TClientSettingsFrm &)> &Inside) {
            QVERIFY(InWindow([&](TClientSettingsFrm &form) {
                form.show();
                ChooseArea(form.AreaFilter, QStringLiteral("East"));
                QVERIFY(form.PagesEnabled());
                Inside(form);
                form.btnOK->click();
                QVERIFY(!form.isVisible());
            }));
        };
        open([&](TClientSettingsFrm &form) {
            for (QWidget *w : form.findChildren<QCheckBox *>())
                if (w->objectName().startsWith(QLatin1String("ch_")))
                    QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
            QCOMPARE(form.cbSender->currentText(), QStringLiteral("shop@east.example"));
            // The subject is shown from its start.
            QCOMPARE(form.edSubject->text(), QStringLiteral("Message from East customer service"));
            // QLineEdit puts the cursor at the end when its text is set, which would show the tail
            // of a long subject. The form has to move it back to the start.
            QCOMPARE(form.edSubject->cursorPosition(), 0);
            QCOMPARE(form.cbTerminal->currentText(), QStringLiteral("Desktop phone"));
            QVERIFY(form.rbQmSession->isChecked());
            CsChoose(form.cbTerminal, QStringLiteral("Softphone"));
            form.rbQmAlways->click();
            form.tcClients->setCurrentIndex(1);
            CsChoose(form.fmePIv->pmMail->cbCombo, QStringLiteral("Search and show"));
            form.memPSignature->selectAll();
            form.memPSignature->insertPlainText(QStringLiteral("East web"));
            // No discards the changes made so far, so West is looked at without anything of East
            // having been saved.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("West"));
            // West's partial set: what it lacks is disabled, what it has is not.
            QVERIFY(!form.Control(QStringLiteral("flash_tl"))->isEnabled());
            QVERIFY(!form.memPSignature->isEnabled());
            QVERIFY(form.Control(QStringLiteral("sound_tl"))->isEnabled());
            QVERIFY(form.Control(QStringLiteral("p:auto_cd_ivr"))->isEnabled());
            // No dropped the East changes; back to East and do them again.
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            // The old value is shown again, which proves the first round was dropped. The same
            // changes are then repeated, and it is this second round that OK saves.
            QCOMPARE(form.cbTerminal->currentText(), QStringLiteral("Desktop phone"));
            CsChoose(form.cbTerminal, QStringLiteral("Softphone"));
            form.rbQmAlways->click();
            CsChoose(form.fmePIv->pmMail->cbCombo, QStringLiteral("Search and show"));
            form.memPSignature->selectAll();
            form.memPSignature->insertPlainText(QStringLiteral("East web"));
        });
        // Used once for the reopened window and once after Start() has run again, so both visits
        // are held to the same values.
        const auto check = [&](TClientSettingsFrm &form) {
            QCOMPARE(form.cbTerminal->currentText(), QStringLiteral("Softphone"));
            QVERIFY(form.rbQmAlways->isChecked());
            QCOMPARE(form.fmePIv->pmMail->cbCombo->currentText(), QStringLiteral("Search and show"));
            QCOMPARE(form.memPSignature->toPlainText(), QStringLiteral("East web"));
        };
        open(check);
        QCOMPARE(Stored(QStringLiteral("p:iv_exp_email"), QStringLiteral("est")), QStringLiteral("on"));
        QCOMPARE(Stored(QStringLiteral("q_logout_memory"), QStringLiteral("est")), QStringLiteral("always"));
        // The program started again.
        QVERIFY(FBed.Start());
        open(check);
    }

    // At its starting size the window lies on the screen, shows the pages' full width, and takes the screen's
    // height (less room for its frame) before its page scrolls.
    void theStartingSizeFitsThePages()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            form.show();
            // The size of the window's frame is known only once the window is really on the
            // screen, so the test waits for that before it measures.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            // Loading an area can change what the pages need, so pending layout work is finished
            // before sizes are read.
            SettleEvents();
            const QRect free = form.screen()->availableGeometry();
            QVERIFY2(form.frameGeometry().height() <= free.height() &&
                         form.frameGeometry().width() <= free.width(),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                    .arg(form.frameGeometry().width())
                                    .arg(form.frameGeometry().height())
                                    .arg(free.width())
                                    .arg(free.height())));
            for (QScrollArea *page : {form.sbAgent, form.sbMistrow}) {
                form.tcClients->setCurrentIndex(page == form.sbAgent ? 0 : 1);
                SettleEvents();
                QCOMPARE(page->horizontalScrollBar()->maximum(), 0);
                // Scrolling is acceptable if the window has already taken most of the height: at
                // least 17/20 of it, so 850 of 1000 pixels. Multiplying before dividing keeps the
                // integer result exact enough. A page that fits without scrolling puts no demand
                // on the height.
                if (page->verticalScrollBar()->maximum() > 0)
                    QVERIFY2(form.frameGeometry().height() >= free.height() * 17 / 20,
                             qPrintable(QString::number(form.frameGeometry().height())));
            }
        }));
    }

    // "Handle Quor calls in" on the second page lies where the first page's box does, as wide, whatever the
    // window's width (0: its starting size) and whichever page scrolls.
    void theTerminalBoxesShareTheirPlace_data()
    {
        QTest::addColumn<QSize>("size");
        // A default QSize counts as empty, so the test skips the resize and the window keeps the
        // size it gives itself.
        QTest::newRow("starting size") << QSize();
        QTest::newRow("narrow and low") << QSize(420, 500);
        QTest::newRow("wide and high") << QSize(900, 1000);
    }
    void theTerminalBoxesShareTheirPlace()
    {
        QFETCH(QSize, size);
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QRect agent, mistrow;
        QVERIFY(InWindow([&](TClientSettingsFrm &form) {
            if (!size.isEmpty())
                form.resize(size);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            SettleEvents();
            // Positions are taken relative to the form, so boxes that sit in different scroll
            // areas can be compared and the window's place on the screen does not matter.
            const auto place = [&form](const QWidget *Box) {
                return QRect(Box->mapTo(&form, QPoint()), Box->size());
            };
            form.tcClients->setCurrentIndex(0);
            SettleEvents();
            agent = place(form.cbTerminal);
            form.tcClients->setCurrentIndex(1);
            SettleEvents();
            mistrow = place(form.cbPTerminal);
            // And back: the first page's box stays where it was.
            form.tcClients->setCurrentIndex(0);
            SettleEvents();
            QCOMPARE(place(form.cbTerminal), agent);
        }));
        // Only the left edge and the width have to agree. The top is left out, as the boxes may
        // stand at different heights on their pages.
        QCOMPARE(mistrow.left(), agent.left());
        QCOMPARE(mistrow.width(), agent.width());
    }

    void screenshots()
    {
        // An ordinary run skips this test; it saves its two pictures when a directory for them has
        // been set.
        if (ScreenshotDir().isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString error = FBed.Screenshots(QSize(600, 900), [&](TClientSettingsFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            QVERIFY(form.PagesEnabled());
            // Pending paint and layout events are handled first, so the picture shows the page as
            // it looks after loading, and again after the switch to the second page.
            QCoreApplication::processEvents();
            QVERIFY(SaveScreenshot(form, QStringLiteral("client-settings-agent.png")));
            form.tcClients->setCurrentIndex(1);
            QCoreApplication::processEvents();
            QVERIFY(SaveScreenshot(form, QStringLiteral("client-settings-mistrow.png")));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included at the end, after the class is known.
QTEST_MAIN(TClientSettingsFrmTest)
#include "clientsettingsfrm_admin_qtest.moc"
