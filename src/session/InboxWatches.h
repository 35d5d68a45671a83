#pragma once

#include "imap/InboxWatch.h"
#include "platform/Socket.h"
#include "store/AccountList.h"
#include "store/ConnectionSettings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace mervantic {

class MailChecker;

// The inbox watches of every IMAP account that can have one: made as accounts become IMAP,
// dropped as they go or change, each on a connection of its own. A watch that sees new mail
// wakes the checker for that account; while a run goes on, the account is checked once it
// ends, so that runs stay one at a time.
class InboxWatches final : public QObject {
    Q_OBJECT

public:
    using SocketMaker = std::function<std::unique_ptr<Socket>()>;
    struct Context {
        const Clock& clock;
        const Options& options;
        const AccountList& accounts;
        ConnectionSettings& connections;
        // Where each watch's connection comes from; none: no account is watched.
        SocketMaker makeSocket;
        imap::InboxWatch::Timings timings = {};
        // Where the tokens and the keyring's passwords come from; none: only accounts whose
        // password is in the account file are watched.
        SignInSecrets* secrets = nullptr;
    };

    explicit InboxWatches(Context context, QObject* parent = nullptr);
    ~InboxWatches() override;

    // The checker the watches wake.
    void setChecker(MailChecker* checker);
    // Makes and drops watches to follow the account list and the accounts' settings.
    void follow();
    const imap::InboxWatch* watchOf(const AccountId& account) const;
    // The computer woke: each watch makes sure its connection still stands.
    void wokeUp();
    // The network is back (or another one came): the watches waiting to connect again do so at
    // once, and the others make sure their connection still stands.
    void onlineAgain();

Q_SIGNALS:
    // A line for the log.
    void said(const QString& line);

private:
    // An account's target as a watch needs it; nothing when it cannot be watched (POP3, a
    // damaged record, a secret kept outside the account file with nowhere to ask for it).
    std::optional<AccountTarget> watchable(const AccountRow& account) const;
    void arrived(const AccountId& account);
    void checkWaiting();

    Context m_context;
    MailChecker* m_checker = nullptr;
    std::vector<std::unique_ptr<imap::InboxWatch>> m_watches;
    // Accounts with new mail not yet checked, in the order it came.
    std::vector<AccountId> m_waiting;
};

} // namespace mervantic
