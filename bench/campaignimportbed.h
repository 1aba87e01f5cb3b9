// The campaign import benches' start: the test servers behind counting relays with Admin's own session
// (temporary settings hives), North given to the administrator, and its campaign "northSales" set up for a
// file of the given columns (a key each, with the status key, and the import's mapping of them in that order).
#pragma once

#include "campaigns/campaign.h"
#include "campaigns/campaignimport.h"
#include "campaigns/gui/campaignimportfrm.h"
#include "connection/batchcalls.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/loginrelays.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <memory>

// The floor of an import run: the same calls (Proc with each of Calls' inputs, results 1 to Last accepted)
// in the bundles the import sends (the first of one call, each next one sized by the import's own rule from
// how long the one before took), posted straight through the REST client; its milliseconds. Bundles, when
// given, gets the number of bundles posted.
inline double CampaignCallsStraight(const QString &Proc, const QList<QVariantList> &Calls, int Last,
                                    int *Bundles = nullptr)
{
    QList<qint32> accepted;
    for (int c = 1; c <= Last; ++c)
        accepted << c;
    const QList<TDBParamDef> outputs = Proc == QLatin1String("OutboundCampaignAddRecord")
                                           ? QList<TDBParamDef>{{QStringLiteral("outboundRecordId"), QStringLiteral("string")}}
                                           : QList<TDBParamDef>{};
    int size = 1;
    int bundles = 0;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype from = 0; from < Calls.size();) {
        QElapsedTimer bundleClock;
        bundleClock.start();
        TBatchCallList batch;
        batch.SetFailureRaisedByCaller(true);
        const qsizetype end = std::min(Calls.size(), from + size);
        for (qsizetype k = from; k < end; ++k)
            batch.AddCall(Proc, Calls.at(k), QString(), 0, nullptr, nullptr, accepted, outputs);
        batch.ExecuteOn(*VQConnection(), bmBundle, false);
        ++bundles;
        size = TCampaignImportForm::NextBundleSize(size, int(end - from), bundleClock.elapsed());
        from = end;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (Bundles)
        *Bundles = bundles;
    return ms;
}

class TCampaignImportBed
{
public:
    TCampaignImportBed() = default;
    // The campaigns and keys go before the session and the areas they point to.
    ~TCampaignImportBed()
    {
        if (Campaigns)
            TRQObjectList::FreeAll(Campaigns);
        if (Keys)
            TRQObjectList::FreeAll(Keys.release());
        Bed.End();
        Relays.reset();
    }
    TCampaignImportBed(const TCampaignImportBed &) = delete;
    TCampaignImportBed &operator=(const TCampaignImportBed &) = delete;

    // Begins the servers, sets the campaign up for Columns (SkipRows heading lines) and starts Admin; false,
    // with a line printed, when anything failed.
    bool Start(const QStringList &Columns, int SkipRows)
    {
        qputenv("QUOR_USER_HIVE", FHives.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FHives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
        if (!Bed.Begin([this](TQuorTestServers &Servers) {
                Relays = std::make_unique<TLoginRelays>(Servers);
                return Relays->Start();
            })) {
            std::printf("the test servers or their relays did not start\n");
            return false;
        }
        TSpHost &host = Bed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        QStringList mapping;
        int column = 1;
        for (const QString &key : Columns) {
            const QVariantMap p{{QStringLiteral("k"), key}};
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES (:k, :k)"), p);
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO campaign_udata_key VALUES ('northSales', :k)"), p);
            mapping << key << QString::number(column++);
        }
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES ('outboundRecordStatus', 'Status')");
        host.Exec("INSERT OR IGNORE INTO campaign_udata_key VALUES ('northSales', 'outboundRecordStatus')");
        host.Exec(QStringLiteral("INSERT INTO campaign_import_config VALUES ('northSales', ';', :s, 'open', '5', 5, :m)"),
                  {{QStringLiteral("s"), SkipRows}, {QStringLiteral("m"), mapping.join(u'~')}});
        if (!Bed.Start()) {
            std::printf("the log-in failed\n");
            return false;
        }
        Keys.reset(TUdataList::CreateFromDB());
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        if (!north) {
            std::printf("the session has no area nor\n");
            return false;
        }
        Campaigns = new TCampaignList(north, nullptr, Keys.get());
        Sales = Campaigns->FindCampaign(QStringLiteral("northSales"));
        if (!Sales)
            std::printf("the area has no campaign northSales\n");
        return Sales != nullptr;
    }

    TAdminStartBed Bed;
    // Every road of the session goes through a counting relay: the REST road's turns are the bundles sent.
    std::unique_ptr<TLoginRelays> Relays;
    std::unique_ptr<TUdataList> Keys;
    TCampaignList *Campaigns = nullptr;
    TCampaign *Sales = nullptr;

private:
    QTemporaryDir FHives;
};
