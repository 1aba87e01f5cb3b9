// Certificates for the test gateway, made at run time (no key is ever kept in
// the repository): self-signed ones and a small certificate authority.
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

struct TTestCertificate
{
    QSslCertificate Certificate;
    QSslKey Key;
    bool IsNull() const { return Certificate.isNull() || Key.isNull(); }
};

// A self-signed server certificate for host (an IP address or a DNS name), valid from an hour ago for a day.
TTestCertificate MakeSelfSignedCertificate(const QString &host);
// A certificate authority that may sign server certificates.
TTestCertificate MakeCertificateAuthority(const QString &commonName);
// A server certificate for host signed by ca; expired: it ran out yesterday.
TTestCertificate MakeSignedCertificate(const QString &host, const TTestCertificate &ca, bool expired = false);
