/*
 * Runs the filter mode helpers and the modal result helpers over small tables of inputs and
 * expected answers. A mode number is turned into a match function, which is then called with the
 * filter first and the item second. The tests share no state and can run in any order.
 */
#include "shell/core/matchmode.h"
#include "shell/core/modalresult.h"

#include "base/exceptions.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

TEST(MatchModeTest, FunctionsByMode)
{
    struct Case
    {
        TMatchMode mode;
        const char *filter, *item;
        bool match;
    } cases[] = {
        {mmSameText, "Queue", "queue", true},         {mmSameText, "Queue", "Queues", false},
        {mmSameStr, "Queue", "queue", false},         {mmSameStr, "Queue", "Queue", true},
        {mmStartsText, "que", "Queue 1", true},       {mmStartsText, "ue", "Queue 1", false},
        {mmStartsStr, "que", "Queue 1", false},       {mmStartsStr, "Que", "Queue 1", true},
        {mmStartsText, "Queue 12", "Queue 1", false}, {mmStartsText, "", "x", true},
        {mmSubText, "EUE", "Queue 1", true},          {mmSubText, "x", "Queue 1", false},
        {mmSubStr, "EUE", "Queue 1", false},          {mmSubStr, "eue", "Queue 1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchFunctionOf(c.mode)(c.filter, c.item), c.match)
            << c.mode << " " << c.filter << " " << c.item;
}

TEST(MatchModeTest, NumbersOfTheModes)
{
    // The three flags stand for case sensitivity, matching at the start and matching anywhere, in
    // that order; with none set the whole text is compared without regard to case.
    EXPECT_EQ(MakeMatchMode(false, false, false), mmSameText);
    EXPECT_EQ(MakeMatchMode(true, false, false), mmSameStr);
    EXPECT_EQ(MakeMatchMode(true, true, false), mmStartsStr);
    EXPECT_EQ(MakeMatchMode(false, false, true), mmSubText);
    EXPECT_EQ(int(mmSubStr), 5);
    EXPECT_TRUE(IsCaseSensitive(mmStartsStr));
    EXPECT_FALSE(IsCaseSensitive(mmSubText));
}

TEST(MatchModeTest, InvalidModeNumberRaises)
{
    // mmSubStr is 5, so 6 is the first number past the modes, and -1 lies below them.
    for (int n : {-1, 6, 100}) {
        try {
            MatchFunctionOf(n);
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining numbers are still tried.
            ADD_FAILURE() << n;
        } catch (const ERQException &e) {
            EXPECT_EQ(e.Message(), QString("Invalid filter mode"));
        }
    }
}

TEST(ModalResultTest, CancelAndEscapeAreBothCancel)
{
    struct Case
    {
        int result;
        // The two answers are not opposites: ModalResultNone is neither a cancel nor an OK.
        bool cancel, ok;
    } cases[] = {{ModalResultNone, false, false},
                 {ModalResultOk, false, true},
                 {ModalResultCancel, true, false},
                 {ModalResultEscape, true, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(IsCancelResult(c.result), c.cancel) << c.result;
        EXPECT_EQ(IsOkResult(c.result), c.ok) << c.result;
    }
}
