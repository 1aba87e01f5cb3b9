/*
 * Exercises a rich-text editor and the form around it: link detection and clicks, the link menu,
 * nested update brackets, saving in several encodings or as RTF, printing to PDF, and keys. Before
 * each test init() installs a URL opener that records the address in FOpened and reports success,
 * so a click can be checked without starting a browser; cleanup() takes the opener away. The
 * form's save and print dialogs are replaced by lambdas that fill in a path in a temporary
 * directory and accept. Saved text and PDF files are then read by a separate Python process, so
 * the output is judged by another implementation.
 */
#include "richedit.h"

#include "base/gui/controlhelpers.h"

#include <QFile>
#include <QMenu>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

namespace {

// Collects the distinct link addresses in document order. A link cut into several fragments by a
// change of format counts once, and an anchor without an address is skipped, so the size is the
// number of different addresses.
QStringList AnchorHrefs(const QTextDocument *doc)
{
    QStringList hrefs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !f.anchorHref().isEmpty() && !hrefs.contains(f.anchorHref()))
                hrefs.append(f.anchorHref());
        }
    }
    return hrefs;
}

// A viewport point in the middle of the first character of the text.
QPoint PointOf(TExRichEdit *edit, const QString &text)
{
    const int pos = int(edit->toPlainText().indexOf(text));
    // Text that is not found gives QPoint(), that is (0, 0); callers pass texts they have just put
    // into the document.
    if (pos < 0)
        return {};
    QTextCursor c(edit->document());
    // Position pos + 1 is the boundary behind the first character. Its cursor rectangle lies at
    // the right edge of that character, so two pixels to the left lands on the character itself.
    c.setPosition(pos + 1);
    const QRect r = edit->cursorRect(c);
    return QPoint(r.left() - 2, r.center().y());
}

// Runs Debian's Python on a script; returns its standard output.
QString RunPython(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // Also false when the interpreter could not be started, so that case gives this text as well
    // and the caller's comparison fails.
    if (!p.waitForFinished(30000))
        return QStringLiteral("python did not finish");
    // Standard error is appended so that a Python traceback shows up in the failed comparison; a
    // script without errors yields just its trimmed output.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(p.readAllStandardError());
}

} // namespace

class RichEditTest : public QObject
{
    Q_OBJECT

    QStringList FOpened;

private slots:
    void init()
    {
        FOpened.clear();
        SetUrlOpener([this](const QUrl &url) {
            FOpened.append(url.toString());
            return true;
        });
    }
    // The opener captures this object, so it is removed after each test and does not outlive it.
    void cleanup() { SetUrlOpener({}); }

    void webAddressesBecomeLinks()
    {
        TExRichEdit edit;
        QVERIFY(edit.AutoURLDetect());
        edit.SetText(QStringLiteral("See https://example.com/x, mail mailto:ops@quor.test or www.quor.test.\n"
                                    "Not file:///etc/passwd nor ftp://host/a nor javascript:alert(1)"));
        QCOMPARE(AnchorHrefs(edit.document()),
                 (QStringList{QStringLiteral("https://example.com/x"), QStringLiteral("mailto:ops@quor.test"),
                              QStringLiteral("http://www.quor.test")}));
        // Off removes them, on again makes them once more.
        edit.SetAutoURLDetect(false);
        QVERIFY(AnchorHrefs(edit.document()).isEmpty());
        edit.SetAutoURLDetect(true);
        QCOMPARE(AnchorHrefs(edit.document()).size(), 3);
    }

    void linksOfOtherSchemesAreNotClickable()
    {
        TExRichEdit edit;
        edit.resize(500, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.SetRichText(QStringLiteral("<p><a href=\"file:///etc/passwd\">LOCALFILE</a> "
                                        "<a href=\"javascript:alert(1)\">SCRIPT</a> "
                                        "<a href=\"https://ok.quor.test/\">WEBSITE</a></p>"));
        QCOMPARE(AnchorHrefs(edit.document()), QStringList{QStringLiteral("https://ok.quor.test/")});

        // Each refused link is checked twice: no address is found under its text, and a click
        // delivered to the viewport there reaches no opener.
        for (const QString &text : {QStringLiteral("LOCALFILE"), QStringLiteral("SCRIPT")}) {
            const QPoint p = PointOf(&edit, text);
            QCOMPARE(edit.anchorAt(p), QString());
            QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, p);
        }
        QVERIFY(FOpened.isEmpty());

        const QPoint web = PointOf(&edit, QStringLiteral("WEBSITE"));
        QCOMPARE(edit.LinkAt(web), QStringLiteral("https://ok.quor.test/"));
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, web);
        QCOMPARE(FOpened, QStringList{QStringLiteral("https://ok.quor.test/")});

        // The click hook may refuse.
        edit.SetOnLinkClick([](const QString &, bool &allow) { allow = false; });
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, web);
        // Still the one entry left by the click before the hook was set.
        QCOMPARE(FOpened.size(), 1);
    }

    void openWithOnlyOnLinks()
    {
        TExRichEdit edit;
        edit.resize(500, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.SetText(QStringLiteral("plain words then https://example.com/page"));
        // Switching detection off and on again runs it over the text already present, so the link
        // exists before the menus are built.
        edit.SetAutoURLDetect(false);
        edit.SetAutoURLDetect(true);

        std::unique_ptr<QMenu> onLink(edit.CreateContextMenu(PointOf(&edit, QStringLiteral("https"))));
        QVERIFY(!onLink->actions().isEmpty());
        QCOMPARE(onLink->actions().first()->text(), QStringLiteral("&Open with"));
        // The entry has to be first and must not be repeated further down, hence the count over
        // all actions.
        int count = 0;
        for (QAction *a : onLink->actions())
            count += a->text() == QStringLiteral("&Open with");
        QCOMPARE(count, 1);
        onLink->actions().first()->trigger();
        QCOMPARE(FOpened, QStringList{QStringLiteral("https://example.com/page")});

        std::unique_ptr<QMenu> elsewhere(edit.CreateContextMenu(PointOf(&edit, QStringLiteral("words"))));
        for (QAction *a : elsewhere->actions())
            QVERIFY(a->text() != QStringLiteral("&Open with"));

        // A hook that refuses takes the entry out of the menu; the rest of the menu is still
        // built.
        edit.SetOnLinkMenu([](const QString &, bool &allow) { allow = false; });
        std::unique_ptr<QMenu> refused(edit.CreateContextMenu(PointOf(&edit, QStringLiteral("https"))));
        for (QAction *a : refused->actions())
            QVERIFY(a->text() != QStringLiteral("&Open with"));
    }

    void nestedUpdatesRestoreTheModifiedFlagAtTheEnd()
    {
        TExRichEdit edit;
        edit.SetText(QStringLiteral("x"));
        edit.document()->setModified(true);
        QSignalSpy changes(&edit, &QTextEdit::textChanged);
        // The calls are counted. The flag as it was at the outermost BeginUpdate(), true here,
        // comes back at the matching EndUpdate(), whatever the code in between does to it.
        edit.BeginUpdate();
        edit.BeginUpdate();
        edit.document()->setModified(false);
        edit.SetText(QStringLiteral("y"));
        edit.EndUpdate();
        QVERIFY(edit.IsUpdating());
        // The count has dropped from 2 to 1, so the flag still has the value set inside the
        // bracket.
        QVERIFY(!edit.document()->isModified());
        edit.EndUpdate();
        QVERIFY(!edit.IsUpdating());
        QVERIFY(edit.document()->isModified());
        // The text went from x to y, yet the signal is held back for the whole bracket.
        QCOMPARE(changes.count(), 0);
        edit.EndUpdate(); // not counting: nothing happens
        QVERIFY(!edit.IsUpdating());
    }

    void saveWritesEachEncoding_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("expected");
        const QString text = QStringLiteral("Report: Gr\u00FC\u00DFe \u20AC \u260E 1+1 = 2\nLine two");
        const QString latin = QStringLiteral("Report: Gr\u00FC\u00DFe ? ? 1+1 = 2\nLine two");
        const QString ascii = QStringLiteral("Report: Gr??e ? ? 1+1 = 2\nLine two");
        QTest::newRow("ANSI") << int(teAnsi) << "latin-1" << latin;
        QTest::newRow("ASCII") << int(teAscii) << "ascii" << ascii;
        QTest::newRow("UTF-16 LE") << int(teUtf16LE) << "utf-16-le" << text;
        QTest::newRow("UTF-16 BE") << int(teUtf16BE) << "utf-16-be" << text;
        QTest::newRow("UTF-8") << int(teUtf8) << "utf-8" << text;
        QTest::newRow("UTF-7") << int(teUtf7) << "utf-7" << text;
        // An index that is none of the encodings above is expected to come out as UTF-8.
        QTest::newRow("other index") << 9 << "utf-8" << text;
    }

    void saveWritesEachEncoding()
    {
        QFETCH(int, encoding);
        QFETCH(QString, codec);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        TRichTextForm form;
        form.RichEdit()->SetText(QStringLiteral("Report: Gr\u00FC\u00DFe \u20AC \u260E 1+1 = 2\nLine two"));
        const QString file = dir.filePath(QStringLiteral("report.txt"));
        // The dialog's answers go back through the references: the path, filter 1 for plain text,
        // and the encoding of this data row. Returning true means accepted.
        form.SetSaveDialog([&](QString &name, int &filter, int &enc) {
            name = file;
            filter = 1;
            enc = encoding;
            return true;
        });
        // Triggering the action instead of calling its handler covers the connection between the
        // two as well.
        form.miSave->trigger();
        // A byte order mark at the start is reported as BOM and fails the comparison. The file is
        // read as bytes, so a line end written as CR LF would count as a difference too, and
        // ascii() keeps the printed difference readable under any console encoding.
        const QString script =
            QStringLiteral("import sys\n"
                           "data = open(sys.argv[1], 'rb').read()\n"
                           "boms = (b'\\xef\\xbb\\xbf', b'\\xff\\xfe', b'\\xfe\\xff', b'+/v')\n"
                           "if any(data.startswith(b) for b in boms): print('BOM'); sys.exit()\n"
                           "text = data.decode(sys.argv[2])\n"
                           "print('OK' if text == sys.argv[3] else 'DIFFERENT ' + ascii(text))\n");
        QCOMPARE(RunPython(script, {file, codec, expected}), QStringLiteral("OK"));
    }

    void saveAsRichTextWritesRtf()
    {
        QTemporaryDir dir;
        TRichTextForm form;
        form.RichEdit()->SetRichText(QStringLiteral("<p><b>Totals</b> {all} \u20AC</p><p>C:\\temp "
                                                    "<a href=\"https://quor.test/r\">report</a></p>"));
        const QString file = dir.filePath(QStringLiteral("report.rtf"));
        form.SetSaveDialog([&](QString &name, int &filter, int &enc) {
            name = file;
            // Filter 2 selects RTF.
            filter = 2;
            enc = teAscii;
            return true;
        });
        form.miSaveClick();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray rtf = f.readAll();
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        QVERIFY(rtf.contains("{\\b\\fs"));
        QVERIFY(rtf.contains("Totals}"));
        // Braces and backslashes are RTF syntax, so those in the text must arrive escaped: {all}
        // as \{all\} and C:\temp as C:\\temp.
        QVERIFY(rtf.contains("\\{all\\}"));
        // U+20AC is 8364 in decimal. The question mark behind it is what a reader without Unicode
        // support shows instead.
        QVERIFY(rtf.contains("\\u8364?"));
        QVERIFY(rtf.contains("C:\\\\temp"));
        QVERIFY(rtf.contains("{\\field{\\*\\fldinst{HYPERLINK \"https://quor.test/r\"}}{\\fldrslt"));
        // Braces balance (escaped ones aside) and close at the end.
        int depth = 0;
        for (int i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
            QVERIFY(depth >= 0);
        }
        QCOMPARE(depth, 0);
    }

    void longReportPrintsOnSeveralPagesWithinMargins()
    {
        QTemporaryDir dir;
        TRichTextForm form;
        form.setWindowTitle(QStringLiteral("Agent report"));
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines.append(QStringLiteral("Line %1 of the report").arg(i));
        form.RichEdit()->SetText(lines.join(QLatin1Char('\n')));
        form.RichEdit()->MarginLeft = 1440;
        form.RichEdit()->MarginTop = 720;
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        form.SetPrintDialog([&](QString &name) {
            name = file;
            return true;
        });
        form.miPrintClick();
        // Counts the page objects in the PDF. The lookahead leaves out /Type /Pages, which is the
        // node of the page tree and not a page.
        const QString script = QStringLiteral("import re, sys\n"
                                              "data = open(sys.argv[1], 'rb').read()\n"
                                              "print(len(re.findall(rb'/Type\\s*/Page(?!s)', data)))\n");
        // Any error text from Python converts to 0, so a failed script fails the next check too.
        const int pages = RunPython(script, {file}).toInt();
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));

        QPdfWriter again(dir.filePath(QStringLiteral("again.pdf")));
        // Print() returns the number of pages, which must agree with the number found in the file
        // written through the form.
        QCOMPARE(form.RichEdit()->Print(&again, QStringLiteral("x")), pages);
    }

    void escapeBelongsToTheFormAndHoverIsReported()
    {
        TRichTextForm form;
        form.resize(400, 300);
        form.RichEdit()->SetAutoURLDetect(true);
        form.RichEdit()->SetText(QStringLiteral("Open https://example.com/a now"));
        QCOMPARE(form.miSave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(form.miPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        // The form is not shown yet, so isVisible() would be false for any child; isVisibleTo()
        // tells whether the button would appear with the form.
        QVERIFY(!form.btnCancel->isVisibleTo(&form));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QStringList hovered;
        form.RichEdit()->SetOnLinkHover([&hovered](const QString &href, bool &) { hovered.append(href); });
        const QPoint link = PointOf(form.RichEdit(), QStringLiteral("https"));
        QTest::mouseMove(form.RichEdit()->viewport(), link);
        // value(0) gives an empty string when nothing was reported, so a missing hover fails the
        // comparison instead of reading past the end.
        QCOMPARE(hovered.value(0), QStringLiteral("https://example.com/a"));

        form.RichEdit()->setFocus();
        // The key goes to the editor, which has the focus, and must still close the form.
        QTest::keyClick(form.RichEdit(), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.ModalResult(), 1); // the OK button answered it
    }

    void encodersOnTheirOwn()
    {
        // UTF-7 uses the plus sign to open a base64 run, so a literal one is written as +-.
        QCOMPARE(EncodeUtf7(QStringLiteral("a+b")), QByteArray("a+-b"));
        // U+00A3 is the bytes 00 A3. Cut into sixes and padded, their bits are 000000, 001010 and
        // 001100, the base64 digits A, K and M.
        QCOMPARE(EncodeUtf7(QStringLiteral("\u00A3")), QByteArray("+AKM-"));
        // The character takes two QChars, a surrogate pair, but must be replaced by a single
        // question mark.
        QCOMPARE(EncodeText(QStringLiteral("\U0001F600"), teAscii), QByteArray("?"));
        // The explicit length keeps the leading zero byte, at which the constructor without a
        // length would stop.
        QCOMPARE(EncodeText(QStringLiteral("A"), teUtf16BE), QByteArray("\0A", 2));
    }
};

QTEST_MAIN(RichEditTest)
#include "richedit_qtest.moc"
