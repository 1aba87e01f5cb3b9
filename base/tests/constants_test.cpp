/*
 * Pins the fixed keyword tables to literal contents, so that renaming, reordering or dropping a
 * checked entry fails here. An ordinal serves as the index into its table: the name and caption
 * functions go from ordinal to text, and indexOf or DirAttributeIndex goes back from text to
 * position. The tests share no state and can run in any order.
 */
#include "constants.h"

#include "textprint_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(Constants, KeywordTablesInEnumerationOrder)
{
    EXPECT_EQ(RQObjectTypeNames(),
              (QStringList{"domain", "agent", "skill", "group", "quicktext", "errand", "apptSchedule"}));
    EXPECT_EQ(RQObjectTypeName(otTask), "errand");
    EXPECT_EQ(RQObjectTypeName(otCbAppt), "apptSchedule");
    // cstSMS indexes the last entry, hence the + 1. A source type added after it needs this line
    // changed together with the tables.
    EXPECT_EQ(CSourceTypeNames().size(), cstSMS + 1);
    EXPECT_EQ(CSourceTypeName(cstAgent2Agent), "agentToAgent");
    EXPECT_EQ(CSourceTypeName(cstConsultOut), "consultOutbound");
    EXPECT_EQ(CSourceTypeName(cstMail), "emailserver");
    EXPECT_EQ(CSourceTypeName(cstSMS), "outboundSms");
    EXPECT_EQ(CSourceTypeCaptions().size(), CSourceTypeNames().size());
    EXPECT_EQ(CSourceTypeCaption(cstConsultAgent), "Inquiry calls within Quor");
    EXPECT_EQ(CSourceTypeCaption(cstSMS), "Outbound SMS");
    EXPECT_EQ(UCSystemTypeNames(), (QStringList{"none", "ad", "ocs", "tolvik", "zqf", "vandro", "Lync"}));
    EXPECT_EQ(AreaFilterNames(), (QStringList{"filterByOrg", "filterBySubarea", "filterByOrgAndAccess"}));
    EXPECT_EQ(AgentAreaFilterNames(), (QStringList{"filterByOrg", "filterByOrgAndAccess"}));
    EXPECT_EQ(AccessCodeTargetNames(), (QStringList{"dn", "ivr", "ivr_group"}));
    EXPECT_EQ(CallRecordStateNames(), (QStringList{"open", "closed", "closing", "active", "paused"}));
    // Ordinals are found back from keywords.
    EXPECT_EQ(CSourceTypeNames().indexOf("callback"), cstCallback);
}

TEST(Constants, DirectoryAttributes)
{
    // Asserted rather than expected, because the loop below indexes the captions with at(), which
    // must not run past the end of a short list.
    ASSERT_EQ(DirAttributeNames().size(), DirAttributeCount);
    ASSERT_EQ(DirAttributeCaptions().size(), DirAttributeCount);
    // The index 255 stands for a name that is not found. The lookup is case-sensitive: givenName
    // is found at 1, while GivenName gives 255.
    struct
    {
        QString Name;
        int Index;
        QString Caption;
    } cases[] = {
        {"presence", 0, "Activity"},
        {"givenName", 1, "First name"},
        {"GivenName", 255, ""},
        {"cn", 13, "Display name"},
        {"customWorkLevel", 29, "Custom work level"},
        {"altAnswPoint2", 38, "Alternative extension 2"},
        {"wjCustomField1", 39, "xxx"},
        {"wjCustomField10", 48, "xxx"},
        {"directory", 49, "Directory"},
        {"field6", 57, "Field 6"},
        {"personalVoiceMail", 58, "Voice mail"},
        {"", 255, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_EQ(DirAttributeIndex(c.Name), c.Index);
        // 255 is no position in the captions, so those cases end with the index check.
        if (c.Index != 255) {
            EXPECT_EQ(DirAttributeCaptions().at(c.Index), c.Caption);
        }
    }
    // No name appears twice, so the first match is the only one.
    QStringList names = DirAttributeNames();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), DirAttributeCount);
}

TEST(Constants, BooleansAndClipboard)
{
    EXPECT_EQ(BoolToText(true), "true");
    EXPECT_EQ(BoolToText(false), "false");
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(RQClipboardMimeType().startsWith("application/x-"));
}

} // namespace
