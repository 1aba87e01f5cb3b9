/*
 * Joins a test server and a fake session so that model tests can prepare data, provoke failures
 * and inspect what was called. The constructor attaches the session to the server; areas and
 * rights are then written to both sides so that they agree. Queries and statements go straight to
 * the server's database, while faults and the call log belong to its host. A failed catalogue
 * check or demo load leaves an error text, after which the bed no longer counts as ready.
 */
#include "agentappbed_helper.h"

#include "connection/vqconnection.h"
#include "testserver/gateway.h"

#include <QDir>

TAgentAppBed::TAgentAppBed()
{
    // Without a ready server the session stays unattached, so a test must check Ready before using
    // the bed.
    if (!Server.Ready())
        return;
    Server.Attach(Session);
    SetRestErrorBox([](const QString &) {});
}

TAgentAppBed::~TAgentAppBed()
{
    // The handler is set through a free function and not held by the bed, so it is reset here to
    // keep it from outliving the bed.
    SetRestErrorBox({});
}

bool TAgentAppBed::Require(const QString &Catalogue)
{
    if (Host().Catalogues().contains(Catalogue))
        return true;
    FError = QStringLiteral("catalogue %1 not loaded: %2").arg(Catalogue, Host().LoadErrors().join(QLatin1Char('\n')));
    return false;
}

bool TAgentAppBed::LoadDemo()
{
    QString error;
    if (!Host().LoadCatalogue(QStringLiteral(":/catalogue/demo.json"), &error)) {
        FError = error;
        return false;
    }
    // The pattern needs the underscore, so demo.json is not loaded a second time. Sorting fixes
    // the load order by name, and the first failure ends the loading.
    QStringList more = QDir(QStringLiteral(":/catalogue")).entryList({QStringLiteral("demo_*.json")}, QDir::Files);
    more.sort();
    for (const QString &name : more) {
        if (!Host().LoadCatalogue(QStringLiteral(":/catalogue/") + name, &error)) {
            FError = name + QStringLiteral(": ") + error;
            return false;
        }
    }
    return true;
}

TOrgArea *TAgentAppBed::AddArea(const QString &Name, const QString &Text)
{
    // An area row that already exists keeps its text; likewise an area the session already holds
    // is returned below with Text unused.
    Exec(QStringLiteral("INSERT OR IGNORE INTO orgarea (orgarea_name, gui_description) VALUES (:n, :t)"),
         {{QStringLiteral("n"), Name}, {QStringLiteral("t"), Text}});
    if (TOrgArea *area = Session.FindArea(Name))
        return area;
    auto *area = new TOrgArea(Name, Text);
    area->SetSaved();
    Session.Areas.Add(area);
    return area;
}

void TAgentAppBed::Exec(const QString &Sql, const QVariantMap &Params)
{
    Host().Exec(Sql, Params);
}

QStringList TAgentAppBed::Column(const QString &Sql, const QVariantMap &Params)
{
    return Server.Column(Sql, Params);
}

QString TAgentAppBed::Value(const QString &Sql, const QVariantMap &Params)
{
    const QStringList values = Column(Sql, Params);
    return values.isEmpty() ? QString() : values.first();
}

int TAgentAppBed::Count(const QString &Sql, const QVariantMap &Params)
{
    // Reads the first value as a number and does not count rows, so the query itself must select a
    // count. No row or a non-numeric value gives 0.
    return Value(Sql, Params).toInt();
}

void TAgentAppBed::SetRight(const QString &Function, const QString &Right)
{
    // Deleting first leaves at most one right per function for this user, and is all the server
    // needs for an empty right.
    Exec(QStringLiteral("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = :f"),
         {{QStringLiteral("f"), Function}});
    // "view" still gets a server row below, but the session then refuses modification.
    if (Right == QLatin1String("modify") || Right == QLatin1String("own"))
        Session.ModifyRights.insert(Function);
    else
        Session.ModifyRights.remove(Function);
    if (Right.isEmpty())
        return;
    Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                        "object_class_name, object_class_gui_description) VALUES ('admin', :r, :r, :f, :f)"),
         {{QStringLiteral("f"), Function}, {QStringLiteral("r"), Right}});
}

void TAgentAppBed::Fail(const QString &Procedure, int Code, int Skip, int Times)
{
    // With Skip 1 and Times 2, the first call runs, the second and third answer Code, and the
    // fourth runs again.
    TSpFault fault;
    fault.ResultCode = Code;
    fault.Skip = Skip;
    fault.Times = Times;
    Host().InjectFault(Procedure, fault);
}

void TAgentAppBed::ClearFaults()
{
    Host().ClearFaults();
}

QStringList TAgentAppBed::Calls()
{
    return Host().CallLog();
}

int TAgentAppBed::CallCount(const QString &Procedure)
{
    int n = 0;
    // Case is ignored, so a test may spell the procedure differently from the log.
    for (const QString &c : Host().CallLog())
        if (c.compare(Procedure, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

void TAgentAppBed::ClearCalls()
{
    // Clears the gateway's recorded requests together with the host's log, so both start again
    // from the same point.
    Host().ClearCallLog();
    Server.Gateway().ClearRequests();
}

QStringList TAgentAppBed::AdminLogRows()
{
    Server.Connection().FlushAdminLog();
    return Column(QStringLiteral("SELECT operation || ' ' || object_class_name || ' ' || object_name FROM admin_log "
                                 "ORDER BY id"));
}

QStringList TAgentAppBed::MalformedCalls()
{
    // An empty result means the host refused no call over its parameters.
    QStringList texts;
    for (const TSpMalformedCall &c : Host().MalformedCalls())
        texts << QStringLiteral("%1: %2 %3").arg(c.Procedure, c.Parameter, c.Problem);
    return texts;
}
