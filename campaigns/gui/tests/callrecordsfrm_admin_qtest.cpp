// The callback records window inside Admin, logged in against the three test servers and opened by its
// action: the search constraint it builds and what it finds on the server, its error texts, the
// operations on a selection with their reports, and the call record window adding, editing and saving
// several records (the counted values, the saves in steps, a refusal in the middle).
#include "campaigns/gui/callrecordaddfrm.h"
#include "campaigns/gui/callrecordsfrm.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "campaigns/stringfreqlist.h"
#include "model/udata.h"
#include "recordgrid_helper.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridmodel.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

namespace {

// The grid row of the record with this id.
int RowOfId(TRQGridFrame *Grid, const QString &Id)
{
    // Row 0 holds the captions, so records start at 1, and a row without an object is passed over.
    // The result is -1 when the id is not in the grid, which the delete test relies on to show
    // that a row has gone.
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Id)
            return r;
    return -1;
}

// A key chosen in a constraint row, by its key name.
void ChooseKey(QComboBox *Box, const QString &Key)
{
    // findData gives -1 for a key the box does not offer. The QVERIFY2 then marks the test as
    // failed but returns only from this helper, so the caller goes on with whatever key was chosen
    // before.
    const int index = Box->findData(Key);
    QVERIFY2(index >= 0, qPrintable(Key));
    Box->setCurrentIndex(index);
}

// The lines the marker at the right end of a value cell draws, as offsets from the cell's top, read from
// the painted grid down the marker's middle (the pixels that differ from its fill); Boxed when that fill
// differs from the cell's own background.
struct TMarkerRead
{
    // Stays false, with Lines empty, when the cell is too small to read, so such a cell looks the
    // same as one without a marker.
    bool Boxed = false;
    QList<int> Lines;
};
TMarkerRead ReadMarker(TRQGridFrame *Grid, int Row)
{
    TAccessibleGrid *view = Grid->Grid();
    // Column 1 is the value column. Only the cell's own rectangle is grabbed, which makes every y
    // below an offset from the top of the cell.
    const QRect cell = view->visualRect(view->CellIndex(1, Row));
    const QImage image = view->viewport()->grab(cell).toImage();
    TMarkerRead read;
    if (image.width() < 8 || image.height() < 4)
        return read;
    // The marker is sampled three pixels in from the right edge. Its fill is taken at y 1, above
    // the first line, and compared with the pixel at the same height in the middle of the cell,
    // which stands for the plain background.
    const int x = image.width() - 3;
    const QRgb fill = image.pixel(x, 1);
    read.Boxed = fill != image.pixel(image.width() / 2, 1);
    // The top and bottom pixel rows are left out so that the cell's edges are not taken for lines.
    // A marker for two values reads as 3 and 6.
    for (int y = 1; y < image.height() - 1; ++y)
        if (image.pixel(x, y) != fill)
            read.Lines << y;
    return read;
}

} // namespace

// Each test writes its rows straight into the test server's database with Seed, brings Admin up
// with Start and then works the window through InWindow. Results are checked on two sides: the
// grid and record list for what the window believes, and Stored or FBed.Value for what the server
// really holds. Rows are seeded before Start in general, but a test may also add or delete them
// while the window is open to make the two sides differ. MessageBoxHook captures the message
// boxes, so their texts can be compared after the click that raised them.
class TCallRecordsFrmAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TCallRecordsFrm> FBed{QStringLiteral("actCallRecords")};

    // Writes the area, the right on callback records and the contact data keys before FBed.Start,
    // so that they are in place when Admin comes up. Tests call this one and not FBed.Start,
    // because InWindow chooses the area North that is inserted here.
    bool Start()
    {
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                  "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'callRecord', 'Callback records')");
        // OR IGNORE keeps a key that is already in the table with its existing definition. The
        // subset below also lists customerName, for which no udata row is written here, so that
        // key has to come from the server's own data.
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('Errand', 'Errand', 'write', 'store', 0), ('outgoingAddress', 'Phone number', 'write', 'store', 0), "
                  "('dateTimeStart', 'Start time', 'write', 'store', 0), ('dateTimeStop', 'Stop time', 'write', "
                  "'store', 0), ('comment', 'Comment', 'write', 'throw', 0)");
        host.Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('callback', 'Errand'), "
                  "('callback', 'outgoingAddress'), ('callback', 'dateTimeStart'), ('callback', 'dateTimeStop'), "
                  "('callback', 'comment'), ('callback', 'customerName')");
        return FBed.Start();
    }
    // A callback record of North; its id.
    QString Seed(const QString &Status, int Prio, const QString &Comment, const QString &Customer = QString())
    {
        // The values are bound and not pasted in, so a customer such as O'Brien needs no escaping.
        // A null Customer is stored as an empty string, not as NULL.
        FBed.Servers->Host().Exec(
            "INSERT INTO callback_record (orgarea_name, record_status, date_time_start, date_time_stop, "
            "outgoing_address, errand, comment, prio, customer_name) VALUES ('nor', :s, '20261220 09:00:00', "
            "'20261221 17:00:00', '+4670100', 'support', :c, :p, :n)",
            {{"s", Status}, {"c", Comment}, {"p", Prio}, {"n", Customer.isNull() ? QStringLiteral("") : Customer}});
        // Takes the highest id as that of the row just inserted, which holds as long as ids grow
        // and nothing else inserts in between.
        return FBed.Value(QStringLiteral("SELECT MAX(record_id) FROM callback_record"));
    }
    // Reads the server's row and not the window's copy. Column and Id are pasted into the SQL text
    // as they are, so pass only a column name and an id that came from the database.
    QString Stored(const QString &Column, const QString &Id)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM callback_record WHERE record_id = %2").arg(Column, Id));
    }
    // Chooses North before the test's own steps run, because every record from Seed belongs to the
    // area nor and a search in another area would miss it.
    bool InWindow(const std::function<void(TCallRecordsFrm &)> &Inside)
    {
        return FBed.InWindow([&](TCallRecordsFrm &Form) {
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            Inside(Form);
        });
    }
    // Every status searched, the result in the grid.
    void SearchAll(TCallRecordsFrm &Form)
    {
        // A newly opened window searches only open records, as the first constraint in
        // theConstraintAndWhatItFinds shows, so the other statuses have to be checked as well.
        for (QCheckBox *c : {Form.chOpen, Form.chActive, Form.chPaused, Form.chClosing, Form.chClosed})
            c->setChecked(true);
        Form.btnSearch->click();
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // The bed is begun and ended around every single test, so each starts with only its own
    // callback records. Exact totals such as 450 records, or one row left after a delete, depend
    // on that.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    void theConstraintAndWhatItFinds()
    {
        const QString p3 = Seed(QStringLiteral("open"), 3, QStringLiteral("low"));
        const QString p5 = Seed(QStringLiteral("open"), 5, QStringLiteral("middle"), QStringLiteral("O'Brien"));
        const QString p7 = Seed(QStringLiteral("open"), 7, QStringLiteral("high"));
        // Shares prio 5 with the second record but is paused. Were the status condition lost, the
        // search for prio equal to 5 below would find two records and not one.
        Seed(QStringLiteral("paused"), 5, QStringLiteral("paused one"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            QString error;
            // The text is compared exactly, doubled and trailing spaces included, so a change in
            // how the parts are joined shows up here even when the search would find the same
            // records.
            QCOMPARE(Form.BuildConstraint(error),
                     QStringLiteral(" (  contactSourceType = 'callback' )  AND (  recordStatus = 'open' ) "));
            QVERIFY(error.isEmpty());

            // Two rows joined with OR, the quote of a value doubled.
            Form.rbOr->setChecked(true);
            // Only checked rows enter the constraint. They are joined inside brackets of their
            // own, which keeps the OR from reaching the type and status conditions that follow
            // with AND.
            Form.CheckBox[0]->setChecked(true);
            ChooseKey(Form.cbUdata[0], QStringLiteral("customerName"));
            Form.cbCompare[0]->setCurrentIndex(0);
            Form.edtUdataValue[0]->setText(QStringLiteral("O'Brien"));
            Form.CheckBox[1]->setChecked(true);
            ChooseKey(Form.cbUdata[1], QStringLiteral("comment"));
            // The relation is chosen by its position in the box: 0 gives = and 3 gives <>, as the
            // expected text below shows.
            Form.cbCompare[1]->setCurrentIndex(3);
            Form.edtUdataValue[1]->setText(QStringLiteral("x"));
            QCOMPARE(Form.BuildConstraint(error),
                     QStringLiteral("( customerName = 'O''Brien' OR comment <> 'x' ) AND (  contactSourceType = "
                                    "'callback' )  AND (  recordStatus = 'open' ) "));
            Form.btnSearch->click();
            // All three open records have a comment other than x, so each satisfies the OR, while
            // the paused one is kept out by the status condition. The 1 taken off is the caption
            // row.
            QCOMPARE(Form.cggResult->RowCount() - 1, 3);
            QCOMPARE(Form.lblSearchResult->text(), QStringLiteral("Displaying (3) records."));

            // Each relation finds exactly its records.
            Form.rbAnd->setChecked(true);
            Form.CheckBox[1]->setChecked(false);
            ChooseKey(Form.cbUdata[0], QStringLiteral("prio"));
            Form.edtUdataValue[0]->setText(QStringLiteral("5"));
            // With prio 3, 5 and 7 compared to 5, position 0 (equal) finds 5, position 1 (greater)
            // finds 7, position 2 (less) finds 3 and position 3 (not equal) finds 3 and 7.
            // Reordering the relation box would break this table.
            const struct
            {
                int Relation;
                QStringList Ids;
            } relations[] = {{0, {p5}}, {1, {p7}}, {2, {p3}}, {3, {p3, p7}}};
            for (const auto &c : relations) {
                Form.cbCompare[0]->setCurrentIndex(c.Relation);
                Form.btnSearch->click();
                QStringList found;
                for (int r = 1; r < Form.cggResult->RowCount(); ++r)
                    found << Form.cggResult->RQObjects(r)->DBName();
                // Makes the comparison independent of the order of the grid. The ids are sorted as
                // text, so the expected lists must be in text order too.
                found.sort();
                QCOMPARE(found, c.Ids);
            }
        }));
    }

    void theSearchErrorsNameTheirControl()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            // Ends in a newline because each problem begins with one, as the direct calls of
            // BuildConstraint below show.
            const QString prefix = QStringLiteral("There was a problem with the search constraints: \n");
            // A key without a relation, then a row without a key.
            Form.CheckBox[2]->setChecked(true);
            ChooseKey(Form.cbUdata[2], QStringLiteral("prio"));
            // Reset before each click drops the texts of earlier boxes, so that ShownTexts can be
            // compared with this click's box alone.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnSearch->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{prefix + "Relation is empty in one of the constraints"});
            QCOMPARE(Form.focusWidget(), Form.cbCompare[2]);
            // Takes the key away while the row stays checked. The test has chosen no relation
            // either, yet one message is expected: a row reports its missing key first and then
            // says nothing about the relation.
            Form.cbUdata[2]->setCurrentIndex(-1);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnSearch->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{prefix + "Contact data key field is empty in one of the constraints"});
            QCOMPARE(Form.focusWidget(), Form.cbUdata[2]);
            // A value that fails the key's check.
            ChooseKey(Form.cbUdata[2], QStringLiteral("prio"));
            Form.cbCompare[2]->setCurrentIndex(0);
            Form.edtUdataValue[2]->setText(QStringLiteral("many"));
            QString error;
            // Called directly, so the error comes back in the argument and no box is involved.
            // Only the beginning is compared, since the key's own check supplies the rest of the
            // text.
            Form.BuildConstraint(error);
            QVERIFY2(error.startsWith(QStringLiteral("\nValue for ") + Form.cbUdata[2]->currentText() +
                                      QStringLiteral(" is not valid. ")),
                     qPrintable(error));
            QCOMPARE(Form.focusWidget(), Form.edtUdataValue[2]);
            // Unchecking a row must also empty its value and disable its key box, so nothing of
            // the refused value remains when the row is used again.
            Form.CheckBox[2]->setChecked(false);
            QVERIFY(Form.edtUdataValue[2]->text().isEmpty());
            QVERIFY(!Form.cbUdata[2]->isEnabled());

            // No status at all: no search, and the group says why.
            Form.chOpen->click();
            QVERIFY(!Form.btnSearch->isEnabled());
            QCOMPARE(Form.gbStatus->toolTip(), QStringLiteral("At least one status must be selected."));
            // The error is still reported although the button is disabled. The variable holds the
            // text of the earlier refused value at this point, so the exact comparison also shows
            // that BuildConstraint starts its error text afresh.
            Form.BuildConstraint(error);
            QCOMPARE(error, QStringLiteral("\nAt least one type record status must be selected"));
            Form.chPaused->click();
            QVERIFY(Form.btnSearch->isEnabled());
            QVERIFY(Form.gbStatus->toolTip().isEmpty());
        }));
    }

    void theSearchButtonReportsEveryProblemAtOnce()
    {
        Seed(QStringLiteral("open"), 5, QStringLiteral("found"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            const QString prefix = QStringLiteral("There was a problem with the search constraints: ");
            // One state of the search form and what the button should answer. Empty Lines means
            // that no box may appear and the search must run; otherwise exactly one box is
            // expected, with as many lines as listed, in the same order. Name serves as the
            // failure message.
            struct TErrorCase
            {
                const char *Name;
                std::function<void()> Set;
                QStringList Lines; // each line of the box after the prefix begins so
                QWidget *Focus;    // null: not checked
            };
            // The case without an error has to stay last. The others require an empty record list,
            // and once a search has succeeded the list holds its one record.
            const TErrorCase cases[] = {
                {"a value the key refuses",
                 [&] {
                     Form.CheckBox[3]->setChecked(true);
                     ChooseKey(Form.cbUdata[3], QStringLiteral("prio"));
                     Form.cbCompare[3]->setCurrentIndex(1);
                     Form.edtUdataValue[3]->setText(QStringLiteral("many"));
                 },
                 {QStringLiteral("Value for Priority is not valid. ")},
                 Form.edtUdataValue[3]},
                {"no type of call record",
                 [&] { Form.chCallback->setChecked(false); },
                 {QStringLiteral("At least one type of call record must be selected")},
                 nullptr},
                {"three problems, in the order found",
                 [&] {
                     // Row 0 has a key but no relation, row 4 a relation but no key, and no record
                     // type is checked. That gives three lines in one box, and the focus ends on
                     // the later of the two faulty rows.
                     Form.CheckBox[0]->setChecked(true);
                     ChooseKey(Form.cbUdata[0], QStringLiteral("comment"));
                     Form.CheckBox[4]->setChecked(true);
                     Form.cbCompare[4]->setCurrentIndex(0);
                     Form.chCallback->setChecked(false);
                 },
                 {QStringLiteral("Relation is empty in one of the constraints"),
                  QStringLiteral("Contact data key field is empty in one of the constraints"),
                  QStringLiteral("At least one type of call record must be selected")},
                 Form.cbUdata[4]},
                {"nothing wrong: no box, the records found", [] {}, {}, nullptr},
            };
            for (const TErrorCase &c : cases) {
                // Clears what the previous case left behind. Without it, the refused value in row
                // 3 would still be checked and add its own line to the cases after it.
                for (QCheckBox *box : Form.CheckBox)
                    box->setChecked(false);
                Form.chCallback->setChecked(true);
                c.Set();
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                Form.btnSearch->click();
                const QStringList shown = MessageBoxHook::ShownTexts();
                MessageBoxHook::Reset();
                if (c.Lines.isEmpty()) {
                    QVERIFY2(shown.isEmpty(), c.Name);
                    QVERIFY2(Form.Records()->Count() == 1, c.Name);
                    QVERIFY2(Form.lblSearchResult->text() == QStringLiteral("Displaying (1) records."),
                             c.Name);
                    continue;
                }
                QVERIFY2(shown.size() == 1, c.Name);
                QVERIFY2(shown.first().startsWith(prefix + QLatin1Char('\n')), qPrintable(shown.first()));
                // Cuts off the prefix and the newline after it, leaving one line per problem. The
                // third case must give three lines here, so a repeated or stray message fails the
                // size check.
                const QStringList lines = shown.first().mid(prefix.size() + 1).split(QLatin1Char('\n'));
                QVERIFY2(lines.size() == c.Lines.size(), qPrintable(shown.first()));
                for (int i = 0; i < lines.size(); ++i)
                    QVERIFY2(lines.at(i).startsWith(c.Lines.at(i)), qPrintable(shown.first()));
                if (c.Focus)
                    QVERIFY2(Form.focusWidget() == c.Focus, c.Name);
                // Nothing was searched.
                QVERIFY2(Form.Records()->Count() == 0, c.Name);
            }

            // Neither joining word chosen: the search stops without a word (a search would find two now).
            Seed(QStringLiteral("open"), 6, QStringLiteral("later"));
            // A checked radio button in an exclusive group cannot be unchecked from code, so the
            // exclusivity is lifted for this one state. It is put back below, after the button has
            // been checked again.
            Form.rbAnd->setAutoExclusive(false);
            Form.rbAnd->setChecked(false);
            QVERIFY(!Form.rbOr->isChecked());
            MessageBoxHook::Activate();
            Form.btnSearch->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            MessageBoxHook::Reset();
            QCOMPARE(Form.Records()->Count(), 1);
            Form.rbAnd->setChecked(true);
            Form.rbAnd->setAutoExclusive(true);
        }));
    }

    void operationsOnASelectionReportTheirCounts()
    {
        const QString active = Seed(QStringLiteral("active"), 5, QStringLiteral("a"));
        const QString paused1 = Seed(QStringLiteral("paused"), 5, QStringLiteral("b"));
        const QString paused2 = Seed(QStringLiteral("paused"), 5, QStringLiteral("c"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            SearchAll(Form);
            QCOMPARE(Form.cggResult->RowCount() - 1, 3);
            SelectRecordRows(Form.cggResult, 1, 3);
            QCOMPARE(Form.SelectedRecords().size(), 3);
            QVERIFY(Form.actUnpause->isEnabled());
            QVERIFY(Form.btnUnpause->isEnabled());
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnUnpause->click();
            // The two paused records are opened, and the active one counts as skipped because
            // there is nothing to unpause. Skipped records are reported but not treated as
            // failures.
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"2 records updated, 1 records skipped."});
            QCOMPARE(Stored("record_status", paused1), QStringLiteral("open"));
            QCOMPARE(Stored("record_status", paused2), QStringLiteral("open"));
            QCOMPARE(Stored("record_status", active), QStringLiteral("active"));
            QCOMPARE(Form.cggResult->Cells(1, RowOfId(Form.cggResult, paused1)), QStringLiteral("open"));

            // A refusal on one record of three: reported with its message, the record read again.
            FBed.Servers->Host().InjectFault(QStringLiteral("APreviewChangeCallbackRecord"),
                                             TSpFault{1, false, QString(), 1, 1});
            SelectRecordRows(Form.cggResult, 1, 3);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnPause->click();
            const QStringList shown = MessageBoxHook::ShownTexts();
            QCOMPARE(shown.size(), 1);
            // Only the beginning is compared, because the server's own message follows after the
            // newline. None is skipped this time: the active record can be paused just as the two
            // open ones can.
            QVERIFY2(shown.first().startsWith(QStringLiteral("2 records updated, 0 records skipped and 1 records "
                                                             "failed due to the following error:\n")),
                     qPrintable(shown.first()));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM callback_record WHERE record_status = 'paused'")),
                     QStringLiteral("2"));
            // Compares every row with the server, the refused record included. Its row must show
            // the status the server still has and not the paused status that was attempted.
            for (int r = 1; r < Form.cggResult->RowCount(); ++r) {
                const auto *rec = static_cast<TCallRecord *>(Form.cggResult->RQObjects(r));
                QCOMPARE(rec->GetStatusText(), Stored("record_status", rec->DBName()));
            }

            // Delete: a record gone already leaves its row and is reported; a refused one keeps its row.
            const QString gone = Form.cggResult->RQObjects(2)->DBName();
            const QString kept = Form.cggResult->RQObjects(3)->DBName();
            // Removes the record behind the window's back, so the window still lists it and tries
            // to erase it.
            FBed.Servers->Host().Exec("DELETE FROM callback_record WHERE record_id = " + gone);
            FBed.Servers->Host().InjectFault(QStringLiteral("APreviewEraseRecord"), TSpFault{1, false, QString(), 2, 1});
            SelectRecordRows(Form.cggResult, 1, 3);
            MessageBoxHook::Reset();
            // Supplies the Ok for the confirmation that comes before any record is erased. The
            // first captured text is that question and the last is the report.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnErase->click();
            const QStringList deleted = MessageBoxHook::ShownTexts();
            QCOMPARE(deleted.first(), QStringLiteral("Selected records will be permanently deleted."));
            QVERIFY2(deleted.last().contains(QStringLiteral("records failed")), qPrintable(deleted.last()));
            // The record list and the grid must lose the same rows, otherwise later operations
            // would take their records from the wrong row.
            QCOMPARE(Form.Records()->Count(), Form.cggResult->RowCount() - 1);
            QCOMPARE(RowOfId(Form.cggResult, gone), -1);
            // Of three records one is erased by the window, one was gone beforehand and one was
            // refused, which leaves one on the server.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM callback_record")), QStringLiteral("1"));
            QCOMPARE(Form.cggResult->RowCount() - 1, 1);
            QCOMPARE(RowOfId(Form.cggResult, kept), 1);
            QCOMPARE(Form.lblSearchResult->text(), QStringLiteral("Displaying (1) records."));
        }));
    }

    // The result's cells show an errand by its name and a date-time whole ("yyyy-mm-dd hh:nn:ss"), and the
    // columns fit them after the search: no cell is cut.
    void cellsShowNamesAndWholeDates()
    {
        FBed.Servers->Host().Exec(
            "INSERT OR IGNORE INTO udata_set_value (udata_key, orgarea_name, set_value, "
            "set_value_gui_desc, set_value_all_errands) VALUES ('Errand', 'nor', 'CMP', "
            "'Complaint', 1)");
        const QString id = Seed(QStringLiteral("open"), 4, QStringLiteral("named"));
        // Seed always writes the errand support, so the record is changed afterwards to the value
        // that was given a name above.
        FBed.Servers->Host().Exec(
            QStringLiteral("UPDATE callback_record SET errand = 'CMP' WHERE record_id = %1").arg(id));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            SearchAll(Form);
            const int row = RowOfId(Form.cggResult, id);
            QVERIFY(row > 0);
            // Looks the column up by its key, since position in FieldList and grid column go
            // together. Columns beyond the field list count as having no key. A missing key gives
            // a text that makes the comparison fail readably.
            auto cellOf = [&](const QString &Key) {
                for (int c = 0; c < Form.cggResult->ColCount(); ++c)
                    if (const TRQObject *k = c < Form.Records()->FieldList().Count()
                                                 ? Form.Records()->FieldList()[c]
                                                 : nullptr;
                        k && k->DBName() == Key)
                        return Form.cggResult->Cells(c, row);
                return QStringLiteral("(no column)");
            };
            QCOMPARE(cellOf(QStringLiteral("Errand")), QStringLiteral("Complaint"));
            // Stored as 20261220 09:00:00, so the cell has to add the dashes to the date and keep
            // the whole time.
            QCOMPARE(cellOf(QStringLiteral("dateTimeStart")), QStringLiteral("2026-12-20 09:00:00"));
            QCOMPARE(cellOf(QStringLiteral("dateTimeStop")), QStringLiteral("2026-12-21 17:00:00"));
            int col = -1, cutRow = -1;
            QVERIFY2(!Form.cggResult->FindCutCell(col, cutRow),
                     qPrintable(QStringLiteral("column %1 row %2: %3")
                                    .arg(col)
                                    .arg(cutRow)
                                    .arg(Form.cggResult->Cells(col, cutRow))));
        }));
    }

    void theRecordWindowAddsAndEditsOne()
    {
        const QString id = Seed(QStringLiteral("open"), 4, QStringLiteral("before"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            // Add: the record is stored and read back.
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                QCOMPARE(Rec.windowTitle(), QStringLiteral("Create callback record"));
                QCOMPARE(Rec.lblEditingRecs->text(), QStringLiteral("Editing 1 record(s)."));
                QCOMPARE(Rec.lblStatus->text(), QStringLiteral("Record status: open."));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("Errand")), QStringLiteral("sales"));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("outgoingAddress")), QStringLiteral("+4670999"));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("added here"));
                QVERIFY(Rec.btnOK->isEnabled());
                Rec.btnOK->click();
            }));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT errand || '|' || outgoing_address || '|' || record_status FROM "
                                               "callback_record WHERE comment = 'added here'")),
                     QStringLiteral("sales|+4670999|open"));
            // No search has been made yet, so the list holds only the record just added and not
            // the seeded one. An id above 0 shows that the record took over the number the server
            // gave it.
            QCOMPARE(Form.Records()->Count(), 1);
            QVERIFY(Form.Records()->GetItem(0)->GetId() > 0);

            // Edit changed and cancelled: the record is read again.
            SearchAll(Form);
            // Change works on the current row, and its button follows the actions, so the cell is
            // set first and the actions are updated before the click.
            Form.cggResult->GoToCell(0, RowOfId(Form.cggResult, id));
            Form.UpdateActions();
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                QCOMPARE(Rec.windowTitle(), QStringLiteral("Edit call record"));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("not kept"));
                Rec.btnCancel->click();
            }));
            auto *record = static_cast<TCallRecord *>(Form.cggResult->RQObjects(RowOfId(Form.cggResult, id)));
            // The window edits the record object the grid shows, so the cancelled comment must be
            // gone from that object as well as never having reached the server.
            QCOMPARE(record->FieldValue(QStringLiteral("comment")), QStringLiteral("before"));
            QCOMPARE(Stored("comment", id), QStringLiteral("before"));

            // A value that fails its check keeps OK disabled, the cell saying why.
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                const int row = Rec.RowOfKey(QStringLiteral("prio"));
                Rec.StoreValue(row, QStringLiteral("x"));
                QVERIFY(!Rec.btnOK->isEnabled());
                // Column 1 is the value column. The reason is trimmed so that a text of blanks
                // does not pass as an explanation.
                QVERIFY(!Rec.cggValues->OnMarkReason(1, row).trimmed().isEmpty());
                Rec.StoreValue(row, QStringLiteral("6"));
                QVERIFY(Rec.btnOK->isEnabled());
                Rec.btnOK->click();
            }));
            QCOMPARE(Stored("prio", id), QStringLiteral("6"));

            // The column menu: hidden and shown again, seven pixels per caption character.
            const int col = 2;
            // The menu's actions are in column order, so the same index serves both. Hiding sets
            // the width to 0, and showing computes it anew from the caption: 8 characters give 56
            // pixels.
            Form.pmColumns->actions().at(col)->setChecked(false);
            QCOMPARE(Form.cggResult->ColWidth(col), 0);
            Form.pmColumns->actions().at(col)->setChecked(true);
            QCOMPARE(Form.cggResult->ColWidth(col), 7 * int(Form.cggResult->Captions(col).size()));
        }));
    }

    void addedAndDuplicatedRecordsStayInTheWindowsArea()
    {
        // Areas that sort before North ("Sales", "Support") must not take the records.
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("Errand")), QStringLiteral("sales"));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("outgoingAddress")), QStringLiteral("+4670111"));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("in north"));
                Rec.btnOK->click();
            }));
            QCOMPARE(Form.Records()->Count(), 1);
            // A record that still needed a refresh would show that it was not read back from the
            // server after being added.
            QVERIFY(!Form.Records()->GetItem(0)->NeedsRefresh());
            Form.cggResult->GoToCell(0, 1);
            Form.UpdateActions();
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnCopy->click(); }, [&](TCallRecordAddFrm &Rec) {
                QCOMPARE(Rec.windowTitle(), QStringLiteral("Duplicate call record"));
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("copied in north"));
                Rec.btnOK->click();
            }));
            // Ordered by id, so the original comes before its copy. The area column proves where
            // each was stored, which the window's own list alone would not.
            QCOMPARE(FBed.Column(QStringLiteral("SELECT orgarea_name || ':' || comment FROM callback_record ORDER BY "
                                               "record_id")),
                     (QStringList{"nor:in north", "nor:copied in north"}));
            // Found again in the area they were made in.
            SearchAll(Form);
            QCOMPARE(Form.Records()->Count(), 2);
        }));
    }

    void severalRecordsShowTheirValuesAndSaveTogether()
    {
        Seed(QStringLiteral("open"), 5, QStringLiteral("one"));
        Seed(QStringLiteral("open"), 5, QStringLiteral("two"));
        Seed(QStringLiteral("paused"), 7, QStringLiteral("three"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            SearchAll(Form);
            SelectRecordRows(Form.cggResult, 1, 3);
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                QCOMPARE(Rec.windowTitle(), QStringLiteral("Edit call records"));
                QCOMPARE(Rec.lblEditingRecs->text(), QStringLiteral("Editing 3 record(s)."));
                QVERIFY(Rec.lblStatus->text().isEmpty());
                // Completes the count over all selected records before any cell is read, so that
                // the checks below do not depend on how far the counting has come.
                Rec.CountAllValues();
                const int prio = Rec.RowOfKey(QStringLiteral("prio"));
                // With prio 5, 5 and 7 the cell shows the value that occurs most. In the list a
                // value held by several records carries its count, as in 5 (2), while one held by
                // a single record stands alone.
                QCOMPARE(Rec.cggValues->Cells(1, prio), QStringLiteral("5"));
                QCOMPARE(Rec.ValueItems(prio), (QStringList{"5 (2)", "7"}));
                QVERIFY(Rec.FreqListOf(Rec.cggValues->RQObjects(prio)));
                // What the cells draw: a line per distinct value 3 pixels apart, no marker for one value.
                const struct
                {
                    const char *Key;
                    bool Boxed;
                    // Two distinct prio values give lines at 3 and 6, and three distinct comments
                    // give 3, 6 and 9. The start time is the same in every seeded record, so its
                    // cell has neither box nor lines.
                    QList<int> Lines;
                } marks[] = {
                    {"prio", true, {3, 6}}, {"comment", true, {3, 6, 9}}, {"dateTimeStart", false, {}}};
                for (const auto &m : marks) {
                    const int row = Rec.RowOfKey(QString::fromLatin1(m.Key));
                    QVERIFY2(row >= 1, m.Key);
                    const TMarkerRead read = ReadMarker(Rec.cggValues, row);
                    QVERIFY2(read.Boxed == m.Boxed, m.Key);
                    QVERIFY2(read.Lines == m.Lines, m.Key);
                }
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("for all"));
                // A value chosen for all: its cell draws no marker any more.
                QVERIFY(!ReadMarker(Rec.cggValues, Rec.RowOfKey(QStringLiteral("comment"))).Boxed);
                Rec.btnOK->click();
            }));
            // Only the key given a value is written to all three. The prio values stay 5, 5 and 7,
            // so showing 5 as the common value must not store it in the third record.
            QCOMPARE(FBed.Column(QStringLiteral("SELECT comment || ':' || prio FROM callback_record ORDER BY record_id")),
                     (QStringList{"for all:5", "for all:5", "for all:7"}));

            // A refusal of the second of three: asked, Cancel stops, the report counts each outcome.
            FBed.Servers->Host().InjectFault(QStringLiteral("APreviewChangeCallbackRecord"),
                                             TSpFault{1, false, QString(), 1, 1});
            // The selection is made again so that the second edit surely covers the same three
            // records, whatever the first save left selected.
            SelectRecordRows(Form.cggResult, 1, 3);
            MessageBoxHook::Reset();
            // One answer is enough for the two boxes: Cancel goes to the question after the
            // refusal, and the second box is only the closing report.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("partly"));
                Rec.btnOK->click();
            }));
            const QStringList shown = MessageBoxHook::ShownTexts();
            QCOMPARE(shown.size(), 2);
            QVERIFY(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")));
            // The first record is saved, the second refused and the third never tried because of
            // the Cancel. What was already saved stays, so one record on the server has the new
            // comment.
            QCOMPARE(shown.last(), QStringLiteral("1 records successfully processed, 1 failed and 1 skipped."));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM callback_record WHERE comment = 'partly'")),
                     QStringLiteral("1"));
        }));
    }

    void savingManyRecordsKeepsTheWindowAlive()
    {
        // The recursive query counts i from 1 to 450 and makes one record for each, with the
        // numbers +46700001 to +46700450. A single statement replaces 450 calls of Seed.
        FBed.Servers->Host().Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) INSERT INTO callback_record "
            "(orgarea_name, record_status, date_time_start, date_time_stop, outgoing_address, errand, comment) SELECT "
            "'nor', 'open', '20261220 09:00:00', '20261221 17:00:00', printf('+4670%04d', i), 'support', 'bulk' FROM n");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCallRecordsFrm &Form) {
            // Raises the limit well above 450, so that the search cannot cut the result short and
            // the later totals count every record.
            Form.sedMaxRecordCount->SetValue(1000);
            Form.btnSearch->click();
            QCOMPARE(Form.Records()->Count(), 450);
            SelectRecordRows(Form.cggResult, 1, 450);
            QList<int> processedAt;
            // Replaces the form's hook with one that only notes the index it is called with. It
            // has to be set before the click, because the saving is over by the time the click
            // returns.
            Form.RecordForm()->ProcessMessages = [&](int Index) { processedAt << Index; };
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                Rec.StoreValue(Rec.RowOfKey(QStringLiteral("comment")), QStringLiteral("bulk changed"));
                Rec.btnOK->click();
            }));
            // The hook runs at every 200th record, counted from 0. For 450 records, indexes 0 to
            // 449, that is 0, 200 and 400; the next would be 600.
            QCOMPARE(processedAt, (QList<int>{0, 200, 400}));
            // Checks that the pauses between the steps lose nothing: each of the 450 records must
            // have the new comment, including the last, incomplete step of 50.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM callback_record WHERE comment = 'bulk changed'")),
                     QStringLiteral("450"));
        }));
    }
};

QTEST_MAIN(TCallRecordsFrmAdminTest)
#include "callrecordsfrm_admin_qtest.moc"
