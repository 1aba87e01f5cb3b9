/*
 * Checks the typed lists that make up a message and the text they write. A list holds items of a
 * kind, such as identifier, number or literal, and a meta list can also own nested lists. Setters
 * store a value, typed getters raise EGravonAPITypeError when the kind does not fit, and ToText
 * joins the items with ~ inside brackets that show the list type. A message pairs a header with a
 * body that is a meta list. Masking applies just to the text being written, so stored values stay
 * as they were.
 */
#include "gravonmsg.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs f and checks that it raises EGravonAPITypeError with this module,
// procedure and message.
void ExpectTypeError(const std::function<void()> &f, const QString &module, const QString &proc,
                     const QString &message)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << message.toStdString();
    } catch (const EGravonAPITypeError &e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.Module(), module);
        EXPECT_EQ(e.ProcedureName(), proc);
    }
}

} // namespace

TEST(ItemListTest, GetAsIntegerReadsOnlyValidIntegers)
{
    // Two outcomes are kept apart: text that starts like a number but is no 32-bit integer gives
    // -2147483647, while an item of another kind raises. 1.5 has a fraction, - has no digits and
    // 99999999999 is too large, yet all three still count as itNum.
    const struct
    {
        const char *text;
        int expected;
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"1.5", -2147483647},
        {"-", -2147483647},
        {"99999999999", -2147483647},
        {"0", 0},
        {"2147483647", 2147483647},
    };
    for (const auto &c : cases) {
        TValueList list;
        list.SetAsNum(0, c.text);
        EXPECT_EQ(list.GetItemType(0), itNum) << c.text;
        EXPECT_EQ(list.GetAsInteger(0), c.expected) << c.text;
    }
}

TEST(ItemListTest, TypedGettersRefuseOtherKinds)
{
    TValueList list;
    list.SetAsIdentifier(0, "name");
    list.SetAsLiteral(1, "text");
    list.SetAsNum(2, "5");

    EXPECT_EQ(list.GetAsIdentifier(0), "name");
    EXPECT_EQ(list.GetAsLiteral(1), "text");
    EXPECT_EQ(list.GetAsInteger(2), 5);

    ExpectTypeError([&] { list.GetAsIdentifier(1); }, "TItemList", "GetAsIdentifier",
                    "Value is not identifier");
    ExpectTypeError([&] { list.GetAsInteger(0); }, "TItemList", "GetAsInteger", "Value is not integer");
    ExpectTypeError([&] { list.GetAsLiteral(2); }, "TItemList", "GetAsLiteral", "Value is not literal");
    // Beyond the end is an empty item, not a crash.
    EXPECT_EQ(list.GetItemType(7), itEmpty);
    ExpectTypeError([&] { list.GetAsIdentifier(7); }, "TItemList", "GetAsIdentifier",
                    "Value is not identifier");
    EXPECT_EQ(list.GetAsString(7), "");
}

TEST(ItemListTest, SettingBeyondTheEndPadsWithEmptyItems)
{
    TMetaList meta;
    meta.SetAsIdentifier(3, "x");
    EXPECT_EQ(meta.Count(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(meta.GetItemType(i), itEmpty);
    }
    // Empty items write nothing but still take a separator, so x at index 3 follows three of them.
    EXPECT_EQ(meta.ToText(), "[~~~x]");

    TValueList values;
    values.SetAsIdentifier(3, "x");
    EXPECT_EQ(values.ToText(), "<~~~x>");
}

TEST(ItemListTest, UnknownFirstCharacterRaisesWhenTheKindIsNeeded)
{
    // The setter does not check the text. + starts no known kind, so the error appears only when
    // the kind is needed, here by GetItemType and by ToText.
    TValueList list;
    list.SetAsNum(0, "+5"); // stored as given
    ExpectTypeError([&] { list.GetItemType(0); }, "TValueList", "CharType", "Unknown Meta Item Type!");
    ExpectTypeError([&] { (void)list.ToText(); }, "TValueList", "CharType", "Unknown Meta Item Type!");
}

TEST(ItemListTest, LiteralsKeepTheirValueAndAreWrittenEscaped)
{
    const QString value = QStringLiteral("say \"hi\" \\ {x} ~]");
    TValueList list;
    list.SetAsLiteral(0, value);
    EXPECT_EQ(list.GetItemType(0), itLiteral);
    EXPECT_EQ(list.GetAsLiteral(0), value);
    EXPECT_EQ(list.GetAsString(0), value);
    // Quotes, backslash and both braces gain a backslash, while ~ and ] stay bare. The reader
    // would take an unescaped closing brace for the end of the message.
    EXPECT_EQ(list.ToText(), "<\"say \\\"hi\\\" \\\\ \\{x\\} ~]\">");

    list.SetAsLiteral(1, "");
    EXPECT_EQ(list.GetItemType(1), itLiteral); // an empty literal is still a literal
    EXPECT_EQ(list.ToText(), "<\"say \\\"hi\\\" \\\\ \\{x\\} ~]\"~\"\">");
}

TEST(KeyValueListTest, GettersByName)
{
    TKeyValueList kv;
    kv.SetAsIdentifier("state", "ready");
    kv.SetAsInteger("count", -3);
    kv.SetAsLiteral("text", "a\"b");
    kv.SetAsBool("on", true);
    kv.SetAsBool("off", false);
    kv.SetAsIdentifier("flag", "yes");

    EXPECT_EQ(kv.GetAsIdentifier("state"), "ready");
    EXPECT_EQ(kv.GetAsInteger("count"), -3);
    EXPECT_EQ(kv.GetAsLiteral("text"), "a\"b");
    EXPECT_EQ(kv.GetAsString("text"), "a\"b");
    EXPECT_TRUE(kv.GetAsBool("on"));
    EXPECT_FALSE(kv.GetAsBool("off"));
    EXPECT_EQ(kv.GetItemType("count"), itNum);
    // An absent name is quiet for the kind and the plain string, but the typed getters below raise
    // for it.
    EXPECT_EQ(kv.GetItemType("absent"), itEmpty);
    EXPECT_EQ(kv.GetAsString("absent"), "");
    EXPECT_TRUE(kv.HasName("state"));
    EXPECT_FALSE(kv.HasName("State")); // names compare exactly
    EXPECT_EQ(kv.GetName(1), "count");

    // The lambdas hold kv by reference and run inside this test, while it is alive. For an absent
    // name GetAsBool does not say Empty value as the others do, but gives the same message as for
    // a value that is no boolean.
    const struct
    {
        std::function<void()> call;
        const char *proc;
        const char *message;
    } errors[] = {
        {[&] { kv.GetAsIdentifier("absent"); }, "GetAsIdentifier", "Empty value"},
        {[&] { kv.GetAsInteger("absent"); }, "GetAsInteger", "Empty value"},
        {[&] { kv.GetAsLiteral("absent"); }, "GetAsLiteral", "Empty value"},
        {[&] { kv.GetAsIdentifier("count"); }, "GetAsIdentifier", "Value is not identifier"},
        {[&] { kv.GetAsInteger("state"); }, "GetAsInteger", "Value is not integer"},
        {[&] { kv.GetAsLiteral("state"); }, "GetAsLiteral", "Value is not literal"},
        {[&] { kv.GetAsBool("absent"); }, "GetAsBool", "Value is not boolean: "},
        {[&] { kv.GetAsBool("flag"); }, "GetAsBool", "Value is not boolean: "},
        {[&] { kv.GetAsBool("text"); }, "GetAsBool", "Value is not boolean: "},
    };
    for (const auto &e : errors) {
        ExpectTypeError(e.call, "TKeyValueList", e.proc, e.message);
    }
}

TEST(KeyValueListTest, SettersReplaceAppendAndRemove)
{
    TKeyValueList kv;
    kv.SetAsIdentifier("a", "x");
    kv.SetAsNum("b", "1.5");
    kv.SetAsLiteral("c", "");
    EXPECT_EQ(kv.ToText(), "(a=x~b=1.5~c=\"\")");

    kv.SetAsInteger("a", 7); // replaced in place
    EXPECT_EQ(kv.ToText(), "(a=7~b=1.5~c=\"\")");

    kv.SetAsIdentifier("a", ""); // an empty identifier removes the pair
    kv.SetAsNum("b", "");
    // Removal applies to empty identifiers and numbers. The literal c survives, because an empty
    // literal is a value and is written as a pair of quotes.
    EXPECT_EQ(kv.ToText(), "(c=\"\")");
    EXPECT_EQ(kv.Count(), 1);

    // A pair without an atom value writes only its separator.
    kv.AddPair("d", itIdentifier, "");
    // AddPair appends without the removal rule of the setters, so d stays in the list and leaves
    // the gap between the two ~.
    kv.AddPair("e", itNum, "2");
    EXPECT_EQ(kv.ToText(), "(c=\"\"~~e=2)");
}

TEST(KeyValueListTest, IntegerDefaultsAndCopies)
{
    TKeyValueList kv;
    kv.SetAsNum("port", "5001");
    kv.SetAsIdentifier("name", "host");
    kv.SetAsLiteral("quoted", "12");
    EXPECT_EQ(kv.GetValueAsIntDef("port", -1), 5001);
    EXPECT_EQ(kv.GetValueAsIntDef("name", -1), -1);
    // Digits inside quotes are a literal, not a number, so the default is returned instead of 12.
    EXPECT_EQ(kv.GetValueAsIntDef("quoted", -1), -1);
    EXPECT_EQ(kv.GetValueAsIntDef("absent", 60), 60);

    std::unique_ptr<TKeyValueList> copy = TKeyValueList::CreateCopy(kv);
    kv.SetAsNum("port", "1");
    EXPECT_EQ(copy->ToText(), "(port=5001~name=host~quoted=\"12\")");
}

TEST(KeyValueListTest, MaskedTextHidesNamedValues)
{
    // The kind decides the form: literals keep their quotes around the stars, identifiers and
    // numbers show bare stars. The number of stars is fixed, so it does not give away the length
    // of the value. Names match exactly, so Password is not covered by the key password.
    const struct
    {
        std::function<void(TKeyValueList &)> fill;
        const char *masked;
    } cases[] = {
        {[](TKeyValueList &kv) { kv.SetAsLiteral("password", "s3cret"); }, "(password=\"*****\")"},
        {[](TKeyValueList &kv) { kv.SetAsIdentifier("password", "s3cret"); }, "(password=*****)"},
        {[](TKeyValueList &kv) { kv.SetAsNum("password", "1234"); }, "(password=*****)"},
        {[](TKeyValueList &kv) { kv.SetAsLiteral("Password", "s3cret"); }, "(Password=\"s3cret\")"},
        {[](TKeyValueList &kv) {
             kv.SetAsLiteral("userName", "anna");
             kv.SetAsLiteral("orgArea", "Sales");
         },
         "(userName=\"*****\"~orgArea=\"Sales\")"},
    };
    const QStringList keys{"password", "userName"};
    for (const auto &c : cases) {
        TKeyValueList kv;
        c.fill(kv);
        EXPECT_EQ(kv.ToMaskedText(keys), c.masked);
        EXPECT_FALSE(kv.ToText().contains("*****")); // the wire text stays plain
    }
}

TEST(MetaListTest, MaskingReachesNestedListsButNotValueLists)
{
    TMetaList body("registerClient");
    TMetaList *inner = body.SetAsMetaList(0, std::make_unique<TMetaList>("login"));
    // Passing nullptr makes the parent create an empty nested list. The returned pointer is
    // borrowed: the parent owns the object.
    inner->SetAsKeyValueList(0, nullptr)->SetAsLiteral("password", "pw");
    TValueList *values = body.SetAsValueList(1, nullptr);
    values->SetAsLiteral(0, "password");
    body.SetAsKeyValueList(2, nullptr)->SetAsLiteral("encryptionKey", "123");

    EXPECT_EQ(body.ToText(),
              "registerClient=[login=[(password=\"pw\")]~<\"password\">~(encryptionKey=\"123\")]");
    // Names are matched, not values: the text password inside <> belongs to no name and stays,
    // while pairs are masked at both depths.
    EXPECT_EQ(body.ToMaskedText({"password", "encryptionKey"}),
              "registerClient=[login=[(password=\"*****\")]~<\"password\">~(encryptionKey=\"*****\")]");
}

TEST(MetaListTest, NestedListsByKind)
{
    TMetaList list;
    list.SetAsMetaList(0, std::make_unique<TMetaList>("sub"));
    list.SetAsValueList(1, std::make_unique<TValueList>());
    list.SetAsKeyValueList(2, std::make_unique<TKeyValueList>());
    list.SetAsIdentifier(3, "atom");

    EXPECT_EQ(list.GetItemType(0), itMetaList);
    EXPECT_EQ(list.GetItemType(1), itValueList);
    EXPECT_EQ(list.GetItemType(2), itKeyValueList);
    EXPECT_EQ(list.GetAsMetaList(0)->Name(), "sub");
    EXPECT_NE(list.GetAsValueList(1), nullptr);
    EXPECT_NE(list.GetAsKeyValueList(2), nullptr);
    EXPECT_EQ(list.ToText(), "[sub=[]~<>~()~atom]");

    // Index 9 lies past the end and raises the same error as a wrong kind, so no null pointer
    // comes back.
    for (int index : {1, 2, 3, 9}) {
        ExpectTypeError([&] { list.GetAsMetaList(index); }, "TMetaList", "GetAsMetaList",
                        "MetaItem is not MetaList");
    }
    for (int index : {0, 2, 3}) {
        ExpectTypeError([&] { list.GetAsValueList(index); }, "TMetaList", "GetAsValueList",
                        "MetaItem is not ValueList");
    }
    for (int index : {0, 1, 3}) {
        ExpectTypeError([&] { list.GetAsKeyValueList(index); }, "TMetaList", "GetAsKeyValueList",
                        "MetaItem is not KeyValueList");
    }

    // Replacing a nested list by an atom drops the list.
    list.SetAsLiteral(0, "gone");
    EXPECT_EQ(list.ToText(), "[\"gone\"~<>~()~atom]");
}

TEST(GravonMsgTest, HeaderAndBodyMakeTheMessage)
{
    // The body comes first in the constructor, though the header is written first. Two arguments
    // fill the header's first two items; THeader adds the F itself.
    TGravonMsg msg(std::make_unique<TMetaList>("keepAlive"), std::make_unique<THeader>("request", "ok"));
    EXPECT_EQ(msg.Header()->ToText(), "[request~ok~F]");
    EXPECT_EQ(msg.Body()->ToText(), "keepAlive=[]");

    // Null parts are replaced by empty ones, so Header() and Body() can be used without a null
    // check.
    TGravonMsg empty(nullptr, nullptr);
    EXPECT_EQ(empty.Header()->Count(), 0);
    EXPECT_EQ(empty.Body()->Count(), 0);
}
