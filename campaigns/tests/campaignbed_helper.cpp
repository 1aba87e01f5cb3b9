/*
 * Builds a session with two areas on top of a test server, so that campaign code can read and
 * write a database without the real application. The constructor attaches the session first and
 * reads the contact-data keys last, and it stops early with an error text when a catalogue is
 * missing, so check Ready before anything else. Load hands those keys to each campaign list and
 * remembers the list for the destructor. The remaining methods query the database or turn the
 * recorded calls into texts a test can compare.
 */
#include "campaignbed_helper.h"

#include "connection/vqconnection.h"
#include "model/orgarea.h"
#include "testserver/gateway.h"

TCampaignBed::TCampaignBed()
{
    // FError stays empty here, so Error() passes on the server's own text.
    if (!Server.Ready())
        return;
    Server.Attach(Session);
    for (const QString &name : {QStringLiteral("campaigns"), QStringLiteral("udata"), QStringLiteral("queues"),
                                QStringLiteral("telephony")}) {
        if (!Host().Catalogues().contains(name)) {
            FError = QStringLiteral("catalogue %1 not loaded: %2")
                         .arg(name, Host().LoadErrors().join(QLatin1Char('\n')));
            return;
        }
    }
    struct TAreaRow
    {
        const char *Name;
        const char *Text;
        QStringList SubAreas;
    };
    const TAreaRow areas[] = {
        {"nor", "North", {QStringLiteral("north_team1"), QStringLiteral("north_team2")}},
        {"sou", "South", {QStringLiteral("south_team")}},
    };
    for (const TAreaRow &row : areas) {
        auto *area = new TOrgArea(QString::fromLatin1(row.Name), QString::fromLatin1(row.Text), false);
        for (const QString &s : row.SubAreas)
            area->AddSubArea(new TSubArea(s, area, s, false));
        // Areas and sub areas are marked saved only after they are complete, so no test finds a
        // change that comes from this set-up.
        area->SetAllSubAreas(true);
        area->SetSaved();
        for (TRQObject *s : area->SubAreas())
            s->SetSaved();
        Session.Areas.Add(area);
    }
    // Error texts are swallowed by default. A test that wants to see them sets its own handler
    // afterwards.
    SetRestErrorBox([](const QString &) {});
    FKeys.reset(TUdataList::CreateFromDB());
}

TCampaignBed::~TCampaignBed()
{
    // The lists go before the keys, because each was built with a pointer to them. The handler is
    // reset last, so it still covers the freeing.
    for (TCampaignList *list : FLists)
        TRQObjectList::FreeAll(list);
    if (FKeys)
        TRQObjectList::FreeAll(FKeys.release());
    SetRestErrorBox({});
}

TSubArea *TCampaignBed::SubArea(const QString &Name) const
{
    for (TRQObject *o : Session.Areas) {
        if (TSubArea *s = static_cast<TOrgArea *>(o)->FindSubArea(Name))
            return s;
    }
    return nullptr;
}

TCampaignList &TCampaignBed::Load(TOrgArea *Area)
{
    auto *list = new TCampaignList(Area, nullptr, FKeys.get());
    // Each call reads again into a new list, so two loads of one area give separate campaign
    // objects.
    FLists << list;
    return *list;
}

void TCampaignBed::Free(TCampaignList *List)
{
    // Taken off the books first, or the destructor would free the list a second time.
    FLists.removeAll(List);
    TRQObjectList::FreeAll(List);
}

void TCampaignBed::Exec(const QString &Sql, const QVariantMap &Params)
{
    Host().Exec(Sql, Params);
}

QStringList TCampaignBed::Column(const QString &Sql, const QVariantMap &Params)
{
    return Server.Column(Sql, Params);
}

QString TCampaignBed::Value(const QString &Sql, const QVariantMap &Params)
{
    const QStringList values = Column(Sql, Params);
    // No row and an empty value look the same to the caller.
    return values.isEmpty() ? QString() : values.first();
}

QStringList TCampaignBed::Calls() const
{
    return const_cast<TCampaignBed *>(this)->Host().CallLog();
}

QStringList TCampaignBed::Requests()
{
    QStringList texts;
    for (const TGatewayRequest &r : Server.Gateway().Requests())
        texts << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
    return texts;
}

void TCampaignBed::ClearCalls()
{
    // Both logs are cleared together, so Calls and Requests start from the same moment.
    Host().ClearCallLog();
    Server.Gateway().ClearRequests();
}

QStringList TCampaignBed::MalformedCalls()
{
    QStringList texts;
    for (const TSpMalformedCall &c : Host().MalformedCalls())
        texts << QStringLiteral("%1: %2 %3").arg(c.Procedure, c.Parameter, c.Problem);
    return texts;
}

QString TCampaignBed::StoredSubAreas(const QString &Campaign)
{
    // A campaign's connections are stored under the object class 'domain'. The fixed order lets
    // tests compare with a plain text.
    return Column(QStringLiteral("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'domain' AND "
                                 "object_name = :c ORDER BY subarea_name"),
                  {{QStringLiteral("c"), Campaign}})
        .join(QLatin1Char(' '));
}

QString TCampaignBed::StoredKeys(const QString &Campaign)
{
    return Column(QStringLiteral("SELECT udata_key FROM campaign_udata_key WHERE campaign_name = :c ORDER BY udata_key"),
                  {{QStringLiteral("c"), Campaign}})
        .join(QLatin1Char(' '));
}
