#pragma once

// Admin's main window logged in as the test fixture's administrator against the in-process test
// servers. Header only: the parameter window's tests in model/gui use it as well.

#include "shell/admin/adminsession.h"
#include "shell/admin/mainfrm.h"
#include "testserver/fixture.h"

#include <QSignalSpy>
#include <QString>

#include <functional>
#include <memory>

// The fixture's administrator that the main windows below log in as.
inline const QString TestAdminPassword = QStringLiteral("s3cret-Test");
inline TFixtureUser TestAdmin()
{
    TFixtureUser user;
    user.Name = QStringLiteral("admin");
    user.Password = TestAdminPassword;
    return user;
}

// The session factory of a main window that logs in to Servers with the fixture's administrator.
inline TAdminSessionFactory TestServerSessionFactory(TQuorTestServers &Servers)
{
    TQuorTestServers *servers = &Servers;
    return [servers](const TAdminSessionHooks &hooks) {
        TAdminSessionHooks h = hooks;
        h.Arguments = {QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin"),
                       QStringLiteral("-p"), TestAdminPassword};
        h.Registered = [servers](const QString &timeStamp, const QByteArray &key) {
            servers->SetGatewaySession(timeStamp, key);
        };
        return CreateAdminUserSession(h);
    };
}

// Creates and shows the main window and waits for its start to finish; Terminate stands in for
// the program's end. The window is returned also when its start failed (see TMainFrm::Started).
inline std::unique_ptr<TMainFrm> StartTestMainFrm(TQuorTestServers &Servers, std::function<void()> Terminate)
{
    auto frm = std::make_unique<TMainFrm>(TestServerSessionFactory(Servers));
    frm->SetTerminate(std::move(Terminate));
    if (!frm->FormCreate())
        return frm;
    QSignalSpy spy(frm.get(), &TMainFrm::StartFinished);
    frm->show();
    if (!spy.wait(30000))
        qWarning("start did not finish");
    return frm;
}
