/*
 * Follows GNOME's show-banners setting with two gsettings processes: "get" reads it once,
 * "monitor" prints each change. Both feed take(), which signals only when the value actually
 * flips. Off GNOME, or without the tool, the constructor starts nothing and m_off stays false. The
 * destructor disconnects before killing, so a dying process reaches take() no more.
 */
#include "platform/GnomeBanners.h"

#include <QStandardPaths>

namespace mervantic {

namespace {

const QString kSchema = QStringLiteral("org.gnome.desktop.notifications");
const QString kKey = QStringLiteral("show-banners");
// A line of the tool's is a few words; more is not its.
constexpr qsizetype kMostBytes = 4096;

} // namespace

// The variable is a colon-separated list, so "ubuntu:GNOME" counts and case is ignored.
bool GnomeBanners::onGnome() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
        .split(QLatin1Char(':'))
        .contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

GnomeBanners::GnomeBanners(QObject* parent)
    : QObject(parent) {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!onGnome() || gsettings.isEmpty())
        return;
    // Only a clean exit with code 0 counts, its output cut to kMostBytes.
    connect(&m_read, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0)
            take(m_read.readAllStandardOutput().left(kMostBytes).trimmed());
    });
    // "show-banners: false" at each change.
    connect(&m_monitor, &QProcess::readyReadStandardOutput, this, [this] {
        // Output may arrive in pieces, so m_lines keeps any partial line for the next read.
        // Example: "show-banners: false\n" splits at the colon, the key matches, and take("false")
        // follows.
        m_lines += m_monitor.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_lines.indexOf('\n')) >= 0) {
            const QByteArray line = m_lines.left(end).trimmed();
            m_lines.remove(0, end + 1);
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon) == kKey.toLatin1())
                take(line.mid(colon + 1).trimmed());
        }
        // A leftover without a newline that grows past kMostBytes is dropped, so that the buffer
        // stays small.
        if (m_lines.size() > kMostBytes)
            m_lines.clear();
    });
    m_monitor.setStandardErrorFile(QProcess::nullDevice());
    m_read.setStandardErrorFile(QProcess::nullDevice());
    m_monitor.start(gsettings, {QStringLiteral("monitor"), kSchema, kKey});
    m_read.start(gsettings, {QStringLiteral("get"), kSchema, kKey});
}

// Disconnects first, so that output or a finished signal from the kill does not reach take()
// during destruction; each process is given up to 1000 ms to end.
GnomeBanners::~GnomeBanners() {
    for (QProcess* process : {&m_monitor, &m_read}) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

void GnomeBanners::take(const QByteArray& value) {
    // Only the exact value "false" means off; "true", or anything else, means on.
    const bool off = value == "false";
    if (off == m_off)
        return;
    m_off = off;
    Q_EMIT changed(off);
}

} // namespace mervantic
