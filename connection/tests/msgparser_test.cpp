/*
 * Checks the reading and writing of message text and the cutting of messages out of a byte stream.
 * GetNextMsg adds each read to a buffer kept by the caller and takes out one whole message per
 * call as text; TextToMsg then turns such text into a header and a body, or returns null. Some
 * flaws are skipped and others reject the whole message, and the tables fix which is which. The
 * same buffer must be handed in from call to call, and the calls repeated until one returns false,
 * since a read may hold several messages.
 */
#include "msgparser.h"

#include "logcapture_helper.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TGravonMsg> Read(const QString &text)
{
    return TParser::TextToMsg(text);
}

} // namespace

TEST(MsgParserTest, KeepAliveReadsAndWritesBack)
{
    const QString text = "{[request~ok~F]~keepAlive=[]}";
    std::unique_ptr<TGravonMsg> msg = Read(text);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->Header()->GetAsIdentifier(0), "request");
    EXPECT_EQ(msg->Header()->GetAsIdentifier(1), "ok");
    EXPECT_EQ(msg->Header()->GetAsIdentifier(2), "F");
    EXPECT_EQ(msg->Body()->Name(), "keepAlive");
    EXPECT_EQ(msg->Body()->Count(), 0);
    EXPECT_EQ(TParser::MsgToText(*msg), text);
}

TEST(MsgParserTest, WellFormedTextsWriteBackIdentically)
{
    // Numbers are kept as written, so -1.5 returns unchanged, and closing characters inside quotes
    // do not count. The header may carry items past the third, and the body may have no name.
    const char *texts[] = {
        "{[request~ok~F]~keepAlive=[]}",
        "{[reply~ok~F]~connectClient=[(timeStamp=\"20240517 "
        "09:30:00\"~publicKey=\"\\{1234,65537\\}\"~codePage="
        "28591~pingTime=-1.5)]}",
        "{[event~ok~F]~areas=[(name=\"Sales (North)\"~id=7)~<\"a>b\"~x~-1.5~\"~\">]}",
        "{[reply~invalidDataFormatInRequest~F]~m=[inner=[a~\"b]~c\"]~[1~2]~()~<>~deep=[[[x]]]]}",
        "{[request~ok~F]~[unnamed~body]}",
        "{[reply~ok~F~\"extra\"~12]~x=[\"\\\"\\\\\\{\\}\"]}",
        "{[event~ok~F]~message=[(text=\"zwölf Ω 😀\")]}",
    };
    for (const char *raw : texts) {
        const QString text = QString::fromUtf8(raw);
        std::unique_ptr<TGravonMsg> msg = Read(text);
        ASSERT_TRUE(msg) << raw;
        EXPECT_EQ(TParser::MsgToText(*msg), text) << raw;
    }
}

TEST(MsgParserTest, LiteralWithQuoteBackslashAndBracesRoundTrips)
{
    const QString value = QStringLiteral("a \"quote\", a \\ and {braces} with ~ and ] inside");
    auto body = std::make_unique<TMetaList>("userMessage");
    // body keeps ownership, so kv is used only before body is moved into msg.
    TKeyValueList *kv = body->SetAsKeyValueList(0, nullptr);
    kv->SetAsLiteral("text", value);
    body->SetAsLiteral(1, value);
    TGravonMsg msg(std::move(body), std::make_unique<THeader>("request", "ok"));

    const QString wire = TParser::MsgToText(msg);
    // Only the quotes, the backslash and the braces are escaped; ~ and ] need no escape, since the
    // reader passes over a literal as a whole.
    const QString escaped = "\"a \\\"quote\\\", a \\\\ and \\{braces\\} with ~ and ] inside\"";
    EXPECT_EQ(wire, "{[request~ok~F]~userMessage=[(text=" + escaped + ")~" + escaped + "]}");

    std::unique_ptr<TGravonMsg> back = Read(wire);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Body()->GetAsKeyValueList(0)->GetAsLiteral("text"), value);
    EXPECT_EQ(back->Body()->GetAsLiteral(1), value);
}

// Server texts with brackets inside literals: the lists are scanned literal by
// literal, so an area named "Sales (North)" no longer cuts its list short.
TEST(MsgParserTest, ClosingCharactersInsideLiteralsDoNotEndLists)
{
    std::unique_ptr<TGravonMsg> msg =
        Read("{[reply~ok~F]~registerClient=[(orgArea=\"Sales (North)\"~result=ok)~"
             "<\"a>b\"~\"c~d\">~\"x]y\"~last]}");
    ASSERT_TRUE(msg);
    TKeyValueList *kv = msg->Body()->GetAsKeyValueList(0);
    EXPECT_EQ(kv->GetAsLiteral("orgArea"), "Sales (North)");
    EXPECT_EQ(kv->GetAsIdentifier("result"), "ok");
    TValueList *values = msg->Body()->GetAsValueList(1);
    ASSERT_EQ(values->Count(), 2);
    EXPECT_EQ(values->GetAsLiteral(0), "a>b");
    EXPECT_EQ(values->GetAsLiteral(1), "c~d");
    EXPECT_EQ(msg->Body()->GetAsLiteral(2), "x]y");
    EXPECT_EQ(msg->Body()->GetAsIdentifier(3), "last");
}

TEST(MsgParserTest, LenientReadings)
{
    // Each text is read and then written again, so written shows what survived. In [[a~~b~[c]]~d]
    // the empty atom ends the inner list after a; the rest, including the bracket pair of [c], is
    // passed over up to the inner list's own ], and d is still read. The text without outer braces
    // is accepted too, and writing adds them.
    const struct
    {
        const char *text;
        const char *written;
    } cases[] = {
        // A piece whose name is no identifier, or without "=", is skipped.
        {"{[reply~ok~F]~x=[(1a=x~b=y)]}", "{[reply~ok~F]~x=[(b=y)]}"},
        {"{[reply~ok~F]~x=[(junk~b=y~=z)]}", "{[reply~ok~F]~x=[(b=y)]}"},
        // Blanks outside literals are dropped.
        {"{[reply~ok~F]~ x = [ a ~ \"b c\" ~ ( k = 1 ~ l = \" v \" ) ~ < 2 > ]}",
         "{[reply~ok~F]~x=[a~\"b c\"~(k=1~l=\" v \")~<2>]}"},
        // An empty atom ends its list quietly; the enclosing list goes on.
        {"{[reply~ok~F]~x=[a~~b]}", "{[reply~ok~F]~x=[a]}"},
        {"{[reply~ok~F]~x=[[a~~b~[c]]~d]}", "{[reply~ok~F]~x=[[a]~d]}"},
        {"{[reply~ok~F]~x=[<a~~b>~d]}", "{[reply~ok~F]~x=[<a>~d]}"},
        // Header items of no kind keep their position as empty items.
        {"{[reply~ok~F~+x~\"lit\"~12]~x=[]}", "{[reply~ok~F~~\"lit\"~12]~x=[]}"},
        // A literal in the header is unescaped.
        {"{[reply~ok~\"a\\\\b\"]~x=[]}", "{[reply~ok~\"a\\\\b\"]~x=[]}"},
        // Lists at the very end of the text end quietly.
        {"[event~ok~F]~x=[a~(k=1", "{[event~ok~F]~x=[a~(k=1)]}"},
        // A repeated name keeps both pairs; look-ups find the first.
        {"{[reply~ok~F]~x=[(k=1~k=2)]}", "{[reply~ok~F]~x=[(k=1~k=2)]}"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TGravonMsg> msg = Read(QString::fromUtf8(c.text));
        ASSERT_TRUE(msg) << c.text;
        EXPECT_EQ(TParser::MsgToText(*msg), QString::fromUtf8(c.written)) << c.text;
    }
    std::unique_ptr<TGravonMsg> twice = Read("{[reply~ok~F]~x=[(k=1~k=2)]}");
    EXPECT_EQ(twice->Body()->GetAsKeyValueList(0)->GetAsInteger("k"), 1);
}

TEST(MsgParserTest, MalformedTextsGiveNoMessage)
{
    // 200 levels exceed MaxNesting, so the text is rejected although its brackets balance.
    const std::string deep = "{[reply~ok~F]~x=" + std::string(200, '[') + std::string(200, ']') + "}";
    // These reject the whole message, unlike near neighbours in the lenient table: (a=) fails
    // where a piece without = is skipped, and +1 in the body fails where +x in the header becomes
    // an empty item. The bytes c3 a9 are é in UTF-8, a letter but not an ASCII one.
    const struct
    {
        std::string text;
        const char *why;
    } cases[] = {
        {"", "empty"},
        {"{}", "no header"},
        {"{[request~ok~F]}", "no ]~ after the header"},
        {"{[query~ok~F]~x=[]}", "kind not request, reply or event"},
        {"{[Request~ok~F]~x=[]}", "kind compared exactly"},
        {"{[request]~x=[]}", "no ~ after the kind"},
        {"{[request~1ok~F]~x=[]}", "status not an identifier"},
        {"{[request~~F]~x=[]}", "empty status"},
        {"{[request~ok~F]~}", "body shorter than two characters"},
        {"{[request~ok~F]~<a>}", "body not a meta list"},
        {"{[request~ok~F]~\"x\"}", "body an atom"},
        {"{[request~ok~F]~1x=[]}", "body name not an identifier"},
        {"{[request~ok~F]~x=[(a=)]}", "pair with nothing after ="},
        {"{[request~ok~F]~x=[(a=b c)]}", "pair value not an atom"},
        {"{[request~ok~F]~x=[(a=\"b\"c)]}", "text after a literal value"},
        {"{[request~ok~F]~x=[(a=(b))]}", "nested parentheses"},
        {"{[request~ok~F]~x=[+1]}", "atom of no kind"},
        {"{[request~ok~F]~x=[a b]}", "two atoms without a separator"},
        {"{[request~ok~F]~x=[1-2]}", "number with an inner -"},
        {"{[request~ok~F]~x=[<[a]>]}", "meta list inside a value list"},
        {"{[request~ok~F]~x=[\"abc]}", "literal without its closing quote"},
        {"{[request~ok~F]~x=[a~y=(b)]}", "named list without ["},
        {"{[request~ok~F]~x=[\xc3\xa9]}", "identifier of non-ASCII letters"},
        {deep, "nesting deeper than the limit"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(Read(QString::fromStdString(c.text))) << c.why;
    }
    // Nesting up to the limit still reads.
    const int depth = TParser::MaxNesting - 1;
    // The brackets include the body's own list after x=, so MaxNesting - 2 lists are nested inside
    // it.
    const std::string allowed = "{[reply~ok~F]~x=" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_TRUE(Read(QString::fromStdString(allowed)));
}

TEST(MsgParserTest, MaskedMessageText)
{
    // encryptionKey is a number here, so its stars have no quotes; orgArea is not among the names
    // and stays readable.
    std::unique_ptr<TGravonMsg> msg = Read("{[request~ok~F]~registerClient=[(userName=\"anna\"~password="
                                           "\"pw\"~encryptionKey=123~orgArea=\"S\")]}");
    ASSERT_TRUE(msg);
    EXPECT_EQ(
        TParser::MsgToMaskedText(*msg, {"userName", "password", "encryptionKey"}),
        "{[request~ok~F]~registerClient=[(userName=\"*****\"~password=\"*****\"~encryptionKey=*****~orgArea="
        "\"S\")]}");
}

// Keeps the bytes not yet used in FBuffer between reads. GoogleTest builds a new fixture for each
// test, so buffer and log start empty.
class GetNextMsgTest : public ::testing::Test
{
protected:
    TLogCapture FLog;
    QByteArray FBuffer;

    // Feeds one read and collects every message it completes.
    QStringList Feed(const QByteArray &bytes)
    {
        // GetNextMsg takes data by reference and consumes it, which needs a copy that can change.
        // The later rounds of the loop then work on what is left in FBuffer.
        QByteArray data = bytes;
        QStringList texts;
        QString text;
        while (TParser::GetNextMsg(text, data, FBuffer)) {
            texts.append(text);
        }
        return texts;
    }
};

TEST_F(GetNextMsgTest, TwoMessagesInOneRead)
{
    const QStringList texts = Feed("{[request~ok~F]~keepAlive=[]}{[reply~ok~F]~x=[(a=1)]}");
    EXPECT_EQ(texts, QStringList({"{[request~ok~F]~keepAlive=[]}", "{[reply~ok~F]~x=[(a=1)]}"}));
    EXPECT_TRUE(FBuffer.isEmpty());
    EXPECT_EQ(FLog.Count("GetNextMsg", "IncompleteMsg"), 0);
}

TEST_F(GetNextMsgTest, OneMessageOverThreeReads)
{
    EXPECT_TRUE(Feed("{[request~o").isEmpty());
    EXPECT_TRUE(Feed("k~F]~keepAl").isEmpty());
    // One entry for each read that left a message unfinished.
    EXPECT_EQ(FLog.Count("GetNextMsg", "IncompleteMsg"), 2);
    EXPECT_EQ(Feed("ive=[]}{[req"), QStringList({"{[request~ok~F]~keepAlive=[]}"}));
    EXPECT_EQ(FBuffer, "{[req"); // the start of the next message waits
}

TEST_F(GetNextMsgTest, EscapedBraceInsideALiteralDoesNotEndTheMessage)
{
    const QByteArray message = "{[event~ok~F]~x=[\"a\\}b\"]}";
    // The escaped brace falls at the start of the second read: the byte
    // before it is still consulted.
    const qsizetype brace = message.indexOf('}');
    // The first closing brace is the escaped one at index 20, so this read ends with the
    // backslash. Judged without that byte, the brace would end the message too early.
    EXPECT_TRUE(Feed(message.left(brace)).isEmpty());
    const QStringList texts = Feed(message.mid(brace));
    ASSERT_EQ(texts.size(), 1);
    std::unique_ptr<TGravonMsg> msg = TParser::TextToMsg(texts[0]);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->Body()->GetAsLiteral(0), "a}b");
}

TEST_F(GetNextMsgTest, MultiByteCharacterSplitAcrossReads)
{
    const QByteArray message = QString("{[event~ok~F]~x=[\"Ω\"]}").toUtf8();
    const qsizetype split = message.indexOf("\xce") + 1; // inside the two bytes of the omega
    // Omega is ce a9 in UTF-8 and this read ends after ce. The buffer must hold bytes that are
    // decoded only once the message is whole; decoding each read by itself would spoil the
    // character.
    EXPECT_TRUE(Feed(message.left(split)).isEmpty());
    EXPECT_EQ(Feed(message.mid(split)), QStringList({QString("{[event~ok~F]~x=[\"Ω\"]}")}));
}

TEST_F(GetNextMsgTest, WaitsOnEmptyOrOpeningBrace)
{
    EXPECT_TRUE(Feed("").isEmpty());
    EXPECT_EQ(FLog.Count("GetNextMsg", "IncompleteMsg"), 0);
    // A lone brace is a possible message start, so it waits instead of raising.
    EXPECT_TRUE(Feed("{").isEmpty());
    EXPECT_EQ(FBuffer, "{");
}

TEST_F(GetNextMsgTest, BufferNotStartingWithBraceRaisesAndStartsAfresh)
{
    QByteArray data = "xyz{[request~ok~F]~keepAlive=[]}";
    QString text;
    try {
        TParser::GetNextMsg(text, data, FBuffer);
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        // The error quotes the whole buffer, including the valid message behind xyz, which is lost
        // as well.
        EXPECT_EQ(e.Message(), "Malformed message: xyz{[request~ok~F]~keepAlive=[]}");
    }
    // Both must be empty after the error; a leftover xyz would make the next call raise again.
    EXPECT_TRUE(FBuffer.isEmpty());
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(Feed("{[request~ok~F]~keepAlive=[]}"), QStringList({"{[request~ok~F]~keepAlive=[]}"}));

    // Garbage after a whole message is reported on the next call.
    data = "{[request~ok~F]~keepAlive=[]}\r\n";
    // The first call returns the message and leaves the line break, which is no opening brace, for
    // the second call to refuse.
    EXPECT_TRUE(TParser::GetNextMsg(text, data, FBuffer));
    EXPECT_THROW(TParser::GetNextMsg(text, data, FBuffer), ERQException);
}
