// Reading what an IMAP server sends: whole responses cut from pieces however they arrive, their
// values, and the bounds no server can move.

#include "imap/ResponseReader.h"

#include <gtest/gtest.h>
#include <vector>

namespace mervantic::imap {
namespace {

// Drains every whole response the reader holds. next() yields them one at a time in arrival order
// and an empty optional once none is whole, so the bytes of an unfinished response stay in the
// reader.
std::vector<Response> readAll(ResponseReader& reader) {
    std::vector<Response> responses;
    while (std::optional<Response> response = reader.next())
        responses.push_back(std::move(*response));
    return responses;
}

// The same bytes, given at once and a byte at a time, make the same responses.
TEST(ResponseReader, WholeResponsesComeOutHoweverTheBytesArrive) {
    // Seven lines make six responses. The FETCH announces {34}, and the 34 bytes after it are the
    // literal: 11 for "From: a@b\r\n", 14 for the Subject line, 7 for "hello\r\n" and 2 for the
    // blank line. Its response then continues with FLAGS.
    const QByteArray bytes = "* OK [CAPABILITY IMAP4rev1 IDLE UIDPLUS] Dovecot ready.\r\n"
                             "* 3 EXISTS\r\n"
                             "* OK [UIDVALIDITY 3857529045] UIDs valid\r\n"
                             "* 1 FETCH (UID 17 BODY[HEADER.FIELDS (FROM SUBJECT)] {34}\r\n"
                             "From: a@b\r\nSubject: {5}\r\nhello\r\n\r\n FLAGS (\\Seen))\r\n"
                             "+ idling\r\n"
                             "a2 OK [READ-WRITE] Select completed.\r\n";
    // Each pass starts a fresh reader. The byte-at-a-time feed breaks every CRLF and the {34}
    // count across add() calls, yet it must end with the same responses as the whole feed.
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "a byte at a time" : "at once");
        ResponseReader reader;
        if (byteByByte) {
            for (const char c : bytes)
                reader.add(QByteArrayView(&c, 1));
        } else {
            reader.add(bytes);
        }
        // failure() holds the reason text, which is printed only if the reader gave up.
        ASSERT_FALSE(reader.failed()) << reader.failure().toStdString();
        const std::vector<Response> read = readAll(reader);
        ASSERT_EQ(read.size(), 6u);
        EXPECT_EQ(read[0].status, "OK");
        // The bracketed code becomes four values, CAPABILITY and its three words. text keeps only
        // what follows the closing bracket.
        ASSERT_EQ(read[0].code.size(), 4);
        EXPECT_EQ(read[0].code[0].keyword(), "CAPABILITY");
        EXPECT_EQ(read[0].code[2].text, "IDLE");
        EXPECT_EQ(read[0].text, "Dovecot ready.");
        // The star is not a value, so "3" and "EXISTS" are the two.
        ASSERT_EQ(read[1].values.size(), 2);
        EXPECT_EQ(read[1].values[0].number(), 3u);
        EXPECT_EQ(read[1].values[1].keyword(), "EXISTS");
        // 3857529045 is below 2^32, so number() gives it back whole.
        EXPECT_EQ(read[2].code[1].number(), 3857529045u);
        const QList<Value>& fetch = read[3].values;
        ASSERT_EQ(fetch.size(), 3);
        EXPECT_EQ(fetch[1].keyword(), "FETCH");
        ASSERT_TRUE(fetch[2].isList());
        const QList<Value>& items = fetch[2].items;
        // The six items are UID, 17, the section, the literal, FLAGS and the flag list. The
        // section keeps the spaces and parentheses inside its brackets as one atom.
        ASSERT_EQ(items.size(), 6);
        EXPECT_EQ(items[1].number(), 17u);
        EXPECT_EQ(items[2].text, "BODY[HEADER.FIELDS (FROM SUBJECT)]");
        EXPECT_EQ(items[3].kind, Value::Kind::Literal);
        // A literal's bytes are its own, whatever they hold (here a line that looks like one).
        EXPECT_EQ(items[3].text, "From: a@b\r\nSubject: {5}\r\nhello\r\n\r\n");
        EXPECT_EQ(items[5].items.at(0).text, "\\Seen");
        // A continuation's text is what follows "+ ".
        EXPECT_EQ(read[4].kind, Response::Kind::Continuation);
        EXPECT_EQ(read[4].text, "idling");
        EXPECT_EQ(read[5].kind, Response::Kind::Tagged);
        EXPECT_EQ(read[5].tag, "a2");
        EXPECT_EQ(read[5].code[0].keyword(), "READ-WRITE");
    }
}

TEST(ResponseReader, ValuesOfEveryKind) {
    QString why;
    // parse reads a single line without its CRLF and writes the reason into why when it refuses
    // the line.
    const std::optional<Response> response = ResponseReader::parse(
        R"(* LIST (\HasNoChildren) "/" "a \"quoted\" \\ name" NIL nil 4294967296 0)", 32, &why);
    ASSERT_TRUE(response) << why.toStdString();
    const QList<Value>& values = response->values;
    // There are eight values. NIL in either case is Nil, the quoted string loses its escapes, and
    // 4294967296 is 2^32, one past the largest value number() returns.
    ASSERT_EQ(values.size(), 8);
    EXPECT_EQ(values[1].items.at(0).text, "\\HasNoChildren");
    EXPECT_EQ(values[3].kind, Value::Kind::Quoted);
    EXPECT_EQ(values[3].text, R"(a "quoted" \ name)");
    EXPECT_EQ(values[4].kind, Value::Kind::Nil);
    EXPECT_EQ(values[5].kind, Value::Kind::Nil);
    EXPECT_FALSE(values[6].number()); // past 2^32 - 1
    EXPECT_EQ(values[7].number(), 0u);
}

// What cannot be an IMAP response, and a server past a bound, end the reading with why; nothing
// after it is taken.
TEST(ResponseReader, AServerPastABoundOrNotSpeakingImapFails) {
    // These bounds are small enough to cross with short inputs, and each case names the bound its
    // bytes cross.
    ResponseReader::Bounds small;
    small.longestLine = 100;
    small.largestLiteral = 1000;
    small.largestResponse = 2000;
    small.deepestNesting = 4;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    // Each bound is crossed once. 150 bytes with no CRLF pass longestLine before the line ends.
    // Each 900-byte literal is under largestLiteral, but the third pushes the response past 2000.
    // Five opening parentheses are one more than deepestNesting.
    const Case cases[] = {
        {"a line without its end, too long", QByteArray(150, 'x'), "line longer than 100"},
        {"a literal of 4 GB announced", "* 1 FETCH (BODY[] {4294967296}\r\n", "literal of"},
        {"a literal over the bound", "* 1 FETCH (BODY[] {1001}\r\n", "literal of 1001"},
        {"a literal's count of eleven digits", "* 1 FETCH (BODY[] {12345678901}\r\n",
         "literal was not whole"},
        {"literals adding up past the response's bound",
         "* 1 FETCH (A {900}\r\n" + QByteArray(900, 'a') + " B {900}\r\n" + QByteArray(900, 'b') +
             " C {900}\r\n",
         "literal of 900"},
        {"lists nested too deep", "* X (((((a)))))\r\n", "nested more than 4"},
        {"a list never closed", "* X (a b\r\n", "did not end"},
        {"a parenthesis never opened", "* X a)\r\n", "never opened"},
        {"a quoted string never closed", "* X \"abc\r\n", "quoted string"},
        {"a tagged response without a status", "a1 FETCH 1\r\n", "without OK"},
        {"a POP3 greeting", "+OK POP3 ready\r\n* X\r\n", nullptr},
        {"no tag", " OK\r\n", "without a tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseReader reader(small);
        reader.add(c.bytes);
        if (c.why == nullptr) {
            // A continuation, then a data response: read, not refused.
            EXPECT_FALSE(reader.failed());
            continue;
        }
        ASSERT_TRUE(reader.failed());
        EXPECT_TRUE(reader.failure().contains(QLatin1String(c.why)))
            << reader.failure().toStdString();
        // A failed reader stays failed, so well-formed bytes added afterwards still give no
        // response.
        reader.add("* OK more\r\n");
        EXPECT_FALSE(reader.next());
    }
}

// A literal announced and not yet sent costs nothing: the reader waits for it, holding only
// what came.
TEST(ResponseReader, ALiteralIsTakenOnlyOnceItHasArrivedWhole) {
    ResponseReader reader;
    reader.add("* 1 FETCH (BODY[] {10}\r\n01234");
    // Only five of the ten literal bytes have come, so nothing is returned yet.
    EXPECT_FALSE(reader.next());
    reader.add("56789)\r\n");
    const std::optional<Response> response = reader.next();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->values.at(2).items.at(1).text, "0123456789");
    // reset() lets the same reader start over, and a tagged response is read from the next bytes.
    reader.reset();
    reader.add("a1 OK done\r\n");
    EXPECT_EQ(reader.next()->tag, "a1");
}

} // namespace
} // namespace mervantic::imap
