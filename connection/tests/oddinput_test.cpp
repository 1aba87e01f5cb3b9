// The checks of the fuzz targets, run once over a fixed table of odd inputs and
// a deterministic batch of generated ones, so that every normal test run
// exercises the reader and the stream cutter on input no server should send.
#include "connection/fuzz/fuzzchecks.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char *const OddInputs[] = {
    "",
    "{",
    "}",
    "{}",
    "{{{{",
    "}}}}",
    "\\}",
    "{\\}",
    "{[",
    "{[]~}",
    "{[~]~[]}",
    "{[request~ok~F]~",
    "{[request~ok~F]~x",
    "{[request~ok~F]~x=",
    "{[request~ok~F]~x=[",
    "{[request~ok~F]~x=[\"",
    "{[request~ok~F]~x=[\"\\",
    "{[request~ok~F]~x=[\"\\\"]}",
    "{[request~ok~F]~x=[(]}",
    "{[request~ok~F]~x=[(=]}",
    "{[request~ok~F]~x=[(a=]}",
    "{[request~ok~F]~x=[(a==b)]}",
    "{[request~ok~F]~x=[(a=\"b)]}",
    "{[request~ok~F]~x=[<]}",
    "{[request~ok~F]~x=[<~>]}",
    "{[request~ok~F]~x=[<\"a>]}",
    ("{[request~ok~F]~x=[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
    "[["),
    "{[request~ok~F]~x=[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
    "{[request~ok~F]~x=[~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~]}",
    "{[request~ok~F]~x=[a=[b=[c=[d=[e=[f]]]]]]}",
    "{[request~ok~F]~x=[a=[~]~b]}",
    "{[request~ok~F]~x=[-]}",
    "{[request~ok~F]~x=[-.-]}",
    "{[request~ok~F]~x=[.]}",
    "{[request~ok~F]~x=[a.b_c.9]}",
    "{[request~ok~F]~=[]}",
    "{[request~ok~F]~ = [ ] }",
    "{[request~ok~F~\"]~x=[]}",
    "{[request~ok~F~\"\"]~x=[]}",
    "{[request~ok~F~\"\\\"]~x=[]}",
    "{[request~ok~]~x=[]}",
    "{[request~ok~.]~x=[]}",
    "{[request~ok~F]~x=[(a=.5~b=-)]}",
    "{[request~ok~F]~x=[\x01\x02\x7f]}",
    "{[request~ok~F]~x=[\"\xff\xfe\xc3\"]}",
    "{[request~ok~F]~x=[\"\xed\xa0\x80\"]}",
    "{[request~ok~F]~keepAlive=[]}{[request~ok~F]~keepAlive=[]}xyz",
    "{[request~ok~F]~keepAlive=[]}{",
    "{[request~ok~F]~keepAlive=[]}\\",
    "\r\n{[request~ok~F]~keepAlive=[]}",
};

// Valid messages that the generator mutates.
const char *const Seeds[] = {
    "{[request~ok~F]~keepAlive=[]}",
    ("{[reply~ok~F]~connectClient=[(timeStamp=\"20240517 "
    "09:30:00\"~publicKey=\"\\{12,3\\}\"~codePage=28591)]}"),
    "{[event~ok~F]~areas=[(name=\"Sales (North)\"~id=7)~<\"a>b\"~x~-1.5>~inner=[[1~2]~()]]}",
};

QByteArray Mutate(QByteArray text, std::mt19937 &random)
{
    static const char alphabet[] = "{}[]()<>~=\"\\ -.aZ09_\xc3\xa9";
    std::uniform_int_distribution<int> what(0, 2);
    std::uniform_int_distribution<int> edits(1, 4);
    std::uniform_int_distribution<int> letter(0, int(sizeof(alphabet)) - 2);
    for (int n = edits(random); n > 0; --n) {
        std::uniform_int_distribution<qsizetype> where(0, text.size());
        const qsizetype pos = where(random);
        const char c = alphabet[letter(random)];
        switch (what(random)) {
        case 0:
            text.insert(pos, c);
            break;
        case 1:
            if (pos < text.size()) {
                text[pos] = c;
            }
            break;
        default:
            text.remove(pos, 1);
            break;
        }
    }
    return text;
}

QByteArray RandomText(std::mt19937 &random)
{
    static const char alphabet[] = "{}[]()<>~=\"\\ -.aZ09_";
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> letter(0, int(sizeof(alphabet)) - 2);
    QByteArray text = "{[request~ok~F]~";
    for (int n = length(random); n > 0; --n) {
        text += alphabet[letter(random)];
    }
    return text + "}";
}

void CheckBoth(const QByteArray &input)
{
    const QString read = fuzzchecks::CheckTextToMsg(QString::fromUtf8(input));
    EXPECT_TRUE(read.isEmpty()) << read.toStdString() << "\n input: " << input.toStdString();
    const QString cut = fuzzchecks::CheckGetNextMsg(input);
    EXPECT_TRUE(cut.isEmpty()) << cut.toStdString() << "\n input: " << input.toStdString();
}

} // namespace

TEST(OddInputTest, TableOfOddInputs)
{
    for (const char *input : OddInputs) {
        CheckBoth(QByteArray(input));
    }
    // A long message in one piece and a long run of unfinished bytes.
    CheckBoth("{[reply~ok~F]~x=[" + QByteArray(100000, 'a') + "]}");
    CheckBoth("{" + QByteArray(100000, '\\'));
}

TEST(OddInputTest, GeneratedInputs)
{
    std::mt19937 random(20240517); // fixed: the same inputs on every run
    for (int i = 0; i < 1500; ++i) {
        CheckBoth(Mutate(Seeds[i % std::size(Seeds)], random));
        CheckBoth(RandomText(random));
    }
}

// Some mutated texts must still read: the generator really reaches the reader.
TEST(OddInputTest, GeneratedInputsReachTheReader)
{
    std::mt19937 random(7);
    int read = 0;
    for (int i = 0; i < 300; ++i) {
        if (TParser::TextToMsg(QString::fromUtf8(RandomText(random)))) {
            ++read;
        }
    }
    EXPECT_GT(read, 0);
}

TEST(OddInputTest, FrameStreamOfOddBytes)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x02\x00", 2),
        QByteArray("\x02\x03\x00\x00\x00", 5),     // a header cut short
        QByteArray("\x02\x01\x00\x00\x00\x00", 6), // an empty frame
        QByteArray("\x7f\x02\x00\x00\x00\x05"
                   "abcdefgh",
                   14), // a frame and a partial header
        QByteArray("\x10\x04\xff\xff\xff\xff"
                   "x",
                   7),                                                    // a frame far beyond the bound
        QByteArray("\x03\x05{[request~ok~F]~a=[1]}\n{[reply~ok~F]}\n\n"), // messages as frames
        QByteArray("\xfe\x0a") + QByteArray(3000, '\x00'),
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        const QString failure = fuzzchecks::CheckFrameStream(bytes);
        EXPECT_TRUE(failure.isEmpty()) << "case " << index << ": " << failure.toStdString();
        ++index;
    }
    std::mt19937 random(20240518); // fixed: the same inputs on every run
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes;
        for (int n = byte(random); n > 0; --n) {
            bytes += char(byte(random));
        }
        if (bytes.size() > 6 && i % 2 == 0) {
            // A plausible header: a small length.
            bytes[2] = bytes[3] = bytes[4] = 0;
        }
        const QString failure = fuzzchecks::CheckFrameStream(bytes);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
}
