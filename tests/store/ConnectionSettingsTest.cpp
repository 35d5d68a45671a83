// The per-account connection settings: defaults by port, what follows an account, and a file that
// keeps what this program does not know.
#include "store/ConnectionSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mervantic {
namespace {

const AccountId kAlice{QStringLiteral("alice"), QStringLiteral("pop.example.org"),
                       QStringLiteral("110")};
const AccountId kAliceMoved{QStringLiteral("alice"), QStringLiteral("mail.example.org"),
                            QStringLiteral("110")};

TEST(ConnectionSettings, AnAccountWithoutAChoiceHasThePortsDefault) {
    struct Case {
        const char* port;
        Security expected;
    };
    ConnectionSettings settings;
    for (const Case& c : {Case{"995", Security::Tls}, Case{" 995", Security::Tls},
                          Case{"110", Security::StartTls}, Case{"1995", Security::StartTls}}) {
        const AccountId account{QStringLiteral("a"), QStringLiteral("s"),
                                QString::fromLatin1(c.port)};
        EXPECT_EQ(settings.security(account), c.expected) << c.port;
    }
    for (Security s :
         {Security::Tls, Security::StartTls, Security::StartTlsWhenOffered, Security::None})
        EXPECT_EQ(securityFromText(securityText(s)), s);
    EXPECT_FALSE(securityFromText(QStringLiteral("tls")).has_value());
}

TEST(ConnectionSettings, AChangedChoiceForgetsThatStartTlsWasSeen) {
    ConnectionSettings settings;
    int changes = 0;
    settings.setChanged([&changes] { ++changes; });
    settings.markStartTlsSeen(kAlice);
    EXPECT_TRUE(settings.startTlsSeen(kAlice));
    settings.markStartTlsSeen(kAlice);
    EXPECT_EQ(changes, 1); // nothing new, nothing to save
    settings.setSecurity(kAlice, Security::StartTlsWhenOffered);
    EXPECT_EQ(settings.security(kAlice), Security::StartTlsWhenOffered);
    EXPECT_FALSE(settings.startTlsSeen(kAlice));
    EXPECT_EQ(changes, 2);
    settings.setSecurity(kAlice, Security::None);
    EXPECT_EQ(settings.security(kAlice), Security::None);
    EXPECT_EQ(changes, 3);
}

TEST(ConnectionSettings, SettingsFollowAnAccountChangedInPlaceAndGoWithIt) {
    ConnectionSettings settings;
    settings.setSecurity(kAlice, Security::StartTlsWhenOffered);
    settings.markStartTlsSeen(kAlice);
    // Same server, another user name: what was seen of the server still holds.
    const AccountId renamed{QStringLiteral("alice2"), kAlice.server, kAlice.port};
    settings.moveAccount(kAlice, renamed);
    EXPECT_EQ(settings.security(kAlice), Security::StartTls);
    EXPECT_EQ(settings.security(renamed), Security::StartTlsWhenOffered);
    EXPECT_TRUE(settings.startTlsSeen(renamed));
    // Another server: the choice follows, what was seen of the old server does not.
    settings.moveAccount(renamed, kAliceMoved);
    EXPECT_EQ(settings.security(kAliceMoved), Security::StartTlsWhenOffered);
    EXPECT_FALSE(settings.startTlsSeen(kAliceMoved));
    settings.removeAccount(kAliceMoved);
    EXPECT_EQ(settings.security(kAliceMoved), Security::StartTls);
    EXPECT_EQ(settings.toBytes().count("username"), 0);
}

// What the account's window sets is read back as it was set: a sign-in with every field, a
// security chosen even where it is the port's default, and a trusted certificate forgotten.
TEST(ConnectionSettings, WhatTheAccountWindowSetsIsKeptAndForgotten) {
    ConnectionSettings settings;
    EXPECT_FALSE(settings.securityChosen(kAlice));
    const SignIn signIn{SignIn::Kind::OAuth2, QStringLiteral("https://id.example.org"),
                        QStringLiteral("client"), QStringLiteral("not-secret"),
                        QStringLiteral("pop3.read mail")};
    settings.setSignIn(kAlice, signIn);
    EXPECT_FALSE(settings.securityChosen(kAlice));
    settings.setSecurity(kAlice, Security::StartTls);
    EXPECT_TRUE(settings.securityChosen(kAlice));
    settings.pinCertificate(kAlice.server, kAlice.port, QByteArray("der"));
    EXPECT_EQ(settings.readMailIn(kAlice), ReadMailIn());
    const ReadMailIn command{ReadMailIn::Kind::Command, QStringLiteral("mutt -f pop://x")};
    settings.setReadMailIn(kAlice, command);
    const std::optional<ConnectionSettings> read =
        ConnectionSettings::fromBytes(settings.toBytes());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->signIn(kAlice), signIn);
    EXPECT_EQ(read->readMailIn(kAlice), command);
    // Back to the default, nothing of the command is kept.
    settings.setReadMailIn(kAlice, {});
    EXPECT_FALSE(settings.toBytes().contains("mutt"));
    EXPECT_TRUE(read->securityChosen(kAlice));
    EXPECT_EQ(read->pinnedCertificate(kAlice.server, kAlice.port), QByteArray("der"));

    settings.pinCertificate(kAlice.server, kAlice.port, {});
    EXPECT_TRUE(settings.pinnedCertificate(kAlice.server, kAlice.port).isEmpty());
    EXPECT_FALSE(settings.toBytes().contains("ZGVy")); // "der" as the file keeps it
}

// Quiet hours are kept as clock times; off is no field at all, and a time of another form is
// taken as off, not as midnight.
TEST(ConnectionSettings, QuietHoursAreKeptAsClockTimes) {
    ConnectionSettings settings;
    EXPECT_FALSE(settings.quietHours().on());
    const QuietHours night{QTime(22, 30), QTime(6, 45)};
    settings.setQuietHours(night);
    const QByteArray bytes = settings.toBytes();
    EXPECT_TRUE(bytes.contains("\"quietFrom\": \"22:30\"")) << bytes.constData();
    std::optional<ConnectionSettings> read = ConnectionSettings::fromBytes(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->quietHours(), night);
    settings.setQuietHours({QTime(8, 0), QTime(8, 0)});
    EXPECT_FALSE(settings.quietHours().on());
    EXPECT_FALSE(settings.toBytes().contains("quiet"));
    read = ConnectionSettings::fromBytes(R"({"quietFrom": "late", "quietUntil": "07:00"})");
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->quietHours().on());
}

// Whether a time is inside, and the next edge, for hours within a day and across midnight.
TEST(QuietHours, InsideAndTheNextEdge) {
    const QDate day(2026, 12, 13);
    const QuietHours night{QTime(22, 0), QTime(7, 0)};
    const QuietHours lunch{QTime(12, 0), QTime(13, 30)};
    const struct {
        const char* name;
        QuietHours hours;
        QTime now;
        bool inside;
        QDateTime next;
    } cases[] = {
        {"night, evening", night, QTime(21, 59, 59), false, QDateTime(day, QTime(22, 0))},
        {"night, its start", night, QTime(22, 0), true, QDateTime(day.addDays(1), QTime(7, 0))},
        {"night, after midnight", night, QTime(3, 0), true, QDateTime(day, QTime(7, 0))},
        {"night, its end", night, QTime(7, 0), false, QDateTime(day, QTime(22, 0))},
        {"lunch, morning", lunch, QTime(9, 0), false, QDateTime(day, QTime(12, 0))},
        {"lunch, inside", lunch, QTime(13, 29, 59), true, QDateTime(day, QTime(13, 30))},
        {"lunch, evening", lunch, QTime(18, 0), false, QDateTime(day.addDays(1), QTime(12, 0))},
        {"off", QuietHours{}, QTime(3, 0), false, QDateTime()},
        {"the same time twice", QuietHours{QTime(5, 0), QTime(5, 0)}, QTime(5, 0), false,
         QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hours.contains(c.now), c.inside);
        EXPECT_EQ(c.hours.nextChange(QDateTime(day, c.now)), c.next);
    }
}

TEST(ConnectionSettingsFile, KeepsEntriesAndFieldsItDoesNotKnowAndIsPrivate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mervconn.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 7, "accounts": [
            {"username": "alice", "server": "pop.example.org", "port": "110",
             "security": "STARTTLS", "later": {"x": 1}},
            {"username": "gone", "server": "old.example.org", "port": "110", "security": "None"},
            {"username": "bob", "server": "b", "port": "110", "security": "QUANTUM"}]})");
    }
    ConnectionSettingsFile file(path);
    ConnectionSettings settings;
    ASSERT_EQ(file.load(settings).state, FileLoad::State::Loaded);
    EXPECT_EQ(settings.security(kAlice), Security::StartTls);
    // A choice of a later version is taken as the safest there is.
    EXPECT_EQ(
        settings.security({QStringLiteral("bob"), QStringLiteral("b"), QStringLiteral("110")}),
        Security::Tls);
    settings.setSecurity(kAlice, Security::None);
    ASSERT_TRUE(file.save(settings));

    ConnectionSettings again;
    ASSERT_EQ(file.load(again).state, FileLoad::State::Loaded);
    EXPECT_EQ(again.security(kAlice), Security::None);
    const QByteArray bytes = again.toBytes();
    EXPECT_TRUE(bytes.contains("\"version\": 7"));
    EXPECT_TRUE(bytes.contains("\"later\""));
    EXPECT_TRUE(bytes.contains("old.example.org"));
    EXPECT_TRUE(bytes.contains("QUANTUM"));
    struct stat status {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);
}

// A file of another kind, or one damaged (a key twice, a value of the wrong kind: a parser would
// keep one of two values silently), is not taken for an empty one.
TEST(ConnectionSettingsFile, AFileOfAnotherKindOrDamagedIsNotTakenForEmpty) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c :
         {Case{"not json", "security=TLS"}, Case{"a list", "[1, 2]"},
          Case{"accounts not a list", R"({"accounts": 3})"},
          Case{"an entry not an object", R"({"accounts": [3]})"},
          Case{"accounts twice", R"({"accounts": [{"username": "a"}], "accounts": []})"},
          Case{"a key twice in an entry",
               R"({"accounts": [{"security": "TLS", "port": "1", "security": "None"}]})"},
          // The parser reads both as "security"; the second would silently win.
          Case{"a key twice, once escaped",
               R"({"accounts": [{"security": "STARTTLS", "securit\u0079": "None"}]})"},
          Case{"a key twice, escaped the other way",
               R"({"accounts": [{"s\u0065curity": "STARTTLS", "security": "None"}]})"},
          Case{"a security that is a number", R"({"accounts": [{"security": 3}]})"},
          Case{"a flag that is a text", R"({"accounts": [{"startTlsSeen": "yes"}]})"},
          Case{"a pin that is a number", R"({"pins": [{"certificate": 7}]})"},
          Case{"a reader that is a flag", R"({"accounts": [{"readMailIn": true}]})"},
          Case{"quiet hours that are a number", R"({"quietFrom": 22})"}}) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        ConnectionSettings settings;
        ConnectionSettingsFile file(path);
        const FileLoad load = file.load(settings);
        EXPECT_EQ(load.state, FileLoad::State::Damaged) << c.name;
        EXPECT_FALSE(load.why.isEmpty());
        // The trusted certificates it may hold are not written over.
        EXPECT_EQ(file.save(ConnectionSettings()).state, FileSave::State::LeftAlone);
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
    }
    ConnectionSettings settings;
    EXPECT_EQ(ConnectionSettingsFile(dir.filePath(QStringLiteral("none"))).load(settings).state,
              FileLoad::State::Missing);
}

// Every field of the tables is checked for its kind when the file is read: a flag that is a
// text, or a text that is a flag, makes the file damaged and is named; nothing is taken from it.
TEST(ConnectionSettingsFile, EveryFieldOfTheTablesIsCheckedForItsKind) {
    const auto wrongValue = [](FieldKind kind) {
        return kind == FieldKind::Flag ? QJsonValue(QStringLiteral("yes")) : QJsonValue(true);
    };
    const auto damageOf = [](const QJsonObject& document) {
        QString damage;
        const bool read =
            ConnectionSettings::fromBytes(QJsonDocument(document).toJson(), &damage).has_value();
        return read ? QString() : damage;
    };
    for (const auto& row : kAccountFields) {
        SCOPED_TRACE(row.key);
        QJsonObject entry{{QStringLiteral("username"), QStringLiteral("alice")}};
        entry.insert(row.name(), wrongValue(row.kind));
        EXPECT_EQ(
            damageOf({{QStringLiteral("accounts"), QJsonArray{entry}}}),
            QStringLiteral("Is Damaged: Its \"%1\" Is Not Of The Right Kind").arg(row.name()));
    }
    for (const auto& row : kFileFields) {
        SCOPED_TRACE(row.key);
        EXPECT_FALSE(damageOf({{row.name(), wrongValue(row.kind)}}).isEmpty());
    }
    for (const auto& row : kPinFields) {
        SCOPED_TRACE(row.key);
        EXPECT_FALSE(damageOf({{QStringLiteral("pins"),
                                QJsonArray{QJsonObject{{row.name(), wrongValue(row.kind)}}}}})
                         .isEmpty());
    }
}

// An option of the table is read and written through the one pair of accessors, off and empty
// being no field at all.
TEST(ConnectionSettings, AnOptionOfTheTableIsKeptThroughItsAccessors) {
    const AccountId alice{QStringLiteral("alice"), QStringLiteral("pop.example.org"),
                          QStringLiteral("995")};
    ConnectionSettings settings;
    int changes = 0;
    settings.setChanged([&changes] { ++changes; });
    settings.setFlag(alice, AccountField::HandChecksOnly, true);
    settings.setText(alice, AccountField::NewMailSound, QStringLiteral("/sounds/bell.oga"));
    settings.setFlag(FileField::SoundAfterQuiet, true);
    EXPECT_EQ(changes, 3);
    std::optional<ConnectionSettings> read = ConnectionSettings::fromBytes(settings.toBytes());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->handChecksOnly(alice));
    EXPECT_EQ(read->newMailSound(alice), QStringLiteral("/sounds/bell.oga"));
    EXPECT_TRUE(read->soundAfterQuiet());
    settings.setFlag(alice, AccountField::HandChecksOnly, false);
    settings.setText(alice, AccountField::NewMailSound, {});
    settings.setFlag(alice, AccountField::HandChecksOnly, false);
    EXPECT_EQ(changes, 5);
    EXPECT_FALSE(settings.toBytes().contains("handChecksOnly"));
    EXPECT_FALSE(settings.toBytes().contains("newMailSound"));
}

} // namespace
} // namespace mervantic
