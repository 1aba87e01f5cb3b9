// The test server's REST gateway with the organisation and schedule
// catalogues, its client installed as the session's connection, and a
// session whose areas, sub areas and schedule rights each case chooses.
#pragma once

#include "model/modelsession.h"
#include "model/orgarea.h"
#include "testserver/gatewaytestbed.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class TScheduleSession : public TModelSession
{
public:
    TScheduleSession();
    ~TScheduleSession() override;

    // An area of the user: whole, or limited to the sub areas named.
    TOrgArea *AddArea(const QString &Name, bool Whole, const QStringList &SubAreas = {});

    TOrgAreaList Areas;
    std::unique_ptr<TOrgArea> None;
    QMap<QString, int> Levels; // access function -> level

    TOrgArea *FindArea(const QString &Name) const override { return Areas.FindArea(Name); }
    TOrgArea *NoneArea() const override { return None.get(); }
    int AccessLevel(const QString &FunctionName) const override { return Levels.value(FunctionName, -1); }
    bool HasAccess(int Level, const QString &FunctionName) const override
    {
        return AccessLevel(FunctionName) >= Level;
    }
    QString ActiveUser() const override { return QStringLiteral("admin"); }
    QString WorkPlaceId() const override { return QStringLiteral("wp1"); }
};

class TScheduleServer
{
public:
    TScheduleServer();
    ~TScheduleServer();
    bool Ready() const { return FReady; }
    QString Error() const { return FError; }
    TSpHost &Host() { return FBed.Host(); }
    TGateway &Gateway() { return FBed.Gateway(); }
    // The first column of every row of a query, as text.
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});
    // Each request since the last ClearRequests as "<mode>: proc, proc".
    QStringList Requests();

private:
    TGatewayTestBed FBed;
    std::unique_ptr<TVQConnection> FConnection;
    bool FReady = false;
    QString FError;
};

// Installs the session for its lifetime.
class TScheduleSessionScope
{
public:
    explicit TScheduleSessionScope(TModelSession &Session) { SetModelSession(&Session); }
    ~TScheduleSessionScope() { SetModelSession(nullptr); }
};
