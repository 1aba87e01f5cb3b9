// The system-parameter window inside Admin, logged in against the three test servers: every
// system-parameter action of the main window opens the window on its own tab, and a value saved there
// makes the main window read the system parameters and the rights again.
#include "model/gui/paramfrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/sysparams.h"
#include "shell/admin/editorregistry.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives the parameter window from a real main window logged in against test servers, and checks
// the outcome in the window, in the main window and in the server's tables. Before each test the
// demo data is loaded and extra tabs and parameters are inserted; the test then starts the main
// window itself, so rows it adds first are there from the login on. Code to run inside the modal
// window is passed as a lambda, which copies its findings into locals that are checked once the
// window has closed. Those locals start with values that fail the check, so a lambda that gives up
// early cannot pass unnoticed.
class TParamFrmAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TParamFrm> FBed{QStringLiteral("actSysParam"), true};

    // The window opened from another of the system-parameter actions.
    bool InWindowOf(const QString &Action, const std::function<void(TParamFrm &)> &Inside)
    {
        return FBed.InOtherWindow<TParamFrm>(Action, Inside, true);
    }

    // Reads the system's row straight from the table, so a check does not depend on what the
    // window or its parameter list believes was saved. A missing row and an empty value both come
    // back as an empty string.
    QString ServerValue(const QString &Name)
    {
        const QList<QVariantList> rows = FBed.Host().Query(
            QStringLiteral("SELECT param_value FROM param WHERE orgarea_name = '' AND param_name = :n"),
            {{QStringLiteral("n"), Name}});
        return rows.isEmpty() ? QString() : rows.first().value(0).toString();
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // Has to come first, as the statements below work on the servers of the test bed.
        QVERIFY(FBed.Begin());
        // The demo's rights: every access function, every area.
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // A tab for every action of the main window, each with a system parameter.
        const char *tabs[] = {"stat", "outgoing", "class", "chat"};
        int sort = 10;
        for (const char *t : tabs) {
            // One map serves the three inserts: "stat" gives the tab stat with sort 10 and the
            // parameter statLimit, "outgoing" the tab outgoing with sort 11 and outgoingLimit, and
            // so on up to 13 for chat.
            const QVariantMap bind{{QStringLiteral("t"), QString::fromLatin1(t)},
                                   {QStringLiteral("n"), QString::fromLatin1(t) + QStringLiteral("Limit")},
                                   {QStringLiteral("s"), sort++}};
            FBed.Host().Exec(
                QStringLiteral("INSERT INTO param_tab (tab_name, gui_description, sort) VALUES (:t, :t, :s)"),
                bind);
            FBed.Host().Exec(QStringLiteral("INSERT INTO param (orgarea_name, param_name, param_value, "
                                            "param_type, min_value, max_value) VALUES ('', :n, '3', "
                                            "'integer', 0, 9)"),
                             bind);
            // This row ties the parameter to its tab; the row in param alone holds only value,
            // type and limits.
            FBed.Host().Exec(QStringLiteral("INSERT INTO param_info (orgarea_name, param_name, tab_name, "
                                            "gui_description) VALUES ('', :n, :t, 'Limit')"),
                             bind);
        }
        // The string parameter that the later tests edit and try to delete. Its tab, email, is not
        // among those inserted above, so it has to exist already.
        FBed.Host().Exec(QStringLiteral(
            "INSERT INTO param (orgarea_name, param_name, param_value, param_type, min_value, max_value) "
            "VALUES ('', 'mailServer', 'smtp.old', 'string', 1, 80)"));
        FBed.Host().Exec(
            QStringLiteral("INSERT INTO param_info (orgarea_name, param_name, tab_name, gui_description) "
                           "VALUES ('', 'mailServer', 'email', 'Mail server')"));
    }
    void cleanup() { FBed.End(); }

    // Opens the window through each action in turn and compares the tab it lands on, its owner and
    // whether the grid has content.
    void EachActionOpensItsTab()
    {
        QVERIFY2(FBed.Start(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        TMainFrm *frm = FBed.Main.get();
        struct Case
        {
            const char *Action;
            const char *Tab;
        } cases[] = {{"actSysParam", "ovr"},           {"actEmailSysParams", "email"},
                     {"actSysParamStat", "stat"},      {"actOutboundSysParams", "outgoing"},
                     {"actClassicSysParams", "class"}, {"actChatSysParams", "chat"}};
        for (const Case &c : cases) {
            QString tab;
            QWidget *owner = nullptr;
            int rows = 0;
            // The form is gone after the call, so the lambda only copies values out. The
            // comparisons stand outside also because a failing QCOMPARE merely returns from the
            // function it is in, here the lambda, and the test would run on.
            const bool opened = InWindowOf(QString::fromLatin1(c.Action), [&](TParamFrm &form) {
                tab = form.CurrentTab() ? form.CurrentTab()->DBName() : QString();
                owner = form.parentWidget();
                // Row 0 is the heading, so a tab with one parameter has a RowCount of 2 and counts
                // as 1 here.
                rows = form.rqgParam->RowCount() - 1;
            });
            QVERIFY2(opened, c.Action);
            QCOMPARE(tab, QString::fromLatin1(c.Tab));
            QCOMPARE(owner, static_cast<QWidget *>(frm));
            QVERIFY2(rows > 0, c.Action);
        }
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());

        // An area chosen in the window is the user's current one only while the window is open.
        TOrgArea *before = AreaFilterSession()->FilterCurrentArea();
        TOrgArea *during = nullptr;
        QVERIFY(FBed.InWindow([&](TParamFrm &form) {
            QComboBox *cb = form.AreaFilter->cbOrgArea;
            for (int i = 0; i < cb->count(); ++i) {
                // The combo box keeps the area's pointer as an integer in the item data; an entry
                // without one reads as null and is passed over.
                auto *area = reinterpret_cast<TOrgArea *>(cb->itemData(i).value<quintptr>());
                // Only an area other than the current one makes the switch visible. If the filter
                // offers none, during stays null and the test fails below.
                if (area && area != before && area != AreaFilterSession()->FilterAllArea()) {
                    form.SetFilterArea(area);
                    // Has to be read while the window is open, because closing puts the remembered
                    // area back.
                    during = AreaFilterSession()->FilterCurrentArea();
                    break;
                }
            }
        }));
        QVERIFY(during && during != before);
        QCOMPARE(AreaFilterSession()->FilterCurrentArea(), before);
        frm->close();
    }

    // After a saved value the main window takes the system type from the window's list (the server
    // says "multitenant" now) and sets its actions by the rights again.
    void SavedValueReloadsTheMainWindow()
    {
        QVERIFY(FBed.Start());
        TMainFrm *frm = FBed.Main.get();
        QCOMPARE(frm->MultitenantState(), 0);
        QAction *versions = frm->Action(QStringLiteral("actVersions"));
        QVERIFY(versions->isEnabled());
        versions->setEnabled(false); // set again only by the rules
        // Changed behind the running main window, which has already taken the old type. A state of
        // 1 later can therefore only come from reading the parameters again.
        FBed.Host().Exec(
            QStringLiteral("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'"));

        // Opened and closed without a change: nothing is read again.
        QVERIFY(InWindowOf(QStringLiteral("actEmailSysParams"), [](TParamFrm &) {}));
        QCOMPARE(frm->MultitenantState(), 0);
        QVERIFY(!versions->isEnabled());

        // Turns true only at the last step of the lambda, so each early return there fails the
        // test.
        bool typed = false;
        QVERIFY(InWindowOf(QStringLiteral("actEmailSysParams"), [&](TParamFrm &form) {
            form.activateWindow();
            if (!QTest::qWaitForWindowActive(&form))
                return;
            const int row = form.RowOfParam(QStringLiteral("mailServer"));
            if (row < 0)
                return;
            // Opens the editor in the value cell; it has to exist before CurrentEditor can be
            // asked for it.
            form.rqgParam->Edit(pcValue, row);
            auto *edit = qobject_cast<QLineEdit *>(form.rqgParam->CurrentEditor());
            if (!edit)
                return;
            // With the old text selected, typing replaces smtp.old instead of being mixed into it.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("smtp.new"));
            QTest::keyClick(edit, Qt::Key_Return);
            // Return should store the value and close the editor; one still open means the entry
            // was not accepted.
            typed = !form.rqgParam->CurrentEditor();
        }));
        QVERIFY(typed);
        QCOMPARE(ServerValue(QStringLiteral("mailServer")), QStringLiteral("smtp.new"));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QCOMPARE(frm->MultitenantState(), 1);
        QVERIFY(versions->isEnabled());

        // Reopened: the server's value.
        QString shown;
        QVERIFY(InWindowOf(QStringLiteral("actEmailSysParams"), [&](TParamFrm &form) {
            shown = form.rqgParam->Cells(pcValue, form.RowOfParam(QStringLiteral("mailServer")));
        }));
        QCOMPARE(shown, QStringLiteral("smtp.new"));
        frm->close();
    }

    // The parameters are the system's: Delete on a row (its key, the grid's own command) marks nothing,
    // and the row is there as the window is left and opened again.
    void ARowIsNeverDeleted()
    {
        QVERIFY(FBed.Start());
        const struct
        {
            const char *What;
            std::function<void(TRQGridFrame *)> Delete;
        } routes[] = {
            {"the Delete key", [](TRQGridFrame *Grid) { QTest::keyClick(Grid->Grid(), Qt::Key_Delete); }},
            {"the grid's Delete command", [](TRQGridFrame *Grid) { Grid->StdDelete(); }},
        };
        for (const auto &route : routes) {
            // Both start at the failing value, so a row that is not found counts as deleted and a
            // second window that never reports counts as not shown.
            bool deleted = true;
            bool shown = false;
            QVERIFY(InWindowOf(QStringLiteral("actEmailSysParams"), [&](TParamFrm &form) {
                const int row = form.RowOfParam(QStringLiteral("mailServer"));
                if (row < 0)
                    return;
                // Makes the row current, so that both ways of deleting are aimed at this
                // parameter.
                form.rqgParam->GoToCell(pcName, row);
                route.Delete(form.rqgParam);
                // Looked up afresh, since a removed row would shift the others. The test for a
                // negative row comes first because RowParam needs a row that exists.
                const int after = form.RowOfParam(QStringLiteral("mailServer"));
                deleted = after < 0 || form.RowParam(after)->IsDeleted();
                // Left with OK, so that a deletion still pending would have its chance to be
                // carried out before the window is opened again.
                form.btnOK->click();
            }));
            QVERIFY2(!deleted, route.What);
            QVERIFY(InWindowOf(QStringLiteral("actEmailSysParams"), [&](TParamFrm &form) {
                shown = form.RowOfParam(QStringLiteral("mailServer")) > 0;
            }));
            QVERIFY2(shown, route.What);
        }
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        FBed.Main->close();
    }

    // A value-list parameter whose two entries read alike: the entry chosen is stored by its own key and
    // the editor opens on it again; a refused change shows the old entry and leaves the parameter stored.
    void AValueListEntryIsStoredByItsKey()
    {
        FBed.Host().Exec(QStringLiteral(
            "INSERT INTO param (orgarea_name, param_name, param_value, param_type, min_value, max_value) "
            "VALUES ('', 'ringMode', 'a', 'string', 0, 0)"));
        FBed.Host().Exec(
            QStringLiteral("INSERT INTO param_info (orgarea_name, param_name, tab_name, gui_description) "
                           "VALUES ('', 'ringMode', 'email', 'Ring mode')"));
        // Sorted 1 to 3, the entries stand at index 0 (a), 1 (b) and 2 (c). As a and b share the
        // text "Same", only the index or the key tells them apart.
        FBed.Host().Exec(QStringLiteral("INSERT INTO param_value_set (param_name, param_value, gui_description, "
                                        "sort) VALUES ('ringMode', 'a', 'Same', 1), ('ringMode', 'b', 'Same', 2), "
                                        "('ringMode', 'c', 'Other', 3)"));
        QVERIFY(FBed.Start());
        // Picks an entry of the value list in the row's editor and leaves it with Return: the index the
        // editor opened on, -1 when it did not open.
        const auto choose = [](TParamFrm &Form, int Index) {
            const int row = Form.RowOfParam(QStringLiteral("ringMode"));
            Form.rqgParam->Edit(pcValue, row);
            if (Form.rqgParam->CurrentEditor() != Form.cbValue)
                return -1;
            // Read before the selection is changed, as it shows which entry the stored key was
            // resolved to.
            const int opened = Form.cbValue->currentIndex();
            Form.cbValue->setFocus();
            if (!QTest::qWaitFor([&] { return Form.cbValue->hasFocus(); }))
                return -1;
            Form.cbValue->setCurrentIndex(Index);
            QTest::keyClick(Form.cbValue, Qt::Key_Return);
            return Form.rqgParam->CurrentEditor() ? -1 : opened;
        };
        // The steps build on each other, so their order matters. From a, the editor opens on 0 and
        // index 1 stores b; it then opens on 1 and index 0 stores a; index 2 is refused and a
        // stays; the last step opens on 0 again and stores b.
        const struct
        {
            const char *What;
            int Choose;
            bool Refused;
            int OpensOn;
            const char *Stored;
        } steps[] = {
            {"the second entry of the text", 1, false, 0, "b"},
            {"the first entry again, after a new start of the window", 0, false, 1, "a"},
            {"another text, refused by the server", 2, true, 0, "a"},
            {"the second entry, after the refusal", 1, false, 0, "b"},
        };
        for (const auto &step : steps) {
            // Clears the texts of the step before, so that the count at the end of the loop
            // belongs to this step alone.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            if (step.Refused) {
                TSpFault refuse;
                refuse.ResultCode = 7;
                refuse.FaultMessage = QStringLiteral("Not now");
                // The fault is used up by one ParamSet call, so the save in the following step
                // goes through.
                refuse.Times = 1;
                FBed.Host().InjectFault(QStringLiteral("ParamSet"), refuse);
            }
            // Differs from the -1 of choose and from every index, so it stands for a window that
            // never became active.
            int opened = -2;
            bool saved = false;
            QString shown;
            QVERIFY(InWindowOf(QStringLiteral("actEmailSysParams"), [&](TParamFrm &form) {
                form.activateWindow();
                if (!QTest::qWaitForWindowActive(&form))
                    return;
                opened = choose(form, step.Choose);
                const int row = form.RowOfParam(QStringLiteral("ringMode"));
                shown = form.rqgParam->Cells(pcValue, row);
                saved = form.RowParam(row)->IsSaved();
            }));
            QVERIFY2(opened == step.OpensOn, step.What);
            QVERIFY2(ServerValue(QStringLiteral("ringMode")) == QLatin1String(step.Stored), step.What);
            // The same text is right in every step: a and b both read "Same", and after the
            // refusal "Other" must have given way to the old entry.
            QVERIFY2(shown == QLatin1String("Same"), step.What);
            // Holds after the refusal too, because the old value is put back and the parameter is
            // marked saved, leaving no change pending.
            QVERIFY2(saved, step.What);
            QCOMPARE(MessageBoxHook::ShownTexts().size(), step.Refused ? 1 : 0);
        }
        FBed.Main->close();
    }
};

QTEST_MAIN(TParamFrmAdminTest)
#include "paramfrm_admin_qtest.moc"
