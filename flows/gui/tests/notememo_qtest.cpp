// The hint memo and the note window on a small host form: where the grey hint is painted and how the note
// follows its text.
#include "flows/gui/notememo.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The pixels of the memo's viewport that differ from its base colour (the caret is hidden by the caller).
int NoteMemoInkPixels(TExMemo &Memo)
{
    const QImage image = Memo.viewport()->grab().toImage();
    const QRgb base = Memo.palette().color(QPalette::Base).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != base)
                ++n;
    return n;
}

} // namespace

class TNoteMemoTest : public QObject
{
    Q_OBJECT

private slots:
    // Empty and unfocused: the hint; focused: none; left empty: the hint again; with text: never.
    void theHintShowsOnlyWhileEmptyAndUnfocused()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *memo = new TExMemo(&host);
        auto *other = new QLineEdit(&host);
        layout->addWidget(memo);
        layout->addWidget(other);
        memo->setCursorWidth(0);
        host.resize(300, 200);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        other->setFocus();

        QCOMPARE(NoteMemoInkPixels(*memo), 0);
        memo->SetTextHint(QStringLiteral("Help text of the procedure"));
        const int hint = NoteMemoInkPixels(*memo);
        QVERIFY(hint > 0);
        // The hint is grey, not the text colour.
        const QImage image = memo->viewport()->grab().toImage();
        bool textColoured = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                textColoured = textColoured || image.pixel(x, y) == memo->palette().color(QPalette::Text).rgb();
        QVERIFY(!textColoured);

        memo->setFocus();
        QVERIFY(memo->hasFocus());
        QCOMPARE(NoteMemoInkPixels(*memo), 0);
        other->setFocus();
        QCOMPARE(NoteMemoInkPixels(*memo), hint);

        memo->setPlainText(QStringLiteral("x"));
        const int text = NoteMemoInkPixels(*memo);
        memo->setFocus();
        QCOMPARE(NoteMemoInkPixels(*memo), text);
        other->setFocus();
        QCOMPARE(NoteMemoInkPixels(*memo), text);
    }

    // Lines added make the note taller; taking them away leaves it as tall as it became.
    void theNoteOnlyGrows()
    {
        TPostItForm note;
        note.show();
        QVERIFY(QTest::qWaitForWindowExposed(&note));
        const int start = note.height();
        note.SetLines({QStringLiteral("One line")});
        QCOMPARE(note.height(), start);
        QStringList lines;
        for (int i = 1; i <= 12; ++i)
            lines << QStringLiteral("Line %1 of the procedure's help text").arg(i);
        note.SetLines(lines);
        QCOMPARE(note.GetLines(), lines);
        const int grown = note.height();
        QVERIFY(grown > start);
        note.SetLines({QStringLiteral("Short again")});
        QCOMPARE(note.height(), grown);
    }
};

QTEST_MAIN(TNoteMemoTest)
#include "notememo_qtest.moc"
