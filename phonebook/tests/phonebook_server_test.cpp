// The address-book model against the test server's application server: what
// each operation sends, what the server then stores, and that a refused call
// leaves the objects as they were.
#include "phonebook.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "connection/appsrvconn.h"
#include "testserver/appserver.h"
#include "testserver/gatewaycert.h"
#include "testserver/sphost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

// Gives the process its one QCoreApplication, which Qt's sockets and event handling need before a
// connection is opened. An instance made elsewhere is used as it is; otherwise the first call
// builds a static one that serves the later tests too.
QCoreApplication &TestApp()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return *app;
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all
    // three are static like the application itself. The null pointer ends argv as a C program
    // expects.
    static int argc = 1;
    static char name[] = "phonebook_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The server, the administrator logged in with "own" on both book functions, and the model's calls
// going through that connection.
class PhonebookServer : public ::testing::Test
{
protected:
    // Declaration order matters: Host has to exist before Front is built from it. Destruction runs
    // backwards, so the connection goes first and the host last.
    TSpHost Host;
    TAppServerFrontEnd Front{Host};
    TAppSrvConn Conn;

    // The steps depend on each other: accounts and rights are stored before anyone logs in, the
    // port is known only after Start, and the model gets the connection only once it is logged in.
    void SetUp() override
    {
        TestApp();
        Front.SetAccount(QStringLiteral("admin"), QStringLiteral("pw"));
        Front.SetAccount(QStringLiteral("agent1"), QStringLiteral("pw"));
        Grant(QStringLiteral("admin"), QStringLiteral("phoneBookGlobal"));
        Grant(QStringLiteral("admin"), QStringLiteral("phoneBookOrgArea"));
        // Port 0 leaves the choice of a free port to the system, which is why LogIn asks
        // Front.Port() and no number is fixed here.
        ASSERT_TRUE(Front.Start(0, TTestCertificate()));
        LogIn(Conn, QStringLiteral("admin"));
        SetPhonebookServer(&Conn, QStringLiteral("admin"));
    }
    void TearDown() override
    {
        // The model was handed a pointer to Conn, a member of this fixture. It is taken back here,
        // before Conn is destroyed.
        SetPhonebookServer(nullptr, QString());
        // Applies to every test of the fixture: a call that the host recorded as malformed fails
        // the test even when its own expectations hold.
        EXPECT_TRUE(Host.MalformedCalls().isEmpty());
    }
    // Takes the connection as an argument, so that a test can log in a second user beside the
    // administrator. The password is the one SetUp gives to both accounts.
    void LogIn(TAppSrvConn &conn, const QString &user)
    {
        conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), Front.Port(), QStringLiteral("1.0.0"));
        bool forced = false;
        ASSERT_TRUE(conn.RegisterSession(user, QStringLiteral("pw"), forced, true, QString(), QString(),
                                         QString(), QStringLiteral("co")));
    }
    // Writes the right straight into the server's table. The function name fills both the class
    // name and its display text, as :f is bound once and used twice.
    void Grant(const QString &user, const QString &function)
    {
        Host.Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                 "object_class_name, object_class_gui_description) VALUES (:u, 'own', 'Own', :f, :f)"),
                  {{QStringLiteral("u"), user}, {QStringLiteral("f"), function}});
    }
    // The first column of the first row as an integer. A query without rows, or with NULL there,
    // also gives 0, because value() falls back to an empty default; a test that must tell these
    // cases apart needs Host.Query itself.
    int Count(const QString &sql)
    {
        return Host.Query(sql).value(0).value(0).toInt();
    }
    // A book of the system scope in a list of its own.
    TRQPhonebookRootFolder *NewBook(TRQPhonebookList &list, const QString &name)
    {
        // Creating the book stores it on the server; AddBook then puts the object into the list,
        // so the list's FreeObjects disposes of it at the end of the test.
        TRQPhonebookRootFolder *book = TRQPhonebookRootFolder::CreateInDB(QString(), true, list.Scope(), name);
        list.AddBook(book);
        return book;
    }
    // Inserts rows by SQL, past the model and its calls, so a folder object learns of them only
    // when it loads its contents. With count 201 the first row gets surname "0201" and the last
    // "0001"; the four padded digits make text order equal to number order.
    void AddEntries(int folderId, int count)
    {
        for (int i = 0; i < count; ++i)
            Host.Exec(QStringLiteral("INSERT INTO appsrv_pb_entry (folder_id, cn, sn, givenName) VALUES (:f, :cn, :sn, 'P')"),
                      {{QStringLiteral("f"), folderId},
                       {QStringLiteral("cn"), QStringLiteral("P %1").arg(i)},
                       // Row order differs from display order: the last row sorts first.
                       {QStringLiteral("sn"), QStringLiteral("%1").arg(count - i, 4, 10, QLatin1Char('0'))}});
    }
    // Frees the list's objects when the test ends, also when a failed ASSERT returns early. It
    // must be declared after the list, so that it is destroyed before the list is.
    struct TListGuard
    {
        TRQObjectList *List;
        ~TListGuard() { List->FreeObjects(); }
    };
};

// Turns a refused call into its error code so that it can be compared in one line; 0 means that
// nothing was thrown. Exceptions of other types pass through and fail the test.
int Code(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ERQDatabaseException &e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST(PhonebookType, WireTexts)
{
    EXPECT_EQ(PhonebookTypeToStr(pbSystem), QStringLiteral("system"));
    EXPECT_EQ(PhonebookTypeToStr(pbOrgArea), QStringLiteral("orgArea"));
    EXPECT_EQ(PhonebookTypeToStr(pbUser), QStringLiteral("user"));
    // No scope has the value 3, so the conversion has to throw. FAIL is reached only when it
    // returns normally.
    try {
        PhonebookTypeToStr(3);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown TPhoneBookType"));
    }
    EXPECT_EQ(PhonebookAttrCaption.size(), 21);
    // Pins one caption to its position, so that an insertion or swap further up the table shows
    // even when the size stays 21.
    EXPECT_EQ(PhonebookAttrCaption[15], QStringLiteral("Town"));
}

// Creates one book per scope and then builds a fresh list for each, so every value checked comes
// from the server and not from the objects that were created. Only the orgArea scope is given an
// area name.
TEST_F(PhonebookServer, BooksOfEachScopeAsTheServerListsThem)
{
    for (TPhoneBookType scope : {pbSystem, pbOrgArea, pbUser}) {
        auto *book = TRQPhonebookRootFolder::CreateInDB(scope == pbOrgArea ? QStringLiteral("Sales") : QString(),
                                                        true, scope, QStringLiteral("Book %1").arg(scope));
        // Only the local object goes. The book remains stored, as the lists below have to find it.
        delete book;
    }
    for (TPhoneBookType scope : {pbSystem, pbOrgArea, pbUser}) {
        TRQPhonebookList list(scope == pbOrgArea ? QStringLiteral("Sales") : QString(), scope);
        ASSERT_EQ(list.Count(), 1) << int(scope);
        auto *book = static_cast<TRQPhonebookRootFolder *>(list[0]);
        EXPECT_EQ(book->GuiName(), QStringLiteral("Book %1").arg(scope));
        EXPECT_EQ(book->BookList(), &list);
        EXPECT_TRUE(book->AnalyzePhoneNumber()) << "a new book analyses numbers";
        EXPECT_GT(book->FolderId(), 0);
        list.FreeObjects();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_phonebook WHERE phonebook_scope IN "
                                   "('system', 'orgArea', 'user')")),
              3);
}

// Covers both sides of the limit: 200 entries load completely and give true, 201 give false with
// 200 items kept. LoadedCount still reports 201, which lets a caller see that something was cut
// off.
TEST_F(PhonebookServer, TheCapOfTwoHundredItems)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *book = NewBook(list, QStringLiteral("Big"));
    auto *full = TRQPhonebookFolder::CreateInDB(QStringLiteral("Full"), book);
    auto *over = TRQPhonebookFolder::CreateInDB(QStringLiteral("Over"), book);
    AddEntries(full->FolderId(), 200);
    AddEntries(over->FolderId(), 201);

    EXPECT_TRUE(full->LoadContents());
    EXPECT_EQ(full->Items().Count(), 200);

    EXPECT_FALSE(over->LoadContents());
    EXPECT_EQ(over->LoadedCount(), 201);
    // An ASSERT because the lines below index up to item 199 and must not run on a shorter list.
    ASSERT_EQ(over->Items().Count(), 200);
    // Surnames 0001 (last row) .. 0201 (first row): the one last in display order is gone.
    EXPECT_EQ(over->Items()[0]->DisplayText(), QStringLiteral("P 0001"));
    EXPECT_EQ(over->Items()[199]->DisplayText(), QStringLiteral("P 0200"));
    const int calls = Front.CallCount(QStringLiteral("APhonebookGetFolderContentProvider"));
    // The result of the cut-off load is remembered as well: the repeated call has to give false
    // again, not true because the folder is already loaded.
    EXPECT_FALSE(over->LoadContents());
    EXPECT_EQ(Front.CallCount(QStringLiteral("APhonebookGetFolderContentProvider")), calls)
        << "a loaded folder answers without a call";

    // Removes the row that sorts last, behind the model's back. That leaves 201 - 1 = 200 entries,
    // which fit the limit, but the folder sees it only after ReloadContents drops what it held;
    // then LoadContents turns from false to true.
    Host.Exec(QStringLiteral("DELETE FROM appsrv_pb_entry WHERE folder_id = :f AND sn = '0201'"),
              {{QStringLiteral("f"), over->FolderId()}});
    over->ReloadContents();
    EXPECT_TRUE(over->LoadContents());
    EXPECT_EQ(over->Items().Count(), 200);
}

// The first copy gets the plain prefix, later ones a number from 1 upwards until the name is free
// in the target.
TEST_F(PhonebookServer, NamesOfCopies)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *book = NewBook(list, QStringLiteral("Book"));
    auto *sales = TRQPhonebookFolder::CreateInDB(QStringLiteral("Sales"), book);
    auto *target = TRQPhonebookFolder::CreateInDB(QStringLiteral("Target"), book);
    target->LoadContents();
    EXPECT_EQ(sales->CopyTo(target)->GuiName(), QStringLiteral("Copy of Sales"));
    EXPECT_EQ(sales->CopyTo(target)->GuiName(), QStringLiteral("Copy of Sales(1)"));
    // Takes number 2 by hand and in lower case. The third copy therefore finds the plain name, (1)
    // and (2) in use and must end at (3).
    auto *lower = TRQPhonebookFolder::CreateInDB(QStringLiteral("copy of sales(2)"), target);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(sales->CopyTo(target)->GuiName(), QStringLiteral("Copy of Sales(3)"))
        << "names are compared without regard to case";
    // Three copies of Sales and the folder made by hand give 4, so each copy was really stored
    // below Target.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_folder WHERE parent_id = %1")
                        .arg(target->FolderId())),
              4);

    // A whole book: unique within its list.
    auto *copy = static_cast<TRQPhonebookRootFolder *>(book->CopyTo(nullptr));
    EXPECT_EQ(copy->GuiName(), QStringLiteral("Copy of Book"));
    // The copy joins the list of its original by itself; without an AddBook call here the list
    // grows from one book to two.
    EXPECT_EQ(copy->BookList(), &list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_folder WHERE phonebook_id = %1")
                        .arg(copy->PhonebookId())),
              7)
        << "the root, Sales, Target and the four folders below Target";
}

// The target lies inside the subtree being copied, so the new A' appears below B while B's
// contents are due to be copied. A copy that followed the growing tree would meet A' again and
// never finish.
TEST_F(PhonebookServer, CopyingAFolderIntoItsOwnDescendantEnds)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *book = NewBook(list, QStringLiteral("Book"));
    auto *a = TRQPhonebookFolder::CreateInDB(QStringLiteral("A"), book);
    auto *b = TRQPhonebookFolder::CreateInDB(QStringLiteral("B"), a);
    AddEntries(b->FolderId(), 2);
    a->CopyTo(b);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_folder")), 5) << "root, A, B, A' and B'";
    // B's two entries and their two copies in B' give 4; a third pair would mean that the copy had
    // descended into itself.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_entry")), 4);
}

// Book One holds Parent with Folder and Sibling; Folder holds Child, and Child holds Grandchild
// and the entry. Book Two holds Elsewhere. This depth lets one move show both the rules and the
// change of book at every level.
TEST_F(PhonebookServer, MoveRulesAndTheBookIdAfterAMove)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *one = NewBook(list, QStringLiteral("One"));
    TRQPhonebookRootFolder *two = NewBook(list, QStringLiteral("Two"));
    auto *parent = TRQPhonebookFolder::CreateInDB(QStringLiteral("Parent"), one);
    auto *folder = TRQPhonebookFolder::CreateInDB(QStringLiteral("Folder"), parent);
    auto *sibling = TRQPhonebookFolder::CreateInDB(QStringLiteral("Sibling"), parent);
    auto *child = TRQPhonebookFolder::CreateInDB(QStringLiteral("Child"), folder);
    auto *grandchild = TRQPhonebookFolder::CreateInDB(QStringLiteral("Grandchild"), child);
    auto *elsewhere = TRQPhonebookFolder::CreateInDB(QStringLiteral("Elsewhere"), two);
    TPhonebookEntryTexts texts;
    texts.givenName = QStringLiteral("Anna");
    texts.sn = QStringLiteral("Berg");
    TRQPhonebookEntry *entry = TRQPhonebookEntry::CreateInDB(child, QByteArray(), texts);

    // In these cases a folder may go to any folder but itself, its present parent and its own
    // descendants. An entry is no target, a book does not move at all, and an entry must leave the
    // folder it is in.
    const struct
    {
        const char *What;
        TRQPhonebookObject *Item;
        TRQPhonebookObject *Target;
        bool Allowed;
    } cases[] = {
        {"a folder on itself", folder, folder, false},
        {"on its parent", folder, parent, false},
        {"on its child", folder, child, false},
        {"on a grandchild", folder, grandchild, false},
        {"on a sibling", folder, sibling, true},
        {"on a folder of another book", folder, elsewhere, true},
        {"on an entry", folder, entry, false},
        {"a book", two, folder, false},
        {"an entry on its own folder", entry, child, false},
        {"an entry on another folder", entry, folder, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Item->CanMoveTo(c.Target), c.Allowed) << c.What;

    // The local tree has to follow the server: new parent, present in the new folder's items, gone
    // from the old one's.
    folder->MoveTo(elsewhere);
    EXPECT_EQ(folder->Parent(), elsewhere);
    EXPECT_TRUE(elsewhere->Items().Contains(folder));
    EXPECT_FALSE(parent->Items().Contains(folder));
    // The moved folder is not enough: everything below it, the entry included, must take over the
    // new book id, or later calls would name the wrong book. The casts give the braced list a
    // single element type, which the loop needs.
    for (TRQPhonebookObject *moved : {static_cast<TRQPhonebookObject *>(folder), static_cast<TRQPhonebookObject *>(child),
                                      static_cast<TRQPhonebookObject *>(grandchild), static_cast<TRQPhonebookObject *>(entry)})
        EXPECT_EQ(moved->PhonebookId(), two->PhonebookId()) << moved->DisplayText().toStdString();
    // The five are Two's root folder, Elsewhere, Folder, Child and Grandchild.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_folder WHERE phonebook_id = %1")
                        .arg(two->PhonebookId())),
              5)
        << "the server moved the subtree into the other book too";

    // A move into the folder's own subtree is refused by the server as well.
    EXPECT_EQ(Code([&] { Conn.PhonebookMoveFolder(QStringLiteral("admin"), folder->FolderId(), grandchild->FolderId()); }), 1);
}

// Each refused call is followed by a look at the objects, which must still show the state before
// it. A model that changed its objects first and called the server afterwards would fail here.
TEST_F(PhonebookServer, FailedCallsLeaveTheObjectsAsTheyWere)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *book = NewBook(list, QStringLiteral("Book"));
    auto *a = TRQPhonebookFolder::CreateInDB(QStringLiteral("A"), book);
    auto *b = TRQPhonebookFolder::CreateInDB(QStringLiteral("B"), book);
    auto *inner = TRQPhonebookFolder::CreateInDB(QStringLiteral("Inner"), a);

    // "a" clashes with the neighbour "A", as case does not count. The rename is refused with 3 and
    // the object keeps the name "B".
    EXPECT_EQ(Code([&] { b->Rename(QStringLiteral("a")); }), 3);
    EXPECT_EQ(b->GuiName(), QStringLiteral("B"));
    // The same clash on creation gives 2, and no half-made folder may remain among the book's
    // items.
    EXPECT_EQ(Code([&] { TRQPhonebookFolder::CreateInDB(QStringLiteral("b"), book); }), 2);
    EXPECT_EQ(book->Items().Count(), 2);

    // Deletes B on the server only. The object b is now out of date, so the following move, copy
    // and delete reach the server and are refused there.
    Host.Exec(QStringLiteral("DELETE FROM appsrv_pb_folder WHERE folder_id = :f"), {{QStringLiteral("f"), b->FolderId()}});
    EXPECT_EQ(Code([&] { inner->MoveTo(b); }), 3);
    // Inner must still hang below A from both sides, as its parent pointer and as one of A's
    // items.
    EXPECT_EQ(inner->Parent(), a);
    EXPECT_TRUE(a->Items().Contains(inner));
    // A failed copy has a code of its own, 4, and leaves no item in the target.
    EXPECT_EQ(Code([&] { inner->CopyTo(b); }), 4);
    EXPECT_EQ(b->Items().Count(), 0);
    EXPECT_EQ(Code([&] { b->DeleteFromBook(); }), 3);
    // Even though its row is gone, B stays in the tree after the failed delete; only a successful
    // call removes an item.
    EXPECT_TRUE(book->Items().Contains(b));

    // The analyse flag: only a different value is sent.
    const int changes = Front.CallCount(QStringLiteral("APhonebookChange"));
    // A new book already analyses numbers, so true is no change and the call counter stands still.
    // The false below is the first real change and costs exactly one call.
    book->SetAnalyzePhoneNumber(true);
    EXPECT_EQ(Front.CallCount(QStringLiteral("APhonebookChange")), changes);
    book->SetAnalyzePhoneNumber(false);
    EXPECT_EQ(Front.CallCount(QStringLiteral("APhonebookChange")), changes + 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT analyze_phone_number FROM appsrv_phonebook WHERE phonebook_id = %1")
                        .arg(book->PhonebookId())),
              0);

    // A book name taken in the scope; the book copy's name taken.
    EXPECT_EQ(Code([&] { TRQPhonebookRootFolder::CreateInDB(QString(), true, pbSystem, QStringLiteral("book")); }), 8);
    // A book without a name is refused with 1, apart from the 8 for a name that is taken.
    EXPECT_EQ(Code([&] { TRQPhonebookRootFolder::CreateInDB(QString(), true, pbSystem, QString()); }), 1);
    // Deleting the book takes its folders on the server with it, A and Inner included. The object
    // itself survives, so the second delete below can still run on it and gets 2 for a book that
    // is no longer there.
    book->DeleteFromBook();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_folder")), 0);
    EXPECT_EQ(Code([&] { book->DeleteFromBook(); }), 2);
}

// Follows entries through creation, a fresh read, change, copy, move and delete, comparing the
// object with the stored row along the way.
TEST_F(PhonebookServer, Entries)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *book = NewBook(list, QStringLiteral("Book"));
    auto *other = TRQPhonebookFolder::CreateInDB(QStringLiteral("Other"), book);
    TPhonebookEntryTexts texts;
    texts.givenName = QStringLiteral("Anna");
    texts.sn = QStringLiteral("Berg");
    texts.pager = QStringLiteral("555 123");
    TRQPhonebookEntry *anna = TRQPhonebookEntry::CreateInDB(book, QByteArray(), texts);
    // No common name was given, so it is put together from first name and surname: "Anna" and
    // "Berg" give "Anna Berg".
    EXPECT_EQ(anna->Texts().cn, QStringLiteral("Anna Berg"));
    // typeof is asked as well because length alone cannot tell an empty picture from NULL: toInt
    // gives 0 for both. A missing picture has to be stored as an empty blob.
    const QVariantList stored =
        Host.Query(QStringLiteral("SELECT cn, length(jpegPhoto), typeof(jpegPhoto) FROM appsrv_pb_entry")).value(0);
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].toString(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(stored[1].toInt(), 0);
    EXPECT_EQ(stored[2].toString(), QStringLiteral("blob"));
    EXPECT_TRUE(book->Items().Contains(anna));
    EXPECT_TRUE(anna->Loaded());

    TPhonebookEntryTexts noFirst;
    noFirst.sn = QStringLiteral("Berg");
    noFirst.cn = QStringLiteral("Someone");
    // A common name that is given is kept as it is, here "Someone", although it has nothing to do
    // with the surname.
    TRQPhonebookEntry *berg = TRQPhonebookEntry::CreateInDB(book, QByteArray("GIF89a", 6), noFirst);
    // The display text comes from first name and surname, not from the common name. With no first
    // name the separating blank remains, hence " Berg".
    EXPECT_EQ(berg->DisplayText(), QStringLiteral(" Berg"));
    EXPECT_EQ(berg->GetCommonName(), QStringLiteral("Someone"));

    // Details of a fresh read: once.
    const int bergId = berg->EntryId();
    // The reload below frees berg and other, so both ids are read beforehand; they are the only
    // way to find the same items again.
    const int otherId = other->FolderId();
    book->ReloadContents(); // frees the items it held
    other = nullptr;
    // The folder Other and the two entries. Anna's old pointer is as invalid as the others from
    // here on.
    ASSERT_EQ(book->Items().Count(), 3);
    TRQPhonebookEntry *read = nullptr;
    // The items mix folders and entries, so the dynamic casts sort them before the ids are
    // compared; an entry and a folder could carry the same number.
    for (TRQObject *item : book->Items())
        if (auto *e = dynamic_cast<TRQPhonebookEntry *>(item); e && e->EntryId() == bergId)
            read = e;
        else if (auto *f = dynamic_cast<TRQPhonebookFolder *>(item); f && f->FolderId() == otherId)
            other = f;
    ASSERT_NE(read, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(read->DisplayText(), QStringLiteral(" Berg"));
    // A listing does not bring the picture. An optional without a value means not read yet, while
    // a value with no bytes means that the entry has no picture.
    EXPECT_FALSE(read->jpegPhoto().has_value());
    read->LoadDetails();
    EXPECT_EQ(*read->jpegPhoto(), QByteArray("GIF89a", 6));
    const int reads = Front.CallCount(QStringLiteral("APhonebookGetEntryProvider"));
    // The second call finds the details present and must not ask the server again.
    read->LoadDetails();
    EXPECT_EQ(Front.CallCount(QStringLiteral("APhonebookGetEntryProvider")), reads);

    // A refused change leaves texts and picture as they were.
    TPhonebookEntryTexts clash = read->Texts();
    clash.cn = QStringLiteral("anna berg");
    // "anna berg" is Anna's common name in other case, so the server refuses the change. Text and
    // picture were passed together, and neither may reach the object.
    EXPECT_EQ(Code([&] { read->ChangeEntryInDB(QByteArray(), clash); }), 3);
    EXPECT_EQ(read->Texts().cn, QStringLiteral("Someone"));
    EXPECT_EQ(*read->jpegPhoto(), QByteArray("GIF89a", 6));
    // Saved without a picture: the picture is gone on the server too.
    TPhonebookEntryTexts changed = read->Texts();
    changed.title = QStringLiteral("Dr");
    // An empty array is an order to remove the picture, not to leave it alone. The object then
    // holds an empty value, not a missing one.
    read->ChangeEntryInDB(QByteArray(), changed);
    EXPECT_TRUE(read->jpegPhoto()->isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT length(jpegPhoto) FROM appsrv_pb_entry WHERE entry_id = %1").arg(read->EntryId())), 0);

    // Copy keeps the names; move and delete.
    auto *copy = static_cast<TRQPhonebookEntry *>(read->CopyTo(other));
    EXPECT_EQ(copy->DisplayText(), QStringLiteral(" Berg"));
    EXPECT_EQ(copy->Parent(), other);
    // The copy starts without details, so its picture has to be read with LoadDetails before use.
    EXPECT_FALSE(copy->Loaded());
    // The entry joins its own copy in Other, so the folder holds two entries with equal names; the
    // move is not refused for that.
    read->MoveTo(other);
    EXPECT_EQ(other->Items().Count(), 2);
    EXPECT_EQ(Code([&] { copy->MoveTo(book); }), 0);
    // The copy now exists only as an object. Delete and move are both refused with 2, and it stays
    // in the book folder where it was.
    Host.Exec(QStringLiteral("DELETE FROM appsrv_pb_entry WHERE entry_id = :e"), {{QStringLiteral("e"), copy->EntryId()}});
    EXPECT_EQ(Code([&] { copy->DeleteFromBook(); }), 2);
    EXPECT_TRUE(book->Items().Contains(copy));
    EXPECT_EQ(Code([&] { copy->MoveTo(other); }), 2);
    EXPECT_EQ(copy->Parent(), book);
}

// One entry sits in a subfolder and one in the root folder, so a search by book id has to reach
// all levels. The criteria are conditions in SQL form, which the server accepts only in a narrow
// shape.
TEST_F(PhonebookServer, SearchesAndHostileCriteria)
{
    TRQPhonebookList list(pbSystem);
    TListGuard guard{&list};
    TRQPhonebookRootFolder *book = NewBook(list, QStringLiteral("Book"));
    auto *deep = TRQPhonebookFolder::CreateInDB(QStringLiteral("Deep"), book);
    TPhonebookEntryTexts obrien;
    obrien.givenName = QStringLiteral("Sean");
    obrien.sn = QStringLiteral("O'Brien");
    TRQPhonebookEntry::CreateInDB(deep, QByteArray(), obrien);
    TPhonebookEntryTexts pager;
    pager.givenName = QStringLiteral("Pia");
    pager.sn = QStringLiteral("Lund");
    pager.pager = QStringLiteral("0701 123 45");
    TRQPhonebookEntry::CreateInDB(book, QByteArray(), pager);

    // A doubled quote stands for one quote inside the text, so the first row finds O'Brien, again
    // without regard to case. The underscore matches one character: 'p_a' fits Pia. The last row
    // is one single text, x' OR sn LIKE '%, and no surname starts that way.
    const struct
    {
        const char *Criteria;
        QStringList Found;
    } found[] = {
        {"sn LIKE 'o''brien%'", {QStringLiteral("Sean O'Brien")}},
        {"(telephoneNumber LIKE '%123%' OR mobile LIKE '%123%' OR homePhone LIKE '%123%' OR exchange LIKE '%123%' "
         "OR facsimilePhoneNumber LIKE '%123%' OR pager LIKE '%123%')",
         {QStringLiteral("Pia Lund")}},
        {"sn LIKE '%'", {QStringLiteral("Sean O'Brien"), QStringLiteral("Pia Lund")}},
        {"sn LIKE '%' AND givenName LIKE 'p_a'", {QStringLiteral("Pia Lund")}},
        {"sn LIKE 'x'' OR sn LIKE ''%'", {}},
    };
    for (const auto &c : found) {
        // Hits are objects outside the tree: they know their book but have no parent folder, and
        // the search list has to free them itself. The names are compared in order, Sean before
        // Pia, as they were created.
        TRQPhonebookSearchEntries hits(book->PhonebookId(), QString::fromUtf8(c.Criteria));
        QStringList names;
        for (TRQObject *hit : hits) {
            names << hit->DisplayText();
            EXPECT_EQ(static_cast<TRQPhonebookEntry *>(hit)->PhonebookId(), book->PhonebookId());
            EXPECT_EQ(static_cast<TRQPhonebookEntry *>(hit)->Parent(), nullptr);
        }
        hits.FreeObjects();
        EXPECT_EQ(names, c.Found) << c.Criteria;
    }

    const int entries = Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_entry"));
    // Each text breaks the accepted shape in one way: a comparison without a column, a second
    // statement, a column that is not searchable, an open quote and unbalanced brackets. All must
    // give 3, and the entry count taken before must not change.
    for (const char *hostile : {"sn LIKE 'a' OR 1=1", "sn LIKE 'a'; DELETE FROM appsrv_pb_entry",
                                "password LIKE 'a'", "sn LIKE 'a", "(sn LIKE 'a'", "sn LIKE 'a')"}) {
        EXPECT_EQ(Code([&] { TRQPhonebookSearchEntries hits(book->PhonebookId(), QString::fromUtf8(hostile)); }), 3)
            << hostile;
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_entry")), entries);
    // The criterion is well formed, so the 2 can only come from the unknown book id.
    EXPECT_EQ(Code([&] { TRQPhonebookSearchEntries hits(9999, QStringLiteral("sn LIKE 'a'")); }), 2);
}

// Runs the model as a second user without any granted right, while the administrator's personal
// book exists on the same server.
TEST_F(PhonebookServer, PersonalBooksAndRightsByScope)
{
    TRQPhonebookList mine(pbUser);
    TListGuard guard{&mine};
    TRQPhonebookRootFolder *book = NewBook(mine, QStringLiteral("Mine"));

    TAppSrvConn other;
    LogIn(other, QStringLiteral("agent1"));
    SetPhonebookServer(&other, QStringLiteral("agent1"));
    {
        TRQPhonebookList theirs(QString(), pbUser);
        EXPECT_EQ(theirs.Count(), 0) << "another user sees none of my personal books";
    }
    // These two calls go straight to the connection with the id of the other user's folder. This
    // shows that the server itself refuses them with 1000, and not just the model by leaving the
    // book out of its list.
    EXPECT_EQ(Code([&] { other.PhonebookGetFolderContent(QStringLiteral("agent1"), book->FolderId()); }), 1000);
    EXPECT_EQ(Code([&] { other.PhonebookAddFolder(QStringLiteral("agent1"), book->FolderId(), QStringLiteral("X")); }),
              1000);
    // Agent1 has no right on the global books, so creation is refused; delete would only run on an
    // object that was really returned.
    EXPECT_EQ(Code([&] { delete TRQPhonebookRootFolder::CreateInDB(QString(), true, pbSystem, QStringLiteral("Global")); }),
              1000);
    // A personal book needs no granted right, and its name has to be unique only among the user's
    // own books.
    EXPECT_EQ(Code([&] { delete TRQPhonebookRootFolder::CreateInDB(QString(), true, pbUser, QStringLiteral("Mine")); }), 0)
        << "the same name in another user's personal scope";
    // The second connection is a local of this test, so the model is switched back before it is
    // destroyed.
    SetPhonebookServer(&Conn, QStringLiteral("admin"));
}

} // namespace
