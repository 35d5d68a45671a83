// The two data files are replaced whole or not at all, even on a full disk, and they and their
// folder stay private to the user.
#include "Printers.h"
#include "SmallDisk.h"
#include "store/AccountFile.h"
#include "store/AccountKey.h"
#include "store/PasswordScrambler.h"
#include "store/SettingsRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervantic {
namespace {

// Returns the marker "<missing>" when the file cannot be opened, so a file that vanished never
// compares equal to the bytes it held before, not even to empty bytes.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Accounts are numbered from 1, and each one's user name and key come from its number. The list is
// read with at(1) for its first row, here and in every test below, so AccountList positions count
// from 1.
AccountList accountsNamed(std::initializer_list<const char*> names) {
    AccountList list;
    int number = 0;
    for (const char* name : names) {
        ++number;
        list.append({QString::fromLatin1(name), QStringLiteral("user%1").arg(number),
                     QStringLiteral("pop.example.org"), QStringLiteral("110"),
                     AccountKey::make(number, QStringLiteral("secret")), false});
    }
    return list;
}

// Only the interval differs between the first save and the later one, so the two saves give
// different bytes. The font name puts text into the record, so it is not all zeros.
SettingsRecord settingsWithInterval(int minutes) {
    SettingsRecord record;
    record.recheckMinutes = minutes;
    record.fontName = QStringLiteral("DejaVu Sans");
    return record;
}

// Each data file's first save and a later, larger one.
struct FileCase {
    // Shown by SCOPED_TRACE so that a failure names the case.
    const char* name;
    // The file name inside the test folder. Two cases share mervuser.ini because they differ only
    // in how the later save is made.
    const char* file;
    std::function<bool(const QString& path)> firstSave;
    // For the account file the later save is larger than the first: four records, or one record
    // appended to one. On a full disk the new bytes then cannot all be written.
    std::function<bool(const QString& path)> laterSave;
};

const std::vector<FileCase>& fileCases() {
    static const std::vector<FileCase> cases = {
        {"account file", "mervuser.ini",
         [](const QString& path) {
             return static_cast<bool>(AccountFile(path).save(accountsNamed({"Home"})));
         },
         [](const QString& path) {
             return static_cast<bool>(
                 AccountFile(path).save(accountsNamed({"Home", "Work", "Club", "Shop"})));
         }},
        {"account appended", "mervuser.ini",
         [](const QString& path) {
             return static_cast<bool>(AccountFile(path).save(accountsNamed({"Home"})));
         },
         [](const QString& path) {
             // accountsNamed numbers its accounts from 1, so at(1) is the single Work account.
             return static_cast<bool>(AccountFile(path).append(accountsNamed({"Work"}).at(1)));
         }},
        {"settings file", "mervantic.ini",
         [](const QString& path) { return SettingsFile::write(path, settingsWithInterval(30)); },
         [](const QString& path) { return SettingsFile::write(path, settingsWithInterval(45)); }},
    };
    return cases;
}

// The case is skipped, not failed, when SmallDisk cannot mount its small file system, and
// disk.why() tells the reason.
TEST(DataFileSafety, ASaveOnAFullDiskFailsAndLeavesTheOldFileWhole) {
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.why().toStdString();
        const QString path = disk.path() + QLatin1Char('/') + QLatin1String(c.file);
        ASSERT_TRUE(c.firstSave(path));
        const QByteArray before = readFile(path);
        ASSERT_FALSE(before.isEmpty());
        // fill() is called only after the first save, so the old file is whole on disk before the
        // space runs out.
        disk.fill();
        EXPECT_FALSE(c.laterSave(path));
        // readFile returns "<missing>" if the file is gone, so a save that removed the old file
        // before failing also fails here.
        EXPECT_EQ(readFile(path), before);
        // Nothing half-written is left beside it.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("filler"), QLatin1String(c.file)}));
    }
}

TEST(DataFileSafety, SavedFilesAndTheirFolderArePrivateWhateverTheUmask) {
    // Under umask 022 a new file would be 0644 and a new folder 0755. The 0600 and 0700 below must
    // come from the save code itself.
    const mode_t previous = ::umask(022);
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Mervantic"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        // Files and a folder left readable by an earlier version are tightened at the next save.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
        ASSERT_TRUE(c.firstSave(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        ASSERT_TRUE(c.laterSave(path));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    ::umask(previous);
}

// Loading a missing account file creates it, and it must be created owner-only even under umask
// 022. The load's result is not checked, only the file it leaves.
TEST(DataFileSafety, AnAccountFileMadeAtLoadIsPrivate) {
    const mode_t previous = ::umask(022);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("mervuser.ini"));
    AccountList loaded;
    AccountFile(path).load(loaded);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::umask(previous);
}

// What the program cannot read it keeps as it was: a record whose password cannot be
// unscrambled, or a file of random bytes, is written back byte for byte where it stood.
TEST(DataFileSafety, RecordsThatCannotBeReadAreWrittenBackAsTheyWere) {
    // Each record is kRecordSize bytes. Bytes 128 to 191 hold its scrambled password, and filling
    // them with 'x' gives a record whose password cannot be unscrambled.
    const QByteArray good = AccountFile::encodeRecord(accountsNamed({"Home"}).at(1));
    QByteArray damaged = AccountFile::encodeRecord(accountsNamed({"Work"}).at(1));
    damaged.replace(128, 64, QByteArray(64, 'x')); // the password field
    // Three records' worth of bytes from a linear congruential generator with a fixed seed. Each
    // step keeps the top byte, and the same bytes come out on every run.
    QByteArray random(3 * AccountFile::kRecordSize, Qt::Uninitialized);
    quint32 seed = 20261210;
    for (char& byte : random) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    struct Case {
        const char* name;
        QByteArray file;
        std::function<void(AccountList&)> change;
        QByteArray expected;
        // The record (from 0) that is readable: its password is scrambled afresh at each save.
        int readable = -1;
    };
    // Ticking the damaged record should change only the two bytes at 452 of that record and keep
    // the rest as they were read.
    QByteArray damagedTicked = damaged;
    damagedTicked.replace(452, 2, QByteArray("\x01\x00", 2));
    // The expected bytes keep the unreadable record unchanged even when it is moved or ticked.
    // readable marks the good record, 0 when it comes first and 1 once the damaged one is moved
    // above it.
    const std::vector<Case> cases = {
        {"a damaged password field beside a good record", good + damaged, {}, good + damaged, 0},
        {"random bytes", random, {}, random},
        {"a damaged record ticked", good + damaged, [](AccountList& list) { list.checkItem(2); },
         good + damagedTicked, 0},
        {"a damaged record moved to the top", good + damaged,
         [](AccountList& list) {
             AccountRow moved = list.at(2);
             list.remove(2);
             list.insert(1, moved);
         },
         damaged + good, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("mervuser.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        file.close();
        AccountList list;
        // Even a file of random bytes has to load as Loaded, not as damaged, for it to be written
        // back at all.
        ASSERT_EQ(AccountFile(path).load(list).state, FileLoad::State::Loaded);
        if (c.change)
            c.change(list);
        ASSERT_TRUE(AccountFile(path).save(list));
        QByteArray saved = readFile(path);
        QByteArray expected = c.expected;
        // The readable record's password is scrambled afresh at each save, so its bytes cannot be
        // compared. It must unscramble to "secret", and then the same 64 bytes are masked with '*'
        // in both buffers before the whole files are compared.
        if (c.readable >= 0) {
            const qsizetype field = c.readable * AccountFile::kRecordSize + 128;
            EXPECT_EQ(PasswordScrambler::unscrambleChunk(QString::fromLatin1(saved.mid(field, 64))),
                      QStringLiteral("secret"));
            saved.replace(field, 64, QByteArray(64, '*'));
            expected.replace(field, 64, QByteArray(64, '*'));
        }
        EXPECT_EQ(saved, expected);
    }
}

// save with a name and a position renames the record at position 1. The name field is the first 64
// bytes, padded with spaces, and everything after it, the unreadable password included, must stay
// byte for byte.
TEST(DataFileSafety, ARenamedUnreadableRecordKeepsAllButItsName) {
    QByteArray damaged = AccountFile::encodeRecord(accountsNamed({"Work"}).at(1));
    damaged.replace(128, 64, QByteArray(64, 'x'));
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("mervuser.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    AccountList list;
    AccountFile(path).load(list);
    ASSERT_TRUE(AccountFile(path).save(list, QStringLiteral("Office"), 1));
    const QByteArray saved = readFile(path);
    EXPECT_EQ(saved.mid(0, 64), QByteArray("Office").leftJustified(64, ' '));
    EXPECT_EQ(saved.mid(64), damaged.mid(64));
}

// A folder at the file's path is reported as Unreadable. The list stays empty and the folder is
// neither removed nor replaced by a file.
TEST(DataFileSafety, AnAccountFileThatIsAFolderIsReportedNotEmptied) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("mervuser.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    AccountList list;
    EXPECT_EQ(AccountFile(path).load(list).state, FileLoad::State::Unreadable);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// The ASSERTs here end only this helper on failure. The calling test goes on unless it checks
// HasFatalFailure.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Bytes after the last whole record, too few to be read as one (226 hold a whole name, user
// name and password), are kept after the records through a save and an append.
TEST(DataFileSafety, BytesAfterTheLastRecordAreKeptAsTheyWere) {
    // Neither length reaches kRecordSize. So 226 bytes, which are enough for a name, user name and
    // password, must still not be read as a fourth record. The zero first byte makes the tail
    // unlike any record text.
    for (const qsizetype extra : {qsizetype{100}, qsizetype{226}}) {
        SCOPED_TRACE(extra);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("mervuser.ini"));
        const AccountList two = accountsNamed({"Home", "Work"});
        QByteArray tail(extra, 't');
        tail[0] = '\0';
        writeBytes(path, AccountFile::encodeRecord(two.at(1)) +
                             AccountFile::encodeRecord(two.at(2)) + tail);
        AccountFile file(path);
        AccountList list;
        ASSERT_EQ(file.load(list).state, FileLoad::State::Loaded);
        ASSERT_EQ(list.count(), 2);
        // Position 2 is the second record, which starts at kRecordSize. That is why "Office" is
        // looked for there.
        ASSERT_TRUE(file.save(list, QStringLiteral("Office"), 2));
        QByteArray saved = readFile(path);
        ASSERT_EQ(saved.size(), 2 * AccountFile::kRecordSize + extra);
        EXPECT_EQ(saved.mid(2 * AccountFile::kRecordSize), tail);
        EXPECT_EQ(saved.mid(AccountFile::kRecordSize, 6), QByteArray("Office"));

        // The appended record goes after the last whole record, at 2 * kRecordSize, and the tail
        // is moved behind it. The reread count of 3 shows the tail is still not taken for a
        // record.
        ASSERT_TRUE(file.append(accountsNamed({"Club"}).at(1)));
        saved = readFile(path);
        ASSERT_EQ(saved.size(), 3 * AccountFile::kRecordSize + extra);
        EXPECT_EQ(saved.mid(2 * AccountFile::kRecordSize, 4), QByteArray("Club"));
        EXPECT_EQ(saved.mid(3 * AccountFile::kRecordSize), tail);
        AccountList reread;
        ASSERT_EQ(AccountFile(path).load(reread).state, FileLoad::State::Loaded);
        EXPECT_EQ(reread.count(), 3);
    }
}

// A file the program could not read is not written by that run, whatever it is asked to save;
// and a file larger than any account list is not read at all.
TEST(DataFileSafety, AnAccountFileThatCouldNotBeReadIsNeverWritten) {
    // needsUser marks a case that depends on file modes, which root ignores.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        bool needsUser = false;
    };
    const Case cases[] = {
        {"larger than 10,000 accounts",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // One byte more than kMostAccounts whole records. The file is refused by its size
             // before anything in it is read.
             ASSERT_TRUE(file.resize(AccountFile::kMostAccounts * AccountFile::kRecordSize + 1));
         }},
        {"writable but not readable",
         [](const QString& path) {
             writeBytes(path, AccountFile::encodeRecord(accountsNamed({"Home"}).at(1)));
             // Write-only: the program could write this file but not read it. A save would then
             // replace accounts it never saw.
             QFile::setPermissions(path, QFileDevice::WriteOwner);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUser && ::geteuid() == 0) {
            // Root reads any file whatever its mode: nothing is unreadable to it.
            continue;
        }
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("mervuser.ini"));
        c.make(path);
        const qint64 size = QFileInfo(path).size();
        AccountFile file(path);
        AccountList list;
        // After a failed load the same AccountFile object refuses every save and every append,
        // whatever list it is given. The size check shows nothing was written.
        EXPECT_EQ(file.load(list).state, FileLoad::State::Unreadable);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_FALSE(file.writable());
        const FileSave saved = file.save(accountsNamed({"Home", "Work"}));
        EXPECT_EQ(saved.state, FileSave::State::LeftAlone);
        const QString& why = saved.why;
        EXPECT_TRUE(why.startsWith(QStringLiteral("the file could not be read when the program "
                                                  "started")))
            << why.toStdString();
        EXPECT_FALSE(file.append(accountsNamed({"Club"}).at(1)));
        EXPECT_EQ(QFileInfo(path).size(), size);
    }
}

// Tightening only ever takes permissions away: a folder or file the user made read-only is
// neither made writable nor written, even by a process that could.
TEST(DataFileSafety, AReadOnlyFolderOrFileIsReportedNotChanged) {
    struct Case {
        const char* name;
        bool folderReadOnly;
        const char* why;
    };
    // The folder case uses 0500 and the file case 0400. Each must still have that mode after the
    // failed write, so the save has not loosened the mode in order to write.
    for (const Case c : {Case{"a read-only folder", true, " is read-only"},
                         Case{"a read-only file", false, " is read-only"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Mervantic"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/mervantic.ini");
        ASSERT_TRUE(SettingsFile::write(path, settingsWithInterval(30)));
        const QByteArray before = readFile(path);
        const QString readOnly = c.folderReadOnly ? folder : path;
        const mode_t mode = c.folderReadOnly ? 0500 : 0400;
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), mode), 0);
        QString why;
        EXPECT_FALSE(SettingsFile::write(path, settingsWithInterval(45), &why));
        // The reason names the read-only path itself, the folder or the file, with "the folder "
        // or "the file " in front.
        EXPECT_EQ(why,
                  (c.folderReadOnly ? QStringLiteral("the folder ") : QStringLiteral("the file ")) +
                      readOnly + QLatin1String(c.why));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(readOnly).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode);
        EXPECT_EQ(readFile(path), before);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
}

// What follows the settings record is kept byte for byte, however large, a piece at a time.
TEST(DataFileSafety, TheSettingsFilesTailIsKeptWhateverItsSize) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("mervantic.ini"));
    // Over five megabytes, plus 17 so the length is not a round number. Each byte depends on its
    // index, so a tail copied shifted, cut short or repeated does not compare equal.
    QByteArray tail(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < tail.size(); ++i)
        tail[i] = static_cast<char>(i * 7 + i / 251);
    writeBytes(path, settingsWithInterval(30).toBytes() + tail);
    ASSERT_TRUE(SettingsFile::write(path, settingsWithInterval(45)));
    const QByteArray saved = readFile(path);
    // The new record replaces exactly kSize bytes at the front, and the tail follows it unchanged.
    ASSERT_EQ(saved.size(), SettingsRecord::kSize + tail.size());
    EXPECT_EQ(SettingsRecord::fromBytes(saved).recheckMinutes, 45);
    EXPECT_TRUE(saved.mid(SettingsRecord::kSize) == tail);
}

} // namespace
} // namespace mervantic
