/*
 * Checks that building one of the program's exception objects writes a log entry as a side effect,
 * and that the object still hands back its message, place, code and cause. The fixture starts a
 * real log file in a temporary folder; the tests create exceptions and then read that file back as
 * text, so the object and its log entry are compared side by side. One test uses a second master
 * logger whose log file is not started, and the last one looks at type names without any logger.
 */
#include "logger_helper.h"

#include "errortexts.h"
#include "exceptions.h"

// The log runs at DEBUG level because a program fault is written with that level: a log started at
// ERROR would leave the entry out and the counts below would be wrong.
class TExceptionTest : public TLogTest
{
protected:
    void SetUp() override
    {
        // Has to run first, since it creates the Master used on the next line.
        TLogTest::SetUp();
        Log = Master->CreateLog(QStringLiteral("Admin"));
        ASSERT_TRUE(Log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    }
    QStringList LoggedEntries() const { return Entries(ReadAll(Log->FileName())); }

    TRQLogger *Log = nullptr;
};

TEST_F(TExceptionTest, ProgramFaultCarriesItsPlaceAndLogsOnce)
{
    // Serves as a recognisable address for the ObjRef() comparison below; the test itself does not
    // read through it.
    auto *obj = reinterpret_cast<TRQObject *>(this);
    try {
        throw ERQException(QStringLiteral("TAgent"), QStringLiteral("SaveToDB"),
                           QStringLiteral("No such state"), obj);
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "No such state");
        EXPECT_EQ(GetExceptionMessage(e), QStringLiteral("No such state"));
        // The handler catches std::exception, so the place of the fault can be reached through
        // this cast only.
        auto *rq = dynamic_cast<const ERQException *>(&e);
        ASSERT_NE(rq, nullptr);
        EXPECT_EQ(rq->Module(), QStringLiteral("TAgent"));
        EXPECT_EQ(rq->ProcedureName(), QStringLiteral("SaveToDB"));
        EXPECT_EQ(rq->ObjRef(), obj);
        const ERQException copy = *rq; // copies do not log again
        EXPECT_EQ(copy.Message(), rq->Message());
    }
    // Read after the handler has ended, so an extra entry from the copy, or from destroying either
    // object, would be counted too.
    const QStringList entries = LoggedEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(Field(entries[0], QStringLiteral("Loglevel")), QStringLiteral("DEBUG")); // warning level
    EXPECT_EQ(Field(entries[0], QStringLiteral("Module")), QStringLiteral("TAgent"));
    EXPECT_EQ(Field(entries[0], QStringLiteral("Description")),
              QStringLiteral("Error in SaveToDB: No such state"));
}

TEST_F(TExceptionTest, DatabaseExceptionsLogOnceInTheirOwnForm)
{
    struct Case
    {
        // A function rather than a finished object, because creation is what logs: five ready-made
        // exceptions in the table would write five entries before the first count.
        std::function<ERQDatabaseException()> Make;
        int Code;
        QString Message;
        QString CauseText;
        QString Logged;
    };
    const QString params = QStringLiteral("@AgentId=7, @Name=\"Jane\"");
    const Case cases[] = {
        {[&] {
             // The message is looked up from the code, here 3. The log line carries the call and
             // the code in brackets, not the message.
             return ERQDatabaseException::CreateByCode(3, QStringLiteral("TGroup"), QStringLiteral("AddToDB"),
                                                       QStringLiteral("AGroupAdd"), params);
         },
         3, QStringLiteral("The group already exists."), QString(),
         QStringLiteral("AddToDB SP: AGroupAdd(@AgentId=7, @Name=\"Jane\")Error: [3] ")},
        {[&] {
             // The given text takes the place of the one for code 12, while the log line keeps the
             // same form as in the case before.
             return ERQDatabaseException::CreateWithText(12, QStringLiteral("Own text"),
                                                         QStringLiteral("TGroup"), QStringLiteral("AddToDB"),
                                                         QStringLiteral("AGroupAdd"), params);
         },
         12, QStringLiteral("Own text"), QString(),
         QStringLiteral("AddToDB SP: AGroupAdd(@AgentId=7, @Name=\"Jane\")Error: [12] ")},
        {[&] {
             // The user sees a general message, and the original text moves to CauseText()
             // together with its class name. A foreign exception has no database code, so -1
             // stands in.
             return ERQDatabaseException::CreateFromException(
                 ESocketError(QStringLiteral("Connection refused")), QStringLiteral("VQConn"),
                 QStringLiteral("CallSP"), QStringLiteral("AgentGet"), QString());
         },
         -1, QStringLiteral("Connection with the database failed."),
         QStringLiteral("Connection refused (ESocketError)"),
         QStringLiteral("CallSP SP: AgentGet()Error: Connection refused (ESocketError)")},
        {[&] {
             // Same exception type as above, but the text is passed on as the message: the general
             // wording depends on more than the type.
             return ERQDatabaseException::CreateFromException(
                 ESocketError(QStringLiteral("Timeout expired")), QStringLiteral("VQConn"),
                 QStringLiteral("CallSP"), QStringLiteral("AgentGet"), QString());
         },
         -1, QStringLiteral("Timeout expired"), QStringLiteral("Timeout expired (ESocketError)"),
         QStringLiteral("CallSP SP: AgentGet()Error: Timeout expired (ESocketError)")},
        {[&] {
             return ERQDatabaseException::CreateFromException(
                 std::runtime_error("bad reply"), QStringLiteral("VQConn"), QStringLiteral("Execute"),
                 QStringLiteral("AgentGet"), QString());
         },
         -1, QStringLiteral("bad reply"), QStringLiteral("bad reply (std::runtime_error)"),
         QStringLiteral("Execute SP: AgentGet()Error: bad reply (std::runtime_error)")},
    };
    int logged = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Logged.toStdString());
        try {
            throw c.Make();
        } catch (const ERQException &e) {
            auto *db = dynamic_cast<const ERQDatabaseException *>(&e);
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(db->ErrorCode(), c.Code);
            EXPECT_EQ(db->Message(), c.Message);
            EXPECT_EQ(db->CauseText(), c.CauseText);
        }
        const QStringList entries = LoggedEntries();
        // All cases write to the same file, so the expected size climbs from 1 to 5 and the newest
        // entry is the last.
        ASSERT_EQ(entries.size(), ++logged); // exactly one entry each
        // Field() trims what it returns, so the blank after "[3]" has to be trimmed from the
        // expected text as well.
        EXPECT_EQ(Field(entries.last(), QStringLiteral("Description")), c.Logged.trimmed());
    }
}

TEST_F(TExceptionTest, PasswordsInParameterTextAreMasked)
{
    const auto e = ERQDatabaseException::CreateByCode(
        5, QStringLiteral("TAgent"), QStringLiteral("SaveToDB"), QStringLiteral("AgentPasswordChange"),
        QStringLiteral("@AgentId=7, @Password=\"hunter2\", @OldPassword=\"swordfish\""));
    // The mask is seven asterisks whatever the length of the value: the two passwords have seven
    // and nine characters.
    EXPECT_EQ(e.ParamText(), QStringLiteral("@AgentId=7, @Password=\"*******\", @OldPassword=\"*******\""));
    EXPECT_EQ(e.SPName(), QStringLiteral("AgentPasswordChange"));
    EXPECT_EQ(e.Message(), QStringLiteral("The password has been used before."));
    // The REST road passes its request body as the parameter text.
    const auto rest = ERQDatabaseException::CreateByCode(
        5, QStringLiteral("VQConn"), QStringLiteral("CallSP"), QStringLiteral("AgentPasswordChange"),
        QStringLiteral("{\"inParams\":{\"AgentId\":7,\"NewPassword\":\"hunter2\"}}"));
    EXPECT_EQ(rest.ParamText(), QStringLiteral("{\"inParams\":{\"AgentId\":7,\"NewPassword\":\"*******\"}}"));
    // The object's own text was checked above; this looks at the file, which both calls have
    // written to by now.
    const QString text = ReadAll(Log->FileName());
    EXPECT_FALSE(text.contains(QLatin1String("hunter2")));
    EXPECT_FALSE(text.contains(QLatin1String("swordfish")));
}

TEST_F(TExceptionTest, NothingIsLoggedBeforeTheLogFilesStart)
{
    auto master = NewMaster();
    // The replaced master is kept and put back at the end, before the local one is destroyed on
    // leaving the test.
    TRQMasterLogger *installed = InstallMasterLogger(master.get());
    TRQLogger *log = master->CreateLog(QStringLiteral("Admin"));
    {
        ERQException e(QStringLiteral("TMain"), QStringLiteral("Create"), QStringLiteral("early"));
    }
    // InitLogToFile() was not called on this log, so an entry would have to show up in its buffer.
    EXPECT_TRUE(Entries(log->LogBuffer()).isEmpty());
    InstallMasterLogger(installed);
}

TEST(TExceptionNameTest, ClassNamesAreReadable)
{
    EXPECT_EQ(ExceptionClassName(ESocketError(QStringLiteral("x"))), QStringLiteral("ESocketError"));
    EXPECT_EQ(ExceptionClassName(std::logic_error("x")), QStringLiteral("std::logic_error"));
}
