// "SIP trunks" inside Admin, logged in with elevated access, against the test servers: the trunks with
// the selected trunk's details, defaults and URI prefixes not compared between trunks, a trunk without
// pool stored with pool 0, the URI prefix typed, the key and value lists of the options, a deleted
// billing number left out, "~" refused in a value, a refused update kept for another try, and the export
// with the description.
#include "telephony/gui/siptrunkform.h"

#include "base/gui/messagedialogs.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/gridframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "telephony/siptrunk.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Trunk 1 has a value in every detail, trunk 2 has none beyond its description. Options are stored
// as key, type and value joined by "~", so the six fields of trunk 1 make two options; the 12 in
// the second is the id of "Calling number". A 0 for the parameter or the pool means that none is
// chosen.
void SipSeedTrunks(TSpHost &Host)
{
    Host.Exec("INSERT INTO call_parameter (call_parameter_id, call_parameter_name, data_type) VALUES "
              "(12, 'Calling number', 'P'), (13, 'Redirecting number', 'P')");
    Host.Exec("INSERT INTO ivr_pool (ivr_pool_id, ivr_pool_name, ivr_pool_type_id) VALUES (7, 'Pool A', 1)");
    Host.Exec("INSERT INTO sn_sip_trunk (trunk_id, trunk_name, trunk_type, use_as_default, description, "
              "sip_uri_prefix, sip_from_cp, ivr_pool_id, trunk_options, trunk_billing_numbers) VALUES "
              "(1, 'Alpha PBX', 'pbx', 1, 'Head office', '890402', 12, 7, "
              "'sipheader_from_nr~string~anonymous~X-Custom~cp_reference~12', '4611111111~4622222222'), "
              "(2, 'Beta operator', 'operator', 0, 'Carrier', '', 0, 0, '', '')");
}

// Handling one event can post another, so the queue is worked off three times. It does not wait
// for time to pass: work started by a later timer is not covered.
void SipSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Finds the row by the trunk's id, so the tests need not assume the order of the grid. The blank
// row has no trunk and is passed over; -1 means that no row shows the id.
int SipRowOfId(TSipTrunkForm &Form, int Id)
{
    for (int r = TRQGridFrame::FixedRows(); r < Form.rqgSip->RowCount(); ++r)
        if (Form.TrunkOfRow(r) && Form.TrunkOfRow(r)->Id() == Id)
            return r;
    return -1;
}

// The events are processed after the move, so that the details below the grid belong to the new
// row when the caller reads them.
void SipSelect(TSipTrunkForm &Form, int Row)
{
    Form.rqgSip->GoToCell(TSipTrunkForm::tcName, Row);
    SipSettle();
}

// Opens the cell's editor, gives it the text (a combo box its entry) and leaves it.
void SipType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    // setText does not go through key events, so an editor's handling of single keys is not
    // exercised here. The tests of that handling send keys with QTest::keyClicks.
    if (auto *le = qobject_cast<QLineEdit *>(ed)) {
        le->setText(Text);
    } else if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        // In a fixed list a text that is not offered gives index -1 and so no choice, which makes
        // a wrong entry show up in the test's later comparison.
        if (cb->isEditable())
            cb->setEditText(Text);
        else
            cb->setCurrentIndex(cb->findText(Text));
    }
    // Leaving the cell can bring up a message box for a refused value, so a test that expects one
    // has to queue its answer before it calls SipType.
    Grid->CommitEditor();
    SipSettle();
}

// The tests call this while the cell's editor is open, because the entries depend on the row being
// edited.
QStringList SipItems(QComboBox *Combo)
{
    QStringList items;
    for (int i = 0; i < Combo->count(); ++i)
        items << Combo->itemText(i);
    return items;
}

} // namespace

// Tests the SIP trunks window with the base class's init, which begins the bed, seeds the two
// trunks and starts Admin with elevated access before each test. A test can therefore open the
// window at once and count on trunk 1 being full and trunk 2 nearly empty. Run opens and closes
// the window around the lambda, and Stored then reads what reached the database. Answers for
// expected message boxes are queued before the step that brings them up.
class TSipTrunkFormTest : public TServiceNodeWindowTest<TSipTrunkForm>
{
    Q_OBJECT

public:
    TSipTrunkFormTest() : TServiceNodeWindowTest(QStringLiteral("actSipTrunks")) {}

protected:
    void Seed(TSpHost &Host) override { SipSeedTrunks(Host); }

private slots:
    void showsTheTrunksAndTheSelectedTrunksDetails()
    {
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("SIP trunks"));
            TRQGridFrame *g = Form.rqgSip;
            const int a = SipRowOfId(Form, 1), b = SipRowOfId(Form, 2);
            // Row 0 is the header, so trunk 1 stands in the first data row, and the window opens
            // with it selected.
            QCOMPARE(a, 1);
            QCOMPARE(g->Row(), a);
            QCOMPARE(g->Cells(TSipTrunkForm::tcType, a), QStringLiteral("PBX"));
            QCOMPARE(g->Cells(TSipTrunkForm::tcDefault, a), QStringLiteral("x"));
            QCOMPARE(g->Cells(TSipTrunkForm::tcFrom, a), QStringLiteral("Calling number"));
            QCOMPARE(g->Cells(TSipTrunkForm::tcIvrPool, a), QStringLiteral("Pool A"));
            QCOMPARE(g->Cells(TSipTrunkForm::tcType, b), QStringLiteral("Operator"));
            // A missing pool is only marked and hinted at; the next test shows that such a trunk
            // can still be saved.
            QCOMPARE(Form.ValidateCell(TSipTrunkForm::tcIvrPool, b), int(vsMissing));
            QCOMPARE(Form.CellHint(TSipTrunkForm::tcIvrPool, b), QStringLiteral("Missing value"));
            // Row 0 asks for the hint of the column's header and not of a trunk.
            QCOMPARE(Form.CellHint(TSipTrunkForm::tcPai, 0),
                     QStringLiteral("Call parameter to get P-Asserted-Identity SIP header value from"));
            QCOMPARE(Form.memDescr->toPlainText(), QStringLiteral("Head office"));
            QCOMPARE(Form.rqgOpt->Cells(TSipTrunkForm::ocKey, 1), QStringLiteral("sipheader_from_nr"));
            QCOMPARE(Form.rqgOpt->Cells(TSipTrunkForm::ocValue, 1), QStringLiteral("anonymous"));
            QCOMPARE(Form.rqgOpt->Cells(TSipTrunkForm::ocType, 2), QStringLiteral("Call parameter"));
            // The stored value is the id 12; the grid shows the name of that call parameter.
            QCOMPARE(Form.rqgOpt->Cells(TSipTrunkForm::ocValue, 2), QStringLiteral("Calling number"));
            QCOMPARE(Form.rqgBilling->Cells(0, 2), QStringLiteral("4622222222"));
            QString group;
            int first = 0, last = 0;
            QVERIFY(Form.rqgOpt->GetColumnGroup(TSipTrunkForm::ocValue, group, first, last));
            QCOMPARE(group, QStringLiteral("Options"));
            // The blank row: no details.
            SipSelect(Form, g->RowCount() - 1);
            QVERIFY(!Form.Current());
            QVERIFY(!Form.rqgOpt->isEnabled());
            QVERIFY(Form.memDescr->toPlainText().isEmpty());
            SipSelect(Form, b);
            QCOMPARE(Form.Current()->Id(), 2);
            QCOMPARE(Form.memDescr->toPlainText(), QStringLiteral("Carrier"));
        }));
    }

    // Two trunks may both be the default and share one URI prefix, since neither is compared
    // across trunks. Trunk 2 also keeps its missing pool, which is stored as 0.
    void twoDefaultsAndOnePrefixTwiceAreStoredAndNoPoolIsZero()
    {
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            TRQGridFrame *g = Form.rqgSip;
            const int b = SipRowOfId(Form, 2);
            bool checked = true;
            // The toggle handler is called directly in place of a click on the check box, with the
            // new state passed in.
            g->OnCheckToggle(g, TSipTrunkForm::tcDefault, b, checked);
            SipType(g, TSipTrunkForm::tcUriPfx, b, QStringLiteral("890402"));
            QCOMPARE(Form.ValidateCell(TSipTrunkForm::tcUriPfx, b), int(vsNormal));
            // Making trunk 2 the default must not have cleared the mark on trunk 1.
            QVERIFY(Form.TrunkOfRow(SipRowOfId(Form, 1))->UseAsDefault());
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // One string holds default, prefix and pool of both trunks; the inner ORDER BY puts trunk
        // 1 first. The 0 at the end is the missing pool of trunk 2.
        QCOMPARE(Stored("SELECT GROUP_CONCAT(use_as_default || ':' || sip_uri_prefix || ':' || ivr_pool_id, '|') "
                        "FROM (SELECT * FROM sn_sip_trunk ORDER BY trunk_id)"),
                 QStringLiteral("1:890402:7|1:890402:0"));
    }

    // Follows a new trunk from its name to the stored row and checks on the way what the prefix
    // editor does with single keys and with a prefix that is too short.
    void aNewTrunkIsTypedAndTheUriPrefixKeepsItsForm()
    {
        QStringList asked;
        QString afterEight, selected;
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            TRQGridFrame *g = Form.rqgSip;
            const int blank = g->RowCount() - 1;
            SipType(g, TSipTrunkForm::tcName, blank, QStringLiteral("Gamma"));
            // The name alone turns the blank row into a trunk, and the details must follow it at
            // once.
            QVERIFY(Form.TrunkOfRow(blank));
            QCOMPARE(Form.Current(), Form.TrunkOfRow(blank));
            g->HideEditor();
            g->GoToCell(TSipTrunkForm::tcUriPfx, blank);
            g->Edit(TSipTrunkForm::tcUriPfx, blank);
            // The editor completes the 8 to "89" and selects the added 9, so that a typed 9
            // replaces it and does not give "899".
            QTest::keyClicks(Form.edtUriPfx, QStringLiteral("8"));
            afterEight = Form.edtUriPfx->text();
            selected = Form.edtUriPfx->selectedText();
            // The 9 takes the place of the selected one, the x is dropped, and 0123 fills the six
            // places to "890123". The remaining 456 has no room and is dropped as well.
            QTest::keyClicks(Form.edtUriPfx, QStringLiteral("9x0123456"));
            QCOMPARE(Form.edtUriPfx->text(), QStringLiteral("890123"));
            // Five digits set directly, so that the length check on leaving the cell is what
            // refuses them.
            Form.edtUriPfx->setText(QStringLiteral("89012"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            g->CommitEditor();
            SipSettle();
            asked = MessageBoxHook::ShownTexts();
            // The refused prefix must not reach the trunk. It stays empty, which is allowed, as
            // the save below goes through without one.
            QVERIFY(Form.TrunkOfRow(blank)->SipUriPrefix().isEmpty());
            SipType(g, TSipTrunkForm::tcIvrPool, blank, QStringLiteral("Pool A"));
            SipType(g, TSipTrunkForm::tcFrom, blank, QStringLiteral("Redirecting number"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(afterEight, QStringLiteral("89"));
        QCOMPARE(selected, QStringLiteral("9"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first(),
                 QStringLiteral("Invalid value\nEnter a 6-digit number starting with \"89\", e.g. 890402"));
        // Pool 7 and parameter 13 are the ids behind the chosen names. The type was never entered,
        // so "pbx" is what a new trunk starts with.
        QCOMPARE(Stored("SELECT ivr_pool_id || '|' || sip_from_cp || '|' || trunk_type FROM sn_sip_trunk "
                        "WHERE trunk_name = 'Gamma'"),
                 QStringLiteral("7|13|pbx"));
    }

    // A key is offered once per trunk, so the key list depends on the trunk's other options, and
    // the value list depends on the key of its row. The lists are read for trunk 2, which starts
    // without options, and then for trunk 1.
    void theKeyAndValueListsFollowTheTrunksOptions()
    {
        QStringList blankKeys, ownKeys, fromValues, paiValues;
        QString typedForPai, typedForFrom;
        QStringList asked;
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            TRQGridFrame *o = Form.rqgOpt;
            SipSelect(Form, SipRowOfId(Form, 2));
            // Four options of the predefined keys.
            for (const char *key : {"sipheader_from_nr", "sipheader_pai_nr", "sipheader_diversion_nr",
                                    "sipheader_rpid_nr"}) {
                // Each key fills the blank row and a new one follows below, so the index is read
                // again in every pass. The four options end up in rows 1 to 4.
                const int blank = o->RowCount() - 1;
                SipType(o, TSipTrunkForm::ocKey, blank, QString::fromLatin1(key));
                o->HideEditor();
                QVERIFY(Form.rqgOpt->RQObjects(blank));
            }
            o->GoToCell(TSipTrunkForm::ocKey, o->RowCount() - 1);
            o->Edit(TSipTrunkForm::ocKey, o->RowCount() - 1);
            // The four predefined keys are taken, so the blank row has just the empty entry left.
            blankKeys = SipItems(Form.cbKey);
            o->HideEditor();
            o->Edit(TSipTrunkForm::ocKey, 2);
            // Row 2 is also offered the key it holds itself; without that, opening the editor
            // could not show the present choice.
            ownKeys = SipItems(Form.cbKey);
            o->HideEditor();
            // "anonymous" offered and typable for the From key only.
            o->GoToCell(TSipTrunkForm::ocValue, 1);
            o->Edit(TSipTrunkForm::ocValue, 1);
            fromValues = SipItems(Form.cbxOptValue);
            Form.cbxOptValue->setEditText(QString());
            QTest::keyClicks(Form.cbxOptValue->lineEdit(), QStringLiteral("Anon"));
            typedForFrom = Form.cbxOptValue->currentText();
            o->HideEditor();
            o->GoToCell(TSipTrunkForm::ocValue, 2);
            o->Edit(TSipTrunkForm::ocValue, 2);
            paiValues = SipItems(Form.cbxOptValue);
            Form.cbxOptValue->setEditText(QString());
            // For this key "an" is not the start of a permitted value and is dropped, while "$INC"
            // is kept in lower case. Only the start is compared below, since the suggestions may
            // complete the rest.
            QTest::keyClicks(Form.cbxOptValue->lineEdit(), QStringLiteral("an$INC"));
            typedForPai = Form.cbxOptValue->currentText();
            // A "~" is refused.
            Form.cbxOptValue->setEditText(QStringLiteral("$incoming_pai~x"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            o->CommitEditor();
            SipSettle();
            asked = MessageBoxHook::ShownTexts();
            // Four options of three fields make 12 fields and so 11 separators. A twelfth would
            // mean that the refused value had got into the options.
            QVERIFY(Form.Current()->Options()->Text().count(u'~') == 11);
        }));
        QCOMPARE(blankKeys, QStringList{QString()});
        QCOMPARE(ownKeys, (QStringList{QString(), QStringLiteral("sipheader_pai_nr")}));
        QCOMPARE(fromValues.first(), QStringLiteral("anonymous"));
        QVERIFY(!paiValues.contains(QStringLiteral("anonymous")));
        // Lower case, completed along the suggestions.
        QCOMPARE(typedForFrom, QStringLiteral("anonymous"));
        QVERIFY2(typedForPai.startsWith(QStringLiteral("$inc")), qPrintable(typedForPai));
        QCOMPARE(asked, QStringList{QStringLiteral("Character \"~\" at position 14 is not allowed.")});

        // With a free key in the trunk the blank row offers nothing more.
        QStringList withFree;
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            TRQGridFrame *o = Form.rqgOpt;
            o->GoToCell(TSipTrunkForm::ocKey, o->RowCount() - 1);
            o->Edit(TSipTrunkForm::ocKey, o->RowCount() - 1);
            withFree = SipItems(Form.cbKey);
        }));
        // Trunk 1 uses one predefined key, so the other three are offered. The empty entry seen
        // for trunk 2 is missing, because "X-Custom" is already there as a free key.
        QCOMPARE(withFree, (QStringList{QStringLiteral("sipheader_pai_nr"), QStringLiteral("sipheader_diversion_nr"),
                                        QStringLiteral("sipheader_rpid_nr")}));
    }

    // The numbers are stored as one text joined by "~". The test deletes the first, tries to enter
    // the second again and then adds a new one, so the stored text must hold the second and the
    // new one in this order.
    void aDeletedBillingNumberIsLeftOutAndANewOneAdded()
    {
        QStringList asked;
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            TRQGridFrame *n = Form.rqgBilling;
            n->GoToCell(0, 1);
            n->StdDelete();
            SipSettle();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            SipType(n, 0, n->RowCount() - 1, QStringLiteral("4622222222"));
            asked = MessageBoxHook::ShownTexts();
            // Closes the editor of the refused duplicate, so that the next number starts from the
            // blank row again.
            n->HideEditor();
            SipType(n, 0, n->RowCount() - 1, QStringLiteral("4633333333"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(asked, QStringList{QStringLiteral("Duplicate billing number")});
        QCOMPARE(Stored("SELECT trunk_billing_numbers FROM sn_sip_trunk WHERE trunk_id = 1"),
                 QStringLiteral("4622222222~4633333333"));
    }

    // The second trunk chosen as an administrator would: its details shown, and what is typed there saved
    // on it alone.
    void theSecondTrunksDetailsAreItsOwn_data()
    {
        // Both ways of choosing the trunk must have the same result, so the test runs once for
        // each row of this table.
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("clicked") << true;
        QTest::newRow("arrow key") << false;
    }
    void theSecondTrunksDetailsAreItsOwn()
    {
        QFETCH(bool, byMouse);
        QString shown;
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            // The mouse and key events go to the window itself, so it has to be on the screen
            // before they are sent.
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TRQGridFrame *g = Form.rqgSip;
            const int b = SipRowOfId(Form, 2);
            QTableView *view = g->Grid();
            if (byMouse) {
                // The view's model does not count the header rows, so they are subtracted: grid
                // row 2 is model row 1.
                const QRect cell = view->visualRect(view->model()->index(b - TRQGridFrame::FixedRows(), 1));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            } else {
                view->setFocus();
                // One step down reaches trunk 2 because the window opens with trunk 1 selected in
                // the row above.
                QTest::keyClick(view, Qt::Key_Down);
            }
            SipSettle();
            QCOMPARE(g->Row(), b);
            QVERIFY(Form.Current());
            QCOMPARE(Form.Current()->Id(), 2);
            shown = Form.memDescr->toPlainText();
            QVERIFY(Form.rqgBilling->isEnabled());
            // An empty first row shows that the two billing numbers of trunk 1 are not left in the
            // grid.
            QCOMPARE(Form.rqgBilling->Cells(0, 1), QString());
            Form.memDescr->setFocus();
            // The cursor goes to the end first, so that the typed text follows the old one:
            // "Carrier" becomes "Carrier line".
            Form.memDescr->moveCursor(QTextCursor::End);
            QTest::keyClicks(Form.memDescr, QStringLiteral(" line"));
            SipType(Form.rqgBilling, 0, Form.rqgBilling->RowCount() - 1, QStringLiteral("4633333333"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(shown, QStringLiteral("Carrier"));
        // Both trunks are read, because details written to the wrong trunk would show up in trunk
        // 1, which must be unchanged.
        QCOMPARE(
            Stored("SELECT GROUP_CONCAT(trunk_id || ':' || description || ':' || trunk_billing_numbers, '|') "
                   "FROM (SELECT * FROM sn_sip_trunk ORDER BY trunk_id)"),
            QStringLiteral("1:Head office:4611111111~4622222222|2:Carrier line:4633333333"));
    }

    // When the servers refuse an update, the window stays open, the trunk stays marked as changed
    // and is selected again, and the database keeps the old description.
    void aRefusedUpdateKeepsTheWindowAndTheChange()
    {
        TSpFault fault;
        fault.ResultCode = 50001;
        fault.FaultMessage = QStringLiteral("The service node is busy");
        // The fault is tied to the update procedure, so the window can still read its trunks and
        // opens as usual.
        FBed.Servers->Host().InjectFault(QStringLiteral("RQUpdSipTrunks_2"), fault);
        bool open = false, changed = false;
        int selected = -1, row = -1;
        QStringList asked;
        // Run gets a second function here. The change to trunk 2 is still unsaved after the first,
        // so closing the window asks about it, and the Abort queued before the close answers that
        // question.
        QVERIFY(Run(
            [&](TSipTrunkForm &Form) {
                row = SipRowOfId(Form, 2);
                SipSelect(Form, row);
                Form.memDescr->setPlainText(QStringLiteral("busy"));
                // Moves away from the changed trunk before the save. Otherwise the comparison of
                // the selected row below would hold even if the window had not gone back to the
                // trunk that failed.
                SipSelect(Form, SipRowOfId(Form, 1));
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Form.accept();
                open = Form.isVisible();
                changed = Form.TrunkOfRow(row)->IsChanged();
                selected = Form.rqgSip->Row();
                asked = MessageBoxHook::ShownTexts();
                FBed.Servers->Host().ClearFaults();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::Abort}); }));
        QVERIFY(open);
        QVERIFY(changed);
        QCOMPARE(selected, row);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("The service node is busy")), qPrintable(asked.first()));
        QCOMPARE(Stored("SELECT description FROM sn_sip_trunk WHERE trunk_id = 2"), QStringLiteral("Carrier"));
    }

    void theExportCarriesTheDescription()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("trunks.csv"));
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            // Answers the export dialog without showing it. If CSV is not among the offered types,
            // indexOf gives -1 and the hook returns false, so no export is chosen.
            SetExportDialogHook([&](TExportDialogRequest &Request) {
                Request.ChosenFile = file;
                Request.ChosenFilter = int(Request.TypeMap.indexOf(ftCSV));
                return Request.ChosenFilter >= 0;
            });
            Form.rqgSip->StdExport();
            // The hook refers to locals of this test, and the cleanup resets only the message
            // boxes, so it has to be taken out here before it can outlive them.
            SetExportDialogHook(nullptr);
        }));
        // An independent CSV reader checks the file, so quoting and line ends are tested as well.
        // The script drops a byte order mark, accepts ";" or "," as the separator, looks for the
        // row that starts with "ID" as the header, since other rows may stand above it, and prints
        // name and description of each trunk.
        const QString script = QStringLiteral(
            "import csv,sys\n"
            "text=open(sys.argv[1],encoding='utf-8-sig').read()\n"
            "rows=list(csv.reader(text.splitlines(),delimiter=';' if ';' in text else ','))\n"
            "head=[i for i,r in enumerate(rows) if r and r[0]=='ID'][0]\n"
            "d=rows[head].index('Description')\n"
            "for r in rows[head+1:]:\n"
            " print(r[1]+'|'+r[d])\n");
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
        // False if the interpreter does not start or takes longer than 30 seconds, so this test
        // needs python3 at that path.
        QVERIFY(python.waitForFinished(30000));
        // An error in the script, such as a header row that is not found, ends it with a code
        // other than 0.
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("Alpha PBX|Head office"), QStringLiteral("Beta operator|Carrier")}));
    }

    // Reopened three times, closed with OK or Cancel: the window, the trunk grid and the details keep their
    // sizes, and the grid starts scrolled to its first column with every column in view.
    void reopeningsKeepTheLayout()
    {
        QList<QList<int>> splits;
        QList<QSize> sizes;
        QStringList problems;
        // The four rounds close with OK, Cancel, OK, Cancel, so the window is reopened after both:
        // rounds 1 and 3 follow an OK, round 2 a Cancel.
        for (int round = 0; round < 4; ++round) {
            QVERIFY(Run([&](TSipTrunkForm &Form) {
                // The sizes are read after the window is shown and its events are processed, since
                // the layout may still change until then.
                QVERIFY(QTest::qWaitForWindowExposed(&Form));
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                splits << Form.sptDetails->sizes();
                sizes << Form.size();
                const QTableView *view = Form.rqgSip->Grid();
                // Findings are collected with the number of their round and checked after the
                // loop, so that one run reports the trouble of every round and not just the first.
                if (view->horizontalScrollBar()->value() != 0)
                    problems << QStringLiteral("round %1 scrolled by %2")
                                    .arg(round)
                                    .arg(view->horizontalScrollBar()->value());
                if (const int missing = Form.rqgSip->MissingWidth(); missing > 0)
                    problems << QStringLiteral("round %1 lacks %2 px").arg(round).arg(missing);
                if (round % 2 == 0)
                    Form.accept();
                else
                    Form.reject();
            }));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        // Compared with the first round and not the one before, so the sizes cannot drift from one
        // opening to the next.
        for (int round = 1; round < splits.size(); ++round) {
            QCOMPARE(sizes.at(round), sizes.first());
            QCOMPARE(splits.at(round), splits.first());
        }
    }

    // Saves a picture of the window with the seeded trunks and checks only that the file could be
    // written. Without the environment variable it is skipped.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(Run([&](TSipTrunkForm &Form) {
            SipSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sip-trunks.png"))));
        }));
    }
};

QTEST_MAIN(TSipTrunkFormTest)
#include "siptrunkform_admin_qtest.moc"
