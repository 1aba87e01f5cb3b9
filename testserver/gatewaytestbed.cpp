/*
 * Brings up a gateway, its stored-procedure host and clients for them within one process. The
 * constructor starts the gateway's thread and gives it the session's time stamp and key, and
 * Connect builds clients from the same constants, so both sides agree. Certificates are made on
 * first use and then shared for the life of the process.
 */
#include "gatewaytestbed.h"

std::unique_ptr<QCoreApplication> EnsureCoreApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so these must
    // outlast this call.
    static int argc = 1;
    static char name[] = "quor-test";
    static char *argv[] = {name, nullptr};
    // Null tells the caller that the application belongs to someone else and will not end with the
    // test bed.
    if (QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QCoreApplication>(argc, argv);
}

const TTestCertificate &SelfSignedLoopbackCertificate()
{
    static const TTestCertificate cert = MakeSelfSignedCertificate(QStringLiteral("127.0.0.1"));
    return cert;
}

const TTestCertificate &SelfSignedOtherHostCertificate()
{
    static const TTestCertificate cert = MakeSelfSignedCertificate(QStringLiteral("other.example"));
    return cert;
}

const TTestCertificate &TestCertificateAuthority()
{
    // Made once, even with several threads asking, so every certificate signed through this
    // function shares the same root.
    static const TTestCertificate cert = MakeCertificateAuthority(QStringLiteral("Quor test root"));
    return cert;
}

const TTestCertificate &SignedLoopbackCertificate()
{
    static const TTestCertificate cert =
        MakeSignedCertificate(QStringLiteral("127.0.0.1"), TestCertificateAuthority());
    return cert;
}

const TTestCertificate &SignedOtherHostCertificate()
{
    static const TTestCertificate cert =
        MakeSignedCertificate(QStringLiteral("other.example"), TestCertificateAuthority());
    return cert;
}

const TTestCertificate &ExpiredLoopbackCertificate()
{
    static const TTestCertificate cert =
        MakeSignedCertificate(QStringLiteral("127.0.0.1"), TestCertificateAuthority(), true);
    return cert;
}

// The members are built in the order of their declaration: the application, then the host, then
// the thread whose gateway keeps a reference to that host.
TGatewayTestBed::TGatewayTestBed(const TTestCertificate &server, const QList<QSslCertificate> &chain)
    : FApp(EnsureCoreApplication()), FHost(std::make_unique<TSpHost>()),
      FThread(std::make_unique<TGatewayThread>(*FHost, server, chain))
{
    FThread->Gateway().SetSession(TestBedTimeStamp, TestBedSessionKey());
}

TGatewayTestBed::~TGatewayTestBed()
{
    // The gateway refers to the host, so its thread has to go first; the application, a member
    // declared before both, goes last.
    FThread.reset();
    FHost.reset();
}

TVQClientSettings TGatewayTestBed::SelfSignedSettings()
{
    TVQClientSettings settings;
    settings.AcceptSelfSigned = true;
    return settings;
}

std::unique_ptr<TVQConnection> TGatewayTestBed::Connect(const TVQClientSettings &settings,
                                                        const QString &host, const QString &user)
{
    // Another host changes only the name in the address, not the port, so a client can dial a name
    // that the certificate does not cover.
    return std::make_unique<TVQConnection>(BaseAddress(host), true, TestBedSessionKey(), TestBedTimeStamp,
                                           user, QStringLiteral("quorAdmin"), TestBedCompany, settings);
}

QJsonObject ClientInputs(const QString &procedure, QJsonObject given)
{
    // The keys must be in lower case, because the lookup lowers the procedure's name.
    static const QMap<QString, QJsonObject> empty{
        {QStringLiteral("paramset"), {{QStringLiteral("orgarea_name"), QString()}}},
        {QStringLiteral("paramgetbyname"), {{QStringLiteral("orgarea_name"), QString()}}},
        {QStringLiteral("adminlogadd2"),
         {{QStringLiteral("orgarea_name"), QString()},
          {QStringLiteral("object_class_name"), QString()},
          {QStringLiteral("object_category"), QString()},
          {QStringLiteral("object_gui_description"), QString()},
          {QStringLiteral("object_name"), QString()},
          {QStringLiteral("work_place_id"), QString()},
          {QStringLiteral("required_ticket"), 0}}},
    };
    const QJsonObject defaults = empty.value(procedure.toLower());
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        // Given values win: adminlogadd2 called with object_name alone keeps it and gains the
        // other six, required_ticket as 0. An unlisted procedure has no defaults and passes
        // through unchanged.
        if (!given.contains(it.key()))
            given.insert(it.key(), it.value());
    }
    return given;
}
