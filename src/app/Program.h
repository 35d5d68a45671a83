#pragma once

#include "app/AccountMending.h"
#include "app/AddressWindow.h"
#include "app/MainWindow.h"
#include "app/QuietHoursWindow.h"
#include "app/SignInWindow.h"
#include "finder/AccountFinder.h"
#include "session/CloseSequence.h"
#include "session/ProgramCore.h"

#include <memory>

namespace mervantic {

class Tray;

// The program's windows on its core: the main window, the account, sign-in, address and quiet
// hours windows, the notification area's icon and the close, each wired to what the core keeps
// and decides.
class Program {
public:
    struct Services {
        // What the core works with: the network, the clock, the sounds, the dialogs, the
        // desktop and the runs' pauses.
        ProgramCore::Services core;
        Tray& tray;
        // How the search for an account by its address reaches servers; tests give their own
        // authority and name server.
        AccountFinder::Setup finder = {};
    };

    Program(const StartupValues& startup, Services services);
    ~Program();

    // The window's load: reads and applies the settings file, then the account file.
    void load();
    CloseSequence& closing() { return *m_closing; }

    ProgramCore& core() { return m_core; }
    MainWindow& window() { return *m_window; }
    // A later start of the program asked for its window.
    void showWindow() { m_window->bringToFront(); }
    MailChecker& checker() { return m_core.checker(); }
    const Settings& settings() { return m_core.settings(); }
    AccountList& accounts() { return m_core.accounts(); }
    MailList& mail() { return m_core.mail(); }
    const QString& accountFilePath() const { return m_core.accountFilePath(); }
    const QString& seenMemoryPath() const { return m_core.seenMemoryPath(); }
    OAuthDirectory& oauthDirectory() { return m_core.oauthDirectory(); }
    AccountSignIn& accountSignIn() { return m_core.accountSignIn(); }
    PasswordKeyring& passwordKeyring() { return m_core.passwordKeyring(); }
    QuietSchedule& quietSchedule() { return m_core.quietSchedule(); }
    // The sign-in window of the selected account, opened from the account page.
    SignInWindow& signInWindow() { return *m_signInWindow; }
    AccountMending& mending() { return *m_mending; }
    void openSignInWindow(int row);
    // "Add Account By E-Mail Address...".
    void openAddressWindow();
    AddressWindow* addressWindow() { return m_addressWindow.get(); }
    // "Quiet Hours...".
    void openQuietHoursWindow();
    QuietHoursWindow* quietHoursWindow() { return m_quietHoursWindow.get(); }
    // Opens where the mail of the account of mail row `row` (from 1) is read.
    void readMailOfRow(int row) { m_core.readMailOfRow(row); }

    // The desktop as the load needs it: screen, work area and fonts.
    static DisplayFacts desktop();

private:
    // The accepted proposal becomes an account, shown selected on the account page, then its
    // sign-in where it signs in with a provider.
    bool addFoundAccount(const Finding& finding, const QString& password);
    CloseSequence::Window closingWindow();
    void wirePasswordKeyring();
    void wireStartAtLogin();
    void wireQuiet();
    void wireSignIn();
    void wireClosing();

    Services m_services;
    ProgramCore m_core;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<CloseSequence> m_closing;
    std::unique_ptr<SignInWindow> m_signInWindow;
    std::unique_ptr<AddressWindow> m_addressWindow;
    std::unique_ptr<QuietHoursWindow> m_quietHoursWindow;
    std::unique_ptr<AccountMending> m_mending;
};

} // namespace mervantic
