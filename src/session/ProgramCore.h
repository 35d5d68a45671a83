#pragma once

#include "check/MailChecker.h"
#include "check/RunTimings.h"
#include "finder/AccountFinder.h"
#include "mail/MailList.h"
#include "mail/MailListModel.h"
#include "platform/Autostart.h"
#include "platform/Beeper.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/DesktopKeyring.h"
#include "platform/Socket.h"
#include "session/AccountChoices.h"
#include "session/AccountEditor.h"
#include "session/DataFiles.h"
#include "session/InboxWatches.h"
#include "session/PasswordKeyring.h"
#include "session/QuietSchedule.h"
#include "session/QuietSound.h"
#include "session/SecretEntry.h"
#include "session/SettingsChoices.h"
#include "session/Startup.h"
#include "signin/AccountSignIn.h"
#include "signin/KeptSecrets.h"
#include "signin/OAuthDirectory.h"
#include "signin/OAuthRefresh.h"
#include "store/AccountList.h"
#include "store/AccountListModel.h"
#include "store/ConnectionSettings.h"
#include "store/QuietHours.h"
#include "store/Settings.h"
#include "store/SettingsRecord.h"

#include <QNetworkAccessManager>
#include <QTimer>

#include <memory>
#include <optional>

namespace mervantic {

class Desktop;
class Dialogs;
class RunView;
struct Finding;

// The running program without a window: the stored state and the files it is kept in, the
// accounts and the mail list with their models, the choices made for accounts, secrets and
// sign-ins, the quiet hours and the mail checker, with the saving and the wiring that join them.
// The window is built on it and asks it; nothing here shows a widget.
class ProgramCore {
public:
    struct Services {
        Socket& socket;
        Clock& clock;
        Connectivity& connectivity;
        // The short warning of a refused key press, and the sound of new mail.
        Beeper& beeper;
        Beeper& newMailSound;
        Dialogs& dialogs;
        Desktop& desktop;
        // The runs' pauses and polls; shortened by tests.
        RunTimings timings = {};
        // Where the connections that watch IMAP inboxes come from; none: no inbox is watched.
        InboxWatches::SocketMaker makeWatchSocket = {};
        imap::InboxWatch::Timings watchTimings = {};
    };

    ProgramCore(const StartupValues& startup, Services services);
    ~ProgramCore();
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    // The checker, which shows its runs through `view` (the window's presenter); made once, when
    // the view is there.
    MailChecker& startChecker(RunView& view);
    MailChecker& checker() { return *m_checker; }

    // Reads every data file (each that could not be read whole is said once, in the order they
    // are read) and the settings, on this desktop.
    void load(const DisplayFacts& display);
    // The failed rows of the last check, listed again at the start so that a restart does not
    // hide what failed.
    void restoreFailedRows();

    const StartupValues& startup() const { return m_startup; }
    Settings& settings() { return m_settings; }
    AccountList& accounts() { return m_accounts; }
    AccountListModel& accountModel() { return m_accountModel; }
    InboxWatches& watches() { return m_watches; }
    // The inbox watches follow the accounts once the change under way is over.
    void followAccountsLater();
    // Read by the windows; tests set up what a user would have chosen.
    ConnectionSettings& connections() { return m_connections; }
    OfferedCertificates& offered() { return m_offered; }
    AccountEditor& editor() { return m_editor; }
    AccountChoices& choices() { return m_choices; }
    SettingsChoices& settingsChoices() { return m_settingsChoices; }
    SecretEntry& secrets() { return m_secrets; }
    KeptSecrets& keptSecrets() { return m_keptSecrets; }
    AccountSignIn& accountSignIn() { return m_accountSignIn; }
    // The providers accounts sign in with; tests put their own in the place of the built-in.
    OAuthDirectory& oauthDirectory() { return m_oauthDirectory; }
    PasswordKeyring& passwordKeyring() { return m_passwordKeyring; }
    MailList& mail() { return m_mail; }
    MailListModel& mailModel() { return m_mailModel; }
    QuietSound& quietSound() { return m_quietSound; }
    QuietSchedule& quietSchedule() { return m_quietSchedule; }
    const QString& accountFilePath() const { return m_files.accountFile().path(); }
    const QString& seenMemoryPath() const { return m_files.seenFile().path(); }

    // The proposal the user accepted becomes an account: added as "Add" adds one, with its
    // sign-in, and the certificate this computer does not trust offered for review. Its row
    // (from 1); nothing when it was not added (declined, or the editor said why).
    std::optional<int> addFoundAccount(const Finding& finding, const QString& password);
    // Opens where the mail of the account of mail row `row` (from 1) is read; says why not.
    void readMailOfRow(int row);
    // The first row of new mail (from 1); 0 when there is none.
    int firstNewMessageRow() const;

    // "Start At Login": the desktop's autostart entry, written or removed at once; says why
    // not. Whether the desktop will start the program.
    bool startsAtLogin() const { return m_autostart.enabled(); }
    void setStartAtLogin(bool on);
    // The sound held back while quiet is played once the quiet ends.
    void setSoundAfterQuiet(bool on);
    void setQuietHours(const QuietHours& hours);
    // The desktop's Do Not Disturb.
    void setDesktopQuiet(bool quiet);

    // The close's saves: the account file, and the settings with the rest of the data files.
    void saveAccounts();
    void saveSettings();

private:
    void followQuiet();
    void keepFailedRows();
    void saveSeenMemory();
    void saveConnections();
    void wireKeyringSweep();
    void wireEditor();

    StartupValues m_startup;
    Services m_services;
    QuietSound m_quietSound{m_services.newMailSound};
    // The user's own quiet hours, quiet as the desktop's Do Not Disturb is.
    QuietSchedule m_quietSchedule{m_services.clock};
    bool m_desktopQuiet = false;
    Autostart m_autostart{m_startup.autostartFolder};
    Settings m_settings;
    SettingsRecord m_record;
    AccountList m_accounts;
    AccountListModel m_accountModel;
    ConnectionSettings m_connections;
    // What servers presented this run, for the user to review: never kept in a file.
    OfferedCertificates m_offered;
    DataFiles m_files;
    // The warning of a save that failed during a run, said when the run is over.
    QString m_connectionsUnsaved;
    AccountEditor m_editor;
    AccountChoices m_choices;
    SettingsChoices m_settingsChoices{m_settings};
    // OAuth2: the providers, their tokens (refresh tokens in the desktop keyring) and the
    // sign-in.
    QNetworkAccessManager m_network;
    OAuthDirectory m_oauthDirectory{m_network};
    OAuthRefresh m_oauthRefresh{m_network};
    DesktopKeyring m_keyring;
    KeptSecrets m_keptSecrets;
    AccountSignIn m_accountSignIn;
    PasswordKeyring m_passwordKeyring;
    SecretEntry m_secrets;
    MailList m_mail;
    MailListModel m_mailModel;
    // Changes to the seen memory are kept together, once the event that made them is over.
    QTimer m_seenSave;
    QTimer m_headerSave;
    static constexpr int kHeaderSaveDelayMs = 1000;
    std::unique_ptr<MailChecker> m_checker;
    InboxWatches m_watches;
    QTimer m_watchFollow;
};

} // namespace mervantic
