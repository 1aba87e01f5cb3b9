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

} // namespace
