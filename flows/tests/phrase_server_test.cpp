// Phrase directory items, phrase phrases of menu and input objects and the audio transfer through the test
// server's REST gateway and service-node module, with the server's own numbering of the phrases.
#include "dialogflow.h"
#include "flowobject.h"
#include "flowtestbed_helper.h"
#include "phrase.h"
#include "voxwav.h"

#include "base/exceptions.h"
#include "connection/batchcalls.h"
#include "modeltestbed_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for tests that drive the client's phrase classes against a model server and then check
// the outcome with SQL sent straight to that server. Tests therefore compare two views: the state
// of the client object and the row behind it. Items made through the helpers are collected in
// FItems, which the destructor empties, so tests use raw pointers without deleting them.
class PhraseServerTest : public ::testing::Test
{
protected:
    TFakeSession Session;
    // Members are built in declaration order, so the scope receives a finished Session, and
    // Server, declared later, is destroyed before both.
    TSessionScope Scope{Session};
    TModelServer Server;
    QTemporaryDir Dir;

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a server
        // that did not start.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        for (const QString &name : {QStringLiteral("schedules.json"), QStringLiteral("ivr.json"),
                                    QStringLiteral("phrases.json")}) {
            QString error;
            // The part before the first dot is the catalogue's name, so "ivr.json" is looked up as
            // "ivr". A catalogue the host already holds is not loaded again.
            if (!Host().Catalogues().contains(name.section(QLatin1Char('.'), 0, 0))) {
                ASSERT_TRUE(Host().LoadCatalogue(CataloguePath(name), &error)) << error.toStdString();
            }
        }
        Server.Attach(Session);
    }
    void TearDown() override
    {
        // The streamed text is evaluated only when the expectation fails, so first() is not called
        // on an empty list.
        EXPECT_TRUE(Host().MalformedCalls().isEmpty()) << Host().MalformedCalls().first().Procedure.toStdString();
        // Recorded calls and injected faults are both dropped so that neither can affect a later
        // test.
        Host().ClearMalformedCalls();
        Host().ClearFaults();
    }
    TSpHost &Host() { return Server.Host(); }
    // Returns the first value of the result, or a null string when there are no rows. A null
    // QString compares equal to an empty one, so this result cannot tell a missing row from an
    // empty column.
    QString Value(const QString &Sql)
    {
        const QStringList values = Server.Column(Sql);
        return values.isEmpty() ? QString() : values.first();
    }
    QStringList Column(const QString &Sql) { return Server.Column(Sql); }
    TDialogFlowList &Flows()
    {
        // The flows are read at first use, which is after SetUp has attached the session, and then
        // kept for the rest of the test. Rows changed later do not show up in this list.
        if (!FFlows)
            FFlows.reset(TDialogFlowList::CreateFromDB(true));
        return *FFlows;
    }
    // A directory item as the directory reader makes it from the server's row.
    TIvrItem *Item(int Id)
    {
        // Makes a new object at each call, without looking in FItems for one with the same id.
        // ReadSlots relies on its own lookup to share items, while ReferencesOfItems uses a second
        // object to get a fresh count.
        auto *item = new TIvrItem(Id, Value(QStringLiteral("SELECT phrase_name FROM phrase_directory WHERE "
                                                           "phrase_id = %1")
                                                .arg(Id)),
                                  &FItems);
        // The closing -1 is the reference count and means unknown, so GetRefCount has to ask the
        // server. A 0 there would mean known to be unreferenced.
        item->SetRead(Value(QStringLiteral("SELECT target_phrase_file FROM phrase_directory WHERE phrase_id = %1")
                                .arg(Id)),
                      pffVox, pfsUnknown, false, QString(), QString(), pcbNone, QDateTime(), 0, -1);
        item->SetSaved();
        FItems.Add(item);
        return item;
    }
    TIvrItem *NewItem(const QString &Name)
    {
        // Id 0 marks an item without a row; the save fills in the id. The item joins the list
        // before SaveToDB, so it is still freed if the save throws.
        auto *item = new TIvrItem(0, Name, &FItems);
        FItems.Add(item);
        item->SaveToDB();
        return item;
    }
    QString WriteFile(const QString &Name, const QByteArray &Data)
    {
        // The QFile closes when it goes out of scope, so the data is on disk before the caller
        // uses the path. Writing to the same name again replaces the content.
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Data);
        return path;
    }
    static QByteArray ReadFile(const QString &Path)
    {
        QFile f(Path);
        // The marker keeps a file that cannot be opened distinct from an empty one, which matters
        // for the zero-byte transfer case.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The phrases of an object as its reader makes them from the server's rows.
    void ReadSlots(TPhraseList &List, const QString &Table)
    {
        const TFlowObject *object = List.Object();
        // The table name doubles as the prefix of its columns: "menu_phrase" gives menu_phrase_id
        // and menu_phrase_name. Ordering by the first column puts the slots into the list by
        // number.
        for (const QVariantList &row :
             Host().Query(QStringLiteral("SELECT %1_id, %1_name, description, phrase_enabled, repeat_phrase, phrase_id "
                                         "FROM %1 WHERE dialog_flow_id = %2 AND dialog_object_id = %3 ORDER BY 1")
                              .arg(Table)
                              .arg(object->FlowId())
                              .arg(object->Id()))) {
            auto *slot = new TPhrase(row[0].toInt(), List.Object(), row[1].toString());
            // A phrase_id of 0 means the slot has no phrase. Otherwise an item already in FItems
            // is reused, so that slots playing the same phrase share one object and its reference
            // count.
            TIvrItem *item = row[5].toInt() ? FItems.FindItem(row[5].toInt()) : nullptr;
            if (row[5].toInt() && !item)
                item = Item(row[5].toInt());
            slot->SetRead(row[2].toString(), row[3].toBool(), row[4].toBool(), item);
            List.Add(slot);
        }
    }
    void RunBatch(TRQObjectList &List)
    {
        // Saves the whole list as one batch, which matters for renumbering because several slots
        // change together. Tests look at IsSaved, IsRemoved or the rows only after Execute has
        // returned.
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        List.BatchSaveToDB(batch.get());
        EXPECT_EQ(batch->Execute(bmBatch, true), 0);
    }

    TIvrItemList FItems;
    std::unique_ptr<TDialogFlowList> FFlows;

public:
    // The body runs before any member is destroyed, so the items are freed while FItems and the
    // session still exist.
    ~PhraseServerTest() override { FItems.FreeObjects(); }
};

} // namespace

// Follows one item through its life. The new row gets id 7, and the target file name is that id
// padded to five digits.
TEST_F(PhraseServerTest, DirectoryItemsAreInsertedChangedReloadedAndDeleted)
{
    TIvrItem *item = NewItem(QStringLiteral("Opening hours"));
    ASSERT_TRUE(item->IsSaved());
    EXPECT_EQ(item->Id(), 7);
    EXPECT_EQ(item->TargetPhraseFile(), QStringLiteral("ph00007"));
    EXPECT_EQ(Value("SELECT phrase_name || '|' || target_phrase_file FROM phrase_directory WHERE phrase_id = 7"),
              QStringLiteral("Opening hours|ph00007"));

    item->SetGuiName(QStringLiteral("Opening times"));
    item->SetDescription(QStringLiteral("Said on weekdays"));
    item->SaveToDB();
    EXPECT_TRUE(item->IsSaved());
    EXPECT_EQ(Value("SELECT phrase_name || '|' || description FROM phrase_directory WHERE phrase_id = 7"),
              QStringLiteral("Opening times|Said on weekdays"));

    // Changes the row without the client knowing. The padding blanks show that Reload trims the
    // description and the source file name.
    Host().Exec("UPDATE phrase_directory SET phrase_name = 'Hours', description = '  Weekdays  ', "
                "source_phrase_file = ' hours.vox ' WHERE phrase_id = 7");
    // Loads the references first; otherwise the count would be -1 before Reload and the check
    // below would prove nothing.
    item->GetRefCount();
    ASSERT_TRUE(item->ReferencesKnown());
    item->Reload();
    EXPECT_EQ(item->GuiName(), QStringLiteral("Hours"));
    EXPECT_EQ(item->Description(), QStringLiteral("Weekdays"));
    EXPECT_EQ(item->SourcePhraseFile(), QStringLiteral("hours.vox"));
    EXPECT_EQ(item->RefCount(), -1) << "the references are dropped";
    EXPECT_TRUE(item->IsSaved());

    item->SetDeleted();
    item->SaveToDB();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM phrase_directory WHERE phrase_id = 7"), QStringLiteral("0"));
    // Gone already: 140341 counts as done.
    auto *again = new TIvrItem(7, QStringLiteral("Hours"), &FItems);
    FItems.Add(again);
    again->SetSaved();
    again->SetDeleted();
    EXPECT_NO_THROW(again->SaveToDB());
    EXPECT_TRUE(again->IsRemoved() || again->IsSaved());

    QStringList logged;
    for (const TLoggedChange &change : Session.Logged)
        logged << change.Operation + QLatin1Char(' ') + change.Name;
    // Changes are logged under the item's id, not its name. The delete of the row that was already
    // gone is logged as well, while Reload leaves no entry.
    EXPECT_EQ(logged, (QStringList{"new 7", "modify 7", "delete 7", "delete 7"}));
}

// A result code of 0 alone is not enough for an insert: without a target file in the reply, the
// item keeps id 0 and stays new.
TEST_F(PhraseServerTest, AnInsertReplyWithoutTargetFileLeavesTheItemNew)
{
    TSpFault fault;
    fault.ResultCode = 0;
    Host().InjectFault(QStringLiteral("RQInsPhraseDirectory_2"), fault);
    TIvrItem *item = NewItem(QStringLiteral("No reply"));
    EXPECT_TRUE(item->IsNew());
    EXPECT_EQ(item->Id(), 0);
    EXPECT_TRUE(item->TargetPhraseFile().isEmpty());
}

struct TPhraseSlotCase
{
    // Id of the object within flow 1, whose three slots are read from Table.
    int ObjectId;
    const char *Table;
};

class PhraseSlotTest : public PhraseServerTest, public ::testing::WithParamInterface<TPhraseSlotCase>
{
};

// Inserting before slot 2 gives the new slot number 2 and moves the old 2 and 3 to 3 and 4. Client
// and server each renumber, so the test compares numbers, names and timers on both sides.
TEST_P(PhraseSlotTest, InsertBeforeRenumbersWithTheServer)
{
    const TPhraseSlotCase c = GetParam();
    const QString table = QString::fromLatin1(c.Table);
    TFlowObject &object = *Flows().FindObject(1, c.ObjectId);
    TPhraseList phrases(&object);
    ReadSlots(phrases, table);
    ASSERT_EQ(phrases.Count(), 3);
    TPhrase *second = phrases.GetItem(1);
    // Taken before the insert, to show later that the timers moved along with the slot from number
    // 2 to 3.
    const int secondTimers = second->GetTimers()->Count();

    TPhrase *added = phrases.InsertPhrase(QStringLiteral("Extra"), second);
    EXPECT_EQ(added->Id(), 2);
    QStringList ids;
    for (int i = 0; i < phrases.Count(); ++i)
        ids << phrases.GetItem(i)->DBName();
    EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(second->Id(), 3);
    added->SetDescription(QStringLiteral("Inserted"));
    added->SetEnabled(true);
    added->SetIvrItem(Item(4));
    // The slot timer is stored with action_type 2 for the menu as well as the input object, which
    // is what the counts below select.
    auto *timer = new TCron(&object, catMenuPhraseSlot, added);
    timer->SetFieldText(cfHour, QStringLiteral("7"));
    added->GetTimers()->Add(timer);

    RunBatch(phrases);
    EXPECT_TRUE(added->IsSaved());
    const QString where = QStringLiteral(" WHERE dialog_flow_id = 1 AND dialog_object_id = %1").arg(c.ObjectId);
    // The table name is filled in before the condition is appended, and the condition already has
    // its object id. Each old name must now stand beside its shifted number.
    EXPECT_EQ(Column(QStringLiteral("SELECT %1_id || ' ' || %1_name FROM %1").arg(table) + where +
                     QStringLiteral(" ORDER BY 1")),
              (QStringList{"1 " + phrases.GetItem(0)->GuiName(), "2 Extra", "3 " + phrases.GetItem(2)->GuiName(),
                           "4 " + phrases.GetItem(3)->GuiName()}));
    // "4 1" is directory item 4 and the enabled flag, both set on the new slot before the save.
    EXPECT_EQ(Value(QStringLiteral("SELECT phrase_id || ' ' || phrase_enabled FROM %1").arg(table) + where +
                    QStringLiteral(" AND %1_id = 2").arg(table)),
              QStringLiteral("4 1"));
    // The server's timers of each slot are the client's.
    for (int i = 0; i < phrases.Count(); ++i) {
        TPhrase *slot = phrases.GetItem(i);
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cron_job") + where +
                        QStringLiteral(" AND action_type = 2 AND object_sub_id = %1").arg(slot->Id()))
                      .toInt(),
                  slot->GetTimers()->Count())
            << "slot " << slot->Id();
    }
    EXPECT_EQ(second->GetTimers()->Count(), secondTimers);
    // Outlet timers (action_type 3) use object_sub_id for an outlet number, so renumbering slots
    // must not shift them even where the numbers coincide. The input object has none; group_concat
    // then yields NULL, which Value returns as an empty string.
    EXPECT_EQ(Value(QStringLiteral("SELECT group_concat(object_sub_id) FROM cron_job") + where +
                    QStringLiteral(" AND action_type = 3")),
              c.ObjectId == 9 ? QStringLiteral("1,1,2") : QString())
        << "outlet timers keep their outlets";

    // Deleting from the end; a slot that is gone already counts as deleted.
    phrases.GetItem(3)->SetDeleted();
    // Number 9 has no row, since the object has slots 1 to 4 at this point.
    auto *gone = new TPhrase(9, &object, QStringLiteral("Gone"));
    phrases.Add(gone);
    gone->SetDeleted();
    RunBatch(phrases);
    EXPECT_EQ(Column(QStringLiteral("SELECT %1_id FROM %1").arg(table) + where + QStringLiteral(" ORDER BY 1")),
              (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(gone->IsRemoved());
    // Deleting slot 4 must take its timers along, or a later slot 4 would inherit them.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cron_job") + where +
                    QStringLiteral(" AND action_type = 2 AND object_sub_id = 4")),
              QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(MenuAndInput, PhraseSlotTest,
                         ::testing::Values(TPhraseSlotCase{9, "menu_phrase"}, TPhraseSlotCase{10, "input_phrase"}));

// Checks the reference count in its three states: unknown (-1), known from the server, and
// adjusted on the client when a slot changes its item.
TEST_F(PhraseServerTest, ReferencesOfItems)
{
    TIvrItem *welcome = Item(1);
    EXPECT_FALSE(welcome->ReferencesKnown());
    // The phrase object 1.8 plays it too.
    EXPECT_EQ(welcome->GetRefCount(), 3);
    TRQObjectList *refs = welcome->GetReferences();
    ASSERT_TRUE(refs);
    QStringList addresses;
    for (int i = 0; i < refs->Count(); ++i)
        addresses << static_cast<TDFlowObject *>(refs->GetRQObject(i))->GetAddress();
    // An address is flow, object and, for a slot, its number: "1.9:1" is slot 1 of object 9 in
    // flow 1. The phrase object has no slot part.
    EXPECT_EQ(addresses, (QStringList{"1.8", "1.9:1", "1.10:1"}));
    EXPECT_EQ(static_cast<TDFlowObject *>(refs->GetRQObject(1))->GetTypeName(),
              QString::fromLatin1(FlowObjectTypeInfo(fotMenu)->LongName));

    // A slot that takes another item moves the owner's reference.
    TFlowObject &menu = *Flows().FindObject(1, 9);
    TPhraseList phrases(&menu);
    ReadSlots(phrases, QStringLiteral("menu_phrase"));
    TIvrItem *unused = Item(5);
    // Read again with a count of 0 instead of -1, so the item counts as known to be unused and the
    // next steps can adjust the number without asking the server.
    unused->SetRead(unused->TargetPhraseFile(), pffVox, pfsUnknown, false, QString(), QString(), pcbNone,
                    QDateTime(), 0, 0);
    // Removing while unloaded with count 0 keeps 0.
    unused->RemoveReference(&menu);
    EXPECT_EQ(unused->RefCount(), 0);
    EXPECT_TRUE(unused->ReferencesKnown());

    phrases.GetItem(2)->SetIvrItem(unused);
    EXPECT_EQ(unused->RefCount(), 1);
    // The client enters the owning object, not the slot, so the address is "1.9" without a slot
    // number, unlike the rows the server lists.
    EXPECT_EQ(unused->FindReference(1, fotMenu, 0, 9)->GetAddress(), QStringLiteral("1.9"));
    // Adding an object already listed adds no row.
    unused->AddReference(&menu);
    EXPECT_EQ(unused->GetReferences()->Count(), 1);

    // After the slot's save the count is unknown and read on demand.
    RunBatch(phrases);
    EXPECT_EQ(unused->RefCount(), -1);
    EXPECT_FALSE(unused->ReferencesKnown());
    EXPECT_EQ(unused->GetRefCount(), 1);
    // A new object for item 3 starts with an unknown count, so this 0 comes from the server after
    // the save.
    EXPECT_EQ(Item(3)->GetRefCount(), 0) << "closed.wav was the third slot's";
    welcome->ClearReferences();
    EXPECT_EQ(welcome->RefCount(), -1);
}

struct TPhraseTransferCase
{
    const char *FileName;
    QByteArray Data;
    const char *UploadFormat;   // what the upload announces
    const char *ServerFormat;   // what the server delivers later (empty: as uploaded)
    const char *LocalExtension; // what the download saves
};

// One item is used for all cases, so each upload replaces the previous audio and format. The
// format follows the extension regardless of case, as LOUD.MP3 shows, and an extension such as
// ".wave" is announced as vox.
TEST_F(PhraseServerTest, TransferRoundTrips)
{
    const TPhraseTransferCase cases[] = {
        {"greeting.vox", QByteArray::fromHex("726174654001f200808080"), "vox", "", ".vox"},
        {"closed.wav", QByteArray("RIFF....WAVEfmt data"), "wav", "", ".wav"},
        {"music.mp3", QByteArray::fromHex("49443303000000000000fffb9000"), "mp3", "", ".mp3"},
        {"LOUD.MP3", QByteArray("mp3 bytes"), "mp3", "", ".mp3"},
        {"long.wave", QByteArray("wave bytes"), "vox", "", ".vox"},
        {"upper.wav", QByteArray("wav bytes"), "wav", "WAV", ".wav"},
        {"other.vox", QByteArray("ogg bytes"), "vox", "ogg", ".vox"},
        {"empty.vox", QByteArray(), "vox", "", ".vox"},
    };
    TIvrItem *item = NewItem(QStringLiteral("Round trip"));
    for (const TPhraseTransferCase &c : cases) {
        SCOPED_TRACE(c.FileName);
        const QString source = WriteFile(QString::fromLatin1(c.FileName), c.Data);
        item->SendToIvr(source);
        EXPECT_TRUE(item->IsSaved());
        EXPECT_EQ(item->SourcePhraseFile(), QString::fromLatin1(c.FileName));
        EXPECT_EQ(Value("SELECT source_phrase_file || ' ' || source_phrase_file_format FROM phrase_directory "
                        "WHERE phrase_id = 7"),
                  QString::fromLatin1(c.FileName) + QLatin1Char(' ') + QLatin1String(c.UploadFormat));
        // Changes the stored format between upload and download: "WAV" is still read as wav, while
        // the unknown "ogg" falls back to vox and is saved as .vox.
        if (*c.ServerFormat)
            Host().Exec(QStringLiteral("UPDATE phrase_audio SET phrase_format = '%1' WHERE target_phrase_file = "
                                       "'ph00007'")
                            .arg(QLatin1String(c.ServerFormat)));
        // LoadFromIvr appends the extension to the path passed in, so the bare name has to be
        // built anew for each case.
        QString local = Dir.filePath(QStringLiteral("AdminTmpPhrase"));
        item->LoadFromIvr(local);
        EXPECT_EQ(local, Dir.filePath(QStringLiteral("AdminTmpPhrase") + QLatin1String(c.LocalExtension)));
        EXPECT_EQ(PhraseFormatExtension(item->Format()), QLatin1String(c.LocalExtension));
        EXPECT_EQ(ReadFile(local), c.Data);
    }
    EXPECT_EQ(Value("SELECT changed_by_agent || ' ' || source_phrase_file_source FROM phrase_directory WHERE "
                    "phrase_id = 7"),
              QStringLiteral("admin upload"));

    // The source name is kept in ISO-8859-1.
    item->SendToIvr(WriteFile(QStringLiteral("caf\u00e9 \u20ac.vox"), "x"));
    // U+00E9 exists in ISO-8859-1 and is kept; the euro sign, U+20AC, does not and becomes a
    // question mark.
    EXPECT_EQ(item->SourcePhraseFile(), QStringLiteral("caf\u00e9 ?.vox"));
}

TEST_F(PhraseServerTest, FixtureAudioOfEachFormat)
{
    struct
    {
        int Id;
        const char *Extension;
        bool Convertible;
    } cases[] = {{1, ".vox", true}, {2, ".vox", true}, {3, ".wav", false}, {4, ".mp3", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Id);
        TIvrItem *item = Item(c.Id);
        QString local = Dir.filePath(QStringLiteral("AdminTmpPhrase"));
        item->LoadFromIvr(local);
        EXPECT_TRUE(local.endsWith(QLatin1String(c.Extension)));
        // Reads the stored bytes directly from the server, so the downloaded file is compared with
        // a source that does not pass through the item.
        const QByteArray expected = Host()
                                        .Query(QStringLiteral("SELECT data FROM phrase_audio WHERE "
                                                              "target_phrase_file = '%1'")
                                                   .arg(item->TargetPhraseFile()))
                                        .value(0)
                                        .value(0)
                                        .toByteArray();
        EXPECT_EQ(ReadFile(local), expected);
        if (item->Format() == pffVox) {
            const QString wav = local + QStringLiteral(".wav");
            ASSERT_TRUE(TVoxWavCodec().Convert(local, wav));
            EXPECT_TRUE(IsValidWav(wav));
            // The WAV has a 44-byte header, and each vox byte holds two 4-bit samples that become
            // 16-bit ones, hence 4 bytes out per byte in: 100 bytes give 444. The first 8 bytes of
            // item 1 produce no samples and are subtracted.
            EXPECT_EQ(QFileInfo(wav).size(), 44 + 4 * (expected.size() - (c.Id == 1 ? 8 : 0)));
        } else if (item->Format() == pffWav) {
            EXPECT_TRUE(IsValidWav(local));
        }
    }
}

TEST_F(PhraseServerTest, TransferFailures)
{
    TIvrItem *item = NewItem(QStringLiteral("Failing"));
    const QString local0 = Dir.filePath(QStringLiteral("AdminTmpPhrase"));

    // No audio on the IVR yet: the IVR's code, error number and text.
    try {
        // A copy, because LoadFromIvr changes its argument; local0 stays bare for the checks that
        // no file was left behind.
        QString local = local0;
        item->LoadFromIvr(local);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        // The brackets hold the IVR's error number and then the result code. Both are 2 here; the
        // failed upload further down ends in "[0] [12]", which shows the order.
        EXPECT_EQ(e.Message(), QStringLiteral("No audio for the phrase file ph00007 [2] [2]"));
        EXPECT_EQ(e.SPName(), QStringLiteral("AXkqGetPhraseFile_3"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("LoadFromIvr"));
        EXPECT_EQ(e.ParamText(), QStringLiteral("ph00007"));
    }
    EXPECT_FALSE(QFile::exists(local0 + QStringLiteral(".vox")));

    // A byte count above the data delivered is refused before anything is written.
    TIvrItem *cut = Item(6);
    try {
        QString local = local0;
        cut->LoadFromIvr(local);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &) {
        // Handlers are tried in order, so the database exception is caught first; the plain
        // ERQException handler would otherwise accept it too.
        FAIL() << "a database exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid data in phrase file transfer."));
    }
    EXPECT_FALSE(QFile::exists(local0 + QStringLiteral(".vox")));

    // Results above 100000: 100000 is success, 100012 is code 12.
    const QString file = WriteFile(QStringLiteral("a.vox"), "abc");
    TSpFault fault;
    fault.ResultCode = 100000;
    // Each injected fault serves one call. Both injections use this struct, so the size-limit
    // uploads further down reach the real procedure again.
    fault.Times = 1;
    Host().InjectFault(QStringLiteral("AXkqSendPhraseFile_3"), fault);
    EXPECT_NO_THROW(item->SendToIvr(file));
    fault.ResultCode = 100012;
    Host().InjectFault(QStringLiteral("AXkqSendPhraseFile_3"), fault);
    try {
        item->SendToIvr(file);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 12);
        EXPECT_TRUE(e.Message().endsWith(QLatin1String("[0] [12]"))) << e.Message().toStdString();
        EXPECT_EQ(e.SPName(), QStringLiteral("AXkqSendPhraseFile_3"));
        // The parameter text gives the size, 3 for "abc", but replaces the audio itself with dots,
        // which keeps the message short whatever the file size.
        EXPECT_EQ(e.ParamText(), QStringLiteral("IVR-Name=\"ph00007\", PhraseFormat=\"vox\", PhraseSize=3, "
                                                "Checksum=0, Data=\"...\""));
    }

    // A missing file, and the size limit.
    try {
        item->SendToIvr(Dir.filePath(QStringLiteral("missing.vox")));
        FAIL() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find file: ") + Dir.filePath(QStringLiteral("missing.vox")));
    }
    // The limit is inclusive: 1048576 bytes (1024 * 1024) are accepted and stored in full, and one
    // byte more is refused.
    EXPECT_NO_THROW(item->SendToIvr(WriteFile(QStringLiteral("max.vox"), QByteArray(1048576, '\x11'))));
    EXPECT_EQ(Value("SELECT length(data) FROM phrase_audio WHERE target_phrase_file = 'ph00007'"),
              QStringLiteral("1048576"));
    try {
        item->SendToIvr(WriteFile(QStringLiteral("over.vox"), QByteArray(1048577, '\x11')));
        FAIL() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("The file is too large (1048577 bytes) - max allowed size is 1048576 bytes."));
    }
    EXPECT_EQ(item->SourcePhraseFile(), QStringLiteral("max.vox")) << "a refused file leaves the item as it was";
}

// Copies flow 1 twice, once with its phrases and once without. Clearing affects only what a slot
// plays: the slots, their numbers and their names are copied either way.
TEST_F(PhraseServerTest, FlowCopyKeepsOrClearsTheSlotsPhrases)
{
    struct
    {
        bool KeepPhrases;
        const char *Name;
        // Expected rows as slot number, slot name and phrase id; a phrase id of 0 is a slot
        // without a phrase.
        QStringList Menu;
    } cases[] = {
        {true, "Kept phrases", {"1 Intro 1", "2 Choices 2", "3 Goodbye 3"}},
        {false, "Cleared phrases", {"1 Intro 0", "2 Choices 0", "3 Goodbye 0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the phrase flag differs between the two cases; the other options stay off, so a
        // difference in the rows comes from that flag.
        TDialogFlow *copy = Flows().DuplFlowInDB(Flows().FindFlow(1), QString::fromLatin1(c.Name), QString(), false,
                                                 false, c.KeepPhrases, false, false, false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Column(QStringLiteral("SELECT menu_phrase_id || ' ' || menu_phrase_name || ' ' || phrase_id FROM "
                                        "menu_phrase WHERE dialog_flow_id = %1 ORDER BY 1")
                             .arg(copy->Id())),
                  c.Menu);
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM input_phrase WHERE dialog_flow_id = %1").arg(copy->Id())),
                  QStringLiteral("3"));
        // The empty separator matters: joined with commas, three empty names would give ",," and
        // the result would not be empty for the cleared copy.
        EXPECT_EQ(Value(QStringLiteral("SELECT group_concat(source_phrase_file, '') FROM input_phrase WHERE "
                                       "dialog_flow_id = %1")
                            .arg(copy->Id()))
                      .isEmpty(),
                  !c.KeepPhrases);
    }
}
