/*
 * Sets up a data folder that makes the program check one account as soon as it opens, then times
 * one start of the program on a virtual display until the window caption shows a completed check.
 * The folder holds the settings file, the account list and a JSON connection file that names the
 * account's security. While a 10 ms poll of the display's window titles waits for that caption,
 * the event loop keeps turning, so proxies and servers in this process go on answering. At that
 * moment, elapsed time, peak resident memory and CPU time are read from /proc. The window is then
 * closed and the program gets up to 30 s to exit before it is killed.
 */
#include "ProgramRun.h"

#include "store/AccountFile.h"
#include "store/AccountKey.h"
#include "store/SettingsRecord.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace mervantic::bench {

namespace {

// Kilobytes of the process's peak resident set.
long peakKilobytes(qint64 pid) {
    // VmHWM is reported in kilobytes; -1 means the file could not be opened or has no such line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmHWM:    5120 kB", the text after the six-character key trims to "5120 kB" and its
        // first word gives 5120.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Milliseconds of CPU time (user and system) the process has used.
double cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in brackets and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 0 is the state field, the third in the file, so indexes 11 and 12 are the user and
    // system times, both in clock ticks.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // For example, 250 ticks at 100 ticks a second give 2500 ms.
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

void writeSettings(const test::ProgramHome& home) {
    const QString data = home.dataFolder();
    SettingsRecord settings;
    settings.firstRunMarker = 1;
    settings.windowWidth = 900 * 15;
    settings.windowHeight = 600 * 15;
    settings.serverTimeout = 180000LL * 10000;
    settings.recheckMinutes = 30;
    settings.dateFormat = 1;
    settings.autoCheckOnOpen = 1;
    settings.mailColWidth1 = settings.mailColWidth2 = settings.mailColWidth3 = 1440;
    settings.mailColWidth4 = settings.mailColWidth5 = settings.mailColWidth6 = 1440;
    settings.fontName = QStringLiteral("DejaVu Sans");
    settings.fontSize = 9;
    SettingsFile::write(data + QStringLiteral("/mervantic.ini"), settings);
}

void writeOneAccountHome(const test::ProgramHome& home, const QString& user, const QString& server,
                         int port, const char* security) {
    writeSettings(home);
    const QString data = home.dataFolder();
    AccountList accounts;
    accounts.append({QStringLiteral("Bench"), user, server, QString::number(port),
                     AccountKey::make(1, QStringLiteral("pw")), false});
    AccountFile(data + QStringLiteral("/mervuser.ini")).save(accounts);
    QFile connections(data + QStringLiteral("/mervconn.json"));
    // Each arg call fills the lowest remaining placeholder: first %1 and %2 with user and server,
    // then %3 with the port, then %4 with the security. If the file cannot be opened, no
    // connection file is written.
    if (connections.open(QIODevice::WriteOnly))
        connections.write(QStringLiteral(R"({"accounts": [{"username": "%1", "server": "%2", )"
                                         R"("port": "%3", "security": "%4"}]})")
                              .arg(user, server)
                              .arg(port)
                              .arg(QString::fromLatin1(security))
                              .toUtf8());
}

ProgramRun runUntilChecked(const QString& program, const test::ProgramHome& home,
                           test::XvfbDisplay& display, const QString& authorityFile) {
    QProcessEnvironment env = home.environment(display.name());
    // No accessibility bridge: nothing but the program itself is timed.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("0"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // The program's TLS library takes its trusted authorities from this file, so the test servers'
    // certificates can be verified.
    env.insert(QStringLiteral("SSL_CERT_FILE"), authorityFile);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    // Timing starts before the launch, so the figure includes the start of the process.
    timer.start();
    process.start(program, {});
    process.waitForStarted();
    ProgramRun run;
    std::optional<test::XvfbDisplay::Window> done;
    // The caption is looked at every 10 ms; servers and proxies of this process answer meanwhile.
    QEventLoop waiting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        const auto windows =
            display.windowsTitled(QStringLiteral("Mervantic email - last check: "));
        if (!windows.empty())
            done = windows.front();
        if (done || process.state() != QProcess::Running)
            waiting.quit();
    });
    poll.start(10);
    // This loop ends only when the caption appears or the process stops running; it has no time
    // limit of its own.
    waiting.exec();
    run.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // If the process has already ended, its id reads as 0, there is no /proc entry for it, and
    // both figures come back as -1.
    run.peakKb = peakKilobytes(process.processId());
    run.cpuMs = cpuMs(process.processId());
    run.checked = done.has_value();
    if (!done)
        std::fprintf(stderr, "the program ended before a completed check (exit status %d)\n",
                     process.exitCode());
    if (done)
        display.requestClose(done->id);
    // The program writes its files as it closes; the servers of this process serve meanwhile.
    QEventLoop closing;
    QObject::connect(&process, &QProcess::finished, &closing, &QEventLoop::quit);
    QTimer::singleShot(30000, &closing, &QEventLoop::quit);
    // The loop is entered only while the program still runs; otherwise finished has already been
    // emitted and only the 30 s timer would end the wait.
    if (process.state() == QProcess::Running)
        closing.exec();
    if (process.state() == QProcess::Running) {
        process.kill();
        process.waitForFinished();
    }
    return run;
}

} // namespace mervantic::bench
