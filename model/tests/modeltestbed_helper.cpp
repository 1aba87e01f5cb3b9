#include "modeltestbed_helper.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

TFakeSession::TFakeSession() : All(std::make_unique<TOrgArea>(QString(), AllAreaText, false))
{
    All->SetSaved();
}

TFakeSession::~TFakeSession()
{
    Areas.FreeObjects();
}

bool TFakeSession::HasAccess(int Level, const QString &FunctionName) const
{
    return Level <= alModify && ModifyRights.contains(FunctionName);
}

QString TFakeSession::EncryptWithServerKey(const QString &Text) const
{
    QString reversed = Text;
    std::reverse(reversed.begin(), reversed.end());
    return QStringLiteral("rsa:") + reversed;
}

void TFakeSession::AddAdminLog(TRQObject *Obj, const QString &OrgName, bool RequiredTicket,
                               const QString &Name, const QString &GuiDescription, const QString &Operation,
                               const QString &Category, const QString &ClassName)
{
    Logged.append({Operation, ClassName, Name, OrgName, RequiredTicket});
    TModelSession::AddAdminLog(Obj, OrgName, RequiredTicket, Name, GuiDescription, Operation, Category,
                               ClassName);
}

QString ModelCataloguePath()
{
    const QByteArray root = qgetenv("QUOR_TEST_SOURCE_DIR");
    if (!root.isEmpty())
        return QDir(QString::fromLocal8Bit(root)).filePath(QStringLiteral("testserver/catalogue/model.json"));
    // Run outside ctest: the source tree the test was built from.
    return QDir(QStringLiteral(QUOR_SOURCE_ROOT)).filePath(QStringLiteral("testserver/catalogue/model.json"));
}

TModelServer::TModelServer()
{
    if (!FBed.IsListening()) {
        FError = QStringLiteral("gateway not listening");
        return;
    }
    if (!FBed.Host().LoadCatalogue(ModelCataloguePath(), &FError))
        return;
    FConnection = FBed.Connect();
    SetVQConnection(FConnection.get());
    FReady = true;
}

TModelServer::~TModelServer()
{
    SetVQConnection(nullptr);
}

QStringList TModelServer::Column(const QString &Sql, const QVariantMap &Params)
{
    QStringList values;
    for (const QVariantList &row : FBed.Host().Query(Sql, Params))
        values << (row.isEmpty() ? QString() : row.first().toString());
    return values;
}

int TFakeSession::AppServerCall(const QString &Method, QVariantList &Args)
{
    QStringList texts;
    for (const QVariant &a : Args)
        texts << a.toString();
    AppServerCalls << QStringLiteral("%1(%2)").arg(Method, texts.join(QLatin1Char(',')));
    return AppServerAnswer ? AppServerAnswer(Method, Args) : 0;
}
