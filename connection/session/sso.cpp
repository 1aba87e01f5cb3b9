/*
 * Obtains log-in codes, either through the user's browser or from scripted data. The browser
 * client checks the request, binds a local listener, builds the redirect address from the port it
 * got, opens the provider's page and runs a local event loop until a matching request or the
 * timeout ends it. The socket handlers share the result and the done flag with the waiting
 * function by reference, so all of it happens on the calling thread within one call. Failures are
 * raised as ERQException.
 */
#include "sso.h"

#include "base/exceptions.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

const QString TLoopbackSingleSignOn::CallbackPath = QStringLiteral("/quor-sso");

namespace {

const QString SsoModule = QStringLiteral("TLoopbackSingleSignOn");

void Answer(QTcpSocket *Socket, const QByteArray &Status, const QByteArray &Body)
{
    QByteArray reply =
        "HTTP/1.1 " + Status +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(Body.size()) +
        "\r\nConnection: close\r\n\r\n" + Body;
    Socket->write(reply);
    Socket->flush();
    // Closes only once the pending bytes are written, so the page is not cut off.
    Socket->disconnectFromHost();
}

} // namespace

TLoopbackSingleSignOn::TLoopbackSingleSignOn(TBrowser Browser) : FBrowser(std::move(Browser))
{
    // Calling an empty std::function would throw, so a missing browser is replaced here and
    // GetOpenIdData can call FBrowser unchecked.
    if (!FBrowser) {
        FBrowser = [](const QUrl &Url) { return QDesktopServices::openUrl(Url); };
    }
}

void TLoopbackSingleSignOn::Load()
{
}

QUrl TLoopbackSingleSignOn::AuthorizationUrl(const TSsoRequest &Request, const QString &RedirectUri)
{
    QUrl url(Request.AdfsEndpoint);
    // Starts from the query the endpoint already has, so its own parameters survive: "?a=1"
    // becomes "?a=1&response_type=code" and so on.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code_challenge"), Request.CodeChallenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("redirect_uri"), RedirectUri);
    if (!Request.CompanyName.isEmpty()) {
        query.addQueryItem(QStringLiteral("company"), Request.CompanyName);
    }
    url.setQuery(query);
    return url;
}

TSsoResult TLoopbackSingleSignOn::GetOpenIdData(const TSsoRequest &Request)
{
    const QUrl endpoint(Request.AdfsEndpoint);
    if (!endpoint.isValid() ||
        (endpoint.scheme() != QLatin1String("https") && endpoint.scheme() != QLatin1String("http"))) {
        throw ERQException(SsoModule, QStringLiteral("GetOpenIdData"),
                           QStringLiteral("No usable sign-on address"));
    }
    if (Request.LoopbackPort < 1 || Request.LoopbackPort > 65535) {
        throw ERQException(SsoModule, QStringLiteral("GetOpenIdData"),
                           QStringLiteral("No usable loopback port"));
    }
    QTcpServer server;
    const int span = qMax(1, Request.LoopbackPortSpan);
    bool listening = false;
    // Port 5000 with span 3 tries 5000, 5001 and 5002. The upper limit keeps the cast to quint16
    // from wrapping.
    for (int port = Request.LoopbackPort; port < Request.LoopbackPort + span && port <= 65535; ++port) {
        if (server.listen(QHostAddress::LocalHost, quint16(port))) {
            listening = true;
            break;
        }
    }
    if (!listening) {
        throw ERQException(SsoModule, QStringLiteral("GetOpenIdData"),
                           QStringLiteral("No free loopback port"));
    }
    const QString redirect =
        QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(server.serverPort()), CallbackPath);

    TSsoResult result;
    bool done = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context of both connections. It is destroyed before done, result and server,
    // so no handler can run on locals that are gone.
    QObject::connect(&server, &QTcpServer::newConnection, &loop, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket] {
                // A request may arrive in pieces; readyRead comes again until a whole line is
                // there. Once done is set, further requests are left unread.
                if (done || !socket->canReadLine()) {
                    return;
                }
                // Request line: GET <target> HTTP/1.1
                const QList<QByteArray> parts = socket->readLine(8192).trimmed().split(' ');
                // The target holds only path and query, so a host is put in front for QUrl.
                // value() gives an empty array for a missing part, so a malformed line ends in the
                // 404 branch.
                const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(parts.value(1)));
                if (parts.value(0) != "GET" || target.path() != CallbackPath) {
                    Answer(socket, "404 Not Found", "<html><body>Not found</body></html>");
                    return;
                }
                const QUrlQuery query(target);
                for (const QString &code :
                     query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded)) {
                    if (!code.isEmpty()) {
                        result.Codes.append(code);
                    }
                }
                result.LandingPage = redirect;
                // A callback without a code ends the wait too; the caller then gets an empty code
                // list, not an exception.
                done = true;
                Answer(socket, "200 OK",
                       result.Codes.isEmpty()
                           ? QByteArray("<html><body>Sign-on failed.</body></html>")
                           : QByteArray(
                                 "<html><body>You are signed on. You may close this page.</body></html>"));
                loop.quit();
            });
        }
    });
    timer.start(qMax(0, Request.TimeoutMs));
    if (!FBrowser(AuthorizationUrl(Request, redirect))) {
        throw ERQException(SsoModule, QStringLiteral("GetOpenIdData"),
                           QStringLiteral("The browser could not be opened"));
    }
    // The browser function may itself have processed events. A quit before exec has no effect, so
    // entering the loop then would wait for the timeout.
    if (!done) {
        loop.exec();
    }
    // Let the answer to the browser go out before the listener closes.
    const QList<QTcpSocket *> sockets = server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
            socket->waitForBytesWritten(1000);
        }
    }
    if (!done) {
        throw ERQException(SsoModule, QStringLiteral("GetOpenIdData"),
                           QStringLiteral("No sign-on answer in time"));
    }
    return result;
}

void TFakeSingleSignOn::Load()
{
    if (LoadFails) {
        throw ERQException(QStringLiteral("TFakeSingleSignOn"), QStringLiteral("Load"),
                           QStringLiteral("Component missing"));
    }
}

TSsoResult TFakeSingleSignOn::GetOpenIdData(const TSsoRequest &Request)
{
    // Recorded before the failure check, so failed requests are listed as well.
    Requests.append(Request);
    if (DataFails) {
        throw ERQException(QStringLiteral("TFakeSingleSignOn"), QStringLiteral("GetOpenIdData"),
                           QStringLiteral("Sign-on failed"));
    }
    return Result;
}
