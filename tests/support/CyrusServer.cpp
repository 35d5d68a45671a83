/*
 * Runs a Cyrus IMAP master as a child process on a free loopback port, from a temporary root that
 * holds its configuration, spool, sockets and SASL password database. start() checks for the
 * programs and for root, writes imapd.conf and cyrus.conf, stores the admin's password, hands the
 * tree to the cyrus user, then polls the port until imapd greets. addUser, deliver, messages and
 * unseen each open one connection through asUser, which logs in, sends one tagged command and
 * returns the whole reply. All of them depend on m_root and m_port, which only a successful
 * start() sets.
 */
#include "CyrusServer.h"

#include "DovecotServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervantic::test {

namespace {

// The admins: line of imapd.conf names this user, so only it can create mailboxes; start() stores
// its password in sasldb.
const QString kAdmin = QStringLiteral("cyrus");
const QString kAdminPassword = QStringLiteral("admin-pw");

// Where the unpacked imapd is: named by MERVANTIC_CYRUS_IMAPD, unpacked by the test script under
// the build folder, or installed.
QString imapdProgram() {
    const QStringList candidates = {
        qEnvironmentVariable("MERVANTIC_CYRUS_IMAPD"),
        QStringLiteral(MERVANTIC_BUILD_DIR "/cyrus-imapd/usr/lib/cyrus/bin/imapd"),
        QStringLiteral("/usr/lib/cyrus/bin/imapd")};
    for (const QString& path : candidates) {
        if (!path.isEmpty() && QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Creates (-c) or replaces the entry for user in realm localhost of the given sasldb file, reading
// the password as one line on standard input (-p); closing the write channel ends that input.
bool setPassword(const QString& database, const QString& user, const QString& password) {
    QProcess saslpasswd;
    saslpasswd.start(QStringLiteral("/usr/sbin/saslpasswd2"),
                     {QStringLiteral("-p"), QStringLiteral("-f"), database, QStringLiteral("-c"),
                      QStringLiteral("-u"), QStringLiteral("localhost"), user});
    saslpasswd.write(password.toUtf8() + "\n");
    saslpasswd.closeWriteChannel();
    return saslpasswd.waitForFinished(10000) && saslpasswd.exitCode() == 0;
}

// Everything under `path` to the cyrus user, whom the server runs as.
void giveToCyrus(const QString& path) {
    QProcess chown;
    chown.start(QStringLiteral("chown"),
                {QStringLiteral("-R"), QStringLiteral("cyrus:mail"), path});
    chown.waitForFinished(10000);
}

} // namespace

CyrusServer::CyrusServer() = default;

CyrusServer::~CyrusServer() {
    stop();
}

// One server per test program, made on first call; while it is not running, each call tries
// start() again, so callers check isRunning() or why().
CyrusServer& CyrusServer::shared() {
    static CyrusServer server;
    if (!server.isRunning())
        server.start();
    return server;
}

// The program checks run before any folder is made, so a machine without Cyrus leaves nothing
// behind.
bool CyrusServer::start() {
    const QString imapd = imapdProgram();
    const QString master = QStringLiteral("/usr/lib/cyrus/bin/master");
    if (imapd.isEmpty() || !QFileInfo(master).isExecutable() ||
        !QFileInfo(QStringLiteral("/usr/sbin/saslpasswd2")).isExecutable()) {
        m_why = QStringLiteral("Cyrus is not here (cyrus-common, sasl2-bin, and cyrus-imapd's "
                               "imapd unpacked by scripts/test.sh)");
        return false;
    }
    if (::geteuid() != 0 || ::getpwnam("cyrus") == nullptr) {
        m_why = QStringLiteral("Cyrus runs as its own user, which only root can hand it");
        return false;
    }
    // Replacing m_root destroys any earlier QTemporaryDir, which removes its tree by default.
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                             QStringLiteral("/mervantic-cyrus-XXXXXX"));
    const QString root = m_root->path();
    for (const char* folder : {"config", "spool", "socket", "sieve"})
        QDir(root).mkpath(QLatin1String(folder));
    m_port = freePort();
    // %1 is the root and %2 the admin, so every path stays inside the temporary tree; sasldb
    // lookup with PLAIN and LOGIN in plain text matches what setPassword writes and LOGIN in
    // asUser sends.
    const QByteArray settings =
        QStringLiteral("configdirectory: %1/config\npartition-default: %1/spool\n"
                       "sievedir: %1/sieve\nadmins: %2\nservername: localhost\n"
                       "sasl_pwcheck_method: auxprop\nsasl_auxprop_plugin: sasldb\n"
                       "sasl_sasldb_path: %1/sasldb2\nsasl_mech_list: PLAIN LOGIN\n"
                       "allowplaintext: yes\nunixhierarchysep: yes\n"
                       "idlesocket: %1/socket/idle\nlmtpsocket: %1/socket/lmtp\n"
                       "notifysocket: %1/socket/notify\n"
                       // Without idled, IDLE looks at the inbox this often.
                       "imapidlepoll: 1\nsyslog_prefix: mervantic-cyrus\n")
            .arg(root, kAdmin)
            .toUtf8();
    // master first runs ctl_cyrusdb -r on the databases, then serves imap on the chosen loopback
    // port; %3 is the port.
    const QByteArray services =
        QStringLiteral("START {\n  recover cmd=\"/usr/lib/cyrus/bin/ctl_cyrusdb -r -C "
                       "%1/imapd.conf\"\n}\nSERVICES {\n  imap cmd=\"%2 -C %1/imapd.conf\" "
                       "listen=\"127.0.0.1:%3\" prefork=0\n}\nEVENTS {\n}\n")
            .arg(root, imapd)
            .arg(m_port)
            .toUtf8();
    const QString database = root + QStringLiteral("/sasldb2");
    if (!writeFile(root + QStringLiteral("/imapd.conf"), settings) ||
        !writeFile(root + QStringLiteral("/cyrus.conf"), services) ||
        !setPassword(database, kAdmin, kAdminPassword)) {
        m_why = QStringLiteral("cannot write Cyrus's configuration");
        return false;
    }
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // The server runs as cyrus:mail, so it must own the configuration, spool and password
    // database, and 0755 on the root lets it enter the temporary folder.
    giveToCyrus(root);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child: the kernel sends it SIGTERM when this process dies, so a killed test does
    // not leave master running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(master, {QStringLiteral("-C"), root + QStringLiteral("/imapd.conf"),
                             QStringLiteral("-M"), root + QStringLiteral("/cyrus.conf"),
                             QStringLiteral("-D")});
    if (!m_process.waitForStarted(10000)) {
        m_why = QStringLiteral("Cyrus's master did not start: ") + m_process.errorString();
        return false;
    }
    // Up to 20 s, leaving early if master exits; each round allows 500 ms to connect and 2 s for
    // the greeting, then waits 50 ms.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && isRunning()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000) &&
            probe.readAll().startsWith("* OK"))
            return true;
        QThread::msleep(50);
    }
    m_why = QStringLiteral("Cyrus did not greet: ") + QString::fromLocal8Bit(m_process.readAll());
    stop();
    return false;
}

void CyrusServer::stop() {
    stopChild(m_process);
}

// A fresh connection per call: t1 logs in, t2 carries the command, t3 logs out without waiting for
// its reply.
QByteArray CyrusServer::asUser(const QString& user, const QString& password,
                               const QByteArray& command) const {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
    if (!socket.waitForConnected(5000))
        return {};
    QByteArray received;
    // Reads until the line tagged `tag` is complete, then says whether it was OK. Example:
    // received "t1 OK done\r\n" starts with "t1 ", at is -1, so the line end is searched from
    // max(1, 0) = 1, is found, and the result is true.
    const auto awaitTag = [&](const QByteArray& tag) {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const qsizetype at = received.indexOf("\r\n" + tag + ' ');
            if ((at >= 0 || received.startsWith(tag + ' ')) &&
                received.indexOf("\r\n", std::max<qsizetype>(at + 2, 0)) >= 0)
                return received.contains(tag + " OK");
            if (!socket.waitForReadyRead(1000) && socket.state() != QTcpSocket::ConnectedState)
                return false;
            received += socket.readAll();
        }
        return false;
    };
    socket.write("t1 LOGIN \"" + user.toUtf8() + "\" \"" + password.toUtf8() + "\"\r\n");
    if (!awaitTag("t1"))
        return {};
    // Drops the login reply, so the answer holds only t2's lines.
    received.clear();
    socket.write("t2 " + command + "\r\n");
    const bool done = awaitTag("t2");
    const QByteArray answer = received;
    socket.write("t3 LOGOUT\r\n");
    socket.waitForBytesWritten(1000);
    return done ? answer : QByteArray();
}

bool CyrusServer::addUser(const QString& name, const QString& password) {
    const QString database = m_root->filePath(QStringLiteral("sasldb2"));
    if (!setPassword(database, name, password))
        return false;
    // saslpasswd2 ran as root, so the database goes back to cyrus before the server reads it
    // again.
    giveToCyrus(database);
    return !asUser(kAdmin, kAdminPassword, "CREATE user/" + name.toUtf8()).isEmpty();
}

// A 120-byte message sends "APPEND INBOX {120+}", CRLF and the message in one write, with "(\Seen)
// " before the literal when seen.
bool CyrusServer::deliver(const QString& user, const QString& password, const QByteArray& message,
                          bool seen) {
    // A literal that needs no go-ahead (LITERAL+), so that the message goes with its command.
    return !asUser(user, password,
                   QByteArray("APPEND INBOX ") + (seen ? "(\\Seen) " : "") + "{" +
                       QByteArray::number(message.size()) + "+}\r\n" + message)
                .isEmpty();
}

// Example: item UNSEEN and the reply "* STATUS INBOX (UNSEEN 3)" match "UNSEEN (\d+)" and give 3;
// an empty answer or no match gives -1.
int CyrusServer::statusItem(const QString& user, const QString& password, const char* item) const {
    const QByteArray answer = asUser(user, password, QByteArray("STATUS INBOX (") + item + ')');
    const QRegularExpression number(QLatin1String(item) + QStringLiteral(" (\\d+)"));
    const QRegularExpressionMatch match = number.match(QString::fromLatin1(answer));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

int CyrusServer::messages(const QString& user, const QString& password) const {
    return statusItem(user, password, "MESSAGES");
}

int CyrusServer::unseen(const QString& user, const QString& password) const {
    return statusItem(user, password, "UNSEEN");
}

} // namespace mervantic::test
