/*
 * Tests how POP3 unique ids (UIDL) let a check skip messages it already knows.
 * UniqueIdListing::parse accepts a listing only when it is whole and well formed. HeaderMemory
 * keeps each mailbox's headers by id; its changes take effect only at commitCheck, and it
 * round-trips through toBytes and read. The UniqueIdCheck fixture drives whole checks and delete
 * runs against scripted servers built by checkWithIds and deleteWithIds. Each recheck expects TOP
 * only for ids the memory lacks, and the rows follow the server's numbering.
 */
#include "CheckerFixture.h"
#include "ScriptedSocket.h"
#include "mail/HeaderMemory.h"
#include "pop3/UniqueIdListing.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::Script;
using test::ScriptedSocket;

// A listing case: count is the message count STAT gave, and cut marks a listing that stopped at a
// size bound.
struct ListingCase {
    const char* name;
    QByteArray lines;
    std::int32_t count;
    bool cut;
    // The ids by number; empty when the listing must not be used.
    std::vector<QByteArray> ids;
};

TEST(UniqueIdListing, OnlyAWholeAndSoundListingIsUsed) {
    const std::vector<ListingCase> cases = {
        {"in order", "1 aa\r\n2 bb\r\n", 2, false, {"aa", "bb"}},
        {"out of order, blanks after the id", "2 bb  \r\n1 aa\r\n", 2, false, {"aa", "bb"}},
        {"lone line feeds", "1 aa\n2 bb\n", 2, false, {"aa", "bb"}},
        {"the longest id", "1 " + QByteArray(70, 'x') + "\r\n", 1, false, {QByteArray(70, 'x')}},
        {"cut by the bound", "1 aa\r\n", 1, true, {}},
        {"one missing", "1 aa\r\n", 2, false, {}},
        {"one too many", "1 aa\r\n2 bb\r\n3 cc\r\n", 2, false, {}},
        {"a number twice", "1 aa\r\n1 bb\r\n", 2, false, {}},
        {"an id twice", "1 aa\r\n2 aa\r\n", 2, false, {}},
        {"number zero", "0 aa\r\n1 bb\r\n", 2, false, {}},
        {"not a number", "x aa\r\n", 1, false, {}},
        {"no id", "1\r\n", 1, false, {}},
        {"an id too long", "1 " + QByteArray(71, 'x') + "\r\n", 1, false, {}},
        {"a blank inside the id", "1 a b\r\n", 1, false, {}},
        {"a control character in the id",
         "1 a\x01"
         "b\r\n",
         1,
         false,
         {}},
        {"a byte above ASCII in the id",
         "1 a\xe9"
         "b\r\n",
         1,
         false,
         {}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // parse takes the raw lines after +OK, the STAT count and whether the listing was cut.
        const UniqueIdListing listing = UniqueIdListing::parse(c.lines, c.count, c.cut);
        // The listing is usable exactly when ids are expected; otherwise unusable holds the
        // reason, printed on a mismatch.
        EXPECT_EQ(listing.usable(), !c.ids.empty()) << listing.unusable.toStdString();
        // The ids come in message-number order, so "2 bb", "1 aa" yields aa then bb.
        EXPECT_EQ(listing.ids, c.ids);
    }
}

// The from, date and message-id fields are fixed, so entries differ by subject and by the
// whole-block flag.
MessageHeaders headers(const QString& subject, bool whole = true) {
    return {QStringLiteral("Ann <ann@example.org>"), subject,
            QStringLiteral("Mon, 4 Jan 2003 09:15:00 -0500"), QStringLiteral("<1@example.org>"),
            whole};
}

// Compares field by field. A missing entry stops only this helper, through ASSERT_TRUE.
void expectSame(const std::optional<MessageHeaders>& found, const MessageHeaders& wanted) {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->from, wanted.from);
    EXPECT_EQ(found->subject, wanted.subject);
    EXPECT_EQ(found->date, wanted.date);
    EXPECT_EQ(found->messageId, wanted.messageId);
    EXPECT_EQ(found->wholeBlock, wanted.wholeBlock);
}

TEST(HeaderMemory, ACheckReplacesWhatIsKnownOnlyOnceItIsCommitted) {
    const AccountId box{QStringLiteral("alice"), QStringLiteral("pop"), QStringLiteral("110")};
    HeaderMemory memory;
    // beginCheck starts a pending check for the mailbox; noteRead records an id with headers just
    // read.
    memory.beginCheck(box);
    memory.noteRead("a", headers(QStringLiteral("First")));
    memory.noteRead("b", headers(QStringLiteral("Zweite \u00fc"), false));
    // Headers longer than a stored record may hold are read again rather than kept.
    memory.noteRead("long", headers(QString(20000, QLatin1Char('x'))));
    // Nothing is visible before commitCheck.
    EXPECT_FALSE(memory.knows(box, "a")) << "known before the check ended";
    memory.commitCheck();
    EXPECT_TRUE(memory.changed());
    expectSame(memory.find(box, "b"), headers(QStringLiteral("Zweite \u00fc"), false));
    EXPECT_FALSE(memory.knows(box, "long"));

    // A check that fails changes nothing; one that ends keeps only the ids still there.
    memory.markStored();
    // This check is never committed: the next beginCheck discards it, so changed() stays false and
    // "a" remains known until the later commit.
    memory.beginCheck(box);
    memory.noteKnown("a");
    EXPECT_FALSE(memory.changed());
    memory.beginCheck(box);
    memory.noteKnown("b");
    // This committed check noted only "b", so "a" is dropped.
    memory.commitCheck();
    EXPECT_TRUE(memory.changed());
    EXPECT_FALSE(memory.knows(box, "a"));
    EXPECT_TRUE(memory.knows(box, "b"));

    // Nothing learned and nothing gone: nothing to write.
    memory.markStored();
    // Only known ids and no removals leave changed() false after the commit.
    memory.beginCheck(box);
    memory.noteKnown("b");
    memory.commitCheck();
    EXPECT_FALSE(memory.changed());

    // It follows the account to its new name, and goes with it.
    const AccountId renamed{QStringLiteral("alice2"), QStringLiteral("pop"), QStringLiteral("110")};
    memory.moveMailbox(box, renamed);
    EXPECT_FALSE(memory.knows(box, "b"));
    EXPECT_TRUE(memory.knows(renamed, "b"));
    memory.forgetMailbox(renamed);
    // The renamed mailbox was the only one, so forgetting it leaves nothing.
    EXPECT_EQ(memory.messageCount(), 0);
}

TEST(HeaderMemory, AMailboxOfThousandsIsFoundWholeAndStoredWhole) {
    const AccountId box{QStringLiteral("alice"), QStringLiteral("pop"), QStringLiteral("110")};
    // Each subject repeats four times, e.g. n = 7 gives "Subject 7 Subject 7 Subject 7 Subject 7
    // ".
    const auto subject = [](int n) { return QStringLiteral("Subject %1 ").arg(n).repeated(4); };
    HeaderMemory memory;
    memory.beginCheck(box);
    for (int n = 0; n < 3000; ++n)
        memory.noteRead(QByteArray::number(n), headers(subject(n)));
    memory.commitCheck();
    ASSERT_EQ(memory.messageCount(), 3000);
    // Again, half of them known and half new: what was kept and what was read, all found.
    memory.beginCheck(box);
    // 1500 to 2999 are noted known and 3000 to 4499 are read. Ids 0 to 1499 are absent, so the
    // commit drops them and the count stays at 1500 + 1500 = 3000.
    for (int n = 1500; n < 4500; ++n) {
        if (n < 3000)
            memory.noteKnown(QByteArray::number(n));
        else
            memory.noteRead(QByteArray::number(n), headers(subject(n)));
    }
    memory.commitCheck();
    EXPECT_EQ(memory.messageCount(), 3000);
    EXPECT_FALSE(memory.knows(box, "1499"));
    const HeaderMemory::Read read = HeaderMemory::read(memory.toBytes());
    EXPECT_TRUE(read.damage.isEmpty()) << read.damage.toStdString();
    // The edge ids of both halves must be found both in memory and in the copy read back from
    // bytes.
    for (const int n : {1500, 2999, 3000, 4499}) {
        expectSame(memory.find(box, QByteArray::number(n)), headers(subject(n)));
        expectSame(read.memory.find(box, QByteArray::number(n)), headers(subject(n)));
    }
}

TEST(HeaderMemory, TheStoredFormReadsBackAndDamageKeepsWhatCameBefore) {
    HeaderMemory memory;
    for (int box = 0; box < 2; ++box) {
        // Two mailboxes, user0 and user1, of three messages each: six entries.
        memory.beginCheck(
            {QStringLiteral("user%1").arg(box), QStringLiteral("pop"), QStringLiteral("110")});
        for (int n = 0; n < 3; ++n)
            memory.noteRead(QByteArray::number(n), headers(QStringLiteral("S%1").arg(n)));
        memory.commitCheck();
    }
    // Text beyond ASCII comes back as it was, whatever its bytes in the file.
    memory.beginCheck({QStringLiteral("user1"), QStringLiteral("pop"), QStringLiteral("110")});
    for (int n = 0; n < 2; ++n)
        memory.noteKnown(QByteArray::number(n));
    // The subject mixes a Latin letter, a CJK character and a character outside the Basic
    // Multilingual Plane. It replaces the earlier "S2" entry of user1.
    memory.noteRead("2", headers(QStringLiteral("S2 \u00fc\u4e2d\U0001F600")));
    memory.commitCheck();
    const QByteArray stored = memory.toBytes();
    HeaderMemory::Read read = HeaderMemory::read(stored);
    EXPECT_TRUE(read.damage.isEmpty()) << read.damage.toStdString();
    EXPECT_EQ(read.memory.messageCount(), 6);
    // A memory just read from bytes has nothing to write.
    EXPECT_FALSE(read.memory.changed());
    expectSame(read.memory.find(
                   {QStringLiteral("user1"), QStringLiteral("pop"), QStringLiteral("110")}, "2"),
               headers(QStringLiteral("S2 \u00fc\u4e2d\U0001F600")));

    struct Damage {
        const char* name;
        QByteArray bytes;
        QString why;
    };
    QByteArray badBounds = stored;
    // The first entry's From end (after magic, version, count, three names, its count, the id
    // and its block flag) pointed past its text.
    const qsizetype firstEntry = 8 + 4 + 4 + (4 + 5) + (4 + 3) + (4 + 3) + 4;
    badBounds[firstEntry + 4 + 1 + 4] = '\x7f';
    // Three bytes dropped from the end; the first 8 bytes replaced by another tag; one byte
    // appended, counted in the message; and the bounds damaged as above.
    const std::vector<Damage> damages = {
        {"cut short", stored.first(stored.size() - 3), QStringLiteral("it is cut short")},
        {"another file", "MERVSEEN" + stored.sliced(8),
         QStringLiteral("it is not a header memory file")},
        {"bytes past the end", stored + "x", QStringLiteral("it holds bytes past its end (1)")},
        {"bounds past the text", badBounds, QStringLiteral("an entry of it is damaged")},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        read = HeaderMemory::read(d.bytes);
        EXPECT_EQ(read.damage, d.why);
        // Damage never yields more than the six entries stored.
        EXPECT_LE(read.memory.messageCount(), 6);
    }
    // Losing three bytes costs only the last entry; the five before it are kept.
    EXPECT_EQ(HeaderMemory::read(stored.first(stored.size() - 3)).memory.messageCount(), 5);
}

// One message of a scripted mailbox: its id and its subject.
struct Message {
    // The id is what the listing gives; the subject also names the Message-ID.
    QByteArray id;
    QByteArray subject;
};

QByteArray messageText(const Message& message) {
    return "From: Ann <ann@example.org>\r\nSubject: " + message.subject +
           "\r\nDate: Mon, 4 Jan 2003 09:15:00 -0500\r\nMessage-ID: <" + message.subject +
           "@example.org>\r\n\r\nbody\r\n";
}

// Numbers the messages from 1 in vector order; e.g. {d, a, e} lists "1 id-d", "2 id-a", "3 id-e".
QByteArray listingOf(const std::vector<Message>& messages) {
    QByteArray listing = "+OK\r\n";
    for (std::size_t n = 0; n < messages.size(); ++n)
        listing += QByteArray::number(static_cast<int>(n + 1)) + ' ' + messages[n].id + "\r\n";
    return listing + ".\r\n";
}

// A server that lists UIDL in CAPA: the conversation of a check that reads the messages
// numbered in `read`, the listing given by `uidl` (the mailbox's own when empty).
Script checkWithIds(const std::vector<Message>& messages, const std::set<int>& read,
                    const QByteArray& uidl = {}) {
    // STAT reports the message count with a total size of 0. A non-empty uidl replaces the
    // mailbox's own listing with the one given.
    Script script;
    script.serve("+OK POP3 ready\r\n")
        .expect("CAPA")
        .serve("+OK\r\nUSER\r\nUIDL\r\n.\r\n")
        .expect("USER alice")
        .serve("+OK\r\n")
        .expect("PASS secret")
        .serve("+OK Logged in.\r\n")
        .expect("STAT")
        .serve("+OK " + QByteArray::number(static_cast<int>(messages.size())) + " 0\r\n")
        .expect("UIDL")
        .serve(uidl.isEmpty() ? listingOf(messages) : uidl);
    // A std::set iterates in ascending order, so the TOP requests are expected in number order. n
    // is 1-based into messages.
    for (const int n : read)
        script.expect("TOP " + QByteArray::number(n) + " 2")
            .serve("+OK\r\n" + messageText(messages[static_cast<std::size_t>(n - 1)]) + ".\r\n");
    script.expect("QUIT").serve("+OK\r\n");
    return script;
}

class UniqueIdCheck : public ::testing::Test {
public:
    UniqueIdCheck() {
        harness.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                           QStringLiteral("pop.example.org"), kPort);
    }
    // A check passes only if it ran, sent nothing unscripted and used the whole script.
    void check(Script script) {
        socket.addScript(kPort, std::move(script));
        ASSERT_TRUE(harness.runCheck());
        EXPECT_TRUE(socket.unexpected().isEmpty()) << socket.unexpected().join('\n').toStdString();
        EXPECT_TRUE(socket.scriptDone());
    }
    QStringList subjects() const { return harness.rowTexts(MailItem::Subject); }
    QStringList lines() const { return harness.view.lines(); }

    // The port 1110 also appears as the text "1110" in the AccountId values built below.
    static constexpr int kPort = 1110;
    ScriptedSocket socket;
    // Members initialise in declaration order, so socket exists before the harness is built on it.
    CheckerHarness harness{socket};
};

TEST_F(UniqueIdCheck, ARecheckReadsOnlyWhatChangedAndListsWhatWasKnownInPlace) {
    const Message a{"id-a", "A"}, b{"id-b", "B"}, c{"id-c", "C"}, d{"id-d", "D"};
    // The first check knows no ids, so it reads all three.
    check(checkWithIds({a, b, c}, {1, 2, 3}));
    EXPECT_EQ(subjects(), (QStringList{"A", "B", "C"}));
    harness.mail.setIcon(1, MailIcon::Seen);

    // Nothing new: not a message is read, and the rows are as before, the seen one seen.
    check(checkWithIds({a, b, c}, {}));
    EXPECT_EQ(subjects(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(harness.mail.at(1).icon, MailIcon::Seen);
    EXPECT_EQ(harness.mail.at(2).icon, MailIcon::New);
    // A was marked seen, so two of the three rows count as new.
    EXPECT_EQ(lines().last(), QStringLiteral("..Check Complete: 2 New Mail Items -Total Items: 3"));

    // One deleted by another client, one added in the middle of the numbering, one replaced
    // under the last number: only the two unknown are read, and the rows follow the numbers.
    check(checkWithIds({d, a, Message{"id-e", "E"}}, {1, 3}));
    EXPECT_EQ(subjects(), (QStringList{"D", "A", "E"}));
    // A keeps its seen icon while it moves to row 2.
    EXPECT_EQ(harness.mail.at(2).icon, MailIcon::Seen);
    const AccountId box{QStringLiteral("alice"), QStringLiteral("pop.example.org"),
                        QStringLiteral("1110")};
    // Only what is on the server now is known.
    EXPECT_EQ(harness.mail.headerMemory().messageCount(), 3);
    EXPECT_FALSE(harness.mail.headerMemory().knows(box, "id-b"));

    // An empty mailbox holds none.
    socket.addScript(kPort, [] {
        Script script;
        script.serve("+OK POP3 ready\r\n")
            .expect("CAPA")
            .serve("+OK\r\nUIDL\r\n.\r\n")
            .expect("USER alice")
            .serve("+OK\r\n")
            .expect("PASS secret")
            .serve("+OK\r\n")
            .expect("STAT")
            .serve("+OK 0 0\r\n")
            .expect("QUIT")
            .serve("+OK\r\n");
        return script;
    }());
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(harness.mail.headerMemory().messageCount(), 0);
}

TEST_F(UniqueIdCheck, TwoMessagesWithTheSameHeadersAreTwoMessages) {
    const Message a{"id-a", "Same"}, b{"id-b", "Same"};
    // A repeat of identical headers does not make a message known; only its id does. The read of b
    // at 2 proves that.
    check(checkWithIds({a}, {1}));
    harness.mail.markAllSeen();
    // The second has the first's headers, and is new all the same.
    check(checkWithIds({a, b}, {2}));
    ASSERT_EQ(harness.mail.count(), 2);
    EXPECT_EQ(harness.mail.at(1).icon, MailIcon::Seen);
    EXPECT_EQ(harness.mail.at(2).icon, MailIcon::New);
}

TEST_F(UniqueIdCheck, MailSeenBeforeIdsWereReadStaysSeen) {
    const Message a{"id-a", "A"};
    // What an earlier version remembered: the headers alone.
    SeenMemory seen;
    // The digest comes from from, subject, date and message-id, with the values messageText writes
    // for "A". It lets the id-based read match the earlier seen state.
    seen.remember(
        {QStringLiteral("alice"), QStringLiteral("pop.example.org"), QStringLiteral("1110")},
        MessageDigest::of(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("A"),
                          QStringLiteral("Mon, 4 Jan 2003 09:15:00 -0500"),
                          QStringLiteral("<A@example.org>")),
        MailIcon::Seen);
    harness.mail.setSeenMemory(std::move(seen));
    check(checkWithIds({a}, {1}));
    EXPECT_EQ(harness.mail.at(1).icon, MailIcon::Seen);
}

TEST_F(UniqueIdCheck, AnUnusableListingReadsEveryMessageAndSaysWhyOnce) {
    const Message a{"id-a", "A"}, b{"id-b", "B"};
    struct Case {
        const char* name;
        QByteArray uidl;
        QString said;
    };
    const std::vector<Case> cases = {
        {"refused", "-ERR not now\r\n",
         QStringLiteral("..Unique Ids (UIDL) Not Used: The Server Refused It (-ERR not now); "
                        "Every Message Is Read")},
        {"an id twice", "+OK\r\n1 x\r\n2 x\r\n.\r\n",
         QStringLiteral("..Unique Ids (UIDL) Not Used: Two Messages With One Id; Every Message "
                        "Is Read")},
        {"cut", "+OK\r\n1 id-a\r\n.\r\n",
         QStringLiteral("..Unique Ids (UIDL) Not Used: 1 Of 2 Messages Listed; Every Message Is "
                        "Read")},
        {"malformed", "+OK\r\n1 id-a\r\n2\r\n.\r\n",
         QStringLiteral("..Unique Ids (UIDL) Not Used: A Line Without A Message Number And An Id; "
                        "Every Message Is Read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known before: an unusable listing still reads both.
        harness.mail.setHeaderMemory({});
        check(checkWithIds({a, b}, {1, 2}));
        // The second check gets the unusable listing, so both are read again and the reason is
        // shown exactly once.
        check(checkWithIds({a, b}, {1, 2}, c.uidl));
        EXPECT_EQ(subjects(), (QStringList{"A", "B"}));
        EXPECT_EQ(lines().count(c.said), 1) << lines().join('\n').toStdString();
        // What was known stays known.
        check(checkWithIds({a, b}, {}));
        EXPECT_EQ(subjects(), (QStringList{"A", "B"}));
    }
}

TEST_F(UniqueIdCheck, AServerOfOldIsAskedOnceAndItsRefusalSaysNothing) {
    socket.addScript(kPort, [] {
        // UIDL has no step in this script, so the socket answers it as an unknown command. The
        // count of 1 below shows it was asked once.
        Script script = Script::loggedOn();
        script.expect("STAT")
            .serve("+OK 1 0\r\n")
            .expect("TOP 1 2")
            .serve("+OK\r\n" + messageText({"", "A"}) + ".\r\n")
            .expect("QUIT")
            .serve("+OK\r\n");
        return script;
    }());
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(socket.uidlAnsweredAsUnknown(), 1);
    EXPECT_EQ(subjects(), (QStringList{"A"}));
    EXPECT_FALSE(lines().join('\n').contains(QStringLiteral("UIDL")));
}

TEST_F(UniqueIdCheck, ReadEveryMessageAsksForNoIds) {
    // With read-every-message set for this account, UIDL is never sent, though CAPA lists it. The
    // row then carries no id.
    harness.connections.setReadEveryMessage(
        {QStringLiteral("alice"), QStringLiteral("pop.example.org"), QStringLiteral("1110")}, true);
    Script script;
    script.serve("+OK POP3 ready\r\n")
        .expect("CAPA")
        .serve("+OK\r\nUIDL\r\n.\r\n")
        .expect("USER alice")
        .serve("+OK\r\n")
        .expect("PASS secret")
        .serve("+OK\r\n")
        .expect("STAT")
        .serve("+OK 1 0\r\n")
        .expect("TOP 1 2")
        .serve("+OK\r\n" + messageText({"", "A"}) + ".\r\n")
        .expect("QUIT")
        .serve("+OK\r\n");
    check(std::move(script));
    EXPECT_EQ(subjects(), (QStringList{"A"}));
    EXPECT_TRUE(harness.mail.at(1).uniqueId.isEmpty());
}

TEST_F(UniqueIdCheck, AFullListStopsListingKnownMessagesToo) {
    const Message a{"id-a", "A"}, b{"id-b", "B"}, c{"id-c", "C"};
    check(checkWithIds({a, b, c}, {1, 2, 3}));
    // Room for about one row more than the first.
    harness.mail.setMemoryBudget(harness.mail.at(1).cost() + harness.mail.seenMemory().cost() + 1);
    check(checkWithIds({a, b, c}, {}));
    EXPECT_LT(harness.mail.count(), 4);
    EXPECT_TRUE(lines().contains(
        QStringLiteral("..Mail List Full: The Remaining Messages Are Not Listed")));
}

// The delete run's conversation on a server with ids: the listing given, then TOP of the
// messages numbered in `read`, DELE of those in `deleted`.
Script deleteWithIds(const std::vector<Message>& messages, const std::set<int>& read,
                     const std::set<int>& deleted) {
    Script script;
    script.serve("+OK POP3 ready\r\n")
        .expect("CAPA")
        .serve("+OK\r\nUIDL\r\n.\r\n")
        .expect("USER alice")
        .serve("+OK\r\n")
        .expect("PASS secret")
        .serve("+OK\r\n")
        .expect("STAT")
        .serve("+OK " + QByteArray::number(static_cast<int>(messages.size())) + " 0\r\n")
        .expect("UIDL")
        .serve(listingOf(messages));
    // After each TOP comes DELE, only for numbers in deleted. The set order keeps both in
    // ascending number.
    for (const int n : read) {
        script.expect("TOP " + QByteArray::number(n) + " 2")
            .serve("+OK\r\n" + messageText(messages[static_cast<std::size_t>(n - 1)]) + ".\r\n");
        if (deleted.count(n) != 0)
            script.expect("DELE " + QByteArray::number(n)).serve("+OK\r\n");
    }
    script.expect("QUIT").serve("+OK\r\n");
    return script;
}

TEST_F(UniqueIdCheck, TheDeleteRunReadsOnlyTheTickedAndNeedsItsIdAndItsHeadersBoth) {
    const Message a{"id-a", "A"}, b{"id-b", "B"}, c{"id-c", "C"};
    struct Case {
        const char* name;
        // The mailbox at the delete run, what it reads and what it deletes.
        std::vector<Message> server;
        std::set<int> read;
        std::set<int> deleted;
        QStringList left;
    };
    const std::vector<Case> cases = {
        {"as listed", {a, b, c}, {2}, {2}, {"A", "C"}},
        {"one before it deleted elsewhere", {b, c}, {1}, {1}, {"A", "C"}},
        {"replaced under the same id", {a, Message{"id-b", "Other"}, c}, {2}, {}, {"A", "B", "C"}},
        {"its headers under another id", {a, Message{"id-z", "B"}, c}, {}, {}, {"A", "B", "C"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        harness.mail.setHeaderMemory({});
        // A fresh memory and a full first check give rows A, B and C.
        check(checkWithIds({a, b, c}, {1, 2, 3}));
        harness.options.deleteEnabled = true;
        harness.mail.setDeleteFunctionsEnabled(true);
        harness.mail.checkItem(2);
        socket.addScript(kPort, deleteWithIds(t.server, t.read, t.deleted));
        harness.checker.deleteMailButton();
        // The delete run finishes asynchronously, so the test waits until the checker is Idle
        // again.
        ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }));
        EXPECT_TRUE(socket.unexpected().isEmpty()) << socket.unexpected().join('\n').toStdString();
        EXPECT_TRUE(socket.scriptDone());
        EXPECT_EQ(subjects(), t.left);
        // Delete functions are turned off again so the next case starts from the same state.
        harness.mail.setDeleteFunctionsEnabled(false);
    }
}

} // namespace
} // namespace mervantic
