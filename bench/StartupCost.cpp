// What a user with much to keep waits for at start and at close: the real program on a private X
// server, from its start to its window drawn on the screen, and from the window manager's close
// to the program's end (its files written), with 100 accounts and a seen memory of 100,000
// messages, against an empty data folder (a first start). Nothing is checked: the accounts'
// servers are never asked. Best and median of the rounds, and the peak resident memory.
// "idle" instead counts what the program does while nothing is due: the same user, whose
// accounts all failed at the check on opening (nothing listens), the re-check timer on, the
// window shown; its context switches (each a wake-up) and CPU time over a stretch of minutes.
//
// Usage: startup_cost <program> [rounds]   (rounds default to 7)
//        startup_cost <program> idle [seconds]   (seconds default to 130)
#include "ProgramHome.h"
#include "XvfbDisplay.h"
#include "mail/HeaderMemoryFile.h"
#include "mail/SeenMemory.h"
#include "mail/SeenMemoryFile.h"
#include "store/AccountFile.h"
#include "store/AccountKey.h"
#include "store/SettingsRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace mervantic;

namespace {

constexpr int kAccounts = 100;
constexpr int kSeenMessages = 100000;

long peakKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A user of long standing: the window's place, 100 accounts, and 1,000 messages seen in each.
// `checking`: the accounts are checked on opening (on a port where nothing listens) and the
// re-check timer starts with it. `headers`: the header memory knows every message by its id too.
void fillDataFolder(const QString& data, bool checking = false, bool headers = false) {
    SettingsRecord settings;
    settings.firstRunMarker = 1;
    settings.windowWidth = 900 * 15;
    settings.windowHeight = 600 * 15;
    settings.serverTimeout = 180000LL * 10000;
    settings.recheckMinutes = 30;
    settings.dateFormat = 1;
    settings.mailColWidth1 = settings.mailColWidth2 = settings.mailColWidth3 = 1440;
    settings.mailColWidth4 = settings.mailColWidth5 = settings.mailColWidth6 = 1440;
    settings.fontName = QStringLiteral("DejaVu Sans");
    settings.fontSize = 9;
    settings.autoCheckOnOpen = checking ? 1 : 0;
    settings.autoStartTimer = checking ? 1 : 0;
    SettingsFile::write(data + QStringLiteral("/mervantic.ini"), settings);
    AccountList accounts;
    SeenMemory seen;
    HeaderMemory known;
    for (int a = 1; a <= kAccounts; ++a) {
        const QString user = QStringLiteral("user%1").arg(a);
        const QString server =
            checking ? QStringLiteral("127.0.0.1") : QStringLiteral("pop%1.example.org").arg(a % 7);
        const QString port = checking ? QStringLiteral("1") : QStringLiteral("995");
        accounts.append({QStringLiteral("Account %1").arg(a), user, server, port,
                         AccountKey::make(a, QStringLiteral("pw")), true});
        for (int m = 1; m <= kSeenMessages / kAccounts; ++m)
            seen.remember({user, server, port},
                          MessageDigest::of(QStringLiteral("Sender <s%1@example.net>").arg(m),
                                            QStringLiteral("Subject %1").arg(m),
                                            QStringLiteral("Mon, 4 Jan 2021 09:15:00 -0500"),
                                            QStringLiteral("<%1.%2@example.net>").arg(m).arg(a)),
                          MailIcon::Seen);
        if (!headers)
            continue;
        // Headers as long as a mailing list's: a named sender, a subject of some words.
        known.beginCheck({user, server, port});
        for (int m = 1; m <= kSeenMessages / kAccounts; ++m)
            known.noteRead(QByteArray("UID") + QByteArray::number(a * 100000 + m) +
                               "-1623401234.M123456P7890.mail.example.net",
                           {QStringLiteral("Sender Surname <sender.surname%1@example.net>").arg(m),
                            QStringLiteral("Re: [list] The subject of message %1, of some "
                                           "words as subjects are")
                                .arg(m),
                            QStringLiteral("Mon, 4 Jan 2021 09:15:00 -0500"),
                            QStringLiteral("<%1.%2.1623401234@mail.example.net>").arg(m).arg(a),
                            true});
        known.commitCheck();
    }
    AccountFile(data + QStringLiteral("/mervuser.ini")).save(accounts);
    SeenMemoryFile(data + QStringLiteral("/mervseen.dat")).save(seen);
    if (headers)
        HeaderMemoryFile(data + QStringLiteral("/mervhead.dat")).save(known);
}

// Drawn: the window is on the screen and shows more than one colour.
bool drawn(test::XvfbDisplay& display, test::XvfbDisplay::Window* shown) {
    const auto windows = display.windowsTitled(QStringLiteral("Mervantic email"));
    if (windows.empty())
        return false;
    const QImage picture = display.grab(windows.front());
    if (picture.isNull())
        return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            if (picture.pixel(x, y) != first) {
                *shown = windows.front();
                return true;
            }
        }
    }
    return false;
}

struct Round {
    double startMs = 0;
    double closeMs = 0;
    long peakKb = 0;
};

// What the data folder holds: nothing, 100 accounts with 100,000 messages seen, and the same
// with the headers of those messages known by their ids.
enum class Folder { Empty, Seen, SeenAndHeaders };

Round once(const QString& program, test::XvfbDisplay& display, Folder folder) {
    const test::ProgramHome home;
    if (folder != Folder::Empty)
        fillDataFolder(home.dataFolder(), false, folder == Folder::SeenAndHeaders);
    QProcessEnvironment env = home.environment(display.name());
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Round round;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    process.waitForStarted();
    test::XvfbDisplay::Window window;
    while (!drawn(display, &window)) {
        if (process.state() != QProcess::Running || timer.elapsed() > 30000) {
            std::fprintf(stderr, "the window was not drawn\n");
            return round;
        }
        QThread::usleep(500);
    }
    round.startMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Settled: what start-up left for later is done before the close is timed.
    QThread::msleep(500);
    round.peakKb = peakKilobytes(process.processId());
    timer.restart();
    display.requestClose(window.id);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    round.closeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return round;
}

// What the process has done so far: the context switches (voluntary and not) of each of its
// threads, by thread id (the window's, and those Qt, D-Bus and GLib keep), and its CPU
// milliseconds.
struct Activity {
    std::map<QString, long> switches;
    double cpuMs = 0;
};

Activity activity(qint64 pid) {
    Activity seen;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                seen.switches[task] += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        seen.cpuMs = (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 /
                     static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return seen;
}

int idle(const QString& program, test::XvfbDisplay& display, int seconds) {
    const test::ProgramHome home;
    fillDataFolder(home.dataFolder(), true);
    QProcessEnvironment env = home.environment(display.name());
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    process.waitForStarted();
    QElapsedTimer timer;
    timer.start();
    std::vector<test::XvfbDisplay::Window> done;
    // Each account takes the run's settling pause: some 70 s for the hundred.
    while (done.empty() && timer.elapsed() < 180000) {
        done = display.windowsTitled(QStringLiteral("Mervantic email - last check: "));
        QThread::msleep(50);
    }
    if (done.empty()) {
        std::fprintf(stderr, "the check on opening did not end\n");
        return 1;
    }
    QThread::msleep(2000); // the list's last batch and the columns' fitting
    const Activity before = activity(process.processId());
    std::printf("idle for %d s: the window shown, %d failed accounts listed, the re-check timer "
                "on (it shows minutes)\n",
                seconds, kAccounts);
    std::fflush(stdout);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const Activity after = activity(process.processId());
    // A thread that began meanwhile counts whole; one that ended (a pooled thread let go)
    // took its count with it, and is named apart.
    long switches = 0;
    for (const auto& [thread, count] : after.switches) {
        const auto earlier = before.switches.find(thread);
        switches += count - (earlier == before.switches.end() ? 0 : earlier->second);
    }
    const auto ended =
        std::count_if(before.switches.begin(), before.switches.end(),
                      [&](const auto& entry) { return after.switches.count(entry.first) == 0; });
    std::printf("context switches of all its threads (wake-ups): %ld, %.1f a minute; threads "
                "ended meanwhile: %ld; CPU %.0f ms\n",
                switches, static_cast<double>(switches) * 60.0 / seconds, static_cast<long>(ended),
                after.cpuMs - before.cpuMs);
    display.requestClose(done.front().id);
    process.waitForFinished(30000);
    return 0;
}

double best(std::vector<double> values) {
    return *std::min_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_cost <program> [rounds]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const bool idling = argc > 2 && QByteArray(argv[2]) == "idle";
    const int rounds = argc > 2 && !idling ? std::max(1, atoi(argv[2])) : 7;
    test::XvfbDisplay display;
    if (!display.start() || !display.startWindowManager()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", qPrintable(display.why()));
        return 1;
    }
    if (idling)
        return idle(program, display, argc > 3 ? std::max(1, atoi(argv[3])) : 130);
    std::printf("%-44s %10s %10s %10s %10s %9s\n", "data folder", "start best", "median",
                "close best", "median", "peak MB");
    double emptyStart = 0;
    double emptyClose = 0;
    double seenStart = 0;
    long seenPeakKb = 0;
    for (const Folder folder : {Folder::Empty, Folder::Seen, Folder::SeenAndHeaders}) {
        std::vector<double> starts;
        std::vector<double> closes;
        long peakKb = 0;
        for (int r = 0; r < rounds; ++r) {
            const Round round = once(program, display, folder);
            starts.push_back(round.startMs);
            closes.push_back(round.closeMs);
            peakKb = std::max(peakKb, round.peakKb);
        }
        std::printf("%-44s %8.1f ms %7.1f ms %7.1f ms %7.1f ms %9.1f\n",
                    folder == Folder::Empty  ? "empty (a first start)"
                    : folder == Folder::Seen ? "100 accounts, 100,000 messages seen"
                                             : "the same, their headers known by id",
                    best(starts), median(starts), best(closes), median(closes),
                    static_cast<double>(peakKb) / 1024.0);
        if (folder == Folder::Seen) {
            std::printf("more than empty (medians): start %+.1f ms, close %+.1f ms\n",
                        median(starts) - emptyStart, median(closes) - emptyClose);
            seenStart = median(starts);
            seenPeakKb = peakKb;
        } else if (folder == Folder::SeenAndHeaders) {
            std::printf("the header memory of 100,000 messages (medians): start %+.1f ms, peak "
                        "memory %+.1f MB\n",
                        median(starts) - seenStart,
                        static_cast<double>(peakKb - seenPeakKb) / 1024.0);
        } else {
            emptyStart = median(starts);
            emptyClose = median(closes);
        }
    }
    return 0;
}
