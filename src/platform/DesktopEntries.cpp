/*
 * Reads XDG desktop configuration by hand, with no caching, so every call reads the files again.
 * Folder lists come from XDG environment variables or fixed fallbacks, and valueIn pulls one key
 * from one group of an INI-style file. defaultApplication walks the mimeapps.list files and then
 * mimeinfo.cache, accepting only ids that pathOf can find. commandOf turns a desktop file's Exec
 * line into program and arguments through splitCommandLine.
 */
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace mervantic::DesktopEntries {

namespace {

// No list of applications or desktop file comes near this.
constexpr qint64 kMostBytes = 1024 * 1024;

// A set variable is split at colons and empty entries are dropped, so "a::b" gives "a" and "b".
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
    // The user's data home comes first, so their desktop files and lists are found before the
    // system's.
    return QStringList{dataHome()} +
           folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

// The value of `key` in group `group` of a desktop-style file; empty when it is not there.
QString valueIn(const QString& path, const QString& group, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Anything past the cap is never read, so a key beyond it is reported as absent.
    const QByteArray bytes = file.read(kMostBytes);
    bool inGroup = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each header turns the group on or off, and keys before any header are ignored. The
            // key match is exact, so localized keys such as "Exec[de]" never match "Exec".
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // `equals > 0` skips lines without '=' and lines that start with it. The first match wins,
        // so "Exec = foo %U" gives "foo %U".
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
    // With XDG_CURRENT_DESKTOP "ubuntu:GNOME", each config folder adds ubuntu-mimeapps.list, then
    // gnome-mimeapps.list, then mimeapps.list.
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
            // An id whose desktop file cannot be found is skipped, so the next id in the same list
            // is tried.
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
    // Ids with a slash are refused so the lookup cannot leave the applications folders.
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

QStringList splitCommandLine(const QString& line, QString* why) {
    QStringList words;
    QString word;
    bool inWord = false;
    enum class Quote { None, Double, Single } quote = Quote::None;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        switch (quote) {
        case Quote::Double:
            if (c == QLatin1Char('"')) {
                quote = Quote::None;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size() &&
                       QStringLiteral("\"`$\\").contains(line.at(i + 1))) {
                // Any other backslash inside double quotes stays in the word as it is.
                word += line.at(++i);
            } else {
                word += c;
            }
            continue;
        case Quote::Single:
            if (c == QLatin1Char('\''))
                quote = Quote::None;
            else
                word += c;
            continue;
        case Quote::None:
            break;
        }
        // `inWord` lets an empty quoted word count: `a "" b` gives three words, the middle one
        // empty.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words << std::exchange(word, {});
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"'))
            quote = Quote::Double;
        else if (c == QLatin1Char('\''))
            quote = Quote::Single;
        else if (c == QLatin1Char('\\') && i + 1 < line.size())
            word += line.at(++i);
        else
            word += c;
    }
    if (quote != Quote::None) {
        if (why != nullptr)
            *why = quote == Quote::Double ? QStringLiteral("a double quote (\") is not closed")
                                          : QStringLiteral("a single quote (') is not closed");
        // Words already gathered are thrown away, so a caller never gets a partial command.
        return {};
    }
    if (inWord)
        words << word;
    return words;
}

QStringList commandOf(const QString& desktopFile) {
    const QString exec =
        valueIn(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    QStringList command;
    // An unclosed quote gives no words, so the command comes back empty.
    for (QString argument : splitCommandLine(exec)) {
        // The field codes stand for what is opened (nothing here), the icon, the name or the
        // file's own path; a literal percent sign is written twice.
        if (argument.size() == 2 && argument.startsWith(QLatin1Char('%')) &&
            argument != QLatin1String("%%"))
            continue;
        // "100%%" becomes "100%".
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
        command << argument;
    }
    return command;
}

} // namespace mervantic::DesktopEntries
