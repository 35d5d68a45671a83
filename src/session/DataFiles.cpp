#include "session/DataFiles.h"

#include "store/VisibleText.h"

namespace mervantic {

DataFiles::DataFiles(const QString& settingsPath, const QString& dataFolder, Held held)
    : m_held(std::move(held))
    , m_settings(settingsPath)
    , m_accounts(dataFolder + QStringLiteral("/mervuser.ini"))
    , m_connections(dataFolder + QStringLiteral("/mervconn.json"))
    , m_seen(dataFolder + QStringLiteral("/mervseen.dat"))
    , m_headers(dataFolder + QStringLiteral("/mervhead.dat"))
    , m_entries{{{[this] { return loadSettings(); }, [this] { return saveSettings(); }},
                 {[this] { return loadAccounts(); }, {}},
                 {[this] { return loadConnections(); }, {}},
                 {[this] { return loadSeen(); },
                  [this] {
                      m_held.foldSeen();
                      saveSeen();
                      return QString();
                  }},
                 {[this] { return loadHeaders(); },
                  [this] {
                      saveHeaders();
                      return QString();
                  }}}} {}

void DataFiles::loadAll(const std::function<void(const QString&)>& tell) {
    for (const Entry& entry : m_entries) {
        const QString said = entry.load();
        if (!said.isEmpty())
            tell(said);
    }
}

void DataFiles::saveAtClose(const std::function<void(const QString&)>& warn) {
    for (const Entry& entry : m_entries) {
        if (!entry.saveAtClose)
            continue;
        const QString warning = entry.saveAtClose();
        if (!warning.isEmpty())
            warn(warning);
    }
}

QString DataFiles::loadSettings() {
    const QString file = QStringLiteral("The Settings File ") + m_settings.path();
    const FileLoad load = m_settings.load(m_held.record);
    switch (load.state) {
    case FileLoad::State::Loaded:
    case FileLoad::State::Missing:
        return {};
    case FileLoad::State::Unreadable:
        return QStringLiteral("An Error Occurred Loading App Data\n") + load.why;
    case FileLoad::State::Damaged:
        break;
    }
    if (load.keptAs.isEmpty())
        return file + QLatin1Char(' ') + load.why +
               QStringLiteral(". It Could Not Be Replaced (%1): It Is Left As It Is And Not "
                              "Written")
                   .arg(load.notKeptBecause);
    return file + QLatin1Char(' ') + load.why +
           QStringLiteral(". The Damaged File Is Kept As %1").arg(load.keptAs);
}

QString DataFiles::loadAccounts() {
    const QString file = QStringLiteral("The Username File ") + m_accounts.path();
    AccountList loaded;
    const FileLoad load = m_accounts.load(loaded);
    bool recordDamaged = false;
    for (int row = 1; row <= loaded.count(); ++row)
        recordDamaged = recordDamaged || !loaded.at(row).damage.isEmpty();
    m_held.accountsRead(std::move(loaded));
    switch (load.state) {
    case FileLoad::State::Loaded:
    case FileLoad::State::Missing:
        return {};
    case FileLoad::State::Unreadable:
        // Said once, here; this run never writes the file.
        return file + QLatin1Char(' ') + load.why +
               QStringLiteral(": No Usernames Were Loaded, And The File Is Left As It Is");
    case FileLoad::State::Damaged:
        break;
    }
    QString said = file + QStringLiteral(" Is Damaged: ") + load.why;
    if (recordDamaged)
        said += QStringLiteral(". That Account Is Listed But Not Checked Until You Change It");
    if (!load.keptAs.isEmpty())
        said += QStringLiteral(". The Damaged File Is Kept As ") + load.keptAs;
    else if (!load.notKeptBecause.isEmpty())
        said += QStringLiteral("; The Damaged File Could Not Be Kept Aside (%1)")
                    .arg(load.notKeptBecause);
    return said;
}

QString DataFiles::loadConnections() {
    const FileLoad load = m_connections.load(m_held.connections);
    if (load.state == FileLoad::State::Loaded)
        return unmatchedConnections();
    if (load.state != FileLoad::State::Unreadable && load.state != FileLoad::State::Damaged)
        return {};
    // Security fails closed: with the accounts' security and trusted certificates unknown, no
    // account is checked (a password could otherwise go in the clear, or to a certificate the
    // user had not trusted), and the file is kept as it is for the user to mend.
    const QString file = QStringLiteral("The Connection Settings File ") + m_connections.path() +
                         QLatin1Char(' ') + load.why;
    m_held.connections.setUnknown(file);
    return file + QStringLiteral(": No Account Is Checked Until It Is Mended Or Removed, Since "
                                 "Their Security And Trusted Certificates Are Not Known; The "
                                 "File Is Left As It Is");
}

QString DataFiles::unmatchedConnections() const {
    // An entry no account has (a hand edit, a rename gone wrong) would leave its account on the
    // defaults without a word: the user is told, and the entry stays, for the account may come
    // back as it was.
    const AccountList& accounts = m_held.accounts();
    // With no account read, the username file has been spoken of already (or there is none).
    if (accounts.isEmpty())
        return {};
    QStringList unmatched;
    for (const AccountId& held : m_held.connections.accountsHeld()) {
        // Names from a file: shown as plain, visible text.
        if (accounts.rowOf(held) == 0)
            unmatched << QStringLiteral("%1 On %2, Port %3")
                             .arg(visibleText(held.username), visibleText(held.server),
                                  visibleText(held.port));
    }
    if (unmatched.isEmpty())
        return {};
    constexpr qsizetype kNamed = 5;
    QString names = QStringList(unmatched.mid(0, kNamed)).join(QStringLiteral("; "));
    if (unmatched.size() > kNamed)
        names += QStringLiteral("; And %1 More").arg(unmatched.size() - kNamed);
    return QStringLiteral("The Connection Settings File %1 Holds Settings For %2 Account(s) Not "
                          "In The Username File (%3): Those Accounts Have The Usual Settings Of "
                          "Their Port, And The Entries Are Kept As They Are")
        .arg(m_connections.path(), QString::number(unmatched.size()), names);
}

QString DataFiles::loadSeen() {
    const QString file = QStringLiteral("The Seen-Mail File ") + m_seen.path();
    SeenMemory memory;
    const FileLoad load = m_seen.load(memory);
    const qsizetype remembered = memory.messageCount();
    m_held.seenRead(std::move(memory));
    switch (load.state) {
    case FileLoad::State::Loaded:
    case FileLoad::State::Missing:
        return {};
    case FileLoad::State::Unreadable:
        return file + QStringLiteral(" Cannot Be Read: Mail Seen Before Is Shown As New, And The "
                                     "File Is Left As It Is");
    case FileLoad::State::Damaged:
        break;
    }
    return file + QStringLiteral(" Is Damaged (") + load.why + QLatin1Char(')') +
           QStringLiteral(": Messages It Could Read Are Remembered (%1), Other Mail Seen Before "
                          "Is Shown As New")
               .arg(remembered) +
           (load.keptAs.isEmpty()
                ? QStringLiteral(". It Could Not Be Kept Aside (%1), So It Is Left As It Is")
                      .arg(load.notKeptBecause)
                : QStringLiteral(". The Damaged File Is Kept As ") + load.keptAs);
}

QString DataFiles::loadHeaders() {
    const QString file = QStringLiteral("The Header Memory File ") + m_headers.path();
    HeaderMemory memory;
    const FileLoad load = m_headers.load(memory);
    const qsizetype remembered = memory.messageCount();
    // What could be read of a damaged file replaces it at the next save.
    if (load.state == FileLoad::State::Damaged)
        memory.markUnstored();
    else
        memory.markStored();
    m_held.headersRead(std::move(memory));
    switch (load.state) {
    case FileLoad::State::Loaded:
    case FileLoad::State::Missing:
        return {};
    case FileLoad::State::Unreadable:
        return file + QStringLiteral(" Cannot Be Read: Each Check Reads Every Message Again, And "
                                     "The File Is Left As It Is");
    case FileLoad::State::Damaged:
        break;
    }
    return file + QStringLiteral(" Is Damaged (") + load.why + QLatin1Char(')') +
           QStringLiteral(": Messages It Could Read Are Remembered (%1), The Others Are Read "
                          "Again At The Next Check")
               .arg(remembered) +
           (load.keptAs.isEmpty()
                ? QStringLiteral(". It Could Not Be Kept Aside (%1), So It Is Left As It Is")
                      .arg(load.notKeptBecause)
                : QStringLiteral(". The Damaged File Is Kept As ") + load.keptAs);
}

QString DataFiles::saveSettings() {
    const FileSave saved = m_settings.save(m_held.record);
    if (saved.state != FileSave::State::Failed)
        return {};
    return QStringLiteral("An Error Occurred Saving App Data\n") + saved.why;
}

QString DataFiles::saveAccounts() {
    // An empty list is not written at the close: the file keeps what it had.
    if (m_held.accounts().isEmpty())
        return {};
    const FileSave saved = m_accounts.save(m_held.accounts());
    if (saved.state != FileSave::State::Failed)
        return {};
    // A save that fails leaves the old file whole; the user is told before the program goes on.
    return QStringLiteral("An Error Occurred Saving Changes To Username File\n") + saved.why;
}

QString DataFiles::saveConnections() {
    const FileSave saved = m_connections.save(m_held.connections);
    if (saved.state != FileSave::State::Failed)
        return {};
    return QStringLiteral("An Error Occurred Saving The Connection Settings File\n") + saved.why;
}

void DataFiles::saveSeen() {
    // Nothing is lost when this fails: the memory is a convenience, and the next save tries
    // again.
    (void)m_seen.save(m_held.seen());
}

void DataFiles::saveHeaders() {
    // As for the seen memory: a failed save costs only a slower check, and the next one tries
    // again.
    HeaderMemory& memory = m_held.headers();
    if (!memory.changed())
        return;
    if (m_headers.save(memory))
        memory.markStored();
}

} // namespace mervantic
