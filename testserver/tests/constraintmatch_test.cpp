// The record searches' constraint expressions evaluated against one record's fields: every relation,
// numbers against texts, quotes inside a text and the joining words.
#include "constraintmatch.h"

#include <gtest/gtest.h>

namespace {

struct TMatchCase
{
    const char *Constraint;
    bool Matches;
};

TEST(ConstraintMatch, EveryRelationOverNumbersAndTexts)
{
    const QJsonObject fields{{"prio", "7"}, {"customerName", "O'Brien"}, {"recordStatus", "open"}, {"recordId", 12}};
    const TMatchCase cases[] = {
        {"prio = '7'", true},
        {"prio <> '7'", false},
        {"prio <> '5'", true},
        {"prio > '10'", false}, // whole numbers compare as numbers, not as texts
        {"prio < '10'", true},
        {"prio < '7'", false},
        {"customerName = 'O''Brien'", true},
        {"customerName > 'N'", true},
        {"customerName < 'N'", false},
        {"recordId=12", true},
        {"recordId < 9", false},
        {" (  prio = '7' OR prio = '8' )  AND (  recordStatus = 'open' ) ", true},
        {" (  prio = '5' AND customerName <> 'x' )  AND (  recordStatus = 'open' ) ", false},
        {"", true},
        {"( customerName = 'x' OR prio <> '5' ) AND (  recordStatus = 'open' ) ", true},
        {"( customerName = 'x' OR prio <> '7' ) AND (  recordStatus = 'open' ) ", false},
    };
    for (const TMatchCase &c : cases) {
        QString error;
        const std::optional<bool> m = ConstraintMatches(QString::fromUtf8(c.Constraint), fields, &error);
        ASSERT_TRUE(m.has_value()) << c.Constraint << ": " << error.toStdString();
        EXPECT_EQ(*m, c.Matches) << c.Constraint;
    }
    EXPECT_FALSE(ConstraintMatches(QStringLiteral("prio >< '7'"), fields).has_value());
}

// Parentheses nest up to a bound; a text nested deeper (tens of thousands of levels, as a hostile
// search text may be) does not parse, and evaluating it neither overflows the stack nor takes long.
TEST(ConstraintMatch, NestingIsBounded)
{
    const QJsonObject fields{{"prio", "7"}};
    const auto nested = [](int levels) {
        return QString(levels, u'(') + QStringLiteral("prio = '7'") + QString(levels, u')');
    };
    const QSet<QString> attributes{QStringLiteral("prio")};
    struct TNestCase
    {
        int Levels;
        bool Parses;
    };
    for (const TNestCase c : {TNestCase{1, true}, {100, true}, {101, false}, {20000, false}}) {
        QString error;
        const std::optional<bool> m = ConstraintMatches(nested(c.Levels), fields, &error);
        EXPECT_EQ(m.has_value(), c.Parses) << c.Levels;
        if (m)
            EXPECT_TRUE(*m) << c.Levels;
        else
            EXPECT_FALSE(error.isEmpty()) << c.Levels;
        EXPECT_EQ(ConstraintMatches(nested(c.Levels), fields, attributes).has_value(), c.Parses) << c.Levels;
    }
    // Unbalanced deep nesting fails the same way.
    EXPECT_FALSE(ConstraintMatches(QString(20000, u'('), fields).has_value());
}

} // namespace
