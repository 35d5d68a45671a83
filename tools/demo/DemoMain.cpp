// Shows Mervantic at work without an account of one's own: starts a local Dovecot POP3 server
// with a small demo mailbox, prepares a throwaway data folder whose one account points at it,
// and runs the program there with a check as the window opens. Everything goes when the window
// is closed.
#include "DovecotServer.h"
#include "store/AccountFile.h"
#include "store/AccountKey.h"
#include "store/ConnectionSettings.h"
#include "store/SettingsRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace mervantic;

namespace {

QByteArray demoMessage(const QByteArray& from, const QByteArray& subject, const QDateTime& sent,
                       int number) {
    const QByteArray date =
        QLocale::c().toString(sent.toUTC(), QStringLiteral("ddd, d MMM yyyy HH:mm:ss")).toLatin1() +
        " +0000";
    return "From: " + from + "\r\nTo: Demo <demo@example.org>\r\nSubject: " + subject +
           "\r\nDate: " + date + "\r\nMessage-ID: <demo." + QByteArray::number(number) +
           "@mervantic.example>\r\n\r\nThis is demo message " + QByteArray::number(number) +
           ".\r\nIt lives on a Dovecot server started for the demo.\r\n";
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();

    // `mervantic-demo imap` adds an IMAP account watched for new mail, and delivers a message
    // to it each time Enter is pressed here.
    const bool imap = QCoreApplication::arguments().contains(QStringLiteral("imap"));
    test::DovecotServer server(test::DovecotServer::Setup{.imap = imap});
    std::printf("Starting a local Dovecot POP3 server with a demo mailbox...\n");
    if (!server.start()) {
        std::fprintf(stderr, "The demo needs Dovecot (package dovecot-pop3d): %s\n",
                     qPrintable(server.why()));
        return 1;
    }
    server.addUser(QStringLiteral("demo"), QStringLiteral("demo"));
    const QDateTime now = QDateTime::currentDateTime();
    const std::pair<const char*, const char*> messages[] = {
        {"Ann Example <ann@example.org>", "Welcome to Mervantic"},
        {"Build Robot <ci@example.net>", "Nightly build passed"},
        {"Bob Sample <bob@example.com>", "Lunch on Friday?"},
        {"Newsletter <news@example.org>", "December news"},
    };
    int number = 0;
    for (const auto& [from, subject] : messages) {
        ++number;
        server.deliver(QStringLiteral("demo"),
                       demoMessage(from, subject, now.addSecs(-3600 * (5 - number)), number));
    }

    QTemporaryDir home;
    const QString dataFolder = home.filePath(QStringLiteral("data/Mervantic"));
    QDir().mkpath(dataFolder);
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The template's values, with a check as the window opens and local dates.
    std::optional<SettingsRecord> settings =
        SettingsFile::read(programFolder + QStringLiteral("/mervantic.ini"));
    SettingsRecord record = settings.value_or(SettingsRecord());
    record.firstRunMarker = 1;
    record.windowLeft = 80 * 15;
    record.windowTop = 60 * 15;
    record.windowWidth = 900 * 15;
    record.windowHeight = 480 * 15;
    record.autoCheckOnOpen = 1;
    record.dateFormat = 5;
    // `mervantic-demo alarm` starts with the new-mail sound and the continuous alarm on.
    if (QCoreApplication::arguments().contains(QStringLiteral("alarm"))) {
        record.soundOnNewMail = 1;
        record.continuousAlarm = 1;
    }
    // `mervantic-demo trouble` adds three accounts that fail as new users' often do, in a window
    // of the smallest size and with the usual time-out: one on the TLS port with the plain
    // default (it waits for a greeting that never comes, and its row says so after ten seconds),
    // one with a mistyped password and one with a mistyped port.
    const bool trouble = QCoreApplication::arguments().contains(QStringLiteral("trouble"));
    if (trouble) {
        record.windowWidth = 384 * 15;
        record.windowHeight = 367 * 15;
    }
    SettingsFile::write(dataFolder + QStringLiteral("/mervantic.ini"), record);
    AccountList accounts;
    accounts.append({QStringLiteral("Demo mailbox"), QStringLiteral("demo"),
                     QStringLiteral("localhost"), QString::number(server.port()),
                     AccountKey::make(1, QStringLiteral("demo")), true});
    if (trouble) {
        accounts.append({QStringLiteral("Home server"), QStringLiteral("demo"),
                         QStringLiteral("localhost"), QString::number(server.tlsPort()),
                         AccountKey::make(2, QStringLiteral("demo")), true});
        server.addUser(QStringLiteral("typo"), QStringLiteral("typo"));
        accounts.append({QStringLiteral("Typo"), QStringLiteral("typo"),
                         QStringLiteral("localhost"), QString::number(server.port()),
                         AccountKey::make(3, QStringLiteral("tpyo")), true});
        // A port where nothing listens, for a mailbox of its own on the demo server.
        server.addUser(QStringLiteral("moved"), QStringLiteral("moved"));
        accounts.append({QStringLiteral("Wrong port"), QStringLiteral("moved"),
                         QStringLiteral("localhost"), QString::number(test::freePort()),
                         AccountKey::make(4, QStringLiteral("moved")), true});
    }
    if (imap) {
        server.addUser(QStringLiteral("inbox"), QStringLiteral("inbox"));
        server.deliver(
            QStringLiteral("inbox"),
            demoMessage("Ann Example <ann@example.org>", "Read over IMAP", now.addSecs(-600), 10));
        accounts.append({QStringLiteral("IMAP inbox"), QStringLiteral("inbox"),
                         QStringLiteral("localhost"), QString::number(server.imapPort()),
                         AccountKey::make(accounts.count() + 1, QStringLiteral("inbox")), true});
        ConnectionSettings connections;
        connections.setProtocol(accounts.at(accounts.count()).id(), Protocol::Imap);
        ConnectionSettingsFile(dataFolder + QStringLiteral("/mervconn.json")).save(connections);
    }
    AccountFile(dataFolder + QStringLiteral("/mervuser.ini")).save(accounts);
    // The demo server offers STARTTLS with a certificate of its own authority, which the program
    // trusts as any OpenSSL program would: through SSL_CERT_FILE.
    const QString authority = home.filePath(QStringLiteral("demo-authority.pem"));
    {
        QFile pem(authority);
        if (pem.open(QIODevice::WriteOnly)) {
            for (const QSslCertificate& certificate : server.authority())
                pem.write(certificate.toPem());
        }
    }

    std::printf("Demo account: user \"demo\" on localhost port %d (STARTTLS, its authority in "
                "SSL_CERT_FILE). Close the window to end the demo.\n",
                server.port());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSL_CERT_FILE"), authority);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(programFolder + QStringLiteral("/mervantic"), {});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "Cannot start %s/mervantic\n", qPrintable(programFolder));
        return 1;
    }
    int delivered = 0;
    QSocketNotifier enter(STDIN_FILENO, QSocketNotifier::Read);
    if (imap) {
        std::printf("Press Enter here to deliver a new message to the IMAP inbox.\n");
        QObject::connect(&enter, &QSocketNotifier::activated, [&] {
            char line[256];
            if (std::fgets(line, sizeof line, stdin) == nullptr) {
                enter.setEnabled(false);
                return;
            }
            ++delivered;
            server.deliver(QStringLiteral("inbox"),
                           demoMessage("Bob Sample <bob@example.com>",
                                       QStringLiteral("New message %1").arg(delivered).toUtf8(),
                                       QDateTime::currentDateTime(), 100 + delivered));
            std::printf("Delivered \"New message %d\".\n", delivered);
            std::fflush(stdout);
        });
    } else {
        enter.setEnabled(false);
    }
    QObject::connect(&program, &QProcess::finished, &application, &QCoreApplication::quit);
    application.exec();
    server.stop();
    return program.exitCode();
}
