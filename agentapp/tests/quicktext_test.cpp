// Quick texts and their macros against the test server: the body form, the macro list text, finding
// macros by their text, the built-in order, read-only quick texts, the sub-area connections and their
// failures, the add whose sub areas fail, and rows the store or the list does not know.
#include "agentapp/quicktext.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Follows quick texts from stored rows through a manager to edited objects and back, comparing
// rows, connections, call counts and the admin log. A manager works for one area, loads its quick
// texts when first asked and keeps a store of known macros. A body marks each macro with a caret
// and the macros are held in a separate ordered list, so the two must be changed together. Sub
// area links exist in memory on both sides, in the quick text and in the sub area's objects. Rows
// a test needs must be stored before the manager's first GetQuicktexts.
class QuickTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_quicktexts"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("eas"), QStringLiteral("East"));
        // Three sub areas are stored but only Sales and Help are added to the area in memory. Back
        // office plays the sub area that is not among the user's own.
        Bed.Exec(QStringLiteral("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES "
                                "('east_sales', 'eas', 'Sales'), ('east_help', 'eas', 'Help desk'), "
                                "('east_back', 'eas', 'Back office')"));
        Sales = AddSub(QStringLiteral("east_sales"), QStringLiteral("Sales"));
        Help = AddSub(QStringLiteral("east_help"), QStringLiteral("Help desk"));
        Bed.Exec(QStringLiteral("INSERT INTO udata (udata_key, gui_description) VALUES ('customer_id', 'Customer'), "
                                "('order_no', 'Order')"));
        Bed.SetRight(QStringLiteral("quicktext"), QStringLiteral("own"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // Builds the sub area in memory only; its row is inserted separately. SetSaved keeps it from
    // counting as a new sub area waiting to be stored.
    TSubArea *AddSub(const QString &Name, const QString &Text)
    {
        auto *sub = new TSubArea(Name, East, Text);
        East->AddSubArea(sub);
        sub->SetSaved();
        return sub;
    }
    // A stored quick text of East: its body and its macros as "type:name" pairs.
    void Store(const QString &Name, const QString &Acronym, const QString &Body, const QStringList &Macros = {})
    {
        Bed.Exec(QStringLiteral("INSERT INTO quicktext (quicktext_name, orgarea_name, acronym, quicktext, "
                                "last_changing_agent_name, last_changing_agent_full_name, last_changed_time) VALUES "
                                "(:n, 'eas', :a, :b, 'sue', 'Sue Smith', '20261201 10:11:12')"),
                 {{QStringLiteral("n"), Name}, {QStringLiteral("a"), Acronym}, {QStringLiteral("b"), Body}});
        // The index becomes the position, so the list must be in the order of the carets in the
        // body. Each entry is cut at its first colon: "udataKey:order_no" gives the type udataKey
        // and the name order_no.
        for (int i = 0; i < Macros.size(); ++i)
            Bed.Exec(QStringLiteral("INSERT INTO quicktext_macro (quicktext_name, pos, macro_type, macro_name) "
                                    "VALUES (:n, :p, :t, :m)"),
                     {{QStringLiteral("n"), Name}, {QStringLiteral("p"), i},
                      {QStringLiteral("t"), Macros.at(i).section(QLatin1Char(':'), 0, 0)},
                      {QStringLiteral("m"), Macros.at(i).section(QLatin1Char(':'), 1)}});
    }
    // Writes the link straight into the table. It takes effect only for quick texts loaded
    // afterwards.
    void Connect(const QString &Quicktext, const QString &SubArea)
    {
        Bed.Exec(QStringLiteral("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                                "(:s, 'quicktext', :q)"),
                 {{QStringLiteral("s"), SubArea}, {QStringLiteral("q"), Quicktext}});
    }
    // Reads the links from the server, sorted by name, so the order in which they were made does
    // not matter.
    QStringList Connections(const QString &Quicktext)
    {
        return Bed.Column(QStringLiteral("SELECT subarea_name FROM subarea_object WHERE object_class_name = "
                                         "'quicktext' AND object_name = :q ORDER BY subarea_name"),
                          {{QStringLiteral("q"), Quicktext}});
    }
    QStringList StoredMacros(const QString &Quicktext)
    {
        return Bed.Column(QStringLiteral("SELECT macro_type || ':' || macro_name FROM quicktext_macro WHERE "
                                         "quicktext_name = :q ORDER BY pos"),
                          {{QStringLiteral("q"), Quicktext}});
    }
    // Finds a quick text by its acronym, loading the list if need be, or gives nullptr. The
    // pointer belongs to the manager's list and is valid only as long as that list.
    TQuicktext *Named(TQTManager &Manager, const QString &Acronym)
    {
        TQuicktextList *list = Manager.GetQuicktexts();
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetItem(i)->GuiName() == Acronym)
                return list->GetItem(i);
        return nullptr;
    }

    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
    TSubArea *Sales = nullptr;
    TSubArea *Help = nullptr;
};

// Shows how a body was split: texts as they are, macros in brackets, joined by bars. "Hi ^" with
// customer_id gives "Hi |[k:customer_id]". An empty body has no parts and gives an empty text.
QString PartsText(const QList<TQTBodyPart> &Parts)
{
    QStringList out;
    for (const TQTBodyPart &p : Parts)
        out << (p.Macro ? QStringLiteral("[%1]").arg(p.Macro->Value()) : p.Text);
    return out.join(QLatin1Char('|'));
}

} // namespace

TEST(QuickTextBody, ReadAndEscaped)
{
    // The macros are local objects declared before the list, so they outlive it. They are only
    // referred to by the list, which must not delete them.
    TQTMacro first(QStringLiteral("customer_id"), mtUdata);
    TQTMacro second(QStringLiteral("agentFirstName"), mtSys);
    TQTMacroList macros;
    macros.Add(&first);
    macros.Add(&second);
    const struct
    {
        const char *Body;
        const char *Parts;
    } cases[] = {
        {"Hello ^, I am ^.", "Hello |[k:customer_id]|, I am |[s:agentFirstName]|."},
        // An escaped caret is literal and takes no macro; the next caret takes the first one.
        {"5 \\^ 2 = ^", "5 ^ 2 = |[k:customer_id]"},
        {"a\\\\b^", "a\\b|[k:customer_id]"},
        // A trailing backslash is dropped; a caret without a macro left stays a caret.
        {"x\\", "x"},
        {"^^^", "[k:customer_id]|[s:agentFirstName]|^"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PartsText(SplitQuicktextBody(QString::fromUtf8(c.Body), macros)), QString::fromUtf8(c.Parts))
            << c.Body;
    // The reverse of reading: caret and backslash each get a backslash in front, so a typed caret
    // is not taken for a macro. The five characters a^b\c become seven.
    EXPECT_EQ(EscapeQuicktextText(QStringLiteral("a^b\\c")), QStringLiteral("a\\^b\\\\c"));
}

TEST(QuickTextBody, MacroListTextAndFullName)
{
    TQTMacro a(QStringLiteral("customer_id"), mtUdata);
    TQTSysMacro b(QStringLiteral("agentFirstName"));
    TQTMacro c(QStringLiteral("mail"), mtInfo);
    TQTMacroList list;
    EXPECT_EQ(list.GetMacroListText(), QString());
    // The cast gives all three pointers one type, which the braced list needs, since b is of a
    // derived class.
    for (TQTMacro *m : {&a, static_cast<TQTMacro *>(&b), &c})
        list.Add(m);
    const QString text = list.GetMacroListText();
    EXPECT_EQ(text, QStringLiteral("udataKey~customer_id~builtinMacro~agentFirstName~userInfo~mail"));
    // Each macro gives a type and a name, so three macros make six fields with five separators
    // between them and none at the end.
    EXPECT_EQ(text.count(QLatin1Char('~')), 5);
    EXPECT_EQ(b.Kind(), 1);
    // A name that is not built in gets kind 0, so 0 can be told from the real kinds, which start
    // at 1.
    EXPECT_EQ(TQTSysMacro(QStringLiteral("other")).Kind(), 0);

    const struct
    {
        const char *First, *Last, *Full;
    } names[] = {{" Ann ", " Lee ", "Ann Lee"}, {"Ann", "", "Ann"}, {"  ", "Lee", "Lee"}, {"", " ", "sue"}};
    // Both names are trimmed before they are joined, so a blank one leaves no stray space. If
    // nothing remains of either, the login name stands in, as in the last case.
    for (const auto &n : names)
        EXPECT_EQ((TQTUser{QStringLiteral("sue"), QString::fromUtf8(n.First), QString::fromUtf8(n.Last)}.FullName()),
                  QString::fromUtf8(n.Full));
}

TEST_F(QuickTexts, TheStoreInBuiltInOrderAndFoundByText)
{
    TQTMacroStore store;
    QStringList sys;
    // The number after the slash is the macro's kind. The expected list runs from 1 to 7, so it
    // checks the order and the kinds at once.
    for (TRQObject *m : *store.GetByType(mtSys))
        sys << m->DBName() + QLatin1Char('/') + QString::number(static_cast<TQTSysMacro *>(m)->Kind());
    EXPECT_EQ(sys, (QStringList{"agentFirstName/1", "agentLastName/2", "dateShort/3", "dateLong/4", "timeShort/5",
                                "timeLong/6", "agentExtension/7"}));
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuickTextGetAllMacro")), 1);
    // Every contact-data key is a macro.
    EXPECT_TRUE(store.GetByType(mtUdata)->Texts().contains(QStringLiteral("order_no")));
    // Asking for a second type sends nothing more, because the first request filled the store for
    // all types.
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuickTextGetAllMacro")), 1);

    const struct
    {
        const char *Text;
        const char *Found;
    } cases[] = {{"k:CUSTOMER_ID", "k:customer_id"}, {"k:customer_id", "k:customer_id"},
                 {"s:agentfirstname", "s:agentFirstName"}, {"f:wjCustomField2", "f:wjCustomField2"},
                 {"x:customer_id", ""}, {"k:", ""}, {"k:nokey", ""}, {"kcustomer_id", ""}, {"f:customer_id", ""}};
    // The text is a one-letter type, a colon and a name, and the name matches in any case. The
    // failing cases are an unknown letter, an empty name, an unknown name, a missing colon, and a
    // known name under the wrong letter.
    for (const auto &c : cases) {
        TQTMacro *m = store.FindByText(QString::fromUtf8(c.Text));
        EXPECT_EQ(m ? m->Value() : QString(), QString::fromUtf8(c.Found)) << c.Text;
    }
    // Unlike the search by text, Find takes the exact name, so the upper-case key is not found.
    EXPECT_EQ(store.Find(mtUdata, QStringLiteral("CUSTOMER_ID")), nullptr);
}

TEST_F(QuickTexts, ReadWithMacrosSubAreasAndLastChange)
{
    Store(QStringLiteral("q1"), QStringLiteral("hello"), QStringLiteral("Dear ^, order ^ \\^"),
          {QStringLiteral("builtinMacro:agentFirstName"), QStringLiteral("udataKey:order_no")});
    Store(QStringLiteral("q2"), QStringLiteral("bye"), QStringLiteral("Bye"));
    Connect(QStringLiteral("q1"), QStringLiteral("east_sales"));
    Connect(QStringLiteral("q1"), QStringLiteral("east_back"));
    TQTManager manager(East);
    // The manager is made before the calls are cleared and the list is read after, so the counts
    // below cover the reading of the quick texts.
    Bed.ClearCalls();
    TQuicktextList *list = manager.GetQuicktexts();
    // The list is sorted by acronym and not by stored name, so hello, stored first as q1, is item
    // 1.
    ASSERT_EQ(list->Texts(), (QStringList{"bye", "hello"}));
    TQuicktext *hello = list->GetItem(1);
    EXPECT_EQ(hello->Macros().GetMacroListText(), QStringLiteral("builtinMacro~agentFirstName~udataKey~order_no"));
    EXPECT_EQ(hello->LastChangingAgentFullName(), QStringLiteral("Sue Smith"));
    EXPECT_EQ(DateTimeToDBStr(hello->LastChangedTime()), QStringLiteral("20261201 10:11:12"));
    QStringList subs;
    for (TSubArea *s : hello->SubAreas())
        subs << s->DBName();
    // The order of a quick text's sub areas is not part of what is checked, so it is sorted away.
    subs.sort();
    // East_back appears although the fixture did not add it to the area in memory. A link to a sub
    // area outside the user's own is kept and not dropped.
    EXPECT_EQ(subs, (QStringList{"east_back", "east_sales"}));
    // The link must be there from the sub area's side as well, not only in the quick text.
    EXPECT_TRUE(Sales->Objects(otQuicktext).Contains(hello));
    EXPECT_TRUE(list->GetItem(0)->SubAreas().isEmpty());
    EXPECT_TRUE(hello->IsSaved() && list->GetItem(0)->IsSaved());
    // One bundle for both reads, one sub-area request, nothing more for quick texts without sub areas.
    EXPECT_EQ(Bed.CallCount(QStringLiteral("SubareaObjectGet")), 1);
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuickTextGetMacro")), 1);

    // Another area frees the list (and the quick texts leave their sub areas); the store stays.
    TOrgArea *west = Bed.AddArea(QStringLiteral("wes"), QStringLiteral("West"));
    // From here on list and hello point to freed objects and must not be used. Sales lives on, so
    // it must not keep a pointer to hello.
    manager.SetOrgArea(west);
    EXPECT_EQ(manager.Quicktexts(), nullptr);
    EXPECT_EQ(Sales->Objects(otQuicktext).Count(), 0);
    EXPECT_EQ(manager.GetQuicktexts()->Count(), 0);
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuickTextGetAllMacro")), 1);
}

// With only some sub areas, the user may edit a quick text connected to one of them, here sales.
// One connected only to Back office, or to no sub area at all, is read-only. A user of the whole
// area may edit all three.
TEST_F(QuickTexts, ReadOnlyByTheUsersSubAreas)
{
    Store(QStringLiteral("q1"), QStringLiteral("open"), QStringLiteral("x"));
    Store(QStringLiteral("q2"), QStringLiteral("sales"), QStringLiteral("x"));
    Store(QStringLiteral("q3"), QStringLiteral("back"), QStringLiteral("x"));
    Connect(QStringLiteral("q2"), QStringLiteral("east_sales"));
    Connect(QStringLiteral("q3"), QStringLiteral("east_back"));
    const struct
    {
        bool WholeArea;
        const char *ReadOnly;
    } cases[] = {{false, "back open"}, {true, ""}};
    for (const auto &c : cases) {
        East->SetAllSubAreas(c.WholeArea);
        // A new manager for each case reads the list again under the access just set, so nothing
        // is carried over from the case before.
        TQTManager manager(East);
        QStringList readOnly;
        for (TRQObject *o : *manager.GetQuicktexts())
            if (static_cast<TQuicktext *>(o)->IsReadOnly())
                readOnly << o->GuiName();
        EXPECT_EQ(readOnly.join(QLatin1Char(' ')), QString::fromUtf8(c.ReadOnly)) << c.WholeArea;
    }
}

TEST_F(QuickTexts, AddChangeAndDelete)
{
    TQTManager manager(East);
    manager.SetUser({QStringLiteral("admin"), QStringLiteral(" Ada "), QStringLiteral("Admin ")});
    TQuicktextList *list = manager.GetQuicktexts();
    // The stored name is empty because the server gives it when the quick text is added. Until
    // then the acronym is the only text to know it by.
    auto *q = new TQuicktext(QString(), QStringLiteral("greet"), QString(), East, &manager, true);
    list->Add(q);
    TQTMacroStore &store = manager.Store();
    // Two free carets take the two macros in order, the first name and then the customer key. The
    // third caret is escaped, so it needs no macro and stays in the stored body as typed.
    q->SetBodyAndMacros(QStringLiteral("Hi ^, ^ \\^"),
                        {store.Find(mtSys, QStringLiteral("agentFirstName")), store.Find(mtUdata, QStringLiteral("customer_id"))});
    q->SetSubAreas({Sales, Help});
    // An edit puts the manager's user in as the last to change the text, already before the save.
    // The name is built from the trimmed parts.
    EXPECT_EQ(q->LastChangingAgentFullName(), QStringLiteral("Ada Admin"));
    q->SaveToDB(false);
    EXPECT_FALSE(q->IsNew());
    EXPECT_TRUE(q->IsSaved());
    // Read only after the save, when the server's name is known. The checks below use it to find
    // the row.
    const QString name = q->DBName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT acronym || '|' || quicktext || '|' || last_changing_agent_name FROM "
                                       "quicktext WHERE quicktext_name = :n"),
                        {{QStringLiteral("n"), name}}),
              QStringLiteral("greet|Hi ^, ^ \\^|admin"));
    EXPECT_EQ(StoredMacros(name), (QStringList{"builtinMacro:agentFirstName", "udataKey:customer_id"}));
    EXPECT_EQ(Connections(name), (QStringList{"east_help", "east_sales"}));

    // Only the sub areas changed: no change call.
    Bed.ClearCalls();
    // Help is in both the old and the new set, so the only call needed is the one that disconnects
    // Sales.
    q->SetSubAreas({Help});
    q->SaveToDB(false);
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuicktextChange")), 0);
    EXPECT_EQ(Connections(name), QStringList{"east_help"});
    // Leaving a sub area also takes the quick text out of that sub area's objects in memory.
    EXPECT_FALSE(Sales->Objects(otQuicktext).Contains(q));
    q->SetGuiName(QStringLiteral("greeting"));
    q->SaveToDB(false);
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuicktextChange")), 1);
    // Still the one disconnection from the save before. The rename has sent no connection calls,
    // since the sub areas were no longer pending.
    EXPECT_EQ(Bed.CallCount(QStringLiteral("ASubAreaObjectConnect")) + Bed.CallCount(QStringLiteral("ASubAreaObjectDisconnect")), 1);
    q->SetDeleted();
    q->SaveToDB(false);
    EXPECT_TRUE(q->IsRemoved());
    // The deletion must also remove the texts stored for the object under its class name, or they
    // would be left without an owner.
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT count(*) FROM object_name_text WHERE object_class_name = 'quicktext'")), 0);
    // Four saves leave five rows, since one save can log more than one step. The rows have to come
    // in the order of the saves, from new to delete.
    EXPECT_EQ(Bed.AdminLogRows(), (QStringList{"new quicktext " + name, "modify quicktext " + name,
                                               "modify quicktext " + name, "modify quicktext " + name,
                                               "delete quicktext " + name}));
    // Adding a name that is taken, or a macro the server does not know, is refused.
    auto *dup = new TQuicktext(QString(), QStringLiteral("x"), QStringLiteral("^"), East, &manager, true);
    list->Add(dup);
    // The macro is put into the store in memory only. The model can use it, but the server has no
    // such key and refuses the add.
    TQTMacro *ghost = store.AddMissing(mtUdata, QStringLiteral("gone_key"));
    dup->SetBodyAndMacros(QStringLiteral("^"), {ghost});
    EXPECT_THROW(dup->SaveToDB(false), ERQDatabaseException);
    // After the refusal the object is still new, so a later save would try the add again.
    EXPECT_TRUE(dup->IsNew());
}

TEST_F(QuickTexts, SubAreaFailures)
{
    Store(QStringLiteral("q1"), QStringLiteral("hello"), QStringLiteral("x"));
    TQTManager manager(East);
    TQuicktext *q = Named(manager, QStringLiteral("hello"));
    ASSERT_TRUE(q);
    // The first sub area is gone on the server (2): it leaves the list, the other is committed.
    q->SetSubAreas({Sales, Help});
    Bed.Fail(QStringLiteral("ASubAreaObjectConnect"), 2, 0, 1);
    q->SaveToDB(false);
    EXPECT_TRUE(q->IsSaved());
    // Only the number is checked, as the test does not settle which of the two is sent first.
    // Memory and server both end with one sub area.
    EXPECT_EQ(q->SubAreas().size(), 1);
    EXPECT_EQ(Connections(QStringLiteral("q1")).size(), 1);
    EXPECT_TRUE(Bed.AdminLogRows().contains(QStringLiteral("modify quicktext q1")));
    // Any other refusal rolls back and keeps the change pending.
    q->SetSubAreas({});
    // Code 4 is not among the accepted answers, unlike the 2 above, so the save throws and the
    // link stays on the server.
    Bed.Fail(QStringLiteral("ASubAreaObjectDisconnect"), 4, 0, 1);
    EXPECT_THROW(q->SaveToDB(false), ERQDatabaseException);
    EXPECT_FALSE(q->IsSaved());
    EXPECT_EQ(Connections(QStringLiteral("q1")).size(), 1);
    // The failure was set for one call, so saving again without an edit sends the pending
    // disconnection and succeeds.
    q->SaveToDB(false);
    EXPECT_TRUE(Connections(QStringLiteral("q1")).isEmpty());
}

TEST_F(QuickTexts, AnAddWithoutNameOrWithFailingSubAreas)
{
    TQTManager manager(East);
    TQuicktextList *list = manager.GetQuicktexts();
    auto *q = new TQuicktext(QString(), QStringLiteral("new"), QStringLiteral("body"), East, &manager, true);
    list->Add(q);
    q->SetSubAreas({Sales});
    // Answered without an out parameter: still new.
    Bed.Fail(QStringLiteral("QuicktextAdd"), 0, 0, 1);
    // No exception is expected: the answer was a success code, but without a name there is nothing
    // to refer to the row by. The object must stay new so that the next save adds it again.
    q->SaveToDB(false);
    EXPECT_TRUE(q->IsNew());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT count(*) FROM quicktext")), 0);
    // Stored, but its sub area refused: a change failure; the next save sends only the connection.
    Bed.ClearCalls();
    Bed.Fail(QStringLiteral("ASubAreaObjectConnect"), 4, 0, 1);
    EXPECT_THROW(q->SaveToDB(false), ERQDatabaseException);
    // The add stands although the save threw. Were the object still new, the next save would store
    // the quick text a second time.
    EXPECT_FALSE(q->IsNew());
    EXPECT_FALSE(q->IsSaved());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT count(*) FROM quicktext")), 1);
    q->SaveToDB(false);
    EXPECT_TRUE(q->IsSaved());
    // Counted over both saves since the calls were cleared: one add, no change and two
    // connections, the refused one and its repetition.
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuicktextAdd")), 1);
    EXPECT_EQ(Bed.CallCount(QStringLiteral("QuicktextChange")), 0);
    EXPECT_EQ(Bed.CallCount(QStringLiteral("ASubAreaObjectConnect")), 2);
    EXPECT_EQ(Connections(q->DBName()), QStringList{"east_sales"});
}

TEST_F(QuickTexts, RowsTheStoreOrTheListDoesNotKnow)
{
    Bed.Exec(QStringLiteral("INSERT INTO qt_macro (macro_name, macro_type) VALUES ('odd', 'weirdType')"));
    // Three carets and three macros, of which only the first is known. The other two must be kept
    // in place: were the second dropped, its caret would take the third macro instead.
    Store(QStringLiteral("q1"), QStringLiteral("old"), QStringLiteral("^ and ^ and ^"),
          {QStringLiteral("udataKey:customer_id"), QStringLiteral("udataKey:retired_key"), QStringLiteral("strange:thing")});
    // A macro row whose quick text does not exist. It must be passed over without disturbing the
    // others.
    Bed.Exec(QStringLiteral("INSERT INTO quicktext_macro (quicktext_name, pos, macro_type, macro_name) VALUES "
                            "('nobody', 0, 'udataKey', 'customer_id')"));
    TQTManager manager(East);
    TQuicktext *q = Named(manager, QStringLiteral("old"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Macros().GetMacroListText(), QStringLiteral("udataKey~customer_id~udataKey~retired_key~strange~thing"));
    // The type is unknown to the model, yet the list text above still gives "strange", so the
    // stored wording is kept and can be sent back.
    EXPECT_EQ(q->Macros().GetMacro(2)->Type(), mtUnknown);
    // A stored macro of an unknown type must not turn up under any of the three known types.
    for (TQTMacroType t : {mtSys, mtUdata, mtInfo})
        EXPECT_FALSE(manager.Store().GetByType(t)->Texts().contains(QStringLiteral("odd")));
    // The pointers are compared, not the names: the retired key has been added to the store, and
    // the quick text uses that same object.
    EXPECT_EQ(manager.Store().Find(mtUdata, QStringLiteral("retired_key")), q->Macros().GetMacro(1));
    // Saved back unchanged in body and macros.
    q->SetGuiName(QStringLiteral("older"));
    q->SaveToDB(false);
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT quicktext FROM quicktext WHERE quicktext_name = 'q1'")),
              QStringLiteral("^ and ^ and ^"));
    EXPECT_EQ(StoredMacros(QStringLiteral("q1")),
              (QStringList{"udataKey:customer_id", "udataKey:retired_key", "strange:thing"}));
}

TEST(QuickTextDemo, EveryDemoTextReadsThroughTheModel)
{
    // Has a bed of its own and not the fixture's, so only the demo rows are read and not those the
    // other tests insert.
    TAgentAppBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    ASSERT_TRUE(bed.LoadDemo()) << bed.Error().toStdString();
    TOrgArea *east = bed.AddArea(QStringLiteral("est"), QStringLiteral("East"));
    // Gives access to the whole area, so no quick text depends on which sub areas the user has.
    east->SetAllSubAreas(true);
    TQTManager manager(east);
    TQuicktextList *list = manager.GetQuicktexts();
    // A fatal check, since with an empty list the loop below would run no times and prove nothing.
    ASSERT_GE(list->Count(), 5);
    QSet<TQTMacroType> types;
    for (int i = 0; i < list->Count(); ++i) {
        TQuicktext *q = list->GetItem(i);
        // One macro per caret, a valid time, macros the store knows.
        int macros = 0;
        // Counts the carets that received a macro. The sum falls short of the list when there are
        // more macros than free carets; a caret beyond the last macro stays text and is not
        // counted.
        for (const TQTBodyPart &p : SplitQuicktextBody(q->Body(), q->Macros()))
            macros += p.Macro ? 1 : 0;
        EXPECT_EQ(macros, q->Macros().Count()) << q->GuiName().toStdString();
        EXPECT_TRUE(IsValidDateTime(q->LastChangedTime())) << q->GuiName().toStdString();
        for (TRQObject *m : q->Macros()) {
            types.insert(static_cast<TQTMacro *>(m)->Type());
            EXPECT_NE(static_cast<TQTMacro *>(m)->Type(), mtUnknown);
        }
    }
    // The demo texts together must use all three known types, so that each is read at least once.
    EXPECT_EQ(types, (QSet<TQTMacroType>{mtSys, mtUdata, mtInfo}));
    TQuicktext *price = nullptr;
    for (TRQObject *o : *list)
        if (o->GuiName() == QLatin1String("price"))
            price = static_cast<TQuicktext *>(o);
    ASSERT_TRUE(price);
    // The stored body has the caret and the backslashes escaped, and the split gives them back
    // plain within one text part. On an empty list value(0) gives an empty part, so the comparison
    // fails without reading past the end.
    EXPECT_EQ(SplitQuicktextBody(price->Body(), price->Macros()).value(0).Text,
              QStringLiteral("Prices rise by 5^2 percent; see C:\\prices\\list.txt"));
    EXPECT_TRUE(bed.MalformedCalls().isEmpty());
}
