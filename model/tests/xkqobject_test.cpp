/*
 * Checks objects whose key text doubles as a number, the list that finds and sorts them by that
 * number, and the rules for keys and display names. The first three tests work in memory only. The
 * last one saves a small object type of its own through the test server and looks at what remains
 * afterwards: the change mark, the log entries and the raised error.
 */
#include "model/xkqobject.h"
#include "modeltestbed_helper.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(XKQObject, IdentifierAndKeyName)
{
    TXKQObject abc(QString(), QStringLiteral("abc"), QStringLiteral("A"));
    EXPECT_EQ(abc.DBName(), QStringLiteral("abc"));
    EXPECT_EQ(abc.Id(), 0);
    EXPECT_TRUE(abc.IsNew());
    // Leading zeros do not affect the identifier, 42, but the key text is kept as given.
    TXKQObject padded(QString(), QStringLiteral("0042"), QStringLiteral("B"));
    EXPECT_EQ(padded.Id(), 42);
    EXPECT_EQ(padded.DBName(), QStringLiteral("0042"));
    padded.SetSaved();
    // Setting the same number leaves the object saved, yet the key text is rewritten from 0042 to
    // 42. A different number marks the object as changed.
    padded.SetId(42);
    EXPECT_TRUE(padded.IsSaved()) << "the same identifier changes nothing";
    EXPECT_EQ(padded.DBName(), QStringLiteral("42"));
    padded.SetId(43);
    EXPECT_TRUE(padded.IsSelfChanged());
    EXPECT_EQ(padded.DBName(), QStringLiteral("43"));
    std::unique_ptr<TXKQObject> byId(TXKQObject::CreateById(QString(), 9, QStringLiteral("C")));
    EXPECT_EQ(byId->DBName(), QStringLiteral("9"));
    // The helper takes a null pointer and gives 0, the same answer as for a key that is no number,
    // such as abc.
    EXPECT_EQ(GetIdOrZero(byId.get()), 9);
    EXPECT_EQ(GetIdOrZero(nullptr), 0);
    EXPECT_EQ(byId->GetLogClassName(), QStringLiteral("dialogueFlow"));
}

TEST(XKQObject, NameRules)
{
    // An empty text is valid as a key but not as a display name. The 17 letters are too long for a
    // key, while a display name may hold 200.
    struct Case
    {
        QString Text;
        bool DB, Gui;
    } cases[] = {
        {QString(), true, false},
        {QStringLiteral("Flow_1"), true, true},
        {QString(17, QLatin1Char('a')), false, true},
        {QString(200, QLatin1Char('a')), false, true},
        {QStringLiteral("a(b"), false, true},
        {QStringLiteral(" lead"), false, false},
        {QStringLiteral("tab\there"), false, true},
        {QStringLiteral("x\u00ADy"), false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TXKQObject::ValidDBName(c.Text), c.DB) << c.Text.toStdString();
        EXPECT_EQ(TXKQObject::ValidGuiName(c.Text), c.Gui) << c.Text.toStdString();
    }
    TSyntaxErrorInfo err;
    EXPECT_FALSE(TXKQObject::ValidDBName(QStringLiteral("a(b"), err));
    // The index counts from 1: in a(b the bracket is the second character.
    EXPECT_EQ(err.Index, 2);
    EXPECT_TRUE(err.Msg.contains(QLatin1Char('('))) << err.Msg.toStdString();
    EXPECT_FALSE(TXKQObject::ValidGuiName(QStringLiteral(" lead"), err));
    EXPECT_EQ(err.Msg, QStringLiteral("Initial spaces are not allowed"));
    EXPECT_EQ(TXKQObject::DBNameChars(), QStringLiteral("\u00AC(\"(\", \")\", \"[\", \"]\", \",\", \";\")"));
}

TEST(XKQObjectList, IdentifierLookupsAndOrder)
{
    TXKQObjectList list;
    // Unsorted, so the positions 0 to 3 are the order of adding until Sort is called.
    list.SetSorted(false);
    list.SetShowMode(smDB);
    auto *a = new TXKQObject(QString(), QStringLiteral("10"), QStringLiteral("a"));
    auto *b = new TXKQObject(QString(), QStringLiteral("9"), QStringLiteral("b"));
    auto *c = new TXKQObject(QString(), QStringLiteral("007"), QStringLiteral("c"));
    auto *d = new TXKQObject(QString(), QStringLiteral("9"), QStringLiteral("d"));
    for (TXKQObject *o : {a, b, c, d})
        list.Add(o);
    // Keys are compared as numbers: 7 finds 007 at position 2. In the next check 9 comes before
    // 10, which a text comparison would turn round.
    EXPECT_EQ(list.IndexOfKey(QStringLiteral("7")), 2);
    EXPECT_LT(list.CompareStrings(QStringLiteral("9"), QStringLiteral("10")), 0);
    EXPECT_EQ(list.IndexOfId(9), 3) << "the later of two";
    EXPECT_EQ(list.GetById(10), a);
    EXPECT_EQ(list.GetById(5), nullptr);
    // By number the order is 7, 9, 9, 10, so c comes first and a last.
    list.Sort();
    EXPECT_EQ(list.GetXKQObject(0), c);
    EXPECT_EQ(list.GetXKQObject(3), a);
    // By display name a would come first. Sorting again in this mode shows that the number still
    // decides.
    list.SetShowMode(smGui);
    list.SetSorted(false);
    list.Sort();
    EXPECT_EQ(list.GetXKQObject(0), c) << "by identifier whatever the show mode";
    // Extracting hands the object over without freeing it, so the test deletes a itself and
    // FreeObjects takes the other three.
    EXPECT_EQ(list.ExtractById(10), a);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ExtractById(99), nullptr);
    EXPECT_EQ(list.Count(), 3);
    delete a;
    list.FreeObjects();
}

// A second-database object whose change is a parameter of the test server.
class TParamBackedObject : public TXKQObject
{
public:
    TParamBackedObject(const QString &Param, const QString &Value, bool Logs)
        : TXKQObject(Value, QStringLiteral("1"), Param), FLogs(Logs)
    {
        // Starts in the saved state, so that the later SetValue is what marks the object as
        // changed.
        SetSaved();
    }
    bool LogsChanges() const override { return FLogs; }
    void BatchMod(IBatchCallList *Batch) override
    {
        // The display name carries the parameter's name. The object goes along with the call,
        // whose outcome then decides whether its change mark is cleared.
        Batch->AddCall(QStringLiteral("ParamSet"),
                       {QStringLiteral("orgarea_name"), QString(), QStringLiteral("param_name"), GuiName(),
                        QStringLiteral("param_value"), Value()},
                       QString(), 0, {}, this);
    }

private:
    bool FLogs;
};

TEST(XKQObjectServer, SavedCallsAreLoggedFailedOnesKeepTheirMark)
{
    TModelServer server;
    ASSERT_TRUE(server.Ready()) << server.Error().toStdString();
    TFakeSession session;
    TSessionScope scope(session);
    int boxes = 0;
    // Counts the error boxes instead of showing them.
    SetRestErrorBox([&boxes](const QString &) { ++boxes; });
    struct Case
    {
        QString Param;
        bool Logs;
        bool Saved;
        int Entries;
    } cases[] = {
        {QStringLiteral("callTimeout"), true, true, 1},
        {QStringLiteral("callTimeout"), false, true, 0},
        {QStringLiteral("noSuchParam"), true, false, 0},
    };
    for (const Case &c : cases) {
        // Three cases: a logged change, a change of a type that does not log, and a refused one,
        // which gets no entry although its type logs.
        session.Logged.clear();
        TParamBackedObject o(c.Param, QStringLiteral("77"), c.Logs);
        o.SetValue(QStringLiteral("78"));
        if (c.Saved) {
            EXPECT_NO_THROW(o.SaveToDB());
        } else {
            // The own batch's failure is raised with the refused call, after its completion ran.
            try {
                o.SaveToDB();
                ADD_FAILURE() << "no exception";
            } catch (const ERQDatabaseException &e) {
                EXPECT_EQ(e.SPName(), QStringLiteral("ParamSet"));
                EXPECT_EQ(e.ErrorCode(), 2);
                EXPECT_EQ(e.Message(), QStringLiteral("Unknown parameter noSuchParam"));
            }
            EXPECT_TRUE(o.IsSelfChanged()) << "the refused object keeps its mark";
        }
        EXPECT_EQ(boxes, 0) << "the raised failure is not shown in the batch's box as well";
        EXPECT_EQ(o.IsSaved(), c.Saved) << c.Param.toStdString();
        EXPECT_EQ(session.Logged.size(), c.Entries) << c.Param.toStdString();
        if (c.Entries) {
            EXPECT_EQ(session.Logged.first().Operation, QStringLiteral("modify"));
        }
        // The log entry is sent after the object's own batch. With an entry the last request is
        // therefore v2/bundle, without one it is still the batch.
        EXPECT_EQ(server.Gateway().LastRequest().Mode,
                  c.Entries ? QStringLiteral("v2/bundle") : QStringLiteral("v1/batch"))
            << "the object's batch, then the log entry";
    }
    session.Logged.clear();
    TParamBackedObject saved(QStringLiteral("callTimeout"), QStringLiteral("1"), true);
    saved.AddAdminLog();
    // Sets the mark for a changed child only. The object's own data is unchanged, so there is
    // nothing to log.
    saved.SetChildChanged(nullptr);
    saved.AddAdminLog();
    EXPECT_TRUE(session.Logged.isEmpty()) << "saved or only child-changed: no entry";
    // The installed function refers to the local variable boxes and must be removed before the
    // test returns.
    SetRestErrorBox({});
}

} // namespace
