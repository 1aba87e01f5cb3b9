/*
 * Runs flow-model tests against a real gateway with its own database. TFlowServer loads the
 * catalogues, connects a client and installs it as the process-wide connection, which its
 * destructor takes away again. TFlowTestBed reads the flow list through that connection on first
 * use and keeps it, while the query helpers go straight to the host. A failed setup does not
 * throw, so a test must check Ready first.
 */
#include "flowtestbed_helper.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

QString CataloguePath(const QString &Name)
{
    const QByteArray root = qgetenv("QUOR_TEST_SOURCE_DIR");
    if (!root.isEmpty())
        return QDir(QString::fromLocal8Bit(root)).filePath(QStringLiteral("testserver/catalogue/") + Name);
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("../../testserver/catalogue/") + Name);
}

QString IvrCataloguePath()
{
    return CataloguePath(QStringLiteral("ivr.json"));
}

TFlowServer::TFlowServer()
{
    if (!FBed.IsListening()) {
        FError = QStringLiteral("gateway not listening");
        return;
    }
    // The organisation model's areas and the IVR schedules beside the IVR database, as in the fixture.
    for (const QString &name :
         {QStringLiteral("model.json"), QStringLiteral("schedules.json"), QStringLiteral("ivr.json")}) {
        // A catalogue the host already holds is skipped, compared by base name ("ivr" for
        // ivr.json). A failed load leaves FReady false and the reason in FError.
        if (!FBed.Host().Catalogues().contains(QFileInfo(name).baseName()) &&
            !FBed.Host().LoadCatalogue(CataloguePath(name), &FError))
            return;
    }
    FConnection = FBed.Connect();
    SetVQConnection(FConnection.get());
    FReady = true;
}

TFlowServer::~TFlowServer()
{
    // Runs before the members are destroyed, so the global pointer never refers to a deleted
    // connection.
    SetVQConnection(nullptr);
}

QStringList TFlowServer::Column(const QString &Sql, const QVariantMap &Params)
{
    QStringList values;
    for (const QVariantList &row : FBed.Host().Query(Sql, Params))
        values << (row.isEmpty() ? QString() : row.first().toString());
    return values;
}

QString TFlowServer::Value(const QString &Sql, const QVariantMap &Params)
{
    const QStringList values = Column(Sql, Params);
    return values.isEmpty() ? QString() : values.first();
}

int TFlowServer::Count(const QString &Sql, const QVariantMap &Params)
{
    // No row, or a text that is not a number, also gives 0.
    return Value(Sql, Params).toInt();
}

TFlowTestBed::TFlowTestBed() = default;

TFlowTestBed::~TFlowTestBed()
{
    // The flows are released while the server, connection and session are still there.
    FFlows.reset();
}

TDialogFlowList &TFlowTestBed::Flows()
{
    // Changes made on the server before the first call are in the list; later ones are not read by
    // this function.
    if (!FFlows)
        FFlows.reset(TDialogFlowList::CreateFromDB(false));
    return *FFlows;
}

TDialogFlow &TFlowTestBed::Flow(int Id)
{
    TDialogFlow *flow = Flows().FindFlow(Id);
    // The function returns a reference and cannot report a missing flow with null, so it throws
    // and the test fails here.
    if (!flow)
        throw std::runtime_error("no such flow in the fixture");
    return *flow;
}

TFlowObject &TFlowTestBed::Object(int FlowId, int ObjectId)
{
    TFlowObject *o = Flows().FindObject(FlowId, ObjectId);
    if (!o)
        throw std::runtime_error("no such flow object in the fixture");
    return *o;
}

QStringList TFlowTestBed::LoggedChanges() const
{
    QStringList texts;
    for (const TLoggedChange &c : Session.Logged)
        texts << c.Operation + QLatin1Char(' ') + c.ClassName + QLatin1Char(' ') + c.Name;
    return texts;
}
