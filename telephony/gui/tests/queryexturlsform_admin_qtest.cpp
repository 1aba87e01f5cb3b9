// "URLs for external query calls" inside Admin with elevated access against the test servers: the rows
// and their marks, the address editor's prefix, refusals, the description's typed length, and closing.
#include "telephony/gui/queryexturlsform.h"

#include "base/gui/messagedialogs.h"
#include "flows/queryexturl.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/prefixedit.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace {

// Runs three passes without waiting, so work that an earlier pass queued is handled by a later one
// before the test looks at the result. A timer that is not yet due is not waited for.
void QuSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

class TQueryCallExtUrlsFormTest : public TServiceNodeWindowTest<TQueryCallExtUrlsForm>
{
    Q_OBJECT

public:
    TQueryCallExtUrlsFormTest() : TServiceNodeWindowTest(QStringLiteral("actQueryCallUrls")) {}

private:
    // Opens the address editor of the row, types the text (after the prefix) and leaves it.
    static void TypeUrl(TQueryCallExtUrlsForm &Form, int Row, const QString &Text)
    {
        TRQGridFrame *g = Form.rqgUrls;
        g->GoToCell(0, Row);
        g->Edit(0, Row);
        QuSettle();
        // With everything selected, the first key typed replaces the address already there, so the
        // helper serves filled rows and the blank one alike. Real key events let the editor drop
        // characters it does not accept.
        Form.edtURL->selectAll();
        QTest::keyClicks(Form.edtURL, Text);
        g->CommitEditor();
        QuSettle();
    }

private slots:
    // Qt Test calls this before each test function, so every test starts from these rows. They are
    // inserted before Start() and before any window reads them.
    void init()
    {
        QVERIFY(FBed.Begin());
        FBed.Servers->Host().Exec("INSERT INTO query_call_ext_url (url_address, url_description) VALUES "
                                  "('http://legacy.example.com/old', 'plain http')");
        // 512 characters is far beyond the 30 that the description editor lets a user type, so
        // this row shows whether a long stored text still counts as valid.
        FBed.Servers->Host().Exec(QStringLiteral("INSERT INTO query_call_ext_url (url_address, url_description) "
                                                 "VALUES ('https://long.example.com/x', '%1')")
                                      .arg(QString(512, QLatin1Char('d'))));
        Elevate();
        QVERIFY(FBed.Start());
    }

    // The checks run in a function that gets the open form. A failed QVERIFY or QCOMPARE there
    // returns from that function alone, so what is compared after closing is kept in variables
    // outside it.
    void theRowsTheirMarksAndTheEditors()
    {
        QStringList asked;
        QVERIFY(Run([&](TQueryCallExtUrlsForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("URLs for external query calls"));
            TRQGridFrame *g = Form.rqgUrls;
            QCOMPARE(Form.edtURL->Prefix(), QStringLiteral("https://"));
            const int http = GridRowOfName(g, QStringLiteral("http://legacy.example.com/old"));
            QVERIFY(http > 0);
            QCOMPARE(Form.ValidateCell(0, http), int(vsInvalid));
            QCOMPARE(Form.CellHint(0, http), QStringLiteral("Invalid protocol. Must be \"https\"."));
            const int credit = GridRowOfName(g, QStringLiteral("https://credit.example.com/v1/check"));
            const int lengthy = GridRowOfName(g, QStringLiteral("https://long.example.com/x"));
            QCOMPARE(Form.ValidateCell(1, lengthy), int(vsNormal)); // 512 characters read are valid

            // Entering and leaving without typing: nothing changes.
            g->GoToCell(0, credit);
            g->Edit(0, credit);
            QuSettle();
            QCOMPARE(Form.edtURL->text(), QStringLiteral("credit.example.com/v1/check"));
            QCOMPARE(Form.edtURL->selectedText(), Form.edtURL->text());
            g->CommitEditor();
            QuSettle();
            // Committing an unchanged text must leave the object saved; otherwise OK would send an
            // update for it, which the call count at the end rules out.
            QVERIFY(g->RQObjects(credit)->IsSaved());
            QCOMPARE(g->Cells(0, credit), QStringLiteral("https://credit.example.com/v1/check"));

            // An existing address typed on the blank row is refused; Cancel leaves the row blank.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            const int blank = g->RowCount() - 1;
            TypeUrl(Form, blank, QStringLiteral("credit.example.com/v1/check"));
            asked = MessageBoxHook::ShownTexts();
            // No object on the row means that the refused address created no entry, so the same
            // row number can be used again below.
            QVERIFY(!g->RQObjects(blank));
            // Characters outside the address set are not typed.
            TypeUrl(Form, blank, QStringLiteral("new.exa mple.com/q\"uery"));
            auto *fresh = dynamic_cast<TQueryCallExtUrl *>(g->RQObjects(blank));
            QVERIFY(fresh && fresh->IsNew());
            QCOMPARE(fresh->Address(), QStringLiteral("https://new.example.com/query"));
            // A 31st character cannot be typed.
            g->HideEditor();
            g->GoToCell(1, blank);
            g->Edit(1, blank);
            QTest::keyClicks(Form.edtDescr, QString(31, QLatin1Char('e')));
            QCOMPARE(Form.edtDescr->text().size(), 30);
            g->CommitEditor();
            QuSettle();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(asked, QStringList{"This URL already exists"});
        // Reads the stored row back: 31 characters were typed, 30 reached the table.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT length(url_description) FROM query_call_ext_url WHERE url_address "
                                           "= 'https://new.example.com/query'")),
                 QStringLiteral("30"));
        // One row was added and none changed, so the update procedure must not have been called,
        // although an existing address was opened and left.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQUpdQueryCallsExternalUrls")), 0);
    }

    // A pending deletion counts as a change: Cancel keeps the window open, and Yes saves the
    // deletion and closes.
    void closingAfterAChangeAsksAndADeletedRowGoes()
    {
        QStringList asked;
        bool openAfterCancel = false;
        QVERIFY(Run([&](TQueryCallExtUrlsForm &Form) {
            TRQGridFrame *g = Form.rqgUrls;
            g->GoToCell(0, GridRowOfName(g, QStringLiteral("http://legacy.example.com/old")));
            g->StdDelete();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            Form.reject();
            openAfterCancel = Form.isVisible();
            // Taken before the second reject(), so the list holds just the first question.
            asked = MessageBoxHook::ShownTexts();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            Form.reject();
            QVERIFY(!Form.isVisible());
        }));
        QVERIFY(openAfterCancel);
        QCOMPARE(asked, QStringList{"Do you want to save changes?"});
        // The colon in 'http:%' keeps https addresses out of the count, so 0 means that the
        // deleted plain http row is gone.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM query_call_ext_url WHERE url_address LIKE 'http:%'")),
                 QStringLiteral("0"));
    }

    // Skipped unless the variable names a directory. The directory must exist already, since
    // saving a pixmap does not create it and the check would fail.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(Run([&](TQueryCallExtUrlsForm &Form) {
            QuSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("query-call-urls.png"))));
        }));
    }
};

// The test class is declared in this .cpp file, so its moc output has to be included here after
// the class.
QTEST_MAIN(TQueryCallExtUrlsFormTest)
#include "queryexturlsform_admin_qtest.moc"
