// The screenshots of the start object selector, the object type chooser and the assignment frame with its
// value editor, taken in Admin over the flow editor on the demo's rows. Runs only when QUOR_SCREENSHOT_DIR
// names the folder to write to (on a virtual X display).
#include "flowwindow_helper.h"

#include "flows/assignment.h"
#include "flows/dialogflow.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/callparameditor.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "flows/gui/startobjectsform.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

// Produces three PNG files from one test slot, with no comparison against earlier pictures. The
// init slot reads the target folder and starts the demo bed, the test slot works inside a single
// flow editor window, and cleanup ends the bed. The two choosers are driven through RunInModal,
// whose second callback sets up the dialog and saves its picture, while the assignment frame sits
// in a plain dialog shown without a modal loop.
class TFlowChoosersScreenshot : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    QString FDir;

    void Save(QWidget &Window, const char *File) { SaveWindowShot(Window, FDir, File); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // An unset variable and one set to nothing both give an empty string, so either skips the
        // test before any server is started.
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(StartDemoBed(Bed, FDir, {}, [this] { GrantDialogueFlows(Bed, QStringLiteral("own")); }));
    }
    void cleanup()
    {
        // A skip in init leaves before StartDemoBed has run, so the bed is ended only when it has
        // servers.
        if (Bed.Servers)
            Bed.End();
    }

    void choosersAndFrames()
    {
        // A QVERIFY that fails inside these lambdas records the failure but returns from its own
        // lambda only.
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TStartObjectsForm selector(&Form);
            TStartObject *none = nullptr;
            QVERIFY(RunInModal<TStartObjectsForm>([&] { selector.Select(&Form.FlowList()->GetStartObjects(), none); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      Dlg.resize(620, 340);
                                                      Dlg.rqgItems->GoToCell(1, 2);
                                                      Save(Dlg, "start-object-selector.png");
                                                  }));

            TDialogFlow *main = Form.FlowList()->FindFlow(1);
            TSelectFlowObjTypeForm chooser(&Form);
            // One bit per object type, at the position of its enum value, so six types are
            // requested.
            const quint32 types = (1u << fotPhrase) | (1u << fotMenu) | (1u << fotInput) | (1u << fotDrop) |
                                  (1u << fotSwitch) | (1u << fotAssignment);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>([&] { chooser.Execute(types, main, nullptr); },
                                                       [&](TSelectFlowObjTypeForm &Dlg) {
                                                           // Combo box indexes count from 0, so this picks the
                                                           // fourth entry.
                                                           Dlg.cbObjType->setCurrentIndex(3);
                                                           Save(Dlg, "object-type-chooser.png");
                                                       }));

            // The sales line's start with its assignments, the value list open in the editor.
            auto *start = dynamic_cast<TAssignmentObjectBase *>(Form.FlowList()->FindFlow(4)->GetObjects()->GetById(1));
            QVERIFY(start);
            start->LoadAssignments(nullptr);
            // Lives on the stack under Form, so it is destroyed before Form is, taking its layout
            // and frame along.
            QDialog host(&Form);
            host.setWindowTitle(QStringLiteral("Assignments"));
            auto *layout = new QVBoxLayout(&host);
            auto *frame = new TDlgAssignmentFrame(&host);
            layout->addWidget(frame);
            frame->SetOwner(start);
            frame->SetParameters(start->GetCallParameters());
            frame->SetAssignments(start->Assignments());
            host.resize(460, 180);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // Opened only once the window is exposed and the assignments are set, so that the
            // picture includes the open editor.
            frame->rqgAssignments->Edit(TDlgAssignmentFrame::acValue, 1);
            Save(host, "flow-frames.png");
        }));
    }
};

QTEST_MAIN(TFlowChoosersScreenshot)
#include "flowchoosers_screenshot_qtest.moc"
