/*
 * Drives real forms derived from TStandardForm with simulated clicks and keys, and checks the
 * result they close with, the hint popup on F1 and the layout kept from one form to the next. A
 * typical test builds a form on the stack, opens it without blocking, waits until its window is
 * active and sends input to the focused child, in that order. The remembered layouts and the hint
 * pause outlive a single form, so cleanup resets both. TLayoutForm shows how a class adds a value
 * of its own to the remembered layout.
 */
#include "standardform.h"

#include "base/gui/controlhelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A form with an edit, a combo box and a grid in its main panel.
class TSampleForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSampleForm(QWidget *parent = nullptr) : TStandardForm(parent)
    {
        // The base constructor has already made pnlMain. The widgets are its children, so they are
        // deleted along with the form.
        auto *layout = new QVBoxLayout(pnlMain);
        edtName = new QLineEdit(pnlMain);
        cbxKind = new QComboBox(pnlMain);
        cbxKind->addItems({"One", "Two", "Three"});
        grid = new QTableWidget(3, 2, pnlMain);
        // Cell (r, c) holds r * 2 + c, so row 1, column 1 reads "3", which the grid editor case
        // relies on.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                grid->setItem(r, c, new QTableWidgetItem(QString::number(r * 2 + c)));
        layout->addWidget(edtName);
        layout->addWidget(cbxKind);
        layout->addWidget(grid);
    }

    QLineEdit *edtName;
    QComboBox *cbxKind;
    QTableWidget *grid;
};

// A form with layout of its own: the width of its grid's first column.
class TMyFormData : public TFormData
{
public:
    int ColWidth = 0;
};

class TLayoutForm : public TSampleForm
{
    Q_OBJECT
public:
    using TSampleForm::TSampleForm;

    // Puts a TMyFormData in place before the base method runs, so that the object the base returns
    // has room for the width. An object that is already attached is filled again, not replaced.
    TFormData *GetFormData() override
    {
        if (!FormData())
            NewFormData(new TMyFormData);
        TFormData *d = TStandardForm::GetFormData();
        // A plain TFormData fails the cast and goes without the width.
        if (auto *my = dynamic_cast<TMyFormData *>(d))
            my->ColWidth = grid->columnWidth(0);
        return d;
    }
    // The base applies its part first, then the column width follows. Null or plain data fails the
    // cast, and the column keeps its width.
    void SetFormData(TFormData *d) override
    {
        TStandardForm::SetFormData(d);
        if (auto *my = dynamic_cast<TMyFormData *>(d))
            grid->setColumnWidth(0, my->ColWidth);
    }
};

enum TAction { ClickOk, ClickCancel, PressEscape, CloseWindow };

} // namespace

class TStandardFormTest : public QObject
{
    Q_OBJECT

private:
    // open() returns at once, unlike exec(), so the test can go on to send input. Qt reports a
    // focus widget only while one of its windows is active, hence the wait before the focus is set
    // and compared.
    static void ShowAndFocus(TStandardForm &form, QWidget *focus)
    {
        form.open();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        focus->setFocus();
        QCOMPARE(QApplication::focusWidget(), focus);
    }

private slots:
    // Qt Test calls this after each test function and each data row. Without it, a layout stored
    // by one form would be applied to the next of the same class, and the pause set by the hint
    // test would carry over.
    void cleanup()
    {
        ClearFormDataList();
        TStandardForm::SetHintHidePause(2500);
    }

    // Escape and the close button both give 3, which keeps them apart from a click on Cancel,
    // which gives 2.
    void modalResults_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << int(ClickOk) << 1;
        QTest::newRow("Cancel") << int(ClickCancel) << 2;
        QTest::newRow("Escape") << int(PressEscape) << 3;
        QTest::newRow("close button") << int(CloseWindow) << 3;
    }

    // Closes the form in the way the row asks for and checks that the signal, result() and
    // ModalResult() agree on the number.
    void modalResults()
    {
        QFETCH(int, action);
        QFETCH(int, result);
        TSampleForm form;
        QSignalSpy finished(&form, &QDialog::finished);
        ShowAndFocus(form, form.edtName);
        switch (action) {
        case ClickOk:
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
            break;
        case ClickCancel:
            QTest::mouseClick(form.btnCancel, Qt::LeftButton);
            break;
        case PressEscape:
            // Sent to the edit, not to the form: the form must react to a key typed in a focused
            // child.
            QTest::keyClick(form.edtName, Qt::Key_Escape);
            break;
        case CloseWindow:
            form.close();
            break;
        }
        // Exactly one signal: no way of closing may finish the form twice.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        QCOMPARE(form.result(), result);
        QCOMPARE(form.ModalResult(), result);
        QVERIFY(!form.isVisible());
        QCOMPARE(IsCancelResult(result), action != ClickOk);
        // The Escape result does not stick to the Cancel button.
        QCOMPARE(ButtonModalResult(form.btnCancel), 2);
    }

    void execReturnsTheEscapeResult()
    {
        TSampleForm form;
        // exec() blocks, so the key has to come from inside its event loop, where a zero timer
        // fires. If the window never becomes active, done(99) ends the loop, and the test fails on
        // 99 against 3 instead of hanging.
        QTimer::singleShot(0, &form, [&form] {
            if (QTest::qWaitForWindowActive(&form))
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                                Qt::Key_Escape);
            else
                form.done(99);
        });
        QCOMPARE(form.exec(), 3);
    }

    void escapeLeftAlone_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("Ctrl held") << "ctrl";
        QTest::newRow("Cancel hidden") << "hidden";
        QTest::newRow("Cancel disabled") << "disabled";
        QTest::newRow("grid editor") << "grid";
        QTest::newRow("combo dropped down") << "combo";
    }

    // Escape must not close the form when Ctrl is held, when Cancel cannot be used, or when an
    // open cell editor or drop-down list takes the key. Each branch sets up one such case; the two
    // checks at the end are shared.
    void escapeLeftAlone()
    {
        QFETCH(QString, situation);
        TSampleForm form;
        QSignalSpy finished(&form, &QDialog::finished);
        ShowAndFocus(form, form.edtName);
        if (situation == "ctrl") {
            QTest::keyClick(form.edtName, Qt::Key_Escape, Qt::ControlModifier);
        } else if (situation == "hidden" || situation == "disabled") {
            if (situation == "hidden")
                form.btnCancel->hide();
            else
                form.btnCancel->setEnabled(false);
            QTest::keyClick(form.edtName, Qt::Key_Escape);
        } else if (situation == "grid") {
            form.grid->setFocus();
            form.grid->setCurrentCell(1, 1);
            // Opening the editor moves the focus into it, so the focus widget is now the line edit
            // made for the cell.
            form.grid->editItem(form.grid->item(1, 1));
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            QVERIFY(IsEditorOverGrid(editor));
            // This changes the editor only. The cell holds "3" until the edit is committed, which
            // Escape must prevent.
            editor->setText("changed");
            QTest::keyClick(editor, Qt::Key_Escape);
            QCOMPARE(form.grid->item(1, 1)->text(), QString("3")); // the edit was dropped
            QVERIFY(!editor->isVisible());
        } else if (situation == "combo") {
            form.cbxKind->setFocus();
            form.cbxKind->showPopup();
            QWidget *popup = form.cbxKind->view();
            // The list may appear and vanish with a delay, so its visibility is polled both times.
            QTRY_VERIFY(popup->isVisible());
            QTest::keyClick(popup, Qt::Key_Escape);
            QTRY_VERIFY(!popup->isVisible());
        }
        QVERIFY(form.isVisible());
        QCOMPARE(finished.size(), 0);
    }

    // Hints of up to 64 characters stay for the plain pause. Longer ones stay in proportion to
    // their length: 1000 * 128 / 64 = 2000 and 1000 * 200 / 64 = 3125. The short hint has 17
    // characters and still gets the full 2500, not 2500 * 17 / 64 = 664.
    void helpPopupShowsTheHint_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("pause");
        QTest::addColumn<int>("hideAfter");
        QTest::newRow("short") << "Name of the queue" << 2500 << 2500;
        QTest::newRow("64 characters") << QString(64, u'x') << 1000 << 1000;
        QTest::newRow("128 characters") << QString(128, u'x') << 1000 << 2000;
        QTest::newRow("200 characters") << QString(200, u'x') << 1000 << 3125;
    }

    void helpPopupShowsTheHint()
    {
        QFETCH(QString, hint);
        QFETCH(int, pause);
        QFETCH(int, hideAfter);
        TStandardForm::SetHintHidePause(pause);
        TSampleForm form;
        form.edtName->setToolTip(hint);
        ShowAndFocus(form, form.edtName);
        QTest::keyClick(form.edtName, Qt::Key_F1);
        THelpPopup *popup = form.HelpPopup();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->Title(), QString("What's this?"));
        QCOMPARE(popup->Description(), hint);
        QCOMPARE(popup->HideAfter(), hideAfter);
        // The position is in screen coordinates: the centre of the edit, mapped from the edit's
        // own coordinates.
        QCOMPARE(popup->ShownAt(), form.edtName->mapToGlobal(RectCenter(form.edtName->rect())));
        QVERIFY(form.isVisible());
    }

    void helpPopupLeftAlone_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no hint") << "none";
        QTest::newRow("help context") << "context";
        QTest::newRow("help keyword") << "keyword";
        QTest::newRow("Shift held") << "shift";
    }

    // Every row but "no hint" sets a tooltip, so the help context, the keyword or Shift is the one
    // thing that can hold the popup back.
    void helpPopupLeftAlone()
    {
        QFETCH(QString, situation);
        TSampleForm form;
        if (situation != "none")
            form.edtName->setToolTip("A hint");
        if (situation == "context")
            SetHelpContext(form.edtName, 1200);
        if (situation == "keyword")
            SetHelpKeyword(form.edtName, "queues");
        ShowAndFocus(form, form.edtName);
        QTest::keyClick(form.edtName, Qt::Key_F1, situation == "shift" ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(!form.HelpPopup()->isVisible());
    }

    void helpPopupHidesWhenTheFormMoves()
    {
        TSampleForm form;
        form.edtName->setToolTip("A hint");
        ShowAndFocus(form, form.edtName);
        QTest::keyClick(form.edtName, Qt::Key_F1);
        QVERIFY(form.HelpPopup()->isVisible());
        // The move event may arrive later from the window system, so the popup is given time to
        // hide.
        form.move(form.pos() + QPoint(20, 20));
        QTRY_VERIFY(!form.HelpPopup()->isVisible());
    }

    // Uses show() instead of open(): the buttons must also close a form that is not modal, and set
    // its result.
    void nonModalButtons()
    {
        TSampleForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), 1);

        // A button with a handler of its own keeps it: the form stays.
        int clicks = 0;
        form.SetClickHandler(form.btnCancel, [&clicks] { ++clicks; });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(form.isVisible());
    }

    // On a form opened with open(), the click handler runs and the form still closes with the
    // button's result, unless the handler sets the modal result to 0. The flag is captured by
    // reference, so the same handler refuses the first click and lets the second through.
    void modalHandlerMayKeepTheFormOpen()
    {
        TSampleForm form;
        bool valid = false;
        form.SetClickHandler(form.btnOK, [&] {
            if (!valid)
                form.SetModalResult(0);
        });
        QSignalSpy finished(&form, &QDialog::finished);
        ShowAndFocus(form, form.edtName);
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QVERIFY(form.isVisible());
        valid = true;
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        // The refused click must not have sent a signal, so the second one accounts for the only
        // entry.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
    }

    // Each form lives in a block of its own and is destroyed before the next is made, so what the
    // next one shows can only come from the stored data.
    void layoutIsRememberedPerClass()
    {
        QString className;
        {
            TLayoutForm first;
            QCOMPARE(first.size(), QSize(792, 571));
            first.open();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.move(40, 50);
            first.resize(500, 400);
            first.grid->setColumnWidth(0, 77);
            className = first.FormClassName();
            QVERIFY(className.endsWith("TLayoutForm"));
            first.accept();
        }
        QVERIFY(FindFormData(className) != nullptr);
        QVERIFY(dynamic_cast<TMyFormData *>(FindFormData(className.toUpper()))); // any case

        // Another class keeps its own layout.
        {
            // TSampleForm is the base of TLayoutForm, yet it must start at the default size: data
            // is looked up by the form's own class, not by its ancestors.
            TSampleForm other;
            other.open();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            QCOMPARE(other.size(), QSize(792, 571));
            other.reject();
        }
        {
            TLayoutForm second;
            second.open();
            QVERIFY(QTest::qWaitForWindowExposed(&second));
            QCOMPARE(second.pos(), QPoint(40, 50));
            QCOMPARE(second.size(), QSize(500, 400));
            QCOMPARE(second.grid->columnWidth(0), 77);
            QCOMPARE(second.FormData(), FindFormData(className)); // the same object is updated
            second.showMaximized();
            QTRY_VERIFY(second.isMaximized());
            second.reject();
        }
        QVERIFY(FindFormData(className)->Maximized);
        {
            TLayoutForm third;
            third.open();
            QTRY_VERIFY(third.isMaximized());
            third.showNormal();
            QTRY_VERIFY(!third.isMaximized());
            // The normal size and position must survive being closed while maximized, so the
            // stored data cannot simply take over the maximized geometry.
            QTRY_COMPARE(third.size(), QSize(500, 400));
            QCOMPARE(third.pos(), QPoint(40, 50));
            third.reject();
        }
    }

    void editorOverGrid()
    {
        TSampleForm form;
        form.open();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // An edit laid over the grid from outside it.
        auto *over = new QLineEdit(form.pnlMain);
        // The edit is a sibling of the grid, so both use the coordinates of pnlMain. Its top left
        // corner lies on the grid's centre, and as it is not in the layout, it stays there.
        over->setGeometry(QRect(form.grid->geometry().center(), QSize(40, 20)));
        over->show();
        over->raise();
        QAbstractItemView *grid = nullptr;
        QVERIFY(IsEditorOverGrid(over, &grid));
        QCOMPARE(grid, form.grid);
        // The pointer still holds the grid from the call above, so this shows that a negative
        // answer resets it to null.
        QVERIFY(!IsEditorOverGrid(form.edtName, &grid));
        QCOMPARE(grid, nullptr);
        QVERIFY(!IsEditorOverGrid(form.grid));
        QVERIFY(!IsEditorOverGrid(nullptr));
        // A panel that holds the grid under its own centre: the grid is inside it.
        QVERIFY(!IsEditorOverGrid(form.pnlMain, &grid));
    }
};

// The moc include that follows is needed because classes with Q_OBJECT are defined in this source
// file and not in a header.
QTEST_MAIN(TStandardFormTest)
#include "standardform_qtest.moc"
