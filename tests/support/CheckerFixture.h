#pragma once

#include "EventLoop.h"
#include "Fakes.h"
#include "Printers.h"
#include "RecordingView.h"
#include "Timings.h"
#include "check/MailChecker.h"
#include "check/ProtocolConversations.h"
#include "imap/ImapConversation.h"
#include "mail/MailList.h"
#include "pop3/Conversation.h"
#include "store/AccountKey.h"
#include "store/AccountList.h"
#include "store/Options.h"

#include <memory>
#include <optional>

namespace mervantic::test {

// A MailChecker wired to fakes of everything but the socket, keeping the options the way the
// program does.
class CheckerHarness {
public:
    explicit CheckerHarness(Socket& socket, const RunTimings& timings = withoutPauses())
        : checker(socket, clock, connectivity, beeper, view, options, accounts, mail, connections,
                  offered,
                  ProtocolConversations::maker(&Conversation::make, &imap::ImapConversation::make),
                  timings) {
        QObject::connect(&checker.recheck(), &RecheckTimer::intervalChosen,
                         [this](int minutes) { options.recheckMinutes = minutes; });
    }

    void addAccount(const QString& displayName, const QString& username, const QString& password,
                    const QString& server, int port, bool checked = false) {
        accounts.append({displayName, username, server, QString::number(port),
                         AccountKey::make(accounts.count() + 1, password), checked});
        if (newAccountSecurity)
            setSecurity(username, server, port, *newAccountSecurity);
    }

    void setSecurity(const QString& username, const QString& server, int port, Security security) {
        connections.setSecurity({username, server, QString::number(port)}, security);
    }

    // Presses "Check Mail" and waits for the run to end.
    bool runCheck(int timeoutMs = 30000) {
        checker.checkMailButton();
        const bool ended =
            waitUntil([this] { return checker.phase() == RunPhase::Idle; }, timeoutMs);
        if (qEnvironmentVariableIsSet("MERVANTIC_TEST_LOG"))
            std::fprintf(stderr, "%s\n", qPrintable(view.log.join(QLatin1Char('\n'))));
        return ended;
    }

    QStringList rowTexts(int column) const {
        QStringList texts;
        for (const MailItem& item : mail.rows())
            texts << item.field(static_cast<MailItem::Field>(column)).toString();
        return texts;
    }

    // The security each account added has; none: its port's default. The scripted servers and
    // the shared Dovecot are plain ones of old, offering no STARTTLS: their accounts are checked
    // unencrypted, as their users would have chosen.
    std::optional<Security> newAccountSecurity = Security::None;
    FakeClock clock;
    FakeConnectivity connectivity;
    CountingBeeper beeper;
    RecordingView view;
    Options options;
    AccountList accounts;
    MailList mail;
    ConnectionSettings connections;
    OfferedCertificates offered;
    MailChecker checker;
};

} // namespace mervantic::test
