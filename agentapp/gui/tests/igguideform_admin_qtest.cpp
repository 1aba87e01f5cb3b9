// The guide dialog of the information guides inside a logged-in Admin against the three test servers:
// choosing keys (each key once, the empty item deleting a row, no empty row at five keys, the missing
// first key), the name rule and OK, the new guide saved with its keys in order, and a renamed guide
// whose refused save keeps the dialog open.
#include "agentapp/gui/igguideform.h"

#include "agentapp/guide.h"
#include "base/gui/controlhelpers.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

QStringList IgRows(TRQGridFrame *Grid)
{
    QStringList rows;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        rows << Grid->Cells(0, r);
    return rows;
}

// Opens the key list on a row and chooses an entry by its text; the entries it offered.
QStringList IgChoose(TInformationGuideAddFrm &Form, int Row, const QString &Text)
{
    Form.cggKeys->GoToCell(0, Row);
    Form.cggKeys->Edit(0, Row);
    if (Form.cggKeys->CurrentEditor() != Form.cbKeys)
        return {QStringLiteral("no editor")};
    const QStringList items = ComboItems(Form.cbKeys);
    Form.cbKeys->setCurrentIndex(Form.cbKeys->findText(Text));
    Form.cggKeys->CommitEditor();
    return items;
}

} // namespace

class TInformationGuideAddFrmTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    std::unique_ptr<TOrgArea> FArea;
    std::unique_ptr<TGuideList> FGuides;

    TSpHost &Host() { return FBed.Servers->Host(); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'guide', 'Information guide')");
        Host().Exec("DELETE FROM udata");
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('k1', 'Alpha'), ('k2', 'Bravo'), "
                    "('k3', 'Charlie'), ('k4', 'Delta'), ('k5', 'Echo'), ('k6', 'Foxtrot')");
        Host().Exec("DELETE FROM guide");
        Host().Exec("INSERT INTO guide (guide_id, orgarea_name, gui_description, udata_key_1) VALUES (1, 'nor', 'Products', 'k2')");
        QVERIFY(FBed.Start());
        FArea = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"));
        FGuides = std::make_unique<TGuideList>();
        FGuides->FillFromDB(FArea.get(), true);
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FGuides.reset();
        FArea.reset();
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void creatingAGuide()
    {
        TInformationGuideAddFrm form;
        form.PrepareCreate(FArea.get(), *FGuides->Keys());
        form.open();
        QCOMPARE(form.windowTitle(), QStringLiteral("Create new guide"));
        QCOMPARE(form.edtGuiName->maxLength(), 30);
        QCOMPARE(form.cggKeys->GetCaptions(), QStringList{"Search key"});
        QVERIFY(!form.btnOK->isEnabled());
        // No key yet: the first row shows the missing value.
        TValueState state = vsNormal;
        form.cggKeys->OnValueCheck(form.cggKeys, 0, 1, state);
        QCOMPARE(state, vsMissing);
        QCOMPARE(IgChoose(form, 1, QStringLiteral("Charlie")),
                 (QStringList{"", "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}));
        QCOMPARE(IgChoose(form, 2, QStringLiteral("Alpha")), (QStringList{"", "Alpha", "Bravo", "Delta", "Echo", "Foxtrot"}));
        // A row's own key is offered again on its row, the other chosen one not.
        QCOMPARE(IgChoose(form, 1, QStringLiteral("Bravo")), (QStringList{"", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}));
        QCOMPARE(IgRows(form.cggKeys), (QStringList{"Bravo", "Alpha", ""}));
        QVERIFY(!form.btnOK->isEnabled());
        // The name rule: an empty or refused name is shown in the error colour.
        form.edtGuiName->setText(QStringLiteral("  "));
        QVERIFY(HasErrorColor(form.edtGuiName));
        QVERIFY(!form.btnOK->isEnabled());
        form.edtGuiName->setText(QStringLiteral("Opening hours"));
        QVERIFY(!HasErrorColor(form.edtGuiName));
        QVERIFY(form.btnOK->isEnabled());
        // At five keys there is no empty row; the empty item takes a row out and offers its key again.
        IgChoose(form, 3, QStringLiteral("Delta"));
        IgChoose(form, 4, QStringLiteral("Echo"));
        IgChoose(form, 5, QStringLiteral("Foxtrot"));
        QCOMPARE(IgRows(form.cggKeys), (QStringList{"Bravo", "Alpha", "Delta", "Echo", "Foxtrot"}));
        IgChoose(form, 4, QString());
        QCOMPARE(IgRows(form.cggKeys), (QStringList{"Bravo", "Alpha", "Delta", "Foxtrot", ""}));
        QVERIFY(IgChoose(form, 5, QString()).contains(QStringLiteral("Echo")));
        // Delete in the grid takes the current row out.
        form.cggKeys->GoToCell(0, 3);
        QTest::keyClick(form.cggKeys->Grid(), Qt::Key_Delete);
        QCOMPARE(IgRows(form.cggKeys), (QStringList{"Bravo", "Alpha", "Foxtrot", ""}));
        form.btnOK->click();
        QVERIFY(!form.isVisible());
        TGuide *guide = form.Guide();
        QVERIFY(guide->Id() > 0);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT gui_description || ':' || udata_key_1 || ',' || udata_key_2 || ',' || "
                                            "udata_key_3 || ',' || udata_key_4 FROM guide WHERE guide_id = %1").arg(guide->Id())),
                 QStringList{"Opening hours:k2,k1,k6,"});
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    void editingAGuidesName()
    {
        TGuide *guide = FGuides->GetItem(0);
        TInformationGuideAddFrm form;
        form.PrepareEdit(guide);
        form.open();
        QCOMPARE(form.windowTitle(), QStringLiteral("Edit guide"));
        QCOMPARE(form.edtGuiName->text(), QStringLiteral("Products"));
        QCOMPARE(IgRows(form.cggKeys), QStringList{"Bravo"});
        QCOMPARE(IgChoose(form, 1, QStringLiteral("Alpha")), QStringList{"no editor"});
        form.edtGuiName->setText(QStringLiteral("Product range"));
        TSpFault fault;
        fault.ResultCode = 1;
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("AGuideChange"), fault);
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
        form.btnOK->click();
        QVERIFY(form.isVisible());
        QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(QStringLiteral("The change could not be saved because: ")),
                 qPrintable(MessageBoxHook::ShownTexts().value(0)));
        form.btnOK->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(FBed.Column(QStringLiteral("SELECT gui_description FROM guide WHERE guide_id = 1")),
                 QStringList{"Product range"});
    }
};

QTEST_MAIN(TInformationGuideAddFrmTest)
#include "igguideform_admin_qtest.moc"
