// Phrases, their audio and the IVR pools inside Admin, logged in against the three test servers: the
// directory is written through the session's REST road, the audio goes through the session's own
// service-node connection, and the pools' gateways are saved with their administration-log entry.
#include "dialogflow.h"
#include "gateway.h"
#include "ivrpool.h"
#include "phrase.h"
#include "voxwav.h"

#include "shell/admin/tests/adminstart_helper.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Drives phrases and IVR pools through a logged-in Admin session and checks the result in the
// servers' own tables. Each test begins a bed, starts the session, edits objects as the program
// would, saves them, and then compares both the data rows and the administration log. The hives
// are set up once, before the first bed begins.
class TPhrasesAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Shared by the whole class and removed with it, so file names must not clash between tests.
    QTemporaryDir FDir;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test does not run the test function when its init fails, so a bed that cannot begin is
    // reported here.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    void PhraseAudioThroughTheSession()
    {
        QVERIFY2(FBed.Start(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));

        TIvrItemList directory;
        auto *item = new TIvrItem(0, QStringLiteral("Recorded in Admin"), &directory);
        directory.Add(item);
        item->SetDescription(QStringLiteral("Uploaded by the start test"));
        item->SaveToDB();
        QVERIFY(item->IsSaved());
        // The target name comes from the id that the insert returned, padded to five digits: id 7
        // would give "ph00007".
        QCOMPARE(item->TargetPhraseFile(), QStringLiteral("ph%1").arg(item->Id(), 5, 10, QLatin1Char('0')));

        const QByteArray vox = QByteArray::fromHex("7261746540") + QByteArray::fromHex("08807707");
        const QString source = FDir.filePath(QStringLiteral("recorded.vox"));
        {
            // The inner block closes the file, so all bytes are on disk before the upload reads
            // it.
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(vox);
        }
        item->SendToIvr(source);
        // SQL's hex() writes capitals, hence toUpper on the expected text.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT hex(data) FROM phrase_audio WHERE target_phrase_file = '%1'")
                                 .arg(item->TargetPhraseFile())),
                 QStringList{QString::fromLatin1(vox.toHex().toUpper())});
        QCOMPARE(FBed.Column(QStringLiteral("SELECT source_phrase_file || ' ' || changed_by_agent FROM "
                                            "phrase_directory WHERE phrase_id = %1")
                                 .arg(item->Id())),
                 QStringList{"recorded.vox admin"});

        QString local = FDir.filePath(QStringLiteral("AdminTmpPhrase"));
        // The path goes in without an extension and comes back with ".vox" added, so the later
        // steps must use the changed variable.
        item->LoadFromIvr(local);
        QCOMPARE(local, FDir.filePath(QStringLiteral("AdminTmpPhrase.vox")));
        QFile downloaded(local);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.readAll(), vox);
        const QString wav = FDir.filePath(QStringLiteral("AdminTmpPhrase.wav"));
        QVERIFY(TVoxWavCodec().Convert(local, wav));
        QVERIFY(IsValidWav(wav));
        // A WAV header of 44 bytes, then four bytes for each source byte, because one byte holds
        // two 4-bit samples and each becomes 16 bits. The nine bytes here give 44 + 36 = 80.
        QCOMPARE(QFileInfo(wav).size(), qint64(44 + 4 * vox.size()));

        // The insert logs "new" and the upload "modify"; the download adds no entry. The log names
        // the phrase by its id.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_category FROM admin_log WHERE "
                                            "object_name = '%1' ORDER BY id")
                                 .arg(item->Id())),
                 (QStringList{"new Phrase file", "modify Phrase file"}));
        directory.FreeObjects();
    }

    void PoolGatewaysThroughTheSession()
    {
        QVERIFY(FBed.Start());
        TGatewayList gateways(nullptr);
        TDialogFlowList flows;
        TIvrPoolList &pools = flows.GetIvrPools();
        pools.SetGatewayList(&gateways);
        TIvrPool *backup = pools.FindPool(3);
        QVERIFY(backup);
        backup->AddGateway(gateways.FindGateway(1), false);
        backup->SaveToDB();
        QVERIFY(backup->IsSaved());
        // Gateway 2 was already linked, so the save must add 1 without losing it.
        QCOMPARE(FBed.Column("SELECT gateway_id FROM ivr_pool_gateway WHERE ivr_pool_id = 3 ORDER BY 1"),
                 (QStringList{"1", "2"}));
        QCOMPARE(FBed.Column("SELECT agent_name || ' ' || operation || ' ' || object_category FROM admin_log "
                             "WHERE object_category = 'IVR pool'"),
                 QStringList{"admin modify IVR pool"});
        // Detaches the local gateway list before the locals are destroyed, so the pools keep no
        // pointer to it.
        pools.SetGatewayList(nullptr);
    }
};

QTEST_MAIN(TPhrasesAdminTest)
#include "phrases_admin_qtest.moc"
