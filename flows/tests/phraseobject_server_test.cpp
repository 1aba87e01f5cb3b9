// Phrase objects against the test server's IVR database: the stored output format kept as it is, the
// format codes by position, and what a save sends for the object's single slot.
#include "flowtestbed_helper.h"
#include "phrase.h"
#include "phraseobject.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The fixture's phrase object with its details read, as an editor gets it.
TPhraseObject *PoGreeting(TFlowTestBed &Bed)
{
    // Uses EXPECT and a null test because gtest's ASSERT macros cannot be used in a function that
    // returns a value. Callers therefore assert the pointer themselves before using it.
    auto *o = dynamic_cast<TPhraseObject *>(&Bed.Object(1, 8));
    EXPECT_NE(o, nullptr);
    if (o)
        o->LoadDetails(nullptr);
    return o;
}

// Reads the row directly from the database and not through the object, so it shows what a save
// really stored. The order of the fields is the one the expected texts below use, for example
// "1|1|1|welcome.vox|0|D1".
QString PoStoredRow(TFlowTestBed &Bed)
{
    return Bed.Server.Value(QStringLiteral(
            "SELECT phrase_object_type || '|' || phrase_enabled || '|' || phrase_id || '|' || source_phrase_file || "
            "'|' || call_parameter_id || '|' || output_format FROM phrase_object WHERE dialog_flow_id = 1 AND "
            "dialog_object_id = 8"));
}

// Gives each test its own bed. The two helpers are also free functions because the save test makes
// one bed per case without this class.
class PhraseObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    TPhraseObject *Greeting() { return PoGreeting(Bed); }
    QString StoredRow() { return PoStoredRow(Bed); }
    TFlowTestBed Bed;
};

} // namespace

TEST(PhraseOutputFormat, CodesByPositionCaseIncluded)
{
    const QStringList codes = {"", "m1", "M1", "d1", "e1", "f1", "g1", "k1", "a1", "n1", "s1", "s2", "t1", ""};
    for (int i = 0; i < codes.size(); ++i) {
        // The list has one entry more than there are codes at its end, so the position past the
        // last code is tried too, while the way back is tried only for real positions.
        EXPECT_EQ(PhraseOutputFormatCode(i), codes[i]) << i;
        if (i >= 1 && i <= PhraseOutputFormatCount) {
            EXPECT_EQ(PhraseOutputFormatIndex(codes[i]), i);
        }
    }
    // "d1" is position 3, but "D1" gives 0: the lookup must respect case, since "m1" and "M1" are
    // two different formats.
    EXPECT_EQ(PhraseOutputFormatIndex(QStringLiteral("D1")), 0);
    EXPECT_EQ(PhraseOutputFormatIndex(QStringLiteral("G1")), 0);
    EXPECT_EQ(PhraseOutputFormatIndex(QString()), 0);
}

TEST_F(PhraseObjectTest, TheDetailRowFillsTheSlotAndKeepsAnUnknownFormat)
{
    TPhraseObject *o = Greeting();
    ASSERT_TRUE(o);
    // "D1" is not among the known codes, so the position is 0 while the stored text stays
    // readable.
    EXPECT_EQ(o->OutputFormatText(), QStringLiteral("D1"));
    EXPECT_EQ(o->OutputFormat(), 0);
    EXPECT_TRUE(o->IsRecordedPhrase());
    ASSERT_NE(o->Phrase(), nullptr);
    EXPECT_EQ(o->Phrase()->Id(), 0);
    EXPECT_TRUE(o->Phrase()->Enabled());
    ASSERT_NE(o->Phrase()->IvrItem(), nullptr);
    EXPECT_EQ(o->Phrase()->IvrItem()->Id(), 1);
    EXPECT_TRUE(o->IsSaved());
    // Read again: a new slot.
    const TPhrase *first = o->Phrase();
    // The old pointer is only compared as an address from here on, not followed.
    o->LoadDetails(nullptr);
    EXPECT_NE(o->Phrase(), first);
    EXPECT_TRUE(o->Phrase()->IsSaved());
}

TEST(PhraseObjectSave, SavesSendTheObjectsRowWithItsSlot)
{
    struct Case
    {
        const char *What;
        std::function<void(TPhraseObject *)> Change;
        QString Row; // type|enabled|phrase|file|parameter|format
    };
    // The description is not part of the compared row, so the first case proves that a save
    // triggered by something else returns "D1" untouched. Position 6 is written as "g1", the sixth
    // code of the list above.
    const QList<Case> cases = {
        {"an unknown format sent back unchanged", [](TPhraseObject *o) { o->SetDescription("Hello"); },
         "1|1|1|welcome.vox|0|D1"},
        {"the format at position 6", [](TPhraseObject *o) { o->SetOutputFormat(6); }, "1|1|1|welcome.vox|0|g1"},
        {"only the slot's enabled flag", [](TPhraseObject *o) { o->Phrase()->SetEnabled(false); },
         "1|0|1|welcome.vox|0|D1"},
        {"no item",
         [](TPhraseObject *o) {
             o->SetPhraseObjectType(pokCallParameter);
             o->Phrase()->SetIvrItem(nullptr);
         },
         "2|1|0||0|D1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TFlowTestBed bed; // each case from the fixture's row
        ASSERT_TRUE(bed.Ready());
        TPhraseObject *o = PoGreeting(bed);
        ASSERT_TRUE(o);
        c.Change(o);
        ASSERT_NO_THROW(o->SaveToDB());
        // The slot has no call of its own: its fields travel in the object's row, so even a change
        // to the enabled flag alone sends exactly one object update.
        EXPECT_EQ(bed.Server.Host().CallCount(QStringLiteral("RQUpdPhraseObjects_4")), 1);
        EXPECT_EQ(PoStoredRow(bed), c.Row);
        EXPECT_TRUE(o->IsSaved());
        EXPECT_TRUE(o->Phrase()->IsSaved());
    }
}

TEST_F(PhraseObjectTest, AFailedUpdateLeavesTheSlotPending)
{
    TPhraseObject *o = Greeting();
    ASSERT_TRUE(o);
    o->Phrase()->SetEnabled(false);
    TSpFault fault;
    fault.ResultCode = 140650;
    fault.FaultMessage = QStringLiteral("gone");
    // Only the first update is refused, which lets the second save below succeed.
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQUpdPhraseObjects_4"), fault);
    EXPECT_ANY_THROW(o->SaveToDB());
    EXPECT_FALSE(o->Phrase()->IsSaved());
    EXPECT_FALSE(o->IsSaved());
    // Nothing is edited in between; the save works because the failed one left the change marked
    // as pending.
    ASSERT_NO_THROW(o->SaveToDB());
    EXPECT_EQ(StoredRow(), QStringLiteral("1|0|1|welcome.vox|0|D1"));
    EXPECT_TRUE(o->IsSaved());
}
