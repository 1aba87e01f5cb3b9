// The agents a skills combination reaches, as the test server's providers compute them.
#include "testserver/constraintmatch.h"

#include <gtest/gtest.h>

namespace {

// Comb is an operator followed by {name,level} pairs. In these cases groups are written with level
// 0 and skills with the level asked for.
struct TCombCase
{
    const char *Comb;
    bool Expected;
};

// An agent in group nsales with English (neng) at level 3 and Finnish (nfin) at 5.
class SkillComb : public ::testing::TestWithParam<TCombCase>
{
};

TEST_P(SkillComb, LevelsAreAtLeast)
{
    const QSet<QString> groups{QStringLiteral("nsales")};
    const QHash<QString, int> skills{{QStringLiteral("neng"), 3}, {QStringLiteral("nfin"), 5}};
    QString error;
    // No value means that the text could not be read; false means that it was read and the agent
    // does not fit. The value is used only after this has been told apart.
    const std::optional<bool> result = SkillCombMatches(QString::fromLatin1(GetParam().Comb), groups, skills, &error);
    ASSERT_TRUE(result.has_value()) << qPrintable(error);
    EXPECT_EQ(*result, GetParam().Expected) << GetParam().Comb;
}

// At level 3 {neng,3} holds and {neng,4} does not, and {nfin,5} holds at exactly 5. The empty
// combination asks for nothing and matches.
INSTANTIATE_TEST_SUITE_P(Cases, SkillComb,
                         ::testing::Values(TCombCase{"{AND,{neng,3}}", true}, TCombCase{"{AND,{neng,4}}", false},
                                           TCombCase{"{AND,{nsales,0}}", true},
                                           TCombCase{"{AND,{nservice,0}}", false},
                                           TCombCase{"{OR,{nservice,0},{nfin,2}}", true},
                                           TCombCase{"{OR,{nservice,0},{nfin,6}}", false},
                                           TCombCase{"{AND,{nsales,0},{neng,1},{nfin,5}}", true},
                                           TCombCase{"{AND,{nsales,0},{nfin,9}}", false},
                                           TCombCase{"{}", true}));

TEST(SkillCombText, UnreadableTextsAreRefused)
{
    // In turn: a pair without a level, no operator, an unknown operator, a level that is not a
    // number, and no outer brace.
    for (const char *bad : {"{OR,{nsales},{nfin,2}}", "{neng}", "{XOR,{neng,1}}", "{AND,{neng,x}}", "AND,{neng,1}"}) {
        QString error;
        EXPECT_FALSE(SkillCombMatches(QString::fromLatin1(bad), {}, {}, &error).has_value()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

} // namespace
