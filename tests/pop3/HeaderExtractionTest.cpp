/*
 * Checks extractHeaders against a table of raw messages, each naming the From, Subject, Date and
 * Message-ID values it expects, or no result when the header block never ends in an empty line.
 * Further tests cut overlong values to 998 characters and read a block that stops early when the
 * caller says the message was cut short, reporting this through wholeBlock.
 */
#include "check/HeaderExtraction.h"

#include "Printers.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

// One table row: expected is nullopt where extraction must fail, and an empty string stands for a
// field that is absent or has no value.
struct HeaderCase {
    const char* name;
    const char* message;
    std::optional<MessageHeaders> expected;
};

// Together the cases pin the matching rules: names are compared without letter case and must end
// right at the colon, blanks are trimmed but tabs kept, continuation lines are ignored, a later
// duplicate overwrites an earlier one, and lines end at CRLF or a lone LF but never at a lone CR.
TEST(HeaderExtraction, PicksTheFourFieldsFromTheHeaderBlock) {
    const HeaderCase cases[] = {
        {"plain",
         "From: Ann <ann@example.org>\r\nSubject: Hello\r\nDate: Mon, 4 Jan 2003 09:15:00 -0500\r\n"
         "Message-ID: <1@example.org>\r\n\r\nbody\r\n",
         MessageHeaders{"Ann <ann@example.org>", "Hello", "Mon, 4 Jan 2003 09:15:00 -0500",
                        "<1@example.org>"}},
        {"names in any letter case", "FROM: a\r\nsubject: b\r\nDATE: c\r\nmessage-ID: d\r\n\r\n",
         MessageHeaders{"a", "b", "c", "d"}},
        {"a blank before the colon does not match", "From : a\r\nSubject: b\r\n\r\n",
         MessageHeaders{"", "b", "", ""}},
        {"a folded subject keeps its first line",
         "Subject: first part\r\n second part\r\n\tthird: part\r\n\r\n",
         MessageHeaders{"", "first part", "", ""}},
        {"the last of two fields wins", "Date: one\r\nDate: two\r\n\r\n",
         MessageHeaders{"", "", "two", ""}},
        {"only blanks are trimmed", "Subject:   \ttabbed\t  \r\n\r\n",
         MessageHeaders{"", "\ttabbed\t", "", ""}},
        {"empty values and lines without a colon", "From:\r\nnonsense\r\n\r\n",
         MessageHeaders{"", "", "", ""}},
        {"only the header block counts", "Subject: s\r\n\r\nFrom: in the body\r\n",
         MessageHeaders{"", "s", "", ""}},
        {"colon inside the value", "Subject: re: re: x\r\n\r\n",
         MessageHeaders{"", "re: re: x", "", ""}},
        {"a lone CR is part of its line and swallows nothing", "From: a\rb\r\nSubject: s\r\n\r\n",
         MessageHeaders{"a\rb", "s", "", ""}},
        {"a lone CR before the line's end", "From: a\r\r\nSubject: s\r\n\r\n",
         MessageHeaders{"a\r", "s", "", ""}},
        {"lines ended by a lone LF", "From: a\nSubject: s\nDate: d\n\nbody\n",
         MessageHeaders{"a", "s", "d", ""}},
        {"an empty line ended by a lone LF", "Subject: s\r\n\nFrom: body\r\n",
         MessageHeaders{"", "s", "", ""}},
        {"no empty line after the headers", "From: a\r\nSubject: b\r\n", std::nullopt},
        {"a TOP reply without body", "Subject: b\r\n", std::nullopt},
        {"empty message", "", std::nullopt},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto headers = extractHeaders(QByteArrayView(c.message));
        // ASSERT rather than EXPECT, because c.expected is dereferenced below and that is only
        // valid once both sides agree that a result exists.
        ASSERT_EQ(headers.has_value(), c.expected.has_value());
        if (!headers)
            continue;
        EXPECT_EQ(headers->from, c.expected->from);
        EXPECT_EQ(headers->subject, c.expected->subject);
        EXPECT_EQ(headers->date, c.expected->date);
        EXPECT_EQ(headers->messageId, c.expected->messageId);
    }
}

// The From value of 998 characters between blanks comes out whole, so the surrounding blanks are
// not counted against the limit, while the 5000-character subject is cut to the same 998.
TEST(HeaderExtraction, FieldsAreCutAtTheLongestHeaderLine) {
    const QByteArray longSubject(5000, 's');
    const auto headers = extractHeaders("Subject: " + longSubject +
                                        "\r\nFrom:  " + QByteArray(998, 'f') + "  \r\n\r\n");
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->subject, QString(998, u's'));
    EXPECT_EQ(headers->from, QString(998, u'f'));
}

// A message cut at the most that is kept of one, before its header block ended, is read as far
// as it goes; one that simply has no empty line is not.
TEST(HeaderExtraction, AHeaderBlockCutShortIsReadAsFarAsItGoes) {
    // No empty line and 5000 bytes of padding with no line end: only the two complete lines before
    // it are checked for their Subject and From.
    const QByteArray cutShort = "Subject: big\r\nFrom: a\r\nX-Pad: " + QByteArray(5000, 'p');
    // The second argument says the message was cut short. The plain call below shows that without
    // it the same bytes give no result at all.
    const auto headers = extractHeaders(cutShort, true);
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->subject, QStringLiteral("big"));
    EXPECT_EQ(headers->from, QStringLiteral("a"));
    EXPECT_FALSE(headers->wholeBlock);
    EXPECT_FALSE(extractHeaders(cutShort).has_value());
    // A block that does end in an empty line reports wholeBlock as true even when the cut-short
    // flag is passed.
    const auto whole = extractHeaders("Subject: s\r\n\r\nbody", true);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->wholeBlock);
}

} // namespace
} // namespace mervantic
