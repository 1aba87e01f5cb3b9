#include "gatewaytestbed.h"

std::unique_ptr<QCoreApplication> EnsureCoreApplication()
{
    static int argc = 1;
    static char name[] = "quor-test";
    static char *argv[] = {name, nullptr};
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

TGatewayTestBed::TGatewayTestBed(const TTestCertificate &server, const QList<QSslCertificate> &chain)
    : FApp(EnsureCoreApplication()), FHost(std::make_unique<TSpHost>()),
      FThread(std::make_unique<TGatewayThread>(*FHost, server, chain))
{
    FThread->Gateway().SetSession(TestBedTimeStamp, TestBedSessionKey());
}

TGatewayTestBed::~TGatewayTestBed()
{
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
    return std::make_unique<TVQConnection>(BaseAddress(host), true, TestBedSessionKey(), TestBedTimeStamp,
                                           user, QStringLiteral("quorAdmin"), TestBedCompany, settings);
}
