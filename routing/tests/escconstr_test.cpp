// The escalation-constraint model without a server: parameter types and their texts, the value check by
// type, the type change that repairs a value, the copies a constraint keeps of its base, the end
// constraint and the default constraint, and the error texts the server's codes read as.
#include "routing/escconstr.h"

#include "base/errortexts.h"
#include "base/logger.h"
#include "base/masterlogger.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// One type text given to a parameter and what the parameter must then report. GuiText is empty for
// a text that is no known type, while PDBType still names a type, because the server type falls
// back to "integer".
struct TEscTypeCase
{
    const char *Text;
    TEscParamType Type;
    const char *GuiText;
    const char *PDBType;
    // True when asking for the server type must leave exactly one line in the log.
    bool Logged;
};

// Gives every test its own master logger in a temporary directory, so that log lines can be
// counted and nothing is left behind in a real log folder.
class EscConstrModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FMaster = std::make_unique<TRQMasterLogger>(QStringLiteral("Admin"));
        FMaster->SetStartupFolder(FDir.filePath(QStringLiteral("startup")));
        // A wait function that returns at once, so that no wait of the logger slows the tests.
        FMaster->SetWaitFunction([](int) {});
        // The logger installed before is kept, since TearDown has to put it back for whatever runs
        // after this test.
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("Admin"));
    }
    void TearDown() override
    {
        FMaster.reset();
        InstallMasterLogger(FPrevious);
    }
    // The buffer keeps growing during a test, so callers compare the counts before and after a
    // call instead of using the total.
    int LogCount(const QString &Text) const { return int(FLog->LogBuffer().count(Text)); }

    // Declared before the logger: members are destroyed in reverse order, so the directory
    // outlives the logger that was given a folder in it.
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};

} // namespace

// Type texts are matched with their case: "integer" is known, "Integer" is not. An unknown text
// gives no display text, but the server type is still "integer", and a log line tells of the
// fallback.
TEST_F(EscConstrModelTest, TypeTextsAndTheServerTypeWithItsLogLine)
{
    const TEscTypeCase cases[] = {
        {"integer", eptInteger, "integer", "integer", false},
        {"string", eptString, "string", "string", false},
        {"Integer", eptUnknown, "", "integer", true},
        {"float", eptUnknown, "", "integer", true},
        {"", eptUnknown, "", "integer", true},
    };
    TEscConstrType base(QStringLiteral("baseA"));
    for (const TEscTypeCase &c : cases) {
        SCOPED_TRACE(c.Text);
        TEscConstrParam *p = base.AddParam(QStringLiteral("p"), QString::fromUtf8(c.Text));
        EXPECT_EQ(p->Type(), c.Type);
        EXPECT_EQ(p->GetTypeGuiText(), QString::fromUtf8(c.GuiText));
        // Taken right before GetPDBType, so only that call is measured. The earlier unknown rows
        // have already logged the same text: at the row "float" the count starts at 1 and must
        // reach 2.
        const int before = LogCount(QStringLiteral("Unknown escalation constraint param type"));
        EXPECT_EQ(p->GetPDBType(), QString::fromUtf8(c.PDBType));
        EXPECT_EQ(LogCount(QStringLiteral("Unknown escalation constraint param type")) - before, c.Logged ? 1 : 0);
        base.RemoveParam(p);
    }
    // The parameters were never saved, so removing them must take them out of the list altogether.
    EXPECT_EQ(base.Params().Count(), 0);
}

TEST_F(EscConstrModelTest, ValuesCheckedByTheParameterType)
{
    struct TCase
    {
        const char *Type;
        const char *Value;
        // Empty when the value is accepted, "x" when it must be refused with a message that is not
        // compared, otherwise the exact message.
        const char *Err;
    };
    // Positions in the message count from 1, so the "a" of "12a" is at 3. A minus sign is allowed,
    // and 99999999999 is refused although it has only digits, being beyond the 32-bit range. An
    // empty value is fine for a string but not for an integer, and an unknown type refuses even
    // "1".
    const TCase cases[] = {
        {"integer", "120", ""},
        {"integer", "-5", ""},
        {"integer", "12a", "Character \"a\" at position 3 is not a valid integer digit."},
        {"integer", "", "Invalid integer."},
        {"integer", "99999999999", "Invalid integer."},
        {"string", "any text ~", ""},
        {"string", "", ""},
        {"string", "tab\there", "x"}, // refused by the general value check (its message)
        {"Unknown param", "1", "Invalid value."},
    };
    TEscConstrType base(QStringLiteral("baseA"));
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Value);
        TEscConstrParam *p = base.AddParam(QStringLiteral("p"), QString::fromUtf8(c.Type));
        QString err;
        const bool ok = p->IsValidForType(QString::fromUtf8(c.Value), err);
        EXPECT_EQ(ok, *c.Err == 0);
        // An accepted value runs through this comparison too, so its error text must have stayed
        // empty.
        if (QByteArray(c.Err) != "x")
            EXPECT_EQ(err, QString::fromUtf8(c.Err));
        else
            EXPECT_FALSE(err.isEmpty());
        base.RemoveParam(p);
    }
}

TEST_F(EscConstrModelTest, ATypeChangeRepairsTheValueAndMarksTheParameter)
{
    struct TCase
    {
        const char *From;
        const char *Value;
        const char *To;
        const char *After;
        bool Changed;
    };
    // A value that is no integer becomes "0" on the change to integer, while "42" survives in both
    // directions. The parameter still counts as changed then, because its type is new; only the
    // last row, which sets the type it already has, leaves it unchanged.
    const TCase cases[] = {
        {"string", "", "integer", "0", true},
        {"string", "abc", "integer", "0", true},
        {"string", "42", "integer", "42", true},
        {"integer", "42", "string", "42", true},
        {"integer", "42", "integer", "42", false},
    };
    TEscConstrType base(QStringLiteral("baseA"));
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.From) + "->" + c.To + " " + c.Value);
        TEscConstrParam *p = base.AddParam(QStringLiteral("p"), QString::fromUtf8(c.From));
        p->SetValue(QString::fromUtf8(c.Value));
        // Clears the marks left by adding the parameter and setting its value, so that IsChanged
        // below speaks of the type change alone.
        p->SetSaved();
        p->SetTypeByGuiText(QString::fromUtf8(c.To));
        EXPECT_EQ(p->Value(), QString::fromUtf8(c.After));
        EXPECT_EQ(p->IsChanged(), c.Changed);
        base.RemoveParam(p);
    }
}

TEST_F(EscConstrModelTest, AConstraintKeepsACopyOfItsBase)
{
    TEscConstrType wait(QStringLiteral("maxWaitTime"));
    wait.AddParam(QStringLiteral("seconds"), QStringLiteral("integer"));
    wait.SetInfo({QStringLiteral("line one"), QStringLiteral("line two")});
    wait.SetSaved();
    // Every info line is ended with a line break, the last one too.
    EXPECT_EQ(wait.InfoText(), QStringLiteral("line one\nline two\n"));
    TEscConstrType none(NoEscalationName);
    none.SetSaved();

    TRQObject area(QString(), QStringLiteral("nor"));
    TEscConstr c(QStringLiteral("wait30"), wait, &area);
    // The constraint must hold its own copy; with a shared base, the value set further down would
    // land in the base itself.
    ASSERT_NE(c.Base(), &wait);
    EXPECT_FALSE(c.Base()->IsBase());
    EXPECT_TRUE(wait.IsBase());
    ASSERT_EQ(c.Params().Count(), 1);
    auto *seconds = static_cast<TEscConstrParam *>(c.Params().GetRQObject(0));
    EXPECT_EQ(seconds->OrgName(), QStringLiteral("nor"));
    EXPECT_EQ(seconds->Type(), eptInteger);
    EXPECT_EQ(c.Base()->Description(), wait.Description());
    seconds->SetValue(QStringLiteral("30"));
    EXPECT_EQ(seconds->DisplayText(), QStringLiteral("seconds = 30"));
    EXPECT_TRUE(c.IsChanged()); // a value change reaches the constraint
    // The 30 went into the copy only, so other constraints on the same base do not see it.
    EXPECT_EQ(static_cast<TEscConstrParam *>(wait.Params().GetRQObject(0))->Value(), QString());

    // Settled first, so that a mark found after either SetBase call can only come from that call.
    c.SetSaved();
    c.SetBase(wait); // the same base: nothing happens, the values stay
    EXPECT_TRUE(c.IsSaved());
    EXPECT_EQ(c.Params().Count(), 1);
    EXPECT_FALSE(c.IsNoEscalation());
    // A different base replaces the parameters along with it: "seconds" goes, and the count falls
    // from 1 to 0.
    c.SetBase(none);
    EXPECT_TRUE(c.IsSelfChanged());
    EXPECT_EQ(c.Params().Count(), 0);
    EXPECT_TRUE(c.IsNoEscalation());
    // Being without escalation follows from the base, but the end constraint must also carry the
    // reserved name: "wait30" on this base is not one, the constraint below is.
    EXPECT_FALSE(c.IsEndConstraint());

    TEscConstr end(NoEscalationName, none, &area);
    EXPECT_TRUE(end.IsEndConstraint());
    EXPECT_FALSE(TEscConstr::IsNoEscalation(nullptr));
}

TEST_F(EscConstrModelTest, TheDefaultConstraintIsTheLastOnNoEscalation)
{
    TEscConstrType wait(QStringLiteral("maxWaitTime"));
    TEscConstrType none(NoEscalationName);
    TRQObject area(QString(), QStringLiteral("nor"));
    TEscConstrList list;
    list.Add(new TEscConstr(QStringLiteral("wait30"), wait, &area));
    // A constraint on another base does not count, so there is no default yet.
    EXPECT_EQ(list.DefaultConstraint(), nullptr);
    auto *a = new TEscConstr(QStringLiteral("aStay"), none, &area);
    auto *z = new TEscConstr(QStringLiteral("zStay"), none, &area);
    // Added against the order of the names: "aStay" comes last into the list, yet "zStay" is
    // expected, so the last one is not simply the one added last.
    list.Add(z);
    list.Add(a);
    EXPECT_EQ(list.DefaultConstraint(), z);
}

// Both names are one value: setting either changes the other, which is why the display name has to
// meet the limits of a key, with no spaces and at most 16 characters.
TEST_F(EscConstrModelTest, TheDisplayNameIsTheKeyName)
{
    TEscConstrType t(QStringLiteral("first"));
    t.SetGuiName(QStringLiteral("second"));
    EXPECT_EQ(t.DBName(), QStringLiteral("second"));
    t.SetDBName(QStringLiteral("third"));
    EXPECT_EQ(t.GuiName(), QStringLiteral("third"));
    QString err;
    EXPECT_FALSE(t.CheckGuiName(QStringLiteral("with space"), err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(t.CheckGuiName(QStringLiteral("abcdefghijklmnopq"), err)); // 17 characters
    EXPECT_TRUE(t.CheckGuiName(QStringLiteral("abcdefghijklmnop"), err));
}

TEST(EscalationErrorTexts, TextsByMethodAndCode)
{
    struct TCase
    {
        const char *Method;
        int Code;
        const char *Text;
    };
    // The same code reads differently by method: 2 is an illegal media for ARoutingSearchOrderAdd
    // but a missing routing order for ARoutingSearchOrderClean. A code without a text of its own
    // gives "Unknown error" with the number, and the last row shows the separate fallback that
    // names the procedure. Texts are compared exactly, including the double space in "same  as".
    const TCase cases[] = {
        {"ARoutingSearchOrderAdd", 2, "Illegal media (2)."},
        {"ARoutingSearchOrderDelAll", 3, "Illegal direction (3)."},
        {"ARoutingSearchOrderAdd", 4, "The organisation area does not exist."},
        {"ARoutingSearchOrderClean", 2, "The routing order was not found in the database"},
        {"ARoutingSearchOrderAddKey", 2, "The routing order was not found in the database"},
        {"ARoutingSearchOrderAddKey", 1, "Unknown error (1)."},
        {"ARoutingEscPointSet", 2, "The receiving organisation area does not exist."},
        {"ARoutingEscPointSet", 5, "Illegal direction (5)."},
        {"ARoutingEscPointSet", 6, "The escalation point already exists."},
        {"ARoutingEscPointSet", 7,
         "The receiving organisation area must not be the same  as the original organisation area"},
        {"ARoutingEscPointDel", 2, "The escalation point does not exist."},
        {"ARoutingEscPointDel", 3, "The escalation point is used in a routing."},
        {"ARoutingEscPointDel", 4, "Unknown error (4)."},
        {"ARoutingEscConBaseAdd", 2, "The name already exists."},
        {"ARoutingEscConBaseChange", 3, "Predefined base constraints may not be changed (3)."},
        {"ARoutingEscConBaseDel", 4, "The constraint is used in the routing table."},
        {"ARoutingEscConBaseAddParam", 4, "Invalid value for the parameter (4)."},
        {"ARoutingEscConBaseAddParam", 6, "Predefined base constraints may not be changed (6)."},
        {"ARoutingEscConBaseBaseCleanParams", 2, "The base constraint was not found in the database"},
        {"ARoutingEscConBaseBaseCleanParams", 3, "The constraint is used in the routing table."},
        {"ARoutingEscConAdd", 4, "The base constraint was not found in the database"},
        {"ARoutingEscConChange", 3, "The escalation constraint was not found in the database"},
        {"ARoutingEscConDel", 4, "The constraint is used in the routing table."},
        {"ARoutingEscConChangeParamValue", 2, "Text missing for procedure ARoutingEscConChangeParamValue and error 2"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + std::to_string(c.Code));
        EXPECT_EQ(ErrorCodeText(QString::fromUtf8(c.Method), c.Code), QString::fromUtf8(c.Text));
    }
}
