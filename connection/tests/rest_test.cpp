// The REST road: request texts (body rules, escapes, query encoding, the Authorization value), the
// reply readers, and calls and batches against the test gateway over HTTPS.
#include "logcapture_helper.h"

#include "adminlog.h"
#include "batchcalls.h"
#include "jsonwriter.h"
#include "vqconnection.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/rqobject.h"
#include "base/textutils.h"
#include "gatewaytestbed.h"
#include "settings/registry.h"
#include "settings/rqregistry.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Builds the fault that InjectFault makes the test host answer with for one procedure. With
// statusOk left false a code such as 7 fails the call; with it true the same code counts as
// success, as BundleElementWithoutCode checks.
TSpFault SpFault(int code, bool statusOk = false)
{
    TSpFault f;
    f.ResultCode = code;
    f.StatusOk = statusOk;
    return f;
}

// Starts from a default fault and lets the lambda change single fields, so a test names just the
// deviation it needs and the other fields keep their defaults.
TReplyFault ReplyFault(const std::function<void(TReplyFault &)> &set)
{
    TReplyFault f;
    set(f);
    return f;
}

// ---- Request texts ----------------------------------------------------------------------------------

TEST(RestText, JsonStringEscapes)
{
    // The expected literals are pure ASCII. The slash is escaped too, control characters without a
    // short form become four upper-case hex digits, and 7F passes unescaped. Escapes work on
    // UTF-16 units, so U+1F600 becomes two: F600 hex is left after taking off 10000, its upper ten
    // bits 3D give D83D and its lower ten bits 200 give DE00.
    struct Case
    {
        QString In;
        QByteArray Out;
    } cases[] = {
        {QStringLiteral("plain"), "\"plain\""},
        {QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {QStringLiteral("http://x/y"), "\"http:\\/\\/x\\/y\""},
        {QStringLiteral("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
        {QString(QChar(1)) + QChar(0x1F), "\"\\u0001\\u001F\""},
        {QString(QChar(0x7F)), "\"\x7F\""},
        {QStringLiteral("\u00e4\u20ac"), "\"\\u00E4\\u20AC\""},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\"\\uD83D\\uDE00\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JsonStringLiteral(c.In), c.Out) << c.In.toStdString();
}

TEST(RestText, WriterKeepsMemberOrder)
{
    TJsonOut obj = TJsonOut::Object();
    // The names are out of alphabetical order on purpose. QJsonObject sorts its keys and would put
    // alpha first, so a writer built on it would fail here. Add and Append return the object they
    // extend, which is what allows the chaining.
    obj.Add("zeta", TJsonOut::Number(-5)).Add("alpha", TJsonOut::Null()).Add("mid", TJsonOut::Bool(true));
    obj.Add("list", TJsonOut::Array().Append(TJsonOut::String("x")).Append(TJsonOut::Number(1)));
    EXPECT_EQ(obj.ToJson(), QByteArray("{\"zeta\":-5,\"alpha\":null,\"mid\":true,\"list\":[\"x\",1]}"));
}

// Letters, digits and the four marks - . _ ~ pass through; other characters become lower-case hex
// escapes of their bytes. A space is %20, not a plus sign. The first table relies on the Latin-1
// code page being in force, where U+00E4 is the single byte e4.
TEST(RestText, QueryValueEncoding)
{
    struct Case
    {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("A&B Co"), QStringLiteral("A%26B%20Co")},
        {QStringLiteral("\u00e4"), QStringLiteral("%e4")},
        {QStringLiteral("aZ09-._~"), QStringLiteral("aZ09-._~")},
        {QStringLiteral("!#$&'()*+,/:;=?@[]"),
         QStringLiteral("%21%23%24%26%27%28%29%2a%2b%2c%2f%3a%3b%3d%3f%40%5b%5d")},
        {QStringLiteral("%\"<>"), QStringLiteral("%25%22%3c%3e")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeQueryValue(c.In), c.Out) << c.In.toStdString();

    // Under UTF-8 (code page 65001) a character is its UTF-8 bytes, one outside the BMP too.
    SetProgramAnsiCodePage(65001);
    // The number of escapes follows the encoded length: U+00F6 splits into the bits 00011 and
    // 110110, giving c3 b6, U+20AC takes three bytes and U+1F600 four. Encoding the two UTF-16
    // surrogates one by one would give six wrong bytes for the last.
    const Case utf8[] = {
        {QStringLiteral("Qu\u00f6r Test"), QStringLiteral("Qu%c3%b6r%20Test")},
        {QStringLiteral("\u20ac"), QStringLiteral("%e2%82%ac")},
        {QString::fromUcs4(U"a\U0001F600"), QStringLiteral("a%f0%9f%98%80")},
    };
    for (const Case &c : utf8)
        EXPECT_EQ(EncodeQueryValue(c.In), c.Out) << c.In.toStdString();
    // The code page is state of the whole program, not an argument of the encoder. Left at 65001,
    // it would turn the expected %e4 of a later test into %c3%a4.
    SetProgramAnsiCodePage(CodePageLatin1);
}

// What the client puts on the wire: a raw socket reads the request line, whose query must be exactly
// the encoder's bytes (lower-case escapes, nothing re-encoded) for names in either code page and every
// reserved character.
TEST(RestWire, TheRequestLineCarriesTheEncodedQuery)
{
    struct TWireCase
    {
        int CodePage;
        QString Company;
        QString User;
    };
    // The first company comes under both code pages, so the same text must give different bytes:
    // the euro sign is one byte in 1252 and three in UTF-8. The last user holds a literal %20,
    // which must go out as %2520; a client that took it for a finished escape would send it
    // unchanged.
    const TWireCase cases[] = {
        {1252, QStringLiteral("Caf\u00e9&Z\u00fcrich\u20ac"), QStringLiteral("ann")},
        {65001, QStringLiteral("Caf\u00e9&Z\u00fcrich\u20ac"), QStringLiteral("\u00e5sa")},
        {1252, QStringLiteral("a?b/c:d;e[f]g"), QStringLiteral("x@y=z+1")},
        {65001, QStringLiteral("!#$&'()*+,/:;=?@[]"), QStringLiteral("Qu\u00f6r %20")},
    };
    // Qt's network classes need an application object, so it is held for the whole test.
    auto app = EnsureCoreApplication();
    for (const TWireCase &c : cases) {
        SetProgramAnsiCodePage(c.CodePage);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one. The getsockname
        // call below reads it back in network byte order, which is why the base address later goes
        // through ntohs.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Listening starts before the thread and the client exist. A connection made before accept
        // is reached waits in the backlog instead of being refused.
        ASSERT_EQ(::listen(listener, 1), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        // Written by the peer thread and read by the test thread after the join; there is no lock,
        // so the join is what makes the reading valid.
        QByteArray received;
        std::thread peer([&] {
            const int s = ::accept(listener, nullptr, nullptr);
            if (s < 0)
                return;
            char buffer[4096];
            // Stays -1 until the end of the headers has been seen; from then on it is the total
            // size of the request in bytes.
            qsizetype needed = -1;
            for (;;) {
                const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received.append(buffer, n);
                const qsizetype head = received.indexOf("\r\n\r\n");
                if (head >= 0 && needed < 0) {
                    const qsizetype at = received.toLower().indexOf("content-length:");
                    // The total is the header end, 4 bytes for the blank line and the announced
                    // body length. With the headers ending at 200 and a length of 40 the loop
                    // reads until 244 bytes are there. The 15 skips the text "content-length:";
                    // the lower-case copy used for the search has the same offsets as the
                    // original. Without such a header the body counts as empty.
                    needed = head + 4 + (at >= 0 ? received.mid(at + 15, received.indexOf("\r\n", at) - at - 15).trimmed().toLongLong() : 0);
                }
                // The whole request is taken in before the answer goes out. Closing a socket with
                // unread input can reset the connection, and the client could then lose the reply.
                if (needed >= 0 && received.size() >= needed)
                    break;
            }
            // The smallest reply that the client takes as a success: a result object with code 0.
            // The length is computed from the body, so the text can be changed without touching
            // the header.
            const QByteArray body = "{\"result\":{\"resultCode\":0}}";
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ::send(s, answer.constData(), size_t(answer.size()), 0);
            ::close(s);
        });
        {
            TVQClientSettings settings;
            settings.TimeoutMs = 30000;
            // The second argument bypasses proxies, as ClientProxyFromTheEnvironment shows.
            // Without it an https_proxy or similar setting of the machine could take the request
            // away from this socket.
            TVQConnection conn(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)), true,
                               QByteArray("k"), "ts", c.User, "quorAdmin", c.Company, settings);
            TJSONHandle h;
            EXPECT_EQ(conn.CallSP("ParamGetByName", {"param_name", "Greeting"}, QString(), 0, {}, h), 0);
        }
        // Waits for the peer to finish before its buffer is examined and before the listener it
        // accepts on is closed.
        peer.join();
        ::close(listener);
        // The company comes before the user name, and the values are taken from the encoder
        // itself, whose own output RestText pins down. The encoded text is pure ASCII, so toLatin1
        // loses nothing.
        const QByteArray expected = "POST /vqClient/quorAdmin/api/callSP/v2/spName/ParamGetByName?company=" +
                                    EncodeQueryValue(c.Company).toLatin1() + "&userName=" +
                                    EncodeQueryValue(c.User).toLatin1() + " HTTP/1.1";
        // Compares the text before the first line end, which is the request line; headers and body
        // are left to SingleCallRequestAndReply.
        EXPECT_EQ(received.left(received.indexOf("\r\n")).toStdString(), expected.toStdString())
            << c.CodePage << " " << c.Company.toStdString();
    }
    SetProgramAnsiCodePage(CodePageLatin1);
}

// The value depends on just the time text and the key bytes, so fixed input gives a fixed result
// of 64 lower-case hex digits. SingleCallRequestAndReply expects the same value in the header, so
// the test bed's session has to yield it as well; change both together.
TEST(RestText, AuthorizationValue)
{
    EXPECT_EQ(
        BuildAuthorizationValue(QStringLiteral("20240517 09:30:00"), QByteArray::fromHex("5ac317e8904b2d66")),
        QStringLiteral("58249d5059fa3356c04a10511598d294158e2f3d70d419861845a7df56aba7ca"));
}

// Arguments are a flat list of name, value, name, value. A leading @ is dropped from names,
// booleans become 1 and 0, and byte arrays are read in the program's code page. 9007199254740993
// is 2 to the 53rd plus 1, which a double cannot hold, so integers must not pass through one. A
// last name without a value is left out, as with "odd".
TEST(RestText, ArgumentPairs)
{
    struct Case
    {
        QVariantList Args;
        QByteArray Json;
    } cases[] = {
        {{}, "{}"},
        {{QStringLiteral("@orgarea_name"), QStringLiteral("Sales")}, "{\"orgarea_name\":\"Sales\"}"},
        {{QStringLiteral("on"), true, QStringLiteral("off"), false}, "{\"on\":1,\"off\":0}"},
        {{QStringLiteral("big"), qint64(9007199254740993LL), QStringLiteral("n"), -7},
         "{\"big\":9007199254740993,\"n\":-7}"},
        {{QByteArray("ansi"), QByteArray("\xe4")}, "{\"ansi\":\"\\u00E4\"}"},
        {{QStringLiteral("c"), QChar(u'x'), QStringLiteral("odd")}, "{\"c\":\"x\"}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameValPairsToJSON(c.Args).ToJson(), c.Json);
}

// The argument number in the message counts from 0 over the flat list, names included: in a, 1,
// rate, 1.5 the bad value is number 3. A name that is not a string gets a message without a
// number. The fraction is refused with an exception rather than rounded.
TEST(RestText, ArgumentsJsonCannotCarry)
{
    TLogCapture log;
    struct Case
    {
        QVariantList Args;
        QString Message;
    } cases[] = {
        {{QStringLiteral("a"), 1, QStringLiteral("rate"), 1.5},
         QStringLiteral("Invalid variant type (vtExtended) for argument 3 (value for \"rate\").")},
        {{QStringLiteral("p"), QVariant::fromValue<void *>(nullptr)},
         QStringLiteral("Invalid variant type (vtPointer) for argument 1 (value for \"p\").")},
        {{QStringLiteral("l"), QVariantList{1}},
         QStringLiteral("Invalid variant type (vtVariant) for argument 1 (value for \"l\").")},
        {{42, QStringLiteral("x")}, QStringLiteral("Invalid variant type (vtVariant), string type expected")},
    };
    for (const Case &c : cases) {
        try {
            NameValPairsToJSON(c.Args);
            ADD_FAILURE() << "no exception for " << c.Message.toStdString();
        } catch (const ERQException &e) {
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.Module(), QStringLiteral("VQConn"));
        }
    }
    // A batch takes no call with such an argument.
    TBatchCallList list;
    // The arguments are checked while the call is being added, so the exception comes before
    // Execute. The list must be left as it was, with no half-added call that a later Execute would
    // send.
    EXPECT_THROW(list.AddCall("X", {QStringLiteral("f"), 2.5}, QString(), 0, nullptr, nullptr), ERQException);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.HasCalls());
}

// Empty parts are left out of an element instead of being sent as empty objects. Option 4 asks for
// FaultMessage, but in these cases just when no output parameter is named: adding agent_id
// replaces it. Accepted codes get a 0 appended, so 5 and 7 become 5, 7, 0 and a plain success
// stays accepted.
TEST(RestText, BatchElementBodyRules)
{
    struct Case
    {
        QVariantList Args;
        quint8 Options;
        QList<qint32> OkCodes;
        QList<TDBParamDef> Out;
        QByteArray Json;
    } cases[] = {
        {{}, 0, {}, {}, "{\"spName\":\"P\"}"},
        {{QStringLiteral("@a"), 1}, 0, {}, {}, "{\"spName\":\"P\",\"inParams\":{\"a\":1}}"},
        {{}, 4, {}, {}, "{\"spName\":\"P\",\"outParams\":{\"FaultMessage\":\"string\"}}"},
        {{}, 4, {}, {DBParam::agent_id}, "{\"spName\":\"P\",\"outParams\":{\"agent_id\":\"INT\"}}"},
        {{QStringLiteral("a"), QStringLiteral("x")},
         0,
         {5, 7},
         {DBParam::last_name},
         "{\"spName\":\"P\",\"inParams\":{\"a\":\"x\"},\"outParams\":{\"last_name\":\"string\"},"
         "\"okResultCodes\":[5,7,0]}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BatchCallElement("P", c.Args, c.Options, c.OkCodes, c.Out).ToJson(), c.Json);

    TBatchCallList list;
    list.AddCall("A", {}, QString(), 0, nullptr, nullptr);
    // A call without a name keeps its place in the list but adds no element to the body. List
    // positions and element positions can therefore differ, which BundleMode and the transaction
    // test rely on.
    list.AddCall(QString(), {}, QString(), 0, nullptr, nullptr);
    EXPECT_EQ(list.RequestBody(),
              QByteArray("{\"spCallList\":[{\"spName\":\"A\"}],\"resultFormat\":\"flatList\"}"));
}

// Masking goes by member name. The escaped quotes inside the value must not end it early, or the
// tail of the password would stay readable, and the same word as the value of "x" is left alone.
// The mask has seven stars for a value of eight characters, so it does not give away the length.
TEST(RestText, MaskPasswords)
{
    const QString body = QStringLiteral("{\"inParams\":{\"agent_name\":\"bo\",\"decrypted_password\":"
                                        "\"se\\\"cr\\\"et\",\"n\":5},\"x\":\"decrypted_password\"}");
    EXPECT_EQ(
        MaskPasswords(body, QStringLiteral("decrypted_password")),
        QStringLiteral("{\"inParams\":{\"agent_name\":\"bo\",\"decrypted_password\":\"*******\",\"n\":5},"
                       "\"x\":\"decrypted_password\"}"));
    EXPECT_EQ(MaskPasswords(body, QString()), body);
    // The names come as one comma-separated text, and here both members are masked. The empty text
    // above names nothing and returns the body unchanged.
    EXPECT_EQ(MaskPasswords(body, QStringLiteral("agent_name,decrypted_password")).count("*******"), 2);
}

TEST(RestText, MapColumnsAndValueReaders)
{
    TJSONHandle handle;
    int a = 0, b = 0;
    // A failed mapping still writes -1 to the target, so an index left from an earlier reply
    // cannot be used by mistake.
    EXPECT_FALSE(MapColumns({{"a", &a}}, handle, false)); // no data
    EXPECT_EQ(a, -1);
    handle.HasData = true;
    // With a column name twice in the reply the last position wins, so "a" maps to 2 and not to 0.
    handle.Columns = QJsonArray{"a", "b", "a"};
    EXPECT_TRUE(MapColumns({{"a", &a}, {"b", &b}}, handle, false));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(MapColumns({{"A", &a}}, handle, false)); // exact comparison
    EXPECT_EQ(a, -1);

    // The readers do not convert between types beyond what the table shows. 2.5 reads as the text
    // "2" but as the number 0 and as false; true is not 1 as a number; the text "7" is not parsed
    // and gives 0. Code that needs a number out of a text has to convert it itself.
    struct Case
    {
        QJsonValue V;
        QString Str;
        qint64 Int;
        bool Bool;
    } cases[] = {
        {QJsonValue(42), "42", 42, true},
        {QJsonValue(2.5), "2", 0, false},
        {QJsonValue(QJsonValue::Null), "", 0, false},
        {QJsonValue(true), "true", 0, true},
        {QJsonValue(false), "false", 0, false},
        {QJsonValue("7"), "7", 0, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JSONValueToStr(c.V), c.Str);
        EXPECT_EQ(JSONValueToInt(c.V), c.Int);
        EXPECT_EQ(JSONValueToBool(c.V), c.Bool);
    }
    // Dates are texts of eight digits. Dashes, or the same digits as a JSON number, give
    // DateTimeNotSet and no exception. In a date with time an impossible part, here month 13,
    // makes the whole value unset rather than rolling over into the next year.
    EXPECT_DOUBLE_EQ(JSONValueToDate(QJsonValue("20240517")), QDateToDateTime(QDate(2024, 5, 17)));
    EXPECT_DOUBLE_EQ(JSONValueToDate(QJsonValue("2024-05-17")), DateTimeNotSet);
    EXPECT_DOUBLE_EQ(JSONValueToDate(QJsonValue(20240517)), DateTimeNotSet);
    EXPECT_DOUBLE_EQ(JSONValueToDateTime(QJsonValue("20240517 09:30:00")),
                     QDateTimeToDateTime(QDateTime(QDate(2024, 5, 17), QTime(9, 30))));
    EXPECT_DOUBLE_EQ(JSONValueToDateTime(QJsonValue("20241317 09:30:00")), DateTimeNotSet);
}

TEST(RestText, ProxyBypassAndChoice)
{
    // <local> stands for host names without a dot. An entry without a port matches whatever port
    // the address has, while one with a port must agree on it: 8443 does not cover 9443. An entry
    // for http does not cover https. Entries are split at semicolons, case does not matter, and a
    // star may span several labels, as in a.b.example.com.
    struct Case
    {
        QString List;
        QString Address;
        bool Bypassed;
    } cases[] = {
        {"<local>", "https://gateway:8443/vqClient", true},
        {"<local>", "https://gw.example.com", false},
        {"*.example.com", "https://gw.example.com:443", true},
        {"*.example.com", "https://example.org", false},
        {"gw?.example.com", "https://gw1.example.com", true},
        {"https://gw.example.com:8443", "https://gw.example.com:9443", false},
        {"http=gw.example.com", "https://gw.example.com", false},
        {"foo; *.Example.COM", "https://a.b.example.com", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsProxyBypassed(c.List, c.Address), c.Bypassed)
            << c.List.toStdString() << " " << c.Address.toStdString();

    QNetworkProxy proxy;
    // The last argument holds the proxy list and the bypass list. Without settings the answer is
    // false and the proxy is set to none.
    EXPECT_FALSE(DetectProxy("Quor", "https://gw.example.com", proxy, {}));
    EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
    // The first entry of the list is used, its scheme prefix is stripped, and "other:1" is
    // ignored.
    EXPECT_TRUE(
        DetectProxy("Quor", "https://gw.example.com", proxy, {"http://proxy.local:3128;other:1", ""}));
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), QStringLiteral("proxy.local"));
    EXPECT_EQ(proxy.port(), 3128);
    // True means that settings were found, not that a proxy is to be used: the address is on the
    // bypass list, so the type is NoProxy. Callers have to look at the type as well.
    EXPECT_TRUE(DetectProxy("Quor", "https://gw.example.com", proxy, {"proxy.local:3128", "*.example.com"}));
    EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
}

TEST(RestText, ClientProxyFromTheEnvironment)
{
    auto app = EnsureCoreApplication();
    TLogCapture log;
    // The second row turns the proxy off through a host suffix in no_proxy, the third through the
    // constructor's bypass argument, and the last shows that an empty variable counts as no proxy.
    struct Case
    {
        const char *Proxy;
        const char *NoProxy;
        bool Bypass;
        QNetworkProxy::ProxyType Type;
    } cases[] = {
        {"http://proxy.local:3128", "", false, QNetworkProxy::HttpProxy},
        {"http://proxy.local:3128", ".example.com,localhost", false, QNetworkProxy::NoProxy},
        {"http://proxy.local:3128", "", true, QNetworkProxy::NoProxy},
        {"", "", false, QNetworkProxy::NoProxy},
    };
    // Whether a variable was set is kept apart from its value, so that one that did not exist is
    // removed afterwards and not left behind empty.
    const bool wasSet[] = {qEnvironmentVariableIsSet("https_proxy"), qEnvironmentVariableIsSet("no_proxy")};
    const QByteArray saved[] = {qgetenv("https_proxy"), qgetenv("no_proxy")};
    for (const Case &c : cases) {
        qputenv("https_proxy", c.Proxy);
        qputenv("no_proxy", c.NoProxy);
        // The variables have to be in place before the constructor runs, so each row gets a
        // connection of its own.
        TVQConnection conn("https://gw.example.com", c.Bypass, QByteArray("k"), "ts", "u", "quorAdmin", "c");
        EXPECT_EQ(conn.Proxy().type(), c.Type) << c.Proxy << " " << c.NoProxy << " " << c.Bypass;
    }
    const char *names[] = {"https_proxy", "no_proxy"};
    for (int i = 0; i < 2; ++i) {
        if (wasSet[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
    }
}

// ---- Against the gateway ----------------------------------------------------------------------------

class RestGateway : public ::testing::Test
{
protected:
    // The bed comes first because the connection needs its address. SetVQConnection then makes
    // Conn the session's client, which the batch lists use without being handed a connection. A
    // failed ASSERT here skips the test body, but TearDown still runs, and resetting an empty
    // pointer does no harm.
    void SetUp() override
    {
        Bed = std::make_unique<TGatewayTestBed>();
        ASSERT_TRUE(Bed->IsListening());
        Conn = Bed->Connect();
        SetVQConnection(Conn.get());
        // Messages meant for the user are collected instead of shown, so tests can count them and
        // compare their text.
        SetRestErrorBox([this](const QString &m) { Boxes << m; });
    }
    void TearDown() override
    {
        // The box function holds a pointer to this fixture and must be gone before the fixture is.
        // After that the client goes before the gateway it talks to.
        SetRestErrorBox(nullptr);
        Conn.reset();
        Bed.reset();
    }
    QString Param(const QString &name)
    {
        const auto rows =
            Bed->Host().Query("SELECT param_value FROM param WHERE param_name = :n", {{"n", name}});
        return rows.isEmpty() ? QString("<none>") : rows.first().value(0).toString();
    }

    // Declared first, so it is built before the bed and the connection and destroyed after them,
    // and it captures what they log for the whole test. The checks that no password or
    // authorization value is logged depend on this.
    TLogCapture Log;
    std::unique_ptr<TGatewayTestBed> Bed;
    std::unique_ptr<TVQConnection> Conn;
    QStringList Boxes;
};

TEST_F(RestGateway, SingleCallRequestAndReply)
{
    TJSONHandle h;
    int colName = -1, colValue = -1;
    // The two integers receive the positions of the named columns in the reply, and the value is
    // then fetched from the row by position. The last argument asks for output parameters, which
    // come back apart from the rows.
    const int code = Conn->CallSPRows("ParamGetByName", {"@orgarea_name", "", "param_name", "Greeting"},
                                      QString(), 0, h, {{"param_name", &colName}, {"param_value", &colValue}},
                                      {DBParam::param_value, DBParam::param_type});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(h.Rows.size(), 1);
    EXPECT_EQ(colName, 0);
    EXPECT_EQ(colValue, 1);
    EXPECT_EQ(JSONValueToStr(h.Rows[0].toArray().at(colValue)), QStringLiteral("Hello"));
    EXPECT_EQ(h.OutParams.value("param_type").toString(), QStringLiteral("string"));

    const TGatewayRequest r = Bed->Gateway().LastRequest();
    EXPECT_EQ(r.Status, 200) << r.Rejection.toStdString();
    EXPECT_EQ(
        r.Target,
        QStringLiteral(
            "/vqClient/quorAdmin/api/callSP/v2/spName/ParamGetByName?company=A%26B%20Co&userName=admin"));
    // The gateway has decoded the query again. The company holds an ampersand, which would split
    // the value in two if it were sent without an escape.
    EXPECT_EQ(r.Query.value("company"), QStringLiteral("A&B Co"));
    EXPECT_EQ(r.Headers.value("authorization"),
              QByteArray("58249d5059fa3356c04a10511598d294158e2f3d70d419861845a7df56aba7ca"));
    EXPECT_EQ(r.Headers.value("user-agent"), QByteArray("Quor Admin"));
    EXPECT_EQ(r.Headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(r.Headers.value("accept"), QByteArray("application/json, */*"));
    // An empty string argument is still sent as "", unlike an absent one. The text is compared
    // byte for byte, so the order of the members matters too.
    EXPECT_EQ(r.Body, QByteArray("{\"inParams\":{\"orgarea_name\":\"\",\"param_name\":\"Greeting\"},"
                                 "\"outParams\":{\"param_value\":\"string\",\"param_type\":\"string\"},"
                                 "\"resultFormat\":\"flatList\"}"));
    EXPECT_FALSE(Log.Text().contains("58249d5059fa3356c04a"));

    // With neither arguments nor output parameters both members disappear from the body and just
    // the result format is left.
    Conn->CallSPOut("AdminLogOperationGet", {}, QString(), 0, h, {});
    EXPECT_EQ(Bed->Gateway().LastRequest().Body, QByteArray("{\"resultFormat\":\"flatList\"}"));
}

// A result code that is not accepted raises ERQDatabaseException. Option 4, or a list of accepted
// codes that includes it, makes CallSP return the code instead; the same failing call is made in
// all three ways.
TEST_F(RestGateway, SingleCallResultCodes)
{
    TJSONHandle h;
    try {
        Conn->CallSP("ParamSet", {"orgarea_name", "", "param_name", "Nope", "param_value", "1"}, QString(), 0,
                     {}, h);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.SPName(), QStringLiteral("ParamSet"));
        EXPECT_EQ(e.Message(), ErrorCodeText("ParamSet", 2));
        // The handle is filled before the exception is thrown, so the procedure's own message can
        // still be read from it in the handler.
        EXPECT_EQ(TVQConnection::GetFaultMessage(h), QStringLiteral("Unknown parameter Nope"));
    }
    EXPECT_EQ(Conn->CallSP("ParamSet", {"orgarea_name", "", "param_name", "Nope", "param_value", "1"},
                           QString(), 4, {}, h),
              2);
    EXPECT_EQ(Conn->CallSP("ParamSet", {"orgarea_name", "", "param_name", "Nope", "param_value", "1"},
                           QString(), 0, {2}, h),
              2);

    // A reply without a result code is a failure, never a success.
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.OmitResultCode = true; }));
    try {
        Conn->CallSP("ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "Hi"},
                     QString(), 0, {}, h);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    // A body that is not JSON: the HTTP status is the code.
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.NonJsonBody = true; }));
    EXPECT_EQ(
        Conn->CallSP("ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 4, {}, h),
        200);
}

// Code 500 from HTTP means that no procedure result exists, so the plain ERQException is due, and
// the handler for the database exception is itself a failure. The masking argument has to hold for
// the exception text as well as for the log, since both quote the request body.
TEST_F(RestGateway, TransportFailures)
{
    TJSONHandle h;
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.HttpStatus = 500; }));
    try {
        Conn->CallSP("AgentPasswordChange",
                     {"agent_name", "bo", "encrypted_password", "", "decrypted_password", "s3cret",
                      "force_pwd_change", 0},
                     "decrypted_password", 0, {}, h);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &) {
        ADD_FAILURE() << "database exception for a transport failure";
    } catch (const ERQException &e) {
        EXPECT_TRUE(e.Message().startsWith("Unexpected error in REST call. URL: \"https://127.0.0.1:"));
        EXPECT_TRUE(e.Message().contains("\"decrypted_password\":\"*******\""));
        EXPECT_FALSE(e.Message().contains("s3cret"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("CallSP"));
    }
    EXPECT_FALSE(Log.Text().contains("s3cret"));
    // The logger writes the entry on one line.
    EXPECT_TRUE(Log.Text().contains(
        "HTTP error|-> Status code 500|-> Reason      Internal Server Error\\-> Headers"));

    // A reply later than the time-out.
    TVQClientSettings quick = TGatewayTestBed::SelfSignedSettings();
    // The gateway holds its reply back, so the 300 ms run out whatever the speed of the machine.
    // ReleaseHeld afterwards lets the held reply go before the next request.
    quick.TimeoutMs = 300;
    auto impatient = Bed->Connect(quick);
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.Hold = true; }));
    EXPECT_THROW(impatient->CallSP("ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"},
                                   QString(), 0, {}, h),
                 ERQException);
    Bed->Gateway().ReleaseHeld();

    // Batch: the calls keep their preset results and no handler runs.
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.HttpStatus = 500; }));
    TBatchCallList list;
    int handled = 0;
    list.AddCall(
        "ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 0,
        [&](IBatchCall &) { ++handled; }, nullptr);
    EXPECT_THROW(list.Execute(bmBundle, false), ERQException);
    EXPECT_EQ(handled, 0);
    // Results are preset when a call is added. As Execute threw before reading a reply, the preset
    // code still tells "not executed" apart from a code the server sent.
    EXPECT_EQ(list.Call(0)->ResultCode(), BatchCallNotExecuted);
    EXPECT_FALSE(list.Call(0)->Succeeded());
}

TEST_F(RestGateway, BusyClientWaitIsBounded)
{
    TVQClientSettings settings = TGatewayTestBed::SelfSignedSettings();
    // With no waiting time the second call gives up at once when it finds the client busy, so the
    // test does not depend on timing.
    settings.BusyWaitMs = 0;
    auto conn = Bed->Connect(settings);
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.Hold = true; }));
    std::atomic<bool> firstDone{false};
    std::thread first([&] {
        TJSONHandle h;
        conn->CallSP("ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 0, {}, h);
        firstDone = true;
    });
    // The first request is under way once the gateway has recorded it.
    const QDeadlineTimer deadline(10000);
    // The second call may start when the first is known to be in flight; otherwise the main thread
    // could win and the wrong call would be refused. The deadline of ten seconds keeps a lost
    // request from hanging the test.
    while (Bed->Gateway().RequestCount() == 0 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(Bed->Gateway().RequestCount(), 1);
    TJSONHandle h;
    try {
        conn->CallSP("ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 0, {}, h);
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_TRUE(e.Message().startsWith("The REST client stayed busy"));
    }
    // The held reply has to be released before the join, since the first thread is still waiting
    // for it. The count of 1 below shows that the refused call sent nothing.
    Bed->Gateway().ReleaseHeld();
    first.join();
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(Bed->Gateway().RequestCount(), 1);
}

TEST_F(RestGateway, BundleMode)
{
    // The host reports 100123 with a good status. The call then shows 123 and counts as succeeded,
    // so success in a bundle follows the status of the element and not whether the code is 0.
    Bed->Host().InjectFault("ParamSet", SpFault(100123, true));
    TBatchCallList list;
    QStringList order;
    // Each handler notes its name as it runs. The order must be that of the list, the unnamed call
    // included, with the listener after the handlers.
    auto note = [&order](IBatchCall &c) { order << c.Name(); };
    list.AddCall(QString(), {}, QString(), 0, note, nullptr); // unnamed: succeeded, takes no element
    list.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "Hi"}, QString(),
                 0, note, nullptr);
    list.AddCall("ParamGetByName", {"orgarea_name", "", "param_name", "Nope"}, QString(), 4, note, nullptr);
    list.AddCall("ParamGetByName", {"orgarea_name", "", "param_name", "MaxSessions"}, QString(), 0, note,
                 nullptr, {}, {DBParam::param_value});
    list.AddCompletionListener([&order](TBatchCallList &) { order << "listener"; });
    // Execute returns 0 although the third call fails with code 2: in bundle mode failures belong
    // to the single calls, so a caller has to check each one. As the unnamed call sends no
    // element, the first element of the reply belongs to call 1.
    EXPECT_EQ(list.Execute(bmBundle, false), 0);
    EXPECT_TRUE(list.HasReply());
    EXPECT_TRUE(
        Bed->Gateway().LastRequest().Target.startsWith("/vqClient/quorAdmin/api/callSP/v2/bundle/?company="));
    EXPECT_EQ(order, QStringList({"", "ParamSet", "ParamGetByName", "ParamGetByName", "listener"}));

    EXPECT_TRUE(list.Call(0)->Succeeded());
    EXPECT_EQ(list.Call(1)->ResultCode(), 123);
    EXPECT_TRUE(list.Call(1)->Succeeded());
    EXPECT_EQ(list.Call(2)->ResultCode(), 2);
    EXPECT_FALSE(list.Call(2)->Succeeded());
    EXPECT_EQ(list.Call(2)->ErrorText(), ErrorCodeText("ParamGetByName", 2));
    EXPECT_TRUE(list.Call(3)->Succeeded());
    QString value;
    EXPECT_TRUE(list.Call(3)->GetOutParamStr("param_value", value));
    EXPECT_EQ(value, QStringLiteral("10"));
    qint64 number = 0;
    // The output parameter arrives as the text "10". The integer reader reports false instead of
    // converting it, in line with JSONValueToInt.
    EXPECT_FALSE(list.Call(3)->GetOutParamInt("param_value", number));
    EXPECT_EQ(list.Call(3)->Rows().size(), 1);
}

// Without a code the status of the element decides. A status error gives -1 and a failure, while
// the element with a good status still counts as succeeded.
TEST_F(RestGateway, BundleElementWithoutCode)
{
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) { f.OmitResultCode = true; }));
    Bed->Host().InjectFault("ParamSet", SpFault(7, true));
    TBatchCallList list;
    list.AddCall("ParamGetByName", {"orgarea_name", "", "param_name", "Nope"}, QString(), 0, nullptr,
                 nullptr); // status error
    list.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "x"}, QString(), 0,
                 nullptr, nullptr);
    EXPECT_EQ(list.Execute(bmBundle, false), 0);
    EXPECT_EQ(list.Call(0)->ResultCode(), -1);
    EXPECT_FALSE(list.Call(0)->Succeeded());
    EXPECT_TRUE(list.Call(1)->Succeeded());
}

TEST_F(RestGateway, BatchModeFailureAtIndexOne)
{
    int handled = 0;
    TBatchCallList list;
    for (const char *name : {"Greeting", "Nope", "MaxSessions"})
        list.AddCall(
            "ParamSet", {"orgarea_name", "", "param_name", name, "param_value", "42"}, QString(), 0,
            [&](IBatchCall &) { ++handled; }, nullptr);
    // The calls run one after the other and stop at the first failure, whose code Execute returns.
    // Handlers run for all three calls, also for the one that was not reached, so a handler must
    // ask Succeeded before it uses a result.
    EXPECT_EQ(list.Execute(bmBatch, false), 2);
    EXPECT_EQ(handled, 3);
    ASSERT_EQ(Boxes.size(), 1);
    // The position in the text counts from 1 and ErrorIndex from 0, hence "2:th" for index 1. The
    // number of succeeded operations is the index itself, since those before it went through.
    EXPECT_EQ(Boxes[0],
              QStringLiteral("Error while executing compound database procedures. 1 of 3 operations "
                             "succeeded, but the 2:th (ParamSet) failed with error #2 (\"Unknown parameter "
                             "Nope\"). This is recorded in the log"));
    EXPECT_EQ(list.ErrorIndex(), 1);
    EXPECT_EQ(list.ResultCode(), 2);
    EXPECT_TRUE(list.Call(0)->Succeeded());
    EXPECT_FALSE(list.Call(1)->Succeeded());
    EXPECT_EQ(list.Call(1)->ResultCode(), 2);
    EXPECT_FALSE(list.Call(2)->Succeeded());
    EXPECT_EQ(Param("Greeting"), QStringLiteral("42")); // v1/batch keeps what went before
    EXPECT_EQ(Param("MaxSessions"), QStringLiteral("10"));
}

TEST_F(RestGateway, BatchModeErrorIndexUnknown)
{
    // An index that is missing, negative or beyond the two calls sent cannot say which call
    // failed. The list then takes none as succeeded, so the message reads "0 of 2" and "0:th" and
    // both calls are marked as failed.
    struct Case
    {
        int Index; // as the gateway sends it; -3 leaves it out
        QString Box;
    } cases[] = {
        {-3, "Error while executing compound database procedures. 0 of 2 operations succeeded, but the 0:th "
             "(ParamSet) failed with error #2 (\"Unknown parameter Nope\"). This is recorded in the log"},
        {-1, "Error while executing compound database procedures. 0 of 2 operations succeeded, but the 0:th "
             "(ParamSet) failed with error #2 (\"Unknown parameter Nope\"). This is recorded in the log"},
        {7, "Error while executing compound database procedures. 0 of 2 operations succeeded, but the 0:th "
            "(ParamSet) failed with error #2 (\"Unknown parameter Nope\"). This is recorded in the log"},
    };
    for (const Case &c : cases) {
        // The fixture collects the messages of the whole test, so the list is emptied for each row
        // to let the count of 1 hold.
        Boxes.clear();
        Bed->Gateway().InjectReplyFault(ReplyFault([&c](TReplyFault &f) { f.ErrorIndex = c.Index; }));
        TBatchCallList list;
        list.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "1"},
                     QString(), 0, nullptr, nullptr);
        list.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Nope", "param_value", "1"}, QString(), 0,
                     nullptr, nullptr);
        EXPECT_EQ(list.Execute(bmBatch, false), 2);
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_EQ(Boxes[0], c.Box);
        EXPECT_FALSE(list.Call(0)->Succeeded()) << c.Index;
        EXPECT_FALSE(list.Call(1)->Succeeded()) << c.Index;
    }
}

TEST_F(RestGateway, TransactionModeRaisesBeforeHandlers)
{
    TRQObject owner(QString(), "owner1");
    int handled = 0;
    int listened = 0;
    TBatchCallList list;
    list.AddCall(
        "ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "changed"}, QString(), 0,
        [&](IBatchCall &) { ++handled; }, nullptr);
    // This unnamed call shifts the positions: the failing one is the second element sent but the
    // third in the list. The owner expected in the exception shows that the position is translated
    // back to the right call.
    list.AddCall(QString(), {}, QString(), 0, nullptr, nullptr);
    list.AddCall(
        "ParamSet", {"orgarea_name", "", "param_name", "Nope", "param_value", "1"}, QString(), 0,
        [&](IBatchCall &) { ++handled; }, &owner);
    list.AddCompletionListener([&](TBatchCallList &) { ++listened; });
    // The exception replaces all other reporting: no handler, no listener and no message box runs.
    // The object given to AddCall comes back as ObjRef, so the caller can tell which object could
    // not be saved.
    try {
        list.Execute(bmTransaction, false);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.SPName(), QStringLiteral("ParamSet"));
        EXPECT_EQ(e.ObjRef(), &owner);
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("Execute"));
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(listened, 0);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Param("Greeting"), QStringLiteral("Hello")); // rolled back
    EXPECT_FALSE(list.Call(0)->Succeeded());

    // Success commits every call.
    TBatchCallList ok;
    ok.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "A"}, QString(), 0,
               nullptr, nullptr);
    ok.AddCall("ParamSet", {"orgarea_name", "", "param_name", "MaxSessions", "param_value", "5"}, QString(),
               0, nullptr, nullptr);
    QList<bool> cursor;
    // The callback refers to the local list, so it is taken off again below before that list goes
    // out of scope. Passing true to Execute asks for the busy cursor, and each true must be
    // followed by a false.
    SetRestBusyCursor([&cursor](bool busy) { cursor << busy; });
    EXPECT_EQ(ok.Execute(bmTransaction, true), 0);
    TBatchCallList failing;
    failing.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Nope", "param_value", "1"}, QString(), 0,
                    nullptr, nullptr);
    EXPECT_THROW(failing.Execute(bmTransaction, true), ERQDatabaseException);
    SetRestBusyCursor(nullptr);
    EXPECT_EQ(cursor, QList<bool>({true, false, true, false})); // the hour-glass goes also on failure
    EXPECT_TRUE(ok.Call(1)->Succeeded());
    EXPECT_EQ(Param("Greeting"), QStringLiteral("A"));
    EXPECT_EQ(Param("MaxSessions"), QStringLiteral("5"));
}

// A list with nothing to send returns 0 in each of the three modes, and no request goes out. The
// handler of a lone unnamed call does not run here, in contrast to BundleMode, where named calls
// stand next to it.
TEST_F(RestGateway, EmptyBatchSendsNothing)
{
    for (TBatchMode mode : {bmBundle, bmBatch, bmTransaction}) {
        TBatchCallList empty;
        EXPECT_EQ(empty.Execute(mode, true), 0);
        TBatchCallList unnamed;
        int handled = 0;
        unnamed.AddCall(
            QString(), {}, QString(), 0, [&](IBatchCall &) { ++handled; }, nullptr);
        EXPECT_EQ(unnamed.Execute(mode, true), 0);
        EXPECT_EQ(handled, 0);
    }
    EXPECT_EQ(Bed->Gateway().RequestCount(), 0);
}

TEST_F(RestGateway, BatchReplyNotJson)
{
    Bed->Gateway().InjectReplyFault(ReplyFault([](TReplyFault &f) {
        f.NonJsonBody = true;
        // Two Execute calls follow, so the fault has to cover two replies.
        f.Times = 2;
    }));
    int handled = 0;
    TBatchCallList list;
    list.AddCall(
        "ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 0,
        [&](IBatchCall &) { ++handled; }, nullptr);
    // As with single calls the HTTP status becomes the code, 200 here. That is not a success: the
    // handler runs, but Succeeded is false. In transaction mode below the same reply raises an
    // exception and the count of handlers stays at 1.
    EXPECT_EQ(list.Execute(bmBundle, false), 200);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(list.Call(0)->Succeeded());
    // The transaction mode does not report such a reply as anything but a failure.
    TBatchCallList tx;
    tx.AddCall(
        "ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 0,
        [&](IBatchCall &) { ++handled; }, nullptr);
    EXPECT_THROW(tx.Execute(bmTransaction, false), ERQDatabaseException);
    EXPECT_EQ(handled, 1);
}

TEST_F(RestGateway, AgentPasswordChange)
{
    TVQClientSettings settings = TGatewayTestBed::SelfSignedSettings();
    // The client needs this text to scramble the password, and the result checked below depends on
    // it, so the two must be changed together. The fixture's own Conn is left without one for the
    // last check.
    settings.ScrambleText = QStringLiteral("Qv7#pL9!xR2@mK5$wT8%nB4^zH6&cJ1*dF");
    auto conn = Bed->Connect(settings);
    EXPECT_EQ(conn->AgentPasswordChange("agent1", QStringLiteral("Secret9\u00e4"), 1, "123456789"), 0);
    const auto rows =
        Bed->Host().Query("SELECT scrambled_password, encrypted_password, force_pwd_change FROM agent "
                          "WHERE agent_name = 'agent1'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("AhNUURU4AMU="));
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("123456789"));
    EXPECT_EQ(rows[0].value(2).toInt(), 1);
    // The scrambled form must stay out of the log just like the plain password.
    EXPECT_FALSE(Log.Text().contains("AhNUURU4AMU="));

    // These four codes are returned for the caller to handle; another one, such as 7 below, raises
    // the database exception.
    for (int code : {3, 4, 5, 2000}) {
        Bed->Host().InjectFault("AgentPasswordChange", SpFault(code));
        EXPECT_EQ(conn->AgentPasswordChange("agent1", "x", 0, "1"), code);
    }
    Bed->Host().InjectFault("AgentPasswordChange", SpFault(7));
    EXPECT_THROW(conn->AgentPasswordChange("agent1", "x", 0, "1"), ERQDatabaseException);
    // Without a configured scrambling text nothing is sent.
    const int before = Bed->Gateway().RequestCount();
    EXPECT_THROW(Conn->AgentPasswordChange("agent1", "x", 0, "1"), ERQException);
    EXPECT_EQ(Bed->Gateway().RequestCount(), before);
}

// An administered object that saves its value as a system parameter.
class TParamObject : public TRQObject
{
public:
    using TRQObject::TRQObject;
    // Adds its call to a batch it is given and does not execute it, so several objects can share
    // one batch. It passes itself as the object of the call, which is how a failure can be traced
    // back to it.
    void BatchMod(IBatchCallList *batch) override
    {
        batch->AddCall("ParamSet", {"orgarea_name", "", "param_name", DBName(), "param_value", Value()},
                       QString(), 0, nullptr, this);
    }
};

TEST_F(RestGateway, ObjectsSaveThroughTheBatchMaker)
{
    TParamObject greeting(QStringLiteral("Hello"), QStringLiteral("Greeting"));
    greeting.SetValue(QStringLiteral("World"));
    ASSERT_TRUE(greeting.IsChanged());
    // With no batch passed in, the object gets one from the batch maker and executes it itself;
    // the mode checked below shows that it goes out as a bundle. Afterwards the object has to
    // count as saved.
    greeting.BatchSaveToDB(nullptr);
    EXPECT_EQ(Param("Greeting"), QStringLiteral("World"));
    EXPECT_TRUE(greeting.IsSaved());
    EXPECT_EQ(Bed->Gateway().LastRequest().Mode, QStringLiteral("v2/bundle"));

    // Without the session's client there is no batch maker.
    SetVQConnection(nullptr);
    EXPECT_EQ(NewBatchCallList(), nullptr);
    greeting.SetValue(QStringLiteral("Again"));
    EXPECT_THROW(greeting.BatchSaveToDB(nullptr), ERQException);
    // Registering the client again brings the batch maker back, which is needed for the next step
    // to show that destroying the client removes both.
    SetVQConnection(Conn.get());
    EXPECT_NE(NewBatchCallList(), nullptr);
    Conn.reset(); // a client going away takes its batch maker with it
    EXPECT_EQ(VQConnection(), nullptr);
    EXPECT_EQ(NewBatchCallList(), nullptr);
}

TEST(RestSettings, ReadFromTheConnectionKey)
{
    TLogCapture log;
    QTemporaryDir dir;
    // The variable points the user's registry at a file in a temporary folder, so the test neither
    // reads nor changes real settings. A null value here means that it was not set, and the end of
    // the test then removes it instead of setting it empty.
    const QByteArray previous = qgetenv(UserHiveEnvVar);
    qputenv(UserHiveEnvVar, dir.filePath("user.json").toLocal8Bit());
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // The folder is new and the key does not exist yet, so it has to be created by this call.
        ASSERT_TRUE(reg.OpenKey(RQRegKeyConnections + "Main", true));
        reg.WriteInteger(RQRegValAcceptSelfSigned, 1);
        reg.WriteString(RQRegValPasswordScramble, QString(34, QLatin1Char('k')));
    }
    const TVQClientSettings main = ReadVQClientSettings("Main");
    EXPECT_TRUE(main.AcceptSelfSigned);
    EXPECT_EQ(main.ScrambleText, QString(34, QLatin1Char('k')));
    // "Other" has no key at all. Reading it must give the defaults and no error, with nothing
    // carried over from "Main".
    const TVQClientSettings other = ReadVQClientSettings("Other");
    EXPECT_FALSE(other.AcceptSelfSigned); // off unless set
    EXPECT_TRUE(other.ScrambleText.isEmpty());
    EXPECT_EQ(other.TimeoutMs, 60000);
    if (previous.isNull())
        qunsetenv(UserHiveEnvVar);
    else
        qputenv(UserHiveEnvVar, previous);
}

// ---- Certificates -----------------------------------------------------------------------------------

TEST(RestCertificates, OnlyTrustedOrSelfSignedForTheHost)
{
    TLogCapture log;
    // AcceptSelfSigned covers a self-signed certificate for the right host and nothing else: one
    // for another host, or one signed by an unknown authority, is still refused. Trusting the
    // authority in turn does not excuse a wrong host name or an expired date.
    struct Case
    {
        const char *Name;
        const TTestCertificate &Server;
        bool AcceptSelfSigned;
        bool TrustCa;
        bool Served;
        // What the message of a refusal names (the reasons, in the order the checks give them).
        QStringList Reasons;
    } cases[] = {
        {"self-signed, not accepted",
         SelfSignedLoopbackCertificate(),
         false,
         false,
         false,
         {"the certificate is not trusted"}},
        {"self-signed for the host, accepted", SelfSignedLoopbackCertificate(), true, false, true, {}},
        {"self-signed for another host",
         SelfSignedOtherHostCertificate(),
         true,
         false,
         false,
         {"the certificate is not trusted", "the certificate's host name does not match the address"}},
        {"signed by an unknown authority",
         SignedLoopbackCertificate(),
         true,
         false,
         false,
         {"the certificate is not trusted"}},
        {"signed by a trusted authority", SignedLoopbackCertificate(), false, true, true, {}},
        {"trusted, for another host",
         SignedOtherHostCertificate(),
         false,
         true,
         false,
         {"the certificate's host name does not match the address"}},
        {"trusted, expired",
         ExpiredLoopbackCertificate(),
         false,
         true,
         false,
         {"the certificate has expired"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGatewayTestBed bed(c.Server);
        // Plain default settings are used, not SelfSignedSettings, so that each row switches on
        // just the trust it names.
        TVQClientSettings settings;
        settings.AcceptSelfSigned = c.AcceptSelfSigned;
        if (c.TrustCa)
            settings.ExtraCaCertificates << TestCertificateAuthority().Certificate;
        auto conn = bed.Connect(settings);
        TJSONHandle h;
        bool served = false;
        QString message;
        try {
            served = conn->CallSP("ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(),
                                  0, {}, h) == 0;
        } catch (const ERQException &e) {
            served = false;
            message = e.Message();
        }
        EXPECT_EQ(served, c.Served);
        // A refused certificate ends the connection during the TLS handshake, before any HTTP is
        // sent. The gateway must therefore have seen no request, and with it no authorization
        // value or arguments.
        EXPECT_EQ(bed.Gateway().RequestCount(), c.Served ? 1 : 0);
        if (!c.Served) {
            EXPECT_TRUE(message.startsWith("Unexpected error in REST call. URL: ")) << message.toStdString();
            EXPECT_TRUE(message.contains("\r\nThe certificate of the REST gateway was refused: the "))
                << message.toStdString();
            for (const QString &reason : c.Reasons)
                EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        }
    }
}

TEST(RestCertificates, VerifySameSystem)
{
    TLogCapture log;
    TGatewayTestBed current;
    TGatewayTestBed candidate(SignedLoopbackCertificate());
    TGatewayTestBed selfSigned;
    // The session needs both kinds of trust: self-signed for its own gateway, and the test
    // authority for the candidate.
    TVQClientSettings settings = TGatewayTestBed::SelfSignedSettings();
    settings.ExtraCaCertificates << TestCertificateAuthority().Certificate;
    auto conn = current.Connect(settings);
    const QString base = current.BaseAddress();
    // Both other systems get the session's address as their value of the parameter. The check asks
    // the candidate for that parameter and compares it with the session's base address, so the
    // candidate passes at first.
    for (TGatewayTestBed *bed : {&candidate, &selfSigned})
        bed->Host().Exec("UPDATE param SET param_value = :v WHERE param_name = 'pellorCWUrl'", {{"v", base}});

    // Starts with text in it, because an empty message is the sign of success and the call has to
    // clear it itself.
    QString message = "x";
    conn->VerifySameSystem(base, "pellorCWUrl", message);
    EXPECT_TRUE(message.isEmpty());

    conn->VerifySameSystem(candidate.BaseAddress(), "pellorCWUrl", message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    ASSERT_EQ(candidate.Gateway().RequestCount(), 1);
    // The candidate is not yet known to belong to the same system, so the probe must not hand it
    // the session's authorization. The two checks after this one show that the session has not
    // been moved to the probed address.
    EXPECT_FALSE(candidate.Gateway().LastRequest().Headers.contains("authorization"));
    EXPECT_EQ(conn->BaseAddress(), base);
    EXPECT_TRUE(conn->PathPrefix().startsWith(base));

    // The candidate still answers, but now names another address, which leads to the "not on the
    // same Quor system" message. An unknown parameter gives a different message with the
    // procedure's code 2.
    candidate.Host().Exec(
        "UPDATE param SET param_value = 'https://elsewhere' WHERE param_name = 'pellorCWUrl'");
    conn->VerifySameSystem(candidate.BaseAddress(), "pellorCWUrl", message);
    EXPECT_EQ(
        message,
        QStringLiteral("pellorCWUrl \"%1\" is not on the same Quor system!").arg(candidate.BaseAddress()));

    conn->VerifySameSystem(candidate.BaseAddress(), "NoSuchParam", message);
    EXPECT_EQ(
        message,
        QStringLiteral("Unable to verify NoSuchParam \"%1\", error code 2.").arg(candidate.BaseAddress()));

    // The probe never accepts a self-signed certificate, whatever the session's setting.
    conn->VerifySameSystem(selfSigned.BaseAddress(), "pellorCWUrl", message);
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Failed to use %1 as value for pellorCWUrl: \"").arg(selfSigned.BaseAddress())))
        << message.toStdString();
    // The probe stops at the certificate, so nothing reaches that gateway, although its parameter
    // holds the right value.
    EXPECT_EQ(selfSigned.Gateway().RequestCount(), 0);

    // The port is a live one, so the refusal comes from the scheme and not from a failed
    // connection.
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(candidate.Gateway().Port());
    conn->VerifySameSystem(plain, "pellorCWUrl", message);
    EXPECT_EQ(message,
              QStringLiteral("Failed to use %1 as value for pellorCWUrl: \"Only https addresses can be "
                             "verified.\".")
                  .arg(plain));

    // The session itself still works against its own gateway.
    TJSONHandle h;
    EXPECT_EQ(
        conn->CallSP("ParamGetByName", {"orgarea_name", "", "param_name", "Greeting"}, QString(), 0, {}, h),
        0);
}

} // namespace
