// The window "UC system settings" inside Admin against the three test servers: the warning panel, what
// each UC system type shows, JQW and the passwords it clears, the main directory's all-or-none rule, the
// custom field names of the "ovr" tab, the area change that saves first, the directories typed, renamed
// and deleted with the entrances that use them, the field lists saved in their order, and multi-tenant
// rows.
#include "agentapp/gui/ucconfigform.h"

#include "connection/tests/logcapture_helper.h"
#include "model/orgarea.h"
#include "model/ucconfig.h"
#include "base/gui/controlhelpers.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "testserver/centralserver.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Finds a row by its key and not by its position, as rows come and go while a test runs. The tests
// count on -1 for a key the grid does not show and on row 0 being the header, so a found directory
// is above 0.
int UcRowOf(TRQGridFrame *Grid, const QString &Key)
{
    return GridRowOfKey(Grid, Key);
}

// Chooses the type by the item's data, not its shown text; an empty key finds the "None" entry. A
// failed check here returns from this helper only, so the calling test goes on with the old type
// although it is already marked as failed.
void UcChooseSystem(TUcConfigForm &Form, const QString &Key)
{
    const int index = Form.cbSystem->findData(Key);
    QVERIFY2(index >= 0, qPrintable(Key));
    Form.cbSystem->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which QComboBox keeps for a user's choice, so
    // the signal is sent by hand to make the change count as one.
    emit Form.cbSystem->activated(index);
}

// Plays a whole visit to a line edit: focus in, a new text, editing finished, focus out. Tests use
// it where a field is taken when left, for instance a password that turns into its mark
// afterwards.
void UcLeave(QLineEdit *Edit, const QString &Text)
{
    Edit->setFocus();
    QApplication::sendEvent(Edit, new QFocusEvent(QEvent::FocusIn));
    Edit->setText(Text);
    // setText() resets the modified flag, so it has to be set after the text for the new value to
    // look typed.
    Edit->setModified(true);
    emit Edit->editingFinished();
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(Edit, &out);
}

// Keeps the order of the list, so the result can be compared with a stored field order, and an
// index found in it can be used as the row for setCurrentRow().
QStringList UcBoxTexts(const QListWidget *Box)
{
    QStringList texts;
    for (int i = 0; i < Box->count(); ++i)
        texts << Box->item(i)->text();
    return texts;
}

} // namespace

// Each test first writes its rows to the test database, then starts Admin and works on the window
// in a function given to InWindow(); what was stored is read back with FBed.Column(). The writes
// come before FBed.Start() so that the program starts with them in place.
class TUcConfigFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TUcConfigForm> FBed{QStringLiteral("actUcConfig"), true};

    TSpHost &Host() { return FBed.Host(); }
    // A failed QVERIFY or QCOMPARE in the given function leaves that function only, not the test.
    // The callers therefore check the returned bool as well, and values needed after the window is
    // gone are kept in variables outside the function.
    bool InWindow(const std::function<void(TUcConfigForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Adds a parameter with its value and puts it on the "ovr" tab, using its name as the
    // description too. An empty Area stores it under the empty area name, as the warning panel's
    // test does.
    void SetParam(const QString &Area, const QString &Name, const QString &Value)
    {
        Host().Exec(QStringLiteral("INSERT INTO param (orgarea_name, param_name, param_value, param_type, min_value, "
                                   "max_value) VALUES ('%1', '%2', '%3', 'string', 0, 80)")
                        .arg(Area, Name, Value));
        Host().Exec(QStringLiteral("INSERT INTO param_info (orgarea_name, param_name, tab_name, gui_description) "
                                   "VALUES ('%1', '%2', 'ovr', '%2')")
                        .arg(Area, Name));
    }
    // The update has no WHERE, so it sets the type and JQW in whatever rows uc_config already has;
    // it adds none. Tests call it before FBed.Start(), and an empty type is never written this way
    // but chosen in the window.
    void SetSystem(const QString &Type, int JQW)
    {
        Host().Exec(QStringLiteral("UPDATE uc_config SET uc_system_type = '%1', jqw = %2").arg(Type).arg(JQW));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before every test and every table row, so each begins from the same catalogue. The user
    // "admin" gets the areas "nor" and "sou", which the tests choose by their shown names North
    // and South, and the right "own" on the class "ucConfig".
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(Host().LoadCatalogue(QStringLiteral(":/catalogue/agentapp_ucconfig.json"), &error), qPrintable(error));
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'ucConfig', 'UC configuration')");
    }
    // QtTest calls this after a failed test too. Faults are cleared first, so one that a test
    // injected but never used up cannot refuse a call made while the test bed ends.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void warningPanel_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("shown");
        // The null string stands for a parameter that does not exist at all, as opposed to one
        // stored as "0"; both must show the warning.
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("0") << QStringLiteral("0") << true;
        QTest::newRow("1") << QStringLiteral("1") << false;
    }
    void warningPanel()
    {
        QFETCH(QString, value);
        QFETCH(bool, shown);
        // Tests for null and not for empty, because null is the table's sign that no row is to be
        // written.
        if (!value.isNull())
            SetParam(QString(), QStringLiteral("enableAttendantMsgInterface"), value);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("UC system settings"));
            QCOMPARE(form.pnlSysParamWarning->isVisible(), shown);
            // The text is compared in the hidden case as well, so the label must be filled whether
            // or not the panel shows.
            QCOMPARE(form.lblSysParamWarning->text(),
                     QStringLiteral("System parameter \"enableAttendantMsgInterface\" is not set."));
        }));
    }

    // What each type shows: the configuration panel, JQW, the two tabs and the search-field frame.
    void typeTable_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("jqw");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("searchFields");
        // The empty type is the combo's "None" entry. Like ad, ocs and Lync it has nothing to
        // configure, so the whole panel is hidden and the tab columns of these rows are not looked
        // at.
        QTest::newRow("None") << QString() << false << false << false << false << false;
        QTest::newRow("ad") << QStringLiteral("ad") << false << false << false << false << false;
        QTest::newRow("ocs") << QStringLiteral("ocs") << false << false << false << false << false;
        QTest::newRow("Lync") << QStringLiteral("Lync") << false << false << false << false << false;
        QTest::newRow("tolvik") << QStringLiteral("tolvik") << true << false << true << false << false;
        QTest::newRow("zqf") << QStringLiteral("zqf") << true << false << false << true << true;
        // The only type here with both tabs and with JQW. It has the search tab but not the
        // search-field frame, which among these types belongs to zqf alone.
        QTest::newRow("vandro") << QStringLiteral("vandro") << true << true << true << true << false;
    }
    void typeTable()
    {
        QFETCH(QString, type);
        QFETCH(bool, panel);
        QFETCH(bool, jqw);
        QFETCH(bool, basic);
        QFETCH(bool, search);
        QFETCH(bool, searchFields);
        // Every row starts from a stored tolvik, so the state checked comes from choosing a type
        // in the open window and not from loading it.
        SetSystem(QStringLiteral("tolvik"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            UcChooseSystem(form, type);
            QCOMPARE(form.pnlConfig->isVisible(), panel);
            QCOMPARE(form.chJQW->isVisible(), jqw);
            QCOMPARE(form.cbSystem->isVisible(), true);
            // With the panel hidden the tabs say nothing useful, so the function ends here; this
            // leaves the lambda, not the test.
            if (!panel)
                return;
            QCOMPARE(form.pcTabs->isTabVisible(0), basic);
            QCOMPARE(form.pcTabs->isTabVisible(1), search);
            // Asks for visibility relative to the search tab's page, because that page need not be
            // the current one. For vandro the first tab is in front, and isVisible() would be
            // false for the frame whatever its own state.
            QCOMPARE(form.pnlZQFSearchFields->isVisibleTo(form.tsSearch), searchFields);
            if (basic)
                QCOMPARE(form.pcTabs->currentIndex(), 0);
        }));
    }

    // Goes from tolvik to vandro in one open window. The column set changes with the type, so a
    // column number found before the switch may mean another column after it; the second half asks
    // DirColumnIndex() instead of using fixed numbers.
    void typeOneAndTwoColumns()
    {
        SetSystem(QStringLiteral("tolvik"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            const QList<TUcConfigForm::TDirColumn> one{TUcConfigForm::dcShortName, TUcConfigForm::dcName,
                                                       TUcConfigForm::dcLocalPlan, TUcConfigForm::dcAccessId};
            QCOMPARE(form.DirColumns(), one);
            QCOMPARE(form.cggDir->Cells(2, 0), QStringLiteral("Local number plan"));
            QVERIFY(!form.edtMainId->isVisibleTo(&form));
            QVERIFY(form.edtMainDir->isVisibleTo(&form));
            const int staff = UcRowOf(form.cggDir, QStringLiteral("north.staff"));
            // The local number plan is a check box column, and "x" is the cell text of a checked
            // box.
            QCOMPARE(form.cggDir->Cells(2, staff), QStringLiteral("x"));
            // The main directory has no row in the grid; its values are in the edits of their own,
            // such as edtMainDir, which the rest of the test reads.
            QCOMPARE(UcRowOf(form.cggDir, QStringLiteral("main")), -1);
            UcChooseSystem(form, QStringLiteral("vandro"));
            const QList<TUcConfigForm::TDirColumn> two{TUcConfigForm::dcShortName, TUcConfigForm::dcName,
                                                       TUcConfigForm::dcDirId, TUcConfigForm::dcAccessId,
                                                       TUcConfigForm::dcPassword};
            QCOMPARE(form.DirColumns(), two);
            // A password cell shows the mark, never the password.
            const int row = UcRowOf(form.cggDir, QStringLiteral("north.staff"));
            QCOMPARE(form.cggDir->Cells(form.DirColumnIndex(TUcConfigForm::dcPassword), row),
                     QStringLiteral("*******"));
            // north.ext has no password stored, so its cell must be empty: the mark tells that a
            // password exists, not just that the column is there.
            QCOMPARE(form.cggDir->Cells(form.DirColumnIndex(TUcConfigForm::dcPassword),
                                        UcRowOf(form.cggDir, QStringLiteral("north.ext"))),
                     QString());
            QCOMPARE(form.edtMainAccessPwd->text(), QStringLiteral("*******"));
            QCOMPARE(form.edtMainId->text(), QStringLiteral("d-main"));
            // The pairs in equal columns, side by side.
            form.resize(900, 600);
            // The resize reaches the layout through events, so they have to be handled before
            // positions and widths are read.
            SettleEvents();
            QCOMPARE(form.edtMainId->width(), form.edtMainAccessPwd->width());
            QVERIFY(form.edtMainDir->x() < form.edtMainId->x());
            QCOMPARE(form.edtMainDir->y(), form.edtMainId->y());
        }));
    }

    // Switching JQW clears the passwords in both directions, and the two modes differ in more than
    // that: with JQW on, the access ID column and edit go away and the password edits take more
    // than 60 characters. The test goes on, types a password, goes off again and then saves.
    void jqwClearsPasswords()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            QVERIFY(form.DirColumnIndex(TUcConfigForm::dcAccessId) >= 0);
            QCOMPARE(form.edtMainAccessPwd->maxLength(), 60);
            form.chJQW->click();
            QVERIFY(form.chJQW->isChecked());
            QCOMPARE(form.DirColumnIndex(TUcConfigForm::dcAccessId), -1);
            QVERIFY(!form.edtMainAccessId->isVisibleTo(&form));
            QVERIFY(form.edtMainAccessPwd->maxLength() > 60);
            QVERIFY(form.edtDirAccessPwd->maxLength() > 60);
            QCOMPARE(form.edtMainAccessPwd->text(), QString());
            TUcSubConfig *sub = form.Config()->GetSubConfig();
            // Looks at the configuration's objects rather than at the grid, and at each directory
            // in the list, so a password left behind the display would be found.
            for (int i = 0; i < sub->GetDirectories()->Count(); ++i)
                QCOMPARE(sub->GetDirectories()->GetItem(i)->AccessPassword(), QString());
            // A password set with JQW on is cleared again when it goes off.
            const int row = UcRowOf(form.cggDir, QStringLiteral("north.ext"));
            // Gives north.ext a password while JQW is on, because all of them are empty by now and
            // the second switch would otherwise have nothing to clear.
            TypeIntoCell(form.cggDir, form.DirColumnIndex(TUcConfigForm::dcPassword), row, QStringLiteral("a-b.c"));
            QVERIFY(!sub->GetDirectories()->GetItem(QStringLiteral("north.ext"))->AccessPassword().isEmpty());
            form.chJQW->click();
            QVERIFY(form.DirColumnIndex(TUcConfigForm::dcAccessId) >= 0);
            QCOMPARE(sub->GetDirectories()->GetItem(QStringLiteral("north.ext"))->AccessPassword(), QString());
            form.cggDir->HideEditor();
            // The main directory lost its password too: its ID and access ID go as well (all or none).
            QVERIFY(!form.btnOK->isEnabled());
            // With the password gone, the two IDs still filled would keep OK disabled. Emptying
            // both brings the main directory to the "none" side of the rule, so the window can be
            // saved.
            UcLeave(form.edtMainId, QString());
            UcLeave(form.edtMainAccessId, QString());
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Three rows are expected: the main directory, stored under the empty area name, and
        // North's two, north.ext and north.staff. All three passwords must be gone from the
        // database, not only from the window.
        QCOMPARE(FBed.Column("SELECT uc_directory_access_pwd FROM uc_directory WHERE orgarea_name IN ('', 'nor') "
                             "ORDER BY uc_directory_name"),
                 (QStringList{QString(), QString(), QString()}));
    }

    // Main directory ID, access ID and password must be all filled or all empty for OK to be
    // enabled. The texts are set without leaving a field, so the check has to follow each change
    // of text and not wait for the end of editing.
    void mainDirectoryAllOrNone()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            QVERIFY(form.btnOK->isEnabled());
            // Leaves only the directory ID filled, one of three, which the rule refuses.
            form.edtMainAccessId->setText(QString());
            form.edtMainAccessPwd->setText(QString());
            QVERIFY(!form.btnOK->isEnabled());
            const QString hint = QStringLiteral("This field cannot be empty unless all the fields (Main directory ID, "
                                                "Main directory access ID, Main directory access password) are "
                                                "empty.");
            QCOMPARE(form.edtMainAccessId->toolTip(), hint);
            QCOMPARE(form.edtMainAccessPwd->toolTip(), hint);
            QVERIFY(HasErrorColor(form.edtMainAccessPwd));
            // Only the empty fields are marked as wrong; the filled ID is not, although clearing
            // it would also satisfy the rule, as the next step does.
            QVERIFY(!HasErrorColor(form.edtMainId));
            form.edtMainId->setText(QString());
            QVERIFY(form.btnOK->isEnabled());
            QVERIFY(!HasErrorColor(form.edtMainAccessPwd));
            // From all empty to all filled. In between, one and then two fields are filled, which
            // the rule refuses, so OK has to come back with the third.
            form.edtMainId->setText(QStringLiteral("d-1"));
            form.edtMainAccessId->setText(QStringLiteral("svc"));
            form.edtMainAccessPwd->setText(QStringLiteral("pw"));
            QVERIFY(form.btnOK->isEnabled());
        }));
    }

    void passwordTyping_data()
    {
        QTest::addColumn<int>("jqw");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain allowed") << 0 << QStringLiteral("Ab_.=9") << QStringLiteral("Ab_.=9");
        // Without JQW the dash is dropped and the rest stays: "a-b" becomes "ab". The next row
        // types the same with JQW on and keeps it.
        QTest::newRow("plain dash") << 0 << QStringLiteral("a-b") << QStringLiteral("ab");
        QTest::newRow("jqw dash") << 1 << QStringLiteral("a-b") << QStringLiteral("a-b");
        // JQW widens the allowed characters but not to everything: a space is still dropped, so "a
        // b" becomes "ab".
        QTest::newRow("jqw space") << 1 << QStringLiteral("a b") << QStringLiteral("ab");
    }
    void passwordTyping()
    {
        QFETCH(int, jqw);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        SetSystem(QStringLiteral("vandro"), jqw);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            const int before = int(MessageBoxHook::ShownTexts().size());
            // A dropped character brings up a message box, and the prepared answer closes it so
            // that the typing can go on. In the rows where all is kept no box comes and the answer
            // is not needed.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.edtMainAccessPwd->setFocus();
            // Empties the edit first, so that the text compared below is made of the typed keys
            // alone and not of a mark already in it.
            form.edtMainAccessPwd->clear();
            QTest::keyClicks(form.edtMainAccessPwd, typed);
            QCOMPARE(form.edtMainAccessPwd->text(), kept);
            // A message must appear exactly when something was dropped: "Ab_.=9" is kept whole and
            // must stay silent.
            QCOMPARE(MessageBoxHook::ShownTexts().size() > before, kept != typed);
        }));
    }

    // Typing into a password edit that shows the placeholder replaces it (no message about its "*").
    void passwordReplacesPlaceholder()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            // The test depends on real focus, which the window gets only once it is on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            const int before = int(MessageBoxHook::ShownTexts().size());
            QCOMPARE(form.edtMainAccessPwd->text(), QStringLiteral("*******"));
            form.edtMainAccessPwd->setFocus();
            // Entering the edit selects the whole mark, and that is what makes the first key
            // replace it. The wait allows for the selection coming a little after the focus.
            // Without it the keys would be added to the mark.
            QTRY_VERIFY(form.edtMainAccessPwd->hasSelectedText());
            QTest::keyClicks(form.edtMainAccessPwd, QStringLiteral("New1"));
            QCOMPARE(form.edtMainAccessPwd->text(), QStringLiteral("New1"));
            TRQGridFrame *grid = form.cggDir;
            const int col = form.DirColumnIndex(TUcConfigForm::dcPassword);
            const int row = UcRowOf(grid, QStringLiteral("north.staff"));
            grid->GoToCell(col, row);
            grid->Edit(col, row);
            // The grid uses edtDirAccessPwd as the editor of its password column, so the cell must
            // behave just like the main directory's edit: mark selected, then replaced.
            QCOMPARE(grid->CurrentEditor(), form.edtDirAccessPwd);
            form.edtDirAccessPwd->setFocus();
            QTRY_VERIFY(form.edtDirAccessPwd->hasSelectedText());
            QTest::keyClicks(form.edtDirAccessPwd, QStringLiteral("Dir2"));
            QCOMPARE(form.edtDirAccessPwd->text(), QStringLiteral("Dir2"));
            // Both edits were typed into, and still no message was shown: the asterisks of the
            // mark were never judged as typed characters.
            QCOMPARE(int(MessageBoxHook::ShownTexts().size()), before);
            grid->CommitEditor();
            // Committing stores the typed text and the cell goes back to the mark, so "Dir2" is
            // not left readable in the grid.
            QCOMPARE(grid->Cells(col, row), QStringLiteral("*******"));
        }));
    }

    // A menu opened while the main directory's password is typed, or another window brought to the front,
    // takes the keys for a while only: the password typed before and after is stored whole.
    void aPasswordTypedAroundAMenuIsTakenWhole_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("a menu") << true;
        QTest::newRow("another window") << false;
    }
    void aPasswordTypedAroundAMenuIsTakenWhole()
    {
        QFETCH(bool, menu);
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        // Holds what the edit showed while the menu or the other window had the keys. It is
        // compared after the window function, since a failed check inside the timer's function
        // would only leave that function.
        QString shownAway;
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            QLineEdit *edit = form.edtMainAccessPwd;
            QApplication::setActiveWindow(&form);
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasSelectedText());
            QTest::keyClicks(edit, QStringLiteral("New1"));
            if (menu) {
                QMenu popup(&form);
                popup.addAction(QStringLiteral("Copy"));
                // exec() blocks in its own event loop, so the look at the edit has to be queued
                // before it. The timer fires once the menu is running, reads the edit and closes
                // the menu, which lets exec() return.
                QTimer::singleShot(0, &popup, [&] {
                    shownAway = edit->text();
                    popup.close();
                });
                popup.exec(form.mapToGlobal(QPoint(10, 10)));
            } else {
                QWidget other;
                other.show();
                QVERIFY(QTest::qWaitForWindowExposed(&other));
                // Takes the activation away from the form, the other way of losing the keys
                // without the user having left the field.
                QApplication::setActiveWindow(&other);
                SettleEvents();
                shownAway = edit->text();
            }
            SettleEvents();
            QApplication::setActiveWindow(&form);
            SettleEvents();
            // The edit must still be the form's focus field after the return, or the next keys
            // would go elsewhere.
            QVERIFY(edit->hasFocus());
            QTest::keyClicks(edit, QStringLiteral("23"));
            // Tab is the first real leaving of the field. Only now is the password taken, and the
            // edit changes to the mark.
            QTest::keyClick(edit, Qt::Key_Tab);
            QCOMPARE(edit->text(), QStringLiteral("*******"));
            QVERIFY(form.Save());
        }));
        // While away, the edit must still show the typed text and not the mark, which would mean
        // the field had been taken too early.
        QCOMPARE(shownAway, QStringLiteral("New1"));
        const QStringList stored =
            FBed.Column("SELECT uc_directory_access_pwd FROM uc_directory WHERE uc_directory_name = 'main'");
        QCOMPARE(stored.size(), 1);
        // "New1" before the interruption and "23" after it make "New123". Had the field been taken
        // halfway, the later keys would not have joined the earlier ones.
        QCOMPARE(TCentralServer::DecryptText(stored.first()), QStringLiteral("New123"));
    }

    // A field taken when left, then OK by its shortcut without leaving it, or by a click: what the field
    // showed is stored.
    void typedAndOkWithoutLeaving_data()
    {
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("the OK button's shortcut") << true;
        QTest::newRow("a click on OK") << false;
    }
    void typedAndOkWithoutLeaving()
    {
        QFETCH(bool, shortcut);
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            QLineEdit *edit = form.edtMainAccessId;
            QApplication::setActiveWindow(&form);
            edit->setFocus(Qt::MouseFocusReason);
            // Selects the stored ID so that the typed text replaces it instead of being added to
            // it.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("svcnew"));
            // Alt+O goes to the edit, which keeps the focus, so OK has to take the field's text
            // although the field was never left. The click takes the other way, through the
            // button.
            if (shortcut)
                QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
            else
                QTest::mouseClick(form.btnOK, Qt::LeftButton);
            // The window closes as a result of the key or the click, so its hiding is waited for
            // rather than expected at once.
            QTRY_VERIFY(!form.isVisible());
        }));
        QCOMPARE(FBed.Column("SELECT uc_directory_access_id FROM uc_directory WHERE uc_directory_name = 'main'"),
                 QStringList{QStringLiteral("svcnew")});
    }

    // A typed password is stored in its protected form; neither it nor a stored form reaches the log.
    void typedPasswordsProtected()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        // Set up before the program starts, so the log of the start and of the loading is searched
        // too, not just that of the save.
        TLogCapture log;
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            const int row = UcRowOf(form.cggDir, QStringLiteral("north.ext"));
            TypeIntoCell(form.cggDir, form.DirColumnIndex(TUcConfigForm::dcPassword), row,
                         QStringLiteral("Secret4Dir"));
            QCOMPARE(form.cggDir->Cells(form.DirColumnIndex(TUcConfigForm::dcPassword), row),
                     QStringLiteral("*******"));
            // Leaving the field turns the typed text into the mark; Save() must then store the
            // password that was typed and not the seven asterisks.
            UcLeave(form.edtMainAccessPwd, QStringLiteral("Secret4Main"));
            QCOMPARE(form.edtMainAccessPwd->text(), QStringLiteral("*******"));
            form.cggDir->HideEditor();
            QVERIFY(form.Save());
        }));
        const QStringList stored = FBed.Column(
            "SELECT uc_directory_access_pwd FROM uc_directory WHERE uc_directory_name IN ('main', 'north.ext') "
            "ORDER BY uc_directory_name");
        QCOMPARE(stored.size(), 2);
        for (const QString &s : stored) {
            QVERIFY(!s.isEmpty());
            // "Secret4" is the common beginning of both passwords, so one check covers either of
            // them being stored as typed.
            QVERIFY(!s.contains(QStringLiteral("Secret4")));
        }
        // The server's key opens them to what was typed ("main" first).
        QCOMPARE(TCentralServer::DecryptText(stored.at(0)), QStringLiteral("Secret4Main"));
        QCOMPARE(TCentralServer::DecryptText(stored.at(1)), QStringLiteral("Secret4Dir"));
        // The stored forms are searched for as well as the typed texts, so logging a statement
        // with the protected value in it would also fail. The text found is named in the failure
        // message.
        for (const QString &secret : {QStringLiteral("Secret4Dir"), QStringLiteral("Secret4Main"), stored.at(0),
                                      stored.at(1), QStringLiteral("bm9ydGg=")})
            QVERIFY2(!log.Text().contains(secret), qPrintable(secret));
    }

    void customFieldNames()
    {
        SetSystem(QStringLiteral("zqf"), 0);
        // Field 1 is "Badge 10" and field 2 is "Badge 9" on purpose. Neither the order of the
        // parameters nor a plain text comparison, where "1" sorts before "9", puts "Badge 9"
        // first; only comparing the numbers as numbers does.
        SetParam(QStringLiteral("nor"), QStringLiteral("wjCustomField1GuiDesc"), QStringLiteral("Badge 10"));
        SetParam(QStringLiteral("nor"), QStringLiteral("wjCustomField2GuiDesc"), QStringLiteral("Badge 9"));
        SetParam(QStringLiteral("sou"), QStringLiteral("wjCustomField3GuiDesc"), QStringLiteral("South only"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            for (TSelListFrame *frame : {form.slfFields, form.slfShowFields}) {
                const QStringList offered = UcBoxTexts(frame->lbAvailable);
                QVERIFY(offered.indexOf(QStringLiteral("Badge 9")) >= 0);
                QVERIFY(offered.indexOf(QStringLiteral("Badge 9")) < offered.indexOf(QStringLiteral("Badge 10")));
                // The parameter of South must not be offered while North is chosen, and a custom
                // field without a name must not leave an empty entry in the list.
                QVERIFY(!offered.contains(QStringLiteral("South only")));
                QVERIFY(!offered.contains(QString()));
            }
            // The area's stored lists, in their order (the unknown field left out).
            QCOMPARE(UcBoxTexts(form.slfShowFields->lbSelected),
                     (QStringList{QStringLiteral("Surname"), QStringLiteral("First name"), QStringLiteral("Mobile")}));
            QVERIFY(!UcBoxTexts(form.slfShowFields->lbAvailable).contains(QStringLiteral("Activity")));
            QVERIFY(!UcBoxTexts(form.slfShowFields->lbAvailable).contains(QStringLiteral("Role")));
        }));
    }

    void noOverrideTabNoFields()
    {
        SetSystem(QStringLiteral("zqf"), 0);
        // The parameters are moved to another tab before "ovr" is deleted, so none is left
        // pointing to a tab that no longer exists.
        Host().Exec("UPDATE param_info SET tab_name = 'area' WHERE tab_name = 'ovr'");
        Host().Exec("DELETE FROM param_tab WHERE tab_name = 'ovr'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            // Without the "ovr" tab nothing is offered at all, not even the built-in fields such
            // as Email; so both lists of available fields depend on that tab and not only the
            // custom names.
            QCOMPARE(form.slfFields->lbAvailable->count(), 0);
            QCOMPARE(form.slfShowFields->lbAvailable->count(), 0);
        }));
    }

    void fieldListsSavedInOrder()
    {
        SetSystem(QStringLiteral("zqf"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TSelListFrame *show = form.slfShowFields;
            // Mobile up to the top, then Email added at the end.
            show->lbSelected->setCurrentRow(2);
            show->UpClick();
            show->UpClick();
            const int email = int(UcBoxTexts(show->lbAvailable).indexOf(QStringLiteral("Email")));
            QVERIFY(email >= 0);
            show->lbAvailable->setCurrentRow(email);
            show->SelectClick();
            QVERIFY(form.ShowFieldsChanged());
            TSelListFrame *search = form.slfFields;
            // Adds one field to the search list as well, so that a single OK has to save two
            // changed lists.
            search->lbAvailable->setCurrentRow(
                int(UcBoxTexts(search->lbAvailable).indexOf(QStringLiteral("Phone number"))));
            search->SelectClick();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The table holds the fields' internal names: Mobile, Surname, First name and Email are
        // expected as mobile, sn, givenName and mail, sorted by the stored order number.
        QCOMPARE(FBed.Column("SELECT field_name FROM uc_directory_field WHERE orgarea_name = 'nor' AND kind = "
                             "'visible' ORDER BY field_sortorder"),
                 (QStringList{QStringLiteral("mobile"), QStringLiteral("sn"), QStringLiteral("givenName"),
                              QStringLiteral("mail")}));
        // Only the number is checked here: the two fields stored before and the one added make
        // three.
        QCOMPARE(FBed.Column("SELECT field_name FROM uc_directory_field WHERE orgarea_name = 'nor' AND kind = "
                             "'searchable' ORDER BY field_sortorder")
                     .size(),
                 3);
    }

    // Every field taken out of a list is stored so: the list stays empty after a reopening and a restart.
    void emptiedFieldListsStayEmpty()
    {
        SetSystem(QStringLiteral("zqf"), 0);
        QVERIFY(FBed.Start());
        // Used for both halves of the test. With true it takes every field out of both lists; with
        // false it only checks that they are empty. Both press OK, so saving an untouched empty
        // list must not bring any field back either.
        const auto emptyLists = [&](bool Empty) {
            QVERIFY(InWindow([&](TUcConfigForm &form) {
                form.show();
                ChooseArea(form.affArea, QStringLiteral("North"));
                for (TSelListFrame *frame : {form.slfFields, form.slfShowFields}) {
                    if (!Empty) {
                        QCOMPARE(frame->lbSelected->count(), 0);
                        continue;
                    }
                    // Makes sure there was something to remove, as an already empty list would
                    // prove nothing.
                    QVERIFY(frame->lbSelected->count() > 0);
                    frame->lbSelected->selectAll();
                    frame->UnselectClick();
                    QCOMPARE(frame->lbSelected->count(), 0);
                }
                form.btnOK->click();
                QVERIFY(!form.isVisible());
            }));
        };
        emptyLists(true);
        QCOMPARE(FBed.Column("SELECT field_name FROM uc_directory_field WHERE orgarea_name = 'nor'"), QStringList{});
        emptyLists(false);
        // A restart on the same database: the main window is closed and destroyed before the next
        // Start(), so the empty lists must come from what was stored and not from objects still in
        // memory.
        FBed.Main->close();
        FBed.Main.reset();
        QVERIFY(FBed.Start());
        emptyLists(false);
    }

    // Choosing another area first saves the changes of the current one, and moves on only if that
    // worked. The test tries the same choice twice, refused and then accepted, on one and the same
    // change.
    void areaChangeSavesFirst()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            const int nameCol = form.DirColumnIndex(TUcConfigForm::dcName);
            TypeIntoCell(form.cggDir, nameCol, UcRowOf(form.cggDir, QStringLiteral("north.ext")),
                         QStringLiteral("North partners"));
            form.cggDir->HideEditor();
            // A refused save keeps the area and the change.
            TSpFault fault;
            fault.ResultCode = 1;
            fault.FaultMessage = QStringLiteral("Refused");
            // The fault hits one call only. The second choice of South therefore succeeds without
            // the test having to remove it.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("UcDirectoryChange2"), fault);
            // The refusal is reported in a message box, and this answer closes it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            ChooseArea(form.affArea, QStringLiteral("South"));
            // The area filter must be back on North. If it stayed on South, the window would show
            // one area's name over another's unsaved rows.
            QCOMPARE(form.affArea->OrgArea()->DBName(), QStringLiteral("nor"));
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(
                QStringLiteral("The change could not be saved because: ")));
            QCOMPARE(form.cggDir->Cells(nameCol, UcRowOf(form.cggDir, QStringLiteral("north.ext"))),
                     QStringLiteral("North partners"));
            // Without the fault the change is saved and South is shown.
            ChooseArea(form.affArea, QStringLiteral("South"));
            QCOMPARE(form.affArea->OrgArea()->DBName(), QStringLiteral("sou"));
            QVERIFY(UcRowOf(form.cggDir, QStringLiteral("south.staff")) > 0);
            // North's directory has left the grid, so the rows were really exchanged for South's
            // and not added to them.
            QCOMPARE(UcRowOf(form.cggDir, QStringLiteral("north.ext")), -1);
        }));
        QCOMPARE(FBed.Column("SELECT gui_description FROM uc_directory WHERE uc_directory_name = 'north.ext'"),
                 QStringList{QStringLiteral("North partners")});
    }

    // The short name is typed with every character its rule allows, "." too; the others never reach it.
    void shortNamesTypedAsTheRuleAllows()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TRQGridFrame *dirs = form.cggDir;
            const int shortCol = form.DirColumnIndex(TUcConfigForm::dcShortName);
            // The last row is the blank one in which a new directory is begun.
            dirs->GoToCell(shortCol, dirs->RowCount() - 1);
            dirs->Edit(shortCol, dirs->RowCount() - 1);
            QCOMPARE(dirs->CurrentEditor(), static_cast<QWidget *>(form.edtDir));
            // Typed key by key, so each character meets the rule by itself: the dash and the space
            // are dropped, and "north.day-2 x" becomes "north.day2x".
            QTest::keyClicks(form.edtDir, QStringLiteral("north.day-2 x"));
            QCOMPARE(form.edtDir->text(), QStringLiteral("north.day2x"));
            dirs->CommitEditor();
            QVERIFY(UcRowOf(dirs, QStringLiteral("north.day2x")) > 0);
        }));
    }

    // Follows directories and the entrances that use them through one session: add, assign,
    // rename, delete, save. It contrasts a directory already stored, which stays visible in its
    // entrances after deletion, with one that was never saved, which vanishes at once. The order
    // matters, since each step works on the rows the one before it left.
    void directoriesAndEntrances()
    {
        SetSystem(QStringLiteral("vandro"), 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TRQGridFrame *dirs = form.cggDir;
            const int shortCol = form.DirColumnIndex(TUcConfigForm::dcShortName);
            const int nameCol = form.DirColumnIndex(TUcConfigForm::dcName);
            // A refused short name keeps the blank row.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIntoCell(dirs, shortCol, dirs->RowCount() - 1, QStringLiteral("bad name"));
            // A name with a space is refused, and no row with that key may appear; the blank row
            // is used again right after this.
            QCOMPARE(UcRowOf(dirs, QStringLiteral("bad name")), -1);
            // A new directory in the blank row: its row and its place in cbDir.
            TypeIntoCell(dirs, shortCol, dirs->RowCount() - 1, QStringLiteral("north_new"));
            const int row = UcRowOf(dirs, QStringLiteral("north_new"));
            QVERIFY(row > 0);
            // North's two stored directories and the new one.
            QCOMPARE(form.DirChoices().size(), 3);
            TypeIntoCell(dirs, nameCol, row, QStringLiteral("North new"));
            QVERIFY(ComboItems(form.cbDir).contains(QStringLiteral("North new")));
            // Assigned to the web entrance, then renamed: the entrance row follows.
            TRQGridFrame *entr = form.cggEntrMap;
            const int web = UcRowOf(entr, QStringLiteral("North web"));
            TypeIntoCell(entr, 1, web, QStringLiteral("North new"));
            QCOMPARE(entr->Cells(1, web), QStringLiteral("North new"));
            TypeIntoCell(dirs, nameCol, row, QStringLiteral("North fresh"));
            // The entrance was given "North new" and nobody typed in its row since, so it must
            // refer to the directory itself and not to a copy of its name.
            QCOMPARE(entr->Cells(1, web), QStringLiteral("North fresh"));
            QVERIFY(ComboItems(form.cbDir).contains(QStringLiteral("North fresh")));
            // A deleted stored directory shows struck out in the entrance rows that use it.
            dirs->HideEditor();
            dirs->GoToCell(shortCol, UcRowOf(dirs, QStringLiteral("north.staff")));
            dirs->StdDel();
            // The deletion may finish through queued events, so these are handled before the
            // entrance rows are read.
            SettleEvents();
            const int hotline = UcRowOf(entr, QStringLiteral("North hotline"));
            QCOMPARE(entr->Cells(1, hotline), QStringLiteral("North staff"));
            QFont font;
            TColor colour = 0;
            // Calls the grid's font handler directly, with a fresh font for each cell. The handler
            // changes the font it is given, so reusing one would carry the strike-out over to the
            // next cell.
            entr->OnCellFont(entr, 1, hotline, font, colour);
            QVERIFY(font.strikeOut());
            QFont other;
            entr->OnCellFont(entr, 1, web, other, colour);
            QVERIFY(!other.strikeOut());
            // The new directory deleted again: gone from cbDir and from its entrance.
            dirs->GoToCell(shortCol, UcRowOf(dirs, QStringLiteral("north_new")));
            dirs->StdDel();
            SettleEvents();
            // Unlike the stored directory above, this one was never saved, so its entrance goes
            // blank instead of showing a struck-out name.
            QCOMPARE(entr->Cells(1, web), QString());
            QVERIFY(!ComboItems(form.cbDir).contains(QStringLiteral("North fresh")));
            // The hotline moved to north.ext, so the deleted directory is free to go.
            TypeIntoCell(entr, 1, hotline, QStringLiteral("North external"));
            entr->HideEditor();
            QCOMPARE(entr->Cells(1, hotline), QStringLiteral("North external"));
            form.btnOK->click();
            // If the save was refused the window stays open, and the failure then lists the
            // message boxes shown, which hold the reason.
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QStringLiteral(" | "))));
        }));
        // north.staff is deleted and north_new never reached the table, so one directory is left.
        QCOMPARE(FBed.Column("SELECT uc_directory_name FROM uc_directory WHERE orgarea_name = 'nor' ORDER BY 1"),
                 QStringList{QStringLiteral("north.ext")});
        QCOMPARE(FBed.Column("SELECT uc_directory_name FROM uc_directory_entrance WHERE entrance_desc = 'North "
                             "hotline'"),
                 QStringList{QStringLiteral("north.ext")});
    }

    // A new directory typed value after value, each into the editor that opened after the previous one: the
    // values land in the columns the configuration type shows, in their order (the local number plan's check
    // box skipped), and once the row is complete no editor opens.
    void typedValuesFollowTheColumns_data()
    {
        QTest::addColumn<QString>("system");
        // The columns in the order in which their editors must open after the short name, kept as
        // int so that QtTest can hold them in a plain list.
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QString>("stored");
        // Reads as name|ID/access ID|has a password. Type 1 shows neither ID nor password, so the
        // second value goes to the access ID: v1 is the name, v2 the access ID, and the other two
        // stay empty.
        QTest::newRow("type 1") << QStringLiteral("tolvik")
                                << QList<int>{TUcConfigForm::dcName, TUcConfigForm::dcAccessId}
                                << QStringLiteral("v1|/v2|0");
        // Type 2 takes four values: v1 as name, v2 as directory ID, v3 as access ID and v4 as
        // password, which the stored text shows only as 1.
        QTest::newRow("type 2") << QStringLiteral("vandro")
                                << QList<int>{TUcConfigForm::dcName, TUcConfigForm::dcDirId,
                                              TUcConfigForm::dcAccessId, TUcConfigForm::dcPassword}
                                << QStringLiteral("v1|v2/v3|1");
    }
    void typedValuesFollowTheColumns()
    {
        QFETCH(QString, system);
        QFETCH(QList<int>, kinds);
        QFETCH(QString, stored);
        SetSystem(system, 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            TRQGridFrame *dirs = form.cggDir;
            // Only the short name is typed into a cell chosen by the test. From here on each
            // editor has to be opened by the grid after the commit before it.
            TypeIntoCell(dirs, form.DirColumnIndex(TUcConfigForm::dcShortName), dirs->RowCount() - 1,
                         QStringLiteral("north_typed"));
            const int row = UcRowOf(dirs, QStringLiteral("north_typed"));
            QVERIFY(row > 0);
            for (int i = 0; i < kinds.size(); ++i) {
                auto *editor = qobject_cast<QLineEdit *>(dirs->CurrentEditor());
                QVERIFY2(editor, qPrintable(QString::number(i)));
                QCOMPARE(dirs->Row(), row);
                // The column is looked up by its kind, as its number differs between the types. An
                // editor opened on the local number plan would fail here.
                QCOMPARE(dirs->Col(), form.DirColumnIndex(TUcConfigForm::TDirColumn(kinds.at(i))));
                editor->setText(QStringLiteral("v%1").arg(i + 1));
                dirs->CommitEditor();
                // The next editor opens through queued events after the commit, so they must be
                // handled before the loop asks for it.
                SettleEvents();
            }
            QVERIFY(!dirs->CurrentEditor());
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QStringLiteral(" | "))));
        }));
        // The password is only tested for being there, giving 0 or 1, since it is stored in a
        // protected form that cannot be compared with "v4".
        QCOMPARE(
            FBed.Column(
                "SELECT gui_description || '|' || uc_directory_id || '/' || uc_directory_access_id || '|' || "
                "(uc_directory_access_pwd <> '') FROM uc_directory WHERE uc_directory_name = 'north_typed'"),
            QStringList{stored});
    }

    void multitenantRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("type 1") << QStringLiteral("tolvik");
        QTest::newRow("type 2") << QStringLiteral("vandro");
    }
    // In a multi-tenant system the grid lists the directories of all areas at once and serves for
    // changing them only. What belongs to one area or to the whole system, the area filter, the
    // main directory and the entrances, is hidden.
    void multitenantRows()
    {
        QFETCH(QString, type);
        // Must be written before Start(), and IsMultitenant() below confirms that the program took
        // it over.
        Host().Exec("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'");
        SetSystem(type, 0);
        QVERIFY(FBed.Start());
        QVERIFY(FBed.Main->IsMultitenant());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            QVERIFY(!form.affArea->isVisible());
            QVERIFY(!form.pnlMainDir->isVisible());
            QVERIFY(!form.cggEntrMap->isVisible());
            const QList<TUcConfigForm::TDirColumn> cols{TUcConfigForm::dcArea, TUcConfigForm::dcShortName,
                                                        TUcConfigForm::dcDirId, TUcConfigForm::dcAccessId,
                                                        TUcConfigForm::dcPassword};
            QCOMPARE(form.DirColumns(), cols);
            QCOMPARE(form.cggDir->Cells(0, 0), QStringLiteral("Organisation area"));
            // No blank last row and no buttons: directories cannot be added or deleted here.
            QVERIFY(!form.cggDir->EmptyEnding());
            QCOMPARE(form.cggDir->ButtonsMode(), gbmNone);
            QCOMPARE(form.lblDirectories->text(), QStringLiteral("&Directories (per organisation area)"));
            // Every area's directories, each with its area; the main directory never.
            QCOMPARE(form.cggDir->RowCount(), 4);
            QCOMPARE(UcRowOf(form.cggDir, QStringLiteral("main")), -1);
            QCOMPARE(form.cggDir->Cells(0, UcRowOf(form.cggDir, QStringLiteral("north.ext"))), QStringLiteral("North"));
            QCOMPARE(form.cggDir->Cells(0, UcRowOf(form.cggDir, QStringLiteral("south.staff"))), QStringLiteral("South"));
            QCOMPARE(form.cggDir->Cells(4, UcRowOf(form.cggDir, QStringLiteral("north.staff"))), QStringLiteral("*******"));
            // The short name is locked; the directory ID can be changed and is saved.
            bool canEdit = true;
            // Asks the grid's edit handler directly. The answer starts as true, so a false can
            // only come from the handler; column 1 is the short name in the list of columns above.
            form.cggDir->OnEditQuery()(form.cggDir, 1, UcRowOf(form.cggDir, QStringLiteral("north.ext")), canEdit);
            QVERIFY(!canEdit);
            TypeIntoCell(form.cggDir, 2, UcRowOf(form.cggDir, QStringLiteral("south.staff")), QStringLiteral("d-s2"));
            form.cggDir->HideEditor();
            QVERIFY(form.Save());
        }));
        QCOMPARE(FBed.Column("SELECT uc_directory_id FROM uc_directory WHERE uc_directory_name = 'south.staff'"),
                 QStringList{QStringLiteral("d-s2")});
    }

    // As an administrator would: a directory added and filled in, given to an entrance, saved with OK;
    // the window opened again and after a restart of the program shows what was saved.
    void savedAcrossReopenAndRestart()
    {
        QString error;
        // The demo data brings the area East and its entrance "East web chat". No type is set
        // here, so the stored one is used, and it has to show the ID and password columns filled
        // in below.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("East"));
            TRQGridFrame *dirs = form.cggDir;
            TypeIntoCell(dirs, form.DirColumnIndex(TUcConfigForm::dcShortName), dirs->RowCount() - 1,
                         QStringLiteral("east_vip"));
            const int row = UcRowOf(dirs, QStringLiteral("east_vip"));
            // The name, ID, access ID and password are typed by column kind, each into the row
            // found by its key.
            TypeIntoCell(dirs, form.DirColumnIndex(TUcConfigForm::dcName), row, QStringLiteral("East VIP"));
            TypeIntoCell(dirs, form.DirColumnIndex(TUcConfigForm::dcDirId), row, QStringLiteral("d-vip"));
            TypeIntoCell(dirs, form.DirColumnIndex(TUcConfigForm::dcAccessId), row, QStringLiteral("svc_vip"));
            TypeIntoCell(dirs, form.DirColumnIndex(TUcConfigForm::dcPassword), row, QStringLiteral("Vip.Pass1"));
            dirs->HideEditor();
            TypeIntoCell(form.cggEntrMap, 1, UcRowOf(form.cggEntrMap, QStringLiteral("East web chat")),
                         QStringLiteral("East VIP"));
            form.cggEntrMap->HideEditor();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Run once after the window is reopened and once after a restart, so both the data held by
        // the program and the data read afresh are compared with what was entered.
        const auto check = [&] {
            QVERIFY(InWindow([&](TUcConfigForm &form) {
                form.show();
                ChooseArea(form.affArea, QStringLiteral("East"));
                const int row = UcRowOf(form.cggDir, QStringLiteral("east_vip"));
                QVERIFY(row > 0);
                QCOMPARE(form.cggDir->Cells(form.DirColumnIndex(TUcConfigForm::dcName), row),
                         QStringLiteral("East VIP"));
                QCOMPARE(form.cggDir->Cells(form.DirColumnIndex(TUcConfigForm::dcPassword), row),
                         QStringLiteral("*******"));
                QCOMPARE(form.cggEntrMap->Cells(1, UcRowOf(form.cggEntrMap, QStringLiteral("East web chat"))),
                         QStringLiteral("East VIP"));
                // Opening the window and choosing an area must not itself count as a change.
                QVERIFY(form.Config()->IsSaved());
            }));
        };
        check();
        FBed.Main->close();
        FBed.Main.reset();
        QVERIFY(FBed.Start());
        check();
        // The ID and access ID are confirmed in the table itself, independently of what the window
        // shows.
        QCOMPARE(FBed.Column("SELECT uc_directory_id || '/' || uc_directory_access_id FROM uc_directory WHERE "
                             "uc_directory_name = 'east_vip'"),
                 QStringList{QStringLiteral("d-vip/svc_vip")});
    }

    void screenshot_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::newRow("basic") << QStringLiteral("uc-settings.png") << QStringLiteral("vandro");
        QTest::newRow("search") << QStringLiteral("uc-settings-search.png") << QStringLiteral("zqf");
    }
    void screenshot()
    {
        QFETCH(QString, file);
        QFETCH(QString, type);
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Skipped unless the variable names a folder, so a normal run writes no files.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The colours and the grid's colour tables are prepared before the program starts and the
        // window is drawn.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        SetSystem(type, 0);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUcConfigForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("East"));
            // zqf shows only the search tab, number 1; vandro has both and is pictured on the
            // first.
            form.pcTabs->setCurrentIndex(type == QLatin1String("zqf") ? 1 : 0);
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            SettleEvents();
            // filePath() only joins the names and creates no folder, so the folder must already
            // exist; otherwise save() returns false and the test fails.
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath(file), "PNG"));
        }));
    }
};

QTEST_MAIN(TUcConfigFormTest)
#include "ucconfigform_admin_qtest.moc"
