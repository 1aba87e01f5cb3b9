// The window "Activities" inside Admin against the three test servers: the columns by UC system type,
// a new activity and its call forwarding, the log-out default's question and its deletion, the duration
// cap, Cancel and the area question, the language question, and a refused save that keeps the window.
#include "agentapp/gui/presencefrm.h"
#include "agentapp/gui/tests/gridcut_helper.h"

#include "agentapp/presence.h"
#include "base/exceptions.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Fills one cell the way a user would: move there, open the cell's editor, replace its text,
// commit. Where the open editor is not a line edit the text is dropped and the commit still runs,
// so callers check the grid afterwards.
void PfType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

} // namespace

// The slots share one test bed and follow one order: rows go into the server, FBed.Start() brings
// up the main window, InWindow runs the checks on the open form, and the database is read once the
// form is gone. A row a test needs from the first read on has to be stored before Start().
class TPresenceFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TPresenceFrm> FBed{QStringLiteral("actPresence"), true};

    TSpHost &Host() { return FBed.Host(); }
    // A failing QVERIFY or QCOMPARE inside the callback returns from the callback, not from the
    // test slot. Callers therefore wrap this call in QVERIFY before they go on to the database.
    bool InWindow(const std::function<void(TPresenceFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Switches the UC system for the next opening of the window. The type row goes in with OR
    // IGNORE, so a second call in one test passes over it, and the UPDATE has no WHERE, so it
    // reaches each row of uc_config.
    void UcType(const QString &Type)
    {
        // zqf is not among the test server's own types.
        Host().Exec("INSERT OR IGNORE INTO cas_type (cas_type, gui_description, multi_directory_config_type) VALUES "
                    "('zqf', 'ZQF', 1)");
        Host().Exec(QStringLiteral("UPDATE uc_config SET uc_system_type = '%1'").arg(Type));
    }
    // Puts an activity of North straight into the table, past the window, and returns its id for
    // tests that refer to it from other tables.
    int Store(const QString &Name, const QString &Uc = QString())
    {
        // Without Uc the column gets an empty string, not NULL. Both values go in by one arg()
        // call, so a percent sign in the first cannot be taken for the place of the second.
        Host().Exec(QStringLiteral("INSERT INTO presence_type (orgarea_name, gui_description, uc_presence_type_id) "
                                   "VALUES ('nor', '%1', '%2')")
                        .arg(Name, Uc));
        // The row just inserted is the one with the highest id, as long as ids rise; reading the
        // maximum right after the insert relies on that.
        return FBed.Value("SELECT max(presence_type_id) FROM presence_type").toInt();
    }
    // The form is shown before the area is chosen. Tests later take !form.isVisible() as the proof
    // that OK or Cancel closed the window, and on a form that was not shown that check would pass
    // by itself.
    void Open(TPresenceFrm &Form)
    {
        Form.show();
        ChooseArea(Form.AreaFilter, QStringLiteral("North"));
    }
    // Makes the named activity the current one. The checks in here leave just this helper when
    // they fail; the test is marked failed, but its next line still runs.
    void Select(TPresenceFrm &Form, const QString &Name)
    {
        // Row 0 is the heading and a missing name gives -1, so a usable row is above 0.
        const int row = GridRowOfName(Form.cggTypes, Name);
        QVERIFY2(row > 0, qPrintable(Name));
        // Moving the grid's cell is what changes Current(). The comparison after it makes sure
        // that the detail controls a test clicks next belong to this activity.
        Form.cggTypes->GoToCell(TPresenceFrm::colName, row);
        QCOMPARE(Form.Current()->GuiName(), Name);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each test and stops short of FBed.Start(), so that a test can still add its own
    // rows before the main window comes up.
    void init()
    {
        QVERIFY(FBed.Begin());
        // Two areas, both without a sub area: North holds the test data, South is there to be
        // switched to in the area question.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'presenceMsg', 'Activities')");
    }
    // Faults are cleared before the bed ends. A test that failed early may have left one waiting,
    // and it must not hit a call made while the bed is closed down.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // One start and three openings with the UC type changed in between, so the window has to read
    // the type at each opening, not once per program run.
    void columnsByTheUcSystemType()
    {
        Store(QStringLiteral("Lunch"));
        QVERIFY(FBed.Start());
        const struct
        {
            const char *Type;
            int Columns;
            // Whether the details have their second page: 2 pages are expected with it and 1
            // without. Of the three types here just zqf has it.
            bool Tab;
            // The heading expected over the UC column. It is empty for the type with two columns,
            // where there is no such heading to read.
            const char *UcCaption;
        } cases[] = {{"vandro", 3, false, "Vandro activity"}, {"zqf", 4, true, "ZQF activity"}, {"ad", 2, false, ""}};
        for (const auto &c : cases) {
            UcType(QString::fromLatin1(c.Type));
            QVERIFY(InWindow([&](TPresenceFrm &form) {
                Open(form);
                QCOMPARE(form.cggTypes->ColCount(), c.Columns);
                QCOMPARE(form.pcDetails->count(), c.Tab ? 2 : 1);
                // With 2 columns colUc is not in the grid, so its heading is compared just for the
                // types with 3 or 4.
                if (c.Columns > 2)
                    QCOMPARE(form.cggTypes->Cells(TPresenceFrm::colUc, 0), QString::fromLatin1(c.UcCaption));
            }));
        }
    }

    // Follows one activity from the blank row to the database: named, given a UC activity,
    // protected from a double name, and saved with an id from the server.
    void aNewActivityAndItsCallForwarding()
    {
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        QString id;
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            TRQGridFrame *grid = form.cggTypes;
            // The last row is the blank one, and a name committed there creates the activity. Its
            // row is then looked up by name, so the test does not depend on where the grid puts
            // it.
            PfType(grid, TPresenceFrm::colName, grid->RowCount() - 1, QStringLiteral("Coffee"));
            const int row = GridRowOfName(grid, QStringLiteral("Coffee"));
            // Id 0 marks an activity the server does not know yet. After Save() the same cell has
            // to show another id.
            QCOMPARE(grid->Cells(TPresenceFrm::colId, row), QStringLiteral("0"));
            // Call forwarding needs a UC activity.
            QVERIFY(!grid->IsCellEditable(TPresenceFrm::colHard, row));
            // The call forwarding cell was closed a line ago and opens as soon as this UC activity
            // is committed, with no save in between.
            PfType(grid, TPresenceFrm::colUc, row, QStringLiteral("away"));
            QVERIFY(grid->IsCellEditable(TPresenceFrm::colHard, row));
            // The same name again is refused.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // RowCount() is read again, since the grid has grown by a row. The name differs from
            // the first one in case alone, so the check for double names has to ignore case. The
            // answer was queued beforehand because the message comes up during the commit.
            PfType(grid, TPresenceFrm::colName, grid->RowCount() - 1, QStringLiteral("coffee"));
            QVERIFY(MessageBoxHook::ShownTexts().contains(QStringLiteral("The name already exists.")));
            // Still one activity: the refused name must not leave a nameless or second object that
            // the save would send.
            QCOMPARE(form.Settings()->Types().Count(), 1);
            // Save() is called directly, not through OK, so that the window stays open and the new
            // id can be read from the grid.
            QVERIFY(form.Save());
            id = grid->Cells(TPresenceFrm::colId, GridRowOfName(grid, QStringLiteral("Coffee")));
            QVERIFY(id != QLatin1String("0"));
        }));
        // The table holds this one row, so no WHERE is needed. The id shown in the grid has to be
        // the one stored, with the UC activity next to it.
        QCOMPARE(FBed.Value("SELECT presence_type_id || '|' || uc_presence_type_id FROM presence_type"),
                 id + QStringLiteral("|away"));
    }

    // Two ways to take away the activity used as log-out default: unticking it asks first and can
    // be declined, while deleting it clears the default without leaving a reference behind.
    void theLogoutDefaultAsksAndIsClearedWithItsActivity()
    {
        const int home = Store(QStringLiteral("Home"));
        Store(QStringLiteral("Lunch"));
        // The configuration points at Home by its id, which is why Store() returns it.
        Host().Exec(QStringLiteral("INSERT INTO presence_config (orgarea_name, require_logout_presence, "
                                   "logout_presence_type_id) VALUES ('nor', 1, %1)")
                        .arg(home));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            QCOMPARE(form.cbLogoutDefault->currentText(), QStringLiteral("Home"));
            Select(form, QStringLiteral("Home"));
            // No has to undo the click completely: the box is ticked again, the activity is still
            // allowed at log-out and still the default, and the settings count as saved. A box put
            // back with the change left in the object would fail on the last of these.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.chLogout->click();
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("This activity is configured")));
            QVERIFY(form.chLogout->isChecked());
            QVERIFY(form.Current()->AllowedWhenLogout());
            QVERIFY(form.Settings()->LogoutActivity() == form.Current());
            QVERIFY(form.Settings()->IsSaved());
            // Deleting the default clears it: the save sends 0.
            form.btnDel->click();
            // The default is gone from the settings at once, before anything is sent. The stored
            // id changes with the OK that follows.
            QCOMPARE(form.Settings()->LogoutActivity(), nullptr);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The configuration row itself stays and holds 0, so the deleted id is not left in it.
        QCOMPARE(FBed.Value("SELECT logout_presence_type_id FROM presence_config WHERE orgarea_name = 'nor'"),
                 QStringLiteral("0"));
        QCOMPARE(FBed.Column("SELECT gui_description FROM presence_type"), QStringList{QStringLiteral("Lunch")});
    }

    // Checks the longest duration that may be entered: first the calculation alone with fixed
    // dates, then the same limit in the window against today's date.
    void theDurationCap()
    {
        const struct
        {
            int Unit;
            // The day is the whole part and the time of day the fraction: the + 0.5 in the second
            // case means noon.
            TDateTime Today;
            // The days up to 1 January 2037, turned into the unit and held between 1 and 9999.
            // From 30 December 2036 that is 2 days or 2 * 1440 = 2880 minutes. At noon on the 31st
            // it is a full 24 hours, so the time of day does not count. From December 2026 the
            // minutes run into millions and stop at 9999; from 2037 on the result is 1.
            int Max;
        } cases[] = {{duDay, EncodeDate(2036, 12, 30), 2}, {duHour, EncodeDate(2036, 12, 31) + 0.5, 24},
                     {duMinute, EncodeDate(2036, 12, 30), 2880}, {duMinute, EncodeDate(2026, 12, 17), 9999},
                     {duDay, EncodeDate(2037, 1, 1), 1}, {duDay, EncodeDate(2040, 6, 1), 1}};
        for (const auto &c : cases)
            QCOMPARE(TPresenceFrm::DurationMaximum(c.Unit, c.Today), c.Max);
        Store(QStringLiteral("Lunch"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Lunch"));
            // An activity stored without a duration starts unlimited, and then the number is
            // hidden.
            QVERIFY(!form.sedDuration->isVisible());
            // setCurrentIndex does not send activated, which QComboBox keeps for choices by the
            // user, so the signal is emitted by hand on the next line.
            form.cbUnit->setCurrentIndex(2);
            emit form.cbUnit->activated(2);
            // Choosing a unit is enough to make the duration limited; the radio button is not
            // touched here.
            QVERIFY(form.Current()->DurationLimited());
            QCOMPARE(form.Current()->DurationUnit(), duDay);
            // Counted from midnight today, as in the table above, so the limit does not change in
            // the course of the day.
            QCOMPARE(form.sedDuration->MaxValue(), int(EncodeDate(2037, 1, 1) - DateOf(Now())));
            QVERIFY(form.sedDuration->isVisible());
            form.btnOK->click();
        }));
        // Both the limit and the unit have to reach the server, although the test has set the unit
        // alone.
        QCOMPARE(FBed.Value("SELECT presence_duration_type || '|' || presence_duration_unit FROM presence_type"),
                 QStringLiteral("limited|day"));
    }

    // What the spin edit shows after a unit change or Limited ticked is what OK stores.
    void theDurationStoredIsTheOneShown()
    {
        // Each case stores a number that falls outside the range once the window changes it, so
        // the spin edit has to correct it. The corrected number must be the one saved, not the old
        // one still held by the activity.
        const struct
        {
            const char *Name;
            const char *Limit;
            const char *Unit;
            // 5000 minutes is allowed as minutes but is more than the days left until 2037. 0 is
            // fine while unlimited but below the smallest limit of 1.
            int Stored;
            int UnitIndex; // -1: rbLimited ticked instead
            // The unit expected in the database after OK; the second case keeps its minutes.
            const char *Expected;
        } cases[] = {{"Minutes to days", "limited", "minute", 5000, 2, "day"},
                     {"Zero made limited", "unlimited", "minute", 0, -1, "minute"}};
        for (const auto &c : cases) {
            // The number goes in by an arg() call of its own, since the form with several
            // arguments takes strings.
            Host().Exec(QStringLiteral("INSERT INTO presence_type (orgarea_name, gui_description, presence_duration_type, "
                                       "presence_duration_unit, presence_duration) VALUES ('nor', '%1', '%2', '%3', %4)")
                            .arg(QString::fromLatin1(c.Name), QString::fromLatin1(c.Limit), QString::fromLatin1(c.Unit))
                            .arg(c.Stored));
        }
        QVERIFY(FBed.Start());
        QStringList shown;
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            for (const auto &c : cases) {
                Select(form, QString::fromLatin1(c.Name));
                // Case one goes through the unit list, case two through the radio button; both
                // have to end with a visible number.
                if (c.UnitIndex >= 0) {
                    form.cbUnit->setCurrentIndex(c.UnitIndex);
                    emit form.cbUnit->activated(c.UnitIndex);
                } else {
                    form.rbLimited->click();
                }
                QVERIFY(form.sedDuration->isVisible());
                // Built with the same fields and separators as the SELECT below, so that the shown
                // and the stored values can be compared as whole lists.
                shown << QStringLiteral("%1|limited|%2|%3")
                             .arg(QString::fromLatin1(c.Name), QString::fromLatin1(c.Expected))
                             .arg(form.sedDuration->Value());
            }
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Field 3, counted from 0, is the number. The 5000 is not converted to about 3.5 days: it
        // is kept as a number and cut to the largest count of days.
        QCOMPARE(shown.at(0).section(QLatin1Char('|'), 3).toInt(), int(EncodeDate(2037, 1, 1) - DateOf(Now())));
        QCOMPARE(shown.at(1).section(QLatin1Char('|'), 3), QStringLiteral("1"));
        // Ordered by id, the rows come in the order of the inserts, which is the order in which
        // shown was filled.
        QCOMPARE(FBed.Column("SELECT gui_description || '|' || presence_duration_type || '|' || presence_duration_unit || "
                             "'|' || presence_duration FROM presence_type ORDER BY presence_type_id"),
                 shown);
    }

    // Cancel drops a change without a question, while leaving the area with a change asks. The
    // first half has to come first, because it expects that no message at all has been shown so
    // far.
    void cancelAsksNothingAndAnAreaChangeAsks()
    {
        Store(QStringLiteral("Lunch"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            form.chDialogWhenPaus->click();
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        // Nothing was sent, so the change was dropped and not silently saved.
        QCOMPARE(Host().CallCount(QStringLiteral("APresenceConfigChange")), 0);
        // A fresh opening starts again from the stored value, so this click switches the setting
        // on once more and does not take back the earlier one.
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            form.chDialogWhenPaus->click();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            // After Cancel the filter has to be back on North. Were it left on South, the change
            // would belong to an area no longer shown.
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            // Yes saves the change for North first and then moves on, which the database check
            // after the window confirms.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
        }));
        QCOMPARE(FBed.Value("SELECT require_pause_presence FROM presence_config WHERE orgarea_name = 'nor'"),
                 QStringLiteral("1"));
    }

    void theLanguageQuestion()
    {
        UcType(QStringLiteral("zqf"));
        const int lunch = Store(QStringLiteral("Lunch"));
        const int meet = Store(QStringLiteral("Meeting"));
        // Swedish is used by both activities and German by one. %1 stands twice and the first
        // arg() fills both places, so Lunch gets two names and Meeting one.
        Host().Exec(QStringLiteral("INSERT INTO presence_type_gui_desc VALUES (%1, 'swedish', 'Lunch'), "
                                   "(%2, 'swedish', 'Möte'), (%1, 'german', 'Mittag')")
                        .arg(lunch)
                        .arg(meet));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Lunch"));
            TRQGridFrame *lang = form.cggLang;
            // One row for each language in use, not for each name: three names make two rows.
            QCOMPARE(form.LanguageRows().Count(), 2);
            QVERIFY(form.cbLang->findText(QStringLiteral("Swedish")) < 0);
            const int swedish = GridRowOfName(lang, QStringLiteral("Swedish"));
            QCOMPARE(lang->Cells(TPresenceFrm::lcName, swedish), QStringLiteral("Lunch"));
            // No: only this activity's name goes.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            // The delete is aimed at the language column, which brings up the question. After No
            // the name of Lunch is empty, but the row stays, as Meeting still has its Swedish
            // name.
            form.DeleteLanguageCell(TPresenceFrm::lcLanguage, swedish);
            QCOMPARE(lang->Cells(TPresenceFrm::lcName, swedish), QString());
            QVERIFY(GridRowOfName(lang, QStringLiteral("Swedish")) > 0);
            // Yes: the row and every activity's name in it go; the language is offered again.
            const int german = GridRowOfName(lang, QStringLiteral("German"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.DeleteLanguageCell(TPresenceFrm::lcLanguage, german);
            QCOMPARE(GridRowOfName(lang, QStringLiteral("German")), -1);
            QVERIFY(form.cbLang->findText(QStringLiteral("German")) > 0);
            // A language added and named.
            form.AddLanguage(form.Languages()->FindLanguage(QStringLiteral("finnish")));
            // The new language comes with an empty name. It is typed here, so that there is
            // something to store for it.
            PfType(lang, TPresenceFrm::lcName, GridRowOfName(lang, QStringLiteral("Finnish")), QStringLiteral("Lounas"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Lunch lost Swedish through No and German through Yes and gained Finnish; Meeting kept
        // its name. Lunch was stored first, has the lower id and so comes first.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT presence_type_id || langname || '=' || gui_description FROM "
                                            "presence_type_gui_desc ORDER BY presence_type_id, langname")),
                 (QStringList{QStringLiteral("%1finnish=Lounas").arg(lunch), QStringLiteral("%1swedish=Möte").arg(meet)}));
    }

    // The language grid as an administrator uses it: Add opens the language list in the blank row, a
    // language chosen there gets a row and its name editor, the row switched to another language (its
    // own shown chosen, the first offered again), a name typed, OK: reopened and after a restart the
    // grid shows what it showed, and the server holds it.
    void aLanguageAddedSwitchedAndNamed()
    {
        UcType(QStringLiteral("zqf"));
        const int lunch = Store(QStringLiteral("Lunch"));
        Host().Exec(QStringLiteral("INSERT INTO presence_type_gui_desc VALUES (%1, 'swedish', 'Lunch')").arg(lunch));
        QVERIFY(FBed.Start());
        // Collects the rows as "language=name". It begins below the heading and passes over rows
        // without an object, which leaves out the blank row.
        const auto rowsShown = [](TPresenceFrm &form) {
            QStringList rows;
            for (int r = 1; r < form.cggLang->RowCount(); ++r)
                if (form.cggLang->RQObjects(r))
                    rows << form.cggLang->Cells(TPresenceFrm::lcLanguage, r) + QLatin1Char('=') +
                                form.cggLang->Cells(TPresenceFrm::lcName, r);
            return rows;
        };
        QStringList shown;
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            Select(form, QStringLiteral("Lunch"));
            form.pcDetails->setCurrentWidget(form.tsLang);
            TRQGridFrame *lang = form.cggLang;
            // A blank row while languages are left; Add on the current row (an Insert) opens the language
            // list on a new row there, before it.
            QVERIFY(!lang->RQObjects(lang->RowCount() - 1));
            // The object of the current row is remembered to show further down that the new row
            // was put in before it and did not replace it.
            const TRQObject *current = lang->RQObject();
            QVERIFY(current);
            const int at = lang->Row();
            lang->StdAdd();
            // The editor may open after StdAdd() has returned. QTRY_COMPARE keeps events running
            // until it is there or the time is up.
            QTRY_COMPARE(lang->CurrentEditor(), static_cast<QWidget *>(form.cbLang));
            QCOMPARE(lang->Row(), at);
            QVERIFY(!lang->RQObjects(at));
            // The former current row has moved down by exactly one.
            QCOMPARE(lang->RQObjects(at + 1), current);
            QCOMPARE(form.cbLang->findText(QStringLiteral("Swedish")), -1);
            form.cbLang->setCurrentIndex(form.cbLang->findText(QStringLiteral("Finnish")));
            lang->CommitEditor();
            // Found by name again, since the committed language need not stay in the row where it
            // was chosen.
            const int row = GridRowOfName(lang, QStringLiteral("Finnish"));
            QVERIFY(row > 0);
            // Nobody opened this editor: committing the language leads on to the name by itself.
            QTRY_COMPARE(lang->CurrentEditor(), static_cast<QWidget *>(form.edtLocalisedName));
            QCOMPARE(lang->Row(), row);
            lang->HideEditor();
            // Opened on the added row: its own language chosen; another one switches the row.
            QVERIFY(lang->IsCellEditable(TPresenceFrm::lcLanguage, row));
            lang->GoToCell(TPresenceFrm::lcLanguage, row);
            lang->Edit(TPresenceFrm::lcLanguage, row);
            QCOMPARE(lang->CurrentEditor(), static_cast<QWidget *>(form.cbLang));
            // A language in use is normally missing from the list, but the row's own one has to be
            // there, or the editor would open on a wrong choice.
            QCOMPARE(form.cbLang->currentText(), QStringLiteral("Finnish"));
            form.cbLang->setCurrentIndex(form.cbLang->findText(QStringLiteral("German")));
            lang->CommitEditor();
            // The same row now carries the other language; the switch neither adds a row nor
            // leaves the old one behind.
            QCOMPARE(lang->Cells(TPresenceFrm::lcLanguage, row), QStringLiteral("German"));
            QCOMPARE(GridRowOfName(lang, QStringLiteral("Finnish")), -1);
            QTRY_COMPARE(lang->CurrentEditor(), static_cast<QWidget *>(form.edtLocalisedName));
            form.edtLocalisedName->setText(QStringLiteral("Mittag"));
            lang->CommitEditor();
            lang->HideEditor();
            // The stored row's language is fixed; Finnish is offered again in the blank row.
            QVERIFY(!lang->IsCellEditable(TPresenceFrm::lcLanguage, row));
            QVERIFY(!lang->IsCellEditable(TPresenceFrm::lcLanguage, GridRowOfName(lang, QStringLiteral("Swedish"))));
            lang->GoToCell(TPresenceFrm::lcLanguage, lang->RowCount() - 1);
            lang->Edit(TPresenceFrm::lcLanguage, lang->RowCount() - 1);
            QVERIFY(form.cbLang->findText(QStringLiteral("Finnish")) > 0);
            QCOMPARE(form.cbLang->findText(QStringLiteral("German")), -1);
            lang->HideEditor();
            // Taken before OK, as this is what the later openings have to show again.
            shown = rowsShown(form);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Sorted on both sides, because the test is about the contents of the grid and not the
        // order of its rows.
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("German=Mittag"), QStringLiteral("Swedish=Lunch")}));
        const auto again = [&] {
            QVERIFY(InWindow([&](TPresenceFrm &form) {
                Open(form);
                Select(form, QStringLiteral("Lunch"));
                QStringList now = rowsShown(form);
                QStringList expected = shown;
                now.sort();
                expected.sort();
                QCOMPARE(now, expected);
            }));
        };
        again();
        // The main window is closed and destroyed before the new start, so the second look cannot
        // be answered from anything the first one held.
        FBed.Main->close();
        FBed.Main.reset();
        QVERIFY(FBed.Start());
        again();
        QCOMPARE(FBed.Column(QStringLiteral("SELECT langname || '=' || gui_description FROM presence_type_gui_desc "
                                            "ORDER BY langname")),
                 (QStringList{QStringLiteral("german=Mittag"), QStringLiteral("swedish=Lunch")}));
    }

    // The UC configuration that cannot be read: the failure goes on to the main window, and the window does
    // not open as if there were no UC system.
    void aFailedUcReadOpensNoPlainWindow()
    {
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        // One failure and no more: the opening below hits it, and the opening at the end of the
        // test reads the configuration normally.
        TSpFault fault;
        fault.ResultCode = 1;
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("UcConfigGet2"), fault);
        bool raised = false;
        // A window that opens all the same is closed again (the test then fails on raised).
        QTimer::singleShot(0, qApp, [] {
            if (auto *form = qobject_cast<TPresenceFrm *>(QApplication::activeModalWidget()))
                form->reject();
        });
        // ERQException is the expected failure. Another kind of exception is not caught here and
        // ends the test in its own way.
        try {
            // As the action's opener does.
            FBed.Main->ShowEditorForm([this] { return new TPresenceFrm(FBed.Main.get()); });
        } catch (const ERQException &) {
            raised = true;
        }
        QVERIFY(raised);
        // The window must not be left behind half built after the exception.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TPresenceFrm *>(w));
        // When no window opened, the timer is still waiting. Left alone, it would fire in the next
        // opening and reject that form.
        QCoreApplication::processEvents(); // the closing timer above runs out
        // Read again, it opens with the UC system's columns.
        QVERIFY(InWindow([](TPresenceFrm &form) { QCOMPARE(form.cggTypes->ColCount(), 4); }));
    }

    // "Logout after" typed past its limit and left by Tab: refused with the limit named, the minutes from
    // before stay, the activity is not marked changed and OK sends nothing.
    void aDisabledLimitShowsNoNumberNobodySet()
    {
        // North's pause limits as the database holds them: manual limited to 30 min, the others off at 0;
        // Lunch without a logout limit (0).
        Store(QStringLiteral("Lunch"));
        // The UPDATE below needs a row to work on; this adds it when North has none and passes
        // over an existing one.
        Host().Exec("INSERT OR IGNORE INTO presence_config (orgarea_name) VALUES ('nor')");
        Host().Exec("UPDATE presence_config SET limited_manual_pause_type = 'limited', limited_manual_pause_max = 30, "
                    "limited_noanswer_pause_type = 'unlimited', limited_noanswer_pause_max = 0, "
                    "limited_delfailed_pause_type = 'unlimited', limited_delfailed_pause_max = 0 "
                    "WHERE orgarea_name = 'nor'");
        Host().Exec("UPDATE presence_type SET limited_pause_type = 'unlimited', limited_pause_max = 0 "
                    "WHERE gui_description = 'Lunch'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Lunch"));
            // Declared inside the callback because the table points at controls of this one form.
            const struct
            {
                TSpinEdit *Spin;
                bool Enabled;
                // The text expected in the control. A limit that is off shows nothing, not the 0
                // from the database.
                const char *Shown;
            } cases[] = {{form.sedManualGlobal, true, "30"},
                         {form.sedNoAnswerGlobal, false, ""},
                         {form.sedOtherGlobal, false, ""},
                         {form.sedMaxPause, false, ""}};
            for (const auto &c : cases) {
                QCOMPARE(c.Spin->isEnabled(), c.Enabled);
                // text() is compared and not the number, since an empty control and one showing 0
                // differ in the text.
                QCOMPARE(c.Spin->text(), QString::fromLatin1(c.Shown));
            }
            // Switched on, the limit shows and takes the value it holds.
            form.pcDetails->setCurrentWidget(form.tsTypeSettings);
            // The stored 0 is below the smallest limit, so the control comes on with 1, and the
            // activity has to report the same 1.
            form.chLimitPause->click();
            QVERIFY(form.sedMaxPause->isEnabled());
            QCOMPARE(form.sedMaxPause->text(), QStringLiteral("1"));
            QCOMPARE(form.Current()->EffectivePauseMax(), 1);
            form.chNoAnswerGlobal->click();
            QVERIFY(form.sedNoAnswerGlobal->isEnabled());
            QCOMPARE(form.sedNoAnswerGlobal->text(), QStringLiteral("1"));
            form.btnCancel->click();
        }));
    }

    void aRefusedLogoutLimitChangesNothing()
    {
        Store(QStringLiteral("Lunch"));
        Host().Exec("UPDATE presence_type SET limited_pause_type = 'limited', limited_pause_max = 15 "
                    "WHERE gui_description = 'Lunch'");
        QVERIFY(FBed.Start());
        QStringList shown;
        // Starts as true, so that the final check fails if the callback ends before it gets to the
        // real value.
        bool changed = true;
        QString minutes;
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            // Keyboard focus needs an active window, and the test depends on focus: the entry is
            // left by the Tab key.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            Select(form, QStringLiteral("Lunch"));
            form.pcDetails->setCurrentWidget(form.tsTypeSettings);
            QVERIFY(form.sedMaxPause->isEnabled());
            form.sedMaxPause->setFocus();
            QTRY_VERIFY(form.sedMaxPause->hasFocus());
            // Selected first, so that the typed digits replace the 15 and are not added to it.
            form.sedMaxPause->selectAll();
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            QTest::keyClicks(form.sedMaxPause, QStringLiteral("99999"));
            QTest::keyClick(form.sedMaxPause, Qt::Key_Tab);
            // Copied before the hook is reset again, which is why the texts are compared after the
            // window.
            shown = MessageBoxHook::ShownTexts();
            MessageBoxHook::Reset();
            minutes = form.sedMaxPause->text();
            changed = !form.Current()->IsSaved();
            // Emptied right before OK, so that the count of 0 at the end speaks of this OK alone.
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // A list with exactly one entry: the message must come once, not a second time when the
        // window closes.
        QCOMPARE(shown, QStringList{QStringLiteral("Integer is too large: it can be no larger than 9999.")});
        QCOMPARE(minutes, QStringLiteral("15"));
        QVERIFY(!changed);
        QCOMPARE(Host().CallCount(QStringLiteral("APresenceTypeChange")), 0);
    }

    // Two changed activities and one failing call: the window stays with both changes, and a
    // second OK stores them.
    void aRefusedSaveKeepsTheWindow()
    {
        Store(QStringLiteral("Lunch"));
        Store(QStringLiteral("Meeting"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Meeting"));
            form.chQueue->click();
            Select(form, QStringLiteral("Lunch"));
            form.chLimitPause->click();
            TSpFault fault;
            fault.ResultCode = 1;
            // Just the first call fails, so the second OK needs no other preparation.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("APresenceTypeChange"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because:")));
            // The first activity sent is selected; both changes are still there.
            QCOMPARE(form.Current()->GuiName(), QStringLiteral("Lunch"));
            // The change is still in the activity as well as in the check box, so a repeated OK
            // has something to send.
            QVERIFY(form.Current()->PauseLimited());
            QVERIFY(form.chLimitPause->isChecked());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The three columns run together: "Lunch" + "limited" + "1", and "Meeting" + "unlimited" +
        // "0", where the click on chQueue has turned the 1 into 0.
        QCOMPARE(FBed.Column("SELECT gui_description || limited_pause_type || allowed_when_queue FROM presence_type "
                             "ORDER BY gui_description"),
                 (QStringList{QStringLiteral("Lunchlimited1"), QStringLiteral("Meetingunlimited0")}));
    }

    // The demo's East with its UC system's columns at the window's starting size: nothing cut short.
    void theDemoActivitiesFitAtTheStartingSize()
    {
        QString error;
        // The demo data has to be there before Start(), like the rows the other tests store.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            Select(form, QStringLiteral("Lunch"));
            SettleEvents();
            for (TRQGridFrame *grid : form.findChildren<TRQGridFrame *>()) {
                // A grid on the page that is not in front has no visible layout to judge and is
                // passed over.
                if (!grid->isVisibleTo(&form))
                    continue;
                const QString cut = GridCutText(grid);
                // The failure names the grid along with the text that was cut, as several grids go
                // through the same check.
                QVERIFY2(cut.isEmpty(), qPrintable(grid->objectName() + QStringLiteral(" ") + cut));
            }
        }));
    }

    void screenshots()
    {
        // Without the variable the test is skipped, so ordinary runs write no pictures.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // Colours are set up before the window exists, so that it is painted with them from the
        // start.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            Select(form, QStringLiteral("Lunch"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("activities.png"), "PNG"));
            // Index 1 is the second page, which is there because the UC type was set to zqf above.
            form.pcDetails->setCurrentIndex(1);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("activities-localised.png"), "PNG"));
        }));
    }
};

// Supplies main() with a QApplication. The moc include below it is needed because the Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_MAIN(TPresenceFrmTest)
#include "presencefrm_admin_qtest.moc"
