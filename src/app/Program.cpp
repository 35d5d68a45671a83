/*
 * Builds the program's windows around its core and wires them together. The constructor makes the
 * main window from references into the core and joins it to the checker, which the core starts
 * with the window's presenter. It then creates the account mending and the sign-in window, and
 * connects the sign-in, quiet, keyring, start-at-login and closing controls to the core. The
 * address and quiet-hours windows are made on first use and kept. load() hands the desktop's facts
 * to the core, sets the controls that mirror what the core read, then applies the settings to the
 * window.
 */
#include "app/Program.h"

#include "app/AccountPage.h"
#include "app/LogPane.h"
#include "app/MainMenus.h"
#include "app/RunPresenter.h"
#include "app/SettingsPage.h"
#include "app/StatusBar.h"
#include "app/Tray.h"
#include "app/Twips.h"
#include "check/RunTracker.h"
#include "session/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

namespace mervantic {

Program::Program(const StartupValues& startup, Services services)
    : m_services(services)
    , m_core(startup, services.core) {
    // The window's Parts are references into m_core, so the core must outlive the window; the
    // destructor resets the window explicitly, before the core member is destroyed.
    m_window = std::make_unique<MainWindow>(MainWindow::Parts{
        m_core.settings(), m_core.settingsChoices(), m_core.mail(), m_core.mailModel(),
        m_core.accountModel(), m_core.editor(), m_core.secrets(), services.core.dialogs, startup,
        services.core.clock, services.core.beeper, services.tray, services.core.desktop,
        m_core.quietSound()});
    // The checker shows its runs through the window's presenter; the window, the icon and the
    // closing act on it and observe its phase.
    m_window->attach(m_core.startChecker(m_window->presenter()));
    // Each connection uses the window as its context object, so it ends when the window is
    // destroyed.
    QObject::connect(m_window.get(), &MainWindow::readMailWanted, m_window.get(),
                     [this](int row) { m_core.readMailOfRow(row); });
    // The notification's "Read": where the first new message is read.
    QObject::connect(&services.tray, &Tray::readChosen, m_window.get(),
                     [this] { m_core.readMailOfRow(m_core.firstNewMessageRow()); });
    // Both "by address" actions, on their two menus, open the same address window.
    for (QAction* byAddress : {m_window->menus().addByAddress, m_window->menus().accountByAddress})
        QObject::connect(byAddress, &QAction::triggered, m_window.get(),
                         [this] { openAddressWindow(); });
    // The mending works on the window, its menus and the checker, so it is made after attach().
    // Its last part reads m_signInWindow only when called, and wireSignIn creates that window just
    // below.
    m_mending = std::make_unique<AccountMending>(AccountMending::Parts{
        *m_window,
        m_window->menus(),
        m_core.mail(),
        m_core.checker(),
        m_core.connections(),
        {m_core.accountModel(), m_core.editor(), m_core.connections(), m_core.offered(),
         m_core.choices(), m_core.keptSecrets(), m_core.checker().loginDelays(),
         services.core.dialogs, services.finder},
        [this](int row) { openSignInWindow(row); }});
    wireSignIn();
    wireQuiet();
    wirePasswordKeyring();
    wireStartAtLogin();
    wireClosing();
}

void Program::wireSignIn() {
    m_signInWindow = std::make_unique<SignInWindow>(m_core.connections(), m_core.choices(),
                                                    m_core.accountSignIn());
    const auto openSelected = [this] {
        const QModelIndexList rows =
            m_window->accountPage()->list()->selectionModel()->selectedRows();
        // Selected rows count from 0 and accounts from 1; with the third account selected, row()
        // is 2 and 3 is passed. No selection passes 0, which openSignInWindow refuses with a beep.
        openSignInWindow(rows.isEmpty() ? 0 : rows.first().row() + 1);
    };
    QObject::connect(m_window->accountPage()->signInButton(), &QPushButton::clicked, m_window.get(),
                     openSelected);
    QObject::connect(m_window->menus().signIn, &QAction::triggered, m_window.get(), openSelected);
    // A sign-in made or saved while the account's window is open shows there.
    const auto signInChanged = [this](const AccountId& account) {
        AccountWindow& shown = m_mending->accountWindow();
        // Only the account window that is shown, and for the same account, is refreshed.
        if (shown.isVisible() && shown.account() == account)
            shown.showSignIn();
    };
    // The message that comes with the end of a sign-in is not used here.
    QObject::connect(
        &m_core.accountSignIn(), &AccountSignIn::ended, m_window.get(),
        [signInChanged](const AccountId& account, const QString&) { signInChanged(account); });
    QObject::connect(m_signInWindow.get(), &SignInWindow::saved, m_window.get(), signInChanged);
}

void Program::wireClosing() {
    MainWindow& window = *m_window;
    // The sequence gets the window, the checker and settings, plus callbacks to save accounts,
    // save settings, take the window's values, close the other windows and finally close the main
    // window. The window is captured by reference, so the sequence must go before it; the
    // destructor resets it first.
    m_closing = std::make_unique<CloseSequence>(CloseSequence::Parts{
        closingWindow(), m_core.checker(), m_core.settings(), [this] { m_core.saveAccounts(); },
        [this] { m_core.saveSettings(); }, [&window] { window.takeWindowValues(); },
        [this, &window] {
            window.closeSecondaryWindows();
            // A Sign-In window left open would keep the program running with
            // no main window.
            m_signInWindow->close();
            m_mending->accountWindow().close();
        },
        [&window] { window.closeByProgram(); }});
    // Every close of the main window asks the sequence, whose answer decides whether the window
    // stays open.
    m_window->setCloseHandler(
        [this](CloseSequence::Reason reason) { return m_closing->closeRequested(reason); });
    // The end of the desktop session closes the program as its "Close" does.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, m_window.get(),
                     [this] { m_window->closeByProgram(); });
}

CloseSequence::Window Program::closingWindow() {
    MainWindow& window = *m_window;
    Tray& tray = m_services.tray;
    // The sequence reaches the window and the icon only through these callbacks: whether it is
    // minimized, hide, minimize, log one line, replace the log and status text, whether the icon
    // is shown, remove it.
    return {[&window] { return window.isMinimized(); },
            [&window] { window.hide(); },
            [&window] { window.showMinimized(); },
            [&window](const QString& line) { window.logPane()->append(line); },
            [&window](const QString& text) {
                // The same text replaces the whole log and appears on the status bar.
                window.logPane()->replaceAll(text);
                window.statusBar()->showText(text);
            },
            [&tray] { return tray.shown(); },
            [&tray] { tray.remove(); }};
}

void Program::wirePasswordKeyring() {
    QCheckBox* check = m_window->settingsPage()->keyringCheck();
    PasswordKeyring& keyring = m_core.passwordKeyring();
    QObject::connect(check, &QCheckBox::clicked, m_window.get(), [&keyring, check](bool on) {
        // The box stays disabled until the keyring reports it has finished, so a second click
        // cannot start another change first.
        check->setEnabled(false);
        if (on)
            keyring.turnOn();
        else
            keyring.turnOff();
    });
    QObject::connect(&keyring, &PasswordKeyring::finished, m_window.get(),
                     [this, check](bool on, const QString& message) {
                         // The box shows the result reported by finished, not the click, so a
                         // change that did not happen puts it back; a non-empty message is shown
                         // as well.
                         check->setChecked(on);
                         check->setEnabled(true);
                         if (!message.isEmpty())
                             m_services.core.dialogs.message(message);
                     });
}

void Program::wireStartAtLogin() {
    QCheckBox* check = m_window->settingsPage()->startAtLoginCheck();
    // The box is read from the core, not from settings, both at start and after each click.
    check->setChecked(m_core.startsAtLogin());
    QObject::connect(check, &QCheckBox::clicked, m_window.get(), [this, check](bool on) {
        m_core.setStartAtLogin(on);
        // The box shows what the desktop will do.
        check->setChecked(m_core.startsAtLogin());
    });
}

void Program::wireQuiet() {
    // The desktop's quiet state is taken once now and then on each change the icon reports.
    m_core.setDesktopQuiet(m_services.tray.quiet());
    QObject::connect(&m_services.tray, &Tray::quietChanged, m_window.get(),
                     [this] { m_core.setDesktopQuiet(m_services.tray.quiet()); });
    QObject::connect(m_window->menus().soundAfterQuiet, &QAction::toggled, m_window.get(),
                     [this](bool on) { m_core.setSoundAfterQuiet(on); });
    QObject::connect(m_window->menus().quietHours, &QAction::triggered, m_window.get(),
                     [this] { openQuietHoursWindow(); });
}

void Program::openQuietHoursWindow() {
    // Made once and kept, so chosen is connected only once; each opening loads the current quiet
    // hours before showing, raising and activating the window.
    if (!m_quietHoursWindow) {
        m_quietHoursWindow = std::make_unique<QuietHoursWindow>();
        QObject::connect(m_quietHoursWindow.get(), &QuietHoursWindow::chosen, m_window.get(),
                         [this](const QuietHours& hours) { m_core.setQuietHours(hours); });
    }
    m_quietHoursWindow->showHours(m_core.connections().quietHours());
    m_quietHoursWindow->show();
    m_quietHoursWindow->raise();
    m_quietHoursWindow->activateWindow();
}

void Program::openAddressWindow() {
    // The accept callback's result goes back to the address window: false when the core added no
    // account.
    if (!m_addressWindow) {
        m_addressWindow = std::make_unique<AddressWindow>(m_services.finder);
        m_addressWindow->setAccept([this](const Finding& finding, const QString& password) {
            return addFoundAccount(finding, password);
        });
    }
    m_addressWindow->showAndFocus();
}

bool Program::addFoundAccount(const Finding& finding, const QString& password) {
    // The core returns the new account's row from 1; the model's index is one less, so row 4
    // selects index 3.
    const std::optional<int> row = m_core.addFoundAccount(finding, password);
    if (!row)
        return false;
    m_window->selectTab(Page::Accounts);
    m_window->accountPage()->list()->setCurrentIndex(m_core.accountModel().index(*row - 1, 0));
    // The keyboard is where the new account is, so that Enter opens its window.
    m_window->accountPage()->list()->setFocus();
    // Only a finding with a provider goes on to the sign-in window.
    if (!finding.oauthProvider.isEmpty())
        openSignInWindow(*row);
    return true;
}

void Program::openSignInWindow(int row) {
    // Rows outside 1..count, including 0 for no selection, beep and open nothing.
    if (row < 1 || row > m_core.accounts().count()) {
        m_services.core.beeper.beep();
        return;
    }
    const AccountRow& account = m_core.accounts().at(row);
    m_signInWindow->showFor(account.id(), account.displayName);
}

Program::~Program() {
    // The closing goes first, then the windows, then the core the windows act on.
    m_closing.reset();
    m_mending.reset();
    m_signInWindow.reset();
    m_addressWindow.reset();
    m_quietHoursWindow.reset();
    m_window.reset();
}

DisplayFacts Program::desktop() {
    DisplayFacts facts;
    // Sizes are kept in twips. Without a primary screen, a 1024 by 768 pixel screen is assumed,
    // with the work area covering all of it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        facts.screenWidth = static_cast<float>(Twips::fromPixels(screen->geometry().width()));
        facts.screenHeight = static_cast<float>(Twips::fromPixels(screen->geometry().height()));
        facts.workArea = Twips::fromPixels(screen->availableGeometry());
    } else {
        facts.screenWidth = static_cast<float>(Twips::fromPixels(1024));
        facts.screenHeight = static_cast<float>(Twips::fromPixels(768));
        facts.workArea = Twips::fromPixels(QRect(0, 0, 1024, 768));
    }
    const QStringList families = QFontDatabase::families();
    // The family list is copied into the lambda now, so later font installs are not seen. The
    // first font is empty when no family is installed.
    facts.fontInstalled = [families](const QString& family) { return families.contains(family); };
    facts.desktopFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    facts.firstInstalledFont = families.isEmpty() ? QString() : families.first();
    return facts;
}

void Program::load() {
    // The core's load comes first: the keyring box and the sound menu show what it read, then the
    // window takes the settings, then the failed rows are restored.
    m_core.load(desktop());
    m_window->settingsPage()->keyringCheck()->setChecked(
        m_core.connections().keepPasswordsInKeyring());
    m_window->menus().soundAfterQuiet->setChecked(m_core.connections().soundAfterQuiet());
    m_window->applySettings();
    m_core.restoreFailedRows();
}

} // namespace mervantic
