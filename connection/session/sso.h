// Single sign-on: the client that obtains log-in codes from the identity
// provider. The session loads a client (LoadOpenIdDll), asks it for codes
// (GetOpenIdData) and sends one code with each log-in request.
//
// TLoopbackSingleSignOn opens the identity provider's page in the default
// browser and receives the code on a listener bound to 127.0.0.1 (the
// browser is redirected there). TFakeSingleSignOn answers from a script.
// Codes are secrets: neither client logs them.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

struct TSsoRequest
{
    QString AdfsEndpoint;
    QString CompanyName;
    QString CodeChallenge;
    int TimeoutMs = 60000;
    int LoopbackPort = 0;
    int LoopbackPortSpan = 0;
    int Mode = 3;
};

struct TSsoResult
{
    QStringList Codes;
    QString LandingPage;
};

class ISingleSignOn
{
public:
    virtual ~ISingleSignOn() = default;
    // Raises ERQException when the client cannot be used.
    virtual void Load() = 0;
    // The codes and the landing page; raises ERQException on failure.
    virtual TSsoResult GetOpenIdData(const TSsoRequest &Request) = 0;
};

class TLoopbackSingleSignOn : public ISingleSignOn
{
public:
    // Opens the address in the browser; by default QDesktopServices::openUrl.
    using TBrowser = std::function<bool(const QUrl &Url)>;
    // The path on the loopback listener the browser is redirected to.
    static const QString CallbackPath;

    explicit TLoopbackSingleSignOn(TBrowser Browser = {});

    void Load() override;
    // Listens on the first free port of [LoopbackPort, LoopbackPort + span) (span 0 counts as 1), opens
    // the provider's address with the code challenge and the redirect address, and waits at most
    // TimeoutMs for one request on CallbackPath; other requests are answered 404 and ignored.
    TSsoResult GetOpenIdData(const TSsoRequest &Request) override;

    // The address opened in the browser.
    static QUrl AuthorizationUrl(const TSsoRequest &Request, const QString &RedirectUri);

private:
    TBrowser FBrowser;
};

class TFakeSingleSignOn : public ISingleSignOn
{
public:
    bool LoadFails = false;
    bool DataFails = false;
    TSsoResult Result;
    QList<TSsoRequest> Requests;

    void Load() override;
    TSsoResult GetOpenIdData(const TSsoRequest &Request) override;
};
