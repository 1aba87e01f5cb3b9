// The mode dialog, the endpoint dialog and the folder list.
#include "kelvane_helper.h"

#include "settings/kelvane/choosemodefrm.h"
#include "settings/kelvane/connectionaddressfrm.h"
#include "settings/kelvane/folderlists.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Reads column 0 from row 1 on and skips blank cells, so a grid with nothing but empty rows gives
// an empty list.
QStringList GridNames(const TRQGridFrame *grid)
{
    QStringList names;
    for (int r = 1; r < grid->RowCount(); ++r)
        if (!grid->Cells(0, r).isEmpty())
            names.append(grid->Cells(0, r));
    return names;
}

} // namespace

// A dialog's call blocks until it closes, so each test hands WhenModal its handler first and then
// opens the dialog. The handler has to end the dialog on every path, or the call would not return.
// It copies what it sees into locals of the test, which are compared after the call.
class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        MessageBoxHook::Activate();
        // Fixed names make the captions the same on every machine. They are installed before a
        // test creates its dialog, since the captions are already checked before the dialog is
        // run.
        SetSystemNames([] { return QStringLiteral("HOST1"); }, [] { return QStringLiteral("anna"); });
    }
    // Qt Test runs this after a failed test too, so the process-wide message hook and name
    // replacements do not carry over.
    void cleanup()
    {
        StopModalWatchers();
        MessageBoxHook::Reset();
        SetSystemNames({}, {});
    }

    void modeDialogCaptionsAndLists()
    {
        TFormChooseMode dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Quor Configuration Utility"));
        QCOMPARE(dlg.lblMode->text(), QStringLiteral("Choose configuration mode"));
        QCOMPARE(dlg.rbLocalMachine->text(), QStringLiteral("Global settings for 'HOST1'"));
        QCOMPARE(dlg.rbCurrentUser->text(), QStringLiteral("Personal settings for 'anna'"));
        QVERIFY(dlg.rbCurrentUser->isChecked());
        QStringList personal, global, empty;
        // The first list is read before any click, as personal mode is preselected. The last one
        // is read after switching to the machine-wide mode and back, so it must equal the first,
        // whatever its variable is called.
        WhenModal<TFormChooseMode>([&](TFormChooseMode *d) {
            personal = GridNames(d->cggConfConn);
            d->rbLocalMachine->click();
            global = GridNames(d->cggConfConn);
            d->rbCurrentUser->click();
            empty = GridNames(d->cggConfConn);
            d->btnCancel->click();
        });
        // The star and the brackets are part of the names passed in; the grid has to show them
        // unchanged.
        QCOMPARE(dlg.SelectMode(3, 1, {"Main", "* Test", "Training"}, {"[Test]"}, "Test"), mrCancel);
        QCOMPARE(personal, (QStringList{"Main", "* Test", "Training"}));
        QCOMPARE(global, QStringList{"[Test]"});
        QCOMPARE(empty, personal);
    }

    void modeDialogResults_data()
    {
        QTest::addColumn<bool>("machine");
        QTest::addColumn<int>("how"); // 0 OK, 1 Cancel, 2 closing the window
        QTest::addColumn<int>("result");
        QTest::newRow("OK, personal") << false << 0 << mrNo;
        QTest::newRow("OK, machine-wide") << true << 0 << mrYes;
        // Machine-wide is chosen here before cancelling, to show that the selected mode has no
        // effect on a cancelled result.
        QTest::newRow("Cancel") << true << 1 << mrCancel;
        QTest::newRow("closed") << false << 2 << mrCancel;
    }
    void modeDialogResults()
    {
        QFETCH(bool, machine);
        QFETCH(int, how);
        QFETCH(int, result);
        TFormChooseMode dlg;
        WhenModal<TFormChooseMode>([machine, how](TFormChooseMode *d) {
            if (machine)
                d->rbLocalMachine->click();
            if (how == 0)
                d->btnOK->click();
            else if (how == 1)
                d->btnCancel->click();
            else
                d->close();
        });
        // Runs with no connections in either mode, so the grid must also cope with empty lists.
        QCOMPARE(dlg.SelectMode(0, 0, {}, {}, QString()), result);
        QVERIFY(GridNames(dlg.cggConfConn).isEmpty());
    }

    void newEndpointStartsWithTheDefaultPort()
    {
        TConnectionAddressFrm dlg;
        QString caption, port, server;
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *d) {
            caption = d->windowTitle();
            port = d->sedPort->text();
            server = d->edtServerName->text();
            d->btnCancel->click();
        });
        QCOMPARE(dlg.CreateNewConnectionAddress(), int(QDialog::Rejected));
        QCOMPARE(caption, QStringLiteral("New connection endpoint"));
        QCOMPARE(port, QStringLiteral("14711"));
        QCOMPARE(server, QString());
        QCOMPARE(dlg.lblServerName->text(), QStringLiteral("Server name"));
        QCOMPARE(dlg.lblPort->text(), QStringLiteral("Port"));
    }

    // The ports stand on both sides of each limit: 1 and 65535 are taken, 0 and 65536 refused.
    // 2147483647, the largest signed 32-bit number, must get the same message as 65536.
    void endpointOk_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("name and port") << "quor.example.com"
                                       << "14711" << true << QString();
        QTest::newRow("name of blanks") << "   "
                                        << "14711" << false << "Server name must not be blank";
        // A blank inside is not a blank name: the name is taken as typed.
        QTest::newRow("name with a space") << "quor 1.example.com"
                                           << "14711" << true << "";
        QTest::newRow("port 1") << "srv"
                                << "1" << true << QString();
        QTest::newRow("port 65535") << "srv"
                                    << "65535" << true << QString();
        QTest::newRow("empty name") << ""
                                    << "14711" << false << "Server name must not be blank";
        QTest::newRow("port 0") << "srv"
                                << "0" << false << "Integer is too small: it must be at least 1.";
        QTest::newRow("port 65536") << "srv"
                                    << "65536" << false
                                    << "Integer is too large: it can be no larger than 65535.";
        QTest::newRow("port 2147483647")
            << "srv"
            << "2147483647" << false << "Integer is too large: it can be no larger than 65535.";
        QTest::newRow("no port") << "srv"
                                 << "" << false << "Invalid integer.";
    }
    // Opens with values that differ from those of each row, so an accepted name and port can only
    // have come from the fields. A refused OK leaves the dialog open; the handler then cancels it,
    // which is why the result is not Accepted for those rows.
    void endpointOk()
    {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        TConnectionAddressFrm dlg;
        bool open = false;
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *d) {
            d->edtServerName->setText(server);
            d->sedPort->setText(port);
            d->btnOK->click();
            open = d->isVisible();
            if (open)
                d->btnCancel->click();
        });
        const int result = dlg.ModifyConnectionAddress(QStringLiteral("old"), 20000);
        QCOMPARE(result == QDialog::Accepted, accepted);
        QCOMPARE(open, !accepted);
        // Compares the whole list: an accepted endpoint shows no message, a refused one exactly
        // one.
        QCOMPARE(MessageBoxHook::ShownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (accepted) {
            QCOMPARE(dlg.ServerName(), server);
            QCOMPARE(dlg.Port(), port.toInt());
        }
    }

    // Typed into the field and taken with Enter: a number past a limit is refused as typed, never
    // taken as another number.
    void typedPortTakenWithEnter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("15000") << "15000" << QString();
        QTest::newRow("0") << "0"
                           << "Integer is too small: it must be at least 1.";
        QTest::newRow("70000") << "70000"
                               << "Integer is too large: it can be no larger than 65535.";
        // One digit more than the limit has, so the field must let all six be typed and not cut
        // the number to 12345, which would be a valid port.
        QTest::newRow("123456") << "123456"
                                << "Integer is too large: it can be no larger than 65535.";
    }
    void typedPortTakenWithEnter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TConnectionAddressFrm dlg;
        QString shownWhenRefused;
        bool open = false;
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *d) {
            d->edtServerName->setText(QStringLiteral("srv"));
            d->sedPort->setFocus();
            // The field already holds the default port; selecting it makes the typed digits
            // replace it instead of being added to it.
            d->sedPort->selectAll();
            QTest::keyClicks(d->sedPort, typed);
            // OK is not clicked here, so Enter in the port field has to accept the dialog by
            // itself.
            QTest::keyClick(d->sedPort, Qt::Key_Return);
            open = d->isVisible();
            // Read before the cancel below, to show that the refused number is still in the field
            // and was not changed to the nearest limit.
            shownWhenRefused = d->sedPort->text();
            if (open)
                d->btnCancel->click();
        });
        const int result = dlg.CreateNewConnectionAddress();
        QCOMPARE(result == QDialog::Accepted, message.isEmpty());
        QCOMPARE(MessageBoxHook::ShownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (message.isEmpty()) {
            QCOMPARE(dlg.Port(), typed.toInt());
        } else {
            QVERIFY(open);
            QCOMPARE(shownWhenRefused, typed);
        }
    }

    // A stored port past the limit is treated differently from a typed one: 99999 is shown as
    // 65535 when the dialog opens, with no refusal.
    void modifyShowsTheOldValuesClamped()
    {
        TConnectionAddressFrm dlg;
        QString shown;
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *d) {
            shown = d->edtServerName->text() + QStringLiteral(":") + d->sedPort->text();
            d->btnCancel->click();
        });
        dlg.ModifyConnectionAddress(QStringLiteral("srv1"), 99999);
        QCOMPARE(shown, QStringLiteral("srv1:65535"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Modify connection endpoint"));
    }

    void folderListItems()
    {
        QTemporaryDir dir;
        // gamma gets a subfolder of its own, which the move into it at the end needs.
        for (const char *name : {"beta", ".hidden", "Alpha", "gamma/inner"})
            QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(name)));
        QVERIFY(QFile(dir.filePath("file.txt")).open(QIODevice::WriteOnly));
        TDirectoryListBox list;
        QVERIFY(list.SetDirectory(dir.path()));
        // A plain file is refused as a directory, and the check below shows that the earlier
        // directory stays set.
        QVERIFY(!list.SetDirectory(dir.filePath("file.txt")));
        QCOMPARE(list.Directory(), QDir::cleanPath(dir.path()));
        // For a folder /tmp/x the rows are "/", "tmp" and "x", then its subfolders, the hidden one
        // included and file.txt left out.
        const QStringList parts = QDir::cleanPath(dir.path()).split('/', Qt::SkipEmptyParts);
        QStringList expected{"/"};
        expected += parts;
        expected += QStringList{".hidden", "Alpha", "beta", "gamma"};
        QStringList texts;
        QList<int> pictures;
        for (int i = 0; i < list.count(); ++i) {
            texts.append(list.item(i)->text());
            pictures.append(list.item(i)->data(FolderPictureRole).toInt());
        }
        QCOMPARE(texts, expected);
        // The path's items are opened folders, the current folder is selected, subfolders are closed.
        const int current = int(parts.size());
        QCOMPARE(list.currentRow(), current);
        QCOMPARE(pictures.at(0), int(TFolderPicture::Opened));
        QCOMPARE(pictures.at(current), int(TFolderPicture::Current));
        QCOMPARE(pictures.last(), int(TFolderPicture::Closed));
        QCOMPARE(list.ItemIndent(1), 6);
        // Each level adds 4: for /tmp/x, with two slashes, the first subfolder in row 3 is
        // indented by 4 * 2 + 6 = 14.
        QCOMPARE(list.ItemIndent(current + 1), 4 * int(list.Directory().count('/')) + 6);
        // Names are shown as stored; activating a subfolder moves into it.
        QVERIFY(list.PreserveCase());
        // The spy must exist before the activation, as it records only signals emitted after its
        // creation.
        QSignalSpy moved(&list, &TDirectoryListBox::DirectoryChanged);
        emit list.itemActivated(list.item(int(expected.indexOf("gamma"))));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(list.Directory(), QDir::cleanPath(dir.filePath("gamma")));
        QCOMPARE(list.item(list.count() - 1)->text(), QStringLiteral("inner"));

        TFileListBox files;
        QVERIFY(files.SetFileName(dir.filePath("file.txt")));
        QCOMPARE(files.FileName(), QFileInfo(dir.filePath("file.txt")).absoluteFilePath());
        // All three mount points contain this path; the longest one wins.
        QCOMPARE(TDriveComboBox::DriveOf("/srv/data/x", {"/", "/srv", "/srv/data"}),
                 QStringLiteral("/srv/data"));
        // "/srvdata" starts with the same letters as "/srv" but is not inside it, so a match must
        // end at a path separator and the root is left.
        QCOMPARE(TDriveComboBox::DriveOf("/srvdata", {"/", "/srv"}), QStringLiteral("/"));
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_qtest.moc"
