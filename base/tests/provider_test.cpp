/*
 * Tests how a procedure is run through a dataset and how its outcome becomes an exception or a
 * code with a text. FakeDataSet plays the server: a test sets the return value, the fault text and
 * an optional function that throws, and the fake records what it was sent. OpenCds reports failure
 * by raising ERQDatabaseException, OpenCdsResult by its return value and a text. The tables fix
 * which source wins when several are present, such as the server's fault text before the text
 * registered for a code.
 */
#include "errortexts.h"
#include "exceptions.h"
#include "provider.h"
#include "rqfakes_helper.h"

#include <QMap>
#include <QObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A dataset whose request "runs" when opened: the outputs are there only after Open was called.
class FakeDataSet : public IProviderDataSet
{
public:
    QString name = QStringLiteral("cdsFakeGet");
    // The input names HasParam accepts. A name outside this list makes the call fail with code -1,
    // as "@nope" does in the cases below.
    QStringList inputs = {"@active_user", "@orgarea_name", "@max_rows", "@flag", "@c", "@password", "@ratio"};
    bool hasFault = true;
    // 0 is success. An invalid QVariant means that no code came back, as after a lost connection.
    QVariant returnValue = 0;
    QString fault;
    std::function<void()> failOpen; // raises after the procedure ran
    QList<QVariantMap> rows;

    // Sorted by name, so a test can see which parameters were set and to what, but not in which
    // order.
    QMap<QString, QVariant> sent;
    QString index;
    // Tells a call with an empty text apart from no call at all, which index alone cannot.
    bool indexSet = false;
    bool open = false;
    bool ran = false;
    int row = 0;

    QString Name() const override { return name; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    void FetchParams() override {}
    bool HasParam(const QString &n) const override
    {
        return n == QLatin1String("RETURN_VALUE") || inputs.contains(n) ||
               (hasFault && n == QLatin1String("@FaultMessage"));
    }
    void SetParam(const QString &n, const QVariant &v) override { sent.insert(n, v); }
    QVariant ParamValue(const QString &n) const override
    {
        // Before Open there are no outputs, so reading the return value too early gives an invalid
        // QVariant and not a 0 that looks like success.
        if (!ran)
            return QVariant();
        if (n == QLatin1String("RETURN_VALUE"))
            return returnValue;
        if (n == QLatin1String("@FaultMessage") && hasFault)
            return fault;
        return QVariant();
    }
    void SetIndexFieldNames(const QString &names) override
    {
        index = names;
        indexSet = true;
    }
    void Open() override
    {
        // Set before failOpen, so that after a throw the return value can be read while the
        // dataset stays closed. The cases that combine an exception with a code depend on this.
        ran = true;
        if (failOpen)
            failOpen();
        open = true;
        row = 0;
    }
    int RecordCount() const override { return int(rows.size()); }
    void First() override { row = 0; }
    void Next() override { ++row; }
    bool Eof() const override { return row >= rows.size(); }
    // Fields are known from the first row, so a dataset without rows has none.
    bool HasField(const QString &f) const override { return !rows.isEmpty() && rows.first().contains(f); }
    QVariant FieldValue(const QString &f) const override
    {
        // Past the last row the answer is an invalid QVariant, because at() must not be called
        // with an index out of range.
        return row < rows.size() ? rows.at(row).value(f) : QVariant();
    }
};

const QVariantList NoParams;

class ProviderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Code 2 gets a text for this procedure. Code 3 is left without one, so that a case can
        // reach the text for unknown errors.
        SetErrorText(QStringLiteral("cdsFakeGet"), 2, QStringLiteral("The fake area does not exist."));
    }
};

TEST_F(ProviderTest, FailuresRaiseWithTheFittingTextAndCode)
{
    struct Case
    {
        const char *name;
        QVariant returnValue;
        bool hasFault;
        QString fault;
        QVariantList params;
        std::function<void()> failOpen;
        std::optional<int> code; // empty: no exception
        QString message;
    };
    // How the text is chosen: code 4 with the fault "  Busy " gives the trimmed "Busy", code 2
    // without a fault gives the registered text, and code 3 with a blank fault ends at the text
    // for unknown errors. An exception without a code of its own becomes -1, but a nonzero return
    // value goes before the exception's message. With HResultUnexpected the return value alone
    // decides, so 0 is a success although Open threw.
    const Case cases[] = {
        {"success", 0, true, QString(), NoParams, nullptr, std::nullopt, QString()},
        {"code with fault text", 4, true, QStringLiteral("  Busy "), NoParams, nullptr, 4,
         QStringLiteral("Busy")},
        {"code without fault parameter", 2, false, QString(), NoParams, nullptr, 2,
         QStringLiteral("The fake area does not exist.")},
        {"code with blank fault text", 3, true, QStringLiteral("  "), NoParams, nullptr, 3,
         QStringLiteral("Unknown error for procedure cdsFakeGet (3).")},
        {"unknown parameter name",
         0,
         true,
         QString(),
         {QStringLiteral("nope"), 1},
         nullptr,
         -1,
         QStringLiteral("Parameter '@nope' not found")},
        {"broken connection", QVariant(), true, QString(), NoParams,
         [] { throw ESocketError(QStringLiteral("Connection reset by peer")); }, -1,
         QStringLiteral("Connection with the database failed.")},
        {"unexpected answer, code 0", 0, true, QString(), NoParams,
         [] {
             throw EProviderError(QStringLiteral("Catastrophic failure"), EProviderError::HResultUnexpected);
         },
         std::nullopt, QString()},
        {"unexpected answer, code 2", 2, true, QString(), NoParams,
         [] {
             throw EProviderError(QStringLiteral("Catastrophic failure"), EProviderError::HResultUnexpected);
         },
         2, QStringLiteral("The fake area does not exist.")},
        {"other failure with a code", 2, true, QString(), NoParams,
         [] { throw std::runtime_error("Record not found"); }, 2,
         QStringLiteral("The fake area does not exist.")},
        {"other failure without a code", 0, true, QString(), NoParams,
         [] { throw std::runtime_error("Record not found"); }, -1, QStringLiteral("Record not found")},
    };
    TTestObject obj(QString(), QStringLiteral("o1"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataSet ds;
        ds.returnValue = c.returnValue;
        ds.hasFault = c.hasFault;
        ds.fault = c.fault;
        ds.failOpen = c.failOpen;
        // Only ERQDatabaseException is caught, so a cause that came through unconverted would fail
        // the test.
        try {
            OpenCds(ds, &obj, QStringLiteral("LoadAll"), QString(), c.params);
            EXPECT_FALSE(c.code.has_value()) << "no exception";
            // In the case "unexpected answer, code 0" Open threw before it could set open, so a
            // success with a closed dataset is accepted there.
            EXPECT_TRUE(ds.IsOpen() || c.failOpen);
        } catch (const ERQDatabaseException &e) {
            // Has to stop the test when no code is expected, since the next line dereferences the
            // optional.
            ASSERT_TRUE(c.code.has_value()) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorCode(), *c.code);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.SPName(), QStringLiteral("cdsFakeGet"));
            EXPECT_EQ(e.ProcedureName(), QStringLiteral("LoadAll"));
            EXPECT_EQ(e.Module(), QStringLiteral("TTestObject"));
            EXPECT_EQ(e.ObjRef(), &obj);
            EXPECT_FALSE(ds.IsOpen());
        }
    }
}

TEST_F(ProviderTest, ResultFormRaisesNothing)
{
    struct Case
    {
        const char *name;
        QVariant returnValue;
        QString fault;
        QVariantList params;
        std::function<void()> failOpen;
        int code;
        QString text;
    };
    // A lost connection keeps the socket's own message here, where OpenCds replaces it with a
    // general one. The unexpected answer with code 0 again counts as success.
    const Case cases[] = {
        {"success", 0, QString(), NoParams, nullptr, 0, QString()},
        {"busy", 4, QStringLiteral("Busy"), NoParams, nullptr, 4, QStringLiteral("Busy")},
        {"unknown parameter never runs",
         0,
         QString(),
         {QStringLiteral("@nope"), QStringLiteral("x")},
         nullptr,
         -1,
         QStringLiteral("Parameter '@nope' not found")},
        {"lost connection never runs", QVariant(), QString(), NoParams,
         [] { throw ESocketError(QStringLiteral("Connection reset by peer")); }, -1,
         QStringLiteral("Connection reset by peer")},
        {"unexpected answer: the code decides", 0, QString(), NoParams,
         [] {
             throw EProviderError(QStringLiteral("Catastrophic failure"), EProviderError::HResultUnexpected);
         },
         0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataSet ds;
        ds.returnValue = c.returnValue;
        ds.fault = c.fault;
        ds.failOpen = c.failOpen;
        // Neither starting value is expected by a case, so a call that leaves one untouched is
        // noticed. On success the old text must be cleared.
        QString fault = QStringLiteral("stale");
        int code = 99;
        EXPECT_NO_THROW(
            code = OpenCdsResult(ds, "TAppSrvConn", QStringLiteral("Get"), QString(), fault, c.params));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fault, c.text);
    }
}

TEST_F(ProviderTest, ParametersAreSetByKindAndShownInTheParameterText)
{
    FakeDataSet ds;
    // Code 2 makes OpenCds raise, and the exception then carries the parameter text to compare.
    ds.returnValue = 2;
    ds.hasFault = false;
    // Read as pairs of name and value: 17 elements make eight pairs and one last name without a
    // value.
    const QVariantList params = {QStringLiteral("active_user"),
                                 QStringLiteral("admin"), // "@" added
                                 QStringLiteral("@orgarea_name"),
                                 QString(), // empty: null
                                 QStringLiteral("@max_rows"),
                                 201,
                                 QStringLiteral("@flag"),
                                 true,
                                 QStringLiteral("@c"),
                                 QChar(u'x'),
                                 QStringLiteral("@password"),
                                 QStringLiteral("s3cret"),
                                 QStringLiteral("@ratio"),
                                 1.5, // not set
                                 42,
                                 QStringLiteral("skipped"), // name not a text
                                 QStringLiteral("@odd")};   // ignored
    // For the double only the name appears, without "=" and value. The pair that starts with 42
    // and the lone "@odd" leave no trace.
    const QString text =
        QStringLiteral("@active_user=\"admin\", @orgarea_name=\"\", @max_rows=201, @flag=True, "
                       "@c=\"x\", @password=*****, @ratio");
    EXPECT_EQ(CdsParamText(params), text);
    try {
        OpenCds(ds, "TAppSrvConn", QStringLiteral("Get"), QString(), params);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ParamText(), text);
        EXPECT_EQ(e.Module(), QStringLiteral("TAppSrvConn"));
        EXPECT_EQ(e.ObjRef(), nullptr);
    }
    // The map returns its keys sorted, hence this order. "@ratio" is absent although the dataset
    // has that parameter, because its value is of a kind that is not set.
    EXPECT_EQ(ds.sent.keys(),
              (QStringList{"@active_user", "@c", "@flag", "@max_rows", "@orgarea_name", "@password"}));
    EXPECT_EQ(ds.sent.value("@active_user"), QVariant(QStringLiteral("admin")));
    // A name that was never sent would also give a null here; the key list above rules that out.
    EXPECT_TRUE(ds.sent.value("@orgarea_name").isNull());
    EXPECT_EQ(ds.sent.value("@max_rows"), QVariant(201));
    EXPECT_EQ(ds.sent.value("@flag"), QVariant(true));
    EXPECT_EQ(ds.sent.value("@c"), QVariant(QStringLiteral("x")));
    EXPECT_EQ(ds.sent.value("@password"), QVariant(QStringLiteral("s3cret"))); // sent as given
    // An empty index text must not be passed on to the dataset.
    EXPECT_FALSE(ds.indexSet);
}

TEST_F(ProviderTest, SecretValuesAreMaskedInTheText)
{
    // Case and a leading "@" make no difference. "ssoCodeChallenge" is masked but "ssoCodeX" is
    // not, so a name that merely starts with a masked one stays readable, and "key" alone is not
    // enough either.
    const struct
    {
        const char *name;
        bool masked;
    } cases[] = {
        {"password", true},         {"@NewPassword", true}, {"encryptionKey", true}, {"@SSOCODE", true},
        {"ssoCodeChallenge", true}, {"user", false},        {"ssoCodeX", false},     {"key", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second pair checks that masking hides one value only and that the text after it goes
        // on as usual.
        const QString text =
            CdsParamText({QString::fromLatin1(c.name), QStringLiteral("v"), QStringLiteral("n"), 7});
        EXPECT_EQ(text.contains(QLatin1String("*****")), c.masked) << text.toStdString();
        EXPECT_EQ(text.contains(QLatin1String("\"v\"")), !c.masked);
        EXPECT_TRUE(text.endsWith(QLatin1String(", @n=7")));
    }
}

TEST_F(ProviderTest, IndexFieldsAndCallers)
{
    FakeDataSet ds;
    // The sorted form takes a list of fields and joins it with semicolons into one index text.
    OpenCdsSorted(ds, "X", QStringLiteral("Get"), {QStringLiteral("name"), QStringLiteral("id")}, NoParams);
    EXPECT_EQ(ds.index, QStringLiteral("name;id"));
    EXPECT_TRUE(ds.IsOpen());

    QObject form;
    TTestObject obj;
    // A caller can be built from either kind of object. Both give their class name as the module,
    // but only the TTestObject is kept as the object reference; for a plain QObject that stays
    // null.
    const TCdsCaller fromObject(&obj);
    const TCdsCaller fromForm(&form);
    EXPECT_EQ(fromObject.Module, QStringLiteral("TTestObject"));
    EXPECT_EQ(fromObject.Object, &obj);
    EXPECT_EQ(fromForm.Module, QStringLiteral("QObject"));
    EXPECT_EQ(fromForm.Object, nullptr);
}

TEST_F(ProviderTest, FieldReadersAndJoin)
{
    FakeDataSet ds;
    // One row with a text, two numbers and a field that exists but holds no value.
    ds.rows = {{{"name", "Sales"}, {"n", 2}, {"b", 1}, {"empty", QVariant()}}};
    OpenCds(ds, "X", QStringLiteral("Get"), QString(), NoParams);
    EXPECT_EQ(FieldStrDef(ds, "name", "d"), QStringLiteral("Sales"));
    EXPECT_EQ(FieldStrDef(ds, "missing", "d"), QStringLiteral("d"));
    // The field is there, so its empty value is returned; the default is only for fields that do
    // not exist.
    EXPECT_EQ(FieldStrDef(ds, "empty", "d"), QString());
    EXPECT_EQ(FieldIntDef(ds, "n", -1), 2);
    EXPECT_EQ(FieldIntDef(ds, "missing", -1), -1);
    EXPECT_TRUE(FieldBoolDef(ds, "b", false));
    // The default is true, so a false result shows that the 2 was read and judged.
    EXPECT_FALSE(FieldBoolDef(ds, "n", true)); // 2 is not true
    EXPECT_TRUE(FieldBoolDef(ds, "missing", true));

    EXPECT_EQ(JoinWithChar({}, u';'), QString());
    EXPECT_EQ(JoinWithChar({QStringLiteral("a")}, u';'), QStringLiteral("a"));
    // An empty first element still gets its separator, so positions in the joined text are kept.
    EXPECT_EQ(JoinWithChar({QString(), QStringLiteral("b")}, u';'), QStringLiteral(";b"));
}

TEST_F(ProviderTest, RaiseDBExceptionChoosesTheText)
{
    // The table below keeps pointers to these two objects, so they must outlive it.
    const std::runtime_error cause("Timeout expired");
    const ESocketError socketCause(QStringLiteral("Timeout expired"));
    // A fault text goes before everything else: code 5 comes with "Server says no" and the
    // exception's own message is ignored. An exception with code 0 is reported as -1, since 0
    // would mean success. A socket time-out keeps its message, unlike the connection reset in the
    // OpenCds cases. With code 2 the registered text is used, whether or not there is an
    // exception.
    const struct
    {
        const char *name;
        const std::exception *e;
        int code;
        QString fault;
        int expectedCode;
        QString message;
    } cases[] = {
        {"fault text wins", &cause, 5, QStringLiteral("Server says no"), 5, QStringLiteral("Server says no")},
        {"exception, code 0", &cause, 0, QString(), -1, QStringLiteral("Timeout expired")},
        {"socket time-out keeps its text", &socketCause, -1, QString(), -1,
         QStringLiteral("Timeout expired")},
        {"exception with a code", &cause, 2, QString(), 2, QStringLiteral("The fake area does not exist.")},
        {"code alone", nullptr, 2, QString(), 2, QStringLiteral("The fake area does not exist.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The cause is passed as a plain std::exception pointer, so the socket case must be
            // recognised by the object's real type. The parameter text is handed over ready-made
            // and must arrive unchanged.
            RaiseDBException(c.e, c.code, c.fault, nullptr, QStringLiteral("@a=1"),
                             QStringLiteral("cdsFakeGet"), QStringLiteral("Get"), QStringLiteral("M"));
            ADD_FAILURE() << "no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), c.expectedCode);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.ParamText(), QStringLiteral("@a=1"));
        }
    }
}

} // namespace
