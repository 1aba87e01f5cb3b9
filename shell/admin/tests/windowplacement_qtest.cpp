// Where Admin's windows open on a real X server with a window manager: the main window restored from its
// stored place and a window restored from the place it had, or opened centred on its owner, open with
// their title bar on the screen; a dialog a window keeps for its next opening opens where it was each time.
// Run under Xvfb with a window manager (skipped elsewhere).
#include "shell/admin/mainfrm.h"

#include "channels/gui/emailaccountframes.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/prioschedulefrm.h"
#include "channels/gui/emailaccountsfrm.h"
#include "settings/registry.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/standardform.h"

#include <QApplication>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace windowplacement {

bool OnARealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Waits until the window manager framed the window (its frame is larger than its client area) and gives
// the frame's place; the window's own place when no frame came.
QRect FrameOnceFramed(QWidget *W)
{
    QTest::qWaitFor([W] { return W->frameGeometry() != W->geometry(); }, 3000);
    return W->frameGeometry();
}

QRect AvailableFor(QWidget *W)
{
    const QScreen *s = W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    return s->availableGeometry();
}

} // namespace windowplacement

using namespace windowplacement;

class TWindowPlacementTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    // Admin started on the demo's rows, its main window shown and framed.
    bool StartFramedOnDemoData()
    {
        QString error;
        if (!FBed.Begin() || !FBed.Servers->LoadDemoData(&error) || !FBed.Start() ||
            !QTest::qWaitForWindowExposed(FBed.Main.get())) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        FrameOnceFramed(FBed.Main.get());
        return true;
    }

private slots:
    void initTestCase()
    {
        if (!OnARealDisplay())
            QSKIP("needs a real X server with a window manager");
        FBed.UseTemporaryHives();
    }
    void cleanup()
    {
        FBed.EndForTheNextRow();
    }

    // The main window stored at the top of the screen, or above it, opens with its title bar on it.
    void mainWindowRestoredWithItsTitleBarOnTheScreen_data()
    {
        QTest::addColumn<int>("y");
        QTest::newRow("at the top") << 0;
        QTest::newRow("above the screen") << -60;
    }
    void mainWindowRestoredWithItsTitleBarOnTheScreen()
    {
        QFETCH(int, y);
        QVERIFY(FBed.Begin());
        {
            TRegistry reg;
            QVERIFY(reg.OpenKey(QString::fromLatin1(TMainFrm::PositionKey), true));
            reg.WriteInteger(QStringLiteral("AdminXPosition"), 40);
            reg.WriteInteger(QStringLiteral("AdminYPosition"), y);
        }
        QVERIFY(FBed.Start());
        QVERIFY(QTest::qWaitForWindowExposed(FBed.Main.get()));
        FrameOnceFramed(FBed.Main.get());
        const QRect area = AvailableFor(FBed.Main.get());
        QTRY_VERIFY_WITH_TIMEOUT(FBed.Main->frameGeometry().top() >= area.top(), 3000);
    }

    // A window restored where it was, above the screen, or taller than the room above its owner's
    // centre, opens with its title bar on the screen.
    void aWindowOpensWithItsTitleBarOnTheScreen_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("restored above the screen") << -80 << 300;
        QTest::newRow("centred, taller than the room above") << 1 << 0;
    }
    void aWindowOpensWithItsTitleBarOnTheScreen()
    {
        QFETCH(int, top);
        QFETCH(int, height);
        QVERIFY(FBed.Begin());
        QVERIFY(FBed.Start());
        QVERIFY(QTest::qWaitForWindowExposed(FBed.Main.get()));
        const QRect area = AvailableFor(FBed.Main.get());
        FBed.Main->move(area.left() + 20, area.top());
        FrameOnceFramed(FBed.Main.get());
        TFormData data;
        TStandardForm form(FBed.Main.get());
        form.setWindowTitle(QStringLiteral("Placed"));
        if (top != 1) {
            data.Left = area.left() + 50;
            data.Top = top;
            data.ClientWidth = 400;
            data.ClientHeight = height;
            form.SetFormData(&data);
        } else {
            form.resize(400, area.height() - 20);
        }
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FrameOnceFramed(&form);
        QTRY_VERIFY_WITH_TIMEOUT(form.frameGeometry().top() >= area.top(), 3000);
        form.hide();
    }

    // The e-mail accounts' add dialog, kept by its window, opened three times and cancelled each time: it
    // opens where it was (the second opening came 20 pixels lower, by the window manager's frame).
    void aKeptDialogOpensWhereItWas()
    {
        QVERIFY(StartFramedOnDemoData());
        QList<QRect> shown;
        QVERIFY(RunInOpenedWindow(*FBed.Main, QStringLiteral("actEmailAccounts"), [&](QDialog &w) {
            auto &form = dynamic_cast<TEmailAccountConfigForm &>(w);
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            FrameOnceFramed(&form);
            for (int i = 0; i < 3; ++i) {
                QTimer::singleShot(0, &form, [&] {
                    auto *add = qobject_cast<TAccountAddForm *>(QApplication::activeModalWidget());
                    if (!add)
                        return;
                    if (QTest::qWaitForWindowExposed(add)) {
                        FrameOnceFramed(add);
                        shown << add->geometry();
                    }
                    add->reject();
                });
                form.btnAdd->click();
            }
        }));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(1), shown.at(0));
        QCOMPARE(shown.at(2), shown.at(0));
    }

    // The campaigns' Prio schedule, a window larger than the room above its owner's centre, opens with its
    // title bar on the screen.
    void aWindowOverItsOwnerOpensWithItsTitleBarOnTheScreen()
    {
        QVERIFY(StartFramedOnDemoData());
        const QRect area = AvailableFor(FBed.Main.get());
        QRect frame;
        QVERIFY(RunInOpenedWindow(*FBed.Main, QStringLiteral("actCampaigns"), [&](QDialog &w) {
            auto &campaigns = dynamic_cast<TfrmCampaigns &>(w);
            QVERIFY(QTest::qWaitForWindowExposed(&campaigns));
            FrameOnceFramed(&campaigns);
            ChooseArea(campaigns.AreaFilter, QStringLiteral("North"));
            // Low, at the top of the screen: the room above its centre is less than half the schedule's height.
            campaigns.resize(campaigns.width(), std::max(campaigns.minimumHeight(), 300));
            campaigns.move(area.left() + 10, area.top());
            QCoreApplication::processEvents();
            for (int r = 1; r < campaigns.rqg->RowCount(); ++r)
                if (campaigns.rqg->RQObjects(r) && campaigns.rqg->RQObjects(r)->DBName() == QLatin1String("norSpring"))
                    campaigns.rqg->GoToCell(1, r);
            QVERIFY(campaigns.btnPrioSched->isEnabled());
            QTimer::singleShot(0, &campaigns, [&] {
                auto *prio = qobject_cast<TPrioScheduleForm *>(QApplication::activeModalWidget());
                if (!prio)
                    return;
                if (QTest::qWaitForWindowExposed(prio)) {
                    FrameOnceFramed(prio);
                    QTest::qWaitFor([&] { return prio->frameGeometry().top() >= area.top(); }, 3000);
                    frame = prio->frameGeometry();
                }
                prio->reject();
            });
            campaigns.btnPrioSched->click();
        }));
        QVERIFY(frame.isValid());
        QVERIFY2(frame.top() >= area.top(), qPrintable(QStringLiteral("frame top %1").arg(frame.top())));
    }
};

QTEST_MAIN(TWindowPlacementTest)
#include "windowplacement_qtest.moc"
