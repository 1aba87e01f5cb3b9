/*
 * Sets up a server, a fake session attached to it and the rows that the telephony model reads, and
 * gives tests short ways to the database behind them. The constructor does the work in order: the
 * session is attached, the telephony catalogue checked, then areas and rights stored. It stops at
 * the first failure, so Ready() has to be asked before anything else. The queries rest on each
 * other: Count turns the text from Value into a number, and Value takes the first entry of Column.
 */
#include "telephonybed_helper.h"

#include "connection/vqconnection.h"

TTelephonyBed::TTelephonyBed()
{
    if (!Server.Ready())
        return;
    Server.Attach(Session);
    if (!Host().Catalogues().contains(QStringLiteral("telephony"))) {
        FError = Host().LoadErrors().join(QLatin1Char('\n'));
        return;
    }
    Exec(QStringLiteral("INSERT OR IGNORE INTO orgarea (orgarea_name, gui_description) VALUES ('east', 'East'), "
                        "('west', 'West'), ('est', 'East'), ('wst', 'West')"));
    for (const QString &name : {QStringLiteral("east"), QStringLiteral("west"), QStringLiteral("est"), QStringLiteral("wst")}) {
        // The first letter decides: "east" and "est" are both shown as East, "west" and "wst" as
        // West.
        const bool east = name.startsWith(QLatin1Char('e'));
        auto *area = new TOrgArea(name, east ? QStringLiteral("East") : QStringLiteral("West"));
        // The row is already in the database, so the object starts as saved and not as new.
        area->SetSaved();
        Session.Areas.Add(area);
    }
    for (const QString &f : {QStringLiteral("switch"), QStringLiteral("locationDns"), QStringLiteral("locationIVR")})
        SetRight(f, QStringLiteral("own"));
}

TTelephonyBed::~TTelephonyBed() = default;

void TTelephonyBed::Exec(const QString &Sql, const QVariantMap &Params)
{
    Host().Exec(Sql, Params);
}

QStringList TTelephonyBed::Column(const QString &Sql, const QVariantMap &Params)
{
    return Server.Column(Sql, Params);
}

QString TTelephonyBed::Value(const QString &Sql, const QVariantMap &Params)
{
    const QStringList values = Column(Sql, Params);
    return values.isEmpty() ? QString() : values.first();
}

int TTelephonyBed::Count(const QString &Sql, const QVariantMap &Params)
{
    // A query without a row, or with a text that is no number, gives 0.
    return Value(Sql, Params).toInt();
}

void TTelephonyBed::SetRight(const QString &Function, const QString &Right)
{
    // The old right goes first, so a function has at most one row for this user and a lower right
    // really replaces a higher one.
    Exec(QStringLiteral("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = :f"),
         {{QStringLiteral("f"), Function}});
    if (Right.isEmpty())
        return;
    Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                        "object_class_name, object_class_gui_description) VALUES ('admin', :r, :r, :f, :f)"),
         {{QStringLiteral("f"), Function}, {QStringLiteral("r"), Right}});
}

QStringList TTelephonyBed::AdminLogRows()
{
    Server.Connection().FlushAdminLog();
    return Column(QStringLiteral("SELECT operation || ' ' || object_class_name || ' ' || object_name || ' ' || "
                                 "required_ticket FROM admin_log ORDER BY id"));
}

QStringList TTelephonyBed::MalformedCalls()
{
    QStringList texts;
    for (const TSpMalformedCall &c : Host().MalformedCalls())
        texts << QStringLiteral("%1: %2 %3").arg(c.Procedure, c.Parameter, c.Problem);
    return texts;
}
