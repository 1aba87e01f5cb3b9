// The screenshots of the access roles window and of the dialogs of one user account for the
// documentation, taken in Admin on the demo rows of the test servers. Runs only when
// QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/modelsession.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "users/gui/agentaccessfrm.h"
#include "users/gui/agentdomainsfrm.h"
#include "users/gui/agentfrm.h"
#include "users/gui/agentskillcombfrm.h"
#include "users/gui/agentsubareafrm.h"
#include "users/gui/copyprofilefrm.h"
#include "users/gui/rolefrm.h"
#include "users/gui/saveagentsdlg.h"
#include "users/gui/securityfrm.h"
#include "users/gui/sendmessagefrm.h"
#include "users/gui/tests/agentwindow_helper.h"
#include "users/tests/exportcsv_helper.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Puts windows and dialogs for user accounts and roles into a telling state and saves a PNG of
// each through Shoot. initTestCase sets up one bed and one agent list that the slots share, so
// nothing is reset between two pictures. The slots that go through Bed work inside a callback and
// carry the outcome out in a local flag. The last five slots build their dialog on the stack and
// fill it straight from FAgents.
class TUserAccountScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgentFrm> Bed{QStringLiteral("actUserAccounts")};
    // Holds the agents for the dialogs shown without the bed's window. It is emptied by hand in
    // cleanupTestCase, because the list is to be freed through FreeAll and not by the pointer's
    // own delete.
    std::unique_ptr<TAgentList> FAgents;
    QString FDir;

    // Gives false both when the window is not exposed in time and when the PNG cannot be written,
    // so a caller needs one check. The form stays visible afterwards.
    bool Shoot(QWidget &Form, const QString &File)
    {
        Form.show();
        if (!QTest::qWaitForWindowExposed(&Form))
            return false;
        // Exposure only says that the window is on screen; layout and paint events still queued
        // run here, before grab takes the picture.
        QApplication::processEvents();
        return Form.grab().save(QDir(FDir).filePath(File), "PNG");
    }

private slots:
    void initTestCase()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // A skip in initTestCase holds for all the picture slots, and it comes before the bed is
        // touched.
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        Bed.UseTemporaryHives();
        // The path "." makes the folder itself with any missing parents, and an existing folder is
        // no error.
        QVERIFY(QDir(FDir).mkpath(QStringLiteral(".")));
        // The program's start does the same: system colours, then the grid tables.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(Bed.Begin());
        QString error;
        // The rows go in between Begin and Start, so Admin starts on servers that already hold
        // them.
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(Bed.Start());
        FAgents.reset(TAgentList::Create(ModelSession().FindArea(QStringLiteral("nor")), 1));
        // Later slots pass the result of FindAgent on unchecked, so a missing chen has to stop the
        // run here.
        QVERIFY(FAgents->FindAgent(QStringLiteral("chen")));
    }
    void cleanupTestCase()
    {
        // release empties the pointer first, so the list is not deleted a second time. The list
        // goes before the bed ends, the reverse of the order in initTestCase.
        TRQObjectList::FreeAll(FAgents.release());
        Bed.End();
    }

    void accessRoles()
    {
        // Starts false and is checked outside, because a QVERIFY that fails in the callback leaves
        // only the lambda and not the slot.
        bool saved = false;
        QVERIFY(Bed.InOtherWindow<TRoleFrm>(QStringLiteral("actRoles"), [&](TRoleFrm &form) {
            form.resize(900, 520);
            TRole *leader = nullptr;
            // Rows with data begin at 1. RowRole may give null, which the condition steps over.
            for (int r = 1; r < form.rqgRoles->RowCount(); ++r)
                if (TRole *role = form.RowRole(r); role && role->GuiName() == QStringLiteral("Team leader"))
                    leader = role;
            QVERIFY(leader);
            form.ShowRole(leader->DBName());
            saved = Shoot(form, QStringLiteral("access-roles.png"));
        }));
        QVERIFY(saved);
    }
    // North's users with the column groups, chen's details with the team mark, and one new user
    // whose names are still missing.
    void userAccounts()
    {
        bool saved = false;
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            form.resize(1240, 640);
            const int org = form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            form.AreaFilter->cbOrgArea->setCurrentIndex(org);
            // setCurrentIndex does not emit the activated signal that a user's choice gives, so
            // the choice is carried out here with the same index.
            form.AreaFilter->ChooseOrgIndex(org);
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            fresh->SetDBName(QStringLiteral("newuser"));
            // The new user has to be in the form's list and in the grid's binding; OnChanged
            // follows once both know it. Apply is not pressed in this slot.
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            form.Binding->OnChanged();
            // Searched after the new user went in, so that the row number fits the grid as it now
            // stands.
            for (int r = 1; r < form.RQGrid->RowCount(); ++r)
                if (TRQObject *o = form.RQGrid->RQObjects(r); o && o->DBName() == QStringLiteral("chen"))
                    form.RQGrid->SelectCell(form.ColumnOf(AgentForm::diUsrName), r);
            saved = Shoot(form, QStringLiteral("user-accounts.png"));
        }));
        QVERIFY(saved);
    }
    // The export's save dialog for North, with its four blocks beside the file list.
    void userExportDialog()
    {
        bool saved = false;
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            const int org = form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            form.AreaFilter->cbOrgArea->setCurrentIndex(org);
            form.AreaFilter->ChooseOrgIndex(org);
            form.PrepareExport();
            TSaveAgentsDialog *dlg = form.ExportDialog();
            dlg->setDirectory(QDir::homePath());
            dlg->SetMode(TSaveAgentsDialog::sbSkills, 3);
            dlg->resize(1000, 560);
            saved = Shoot(*dlg, QStringLiteral("user-export-dialog.png"));
            // Shoot leaves the dialog open, so it is hidden before the window under it is left.
            dlg->hide();
        }));
        QVERIFY(saved);
    }
    // Copy profile from chen with the sub areas copied but not the team: the targets whose team lies
    // outside are marked.
    void copyProfile()
    {
        bool saved = false;
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->SelectCell(form.ColumnOf(AgentForm::diUsrName), GridRowOfKey(form.RQGrid, QStringLiteral("chen")));
            QVERIFY(RunInModal<TCopyProfileFrm>([&form] { form.btnProfileClick(); }, [&](TCopyProfileFrm &dlg) {
                // A click, unlike setChecked, also emits clicked, as a user's choice does.
                dlg.chPrimSub->click();
                dlg.resize(1000, 560);
                saved = Shoot(dlg, QStringLiteral("copy-profile.png"));
            }));
        }));
        QVERIFY(saved);
    }
    // The import mapper with the user fields over a file of three users.
    void userImport()
    {
        bool saved = false;
        // Declared outside the callback, so the file outlives the mapper that reads it.
        QTemporaryDir dir;
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            // The grid's own import hook fills the mapper, so the fields are those this window
            // offers.
            form.RQGrid->OnImportInit()(form.RQGrid, &mapper);
            const QStringList fields = mapper.Fields();
            QList<QStringList> rows;
            const QStringList names{"Username", "First name", "Surname", "Access role", "Subareas", "Team"};
            for (const QStringList &user : {QStringList{"jonas", "Jonas", "Berg", "Agent", "North team 1", "North team 1"},
                                            QStringList{"karin", "Karin", "Sund", "Agent", "North team 1,North team 2", "North team 2"},
                                            QStringList{"lars", "Lars", "Holm", "Team leader", "North team 2", "North team 2"}}) {
                // The row is as wide as the mapper's field list and each value is placed by field
                // name. If Surname stands at index 5, Berg goes to row[5]; fields without a value
                // stay empty, and a name the mapper lacks is passed over.
                QStringList row(fields.size());
                for (int i = 0; i < names.size(); ++i)
                    if (const int f = int(fields.indexOf(names.at(i))); f >= 0)
                        row[f] = user.at(i);
                rows << row;
            }
            const QString file = dir.filePath(QStringLiteral("new_users.csv"));
            // Karin's sub areas contain a comma, the separator chosen below, so the file must keep
            // that value together as one field.
            QVERIFY(WriteImportFileWithPython(file, QStringLiteral("csv-utf8"), fields, rows));
            mapper.SetSourceFile(file);
            mapper.sedSkip->SetValue(1);
            mapper.tbnComma->click();
            // Comes after source, skipped line and separator are set, so the preview is built from
            // all three.
            mapper.UpdatePreview();
            mapper.resize(1000, 560);
            saved = Shoot(mapper, QStringLiteral("user-import.png"));
        }));
        QVERIFY(saved);
    }
    // A message to two users of North.
    void sendMessage()
    {
        bool saved = false;
        QVERIFY(Bed.InOtherWindow<TSendMessageFrm>(
            QStringLiteral("actSendMessage"),
            [&](TSendMessageFrm &form) {
                ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
                TRQObjectList chosen;
                for (TRQObject *o : form.slfSelection->AvailableObjects())
                    if (o->DBName() == QLatin1String("chen") || o->DBName() == QLatin1String("freja"))
                        chosen.Add(o);
                form.slfSelection->SelectList(chosen);
                form.memMessage->setPlainText(
                    QStringLiteral("The team meeting moves to 14:00 in room B.\nPlease log out of the queue "
                                   "five minutes before."));
                saved = Shoot(form, QStringLiteral("send-message.png"));
            },
            true));
        QVERIFY(saved);
    }
    void userAccessAreas()
    {
        TAgentAccessFrm form;
        // Filled before Shoot shows it. No OK is pressed, so the picture changes no access.
        form.PrepareAccess(FAgents->FindAgent(QStringLiteral("chen")));
        QVERIFY(Shoot(form, QStringLiteral("user-access-areas.png")));
    }
    void userQueues()
    {
        TAgentDomainsFrm form;
        form.ShowDomains(FAgents->FindAgent(QStringLiteral("chen")));
        QVERIFY(Shoot(form, QStringLiteral("user-queues.png")));
    }
    void userSkills()
    {
        TAgentSkillCombFrm form;
        form.PrepareSkillComb(FAgents->FindAgent(QStringLiteral("chen")), TAgentSkillCombFrm::tabSkills);
        QVERIFY(Shoot(form, QStringLiteral("user-skills.png")));
    }
    void userSubAreas()
    {
        TAgentSubAreaFrm form;
        form.PrepareSubAreas(FAgents->FindAgent(QStringLiteral("chen")));
        QVERIFY(Shoot(form, QStringLiteral("user-subareas.png")));
    }
    void userSecurity()
    {
        TSecurityFrm form;
        TAgent *chen = FAgents->FindAgent(QStringLiteral("chen"));
        form.ShowAgent(chen);
        // Only fills the field for the picture; without OK the account keeps its password.
        form.edtNewPwd1->setText(QStringLiteral("harbour7"));
        QVERIFY(Shoot(form, QStringLiteral("user-security.png")));
    }
};

QTEST_MAIN(TUserAccountScreenshot)
#include "useraccount_screenshot_qtest.moc"
