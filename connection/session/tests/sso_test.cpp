// The loopback single-sign-on client: the browser (played by the test) is
// sent to the provider with the challenge and the redirect address, and the
// code comes back on the loopback listener.
#include "sso.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <thread>

namespace {

// Returns the application object Qt needs, making one only if the test program has none yet. argc
// and argv are static because QCoreApplication keeps referring to them for as long as it lives.
QCoreApplication &SsoApp()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        return *app;
    }
    static int argc = 1;
    static char name[] = "session_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A GET on the loopback address from another thread; the status line of the answer.
QByteArray Get(const QUrl &Url)
{
    // The socket is created and used in the calling thread. That thread runs no event loop, so the
    // blocking waitFor calls do the work.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(Url.port()));
    if (!socket.waitForConnected(5000)) {
        return "no connection";
    }
    // Path and query go out fully encoded, so "%2B" reaches the listener as "%2B" and not as a
    // bare plus sign.
    socket.write("GET " + Url.path(QUrl::FullyEncoded).toLatin1() +
                 (Url.hasQuery() ? "?" + Url.query(QUrl::FullyEncoded).toLatin1() : QByteArray()) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    socket.waitForBytesWritten(5000);
    // Waits until a whole line is there, or until 5 seconds bring nothing or the connection ends.
    // The answer is then whatever arrived, perhaps empty.
    while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
    }
    return socket.readLine().trimmed();
}

// Port 0 lets the system choose. The probe closes on return, so the number is free but not
// reserved; the span in Request leaves room if another program takes it.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A span of 3 offers Port, Port + 1 and Port + 2.
TSsoRequest Request(quint16 Port)
{
    TSsoRequest r;
    r.AdfsEndpoint = QStringLiteral("https://sso.quor.test/authorize");
    r.CodeChallenge = QStringLiteral("challenge-1");
    r.LoopbackPort = Port;
    r.LoopbackPortSpan = 3;
    r.TimeoutMs = 10000;
    return r;
}

} // namespace

TEST(LoopbackSingleSignOn, CodeArrivesOnTheCallbackPath)
{
    SsoApp();
    std::thread browser;
    // Filled by the browser thread and read after join(), so it needs no lock.
    QList<QByteArray> statuses;
    QUrl opened;
    // Stands in for opening the browser. It starts the requests on a thread and returns at once,
    // because Get blocks until the listener answers and the listener is not served until this
    // returns.
    TLoopbackSingleSignOn sso([&](const QUrl &Url) {
        opened = Url;
        const QUrl redirect(
            QUrlQuery(Url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The redirect is copied since it ends with this callback; statuses outlives the thread,
        // which is joined below.
        browser = std::thread([redirect, &statuses] {
            QUrl wrong = redirect;
            // A browser may ask for other paths first. Such a request gets 404 and must not end
            // the wait.
            wrong.setPath(QStringLiteral("/favicon.ico"));
            statuses.append(Get(wrong));
            QUrl right = redirect;
            right.setQuery(QStringLiteral("code=abc%2B1&state=x"));
            statuses.append(Get(right));
        });
        return true;
    });
    const quint16 port = FreePort();
    const TSsoResult result = sso.GetOpenIdData(Request(port));
    browser.join();
    // The code is decoded once: "abc%2B1" becomes "abc+1", with the plus kept and not turned into
    // a space.
    EXPECT_EQ(result.Codes, QStringList{"abc+1"});
    const QUrlQuery query(opened);
    EXPECT_EQ(opened.host(), "sso.quor.test");
    EXPECT_EQ(query.queryItemValue("code_challenge"), "challenge-1");
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    // If port is 50000, the listener may sit on 50000, 50001 or 50002.
    EXPECT_GE(redirect.port(), port);
    EXPECT_LT(redirect.port(), port + 3);
    EXPECT_EQ(redirect.path(), TLoopbackSingleSignOn::CallbackPath);
    EXPECT_EQ(result.LandingPage, redirect.toString());
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_TRUE(statuses.at(0).contains("404"));
    EXPECT_TRUE(statuses.at(1).contains("200"));
}

TEST(LoopbackSingleSignOn, Failures)
{
    SsoApp();
    // The browser never comes back: the time-out ends the wait.
    TLoopbackSingleSignOn silent([](const QUrl &) { return true; });
    // The opener reports success, so the short time-out is what ends this call.
    TSsoRequest r = Request(FreePort());
    r.TimeoutMs = 50;
    EXPECT_THROW(silent.GetOpenIdData(r), ERQException);
    // No browser.
    TLoopbackSingleSignOn noBrowser([](const QUrl &) { return false; });
    EXPECT_THROW(noBrowser.GetOpenIdData(Request(FreePort())), ERQException);
    // Every port of the span taken.
    QTcpServer taken;
    // Keeps listening to the end of the test, so a span of 1 starting at its port leaves nothing
    // to listen on.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    TSsoRequest busy = Request(taken.serverPort());
    busy.LoopbackPortSpan = 1;
    EXPECT_THROW(silent.GetOpenIdData(busy), ERQException);
    // An address that is no web address.
    TSsoRequest bad = Request(FreePort());
    bad.AdfsEndpoint = QStringLiteral("file:///etc/passwd");
    EXPECT_THROW(silent.GetOpenIdData(bad), ERQException);
}
