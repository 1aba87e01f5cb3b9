// A gateway with its host on a thread of its own, and clients for it: the
// test bed of the REST road for tests and benchmarks.
#pragma once

#include <QJsonObject>

#include "gateway.h"
#include "gatewaycert.h"
#include "sphost.h"

#include "connection/vqconnection.h"

#include <QCoreApplication>

#include <memory>

// The session the test bed's gateway and clients share.
inline const QString TestBedTimeStamp = QStringLiteral("20240517 09:30:00");
inline QByteArray TestBedSessionKey()
{
    return QByteArray::fromHex("5ac317e8904b2d66");
}
inline const QString TestBedUser = QStringLiteral("admin");
inline const QString TestBedCompany = QStringLiteral("A&B Co");

// An application object when the process has none yet (null otherwise); keep it while the test runs.
std::unique_ptr<QCoreApplication> EnsureCoreApplication();

// The inputs of a call to one of the base catalogue's procedures as the client sends them: every input
// the procedure declares, those not given empty ("" or 0). Other procedures' inputs as given.
QJsonObject ClientInputs(const QString &procedure, QJsonObject given);

// Certificates made once per process.
const TTestCertificate &SelfSignedLoopbackCertificate();  // 127.0.0.1
const TTestCertificate &SelfSignedOtherHostCertificate(); // other.example
const TTestCertificate &TestCertificateAuthority();
const TTestCertificate &SignedLoopbackCertificate();  // 127.0.0.1, signed by TestCertificateAuthority()
const TTestCertificate &SignedOtherHostCertificate(); // other.example, signed by it
const TTestCertificate &ExpiredLoopbackCertificate(); // 127.0.0.1, signed by it, ran out yesterday

class TGatewayTestBed
{
public:
    explicit TGatewayTestBed(const TTestCertificate &server = SelfSignedLoopbackCertificate(),
                             const QList<QSslCertificate> &chain = {});
    ~TGatewayTestBed();

    TSpHost &Host() { return *FHost; }
    TGateway &Gateway() { return FThread->Gateway(); }
    bool IsListening() const { return FThread->IsListening(); }
    QString BaseAddress(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return FThread->BaseAddress(host);
    }

    // A client of the test bed's session; by default accepting the self-signed certificate.
    static TVQClientSettings SelfSignedSettings();
    std::unique_ptr<TVQConnection> Connect(const TVQClientSettings &settings = SelfSignedSettings(),
                                           const QString &host = QStringLiteral("127.0.0.1"),
                                           const QString &user = TestBedUser);

private:
    std::unique_ptr<QCoreApplication> FApp;
    std::unique_ptr<TSpHost> FHost;
    std::unique_ptr<TGatewayThread> FThread;
};
