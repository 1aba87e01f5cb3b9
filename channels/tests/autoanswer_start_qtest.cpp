// Automatic answers in Admin's own session against the test servers: the settings read and sent, the
// answers with their line breaks, the refusals of deleting an answer in use, and the conditions
// rewritten in one transaction (a refused addition leaves the server's conditions as they were).
#include "autoanswer.h"

#include "base/exceptions.h"
#include "model/modelsession.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <functional>

namespace {

// Runs the callable and returns the message of a std::exception it throws. An empty string means
// nothing was thrown, so comparing with an expected message also fails when the refusal does not
// come.
QString AaRaisedText(const std::function<void()> &Run)
{
    try {
        Run();
    } catch (const std::exception &e) {
        return GetExceptionMessage(e);
    }
    return QString();
}

} // namespace

// Rows are seeded in init with plain SQL, and each test calls FBed.Start() itself, so a test can
// still change the rows before the session starts.
class TAutoAnswerStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // Counts the calls logged under this name since the log was last cleared, hence the
    // ClearCallLog before a step that is measured.
    int Calls(const char *Name) { return int(Host().CallLog().count(QString::fromLatin1(Name))); }
    QStringList Conditions()
    {
        // Gives rows such as "mail_lang=sv>swedish" in id order, so comparing the lists also
        // compares the order of the conditions.
        return FBed.Column("SELECT udata_key || '=' || udata_value || '>' || answer_name FROM "
                           "email_auto_answer_condition ORDER BY id");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // A failed check here makes Qt Test skip the test slot itself.
        QVERIFY(FBed.Begin());
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"), QStringLiteral("own"));
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('mail_lang', 'Language'), "
                    "('mail_country', 'Country')");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('emailserver', 'mail_lang'), "
                    "('emailserver', 'mail_country')");
        // The doubled backslash puts a backslash and an "n" into the SQL text, not a real line
        // break; the reader has to turn the pair into one.
        Host().Exec("INSERT INTO email_auto_answer (answer_name, answer_text) VALUES "
                    "('thanks', 'Thank you.\\nWe answer soon.\\n'), ('swedish', 'Tack.\\n'), ('spare', '')");
        // gone_key is in neither udata nor udata_subset, so its condition has no description to
        // show.
        Host().Exec("INSERT INTO email_auto_answer_condition (udata_key, udata_value, answer_name) VALUES "
                    "('mail_lang', 'sv', 'swedish'), ('mail_lang', 'se', 'swedish'), ('gone_key', 'x', 'thanks')");
        // Choice 3 reads back as acConditional, and include_original_mail 2 as included but not
        // first.
        Host().Exec("UPDATE email_auto_answer_settings SET choice = 3, always_auto_answer_name = 'thanks', "
                    "catchall_auto_answer_name = '', use_catch_all = 0, include_original_mail = 2, line_prefix = '>'");
    }
    void cleanup() { FBed.EndChecked(); }

    void settingsAnswersAndConditionsRead()
    {
        QVERIFY(FBed.Start());
        TAutoAnswer aa;
        aa.Init();
        QCOMPARE(aa.Choice(), int(acConditional));
        QCOMPARE(aa.AlwaysAnswer()->DBName(), QStringLiteral("thanks"));
        // The empty catch-all name gives a null answer, not an error.
        QVERIFY(!aa.CatchAllAnswer());
        QVERIFY(aa.IncludeOriginal() && !aa.OriginalFirst());
        QCOMPARE(aa.LinePrefix(), QStringLiteral(">"));
        QVERIFY(!aa.SettingsChanged());
        auto *thanks = static_cast<TAnswer *>(aa.GetAnswers()->GetByDBName(QStringLiteral("thanks")));
        // The trailing break of the stored text does not add a third, empty line.
        QCOMPARE(thanks->Lines(), (QStringList{"Thank you.", "We answer soon."}));
        TRQObjectList *conditions = aa.GetConditions();
        QCOMPARE(conditions->Count(), 3); // one key with two values: both kept
        QStringList shown;
        for (TRQObject *o : *conditions)
            shown << o->GuiName() + QLatin1Char('=') + o->GetValue();
        QCOMPARE(shown, (QStringList{"Language=sv", "Language=se", "gone_key=x"})); // outside the subset: the key
        QCOMPARE(static_cast<TAnswer *>(aa.GetAnswers()->GetByDBName(QStringLiteral("swedish")))->UsageCount(), 2);
        // A typed backslash "n" comes back as a line break.
        TAnswer *typed = aa.AddAnswer(QStringLiteral("typed"));
        // The first call returns the new answer, the second null because the name is taken.
        QVERIFY(typed);
        QVERIFY(!aa.AddAnswer(QStringLiteral("typed")));
        typed->SetLines({QStringLiteral("one\\ntwo")});
        typed->SaveToDB(false);
        aa.Init();
        // Init has read the answers again, so this one is looked up afresh by name instead of
        // through typed.
        QCOMPARE(static_cast<TAnswer *>(aa.GetAnswers()->GetByDBName(QStringLiteral("typed")))->Lines(),
                 (QStringList{"one", "two"}));
    }

    // Deleting: refused for an answer in a condition or chosen as always or catch-all answer, whatever the
    // choice; a new answer sends nothing; a saved one goes at once.
    void deletingAnswers()
    {
        QVERIFY(FBed.Start());
        TAutoAnswer aa;
        aa.Init();
        // Yields null for a name that is not in the list, which the check after the last deletion
        // relies on.
        auto answer = [&](const char *Name) {
            return static_cast<TAnswer *>(aa.GetAnswers()->GetByDBName(QString::fromLatin1(Name)));
        };
        aa.GetConditions();
        aa.SetChoice(acNever);
        QCOMPARE(AaRaisedText([&] { aa.DeleteAnswer(answer("swedish")); }),
                 QStringLiteral("\"swedish\" exists amongst the constraints in the routing."));
        // This answer is also the always answer, yet the message expected is the one about
        // conditions, so that check has to come first.
        QCOMPARE(AaRaisedText([&] { aa.DeleteAnswer(answer("thanks")); }),
                 QStringLiteral("\"swedish\" exists amongst the constraints in the routing.").replace(
                     QStringLiteral("swedish"), QStringLiteral("thanks"))); // used by the unknown key's condition
        // No condition uses 'spare', so its refusal comes from being the catch-all answer.
        aa.SetCatchAllAnswer(answer("spare"));
        QCOMPARE(AaRaisedText([&] { aa.DeleteAnswer(answer("spare")); }),
                 QStringLiteral("\"spare\" is used as an alternative for routing."));
        // Releases 'spare' for the deletion further down.
        aa.SetCatchAllAnswer(nullptr);
        Host().ClearCallLog();
        aa.DeleteAnswer(aa.AddAnswer(QStringLiteral("fresh")));
        QCOMPARE(Calls("AEmailDelAutoAnswer"), 0);
        aa.DeleteAnswer(answer("spare"));
        // Counted since the log was cleared: one call for 'spare', none for 'fresh'.
        QCOMPARE(Calls("AEmailDelAutoAnswer"), 1);
        QVERIFY(!answer("spare"));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_auto_answer WHERE answer_name = 'spare'"), QStringLiteral("0"));
    }

    void settingsSent()
    {
        QVERIFY(FBed.Start());
        TAutoAnswer aa;
        aa.Init();
        aa.SetIncludeOriginal(true); // included already: nothing changes
        QVERIFY(!aa.SettingsChanged());
        // Moves include_original_mail from 2 to 1, the last figure of the row checked below.
        aa.SetOriginalFirst(true);
        aa.SetUseCatchAll(true);
        aa.SetCatchAllAnswer(static_cast<TAnswer *>(aa.GetAnswers()->GetByDBName(QStringLiteral("spare"))));
        aa.SetChoice(acAlways);
        QVERIFY(aa.SettingsChanged());
        aa.SaveSettings();
        QVERIFY(!aa.SettingsChanged());
        // Reads as choice 1 (acAlways), always answer 'thanks', catch-all answer 'spare',
        // catch-all in use, and the mail included first.
        QCOMPARE(FBed.Value("SELECT choice || ' ' || always_auto_answer_name || ' ' || catchall_auto_answer_name || ' ' "
                            "|| use_catch_all || ' ' || include_original_mail FROM email_auto_answer_settings"),
                 QStringLiteral("1 thanks spare 1 1"));
        aa.SetChoice(7);
        QCOMPARE(AaRaisedText([&] { aa.SaveSettings(); }), QStringLiteral("Illegal choice value (3)."));
        // A refused save must leave the change mark standing, or the settings would pass for
        // stored.
        QVERIFY(aa.SettingsChanged());
    }

    // Unchanged conditions are not rewritten; a changed list is rewritten in one transaction; a refused
    // second addition undoes it all and leaves the list unsaved.
    void conditionsRewritten()
    {
        // Leaves the two 'swedish' conditions, so 'thanks' starts this test unused by a condition.
        Host().Exec("DELETE FROM email_auto_answer_condition WHERE udata_key = 'gone_key'");
        QVERIFY(FBed.Start());
        TAutoAnswer aa;
        aa.Init();
        TRQObjectList *conditions = aa.GetConditions();
        Host().ClearCallLog();
        aa.SaveConditions();
        QCOMPARE(Calls("AEmailDelAllAutoAnswerConditions"), 0);
        auto *thanks = static_cast<TAnswer *>(aa.GetAnswers()->GetByDBName(QStringLiteral("thanks")));
        conditions->Add(new TCondition(QStringLiteral("mail_country"), QStringLiteral("Country"), QStringLiteral("no"),
                                       thanks));
        // The items are now 0 sv, 1 se and 2 mail_country. The deleted one stays in the list until
        // a save succeeds.
        conditions->GetRQObject(1)->SetDeleted(); // sv>swedish, se>swedish: the second goes
        QCOMPARE(thanks->UsageCount(), 1);
        const QStringList before = Conditions();
        TSpFault fault;
        fault.ResultCode = 2;
        // Skip 1 lets the first addition (sv) through and refuses the second (mail_country), so
        // the failure falls in the middle of the rewrite.
        fault.Skip = 1;
        Host().InjectFault("AEmailAddAutoAnswerCondition", fault);
        QCOMPARE(AaRaisedText([&] { aa.SaveConditions(); }),
                 QStringLiteral("A duplicate of the constraints has not been saved."));
        QCOMPARE(Conditions(), before);
        QVERIFY(!conditions->IsSaved());
        // Still three: a refused save keeps the deleted condition, so the next save starts from
        // the same list.
        QCOMPARE(conditions->Count(), 3);
        Host().ClearFaults();
        aa.SaveConditions();
        QCOMPARE(Conditions(), (QStringList{"mail_lang=sv>swedish", "mail_country=no>thanks"}));
        // The successful save drops the deleted condition: three become two.
        QCOMPARE(conditions->Count(), 2);
        QVERIFY(conditions->IsSaved());
    }

    // The demo rows through the readers: conditional, with a catch-all answer and conditions whose
    // answers exist.
    void demoRowsPassTheReaders()
    {
        // Removes the rows from init, so the three answers and two conditions counted below come
        // from the demo data.
        Host().Exec("DELETE FROM email_auto_answer_condition");
        Host().Exec("DELETE FROM email_auto_answer");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM udata");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        TAutoAnswer aa;
        aa.Init();
        QCOMPARE(aa.Choice(), int(acConditional));
        QVERIFY(aa.CatchAllAnswer() && aa.UseCatchAll());
        QCOMPARE(aa.GetAnswers()->Count(), 3);
        for (TRQObject *o : *aa.GetConditions()) {
            // Null here would mean that the condition's answer was not found among the answers
            // read.
            QVERIFY(static_cast<TCondition *>(o)->Answer());
            QVERIFY(!o->GuiName().isEmpty());
        }
        QCOMPARE(aa.GetConditions()->Count(), 2);
    }
};

// Supplies main; the moc file is included because the Q_OBJECT class is declared in this source
// file.
QTEST_MAIN(TAutoAnswerStartTest)
#include "autoanswer_start_qtest.moc"
