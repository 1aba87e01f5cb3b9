// The export of an address book of 40 folders and 2,000 entries from the address-book window, nothing
// below the book read before, against the same 40 folder reads and 2,000 entry reads as bare
// application-server calls. The ratio shows what building the folders, entries and the export table and
// writing the file add to the transfer.
#include "benchmain.h"
#include "benchtools.h"
#include "benchappserver.h"

#include "appserver.h"
#include "gatewaytestbed.h"

#include "appsrvconn.h"
#include "base/gui/messagedialogs.h"
#include "phonebook/gui/phonebookadminfrm.h"
#include "phonebook/phonebook.h"
#include "shell/kit/exportdialog.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace phonebook_bench {

namespace {

// One personal book of the bench user (folder 1): 8 folders with 4 folders each, 50 entries a folder.
void Fill(TSpHost &host, int Folders, int Entries, QList<int> &FolderIds, QList<int> &EntryIds)
{
    // One transaction around all inserts, so that the thousands of rows are not each committed on
    // their own.
    host.Exec(QStringLiteral("BEGIN"));
    // The book belongs to TestBedUser, the same user that the bare reads and the address-book
    // window are given.
    host.Exec(QStringLiteral("INSERT INTO appsrv_phonebook (phonebook_id, gui_description, phonebook_scope, "
                             "owner_name) VALUES (1, 'Bench', 'user', :u)"),
              {{QStringLiteral("u"), TestBedUser}});
    // The root folder has id 1 and no parent. It is left out of FolderIds, so it gets no entries
    // and is not among the bare folder reads.
    host.Exec(
        QStringLiteral("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, gui_description) "
                       "VALUES (1, 1, NULL, 'Bench')"));
    // Ids go on from the root's 1, so the last one allowed is Folders + 1; both loops below stop
    // there.
    int id = 2;
    // A top folder and its 4 children make 5, so 40 folders need 40 / 5 = 8 top folders. The
    // minimum of 1 still gives a top folder when fewer than 5 are asked for. A count that is not a
    // multiple of 5 is rounded down: 42 also gives 40.
    const int top = std::max(1, Folders / 5);
    for (int t = 0; t < top && id <= Folders + 1; ++t) {
        // Kept before id moves on, since the children below need the id of their top folder as
        // parent.
        const int parent = id;
        host.Exec(QStringLiteral("INSERT INTO appsrv_pb_folder VALUES (:id, 1, 1, :n)"),
                  {{QStringLiteral("id"), id}, {QStringLiteral("n"), QStringLiteral("Region %1").arg(t)}});
        FolderIds << id++;
        for (int s = 0; s < 4 && id <= Folders + 1; ++s) {
            host.Exec(QStringLiteral("INSERT INTO appsrv_pb_folder VALUES (:id, 1, :p, :n)"),
                      {{QStringLiteral("id"), id},
                       {QStringLiteral("p"), parent},
                       {QStringLiteral("n"), QStringLiteral("Office %1.%2").arg(t).arg(s)}});
            FolderIds << id++;
        }
    }
    for (int e = 0; e < Entries; ++e) {
        // Deals the entries out in turn: with 40 folders, entries 0, 40 and 80 land in the first
        // one, and 2,000 entries make 50 in each. FolderIds must not be empty here, as its size is
        // the divisor.
        const int folder = FolderIds[e % FolderIds.size()];
        // cn is left empty and the name is held in sn and givenName. The surname number is padded
        // to five digits, as in "Surname 00007", so that sorting by text keeps the numeric order.
        host.Exec(QStringLiteral(
                      "INSERT INTO appsrv_pb_entry (entry_id, folder_id, cn, sn, givenName, "
                      "telephoneNumber, mail, title, o, notes) VALUES (:id, :f, '', :sn, :gn, :tel, :mail, "
                      "'Engineer', 'Bench AB', 'Some notes about this contact')"),
                  {{QStringLiteral("id"), e + 1},
                   {QStringLiteral("f"), folder},
                   {QStringLiteral("sn"), QStringLiteral("Surname %1").arg(e, 5, 10, QLatin1Char('0'))},
                   {QStringLiteral("gn"), QStringLiteral("Given")},
                   {QStringLiteral("tel"), QStringLiteral("+46 8 %1").arg(e)},
                   {QStringLiteral("mail"), QStringLiteral("c%1@bench.example").arg(e)}});
        EntryIds << e + 1;
    }
    host.Exec(QStringLiteral("COMMIT"));
}

// Returns the milliseconds since the last start and starts the clock again, so successive calls
// time successive stretches.
double Ms(QElapsedTimer &clock)
{
    const double ms = clock.nsecsElapsed() / 1e6;
    clock.restart();
    return ms;
}

// The same reads with each row's fields taken.
int RawReads(TAppSrvConn &conn, const QList<int> &Folders, const QList<int> &Entries)
{
    // The sum has no meaning of its own; it only gives the values read a use.
    int cells = 0;
    for (int f : Folders) {
        // The data set comes back by reference and is closed before the next request is made.
        TAppSrvDataSet &ds = conn.PhonebookGetFolderContent(TestBedUser, f);
        for (ds.First(); !ds.Eof(); ds.Next())
            cells += ds.FieldValue(QStringLiteral("sn")).toString().size() +
                     ds.FieldValue(QStringLiteral("folder_id")).toInt();
        ds.Close();
    }
    for (int e : Entries) {
        // For an entry every attribute in PhonebookAttrName is looked up by name, whereas a folder
        // row has just two fields taken.
        TAppSrvDataSet &ds = conn.PhonebookGetEntry(TestBedUser, e);
        for (ds.First(); !ds.Eof(); ds.Next())
            for (const QString &name : PhonebookAttrName)
                cells += ds.FieldValue(name).toString().size();
        ds.Close();
    }
    return cells;
}

} // namespace

int Main(int argc, char *argv[])
{
    // Has to be set before the QApplication is constructed, because Qt picks its platform plugin
    // there. With it the window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The arguments are folders, entries and rounds, in that order. Text that is not a number
    // becomes 0.
    const int folders = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 40;
    const int entries = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 2000;
    // Fewer than 5 rounds are raised to 5, so an argument of 2 still gives five samples a side.
    const int rounds = std::max(5, argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 5);
    QTextStream out(stdout);

    TGatewayTestBed bed;
    QList<int> folderIds, entryIds;
    // The book is filled before the application server is started on the test bed, so no read can
    // meet a half-filled one.
    Fill(bed.Host(), folders, entries, folderIds, entryIds);
    TBenchAppServer appServer(bed);
    if (!appServer.Started()) {
        out << "servers did not start\n";
        return 1;
    }
    TAppSrvConn &conn = appServer.Connection();
    SetPhonebookServer(&conn, TestBedUser);
    MessageBoxHook::Activate();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.csv"));
    // Answers the export dialog in the user's place with a fixed file and the position of the CSV
    // type in the dialog's own type list. The lambda refers to the local file name, so the hook
    // must be cleared before Main ends.
    SetExportDialogHook([&](TExportDialogRequest &r) {
        r.ChosenFile = file;
        r.ChosenFilter = int(r.TypeMap.indexOf(ftCSV));
        return true;
    });

    QList<double> exported, raw;
    qint64 bytes = 0;
    // Runs one pass more than rounds, so 5 rounds make 6 passes of which 5 are kept.
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        double rawMs = 0, exportMs = 0;
        const auto readBare = [&] {
            QElapsedTimer clock;
            clock.start();
            RawReads(conn, folderIds, entryIds);
            rawMs = Ms(clock);
        };
        const auto exportBook = [&] {
            // Each round gets a new form, made before the clock starts, so that opening the window
            // is not counted as export time.
            auto form = std::make_unique<TPhonebookAdminFrm>(nullptr); // the book and its top level read
            QElapsedTimer clock;
            clock.start();
            // The clock is read as soon as trigger returns, so the figure covers what the action
            // does within that call.
            form->actExport->trigger();
            exportMs = Ms(clock);
            // Read after the time is taken. It is overwritten each round, so the last export's
            // size is printed; a file that does not exist would show as 0 bytes.
            bytes = QFileInfo(file).size();
            form.reset();
        };
        // Which side goes first alternates.
        if (round % 2 == 0) {
            // Even rounds begin with the bare reads and odd ones with the export, so that neither
            // side gains throughout from what the other has just warmed up. Of rounds 1 to 5 three
            // begin with the export.
            readBare();
            exportBook();
        } else {
            exportBook();
            readBare();
        }
        if (round > 0) {
            exported << exportMs;
            raw << rawMs;
        }
    }
    // Hook and connection are taken back while the locals they refer to still exist.
    SetExportDialogHook(nullptr);
    SetPhonebookServer(nullptr, QString());
    // Copied before the Reset below. Any text here adds "messages shown!" to the output, as a sign
    // that the export did not run without a message.
    const QStringList shown = MessageBoxHook::ShownTexts();
    MessageBoxHook::Reset();
    out << "address-book export: " << folderIds.size() << " folders, " << entryIds.size() << " entries, "
        << bytes << " bytes written, medians of alternating rounds"
        << (shown.isEmpty() ? "" : ", messages shown!") << '\n';
    out << QStringLiteral("export against the same %1 folder and %2 entry reads bare: ")
               .arg(folderIds.size())
               .arg(entryIds.size())
        << BenchVersusText(BenchStatOf(exported), BenchStatOf(raw)) << '\n';
    conn.Disconnect();
    return 0;
}

} // namespace phonebook_bench

QUOR_BENCH_MAIN(phonebook_bench)
