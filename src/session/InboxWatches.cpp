/*
 * Keeps one IMAP inbox watch for each account that can have one, and turns their new-mail signals
 * into checks of one account at a time. follow builds the wanted targets from the account list
 * through watchable, drops each watch whose target no longer matches, and starts one for each
 * account left without a watch. arrived queues an account once, and checkWaiting starts a check
 * only while the checker is idle. Each end of a run calls checkWaiting again, so the queue empties
 * one run after another.
 */
#include "session/InboxWatches.h"

#include "check/MailChecker.h"
#include "store/AccountKey.h"

#include <algorithm>

namespace mervantic {

InboxWatches::InboxWatches(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context)) {}

InboxWatches::~InboxWatches() = default;

void InboxWatches::setChecker(MailChecker* checker) {
    m_checker = checker;
    // Without a checker nothing is connected, and waiting accounts stay queued because
    // checkWaiting returns at once.
    if (m_checker != nullptr)
        connect(&m_checker->runs(), &RunTracker::ended, this, [this] {
            // After the run's own end has been handled.
            QMetaObject::invokeMethod(this, &InboxWatches::checkWaiting, Qt::QueuedConnection);
        });
}

std::optional<AccountTarget> InboxWatches::watchable(const AccountRow& account) const {
    const AccountId id = account.id();
    const ConnectionSettings& connections = m_context.connections;
    // A damaged record, a non-IMAP account, or connection settings whose file could not be read
    // give no watch.
    if (!account.damage.isEmpty() || connections.protocol(id) != Protocol::Imap ||
        !connections.unknownBecause().isEmpty())
        return std::nullopt;
    // A token or a keyring's password is asked for by the watch, each time it connects.
    const bool secretElsewhere =
        connections.signIn(id).oauth2() || connections.passwordInKeyring(id);
    // A token or keyring password needs somewhere to ask for it at connect time; without secrets
    // the account is not watched.
    if (secretElsewhere && m_context.secrets == nullptr)
        return std::nullopt;
    // A secret kept elsewhere leaves the target's password empty; otherwise it comes from the
    // account's key, and a key that gives none means no watch.
    const std::optional<QString> password =
        secretElsewhere ? std::optional(QString()) : AccountKey::password(account.key);
    if (!password)
        return std::nullopt;
    AccountTarget target;
    target.displayName = account.displayName;
    target.username = account.username;
    target.password = *password;
    target.server = account.server;
    target.port = account.port;
    target.protocol = Protocol::Imap;
    target.security = connections.security(id);
    target.signIn = connections.signIn(id);
    // A port that is not a usable number also means no watch.
    if (!target.portNumber())
        return std::nullopt;
    return target;
}

void InboxWatches::follow() {
    // With no socket maker, it returns before any watch is made or dropped.
    if (!m_context.makeSocket)
        return;
    std::vector<AccountTarget> wanted;
    for (const AccountRow& account : m_context.accounts.rows()) {
        if (std::optional<AccountTarget> target = watchable(account))
            wanted.push_back(std::move(*target));
    }
    // A watch whose account went, or whose password or security changed, goes.
    std::erase_if(m_watches, [&wanted](const std::unique_ptr<imap::InboxWatch>& watch) {
        // A watch stays only if some wanted target has its id, password, security and sign-in.
        // After a password change, for example, the old watch is erased here and a new one is
        // started below, because watchOf no longer finds it.
        return std::none_of(wanted.begin(), wanted.end(), [&watch](const AccountTarget& target) {
            return target.id() == watch->account() && target.password == watch->password() &&
                   target.security == watch->security() && target.signIn == watch->signIn();
        });
    });
    for (AccountTarget& target : wanted) {
        // An account whose watch survived the erase keeps it.
        if (watchOf(target.id()) != nullptr)
            continue;
        auto watch = std::make_unique<imap::InboxWatch>(
            imap::InboxWatch::Context{m_context.clock, m_context.options, m_context.connections,
                                      m_context.secrets},
            std::move(target), m_context.makeSocket(), m_context.timings);
        // Connected before start, so the watch's first signals are caught.
        connect(watch.get(), &imap::InboxWatch::newMail, this, &InboxWatches::arrived);
        connect(watch.get(), &imap::InboxWatch::said, this, &InboxWatches::said);
        watch->start();
        m_watches.push_back(std::move(watch));
    }
}

const imap::InboxWatch* InboxWatches::watchOf(const AccountId& account) const {
    for (const auto& watch : m_watches) {
        if (watch->account() == account)
            return watch.get();
    }
    return nullptr;
}

void InboxWatches::wokeUp() {
    for (const auto& watch : m_watches)
        watch->makeSureOfConnection();
}

void InboxWatches::onlineAgain() {
    for (const auto& watch : m_watches) {
        watch->tryAgainNow();
        watch->makeSureOfConnection();
    }
}

void InboxWatches::arrived(const AccountId& account) {
    // An account already waiting is not queued a second time, however many times its watch
    // signals.
    if (std::find(m_waiting.begin(), m_waiting.end(), account) == m_waiting.end())
        m_waiting.push_back(account);
    checkWaiting();
}

void InboxWatches::checkWaiting() {
    // While a run goes on, the account waits; the queued call made at the run's end tries again.
    if (m_checker == nullptr || m_waiting.empty() || m_checker->phase() != RunPhase::Idle)
        return;
    const AccountId account = m_waiting.front();
    // Oldest first, one account per call: the rest wait for the end of the run this call starts.
    m_waiting.erase(m_waiting.begin());
    m_checker->checkAccount(account);
}

} // namespace mervantic
