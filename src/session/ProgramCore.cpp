#include "session/ProgramCore.h"

#include "check/ProtocolConversations.h"
#include "check/RunTracker.h"
#include "finder/Finding.h"
#include "imap/ImapConversation.h"
#include "mail/FailureRemedy.h"
#include "pop3/Conversation.h"
#include "session/Dialogs.h"
#include "session/FoundAccount.h"
#include "session/MailReading.h"
#include "store/AccountKey.h"
#include "store/DataFile.h"

#include <QCoreApplication>

#include <utility>
#include <vector>

namespace mervantic {

ProgramCore::ProgramCore(const StartupValues& startup, Services services)
    : m_startup(startup)
    , m_services(services)
    , m_accountModel(m_accounts)
    , m_files(startup.settingsFilePath, startup.dataFolder,
              {m_record, m_connections,
               [this](AccountList loaded) { m_accountModel.replaceAll(std::move(loaded)); },
               [this]() -> const AccountList& { return m_accounts; },
               [this](SeenMemory memory) { m_mail.setSeenMemory(std::move(memory)); },
               [this]() -> const SeenMemory& { return m_mail.seenMemory(); },
               [this] { m_mail.foldIntoMemory(); },
               [this](HeaderMemory memory) { m_mail.setHeaderMemory(std::move(memory)); },
               [this]() -> HeaderMemory& { return m_mail.headerMemory(); }})
    , m_editor(m_accountModel, m_files.accountFile(), m_connections, m_offered, services.dialogs,
               services.beeper)
    , m_choices(m_editor, m_accounts, m_connections, m_offered, services.dialogs)
    , m_keptSecrets({m_connections, m_oauthDirectory, m_oauthRefresh, m_keyring, services.clock})
    , m_accountSignIn({m_connections, m_oauthDirectory, m_keptSecrets, services.desktop, m_network})
    , m_passwordKeyring({m_accountModel, m_connections, m_keyring, m_keptSecrets,
                         [this](QString* why) {
                             const FileSave saved = m_files.accountFile().save(m_accounts);
                             *why = saved.why;
                             return static_cast<bool>(saved);
                         }})
    , m_secrets(m_settings, services.dialogs)
    , m_mailModel(m_mail)
    , m_watches({services.clock, m_settings.options, m_accounts, m_connections,
                 services.makeWatchSocket, services.watchTimings, &m_keptSecrets}) {
    m_seenSave.setSingleShot(true);
    m_seenSave.setInterval(0);
    QObject::connect(&m_seenSave, &QTimer::timeout, [this] { saveSeenMemory(); });
    QObject::connect(&m_mail, &MailList::seenMemoryChanged, &m_seenSave,
                     qOverload<>(&QTimer::start));
    // The header memory only spares a later check its reading; written a moment after the last
    // change, it keeps a large mailbox's writing out of the way of the check's end being shown,
    // and one writing serves a run of several accounts.
    m_headerSave.setSingleShot(true);
    m_headerSave.setInterval(kHeaderSaveDelayMs);
    QObject::connect(&m_headerSave, &QTimer::timeout, [this] { m_files.saveHeaders(); });
    QObject::connect(&m_mail, &MailList::headerMemoryChanged, &m_headerSave,
                     qOverload<>(&QTimer::start));
    // Connection settings change seldom (an edit, a server first seen over STARTTLS) and a lost
    // one matters: each change is written at once.
    m_connections.setChanged([this] {
        saveConnections();
        followAccountsLater();
    });
    // The inbox watches follow the accounts: added, changed, removed.
    m_watchFollow.setSingleShot(true);
    m_watchFollow.setInterval(0);
    QObject::connect(&m_watchFollow, &QTimer::timeout, &m_watches, &InboxWatches::follow);
    const auto follow = [this] { followAccountsLater(); };
    QObject::connect(&m_accountModel, &QAbstractItemModel::modelReset, &m_watchFollow, follow);
    QObject::connect(&m_accountModel, &QAbstractItemModel::rowsInserted, &m_watchFollow, follow);
    QObject::connect(&m_accountModel, &QAbstractItemModel::rowsRemoved, &m_watchFollow, follow);
    QObject::connect(&m_accountModel, &QAbstractItemModel::dataChanged, &m_watchFollow, follow);
    QObject::connect(&m_quietSchedule, &QuietSchedule::insideChanged, &m_mail,
                     [this] { followQuiet(); });
    followQuiet();
    wireKeyringSweep();
    wireEditor();
}

ProgramCore::~ProgramCore() = default;

void ProgramCore::followAccountsLater() {
    // Once the change that brought it is over, and only once for many changes together.
    if (m_checker)
        m_watchFollow.start();
}

MailChecker& ProgramCore::startChecker(RunView& view) {
    m_checker = std::make_unique<MailChecker>(
        m_services.socket, m_services.clock, m_services.connectivity, m_quietSound, view,
        m_settings.options, m_accounts, m_mail, m_connections, m_offered,
        ProtocolConversations::maker(&Conversation::make, &imap::ImapConversation::make),
        m_services.timings);
    m_checker->useSecrets(&m_keptSecrets);
    m_watches.setChecker(m_checker.get());
    QObject::connect(&m_watches, &InboxWatches::said, m_checker.get(),
                     [&view](const QString& line) { view.logAppend(line); });
    followAccountsLater();
    // The interval the user steps with the timer's buttons is one of the settings kept.
    QObject::connect(&m_checker->recheck(), &RecheckTimer::intervalChosen, m_checker.get(),
                     [this](int minutes) { m_settings.options.recheckMinutes = minutes; });
    QObject::connect(
        &m_checker->runs(), &RunTracker::ended, m_checker.get(), [this](const RunEnd& how) {
            // What failed stays said until the next check, through a restart too.
            if (how.run == RunPhase::Checking && how.outcome == RunEnd::Outcome::Completed)
                keepFailedRows();
            // A failed save of the connection settings said during a run would
            // stop it in a message box: it is said once the run is over.
            if (!m_connectionsUnsaved.isEmpty())
                m_services.dialogs.warn(std::exchange(m_connectionsUnsaved, {}));
        });
    return *m_checker;
}

void ProgramCore::wireKeyringSweep() {
    // An account added, or a password typed anew, goes to the keyring too while the setting is
    // on, once the change that brought it is over.
    const auto sweepLater = [this] {
        QTimer::singleShot(0, &m_passwordKeyring, [this] { m_passwordKeyring.sweep(); });
    };
    QObject::connect(&m_accountModel, &QAbstractItemModel::rowsInserted, &m_passwordKeyring,
                     sweepLater);
    QObject::connect(&m_accountModel, &QAbstractItemModel::dataChanged, &m_passwordKeyring,
                     sweepLater);
}

void ProgramCore::wireEditor() {
    // An account changed in place: its rows show it as it is now, and what was seen of it
    // stays seen.
    m_editor.setAccountChanged([this](const AccountRow& before, const AccountRow& after) {
        m_mail.changeAccount(before.id(), after.id(), after.displayName,
                             AccountKey::password(after.key).value_or(QString()));
    });
    m_editor.setAccountRemoved([this](const AccountId& account) {
        m_keptSecrets.removeAll(account);
        // What was read of its mailbox goes with it.
        m_mail.headerMemory().forgetMailbox(account);
    });
}

void ProgramCore::load(const DisplayFacts& display) {
    m_files.loadAll([this](const QString& said) { m_services.dialogs.message(said); });
    m_settings = Settings::load(m_record, display);
    m_settings.runPassword = m_startup.runPassword;
    m_quietSound.setSoundAfterQuiet(m_connections.soundAfterQuiet());
    m_quietSchedule.setHours(m_connections.quietHours());
}

std::optional<int> ProgramCore::addFoundAccount(const Finding& finding, const QString& password) {
    if (!FoundAccount::confirmed(finding, m_services.dialogs))
        return std::nullopt;
    FoundAccount found = FoundAccount::of(finding, password);
    // The editor says why it could not add it (a duplicate, a file that cannot be written).
    if (!m_editor.add(found.entry, found.needsPassword))
        return std::nullopt;
    const int row = m_accounts.count();
    const AccountRow& account = m_accounts.at(row);
    if (found.signIn.oauth2())
        m_connections.setSignIn(account.id(), found.signIn);
    m_connections.setProtocol(account.id(), finding.protocol);
    if (!finding.untrustedCertificate.isEmpty()) {
        // Offered for review, never trusted without the user's Yes to its fingerprint.
        m_offered.offer(account.server, account.port, finding.untrustedCertificate);
        m_editor.trustCertificate(row);
    }
    return row;
}

void ProgramCore::readMailOfRow(int row) {
    if (row < 1 || row > m_mail.count() || m_mail.at(row).isFailure())
        return;
    const MailItem& item = m_mail.at(row);
    const QString why = MailReading::of(m_connections.readMailIn(item.mailbox()), item.server())
                            .open(m_services.desktop);
    // The way out: the account's window says where its mail is read.
    if (!why.isEmpty())
        m_services.dialogs.message(
            QStringLiteral("The Mail Could Not Be Opened: ") + why +
            QStringLiteral(". Choose where this account's mail is read in its window (Enter on "
                           "the account on the Configure Usernames page, \"Read Its Mail In\")."));
}

int ProgramCore::firstNewMessageRow() const {
    for (int row = 1; row <= m_mail.count(); ++row) {
        if (m_mail.at(row).isMessage() && m_mail.at(row).icon == MailIcon::New)
            return row;
    }
    return 0;
}

void ProgramCore::setStartAtLogin(bool on) {
    QString why;
    const bool done = on ? m_autostart.enable(QCoreApplication::applicationFilePath(), &why)
                         : m_autostart.disable(&why);
    if (!done)
        m_services.dialogs.message(
            QStringLiteral("Start At Login Could Not Be ") +
            (on ? QStringLiteral("Switched On: ") : QStringLiteral("Switched Off: ")) + why);
}

void ProgramCore::setSoundAfterQuiet(bool on) {
    m_connections.setSoundAfterQuiet(on);
    m_quietSound.setSoundAfterQuiet(on);
}

void ProgramCore::setQuietHours(const QuietHours& hours) {
    m_connections.setQuietHours(hours);
    m_quietSchedule.setHours(m_connections.quietHours());
}

void ProgramCore::setDesktopQuiet(bool quiet) {
    m_desktopQuiet = quiet;
    followQuiet();
}

void ProgramCore::followQuiet() {
    // The sound waits and the pop-ups stay away while either is quiet.
    m_quietSound.setQuiet(m_desktopQuiet || m_quietSchedule.inside());
}

void ProgramCore::keepFailedRows() {
    // The failed rows are few beside the mail: one pass finds them all, and ends with the last.
    std::vector<const MailItem*> failed;
    const auto failures = static_cast<std::size_t>(m_mail.failureRowCount());
    for (int item = 1; item <= m_mail.count() && failed.size() < failures; ++item) {
        if (m_mail.at(item).isFailure())
            failed.push_back(&m_mail.at(item));
    }
    for (int row = 1; row <= m_accounts.count(); ++row) {
        const AccountRow& account = m_accounts.at(row);
        ConnectionSettings::LastFailure failure;
        for (const MailItem* listed : failed) {
            if (listed->mailbox() == account.id() && listed->displayName() == account.displayName) {
                failure = {listed->failure()->words(), remedyName(listed->remedy())};
                break;
            }
        }
        m_connections.setLastFailure(account.id(), failure);
    }
}

void ProgramCore::restoreFailedRows() {
    if (m_mail.count() > 0)
        return;
    for (int row = 1; row <= m_accounts.count(); ++row) {
        const AccountRow& account = m_accounts.at(row);
        const ConnectionSettings::LastFailure failure = m_connections.lastFailure(account.id());
        if (failure.words.isEmpty())
            continue;
        m_mail.addFailureRow(
            account.displayName, account.id(),
            AccountFailure::remembered(failure.words,
                                       remedyNamed(failure.remedy).value_or(Remedy::CheckAgain)));
    }
}

void ProgramCore::saveSeenMemory() {
    m_seenSave.stop();
    m_files.saveSeen();
}

void ProgramCore::saveConnections() {
    const QString warning = m_files.saveConnections();
    if (warning.isEmpty()) {
        m_connectionsUnsaved.clear();
        return;
    }
    if (m_checker && m_checker->phase() != RunPhase::Idle)
        m_connectionsUnsaved = warning;
    else
        m_services.dialogs.warn(warning);
}

void ProgramCore::saveAccounts() {
    const QString warning = m_files.saveAccounts();
    if (!warning.isEmpty())
        m_services.dialogs.warn(warning);
}

void ProgramCore::saveSettings() {
    m_record = m_settings.store(m_record);
    m_files.saveAtClose([this](const QString& warning) { m_services.dialogs.warn(warning); });
}

} // namespace mervantic
