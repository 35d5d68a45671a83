// The program's core without a widget: what the user chooses for an account's connection, the
// proposals it takes, and what it keeps through a restart, as the files hold them.

#include "session/ProgramCore.h"

#include "AnsweringDialogs.h"
#include "FakeDesktop.h"
#include "Fakes.h"
#include "ScriptedSocket.h"
#include "SilentView.h"
#include "Timings.h"
#include "TlsPeer.h"
#include "finder/Finding.h"
#include "store/AccountFile.h"
#include "store/AccountKey.h"
#include "store/SettingsRecord.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace mervantic::test {
namespace {

class ProgramCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        accounts.append({QStringLiteral("Home"), QStringLiteral("alice"),
                         QStringLiteral("pop.example.org"), QStringLiteral("995"),
                         AccountKey::make(1, QStringLiteral("secret")), false});
        QDir().mkpath(dataFolder());
        SettingsRecord record;
        record.firstRunMarker = 1;
        record.serverTimeout = 180000LL * 10000;
        record.recheckMinutes = 30;
        record.dateFormat = 1;
        ASSERT_TRUE(SettingsFile::write(dataFolder() + QStringLiteral("/mervantic.ini"), record));
        ASSERT_TRUE(AccountFile(dataFolder() + QStringLiteral("/mervuser.ini")).save(accounts));
        start();
    }

    // The core as a start of the program makes it, from the files as they are now.
    void start() {
        core.reset();
        StartupValues values;
        values.dataFolder = dataFolder();
        values.settingsFilePath = dataFolder() + QStringLiteral("/mervantic.ini");
        values.autostartFolder = folder.path() + QStringLiteral("/autostart");
        core = std::make_unique<ProgramCore>(
            values, ProgramCore::Services{socket, clock, connectivity, beeper, beeper, dialogs,
                                          desktop, withoutPauses()});
        core->startChecker(view);
        DisplayFacts display;
        display.fontInstalled = [](const QString&) { return true; };
        core->load(display);
        core->restoreFailedRows();
    }

    QString dataFolder() const { return folder.path() + QStringLiteral("/Mervantic"); }
    // The account's connection settings as the file holds them.
    ConnectionSettings kept() const {
        ConnectionSettings settings;
        ConnectionSettingsFile(dataFolder() + QStringLiteral("/mervconn.json")).load(settings);
        return settings;
    }
    AccountId home() const { return core->accounts().at(1).id(); }

    QTemporaryDir folder;
    AccountList accounts;
    ScriptedSocket socket;
    FakeClock clock;
    FakeConnectivity connectivity;
    CountingBeeper beeper;
    AnsweringDialogs dialogs;
    FakeDesktop desktop;
    SilentView view;
    std::unique_ptr<ProgramCore> core;
};

// Encryption is given up only with a Yes to a question that says what it costs; the others are
// kept as chosen. Each is in the file at once.
TEST_F(ProgramCoreTest, SecurityIsKeptAsChosenAndNoEncryptionOnlyAfterAYes) {
    struct Case {
        const char* name;
        Security chosen;
        std::initializer_list<bool> answers;
        int questions;
        Security kept;
    };
    const Case cases[] = {
        {"TLS", Security::Tls, {}, 0, Security::Tls},
        {"STARTTLS", Security::StartTls, {}, 0, Security::StartTls},
        {"STARTTLS when offered",
         Security::StartTlsWhenOffered,
         {},
         0,
         Security::StartTlsWhenOffered},
        {"none, declined", Security::None, {false}, 1, Security::StartTls},
        {"none, accepted", Security::None, {true}, 1, Security::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->choices().chooseSecurity(home(), Security::StartTls);
        dialogs.questions.clear();
        dialogs.answers = c.answers;
        int told = 0;
        core->choices().chooseSecurity(home(), c.chosen, [&told] { ++told; });
        EXPECT_EQ(dialogs.questions.size(), c.questions);
        EXPECT_EQ(told, c.kept == c.chosen ? 1 : 0);
        EXPECT_EQ(core->connections().security(home()), c.kept);
        EXPECT_EQ(kept().security(home()), c.kept);
    }
    EXPECT_EQ(dialogs.questions.constLast(),
              QStringLiteral("Check This Account Without Encryption?"));
}

// The ways back to less protection, each after its own question: no encryption as before, and
// a trusted certificate forgotten; No leaves everything as it was.
TEST_F(ProgramCoreTest, ProtectionIsGivenUpOnlyAfterAYes) {
    const QByteArray certificate("a certificate the user trusted");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        core->connections().setSecurity(home(), Security::Tls);
        core->connections().pinCertificate(home().server, home().port, certificate);
        dialogs.answers = {yes, yes};
        core->choices().goUnencrypted(home());
        core->choices().forgetCertificate(home());
        EXPECT_EQ(kept().security(home()), yes ? Security::None : Security::Tls);
        EXPECT_EQ(kept().pinnedCertificate(home().server, home().port),
                  yes ? QByteArray() : certificate);
    }
}

// TLS from the first byte for a silent port: the question names the account and says what the
// check saw, as plain visible text.
TEST_F(ProgramCoreTest, TlsFromTheStartIsTakenAfterAYesThatNamesTheAccount) {
    core->connections().setSecurity(home(), Security::None);
    dialogs.answers = {false, true};
    core->choices().useTlsFromStart(home(), QStringLiteral("<b>Home</b>"),
                                    QStringLiteral("No greeting\u202Eyet"));
    EXPECT_EQ(kept().security(home()), Security::None);
    bool told = false;
    core->choices().useTlsFromStart(home(), QStringLiteral("<b>Home</b>"),
                                    QStringLiteral("No greeting\u202Eyet"),
                                    [&told] { told = true; });
    EXPECT_TRUE(told);
    EXPECT_EQ(kept().security(home()), Security::Tls);
    EXPECT_EQ(dialogs.questions.constLast(),
              QStringLiteral("Check <b>Home</b> With TLS From The Start?"));
    EXPECT_FALSE(dialogs.details.constLast().contains(QChar(0x202E)));
}

// A server found for an account: taken whole, its certificate offered for the user to review
// and never trusted on the way; one outside the address's domain only after a Yes.
TEST_F(ProgramCoreTest, AProposalIsTakenWithItsCertificateOfferedNeverTrusted) {
    Finding found;
    found.server = QStringLiteral("mail.example.org");
    found.port = 110;
    found.security = Security::StartTls;
    found.untrustedCertificate = QByteArray("self-signed");
    found.confirmation = QStringLiteral("Use mail.elsewhere.example for this address?");
    dialogs.answers = {false};
    EXPECT_FALSE(core->choices().takeProposal(1, found));
    EXPECT_EQ(core->accounts().at(1).server, QStringLiteral("pop.example.org"));

    dialogs.answers = {true};
    const std::optional<AccountChoices::Moved> moved = core->choices().takeProposal(1, found);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->changed);
    const AccountId now{QStringLiteral("alice"), QStringLiteral("mail.example.org"),
                        QStringLiteral("110")};
    EXPECT_EQ(moved->account, now);
    EXPECT_EQ(home(), now);
    EXPECT_EQ(kept().security(now), Security::StartTls);
    EXPECT_EQ(core->offered().offered(now.server, now.port), QByteArray("self-signed"));
    EXPECT_TRUE(kept().pinnedCertificate(now.server, now.port).isEmpty());
}

// An account added from its address with a certificate this computer does not trust: the
// certificate's question is asked at once, and No leaves it untrusted.
TEST_F(ProgramCoreTest, AnAccountFoundWithAnUntrustedCertificateIsNotTrustedWithoutAYes) {
    Finding found;
    found.displayName = QStringLiteral("Work");
    found.username = QStringLiteral("bob");
    found.server = QStringLiteral("pop.work.example");
    found.port = 995;
    CertificateWorkshop workshop;
    ASSERT_TRUE(workshop.ready()) << workshop.why().toStdString();
    const std::optional<CertificateWorkshop::Made> made =
        workshop.make(QStringLiteral("work"), {.commonName = QStringLiteral("pop.work.example"),
                                               .alternativeNames = {},
                                               .signer = CertificateWorkshop::Signer::Itself});
    ASSERT_TRUE(made);
    found.untrustedCertificate = made->der;
    dialogs.answers = {false};
    const std::optional<int> row = core->addFoundAccount(found, QStringLiteral("pw"));
    ASSERT_EQ(row, 2);
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(kept().pinnedCertificate(found.server, QStringLiteral("995")).isEmpty());

    found.confirmation = QStringLiteral("Use a server outside the domain?");
    found.server = QStringLiteral("pop.elsewhere.example");
    dialogs.answers = {false};
    EXPECT_FALSE(core->addFoundAccount(found, QStringLiteral("pw")));
    EXPECT_EQ(core->accounts().count(), 2);
}

// A server found that speaks IMAP makes an IMAP account, added or taken by an existing one.
TEST_F(ProgramCoreTest, AnImapServerFoundMakesAnImapAccount) {
    Finding found;
    found.displayName = QStringLiteral("Inbox");
    found.username = QStringLiteral("carl");
    found.server = QStringLiteral("imap.example.org");
    found.port = 993;
    found.protocol = Protocol::Imap;
    const std::optional<int> row = core->addFoundAccount(found, QStringLiteral("pw"));
    ASSERT_EQ(row, 2);
    EXPECT_EQ(kept().protocol(core->accounts().at(2).id()), Protocol::Imap);
    EXPECT_EQ(kept().security(core->accounts().at(2).id()), Security::Tls);

    found.username.clear();
    found.server = QStringLiteral("imap.example.org");
    const std::optional<AccountChoices::Moved> moved = core->choices().takeProposal(1, found);
    ASSERT_TRUE(moved);
    EXPECT_EQ(kept().protocol(moved->account), Protocol::Imap);
}

// What failed is listed again after a restart, with what mends it; and what the last check
// found failed is what is kept.
TEST_F(ProgramCoreTest, AFailedRowIsListedAgainAfterARestartWithItsRemedy) {
    core->connections().setLastFailure(home(), {QStringLiteral("Wrong user name or password: no"),
                                                QStringLiteral("ChangePassword")});
    start();
    ASSERT_EQ(core->mail().count(), 1);
    const MailItem& row = core->mail().at(1);
    ASSERT_NE(row.failure(), nullptr);
    EXPECT_EQ(row.failure()->kind(), AccountFailure::Kind::Remembered);
    EXPECT_EQ(row.remedy(), Remedy::ChangePassword);
    EXPECT_EQ(row.subject(), QStringLiteral("Wrong user name or password: no"));
    EXPECT_EQ(row.mailbox(), home());
}

} // namespace
} // namespace mervantic::test
