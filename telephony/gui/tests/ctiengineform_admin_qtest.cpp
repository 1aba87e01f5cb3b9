// "Switches for server based CTI" inside Admin against the three test servers: the system read with
// LoadAll and the window opened with Execute, as the locations editor does; filling, the switch
// choice, read-only mode, new engines, switches and links typed and saved, a refused link, the
// picture and its shrinking.
#include "telephony/gui/ctiengineform.h"

#include "shell/admin/tests/adminstart_helper.h"
#include "base/textutils.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/spinedit.h"
#include "telephony/ctisystem.h"

#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

void SeedCti(TSpHost &Host)
{
    Host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
              "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'switch', 'Switches')");
    Host.Exec("INSERT INTO cti_engine (cti_engine_id, cti_engine_name, server_address, is_active) VALUES "
              "(1, 'Main', 'node1@cti', 1), (2, 'Spare', 'node2@cti', 0), (3, 'Idle', 'node3@cti', 1)");
    Host.Exec("INSERT INTO pbx_switch (switch_id, switch_name, switch_type, pbx_network_name) VALUES "
              "(1, 'Office', 'mxone', 'North'), (2, 'Lync', 'mslyncpbx', 'North'), (3, 'Annex', 'other', ''), "
              "(4, 'Depot', 'vandro', 'South')");
    Host.Exec("INSERT INTO cti_link (cti_link_id, cti_link_name, cti_engine_id, switch_id, cti_link_ip_address_1, "
              "cti_link_port_1, cti_link_ip_address_2, cti_link_port_2) VALUES "
              "(1, 'L1', 1, 1, 'pbx-a', 4000, 'pbx-b', 4000), (2, 'L2', 2, 1, '', 0, '', 0)");
    Host.Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type, switch_id) VALUES "
              "(5, 'Site', 'nor', 'dn', 1)");
}

// Types Text into the cell's editor (or picks it in a list) and leaves it.
void TypeIn(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    QVERIFY2(ed, "no editor opened");
    if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        if (cb->isEditable())
            cb->setCurrentText(Text);
        else
            cb->setCurrentIndex(cb->findText(Text));
    } else if (auto *spin = qobject_cast<TSpinEdit *>(ed)) {
        spin->setText(Text);
    } else if (auto *le = qobject_cast<QLineEdit *>(ed)) {
        le->setText(Text);
    }
    Grid->CommitEditor();
}

int RowOf(TRQGridFrame *Grid, const QString &Name)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->GuiName() == Name)
            return r;
    return -1;
}

int BlankRow(TRQGridFrame *Grid)
{
    return Grid->RowCount() - 1;
}

// The hint shown with the mouse resting on a cell.
QString HintAt(TRQGridFrame *Grid, int Col, int Row)
{
    QTableView *view = Grid->Grid();
    QWidget *area = view->viewport();
    view->scrollTo(view->model()->index(Row - TRQGridFrame::FixedRows(), Col));
    const QPoint at = view->visualRect(view->model()->index(Row - TRQGridFrame::FixedRows(), Col)).center();
    QHelpEvent help(QEvent::ToolTip, at, area->mapToGlobal(at));
    QApplication::sendEvent(area, &help);
    auto *shown = Grid->findChild<THintEx *>(QStringLiteral("GridHint"));
    if (!shown || !QTest::qWaitFor([shown] { return shown->isVisible(); }, 2000))
        return QString();
    const QString text = shown->HintText();
    shown->hide();
    return text;
}

// How many pixels of the row Y from X1 to X2 (excluded) have the colour.
int PixelsOf(const QImage &Image, int X1, int X2, int Y, const QColor &Colour)
{
    int n = 0;
    for (int x = X1; x < X2; ++x)
        n += Image.pixelColor(x, Y) == Colour ? 1 : 0;
    return n;
}

// One refused value: the cell it is typed in (made ready by Prepare), the text, the warning and its buttons.
struct TRefusalCase
{
    const char *Name;
    std::function<void(TCTIEngineForm &, TRQGridFrame *&, int &, int &)> Prepare;
    const char *Typed;
    const char *Message; // the warning holds it
    QMessageBox::StandardButtons Buttons;
};

// The engine Idle selected and a new link of it to the switch made on the blank row.
int NewLinkOfIdle(TCTIEngineForm &Form, const QString &Switch)
{
    Form.rqgEngines->GoToCell(0, RowOf(Form.rqgEngines, QStringLiteral("Idle")));
    QApplication::processEvents();
    TypeIn(Form.rqgLinks, 1, BlankRow(Form.rqgLinks), Switch);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    Form.rqgLinks->HideEditor();
    return BlankRow(Form.rqgLinks) - 1;
}

QList<TRefusalCase> RefusalCases()
{
    const auto retry = QMessageBox::Retry | QMessageBox::Cancel;
    const auto okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    return {
        {"engine name", [](TCTIEngineForm &f, TRQGridFrame *&g, int &c, int &r) {
             g = f.rqgEngines, c = 0, r = RowOf(g, QStringLiteral("Spare"));
         }, "", "CTI Engine name contains invalid text.", okCancel},
        {"node name", [](TCTIEngineForm &f, TRQGridFrame *&g, int &c, int &r) {
             g = f.rqgEngines;
             TypeIn(g, 0, BlankRow(g), QStringLiteral("Backup"));
             QApplication::processEvents();
             g->HideEditor();
             c = 1, r = RowOf(g, QStringLiteral("Backup"));
         }, "not a node", "Please enter a valid node name.", retry},
        {"link name", [](TCTIEngineForm &f, TRQGridFrame *&g, int &c, int &r) {
             g = f.rqgLinks, c = 0, r = NewLinkOfIdle(f, QStringLiteral("Depot"));
         }, "bad name", "\nPlease enter a valid link name.", retry},
        {"link name in use", [](TCTIEngineForm &f, TRQGridFrame *&g, int &c, int &r) {
             f.rqgEngines->GoToCell(0, RowOf(f.rqgEngines, QStringLiteral("Main")));
             QApplication::processEvents();
             g = f.rqgLinks, c = 0;
             TypeIn(g, 1, BlankRow(g), QStringLiteral("Depot"));
             QApplication::processEvents();
             g->HideEditor();
             r = BlankRow(g) - 1;
         }, "L1", "Link \"L1\" is already in use by CTI Engine \"Main\".", QMessageBox::Ok},
        {"switch name", [](TCTIEngineForm &f, TRQGridFrame *&g, int &c, int &r) {
             g = f.rqgSwitches, c = 0, r = RowOf(g, QStringLiteral("Annex"));
         }, "", "\nPlease enter a valid switch name.", retry},
        {"IP address", [](TCTIEngineForm &f, TRQGridFrame *&g, int &c, int &r) {
             g = f.rqgLinks, c = 2, r = NewLinkOfIdle(f, QStringLiteral("Depot"));
         }, "no address!", "Please enter a valid IP address.", retry},
    };
}

} // namespace

class TCTIEngineFormTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    // The system read as the locations editor reads it, the window opened on it with Execute.
    bool InWindow(const std::function<void(TCTIEngineForm &, TCTISystem &)> &Inside, bool ReadOnly = false)
    {
        TCTISystem system;
        system.LoadAll(false);
        TCTIEngineForm form;
        form.SetReadOnly(ReadOnly);
        return RunInModal<TCTIEngineForm>([&] { form.Execute(&system); },
                                          [&](TCTIEngineForm &f) {
                                              QApplication::processEvents();
                                              Inside(f, system);
                                          });
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        // The system colours as the program's start resolves them.
        InstallPaletteColorResolver();
        BuildGridColourTables();
    }
    void init()
    {
        QVERIFY(FBed.Begin());
        SeedCti(FBed.Servers->Host());
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.EndChecked(); }

    void showsTheSystem()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Switches for server based CTI"));
            QCOMPARE(form.rqgEngines->Cells(0, 1), QStringLiteral("Main"));
            QCOMPARE(form.rqgEngines->Cells(1, 1), QStringLiteral("node1@cti"));
            QCOMPARE(form.rqgEngines->Cells(2, 1), QStringLiteral("x"));
            QCOMPARE(form.rqgEngines->Cells(3, 1), QStringLiteral("L1"));
            QCOMPARE(form.rqgEngines->Cells(2, 2), QString());
            // Six columns: a link of the system carries addresses.
            QVERIFY(form.SixColumns());
            QCOMPARE(form.rqgLinks->ColCount(), 6);
            QCOMPARE(form.rqgLinks->Captions(2), QStringLiteral("IP address (Primary)"));
            QCOMPARE(form.rqgLinks->Captions(5), QStringLiteral("Port number (Standby)"));
            QCOMPARE(form.rqgLinks->Cells(0, 1), QStringLiteral("L1"));
            QCOMPARE(form.rqgLinks->Cells(1, 1), QStringLiteral("Office"));
            QCOMPARE(form.rqgLinks->Cells(3, 1), QStringLiteral("4000"));
            QCOMPARE(form.rqgSwitches->Cells(1, RowOf(form.rqgSwitches, "Office")), QStringLiteral("MX-ONE"));
            QCOMPARE(form.rqgSwitches->Cells(2, RowOf(form.rqgSwitches, "Depot")), QStringLiteral("South"));
            // Only linkable switches are offered for a link.
            QCOMPARE(ComboItems(form.cbSwitch), (QStringList{"Depot", "Office"}));
            QCOMPARE(ComboItems(form.cbSwitchGroup), (QStringList{"", "North", "South"}));
            // A stored link and a stored engine's node name cannot be edited; blank rows are there.
            QVERIFY(!form.rqgLinks->IsCellEditable(0, 1));
            QVERIFY(!form.rqgEngines->IsCellEditable(1, 1));
            QVERIFY(form.rqgEngines->IsCellEditable(0, 1));
            QVERIFY(form.rqgEngines->RowIsBlank(BlankRow(form.rqgEngines)));
            QVERIFY(form.btnOK->isEnabled());
            QCOMPARE(form.Validity(), quint8(0));
            QCOMPARE(system.Engines().Count(), 3);
        }));
    }

    void readOnlyMode()
    {
        QVERIFY(InWindow(
            [&](TCTIEngineForm &form, TCTISystem &) {
                for (TRQGridFrame *g : {form.rqgEngines, form.rqgLinks, form.rqgSwitches}) {
                    QVERIFY(!g->RowIsBlank(BlankRow(g)));
                    for (int c = 0; c < g->ColCount(); ++c)
                        QVERIFY(!g->IsCellEditable(c, 1));
                }
            },
            true));
    }

    void aTypedEngineNameMustBeUnique()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            const int row = RowOf(form.rqgEngines, "Spare");
            QVERIFY(row > 0);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIn(form.rqgEngines, 0, row, "Main");
            Settle();
            QVERIFY2(MessageBoxHook::ShownTexts().join(QLatin1Char('|')).contains(QStringLiteral("The name already exists.")),
                     qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
            QCOMPARE(form.rqgEngines->Cells(0, row), QStringLiteral("Spare"));
            QCOMPARE(system.FindEngine(2)->GuiName(), QStringLiteral("Spare"));
            QVERIFY(system.FindEngine(2)->IsSaved());
        }));
    }

    // A new engine's node cell, opened after its name, left empty: the warning; Retry opens it again,
    // Cancel takes the new engine's row away.
    void anEmptyNodeNameOnANewEngine()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            const int engines = system.Engines().Count();
            TypeIn(form.rqgEngines, 0, BlankRow(form.rqgEngines), "Backup");
            Settle();
            const int row = RowOf(form.rqgEngines, "Backup");
            QVERIFY(row > 0);
            QCOMPARE(form.rqgEngines->Col(), 1);
            QVERIFY(form.rqgEngines->CurrentEditor() == form.edtNodeName);

            MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
            form.rqgEngines->CommitEditor();
            Settle();
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Please enter a valid node name."));
            QCOMPARE(MessageBoxHook::Shown().value(0).Buttons, QMessageBox::Retry | QMessageBox::Cancel);
            QCOMPARE(RowOf(form.rqgEngines, "Backup"), row);
            QVERIFY(form.rqgEngines->CurrentEditor() == form.edtNodeName);

            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.rqgEngines->CommitEditor();
            Settle();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
            QCOMPARE(RowOf(form.rqgEngines, "Backup"), -1);
            QCOMPARE(system.Engines().Count(), engines);
            QVERIFY(form.rqgEngines->RQObjects(BlankRow(form.rqgEngines)) == nullptr);

            // A stored engine's node cell is not editable, so leaving it raises nothing.
            const int main = RowOf(form.rqgEngines, "Main");
            form.rqgEngines->GoToCell(1, main);
            form.rqgEngines->Edit(1, main);
            form.rqgEngines->CommitEditor();
            Settle();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
        }));
    }

    void aSwitchUsedByALocationIsKept()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            QVERIFY(system.FindSwitch(1)->UsedByLocation());
            form.rqgSwitches->GoToCell(0, RowOf(form.rqgSwitches, "Office"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgSwitches->StdDel();
            QVERIFY(!system.FindSwitch(1)->IsDeleted());
            // Another one goes (marked deleted until OK).
            form.rqgSwitches->GoToCell(0, RowOf(form.rqgSwitches, "Annex"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgSwitches->StdDel();
            QVERIFY(system.FindSwitch(3)->IsDeleted());
        }));
    }

    void newObjectsAreSavedWithTheirNewIds()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            // A switch: name, then its type.
            TypeIn(form.rqgSwitches, 0, BlankRow(form.rqgSwitches), "Cloud");
            Settle();
            const int sw = RowOf(form.rqgSwitches, "Cloud");
            QVERIFY(sw > 0);
            TypeIn(form.rqgSwitches, 1, sw, "Vandro");
            TypeIn(form.rqgSwitches, 2, sw, "north");
            QCOMPARE(form.rqgSwitches->Cells(2, sw), QStringLiteral("North"));
            // An engine: name, then a node name (refused first).
            TypeIn(form.rqgEngines, 0, BlankRow(form.rqgEngines), "Fresh");
            Settle();
            const int er = RowOf(form.rqgEngines, "Fresh");
            QVERIFY(er > 0);
            QVERIFY(!form.btnOK->isEnabled());
            QCOMPARE(form.Validity(), quint8(1));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIn(form.rqgEngines, 1, er, "not a node");
            QVERIFY(MessageBoxHook::ShownTexts().contains(QStringLiteral("Please enter a valid node name.")));
            TypeIn(form.rqgEngines, 1, er, "fresh@cti");
            QCOMPARE(form.Validity(), quint8(0));
            // A link of the new engine to the new switch, with its addresses.
            form.rqgEngines->GoToCell(0, er);
            Settle();
            QVERIFY(form.rqgLinks->RowIsBlank(BlankRow(form.rqgLinks)));
            TypeIn(form.rqgLinks, 1, BlankRow(form.rqgLinks), "Cloud");
            Settle();
            QCOMPARE(form.rqgLinks->Cells(0, 1), QStringLiteral("_NewLink_"));
            QCOMPARE(form.Validity(), quint8(2)); // a vandro link needs its addresses
            QVERIFY(!form.btnOK->isEnabled());
            TypeIn(form.rqgLinks, 2, 1, "10.0.0.1");
            TypeIn(form.rqgLinks, 3, 1, "5060");
            QCOMPARE(form.rqgLinks->Cells(5, 1), QStringLiteral("5060"));
            TypeIn(form.rqgLinks, 4, 1, "10.0.0.2");
            QCOMPARE(form.Validity(), quint8(0));
            QVERIFY(form.btnOK->isEnabled());
            QCOMPARE(form.rqgEngines->Cells(3, er), QStringLiteral("_NewLink_"));

            form.btnOK->click();
            Settle();
            QVERIFY(!form.isVisible());
            const QString sid = FBed.Value("SELECT switch_id FROM pbx_switch WHERE switch_name = 'Cloud'");
            const QString eid = FBed.Value("SELECT cti_engine_id FROM cti_engine WHERE cti_engine_name = 'Fresh'");
            QVERIFY(!sid.isEmpty() && !eid.isEmpty());
            QCOMPARE(FBed.Value("SELECT switch_type || ' ' || pbx_network_name FROM pbx_switch WHERE switch_id = " + sid),
                     QStringLiteral("vandro North"));
            QCOMPARE(FBed.Value("SELECT cti_engine_id || ' ' || switch_id || ' ' || cti_link_ip_address_1 || ':' || "
                                "cti_link_port_1 || ' ' || cti_link_ip_address_2 || ':' || cti_link_port_2 FROM cti_link "
                                "WHERE cti_link_name = '_NewLink_'"),
                     eid + " " + sid + " 10.0.0.1:5060 10.0.0.2:5060");
            QVERIFY(system.IsSaved());
        }));
    }

    void oneLinkableSwitchIsTakenWithoutAsking()
    {
        // Depot gone: Office is the only switch a link can use.
        FBed.Servers->Host().Exec("DELETE FROM pbx_switch WHERE switch_id = 4");
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Idle"));
            Settle();
            TypeIn(form.rqgLinks, 0, BlankRow(form.rqgLinks), "Solo");
            Settle();
            const int row = RowOf(form.rqgLinks, "Solo");
            QVERIFY(row > 0);
            QCOMPARE(form.rqgLinks->Cells(1, row), QStringLiteral("Office"));
            // The "Switch" cell is not opened: there is nothing to choose.
            QVERIFY(!form.rqgLinks->CurrentEditor() || form.rqgLinks->Col() != 1);
            form.rqgLinks->GoToCell(1, row);
            form.rqgLinks->Edit(1, row);
            Settle();
            QCOMPARE(ComboItems(form.cbSwitch), QStringList{"Office"});
            form.rqgLinks->HideEditor();
        }));
    }

    void aRefusedLinkKeepsTheWindow()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Idle"));
            Settle();
            // The name of another engine's link gives that link's switch.
            TypeIn(form.rqgLinks, 0, BlankRow(form.rqgLinks), "L2");
            Settle();
            QCOMPARE(form.rqgLinks->Cells(1, 1), QStringLiteral("Office"));
            FBed.Servers->Host().InjectFault(QStringLiteral("CtiLinkAdd2"),
                                             TSpFault{4, false, QStringLiteral("The name already exists."), 0, 1});
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            Settle();
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().contains(
                QStringLiteral("The change could not be saved because: The name already exists.")));
            TCTLink *link = system.FindEngine(3)->Link(0);
            QVERIFY(link->IsNew());
            const int before = FBed.Servers->Host().CallCount(QStringLiteral("CtiEngineChange2"));
            form.btnOK->click();
            Settle();
            QVERIFY(!form.isVisible());
            QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("CtiEngineChange2")), before);
            QCOMPARE(FBed.Value("SELECT switch_id FROM cti_link WHERE cti_engine_id = 3 AND cti_link_name = 'L2'"),
                     QStringLiteral("1"));
        }));
    }

    void aPortOutsideItsRangeIsRefused()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Idle"));
            Settle();
            TypeIn(form.rqgLinks, 1, BlankRow(form.rqgLinks), "Depot");
            Settle();
            // No link of another engine ends at Depot.
            QCOMPARE(form.rqgLinks->Cells(0, 1), QStringLiteral("_NewLink_"));
            // Past the port's limit, the limit named (the address cell the cursor moved to is left first).
            for (const char *past : {"70000", "99999999"}) {
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel});
                TypeIn(form.rqgLinks, 3, 1, past);
                QVERIFY2(MessageBoxHook::ShownTexts().contains(
                             QStringLiteral("Integer is too large: it can be no larger than 65535.")),
                         qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
                QCOMPARE(form.rqgLinks->Cells(3, 1), QString());
            }
            TypeIn(form.rqgLinks, 3, 1, "6000");
            QCOMPARE(form.rqgLinks->Cells(3, 1), QStringLiteral("6000"));
            // A second new link on the same switch is named by the next free number.
            TypeIn(form.rqgLinks, 1, BlankRow(form.rqgLinks), "Depot");
            Settle();
            QCOMPARE(form.rqgLinks->Cells(0, 2), QStringLiteral("_NewLink_1"));
            // At Office other engines' links end: the first name this engine does not use yet.
            TypeIn(form.rqgLinks, 1, BlankRow(form.rqgLinks), "Office");
            Settle();
            QCOMPARE(form.rqgLinks->Cells(0, 3), QStringLiteral("L1"));
        }));
    }

    void thePicture()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.resize(1200, 900);
            Settle();
            form.DrawPicture();
            const QImage &img = form.FullPicture();
            // Three engines, four switches: the engines' column is moved down by half a row.
            QCOMPARE(img.height(), 4 * 25 + 4);
            QCOMPARE(form.SwitchTop(system.FindSwitch(1)), 2);
            QCOMPARE(form.EngineTop(system.FindEngine(1)), 2 + 25 / 2);
            QCOMPARE(form.EngineTop(system.FindEngine(2)) - form.EngineTop(system.FindEngine(1)), 25);
            // The engine without links has a light red anchor.
            const TCTIEngine *idle = system.FindEngine(3);
            const int midY = form.EngineTop(idle) + std::min(form.TextHeight() + 6, 23) / 2;
            int anchorX = -1;
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, midY) == QColor(255, 213, 215))
                    anchorX = x;
            QVERIFY2(anchorX > 0, "no light red anchor");
            // A burst of changes draws once.
            const int drawn = form.DrawCount();
            for (int i = 0; i < 5; ++i)
                form.rqgSwitches->GoToCell(0, 1 + i % 3);
            Settle();
            QCOMPARE(form.DrawCount(), drawn + 1);
            // A small control shrinks the picture by a whole factor.
            form.splBottom->setSizes({20, 1000});
            Settle();
            form.DrawPicture();
            QVERIFY(form.ShrinkFactor() >= 2);
            QVERIFY(form.imgLinks->Image().width() <= form.imgLinks->width());
        }));
    }

    // A click on the "Activated" box, drawn in the middle of its cell, switches it; a click beside the
    // box only selects.
    void aClickOnTheActivatedBoxSwitchesIt()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const auto *engine = static_cast<const TCTIEngine *>(system.Engines().GetRQObject(0));
            const int row = form.rqgEngines->RowOf(engine);
            const bool before = engine->IsActive();
            QTableView *view = form.rqgEngines->Grid();
            const QRect cell = view->visualRect(view->model()->index(row - TRQGridFrame::FixedRows(), 2));
            form.rqgEngines->GoToCell(2, row);
            // The grid acts on a click once the view has finished with it.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
            Settle();
            QCOMPARE(engine->IsActive(), before);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            Settle();
            QCOMPARE(engine->IsActive(), !before);
        }));
    }

    // The anchors stand beside the names, never on them: the column of pixels just inside each anchor
    // (toward the name) holds the box's fill alone in the rows of the text.
    void theAnchorsLeaveTheNamesWhole()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.resize(1200, 900);
            Settle();
            form.DrawPicture();
            const QImage &img = form.FullPicture();
            const QFontMetrics fm(form.imgLinks->font());
            const int boxH = std::min(form.TextHeight() + 6, 23);
            auto clear = [&](int X, int Top, const QString &Name) {
                const int mid = Top + boxH / 2;
                const QColor fill = img.pixelColor(X, mid - 3);
                for (int y = mid - 3; y <= mid + 3; ++y)
                    QVERIFY2(img.pixelColor(X, y) == fill, qPrintable(QStringLiteral("%1 at %2,%3").arg(Name).arg(X).arg(y)));
            };
            for (int i = 0; i < system.Engines().Count(); ++i) {
                const auto *engine = static_cast<const TCTIEngine *>(system.Engines().GetRQObject(i));
                // The box from x 2, its anchor from its right edge less 3.
                const int right = 2 + fm.horizontalAdvance(engine->GuiName()) + 6 - 1;
                clear(right - 4, form.EngineTop(engine), engine->GuiName());
            }
            for (int i = 0; i < system.GetSwitches().Count(); ++i) {
                const auto *sw = static_cast<const TCTSwitch *>(system.GetSwitches().GetRQObject(i));
                if (sw->SwitchType() && !sw->SwitchType()->Linkable())
                    continue;
                const int left = img.width() - 2 - (fm.horizontalAdvance(sw->GuiName()) + 6);
                clear(left + 4, form.SwitchTop(sw), sw->GuiName());
            }
        }));
    }

    // The selected link is drawn on a highlight underlay; with no link selected no line between the
    // two columns of boxes is underlaid.
    void theSelectedLinkIsUnderlaid()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.resize(1200, 900);
            Settle();
            const QColor highlight = ColorToQColor(clHighlight);
            auto underlaid = [&] {
                Settle();
                form.DrawPicture();
                const QImage &img = form.FullPicture();
                int n = 0;
                // The middle third holds the links only: the boxes stand in the outer columns.
                for (int y = 0; y < img.height(); ++y)
                    for (int x = img.width() / 3; x < 2 * img.width() / 3; ++x)
                        if (img.pixelColor(x, y) == highlight)
                            ++n;
                return n;
            };
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, QStringLiteral("Main")));
            const int row = RowOf(form.rqgLinks, QStringLiteral("L1"));
            QVERIFY(row > 0);
            form.rqgLinks->GoToCell(0, row);
            QVERIFY(underlaid() > 0);
            form.rqgLinks->GoToCell(0, BlankRow(form.rqgLinks));
            QCOMPARE(underlaid(), 0);
        }));
    }

    void linksSwitchBetweenTwoAndSixColumns()
    {
        FBed.Servers->Host().Exec("DELETE FROM cti_link");
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            QVERIFY(!form.SixColumns());
            QCOMPARE(form.rqgLinks->ColCount(), 2);
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Idle"));
            Settle();
            TypeIn(form.rqgLinks, 1, BlankRow(form.rqgLinks), "Depot");
            Settle();
            QVERIFY(form.SixColumns());
            QCOMPARE(form.rqgLinks->ColCount(), 6);
            QCOMPARE(form.Validity(), quint8(2));
            form.rqgLinks->GoToCell(0, 1);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgLinks->StdDel();
            Settle();
            QVERIFY(!form.SixColumns());
            QCOMPARE(form.rqgLinks->ColCount(), 2);
            QCOMPARE(form.Validity(), quint8(0));
            QVERIFY(form.btnOK->isEnabled());
        }));
    }

    void aDeletedEngineKeepsItsStoredLinksUntilSaved()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            const int row = RowOf(form.rqgEngines, "Main");
            form.rqgEngines->GoToCell(0, row);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgEngines->StdDel();
            Settle();
            TCTIEngine *main = system.FindEngine(1);
            QVERIFY(main->IsDeleted());
            QVERIFY(main->Link(0)->IsDeleted());
            QCOMPARE(form.rqgEngines->Cells(3, RowOf(form.rqgEngines, "Main")), QStringLiteral("L1"));
            // No link can be typed for a deleted engine.
            QVERIFY(!form.rqgLinks->RowIsBlank(BlankRow(form.rqgLinks)));
            form.btnOK->click();
            Settle();
            QVERIFY(!form.isVisible());
            QCOMPARE(FBed.Value("SELECT COUNT(*) FROM cti_link WHERE cti_engine_id = 1"), QStringLiteral("0"));
            QCOMPARE(FBed.Value("SELECT COUNT(*) FROM cti_engine WHERE cti_engine_id = 1"), QStringLiteral("0"));
        }));
    }

    // A stored link deleted: its engine's row no longer names it, at once and at OK (it named it until the
    // window was opened again), and OK removes it.
    void aDeletedLinkLeavesItsEnginesRow()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Main"));
            Settle();
            QCOMPARE(form.rqgEngines->Cells(3, RowOf(form.rqgEngines, "Main")), QStringLiteral("L1"));
            form.rqgLinks->GoToCell(0, RowOf(form.rqgLinks, "L1"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgLinks->StdDel();
            Settle();
            QVERIFY(system.FindEngine(1)->Link(0)->IsDeleted());
            QCOMPARE(form.rqgEngines->Cells(3, RowOf(form.rqgEngines, "Main")), QString());
            form.btnOK->click();
            Settle();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM cti_link WHERE cti_engine_id = 1"), QStringLiteral("0"));
    }

    // Add on the blank row, or Insert on a row, then Escape: no row is left behind, OK closes the window
    // and nothing is stored, in each of the three grids.
    void addOrInsertThenEscapeLeavesNoRow_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("insert");
        for (const char *g : {"rqgEngines", "rqgLinks", "rqgSwitches"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 Add").arg(QLatin1String(g))))
                << QString::fromLatin1(g) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 Insert").arg(QLatin1String(g))))
                << QString::fromLatin1(g) << true;
        }
    }
    void addOrInsertThenEscapeLeavesNoRow()
    {
        QFETCH(QString, grid);
        QFETCH(bool, insert);
        const auto stored = [this] {
            return FBed.Column(
                "SELECT (SELECT COUNT(*) FROM cti_engine) || ' ' || (SELECT COUNT(*) FROM cti_link) "
                "|| ' ' || (SELECT COUNT(*) FROM pbx_switch)");
        };
        const QStringList before = stored();
        bool closed = false;
        int rows = -1, after = -2;
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto *g = form.findChild<TRQGridFrame *>(grid);
            QVERIFY(g);
            rows = g->RowCount();
            g->GoToCell(0, insert ? TRQGridFrame::FixedRows() : BlankRow(g));
            g->StdAddAction(g->ProposeAdd());
            Settle();
            QVERIFY(g->CurrentEditor());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            Settle();
            after = g->RowCount();
            form.btnOK->click();
            Settle();
            closed = !form.isVisible();
        }));
        QCOMPARE(after, rows);
        QVERIFY(closed);
        QCOMPARE(stored(), before);
    }

    // A new engine or switch with a new link of the shown engine, deleted: it takes its link with it, and
    // the links grid lets go of the link first (under the sanitizers a row painted or read after its link
    // ends the test).
    void aNewObjectWithANewLinkIsDeleted_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("engine") << true;
        QTest::newRow("switch") << false;
    }
    void aNewObjectWithANewLinkIsDeleted()
    {
        QFETCH(bool, engine);
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            TypeIn(form.rqgSwitches, 0, BlankRow(form.rqgSwitches), "Cloud");
            Settle();
            const int sw = RowOf(form.rqgSwitches, "Cloud");
            QVERIFY(sw > 0);
            TypeIn(form.rqgSwitches, 1, sw, "Vandro");
            TypeIn(form.rqgEngines, 0, BlankRow(form.rqgEngines), "Fresh");
            Settle();
            const int er = RowOf(form.rqgEngines, engine ? "Fresh" : "Main");
            QVERIFY(er > 0);
            form.rqgEngines->GoToCell(0, er);
            Settle();
            TypeIn(form.rqgLinks, 1, BlankRow(form.rqgLinks), "Cloud");
            Settle();
            const int links = system.Links().Count();
            QVERIFY(links > 0);
            TRQGridFrame *grid = engine ? form.rqgEngines : form.rqgSwitches;
            grid->GoToCell(0, engine ? er : RowOf(form.rqgSwitches, "Cloud"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->StdDel();
            form.rqgLinks->repaint();
            Settle();
            QCOMPARE(system.Links().Count(), links - 1);
            for (int r = TRQGridFrame::FixedRows(); r < form.rqgLinks->RowCount(); ++r)
                if (const TRQObject *l = form.rqgLinks->RQObjects(r))
                    QVERIFY(system.Links().Contains(l));
        }));
    }

    void aNetworkFrameOnlyWhileSortedByIt()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.resize(1200, 900);
            Settle();
            const QColor frame = ColorToQColor(BlendColors(clWindow, clWindowText, 240));
            // The frames' fill covers many pixels; a line's edge may share its colour with a few.
            const auto hasFrame = [&] {
                form.DrawPicture();
                const QImage &img = form.FullPicture();
                int n = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (img.pixelColor(x, y) == frame)
                            ++n;
                return n > 40;
            };
            QVERIFY(!hasFrame());
            form.rqgSwitches->Sort(2, true);
            QVERIFY(hasFrame());
            form.rqgSwitches->Sort(0, true);
            QVERIFY(!hasFrame());
        }));
    }

    void theLayoutIsKeptForTheNextOpening()
    {
        QList<int> top, main, bottom, links;
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.rqgEngines->SetColWidth(0, 151);
            form.rqgSwitches->SetColWidth(1, 97);
            form.rqgSwitches->SetButtonsMode(gbmClosed);
            // The panels moved as an administrator drags the splitters.
            const int width = form.splTop->sizes().value(0) + form.splTop->sizes().value(1);
            form.splTop->setSizes({width / 3, width - width / 3});
            const int height = form.splMain->sizes().value(0) + form.splMain->sizes().value(1);
            form.splMain->setSizes({height / 3, height - height / 3});
            top = form.splTop->sizes();
            main = form.splMain->sizes();
            bottom = form.splBottom->sizes();
            for (int c = 0; c + 1 < form.rqgLinks->ColCount(); ++c)
                links << form.rqgLinks->ColWidth(c);
        }));
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            // Each panel where it was left, not stretched by the window's first layout.
            for (const auto &[splitter, kept] :
                 {std::pair{form.splTop, top}, std::pair{form.splMain, main}, std::pair{form.splBottom, bottom}})
                QVERIFY2(std::abs(splitter->sizes().value(0) - kept.value(0)) <= 2,
                         qPrintable(splitter->objectName() + QStringLiteral(": %1 for %2").arg(splitter->sizes().value(0)).arg(kept.value(0))));
            // The links' columns as wide as they were (kept as shares of the grid's width).
            for (int c = 0; c < links.size(); ++c)
                QVERIFY2(std::abs(form.rqgLinks->ColWidth(c) - links.at(c)) <= 3,
                         qPrintable(QStringLiteral("link column %1: %2 for %3").arg(c).arg(form.rqgLinks->ColWidth(c)).arg(links.at(c))));
            QCOMPARE(form.rqgEngines->ColWidth(0), 151);
            QCOMPARE(form.rqgSwitches->ColWidth(1), 97);
            QCOMPARE(form.rqgSwitches->ButtonsMode(), gbmClosed);
            QCOMPARE(form.rqgLinks->ButtonsMode(), gbmOpen);
        }));
    }

    // Each refused value warns with its own buttons; the cell keeps what it held.
    void aRefusedValueWarnsWithItsButtons_data()
    {
        QTest::addColumn<int>("index");
        const QList<TRefusalCase> cases = RefusalCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).Name) << i;
    }
    void aRefusedValueWarnsWithItsButtons()
    {
        QFETCH(int, index);
        const TRefusalCase c = RefusalCases().at(index);
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            TRQGridFrame *grid = nullptr;
            int col = -1, row = -1;
            c.Prepare(form, grid, col, row);
            QVERIFY(grid && row > 0);
            const QString before = grid->Cells(col, row);
            const qsizetype shown = MessageBoxHook::Shown().size();
            const bool informs = c.Buttons == QMessageBox::Ok;
            MessageBoxHook::SetNextAnswers({informs ? QMessageBox::Ok : QMessageBox::Cancel});
            TypeIn(grid, col, row, QString::fromUtf8(c.Typed));
            Settle();
            const QList<MessageBoxHook::TShownBox> boxes = MessageBoxHook::Shown().mid(shown);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.at(0).Text.contains(QString::fromUtf8(c.Message)), qPrintable(boxes.at(0).Text));
            QCOMPARE(boxes.at(0).Buttons, c.Buttons);
            QCOMPARE(boxes.at(0).Icon, informs ? QMessageBox::Information : QMessageBox::Warning);
            QCOMPARE(grid->Cells(col, row), before);
            QVERIFY(!grid->CurrentEditor());
        }));
    }

    // The address and port cells of a link whose switch type needs them are missing while empty, and the
    // hint says so; on a type that only allows addresses they may stay empty.
    void addressesAreMissingOnlyWhereTheTypeNeedsThem()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.resize(1400, 900);
            Settle();
            const int vandro = NewLinkOfIdle(form, QStringLiteral("Depot"));
            const int mxone = NewLinkOfIdle(form, QStringLiteral("Office"));
            QCOMPARE(form.rqgLinks->Cells(1, vandro), QStringLiteral("Depot"));
            QCOMPARE(form.rqgLinks->Cells(1, mxone), QStringLiteral("Office"));
            QVERIFY(form.SixColumns());
            for (int col = 2; col < 6; ++col) {
                QCOMPARE(HintAt(form.rqgLinks, col, vandro),
                         QStringLiteral("Missing value for ") + form.rqgLinks->Captions(col));
                QVERIFY2(!HintAt(form.rqgLinks, col, mxone).startsWith(QStringLiteral("Missing")),
                         qPrintable(form.rqgLinks->Captions(col)));
            }
            bool found = false;
            int fc = -1, fr = -1;
            form.rqgLinks->FindInvalidCell(found, fc, fr);
            QVERIFY(found);
            QCOMPARE(fr, vandro);
            QCOMPARE(form.Validity(), quint8(2));
            // The vandro link given its hosts and ports: nothing is missing, OK is enabled.
            TypeIn(form.rqgLinks, 2, vandro, "10.0.0.1");
            TypeIn(form.rqgLinks, 3, vandro, "5060");
            TypeIn(form.rqgLinks, 4, vandro, "10.0.0.2");
            form.rqgLinks->FindInvalidCell(found, fc, fr);
            QVERIFY2(!found, qPrintable(QStringLiteral("%1,%2").arg(fc).arg(fr)));
            QCOMPARE(form.Validity(), quint8(0));
            QVERIFY(form.btnOK->isEnabled());
        }));
    }

    // The blank row's link-name editor offers the names of the system the engine does not use yet: a list
    // of them when there are several, else an edit holding the one name, selected.
    void theLinkNameEditorOffersTheUnusedNames_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("items"); // empty: the plain edit
        QTest::addColumn<QString>("text");
        QTest::newRow("two unused") << "Idle" << QStringList{"L1", "L2"} << "L1";
        QTest::newRow("one unused") << "Main" << QStringList() << "L2";
    }
    void theLinkNameEditorOffersTheUnusedNames()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, engine));
            Settle();
            TRQGridFrame *g = form.rqgLinks;
            g->GoToCell(0, BlankRow(g));
            g->Edit(0, BlankRow(g));
            Settle();
            QWidget *ed = g->CurrentEditor();
            QVERIFY(ed);
            if (items.isEmpty()) {
                auto *le = qobject_cast<QLineEdit *>(ed);
                QVERIFY2(le, ed->metaObject()->className());
                QCOMPARE(le->text(), text);
                QCOMPARE(le->selectedText(), text);
            } else {
                auto *cb = qobject_cast<QComboBox *>(ed);
                QVERIFY2(cb, ed->metaObject()->className());
                QStringList shown;
                for (int i = 0; i < cb->count(); ++i)
                    shown << cb->itemText(i);
                QCOMPARE(shown, items);
                QCOMPARE(cb->currentText(), text);
            }
            g->HideEditor();
        }));
    }

    // On a link whose switch needs addresses, each value typed moves the cursor on to the row's first empty
    // cell; a port typed first fills the other port too.
    void theCursorMovesToTheFirstEmptyCell()
    {
        struct TStep
        {
            int Col;
            const char *Text;
            int Then; // the cursor's column afterwards
        };
        const QList<TStep> steps{{2, "10.0.0.1", 3}, {3, "5060", 4}, {4, "10.0.0.2", 4}};
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.resize(1400, 900);
            Settle();
            const int row = NewLinkOfIdle(form, QStringLiteral("Depot"));
            QVERIFY(form.SixColumns());
            for (const TStep &s : steps) {
                TypeIn(form.rqgLinks, s.Col, row, QString::fromLatin1(s.Text));
                Settle();
                QCOMPARE(form.rqgLinks->Row(), row);
                QVERIFY2(
                    form.rqgLinks->Col() == s.Then,
                    qPrintable(
                        QStringLiteral("after column %1: column %2").arg(s.Col).arg(form.rqgLinks->Col())));
            }
            QCOMPARE(form.rqgLinks->Cells(5, row), QStringLiteral("5060"));
            QCOMPARE(form.Validity(), quint8(0));
        }));
    }

    // At the size it starts with, no grid of the window cuts a caption or a cell.
    void nothingIsCutAtTheStartingSize()
    {
        QStringList cut;
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            Settle();
            for (TRQGridFrame *g : {form.rqgEngines, form.rqgLinks, form.rqgSwitches}) {
                int col = -1, row = -1;
                if (g->FindCutCell(col, row))
                    cut << QStringLiteral("%1 column %2 row %3").arg(g->objectName()).arg(col).arg(row);
                if (g->MissingWidth() > 0)
                    cut << QStringLiteral("%1 lacks %2 px").arg(g->objectName()).arg(g->MissingWidth());
            }
        }));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // Only a switch that some location uses has a solid border in the picture; the others are dotted.
    void aSwitchNoLocationUsesIsDotted()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.resize(1200, 900);
            Settle();
            form.DrawPicture();
            const QImage &img = form.FullPicture();
            const QFontMetrics fm(form.imgLinks->font());
            int used = 0, unused = 0;
            for (int i = 0; i < system.GetSwitches().Count(); ++i) {
                const TCTSwitch *sw = system.GetSwitches().GetItem(i);
                const int w = fm.horizontalAdvance(sw->GuiName()) + 6;
                const int left = img.width() - 2 - w;
                const QColor border = ColorToQColor(GetObjectTextColour(sw, false));
                // The top edge without its corners.
                const int inner = w - 3;
                const int on = PixelsOf(img, left + 1, left + 1 + inner, form.SwitchTop(sw), border);
                if (sw->UsedByLocation()) {
                    ++used;
                    QVERIFY2(on == inner, qPrintable(sw->GuiName() + QStringLiteral(": %1 of %2").arg(on).arg(inner)));
                } else {
                    ++unused;
                    QVERIFY2(on > 0 && on <= inner * 2 / 3,
                             qPrintable(sw->GuiName() + QStringLiteral(": %1 of %2").arg(on).arg(inner)));
                }
            }
            QCOMPARE(used, 1);
            QCOMPARE(unused, 3);
        }));
    }

    // A deleted stored engine's stored link is drawn in the deleted state's colour and before the live
    // links, though it comes later in the system's list: where it shares its last stretch with a live
    // link, the live one shows.
    void aDeletedEnginesLinksAreDrawnFirstInTheirColour()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &system) {
            form.resize(1400, 900);
            Settle();
            // Long names elsewhere give Spare's first stretch and Office's last stretch some length.
            TypeIn(form.rqgEngines, 0, RowOf(form.rqgEngines, "Main"), "Main engine, the long one");
            TypeIn(form.rqgSwitches, 0, RowOf(form.rqgSwitches, "Annex"), "Annex in the far annex");
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Spare"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgEngines->StdDel();
            Settle();
            TCTIEngine *spare = system.FindEngine(2);
            const TCTLink *deleted = spare->Link(0);
            const TCTLink *live = system.FindEngine(1)->Link(0);
            QVERIFY(spare->IsDeleted() && deleted->IsDeleted() && !live->IsDeleted());
            QCOMPARE(deleted->Switch(), live->Switch());
            QVERIFY(system.Links().IndexOfObject(deleted) > system.Links().IndexOfObject(live));
            // No link selected: nothing is underlaid.
            form.rqgEngines->GoToCell(0, RowOf(form.rqgEngines, "Idle"));
            Settle();
            form.DrawPicture();
            const QImage &img = form.FullPicture();
            const QFontMetrics fm(form.imgLinks->font());
            const int boxH = std::min(form.TextHeight() + 6, 23);
            const QColor deletedColour = ColorToQColor(GetObjectTextColour(deleted, false));
            const QColor liveColour = ColorToQColor(GetObjectTextColour(live, false));
            QVERIFY(deletedColour != liveColour);
            int engineW = 0, switchW = 0;
            for (int i = 0; i < system.Engines().Count(); ++i)
                engineW = std::max(engineW, fm.horizontalAdvance(system.Engines().GetRQObject(i)->GuiName()));
            for (int i = 0; i < system.GetSwitches().Count(); ++i)
                switchW = std::max(switchW, fm.horizontalAdvance(system.GetSwitches().GetItem(i)->GuiName()));
            // Spare's stretch from its box (past its anchor) to the end of the engines' column: the
            // deleted link alone.
            const int spareY = form.EngineTop(spare) + boxH / 2;
            const int from = 2 + fm.horizontalAdvance(spare->GuiName()) + 6 + 4;
            const int to = 2 + engineW + 6;
            QVERIFY(to - from > 10);
            QCOMPARE(PixelsOf(img, from, to, spareY, deletedColour), to - from);
            // Office's stretch from the start of the switches' column to its box's anchor: both links, the
            // live one on top.
            const TCTSwitch *office = system.FindSwitch(1);
            const int officeY = form.SwitchTop(office) + boxH / 2;
            const int start = img.width() - 2 - (switchW + 6) + 1;
            const int end = img.width() - 2 - (fm.horizontalAdvance(office->GuiName()) + 6) - 4;
            QVERIFY(end - start > 10);
            QCOMPARE(PixelsOf(img, start, end, officeY, liveColour), end - start);
        }));
    }

    // The splitter beside the picture shows the first arrow in its middle, the second while the picture
    // is collapsed.
    void theSplitterShowsItsArrow()
    {
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.resize(1000, 700);
            Settle();
            QSplitterHandle *handle = form.splBottom->handle(1);
            QCOMPARE(form.ilArrows.Count(), 2);
            const auto shows = [&](int Index) {
                const QImage shot = handle->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                const QImage arrow = form.ilArrows.Image(Index).toImage().convertToFormat(QImage::Format_ARGB32);
                const QPoint at((shot.width() - arrow.width()) / 2, (shot.height() - arrow.height()) / 2);
                int opaque = 0;
                for (int y = 0; y < arrow.height(); ++y)
                    for (int x = 0; x < arrow.width(); ++x) {
                        if (qAlpha(arrow.pixel(x, y)) != 255)
                            continue;
                        ++opaque;
                        if (shot.pixel(at.x() + x, at.y() + y) != arrow.pixel(x, y))
                            return false;
                    }
                return opaque > 0;
            };
            QVERIFY(shows(0));
            QVERIFY(!shows(1));
            const int total = form.splBottom->sizes().value(0) + form.splBottom->sizes().value(1);
            form.splBottom->setSizes({0, total});
            Settle();
            QCOMPARE(form.splBottom->sizes().value(0), 0);
            QVERIFY(shows(1));
            QVERIFY(!shows(0));
            form.splBottom->setSizes({total / 3, total - total / 3});
            Settle();
            QVERIFY(shows(0));
        }));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(InWindow([&](TCTIEngineForm &form, TCTISystem &) {
            form.rqgSwitches->Sort(2, true);
            Settle();
            form.DrawPicture();
            Settle();
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("cti-engines.png"))));
        }));
    }
};

// A desktop's screen: the starting size is judged against what an administrator's screen offers.
QTEST_MAIN_WRAPPER(TCTIEngineFormTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "ctiengineform_admin_qtest.moc"
