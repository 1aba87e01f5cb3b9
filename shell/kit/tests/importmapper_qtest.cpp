/*
 * Drives TImportMapperForm from a source file to the imported rows. A typical test writes a file
 * into dir, sets the field names and the source, changes options through the form's own widgets,
 * fills the grid with UpdatePreview and then calls RunImportNow with a row callback. Collect
 * supplies that callback and gathers the values in rows, which init clears before each test.
 * Message texts are read back through MessageBoxHook, activated and reset around each test. The
 * results seen here are 1 for a finished run, 2 for a cancelled one and 3 for a failed one.
 */
#include "shell/kit/importmapper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Writes the bytes unchanged, without text mode, so line ends and encodings reach the form exactly
// as the test spells them. An existing file of that name is replaced, which some tests use to
// change a source after its preview. The file is closed when f goes out of scope, so the caller
// can read it through the returned path at once.
QString Write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// A column without a header item gives an empty text, so the list has one entry for each column
// and can be compared as a whole.
QStringList HeaderTexts(const QTableWidget *grid)
{
    QStringList t;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem *h = grid->horizontalHeaderItem(c);
        t << (h ? h->text() : QString());
    }
    return t;
}

// A missing item and an empty cell both give an empty string; tests cannot tell them apart through
// this function.
QString Cell(const QTableWidget *grid, int r, int c)
{
    const QTableWidgetItem *i = grid->item(r, c);
    return i ? i->text() : QString();
}

} // namespace

class ImportMapperTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QList<QStringList> rows;
    // Makes the row callback for an import. rejectFirst is captured by value because the callback
    // runs after this function has returned. Each row is recorded before it is judged, so a
    // rejected row is in rows too. With a non-empty rejectFirst, a row whose first value equals it
    // gets an error text, which makes the form count the line as rejected.
    TImportRowEvent Collect(const QString &rejectFirst = QString())
    {
        return [this, rejectFirst](QObject *, TImportMapperForm *mapper, const QStringList &values,
                                   QString &error, bool &) {
            QVERIFY(mapper);
            rows.append(values);
            if (!rejectFirst.isEmpty() && values.value(0) == rejectFirst) {
                error = EMissingValue(mapper->OrigCol(1)).Message();
            }
        };
    }

private slots:
    // QtTest calls this before each test and also before each data row, so rows and the recorded
    // messages do not leak from one row to the next.
    void init()
    {
        rows.clear();
        MessageBoxHook::Activate();
    }
    void cleanup() { MessageBoxHook::Reset(); }

    void FixedWidthPreview()
    {
        TImportMapperForm form;
        form.SetFields({"A", "B"});
        form.SetSourceFile(Write(dir, "fixed.txt", QByteArray(40, 'x') + "\r\nshort\r\n"));
        form.tbnFixed->click();
        QVERIFY(form.sedWidth->isEnabled());
        QVERIFY(!form.edtQuote->isEnabled());
        form.UpdatePreview();
        // The 40 characters fill two cells of 20 and the third column stays empty, with no field
        // name over it. The import hands over two values for the two fields, and a line shorter
        // than one cell gives an empty second value.
        QCOMPARE(form.sgPreview->columnCount(), 3);
        QCOMPARE(Cell(form.sgPreview, 0, 1), QString(20, u'x'));
        QCOMPARE(Cell(form.sgPreview, 0, 2), QString());
        QCOMPARE(HeaderTexts(form.sgPreview), QStringList({"A", "B", ""}));
        QCOMPARE(form.RunImportNow(Collect()), 1);
        QCOMPARE(rows, QList<QStringList>({{QString(20, u'x'), QString(20, u'x')}, {"short", ""}}));
    }

    void MovedFieldAndShortLine()
    {
        TImportMapperForm form;
        form.SetFields({"F1", "F2", "F3"});
        form.SetSourceFile(Write(dir, "five.csv", "a,b,c,d,e\r\nx,y\r\n"));
        form.UpdatePreview();
        QCOMPARE(form.sgPreview->columnCount(), 5);
        form.sgPreview->setCurrentCell(0, 1);
        QVERIFY(form.actRShift->isEnabled());
        // Each call exchanges the current column's name with its right neighbour, and the current
        // column moves along. F1 F2 F3 becomes F1 F3 F2, then F2 passes over the two unnamed
        // columns until it stands over the fifth.
        QVERIFY(form.ShiftField(1) && form.ShiftField(1) && form.ShiftField(1));
        QCOMPARE(form.Fields(), QStringList({"F1", "F3", "", "", "F2"})); // neighbours exchanged
        QVERIFY(!form.actRShift->isEnabled());                            // the last column
        QCOMPARE(form.sgPreview->currentColumn(), 4);
        form.sgPreview->setCurrentCell(0, 3); // a column without a name cannot move
        QVERIFY(!form.actLShift->isEnabled());
        QCOMPARE(form.RunImportNow(Collect()), 1);
        // Values arrive in the order in which the fields were first set, not in column order: F1
        // is column 0 (a), F2 is column 4 (e) and F3 is column 1 (b). The short line has no fifth
        // column, so F2 is empty there.
        QCOMPARE(rows, QList<QStringList>({{"a", "e", "b"}, {"x", "", "y"}}));
    }

    void HeaderDragExchangesNames()
    {
        TImportMapperForm form;
        form.SetFields({"F1", "F2", "F3"});
        form.SetSourceFile(Write(dir, "drag.csv", "a,b,c,d\n"));
        form.resize(900, 400);
        form.show();
        form.UpdatePreview();
        QHeaderView *header = form.sgPreview->horizontalHeader();
        QWidget *vp = header->viewport();
        // The middle of a column's header in viewport coordinates, well away from the borders,
        // where a press would size the column.
        auto at = [&](int col) {
            return QPointF(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, 5);
        };
        auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent ev(type, pos, vp->mapToGlobal(pos), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(vp, &ev);
        };
        // The drag loop of the platform cannot run offscreen: the gesture's drop events are sent from inside
        // the drag, to the same handlers a real drag reaches.
        int loops = 0;
        // Declared ahead of ExecDrag because that lambda calls it by reference. It must be
        // assigned before the mouse move that passes the drag threshold, since calling an empty
        // std::function throws.
        std::function<void(QDrag *)> drive; // the drop events, sent while the drag runs
        form.ExecDrag = [&](QDrag *drag) {
            ++loops;
            const TColDragObject *col = form.ColDrag();
            // The checks sit in a lambda of their own that is called at once. QVERIFY and QCOMPARE
            // leave with a plain return, which would not compile in ExecDrag, as it returns a drop
            // action. A failed check also skips just the rest of this block, and the drop events
            // still run.
            [&] {
                QVERIFY(col);
                QCOMPARE(col->SourceCol, 0);
                QCOMPARE(col->Text, QString("F1"));
                // The image: the header cell one pixel larger on each side, grey frame, fixed-row colour
                // inside.
                const QImage image = drag->pixmap().toImage();
                QCOMPARE(image.size(), QSize(header->sectionSize(0) + 2, header->height() + 2));
                QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::gray));
                QCOMPARE(QColor(image.pixel(image.width() - 1, image.height() / 2)), QColor(Qt::gray));
                QCOMPARE(QColor(image.pixel(2, 2)), form.sgPreview->palette().color(QPalette::Button));
                // The hot spot is the press point measured from the left edge of the column, plus
                // one pixel each way for the frame around the picture.
                QCOMPARE(drag->hotSpot(),
                         at(0).toPoint() - QPoint(header->sectionViewportPosition(0), 0) + QPoint(1, 1));
                QVERIFY(drag->mimeData());
            }();
            drive(drag);
            return Qt::MoveAction;
        };
        drive = [&](QDrag *drag) {
            auto dragEvent = [&](QEvent::Type type, QWidget *target, QPointF pos) {
                QDragMoveEvent ev(pos.toPoint(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                                  Qt::NoModifier);
                // Entering needs an event class of its own, because a QDragMoveEvent as built
                // above has the type DragMove. In both cases the result is whether the form
                // accepted the event.
                if (type == QEvent::DragEnter) {
                    QDragEnterEvent enter(pos.toPoint(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                                          Qt::NoModifier);
                    QCoreApplication::sendEvent(target, &enter);
                    return enter.isAccepted();
                }
                QCoreApplication::sendEvent(target, &ev);
                return ev.isAccepted();
            };
            // Taken before column 3 becomes the target, so that the tint can be compared with it
            // later.
            const QColor plainHeader = form.CellBackground(3, true);
            // The drag starts over its own column: entering is taken, a drop there is not.
            QVERIFY(dragEvent(QEvent::DragEnter, vp, at(0)));
            QVERIFY(!dragEvent(QEvent::DragMove, vp, at(0)));
            QCOMPARE(form.CellBackground(0, true), form.sgPreview->palette().color(QPalette::Button));
            QVERIFY(
                !dragEvent(QEvent::DragMove, vp, QPointF(header->length() + 20, 5))); // outside any column
            QCOMPARE(form.DragTarget(), -1);
            // Over the grid's cells the column under the pointer is the target too.
            QVERIFY(dragEvent(QEvent::DragMove, form.sgPreview->viewport(), QPointF(at(3).x(), 20)));
            QCOMPARE(form.DragTarget(), 3);
            QVERIFY(form.CellBackground(3, true) != plainHeader); // the target's header cell is tinted
            QCOMPARE(form.CellBackground(3, false), form.sgPreview->palette().color(QPalette::Base));
            QDropEvent drop(at(3), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(vp, &drop);
            QVERIFY(drop.isAccepted());
        };
        send(QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, at(0) + QPointF(1, 0), Qt::NoButton, Qt::LeftButton); // within the threshold
        QCOMPARE(loops, 0);
        // One pixel beyond the start distance begins the drag. The events are delivered
        // synchronously, so the whole drag with its drop has run inside ExecDrag by the time this
        // call returns.
        send(QEvent::MouseMove, at(0) + QPointF(QApplication::startDragDistance() + 1, 0), Qt::NoButton,
             Qt::LeftButton);
        QCOMPARE(loops, 1);
        send(QEvent::MouseButtonRelease, at(3), Qt::LeftButton, Qt::NoButton);
        // The drop exchanges the names of source and target: F1 goes to column 3, and the empty
        // name that was there goes to column 0.
        QCOMPARE(form.Fields(), QStringList({"", "F2", "F3", "F1"}));
        QCOMPARE(form.DragTarget(), -1);
        QVERIFY(!form.ColDrag());         // the drag object is gone with the drag
        QVERIFY(!form.MoveFieldTo(0, 1)); // no name over column 0 any more

        // The platform's own drag loop (it returns at once offscreen, nothing dropped) ends the drag as well.
        form.ExecDrag = nullptr;
        send(QEvent::MouseButtonPress, at(1), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, at(1) + QPointF(QApplication::startDragDistance() + 1, 0), Qt::NoButton,
             Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at(3), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!form.ColDrag());
        QCOMPARE(form.Fields(), QStringList({"", "F2", "F3", "F1"}));

        // A press on a column's border sizes the column instead.
        const int width = header->sectionSize(1);
        // One pixel inside the right edge is still within the grip with which a header section is
        // sized, so 30 pixels of movement widen column 1 by 30.
        const QPointF border(header->sectionViewportPosition(1) + width - 1, 5);
        send(QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, border + QPointF(30, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, border + QPointF(30, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(loops, 1);
        QCOMPARE(header->sectionSize(1), width + 30);

        // A press on a column without a name starts nothing.
        send(QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, at(2), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at(2), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(loops, 1);

        form.sgPreview->setCurrentCell(0, 1);
        // The tint follows the current column. Column 0 has the plain base colour while column 1
        // is current, and gets its own weaker tint once it is current itself.
        const QColor base = form.sgPreview->palette().color(QPalette::Base);
        QCOMPARE(form.CellBackground(0), base);
        const QColor named = form.CellBackground(1);
        form.sgPreview->setCurrentCell(0, 0);
        const QColor unnamed = form.CellBackground(0); // a column without a name is tinted less
        QVERIFY(named != base && unnamed != base && named != unnamed);
        QCOMPARE(form.RunImportNow(Collect()), 1);
        // After the drag F1 reads column 3 (d), while F2 and F3 still read columns 1 and 2.
        QCOMPARE(rows, QList<QStringList>({{"d", "b", "c"}}));
    }

    void FilterChangeRewritesTheExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text to semicolon") << "list.txt"
                                           << "*.skv"
                                           << "list.skv";
        QTest::newRow("no extension") << "list"
                                      << "*.csv"
                                      << "list.csv";
        // The dot in the folder name must not be taken for the start of the extension; just the
        // part after the file name's last dot is replaced.
        QTest::newRow("dotted folder, workbook") << "my.data/list.txt"
                                                 << "*.xlsx"
                                                 << "my.data/list.xlsx";
        QTest::newRow("any file keeps the name") << "list.txt"
                                                 << "*.*"
                                                 << "list.txt";
    }
    void FilterChangeRewritesTheExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        TImportMapperForm form;
        QFileDialog *dialog = form.OpenDialog();
        dialog->setDirectory(dir.path());
        dialog->open();
        // These object names belong to the widgets of Qt's own file dialog. A native dialog has no
        // such children, and the check below would fail.
        auto *nameBox = dialog->findChild<QLineEdit *>("fileNameEdit");
        auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
        QVERIFY(nameBox && types);
        int index = -1;
        for (int i = 0; i < types->count(); ++i) {
            // The parentheses make the match exact: a filter that lists several patterns does not
            // contain "(*.csv)" with both brackets.
            if (types->itemText(i).contains("(" + pattern + ")")) {
                index = i;
            }
        }
        QVERIFY(index >= 0);
        nameBox->setText(typed);
        // Chosen from the keyboard, as a user switches the filter.
        types->setCurrentIndex(index == 0 ? 1 : index - 1);
        QTest::keyClick(types, index == 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(types->currentIndex(), index);
        QCOMPARE(nameBox->text(), expected);
        if (pattern == "*.skv") {
            QVERIFY(form.tbnSemicolon->isChecked()); // the type is applied as well
        }
        if (pattern == "*.xlsx") {
            QVERIFY(!form.edtQuote->isVisibleTo(&form));
        }
        dialog->reject();
    }

    void OptionsRowNeverCutsTheQuoteEdit()
    {
        const QFont old = QApplication::font();
        for (int size : {9, 20}) {
            QFont big = old;
            big.setPointSize(size);
            // The font is set before the form is built, so that the form works out its minimum
            // width with it. Shrinking to that minimum then gives the tightest layout the row has
            // to survive.
            QApplication::setFont(big);
            TImportMapperForm form;
            form.show();
            form.resize(form.minimumSize());
            QVERIFY(form.minimumWidth() >= 800);
            QVERIFY(size < 20 || form.minimumWidth() > 800); // a large font widens the form
            QCOMPARE(form.minimumHeight(), 300);
            // Lets pending layout events run before the geometries are read.
            QCoreApplication::processEvents();
            const QRect quote = form.edtQuote->geometry();
            QVERIFY2(quote.right() < form.edtQuote->parentWidget()->width(),
                     qPrintable(QString::number(size)));
            QCOMPARE(quote.width(), form.edtQuote->minimumWidth());
            // Side by side with a gap of 2 pixels at 96 dpi.
            QCOMPARE(quote.left() - form.lblQuote->geometry().right() - 1, ScaleByDPI(2));
            // The delimiter label with its bar centred between the skip edit and the quote label.
            const int before = form.lblDelimiter->geometry().left() - form.sedSkip->geometry().right();
            const int after = form.lblQuote->geometry().left() - form.tbrDelimiter->geometry().right();
            // An odd amount of free space cannot be halved evenly, hence the tolerance of one
            // pixel.
            QVERIFY2(qAbs(before - after) <= 1, qPrintable(QStringLiteral("%1 %2").arg(
                                                    QString::number(before), QString::number(after))));
        }
        QApplication::setFont(old);
    }

    void RealFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        // Both rows hold the same text, once as UTF-8 with a byte-order mark and once as
        // ISO-8859-1, and must read alike. The quoted parts hold a semicolon and a line break,
        // which must split neither the field nor the record.
        QTest::newRow("UTF-8 with BOM, CRLF")
            << QByteArray("\xEF\xBB\xBFh\r\n\"M\xC3\xBCller; A\";\"two\r\nlines\"\r\n") << "bom.skv";
        QTest::newRow("ISO-8859-1, LF")
            << QByteArray("h\n\"M\xFCller; A\";\"two\r\nlines\"\n") << "latin1.skv";
    }
    void RealFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        TImportMapperForm form;
        form.SetFields({"Name", "Note"});
        form.SetSourceFile(Write(dir, name, bytes));
        QVERIFY(form.tbnSemicolon->isChecked()); // the type's delimiter
        form.sedSkip->SetValue(1);
        form.UpdatePreview();
        QCOMPARE(Cell(form.sgPreview, 0, 0), QString::fromUtf8("M\xC3\xBCller; A"));
        QCOMPARE(Cell(form.sgPreview, 0, 1), QString("two\r\nlines"));
        QCOMPARE(form.RunImportNow(Collect()), 1);
        // The line break inside the quotes does not end the record, so one row arrives although
        // the data spans two lines of the file.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], QString::fromUtf8("M\xC3\xBCller; A"));
    }

    void DelimiterButtons()
    {
        TImportMapperForm form;
        form.SetFields({"A", "B"});
        form.SetSourceFile(Write(dir, "d.dat", "a b|c\n"));
        struct Case
        {
            QToolButton *button;
            QString other;
            QStringList first;
        } cases[] = {
            {form.tbnSpace, "", {"a", "b|c"}},
            {form.tbnOther, "", {"a b|c"}}, // "Other:" starts with a comma
            {form.tbnOther, "|", {"a b", "c"}},
            {form.tbnTab, "", {"a b|c"}},
        };
        for (const Case &c : cases) {
            c.button->click();
            if (!c.other.isEmpty()) {
                form.edtOther->setText(c.other);
            }
            QCOMPARE(form.edtOther->isEnabled(), c.button == form.tbnOther);
            form.UpdatePreview();
            QStringList first;
            for (int col = 0; col < form.sgPreview->columnCount(); ++col) {
                // Empty cells are left out, so the comparison does not depend on how many columns
                // the grid shows beyond the filled ones.
                if (!Cell(form.sgPreview, 0, col).isEmpty()) {
                    first << Cell(form.sgPreview, 0, col);
                }
            }
            QCOMPARE(first, c.first);
        }
        QCOMPARE(form.edtOther->text(), QString("|"));
    }

    void EmptyQuoteIsUsedForTheImportToo()
    {
        TImportMapperForm form;
        form.SetFields({"A", "B"});
        form.SetSourceFile(Write(dir, "q.csv", "\"a,b\",c\n"));
        // Without a quote character the line is split at both commas into "a and b" and c. The
        // quotes stay in the values, and the third part has no field.
        form.edtQuote->clear();
        form.UpdatePreview();
        QCOMPARE(Cell(form.sgPreview, 0, 0), QString("\"a"));
        form.RunImportNow(Collect());
        QCOMPARE(rows[0], QStringList({"\"a", "b\""})); // what was seen is what is imported
    }

    void RejectedLinesAreReported_data()
    {
        QTest::addColumn<bool>("withLog");
        QTest::newRow("with log") << true;
        QTest::newRow("without log") << false;
    }
    void RejectedLinesAreReported()
    {
        QFETCH(bool, withLog);
        TImportMapperForm form;
        form.SetFields({"Key", "Level"});
        form.SetReject(true);
        QVERIFY(form.chReject->isEnabled());
        form.SetSourceFile(Write(dir, "r.csv", "ok,1\nbad,2\n"));
        const QString log = dir.filePath(withLog ? "r_log.csv" : "none.csv");
        if (withLog) {
            form.edtLog->setText(log);
        }
        // A rejected line does not make the run fail: the result is still 1, and the rejection
        // shows in the outcome and in the single message. Its "#2" is the number of the line in
        // the file, and the text after it is the error that Collect set.
        QCOMPARE(form.RunImportNow(Collect("bad")), 1);
        QCOMPARE(form.LastOutcome().Rejected, 1);
        const QStringList shown = MessageBoxHook::ShownTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].contains("#2: Missing value for Level"));
        // The message mentions the log just when one was named, and without a name no log file
        // appears.
        QCOMPARE(shown[0].contains("rejected to a log file"), withLog);
        QCOMPARE(QFile::exists(log), withLog);
    }

    // A log file named like the source (by another path as well) would be written over it and then removed.
    void LogNeverReplacesTheSource_data()
    {
        QTest::addColumn<QString>("logName");
        QTest::newRow("same name") << "src.csv";
        QTest::newRow("through a dot folder") << "./src.csv";
    }
    void LogNeverReplacesTheSource()
    {
        QFETCH(QString, logName);
        const QByteArray bytes("a,1\nb,2\n");
        const QString source = Write(dir, "src.csv", bytes);
        TImportMapperForm form;
        form.SetFields({"A", "B"});
        form.SetSourceFile(source);
        // For "./src.csv" the path differs as text from the source but names the same file, so
        // comparing the two strings would not find the clash.
        form.edtLog->setText(dir.path() + "/" + logName);
        // The run is refused before the first row: the callback gets nothing, one message is
        // shown, and the source keeps its bytes.
        QCOMPARE(form.RunImportNow(Collect()), 3);
        QVERIFY(rows.isEmpty());
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // A UTF-8 file without a byte-order mark shows and imports as UTF-8; a line with a NUL byte is
    // rejected with its reason and written to the log, never handed to the row event; the run reads the
    // file afresh, not the preview's piece of it.
    void Utf8AndNulLinesFromTheFile()
    {
        const QString source =
            Write(dir, "people.csv", QByteArray("Jos\xC3\xA9,Z\xC3\xBCrich\nb\0x,2\n", 20));
        TImportMapperForm form;
        form.SetFields({"Name", "City"});
        form.SetSourceFile(source);
        form.UpdatePreview();
        QCOMPARE(Cell(form.sgPreview, 0, 0), QString::fromUtf8("Jos\xC3\xA9"));
        // The file grows by a third line of 10 bytes after the preview was filled. That row can
        // reach the callback just if the run opens the file again.
        Write(dir, "people.csv", QByteArray("Jos\xC3\xA9,Z\xC3\xBCrich\nb\0x,2\nAnn,K\xC3\xB6ln\n", 30));
        const QString log = dir.filePath("people_log.csv");
        form.edtLog->setText(log);
        QCOMPARE(form.RunImportNow(Collect()), 1);
        QCOMPARE(rows,
                 QList<QStringList>({{QString::fromUtf8("Jos\xC3\xA9"), QString::fromUtf8("Z\xC3\xBCrich")},
                                     {"Ann", QString::fromUtf8("K\xC3\xB6ln")}}));
        const QStringList shown = MessageBoxHook::ShownTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].contains("#2: The line holds a NUL character"));
        QFile kept(log);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The logged line keeps its NUL byte and ends with CRLF, although the source ends its
        // lines with LF.
        QCOMPARE(kept.readAll(), QByteArray("b\0x,2\r\n", 7));
    }

    void ExceptionGivesThree()
    {
        TImportMapperForm form;
        form.SetFields({"A"});
        form.SetSourceFile(Write(dir, "e.csv", "a\nb\n"));
        const int result = form.RunImportNow(
            [this](QObject *, TImportMapperForm *, const QStringList &v, QString &, bool &) {
                rows.append(v);
                // The row is recorded before the throw, so one entry in rows shows that the run
                // stopped at the first line and did not go on to "b". The exception does not leave
                // RunImportNow; its text ends up in the outcome.
                throw EInvalidValue("A", v[0]);
            });
        QCOMPARE(result, 3);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(form.LastOutcome().Failure, QString("Invalid value for A: \"a\""));
    }

    void ExecuteCancelPaths()
    {
        TImportMapperForm form;
        bool asked = false;
        form.ChooseSourceFile = [&] {
            asked = true;
            return QString();
        };
        // The fields are checked before the file is asked for, so the chooser must not have run
        // yet.
        QCOMPARE(form.Execute(Collect()), 2); // no fields: nothing is shown
        QVERIFY(!asked);
        form.SetFields({"A"});
        QCOMPARE(form.Execute(Collect()), 2); // no file chosen
        QVERIFY(asked);

        const QString file = Write(dir, "x.csv", "v\n");
        form.ChooseSourceFile = [&] { return file; };
        // Execute does not return until the form is closed. The click is therefore queued
        // beforehand and is delivered by the event loop that runs inside Execute.
        QTimer::singleShot(0, &form, [&] { form.btnCancel->click(); });
        QCOMPARE(form.Execute(Collect()), 2);
        QVERIFY(rows.isEmpty());
        QTimer::singleShot(0, &form, [&] { form.btnOK->click(); });
        QCOMPARE(form.Execute(Collect()), 1);
        QCOMPARE(rows, QList<QStringList>({{"v"}}));
    }

    void MissingFileDisablesOk()
    {
        TImportMapperForm form;
        form.SetFields({"A"});
        form.SetSourceFile(dir.filePath("nothing.csv"));
        QVERIFY(!form.btnOK->isEnabled());
        // The reason for the disabled OK button is given as the tooltip of the file edit.
        QCOMPARE(form.edtFile->toolTip(), QString("File not found"));
    }

    void Workbooks()
    {
        const QString book = dir.filePath("book.xlsx");
        QProcess py;
        // Needs Python with openpyxl at this path. The file is a real workbook, and the 4 is
        // stored in it as a number, so the import also shows that it arrives as the text "4".
        py.start("/usr/bin/python3", {"-c",
                                      "import openpyxl,sys\n"
                                      "wb=openpyxl.Workbook(); ws=wb.active\n"
                                      "ws.append(['Name','Level']); ws.append(['Smith; J',4])\n"
                                      "wb.save(sys.argv[1])\n",
                                      book});
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        TImportMapperForm form;
        form.SetFields({"Name", "Level"});
        // Chosen first to show that loading a workbook overrides it with the tab. Otherwise
        // "Smith; J" would be split at its semicolon.
        form.tbnSemicolon->click();
        form.SetSourceFile(book);
        QVERIFY(form.btnOK->isEnabled());
        QVERIFY(form.tbnTab->isChecked());
        // The form is not shown in this test, so isVisible() would be false in any case;
        // isVisibleTo tells whether the edit would appear along with the form.
        QVERIFY(!form.edtQuote->isVisibleTo(&form));
        form.UpdatePreview();
        // The line of field names is skipped by itself.
        QCOMPARE(form.sedSkip->Value(), 1);
        QCOMPARE(Cell(form.sgPreview, 0, 0), QString("Smith; J"));
        QCOMPARE(form.RunImportNow(Collect()), 1);
        QCOMPARE(rows, QList<QStringList>({{"Smith; J", "4"}}));

        // A workbook that cannot be read is refused, naming the file; a legacy .xls as well (never read as
        // text).
        int shown = 0;
        for (const char *name : {"broken.xlsx", "broken.xls"}) {
            const QString broken = Write(dir, name, "not a workbook at all");
            form.SetSourceFile(broken);
            QVERIFY(!form.btnOK->isEnabled());
            // One message for each refused file: the count goes to 1 and then to 2.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), ++shown);
            QVERIFY(MessageBoxHook::ShownTexts().last().contains(broken));
            form.UpdatePreview();
            QCOMPARE(Cell(form.sgPreview, 0, 0), QString());
        }
    }

    // The preview and the run of one workbook convert it once; a workbook changed after its preview is
    // converted again for the run, which takes it as it is now. An .xlsx written by openpyxl and a legacy
    // .xls written by xlwt alike.
    void AWorkbookIsConvertedOnceForThePreviewAndTheRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("script");
        QTest::newRow("xlsx") << "once.xlsx"
                              << "import openpyxl,sys\n"
                                 "wb=openpyxl.Workbook(); ws=wb.active\n"
                                 "for r in %1: ws.append(r)\n"
                                 "wb.save(sys.argv[1])\n";
        QTest::newRow("xls") << "once.xls"
                             << "import xlwt,sys\n"
                                "wb=xlwt.Workbook(); ws=wb.add_sheet('S')\n"
                                "for i, r in enumerate(%1):\n"
                                "    for j, v in enumerate(r): ws.write(i, j, v)\n"
                                "wb.save(sys.argv[1])\n";
    }
    void AWorkbookIsConvertedOnceForThePreviewAndTheRun()
    {
        QFETCH(QString, name);
        QFETCH(QString, script);
        const QString book = dir.filePath(name);
        // The rows are passed as Python source and put in the place of %1 in the script. The
        // result is true just when Python finished in time with exit code 0, so a missing module
        // fails the caller's check.
        const auto writeBook = [&book, &script](const char *rows) {
            QProcess py;
            py.start("/usr/bin/python3", {"-c", script.arg(rows), book});
            return py.waitForFinished(60000) && py.exitCode() == 0;
        };
        QVERIFY(writeBook("[['Name','Level'],['Ann',4]]"));
        // The counter is static and goes on over all tests and data rows, so just the difference
        // from this point is meaningful.
        const int before = TImportSource::WorkbookConversions();
        TImportMapperForm form;
        form.SetFields({"Name", "Level"});
        form.SetSourceFile(book);
        form.UpdatePreview();
        // The line of field names is skipped by itself.
        QCOMPARE(form.sedSkip->Value(), 1);
        QCOMPARE(Cell(form.sgPreview, 0, 0), QString("Ann"));
        QCOMPARE(form.RunImportNow(Collect()), 1);
        QCOMPARE(rows, QList<QStringList>({{"Ann", "4"}}));
        QCOMPARE(TImportSource::WorkbookConversions() - before, 1);

        // No new preview is made here: the second run has to notice the changed workbook by
        // itself, which brings the difference to 2.
        QVERIFY(writeBook("[['Name','Level'],['Bob',5],['Cy',6]]"));
        // init does not run in the middle of a test, so the first run's row is removed by hand.
        rows.clear();
        QCOMPARE(form.RunImportNow(Collect()), 1);
        QCOMPARE(rows, QList<QStringList>({{"Bob", "5"}, {"Cy", "6"}}));
        QCOMPARE(TImportSource::WorkbookConversions() - before, 2);
    }

    // The picture for the documentation; only when QUOR_SCREENSHOT_DIR names the folder (on a virtual
    // display).
    void Screenshot()
    {
        const QString out = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (out.isEmpty()) {
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        }
        QVERIFY(QDir(out).mkpath("."));
        TImportMapperForm form;
        form.SetFields({"Name", "Level", "Group"});
        form.SetSourceFile(Write(dir, "agents.csv",
                                 "Name,Group,Level,Note\r\nSmith,Sales,3,\"new, from May\"\r\n"
                                 "Jones,Support,5,\r\nNguyen,Sales,2,part time\r\n"));
        form.sedSkip->SetValue(1);
        form.edtLog->setText(dir.filePath("agents_log.csv"));
        form.resize(form.minimumWidth(), 420);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.UpdatePreview();
        // ShiftField works on the current column, so the cell is chosen first. Level and Group
        // change places, which puts each name over the column of that heading in the file.
        form.sgPreview->setCurrentCell(0, 1);
        QVERIFY(form.ShiftField(1)); // "Level" over the third column
        QCoreApplication::processEvents();
        QVERIFY(form.grab().save(QDir(out).filePath("importmapper.png"), "PNG"));
    }
};

QTEST_MAIN(ImportMapperTest)
#include "importmapper_qtest.moc"
