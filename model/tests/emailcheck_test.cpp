// The e-mail address syntax: lengths, dots, quoted local parts, domain literals and the simple form.
#include "model/emailcheck.h"

#include <gtest/gtest.h>

namespace {

// Feeds address texts to the e-mail predicates and compares their yes or no with the expected
// answer. The table goes through IsValidEmailAddress, one named test for each row, while the two
// plain tests call the rules for single parts and for the simple form directly. No test leaves
// state behind, so their order does not matter.
struct TEmailCase
{
    const char *Name;
    QString Text;
    bool Valid;
};

class EmailAddressSyntax : public ::testing::TestWithParam<TEmailCase>
{
};

TEST_P(EmailAddressSyntax, IsValidEmailAddress)
{
    EXPECT_EQ(IsValidEmailAddress(GetParam().Text), GetParam().Valid) << GetParam().Text.toStdString();
}

// The longest local part accepted: 64 letters pass in Local64, and Local65 puts one more "a"
// before the @ and fails.
const QString EmailLocal64 = QString(64, QLatin1Char('a'));

// Name becomes the ending of the gtest name, so it must be unique and hold no blanks or
// punctuation. An @ inside quotes belongs to the local part, while a backslash outside quotes does
// not protect one.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailAddressSyntax,
    ::testing::Values(
        TEmailCase{"Plain", "ada@quor.test", true}, TEmailCase{"Local64", EmailLocal64 + "@quor.test", true},
        TEmailCase{"Local65", EmailLocal64 + "a@quor.test", false},
        TEmailCase{"LeadingDot", ".ada@quor.test", false}, TEmailCase{"TrailingDot", "ada.@quor.test", false},
        TEmailCase{"TwoDots", "ada..lovelace@quor.test", false},
        TEmailCase{"InnerDot", "ada.lovelace@quor.test", true},
        TEmailCase{"QuotedWithDotsBlanksQuotes", "\"a. b \\\"c\\\"\"@quor.test", true},
        TEmailCase{"QuotedAtDoesNotSplit", "\"ada@home\"@quor.test", true},
        TEmailCase{"EscapedAtDoesNotSplit", "ada\\@home@quor.test", false},
        TEmailCase{"DomainLiteral", "ada@[192.168.0.1]", true},
        TEmailCase{"DomainLiteralBlanks", "ada@  [192.168.0.1]  ", true},
        TEmailCase{"DomainLiteralAbove126", QStringLiteral("ada@[caf\u00E9]"), false},
        TEmailCase{"DomainLiteralOpenOnly", "ada@[10.0.0.1", false},
        TEmailCase{"NoAt", "ada.quor.test", false}, TEmailCase{"EmptyDomain", "ada@", false},
        TEmailCase{"EmptyLocal", "@quor.test", false}, TEmailCase{"DomainTrailingDot", "ada@quor.", false},
        TEmailCase{"Latin1Letter", QStringLiteral("\u00E5sa@quor.test"), false},
        TEmailCase{"Above255", QStringLiteral("ada@quor\u0100.test"), false}, TEmailCase{"Empty", "", false}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(EmailAddressParts, DomainLengthAndDotAtoms)
{
    // Four labels of 63 and three dots make 4 * 63 + 3 = 255.
    const QString label = QString(63, QLatin1Char('d'));
    const QString domainMax = QStringList({label, label, label, label}).join('.');
    ASSERT_EQ(domainMax.size(), 255);
    EXPECT_TRUE(IsValidDomain(domainMax)) << "255 characters";
    EXPECT_FALSE(IsValidDomain(domainMax + "d")) << "256 characters";
    EXPECT_TRUE(IsDotAtom("a.b.c"));
    EXPECT_FALSE(IsDotAtom(""));
    EXPECT_FALSE(IsDotAtom(QStringLiteral("a\u0101")));
    EXPECT_TRUE(IsQuotedLocalPart("\"\""));
    EXPECT_FALSE(IsQuotedLocalPart("\"a\"b\""));
    // The text is "a\" with its quotes: the backslash takes the last quote, so nothing closes the
    // part.
    EXPECT_FALSE(IsQuotedLocalPart("\"a\\\""));
    EXPECT_FALSE(IsDomainLiteral("["));
    EXPECT_TRUE(IsDomainLiteral("[]"));
}

TEST(EmailAddressParts, SimpleForm)
{
    EXPECT_TRUE(IsSimpleEmailAddress("ada@quor"));
    EXPECT_FALSE(IsSimpleEmailAddress("ada@quor.test")) << "a dotted domain";
    EXPECT_FALSE(IsSimpleEmailAddress("ada"));
    EXPECT_FALSE(IsSimpleEmailAddress("@quor"));
    EXPECT_FALSE(IsSimpleEmailAddress("ada@"));
    EXPECT_FALSE(IsSimpleEmailAddress("ada@quor@x")) << "the second @ is in the domain";
    // An empty part passes here, yet "@quor" and "ada@" are refused as whole addresses.
    EXPECT_TRUE(IsSimpleAddressPart(""));
    EXPECT_TRUE(AllCharsInSet("abc", TCharSet({{'a', 'c'}})));
    // U+0163 is 355, so even a set covering 0 to 255 does not contain it.
    EXPECT_FALSE(AllCharsInSet(QStringLiteral("ab\u0163"), TCharSet({{0, 255}})));
}

} // namespace
