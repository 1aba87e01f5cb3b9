/*
 * Exercises the control helpers on real widgets: placement and scaling, combo boxes, silent
 * setters, edit filters, enabling, error colours, accelerators, tab cycling, and opening documents
 * or programs. Qt Test runs each private slot as a test; a slot with a partner named with _data
 * runs once for each row the partner adds, and QFETCH reads that row's columns by name. The
 * widgets are built inside each test and are not shown, so results are read from their properties.
 * The URL opener, the command runner and the screen DPI are shared by the whole process; tests
 * replace them, and cleanup puts them back after every run.
 */
#include "base/gui/controlhelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using TParts = QList<QPair<int, int>>;
// Lets QVariant hold the type, which addColumn and QFETCH need. The alias is required because the
// comma inside QPair<int, int> would split the macro's argument in two.
Q_DECLARE_METATYPE(TParts)

class ControlHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, even when a check failed
    // and left the function early. Resetting at the end of a test instead would be skipped on
    // failure.
    void cleanup()
    {
        // The openers and runners set by tests are lambdas that capture local variables by
        // reference. Left in place, the next call would write to variables that no longer exist.
        SetUrlOpener({});
        SetCommandRunner({});
        // Without this, a density such as 144 set by one scaling row would carry over into the
        // tests that follow.
        SetScreenDPI(0);
    }

    // --- Placement -------------------------------------------------------------------------------

    void fitRectInto_data()
    {
        // Each row gives a wanted rectangle, the bounds it must fit and the top left corner
        // expected after moving it.
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QPoint>("expected");
        const QRect monitor(0, 0, 1920, 1080);
        // The right edge would be 1800 + 600 = 2400, past 1920, so x becomes 1920 - 600 = 1320
        // while y stays at 100.
        QTest::newRow("sticks out right") << QRect(1800, 100, 600, 400) << monitor << QPoint(1320, 100);
        QTest::newRow("sticks out bottom") << QRect(10, 900, 600, 400) << monitor << QPoint(10, 680);
        QTest::newRow("inside stays") << QRect(50, 60, 600, 400) << monitor << QPoint(50, 60);
        QTest::newRow("left and top of bounds") << QRect(-30, -20, 600, 400) << monitor << QPoint(0, 0);
        // When the rectangle cannot fit, its left and top edges stay in view and the right and
        // bottom stick out, so a window's title and first controls remain reachable.
        QTest::newRow("larger than bounds: left and top win")
            << QRect(500, 500, 2500, 1500) << monitor << QPoint(0, 0);
        // The bounds need not start at 0: the right limit is 1920 + 1920 = 3840, which gives x =
        // 3840 - 600 = 3240.
        QTest::newRow("second monitor")
            << QRect(3700, 100, 600, 400) << QRect(1920, 0, 1920, 1080) << QPoint(3240, 100);
    }

    void fitRectInto()
    {
        QFETCH(QRect, wanted);
        QFETCH(QRect, bounds);
        QFETCH(QPoint, expected);
        QCOMPARE(FitRectInto(wanted, bounds).topLeft(), expected);
        // Fitting only moves the rectangle. Even one larger than the bounds keeps its size.
        QCOMPARE(FitRectInto(wanted, bounds).size(), wanted.size());
    }

    // With the third argument true the point is the form's centre; with false it is the top left
    // corner. In both cases the form ends up inside the screen's available area.
    void placeFormAtKeepsTheFormOnItsScreen()
    {
        QWidget form;
        form.resize(200, 100);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        PlaceFormAt(&form, area.center(), true, false);
        // Half of the 200 x 100 form is (100, 50), so that is the offset from the centre to the
        // top left corner.
        QCOMPARE(form.pos(), area.center() - QPoint(100, 50));
        PlaceFormAt(&form, QPoint(area.right() + 50, area.bottom() + 50), false, false);
        // Written as left + width because QRect::right() is left + width - 1; using right() here
        // would be one pixel off. The same holds for bottom().
        QCOMPARE(form.pos(), QPoint(area.left() + area.width() - 200, area.top() + area.height() - 100));
    }

    // Rows pair a position with a length for each control. The gaps are taken off the range first
    // and the rest is divided so that the last control ends exactly at the end value.
    void distributeLengths_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("end");
        QTest::addColumn<TParts>("expected");
        QTest::newRow("three over 100") << 3 << 0 << 0 << 100 << TParts{{0, 33}, {33, 33}, {66, 34}};
        // The range 10 to 120 is 110 long; two gaps of 5 leave 100, split 33, 33, 34. The starts
        // are 10, 10 + 33 + 5 = 48 and 48 + 33 + 5 = 86, and 86 + 34 = 120.
        QTest::newRow("gaps unchanged") << 3 << 10 << 5 << 120 << TParts{{10, 33}, {48, 33}, {86, 34}};
        // The edges are the rounded down quarters of 10, namely 0, 2, 5, 7 and 10. The two spare
        // pixels therefore land on the second and fourth control rather than both on the last.
        QTest::newRow("spare pixels spread") << 4 << 0 << 0 << 10 << TParts{{0, 2}, {2, 3}, {5, 2}, {7, 3}};
        QTest::newRow("beyond 16 bits") << 2 << 0 << 0 << 70000 << TParts{{0, 35000}, {35000, 35000}};
        // Two gaps of 20 need 40 of the 30 available. Lengths stop at 0 instead of going negative,
        // but the gaps are kept, so the last position, 40, lies beyond the end.
        QTest::newRow("no room: lengths 0") << 3 << 0 << 20 << 30 << TParts{{0, 0}, {20, 0}, {40, 0}};
        // A single control has no neighbour, so the gap of 9 is not subtracted: 50 - 5 = 45.
        QTest::newRow("one control takes all") << 1 << 5 << 9 << 50 << TParts{{5, 45}};
        QTest::newRow("none") << 0 << 0 << 0 << 50 << TParts{};
    }

    void distributeLengths()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, gap);
        QFETCH(int, end);
        QFETCH(TParts, expected);
        QCOMPARE(DistributeLengths(count, start, gap, end), expected);
    }

    // Checks that the vertical form writes only top and height: x = 7 and width 40 must survive,
    // while the old height of 10 is replaced by the shares 33, 33 and 34.
    void distributeControlsVerticalSetsTopAndHeight()
    {
        QWidget parent;
        QWidget a(&parent), b(&parent), c(&parent);
        for (QWidget *w : {&a, &b, &c})
            w->setGeometry(7, 0, 40, 10);
        DistributeControls({&a, &b, &c}, 0, 0, true, 100);
        QCOMPARE(a.geometry(), QRect(7, 0, 40, 33));
        QCOMPARE(b.geometry(), QRect(7, 33, 40, 33));
        QCOMPARE(c.geometry(), QRect(7, 66, 40, 34));
    }

    // The expected value is pixels * dpi / 96, with halves rounded away from zero.
    void scaleByDpiRoundsHalfAway_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("expected");
        QTest::newRow("design density") << 96 << 8 << 8;
        QTest::newRow("150 %") << 144 << 8 << 12;
        QTest::newRow("150 % half up") << 144 << 7 << 11;
        // -7 * 144 / 96 is -10.5 and must give -11, mirroring +7, which gives 11. Adding a half
        // and rounding down would give -10.
        QTest::newRow("150 % negative") << 144 << -7 << -11;
        // 22 * 120 / 96 = 27.5, another exact half, which goes up to 28.
        QTest::newRow("125 %") << 120 << 22 << 28;
    }

    void scaleByDpiRoundsHalfAway()
    {
        QFETCH(int, dpi);
        QFETCH(int, pixels);
        QFETCH(int, expected);
        SetScreenDPI(dpi);
        QCOMPARE(ScaleByDPI(pixels), expected);
    }

    // The centre is left + width / 2 and top + height / 2: 10 + 50 = 60 and 20 + 25 = 45.
    // QRect::center() would give (59, 44), because its right and bottom edges are inclusive.
    void rectCenterUsesExclusiveEdges() { QCOMPARE(RectCenter(QRect(10, 20, 100, 50)), QPoint(60, 45)); }

    // --- Combo boxes and silent setters ----------------------------------------------------------

    void comboDropDownWidth()
    {
        // At 96 dpi the scale factor is 1, so the margins expected below are plain pixel counts.
        SetScreenDPI(96);
        QComboBox box;
        box.setMaxVisibleItems(8);
        for (int i = 0; i < 8; ++i)
            box.addItem(QString("Item %1").arg(i));
        box.addItem("The widest item of all");
        // Measured with the box's own font, so the expected widths hold for whatever font the test
        // machine supplies.
        const int widest = QFontMetrics(box.font()).horizontalAdvance("The widest item of all");
        box.removeItem(0); // 8 items: no scroll bar
        // The width is that of the widest item plus 8, then plus 4 for a fixed box or 8 for an
        // editable one.
        QCOMPARE(ComboDropDownWidth(&box), widest + 8 + 4);
        box.setEditable(true);
        QCOMPARE(ComboDropDownWidth(&box), widest + 8 + 8);
        // Brings the count to 12, above the 8 visible items, so a scroll bar is needed. The added
        // texts are narrow and leave the widest item unchanged.
        for (int i = 0; i < 4; ++i)
            box.addItem("x");
        QCOMPARE(box.count(), 12);
        const int scrollBar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box);
        // The scroll bar's width takes the place of the 4 or 8 pixels added before; it does not
        // come on top of them.
        QCOMPARE(ComboDropDownWidth(&box), widest + 8 + scrollBar);
        // The second argument is extra room added to the computed width, which is then set as the
        // minimum width of the list view, not of the box.
        SetComboDropWidth(&box, 5);
        QCOMPARE(box.view()->minimumWidth(), widest + 8 + scrollBar + 5);
    }

    // An item can carry a pointer or a number. Reading the selection must give null or 0 when
    // nothing is selected, and must not turn a stored number into a pointer.
    void objectsKeptWithItems()
    {
        int first = 1, second = 2;
        QComboBox box;
        // An empty box has no current item, so the lookup gives null before anything is added.
        QCOMPARE(ComboSelectedObject<int>(&box), nullptr);
        AddComboItem(&box, "first", &first);
        AddComboItem(&box, "second", &second);
        box.setCurrentIndex(1);
        QCOMPARE(ComboSelectedObject<int>(&box), &second);
        box.setCurrentIndex(-1);
        QCOMPARE(ComboSelectedObject<int>(&box), nullptr);
        QCOMPARE(ComboSelectedValue(&box), 0);
        QComboBox values;
        values.addItem("seven", 7);
        QCOMPARE(ComboSelectedValue(&values), 7);
        QCOMPARE(ComboSelectedObject<int>(&values), nullptr); // a number is no object
    }

    // Each setter must change its control without emitting the change signal. The spies stay
    // connected throughout and are summed at the end, so one stray signal from any of the four
    // controls fails the test.
    void silentSettersFireNoSignal()
    {
        QCheckBox check;
        QSignalSpy toggled(&check, &QCheckBox::toggled);
        SetCheckedSilently(&check, true);
        QVERIFY(check.isChecked());

        QLineEdit edit;
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        SetEditTextSilently(&edit, "abc");
        QCOMPARE(edit.text(), QString("abc"));
        // A silent change still counts as an edit: QLineEdit::setText() alone would clear the
        // modified flag, so the helper has to set it.
        QVERIFY(edit.isModified());
        // Clearing the flag makes the next call observable: if the helper wrote the same text
        // again, the flag would come back.
        edit.setModified(false);
        SetEditTextSilently(&edit, "abc"); // same text: nothing happens
        QVERIFY(!edit.isModified());

        QComboBox box;
        box.setEditable(true);
        QSignalSpy boxChanged(&box, &QComboBox::currentTextChanged);
        SetComboTextSilently(&box, "typed");
        QCOMPARE(box.currentText(), QString("typed"));

        QButtonGroup group;
        QRadioButton r1, r2;
        group.addButton(&r1, 1);
        group.addButton(&r2, 2);
        QSignalSpy idToggled(&group, &QButtonGroup::idToggled);
        SetValueSilently(&group, 2);
        QVERIFY(r2.isChecked());
        // An id of -1 stands for no choice and must uncheck every button.
        SetValueSilently(&group, -1);
        QVERIFY(!r1.isChecked() && !r2.isChecked());
        // An exclusive group does not let its checked button be unchecked, so exclusivity has to
        // be off while the choice is cleared. This checks that it is on again afterwards.
        QVERIFY(group.exclusive());

        QCOMPARE(toggled.count() + changed.count() + boxChanged.count() + idToggled.count(), 0);
    }

    // --- Edit filters ----------------------------------------------------------------------------

    void filterEditText_data()
    {
        QTest::addColumn<QString>("typed"); // "|" marks the cursor
        QTest::addColumn<int>("caseMode");
        QTest::addColumn<QString>("expected"); // "|" marks the cursor
        QTest::addColumn<bool>("beeps");
        QTest::newRow("clean text: silent") << "ab|cd" << 0 << "ab|cd" << false;
        QTest::newRow("space before cursor") << "ab |cd" << 0 << "ab|cd" << true;
        // The cursor moves back only for characters removed before it: of # and $, only # counts,
        // so it goes from 3 to 2. Two removals still give a single beep.
        QTest::newRow("bad characters on both sides") << "a#b|c$d" << 0 << "ab|cd" << true;
        // U+0141 is 321, above the Latin-1 limit of 255, and it is not in the letter set either.
        QTest::newRow("above 255 removed") << QString("x\u0141|y") << 0 << "x|y" << true;
        // Changing case is not a rejection, so the text changes without a beep.
        QTest::newRow("upper case, nothing removed") << "ab|c" << 1 << "AB|C" << false;
    }

    void filterEditText()
    {
        QFETCH(QString, typed);
        QFETCH(int, caseMode);
        QFETCH(QString, expected);
        QFETCH(bool, beeps);
        const TCharSet letters({{'A', 'Z'}, {'a', 'z'}});
        QLineEdit edit;
        edit.setText(QString(typed).remove(u'|'));
        // The marker's index equals the cursor position because no other marker precedes it.
        edit.setCursorPosition(int(typed.indexOf(u'|')));
        // Connected after the text is set up, so only signals caused by the filter are counted.
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        // The beep counter keeps running across rows, so the test compares the difference rather
        // than the total.
        const int before = BeepCount();
        FilterEditText(letters, &edit, 0, caseMode, true, CodePageLatin1);
        QCOMPARE(edit.text(), QString(expected).remove(u'|'));
        QCOMPARE(edit.cursorPosition(), int(expected.indexOf(u'|')));
        QCOMPARE(BeepCount() - before, beeps ? 1 : 0);
        QCOMPARE(changed.count(), 0);
    }

    // An editable box is filtered like a line edit: removing the a before the cursor moves it from
    // 3 to 2. A fixed box is refused and keeps its text even though it holds a letter, because its
    // text is one of its items.
    void filterComboTextOnlyForEditableBoxes()
    {
        const TCharSet digits({{'0', '9'}});
        QComboBox box;
        box.setEditable(true);
        box.setEditText("12a3");
        box.lineEdit()->setCursorPosition(3);
        QVERIFY(FilterComboText(digits, &box, 0, false));
        QCOMPARE(box.currentText(), QString("123"));
        QCOMPARE(box.lineEdit()->cursorPosition(), 2);
        QComboBox fixed;
        fixed.addItem("a1");
        QVERIFY(!FilterComboText(digits, &fixed, 0, true));
        QCOMPARE(fixed.currentText(), QString("a1"));
    }

    void trimEditLeadingSpacesMovesTheSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedStart");
        QTest::addColumn<int>("expectedLength");
        // Three spaces go, so the start moves from 4 to 1 and the length stays 2.
        QTest::newRow("selection after the spaces") << "   abcdef" << 4 << 2 << "abcdef" << 1 << 2;
        // The selection covers positions 1 to 5. Its first two characters are trimmed spaces, so
        // it becomes 0 to 2: the start stops at 0 and the length drops from 4 to 2.
        QTest::newRow("selection from inside the spaces") << "   abcdef" << 1 << 4 << "abcdef" << 0 << 2;
        QTest::newRow("cursor only") << "  ab" << 3 << 0 << "ab" << 1 << 0;
        QTest::newRow("nothing to trim") << "ab" << 1 << 0 << "ab" << 1 << 0;
    }

    void trimEditLeadingSpacesMovesTheSelection()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, expected);
        QFETCH(int, expectedStart);
        QFETCH(int, expectedLength);
        QLineEdit edit(text);
        if (selLength > 0)
            edit.setSelection(selStart, selLength);
        else
            edit.setCursorPosition(selStart);
        // The return value is the number of spaces removed.
        QCOMPARE(TrimEditLeadingSpaces(&edit), int(text.size() - expected.size()));
        QCOMPARE(edit.text(), expected);
        if (expectedLength > 0) {
            QCOMPARE(edit.selectionStart(), expectedStart);
            QCOMPARE(edit.selectionLength(), expectedLength);
        } else {
            // Without a selection, QLineEdit::selectionStart() is -1, so the cursor is compared
            // instead.
            QCOMPARE(edit.cursorPosition(), expectedStart);
        }
    }

    // --- Enabling, colours and hints -------------------------------------------------------------

    void enabledTreeKeepsAFramesChildrenUnlessAsked()
    {
        QWidget frame;
        MarkAsFrame(&frame);
        QWidget inner(&frame);
        QWidget innerChild(&inner);
        // Disabled on its own account, so enabling only its parents does not enable it.
        innerChild.setEnabled(false);
        SetEnabledTree(&frame, true, false);
        // isEnabledTo() judges the widget as if the given ancestor were enabled, so the result
        // reflects the child's own state and not one inherited from above.
        QVERIFY(innerChild.isEnabledTo(&frame) == false);
        SetEnabledTree(&frame, true, true);
        QVERIFY(innerChild.isEnabledTo(&frame));

        QWidget form;
        QWidget nestedFrame(&form);
        MarkAsFrame(&nestedFrame);
        QWidget nestedChild(&nestedFrame);
        // The third argument matters for the frame the call starts from. Here the start is a plain
        // form, so the frame inside it is walked into although the argument is false.
        SetEnabledTree(&form, false, false); // frames further down are included
        QVERIFY(!nestedChild.isEnabledTo(&nestedFrame));
    }

    void errorColourAndFieldHints()
    {
        QLineEdit edit;
        // The bar splits a hint into a short part and a long part.
        SetHint(&edit, "Short|The long part.");
        QCOMPARE(ShortHint(&edit), QString("Short"));
        QCOMPARE(LongHint(&edit), QString("The long part."));

        // The result tells whether the colour changed, not whether there is an error: the first
        // message gives true, a second gives false, and clearing with an empty message gives true
        // again.
        QVERIFY(ShowFieldError(&edit, "Wrong value."));
        QVERIFY(HasErrorColor(&edit));
        QCOMPARE(edit.palette().color(QPalette::Base), QColor(0xFF, 0xD5, 0xD7));
        QCOMPARE(edit.toolTip(), QString("Wrong value."));
        // The error text replaces only the tool tip. The status tip keeps the long hint, and
        // clearing the error brings that hint back to the tool tip.
        QCOMPARE(edit.statusTip(), QString("The long part."));
        QVERIFY(!ShowFieldError(&edit, "Still wrong.")); // colour already set
        QVERIFY(ShowFieldError(&edit, QString()));
        QVERIFY(!HasErrorColor(&edit));
        QCOMPARE(edit.toolTip(), QString("The long part."));
        QVERIFY(!SetErrorColor(&edit, false));

        QPlainTextEdit memo;
        memo.setReadOnly(true);
        UpdateMemoColor(&memo);
        QCOMPARE(memo.palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
    }

    // The form is never shown, so visibility here means not being explicitly hidden. The result is
    // the widget itself, or the parent of the outermost hidden widget on the way up: the panel
    // once inner is hidden, the form once the panel is too.
    void topVisibleAncestorAndParentOfClass()
    {
        QWidget form;
        QFrame panel(&form);
        QWidget inner(&panel);
        QLineEdit edit(&inner);
        QCOMPARE(TopVisibleAncestor(&edit), &edit);
        inner.hide();
        QCOMPARE(TopVisibleAncestor(&edit), &panel);
        panel.hide();
        QCOMPARE(TopVisibleAncestor(&edit), &form);
        QCOMPARE(FindParentOfClass<QFrame>(&edit), &panel);
        QCOMPARE(FindParentOfClass<QTabWidget>(&edit), nullptr);
    }

    // --- Hot keys and tabs -----------------------------------------------------------------------

    void hotKeyOf_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::newRow("marked") << "&Open"
                                << "O";
        QTest::newRow("inside, upper-cased") << "Op&en"
                                             << "E";
        // A doubled ampersand is an escaped literal one, so the J after it is not taken as the
        // key.
        QTest::newRow("literal ampersand") << "Tom && Jerry"
                                           << "";
        QTest::newRow("trailing ampersand") << "Tom&"
                                            << "";
        QTest::newRow("none") << "Open"
                              << "";
    }

    void hotKeyOf()
    {
        QFETCH(QString, caption);
        QFETCH(QString, key);
        const QChar k = HotKeyOf(caption);
        // A null character means no key and is mapped to an empty string to match the rows.
        QCOMPARE(k.isNull() ? QString() : QString(k), key);
    }

    // Captions with fewer distinct letters choose first, since they have fewer alternatives. Name
    // (4) takes N, Notes (5) falls back to O, and Number (6) to U, although Number was added
    // first. The existing key of Close stays, and the disabled box and the label without a buddy
    // get none.
    void assignAcceleratorsByFewestChoices()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *number = new QCheckBox("Number");
        auto *name = new QCheckBox("Name");
        auto *notes = new QCheckBox("Notes");
        auto *ok = new QPushButton("&Close");
        auto *disabled = new QCheckBox("Disabled");
        disabled->setEnabled(false);
        auto *plainLabel = new QLabel("No buddy");
        for (QWidget *w : QList<QWidget *>{number, name, notes, ok, disabled, plainLabel})
            layout->addWidget(w);
        AssignAccelerators(&form);
        QCOMPARE(name->text(), QString("&Name"));
        QCOMPARE(notes->text(), QString("N&otes"));
        QCOMPARE(number->text(), QString("N&umber"));
        QCOMPARE(ok->text(), QString("&Close"));
        QCOMPARE(disabled->text(), QString("Disabled"));
        QCOMPARE(plainLabel->text(), QString("No buddy"));
    }

    // Two controls may share a key only when they sit on different pages of a tab widget, as those
    // are not visible together. Tab captions take part like other controls. A skipped part gets no
    // new keys, but the keys it already has stay reserved.
    void assignAcceleratorsSharesKeysOnlyAcrossTabPages()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *tabs = new QTabWidget;
        auto *page1 = new QWidget;
        auto *page2 = new QWidget;
        auto *save1 = new QCheckBox("Save", page1);
        auto *ask1 = new QCheckBox("Ask", page1);
        auto *sa2 = new QCheckBox("Sa", page2);
        tabs->addTab(page1, "General");
        tabs->addTab(page2, "Advanced");
        auto *outside = new QPushButton("As");
        auto *skipped = new QWidget;
        auto *inSkipped = new QCheckBox("Skipped", skipped);
        auto *keyInSkipped = new QCheckBox("&Vote", skipped);
        layout->addWidget(tabs);
        layout->addWidget(outside);
        layout->addWidget(skipped);
        AssignAccelerators(&form, {skipped});
        // Fewest distinct characters first: Sa, As, Ask, Save, General, Advanced.
        QCOMPARE(sa2->text(), QString("&Sa"));
        QCOMPARE(outside->text(), QString("&As"));
        QCOMPARE(ask1->text(), QString("A&sk"));   // S is used only on the other page: shared
        QCOMPARE(save1->text(), QString("Sav&e")); // A is used outside the pages, V in the skipped part
        QCOMPARE(tabs->tabText(0), QString("&General"));
        // A already belongs to the button outside the pages, so the caption moves on to D.
        QCOMPARE(tabs->tabText(1), QString("A&dvanced"));
        QCOMPARE(inSkipped->text(), QString("Skipped"));
        QCOMPARE(keyInSkipped->text(), QString("&Vote"));
    }

    // Only open and copy are passed in, yet the keys of the other buttons on the form are
    // respected. For "Open file" the letter E is free too, but F is chosen, which starts a word.
    void addAcceleratorsAvoidsTheDialogButtons()
    {
        QWidget form;
        auto *ok = new QPushButton("&OK", &form);
        auto *cancel = new QPushButton("&Cancel", &form);
        auto *open = new QPushButton("Open file", &form);
        auto *copy = new QPushButton("Copy", &form);
        AddAccelerators({open, copy});
        QCOMPARE(open->text(), QString("Open &file"));
        QCOMPARE(copy->text(), QString("Co&py")); // C and O belong to the dialog buttons
        QCOMPARE(ok->text(), QString("&OK"));
        QCOMPARE(cancel->text(), QString("&Cancel"));
    }

    void cycleTab_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("Ctrl+Tab") << 0 << int(Qt::ControlModifier) << int(Qt::Key_Tab) << 1;
        QTest::newRow("Ctrl+Tab wraps") << 2 << int(Qt::ControlModifier) << int(Qt::Key_Tab) << 0;
        // Qt reports Shift+Tab as Key_Backtab, so the backward row uses that key. From the first
        // tab it wraps to the last, index 2.
        QTest::newRow("Ctrl+Shift+Tab on the first")
            << 0 << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_Backtab) << 2;
        QTest::newRow("Tab alone") << 0 << int(Qt::NoModifier) << int(Qt::Key_Tab) << 0;
        // An additional Alt makes it another shortcut, so the tab must stay.
        QTest::newRow("Ctrl+Alt+Tab")
            << 0 << int(Qt::ControlModifier | Qt::AltModifier) << int(Qt::Key_Tab) << 0;
    }

    void cycleTab()
    {
        QFETCH(int, start);
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(int, expected);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *tabs = new QTabWidget;
        tabs->addTab(new QLineEdit, "One");
        tabs->addTab(new QLineEdit, "Two");
        tabs->addTab(new QLineEdit, "Three");
        auto *outside = new QLineEdit;
        layout->addWidget(tabs);
        layout->addWidget(outside);
        tabs->setCurrentIndex(start);
        // HandleCtrlTab acts on the tab widget that contains the focus, so the focus has to be on
        // a page first.
        tabs->currentWidget()->setFocus();
        HandleCtrlTab(&form, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->currentIndex(), expected);

        // From a panel outside the tab widget.
        tabs->setCurrentIndex(start);
        outside->setFocus();
        // With the focus outside the pages nothing may move. A step taken here would also make the
        // comparison below fail, as the next call adds its own.
        QVERIFY(!HandleCtrlTab(&form, key, Qt::KeyboardModifiers(modifiers)));
        // The listed panels count as belonging to the tab widget, so focus in one of them is
        // enough to switch tabs.
        HandleTabControlKey(tabs, &form, key, {outside}, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->currentIndex(), expected);
    }

    // The callback is asked before the switch, and false leaves the current tab in place. An
    // allowed switch emits currentChanged once, and a disabled tab widget refuses even without a
    // callback.
    void cycleTabRespectsARefusal()
    {
        QTabWidget tabs;
        tabs.addTab(new QWidget, "One");
        tabs.addTab(new QWidget, "Two");
        QVERIFY(!CycleTab(&tabs, false, [] { return false; }));
        QCOMPARE(tabs.currentIndex(), 0);
        QSignalSpy changed(&tabs, &QTabWidget::currentChanged);
        QVERIFY(CycleTab(&tabs, false, [] { return true; }));
        QCOMPARE(changed.count(), 1);
        tabs.setEnabled(false);
        QVERIFY(!CycleTab(&tabs, false));
    }

    // --- Opening documents and running programs --------------------------------------------------

    void openDocumentAllowsOnlyFilesAndWebAddresses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("https") << "https://example.com/help?x=1"
                               << "https://example.com/help?x=1";
        // QUrl lower-cases the scheme while parsing, so the opened address differs from the typed
        // one.
        QTest::newRow("http upper-case scheme") << "HTTP://example.com/"
                                                << "http://example.com/";
        QTest::newRow("mailto") << "mailto:admin@example.com"
                                << "mailto:admin@example.com";
        // A file is accepted as a plain path, not as a URL; openDocumentOpensALocalFileAsFile
        // covers the accepted form.
        QTest::newRow("file URL") << "file:///etc/passwd"
                                  << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("ftp") << "ftp://example.com/x"
                             << "";
        QTest::newRow("smb") << "smb://server/share"
                             << "";
        QTest::newRow("custom handler") << "ms-settings:privacy"
                                        << "";
        // An allowed scheme is not enough: a web address needs a host, and a mailto needs an
        // address.
        QTest::newRow("https without host") << "https:/path"
                                            << "";
        QTest::newRow("mailto without address") << "mailto:"
                                                << "";
        QTest::newRow("missing local file") << "/no/such/file.txt"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("bare word") << "notepad"
                                   << "";
    }

    void openDocumentAllowsOnlyFilesAndWebAddresses()
    {
        QFETCH(QString, name);
        QFETCH(QString, opened);
        QList<QUrl> urls;
        // Stands in for the desktop, so no browser or mail program starts. Returning true reports
        // success, which makes a false result below come from the refusal itself.
        SetUrlOpener([&urls](const QUrl &url) {
            urls.append(url);
            return true;
        });
        QCOMPARE(OpenDocument(name), !opened.isEmpty());
        QCOMPARE(ShellOpenVerb(name, 1), !opened.isEmpty()); // "open with" opens the same way
        if (opened.isEmpty()) {
            // A refusal must happen before the opener is called, not just show in the return
            // value.
            QVERIFY(urls.isEmpty());
        } else {
            // One URL from OpenDocument and one from ShellOpenVerb.
            QCOMPARE(urls.size(), 2);
            QCOMPARE(urls.first().toString(), opened);
        }
    }

    void openDocumentOpensALocalFileAsFile()
    {
        QTemporaryDir dir;
        // The name mixes Cyrillic letters, spaces and a semicolon, so the round trip through QUrl
        // shows that nothing is cut off or left percent-encoded.
        const QString path = dir.filePath(QString("Отчёт 1; rm -rf.txt"));
        QFile file(path);
        // The file has to exist, because a path to a missing file is refused.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QUrl openedUrl;
        SetUrlOpener([&openedUrl](const QUrl &url) {
            openedUrl = url;
            return true;
        });
        QVERIFY(OpenDocument(path, false));
        QVERIFY(openedUrl.isLocalFile());
        QCOMPARE(openedUrl.toLocalFile(), path);
    }

    // The runner receives the program and the argument list separately, so spaces, $ and ; must
    // arrive as typed, with no quoting added. An empty program name is refused.
    void runCommandPassesArgumentsUnchanged()
    {
        QString program;
        QStringList args;
        SetCommandRunner([&](const QString &p, const QStringList &a) {
            program = p;
            args = a;
            return true;
        });
        QVERIFY(RunCommand("viewer", {"a b", "$(x); y"}));
        QCOMPARE(program, QString("viewer"));
        QCOMPARE(args, QStringList({"a b", "$(x); y"}));
        QVERIFY(!RunCommand(QString(), {}));
    }

    // No runner is set, so this starts a real process and relies on cleanup having removed the one
    // from the test before. It needs /usr/bin/touch.
    void runCommandStartsNoShell()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath("a b; touch evil");
        QVERIFY(RunCommand("/usr/bin/touch", {marker}));
        // The process runs on its own after RunCommand returns, so the test polls for up to 10
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QVERIFY(!QFile::exists(dir.filePath("evil")));
        // A shell would split the argument at the semicolon and create evil in the working
        // directory, so that place is checked as well as the temporary one.
        QVERIFY(!QFile::exists(QDir::current().filePath("evil")));
        QVERIFY(!RunCommand("/no/such/program", {}));
    }
};

// Creates the QApplication that widgets require, then runs the slots. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(ControlHelpersTest)
#include "controlhelpers_qtest.moc"
