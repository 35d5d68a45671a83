#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace mervantic::test {

// A real Cyrus IMAP server for the tests, a second IMAP server beside Dovecot's that nobody here
// wrote: its master process run as a child on a free loopback port, with its own configuration,
// spool and user database (SASL's sasldb), plain IMAP only. Its imapd comes from Debian's
// cyrus-imapd package, unpacked where the test script put it (Debian will not install it beside
// Dovecot's imapd); the rest from cyrus-common.
class CyrusServer {
public:
    CyrusServer();
    ~CyrusServer();
    CyrusServer(const CyrusServer&) = delete;
    CyrusServer& operator=(const CyrusServer&) = delete;

    // False, with why(), when it cannot run here.
    bool start();
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString why() const { return m_why; }
    int port() const { return m_port; }

    // A user with an empty inbox.
    bool addUser(const QString& name, const QString& password);
    // Puts a message into the user's inbox, as unseen or as read elsewhere.
    bool deliver(const QString& user, const QString& password, const QByteArray& message,
                 bool seen = false);
    // How many messages the inbox holds, and how many of them are unseen; -1 when it cannot be
    // asked.
    int messages(const QString& user, const QString& password) const;
    int unseen(const QString& user, const QString& password) const;

    // The shared server of a test program, started on first use.
    static CyrusServer& shared();

private:
    // One IMAP command as `user`, after LOGIN; the whole answer, or empty when it failed.
    QByteArray asUser(const QString& user, const QString& password,
                      const QByteArray& command) const;
    int statusItem(const QString& user, const QString& password, const char* item) const;

    std::unique_ptr<QTemporaryDir> m_root;
    QProcess m_process;
    QString m_why;
    int m_port = 0;
};

} // namespace mervantic::test
