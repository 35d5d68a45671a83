/*
 * Tests MailList, the numbered rows a mail check shows, through MailListModel, which a
 * QAbstractItemModelTester watches after each change. Rows are messages, "(no mail)" rows and
 * failed-account rows; list rows count from 1 and model rows from 0. Whether a row is Seen or New
 * comes from memory: takeSnapshotAndClear or foldIntoMemory keeps row icons in a SeenMemory, and
 * messages added later are looked up there by their fields. SeenMemory's byte form and
 * SeenMemoryFile carry that memory to disk, while DeletionPlan and removeDeletedRows turn ticked
 * and marked rows into a delete run.
 */
#include "Printers.h"
#include "mail/DeletionPlan.h"
#include "mail/MailListModel.h"
#include "mail/SeenMemoryFile.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mervantic {
namespace {

// The defaults make one POP mailbox, alice at pop.example.org port 110. Tests change a single
// field to learn whether that field takes part in recognising a message.
struct Message {
    QString user = QStringLiteral("alice");
    QString from = QStringLiteral("a@example.org");
    QString subject = QStringLiteral("Hello");
    QString date = QStringLiteral("Mon, 4 Jan 2003 09:15:00 -0500");
    QString id = QStringLiteral("<1@example.org>");
    QString server = QStringLiteral("pop.example.org");
    QString port = QStringLiteral("110");
    QString display = QStringLiteral("Alice");
};

// Every row gets the password "pw", which then shows up in row keys such as "K1Ppw".
void add(MailList& list, const Message& m) {
    list.addMessageRow(m.display, m.user, QStringLiteral("pw"), m.from, m.subject, m.date, m.server,
                       m.port, m.id);
}

Message withSubject(const char* subject) {
    Message m;
    m.subject = QString::fromLatin1(subject);
    return m;
}

// Fatal reporting makes the tester end the run at the first inconsistent signal or index the model
// gives.
class MailListTest : public ::testing::Test {
protected:
    MailList list;
    MailListModel model{list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Icons come back as numbers. markAllSeen gives 1 for every row, so MailIcon::Seen reads 1 and
    // MailIcon::New reads 2 in the expected lists.
    QList<int> icons() const {
        QList<int> result;
        for (const MailItem& item : list.rows())
            result << static_cast<int>(item.icon);
        return result;
    }
};

TEST_F(MailListTest, AMessageIsSeenOnlyWhenTheSnapshotHoldsItSeenInAllSevenFields) {
    // Rows 1 and 3 ("seen" and "seen, other date") are marked Seen before the snapshot, and row 2
    // stays New.
    add(list, withSubject("seen"));
    add(list, withSubject("new"));
    add(list, withSubject("seen, other date"));
    list.addNoMailRow(QStringLiteral("Bob"), QStringLiteral("bob"));
    list.setIcon(1, MailIcon::Seen);
    list.setIcon(3, MailIcon::Seen);

    // The snapshot empties the list, so both its count and its new count fall to 0.
    list.takeSnapshotAndClear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.newMessageCount(), 0);

    struct Case {
        Message message;
        MailIcon expected;
    };
    Message otherDate = withSubject("seen, other date");
    otherDate.date = QStringLiteral("Jan 4 2003 2:15 PM"); // the display format changed
    Message otherAccountSameBox = withSubject("seen");
    otherAccountSameBox.display = QStringLiteral("Alice at work"); // display name is not compared
    Message otherPort = withSubject("seen");
    otherPort.port = QStringLiteral("995");
    Message otherId = withSubject("seen");
    otherId.id = QStringLiteral("<2@example.org>");
    // Each case alters one field of a seen message. A changed date, port or Message-ID makes it
    // New, but a changed display name does not.
    const Case cases[] = {
        {withSubject("seen"), MailIcon::Seen},
        {withSubject("new"), MailIcon::New},
        {otherDate, MailIcon::New},
        {otherAccountSameBox, MailIcon::Seen},
        {otherPort, MailIcon::New},
        {otherId, MailIcon::New},
        {withSubject("never before"), MailIcon::New},
    };
    for (const Case& c : cases)
        add(list, c.message);
    QList<int> expected;
    // newCount counts only the New cases, since Seen rows do not add to newMessageCount.
    int newCount = 0;
    for (const Case& c : cases) {
        expected << static_cast<int>(c.expected);
        newCount += c.expected == MailIcon::New ? 1 : 0;
    }
    EXPECT_EQ(icons(), expected);
    EXPECT_EQ(list.newMessageCount(), newCount);
}

TEST_F(MailListTest, FieldsThatRunTogetherTheSameWayStillDiffer) {
    // "ab"+"c" and "a"+"bc" both join to "abc". The second message still comes out New (2) and the
    // first Seen (1), so fields are not matched as one run-together string.
    Message first = withSubject("ab");
    first.date = QStringLiteral("c");
    Message second = withSubject("a");
    second.date = QStringLiteral("bc");
    add(list, first);
    list.markAllSeen();
    list.takeSnapshotAndClear();
    add(list, second);
    add(list, first);
    EXPECT_EQ(icons(), (QList<int>{2, 1}));
}

// Without a model: the model tester looks at every row after each change.
TEST(MailListLarge, KeepsEveryRowsState) {
    MailList list;
    for (int n = 0; n < 5000; ++n)
        add(list, withSubject(QByteArray::number(n).constData()));
    // Row r holds subject r-1, and rows 1, 4, 7… are marked, so the subjects divisible by 3 are
    // the seen ones.
    for (int row = 1; row <= list.count(); row += 3)
        list.setIcon(row, MailIcon::Seen);
    list.takeSnapshotAndClear();
    // The same messages in reverse order, and as many that were never seen before.
    for (int n = 4999; n >= 0; --n)
        add(list, withSubject(QByteArray::number(n).constData()));
    for (int n = 5000; n < 10000; ++n)
        add(list, withSubject(QByteArray::number(n).constData()));
    int seen = 0;
    for (int i = 0; i < 5000; ++i) {
        // Row i+1 now holds subject 4999-i and is Seen only if that number divides by 3. That is
        // 1667 of the 5000 rows, so 8333 rows in all stay New.
        const bool wasSeen = (4999 - i) % 3 == 0;
        EXPECT_EQ(list.at(i + 1).icon, wasSeen ? MailIcon::Seen : MailIcon::New) << i;
        seen += wasSeen ? 1 : 0;
    }
    // Subjects 5000 to 9999 were never in the snapshot, so they are New.
    for (int row = 5001; row <= 10000; ++row)
        EXPECT_EQ(list.at(row).icon, MailIcon::New);
    EXPECT_EQ(list.newMessageCount(), 10000 - seen);
}

TEST_F(MailListTest, TheFirstEqualSnapshotEntryDecides) {
    // Of the two twins before the snapshot, the first is New and the second Seen. Both twins added
    // afterwards take the first entry's New.
    add(list, withSubject("twin")); // new
    add(list, withSubject("twin"));
    list.setIcon(2, MailIcon::Seen);
    list.takeSnapshotAndClear();
    add(list, withSubject("twin"));
    add(list, withSubject("twin"));
    EXPECT_EQ(icons(), (QList<int>{2, 2}));
}

TEST_F(MailListTest, AListOfOnlyNoMailRowsMakesEveryMessageNew) {
    list.addNoMailRow(QStringLiteral("Alice"), QStringLiteral("alice"));
    list.takeSnapshotAndClear();
    // A "(no mail)" row leaves nothing seen to match, so the message added after it is New and
    // counted.
    add(list, withSubject("a"));
    EXPECT_EQ(icons(), QList<int>{2});
    EXPECT_EQ(list.newMessageCount(), 1);
}

TEST_F(MailListTest, RowKeysAreNumberedInAddingOrderNoMailRowsIncluded) {
    add(list, withSubject("a"));
    list.addNoMailRow(QStringLiteral("Bob"), QStringLiteral("bob"));
    add(list, withSubject("b"));
    QStringList keys;
    for (const MailItem& item : list.rows())
        keys << item.key();
    // A message row's key is "K", its row number, "P" and the password. A "(no mail)" row has an
    // empty key, but it still takes row number 2, so the next message's key is K3.
    EXPECT_EQ(keys, (QStringList{"K1Ppw", "", "K3Ppw"}));
    const MailItem& noMail = list.at(2);
    EXPECT_TRUE(noMail.isNoMail());
    EXPECT_EQ(noMail.username(), QStringLiteral("bob"));
    for (const QString& column : {noMail.from(), noMail.subject(), noMail.dateSent(),
                                  noMail.server(), noMail.port(), noMail.messageId()})
        EXPECT_EQ(column, QStringLiteral("(no mail)"));
    // A "(no mail)" row is Seen, so it does not add to the new count.
    EXPECT_EQ(noMail.icon, MailIcon::Seen);
}

TEST_F(MailListTest, SeenMarksEveryRow) {
    add(list, withSubject("a"));
    add(list, withSubject("b"));
    // markAllSeen sends one dataChanged for all rows rather than one per row. Model row 1 is list
    // row 2.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    list.markAllSeen();
    EXPECT_EQ(icons(), (QList<int>{1, 1}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(1, 0), MailListModel::SeenNewRole).toInt(), 1);
}

TEST_F(MailListTest, TickOperationsActOnlyWithRowsAndTheDeleteFunctionsOn) {
    Message bobMessage = withSubject("for bob");
    bobMessage.user = QStringLiteral("bob");
    add(list, withSubject("a"));
    list.addNoMailRow(QStringLiteral("Alice"), QStringLiteral("alice"));
    add(list, bobMessage);
    list.addNoMailRow(QStringLiteral("Bob"), QStringLiteral("bob"));
    add(list, withSubject("b"));
    const auto ticks = [this] {
        QList<bool> result;
        for (const MailItem& item : list.rows())
            result << item.checked;
        return result;
    };

    list.checkAll();
    EXPECT_EQ(ticks(), (QList<bool>{false, false, false, false, false}));
    list.setDeleteFunctionsEnabled(true);
    list.checkAll();
    EXPECT_EQ(ticks(), (QList<bool>{true, true, true, true, true}));
    list.uncheckAll();
    list.checkAllForUser(2); // a "(no mail)" row: only "(no mail)" rows of the same user
    EXPECT_EQ(ticks(), (QList<bool>{false, true, false, false, false}));
    list.uncheckAll();
    list.checkAllForUser(1); // a message row: never a "(no mail)" row
    EXPECT_EQ(ticks(), (QList<bool>{true, false, false, false, true}));
    // Row 5 is alice's second message, so both of her ticked message rows, 1 and 5, are unticked.
    list.uncheckAllForUser(5);
    EXPECT_EQ(ticks(), (QList<bool>{false, false, false, false, false}));

    // Turning the delete functions off clears every tick that was set.
    list.checkAll();
    list.setDeleteFunctionsEnabled(false);
    EXPECT_EQ(ticks(), (QList<bool>{false, false, false, false, false}));

    // On an empty list, checkAll changes nothing and adds no row.
    MailList empty;
    empty.setDeleteFunctionsEnabled(true);
    empty.checkAll();
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(MailListTest, TheModelShowsTheColumnsAndTheTickBoxesOnlyWithTheDeleteFunctions) {
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    // There are eight columns, and the first header starts with a space.
    EXPECT_EQ(headers, (QStringList{" Display Name", "Username", "From", "Subject", "Date Sent",
                                    "Server", "Port", "Message_ID"}));

    add(list, withSubject("a"));
    EXPECT_EQ(model.rowCount(), 1);
    // Model column 3 is the subject and column 6 the port; model row 0 is list row 1.
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("a"));
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), QStringLiteral("110"));
    // Without the delete functions, the first column has no check state, is not checkable and
    // refuses a tick.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));

    list.setDeleteFunctionsEnabled(true);
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    // A tick set through the model reaches the list: model row 0 ticks list row 1.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.isItemChecked(1));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);

    list.setEnabled(false);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEnabled));
    // memoryCost is the sum of the rows' cost(). One row costs more than a MailItem plus its text
    // at two bytes a character.
    const qsizetype oneRow = list.memoryCost();
    EXPECT_EQ(oneRow, list.at(1).cost());
    EXPECT_GT(oneRow, qsizetype{sizeof(MailItem)} + list.at(1).textSize() * 2);
    list.addNoMailRow(QStringLiteral("Bob"), QStringLiteral("bob"));
    // Removing row 1 leaves Bob's "(no mail)" row as row 1, and the cost follows it; removeAll
    // then brings the cost to 0.
    list.removeRow(1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(list.memoryCost(), list.at(1).cost());
    list.removeAll();
    EXPECT_EQ(list.memoryCost(), 0);
}

// What was seen stays seen whatever happens to the list: emptied by a cancel, an account left
// out of a check, another mailbox read to its end.
TEST_F(MailListTest, SeenMailStaysSeenWhenTheListIsEmptiedOrAMailboxIsNotRead) {
    Message bobMessage = withSubject("for bob");
    bobMessage.user = QStringLiteral("bob");
    add(list, withSubject("a"));
    add(list, bobMessage);
    list.markAllSeen();
    list.removeAll(); // a cancel empties the list
    EXPECT_EQ(list.newMessageCount(), 0);

    // The snapshot still holds both messages as seen, though the list was empty when it was taken.
    list.takeSnapshotAndClear();
    add(list, withSubject("a"));
    add(list, withSubject("new for alice"));
    // Alice's mailbox read to its end: what is remembered of it is what it holds now.
    list.rememberMailbox(
        {QStringLiteral("alice"), QStringLiteral("pop.example.org"), QStringLiteral("110")}, 1);
    // "a" is Seen from before, and the new message is New.
    EXPECT_EQ(icons(), (QList<int>{1, 2}));

    // Bob's mailbox was not read this time; his message is still known as seen.
    list.takeSnapshotAndClear();
    add(list, bobMessage);
    add(list, withSubject("a"));
    add(list, withSubject("new for alice"));
    // Bob's message comes from a mailbox not remembered this time, yet it is still Seen. Two
    // mailboxes are held, alice's and bob's.
    EXPECT_EQ(icons(), (QList<int>{1, 1, 2}));
    EXPECT_EQ(list.newMessageCount(), 1);
    EXPECT_EQ(list.seenMemory().mailboxCount(), 2);
}

TEST_F(MailListTest, AFailedAccountsRowIsNotMailAndCannotBeTicked) {
    list.setDeleteFunctionsEnabled(true);
    add(list, withSubject("a"));
    const AccountFailure why(AccountFailure::Kind::Connection, Remedy::ChangePassword,
                             QStringLiteral("No such host: pop.work"), QStringLiteral("NXDOMAIN"));
    list.addFailureRow(QStringLiteral("Work"),
                       {QStringLiteral("alice"), QStringLiteral("pop.work"), QStringLiteral("995")},
                       why);
    // Row 2 is the failure row and not a message. Its From shows "(check failed)", its Subject the
    // failure's sentence, and its key is empty; only row 1 counts as New.
    const MailItem& failed = list.at(2);
    EXPECT_TRUE(failed.isFailure());
    EXPECT_FALSE(failed.isMessage());
    EXPECT_EQ(failed.from(), QStringLiteral("(check failed)"));
    EXPECT_EQ(failed.subject(), QStringLiteral("No such host: pop.work"));
    EXPECT_EQ(failed.server(), QStringLiteral("pop.work"));
    EXPECT_EQ(failed.port(), QStringLiteral("995"));
    EXPECT_EQ(failed.key(), QString());
    EXPECT_EQ(list.failureRowCount(), 1);
    EXPECT_EQ(list.newMessageCount(), 1);

    // None of checkAll, checkItem or checkAllForUser ticks the failure row, while checkAll still
    // ticks row 1.
    list.checkAll();
    list.checkItem(2);
    list.checkAllForUser(2);
    EXPECT_FALSE(list.isItemChecked(2));
    EXPECT_TRUE(list.isItemChecked(1));
    EXPECT_FALSE(model.flags(model.index(1, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::CheckStateRole).isValid());
    // setData may answer either way, but it must not leave row 2 ticked.
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole) &&
                 list.isItemChecked(2));
    // The failure row's first column describes itself to accessibility tools as an account not
    // checked.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Account not checked"));
    // What to do first, then the whole reason, however narrow its column.
    EXPECT_EQ(failed.remedy(), Remedy::ChangePassword);
    // The row keeps the failure whole, the server's own words apart from the sentence.
    ASSERT_NE(failed.failure(), nullptr);
    EXPECT_EQ(*failed.failure(), why);
    EXPECT_EQ(list.at(1).failure(), nullptr);
    const QString shown =
        QStringLiteral("Check the password (press Enter): No such host: pop.work");
    // Model row 1 is the failure row. The From column shows the remedy's words and the Subject
    // column the sentence, and the tooltip joins both with ": ", plain or as one pre-wrap
    // paragraph.
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(),
              QStringLiteral("Check the password (press Enter)"));
    EXPECT_EQ(model.data(model.index(1, 3), Qt::DisplayRole).toString(),
              QStringLiteral("No such host: pop.work"));
    EXPECT_EQ(model.data(model.index(1, 3), MailListModel::PlainToolTipRole).toString(), shown);
    EXPECT_EQ(model.data(model.index(1, 3), Qt::ToolTipRole).toString(),
              QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown +
                  QStringLiteral("</p>"));
    // A message row has no tooltip.
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::ToolTipRole).isValid());
    // Its own icon, not an envelope.
    model.setIcons(QStringLiteral("seen"), QStringLiteral("new"), QStringLiteral("failed"));
    // The third icon given to setIcons is the failure row's, and the message row shows the New
    // icon.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DecorationRole).toString(),
              QStringLiteral("failed"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DecorationRole).toString(), QStringLiteral("new"));

    // Nothing of it is remembered as mail.
    list.markAllSeen();
    // Only row 1's message is remembered; the failure row adds nothing.
    EXPECT_EQ(list.seenMemory().messageCount(), 1);
    list.removeRow(2);
    EXPECT_EQ(list.failureRowCount(), 0);
}

// newMessageCount follows the rows. Marking one Seen, removing a New one and turning one into "(no
// mail)" each take one off, and removeAll leaves 0.
TEST_F(MailListTest, TheNewCountIsTheNewRowsThereAre) {
    add(list, withSubject("a"));
    add(list, withSubject("b"));
    add(list, withSubject("c"));
    EXPECT_EQ(list.newMessageCount(), 3);
    list.setIcon(1, MailIcon::Seen);
    EXPECT_EQ(list.newMessageCount(), 2);
    list.removeRow(2);
    EXPECT_EQ(list.newMessageCount(), 1);
    // After row 2 is removed, row 2 is the former row 3, "c", which is the last New row.
    list.makeNoMailRow(2);
    EXPECT_EQ(list.newMessageCount(), 0);
    add(list, withSubject("d"));
    list.removeAll();
    EXPECT_EQ(list.newMessageCount(), 0);
}

TEST(SeenMemory, KeepsWhatItHoldsThroughItsStoredForm) {
    MailList list;
    // Fifty messages alternate between alice and bob, so the memory holds two mailboxes.
    for (int n = 0; n < 50; ++n) {
        Message m = withSubject(QByteArray::number(n).constData());
        m.user = n % 2 == 0 ? QStringLiteral("alice") : QStringLiteral("bob");
        add(list, m);
    }
    // Rows 1, 4, …, 49 are Seen, which is 17 rows; the other 33 stay New.
    for (int row = 1; row <= 50; row += 3)
        list.setIcon(row, MailIcon::Seen);
    // foldIntoMemory keeps every row, New ones too, which is why 50 messages come back and not 17.
    list.foldIntoMemory();
    const QByteArray stored = list.seenMemory().toBytes();
    std::optional<SeenMemory> read = SeenMemory::fromBytes(stored);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->mailboxCount(), 2);
    EXPECT_EQ(read->messageCount(), 50);
    EXPECT_EQ(read->toBytes().size(), stored.size());
    // Each row looks up to its own icon, and a mailbox not held gives New even for a known digest.
    for (const MailItem& item : list.rows())
        EXPECT_EQ(read->lookup(item.mailbox(), item.digest), item.icon) << item.subject().data();
    EXPECT_EQ(read->lookup({QStringLiteral("carol"), QStringLiteral("x"), QStringLiteral("1")},
                           list.at(1).digest),
              MailIcon::New);
}

// A stored form that is damaged in any way reads as nothing seen, never as a crash or half.
TEST(SeenMemory, ADamagedStoredFormReadsAsNothing) {
    MailList list;
    add(list, withSubject("a"));
    list.markAllSeen();
    const QByteArray good = list.seenMemory().toBytes();
    // withByte copies the good form with one byte replaced, so each such case differs from it in
    // one place only.
    const auto withByte = [&](qsizetype at, char byte) {
        QByteArray bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    QByteArray hugeCount = good;
    // The first mailbox's message count, far beyond what the bytes hold.
    const qsizetype countAt = good.size() - 17 - 4;
    hugeCount.replace(countAt, 4, QByteArray("\xff\xff\xff\x7f", 4));
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", QByteArray()},
        {"another file", QByteArray("K1Psecret")},
        {"cut short", good.chopped(1)},
        {"cut in its names", good.first(20)},
        {"a byte too many", good + 'x'},
        {"an icon that is none", withByte(good.size() - 1, 7)},
        {"another version", withByte(8, 2)},
        {"a count beyond its bytes", hugeCount},
        {"larger than the limit", QByteArray(SeenMemory::kLargestFile + 1, '\0')},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(SeenMemory::fromBytes(d.bytes).has_value());
    }
    // The good form still reads, which shows each case above fails for its damage alone.
    EXPECT_TRUE(SeenMemory::fromBytes(good).has_value());
}

TEST(SeenMemoryFile, MissingDamagedAndUnreadableFilesMeanNothingSeen) {
    QTemporaryDir folder;
    MailList list;
    add(list, withSubject("a"));
    list.markAllSeen();
    const QString path = folder.filePath(QStringLiteral("mervseen.dat"));
    SeenMemoryFile file(path);
    SeenMemory memory;
    EXPECT_EQ(file.load(memory).state, FileLoad::State::Missing);

    // save writes the file so that only its owner can read and write it (mode 0600).
    ASSERT_TRUE(file.save(list.seenMemory()));
    struct stat status {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(file.load(memory).state, FileLoad::State::Loaded);
    EXPECT_EQ(memory.lookup(list.at(1).mailbox(), list.at(1).digest), MailIcon::Seen);

    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a memory");
    garbage.close();
    FileLoad damaged = file.load(memory);
    EXPECT_EQ(damaged.state, FileLoad::State::Damaged);
    // A damaged load leaves the memory empty, not half read.
    EXPECT_EQ(memory.messageCount(), 0);
    // Kept aside, byte for byte, so that a save can replace it.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(file.writable());
    QFile kept(damaged.keptAs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << qPrintable(damaged.keptAs);
    EXPECT_EQ(kept.readAll(), QByteArray("not a memory"));

    // Larger than the limit: not even read.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.close();
    // Reopening for writing emptied the file, and resize makes it one byte past kLargestFile.
    ASSERT_TRUE(garbage.resize(SeenMemory::kLargestFile + 1));
    damaged = file.load(memory);
    EXPECT_EQ(damaged.state, FileLoad::State::Damaged);
    // The second damaged file is kept under a name of its own, apart from the first.
    EXPECT_NE(damaged.keptAs, kept.fileName());
    EXPECT_EQ(QFileInfo(damaged.keptAs).size(), SeenMemory::kLargestFile + 1);

    // Not a regular file: a FIFO would block the start for ever.
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(file.load(memory).state, FileLoad::State::Unreadable);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("mervseen.dat")));
    EXPECT_EQ(file.load(memory).state, FileLoad::State::Unreadable);
    // Left as it is by this run.
    EXPECT_FALSE(file.writable());
    // A save then leaves the directory in place and reports LeftAlone.
    EXPECT_EQ(file.save(list.seenMemory()).state, FileSave::State::LeftAlone);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Builds a message for the given user, so tests can mix accounts.
Message of(const char* user, const char* subject) {
    Message m = withSubject(subject);
    m.user = QString::fromLatin1(user);
    return m;
}

// The delete run's view of the list: runs of ticked rows of one account, and a message's row
// found by what the message is, the first of identical rows first and never one row twice.
TEST_F(MailListTest, ThePlanGroupsTickedRowsAndFindsEachMessagesRow) {
    list.setDeleteFunctionsEnabled(true);
    add(list, of("alice", "twin"));
    add(list, of("alice", "other"));
    add(list, of("bob", "b"));
    add(list, of("alice", "twin"));
    add(list, of("alice", "twin")); // not ticked
    list.addNoMailRow(QStringLiteral("Carol"), QStringLiteral("carol"));
    // The rows are: 1 alice twin, 2 alice other, 3 bob, 4 and 5 alice twins, 6 carol's "(no
    // mail)". Rows 1, 2, 3, 4 and 6 are ticked.
    for (const int row : {1, 2, 3, 4, 6})
        list.checkItem(row);
    const DeletionPlan plan = DeletionPlan::of(list);
    // There are three blocks: alice's rows 1–2, bob's row 3 and alice's row 4. Bob's row between
    // them splits alice's rows.
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan.blocks()[0].firstRow, 1);
    EXPECT_EQ(plan.blocks()[0].lastRow, 2);
    EXPECT_EQ(plan.blocks()[0].tickedRows, 2);
    EXPECT_EQ(plan.blocks()[1].username, QStringLiteral("bob"));
    EXPECT_EQ(plan.blocks()[2].firstRow, 4);
    EXPECT_EQ(plan.blocks()[2].lastRow,
              4); // the unticked twin and the "(no mail)" row are not in it
    // rowFor looks for a digest only within the given block. The twin is row 1 in block 0 even
    // though rows 4 and 5 also hold it, and row 4 in block 2.
    const MessageDigest twin = list.at(1).digest;
    EXPECT_EQ(plan.rowFor(list, 0, twin), 1);
    EXPECT_EQ(plan.rowFor(list, 0, list.at(2).digest), 2);
    EXPECT_EQ(plan.rowFor(list, 0, list.at(3).digest), 0); // bob's message, not this block's
    EXPECT_EQ(plan.rowFor(list, 2, twin), 4);
    // Once row 4 is marked D it is not found again, so a row is never handed out twice.
    list.setMark(4, QLatin1Char('D'));
    EXPECT_EQ(plan.rowFor(list, 2, twin), 0);
}

// The rows a delete run deleted go together, in one change of the model; an account whose
// every row went keeps its first row as a "(no mail)" row.
TEST_F(MailListTest, DeletedRowsGoInOneChange) {
    add(list, of("alice", "a1"));
    add(list, of("alice", "a2"));
    add(list, of("bob", "b1"));
    add(list, of("alice", "a3"));
    add(list, of("carol", "c1"));
    add(list, of("carol", "c2"));
    // Rows 1, 2, 4 and 5 (a1, a2, a3, c1) are marked D, while bob's b1 and carol's c2 stay.
    for (const int row : {1, 2, 4, 5})
        list.setMark(row, QLatin1Char('D'));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // All four go in one model reset, with no rowsRemoved signal.
    EXPECT_EQ(list.removeDeletedRows(), 4);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(removals.count(), 0);
    QStringList rows;
    for (const MailItem& item : list.rows())
        rows << item.username() + QLatin1Char(':') + item.subject();
    // Alice's rows form two runs split by bob's row, and each run lost every row, so each becomes
    // a "(no mail)" row. Carol keeps c2, so no "(no mail)" row is added for her.
    EXPECT_EQ(rows, (QStringList{"alice:(no mail)", "bob:b1", "alice:(no mail)", "carol:c2"}));
    EXPECT_TRUE(list.at(1).isNoMail());
    // The two New rows left are b1 and c2, and the cost is the sum of the four remaining rows.
    EXPECT_EQ(list.newMessageCount(), 2);
    EXPECT_EQ(list.memoryCost(),
              list.at(1).cost() + list.at(2).cost() + list.at(3).cost() + list.at(4).cost());
    // Nothing marked: nothing changes, not even the view's selection.
    EXPECT_EQ(list.removeDeletedRows(), 0);
    EXPECT_EQ(resets.count(), 1);
}

} // namespace
} // namespace mervantic
