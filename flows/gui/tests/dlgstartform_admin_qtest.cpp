// The start object editor, the generic object editor and the object references window, opened from the flow
// editor in Admin against the test servers (the support line's fixture): the category links by right, the
// references page and its links, the generic editor without exits, and the usage window's reuse, refresh
// and addresses.
#include "objecteditor_helper.h"
#include "flows/gui/accessnrpanel.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/startobject.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/dialogobjectform.h"
#include "flows/gui/dlgstartform.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/flowobjrefform.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

class TDlgStartFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // BeforeStart runs on the fixture's rows.
    bool StartAs(const QString &Right, const std::function<void()> &BeforeStart = {})
    {
        GrantDialogueFlows(Bed, Right);
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_exits.json"), &error))
            return false;
        if (BeforeStart)
            BeforeStart();
        return Bed.Start();
    }
    static bool InStart(TDialogueFrm &Form, const QString &Name, const std::function<void(TfrmDlgStart &)> &Inside)
    {
        return OpenObjectEditor<TfrmDlgStart>(Form, QStringLiteral("Support line"), Name, Inside);
    }
    static QListWidgetItem *Category(TfrmDlgStart &Dlg, int Id)
    {
        for (int i = 0; i < Dlg.clbCategories->count(); ++i)
            if (Dlg.clbCategories->item(i)->data(Qt::UserRole).toInt() == Id)
                return Dlg.clbCategories->item(i);
        return nullptr;
    }
    QStringList Links(int Flow, int Object)
    {
        return Bed.Column(QStringLiteral("SELECT category_id FROM start_object_category WHERE dialog_flow_id = %1 AND "
                                         "dialog_object_id = %2 ORDER BY category_id")
                              .arg(Flow)
                              .arg(Object));
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }

private slots:
    void initTestCase()
    {
        Bed.UseTemporaryHives();
        // These tests see the objects of other types in the generic editor, whatever editor their type has.
        UseGenericEditorFor({fotDrop, fotGosub, fotGoto, fotCounter, fotParameter});
    }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // The pages, the exits sized to the outlets with outlet 1 current; unchecking and checking a category
    // before OK leaves the link; checking one links it on OK; the hints of categories 9 and 10.
    void categoriesWithModifyRight()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InStart(Form, QStringLiteral("Support start"), [&](TfrmDlgStart &Dlg) {
                QCOMPARE(Dlg.pcTabs->count(), 3);
                QCOMPARE(Dlg.pcTabs->tabText(0).remove(QLatin1Char('&')), QStringLiteral("Exits"));
                QCOMPARE(Dlg.pcTabs->tabText(1).remove(QLatin1Char('&')), QStringLiteral("Categories"));
                QCOMPARE(Dlg.pcTabs->tabText(2).remove(QLatin1Char('&')), QStringLiteral("References"));
                QCOMPARE(GridColumnTexts(*Dlg.fmeExits, 0), QStringList({"1", "2", "3"}));
                QCOMPARE(Dlg.fmeExits->Cells(0, Dlg.fmeExits->Row()), QStringLiteral("1"));
                QCOMPARE(Dlg.fmeExits->height(), Dlg.fmeExits->ContentBottom());
                QVERIFY(Dlg.clbCategories->isEnabled());
                QListWidgetItem *eleven = Category(Dlg, 11);
                QVERIFY(eleven);
                QCOMPARE(eleven->checkState(), Qt::Checked);
                eleven->setCheckState(Qt::Unchecked);
                eleven->setCheckState(Qt::Checked);
                QCOMPARE(Dlg.CategoryHint(Category(Dlg, 9)), QStringLiteral("Check this to hide the start object from other flows."));
                QCOMPARE(Dlg.CategoryHint(Category(Dlg, 10)),
                         QStringLiteral("Check this if the start object is\r\nto be used by Gosub objects."));
                QCOMPARE(Dlg.CategoryHint(eleven), QString());
                // Ctrl+Tab goes to the next page.
                Dlg.pcTabs->setCurrentIndex(0);
                Dlg.fmeExits->SetFocus();
                QTest::keyClick(&Dlg, Qt::Key_Tab, Qt::ControlModifier);
                QCOMPARE(Dlg.pcTabs->currentIndex(), 1);
                const int inserts = Calls("RQInsStartCategories_2"), deletes = Calls("RQDelStartCategories_2");
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
                QCOMPARE(Calls("RQInsStartCategories_2"), inserts);
                QCOMPARE(Calls("RQDelStartCategories_2"), deletes);
            }));
            QCOMPARE(Links(12, 1), QStringList({"11"}));
            QVERIFY(InStart(Form, QStringLiteral("Support start"), [&](TfrmDlgStart &Dlg) {
                Category(Dlg, 10)->setCheckState(Qt::Checked);
                Category(Dlg, 11)->setCheckState(Qt::Unchecked);
                Dlg.btnOK->click();
            }));
            QCOMPARE(Links(12, 1), QStringList({"10"}));
        }));
    }

    // A start object given or relieved of the category BNoStart in its editor changes at once what the access
    // numbers may start at: the number grid's add action and its blank row follow without a reload.
    void theBNoStartObjectsFollowTheStartEditor()
    {
        Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(StartAs(QStringLiteral("own"), [&] {
            Bed.Servers->Host().Exec(QStringLiteral("DELETE FROM start_object_category WHERE category_id = 11"));
        }));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.CanEditNumbers());
            TAccessNrPanel &p = *Form.AccessPanel();
            QCOMPARE(p.BNoStartObjects().Count(), 0);
            QVERIFY(!p.Grid()->EmptyEnding());
            QCOMPARE(p.Grid()->ProposeAdd(), aaNone);
            QVERIFY(InStart(Form, QStringLiteral("Support start"), [&](TfrmDlgStart &Dlg) {
                Category(Dlg, 11)->setCheckState(Qt::Checked);
                Dlg.btnOK->click();
            }));
            QCOMPARE(Links(12, 1), QStringList({"11"}));
            QCOMPARE(p.BNoStartObjects().Count(), 1);
            QVERIFY(p.Grid()->EmptyEnding());
            QVERIFY(p.Grid()->ProposeAdd() != aaNone);
            QVERIFY(p.pmiAddANum->isVisible());
            QVERIFY(InStart(Form, QStringLiteral("Support start"), [&](TfrmDlgStart &Dlg) {
                Category(Dlg, 11)->setCheckState(Qt::Unchecked);
                Dlg.btnOK->click();
            }));
            QCOMPARE(p.BNoStartObjects().Count(), 0);
            QVERIFY(!p.Grid()->EmptyEnding());
        }));
    }

    // With the view right the category list cannot be changed and nothing is written.
    void categoriesWithViewRight()
    {
        QVERIFY(StartAs(QStringLiteral("view")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InStart(Form, QStringLiteral("Support start"), [&](TfrmDlgStart &Dlg) {
                QVERIFY(!Dlg.clbCategories->isEnabled());
                QVERIFY(!Dlg.btnOK->isVisible());
                QVERIFY(!Dlg.fmeExits->Editable());
            }));
        }));
        QCOMPARE(Links(12, 1), QStringList({"11"}));
    }

    // The references page is filled once, on its first visit: a referrer of another flow whose objects are not
    // loaded is a link that loads the flow and opens it; a link whose object vanished becomes plain text.
    void referencesPage()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TDialogFlow *partner = Form.FlowList()->FindFlow(13);
            QVERIFY(partner);
            QVERIFY(!partner->ObjectsLoaded());
            bool opened = false;
            QVERIFY(InStart(Form, QStringLiteral("Support callback"), [&](TfrmDlgStart &Dlg) {
                const int reads = Calls("RQGetDialogObjectReferences");
                QVERIFY(Dlg.rqgRefs->IsEmpty());
                Dlg.pcTabs->setCurrentWidget(Dlg.tsReferences);
                QCOMPARE(Calls("RQGetDialogObjectReferences"), reads + 1);
                QCOMPARE(GridColumnTexts(*Dlg.rqgRefs, TfrmDlgStart::rcObjectName), QStringList({"To support callback"}));
                QCOMPARE(GridColumnTexts(*Dlg.rqgRefs, TfrmDlgStart::rcFlowName), QStringList({"Partner line"}));
                QVERIFY(Dlg.rqgRefs->IsLiveLink(TfrmDlgStart::rcObjectName, 1));
                Dlg.pcTabs->setCurrentWidget(Dlg.tsExits);
                Dlg.pcTabs->setCurrentWidget(Dlg.tsReferences);
                QCOMPARE(Calls("RQGetDialogObjectReferences"), reads + 1);
                WhenShown<TfrmDialogObject>(
                    [&](TfrmDialogObject &Next) {
                        opened = Next.Object() == Form.FlowList()->FindObject(13, 2);
                    },
                    &Dlg);
                Dlg.rqgRefsLinkClick(TfrmDlgStart::rcObjectName, 1);
            }));
            QVERIFY(opened);
            QVERIFY(partner->ObjectsLoaded());
        }));
    }

    // A vanished referrer: the reference row's object is no longer there.
    void vanishedReference()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InStart(Form, QStringLiteral("Support callback"), [&](TfrmDlgStart &Dlg) {
                Dlg.pcTabs->setCurrentWidget(Dlg.tsReferences);
                Bed.Servers->Host().Exec(QStringLiteral("DELETE FROM dialog_object WHERE dialog_flow_id = 13 AND dialog_object_id = 2"));
                Dlg.rqgRefsLinkClick(TfrmDlgStart::rcObjectName, 1);
                QVERIFY(Dlg.isVisible());
                QVERIFY(!Dlg.rqgRefs->IsLiveLink(TfrmDlgStart::rcObjectName, 1));
            }));
        }));
    }

    // The generic editor of an object without outlets shows no exits frame, and the object's type and address.
    void genericEditorWithoutExits()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(OpenObjectEditor<TfrmDialogObject>(Form, QStringLiteral("Support line"), QStringLiteral("Support end"),
                                                       [&](TfrmDialogObject &Dlg) {
                                                           QCOMPARE(Dlg.windowTitle(), QStringLiteral("%1 (%2)").arg(Dlg.Object()->GetTypeName(),
                                                                                                                Dlg.Object()->GetDisplayText()));
                                                           QVERIFY(!Dlg.fmeExits->isVisible());
                                                       }));
        }));
    }

    // An object of a type the program cannot store itself ("Voice check" of "Main line") keeps its name and
    // description: both are read-only, and OK closes without sending anything.
    void genericEditorOfATypeWithoutUpdate()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(QTest::qWaitFor([&Form] { return Form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000));
            QVERIFY(OpenObjectEditor<TfrmDialogObject>(Form, QStringLiteral("Main line"), QStringLiteral("Voice check"),
                                                       [&](TfrmDialogObject &Dlg) {
                                                           QVERIFY(Dlg.edtName->isReadOnly());
                                                           QVERIFY(Dlg.memDescription->isReadOnly());
                                                           Dlg.btnOK->click();
                                                           QVERIFY(!Dlg.isVisible());
                                                       }));
            // An object of a type with its update stays editable in the same editor.
            QVERIFY(OpenObjectEditor<TfrmDialogObject>(Form, QStringLiteral("Main line"), QStringLiteral("Back"),
                                                       [&](TfrmDialogObject &Dlg) {
                                                           QVERIFY(!Dlg.edtName->isReadOnly());
                                                           QVERIFY(!Dlg.memDescription->isReadOnly());
                                                       }));
        }));
    }

    // The usage window: one reused instance, a referrer with several outlets listed once, one of another flow
    // with its full address; after the object was deleted and saved, Refresh shows the notice and stays off.
    void referencesWindow()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.rqgFlowsGrid->GoToCell(1, GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Support line")));
            Form.tmrSelDelayTimer();
            const auto usage = [&](const QString &Name) {
                Form.rqgObjects->GoToCell(1, GridRowOf(*Form.rqgObjects, 1, Name));
                Form.rqgObjects->PrepareGridMenu();
                QVERIFY(Form.pmiUsage->isEnabled());
                Form.pmiUsage->trigger();
            };
            usage(QStringLiteral("Support end"));
            TFlowObjRefForm *refs = TFlowObjRefForm::Instance();
            QVERIFY(refs);
            QVERIFY(refs->isVisible());
            QVERIFY(!refs->isModal());
            QVERIFY(!refs->btnCancel->isVisible());
            QCOMPARE(refs->windowTitle(), QStringLiteral("Objects using object 12.7 \"Support end\""));
            // 12.1 leads here by two exits and is listed once.
            QCOMPARE(GridColumnTexts(*refs->rqgItems, 0), QStringList({"1", "2", "3", "5", "9"}));
            usage(QStringLiteral("Support callback"));
            QCOMPARE(TFlowObjRefForm::Instance(), refs);
            QCOMPARE(GridColumnTexts(*refs->rqgItems, 0), QStringList({"13.2"}));
            QCOMPARE(GridColumnTexts(*refs->rqgItems, 1), QStringList({"To support callback"}));
            QVERIFY(refs->btnRefresh->isEnabled());
            // The object goes: deleted and saved in the flow editor.
            TFlowObject *callback = Form.FlowList()->FindObject(12, 2);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Bed.Servers->Host().Exec(QStringLiteral("DELETE FROM object_outlet WHERE next_flow_id = 12 AND next_object_id = 2"));
            QVERIFY(Form.DeleteObject(callback));
            refs->btnRefresh->click();
            QVERIFY(!refs->txtNoObject->isHidden());
            QCOMPARE(refs->txtNoObject->text(),
                     QStringLiteral("The object 12.2 \"Support callback\" has been deleted and does not exist anymore.\r\n"
                                    "Please close this window."));
            QVERIFY(!refs->btnRefresh->isEnabled());
            refs->btnOK->click();
            QVERIFY(!refs->isVisible());
        }));
    }
};

QTEST_MAIN(TDlgStartFormAdminTest)
#include "dlgstartform_admin_qtest.moc"
