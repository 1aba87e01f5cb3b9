// Required cells in Admin against the three test servers: a table over the windows whose grid rows have a
// cell that may not stay empty, on the list-editor binding or not, the object editors' sub-grids too.
// Each row makes a new row with that cell empty and clicks OK: the window stays open, the cell's reason
// is shown, and nothing of the row reaches the server.
#include "agentapp/gui/udataexceptionform.h"
#include "base/gui/messagedialogs.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/menuforms.h"
#include "flows/gui/tests/billingline_helper.h"
#include "flows/gui/tests/flowwindow_helper.h"
#include "flows/gui/tests/orderline_helper.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "telephony/gui/autosvcform.h"
#include "telephony/gui/directroutingform.h"
#include "telephony/gui/gatewayform.h"
#include "telephony/gui/locationaccessform.h"
#include "telephony/gui/quorsvrform.h"
#include "telephony/gui/siptrunkform.h"
#include "telephony/gui/snaccountform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Opens a cell of the grid's blank row and chooses the item of that text in its drop-down list.
bool ChooseInBlankRow(TRQGridFrame *Grid, int Col, const QString &Text)
{
    const int blank = Grid->RowCount() - 1;
    Grid->GoToCell(Col, blank);
    Grid->Edit(Col, blank);
    auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    if (!box || box->findText(Text) < 0)
        return false;
    box->setCurrentIndex(box->findText(Text));
    Grid->CommitEditor();
    return true;
}

// Types into a cell of the grid's blank row.
bool TypeInBlankRow(TRQGridFrame *Grid, int Col, const QString &Text)
{
    const int blank = Grid->RowCount() - 1;
    Grid->GoToCell(Col, blank);
    Grid->Edit(Col, blank);
    auto *edit = qobject_cast<QLineEdit *>(Grid->CurrentEditor());
    if (!edit)
        return false;
    edit->setText(Text);
    Grid->CommitEditor();
    return true;
}

// What OK did: whether the row was made, and whether the window was still open after the click.
struct TOkSeen
{
    bool Made = false;
    bool StillOpen = false;
};

struct TRequiredCase
{
    const char *Window;
    // Adds the rows the window needs and starts Admin.
    std::function<bool(TAdminStartBed &Bed)> Start;
    // Opens the window, makes the row with its required cell empty and clicks OK.
    std::function<bool(TAdminStartBed &Bed, TOkSeen &Seen)> Ok;
    // The reason shown (its beginning).
    const char *Reason;
    // Rows of the new row on the server after OK.
    const char *Stored;
};

bool StartOnDemo(TAdminStartBed &Bed)
{
    QString error;
    return Bed.Servers->LoadDemoData(&error) && Bed.Start();
}

// A menu of the order line (the stored one, or a new one with New): its first exit gets a Priority assignment
// without value, then, with OtherShown, its last exit is chosen (its assignments show), and Button is clicked.
TRequiredCase MenuAssignmentCase(const char *Window, bool New, bool OtherShown, QPushButton *TDlgObjBaseForm::*Button)
{
    // Adding an object takes the right to own flows.
    return {Window,
            [New](TAdminStartBed &Bed) {
                return StartOnOrderLine(Bed, New ? QStringLiteral("own") : QStringLiteral("modify"), true);
            },
            [New, OtherShown, Button](TAdminStartBed &Bed, TOkSeen &Seen) {
                const auto inside = [&](TfrmDialogMenu &Editor) {
                    TDlgObjMenuExitsFrame &exits = *Editor.fmeExits;
                    std::vector<int> rows;
                    for (int r = 1; r < exits.RowCount(); ++r)
                        if (exits.RowOutlet(r))
                            rows.push_back(r);
                    if (rows.size() < 2)
                        return;
                    if (New)
                        Editor.edtName->setText(QStringLiteral("Second menu"));
                    exits.GoToCell(TDlgObjMenuExitsFrame::mcName, rows.front());
                    Seen.Made = ChooseInBlankRow(Editor.fmeAssignments->rqgAssignments,
                                                 TDlgAssignmentFrame::acParameter, QStringLiteral("Priority"));
                    if (OtherShown)
                        exits.GoToCell(TDlgObjMenuExitsFrame::mcName, rows.back());
                    (Editor.*Button)->click();
                    Seen.StillOpen = Editor.isVisible();
                };
                return RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
                    if (New)
                        InNewFlowObject<TfrmDialogMenu>(Form, QStringLiteral("Order line"), fotMenu, inside);
                    else
                        InOrderLine<TfrmDialogMenu>(Form, "Order menu", inside);
                });
            },
            // Priority takes the values of its value set: an empty one is missing, named by its column.
            "Missing value for Value",
            "SELECT COUNT(*) FROM outlet_assignment WHERE call_parameter_id = 2 AND COALESCE(call_parameter_value, '') "
            "= ''"};
}

// A service node window (elevated start): Text typed into the blank row's column Col of its grid, then OK.
template <class TForm>
TRequiredCase ServiceNodeCase(const char *Window, const char *Action, TRQGridFrame *TForm::*Grid, int Col,
                              const char *Text, const char *Reason, const char *Stored)
{
    return {Window,
            [](TAdminStartBed &Bed) {
                Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
                return Bed.Start();
            },
            [Action, Grid, Col, Text](TAdminStartBed &Bed, TOkSeen &Seen) {
                return RunInActionWindow<TForm>(
                    *Bed.Main, QString::fromLatin1(Action),
                    [&](TForm &Form) {
                        Seen.Made = TypeInBlankRow(Form.*Grid, Col, QString::fromUtf8(Text));
                        Form.btnOK->click();
                        Seen.StillOpen = Form.isVisible();
                    },
                    true);
            },
            Reason, Stored};
}

const std::vector<TRequiredCase> &RequiredCases()
{
    static const std::vector<TRequiredCase> cases{
        {"extension location without name", StartOnDemo,
         [](TAdminStartBed &Bed, TOkSeen &Seen) {
             return RunInActionWindow<TLocationAccessCodesForm>(*Bed.Main, QStringLiteral("actLocationAndAccess"),
                                                                [&](TLocationAccessCodesForm &Form) {
                                                                    Form.show();
                                                                    Seen.Made = TypeInBlankRow(Form.sgLocations, 0,
                                                                                               QStringLiteral("1093"));
                                                                    Form.btnOK->click();
                                                                    Seen.StillOpen = Form.isVisible();
                                                                },
                                                                true);
         },
         "Invalid location name\r\n", "SELECT COUNT(*) FROM location WHERE location_id = 1093"},
        {"exception name of a chosen key left empty",
         [](TAdminStartBed &Bed) {
             TSpHost &host = Bed.Servers->Host();
             host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                       "('admin', 'nor', 'North')");
             host.Exec("DELETE FROM udata");
             host.Exec("DELETE FROM udata_subset");
             host.Exec("DELETE FROM udata_gui_exception");
             host.Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                       "('prio', 'Priority', 'write', 'store', 0)");
             host.Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'prio')");
             return Bed.Start();
         },
         [](TAdminStartBed &Bed, TOkSeen &Seen) {
             return RunInActionWindow<TUdataExceptionFrm>(*Bed.Main, QStringLiteral("actUdataExceptions"),
                                                          [&](TUdataExceptionFrm &Form) {
                                                              Form.show();
                                                              ChooseArea(Form.AreaFilter, QStringLiteral("North"));
                                                              Seen.Made = ChooseInBlankRow(Form.cggExceptions, uecDBName,
                                                                                           QStringLiteral("prio"));
                                                              Form.btnOK->click();
                                                              Seen.StillOpen = Form.isVisible();
                                                          },
                                                          true);
         },
         "Missing value for Name in clients", "SELECT COUNT(*) FROM udata_gui_exception WHERE udata_key = 'prio'"},
        MenuAssignmentCase("menu exit's assignment without value", false, false, &TfrmDialogMenu::btnOK),
        // The assignments grid shows the exit chosen last: the one left behind is checked as well.
        MenuAssignmentCase("menu assignment of an exit no longer shown, OK", false, true, &TfrmDialogMenu::btnOK),
        MenuAssignmentCase("new menu, assignment of an exit no longer shown, OK", true, true, &TfrmDialogMenu::btnOK),
        MenuAssignmentCase("new menu, assignment of an exit no longer shown, Apply", true, true,
                           &TfrmDialogMenu::btnApply),
        {"automatic service without pool",
         [](TAdminStartBed &Bed) {
             Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
             return Bed.Start();
         },
         [](TAdminStartBed &Bed, TOkSeen &Seen) {
             return RunInActionWindow<TAutoSvcForm>(
                 *Bed.Main, QStringLiteral("actSnAS"),
                 [&](TAutoSvcForm &Form) {
                     Seen.Made = TypeInBlankRow(Form.rqgSvc, TAutoSvcForm::acName, QStringLiteral("Lottery"));
                     Form.btnOK->click();
                     Seen.StillOpen = Form.isVisible();
                 },
                 true);
         },
         "Missing value for AS-pool", "SELECT COUNT(*) FROM automatic_service WHERE automatic_service_name = 'Lottery'"},
        {"service node server with only its name",
         [](TAdminStartBed &Bed) {
             Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
             return Bed.Start();
         },
         [](TAdminStartBed &Bed, TOkSeen &Seen) {
             return RunInActionWindow<TQuorSvrForm>(
                 *Bed.Main, QStringLiteral("actSnServers"),
                 [&](TQuorSvrForm &Form) {
                     Seen.Made = TypeInBlankRow(Form.rqgSvr, TQuorSvrForm::scName, QStringLiteral("West"));
                     Form.btnOK->click();
                     Seen.StillOpen = Form.isVisible();
                 },
                 true);
         },
         // The address editor the name moved to is left empty first.
         "Invalid IP address", "SELECT COUNT(*) FROM sn_server WHERE rq_server_name = 'West'"},
        ServiceNodeCase<TGatewayForm>("gateway with only its name", "actSnGateways", &TGatewayForm::rqgGW,
                                      TGatewayForm::gcName, "gw-west", "Missing value",
                                      "SELECT COUNT(*) FROM gateway WHERE gateway_name = 'gw-west'"),
        ServiceNodeCase<TDirectRoutingForm>("direct routing with only its number", "actDirectRouting",
                                            &TDirectRoutingForm::rqgRows, TDirectRoutingForm::drNumber, "468555400",
                                            "Missing value",
                                            "SELECT COUNT(*) FROM direct_routing WHERE number = '468555400'"),
        ServiceNodeCase<TSNAccountForm>("service node account without password", "actSnAccounts",
                                        &TSNAccountForm::rqgAppSrv, TSNAccountForm::acUserName, "westapp",
                                        "Missing value for Password", "SELECT COUNT(*) FROM sn_login WHERE user_name = 'westapp'"),
        ServiceNodeCase<TSipTrunkForm>("SIP trunk without IVR pool", "actSipTrunks", &TSipTrunkForm::rqgSip,
                                       TSipTrunkForm::tcName, "trunk-west", "Missing value",
                                       "SELECT COUNT(*) FROM sn_sip_trunk WHERE trunk_name = 'trunk-west'"),
    };
    return cases;
}

} // namespace

class TRequiredCellsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    void okStopsOnAnEmptyRequiredCell_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(RequiredCases().size()); ++i)
            QTest::newRow(RequiredCases().at(std::size_t(i)).Window) << i;
    }
    void okStopsOnAnEmptyRequiredCell()
    {
        QFETCH(int, index);
        const TRequiredCase &c = RequiredCases().at(std::size_t(index));
        QVERIFY(c.Start(FBed));
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        TOkSeen seen;
        QVERIFY(c.Ok(FBed, seen));
        QVERIFY2(seen.Made, "the row with the empty cell was not made");
        QVERIFY2(seen.StillOpen, "OK closed the window");
        const QStringList shown = MessageBoxHook::ShownTexts();
        QVERIFY2(!shown.isEmpty() && shown.first().startsWith(QString::fromUtf8(c.Reason)), qPrintable(shown.join('|')));
        // The row never reached the server (which would refuse it with a failed create).
        for (const QString &text : shown)
            QVERIFY2(!text.startsWith(QStringLiteral("Failed to create")), qPrintable(text));
        QCOMPARE(FBed.Value(QString::fromUtf8(c.Stored)), QStringLiteral("0"));
        FBed.Main->close();
    }
};

QTEST_MAIN(TRequiredCellsTest)
#include "requiredcells_qtest.moc"
