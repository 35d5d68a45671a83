/*
 * Maps the desktop interface onto this computer through Qt. File checks, detached program starts
 * and URL opening each go straight to one Qt call. The mail client is looked up through the
 * desktop entry functions and started detached from its own Exec line. installedFile picks a data
 * file's path with an existence check passed in by the caller.
 */
#include "platform/Desktop.h"

#include "platform/DesktopEntries.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace mervantic {

bool SystemDesktop::fileExists(const QString& path) {
    const QFileInfo info(path);
    // A directory of that name does not count.
    return info.exists() && info.isFile();
}

bool SystemDesktop::startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool SystemDesktop::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

// `why` is written without a null check on every failure path, so callers must pass a real string.
bool SystemDesktop::openMailClient(QString* why) {
    const QString id =
        DesktopEntries::defaultApplication(QStringLiteral("x-scheme-handler/mailto"));
    if (id.isEmpty()) {
        *why = QStringLiteral("no mail client is chosen on this desktop");
        return false;
    }
    const QStringList command = DesktopEntries::commandOf(DesktopEntries::pathOf(id));
    if (command.isEmpty()) {
        *why = QStringLiteral("the mail client's entry (%1) says no program to start").arg(id);
        return false;
    }
    // The Exec line's first word is the program and the rest are its arguments.
    if (!QProcess::startDetached(command.first(), command.mid(1))) {
        *why = QStringLiteral("%1 could not be started").arg(command.first());
        return false;
    }
    return true;
}

QString installedFile(const QString& appFolder, const QString& name,
                      const std::function<bool(const QString&)>& exists) {
    const QString beside = appFolder + QLatin1Char('/') + name;
    if (exists(beside))
        return beside;
    const QString shared = appFolder + QStringLiteral("/../share/mervantic/") + name;
    // When neither place has the file, the path beside the program is still returned, so callers
    // may get a path that does not exist.
    return exists(shared) ? QFileInfo(shared).absoluteFilePath() : beside;
}

} // namespace mervantic
