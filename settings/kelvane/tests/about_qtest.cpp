// The about box Kelvane shows: its texts from the version values and its painted close button.
#include "base/appinfo.h"
#include "shell/kit/about.h"

#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Delivers the event straight to the widget and returns once it is handled, so the caller can
// check the new state on the next line. The position is in the widget's own coordinates.
void SendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
{
    // The held buttons are those after the event: a press includes its own button, while a release
    // or a move has none.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The version resource is shared by the whole process. A test sets it, has ReadAppVersionInfo take
// it over and only then creates the box, because the label texts are checked right after
// construction.
class AboutTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Puts back a resource built from empty names, so that flags or comments set by one test
        // or data row do not reach the next.
        SetProgramVersionResource(TVersionResource::FromBuild(QString(), QString()));
        ReadAppVersionInfo();
    }

    void buildFlags_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("text");
        // Without flags the line ends in an em dash instead of staying empty.
        QTest::newRow("none") << 0u << QString(QChar(0x2014));
        QTest::newRow("debug") << VersionFlagDebug << QStringLiteral("Debug");
        // The text has an order of its own: Private comes before Pre-release, although the flags
        // are combined here the other way round.
        QTest::newRow("all, in order") << (VersionFlagDebug | VersionFlagPreRelease | VersionFlagPatched |
                                           VersionFlagPrivateBuild | VersionFlagSpecialBuild)
                                       << QStringLiteral("Debug, Private, Pre-release, Patched, Special");
        QTest::newRow("patched and special")
            << (VersionFlagPatched | VersionFlagSpecialBuild) << QStringLiteral("Patched, Special");
    }
    void buildFlags()
    {
        QFETCH(quint32, flags);
        QFETCH(QString, text);
        TVersionResource res =
            TVersionResource::FromBuild(QStringLiteral("Kelvane"), QStringLiteral("utility"));
        res.FlagsMask = 0x3F;
        res.Flags = flags;
        SetProgramVersionResource(res);
        ReadAppVersionInfo();
        TAboutFrm about;
        QCOMPARE(about.lblBuildInfo->text(), QStringLiteral("Build Info: ") + text);
        QCOMPARE(about.lblVersion->text(), QStringLiteral("Kelvane ") + AppVersionInfo().AppFileVersion);
        QCOMPARE(about.lblCopyright->text(), AppVersionInfo().AppLegalCopyright);
    }

    void commentLinesStackAboveTheBuildLine()
    {
        TVersionResource res =
            TVersionResource::FromBuild(QStringLiteral("Kelvane"), QStringLiteral("utility"));
        // A backslash followed by the letter n, two characters and not a line break, is what
        // separates the lines here.
        res.Comments = QStringLiteral("First line\\nSecond line\\nThird line");
        SetProgramVersionResource(res);
        ReadAppVersionInfo();
        TAboutFrm about;
        const QList<QLabel *> lines = about.CommentLabels();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1)->text(), QStringLiteral("Second line"));
        QCOMPARE(about.lblBuildInfo->y(), 354);
        const int gap = about.lblCopyright->y() - (about.lblVersion->y() + about.lblVersion->height());
        int total = 0;
        for (QLabel *l : lines)
            total += l->height() + gap;
        QCOMPARE(about.lblVersion->y(), 310 - total);
        QCOMPARE(about.lblCopyright->y(), 332 - total);
        // Between the copyright and the build line, in order, smaller than the copyright.
        QVERIFY(lines.first()->y() > about.lblCopyright->y());
        QVERIFY(lines.last()->y() + lines.last()->height() <= about.lblBuildInfo->y());
        QVERIFY(lines.first()->font().pixelSize() < about.lblCopyright->font().pixelSize());
        QVERIFY(TAboutFrm::CommentLines(QStringLiteral("  ")).isEmpty());
    }

    void closeButton()
    {
        TAboutFrm about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Both points are fixed before any event; the outside one has to miss the button's
        // rectangle for the checks below to mean anything.
        const QPoint inside = about.CloseButtonRect().center();
        const QPoint outside(40, 40);
        QCOMPARE(about.CloseHint(), QStringLiteral("Close"));
        SendMouse(&about, QEvent::MouseMove, inside);
        QCOMPARE(about.ButtonState(), TAboutFrm::TBtnState::bsHot);
        // The hot picture differs from the one at rest.
        const QImage hot = about.Offscreen().copy(about.CloseButtonRect());
        SendMouse(&about, QEvent::MouseMove, outside);
        QVERIFY(about.ButtonState() != TAboutFrm::TBtnState::bsHot);
        QVERIFY(about.Offscreen().copy(about.CloseButtonRect()) != hot);
        // Pressed on the button and released elsewhere: still open.
        SendMouse(&about, QEvent::MouseMove, inside);
        SendMouse(&about, QEvent::MouseButtonPress, inside, Qt::LeftButton);
        QCOMPARE(about.ButtonState(), TAboutFrm::TBtnState::bsDown);
        SendMouse(&about, QEvent::MouseButtonRelease, outside, Qt::LeftButton);
        QVERIFY(about.isVisible());
        // Pressed and released on it: closed.
        SendMouse(&about, QEvent::MouseMove, inside);
        SendMouse(&about, QEvent::MouseButtonPress, inside, Qt::LeftButton);
        SendMouse(&about, QEvent::MouseButtonRelease, inside, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    void escapeClosesTheModalBox()
    {
        TAboutFrm about;
        // Queued before ShowModal, which blocks until the box closes; the timer fires inside its
        // event loop. If Escape did not close the box, the test would wait there instead of
        // reaching the check.
        QTimer::singleShot(0, &about, [&about] { QTest::keyClick(&about, Qt::Key_Escape); });
        about.ShowModal();
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(AboutTest)
#include "about_qtest.moc"
