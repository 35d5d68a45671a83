/*
 * Checks the fixed-size settings record from its bytes to working values and back. handRecord lays
 * out every field by hand at its offset, and SettingsRecord::fromBytes and toBytes read and write
 * that layout. Settings::load turns a record plus the DisplayFacts of a screen into working
 * values, repairing the ones out of range. Settings::store writes the working values over a base
 * record so its reserved bytes survive. OleDate converts the last check time between the record's
 * day number and a QDateTime. SettingsFile reads a file shorter than the record as zeros and
 * writes a new file in place, keeping any bytes after the record.
 */
#include "store/SettingsRecord.h"

#include "Printers.h"
#include "store/OleDate.h"
#include "store/OptionFields.h"
#include "store/PasswordScrambler.h"
#include "store/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <gtest/gtest.h>

namespace mervantic {
namespace {

// A chunk this version writes for the 62 characters below (no random filler at that length).
const QString kAlphabet =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
// Sixty-four bytes, one PasswordScrambler chunk. It fills the run password field and starts the
// APOP secret field, and both unscramble to kAlphabet in the tests below.
const QByteArray kAlphabetChunk =
    "pisengtlqjfrmhokJCM6HANFKD2LGBIE5y8u3w916zv72x40ZScOXQdVaTPbWRYU";

// One entry of handRecord: where it must start, its bytes, and a name for the failure message. The
// name also gives the value the bytes are meant to hold.
struct Field {
    qsizetype offset;
    QByteArray bytes;
    const char* name;
};

// A settings record laid out by hand, field by field.
QByteArray handRecord() {
    // Listed in offset order with no gaps, so appending the entries in turn must reach each offset
    // exactly. The APOP field is one 64-byte chunk padded with spaces to 256 bytes. The reserved
    // runs hold visible text or counting bytes so that any shift in the layout shows in a
    // comparison.
    const Field fields[] = {
        {0, QByteArray::fromHex("0080bb44"), "WindowLeft 1500"},
        {4, QByteArray::fromHex("00803b44"), "WindowTop 750"},
        {8, QByteArray::fromHex("00d81f46"), "WindowWidth 10230"},
        {12, QByteArray::fromHex("0088a445"), "WindowHeight 5265"},
        {16, QByteArray::fromHex("00d2496b00000000"), "ServerTimeoutMs 180000, currency"},
        {24, QByteArray::fromHex("00e0b544"), "MailColWidth1 1455"},
        {28, QByteArray::fromHex("0060bd44"), "MailColWidth2 1515"},
        {32, QByteArray::fromHex("0000fa44"), "MailColWidth3 2000"},
        {36, QByteArray::fromHex("00404e45"), "MailColWidth4 3300"},
        {40, QByteArray::fromHex("00c0b744"), "UserColWidth1 1470"},
        {44, QByteArray::fromHex("00009644"), "UserColWidth2 1200"},
        {48, QByteArray::fromHex("0000c844"), "UserColWidth3 1600"},
        {52, QByteArray::fromHex("2d000000"), "RecheckMinutes 45"},
        {56, QByteArray::fromHex("0100"), "CheckOnlyChecked"},
        {58, QByteArray::fromHex("0000"), "AutoCheckOnOpen"},
        {60, QByteArray::fromHex("0100"), "UseRetr"},
        {62, QByteArray::fromHex("0000"), "DeleteEnabled"},
        {64, QByteArray("reserved text of forty-eight bytes, kept as is!!"), "reserved 48"},
        {112, QByteArray::fromHex("0100"), "SoundOnNewMail"},
        {114, QByteArray::fromHex("0000"), "UseApop"},
        {116, kAlphabetChunk + QByteArray(192, ' '), "ApopSecretScrambled"},
        {372, QByteArray::fromHex("0100"), "TrayOnClose"},
        {374, QByteArray::fromHex("01000000"), "FirstRunMarker"},
        {378, QByteArray::fromHex("0102030405060708090a0b0c"), "reserved 3 x 32-bit"},
        {390, QByteArray("DejaVu Sans").leftJustified(128, ' '), "FontName"},
        {518, QByteArray::fromHex("ffff"), "FontBold -1"},
        {520, QByteArray::fromHex("00002041"), "FontSize 10"},
        {524, QByteArray::fromHex("05000000"), "DateFormat 5"},
        {528, QByteArray::fromHex("0100"), "AutoStartTimer"},
        {530, QByteArray::fromHex("00800945"), "MailColWidth5 2200"},
        {534, QByteArray::fromHex("00a0b944"), "MailColWidth6 1485"},
        {538, QByteArray::fromHex("00006144"), "UserColWidth4 900"},
        {542, QByteArray::fromHex("0000"), "NoToolTips"},
        {544, kAlphabetChunk, "RunPasswordScrambled"},
        {608, QByteArray::fromHex("0100"), "ContinuousAlarm"},
        {610, QByteArray::fromHex("0000"), "IdleIfOffline"},
        {612, QByteArray::fromHex("0100"), "LogPaneMode"},
        {614, QByteArray::fromHex("000000001876e640"), "LastCheckTime 46000.75"},
        {622, QByteArray("ab"), "reserved 16-bit"},
        {624, QByteArray::fromHex("0100"), "PasswordsAsSecrets"},
    };
    QByteArray record;
    for (const Field& field : fields) {
        // If one entry's bytes are a byte short, every later entry starts a byte early. The
        // mistake then fails here, at the next entry, with that entry's name.
        EXPECT_EQ(record.size(), field.offset) << "gap or overlap before " << field.name;
        record.append(field.bytes);
    }
    // The last field starts at 624 and is two bytes long, so the record is 626 bytes. The 630-byte
    // file in ShortFilesReadAsZeros is this record plus a four-byte tail.
    EXPECT_EQ(record.size(), SettingsRecord::kSize);
    return record;
}

// A 1920 by 1080 screen scaled by 15, like the record's window fields: 28800 by 16200. The work
// area is 40 pixels shorter, 28800 by 15600. Only DejaVu Sans, Arial and Noto Sans count as
// installed. The desktop font and the first installed font matter only when none of the usual
// fonts is found.
DisplayFacts desktop() {
    DisplayFacts facts;
    facts.screenWidth = 1920 * 15;
    facts.screenHeight = 1080 * 15;
    facts.workArea = QRectF(0, 0, 1920 * 15, 1040 * 15);
    // An exact, case-sensitive comparison, so "dejavu sans" counts as not installed.
    facts.fontInstalled = [](const QString& family) {
        return family == QStringLiteral("DejaVu Sans") || family == QStringLiteral("Arial") ||
               family == QStringLiteral("Noto Sans");
    };
    facts.desktopFont = QStringLiteral("Noto Sans");
    facts.firstInstalledFont = QStringLiteral("Abyssinica SIL");
    return facts;
}

TEST(SettingsRecord, EveryFieldIsReadFromItsOffset) {
    const SettingsRecord r = SettingsRecord::fromBytes(handRecord());
    EXPECT_EQ(r.windowLeft, 1500.0f);
    EXPECT_EQ(r.windowTop, 750.0f);
    EXPECT_EQ(r.windowWidth, 10230.0f);
    EXPECT_EQ(r.windowHeight, 5265.0f);
    // Read raw: the currency field holds milliseconds times 10000, so 180000 ms is stored as
    // 1800000000.
    EXPECT_EQ(r.serverTimeout, 1800000000);
    EXPECT_EQ(r.mailColWidth1, 1455.0f);
    EXPECT_EQ(r.mailColWidth2, 1515.0f);
    EXPECT_EQ(r.mailColWidth3, 2000.0f);
    EXPECT_EQ(r.mailColWidth4, 3300.0f);
    EXPECT_EQ(r.mailColWidth6, 1485.0f);
    EXPECT_EQ(r.userColWidth1, 1470.0f);
    EXPECT_EQ(r.userColWidth2, 1200.0f);
    EXPECT_EQ(r.userColWidth3, 1600.0f);
    EXPECT_EQ(r.recheckMinutes, 45);
    EXPECT_EQ(r.checkOnlyChecked, 1);
    EXPECT_EQ(r.autoCheckOnOpen, 0);
    EXPECT_EQ(r.useRetr, 1);
    EXPECT_EQ(r.deleteEnabled, 0);
    EXPECT_EQ(r.soundOnNewMail, 1);
    EXPECT_EQ(r.trayOnClose, 1);
    EXPECT_EQ(r.firstRunMarker, 1);
    EXPECT_EQ(r.fontBold, -1);
    EXPECT_EQ(r.fontSize, 10.0f);
    EXPECT_EQ(r.dateFormat, 5);
    EXPECT_EQ(r.autoStartTimer, 1);
    EXPECT_EQ(r.mailColWidth5, 2200.0f);
    EXPECT_EQ(r.userColWidth4, 900.0f);
    EXPECT_EQ(r.continuousAlarm, 1);
    EXPECT_EQ(r.logPaneMode, 1);
    EXPECT_EQ(r.lastCheckTime, 46000.75);
    EXPECT_EQ(r.passwordsAsSecrets, 1);
    // The run password is a single 64-byte chunk. The APOP secret goes through unscramblePassword
    // over its 256 bytes. Both come back as the 62 characters.
    EXPECT_EQ(PasswordScrambler::unscrambleChunk(r.runPasswordScrambled), kAlphabet);
    EXPECT_EQ(PasswordScrambler::unscramblePassword(r.apopSecretScrambled), kAlphabet);
}

// Each option box's value goes through the file on its own: ticked alone, it comes back alone,
// as the one flag set in the bytes.
TEST(SettingsRecord, EachOptionTravelsAloneThroughTheFile) {
    // The baseline bytes: an option counts as written where its two bytes differ from these.
    const QByteArray blank = SettingsRecord().toBytes();
    // kOptionFields is the program's own table of options and offsets. Each pass ticks one option
    // on a fresh load and expects exactly one flag's bytes to move, to 01 00 at that option's
    // offset.
    for (const OptionField& ticked : kOptionFields) {
        SCOPED_TRACE(static_cast<int>(ticked.check));
        Settings settings = Settings::load(SettingsRecord(), desktop());
        settings.option(ticked.check) = true;
        const QByteArray bytes = settings.store(SettingsRecord()).toBytes();
        int changedFlags = 0;
        for (const OptionField& field : kOptionFields)
            changedFlags += bytes.mid(field.offset, 2) != blank.mid(field.offset, 2) ? 1 : 0;
        EXPECT_EQ(changedFlags, 1);
        EXPECT_EQ(bytes.mid(ticked.offset, 2), QByteArray::fromHex("0100"));
        // Loading the stored bytes must turn on the ticked option and no other, so two rows
        // sharing one offset fail here.
        const Settings back = Settings::load(SettingsRecord::fromBytes(bytes), desktop());
        for (const OptionField& field : kOptionFields)
            EXPECT_EQ(back.option(field.check), field.check == ticked.check)
                << static_cast<int>(field.check);
    }
}

// The same, from offsets written here rather than taken from the program's own table: a flag set
// alone at its offset is its option and no other's, both ways (two offsets swapped in the table
// would load a user's "Use RETR" as "Enable delete functions").
TEST(SettingsRecord, EachFlagAloneAtItsOffsetIsItsOwnOption) {
    struct Flag {
        const char* name;
        qsizetype offset;
        // A pointer to a member of Options, so the same row both reads an option after load and
        // sets it before store.
        bool Options::*option;
    };
    // The same offsets as handRecord, written out again here rather than taken from kOptionFields.
    const Flag flags[] = {
        {"CheckOnlyChecked", 56, &Options::checkOnlyChecked},
        {"AutoCheckOnOpen", 58, &Options::autoCheckOnOpen},
        {"UseRetr", 60, &Options::useRetr},
        {"DeleteEnabled", 62, &Options::deleteEnabled},
        {"SoundOnNewMail", 112, &Options::soundOnNewMail},
        {"UseApop", 114, &Options::useApop},
        {"TrayOnClose", 372, &Options::trayOnClose},
        {"AutoStartTimer", 528, &Options::autoStartTimer},
        {"NoToolTips", 542, &Options::noToolTips},
        {"ContinuousAlarm", 608, &Options::continuousAlarm},
        {"IdleIfOffline", 610, &Options::idleIfOffline},
        {"PasswordsAsSecrets", 624, &Options::passwordsAsSecrets},
    };
    const QByteArray blank = SettingsRecord().toBytes();
    for (const Flag& set : flags) {
        SCOPED_TRACE(set.name);
        // Load direction: one flag set in blank bytes must load as that option alone. The row's
        // address, not its name, decides which option is expected on.
        QByteArray bytes = blank;
        bytes.replace(set.offset, 2, QByteArray::fromHex("0100"));
        const Settings loaded = Settings::load(SettingsRecord::fromBytes(bytes), desktop());
        for (const Flag& flag : flags)
            EXPECT_EQ(loaded.options.*flag.option, &flag == &set) << flag.name;
        // Store direction: setting the one option must write 01 00 at its offset and 00 00 at
        // every other flag's offset.
        Settings ticked = Settings::load(SettingsRecord::fromBytes(blank), desktop());
        ticked.options.*set.option = true;
        const QByteArray stored = ticked.store(SettingsRecord::fromBytes(blank)).toBytes();
        for (const Flag& flag : flags)
            EXPECT_EQ(stored.mid(flag.offset, 2),
                      QByteArray::fromHex(&flag == &set ? "0100" : "0000"))
                << flag.name;
    }
}

TEST(SettingsRecord, ARecordWrittenBackIsIdenticalReservedFieldsIncluded) {
    const QByteArray original = handRecord();
    // fromBytes must keep the reserved runs, the 48-byte text, the twelve counting bytes and the
    // two at 622, for toBytes to give back all 626 bytes unchanged.
    EXPECT_EQ(SettingsRecord::fromBytes(original).toBytes(), original);
}

TEST(SettingsRecord, LoadingGivesTheWorkingValuesAndStoringGivesTheRecordBack) {
    const SettingsRecord read = SettingsRecord::fromBytes(handRecord());
    // trayActive follows the trayOnClose value read at load. firstRun is false because the marker
    // is 1. The day number 46000.75 is 18:00 on 9 December 2025, and FontBold -1 reads as bold.
    const Settings s = Settings::load(read, desktop());
    EXPECT_TRUE(s.options.checkOnlyChecked);
    EXPECT_FALSE(s.options.autoCheckOnOpen);
    EXPECT_TRUE(s.options.useRetr);
    EXPECT_FALSE(s.options.deleteEnabled);
    EXPECT_TRUE(s.options.soundOnNewMail);
    EXPECT_FALSE(s.options.useApop);
    EXPECT_TRUE(s.options.autoStartTimer);
    EXPECT_TRUE(s.options.continuousAlarm);
    EXPECT_TRUE(s.options.passwordsAsSecrets);
    EXPECT_EQ(s.options.recheckMinutes, 45);
    EXPECT_EQ(s.options.serverTimeoutMs, 180000);
    EXPECT_EQ(s.options.timeoutSeconds(), 180);
    EXPECT_EQ(s.options.dateFormat, 5);
    EXPECT_EQ(s.options.apopSecret, kAlphabet);
    EXPECT_EQ(s.runPassword, kAlphabet);
    EXPECT_EQ(s.options.lastCheckTime, QDateTime(QDate(2025, 12, 9), QTime(18, 0)));
    EXPECT_TRUE(s.trayActive);
    EXPECT_TRUE(s.options.trayOnClose);
    EXPECT_FALSE(s.firstRun);
    EXPECT_EQ(s.window.left, 1500.0f);
    EXPECT_EQ(s.window.width, 10230.0f);
    EXPECT_EQ(s.window.fontName, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(s.window.fontBold);
    EXPECT_EQ(s.window.fontSize, 10.0f);
    EXPECT_EQ(s.window.mailColumnWidths,
              (std::array<float, 6>{1455, 1515, 2000, 3300, 2200, 1485}));
    EXPECT_EQ(s.window.accountColumnWidths, (std::array<float, 4>{1470, 1200, 1600, 900}));
    EXPECT_EQ(s.window.logPaneMode, 1);

    // Everything but the freshly scrambled secrets comes back byte for byte.
    QByteArray stored = s.store(read).toBytes();
    // Both secrets are scrambled afresh at store, so their bytes change from one store to the
    // next. They are checked by unscrambling, then both ranges, 256 bytes at 116 and 64 at 544,
    // are masked with dots in both records. Comparing as hex makes a failure show where the bytes
    // differ.
    QByteArray original = handRecord();
    EXPECT_EQ(PasswordScrambler::unscramblePassword(QString::fromLatin1(stored.mid(116, 256))),
              kAlphabet);
    EXPECT_EQ(PasswordScrambler::unscrambleChunk(QString::fromLatin1(stored.mid(544, 64))),
              kAlphabet);
    stored.replace(116, 256, QByteArray(256, '.')).replace(544, 64, QByteArray(64, '.'));
    original.replace(116, 256, QByteArray(256, '.')).replace(544, 64, QByteArray(64, '.'));
    EXPECT_EQ(stored.toHex(), original.toHex());
}

// change alters a fresh copy of handRecord before the load and check inspects the result. Only the
// changed fields are out of range in each case.
struct RepairCase {
    const char* name;
    std::function<void(SettingsRecord&)> change;
    std::function<void(const Settings&)> check;
};

TEST(SettingsRecord, ValuesOutOfRangeAreRepairedAtLoad) {
    // Raw time-outs are milliseconds times 10000. Seconds are rounded half to even and held
    // between 5 and 600. serverTimeoutMs is held to the same range but not rounded, so 6500 ms
    // stays 6500 and shows as 6 s.
    const std::vector<RepairCase> cases = {
        {"time-out 2500 ms is 5 s", [](SettingsRecord& r) { r.serverTimeout = 2500LL * 10000; },
         [](const Settings& s) {
             EXPECT_EQ(s.options.timeoutSeconds(), 5);
             EXPECT_EQ(s.options.serverTimeoutMs, 5000);
         }},
        {"time-out 1000000 ms is 600 s",
         [](SettingsRecord& r) { r.serverTimeout = 1000000LL * 10000; },
         [](const Settings& s) {
             EXPECT_EQ(s.options.timeoutSeconds(), 600);
             EXPECT_EQ(s.options.serverTimeoutMs, 600000);
         }},
        {"time-out 2500000 ms is 600 s",
         [](SettingsRecord& r) { r.serverTimeout = 2500000LL * 10000; },
         [](const Settings& s) { EXPECT_EQ(s.options.timeoutSeconds(), 600); }},
        {"time-out 4500 ms rounds half to even: 4 s, so 5",
         [](SettingsRecord& r) { r.serverTimeout = 4500LL * 10000; },
         [](const Settings& s) { EXPECT_EQ(s.options.timeoutSeconds(), 5); }},
        {"time-out 6500 ms rounds half to even: 6 s",
         [](SettingsRecord& r) { r.serverTimeout = 6500LL * 10000; },
         [](const Settings& s) {
             EXPECT_EQ(s.options.timeoutSeconds(), 6);
             EXPECT_EQ(s.options.serverTimeoutMs, 6500);
         }},
        {"interval 0 is 30", [](SettingsRecord& r) { r.recheckMinutes = 0; },
         [](const Settings& s) { EXPECT_EQ(s.options.recheckMinutes, 30); }},
        {"interval 10000 is 30", [](SettingsRecord& r) { r.recheckMinutes = 10000; },
         [](const Settings& s) { EXPECT_EQ(s.options.recheckMinutes, 30); }},
        {"interval 9999 stays", [](SettingsRecord& r) { r.recheckMinutes = 9999; },
         [](const Settings& s) { EXPECT_EQ(s.options.recheckMinutes, 9999); }},
        {"date format 0 is 1", [](SettingsRecord& r) { r.dateFormat = 0; },
         [](const Settings& s) { EXPECT_EQ(s.options.dateFormat, 1); }},
        {"date format 6 is 1", [](SettingsRecord& r) { r.dateFormat = 6; },
         [](const Settings& s) { EXPECT_EQ(s.options.dateFormat, 1); }},
        {"date format 2147483647 is 1", [](SettingsRecord& r) { r.dateFormat = 2147483647; },
         [](const Settings& s) { EXPECT_EQ(s.options.dateFormat, 1); }},
        {"date format 5 stays", [](SettingsRecord& r) { r.dateFormat = 5; },
         [](const Settings& s) { EXPECT_EQ(s.options.dateFormat, 5); }},
        {"left -200 is 0", [](SettingsRecord& r) { r.windowLeft = -200; },
         [](const Settings& s) { EXPECT_EQ(s.window.left, 0.0f); }},
        {"left beyond the screen less 3000 is 0",
         [](SettingsRecord& r) { r.windowLeft = 1920 * 15 - 2999; },
         [](const Settings& s) { EXPECT_EQ(s.window.left, 0.0f); }},
        {"top beyond the screen less 3000 is 0",
         [](SettingsRecord& r) { r.windowTop = 1080 * 15 - 2000; },
         [](const Settings& s) { EXPECT_EQ(s.window.top, 0.0f); }},
        {"a font not installed falls back to the first usual one, 8 points, not bold",
         [](SettingsRecord& r) { r.fontName = QStringLiteral("Comic Neue"); },
         [](const Settings& s) {
             // The fallback is Arial even though DejaVu Sans is installed, and it resets the size
             // to 8 and bold to off. An installed font keeps its bold, and its size is held
             // between 8 and 12.
             EXPECT_EQ(s.window.fontName, QStringLiteral("Arial"));
             EXPECT_EQ(s.window.fontSize, 8.0f);
             EXPECT_FALSE(s.window.fontBold);
         }},
        {"an installed font at 20 points shows at 12", [](SettingsRecord& r) { r.fontSize = 20; },
         [](const Settings& s) {
             EXPECT_EQ(s.window.fontSize, 12.0f);
             EXPECT_TRUE(s.window.fontBold);
         }},
        {"an installed font at 1 point shows at 8", [](SettingsRecord& r) { r.fontSize = 1; },
         [](const Settings& s) { EXPECT_EQ(s.window.fontSize, 8.0f); }},
        {"font names are matched exactly",
         [](SettingsRecord& r) { r.fontName = QStringLiteral("dejavu sans"); },
         [](const Settings& s) { EXPECT_EQ(s.window.fontName, QStringLiteral("Arial")); }},
        {"a width of -1 takes its default, 0 stays 0",
         [](SettingsRecord& r) {
             r.mailColWidth3 = -1;
             r.userColWidth4 = -1;
             r.mailColWidth1 = 0;
         },
         [](const Settings& s) {
             // Only -1 takes a default: 2000 for mail column 3 and 1440 for account column 4. A
             // width of 0 is kept as 0.
             EXPECT_EQ(s.window.mailColumnWidths[2], 2000.0f);
             EXPECT_EQ(s.window.accountColumnWidths[3], 1440.0f);
             EXPECT_EQ(s.window.mailColumnWidths[0], 0.0f);
         }},
        {"a last check time of 0 is the OLE epoch", [](SettingsRecord& r) { r.lastCheckTime = 0; },
         [](const Settings& s) {
             EXPECT_EQ(s.options.lastCheckTime, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
         }},
        {"flags other than 1 are off",
         [](SettingsRecord& r) {
             // A flag is on only when its value is exactly 1. Both 2 and -1 read as off.
             r.useRetr = 2;
             r.deleteEnabled = -1;
         },
         [](const Settings& s) {
             EXPECT_FALSE(s.options.useRetr);
             EXPECT_FALSE(s.options.deleteEnabled);
         }},
        {"the run password is trimmed",
         [](SettingsRecord& r) {
             // The run password is trimmed after unscrambling. A field that is all spaces or all
             // zero characters reads as empty.
             r.runPasswordScrambled = PasswordScrambler::scrambleChunk(QStringLiteral("  pw  "));
         },
         [](const Settings& s) { EXPECT_EQ(s.runPassword, QStringLiteral("pw")); }},
        {"blank secrets read as empty",
         [](SettingsRecord& r) {
             r.runPasswordScrambled = QString(64, u' ');
             r.apopSecretScrambled = QString(256, QChar(0));
         },
         [](const Settings& s) {
             EXPECT_EQ(s.runPassword, QString());
             EXPECT_EQ(s.options.apopSecret, QString());
         }},
        {"first run: the set size in the middle of the work area, tab 3",
         [](SettingsRecord& r) { r.firstRunMarker = 0; },
         [](const Settings& s) {
             EXPECT_TRUE(s.firstRun);
             EXPECT_EQ(s.window.width, 10230.0f);
             EXPECT_EQ(s.window.height, 5265.0f);
             // The marker 0 means a first run. The set size of 10230 by 5265 is centred in the
             // 28800 by 15600 work area: (28800 - 10230) / 2 = 9285, and (15600 - 5265) / 2 =
             // 5167.5.
             EXPECT_EQ(s.window.left, (1920 * 15 - 10230) / 2.0f);
             EXPECT_EQ(s.window.top, (1040 * 15 - 5265) / 2.0f);
         }},
    };
    // Each case starts from its own fresh copy of handRecord, so no change carries over into the
    // next case.
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord record = SettingsRecord::fromBytes(handRecord());
        c.change(record);
        c.check(Settings::load(record, desktop()));
    }
}

// What the load repairs or rounds is what a save and the next load give again.
TEST(SettingsRecord, RepairedValuesAreStableUnderASaveAndReload) {
    // A time-out rounded or clamped at load must store back to a value that loads the same. The
    // 430 expected for 4294998016 comes only from rounding to whole milliseconds first, to 429500,
    // and then 429.5 s to the even 430. The same two steps give 5 s for 4999.5 ms and 6 s for
    // 6500.4 ms. A negative value is raised to 5 s.
    const struct {
        const char* name;
        std::int64_t serverTimeout;
        int seconds;
    } cases[] = {
        {"429,499.8016 ms", 4294998016LL, 430},
        {"4,999.5 ms", 49995000LL, 5},
        {"6,500.4 ms", 65004000LL, 6},
        {"599,500 ms", 5995000000LL, 600},
        {"negative", -1LL, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord record;
        record.serverTimeout = c.serverTimeout;
        const Settings first = Settings::load(record, desktop());
        EXPECT_EQ(first.options.timeoutSeconds(), c.seconds);
        // The second load reads only what the first stored. So a stored value that loads to other
        // seconds, or to other milliseconds, fails here.
        const Settings second =
            Settings::load(SettingsRecord::fromBytes(first.store(record).toBytes()), desktop());
        EXPECT_EQ(second.options.timeoutSeconds(), first.options.timeoutSeconds());
        EXPECT_EQ(second.options.serverTimeoutMs, first.options.serverTimeoutMs);
    }
}

// The 10230 by 5265 first-run size does not fit this 9000 by 4500 work area at 1500,750. The
// window then takes the area less 900 on each side across and 600 on each side down: 7200 by 3300
// at 2400,1350.
TEST(SettingsRecord, AFirstRunOnASmallDesktopFitsTheWorkArea) {
    SettingsRecord record;
    DisplayFacts small = desktop();
    small.workArea = QRectF(100 * 15, 50 * 15, 600 * 15, 300 * 15);
    const Settings s = Settings::load(record, small);
    EXPECT_EQ(s.window.width, 600 * 15 - 1800.0f);
    EXPECT_EQ(s.window.height, 300 * 15 - 1200.0f);
    EXPECT_EQ(s.window.left, 100 * 15 + 900.0f);
    EXPECT_EQ(s.window.top, 50 * 15 + 600.0f);
}

// A record of 626 zeros: a zero time-out reads as 5 s, the interval as 30 and the date format as
// 1. Column widths of 0 stay 0, and a zero marker means a first run. With no usual font installed
// the desktop font is used, and with no desktop font either, the first installed font.
TEST(SettingsRecord, ABlankRecordLoadsWithTheFallbacks) {
    DisplayFacts noUsualFonts = desktop();
    noUsualFonts.fontInstalled = [](const QString& family) {
        return family == QStringLiteral("Noto Sans");
    };
    const Settings s =
        Settings::load(SettingsRecord::fromBytes(QByteArray(626, '\0')), noUsualFonts);
    EXPECT_EQ(s.options.timeoutSeconds(), 5);
    EXPECT_EQ(s.options.recheckMinutes, 30);
    EXPECT_EQ(s.options.dateFormat, 1);
    EXPECT_EQ(s.window.fontName, QStringLiteral("Noto Sans")); // the desktop's own font
    EXPECT_EQ(s.window.mailColumnWidths, (std::array<float, 6>{}));
    EXPECT_TRUE(s.firstRun);

    DisplayFacts bare = noUsualFonts;
    bare.desktopFont.clear();
    EXPECT_EQ(Settings::load(SettingsRecord(), bare).window.fontName,
              QStringLiteral("Abyssinica SIL"));
}

// store writes the working values over the base record. 190000 ms becomes 1900000000 raw, an empty
// APOP secret scrambles to one that reads back empty, and a first run's marker is stored as 1. The
// 48 reserved bytes come from the base record passed in.
TEST(SettingsRecord, TheStoredRecordCarriesTheWorkingValues) {
    Settings s = Settings::load(SettingsRecord::fromBytes(handRecord()), desktop());
    s.options.serverTimeoutMs = 190000;
    s.options.useApop = true;
    s.options.apopSecret.clear();
    s.runPassword = QStringLiteral("new");
    s.options.trayOnClose = false; // chosen for the next run; the one in force stays
    s.window.fontBold = false;
    s.options.lastCheckTime = QDateTime(QDate(2026, 12, 10), QTime(6, 0));
    const SettingsRecord r = s.store(SettingsRecord::fromBytes(handRecord()));
    EXPECT_EQ(r.serverTimeout, 1900000000);
    EXPECT_EQ(r.useApop, 1);
    EXPECT_EQ(r.trayOnClose, 0);
    EXPECT_EQ(r.fontBold, 0);
    EXPECT_EQ(r.firstRunMarker, 1);
    EXPECT_EQ(PasswordScrambler::unscramblePassword(r.apopSecretScrambled), QString());
    EXPECT_EQ(PasswordScrambler::unscrambleChunk(r.runPasswordScrambled), QStringLiteral("new"));
    EXPECT_DOUBLE_EQ(r.lastCheckTime,
                     OleDate::fromDateTime(QDateTime(QDate(2026, 12, 10), QTime(6, 0))));
    EXPECT_EQ(r.reserved64, QByteArray("reserved text of forty-eight bytes, kept as is!!"));
}

// A negative day number counts the whole day backwards and the fraction forwards. So -1.25 is
// 06:00 on 29 December 1899, not 18:00 on 28 December.
TEST(SettingsRecord, OleDatesRoundTripOnBothSidesOfTheEpoch) {
    const std::pair<double, QDateTime> cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.25, QDateTime(QDate(1900, 1, 1), QTime(6, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {46000.75, QDateTime(QDate(2025, 12, 9), QTime(18, 0))},
    };
    for (const auto& [ole, moment] : cases) {
        EXPECT_EQ(OleDate::toDateTime(ole), moment) << ole;
        EXPECT_DOUBLE_EQ(OleDate::fromDateTime(moment), ole) << ole;
    }
}

// The time zone of the process for the life of a test.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone)
        : m_old(qgetenv("TZ")) {
        // tzset makes the C library take up the new TZ at once. Without it, local time conversions
        // could still use the zone read before.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZoneScope() {
        // Restores the saved value and calls tzset again, so the zone set for one test does not
        // reach the tests after it.
        qputenv("TZ", m_old);
        ::tzset();
    }

private:
    QByteArray m_old;
};

TEST(SettingsRecord, TheLastCheckTimeKeepsItsTimeOfDayOnTheDaysTheClocksChange) {
    const TimeZoneScope berlin("Europe/Berlin");
    // The clocks change in Berlin on 30 March and 26 October 2025, and 1 July is an ordinary day.
    // Three round trips through the day number would let an hour gained or lost on the way add up,
    // so each must still end at 14:30.
    for (const QDate day : {QDate(2025, 3, 30), QDate(2025, 10, 26), QDate(2025, 7, 1)}) {
        const QDateTime moment(day, QTime(14, 30));
        // Written and read back, through the record's date field, again and again.
        QDateTime shown = moment;
        for (int round = 0; round < 3; ++round)
            shown = OleDate::toDateTime(OleDate::fromDateTime(shown));
        EXPECT_EQ(shown, moment) << day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(shown.time(), QTime(14, 30));
    }
}

TEST(SettingsFile, ShortFilesReadAsZerosAndWritesReplaceTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mervantic.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the first 300 bytes are written. RecheckMinutes at offset 52 fits in them, and FontSize
    // at 520 does not.
    file.write(handRecord().left(300) + QByteArray());
    file.close();
    const auto shortRecord = SettingsFile::read(path);
    ASSERT_TRUE(shortRecord.has_value());
    EXPECT_EQ(shortRecord->recheckMinutes, 45);
    EXPECT_EQ(shortRecord->fontSize, 0.0f); // beyond the 300 bytes
    // A missing file gives no record at all, not a record of zeros.
    EXPECT_FALSE(SettingsFile::read(dir.filePath(QStringLiteral("missing.ini"))).has_value());

    // Bytes beyond the record are kept; a reader of the old file still sees it whole.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray old = handRecord() + "tail";
    file.write(old);
    file.close();
    // The reader opens the old file before the write and still reads the old bytes after it. So
    // the write puts a new file in place instead of writing into the one already open.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    SettingsRecord changed = SettingsRecord::fromBytes(handRecord());
    changed.recheckMinutes = 12;
    ASSERT_TRUE(SettingsFile::write(path, changed));
    EXPECT_EQ(reader.readAll(), old);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The 626 record bytes plus the four-byte tail, which the write keeps.
    EXPECT_EQ(bytes.size(), 630);
    EXPECT_EQ(bytes.right(4), QByteArray("tail"));
    EXPECT_EQ(SettingsRecord::fromBytes(bytes).recheckMinutes, 12);
    // A write into a folder that does not exist fails.
    EXPECT_FALSE(
        SettingsFile::write(dir.filePath(QStringLiteral("no/such/folder/x.ini")), changed));
}

TEST(SettingsTemplate, TheBuiltTemplateStartsANewUserWithUsableValues) {
    // MERVANTIC_TEMPLATE_PATH comes from the build. The template must be exactly one record long
    // and load as a first run, with no option on, no secrets, a 180 s time-out and the default
    // column widths.
    QFile file(QStringLiteral(MERVANTIC_TEMPLATE_PATH));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << MERVANTIC_TEMPLATE_PATH;
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), SettingsRecord::kSize);
    const Settings s = Settings::load(SettingsRecord::fromBytes(bytes), desktop());
    EXPECT_EQ(s.options.timeoutSeconds(), 180);
    EXPECT_EQ(s.options.recheckMinutes, 30);
    EXPECT_EQ(s.options.dateFormat, 1);
    EXPECT_EQ(s.window.fontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(s.window.mailColumnWidths, Settings::kMailColumnDefaults);
    EXPECT_EQ(s.window.accountColumnWidths, (std::array<float, 4>{1440, 1440, 1440, 1440}));
    EXPECT_TRUE(s.firstRun);
    EXPECT_EQ(s.runPassword, QString());
    EXPECT_EQ(s.options.apopSecret, QString());
    for (const bool option :
         {s.options.checkOnlyChecked, s.options.autoCheckOnOpen, s.options.useRetr,
          s.options.deleteEnabled, s.options.soundOnNewMail, s.options.useApop,
          s.options.autoStartTimer, s.options.noToolTips, s.options.continuousAlarm,
          s.options.idleIfOffline, s.options.passwordsAsSecrets, s.trayActive})
        EXPECT_FALSE(option);
}

} // namespace
} // namespace mervantic
