#include "platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace mervantic::DesktopEntries {

namespace {

// No list of applications or desktop file comes near this.
constexpr qint64 kMostBytes = 1024 * 1024;

QStringList folders(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    QStringList list = value.isEmpty() ? QStringList{fallback} : value.split(QLatin1Char(':'));
    list.removeAll(QString());
    return list;
}

QString configHome() {
    const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
    return value.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : value;
}

QString dataHome() {
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    return value.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : value;
}

QStringList dataFolders() {
    return QStringList{dataHome()} +
           folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

// The value of `key` in group `group` of a desktop-style file; empty when it is not there.
QString valueIn(const QString& path, const QString& group, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(kMostBytes);
    bool inGroup = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

QString defaultApplication(const QString& mimeType) {
    QStringList lists;
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const QStringList configFolders =
        QStringList{configHome()} + folders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString& folder : configFolders) {
        for (const QString& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            lists << folder + QLatin1Char('/') + desktop.toLower() +
                         QStringLiteral("-mimeapps.list");
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    for (const QString& folder : dataFolders())
        lists << folder + QStringLiteral("/applications/mimeapps.list");
    for (const QString& list : lists) {
        for (const QString& id : valueIn(list, QStringLiteral("Default Applications"), mimeType)
                                     .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!pathOf(id).isEmpty())
                return id;
        }
    }
    // Nothing chosen: the first application that says it takes the type.
    for (const QString& folder : dataFolders()) {
        for (const QString& id : valueIn(folder + QStringLiteral("/applications/mimeinfo.cache"),
                                         QStringLiteral("MIME Cache"), mimeType)
                                     .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!pathOf(id).isEmpty())
                return id;
        }
    }
    return {};
}

QString pathOf(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || !id.endsWith(QLatin1String(".desktop")))
        return {};
    for (const QString& folder : dataFolders()) {
        const QString path = folder + QStringLiteral("/applications/") + id;
        if (QFile::exists(path))
            return path;
        // "vendor-app.desktop" may live in applications/vendor/app.desktop.
        const QString nested = folder + QStringLiteral("/applications/") +
                               QString(id).replace(QLatin1Char('-'), QLatin1Char('/'));
        if (QFile::exists(nested))
            return nested;
    }
    return {};
}

QStringList commandOf(const QString& desktopFile) {
    const QString exec =
        valueIn(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    QStringList command;
    for (QString argument : QProcess::splitCommand(exec)) {
        // The field codes stand for what is opened (nothing here), the icon, the name or the
        // file's own path; a literal percent sign is written twice.
        if (argument.size() == 2 && argument.startsWith(QLatin1Char('%')) &&
            argument != QLatin1String("%%"))
            continue;
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
        command << argument;
    }
    return command;
}

} // namespace mervantic::DesktopEntries
