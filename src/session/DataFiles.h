#pragma once

#include "mail/HeaderMemoryFile.h"
#include "mail/SeenMemoryFile.h"
#include "store/AccountFile.h"
#include "store/ConnectionSettings.h"
#include "store/SettingsRecord.h"

#include <QString>

#include <array>
#include <functional>

namespace mervantic {

// The program's data files, and what a run tells the user of them. The start reads them in
// one loop and the close writes them in one: each file's rules (what is kept aside, what is
// left alone) are its own class's, and its words are here.
class DataFiles {
public:
    // What the program holds of the files while it runs.
    struct Held {
        SettingsRecord& record;
        ConnectionSettings& connections;
        // The accounts read, for the list; the list as it is now, for a save.
        std::function<void(AccountList)> accountsRead;
        std::function<const AccountList&()> accounts;
        // The same for the memory of the mail seen; `foldSeen` first takes in what the list
        // shows now, so that the next start remembers it.
        std::function<void(SeenMemory)> seenRead;
        std::function<const SeenMemory&()> seen;
        std::function<void()> foldSeen;
        // The headers read of each message by its unique id.
        std::function<void(HeaderMemory)> headersRead;
        std::function<HeaderMemory&()> headers;
    };

    DataFiles(const QString& settingsPath, const QString& dataFolder, Held held);

    // Reads every file; `tell` receives what the user must be told of each, in order.
    void loadAll(const std::function<void(const QString&)>& tell);
    // Writes what the close writes (the settings and the seen memory: the accounts and the
    // connection settings are written whenever they change); `warn` receives each failure.
    void saveAtClose(const std::function<void(const QString&)>& warn);

    // The writes between the start and the close; each gives the warning of a failure, or
    // nothing (also for a file this run leaves alone, said at the start).
    QString saveAccounts();
    QString saveConnections();
    void saveSeen();
    // Written only when it changed since it was read or last written.
    void saveHeaders();

    AccountFile& accountFile() { return m_accounts; }
    const AccountFile& accountFile() const { return m_accounts; }
    const SeenMemoryFile& seenFile() const { return m_seen; }
    const HeaderMemoryFile& headerFile() const { return m_headers; }

private:
    struct Entry {
        std::function<QString()> load;
        // Empty for a file written whenever it changes.
        std::function<QString()> saveAtClose;
    };

    QString loadSettings();
    QString loadAccounts();
    QString loadConnections();
    // What is said of entries of the connection settings that match no account.
    QString unmatchedConnections() const;
    QString loadSeen();
    QString loadHeaders();
    QString saveSettings();

    Held m_held;
    SettingsRecordFile m_settings;
    AccountFile m_accounts;
    ConnectionSettingsFile m_connections;
    SeenMemoryFile m_seen;
    HeaderMemoryFile m_headers;
    std::array<Entry, 5> m_entries;
};

} // namespace mervantic
