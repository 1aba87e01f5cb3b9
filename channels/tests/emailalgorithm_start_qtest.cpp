// The categorisation methods, categories, keywords and parameters in Admin's own session against the
// test servers: the methods' kinds and captions, the active method, what each call sends and shows, the
// reads that leave the lists alone on a refusal, and the demo rows.
#include "emailalgorithm.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/masterlogger.h"
#include "model/modelsession.h"
#include "model/textchecks.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Lets unique_ptr release a list through FreeAll instead of a plain delete. The tests hold raw
// pointers to entries of such a list, so they use them only while the owning pointer lives.
struct TAlgFreeList
{
    void operator()(TRQObjectList *List) const { TRQObjectList::FreeAll(List); }
};
using TAlgorithmsPtr = std::unique_ptr<TMailAlgorithmList, TAlgFreeList>;

// The log entries of the test's thread while it lives.
class TAlgorithmLogCapture
{
public:
    // The folder, the wait function and the level are set before the logger is installed. The wait
    // function does nothing, so waits made through it cost the test no time. The logger installed
    // before is kept for the destructor to put back.
    TAlgorithmLogCapture() : FMaster(std::make_unique<TRQMasterLogger>(QStringLiteral("AlgorithmTests")))
    {
        FMaster->SetStartupFolder(FDir.path());
        FMaster->SetWaitFunction([](int) {});
        FMaster->SetLoglevel(LOG_LVL_DEBUG);
        FMaster->InitIniFile(FDir.filePath(QStringLiteral("AlgorithmTests.ini")));
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("AlgorithmTests"));
    }
    // Puts the previous logger back while FMaster still exists, so the installed pointer never
    // refers to a destroyed object.
    ~TAlgorithmLogCapture()
    {
        FMaster->RemoveThreadFromLog();
        InstallMasterLogger(FPrevious);
    }
    QString Text() const { return FLog ? FLog->LogBuffer() : QString(); }

private:
    // Declared ahead of FMaster because members are destroyed in reverse order: the logger goes
    // first, and only then is the folder it was pointed at removed.
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};

// Runs the call and returns the text of what it raised, or an empty string when nothing was
// raised. Operation is written only for a database exception, as module, space, log text;
// otherwise it keeps its old content, so a variable used for several calls may still hold an
// earlier entry.
QString AlgRaisedText(const std::function<void()> &Run, QString *Operation = nullptr)
{
    try {
        Run();
    } catch (const ERQDatabaseException &e) {
        if (Operation)
            *Operation = e.Module() + QLatin1Char(' ') + e.LogText();
        return e.Message();
    } catch (const std::exception &e) {
        return GetExceptionMessage(e);
    }
    return QString();
}

// Stands before the server's message in the texts shown to the user. Raised exceptions carry the
// message without it, as theActiveMethod() compares.
const QString ErrorPrefix = QStringLiteral("An error occurred while accessing the database: ");

} // namespace

// Each test runs between init() and cleanup() and calls FBed.Start() itself, so it can first add
// the rows and rights its session is to begin with. Messages meant for the user are collected in
// FShown and compared there.
class TEmailAlgorithmStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    QStringList FShown;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // Can be called again within a running session: categoriesAndKeywords() goes from "own" to
    // "read" this way and expects the next write to be refused.
    void GrantEmail(const char *Right = "own")
    {
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"),
                                             QString::fromLatin1(Right));
    }
    // Gives "DBName|GuiName" for each entry in list order, so one comparison covers names,
    // captions and sorting.
    static QStringList Names(const TRQObjectList &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->DBName() + QLatin1Char('|') + o->GuiName();
        return names;
    }
    // Returns the messages and empties the store, so a check covers only what was shown since the
    // previous call. Calling it twice in a row gives an empty list the second time.
    QStringList Shown()
    {
        const QStringList shown = FShown;
        FShown.clear();
        return shown;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        FShown.clear();
        // The handler captures this test object, which is why cleanup() takes it out again.
        SetModelInfoBox([this](const QString &Message) { FShown << Message; });
    }
    void cleanup()
    {
        SetModelInfoBox({});
        FBed.EndChecked();
    }

    // The known names by exact comparison; the list sorted by the captions shown.
    void kindsAndCaptions()
    {
        // One name differs from a known method only in case and the other is unknown. Both are
        // expected to keep their database name as caption and to be makUnknown.
        Host().Exec("INSERT INTO email_algorithm (algorithm_name, list_order) VALUES ('tallyra keyword', 4), "
                    "('Bayes', 5)");
        QVERIFY(FBed.Start());
        TAlgorithmsPtr list(TMailAlgorithmList::CreateFromDB());
        // The order follows the caption, not the name or list_order: "Tallyra AI" leads as "AI
        // categorisation", and "Bayes" with list_order 5 comes before "tallyra keyword" with 4.
        QCOMPARE(Names(*list), (QStringList{"Tallyra AI|AI categorisation", "Bayes|Bayes",
                                            "Tallyra Keyword|Keyword categorisation",
                                            "Patternmatching only|Pattern-matching only",
                                            "tallyra keyword|tallyra keyword"}));
        const QList<QPair<QString, int>> kinds{{"Patternmatching only", makPatternMatching},
                                               {"Tallyra AI", makAi},
                                               {"Tallyra Keyword", makKeyword},
                                               {"tallyra keyword", makUnknown},
                                               {"Bayes", makUnknown}};
        for (const auto &[name, kind] : kinds) {
            // The lookup has to respect case, since "Tallyra Keyword" and "tallyra keyword" are
            // both in the list and have different kinds.
            const auto *method = static_cast<TMailAlgorithm *>(list->GetByDBName(name));
            QVERIFY2(method, qPrintable(name));
            QCOMPARE(method->Kind(), kind);
        }
    }

    // The active method by name without regard to case (the last such); none when no method has it; a
    // refusal raises with its operation.
    void theActiveMethod()
    {
        GrantEmail();
        QVERIFY(FBed.Start());
        TAlgorithmsPtr list(TMailAlgorithmList::CreateFromDB());
        QCOMPARE(list->Algorithm(list->GetActive())->DBName(), QStringLiteral("Patternmatching only"));
        auto *keyword = static_cast<TMailAlgorithm *>(list->GetByDBName(QStringLiteral("Tallyra Keyword")));
        keyword->SetActive();
        QCOMPARE(FBed.Value("SELECT algorithm_name FROM email_active_algorithm"), QStringLiteral("Tallyra Keyword"));
        // Compares pointers: GetActive() gives an index into this same list, so the very object
        // that was activated must come back.
        QCOMPARE(list->Algorithm(list->GetActive()), keyword);
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'TALLYRA AI'");
        QCOMPARE(list->Algorithm(list->GetActive())->DBName(), QStringLiteral("Tallyra AI"));
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Gone'");
        // The result is -1 when no entry matches, so it has to be checked before it is used as an
        // index.
        QCOMPARE(list->GetActive(), -1);
        // Two methods whose names differ in case: the last one.
        Host().Exec("INSERT INTO email_algorithm (algorithm_name, list_order) VALUES ('tallyra ai', 9)");
        // The first list was read before the row was added, so a second one is needed to contain
        // both spellings.
        TAlgorithmsPtr twice(TMailAlgorithmList::CreateFromDB());
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra AI'");
        const int active = twice->GetActive();
        QVERIFY(active >= 0);
        // By caption, "Tallyra AI" is at index 0 and "tallyra ai" at index 3. The stored name
        // equals the first exactly, yet 3 is expected; an answer of 0 would fail here when i
        // reaches 3.
        for (int i = active + 1; i < twice->Count(); ++i)
            QVERIFY(twice->Algorithm(i)->DBName().compare(QStringLiteral("tallyra ai"), Qt::CaseInsensitive) != 0);
        // Refusals raise and show nothing themselves.
        TSpFault fault;
        fault.ResultCode = 2;
        Host().InjectFault("AEmailSetActiveAlgorithm", fault);
        QString log;
        QCOMPARE(AlgRaisedText([&] { keyword->SetActive(); }, &log), QStringLiteral("Unknown algorithm (2)."));
        QVERIFY2(log.contains(QStringLiteral("SetActive")) && log.contains(QStringLiteral("EmailAlgorithmCommU")),
                 qPrintable(log));
        // The earlier fault is removed before the next is set, so each check has only one failing
        // call.
        Host().ClearFaults();
        Host().InjectFault("AEmailGetActiveAlgorithm", fault);
        QVERIFY(!AlgRaisedText([&] { list->GetActive(); }, &log).isEmpty());
        QVERIFY2(log.contains(QStringLiteral("GetActive")), qPrintable(log));
        Host().ClearFaults();
        Host().InjectFault("AEmailGetAllAlgorithmsProvider", fault);
        // When CreateFromDB() raises, the pointer is never built and there is nothing to free. If
        // it returned normally, the lambda would free the list and the empty text would fail the
        // check.
        QVERIFY(!AlgRaisedText([&] { TAlgorithmsPtr none(TMailAlgorithmList::CreateFromDB()); }, &log).isEmpty());
        QVERIFY2(log.contains(QStringLiteral("CreateFromDB")), qPrintable(log));
        QCOMPARE(Shown(), QStringList{});
    }

    // The calls for categories and keywords: what the server holds afterwards and what is shown.
    void categoriesAndKeywords()
    {
        GrantEmail();
        QVERIFY(FBed.Start());
        QCOMPARE(EmailAddCat(QStringLiteral("Orders")), 0);
        QCOMPARE(EmailAddCat(QStringLiteral("Billing")), 0);
        QCOMPARE(EmailAddCat(QStringLiteral("Orders")), 3);
        QCOMPARE(Shown(), QStringList{ErrorPrefix + QStringLiteral("The category already exists.")});
        QCOMPARE(EmailAddCatKeyword(QStringLiteral("Orders"), QStringLiteral("delivery")), 0);
        QCOMPARE(EmailAddCatKeyword(QStringLiteral("Orders"), QStringLiteral("tracking")), 0);
        // Keywords are compared without regard to case: "Delivery" counts as the "delivery"
        // already there, and the first spelling stays. Unlike a duplicate category, code 3 is not
        // reported to the user here.
        QCOMPARE(EmailAddCatKeyword(QStringLiteral("Orders"), QStringLiteral("Delivery")), 3); // has it: nothing shown
        QCOMPARE(Shown(), QStringList{});
        // The entry put in beforehand shows that the read adds to the list, so a caller who wants
        // only the category's keywords must pass an empty one.
        QStringList keywords{QStringLiteral("kept")};
        QCOMPARE(EmailGetCatKeywords(QStringLiteral("Orders"), keywords), 0);
        QCOMPARE(keywords, (QStringList{"kept", "delivery", "tracking"})); // appended
        // A refused read reads nothing and shows nothing.
        keywords.clear();
        QVERIFY(EmailGetCatKeywords(QStringLiteral("Missing"), keywords) != 0);
        QCOMPARE(keywords, QStringList{});
        QCOMPARE(Shown(), QStringList{});
        QCOMPARE(EmailAddCatKeyword(QStringLiteral("Missing"), QStringLiteral("x")), 2);
        QCOMPARE(Shown().size(), 1);
        QCOMPARE(EmailDelAllCatKeywords(QStringLiteral("Orders")), 0);
        // Only "Orders" had keywords, so the whole table must be empty. The category itself
        // remains, as the last column check shows.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_category_keyword"), QStringLiteral("0"));
        QCOMPARE(EmailDelCat(QStringLiteral("Billing")), 0);
        QCOMPARE(EmailDelCat(QStringLiteral("Billing")), 2);
        QCOMPARE(Shown(), QStringList{ErrorPrefix + QStringLiteral("The category does not exist.")});
        QCOMPARE(FBed.Column("SELECT category_name FROM email_category"), QStringList{"Orders"});
        // Without "email" own every write is refused and shown.
        GrantEmail("read");
        QCOMPARE(EmailAddCat(QStringLiteral("Support")), 1000);
        QCOMPARE(Shown().size(), 1);
    }

    // Activation per method and the parameters: a refusal shows the error and logs the arguments with the
    // flag as "true" / "false".
    void activationAndParameters()
    {
        GrantEmail();
        Host().Exec("INSERT INTO email_category (category_name) VALUES ('Billing'), ('Support')");
        Host().Exec("INSERT INTO email_algorithm_param (algorithm_name, alg_param_name, alg_param_value, "
                    "alg_param_type, list_order) VALUES ('Tallyra Keyword', 'min_hits', '2', 'integer', 1), "
                    "('Tallyra Keyword', 'weight', '1.5', 'float', 2)");
        QVERIFY(FBed.Start());
        const QString keyword = QStringLiteral("Tallyra Keyword");
        QCOMPARE(EmailSetAlgorithmCat(keyword, QStringLiteral("Billing"), true), 0);
        QCOMPARE(EmailSetAlgorithmCat(keyword, QStringLiteral("Support"), false), 0);
        QStringList categories, active;
        // The two lists run in parallel: active[i] is the flag of categories[i], given as the text
        // "1" or "0".
        QCOMPARE(EmailGetAlgorithmCats(keyword, categories, active), 0);
        QCOMPARE(categories, (QStringList{"Billing", "Support"}));
        QCOMPARE(active, (QStringList{"1", "0"}));
        // Emptied so that the values read for the keyword method cannot satisfy the next
        // comparison.
        categories.clear();
        active.clear();
        QCOMPARE(EmailGetAlgorithmCats(QStringLiteral("Tallyra AI"), categories, active), 0);
        QCOMPARE(active, (QStringList{"0", "0"})); // none set for that method
        {
            // The capture lives only in this block, so its log holds the refused call and the
            // previous logger is back for the rest of the test.
            TAlgorithmLogCapture log;
            // A missing category gives 3 here but 2 from EmailDelCat(), so the codes have meaning
            // only per call.
            QCOMPARE(EmailSetAlgorithmCat(keyword, QStringLiteral("Gone"), false), 3);
            QCOMPARE(Shown(), QStringList{ErrorPrefix + QStringLiteral("The category does not exist (3).")});
            QVERIFY2(log.Text().contains(QStringLiteral("Error in: AEmailSetAlgorithmCat (3)")) &&
                         log.Text().contains(QStringLiteral("Params: Tallyra Keyword,Gone,false")),
                     qPrintable(log.Text()));
        }
        QStringList names, values, types;
        // Three parallel lists, where index 1 is "weight", "1.5", "float". Values are text
        // whatever their type, and changes are sent as text too.
        QCOMPARE(EmailGetAlgorithmParams(keyword, names, values, types), 0);
        QCOMPARE(names, (QStringList{"min_hits", "weight"}));
        QCOMPARE(values, (QStringList{"2", "1.5"}));
        QCOMPARE(types, (QStringList{"integer", "float"}));
        QCOMPARE(EmailChangeAlgorithmParam(keyword, QStringLiteral("weight"), QStringLiteral("2.25")), 0);
        QCOMPARE(FBed.Value("SELECT alg_param_value FROM email_algorithm_param WHERE alg_param_name = 'weight'"),
                 QStringLiteral("2.25"));
        QCOMPARE(EmailChangeAlgorithmParam(keyword, QStringLiteral("nothing"), QStringLiteral("1")), 3);
        QCOMPARE(Shown(), QStringList{ErrorPrefix + QStringLiteral("Unknown parameter (3).")});
        // A read of an unknown method: the lists as they were, nothing shown.
        QVERIFY(EmailGetAlgorithmParams(QStringLiteral("Gone"), names, values, types) != 0);
        QCOMPARE(names, (QStringList{"min_hits", "weight"}));
        QCOMPARE(Shown(), QStringList{});
    }

    void joinedValues()
    {
        QCOMPARE(JoinValues({}), QString());
        QCOMPARE(JoinValues({QStringLiteral("a")}), QStringLiteral("a"));
        // An empty value keeps its place between the commas, so positions are not shifted.
        QCOMPARE(JoinValues({QStringLiteral("a"), QString(), QStringLiteral("c")}), QStringLiteral("a,,c"));
    }

    // The demo rows through the readers: the keyword method active with its categories, keywords and
    // parameters.
    void demoRowsPassTheReaders()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        TAlgorithmsPtr list(TMailAlgorithmList::CreateFromDB());
        const int active = list->GetActive();
        QVERIFY(active >= 0);
        // Kind() returns an int, and QCOMPARE wants both sides of the same type, hence the
        // conversion.
        QCOMPARE(list->Algorithm(active)->Kind(), int(makKeyword));
        QStringList categories, flags, keywords, names, values, types;
        QCOMPARE(EmailGetAlgorithmCats(list->Algorithm(active)->DBName(), categories, flags), 0);
        // Lower bounds instead of exact lists, so demo rows can be added without changing the
        // test.
        QVERIFY(categories.size() >= 3 && flags.contains(QStringLiteral("1")));
        QCOMPARE(EmailGetCatKeywords(categories.first(), keywords), 0);
        QVERIFY(!keywords.isEmpty());
        QCOMPARE(EmailGetAlgorithmParams(list->Algorithm(active)->DBName(), names, values, types), 0);
        QVERIFY(!names.isEmpty());
        for (const QString &v : values) {
            bool ok = false;
            v.toDouble(&ok);
            QVERIFY2(ok, qPrintable(v));
        }
        QCOMPARE(Shown(), QStringList{});
    }
};

QTEST_MAIN(TEmailAlgorithmStartTest)
#include "emailalgorithm_start_qtest.moc"
