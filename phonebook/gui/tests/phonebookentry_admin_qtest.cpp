// The entry dialog and the search frame in Admin logged in against the three test servers: pictures,
// the number fields' characters, the OK steps with the server's refusals, and searches. A test receiver
// stands for the address-book window.
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebookgui.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the reported codes in order of arrival, so a test can compare the whole list and also
// catch a report too many. Creating folders and books is accepted without doing anything.
class TTestReceiver : public QObject, public IPhonebookEntryReceiver
{
public:
    QList<int> Created, Changed;
    void EntryCreated(int Code) override { Created << Code; }
    void EntryChanged(int Code) override { Changed << Code; }
    bool CreateFolder(const QString &, TRQPhonebookFolder *) override { return true; }
    bool CreateBook(const QString &, const QString &, int) override { return true; }
};

// A JPEG or GIF picture padded with trailing bytes to Size (decoders stop at the picture's end).
QByteArray PictureBytes(const char *Format, int Size)
{
    // Size is a minimum, not a limit: a picture already that long comes back unpadded. NewEntry
    // passes 0 for that reason and gets the bare 43-byte GIF.
    QByteArray bytes;
    if (qstrcmp(Format, "GIF") == 0) {
        // A 1x1 GIF (Qt writes no GIF).
        static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
                                            0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
                                            0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
        // The length has to be given because the array contains zero bytes; read as a C string it
        // would end at the first one.
        bytes = QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
    } else {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // The buffer writes straight into bytes and is destroyed at the end of this block, before
        // the padding below is appended to the same array.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, Format);
    }
    // Pads to exactly Size, which lets the picture test stand on the limit itself: 8000 bytes
    // against 8001.
    if (bytes.size() < Size)
        bytes.append(QByteArray(Size - bytes.size(), '\0'));
    return bytes;
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, so a test starts with one book,
// Company, holding one folder, Sales, with no entries and no window registered.
class TPhonebookEntryAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Lives as long as the test object, so files written by one test stay on disk until the whole
    // run ends.
    QTemporaryDir FFiles;
    std::unique_ptr<TRQPhonebookList> FBooks;
    // Borrowed from FBooks, not owned. This pointer and FFolder are set anew by init and must not
    // be used once cleanup has freed the list's objects.
    TRQPhonebookRootFolder *FBook = nullptr;
    TRQPhonebookFolder *FFolder = nullptr;

    QString WriteFile(const QString &Name, const QByteArray &Bytes)
    {
        const QString path = FFiles.filePath(Name);
        QFile file(path);
        // WriteOnly truncates, so a name used twice holds only the latest bytes. The file is
        // closed when the function returns, hence complete before the dialog reads it.
        file.open(QIODevice::WriteOnly);
        file.write(Bytes);
        return path;
    }
    // Counts rows in the database itself rather than objects in memory. Where is pasted into the
    // statement as it stands; the default 1 is true for every row, which counts the entries of all
    // folders.
    int Entries(const QString &Where = QStringLiteral("1"))
    {
        return FBed.Value(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_entry WHERE ") + Where).toInt();
    }
    TRQPhonebookEntry *NewEntry(const QString &Given, const QString &Surname)
    {
        // The common name is left unset: creation builds it from first name and surname, giving
        // "Anna Berg". Work and pager are the only numbers filled, which decides the radio buttons
        // duplicateInTheEntrysFolder finds enabled.
        TPhonebookEntryTexts texts;
        texts.givenName = Given;
        texts.sn = Surname;
        texts.telephoneNumber = QStringLiteral("+46 8 123");
        texts.pager = QStringLiteral("0701");
        texts.title = QStringLiteral("Engineer");
        texts.c = QStringLiteral("Sweden");
        return TRQPhonebookEntry::CreateInDB(FFolder, PictureBytes("GIF", 0), texts);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // Goes in between Begin and Start, so the right is already in the database when Admin
        // starts.
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'phoneBookGlobal', 'System address books')");
        QVERIFY(FBed.Start());
        // The books as the window reads them, through the session's connection.
        delete TRQPhonebookRootFolder::CreateInDB(QString(), true, pbSystem, QStringLiteral("Company"));
        FBooks = std::make_unique<TRQPhonebookList>(QString(), pbSystem);
        QCOMPARE(FBooks->Count(), 1);
        // The cast is unchecked and relies on the list holding root folders; the count check above
        // it makes sure there is an object 0.
        FBook = static_cast<TRQPhonebookRootFolder *>(FBooks->GetRQObject(0));
        FFolder = TRQPhonebookFolder::CreateInDB(QStringLiteral("Sales"), FBook);
        // Tests repeat this pair wherever the next look at ShownTexts should see new messages
        // only.
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        // The registered receiver is a local of the test that has just returned, so its pointer is
        // already stale here. Doing this in cleanup also covers a test that left early on a failed
        // check.
        RegisterPhonebookWindow(nullptr);
        // The hook's lambda refers to locals of the finished test and must not be called again.
        SetPhonebookPictureDialogHook({});
        // The objects are freed through the list, so this has to come before the list itself goes.
        FBooks->FreeObjects();
        FBooks.reset();
        FBed.EndChecked();
    }

    void picturesUpToEightThousandBytes()
    {
        TPhonebookEntryFrm form;
        form.ShowNew(FFolder);
        const struct
        {
            const char *File;
            QByteArray Bytes;
            QString Message; // empty: accepted
        } cases[] = {
            {"exact.jpg", PictureBytes("JPEG", 8000), QString()},
            {"small.gif", PictureBytes("GIF", 300), QString()},
            {"over.jpg", PictureBytes("JPEG", 8001),
             QStringLiteral("The picture is too big 9 kB, maximum size allowed is 8 kB.")},
            {"big.jpg", PictureBytes("JPEG", 12345),
             QStringLiteral("The picture is too big 13 kB, maximum size allowed is 8 kB.")},
            {"text.jpg", QByteArray("not a picture at all"),
             QStringLiteral("The file text.jpg is not a JPEG or GIF picture.")},
        };
        QString filter;
        // The last accepted bytes. After the second case this is the 300-byte GIF, and the three
        // refusals that follow must each leave it in place.
        QByteArray kept;
        for (const auto &c : cases) {
            const QString path = WriteFile(QString::fromLatin1(c.File), c.Bytes);
            // Takes the place of the file dialog: it receives the filter text and returns the
            // chosen path. It refers to this round's path, so it is set again in each round before
            // the click.
            SetPhonebookPictureDialogHook([&](const QString &f) {
                filter = f;
                return path;
            });
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            QTest::mouseClick(form.frmAttributes->btnSelectPicture, Qt::LeftButton);
            if (c.Message.isEmpty()) {
                QVERIFY2(MessageBoxHook::ShownTexts().isEmpty(), c.File);
                QVERIFY(form.frmAttributes->HasPicture());
                QCOMPARE(form.frmAttributes->GetPicture(), c.Bytes);
                kept = c.Bytes;
            } else {
                // Comparing the whole list also proves that exactly one message was shown.
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{c.Message});
                QCOMPARE(form.frmAttributes->GetPicture(), kept); // the dialog's picture stays
            }
        }
        QCOMPARE(filter, QStringLiteral("JPEG (*.jpg; *.jpeg)|*.jpg;*.jpeg|GIF|*.gif"));
        // A click on the image chooses too.
        const QString again = WriteFile(QStringLiteral("again.jpg"), PictureBytes("JPEG", 1000));
        SetPhonebookPictureDialogHook([&](const QString &) { return again; });
        QTest::mouseClick(form.frmAttributes->imgEntry, Qt::LeftButton);
        QCOMPARE(form.frmAttributes->GetPicture().size(), 1000);
        form.hide();
    }

    void numberFieldsKeepOnlyTheirCharacters()
    {
        TPhonebookEntryFrm form;
        form.ShowNew(FFolder);
        QLineEdit *work = form.frmAttributes->edtWork;
        work->setFocus();
        // The counter runs on across tests, so beeps are measured from this starting value.
        const int beeps = BeepCount();
        // The letter is dropped with one beep and typing goes on: the 3 after it still arrives,
        // giving 123.
        QTest::keyClicks(work, QStringLiteral("12a3"));
        QCOMPARE(work->text(), QStringLiteral("123"));
        QCOMPARE(BeepCount(), beeps + 1);
        work->clear();
        // Digits, plus, space, brackets, hyphen, star and hash are all accepted, so the beep count
        // stays at one more than the start.
        QTest::keyClicks(work, QStringLiteral("+46 (8) 123-45 *#"));
        QCOMPARE(work->text(), QStringLiteral("+46 (8) 123-45 *#"));
        QCOMPARE(BeepCount(), beeps + 1);
        // Notes take any character.
        form.frmAttributes->memNotes->insertPlainText(QStringLiteral("\u00a4 note \u20ac"));
        QCOMPARE(form.frmAttributes->memNotes->toPlainText(), QStringLiteral("\u00a4 note \u20ac"));
        form.hide();
    }

    // One dialog goes through the outcomes in turn. The receiver hears of 0 (created) and 3
    // (folder gone), and both close the dialog; a taken name is shown to the user but not
    // reported.
    void okCreatesAndReports()
    {
        TTestReceiver receiver;
        TPhonebookEntryFrm form;
        // No window registered: OK does nothing.
        form.ShowNew(FFolder);
        QTest::keyClicks(form.frmAttributes->edtSurname, QStringLiteral("Berg"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QCOMPARE(Entries(), 0);
        QVERIFY(form.isVisible());
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());

        // From here on OK has a window to report to, so the same click now checks the input and
        // creates.
        RegisterPhonebookWindow(&receiver);
        form.frmAttributes->edtSurname->clear();
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("Enter the name for entry.")});
        QCOMPARE(Entries(), 0);
        QVERIFY(form.isVisible());

        QTest::keyClicks(form.frmAttributes->edtSurname, QStringLiteral("Berg"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QCOMPARE(receiver.Created, QList<int>{0});
        QVERIFY(!form.isVisible());
        // The common name is first name, space, surname, so an empty first name leaves a leading
        // space. Joining with NULL would give NULL in SQL, so the 0 also shows that a missing
        // picture is stored as empty, not as NULL.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT cn || '|' || sn || '|' || length(jpegPhoto) FROM appsrv_pb_entry")),
                 QStringLiteral(" Berg|Berg|0"));

        // Another entry of that common name in the folder: the dialog stays (4).
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        form.ShowNew(FFolder);
        QTest::keyClicks(form.frmAttributes->edtSurname, QStringLiteral("Berg"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        // Only the start of the text is compared, since what follows is the reason for the
        // refusal.
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral("Could not create entry because: ")));
        QVERIFY(form.isVisible());
        QCOMPARE(receiver.Created, QList<int>{0});

        // The folder gone (3): reported and closed.
        FBed.Servers->Host().Exec(QStringLiteral("DELETE FROM appsrv_pb_folder WHERE folder_id = %1").arg(FFolder->FolderId()));
        // The dialog is still open from the refusal above, so no ShowNew is needed. The surname is
        // changed so that it is no longer the one just refused.
        form.frmAttributes->edtSurname->setText(QStringLiteral("Lund"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        // The list has grown since the first creation: 0 from then, 3 from this click.
        QCOMPARE(receiver.Created, (QList<int>{0, 3}));
        QVERIFY(!form.isVisible());
    }

    void duplicateInTheEntrysFolder()
    {
        TTestReceiver receiver;
        RegisterPhonebookWindow(&receiver);
        TRQPhonebookEntry *source = NewEntry(QStringLiteral("Anna"), QStringLiteral("Berg"));
        TPhonebookEntryFrm form;
        // The three name fields start empty so the copy gets a name of its own, while the title,
        // numbers and country carry over.
        form.ShowDuplicate(source);
        QCOMPARE(form.windowTitle(), QStringLiteral("Duplicate entry to Sales"));
        QVERIFY(form.frmAttributes->edtGivenName->text().isEmpty());
        QVERIFY(form.frmAttributes->edtSurname->text().isEmpty());
        QVERIFY(form.frmAttributes->edtCommonName->text().isEmpty());
        QCOMPARE(form.frmAttributes->edtTitle->text(), QStringLiteral("Engineer"));
        QCOMPARE(form.frmAttributes->edtWork->text(), QStringLiteral("+46 8 123"));
        // A number's radio button can be chosen only if the number is filled: the source has a
        // work number but no mobile.
        QVERIFY(form.frmAttributes->rbWork->isEnabled());
        QVERIFY(!form.frmAttributes->rbMobile->isEnabled());
        QTest::mouseClick(form.frmAttributes->rbPager, Qt::LeftButton);
        // Pager is number 4 among the marks.
        QCOMPARE(form.frmAttributes->BoldMark(), 4);
        QTest::keyClicks(form.frmAttributes->edtGivenName, QStringLiteral("Bo"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QCOMPARE(receiver.Created, QList<int>{0});
        // With no surname the common name ends in the joining space, hence 'Bo '. Naming it in the
        // condition also keeps the source entry out of the count.
        QCOMPARE(Entries(QStringLiteral("cn = 'Bo ' AND title = 'Engineer' AND c = 'Sweden' AND folder_id = %1")
                             .arg(FFolder->FolderId())),
                 1);
    }

    // The codes differ from those of creation: for an edit, 3 is a taken common name and 2 an
    // entry that is gone, whereas creation uses 4 for the name and 3 for the missing folder.
    void editRefusals()
    {
        TTestReceiver receiver;
        RegisterPhonebookWindow(&receiver);
        TRQPhonebookEntry *anna = NewEntry(QStringLiteral("Anna"), QStringLiteral("Berg"));
        // Exists only to occupy the common name that the edit below tries to take.
        NewEntry(QStringLiteral("Bo"), QStringLiteral("Lund"));
        TPhonebookEntryFrm form;
        form.ShowEdit(anna);
        QCOMPARE(form.windowTitle(), QStringLiteral("Edit entry"));
        QCOMPARE(form.frmAttributes->edtCommonName->text(), QStringLiteral("Anna Berg"));

        // Another entry's common name (3): the dialog stays, nothing changed.
        form.frmAttributes->edtCommonName->setText(QStringLiteral("Bo Lund"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(QStringLiteral("Could not save changes because: ")));
        // The object in memory must keep its old name too, as the window would otherwise show a
        // change the server refused.
        QCOMPARE(anna->Texts().cn, QStringLiteral("Anna Berg"));
        QVERIFY(receiver.Changed.isEmpty());

        // Deleted by another administrator (2).
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // Deletes the row directly in the host's database, so the session still holds its object
        // and learns of the loss only when OK is clicked.
        FBed.Servers->Host().Exec(QStringLiteral("DELETE FROM appsrv_pb_entry WHERE entry_id = %1").arg(anna->EntryId()));
        form.frmAttributes->edtCommonName->setText(QStringLiteral("Anna B."));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        // The message names the entry by its stored name, not by the "Anna B." just typed.
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("Entry Anna Berg does not exist.\nUpdates the contents in Sales.")});
        // Unlike the taken name, this refusal is reported and closes the dialog, as there is
        // nothing left to edit.
        QCOMPARE(receiver.Changed, QList<int>{2});
        QVERIFY(!form.isVisible());
    }

    // A common name made of a first name as long as its field takes and a surname is longer than the
    // common name's field takes: shown whole, and an edit of the first name alone stores it whole. The
    // field's limit stops typing only.
    void aStoredNameLongerThanItsFieldIsKept()
    {
        TTestReceiver receiver;
        RegisterPhonebookWindow(&receiver);
        // 64 characters fill the first name's field. With the space and the nine of the surname
        // the common name comes to 74, ten more than its own field takes by typing.
        const QString given(64, QLatin1Char('g'));
        TRQPhonebookEntry *entry = NewEntry(given, QStringLiteral("Tester15b"));
        const QString common = given + QStringLiteral(" Tester15b");
        QCOMPARE(entry->Texts().cn, common);
        TPhonebookEntryFrm form;
        form.ShowEdit(entry);
        QCOMPARE(form.frmAttributes->edtCommonName->text(), common);
        form.frmAttributes->edtGivenName->setFocus();
        QTest::keyClick(form.frmAttributes->edtGivenName, Qt::Key_End);
        // The field is full, so one character has to go before another can be typed; the first
        // name stays 64 long.
        QTest::keyClick(form.frmAttributes->edtGivenName, Qt::Key_Backspace);
        QTest::keyClicks(form.frmAttributes->edtGivenName, QStringLiteral("h"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // The common name still ends its first part in g while the first name now ends in h:
        // editing the first name of an existing entry does not rebuild the common name.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT cn || '|' || givenName FROM appsrv_pb_entry WHERE entry_id = %1")
                                .arg(entry->EntryId())),
                 common + QLatin1Char('|') + given.chopped(1) + QLatin1Char('h'));

        // Typing stops at the field's limit, or at the stored text's length where that is longer.
        form.ShowEdit(entry);
        // The stored text is 74 long, so that is the limit here and none of the three letters gets
        // in.
        QTest::keyClicks(form.frmAttributes->edtCommonName, QStringLiteral("xyz"));
        QCOMPARE(form.frmAttributes->edtCommonName->text(), common);
        // The same dialog goes back to the ordinary limit for a new entry: of 70 letters typed, 64
        // remain.
        form.ShowNew(FFolder);
        QTest::keyClicks(form.frmAttributes->edtCommonName, QString(70, QLatin1Char('c')));
        QCOMPARE(form.frmAttributes->edtCommonName->text(), QString(64, QLatin1Char('c')));
        form.close();
    }

    void searchFrame()
    {
        // One row more than a search keeps. The second arg fills both places marked %2, so the
        // rows run from P0, Smith0 to P200, Smith200.
        for (int i = 0; i < 201; ++i)
            FBed.Servers->Host().Exec(QStringLiteral("INSERT INTO appsrv_pb_entry (folder_id, cn, sn, givenName) "
                                                     "VALUES (%1, 'P%2', 'Smith%2', 'P')")
                                          .arg(FFolder->FolderId())
                                          .arg(i));
        TPhonebookSearchFrm frame;
        frame.show();
        const QList<TPhonebookSearchCriteriaFrm *> criteria = frame.Criteria();
        QCOMPARE(criteria.size(), 9);
        QCOMPARE(criteria[7]->chCriteria->text(), QStringLiteral("Telephone number"));

        // No book.
        frame.SearchCriteriaSurName->chCriteria->setChecked(true);
        frame.btnSearchClick();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("No address book has been entered.")});
        // No criterion.
        frame.FillBooks(*FBooks);
        frame.SearchCriteriaSurName->chCriteria->setChecked(false);
        QVERIFY(!frame.SearchCriteriaSurName->edtValue->isVisible());
        // Taken before the click, so that the comparison below shows that a search without
        // criteria never reaches the server.
        const int searches = FBed.Servers->AppServer().CallCount(QStringLiteral("APhonebookSearchEntriesProvider"));
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        frame.btnSearchClick();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("No search criteria have been entered.")});
        QCOMPARE(FBed.Servers->AppServer().CallCount(QStringLiteral("APhonebookSearchEntriesProvider")), searches);

        // 201 hits: 200 kept. Enter in the value searches while the frame holds the focus.
        frame.activateWindow();
        // Keyboard focus is given only in an active window; without this wait the focus and Enter
        // checks below could fail at random.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QCheckBox *surname = frame.SearchCriteriaSurName->chCriteria;
        // Clicks near the left edge, on the box itself. A check box reacts only over its box and
        // label, so the centre of a wide one can miss.
        QTest::mouseClick(surname, Qt::LeftButton, {}, QPoint(8, surname->height() / 2));
        QVERIFY(frame.SearchCriteriaSurName->edtValue->isVisible());
        QVERIFY(frame.SearchCriteriaSurName->rbBeginsWith->hasFocus());
        // Ticking the criterion put the focus on the radio button, so it has to be moved before
        // typing.
        frame.SearchCriteriaSurName->edtValue->setFocus();
        // Lower case on purpose: the stored names begin with Smith, and all 201 must still match.
        QTest::keyClicks(frame.SearchCriteriaSurName->edtValue, QStringLiteral("smith"));
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // Return in the value field works through the default button, so this is the precondition
        // of the next step.
        QVERIFY(frame.btnSearch->isDefault());
        QTest::keyClick(frame.SearchCriteriaSurName->edtValue, Qt::Key_Return);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("It is not possible to view all search results.")});
        QVERIFY(frame.HasResults());
        QCOMPARE(frame.Results()->Count(), 200);

        // Filters as sent.
        const struct
        {
            TPhonebookSearchCriteriaFrm *Criterion;
            bool Contains;
            const char *Value;
            const char *Filter;
        } filters[] = {
            {frame.SearchCriteriaSurName, false, "O'Brien", "sn LIKE 'O''Brien%'"},
            {frame.SearchCriteriaPhoneNumber, true, "123",
             "(telephoneNumber LIKE '%123%' OR mobile LIKE '%123%' OR homePhone LIKE '%123%' OR exchange LIKE "
             "'%123%' OR facsimilePhoneNumber LIKE '%123%' OR pager LIKE '%123%')"},
            {frame.SearchCriteriaCountry, false, "", "c LIKE '%'"},
            {frame.SearchCriteriaNotes, true, "x' OR sn LIKE '", "notes LIKE '%x'' OR sn LIKE ''%'"},
        };
        for (const auto &f : filters) {
            // The ticks are left on from round to round, so all four criteria are active in the
            // search after the loop.
            f.Criterion->chCriteria->setChecked(true);
            (f.Contains ? f.Criterion->rbContains : f.Criterion->rbBeginsWith)->setChecked(true);
            // Replaces the earlier smith in the surname field, so the last search no longer looks
            // for the Smith rows.
            f.Criterion->edtValue->setText(QString::fromUtf8(f.Value));
            QCOMPARE(f.Criterion->GetFilter(), QString::fromUtf8(f.Filter));
        }
        QCOMPARE(TPhonebookSearchFrm::JoinFilter(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a AND b"));
        // Everything ticked above joined with AND reaches the server as one valid criteria text.
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        frame.btnSearchClick();
        // No surname begins with O'Brien, so nothing can match. Getting this message rather than
        // an error shows that the quoting held in the joined text.
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("The search gave no results.")});
        // The 200 hits of the earlier search must be gone, not left showing beside the message.
        QVERIFY(!frame.HasResults());
    }
};

// Creates the application object the widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TPhonebookEntryAdminTest)
#include "phonebookentry_admin_qtest.moc"
