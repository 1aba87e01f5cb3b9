// The connection model: endpoints, the telephony tables and the list with its default connection.
#include "connections.h"
#include "hive_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs the call and hands back the message of a TRQConnectionException, so a single comparison
// checks both that the call threw and with which text. A call that returns normally gives a marker
// text, which the succeeding rows of the update table expect. Exceptions of other types pass
// through.
QString MessageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TRQConnectionException &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// Counts its destructions, to show who frees connections.
class TCountedConnection : public TRQConnection
{
public:
    TCountedConnection(const QString &name, int &destroyed) : TRQConnection(name), FDestroyed(destroyed) {}
    // Runs also when the object is deleted through a TRQConnection pointer, since the base
    // destructor is virtual; the count depends on that.
    ~TCountedConnection() override { ++FDestroyed; }

private:
    // A reference, so the counter has to outlive the connections: the tests declare it before the
    // list, whose destructor may still increment it.
    int &FDestroyed;
};

} // namespace

TEST(ConnectionTables, DriversOfEachConnectionType)
{
    // Fatal on purpose: first() and last() below must not run on an empty list.
    ASSERT_EQ(RQConnectionTypeNames().size(), 11);
    EXPECT_EQ(RQConnectionTypeNames().first(), QStringLiteral("MD110 1:st party"));
    EXPECT_EQ(RQConnectionTypeNames().last(), QStringLiteral("Communication Server 1000"));
    EXPECT_EQ(RQLogLevels(), QStringList({"None", "Error", "Debug"}));

    const struct
    {
        const char *Type;
        QStringList Drivers;
    } cases[] = {
        {"MD110 1:st party", {"MD110.*TSPI"}},
        {"Meridian 3:rd party", {"Meridian Link SP"}},
        {"Communication Server 1000", {"Meridian Link SP"}},
        {"dApc", {"dAnswer - TAPI service"}},
        {"Light Mode", {}},
        {"", {}},
        {"cisco ip", {}}, // compared exactly
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRQConnection::GetTAPIDrivers(QLatin1String(c.Type)), c.Drivers) << c.Type;
    // Ties the lookup to the table itself: a type name entered twice with different drivers would
    // fail here for one of its rows.
    for (const TRQConnectionType &t : RQConnectionTypes)
        EXPECT_EQ(TRQConnection::GetTAPIDrivers(QLatin1String(t.Type)),
                  QStringList({QLatin1String(t.Driver)}));
}

// The lookup runs from driver to type, and a fragment is enough: "TSPI" finds the row whose driver
// is "MD110.*TSPI". Case counts, as "Link" and "link" show, and the first matching row wins. An
// empty driver must find nothing, although an empty text is contained in any text.
TEST(ConnectionTables, ProviderOfADriverName)
{
    const struct
    {
        const char *Driver;
        const char *Provider;
    } cases[] = {
        {"Meridian Link SP", "Meridian 3:rd party"}, // row 6 comes before row 11
        {"Link", "MD110 3:rd party"},
        {"link", ""},
        {"TSPI", "MD110 1:st party"},
        {"Cisco IP PBX Service Provider", "Cisco IP"},
        {"", ""},
        {"Light Mode", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRQConnection::GetProvider(QLatin1String(c.Driver)), QLatin1String(c.Provider)) << c.Driver;
}

// The one name given to the constructor also serves as database name and display name.
TEST(ConnectionModel, ANewConnection)
{
    TRQConnection c(QStringLiteral("Main"));
    EXPECT_TRUE(c.IsNew());
    EXPECT_EQ(c.Name(), QStringLiteral("Main"));
    EXPECT_EQ(c.DBName(), QStringLiteral("Main"));
    EXPECT_EQ(c.GuiName(), QStringLiteral("Main"));
    EXPECT_EQ(c.Value(), QString());
    EXPECT_EQ(c.OrgArea(), nullptr);
    EXPECT_EQ(c.Details().Count(), 0);
    c.SetCWBaseURL(QStringLiteral("https://web.example"));
    c.SetTAPIProvider(RQLightMode);
    EXPECT_EQ(c.CWBaseURL(), QStringLiteral("https://web.example"));
    EXPECT_EQ(c.TAPIProvider(), QStringLiteral("Light Mode"));
}

// Two rules are kept apart here: adding and renaming refuse a name that differs only in case,
// while finding, updating and deleting need the exact spelling of the existing name.
TEST(ConnectionModel, EndpointsAreUniqueWithoutRegardToCase)
{
    TRQConnection c(QStringLiteral("Main"));
    c.AddDetails(QStringLiteral("host1"), 3000);
    c.AddDetails(QStringLiteral("server2"), 3001);
    EXPECT_EQ(MessageOf([&] { c.AddDetails(QStringLiteral("host1"), 1); }),
              QStringLiteral("The connection endpoint already exists"));
    EXPECT_EQ(MessageOf([&] { c.AddDetails(QStringLiteral("HOST1"), 1); }),
              QStringLiteral("The connection endpoint already exists"));
    // The two refused calls must have left no entry behind; fatal, because the next lines index
    // the list.
    ASSERT_EQ(c.Details().Count(), 2);
    EXPECT_EQ(c.Details()[0]->ServerName(), QStringLiteral("host1"));
    EXPECT_EQ(c.Details()[1]->Port(), 3001);
    EXPECT_EQ(c.Details().GetIndexByName(QStringLiteral("server2")), 1);
    EXPECT_EQ(c.Details().GetIndexByName(QStringLiteral("Host1")), -1); // exact
    // Index 2 is one past the end and gives null instead of an exception.
    EXPECT_EQ(c.Details().GetItem(2), nullptr);

    // The rows share one connection and depend on their order. The first sets host1 to port 4000,
    // the refused ones leave the name alone, the sixth turns host1 into HOST1 with port 7, and the
    // last finds it only under that spelling and leaves host3 with port 8.
    const struct
    {
        const char *Old;
        const char *New;
        qint32 Port;
        const char *Error; // nullptr: succeeds
    } updates[] = {
        {"host1", "host1", 4000, nullptr}, // the port alone
        {"nothere", "free", 1, "The connection endpoint does not exist"},
        {"Host1", "free", 1, "The connection endpoint does not exist"},
        {"host1", "server2", 1, "The connection endpoint already exists"},
        {"host1", "SERVER2", 1, "The connection endpoint already exists"},
        {"host1", "HOST1", 7, nullptr}, // its own name in another case
        {"HOST1", "host3", 8, nullptr},
    };
    for (const auto &u : updates) {
        SCOPED_TRACE(std::string(u.Old) + " -> " + u.New);
        // The old port is passed as 0 although host1 starts with 3000, and the update still
        // succeeds: the endpoint is found by its name alone.
        const QString message =
            MessageOf([&] { c.UpdateDetails(QLatin1String(u.Old), 0, QLatin1String(u.New), u.Port); });
        if (u.Error) {
            EXPECT_EQ(message, QLatin1String(u.Error));
        } else {
            EXPECT_EQ(message, QStringLiteral("<no exception>"));
            const int index = c.Details().GetIndexByName(QLatin1String(u.New));
            // An update keeps the endpoint's place; removing and appending it would give index 1.
            ASSERT_EQ(index, 0);
            EXPECT_EQ(c.Details()[index]->Port(), u.Port);
        }
    }
    // The refused renames onto server2 must not have touched its port either.
    ASSERT_EQ(c.Details().Count(), 2);
    EXPECT_EQ(c.Details()[1]->ServerName(), QStringLiteral("server2"));
    EXPECT_EQ(c.Details()[1]->Port(), 3001);

    c.Details().DeleteByName(QStringLiteral("Host3")); // exact: host3 stays
    EXPECT_EQ(c.Details().Count(), 2);
    c.Details().DeleteByName(QStringLiteral("host3"));
    ASSERT_EQ(c.Details().Count(), 1);
    EXPECT_EQ(c.Details()[0]->ServerName(), QStringLiteral("server2"));
}

TEST(ConnectionModel, TheListKeepsItsOrderAndRefusesNamesThatDifferOnlyInCase)
{
    TRQConnections list;
    list.Add(new TRQConnection(QStringLiteral("Main")));
    list.Add(new TRQConnection(QStringLiteral("backup")));
    list.Add(new TRQConnection(QStringLiteral("Alpha")));
    // Stays with the test because a refused Add does not take ownership; the three accepted
    // connections belong to the list.
    auto duplicate = std::make_unique<TRQConnection>(QStringLiteral("main"));
    EXPECT_EQ(MessageOf([&] { list.Add(duplicate.get()); }), QStringLiteral("The connection already exists"));
    ASSERT_EQ(list.Count(), 3);
    // Insertion order, not alphabetical: sorting would put Alpha first.
    EXPECT_EQ(list.GetItem(0)->Name(), QStringLiteral("Main"));
    EXPECT_EQ(list.GetItem(1)->Name(), QStringLiteral("backup"));
    EXPECT_EQ(list.GetItem(2)->Name(), QStringLiteral("Alpha"));
    // Finding a connection ignores case, unlike finding an endpoint by name.
    EXPECT_EQ(list.FindByName(QStringLiteral("BACKUP")), list.GetItem(1));
    // Adding connections does not choose a default by itself.
    EXPECT_EQ(list.DefaultConnection(), nullptr);
}

// Takes out a connection that is not the default first, then the default itself, so a list that
// resets its default on any removal fails as well as one that keeps a dangling pointer. The
// extracting rows delete what they get back, since ownership passes to the caller.
TEST(ConnectionModel, TheDefaultBecomesNilWhenItLeavesTheListAndOnlyThen)
{
    const struct
    {
        const char *Way;
        std::function<void(TRQConnections &, TRQConnection *)> TakeOut;
    } ways[] = {
        {"Remove", [](TRQConnections &l, TRQConnection *c) { l.Remove(c); }},
        {"Delete", [](TRQConnections &l, TRQConnection *c) { l.Delete(c); }},
        {"DeleteIndex", [](TRQConnections &l, TRQConnection *c) { l.DeleteIndex(l.IndexOfObject(c)); }},
        {"Extract", [](TRQConnections &l, TRQConnection *c) { delete l.Extract(c->Name()); }},
        {"ExtractByIndex",
         [](TRQConnections &l, TRQConnection *c) { delete l.ExtractByIndex(l.IndexOfObject(c)); }},
        {"ExtractByDBName",
         [](TRQConnections &l, TRQConnection *c) { delete l.ExtractByDBName(c->DBName()); }},
        {"Subtract",
         [](TRQConnections &l, TRQConnection *c) {
             TRQObjectList gone;
             gone.Add(c);
             l.Subtract(gone); // through the base class: frees it
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Way);
        int destroyed = 0;
        TRQConnections list;
        auto *main = new TCountedConnection(QStringLiteral("Main"), destroyed);
        auto *other = new TCountedConnection(QStringLiteral("Other"), destroyed);
        list.Add(main);
        list.Add(other);
        list.SetDefaultConnection(main);

        way.TakeOut(list, other);
        EXPECT_EQ(list.DefaultConnection(), main);
        way.TakeOut(list, main);
        EXPECT_EQ(list.DefaultConnection(), nullptr);
        EXPECT_EQ(list.Count(), 0);
        // Checked while the list still exists, so the count comes from the removals and not from
        // the list's destructor.
        EXPECT_EQ(destroyed, 2); // by the list, or by the test after an extract
    }
}

// Covers three ends of ownership in turn: Clear, FreeObjects and the destructor. The list is
// filled again after the first two, so it must stay usable once emptied.
TEST(ConnectionModel, ClearingOrDestroyingTheListDestroysItsConnections)
{
    int destroyed = 0;
    {
        TRQConnections list;
        list.Add(new TCountedConnection(QStringLiteral("A"), destroyed));
        list.Add(new TCountedConnection(QStringLiteral("B"), destroyed));
        list.SetDefaultConnection(list.GetItem(1));
        list.Clear();
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(list.DefaultConnection(), nullptr);

        list.Add(new TCountedConnection(QStringLiteral("C"), destroyed));
        list.SetDefaultConnection(list.GetItem(0));
        list.FreeObjects();
        EXPECT_EQ(destroyed, 3);
        EXPECT_EQ(list.DefaultConnection(), nullptr);
        list.Add(new TCountedConnection(QStringLiteral("D"), destroyed));
    }
    // The inner scope has ended, so D, still in the list at that point, brings the count from 3 to
    // 4.
    EXPECT_EQ(destroyed, 4);
}
