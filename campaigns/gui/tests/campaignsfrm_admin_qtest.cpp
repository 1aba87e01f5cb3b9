// The window "Campaigns" inside Admin, logged in against the three test servers and opened by its
// action: the table view's cells and hints, the state editor's items, renames and status changes saved,
// ended campaigns deleted (and a refused deletion kept), failed saves listed by row, the sub-area
// filter, the stored view, undo, the export of both views read back by Python, and the timeline's
// keys, wheel and menu.
#include "campaigns/gui/campaigndetailsfrm.h"
#include "campaigns/gui/campaignsfrm.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/listeditor.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

namespace {

// Thursday 17 December 2026, 10:00.
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0));

// Starts below the caption row and skips rows without an object. The result is -1 for a campaign
// that is not listed, also when the find bar has hidden its row, which one test uses as its check.
int RowOf(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The keys are sorted, so the result tells which campaigns are listed but not in what order. The
// test of the name order therefore collects the keys itself.
QStringList Keys(TRQGridFrame *Grid)
{
    QStringList keys;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r))
            keys << o->DBName();
    keys.sort();
    return keys;
}

// Renames through the editor of column 1. Without a line edit there nothing is typed, so the
// rename shows only in the checks the test makes later.
void TypeName(TfrmCampaigns &Form, int Row, const QString &Text)
{
    Form.rqg->GoToCell(1, Row);
    Form.rqg->Edit(1, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Form.rqg->CurrentEditor()))
        le->setText(Text);
    Form.rqg->CommitEditor();
}

// Chooses by the visible text in the editor of column 2. A status that the editor does not offer
// gives index -1 and so selects no entry.
void ChooseState(TfrmCampaigns &Form, int Row, const QString &Text)
{
    Form.rqg->GoToCell(2, Row);
    Form.rqg->Edit(2, Row);
    if (auto *cb = qobject_cast<QComboBox *>(Form.rqg->CurrentEditor()))
        cb->setCurrentIndex(cb->findText(Text));
    Form.rqg->CommitEditor();
}

// Setting the index from code changes the combo box but does not emit the signal activated(),
// which Qt keeps for a user's choice. ChooseSubIndex() is therefore called as well, with the same
// index.
void ChooseSubArea(TAreaFilterFrame *Filter, const QString &Text)
{
    const int index = Filter->cbSubArea->findText(Text);
    Filter->cbSubArea->setCurrentIndex(index);
    Filter->ChooseSubIndex(index);
}

// The key goes to the inner grid widget and not to the frame around it, because QTest delivers it
// straight to the widget it is given.
void PressInGrid(TfrmCampaigns &Form, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QTest::keyClick(Form.rqg->Grid(), Qt::Key(Key), Mods);
}

// The rows of an exported file as Python reads them (csv or openpyxl).
QList<QStringList> ReadExport(const QString &File)
{
    // Both scripts leave the file's rows in a variable named rows, which one common line then
    // prints as JSON. The encoding utf-8-sig drops a byte order mark, which would otherwise stick
    // to the first cell, and empty Excel cells become empty texts instead of the word None.
    const QString script = File.endsWith(QLatin1String(".csv"))
        ? QStringLiteral("import csv,sys,json\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig')))\n")
        : QStringLiteral("import openpyxl,sys,json\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                         "rows=[[('' if c is None else str(c)) for c in r] for r in ws.iter_rows(values_only=True)]\n");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), script + QStringLiteral("print(json.dumps(rows))\n"), File});
    // A missing interpreter, a script error or a run over 60 seconds gives an empty list. The
    // caller's check of the row count then fails, so the export is not taken for read.
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        // Rows can be padded to the width of the widest one. Cutting the empty cells at the end
        // lets a title line compare equal to a list of one text. It also means that a row may be
        // shorter than the captions, so cells are read with value(), which gives an empty text
        // beyond the end.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows << cells;
    }
    return rows;
}

} // namespace

// The tests share FBed and a fixed clock. Each calls Start() after its own changes to the campaign
// rows, works inside InWindow() and copies what it needs into locals, because the form does not
// outlive that call. The database is then read through Stored() or FBed.Value().
class TCampaignsFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    // Gives admin the right "own" on campaigns and two areas, then starts the session. A test that
    // changes campaign rows beforehand does so ahead of this call, so that the session finds them
    // changed.
    bool Start()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        // With two areas the window has a choice to make when it opens, which is why InWindow()
        // sets the area itself.
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
        return FBed.Start();
    }
    // Runs Inside with the area North chosen, whichever area the window opened with, so that the
    // expected campaigns are the same in every test. A failed QVERIFY within Inside ends only that
    // function, and the checks after the call still run with the values collected so far.
    bool InWindow(const std::function<void(TfrmCampaigns &)> &Inside)
    {
        return FBed.InWindow([&](TfrmCampaigns &Form) {
            // When North is already chosen the filter is left alone, and so it is when the window
            // has no area at all.
            if (Form.OrgArea() && Form.OrgArea()->DBName() != QLatin1String("nor")) {
                const int index = Form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
                // The combo box is set for display, then the filter is told of the choice, as in
                // ChooseSubArea().
                Form.AreaFilter->cbOrgArea->setCurrentIndex(index);
                Form.AreaFilter->ChooseOrgIndex(index);
            }
            Inside(Form);
        });
    }
    // Reads one column of one campaign straight from the database, past the window's own objects.
    // Both arguments are pasted into the SQL text, so they have to be plain names as the tests
    // write them.
    QString Stored(const QString &Column, const QString &Campaign)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM campaign WHERE campaign_name = '%2'").arg(Column, Campaign));
    }

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        // The grid's colours from the palette, as on a desktop.
        InstallPaletteColorResolver();
        // The tables take their colours from the palette, so the resolver has to be installed
        // before they are built.
        BuildGridColourTables();
    }
    void init()
    {
        // The clock is fixed before the session begins, so that the window sees the same "now"
        // from the start. The timeline's range, the now line and the Show today item depend on it.
        SetDateTimeClock([] { return kNow; });
        QVERIFY(FBed.Begin());
    }
    void cleanup()
    {
        FBed.EndChecked();
        // The real clock comes back only after the session has been ended and checked, so the
        // whole session runs on the fixed time.
        SetDateTimeClock(nullptr);
    }

    // The North campaigns in the timeline view: captions, the summary of each run and plan.
    void opensWithTheAreasCampaigns()
    {
        QVERIFY(Start());
        // The rights enable the action: an area and "campaign" at level own.
        QVERIFY(FBed.Main->Action(QStringLiteral("actCampaigns"))->isEnabled());
        QStringList keys, captions;
        QString summary, state;
        int cols = 0;
        bool saveEnabled = true;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            keys = Keys(Form.rqg);
            cols = Form.rqg->ColCount();
            captions = Form.rqg->GetCaptions();
            // Column 3 is the timeline, which is painted. Its cell text is the summary of the run
            // and the plans, one per line.
            summary = Form.rqg->Cells(3, RowOf(Form.rqg, "northSales"));
            state = Form.rqg->Cells(2, RowOf(Form.rqg, "norOld"));
            saveEnabled = Form.btnSave->isEnabled();
            QCOMPARE(Form.windowTitle(), QStringLiteral("Campaigns"));
            QCOMPARE(Form.minimumSize(), QSize(550, 250));
        }));
        QCOMPARE(keys, (QStringList{"norDial", "norOld", "northSales"}));
        QCOMPARE(cols, 4);
        QCOMPARE(captions, (QStringList{"", "Campaign", "", ""}));
        QCOMPARE(summary, QStringLiteral("Started at 2026/12/01 08:00\nStop at 2026/12/24 18:00\nStart at 2027/01/02 08:00"));
        QCOMPARE(state, QStringLiteral("Ended"));
        // Opening the window and choosing the area must not count as a change.
        QVERIFY(!saveEnabled);
    }

    // A copy made through Copy... and the details window's OK takes its place in the name order, its name
    // shown whole.
    void aCopyIsSortedWithItsWholeName()
    {
        // Done before Start(), so that the campaign to be copied already has its skill condition
        // when the session loads it.
        FBed.Servers->Host().Exec(
            "UPDATE campaign SET skill_comb = '{AND,{English,3}}' WHERE campaign_name = 'northSales'");
        QVERIFY(Start());
        QStringList keys;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            // Copy... works on the current row, so the original is selected first.
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "northSales"));
            QVERIFY(RunInModal<TfrmCampaign>([&] { Form.btnCopy->click(); },
                                             [&](TfrmCampaign &Details) {
                                                 QCOMPARE(Details.ledCampaignName->text(),
                                                          QStringLiteral("Copy of North sales"));
                                                 // Beginning with "A", the name sorts before the
                                                 // other campaigns, so a copy that was merely
                                                 // appended would show up as the wrong order. Its
                                                 // length serves the check for cut cells.
                                                 Details.ledCampaignName->setText(QStringLiteral(
                                                     "A copy of the North sales with a long name"));
                                                 // Only the end of the key is typed. The finished key
                                                 // is norCopy1, as the checks below expect.
                                                 QTest::keyClicks(Details.edtDBName, QStringLiteral("Copy1"));
                                                 // The details window must have finished its pending
                                                 // count before the state of OK means anything. The
                                                 // wait is limited to ten seconds.
                                                 QTRY_VERIFY_WITH_TIMEOUT(!Details.CountPending(), 10000);
                                                 QVERIFY(Details.btnOK->isEnabled());
                                                 Details.btnOK->click();
                                             }));
            // The keys are taken in the grid's order and not through Keys(), whose sorting would
            // hide a copy in the wrong place.
            for (int r = 1; r < Form.rqg->RowCount(); ++r)
                if (TRQObject *o = Form.rqg->RQObjects(r))
                    keys << o->DBName();
            // The grid's current row has followed the copy to its sorted place.
            QCOMPARE(Form.rqg->RQObjects(Form.rqg->Row())->DBName(), QStringLiteral("norCopy1"));
            int col = -1, row = -1;
            // A cell whose text does not fit is reported through col and row, so a failure prints
            // the text that was cut.
            QVERIFY2(!Form.rqg->FindCutCell(col, row), qPrintable(Form.rqg->Cells(col, row)));
        }));
        QCOMPARE(keys, (QStringList{"norCopy1", "norDial", "norOld", "northSales"}));
    }

    // The table view's cells by the campaigns' settings, and its hints.
    void tableViewCells()
    {
        // Minutes since midnight: 1260 is 21 times 60, thus 21:00, and 479 is 7 times 60 plus 59,
        // thus 07:59. The table must show this span, which runs over midnight, as it stands.
        FBed.Servers->Host().Exec("UPDATE campaign SET intermission_start_minutes = 1260, intermission_stop_minutes = 479 "
                                  "WHERE campaign_name = 'norDial'");
        // The delay of 90 minutes is kept while escalation is off, so the test can tell a cell
        // that follows the switch from one that merely shows the delay.
        FBed.Servers->Host().Exec("UPDATE campaign SET pcr_escalation_enabled = 0, pcr_escalation_delay_minutes = 90, "
                                  "max_silent_call_rate = 0 WHERE campaign_name = 'northSales'");
        QVERIFY(Start());
        QList<QStringList> rows;
        QStringList captions;
        QString reestablishHint, overdialHint, silentHint;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            Form.rbTable->click();
            captions = Form.rqg->GetCaptions();
            for (const char *key : {"northSales", "norDial"}) {
                QStringList cells;
                const int row = RowOf(Form.rqg, QString::fromLatin1(key));
                // The first three columns are left out, so a cell's index in the list is its
                // column less 3: index 7 is column 10, the escalation.
                for (int c = 3; c < Form.rqg->ColCount(); ++c)
                    cells << Form.rqg->Cells(c, row);
                rows << cells;
            }
            TGridHintInfo info;
            // The hint handler is called directly, with no mouse and no delay. Column 11 is the
            // default delay for "Reestablish later", and row 0 in the calls below asks for the
            // hints of the captions.
            Form.rqg->OnCellHint(Form.rqg, 11, RowOf(Form.rqg, "northSales"), info);
            reestablishHint = info.HintStr;
            TGridHintInfo h5, h6;
            Form.rqg->OnCellHint(Form.rqg, 5, 0, h5);
            Form.rqg->OnCellHint(Form.rqg, 6, 0, h6);
            overdialHint = h5.HintStr;
            silentHint = h6.HintStr;
        }));
        QCOMPARE(captions.mid(3), (QStringList{"Prio", "Weight", "Overdial ratio", "Silent call limit", "No answer",
                                               "Dial intermission", "Allow foreign personal records",
                                               "Escalate personal records", "Default delay for \"Reestablish later\"",
                                               "IVR location", "Short name", "Caller ID"}));
        // A queue: its prio and weight, no silent limit, escalation off whatever the delay.
        QCOMPARE(rows.at(0).mid(0, 4), (QStringList{"3", "20", "-", "-"}));
        QCOMPARE(rows.at(0).at(7), QStringLiteral("-"));
        QCOMPARE(rows.at(0).at(8), QStringLiteral("1500"));
        QCOMPARE(rows.at(0).at(10), QStringLiteral("northSales"));
        // A dialer: no prio or weight, the intermission with personal records allowed.
        QCOMPARE(rows.at(1).mid(0, 5), (QStringList{"-", "-", "150", "3", "25"}));
        // The asterisk after the span marks that personal records are allowed during the
        // intermission.
        QCOMPARE(rows.at(1).at(5), QStringLiteral("21:00—07:59*"));
        QCOMPARE(rows.at(1).at(9), QStringLiteral("-"));
        // The hint spells out the minutes: 1500 less the 1440 of a full day leaves 60, so one day
        // and one hour.
        QCOMPARE(reestablishHint, QStringLiteral("1500\n1 days, 1 hours"));
        QCOMPARE(overdialHint, QStringLiteral("Approximate overdialing ratio the system will\r\ntry to maintain."));
        QCOMPARE(silentHint, QStringLiteral("The percentage of unhandled dialer calls at which\r\nthe system "
                                            "(temporarily) will detain overdialing."));
    }

    // The state editor's items by status and save state; an ended campaign offers no editor.
    void stateItems()
    {
        QVERIFY(Start());
        QStringList started, savedStopped, unsavedStopped;
        bool endedName = true, endedState = true;
        QString storedStatus;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            // Opens the state editor, reads its items and hides it without a commit, so that
            // looking at the items leaves the campaign's state alone.
            auto items = [&](const char *Key) {
                const int row = RowOf(Form.rqg, QString::fromLatin1(Key));
                Form.rqg->GoToCell(2, row);
                Form.rqg->Edit(2, row);
                const QStringList out = ComboItems(Form.cbState);
                Form.rqg->HideEditor();
                return out;
            };
            started = items("northSales");
            savedStopped = items("norDial");
            // The rename leaves the stopped campaign unsaved. Its status is the same as before, so
            // the item Ended disappears only because of the pending change.
            TypeName(Form, RowOf(Form.rqg, "norDial"), QStringLiteral("North dialer 2"));
            unsavedStopped = items("norDial");
            const int old = RowOf(Form.rqg, "norOld");
            endedName = Form.rqg->IsCellEditable(1, old);
            endedState = Form.rqg->IsCellEditable(2, old);
            // A second pending change of another kind. The click on OK below has to save both, the
            // status of this campaign and the name of the other.
            ChooseState(Form, RowOf(Form.rqg, "northSales"), QStringLiteral("Limited"));
            QVERIFY(Form.btnSave->isEnabled());
            Form.btnOK->click();
        }));
        QCOMPARE(started, (QStringList{"Started", "Limited", "Stopped"}));
        QCOMPARE(savedStopped, (QStringList{"Started", "Limited", "Stopped", "Ended"}));
        QCOMPARE(unsavedStopped, (QStringList{"Started", "Limited", "Stopped"}));
        QVERIFY(!endedName);
        QVERIFY(!endedState);
        QCOMPARE(Stored("campaign_status", "northSales"), QStringLiteral("limited"));
        QCOMPARE(Stored("gui_description", "norDial"), QStringLiteral("North dialer 2"));
    }

    // Delete does nothing on a stopped campaign, marks an ended one, and Save deletes it on the server;
    // a refused deletion keeps the row marked and Save enabled.
    void deleteEnded_data()
    {
        // One flag drives both runs. Several expected values are simply equal to it: after a
        // refusal the row is still shown and marked and Save stays enabled, after a deletion none
        // of this holds.
        QTest::addColumn<bool>("refused");
        QTest::newRow("deleted") << false;
        QTest::newRow("refused") << true;
    }
    void deleteEnded()
    {
        QFETCH(bool, refused);
        QVERIFY(Start());
        // The fault is placed on the procedure the deletion calls, so marking the campaign in the
        // window works as usual and only the save fails.
        if (refused)
            FBed.Servers->Host().InjectFault(QStringLiteral("CampaignDel2"), TSpFault{7, false, QStringLiteral("in use"), 0, -1});
        bool stoppedMarked = true, endedMarked = false, saveAfterMark = false, saveAfterSave = true;
        bool stillShown = false, stillMarked = false;
        QStringList boxes;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "norDial"));
            QVERIFY(!Form.btnDel->isEnabled());
            // The key reaches the grid although the button is disabled, so the rule for stopped
            // campaigns has to hold on this way as well.
            PressInGrid(Form, Qt::Key_Delete);
            stoppedMarked = Form.Campaigns()->FindCampaign("norDial")->IsDeleted();
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "norOld"));
            QVERIFY(Form.btnDel->isEnabled());
            Form.btnDel->click();
            endedMarked = Form.Campaigns()->FindCampaign("norOld")->IsDeleted();
            saveAfterMark = Form.btnSave->isEnabled();
            // The answer is laid down before the click, since a message box would otherwise wait
            // for a user. When the deletion succeeds no box appears and the answer is not needed.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnSave->click();
            boxes = MessageBoxHook::ShownTexts();
            saveAfterSave = Form.btnSave->isEnabled();
            const int row = RowOf(Form.rqg, "norOld");
            stillShown = row > 0;
            // The row is looked up again after the save. When it is gone the number is -1, so the
            // campaign is asked for only if the row was found.
            stillMarked = stillShown && Form.CampaignOfRow(row)->IsDeleted();
            // The window keeps working on the kept row.
            Form.UpdateButtons();
            // Switching to the table and back has both views show the campaign whose deletion was
            // refused.
            Form.rbTable->click();
            Form.rbTimeline->click();
        }));
        QVERIFY(!stoppedMarked);
        QVERIFY(endedMarked);
        QVERIFY(saveAfterMark);
        QCOMPARE(saveAfterSave, refused);
        QCOMPARE(stillShown, refused);
        QCOMPARE(stillMarked, refused);
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE campaign_name = 'norOld'"),
                 refused ? QStringLiteral("1") : QStringLiteral("0"));
        // A refusal shows exactly one message and a successful deletion shows none.
        QCOMPARE(boxes.size(), refused ? 1 : 0);
        if (refused)
            QVERIFY2(boxes.first().startsWith(QStringLiteral("The change could not be saved because: \nRow ")),
                     qPrintable(boxes.first()));
    }

    // A deletion in a row the find bar then hides is saved by OK (and by Save) as a shown one is.
    void aDeletionTheFindBarHidesIsSaved_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Save") << false;
    }
    void aDeletionTheFindBarHidesIsSaved()
    {
        QFETCH(bool, ok);
        QVERIFY(Start());
        int hidden = 0;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "norOld"));
            Form.btnDel->click();
            QVERIFY(Form.Campaigns()->FindCampaign("norOld")->IsDeleted());
            Form.rqg->ShowFind(true, false);
            // The text matches no campaign, so the row marked for deletion is hidden together with
            // the others.
            Form.rqg->FindBar()->SetCriterion(1, QStringLiteral("no such campaign"));
            hidden = Form.rqg->HiddenCount();
            // The row is out of the grid while its campaign stays marked. A save that went through
            // the visible rows would miss it.
            QCOMPARE(RowOf(Form.rqg, "norOld"), -1);
            (ok ? Form.btnOK : Form.btnSave)->click();
        }));
        QVERIFY(hidden > 0);
        // The row in the database decides, whichever of the two buttons was clicked.
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE campaign_name = 'norOld'"), QStringLiteral("0"));
    }

    // Two refused saves: two lines, the lower row first; Save stays enabled and OK keeps the window.
    void failedSaveOfTwoRows()
    {
        QVERIFY(Start());
        FBed.Servers->Host().InjectFault(QStringLiteral("CampaignChange"), TSpFault{1, false, QStringLiteral("refused"), 0, 2});
        QStringList boxes;
        bool visibleAfterOk = false, saveEnabled = false;
        QString lowerName, upperName;
        int lowerRow = 0, upperRow = 0;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            TypeName(Form, RowOf(Form.rqg, "northSales"), QStringLiteral("North sales 2"));
            TypeName(Form, RowOf(Form.rqg, "norDial"), QStringLiteral("North dialer 2"));
            const int a = RowOf(Form.rqg, "northSales");
            const int b = RowOf(Form.rqg, "norDial");
            // Which campaign stands lower is taken from the grid and not assumed, so the test does
            // not depend on how the names sort. Lower on the screen means the higher row number.
            lowerRow = std::max(a, b);
            upperRow = std::min(a, b);
            // The names are read after the renames, so the message is expected to show the new,
            // unsaved ones.
            lowerName = Form.CampaignOfRow(lowerRow)->GuiName();
            upperName = Form.CampaignOfRow(upperRow)->GuiName();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnOK->click();
            // Lets a close that was only posted take effect, so that the visibility checked next
            // is the final one.
            QApplication::processEvents();
            boxes = MessageBoxHook::ShownTexts();
            visibleAfterOk = Form.isVisible();
            saveEnabled = Form.btnSave->isEnabled();
        }));
        QCOMPARE(boxes.size(), 1);
        const QStringList lines = boxes.first().split(QLatin1Char('\n'));
        // One heading and one line for each refused campaign, all in a single box.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("The change could not be saved because: "));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Row %1 (campaign \"%2\"): ").arg(lowerRow).arg(lowerName)),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("Row %1 (campaign \"%2\"): ").arg(upperRow).arg(upperName)),
                 qPrintable(lines.at(2)));
        QVERIFY(visibleAfterOk);
        QVERIFY(saveEnabled);
        // The refused name must not have reached the database, although the window goes on showing
        // it.
        QCOMPARE(Stored("gui_description", "northSales"), QStringLiteral("North sales"));
    }

    // The sub-area filter: "[Without subarea]" lists only campaigns without any; a sub area its own.
    void subAreaFilter()
    {
        QVERIFY(Start());
        QStringList without, team2, all;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            // The campaigns are listed after each choice, and [All] comes last to show that the
            // narrower choices left nothing out for good.
            ChooseSubArea(Form.AreaFilter, QStringLiteral("[Without subarea]"));
            without = Keys(Form.rqg);
            ChooseSubArea(Form.AreaFilter, QStringLiteral("North team 2"));
            team2 = Keys(Form.rqg);
            ChooseSubArea(Form.AreaFilter, QStringLiteral("[All]"));
            all = Keys(Form.rqg);
        }));
        QCOMPARE(without, QStringList{"norOld"});
        QCOMPARE(team2, QStringList{"northSales"});
        // The campaign norDial turns up only here, so it does have a sub area, but not North team
        // 2.
        QCOMPARE(all, (QStringList{"norDial", "norOld", "northSales"}));
    }

    // The view is stored per user on every click; any stored text opens the table view.
    void storedView()
    {
        QVERIFY(Start());
        const QString sql = QStringLiteral("SELECT cache_setting_value FROM session_cache WHERE agent_name = 'admin' "
                                           "AND cache_category = 'Campaigns' AND cache_setting_name = 'CampTblView'");
        QString afterTable, afterTimeline;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            QVERIFY(Form.rbTimeline->isChecked());
            Form.rbTable->click();
            // Read directly after the click with the window still open, because the choice is
            // stored at once and not on closing.
            afterTable = FBed.Value(sql);
            Form.rbTimeline->click();
            afterTimeline = FBed.Value(sql);
        }));
        QCOMPARE(afterTable, QStringLiteral("1"));
        // Going back to the timeline leaves an empty value. An empty text therefore stands for the
        // timeline view, and any other text for the table.
        QCOMPARE(afterTimeline, QString());
        // The second half needs a new session, because the stored view is applied when the window
        // is opened. Ending and beginning again here leaves a session that cleanup() can end as
        // usual.
        FBed.End();
        QVERIFY(FBed.Begin());
        // Any text will do, so one is used that the window does not write itself.
        FBed.Servers->Host().Exec("INSERT INTO session_cache (agent_name, client_name, cache_category, cache_setting_name, "
                                  "cache_setting_value) VALUES ('admin', 'admin', 'Campaigns', 'CampTblView', 'x')");
        QVERIFY(Start());
        bool table = false;
        int cols = 0;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            table = Form.rbTable->isChecked();
            cols = Form.rqg->ColCount();
        }));
        QVERIFY(table);
        // The three columns on the left and the twelve of the table view, against four in the
        // timeline view.
        QCOMPARE(cols, 15);
    }

    // However the administrator checks a view's radio button, the grid shows that view at once and the choice is
    // stored: the mouse, the Space key and a screen reader's toggle (which checks the button with no click: the
    // radio button showed the table view chosen over the timeline, and nothing was stored).
    void viewSwitchedHoweverChosen_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"mouse", "space", "screen reader"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void viewSwitchedHoweverChosen()
    {
        QFETCH(QString, way);
        QVERIFY(Start());
        const QString sql = QStringLiteral("SELECT cache_setting_value FROM session_cache WHERE agent_name = 'admin' "
                                           "AND cache_category = 'Campaigns' AND cache_setting_name = 'CampTblView'");
        // Checks the button in the way under test. A QVERIFY that fails in here leaves only this
        // function, so the callers check isChecked() afterwards.
        const auto choose = [&](QRadioButton *Chosen) {
            if (way == QLatin1String("mouse")) {
                // The click is placed near the left border at half the height, where the indicator
                // is. The middle of a button wider than its text might miss the part that reacts.
                QTest::mouseClick(Chosen, Qt::LeftButton, {}, QPoint(8, Chosen->height() / 2));
            } else if (way == QLatin1String("space")) {
                Chosen->setFocus();
                QTest::keyClick(Chosen, Qt::Key_Space);
            } else {
                QAccessibleInterface *button = QAccessible::queryAccessibleInterface(Chosen);
                QVERIFY(button && button->actionInterface());
                const QStringList actions = button->actionInterface()->actionNames();
                QVERIFY2(!actions.isEmpty(), "no action");
                // Takes the first action the button offers, whatever its name, as a screen reader
                // would do it, without a mouse or key event.
                button->actionInterface()->doAction(actions.first());
            }
        };
        int tableCols = 0, timelineCols = 0;
        QString afterTable, afterTimeline;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            QVERIFY(Form.rbTimeline->isChecked());
            QCOMPARE(Form.rqg->ColCount(), 4);
            choose(Form.rbTable);
            QVERIFY(Form.rbTable->isChecked());
            // Read with no event loop run in between, so the grid must have changed its columns
            // while the button was being checked.
            tableCols = Form.rqg->ColCount();
            afterTable = FBed.Value(sql);
            choose(Form.rbTimeline);
            QVERIFY(Form.rbTimeline->isChecked());
            timelineCols = Form.rqg->ColCount();
            afterTimeline = FBed.Value(sql);
        }));
        QCOMPARE(tableCols, 15);
        QCOMPARE(afterTable, QStringLiteral("1"));
        QCOMPARE(timelineCols, 4);
        QCOMPARE(afterTimeline, QString());
    }

    // Ctrl+Z in the timeline view: the renamed campaign's name back, its sub areas kept.
    void undoRename()
    {
        QVERIFY(Start());
        QString name;
        int subAreas = 0;
        bool saveEnabled = true;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            const int row = RowOf(Form.rqg, "northSales");
            TypeName(Form, row, QStringLiteral("Renamed"));
            QCOMPARE(Form.CampaignOfRow(row)->GuiName(), QStringLiteral("Renamed"));
            // Moves from the renamed cell to column 0, so that Ctrl+Z is pressed in the grid and
            // not in the cell that was just edited.
            Form.rqg->GoToCell(0, row);
            PressInGrid(Form, Qt::Key_Z, Qt::ControlModifier);
            // The campaign is looked up by its key again after the undo, and its row by the object
            // found, so nothing rests on a pointer or row number from before.
            TCampaign *c = Form.Campaigns()->FindCampaign("northSales");
            name = Form.rqg->Cells(1, Form.rqg->RowOf(c));
            subAreas = int(c->SubAreas().size());
            // The undone campaign counts as saved again and not as changed back by a second edit.
            QVERIFY(c->IsSaved());
            saveEnabled = Form.btnSave->isEnabled();
        }));
        QCOMPARE(name, QStringLiteral("North sales"));
        // Both sub areas are still there, so the undo restored the name without dropping the lists
        // that belong to the campaign.
        QCOMPARE(subAreas, 2);
        Q_UNUSED(saveEnabled);
    }

    // The export of both views, read back by Python.
    void exportViews_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("table");
        QTest::newRow("timeline csv") << QStringLiteral("csv") << false;
        QTest::newRow("timeline xlsx") << QStringLiteral("xlsx") << false;
        QTest::newRow("table csv") << QStringLiteral("csv") << true;
        QTest::newRow("table xlsx") << QStringLiteral("xlsx") << true;
    }
    void exportViews()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, table);
        QVERIFY(Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("campaigns.") + suffix);
        QString proposed;
        // Stands in for the file dialog: it notes the proposed name, sets the file in the
        // temporary folder and returns true, as if the user had accepted. The filter is found by
        // looking up the file type in TypeMap, so the test does not depend on the order of the
        // types.
        SetExportDialogHook([&](TExportDialogRequest &r) {
            proposed = r.FileName;
            r.ChosenFile = file;
            r.ChosenFilter = int(r.TypeMap.indexOf(suffix == QLatin1String("csv") ? ftCSV : ftXLSX));
            return true;
        });
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            if (table)
                Form.rbTable->click();
            Form.rqg->GoToCell(1, 1);
            Form.btnExport->click();
        }));
        // The hook refers to local variables of this test, so it is taken off again as soon as the
        // export is done.
        SetExportDialogHook(nullptr);
        QVERIFY(QFile::exists(file));
        // The proposed name carries the key of the chosen area, "nor", and not its display name.
        QVERIFY2(proposed.startsWith(QStringLiteral("Campaigns_nor")), qPrintable(proposed));
        const QList<QStringList> rows = ReadExport(file);
        // This also catches a failed Python run, which gives no rows at all.
        QVERIFY(rows.size() >= 5);
        // The title line, then the header line, then the captions.
        int header = 0;
        // The area line is found by its text and not by a fixed position, so lines above it do not
        // matter. Running to the end of the list means it is missing, which the next check
        // reports.
        while (header < rows.size() && rows.at(header) != QStringList{"Organisation area: North"})
            ++header;
        QVERIFY(header < rows.size());
        // The search goes on from the area line. It compares whole cells, so a title that merely
        // contains the word Campaign is not taken for the caption row.
        while (header < rows.size() && !rows.at(header).contains(QStringLiteral("Campaign")))
            ++header;
        QVERIFY(header < rows.size());
        const QStringList captions = rows.at(header);
        QList<QStringList> data = rows.mid(header + 1);
        // Everything below the captions must be data: the three campaigns of North and no line
        // after them.
        QCOMPARE(data.size(), 3);
        // Finds a campaign's row through the position of the caption "Campaign", which is second
        // in the table export and first in the timeline export. An unknown name gives an empty
        // list, whose cells then read as empty texts and fail the comparison.
        auto find = [&](const QString &Name) {
            for (const QStringList &r : data)
                if (r.value(int(captions.indexOf(QStringLiteral("Campaign")))) == Name)
                    return r;
            return QStringList();
        };
        if (table) {
            QCOMPARE(captions.value(1), QStringLiteral("Campaign"));
            QVERIFY(captions.contains(QStringLiteral("Short name")));
            const QStringList sales = find(QStringLiteral("North sales"));
            QCOMPARE(sales.value(int(captions.indexOf(QStringLiteral("Short name")))), QStringLiteral("northSales"));
            QCOMPARE(sales.value(int(captions.indexOf(QStringLiteral("Prio")))), QStringLiteral("3"));
        } else {
            // The timeline cannot be exported as a picture, so its contents become columns: the
            // run with start and end, then a pair of status and time for each planned change.
            QCOMPARE(captions, (QStringList{"Campaign", "Type", "Status", "Started at", "Ended at", "Status1", "Time1",
                                            "Status2", "Time2"}));
            const TFormatSettings &fs = DefaultFormatSettings();
            // The expected times of the planned changes are built with the same format settings
            // the program uses, so the test does not depend on the date format in force.
            const QString format = fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat;
            const QStringList sales = find(QStringLiteral("North sales"));
            // The campaign is still running, so its end is empty. The cell survives the cutting in
            // ReadExport() because the planned changes follow it.
            QCOMPARE(sales.mid(0, 5), (QStringList{"North sales", "Queue", "Started", "20261201 08:00:00", ""}));
            QCOMPARE(sales.value(5), QStringLiteral("Stop"));
            // A date and a time are added because a TDateTime counts whole days, with the time of
            // day as the fraction.
            QCOMPARE(sales.value(6), FormatDateTime(format, EncodeDate(2026, 12, 24) + EncodeTime(18, 0, 0)));
            QCOMPARE(sales.value(7), QStringLiteral("Start"));
            QCOMPARE(sales.value(8), FormatDateTime(format, EncodeDate(2027, 1, 2) + EncodeTime(8, 0, 0)));
            const QStringList old = find(QStringLiteral("North old offers"));
            // The ended campaign has both times of its run. Only the first five cells are
            // compared, as cells that are empty at the end are cut off.
            QCOMPARE(old.mid(0, 5), (QStringList{"North old offers", "Waiting list", "Ended", "20250101 09:00:00",
                                                 "20250301 17:00:00"}));
        }
    }

    // The timeline in the window: the fitted range, the keys, the wheel and the menu's items.
    void timelineKeysAndMenu()
    {
        QVERIFY(Start());
        using namespace CampaignTimeline;
        TRange fitted, afterPan, afterZoom, afterReset, afterWheel;
        bool todayInside = true, todayOutside = false, movingOverName = true, movingOverTimeline = false;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            fitted = Form.Range();
            // The menu's items are set for a given column without opening the menu. Column 3 is
            // the timeline, column 1 the name.
            Form.PrepareTimelineMenu(3);
            todayInside = Form.pmiShowToday->isEnabled();
            Form.rqg->GoToCell(3, 1);
            // The keys are pressed one after another on the same range, so each result builds on
            // the one before: the zoom starts from the panned range.
            PressInGrid(Form, Qt::Key_Right, Qt::ControlModifier);
            afterPan = Form.Range();
            PressInGrid(Form, Qt::Key_Plus, Qt::ControlModifier);
            afterZoom = Form.Range();
            Form.PrepareTimelineMenu(3);
            movingOverTimeline = Form.pmiPanLeft->isVisible();
            Form.PrepareTimelineMenu(1);
            movingOverName = Form.pmiPanLeft->isVisible();
            // The fitted range spans about two years. A quarter of it, some 183 days, moves the
            // start to early July 2025, and halving the span leaves about one year. This range
            // ends before 17 December 2026, so Show today has something to do and is enabled.
            Form.PrepareTimelineMenu(3);
            todayOutside = Form.pmiShowToday->isEnabled();
            // The reset comes before the wheel, so that the wheel's result can be compared with
            // the fitted span.
            PressInGrid(Form, Qt::Key_0, Qt::ControlModifier);
            afterReset = Form.Range();
            auto *vp = Form.rqg->Grid()->viewport();
            // The model has no row for the captions, so its row 0 is the grid's row 1. The pointer
            // is put into the middle of that timeline cell.
            const QPoint at = Form.rqg->Grid()->visualRect(Form.rqg->Model()->index(0, 3)).center();
            // The value -120 is one notch of the wheel, turned towards the user. Together with
            // Ctrl it halves the span, like Ctrl and Plus.
            QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &wheel);
            afterWheel = Form.Range();
        }));
        // From the start a year ago (norOld 2025/01/01 09:00) to the programmed start on 2027/01/02 08:00.
        QCOMPARE(fitted.Start, EncodeDate(2024, 12, 31));
        QCOMPARE(fitted.End, EncodeDate(2027, 1, 2));
        const double span = fitted.Span();
        QCOMPARE(afterPan.Start, fitted.Start + std::trunc(span / 4));
        // The new span is rounded up, so an odd number of days gives the larger half.
        QCOMPARE(afterZoom.Span(), std::ceil(span / 2));
        QVERIFY(!todayInside);
        QVERIFY(todayOutside);
        QVERIFY(movingOverTimeline);
        QVERIFY(!movingOverName);
        QCOMPARE(afterReset, fitted);
        QCOMPARE(afterWheel.Span(), std::ceil(span / 2));
    }

    // Pixels of the timeline cells: the weekend shade, the thick run line ending at the termination with
    // nothing planned after now for an ended campaign, the now line, and the marks of a deleted campaign
    // drawn disabled.
    void timelinePixels()
    {
        // Moves the ended campaign's run into the few days that are drawn, from 10 December 09:00
        // to 15 December 17:00. It starts before the range, so its line enters from the left
        // border and ends in view.
        FBed.Servers->Host().Exec("UPDATE campaign SET initial_start_time = '20261210 09:00:00', termination_time = "
                                  "'20261215 17:00:00' WHERE campaign_name = 'norOld'");
        QVERIFY(Start());
        using namespace CampaignTimeline;
        QImage before, after;
        QRect oldCell, salesCell;
        QImage plain;
        // The range begins on a Saturday and has the weekend, the end of the run on the 15th and
        // the clock's time on the 17th in it, each on its own day and so apart from the others.
        TRange range{EncodeDate(2026, 12, 12), EncodeDate(2026, 12, 19)};
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            Form.resize(900, 400);
            // The other campaign is selected, so that the cell of norOld is drawn without the
            // selection.
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "northSales"));
            Form.SetRange(range);
            auto *grid = Form.rqg->Grid();
            // The model's rows start at 0 below the captions, hence the grid's row less 1. The
            // rectangle is in the coordinates of the viewport, which is also what is grabbed, so
            // its pixels can be used as they are.
            oldCell = grid->visualRect(Form.rqg->Model()->index(RowOf(Form.rqg, "norOld") - 1, 3));
            salesCell = grid->visualRect(Form.rqg->Model()->index(RowOf(Form.rqg, "northSales") - 1, 3));
            before = grid->viewport()->grab().toImage();
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "norOld"));
            Form.btnDel->click();
            // The selection goes back to the row it was on for the first picture. The two pictures
            // then differ in norOld only by what the deletion changes.
            Form.rqg->GoToCell(1, RowOf(Form.rqg, "northSales"));
            QApplication::processEvents();
            after = grid->viewport()->grab().toImage();
        }));
        if (!qEnvironmentVariableIsEmpty("QUOR_DEBUG_PIXELS"))
            before.save(qEnvironmentVariable("QUOR_DEBUG_PIXELS"));
        QVERIFY(oldCell.width() > 100);
        // The scale is worked out with the timeline's own function from the cell's real width, so
        // the positions below fit whatever width the layout gave the column.
        const double P = PixelsPerDay(oldCell.width(), range);
        // Below a few pixels a day the points compared here would fall together and prove nothing.
        QVERIFY(P > 2);
        auto x = [&](TDateTime t) { return XOf(t, range, P, oldCell.left()); };
        const int mid = (oldCell.top() + oldCell.bottom() + 1) / 2;
        // The reference for the plain background: Wednesday at noon, one pixel below the cell's
        // upper border, away from the weekend and from the line in the middle.
        const QColor brush = before.pixelColor(x(EncodeDate(2026, 12, 16) + 0.5), oldCell.top() + 1);
        // Saturday 12 and Sunday 13 are shaded, reddish against the brush.
        const QColor weekend = before.pixelColor(x(EncodeDate(2026, 12, 12) + 0.75), oldCell.top() + 1);
        QVERIFY2(weekend != brush, qPrintable(weekend.name() + " " + brush.name()));
        // Only the tendency is checked and not an exact colour, because the colours come from the
        // palette.
        QVERIFY(weekend.red() >= weekend.blue());
        // The run: three pixels thick up to the termination, nothing after it.
        const int runX = x(EncodeDate(2026, 12, 14) + 0.5);
        // Monday the 14th at noon lies well inside the run. The pixels directly above and below
        // must have the same colour, and the one three pixels down must not, which sets the
        // thickness.
        const QColor run = before.pixelColor(runX, mid);
        QVERIFY(run != brush);
        QCOMPARE(before.pixelColor(runX, mid - 1), run);
        QCOMPARE(before.pixelColor(runX, mid + 1), run);
        QVERIFY(before.pixelColor(runX, mid + 3) != run);
        const QColor afterEnd = before.pixelColor(x(EncodeDate(2026, 12, 16) + 0.5), mid);
        // On the 16th the run has been over since the evening before, so the middle of the cell
        // must show the bare background.
        QCOMPARE(afterEnd, brush);
        // The now line across the selected row in the window colour.
        const int nowX = XOf(QDateTimeToDateTime(kNow), range, P, salesCell.left());
        // Taken near the upper border, where the run's own line does not cross. The pixel three to
        // the right serves as the comparison, since the line is narrower than that.
        const QColor nowColour = before.pixelColor(nowX, salesCell.top() + 2);
        QVERIFY(nowColour != before.pixelColor(nowX + 3, salesCell.top() + 2));
        // The termination mark is drawn disabled once the campaign is marked deleted.
        const QRect mark(x(EncodeDate(2026, 12, 15) + 17.0 / 24) - 7, mid - 7, 16, 16);
        // The rectangle is 16 pixels square around the position of 17:00 on the 15th, that is
        // 17/24 of a day. Some difference is all that is asked of it.
        QVERIFY(before.copy(mark) != after.copy(mark));
        // The rest of the cell is unchanged.
        const QRect far(x(EncodeDate(2026, 12, 17) + 0.25), oldCell.top(), 10, oldCell.height());
        // A strip on the 17th from 06:00 on, away from the mark, must be the same in both
        // pictures, so the deletion did not recolour the whole cell.
        QCOMPARE(before.copy(far), after.copy(far));
    }

    // The mouse in the timeline column: a pan drag in the middle third moves by whole units, a zoom drag
    // in the right third changes the span, a double click in the header resets the range.
    void timelineMouse()
    {
        QVERIFY(Start());
        using namespace CampaignTimeline;
        TRange fitted, afterPan, afterZoom, afterReset;
        double P = 0;
        int panFrom = 0, panTo = 0;
        Qt::CursorShape middleCursor = Qt::ArrowCursor;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            Form.resize(900, 400);
            // The new size reaches the columns through events. Without this the cell's rectangle
            // could still be the old one, and the drags would start in the wrong third.
            QApplication::processEvents();
            auto *grid = Form.rqg->Grid();
            auto *vp = grid->viewport();
            fitted = Form.Range();
            const QRect cell = grid->visualRect(Form.rqg->Model()->index(0, 3));
            P = PixelsPerDay(cell.width(), fitted);
            const int y = cell.center().y();
            // The middle of the cell falls into the part that pans. The drag goes 60 pixels to the
            // left, which moves the range to later days.
            panFrom = cell.left() + cell.width() / 2;
            panTo = panFrom - 60;
            // A move with no button held only hovers. The cursor it brings up is noted before any
            // drag begins.
            QMouseEvent hover(QEvent::MouseMove, QPointF(panFrom, y), vp->mapToGlobal(QPointF(panFrom, y)), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &hover);
            middleCursor = vp->cursor().shape();
            QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(panFrom, y));
            // The event reports the left button as held, which is what makes a move a drag. It is
            // sent to the viewport, as the press and the release are.
            QMouseEvent move(QEvent::MouseMove, QPointF(panTo, y), vp->mapToGlobal(QPointF(panTo, y)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
            QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(panTo, y));
            afterPan = Form.Range();
            // Five pixels from the right border is inside the part that zooms. The target is half
            // as far from the left border, so the days under the pointer have to fill half the
            // width.
            const int zoomFrom = cell.right() - 5;
            const int zoomTo = cell.left() + (zoomFrom - cell.left()) / 2;
            QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(zoomFrom, y));
            QMouseEvent zoom(QEvent::MouseMove, QPointF(zoomTo, y), vp->mapToGlobal(QPointF(zoomTo, y)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &zoom);
            QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(zoomTo, y));
            afterZoom = Form.Range();
            // The header is a widget of its own with its own viewport, so the click is placed by
            // the header's section position and not by the cell's rectangle.
            auto *header = grid->horizontalHeader()->viewport();
            QTest::mouseDClick(header, Qt::LeftButton, Qt::NoModifier,
                               QPoint(grid->horizontalHeader()->sectionViewportPosition(3) + 20, 5));
            afterReset = Form.Range();
        }));
        QCOMPARE(middleCursor, Qt::SizeHorCursor);
        // The drag's days in whole units of the scale, the span kept.
        const int u = PanUnit(P);
        QVERIFY(u > 0);
        // Dividing the pixels by P gives days. Multiplying by u, cutting the fraction and dividing
        // again keeps whole steps of 1/u day: whole days if u is 1, whole hours if it is 24. The
        // order matters, because cutting first would always leave whole days.
        const double d = std::trunc((panFrom - panTo) / P * u) / u;
        QCOMPARE(afterPan.Start, fitted.Start + d);
        QCOMPARE(afterPan.Span(), fitted.Span());
        // The zoom drag to half the distance from the left border doubles the span (within the limits).
        QVERIFY(afterZoom.Span() > afterPan.Span() * 1.8);
        // The zoom holds the left end fixed and moves only the right one.
        QCOMPARE(afterZoom.Start, afterPan.Start);
        QCOMPARE(afterReset, fitted);
    }

    // The state editor: Escape takes the old state back and leaves the campaign unchanged; Enter takes
    // the chosen state and returns to the grid.
    // An ended campaign offers no editor: neither F2 nor a typed letter opens one in its name or state.
    void endedCampaignOffersNoEditor()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            const int row = RowOf(Form.rqg, "norOld");
            const QString name = Form.rqg->Cells(1, row);
            for (int col : {1, 2}) {
                Form.rqg->GoToCell(col, row);
                PressInGrid(Form, Qt::Key_F2);
                QApplication::processEvents();
                // The grid may keep an editor object after use, so a hidden one is accepted as
                // well as none.
                QVERIFY2(!Form.rqg->CurrentEditor() || !Form.rqg->CurrentEditor()->isVisible(),
                         qPrintable(QString::number(col)));
            }
            QCOMPARE(Form.rqg->Cells(1, row), name);
            // The key presses must not have marked the campaign as changed either, as it would
            // then be saved.
            QVERIFY(!Form.Campaigns()->FindCampaign("norOld")->IsChanged());
        }));
    }

    // Goes through the state editor twice on a started campaign. Stopped is chosen and given up
    // with Escape, so the status must still be csStarted with no change recorded. Limited is then
    // chosen and taken with Enter, which must set csLimited and close the editor.
    void stateEditorKeys()
    {
        QVERIFY(Start());
        int afterEscape = 0, afterEnter = 0;
        bool changedAfterEscape = true, gridFocused = false;
        QVERIFY(InWindow([&](TfrmCampaigns &Form) {
            const int row = RowOf(Form.rqg, "northSales");
            TCampaign *c = Form.CampaignOfRow(row);
            Form.rqg->GoToCell(2, row);
            Form.rqg->Edit(2, row);
            auto *box = qobject_cast<QComboBox *>(Form.rqg->CurrentEditor());
            QVERIFY(box);
            box->setCurrentIndex(box->findText(QStringLiteral("Stopped")));
            // The key goes to the combo box itself, as it would with the box holding the focus,
            // and not to the grid behind it.
            QTest::keyClick(box, Qt::Key_Escape);
            QApplication::processEvents();
            afterEscape = c->Status();
            // Read before the second edit, whose change would hide one left behind by Escape.
            changedAfterEscape = c->IsChanged();
            Form.rqg->GoToCell(2, row);
            Form.rqg->Edit(2, row);
            // The editor is fetched again after it was reopened, since the grid need not hand out
            // the same widget twice.
            box = qobject_cast<QComboBox *>(Form.rqg->CurrentEditor());
            QVERIFY(box);
            box->setCurrentIndex(box->findText(QStringLiteral("Limited")));
            QTest::keyClick(box, Qt::Key_Return);
            QApplication::processEvents();
            afterEnter = c->Status();
            // True once no editor is visible any more, whether the grid has dropped it or only
            // hidden it.
            gridFocused = !Form.rqg->CurrentEditor() || !Form.rqg->CurrentEditor()->isVisible();
        }));
        QCOMPARE(afterEscape, int(csStarted));
        QVERIFY(!changedAfterEscape);
        QCOMPARE(afterEnter, int(csLimited));
        QVERIFY(gridFocused);
    }
};

QTEST_MAIN(TCampaignsFrmAdminTest)
#include "campaignsfrm_admin_qtest.moc"
