/*
 * Sets up what schedule tests run against: a session with areas chosen by the test, and a server
 * whose connection is installed globally. The server constructor works in steps and stops at the
 * first failure, leaving an error text and no connection, so Ready has to be checked before use.
 */
#include "scheduleserver_helper.h"

#include <QDir>
#include <QFileInfo>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void InitScheduleCatalogue()
{
    Q_INIT_RESOURCE(schedules_catalogue);
}

namespace {

QString CataloguePath(const QString &Name)
{
    const QByteArray root = qgetenv("QUOR_TEST_SOURCE_DIR");
    const QString dir = !root.isEmpty()
                            ? QString::fromLocal8Bit(root)
                            : QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../.."));
    return QDir(dir).filePath(QStringLiteral("testserver/catalogue/") + Name);
}

} // namespace

TScheduleSession::TScheduleSession() : None(CreatePseudoArea(NoneAreaText))
{
    Areas.SetOwnsObjects(true);
}

TScheduleSession::~TScheduleSession()
{
    // Frees the areas in the body, before the None area and the other members are destroyed.
    Areas.Clear();
}

TOrgArea *TScheduleSession::AddArea(const QString &Name, bool Whole, const QStringList &SubAreas)
{
    auto *area = new TOrgArea(Name, Name);
    for (const QString &s : SubAreas)
        area->AddSubArea(new TSubArea(s, area, s));
    area->SetAllSubAreas(Whole);
    area->SetSaved();
    Areas.Add(area);
    return area;
}

TScheduleServer::TScheduleServer()
{
    InitScheduleCatalogue();
    if (!FBed.IsListening()) {
        FError = QStringLiteral("gateway not listening");
        return;
    }
    if (!FBed.Host().LoadCatalogue(CataloguePath(QStringLiteral("model.json")), &FError))
        return;
    FBed.Host().LoadNewCatalogues();
    // The load call's result is not used, so the presence of the catalogue decides, and the
    // collected load errors explain its absence.
    if (!FBed.Host().Catalogues().contains(QStringLiteral("schedules"))) {
        FError = FBed.Host().LoadErrors().join(QLatin1Char('\n'));
        return;
    }
    FConnection = FBed.Connect();
    SetVQConnection(FConnection.get());
    FReady = true;
}

TScheduleServer::~TScheduleServer()
{
    // Uninstalls the connection before FConnection destroys it; FConnection in turn goes before
    // FBed, which is declared earlier.
    SetVQConnection(nullptr);
}

QStringList TScheduleServer::Column(const QString &Sql, const QVariantMap &Params)
{
    QStringList values;
    for (const QVariantList &row : FBed.Host().Query(Sql, Params))
        values << (row.isEmpty() ? QString() : row.first().toString());
    return values;
}

QStringList TScheduleServer::Requests()
{
    QStringList texts;
    for (const TGatewayRequest &r : Gateway().Requests())
        texts << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
    return texts;
}
