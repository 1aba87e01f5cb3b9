// The screenshot of the phrase database window for the documentation, taken in Admin on the demo's rows
// with an item used by several objects selected. Runs only when QUOR_SCREENSHOT_DIR names the folder to
// write to (on a virtual X display).
#include "flowwindow_helper.h"
#include "phraseplayer_helper.h"

#include "flows/gui/ivrphrasedbform.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

class TPhraseDBScreenshot : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    QString FDir;

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        TFakePhrasePlayer::Install();
        QVERIFY(StartDemoBed(Bed, FDir, {}, [this] { GrantDialogueFlows(Bed, QStringLiteral("own")); }));
    }
    void cleanup()
    {
        if (Bed.Servers)
            Bed.End();
        TFakePhrasePlayer::Uninstall();
    }

    void phraseDatabase()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInModal<TIvrPhraseDBForm>([&] { Form.btnPhrases->click(); },
                                                 [&](TIvrPhraseDBForm &Dlg) {
                                                     Dlg.resize(1100, 420);
                                                     const int row = GridRowOf(*Dlg.rqgPhrases, 2,
                                                                               QStringLiteral("Menu prompt"));
                                                     QVERIFY(row > 0);
                                                     Dlg.rqgPhrases->GoToCell(2, row);
                                                     Dlg.tmrSelDelayTimer();
                                                     SaveWindowShot(Dlg, FDir, "phrase-db.png");
                                                 }));
        }));
    }
};

QTEST_MAIN(TPhraseDBScreenshot)
#include "phrasedb_screenshot_qtest.moc"
