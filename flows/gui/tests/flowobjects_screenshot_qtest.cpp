// The screenshots of the flow editor's objects grid and of the flow overview for the documentation, taken in
// Admin on the demo's rows. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to.
#include "flowwindow_helper.h"

#include "flows/gui/flowtreeform.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"

#include <QDir>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QtTest>

// Drives the flow editor and its tree window on the demo's rows and saves a PNG of each. Before
// the test function, init reads the target folder and starts the demo bed with it; without a
// folder it skips. The editor is saved first, because the tree window is opened from its button
// with the flow selected there.
class TFlowObjectsScreenshot : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    QString FDir;

    // Returns nothing because QVERIFY leaves the function with a plain return on failure. A file
    // of the same name is overwritten.
    void Save(QWidget &Window, const char *File)
    {
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        QCoreApplication::processEvents();
        const QImage image = Window.grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QDir(FDir).filePath(QString::fromLatin1(File)), "PNG"));
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(StartDemoBed(Bed, FDir));
    }
    void cleanup()
    {
        // The skip in init comes before StartDemoBed, so there may be no servers to end.
        if (Bed.Servers)
            Bed.End();
    }

    void objectsAndTree()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1280, 720);
            const int main = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line"));
            QVERIFY(main > 0);
            Form.rqgFlowsGrid->GoToCell(1, main);
            // Runs the delayed selection now; otherwise the pictures could show the flow selected
            // before.
            if (Form.tmrSelDelay->isActive())
                Form.tmrSelDelayTimer();
            // QSplitter treats sizes as proportions: 230 and 1030 make 1260, and are scaled to the
            // width it really has.
            Form.splFlows->setSizes({230, 1030});
            Form.splMain->setSizes({540, 180});
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            // The drawn rows read what they lack, one per tick.
            for (int round = 0; round < 3; ++round) {
                (void)Form.rqgObjects->Grid()->viewport()->grab();
                // Ends only when nothing is pending, so the ticks must empty the list.
                while (!Form.PendingLoads().isEmpty())
                    Form.tmrLoadTimer();
            }
            // Follows the loads so that the widths suit the filled cells.
            Form.rqgObjects->FitColumns(true, true);
            Save(Form, "flow-objects.png");

            Form.btnTree->click();
            TDialogueFlowTreeFrm *tree = Form.TreeForm();
            QVERIFY(tree);
            tree->tvFlow->setCurrentItem(tree->tvFlow->topLevelItem(0));
            // Plus opens the current node and everything below it, so the root is made current
            // first.
            QTest::keyClick(tree->tvFlow, Qt::Key_Plus);
            // Without the focus the tree draws its nodes in greys.
            tree->tvFlow->setFocus();
            tree->resize(520, 560);
            Save(*tree, "flow-tree.png");
        }));
    }
};

QTEST_MAIN(TFlowObjectsScreenshot)
#include "flowobjects_screenshot_qtest.moc"
