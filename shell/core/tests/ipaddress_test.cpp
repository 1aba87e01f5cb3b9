/*
 * Runs one table of address texts through ParseIPv4 and CheckIPAddress and expects both to agree.
 * The parser's return value is the error position, with 0 for success, and the checker turns it
 * into a bool plus a TSyntaxErrorInfo. Each table row supplies the input and every expected
 * output, so a new rule needs only a new row.
 */
#include "shell/core/ipaddress.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

namespace {

struct IpCase
{
    const char *text;
    bool trim;
    // Counted from 1 in the untrimmed text. Input that ends too early reports one past its end:
    // "10.0.0" has six characters and gives 7.
    int pos;            // 0: valid
    const char *detail; // second line of the message
    // 1 where the message says a character is not allowed, 0 for incomplete input or a missing
    // digit.
    int count;
    TIPv4Address address;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in IpCase's namespace.
void PrintTo(const IpCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"' << (c.trim ? " trimmed" : "");
}

class IpAddressTest : public testing::TestWithParam<IpCase>
{
};

} // namespace

TEST_P(IpAddressTest, ParsesAndReports)
{
    const IpCase &c = GetParam();
    // Starts non-zero so that a rejected text must visibly reset the address to its default.
    TIPv4Address address{9, 9, 9, 9};
    EXPECT_EQ(ParseIPv4(c.text, c.trim, address), c.pos);
    EXPECT_EQ(address, c.address);

    TSyntaxErrorInfo err;
    // Left-over text proves that a successful check clears the message.
    err.Msg = "stale";
    EXPECT_EQ(CheckIPAddress(c.text, c.trim, address, err), c.pos == 0);
    EXPECT_EQ(err.Index, c.pos);
    EXPECT_EQ(err.Count, c.count);
    if (c.pos == 0)
        EXPECT_TRUE(err.Msg.isEmpty());
    else
        EXPECT_EQ(err.Msg, QString("Invalid IP address\n") + c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IpAddressTest,
    testing::Values(
        IpCase{"10.0.0.1", false, 0, "", 0, {10, 0, 0, 1}},
        IpCase{"255.255.255.255", false, 0, "", 0, {255, 255, 255, 255}},
        IpCase{"10.0.0.256", false, 10, "Character \"6\" at position 10 is not allowed.", 1, {}},
        IpCase{"10.0.0", false, 7, "Incomplete IP address", 0, {}},
        IpCase{"10.0.0.", false, 8, "Incomplete IP address", 0, {}},
        IpCase{"", false, 1, "Incomplete IP address", 0, {}},
        IpCase{"10..0.1", false, 4, "Character \".\" at position 4 is not a valid integer digit.", 0, {}},
        IpCase{".1.2.3", false, 1, "Character \".\" at position 1 is not a valid integer digit.", 0, {}},
        IpCase{"10. 0.0.1", true, 0, "", 0, {10, 0, 0, 1}},
        IpCase{"10. 0.0.1", false, 4, "Character \" \" at position 4 is not allowed.", 1, {}},
        // The part " 100" has four characters: the length test comes before trimming.
        IpCase{" 100.0.0.1", true, 4, "Character \"0\" at position 4 is not allowed.", 1, {}},
        IpCase{"1000.0.0.1", false, 4, "Character \"0\" at position 4 is not allowed.", 1, {}},
        IpCase{"1.2.3. ", true, 8, "Incomplete IP address", 0, {}},
        IpCase{"1.2.x.4", false, 5, "Character \"x\" at position 5 is not allowed.", 1, {}},
        IpCase{"1.2.3.-4", false, 7, "Character \"-\" at position 7 is not allowed.", 1, {}},
        // Nothing may follow the fourth part.
        IpCase{"1.2.3.4.5", false, 8, "Character \".\" at position 8 is not a valid integer digit.", 0, {}},
        IpCase{"1.2.3.4.", false, 8, "Character \".\" at position 8 is not a valid integer digit.", 0, {}},
        IpCase{"1.2.3.4 ", true, 0, "", 0, {1, 2, 3, 4}},
        IpCase{"1.2.3.4 ", false, 8, "Character \" \" at position 8 is not allowed.", 1, {}}));
