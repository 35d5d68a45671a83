#pragma once

#include "app/AccountMending.h"
#include "app/AddressWindow.h"
#include "app/MainWindow.h"
#include "app/QuietHoursWindow.h"
#include "app/SignInWindow.h"
#include "app/WidgetBeeper.h"
#include "mail/MailList.h"
#include "mail/MailListModel.h"
#include "mail/SeenMemoryFile.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/DesktopKeyring.h"
#include "platform/Socket.h"
#include "pop3/MailChecker.h"
#include "session/AccountEditor.h"
#include "session/DataFiles.h"
#include "session/FoundAccount.h"
#include "session/MailReading.h"
#include "session/PasswordKeyring.h"
#include "session/QuietSchedule.h"
#include "session/QuietSound.h"
#include "session/SecretEntry.h"
#include "session/Startup.h"
#include "signin/AccountSignIn.h"
#include "signin/KeptSecrets.h"
#include "signin/OAuthDirectory.h"
#include "signin/OAuthRefresh.h"
#include "store/AccountFile.h"
#include "store/AccountList.h"
#include "store/AccountListModel.h"
#include "store/ConnectionSettings.h"
#include "store/Settings.h"

#include <QNetworkAccessManager>
#include <QTimer>

#include <memory>

namespace mervantic {

class Dialogs;
class Tray;
class Desktop;

// The running program once start-up has settled its folders: the stored state, the lists and
// their models, the mail checker and the main window, with the load and the close that join
// them to the files.
class Program {
public:
    struct Services {
        Socket& socket;
        Clock& clock;
        Connectivity& connectivity;
        // The short warning of a refused key press, and the sound of new mail.
        Beeper& beeper;
        Beeper& newMailSound;
        Dialogs& dialogs;
        Tray& tray;
        Desktop& desktop;
        // The runs' pauses and polls; shortened by tests.
        RunTimings timings = {};
        // How the search for an account by its address reaches servers; tests give their own
        // authority and name server.
        AccountFinder::Setup finder = {};
    };

    Program(const StartupValues& startup, Services services);
    ~Program();

    // The window's load: reads and applies the settings file, then the account file.
    void load();
    CloseSequence& closing() { return *m_closing; }

    MainWindow& window() { return *m_window; }
    // A later start of the program asked for its window.
    void showWindow() { m_window->bringToFront(); }
    MailChecker& checker() { return *m_checker; }
    Settings& settings() { return m_settings; }
    AccountList& accounts() { return m_accounts; }
    MailList& mail() { return m_mail; }
    const QString& accountFilePath() { return m_files.accountFile().path(); }
    const QString& seenMemoryPath() const { return m_files.seenFile().path(); }
    ConnectionSettings& connections() { return m_connections; }
    // The providers accounts sign in with; tests put their own in the place of the built-in.
    OAuthDirectory& oauthDirectory() { return m_oauthDirectory; }
    AccountSignIn& accountSignIn() { return m_accountSignIn; }
    // The sign-in window of the selected account, opened from the account page.
    SignInWindow& signInWindow() { return *m_signInWindow; }
    AccountMending& mending() { return *m_mending; }
    void openSignInWindow(int row);
    // "Add Account By E-Mail Address...".
    void openAddressWindow();
    // "Quiet Hours...".
    void openQuietHoursWindow();
    QuietHoursWindow* quietHoursWindow() { return m_quietHoursWindow.get(); }
    QuietSchedule& quietSchedule() { return m_quietSchedule; }
    // Opens where the mail of the account of mail row `row` (from 1) is read.
    void readMailOfRow(int row);
    AddressWindow* addressWindow() { return m_addressWindow.get(); }
    PasswordKeyring& passwordKeyring() { return m_passwordKeyring; }

    // The desktop as the load needs it: screen, work area and fonts.
    static DisplayFacts desktop();

private:
    void saveAccounts();
    // The proposal the user accepted becomes an account: added as "Add" adds one, then its
    // sign-in, and the review of a certificate this computer does not trust.
    bool addFoundAccount(const Finding& finding, const QString& password);
    CloseSequence::Window closingWindow();
    void wirePasswordKeyring();
    // "Start At Login": the desktop's autostart entry, written or removed at once.
    void wireStartAtLogin();
    // Quiet while the desktop is (Do Not Disturb) or the user's hours are.
    void wireQuiet();
    void saveSettings();
    void saveSeenMemory();
    // The failed rows of the last check kept with their accounts' settings, and listed again
    // at the start, so that a restart does not hide what failed.
    void keepFailedRows();
    void restoreFailedRows();
    void saveConnections();

    StartupValues m_startup;
    Services m_services;
    // The new-mail sound, held back while the desktop is quiet.
    QuietSound m_quietSound{m_services.newMailSound};
    // The user's own quiet hours, quiet as the desktop's Do Not Disturb is.
    QuietSchedule m_quietSchedule{m_services.clock};
    Autostart m_autostart{m_startup.autostartFolder};
    Settings m_settings;
    SettingsRecord m_record;
    AccountList m_accounts;
    AccountListModel m_accountModel;
    ConnectionSettings m_connections;
    DataFiles m_files;
    // The warning of a save that failed during a run, said when the run is over.
    QString m_connectionsUnsaved;
    AccountEditor m_editor;
    // OAuth2: the providers, their tokens (refresh tokens in the desktop keyring) and the
    // sign-in started from the account page.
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
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MailChecker> m_checker;
    std::unique_ptr<CloseSequence> m_closing;
    std::unique_ptr<SignInWindow> m_signInWindow;
    std::unique_ptr<AddressWindow> m_addressWindow;
    std::unique_ptr<QuietHoursWindow> m_quietHoursWindow;
    std::unique_ptr<AccountMending> m_mending;
};

} // namespace mervantic
