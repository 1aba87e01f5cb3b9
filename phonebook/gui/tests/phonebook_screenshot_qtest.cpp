// Pictures of the entry dialog and the search frame with the demo's address books, in Admin logged in
// against the test servers. Without QUOR_SCREENSHOT_DIR only the demo rows are read through the model.
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "shell/admin/tests/adminstart_helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

class TPhonebookScreenshotTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    static bool Save(QWidget &W, const QString &Name)
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return true;
        const QImage image = W.grab().toImage();
        return !image.isNull() && image.save(QDir(dir).filePath(Name), "PNG");
    }
    static TRQObject *ByDBName(TRQObjectList &List, const QString &Name)
    {
        for (TRQObject *o : List)
            if (o->DBName() == Name)
                return o;
        return nullptr;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.EndChecked(); }

    void entryAndSearch()
    {
        TRQPhonebookList books(QString(), pbSystem);
        QCOMPARE(books.Count(), 1);
        auto *book = static_cast<TRQPhonebookRootFolder *>(books[0]);
        QVERIFY(book->LoadContents());
        auto *stockholm = dynamic_cast<TRQPhonebookFolder *>(ByDBName(book->Items(), QStringLiteral("Stockholm")));
        auto *archive = dynamic_cast<TRQPhonebookFolder *>(ByDBName(book->Items(), QStringLiteral("Archive")));
        QVERIFY(stockholm && archive);
        QVERIFY2(!archive->LoadContents(), "the archive holds more than a folder shows");
        QVERIFY(stockholm->LoadContents());
        TRQPhonebookEntry *anna = nullptr;
        for (TRQObject *o : stockholm->Items())
            if (auto *e = dynamic_cast<TRQPhonebookEntry *>(o); e && e->DisplayText() == QStringLiteral("Anna Berg"))
                anna = e;
        QVERIFY(anna);
        anna->LoadDetails();
        QVERIFY(!anna->jpegPhoto()->isEmpty());

        TPhonebookEntryFrm form;
        form.ShowEdit(anna);
        QVERIFY(form.frmAttributes->HasPicture());
        QCOMPARE(form.frmAttributes->pgcAttributes->currentWidget(), form.frmAttributes->tbsPhoneNo);
        form.frmAttributes->rbMobile->setChecked(true);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(Save(form, QStringLiteral("pb-entry.png")));
        form.hide();

        TPhonebookSearchFrm search;
        search.resize(360, 520);
        search.FillBooks(books);
        search.SearchCriteriaSurName->chCriteria->setChecked(true);
        search.SearchCriteriaSurName->edtValue->setText(QStringLiteral("Ber"));
        search.SearchCriteriaPhoneNumber->chCriteria->setChecked(true);
        search.SearchCriteriaPhoneNumber->rbContains->setChecked(true);
        search.SearchCriteriaPhoneNumber->edtValue->setText(QStringLiteral("555"));
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        search.btnSearchClick();
        QVERIFY(search.HasResults());
        QCOMPARE(search.Results()->Count(), 1);
        QVERIFY(Save(search, QStringLiteral("pb-search.png")));
        books.FreeObjects();
    }
};

QTEST_MAIN(TPhonebookScreenshotTest)
#include "phonebook_screenshot_qtest.moc"
