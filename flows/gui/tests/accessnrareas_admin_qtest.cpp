// The organisation-area dialog of an access number in Admin against the test servers: read-only without
// elevated access, the locked area of a number of the agent tool's flow, areas the administrator may not
// take away, and the immediate save (none for a number without an id).
#include "flowwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/accessnumber.h"
#include "flows/dialogflow.h"
#include "flows/gui/accessnrareasform.h"
#include "flows/gui/accessnrpanel.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/kit/sellistframe.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

// Each test prepares rights and rows first, then starts the program with StartAs, and works in the
// flow window afterwards. Whether something was saved is judged by counting calls of the storing
// procedure.
class TAccessNrAreasAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartAs(bool Elevated)
    {
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        // Assigned in both cases, so that arguments from an earlier elevated start do not carry
        // over.
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return Bed.Start();
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    // Opens the dialog of the grid's number through the panel's button and runs Inside on it.
    static bool RunInAreas(TDialogueFrm &Form, const QString &Number, const std::function<void(TAccessNrAreasForm &)> &Inside)
    {
        TAccessNrPanel &p = *Form.AccessPanel();
        // A row of 0 or less counts as not found and makes the helper return false, which fails
        // the caller's QVERIFY instead of opening the dialog for another number.
        const int row = GridRowOf(*p.Grid(), TAccessNrPanel::anNumber, Number);
        if (row <= 0)
            return false;
        // The panel's button gets no number passed, so the wanted row is made current before the
        // click.
        p.Grid()->GoToCell(TAccessNrPanel::anNumber, row);
        return RunInModal<TAccessNrAreasForm>([&] { p.btnNrAreas->click(); }, Inside);
    }
    static QStringList Selected(TAccessNrAreasForm &Dlg)
    {
        QStringList names;
        for (int i = 0; i < Dlg.slfAreas->SelectedObjects().Count(); ++i)
            names << Dlg.slfAreas->SelectedObjects().GetRQObject(i)->DBName();
        // Sorted by name, so comparisons do not depend on the order in which the dialog lists the
        // areas.
        names.sort();
        return names;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // Without elevated access the areas show but cannot change; OK writes nothing.
    void readOnlyWithoutElevatedAccess()
    {
        QVERIFY(StartAs(false));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInAreas(Form, QStringLiteral("+468555100"), [&](TAccessNrAreasForm &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Organisation areas"));
                QVERIFY(Dlg.slfAreas->ReadOnly());
                // Read-only still shows the full selection, including "xyz", the area the session
                // does not know.
                QCOMPARE(Selected(Dlg), QStringList({"nor", "sou", "xyz"}));
                Dlg.btnOK->click();
            }));
            // Counted after the dialog has closed, so a call made by the OK click would be
            // included.
            QCOMPARE(Calls("RQSetNumberAreas_2"), 0);
        }));
    }

    // With elevated access: neither an area the session does not know nor one the administrator may not work
    // in can be removed, the others can; OK sends the new list at once.
    void unknownAreasStayAndOkSavesAtOnce()
    {
        // Just "nor" is granted. That leaves "sou" as a known area the administrator may not take
        // away and "xyz" as an unknown one.
        GrantWholeAreas(Bed, {QStringLiteral("nor")});
        QVERIFY(StartAs(true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInAreas(Form, QStringLiteral("+468555100"), [&](TAccessNrAreasForm &Dlg) {
                QVERIFY(!Dlg.slfAreas->ReadOnly());
                TRQObject *unknown = nullptr;
                for (int i = 0; i < Dlg.slfAreas->SelectedObjects().Count(); ++i)
                    if (Dlg.slfAreas->SelectedObjects().GetRQObject(i)->DBName() == QLatin1String("xyz"))
                        unknown = Dlg.slfAreas->SelectedObjects().GetRQObject(i);
                // Checked before use: a null here would mean that the dialog dropped the unknown
                // area from the selection.
                QVERIFY(unknown);
                QVERIFY(!Dlg.CanDeselect(unknown));
                TRQObject *south = nullptr, *north = nullptr;
                for (int i = 0; i < Dlg.slfAreas->SelectedObjects().Count(); ++i) {
                    TRQObject *o = Dlg.slfAreas->SelectedObjects().GetRQObject(i);
                    if (o->DBName() == QLatin1String("sou"))
                        south = o;
                    if (o->DBName() == QLatin1String("nor"))
                        north = o;
                }
                QVERIFY(south && north);
                QVERIFY(!Dlg.CanDeselect(south));
                QVERIFY(Dlg.CanDeselect(north));
                // All areas on offer are selected already, so the other side is empty before
                // anything is removed.
                QVERIFY(Dlg.slfAreas->AvailableObjects().Count() == 0);
                Dlg.slfAreas->lbSelected->clearSelection();
                // Marks every row, also the two that must stay. UnselectClick therefore has to
                // sort them out itself: from "nor", "sou" and "xyz" just "nor" goes.
                for (int i = 0; i < Dlg.slfAreas->lbSelected->count(); ++i)
                    Dlg.slfAreas->lbSelected->item(i)->setSelected(true);
                Dlg.slfAreas->UnselectClick();
                QCOMPARE(Selected(Dlg), QStringList({"sou", "xyz"}));
                Dlg.btnOK->click();
            }));
            // Exactly one call: OK sends the whole remaining list together, not one call per area.
            QCOMPARE(Calls("RQSetNumberAreas_2"), 1);
        }));
        // The call count shows that something was sent; reading the table shows that the right
        // areas arrived.
        QStringList stored = Bed.Column(QStringLiteral("SELECT orgarea_name FROM number_area WHERE number_type = 0 AND "
                                                       "number_id = 1"));
        // The query has no ORDER BY, so the rows are sorted before they are compared.
        stored.sort();
        QCOMPARE(stored, QStringList({"sou", "xyz"}));
    }

    // A number of the agent tool's flow keeps the area of the entrance its first "Entrance" assignment names.
    void theEntrancesAreaStaysSelected()
    {
        auto &host = Bed.Servers->Host();
        // The parameter is named 'Entrance', the name by which the assignments below are found.
        // Its id 4501 is also used as the id of the new number, in a different table.
        host.Exec(QStringLiteral("INSERT INTO call_parameter (call_parameter_id, call_parameter_name, description, "
                                 "contact_key_short_name, data_type) VALUES (4501, 'Entrance', 'The entrance', "
                                 "'Entrance', 'S')"));
        // The number starts in flow 2, the agent tool's flow; the lock under test applies to
        // numbers of that flow.
        host.Exec(QStringLiteral("INSERT INTO b_number (b_no_id, b_no, description, activated, start_flow_id, "
                                 "start_object_id, ivr_pool_id) VALUES (4501, '+46855545', 'Harnel desk', 1, 2, 1, 1)"));
        host.Exec(QStringLiteral("INSERT INTO number_area VALUES (0, 4501, 1, 'nor'), (0, 4501, 2, 'sou')"));
        // Two assignments of the same parameter: the first, 'South entrance', must decide the
        // locked area, and the second must not change it.
        host.Exec(QStringLiteral("INSERT INTO number_assignment VALUES (0, 4501, 1, 4501, 'South entrance'), "
                                 "(0, 4501, 2, 4501, 'Sales entrance')"));
        // Both areas are granted, so missing rights cannot be the reason why "sou" stays; that
        // leaves the lock alone.
        GrantWholeAreas(Bed, {QStringLiteral("nor"), QStringLiteral("sou")});
        QVERIFY(StartAs(true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInAreas(Form, QStringLiteral("+46855545"), [&](TAccessNrAreasForm &Dlg) {
                TRQObject *south = ModelSession().FindArea(QStringLiteral("sou"));
                TRQObject *north = ModelSession().FindArea(QStringLiteral("nor"));
                // Compares pointers: the dialog must return the session's own area object, not a
                // copy with the same key.
                QCOMPARE(Dlg.LockedArea(), south);
                QVERIFY(!Dlg.CanDeselect(south));
                QVERIFY(Dlg.CanDeselect(north));
                for (int i = 0; i < Dlg.slfAreas->lbSelected->count(); ++i)
                    Dlg.slfAreas->lbSelected->item(i)->setSelected(true);
                // With both rows marked, "nor" is removed and the locked "sou" remains. The
                // dialog's OK is not clicked here, as this test is about the selection.
                Dlg.slfAreas->UnselectClick();
                QCOMPARE(Selected(Dlg), QStringList({"sou"}));
            }));
        }));
    }

    // A number not stored yet keeps the chosen areas in memory: no call.
    void aNewNumberSendsNothing()
    {
        GrantWholeAreas(Bed, {QStringLiteral("nor")});
        QVERIFY(StartAs(true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            // Made with id 0, as a number that is not stored yet. It is not a row of the grid, so
            // the dialog is run through Execute instead of RunInAreas.
            auto *b = new TBNumber(QStringLiteral("+46855594"), 0, Form.FlowList());
            TAccessNrAreasForm form(&Form);
            QVERIFY(RunInModal<TAccessNrAreasForm>([&] { form.Execute(b); }, [&](TAccessNrAreasForm &Dlg) {
                TRQObjectList pick;
                pick.Add(ModelSession().FindArea(QStringLiteral("nor")));
                Dlg.slfAreas->SelectList(pick);
                Dlg.btnOK->click();
            }));
            // The chosen area has reached the number object itself, while the next check shows
            // that no procedure was called for it.
            QCOMPARE(b->GetAreas()->Count(), 1);
            QCOMPARE(Calls("RQSetNumberAreas_2"), 0);
            delete b;
        }));
    }
};

QTEST_MAIN(TAccessNrAreasAdminTest)
#include "accessnrareas_admin_qtest.moc"
