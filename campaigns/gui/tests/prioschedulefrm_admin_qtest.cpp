// The window "Prio schedule" inside Admin, logged in against the three test servers and opened from the
// campaign list's Prio schedule: strategies made in the blank row, rules and their value checks, the
// spans of deleted strategies, OK's state, saves read back from the server, Cancel dropping the edits,
// a refused save, the sub-area filter and the concurrency check.
#include "campaigns/gui/prioschedulefrm.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/priodelta.h"
#include "campaigns/gui/weekgrid.h"
#include "campaigns/prioschedule.h"
#include "model/udata.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QTest>

#include <functional>

namespace {

// Row 0 is the caption, so the search starts at 1. Rows without an object, such as the blank row
// for new entries, are passed over. An unknown key gives -1; callers that hand the result straight
// to GoToCell count on the key being listed.
int PsRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The keys come in row order, which some tests compare as they stand. The blank row holds no
// object and adds nothing, so a grid of only caption and blank row gives an empty list although
// its RowCount is 2.
QStringList PsKeys(TRQGridFrame *Grid)
{
    QStringList keys;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r))
            keys << o->DBName();
    return keys;
}

// Four passes, because handling one batch of events can queue more, such as an editor opened after
// a commit. The count is fixed and waits for no condition, so steps that may take longer use the
// QTRY_ macros with a timeout instead.
void PsSettle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Types into a line-edit cell or picks a combo item by its text, then leaves the editor.
void PsEnter(TRQGridFrame *Grid, int ACol, int ARow, const QString &Text)
{
    // The cell is made current before it is edited, so the grid's current row, and what depends on
    // it, already matches the row being typed into.
    Grid->GoToCell(ACol, ARow);
    Grid->Edit(ACol, ARow);
    // The kind of editor the grid opened decides how Text goes in. A combo box needs an exact item
    // text: findText gives -1 for an unknown one, which leaves the combo without a choice. An
    // editor of another kind, or none, gets no text at all.
    QWidget *ed = Grid->CurrentEditor();
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    // Committing can open the editor of the next cell, as a new strategy's name does with the
    // change. Callers that don't want that editor call HideEditor or CommitEditor afterwards.
    Grid->CommitEditor();
    PsSettle();
}

// Counts the spans over the seven days by comparing object pointers, not keys, so the strategy
// must be the very object the schedule holds. A strategy marked deleted still counts as long as
// its spans are kept.
int PsSpansOf(TPrioSchedule &Schedule, const TRQObject *Strategy)
{
    int n = 0;
    for (int d = 0; d < 7; ++d)
        for (int i = 0; i < Schedule.GetDay(d).Count(); ++i)
            if (Schedule.GetDay(d).GetSpan(i)->Object() == Strategy)
                ++n;
    return n;
}

// Selects Monday 10:00-11:00 in the week grid and schedules the current strategy there.
void PsScheduleMonday(TPrioScheduleForm &Form)
{
    // The first index is the day, 0 for Monday, and the second the half-hour: 20 * 30 = 600
    // minutes is 10:00. The second call, with true, extends the selection to half-hour 21, which
    // begins at 10:30 and so ends at 11:00.
    Form.WeekGrid->Grid()->SetCurrent(0, 20, false);
    Form.WeekGrid->Grid()->SetCurrent(0, 21, true);
    Form.WeekGrid->actAddExecute();
}

} // namespace

// Each test puts its extra rows into the server, calls Start, and works in the modal window
// through a lambda. A failing QVERIFY or QCOMPARE inside a lambda only leaves that lambda, so
// results that matter are often copied to locals of the test and compared after the window is
// gone. Those locals start with values that would fail the comparison if the lambda stopped early.
class TPrioScheduleFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    // Puts in the rows that the tests share and then starts Admin. Rows that a single test needs
    // have to be inserted before this call, as the tests do, so that they exist when Admin starts.
    bool Start()
    {
        // The agent that logs in gets the right on campaigns and, below, the areas North and
        // South. With two areas on offer, InList has to see to it that North is the one shown.
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
        // A campaign in no sub area that is not ended.
        FBed.Servers->Host().Exec("INSERT INTO campaign (campaign_name, orgarea_name, gui_description, campaign_status, "
                                  "distribution) VALUES ('norPlain', 'nor', 'North plain', 'stopped', 'push')");
        return FBed.Start();
    }
    // Opens the campaign list and makes North the current area before Inside runs. The area is
    // changed only if another one is current, so a list already on North isn't reloaded by the
    // choice.
    bool InList(const std::function<void(TfrmCampaigns &)> &Inside)
    {
        return FBed.InWindow([&](TfrmCampaigns &Form) {
            if (Form.OrgArea() && Form.OrgArea()->DBName() != QLatin1String("nor"))
                ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            Inside(Form);
        });
    }
    // The list window's Prio schedule for the campaign of that key.
    static bool InSchedule(TfrmCampaigns &List, const QString &Key, const std::function<void(TPrioScheduleForm &)> &Inside)
    {
        // Selecting the row comes first, because the button opens the schedule for the campaign
        // selected in the list. The key must be among the rows of the area and sub area now shown.
        List.rqg->GoToCell(1, PsRowOfKey(List.rqg, Key));
        // click() on a disabled button does nothing, so no modal window would come up. Returning
        // false lets the caller's QVERIFY fail at once.
        if (!List.btnPrioSched->isEnabled())
            return false;
        return RunInModal<TPrioScheduleForm>([&] { List.btnPrioSched->click(); }, Inside);
    }
    // Opens list and schedule in one go for tests that need nothing from the list. The inner
    // result can only come out through the captured flag, and the whole is true only if both
    // windows were opened.
    bool InScheduleOf(const QString &Key, const std::function<void(TPrioScheduleForm &)> &Inside)
    {
        bool opened = false;
        const bool list = InList([&](TfrmCampaigns &List) { opened = InSchedule(List, Key, Inside); });
        return list && opened;
    }
    QStringList Column(const QString &Sql) const { return FBed.Column(Sql); }
    // Picks the calls that change strategies or schedules out of the server's log, for instance
    // CampaignPrioStrategyScheduleChange2. The beginning is compared without regard to case, but
    // "Get" is looked for with its case and anywhere in the entry, which drops the reading calls.
    QStringList PrioCalls() const
    {
        QStringList calls;
        for (const QString &c : FBed.Servers->Host().CallLog())
            if (c.startsWith(QLatin1String("CampaignPrioStrategy"), Qt::CaseInsensitive) && !c.contains(QLatin1String("Get")))
                calls << c;
        return calls;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test calls init before and cleanup after each test function, and again for each row of a
    // data-driven one. If Begin fails here, the test function itself is not run.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // A campaign without strategies: empty grids, Schedule off until a strategy is selected. A name in
    // the blank row makes a strategy and opens the change; without rules OK is off with the warning and
    // the hints, one rule enables it; OK stores strategy, rule and span.
    void newStrategyNeedsARule()
    {
        QVERIFY(Start());
        QVERIFY(InScheduleOf(QStringLiteral("norDial"), [&](TPrioScheduleForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Prio schedule"));
            QCOMPARE(Form.CurrentCampaign()->DBName(), QStringLiteral("norDial"));
            QCOMPARE(PsKeys(Form.cggStrategy), QStringList());
            QCOMPARE(Form.cggStrategy->RowCount(), 2); // the caption and the blank row
            for (int d = 0; d < 7; ++d)
                QCOMPARE(Form.WeekGrid->GetWeekDay(d)->Count(), 0);
            QVERIFY(!Form.WeekGrid->actAdd->isEnabled());
            QVERIFY(!Form.rbAnd->isEnabled());
            QVERIFY(!Form.cggRules->isEnabled());
            // No strategies at all is a valid state: OK goes off only when a strategy without
            // rules exists.
            QVERIFY(Form.btnOK->isEnabled());
            // isVisibleTo asks whether the sign would show once the form is shown, so the check
            // doesn't depend on the form being on screen.
            QVERIFY(!Form.imgWarning->isVisibleTo(&Form));

            // With no strategies the blank row is row 1. The name turns that row into the
            // strategy, and a new blank row follows as row 2, hence the row count of 3 below.
            PsEnter(Form.cggStrategy, 1, 1, QStringLiteral("Late calls"));
            auto *s = dynamic_cast<TPrioStrategy *>(Form.cggStrategy->RQObjects(1));
            QVERIFY(s);
            QVERIFY(s->IsNew());
            // A new strategy starts with -1, a raise by one: negative changes raise the priority
            // and positive ones lower it.
            QCOMPARE(s->PrioDelta(), -1);
            QCOMPARE(Form.cggStrategy->RowCount(), 3);
            // The change opens next.
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggStrategy->CurrentEditor(), static_cast<QWidget *>(Form.cbPrioDelta), 2000);
            // The list has no entry for 0. Items 0 to 7 are -8 to -1 and items 8 to 15 are +1 to
            // +8, so the item for a delta of 3 is 10, not 11. ItemOfDelta keeps the test from
            // having to know this.
            Form.cbPrioDelta->setCurrentIndex(PrioDelta::ItemOfDelta(3));
            Form.cggStrategy->CommitEditor();
            PsSettle();
            QCOMPARE(s->PrioDelta(), 3);
            QCOMPARE(Form.cggStrategy->Cells(2, 1), QStringLiteral("+3"));
            QCOMPARE(Form.CurrentStrategy(), s);
            // The strategy just made is the current one, which is what turns on Schedule and the
            // choice between the logical operators.
            QVERIFY(Form.WeekGrid->actAdd->isEnabled());
            QVERIFY(Form.rbAnd->isEnabled() && Form.rbAnd->isChecked());
            // No rule yet.
            QVERIFY(!Form.btnOK->isEnabled());
            QVERIFY(Form.imgWarning->isVisibleTo(&Form));
            QVERIFY(Form.imgWarning->toolTip().startsWith(QStringLiteral("Some strategies are missing record selection rules!")));
            // The warning is a sign: mostly yellow over its 16 pixels, not a dot of another colour.
            {
                const QImage sign = Form.imgWarning->pixmap().toImage();
                QCOMPARE(sign.size(), QSize(16, 16));
                int yellow = 0;
                for (int y = 0; y < sign.height(); ++y)
                    for (int x = 0; x < sign.width(); ++x) {
                        const QColor c = sign.pixelColor(x, y);
                        // The comparison adds 0 or 1 for each of the 256 pixels. Alpha is part of
                        // it because a transparent pixel can still carry a colour that isn't seen.
                        yellow += c.alpha() > 200 && c.red() > 200 && c.green() > 150 && c.blue() < 100;
                    }
                QVERIFY2(yellow > 40, qPrintable(QString::number(yellow)));
            }
            // The campaign's row carries the same sign at the right end of its cell.
            {
                // Pending events are handled first, so that the grab shows the grid as it is after
                // the strategy was added.
                PsSettle();
                const QImage image = Form.cggCampaigns->Grid()->viewport()->grab().toImage();
                // Row() counts the caption rows and the model doesn't, so they are subtracted:
                // with one caption row, grid row 1 is model row 0.
                const QRect cell = Form.cggCampaigns->Grid()->visualRect(
                    Form.cggCampaigns->Model()->index(Form.cggCampaigns->Row() - Form.cggCampaigns->FixedRows(), 0));
                QVERIFY(cell.isValid());
                int yellow = 0;
                // Only the last 21 columns of the cell are looked at (right - 20 to right), so
                // yellow elsewhere in the row can't make the check pass.
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.right() - 20; x <= cell.right(); ++x) {
                        // visualRect gives logical coordinates, but the grabbed image is in device
                        // pixels. With a device pixel ratio of 2, logical x = 10 is read from
                        // pixel 20.
                        const QColor c = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                        yellow += c.red() > 200 && c.green() > 150 && c.blue() < 100;
                    }
                QVERIFY2(yellow > 30, qPrintable(QString::number(yellow)));
            }
            // The state, the reason texts of both grids and CampaignInvalid are separate ways to
            // the same finding: a strategy without rules marks its own name cell, its campaign's
            // cell and the campaign as a whole.
            QCOMPARE(Form.StrategyCellState(1, 1), vsInvalid);
            QCOMPARE(Form.cggStrategy->OnMarkReason(1, 1),
                     QStringLiteral("The strategy lacks record selection rules!\r\nPlease add at least one rule or "
                                    "delete the strategy."));
            QCOMPARE(Form.cggCampaigns->OnMarkReason(0, Form.cggCampaigns->Row()),
                     QStringLiteral("Some strategies are missing record selection rules!\r\nPlease add rules or delete "
                                    "the invalid strategies."));
            QVERIFY(Form.CampaignInvalid(Form.CurrentCampaign()));
            // While the strategy has no rule, even the blank row's key cell counts as missing,
            // which points to where the rule has to be entered.
            QCOMPARE(Form.RuleCellState(0, 1), vsMissing);
            // Scheduling doesn't wait for a rule: the span is made while OK is still off, and is
            // stored later together with the strategy and its rule.
            PsScheduleMonday(Form);
            QCOMPARE(PsSpansOf(Form.CurrentCampaign()->GetPrioSchedule(), s), 1);

            // A key in the rules' blank row makes the rule and opens its value.
            QVERIFY(Form.cggRules->isEnabled());
            // This campaign offers a single key, so item 0 is certain to be the one meant. The
            // query after the window closes shows it to be phoneNumber2.
            QCOMPARE(Form.cbUdata->count(), 1);
            PsEnter(Form.cggRules, 0, 1, Form.cbUdata->itemText(0));
            QCOMPARE(s->GetRules().Count(), 1);
            auto *rule = s->GetRules().GetRule(0);
            QCOMPARE(rule->Operator(), QStringLiteral("="));
            // The value editor opens only after the key's commit has been handled, so the test
            // waits up to two seconds for it. It is expected in column 2; column 1 is passed over.
            QTRY_VERIFY_WITH_TIMEOUT(Form.cggRules->CurrentEditor() != nullptr, 2000);
            QCOMPARE(Form.cggRules->Col(), 2);
            // If the editor were of another kind, no text would be set and the comparison of the
            // rule's value below would fail.
            if (auto *le = qobject_cast<QLineEdit *>(Form.cggRules->CurrentEditor()))
                le->setText(QStringLiteral("0401 555 77"));
            Form.cggRules->CommitEditor();
            PsSettle();
            QCOMPARE(rule->Value(), QStringLiteral("0401 555 77"));
            QVERIFY(Form.btnOK->isEnabled());
            QVERIFY(!Form.imgWarning->isVisibleTo(&Form));
            // With one valid rule the campaign can be saved. The window hides only when the save
            // has gone through, so waiting for it to hide also makes sure that the queries below
            // read the stored rows.
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        // The result is read from the server's tables and not from the window's objects, so it
        // shows what was really stored.
        QCOMPARE(Column("SELECT strategy_gui_desc || ' ' || prio_delta || ' ' || constraint_logical_op FROM prio_strategy "
                        "WHERE campaign_name = 'norDial'"),
                 QStringList{"Late calls 3 AND"});
        QCOMPARE(Column("SELECT r.udata_key || r.operator || r.udata_value FROM prio_strategy_rule r JOIN prio_strategy s "
                        "ON s.strategy_id = r.strategy_id WHERE s.campaign_name = 'norDial'"),
                 QStringList{"phoneNumber2=0401 555 77"});
        // Weekday 1 is Monday. The stop minute is the last one inside the span: 10:00 to 11:00 is
        // stored as 600 to 659, not 660.
        QCOMPARE(Column("SELECT weekday_no || ' ' || start_minutes || ' ' || stop_minutes FROM prio_strategy_span "
                        "WHERE campaign_name = 'norDial'"),
                 QStringList{"1 600 659"});
    }

    // A new strategy's rule whose value editor is left by Escape has no value: its cell is marked and OK
    // stops on it with the missing text, the cell opened; nothing is stored.
    void aRuleWithoutValueStopsOk()
    {
        // The key has to exist and also belong to the campaign to be offered in the rule's key
        // list. Both rows go in before Start.
        FBed.Servers->Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                                  "('latestCallTime', 'Latest call time', 'read', 'store', 0)");
        FBed.Servers->Host().Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES "
                                  "('norDial', 'latestCallTime')");
        QVERIFY(Start());
        QStringList shown;
        bool open = false, marked = false;
        QVERIFY(InScheduleOf(QStringLiteral("norDial"), [&](TPrioScheduleForm &Form) {
            // hasFocus is true only in an active window, so the form is shown and waited for
            // before the editor gets the focus and the Escape key.
            Form.show();
            QVERIFY(QTest::qWaitForWindowActive(&Form));
            PsEnter(Form.cggStrategy, 1, 1, QStringLiteral("Late calls"));
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggStrategy->CurrentEditor(), static_cast<QWidget *>(Form.cbPrioDelta), 2000);
            // The offered change is accepted as it is. The test needs only a strategy that can
            // take a rule.
            Form.cggStrategy->CommitEditor();
            PsSettle();
            PsEnter(Form.cggRules, 0, 1, QStringLiteral("Latest call time"));
            QCOMPARE(Form.CurrentStrategy()->GetRules().Count(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(Form.cggRules->CurrentEditor() != nullptr, 2000);
            QWidget *editor = Form.cggRules->CurrentEditor();
            editor->setFocus();
            QTRY_VERIFY(editor->hasFocus());
            // Escape closes the value editor but leaves the rule made by the key, so the strategy
            // now has one rule with an empty value.
            QTest::keyClick(editor, Qt::Key_Escape);
            PsSettle();
            QCOMPARE(Form.cggRules->Cells(2, 1), QString());
            bool found = false;
            int col = -1, row = -1;
            // FindInvalidCell hands back its finding through the three arguments. Column 2, row 1
            // is the first rule's value, and the reason there must be the same text that OK shows
            // below.
            Form.cggRules->FindInvalidCell(found, col, row);
            marked = found && col == 2 && row == 1 &&
                     Form.cggRules->OnMarkReason(2, 1) == QStringLiteral("Missing value for Value");
            // The hook is cleared so that ShownTexts holds only what the click on OK brings up.
            // The answer has to be queued before the click, because the message is shown while the
            // click is being handled.
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnOK->click();
            PsSettle();
            // The texts are copied before Reset, and the visibility is read while the window is
            // still up, since both are compared only after it has closed.
            shown = MessageBoxHook::ShownTexts();
            MessageBoxHook::Reset();
            open = Form.isVisible();
            // The refused OK has opened the faulty cell for editing; that editor is closed before
            // the lambda hands back the window.
            Form.cggRules->HideEditor();
        }));
        QVERIFY(marked);
        QCOMPARE(shown, QStringList{QStringLiteral("Missing value for Value")});
        QVERIFY(open);
        QCOMPARE(Column("SELECT COUNT(*) FROM prio_strategy_rule r JOIN prio_strategy s ON s.strategy_id = r.strategy_id "
                        "WHERE s.campaign_name = 'norDial'"),
                 QStringList{"0"});
    }

    // The change box's texts and the arrows of the list and of the grid: green up for a raise, red down
    // for a lowering.
    void changeTextsAndArrows()
    {
        QVERIFY(Start());
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            // Eight raises and eight lowerings; a change of 0 is not on offer, so item 7 is -1 and
            // item 8 is +1.
            QCOMPARE(Form.cbPrioDelta->count(), 16);
            QCOMPARE(Form.cbPrioDelta->itemText(0), QStringLiteral("-8"));
            QCOMPARE(Form.cbPrioDelta->itemText(7), QStringLiteral("-1"));
            QCOMPARE(Form.cbPrioDelta->itemText(8), QStringLiteral("+1"));
            QCOMPARE(Form.cbPrioDelta->itemText(15), QStringLiteral("+8"));
            // The sign goes against the wording: a positive amount lowers the priority and a
            // negative one raises it.
            QCOMPARE(PrioDelta::ChangeText(3), QStringLiteral("Lower by 3"));
            QCOMPARE(PrioDelta::ChangeText(-2), QStringLiteral("Raise by 2"));
            QVERIFY(Form.cbPrioDelta->DropDownWidth() >
                    Form.fontMetrics().horizontalAdvance(QStringLiteral("Lower by 8")) + PrioDelta::ImageSize);
            // The grid: strategy 12 (+3) and 13 (-2); the cell shows the amount, the hint the text.
            const int lower = PsRowOfKey(Form.cggStrategy, QStringLiteral("12"));
            const int raise = PsRowOfKey(Form.cggStrategy, QStringLiteral("13"));
            // PsRowOfKey gives -1 for a missing key, so this stops the test before cells of a row
            // that doesn't exist are read.
            QVERIFY(lower > 0 && raise > 0);
            QCOMPARE(Form.cggStrategy->Cells(2, lower), QStringLiteral("+3"));
            QCOMPARE(Form.cggStrategy->Cells(2, raise), QStringLiteral("-2"));
            // The hint handler is called directly and fills in HintStr, so neither the mouse nor
            // the tooltip delay plays a part.
            TGridHintInfo info;
            Form.cggStrategy->OnCellHint(Form.cggStrategy, 2, lower, info);
            QCOMPARE(info.HintStr, QStringLiteral("Lower by 3"));
            Form.cggStrategy->OnCellHint(Form.cggStrategy, 2, raise, info);
            QCOMPARE(info.HintStr, QStringLiteral("Raise by 2"));
            Form.resize(1000, 560);
            PsSettle();
            const QImage image = Form.cggStrategy->Grid()->viewport()->grab().toImage();
            // Looks for one clearly coloured pixel in the strip at the left of the change cell
            // where the arrow is drawn. The caption row is taken off for the model index, and
            // logical positions are scaled to the pixels of the grabbed image.
            auto hasColour = [&](int Row, bool Green) {
                const QRect cell = Form.cggStrategy->Grid()->visualRect(Form.cggStrategy->Model()->index(Row - 1, 2));
                const QRect arrow(cell.left(), cell.top(), PrioDelta::ImageSize + 4, cell.height());
                for (int x = arrow.left(); x <= arrow.right(); ++x)
                    for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
                        const QColor c = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                        // The margin of 60 leaves out white, grey and near-grey pixels, whose red
                        // and green are about equal. A pixel with red 200 and green 60 counts as
                        // red (200 > 120) and not as green.
                        if (Green ? (c.green() > c.red() + 60) : (c.red() > c.green() + 60))
                            return true;
                    }
                return false;
            };
            // Both colours are checked for both rows, so an arrow of the wrong colour fails, and
            // so does a cell that has both.
            QVERIFY(hasColour(raise, true));
            QVERIFY(!hasColour(raise, false));
            QVERIFY(hasColour(lower, false));
            QVERIFY(!hasColour(lower, true));
        }));
    }

    // A new strategy's spans go at once when it is deleted; a stored one's stay as outlines until OK,
    // after which the server holds neither the strategy nor its spans.
    void deletingStrategies()
    {
        QVERIFY(Start());
        // -1 is no possible count, so a lambda that ends early makes the comparisons after the
        // window fail.
        int spansAfterNew = -1, storedSpans = -1, storedSpansAfterDelete = -1;
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            TPrioSchedule &schedule = Form.CurrentCampaign()->GetPrioSchedule();
            QCOMPARE(PsKeys(Form.cggStrategy).size(), 2);
            // The blank row is the last one. With two strategies it is row 3, after the caption
            // and rows 1 and 2, and the new strategy takes over that same row.
            const int blank = Form.cggStrategy->RowCount() - 1;
            PsEnter(Form.cggStrategy, 1, blank, QStringLiteral("Temporary"));
            // After the name the change editor opens. It is closed here, because the test goes on
            // with the grid itself.
            Form.cggStrategy->HideEditor();
            auto *made = dynamic_cast<TPrioStrategy *>(Form.cggStrategy->RQObjects(blank));
            QVERIFY(made);
            // The new strategy must be current before the span is made, since Schedule uses the
            // current strategy and not a given one.
            Form.cggStrategy->GoToCell(1, blank);
            PsSettle();
            PsScheduleMonday(Form);
            QCOMPARE(PsSpansOf(schedule, made), 1);
            Form.cggStrategy->GoToCell(1, blank);
            Form.cggStrategy->StdDel();
            PsSettle();
            // The deleted strategy's pointer isn't used any more. Instead each span's strategy is
            // looked up by its key in the schedule, and a span whose strategy isn't found there is
            // counted as left behind.
            spansAfterNew = 0;
            for (int d = 0; d < 7; ++d)
                for (int i = 0; i < schedule.GetDay(d).Count(); ++i)
                    if (!schedule.FindStrategy(schedule.GetDay(d).GetSpan(i)->Object() ? schedule.GetDay(d).GetSpan(i)->Object()->DBName() : QString()))
                        ++spansAfterNew;
            QCOMPARE(PsKeys(Form.cggStrategy), (QStringList{"12", "13"}));
            // After the delete another row is current, and the week grid has to highlight that
            // strategy.
            QCOMPARE(Form.WeekGrid->Grid()->Highlight(), Form.CurrentStrategy());

            const int row = PsRowOfKey(Form.cggStrategy, QStringLiteral("12"));
            // The object and its span count are taken before the delete. The pointer can be used
            // afterwards because a stored strategy is only marked deleted and stays in the
            // schedule.
            TPrioStrategy *stored = schedule.FindStrategy(QStringLiteral("12"));
            storedSpans = PsSpansOf(schedule, stored);
            Form.cggStrategy->GoToCell(1, row);
            PsSettle();
            Form.cggStrategy->StdDel();
            PsSettle();
            QVERIFY(stored->IsDeleted());
            // The marked strategy keeps its row, but it can't be edited, given rules or scheduled
            // any more.
            QCOMPARE(PsRowOfKey(Form.cggStrategy, QStringLiteral("12")), row);
            QVERIFY(!Form.cggStrategy->IsCellEditable(1, row));
            QVERIFY(!Form.cggRules->isEnabled());
            QVERIFY(!Form.rbAnd->isEnabled());
            QVERIFY(!Form.WeekGrid->actAdd->isEnabled());
            storedSpansAfterDelete = PsSpansOf(schedule, stored);
            // The arguments are minutes of the day: 480 is 08:00 and 570 is 9 * 60 + 30, so 09:30.
            // The note on the deletion comes at the end of the otherwise unchanged hint.
            QVERIFY(Form.SpanHint(stored, 480, 570).endsWith(QStringLiteral("(The strategy is marked for deletion)")));
            QVERIFY(Form.SpanHint(stored, 480, 570).startsWith(QStringLiteral("08:00-09:30  Mornings first\r\n\"Early callers\"")));
            // Only OK carries the marked deletion to the server. The two queries after the window
            // check the strategy and its spans apart from each other.
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(spansAfterNew, 0);
        QCOMPARE(storedSpans, 2);
        QCOMPARE(storedSpansAfterDelete, 2);
        QCOMPARE(Column("SELECT strategy_id FROM prio_strategy WHERE campaign_name = 'northSales'"), QStringList{"13"});
        QCOMPARE(Column("SELECT DISTINCT strategy_id FROM prio_strategy_span WHERE campaign_name = 'northSales'"),
                 QStringList{"13"});
    }

    // A strategy keeps its number in the week grid: the strategies are listed in the order they were
    // made, a new one last, also when the window is opened again (its name sorts first).
    void strategiesKeepTheirNumbers()
    {
        QVERIFY(Start());
        QStringList before, after;
        // Pairs each strategy's name with its label in the week grid. The list is sorted by text,
        // so the comparison is about which number belongs to which name and not about the order in
        // which the strategies are kept.
        const auto labels = [](TPrioScheduleForm &Form) {
            QStringList l;
            for (TRQObject *o : Form.CurrentCampaign()->GetPrioSchedule().Strategies())
                l << o->GuiName() + QLatin1Char('=') + Form.SpanLabel(o);
            l.sort();
            return l;
        };
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            const int blank = Form.cggStrategy->RowCount() - 1;
            PsEnter(Form.cggStrategy, 1, blank, QStringLiteral("Afternoons"));
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggStrategy->CurrentEditor(), static_cast<QWidget *>(Form.cbPrioDelta), 2000);
            Form.cggStrategy->CommitEditor();
            PsSettle();
            // The rule is here only because OK stays off for a strategy without one.
            PsEnter(Form.cggRules, 0, 1, Form.cbUdata->itemText(0));
            QTRY_VERIFY_WITH_TIMEOUT(Form.cggRules->CurrentEditor() != nullptr, 2000);
            if (auto *le = qobject_cast<QLineEdit *>(Form.cggRules->CurrentEditor()))
                le->setText(QStringLiteral("0401 555 78"));
            Form.cggRules->CommitEditor();
            PsSettle();
            // The labels are taken before OK, when the new strategy isn't stored yet; the second
            // opening has to give the same ones for the stored strategy.
            before = labels(Form);
            QVERIFY(Form.btnOK->isEnabled());
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        // "Afternoons" comes first in the sorted text but has number 3, so numbering by name would
        // be noticed.
        QCOMPARE(before, (QStringList{"Afternoons=3", "Evening push=2", "Mornings first=1"}));
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) { after = labels(Form); }));
        QCOMPARE(after, before);
    }

    // Two rules of a strategy with the same key and value mark both values; the value list of a rule
    // leaves out what the strategy's other rules of that key use.
    void duplicateRulesAndValueList()
    {
        QVERIFY(Start());
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            Form.cggStrategy->GoToCell(1, PsRowOfKey(Form.cggStrategy, QStringLiteral("13")));
            PsSettle();
            TPrioStrategy *s = Form.CurrentStrategy();
            QCOMPARE(s->DBName(), QStringLiteral("13"));
            QCOMPARE(Form.cggRules->Cells(2, 1), QStringLiteral("English")); // the value's display name
            // A second rule on the language key.
            const int blank = Form.cggRules->RowCount() - 1;
            // Picking a key in the blank row makes the second rule, and for a key with a value
            // list the combo box opens as its value editor.
            PsEnter(Form.cggRules, 0, blank, QStringLiteral("Language"));
            QTRY_VERIFY_WITH_TIMEOUT(Form.cggRules->CurrentEditor() == Form.cbValue, 2000);
            // English is missing from the choices because the first rule on this key already uses
            // it.
            QCOMPARE(ComboItems(Form.cbValue), (QStringList{"Finnish", "Swedish"}));
            Form.cbValue->setCurrentIndex(Form.cbValue->findText(QStringLiteral("Finnish")));
            Form.cggRules->CommitEditor();
            PsSettle();
            // The rule stores the code, while the grid and the combo box show the display name.
            // Rule 1 is grid row 2, because rules count from 0 and the caption is row 0.
            QCOMPARE(s->GetRules().GetRule(1)->Value(), QStringLiteral("fi"));
            QCOMPARE(Form.RuleCellState(2, 1), vsNormal);
            QCOMPARE(Form.RuleCellState(2, 2), vsNormal);
            // The same value twice: both marked.
            s->GetRules().GetRule(1)->SetValue(QStringLiteral("en"));
            // The combo box doesn't offer a used value, so the duplicate was set on the rule
            // itself. RuleCellState reads the rules as they are now, and the marking falls on both
            // rows, not just on the later one.
            QCOMPARE(Form.RuleCellState(2, 1), vsInvalid);
            QCOMPARE(Form.RuleCellState(2, 2), vsInvalid);
        }));
    }

    // The value checks by the key's data type.
    void valueChecks_data()
    {
        // The expected state travels as an int, which is why the rows cast it and the test
        // compares ints.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("state");
        QTest::newRow("integer") << "prio" << "12" << int(vsNormal);
        // An empty value is missing for integers, value lists and date-times but normal for phone
        // numbers and texts, as the rows marked "empty" show.
        QTest::newRow("integer empty") << "prio" << "" << int(vsMissing);
        QTest::newRow("integer text") << "prio" << "12a" << int(vsInvalid);
        QTest::newRow("value list") << "language" << "sv" << int(vsNormal);
        QTest::newRow("value list empty") << "language" << "" << int(vsMissing);
        QTest::newRow("value list outside") << "language" << "de" << int(vsInvalid);
        QTest::newRow("date-time") << "latestCallTime" << "20261224 18:30:00" << int(vsNormal);
        QTest::newRow("date-time empty") << "latestCallTime" << "" << int(vsMissing);
        QTest::newRow("date-time other form") << "latestCallTime" << "2026-12-24 18:30" << int(vsInvalid);
        // The form is right but month 13 and day 32 don't exist, so the check goes further than
        // the pattern of digits.
        QTest::newRow("date-time no time") << "latestCallTime" << "20261332 18:30:00" << int(vsInvalid);
        QTest::newRow("phone") << "phoneNumber2" << "+358 40 123" << int(vsNormal);
        QTest::newRow("phone empty") << "phoneNumber2" << "" << int(vsNormal);
        QTest::newRow("phone letters") << "phoneNumber2" << "040-abc" << int(vsInvalid);
        QTest::newRow("text") << "customerName" << "anything ~ at all" << int(vsNormal);
        QTest::newRow("text empty") << "customerName" << "" << int(vsNormal);
    }
    // Sets key and value on an existing rule instead of typing them, so that values which an
    // editor would not let through can be checked as well.
    void valueChecks()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, state);
        // These rows add the keys that the checks need beyond those the campaign already has. They
        // must be in place before Start so that GetUdataKeys finds them.
        FBed.Servers->Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                                  "('latestCallTime', 'Latest call time', 'read', 'store', 0)");
        FBed.Servers->Host().Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'prio'), "
                                  "('northSales', 'latestCallTime'), ('northSales', 'phoneNumber2')");
        QVERIFY(Start());
        int got = -1;
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            Form.cggStrategy->GoToCell(1, PsRowOfKey(Form.cggStrategy, QStringLiteral("12")));
            PsSettle();
            TPrioStrategy *s = Form.CurrentStrategy();
            TUdata *udata = nullptr;
            // The campaign's own key object is needed, not a copy, so it is looked up by its name
            // in the campaign's list.
            for (TRQObject *k : Form.CurrentCampaign()->GetUdataKeys())
                if (k->DBName() == key)
                    udata = static_cast<TUdata *>(k);
            // Stops with the key's name if the campaign doesn't have it, before the null pointer
            // reaches the rule.
            QVERIFY2(udata, qPrintable(key));
            // Rule 0 of the strategy is shown in grid row 1, which is the row whose state is read
            // below.
            TKeySelector *rule = s->GetRules().GetRule(0);
            rule->SetUdata(udata);
            rule->SetValue(value);
            got = Form.RuleCellState(2, 1);
        }));
        QCOMPARE(got, state);
    }

    // The value editor by data type: the spin edit within the key's limits, the masked date-time edit,
    // the edit for text and phone numbers.
    void valueEditors()
    {
        FBed.Servers->Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                                  "('latestCallTime', 'Latest call time', 'read', 'store', 0)");
        FBed.Servers->Host().Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'prio'), "
                                  "('northSales', 'latestCallTime')");
        QVERIFY(Start());
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            Form.cggStrategy->GoToCell(1, PsRowOfKey(Form.cggStrategy, QStringLiteral("12")));
            PsSettle();
            TKeySelector *rule = Form.CurrentStrategy()->GetRules().GetRule(0);
            // The editor is asked for before and after the key is changed on the same rule, so the
            // differences come from the key alone.
            QCOMPARE(Form.ValueEditorFor(*rule), static_cast<QWidget *>(Form.edtValue));
            PsEnter(Form.cggRules, 0, 1, QStringLiteral("Priority"));
            QCOMPARE(Form.ValueEditorFor(*rule), static_cast<QWidget *>(Form.sedValue));
            // The upper limit comes from the key's definition and not from the spin edit's own
            // default.
            QCOMPARE(Form.sedValue->MaxValue(), 9);
            PsEnter(Form.cggRules, 0, 1, QStringLiteral("Latest call time"));
            QCOMPARE(Form.ValueEditorFor(*rule), static_cast<QWidget *>(Form.medDateTime));
            // Picking a key opens the value editor. It is closed so that PsEnter can open it
            // afresh for the text.
            Form.cggRules->HideEditor();
            // The text is given without colons because the mask supplies them: "20261224 183000"
            // becomes "20261224 18:30:00", the form that the check accepts.
            PsEnter(Form.cggRules, 2, 1, QStringLiteral("20261224 183000"));
            QCOMPARE(rule->Value(), QStringLiteral("20261224 18:30:00"));
            QCOMPARE(Form.RuleCellState(2, 1), vsNormal);
            // "~" is refused with its text: Cancel keeps the old value.
            PsEnter(Form.cggRules, 0, 1, QStringLiteral("Customer name"));
            Form.cggRules->HideEditor();
            // The answer is queued before the text is entered, since the message comes up during
            // the commit.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            PsEnter(Form.cggRules, 2, 1, QStringLiteral("a~b"));
            // The value kept is the date-time from before: changing the key to a text key has not
            // cleared it. The position in the message counts from 1, so the "~" in "a~b" is at 2.
            QCOMPARE(rule->Value(), QStringLiteral("20261224 18:30:00"));
            QVERIFY(MessageBoxHook::ShownTexts().contains(QStringLiteral("Character \"~\" at position 2 is not allowed.")));
        }));
    }

    // With the session's sub area "[Without subarea]" only campaigns without sub areas are offered; the
    // list window keeps every campaign and selects each afterwards.
    void withoutSubArea()
    {
        QVERIFY(Start());
        QStringList offered, listed, selected;
        QVERIFY(InList([&](TfrmCampaigns &List) {
            const int index = List.AreaFilter->cbSubArea->findText(QStringLiteral("[Without subarea]"));
            // Setting the index from code is not a user's pick, and Qt sends no activated signal
            // for it. ChooseSubIndex is therefore called too, to carry out the choice.
            List.AreaFilter->cbSubArea->setCurrentIndex(index);
            List.AreaFilter->ChooseSubIndex(index);
            // The schedule window works on the list window's campaigns. The count before and after
            // shows that narrowing the choice there takes nothing out of the shared list.
            const int before = List.Campaigns()->Count();
            QVERIFY(InSchedule(List, QStringLiteral("norPlain"), [&](TPrioScheduleForm &Form) {
                offered = PsKeys(Form.cggCampaigns);
            }));
            QCOMPARE(List.Campaigns()->Count(), before);
            // Walks through all rows and asks for the selected campaign each time, so a row that
            // no longer leads to its campaign would be noticed. This grid has no blank row to
            // leave out.
            for (int r = 1; r < List.rqg->RowCount(); ++r) {
                List.rqg->GoToCell(1, r);
                selected << List.Selected()->DBName();
            }
            // The list goes back to all sub areas, to show that the campaigns not offered before
            // are still there and can be selected.
            const int all = List.AreaFilter->cbSubArea->findText(QStringLiteral("[All]"));
            List.AreaFilter->cbSubArea->setCurrentIndex(all);
            List.AreaFilter->ChooseSubIndex(all);
            for (int r = 1; r < List.rqg->RowCount(); ++r) {
                List.rqg->GoToCell(1, r);
                listed << List.Selected()->DBName();
            }
        }));
        offered.sort();
        selected.sort();
        listed.sort();
        // norPlain is the campaign that Start adds without a sub area. The lists are sorted first,
        // so only their contents count.
        QCOMPARE(offered, (QStringList{"norOld", "norPlain"}));
        QCOMPARE(selected, (QStringList{"norOld", "norPlain"}));
        QCOMPARE(listed, (QStringList{"norDial", "norOld", "norPlain", "northSales"}));
    }

    // Cancel drops the edits: a rename saved in the list window afterwards sends no strategy or schedule
    // call, and the window shows the server's schedule again.
    void cancelDropsTheEdits()
    {
        QVERIFY(Start());
        QStringList calls, again;
        QString name12;
        QVERIFY(InList([&](TfrmCampaigns &List) {
            QVERIFY(InSchedule(List, QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
                const int row = PsRowOfKey(Form.cggStrategy, QStringLiteral("12"));
                PsEnter(Form.cggStrategy, 1, row, QStringLiteral("Renamed strategy"));
                // The rename opens the change editor next; it is closed so that the schedule edit
                // isn't mixed with an open cell.
                Form.cggStrategy->HideEditor();
                PsScheduleMonday(Form);
                // Makes sure that there are unsaved edits before Cancel. Without this, the check
                // after it would also pass if nothing had been changed.
                QVERIFY(!Form.CurrentCampaign()->IsSaved());
                Form.btnCancel->click();
            }));
            TCampaign *c = List.Campaigns()->FindCampaign(QStringLiteral("northSales"));
            QVERIFY(c->IsSaved());
            // Emptied after the window has closed, so the log holds only what the rename and its
            // save send.
            FBed.Servers->Host().ClearCallLog();
            const int row = PsRowOfKey(List.rqg, QStringLiteral("northSales"));
            List.rqg->GoToCell(1, row);
            List.rqg->Edit(1, row);
            if (auto *le = qobject_cast<QLineEdit *>(List.rqg->CurrentEditor()))
                le->setText(QStringLiteral("North sales renamed"));
            List.rqg->CommitEditor();
            List.btnSave->click();
            // Taken before the window is opened again, so the calls belong to the save alone.
            calls = PrioCalls();
            QVERIFY(InSchedule(List, QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
                again = PsKeys(Form.cggStrategy);
                name12 = Form.cggStrategy->Cells(1, PsRowOfKey(Form.cggStrategy, QStringLiteral("12")));
            }));
        }));
        // Shows that the save did reach the server. Only then does the empty list of strategy
        // calls mean that Cancel dropped the edits.
        QCOMPARE(FBed.Value("SELECT gui_description FROM campaign WHERE campaign_name = 'northSales'"),
                 QStringLiteral("North sales renamed"));
        QCOMPARE(calls, QStringList());
        QCOMPARE(again, (QStringList{"12", "13"}));
        QCOMPARE(name12, QStringLiteral("Mornings first"));
    }

    // A refused schedule change keeps the window open with the message and the campaign changed; OK
    // after the fault is gone saves.
    void refusedSaveKeepsTheWindow()
    {
        QVERIFY(Start());
        bool openAfterRefusal = false, changedAfterRefusal = false, closed = false;
        QStringList shown;
        TSpFault fault;
        // The fault makes the named call answer with a result code other than 0 and this message,
        // as a refusal by the server would.
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("Campaign does not exist.");
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            Form.cggStrategy->GoToCell(1, PsRowOfKey(Form.cggStrategy, QStringLiteral("13")));
            PsSettle();
            PsScheduleMonday(Form);
            // The fault is put in only after the window has loaded and the span is made, and it
            // applies to the schedule call by name.
            FBed.Servers->Host().InjectFault(QStringLiteral("CampaignPrioStrategyScheduleChange2"), fault);
            Form.btnOK->click();
            PsSettle();
            openAfterRefusal = Form.isVisible();
            changedAfterRefusal = !Form.CurrentCampaign()->IsSaved();
            shown = MessageBoxHook::ShownTexts();
            // With the fault gone, the second OK sends the same edits again. That works only
            // because the refused save left the campaign marked as changed.
            FBed.Servers->Host().ClearFaults();
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
            // QTRY_VERIFY leaves the lambda when its time runs out, so this line is reached only
            // if the window has closed.
            closed = true;
        }));
        QVERIFY(openAfterRefusal);
        QVERIFY(changedAfterRefusal);
        QVERIFY(closed);
        QVERIFY2(shown.join(QLatin1Char('|')).contains(QStringLiteral("Campaign does not exist.")), qPrintable(shown.join('|')));
        // One span that the strategy had before and the one added on Monday. A retry that stored
        // the new span twice would give 3.
        QCOMPARE(Column("SELECT count(*) FROM prio_strategy_span WHERE campaign_name = 'northSales' AND strategy_id = 13"),
                 QStringList{"2"});
    }

    // A campaign marked deleted in the list window is not deleted by this window's OK; the campaign
    // current here is selected in the list window afterwards.
    void okLeavesListDeletionsAndSelectsBack()
    {
        QVERIFY(Start());
        QString selectedAfter;
        QVERIFY(InList([&](TfrmCampaigns &List) {
            List.rqg->GoToCell(1, PsRowOfKey(List.rqg, QStringLiteral("norOld")));
            List.DeleteSelected();
            // DeleteSelected only marks the campaign; its row on the server goes with a save in
            // the list window, which this test doesn't do.
            QVERIFY(List.Campaigns()->FindCampaign(QStringLiteral("norOld"))->IsDeleted());
            QVERIFY(InSchedule(List, QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
                QVERIFY(PsRowOfKey(Form.cggCampaigns, QStringLiteral("norOld")) > 0);
                // The edit is made on northSales and norDial becomes current afterwards, so OK
                // also has to save a changed campaign that isn't the current one.
                PsScheduleMonday(Form);
                Form.cggCampaigns->GoToCell(0, PsRowOfKey(Form.cggCampaigns, QStringLiteral("norDial")));
                PsSettle();
                QCOMPARE(Form.CurrentCampaign()->DBName(), QStringLiteral("norDial"));
                Form.btnOK->click();
                QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
            }));
            // Read after the schedule window has closed: the selection follows the campaign that
            // was current there, not the one it was opened for.
            selectedAfter = List.Selected() ? List.Selected()->DBName() : QString();
            QVERIFY(List.Campaigns()->FindCampaign(QStringLiteral("norOld"))->IsDeleted());
        }));
        QCOMPARE(selectedAfter, QStringLiteral("norDial"));
        QCOMPARE(FBed.Value("SELECT count(*) FROM campaign WHERE campaign_name = 'norOld'"), QStringLiteral("1"));
        // Three stored spans, two of strategy 12 and one of 13, plus the one added here.
        QCOMPARE(FBed.Value("SELECT count(*) FROM prio_strategy_span WHERE campaign_name = 'northSales'"), QStringLiteral("4"));
    }

    // Delete in the campaign grid, by the key and by the grid's own command, then either way out: the
    // campaigns are the list window's, none is marked deleted there and nothing is left to save.
    void campaignGridDeletesNothing_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("ok");
        QTest::newRow("Delete key, Cancel") << true << false;
        QTest::newRow("Delete key, OK") << true << true;
        QTest::newRow("grid's delete, Cancel") << false << false;
    }
    void campaignGridDeletesNothing()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, ok);
        QVERIFY(Start());
        QStringList deleted;
        // Starts as true, so the check at the end fails if the lambda never gets to read the
        // button.
        bool saveEnabled = true;
        QVERIFY(InList([&](TfrmCampaigns &List) {
            QVERIFY(InSchedule(List, QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
                Form.show();
                // Tries a campaign other than the opened one and the opened one itself.
                for (const QString key : {QStringLiteral("norOld"), QStringLiteral("northSales")}) {
                    Form.cggCampaigns->GoToCell(0, PsRowOfKey(Form.cggCampaigns, key));
                    PsSettle();
                    if (byKey) {
                        // The key press goes to the inner grid widget with the focus on it, the
                        // way a user's would; the other branch calls the grid's delete command
                        // directly.
                        Form.cggCampaigns->Grid()->setFocus();
                        QTest::keyClick(Form.cggCampaigns->Grid(), Qt::Key_Delete);
                    } else {
                        Form.cggCampaigns->StdDel();
                    }
                    PsSettle();
                }
                (ok ? Form.btnOK : Form.btnCancel)->click();
                QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
            }));
            // Looks through the list window's own campaigns after the schedule window has closed,
            // since a mark left on a shared object would show here and be carried out by the next
            // save there.
            for (TRQObject *o : *List.Campaigns())
                if (o->IsDeleted())
                    deleted << o->DBName();
            saveEnabled = List.btnSave->isEnabled();
        }));
        QCOMPARE(deleted, QStringList());
        QVERIFY(!saveEnabled);
    }

    // The concurrency check: the server's events per event; summed, no half-hour whose records sum to 0;
    // "Sum org. areas" only over the top-left header cell.
    void concurrencyCheck()
    {
        // Strategy 12 gets 7 records, so its half-hours have a sum above 0 and stay in the summed
        // list.
        FBed.Servers->Host().Exec("UPDATE prio_strategy SET affected_records = 7 WHERE strategy_id = 12");
        QVERIFY(Start());
        // Builds the expected list straight from the tables. Each span gives two events, one at
        // its start and one at stop_minutes + 1, because the stop minute is the last one inside
        // the span: 08:00 to 09:30 is stored as 480 to 569 and gives events at 480 and 570. Events
        // of the same area, weekday and minute are counted together and their records added up.
        const QStringList server = Column(
            "SELECT orgarea_gui_description || '|' || activity_minutes || '|' || weekday_no || '|' || no_of_activities "
            "|| '|' || potentially_affected_records FROM (SELECT o.gui_description AS orgarea_gui_description, e.minutes "
            "AS activity_minutes, e.weekday_no, count(*) AS no_of_activities, sum(e.records) AS "
            "potentially_affected_records FROM (SELECT c.orgarea_name, sp.weekday_no, sp.start_minutes AS minutes, "
            "st.affected_records AS records FROM prio_strategy_span sp JOIN prio_strategy st ON st.strategy_id = "
            "sp.strategy_id JOIN campaign c ON c.campaign_name = sp.campaign_name UNION ALL SELECT c.orgarea_name, "
            "sp.weekday_no, sp.stop_minutes + 1, st.affected_records FROM prio_strategy_span sp JOIN prio_strategy st ON "
            "st.strategy_id = sp.strategy_id JOIN campaign c ON c.campaign_name = sp.campaign_name) e JOIN orgarea o ON "
            "o.orgarea_name = e.orgarea_name GROUP BY o.orgarea_name, e.weekday_no, e.minutes ORDER BY o.orgarea_name, "
            "e.weekday_no, e.minutes)");
        QStringList perEvent, summed, shownTimes;
        // Both start with the opposite of what is expected, so a menu that was not checked can't
        // pass.
        bool overCorner = false, overCell = true;
        QVERIFY(InScheduleOf(QStringLiteral("northSales"), [&](TPrioScheduleForm &Form) {
            Form.btnCheck->click();
            TPrioHeatListForm *heat = Form.HeatList();
            QVERIFY(heat);
            QTRY_VERIFY_WITH_TIMEOUT(heat->isVisible(), 2000);
            QCOMPARE(heat->windowTitle(), QStringLiteral("Concurrency check"));
            TRQGridFrame *grid = heat->cggEvents;
            QCOMPARE(grid->Cells(0, 0), QStringLiteral("Organisation area"));
            const QStringList days{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
            for (int r = 1; r < grid->RowCount(); ++r) {
                const QString time = grid->Cells(1, r);
                shownTimes << time;
                // Turns the shown time back into minutes: "09:30" gives 9 * 60 + 30 = 570, to
                // match the query's numbers.
                const int minutes = time.left(2).toInt() * 60 + time.mid(3, 2).toInt();
                // The day names are turned into the server's weekday numbers, where Monday is 1. A
                // name not in the list would give 0, which matches no weekday.
                perEvent << QStringList{grid->Cells(0, r), QString::number(minutes),
                                        QString::number(days.indexOf(grid->Cells(2, r)) + 1), grid->Cells(3, r),
                                        grid->Cells(4, r)}
                                .join(QLatin1Char('|'));
            }
            // The menu over the top-left header cell, then over a data cell.
            QHeaderView *header = grid->Grid()->horizontalHeader();
            // Four pixels from the left edge lies within the first column's header. The event is
            // sent to the header's viewport itself, so no real mouse is needed.
            const QPoint cornerPos(4, header->height() / 2);
            QContextMenuEvent corner(QContextMenuEvent::Mouse, cornerPos, header->viewport()->mapToGlobal(cornerPos));
            QCoreApplication::sendEvent(header->viewport(), &corner);
            overCorner = heat->miSumArea->isVisible();
            // The menu is closed before the next event, so the second reading comes from the menu
            // opened over the cell.
            grid->GridMenu()->hide();
            const QRect cell = grid->Grid()->visualRect(grid->Model()->index(0, 1));
            QContextMenuEvent inside(QContextMenuEvent::Mouse, cell.center(), grid->Grid()->viewport()->mapToGlobal(cell.center()));
            QCoreApplication::sendEvent(grid->Grid()->viewport(), &inside);
            overCell = heat->miSumArea->isVisible();
            grid->GridMenu()->hide();
            heat->miSumArea->setChecked(true);
            // Ticking the entry from code is not a click on it, so its handler is called as well
            // to make the list switch over.
            heat->miSumAreaClick();
            QCOMPARE(grid->Cells(0, 0), QStringLiteral("Organisation areas"));
            for (int r = 1; r < grid->RowCount(); ++r)
                summed << QStringList{grid->Cells(0, r), grid->Cells(1, r), grid->Cells(2, r), grid->Cells(3, r),
                                      grid->Cells(4, r)}
                              .join(QLatin1Char('|'));
            // Row 0 is the caption: once the list is summed, the hints of the headers have to
            // speak of sums.
            TGridHintInfo info;
            grid->OnCellHint(grid, 4, 0, info);
            QCOMPARE(info.HintStr, QStringLiteral("Sum of potentially affected records"));
            grid->OnCellHint(grid, 3, 0, info);
            QCOMPARE(info.HintStr, QStringLiteral("Sum of activation and inactivation events"));
        }));
        // Strategy 13's Monday span lasts to midnight: it ends at 00:00 on Tuesday, never "24:00".
        QStringList expected;
        // The query leaves an end at midnight as minute 1440 of the same day, while the window
        // shows it on the next. The weekday moves on with % 7 + 1: Monday 1 becomes 2 and Sunday 7
        // becomes 1, and 1440 becomes 0. Nothing is sorted again, so the window must also keep the
        // query's order.
        for (const QString &row : server) {
            QStringList f = row.split(QLatin1Char('|'));
            if (f.value(1).toInt() >= 1440) {
                f[2] = QString::number(f.value(2).toInt() % 7 + 1);
                f[1] = QString::number(f.value(1).toInt() % 1440);
            }
            expected << f.join(QLatin1Char('|'));
        }
        // Makes sure that the rows do contain the midnight case, here Tuesday 00:00 with one event
        // and no records. Otherwise the comparison could pass without testing it.
        QVERIFY(expected.contains(QStringLiteral("North|0|2|1|0")));
        QCOMPARE(perEvent, expected);
        QVERIFY(!shownTimes.contains(QStringLiteral("24:00")));
        QVERIFY(overCorner);
        QVERIFY(!overCell);
        // Strategy 12 (7 records) on Monday 08:00-09:30 and Wednesday 08:00-10:00; 13 has none.
        QCOMPARE(summed, (QStringList{"1|08:00|Monday|1|7", "1|09:30|Monday|1|7", "1|08:00|Wednesday|1|7",
                                      "1|10:00|Wednesday|1|7"}));
    }
};

// Supplies main with an application object for the widgets. The moc file is included after it
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TPrioScheduleFrmAdminTest)
#include "prioschedulefrm_admin_qtest.moc"
