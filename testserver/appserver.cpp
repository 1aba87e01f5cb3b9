/*
 * Answers the application server's framed JSON requests over TCP, with TLS if a certificate is
 * given, and passes procedure calls on to a TSpHost. TAppServerFrontEnd is used from the test's
 * thread; it owns a second thread in which a TAppServerWorker accepts connections and handles
 * their requests. A connection first opens a module, then logs in, and after that its calls go
 * through the user and right checks to the host. Settings, rights, tokens and counters lie in a
 * TState that both threads share under one lock.
 */
#include "appserver.h"

#include "sphost.h"

#include "connection/appsrvroad.h"
#include "connection/rsamd5.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <algorithm>

// Shared by the front end and the worker, and read or written under Lock. The lock is not
// recursive, so code that holds it must not call something that takes it again, such as Count or
// CheckRight.
struct TAppServerFrontEnd::TState
{
    QMutex Lock;
    // Result is the text answered when the password is right, so an account can be set up to be
    // refused even then.
    struct TAccount
    {
        QString Password;
        QString Result;
    };
    QMap<QString, TAccount> Accounts;
    // Sent back by AConnect2 beside the nonce.
    QString ConnectResult = QStringLiteral("ok");
    int XKQConfigured = 0;
    int XKQIsSQLServer = 1;
    // Anything but 0 is returned by AConnectServiceNode at once, before its token is looked at or
    // used up.
    int SNConnectResult = 0;
    QMap<QString, QMap<QString, QString>> Rights; // user -> class -> right
    // An entry is removed by the first attempt to connect with it.
    QMap<QString, QString> Tokens;                // token -> user
    QMap<QString, int> Calls;                     // by lower-case name
    int Connections = 0;
};

namespace {

using TState = TAppServerFrontEnd::TState;

// The position in the list is the rank, from 0 for execute to 3 for own, without regard to case.
// An unknown or empty right gives -1.
int Level(const QString &right)
{
    static const QStringList levels{QStringLiteral("execute"), QStringLiteral("view"),
                                    QStringLiteral("modify"), QStringLiteral("own")};
    return int(levels.indexOf(right.toLower()));
}

// The granted right covers the requested one.
bool Allows(const QString &granted, const QString &requested)
{
    // With modify granted (2), a request for view (1) passes and one for own (3) does not. A name
    // that is not in the list covers nothing and is covered by nothing.
    const int g = Level(granted);
    const int r = Level(requested);
    if (g < 0 || r < 0)
        return false;
    return r == 0 || g >= r;
}

QJsonValue NullForEmpty(const QJsonValue &v)
{
    // Only an empty text becomes null; numbers such as 0 and the value false go out as they are.
    return v.isString() && v.toString().isEmpty() ? QJsonValue(QJsonValue::Null) : v;
}

QString RandomHex(int bytes)
{
    // Each byte gives two hex digits, so 16 bytes make a text of 32 characters.
    QByteArray b(bytes, '\0');
    for (char &c : b)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(b.toHex());
}

// What the server knows about one connection. Module, User and SNAuthorized are the steps of the
// login, and TxDepth counts the savepoints that the connection has open and that must be undone if
// it goes away.
struct TClient
{
    // A QPointer, as the socket can be deleted before the client; it is then null instead of
    // dangling.
    QPointer<QSslSocket> Socket;
    QByteArray Buffer;
    QString Module;
    QString Nonce;
    QString User;
    QString Company;
    bool SNAuthorized = false;
    int TxDepth = 0;
};

} // namespace

// Lives in the thread that the front end starts, and is reached from outside through blocking
// queued calls. FClients therefore needs no lock, while FState does.
class TAppServerWorker : public QTcpServer
{
public:
    TAppServerWorker(TSpHost &host, std::shared_ptr<TState> state) : FHost(host), FState(std::move(state)) {}
    ~TAppServerWorker() override
    {
        // The aborts normally end in OnGone, which takes the clients out of the list. The loop
        // below deals with those that are still there and undoes their open savepoints too.
        DropAll();
        for (TClient *c : FClients) {
            while (c->TxDepth-- > 0) {
                FHost.Exec(QStringLiteral("ROLLBACK TO appsrvtx"));
                FHost.Exec(QStringLiteral("RELEASE appsrvtx"));
            }
            delete c;
        }
        FClients.clear();
    }

    // Has to be set before listen(), since it is read for each new connection.
    TTestCertificate Tls;

    void DropAll()
    {
        // Works on a copy: abort() can lead straight to OnGone, which removes the client from
        // FClients and would upset a loop over the list itself. One abort deletes its own client
        // alone, so the pointers still to come stay good.
        const auto clients = FClients;
        for (TClient *c : clients) {
            if (c->Socket)
                c->Socket->abort();
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        // Nothing has been counted or listed yet at this point, so a failed socket is simply
        // deleted.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto *client = new TClient;
        client->Socket = socket;
        FClients << client;
        {
            QMutexLocker lock(&FState->Lock);
            ++FState->Connections;
        }
        connect(socket, &QSslSocket::readyRead, this, [this, client] { OnRead(client); });
        connect(socket, &QSslSocket::disconnected, this, [this, client] { OnGone(client); });
        // Without a certificate the connection stays unencrypted. The signals are connected before
        // the handshake starts, so that a connection lost during it still reaches OnGone.
        if (!Tls.IsNull()) {
            socket->setLocalCertificate(Tls.Certificate);
            socket->setPrivateKey(Tls.Key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone); // clients have no certificate
            socket->startServerEncryption();
        }
    }

private:
    void OnGone(TClient *client)
    {
        // Leaves when the client is no longer listed, so a second call does nothing. The pointer
        // is only compared up to here, not followed.
        if (!FClients.removeOne(client))
            return;
        // An open transaction of a client that went away is undone.
        while (client->TxDepth > 0) {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, and RELEASE then
            // closes it. All savepoints have the same name, which stands for the innermost one, so
            // a depth of 2 is undone from the inside out.
            FHost.Exec(QStringLiteral("ROLLBACK TO appsrvtx"));
            FHost.Exec(QStringLiteral("RELEASE appsrvtx"));
            --client->TxDepth;
        }
        {
            QMutexLocker lock(&FState->Lock);
            --FState->Connections;
        }
        // deleteLater and not delete, because this runs inside a signal of that very socket.
        if (client->Socket)
            client->Socket->deleteLater();
        delete client;
    }

    void OnRead(TClient *client)
    {
        if (!client->Socket)
            return;
        // TCP keeps no message borders: one read can bring half a frame or several. Buffer keeps
        // what is incomplete until the next read, and the loop answers the complete frames in
        // their order.
        client->Buffer += client->Socket->readAll();
        QJsonObject request;
        QString error;
        while (AppSrvWire::TakeFrame(client->Buffer, request, &error)) {
            QJsonObject reply = Handle(*client, request);
            // The caller's id goes back with the reply, so that it can match the two.
            reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
            if (!client->Socket)
                return;
            client->Socket->write(AppSrvWire::EncodeFrame(reply));
        }
        // A frame that cannot be read ends the connection, after the good frames before it were
        // answered. This stays the last step, as the abort may delete the client through OnGone.
        if (!error.isEmpty() && client->Socket)
            client->Socket->abort();
    }

    static QJsonObject Ok()
    {
        QJsonObject o;
        o.insert(QStringLiteral("ok"), true);
        return o;
    }
    static QJsonObject Error(const QString &text)
    {
        QJsonObject o;
        o.insert(QStringLiteral("ok"), false);
        o.insert(QStringLiteral("error"), text);
        return o;
    }

    // Counts what was asked for, not what succeeded: it is called before the checks, so refused
    // and unknown calls are counted as well.
    void Count(const QString &name)
    {
        QMutexLocker lock(&FState->Lock);
        ++FState->Calls[name.toLower()];
    }

    // 0 when allowed, 1000 when the catalogue names a right the user lacks. A grant of the front end
    // (GrantRight) decides; without one for that class, the user's access functions as the session reads
    // them (appsrv_user_function) do, so that the demo's administrator may write what its windows show.
    int CheckRight(const TClient &client, const QString &name)
    {
        // The first entry is the object class, the second the right needed on it. With fewer than
        // two entries the call needs no right.
        const QStringList need = FHost.AppServerRight(name);
        if (need.size() < 2)
            return 0;
        {
            QMutexLocker lock(&FState->Lock);
            const auto user = FState->Rights.constFind(client.User);
            // A grant for the class is final, also when it is too low: with view granted and
            // modify needed the answer is 1000, even if the table below holds own.
            if (user != FState->Rights.constEnd() && user->contains(need[0]))
                return Allows(user->value(need[0]), need[1]) ? 0 : 1000;
        }
        const auto rows = FHost.Query(QStringLiteral("SELECT right_name FROM appsrv_user_function WHERE agent_name = :u "
                                                     "AND object_class_name = :c"),
                                      {{QStringLiteral("u"), client.User}, {QStringLiteral("c"), need[0]}});
        // One sufficient row is enough when there are several.
        for (const QVariantList &row : rows) {
            if (Allows(row.value(0).toString(), need[1]))
                return 0;
        }
        return 1000;
    }

    // Sorts the requests by their op. "open" is the only one served before a module is chosen, and
    // the module then decides which methods Invoke offers.
    QJsonObject Handle(TClient &client, const QJsonObject &request)
    {
        const QString op = request.value(QStringLiteral("op")).toString();
        if (op == QLatin1String("open")) {
            const QString server = request.value(QStringLiteral("server")).toString();
            const QString guid = request.value(QStringLiteral("guid")).toString();
            // The name must match exactly, the GUID without regard to case, and the two must
            // belong together.
            if ((server == AdminRDMName && guid.compare(AdminRDMGuid, Qt::CaseInsensitive) == 0) ||
                (server == ServiceNodeRDMName &&
                 guid.compare(ServiceNodeRDMGuid, Qt::CaseInsensitive) == 0)) {
                client.Module = server;
                return Ok();
            }
            return Error(QStringLiteral("Unknown module %1 %2").arg(server, guid));
        }
        if (client.Module.isEmpty())
            return Error(QStringLiteral("No module opened"));
        if (op == QLatin1String("invoke"))
            return Invoke(client, request);
        if (op == QLatin1String("params"))
            return Params(request.value(QStringLiteral("provider")).toString());
        if (op == QLatin1String("provider"))
            return Provider(client, request);
        return Error(QStringLiteral("Unknown request %1").arg(op));
    }

    // The reply for a call that was carried through: "ok" is true whatever the code is, so a
    // refusal such as 1000 comes as a result. Error() is for requests that could not be served as
    // a call.
    QJsonObject Result(int code, const QJsonArray &refs = {})
    {
        QJsonObject o = Ok();
        o.insert(QStringLiteral("result"), code);
        o.insert(QStringLiteral("refs"), refs);
        return o;
    }

    // The order of the branches is the access rule. Ping and the login methods come before the
    // check of allowed, and everything below it needs a logged-in connection. What matches no
    // branch is looked up in the catalogue.
    QJsonObject Invoke(TClient &client, const QJsonObject &request)
    {
        const QString method = request.value(QStringLiteral("method")).toString();
        const QJsonArray args = request.value(QStringLiteral("args")).toArray();
        Count(method);
        const bool admin = client.Module == AdminRDMName;
        // An argument that was not sent reads as undefined, and so as an empty text, without a
        // check of the length.
        auto arg = [&args](int i) { return args.at(i); };

        if (method == QLatin1String("APing"))
            return Result(0);
        if (admin && method == QLatin1String("AConnect2")) {
            // A new connect replaces the nonce, so a hash made with the one before no longer fits.
            client.Nonce = RandomHex(16);
            QMutexLocker lock(&FState->Lock);
            return Result(0, QJsonArray{client.Nonce, FState->ConnectResult});
        }
        // The password itself is not sent: the client sends the MD5 hash of password and nonce
        // together, and the same is computed here. The outcome is the text in the refs; the result
        // code is 0 for a refusal too.
        if (admin && method == QLatin1String("ARegister4")) {
            const QString user = arg(0).toString();
            QString result;
            {
                QMutexLocker lock(&FState->Lock);
                const auto it = FState->Accounts.constFind(user);
                if (it == FState->Accounts.constEnd())
                    result = QStringLiteral("agentDoesNotExist");
                else if (client.Nonce.isEmpty() ||
                         arg(1).toString() != TMD5::HashText((it->Password + client.Nonce).toLatin1()))
                    result = QStringLiteral("passwordNotAccepted");
                else
                    result = it->Result;
            }
            // An expired password still logs the user in, which lets the client go on on the same
            // connection. With another answer the connection's user is left as it was.
            if (result == QLatin1String("ok") || result == QLatin1String("passwordExpired")) {
                client.User = user;
                client.Company = arg(2).toString();
            }
            return Result(0, QJsonArray{result});
        }
        if (!admin && method == QLatin1String("AConnectServiceNode")) {
            QString user;
            {
                QMutexLocker lock(&FState->Lock);
                if (FState->SNConnectResult != 0)
                    return Result(FState->SNConnectResult);
                // take() removes the token, so it works once, also when the user check below then
                // fails. An unknown token gives an empty user, which is refused there.
                user = FState->Tokens.take(arg(1).toString());
            }
            // The user is named by agent id (or by name).
            const QString given = arg(0).toVariant().toString();
            // value(0) on an empty result gives an empty entry, so a user without an agent row
            // ends up with an empty id.
            const QString id = FHost
                                   .Query(QStringLiteral("SELECT agent_id FROM agent WHERE agent_name = :n"),
                                          {{QStringLiteral("n"), user}})
                                   .value(0)
                                   .value(0)
                                   .toString();
            // If the token belongs to "anna" with agent id 7, both "anna" and 7 are accepted. An
            // empty id is left out of the comparison, so that an empty argument cannot match it.
            if (user.isEmpty() || (given != user && (id.isEmpty() || given != id)))
                return Result(1000);
            client.User = user;
            client.SNAuthorized = true;
            return Result(0);
        }
        // The admin module is open to a connection after ARegister4, the service node module after
        // AConnectServiceNode.
        const bool allowed = admin ? !client.User.isEmpty() : client.SNAuthorized;
        if (!allowed)
            return Result(1000, QJsonArray{QJsonValue(QJsonValue::Null)});
        if (!admin && method == QLatin1String("AXKQIsSQLServer")) {
            QMutexLocker lock(&FState->Lock);
            return Result(FState->XKQIsSQLServer);
        }
        if (admin && method == QLatin1String("AXKQIsConfigured")) {
            QMutexLocker lock(&FState->Lock);
            return Result(FState->XKQConfigured);
        }
        if (admin && method == QLatin1String("ACreateServiceNodeToken")) {
            // The token is bound to the user of this admin connection, and AConnectServiceNode on
            // another connection turns it back into that user.
            const QString token = RandomHex(16);
            QMutexLocker lock(&FState->Lock);
            FState->Tokens.insert(token, client.User);
            return Result(0, QJsonArray{token});
        }
        if (admin && method == QLatin1String("ABeginTransaction")) {
            // Savepoints can be nested, which a plain BEGIN cannot, so a client may begin again
            // before it has committed.
            FHost.Exec(QStringLiteral("SAVEPOINT appsrvtx"));
            ++client.TxDepth;
            return Result(0);
        }
        if (admin && method == QLatin1String("ACommitTransaction")) {
            // Without an open savepoint of this connection the answer is 1 and the database is not
            // touched.
            if (client.TxDepth <= 0)
                return Result(1);
            // Closes the innermost savepoint. At depth 2 its changes can still be undone by a
            // rollback of the outer one.
            FHost.Exec(QStringLiteral("RELEASE appsrvtx"));
            --client.TxDepth;
            return Result(0);
        }
        if (admin && method == QLatin1String("ARollbackTransaction")) {
            if (client.TxDepth <= 0)
                return Result(1);
            FHost.Exec(QStringLiteral("ROLLBACK TO appsrvtx"));
            FHost.Exec(QStringLiteral("RELEASE appsrvtx"));
            --client.TxDepth;
            return Result(0);
        }
        return CatalogueMethod(client, method, args, request.value(QStringLiteral("refs")).toArray());
    }

    QStringList Signature(const QString &name) { return FHost.AppServerSignature(name); }

    // A call names the user it acts for in active_user: the logged-in user of the connection, by name
    // or by agent id. Anything else is refused (and noted as a malformed call); empty when it fits.
    QString ActiveUserProblem(const TClient &client, const TSpCall &call)
    {
        // A call that does not have the parameter is let through; whether it may be left out is
        // for the host to decide.
        const auto it = call.InParams.constFind(QStringLiteral("active_user"));
        if (it == call.InParams.constEnd())
            return QString();
        // A number is turned into its digits first, so that 7 and "7" compare alike with the id
        // read as text.
        const QString given = it->isDouble() ? QString::number(it->toInteger()) : it->toString();
        if (given.compare(client.User, Qt::CaseInsensitive) == 0)
            return QString();
        const QString id = FHost
                               .Query(QStringLiteral("SELECT agent_id FROM agent WHERE agent_name = :n"),
                                      {{QStringLiteral("n"), client.User}})
                               .value(0)
                               .value(0)
                               .toString();
        if (!id.isEmpty() && given == id)
            return QString();
        FHost.NoteMalformedCall(TSpMalformedCall{call.Name, QStringLiteral("active_user"),
                                                 QStringLiteral("is not the logged-in user")});
        return QStringLiteral("%1: parameter active_user %2 is not the logged-in user").arg(call.Name, given);
    }

    // Turns the arguments, given by position, into a named call. The sign before a slot of the
    // signature tells its use: "&" is output only, "=" goes in and comes out, and none is input.
    // With the slots id, =count, &name and the arguments 5 and 2, the call gets id 5 and count 2
    // and asks for count and name back.
    QJsonObject CatalogueMethod(TClient &client, const QString &method, const QJsonArray &args,
                                const QJsonArray &refs)
    {
        const QStringList sig = Signature(method);
        if (!FHost.HasAppServerSignature(method) || !FHost.HasProcedure(method))
            return Error(QStringLiteral("Unknown method %1").arg(method));
        if (args.size() > sig.size())
            return Error(QStringLiteral("Too many arguments for %1").arg(method));
        // Found out here but applied after the active_user check, so a call for the wrong user
        // gets that error even when the right is lacking too.
        const int denied = CheckRight(client, method);
        TSpCall call;
        call.Name = method;
        for (qsizetype i = 0; i < sig.size(); ++i) {
            const QString &slot = sig[i];
            // An input left out is missing (the host refuses it unless the procedure allows it).
            const bool given = i < args.size();
            const QJsonValue v = given ? args.at(i) : QJsonValue(QJsonValue::Null);
            if (slot.startsWith(u'&')) {
                call.OutNames << slot.mid(1);
            } else if (slot.startsWith(u'=')) {
                call.OutNames << slot.mid(1);
                if (given)
                    call.InParams.insert(slot.mid(1), v);
            } else if (given) {
                call.InParams.insert(slot, v);
            }
        }
        const QString wrongUser = ActiveUserProblem(client, call);
        if (!wrongUser.isEmpty())
            return Error(wrongUser);
        QJsonArray outs;
        if (denied != 0) {
            // One null for each output asked for, so that the reply has the length the caller
            // expects.
            for (qsizetype k = 0; k < refs.size(); ++k)
                outs.append(QJsonValue(QJsonValue::Null));
            return Result(denied, outs);
        }
        const TSpResult r = FHost.Call(call, TSpSession{client.User, client.Company});
        // These two codes mean that the call did not fit the catalogue and become an error; other
        // codes are the procedure's own result.
        if (r.Code == SpCodeUnknownProcedure || r.Code == SpCodeBadParameter)
            return Error(r.Error);
        for (const QJsonValue &ref : refs) {
            // A ref is the position of an argument, and the values go back in the order of the
            // refs. Something that is no number becomes -1, finds no slot and is answered with
            // null. For a plain input the caller gets its own argument back.
            const qsizetype i = ref.toInteger(-1);
            QString slot = sig.value(i);
            if (slot.startsWith(u'&') || slot.startsWith(u'='))
                outs.append(NullForEmpty(r.OutParams.value(slot.mid(1))));
            else
                outs.append(i >= 0 && i < args.size() ? args.at(i) : QJsonValue(QJsonValue::Null));
        }
        return Result(r.Code, outs);
    }

    QJsonObject Params(const QString &provider)
    {
        const QStringList sig = Signature(provider);
        if (!FHost.HasAppServerSignature(provider) || !FHost.HasProcedure(provider))
            return Error(QStringLiteral("Unknown provider %1").arg(provider));
        // The return value comes first and the fault message last, around the parameters in the
        // order of the signature.
        QJsonArray names{QStringLiteral("RETURN_VALUE")};
        for (const QString &s : sig)
            names.append(QLatin1Char('@') + s);
        names.append(QStringLiteral("@FaultMessage"));
        QJsonObject o = Ok();
        o.insert(QStringLiteral("params"), names);
        return o;
    }

    // Like CatalogueMethod, but the parameters come by name and the reply carries rows and
    // columns. It serves registered users of the admin module.
    QJsonObject Provider(TClient &client, const QJsonObject &request)
    {
        const QString provider = request.value(QStringLiteral("provider")).toString();
        Count(provider);
        const QStringList sig = Signature(provider);
        if (!FHost.HasAppServerSignature(provider) || !FHost.HasProcedure(provider))
            return Error(QStringLiteral("Unknown provider %1").arg(provider));
        if (client.Module != AdminRDMName || client.User.isEmpty())
            return Error(QStringLiteral("Not registered"));
        TSpCall call;
        call.Name = provider;
        // Asked for, the names of the parameters come with the reply, refused or not, and the
        // parameters not given are null.
        const bool named = request.value(QStringLiteral("names")).toBool();
        // Wraps the replies from here on, so that a refusal also brings the parameter names when
        // they were asked for.
        const auto withNames = [&](QJsonObject o) {
            if (named)
                o.insert(QStringLiteral("names"), Params(provider).value(QStringLiteral("params")));
            return o;
        };
        const QJsonObject params = request.value(QStringLiteral("params")).toObject();
        for (auto it = params.begin(); it != params.end(); ++it) {
            // The "@" before a name is optional; the call goes on without it.
            const QString name = it.key().startsWith(u'@') ? it.key().mid(1) : it.key();
            if (!sig.contains(name, Qt::CaseInsensitive))
                return withNames(Error(QStringLiteral("Unknown parameter %1 of %2").arg(it.key(), provider)));
            call.InParams.insert(name, it.value());
        }
        // The null makes the parameter present for the host instead of missing. As this comes
        // before the user check, an active_user left out is then refused as not being the
        // logged-in user.
        if (named) {
            const QStringList given = call.InParams.keys();
            for (const QString &s : sig)
                if (!given.contains(s, Qt::CaseInsensitive))
                    call.InParams.insert(s, QJsonValue(QJsonValue::Null));
        }
        const QString wrongUser = ActiveUserProblem(client, call);
        if (!wrongUser.isEmpty())
            return withNames(Error(wrongUser));
        QJsonObject out;
        QJsonObject o = Ok();
        const int denied = CheckRight(client, provider);
        // A lacking right is a normal reply with its code in RETURN_VALUE, but without columns and
        // rows.
        if (denied != 0) {
            out.insert(QStringLiteral("RETURN_VALUE"), denied);
            out.insert(QStringLiteral("@FaultMessage"), QJsonValue(QJsonValue::Null));
            o.insert(QStringLiteral("params"), out);
            return withNames(o);
        }
        const TSpResult r = FHost.Call(call, TSpSession{client.User, client.Company});
        if (r.Code == SpCodeUnknownProcedure || r.Code == SpCodeBadParameter)
            return withNames(Error(r.Error));
        out.insert(QStringLiteral("RETURN_VALUE"), r.Code);
        out.insert(QStringLiteral("@FaultMessage"),
                   NullForEmpty(r.OutParams.value(QStringLiteral("FaultMessage"))));
        o.insert(QStringLiteral("params"), out);
        o.insert(QStringLiteral("columns"), r.Columns);
        o.insert(QStringLiteral("rows"), r.Rows);
        return withNames(o);
    }

    // Not owned: the host has to outlive the worker.
    TSpHost &FHost;
    std::shared_ptr<TState> FState;
    // Owned here; a client is deleted in OnGone or in the destructor.
    QList<TClient *> FClients;
};

// ---- TAppServerFrontEnd ---------------------------------------------------------------------------------

TAppServerFrontEnd::TAppServerFrontEnd(TSpHost &host) : FHost(host), FState(std::make_shared<TState>())
{
}

// The methods that Invoke answers itself, without the catalogue. A branch added there belongs in
// this list too.
QStringList TAppServerFrontEnd::OwnMethods()
{
    return {QStringLiteral("APing"),
            QStringLiteral("AConnect2"),
            QStringLiteral("ARegister4"),
            QStringLiteral("AConnectServiceNode"),
            QStringLiteral("AXKQIsSQLServer"),
            QStringLiteral("AXKQIsConfigured"),
            QStringLiteral("ACreateServiceNodeToken"),
            QStringLiteral("ABeginTransaction"),
            QStringLiteral("ACommitTransaction"),
            QStringLiteral("ARollbackTransaction")};
}

bool TAppServerFrontEnd::LoadRightsCatalogue(TSpHost &host, QString *error)
{
    return host.LoadCatalogue(QStringLiteral(":/catalogue/appserver_rights.json"), error);
}

TAppServerFrontEnd::~TAppServerFrontEnd()
{
    // The worker refers to the host and runs in FThread, so both must have ended before the
    // members go.
    Stop();
}

bool TAppServerFrontEnd::Start(quint16 port)
{
    return Start(port, TTestCertificate());
}

// Can be called again: a running server is stopped first, while accounts, rights and counters
// stay, as FState is not replaced. With port 0 the system picks a free one, which Port() then
// tells.
bool TAppServerFrontEnd::Start(quint16 port, const TTestCertificate &tls)
{
    Stop();
    FThread = std::make_unique<QThread>();
    FThread->setObjectName(QStringLiteral("appserver"));
    // The thread must be running before the blocking call below, which waits for its event loop to
    // carry out the work.
    FThread->start();
    FWorker = new TAppServerWorker(FHost, FState);
    FWorker->Tls = tls;
    // Moved before it listens, so that the server and the sockets it makes belong to the worker's
    // thread.
    FWorker->moveToThread(FThread.get());
    bool ok = false;
    // Blocking, so the captured references to ok and port stay valid until the lambda is done.
    // Such a call must not come from the worker's own thread, as it would wait for itself.
    QMetaObject::invokeMethod(
        FWorker, [this, port, &ok] { ok = FWorker->listen(QHostAddress::LocalHost, port); },
        Qt::BlockingQueuedConnection);
    if (!ok)
        Stop();
    return ok;
}

void TAppServerFrontEnd::Stop()
{
    // Nothing to do when not started, so a second call does no harm.
    if (!FThread)
        return;
    if (FWorker) {
        QMetaObject::invokeMethod(
            FWorker,
            [this] {
                // Deleted in its own thread, where its sockets live. This has to come before
                // quit(), since without the event loop the call would never be carried out.
                delete FWorker;
                FWorker = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    FThread->quit();
    FThread->wait();
    FThread.reset();
}

// 0 when the server is not running.
quint16 TAppServerFrontEnd::Port() const
{
    quint16 port = 0;
    if (FWorker)
        QMetaObject::invokeMethod(
            FWorker, [this, &port] { port = FWorker->serverPort(); }, Qt::BlockingQueuedConnection);
    return port;
}

// Replaces an account of the same name. The user name is matched exactly at login.
void TAppServerFrontEnd::SetAccount(const QString &user, const QString &password, const QString &result)
{
    QMutexLocker lock(&FState->Lock);
    FState->Accounts.insert(user, TState::TAccount{password, result});
}

void TAppServerFrontEnd::SetConnectResult(const QString &result)
{
    QMutexLocker lock(&FState->Lock);
    FState->ConnectResult = result;
}

void TAppServerFrontEnd::SetXKQConfigured(int code)
{
    QMutexLocker lock(&FState->Lock);
    FState->XKQConfigured = code;
}

void TAppServerFrontEnd::SetXKQIsSQLServer(int answer)
{
    QMutexLocker lock(&FState->Lock);
    FState->XKQIsSQLServer = answer;
}

void TAppServerFrontEnd::SetServiceNodeConnectResult(int code)
{
    QMutexLocker lock(&FState->Lock);
    FState->SNConnectResult = code;
}

// Once a class has an entry here, CheckRight no longer looks at the user's rows in
// appsrv_user_function for it. A second grant for the same class replaces the first.
void TAppServerFrontEnd::GrantRight(const QString &user, const QString &objectClass, const QString &right)
{
    QMutexLocker lock(&FState->Lock);
    FState->Rights[user].insert(objectClass, right);
}

// Ends the connections but keeps listening, so a client can connect again at once.
void TAppServerFrontEnd::DropConnections()
{
    if (FWorker)
        QMetaObject::invokeMethod(
            FWorker, [this] { FWorker->DropAll(); }, Qt::BlockingQueuedConnection);
}

// The name is taken without regard to case, and a method that was not called gives 0.
int TAppServerFrontEnd::CallCount(const QString &method) const
{
    QMutexLocker lock(&FState->Lock);
    return FState->Calls.value(method.toLower());
}

int TAppServerFrontEnd::ConnectionCount() const
{
    QMutexLocker lock(&FState->Lock);
    return FState->Connections;
}
