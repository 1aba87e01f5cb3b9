/*
 * Runs three phone number checkers and the filter for typed phone text over tables of inputs. Each
 * checker is tested together with its yes-or-no counterpart through one helper, which compares the
 * verdict, the message and the place of the error. The filter test compares the cleaned text and
 * where the selection ends up.
 */
#include "shell/core/phonesyntax.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

namespace {

struct PhoneCase
{
    const char *text;
    const char *msg; // empty: valid
    // Positions count from 1, and 0 goes with a valid text. Count is 1 where one character is at
    // fault and 0 where the text as a whole is.
    int index;
    int count;
};

QString Expected(const PhoneCase &c)
{
    return QString::fromUtf8(c.msg);
}

// Both functions must agree on every text, so a change to one that is not carried over to the
// other fails here with the text in the message.
void Check(bool (*check)(const QString &, TSyntaxErrorInfo &), bool (*is)(const QString &),
           std::initializer_list<PhoneCase> cases)
{
    for (const PhoneCase &c : cases) {
        TSyntaxErrorInfo err;
        // The record starts out dirty on purpose: a checker that leaves Msg alone on a valid text
        // would fail, because an empty message is expected then.
        err.Msg = "stale";
        const bool valid = *c.msg == 0;
        EXPECT_EQ(check(c.text, err), valid) << c.text;
        EXPECT_EQ(is(c.text), valid) << c.text;
        EXPECT_EQ(err.Msg, Expected(c)) << c.text;
        EXPECT_EQ(err.Index, c.index) << c.text;
        EXPECT_EQ(err.Count, c.count) << c.text;
    }
}

} // namespace

TEST(PhoneSyntaxTest, CanonicalNumbers)
{
    // The length is judged before the plus sign: "12345" is too short, while "123456" is long
    // enough and is refused for the missing "+". A text that is too short is reported one position
    // past its end, so "+4612" with its five characters gives 6.
    Check(CheckCanonicalPhoneNumber, IsCanonicalPhoneNumber,
          {
              {"+461234", "", 0, 0},                          // +46 and four more digits: six digits
              {"+12345", "Too short telephone number", 7, 0}, // five digits
              {"+4612", "Too short telephone number", 6, 0},
              {"", "Too short telephone number", 1, 0},
              {"12345", "Too short telephone number", 6, 0}, // no "+": the length counts whole
              {"123456", "Missing leading \"+\"", 1, 0},
              {"+0461234", "Character \"0\" at position 2 is not allowed.", 2, 1},
              {"+46 12345", "Character \" \" at position 4 is not allowed.", 4, 1},
              {"+4612345-", "Character \"-\" at position 9 is not allowed.", 9, 1},
              {"+46123+45", "Character \"+\" at position 7 is not allowed.", 7, 1},
          });
}

TEST(PhoneSyntaxTest, InternationalNumbers)
{
    // Here the number has no "+", which is refused like any other stray character. Six digits are
    // enough, and five give position 6, again one past the end.
    Check(CheckInternationalNumber, IsInternationalNumber,
          {
              {"4612345678", "", 0, 0},
              {"461234", "", 0, 0},
              {"46123", "Too short telephone number", 6, 0},
              {"08123456", "Character \"0\" at position 1 is not allowed.", 1, 1},
              {"+4612345", "Character \"+\" at position 1 is not allowed.", 1, 1},
              {"4612 345", "Character \" \" at position 5 is not allowed.", 5, 1},
          });
}

TEST(PhoneSyntaxTest, DialledNumbers)
{
    // Unlike the two checkers above, an incomplete number is reported at its last character, not
    // one past it: "08 (123" has seven characters and gives 7, and an empty text gives 0.
    Check(CheckPhoneNumberSyntax, IsPhoneNumberSyntaxValid,
          {
              {"08 (123) 45", "", 0, 0},
              {"+46 8 123 45", "", 0, 0},
              {"08 (123)", "", 0, 0},
              {"", "Invalid phone number", 0, 0},
              {"+", "Invalid phone number", 1, 0},
              {"08 ()", "Invalid phone number", 5, 0}, // "(" starts the count again
              {"08 (123", "Mismatched parenthesis", 7, 0},
              {"(08) 123", "Character \"(\" at position 1 is not allowed.", 1, 1},
              {"08 ((1", "Character \"(\" at position 5 is not allowed.", 5, 1},
              {"08) 1", "Character \")\" at position 3 is not allowed.", 3, 1},
              {" 08", "Character \" \" at position 1 is not allowed.", 1, 1},
              {"08  1", "Character \" \" at position 4 is not allowed.", 4, 1},
              {"+ 46", "Character \" \" at position 2 is not allowed.", 2, 1},
              {"+046", "Character \"0\" at position 2 is not allowed.", 2, 1},
              {"46+1", "Character \"+\" at position 3 is not allowed.", 3, 1},
              {"08-123", "Character \"-\" at position 3 is not allowed.", 3, 1},
          });
}

TEST(PhoneSyntaxTest, FilterKeepsACanonicalNumber)
{
    struct Case
    {
        const char *text;
        // The selection start counts from 0. A length of 0 is a plain caret.
        int selStart, selLength;
        bool addPlus;
        const char *result;
        int newStart, newLength;
        bool emptied;
    } cases[] = {
        {"4", 1, 0, false, "", 0, 0, true},   // no "+": emptied
        {"4", 1, 0, true, "+4", 2, 0, false}, // the caret moves with the added "+"
        {"+046", 4, 0, false, "+46", 3, 0, false},
        {"+0046", 5, 0, false, "+46", 3, 0, false}, // every leading zero goes
        {"+4060", 5, 0, false, "+4060", 5, 0, false},
        {"ab+46 12", 8, 0, false, "+4612", 5, 0, false},
        {"+46 12", 3, 3, false, "+4612", 3, 2, false}, // the space lay inside the selection
        {"+46x", 1, 0, false, "+46", 1, 0, false},     // dropped after the caret: caret stays
        {"+4", 2, 0, true, "+4", 2, 0, false},         // "++4": the second "+" goes
        {"", 0, 0, true, "", 0, 0, true},
    };
    for (const Case &c : cases) {
        // The selection has to follow the characters that are dropped. In "ab+46 12" three of them
        // go before the caret at 8, which leaves it at 5. In "+46 12" the selection covers " 12"
        // and shrinks from 3 to 2.
        const TPhoneFilterResult r = FilterPhoneText(c.text, c.selStart, c.selLength, c.addPlus);
        EXPECT_EQ(r.Emptied, c.emptied) << c.text;
        EXPECT_EQ(r.Text, QString(c.result)) << c.text;
        EXPECT_EQ(r.SelStart, c.newStart) << c.text;
        EXPECT_EQ(r.SelLength, c.newLength) << c.text;
    }
}
