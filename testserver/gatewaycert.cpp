/*
 * Makes P-256 keys and X.509 certificates in memory with OpenSSL and hands them over as Qt
 * objects. The three public functions differ only in what they pass to Make, which creates the
 * key, fills in the certificate, signs it and carries both to Qt as PEM text. For a certificate
 * signed by an authority, Parse first takes the authority's pair the opposite way, from Qt through
 * PEM to OpenSSL. A failure to allocate, parse or sign gives a result whose IsNull() is true.
 */
#include "gatewaycert.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct TPKeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct TX509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
struct TBioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyFree>;
using TX509 = std::unique_ptr<X509, TX509Free>;

QByteArray BioText(BIO *bio)
{
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the caller
    // frees the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool AddExtension(X509 *cert, X509 *issuer, int nid, const QByteArray &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Values such as "hash" and "keyid" are worked out from the certificates in this context:
    // "hash" from the subject's public key, "keyid" from the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext)
        return false;
    // The certificate stores a copy, so ext is still owned here and is freed whether or not adding
    // worked; -1 appends at the end.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Signs a new certificate for subject with key; issuer and issuerKey null for a self-signed one.
TTestCertificate Make(const QString &commonName, const QString &host, bool isCa, X509 *issuer,
                      EVP_PKEY *issuerKey, bool expired = false)
{
    TTestCertificate result;
    TPKey key(EVP_EC_gen("P-256"));
    TX509 cert(X509_new());
    if (!key || !cert)
        return result;
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear (0xC3 becomes 0x43) the serial needs no leading zero octet in DER.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Offsets are seconds from now: an expired certificate ran from 48 to 24 hours ago, any other
    // from one hour ago to 24 hours ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -2 * 86400 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -86400 : 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quor test"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    // A self-signed certificate is its own issuer, so the subject name has to be complete before
    // it is copied as the issuer name below.
    X509 *issuerCert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));
    if (isCa) {
        AddExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Hashes the public key, which must be set by now; certificates signed by this authority
        // refer back to it through "keyid".
        AddExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), issuerCert, NID_basic_constraints, "CA:FALSE");
        const bool isIp = !QHostAddress(host).isNull();
        AddExtension(cert.get(), issuerCert, NID_subject_alt_name,
                     (isIp ? QByteArray("IP:") : QByteArray("DNS:")) + host.toUtf8());
        if (issuer) {
            AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature,keyAgreement");
            AddExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
            AddExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid");
        }
    }
    // Signing comes last because the signature covers every field set above; the call returns the
    // signature's size, and 0 on failure.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key.get(), EVP_sha256()) == 0)
        return result;

    std::unique_ptr<BIO, TBioFree> certBio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, TBioFree> keyBio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certBio.get(), cert.get());
    // No cipher and no password: the key is written unencrypted, so QSslKey can read it without a
    // passphrase.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    result.Certificate = QSslCertificate(BioText(certBio.get()), QSsl::Pem);
    result.Key = QSslKey(BioText(keyBio.get()), QSsl::Ec, QSsl::Pem);
    return result;
}

// The OpenSSL objects of a certificate made here.
bool Parse(const TTestCertificate &source, TX509 &cert, TPKey &key)
{
    const QByteArray certPem = source.Certificate.toPem();
    const QByteArray keyPem = source.Key.toPem();
    // A BIO of this kind reads the byte array in place, so certPem and keyPem must outlive the
    // reads below.
    std::unique_ptr<BIO, TBioFree> certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
    std::unique_ptr<BIO, TBioFree> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    cert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    return cert && key;
}

} // namespace

TTestCertificate MakeSelfSignedCertificate(const QString &host)
{
    return Make(host, host, false, nullptr, nullptr);
}

TTestCertificate MakeCertificateAuthority(const QString &commonName)
{
    // The empty host is never looked at, since an authority gets no alternative name.
    return Make(commonName, QString(), true, nullptr, nullptr);
}

TTestCertificate MakeSignedCertificate(const QString &host, const TTestCertificate &ca, bool expired)
{
    TX509 caCert;
    TPKey caKey;
    if (!Parse(ca, caCert, caKey))
        return TTestCertificate();
    // Make only borrows the authority's certificate and key; they are freed here on return.
    return Make(host, host, false, caCert.get(), caKey.get(), expired);
}
