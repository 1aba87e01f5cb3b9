// The host's splitter of escaped "~" lists: the items as the client escaped them, through SQL and
// json_each as a procedure reads them.
#include "escapedlist.h"
#include "sphost.h"

#include "base/textutils.h"
#include "gatewaytestbed.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

struct TSplitCase
{
    const char *List;
    QStringList Items;
};

QStringList ItemsInSql(TSpHost &host, const QVariant &list, const QString &separator = {})
{
    const QString call = separator.isEmpty() ? QStringLiteral("escaped_list_json(:list)")
                                             : QStringLiteral("escaped_list_json(:list, :sep)");
    QVariantMap params{{"list", list}};
    if (!separator.isEmpty())
        params.insert("sep", separator);
    QStringList items;
    for (const QVariantList &row : host.Query("SELECT value FROM json_each(" + call + ") ORDER BY key", params))
        items += row.value(0).toString();
    return items;
}

} // namespace

TEST(EscapedList, SplitsAsTheClientEscapes)
{
    const std::vector<TSplitCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a~b", {"a", "b"}},
        {"a~", {"a", ""}},
        {"~", {"", ""}},
        {"~~x", {"", "", "x"}},
        {"a\\~b~c", {"a~b", "c"}},
        {"a\\\\~b", {"a\\", "b"}},      // an escaped backslash, then the separator
        {"a\\\\\\~b", {"a\\~b"}},       // three backslashes before the tilde: a backslash and a tilde
        {"\\x\\y", {"xy"}},             // any escaped character is taken as it is
        {"end\\", {"end"}},             // a backslash at the very end stands for nothing
        {"\"quoted\" [1]~{}", {"\"quoted\" [1]", "{}"}},
        {"Müller~東京", {"Müller", "東京"}},
    };
    auto app = EnsureCoreApplication();
    TSpHost host;
    for (const TSplitCase &c : cases) {
        const QString list = QString::fromUtf8(c.List);
        EXPECT_EQ(SplitEscapedList(list), c.Items) << c.List;
        EXPECT_EQ(ItemsInSql(host, list), c.Items) << c.List;
    }
    EXPECT_TRUE(ItemsInSql(host, QVariant()).isEmpty()); // null: no items
}

TEST(EscapedList, ReadsBackWhatEscapeCharsJoined)
{
    const QStringList values = {"plain", "a~b", "\\", "\\~", "~\\~", "", "two  spaces ", "x\\"};
    TCharSet tilde;
    tilde.Add('~');
    QStringList escaped;
    for (const QString &v : values)
        escaped += EscapeChars(v, tilde, u'\\');
    const QString list = escaped.join(u'~');
    EXPECT_EQ(SplitEscapedList(list), values);
    auto app = EnsureCoreApplication();
    TSpHost host;
    EXPECT_EQ(ItemsInSql(host, list), values);
}

TEST(EscapedList, OtherSeparators)
{
    auto app = EnsureCoreApplication();
    TSpHost host;
    EXPECT_EQ(ItemsInSql(host, "a;b\\;c", ";"), QStringList({"a", "b;c"}));
    EXPECT_EQ(SplitEscapedList("a|b~c", u'|'), QStringList({"a", "b~c"}));
    // A separator of other than one character (or a backslash) fails the statement: no row.
    EXPECT_TRUE(host.Query("SELECT escaped_list_json('a', 'ab')").isEmpty());
    EXPECT_TRUE(host.Query("SELECT escaped_list_json('a', '\\')").isEmpty());
}

// Groups of a fixed width, as the procedures read key~value pairs and key~operator~value triplets:
// escapes kept, an incomplete last group left out, the same through SQL.
TEST(EscapedList, TuplesOfAWidth)
{
    struct TTupleCase
    {
        const char *List;
        int Width;
        QList<QStringList> Tuples;
    };
    const std::vector<TTupleCase> cases = {
        {"", 2, {}},
        {"a", 2, {}},
        {"a~b", 2, {{"a", "b"}}},
        {"a~b~c", 2, {{"a", "b"}}},
        {"k\\~1~v\\\\~k2~", 2, {{"k~1", "v\\"}, {"k2", ""}}},
        {"prio~=~5~comment~like~%x%", 3, {{"prio", "=", "5"}, {"comment", "like", "%x%"}}},
        {"prio~=", 3, {}},
    };
    auto app = EnsureCoreApplication();
    TSpHost host;
    for (const TTupleCase &c : cases) {
        EXPECT_EQ(SplitEscapedTuples(QString::fromUtf8(c.List), c.Width), c.Tuples) << c.List;
        QList<QStringList> inSql;
        for (const QVariantList &row :
             host.Query("SELECT value FROM json_each(escaped_tuples_json(:list, :width)) ORDER BY key",
                        {{"list", QString::fromUtf8(c.List)}, {"width", c.Width}})) {
            QStringList tuple;
            for (const QJsonValue v : QJsonDocument::fromJson(row.value(0).toString().toUtf8()).array())
                tuple += v.toString();
            inSql += tuple;
        }
        EXPECT_EQ(inSql, c.Tuples) << c.List;
    }
    EXPECT_TRUE(host.Query("SELECT escaped_tuples_json('a~b', 0)").isEmpty());
}
