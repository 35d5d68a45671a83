#include "app/Program.h"

#include "app/AccountPage.h"
#include "app/LogPane.h"
#include "app/MainMenus.h"
#include "app/RunPresenter.h"
#include "app/SettingsPage.h"
#include "app/StatusBar.h"
#include "app/Tray.h"
#include "app/Twips.h"
#include "mail/FailureRemedy.h"
#include "pop3/RunTracker.h"
#include "session/Dialogs.h"
#include "store/AccountKey.h"
#include "store/DataFile.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

namespace mervantic {

Program::Program(const StartupValues& startup, Services services)
    : m_startup(startup)
    , m_services(services)
    , m_accountModel(m_accounts)
    , m_files(startup.settingsFilePath, startup.dataFolder,
              {m_record, m_connections,
               [this](AccountList loaded) { m_accountModel.replaceAll(std::move(loaded)); },
               [this]() -> const AccountList& { return m_accounts; },
               [this](SeenMemory memory) { m_mail.setSeenMemory(std::move(memory)); },
               [this]() -> const SeenMemory& { return m_mail.seenMemory(); },
               [this] { m_mail.foldIntoMemory(); },
               [this](HeaderMemory memory) { m_mail.setHeaderMemory(std::move(memory)); },
               [this]() -> HeaderMemory& { return m_mail.headerMemory(); }})
    , m_editor(m_accountModel, m_files.accountFile(), m_connections, services.dialogs,
               services.beeper)
    , m_keptSecrets({m_connections, m_oauthDirectory, m_oauthRefresh, m_keyring, services.clock})
    , m_accountSignIn({m_connections, m_oauthDirectory, m_keptSecrets, services.desktop, m_network})
    , m_passwordKeyring({m_accountModel, m_connections, m_keyring, m_keptSecrets,
                         [this](QString* why) {
                             const FileSave saved = m_files.accountFile().save(m_accounts);
                             *why = saved.why;
                             return static_cast<bool>(saved);
                         }})
    , m_secrets(m_settings, services.dialogs)
    , m_mailModel(m_mail) {
    m_seenSave.setSingleShot(true);
    m_seenSave.setInterval(0);
    QObject::connect(&m_seenSave, &QTimer::timeout, [this] { saveSeenMemory(); });
    QObject::connect(&m_mail, &MailList::seenMemoryChanged, &m_seenSave,
                     qOverload<>(&QTimer::start));
    // The header memory only spares a later check its reading; written a moment after the last
    // change, it keeps a large mailbox's writing out of the way of the check's end being shown,
    // and one writing serves a run of several accounts.
    m_headerSave.setSingleShot(true);
    m_headerSave.setInterval(kHeaderSaveDelayMs);
    QObject::connect(&m_headerSave, &QTimer::timeout, [this] { m_files.saveHeaders(); });
    QObject::connect(&m_mail, &MailList::headerMemoryChanged, &m_headerSave,
                     qOverload<>(&QTimer::start));
    // Connection settings change seldom (an edit, a server first seen over STARTTLS) and a lost
    // one matters: each change is written at once.
    m_connections.setChanged([this] { saveConnections(); });
    m_window = std::make_unique<MainWindow>(MainWindow::Parts{
        m_settings, m_mail, m_mailModel, m_accountModel, m_editor, m_secrets, services.dialogs,
        startup, services.clock, services.beeper, services.tray, services.desktop, m_quietSound});
    // The checker shows its runs through the window's presenter; the window, the icon and the
    // closing act on it and observe its phase.
    m_checker = std::make_unique<MailChecker>(
        services.socket, services.clock, services.connectivity, m_quietSound, m_window->presenter(),
        m_settings.options, m_accounts, m_mail, m_connections, services.timings);
    // The interval the user steps with the timer's buttons is one of the settings kept.
    QObject::connect(&m_checker->recheck(), &RecheckTimer::intervalChosen, m_window.get(),
                     [this](int minutes) { m_settings.options.recheckMinutes = minutes; });
    m_window->attach(*m_checker);
    m_checker->useSecrets(&m_keptSecrets);
    // What failed stays said until the next check, through a restart too.
    QObject::connect(
        &m_checker->runs(), &RunTracker::ended, m_window.get(), [this](const RunEnd& how) {
            if (how.run == RunPhase::Checking && how.outcome == RunEnd::Outcome::Completed)
                keepFailedRows();
        });
    m_signInWindow = std::make_unique<SignInWindow>(m_connections, m_accountSignIn);
    const auto openSelected = [this] {
        const QModelIndexList rows =
            m_window->accountPage()->list()->selectionModel()->selectedRows();
        openSignInWindow(rows.isEmpty() ? 0 : rows.first().row() + 1);
    };
    QObject::connect(m_window->accountPage()->signInButton(), &QPushButton::clicked, m_window.get(),
                     openSelected);
    QObject::connect(m_window->menus().signIn, &QAction::triggered, m_window.get(), openSelected);
    QObject::connect(m_window.get(), &MainWindow::readMailWanted, m_window.get(),
                     [this](int row) { readMailOfRow(row); });
    wireQuiet();
    // The notification's "Read": where the first new message is read.
    QObject::connect(&services.tray, &Tray::readChosen, m_window.get(), [this] {
        for (int row = 1; row <= m_mail.count(); ++row) {
            if (m_mail.at(row).isMessage() && m_mail.at(row).icon == MailIcon::New) {
                readMailOfRow(row);
                return;
            }
        }
    });
    for (QAction* byAddress : {m_window->menus().addByAddress, m_window->menus().accountByAddress})
        QObject::connect(byAddress, &QAction::triggered, m_window.get(),
                         [this] { openAddressWindow(); });
    m_mending = std::make_unique<AccountMending>(
        AccountMending::Parts{*m_window,
                              m_window->menus(),
                              m_mail,
                              *m_checker,
                              services.dialogs,
                              m_connections,
                              {m_accountModel, m_editor, m_connections, m_keptSecrets,
                               m_checker->loginDelays(), services.dialogs, services.finder},
                              [this](int row) { openSignInWindow(row); }});
    // A sign-in made or saved while the account's window is open shows there.
    const auto signInChanged = [this](const MailboxAddress& account) {
        AccountWindow& shown = m_mending->accountWindow();
        if (shown.isVisible() && shown.account() == account)
            shown.showSignIn();
    };
    QObject::connect(
        &m_accountSignIn, &AccountSignIn::ended, m_window.get(),
        [signInChanged](const MailboxAddress& account, const QString&) { signInChanged(account); });
    QObject::connect(m_signInWindow.get(), &SignInWindow::saved, m_window.get(), signInChanged);
    wirePasswordKeyring();
    wireStartAtLogin();
    // A failed save of the connection settings said during a run would stop it in a message
    // box: it is said once the run is over.
    QObject::connect(&m_checker->runs(), &RunTracker::ended, m_window.get(), [this] {
        if (!m_connectionsUnsaved.isEmpty())
            m_services.dialogs.warn(std::exchange(m_connectionsUnsaved, {}));
    });
    // An account changed in place: its rows show it as it is now, and what was seen of it
    // stays seen.
    m_editor.setAccountChanged([this](const AccountRow& before, const AccountRow& after) {
        m_mail.changeAccount({before.username, before.server, before.port},
                             {after.username, after.server, after.port}, after.displayName,
                             AccountKey::password(after.key).value_or(QString()));
    });
    m_editor.setAccountRemoved([this](const MailboxAddress& account) {
        m_keptSecrets.removeAll(account);
        // What was read of its mailbox goes with it.
        m_mail.headerMemory().forgetMailbox({account.username, account.server, account.port});
    });
    MainWindow& window = *m_window;
    m_closing = std::make_unique<CloseSequence>(
        CloseSequence::Parts{closingWindow(), *m_checker, m_settings, [this] { saveAccounts(); },
                             [this] { saveSettings(); }, [&window] { window.takeWindowValues(); },
                             [this, &window] {
                                 window.closeSecondaryWindows();
                                 // A Sign-In window left open would keep the program running with
                                 // no main window.
                                 m_signInWindow->close();
                                 m_mending->accountWindow().close();
                             },
                             [&window] { window.closeByProgram(); }});
    m_window->setCloseHandler(
        [this](CloseSequence::Reason reason) { return m_closing->closeRequested(reason); });
    // The end of the desktop session closes the program as its "Close" does.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, m_window.get(),
                     [this] { m_window->closeByProgram(); });
}

CloseSequence::Window Program::closingWindow() {
    MainWindow& window = *m_window;
    Tray& tray = m_services.tray;
    return {[&window] { return window.isMinimized(); },
            [&window] { window.hide(); },
            [&window] { window.showMinimized(); },
            [&window](const QString& line) { window.logPane()->append(line); },
            [&window](const QString& text) {
                window.logPane()->replaceAll(text);
                window.statusBar()->showText(text);
            },
            [&tray] { return tray.shown(); },
            [&tray] { tray.remove(); }};
}

void Program::wirePasswordKeyring() {
    QCheckBox* check = m_window->settingsPage()->keyringCheck();
    QObject::connect(check, &QCheckBox::clicked, m_window.get(), [this, check](bool on) {
        check->setEnabled(false);
        if (on)
            m_passwordKeyring.turnOn();
        else
            m_passwordKeyring.turnOff();
    });
    QObject::connect(&m_passwordKeyring, &PasswordKeyring::finished, m_window.get(),
                     [this, check](bool on, const QString& message) {
                         check->setChecked(on);
                         check->setEnabled(true);
                         if (!message.isEmpty())
                             m_services.dialogs.message(message);
                     });
    // An account added, or a password typed anew, goes to the keyring too while the setting is
    // on, once the change that brought it is over.
    const auto sweepLater = [this] {
        QTimer::singleShot(0, &m_passwordKeyring, [this] { m_passwordKeyring.sweep(); });
    };
    QObject::connect(&m_accountModel, &QAbstractItemModel::rowsInserted, &m_passwordKeyring,
                     sweepLater);
    QObject::connect(&m_accountModel, &QAbstractItemModel::dataChanged, &m_passwordKeyring,
                     sweepLater);
}

void Program::wireStartAtLogin() {
    QCheckBox* check = m_window->settingsPage()->startAtLoginCheck();
    check->setChecked(m_autostart.enabled());
    QObject::connect(check, &QCheckBox::clicked, m_window.get(), [this, check](bool on) {
        QString why;
        const bool done = on ? m_autostart.enable(QCoreApplication::applicationFilePath(), &why)
                             : m_autostart.disable(&why);
        if (!done)
            m_services.dialogs.message(
                QStringLiteral("Start At Login Could Not Be ") +
                (on ? QStringLiteral("Switched On: ") : QStringLiteral("Switched Off: ")) + why);
        // The box shows what the desktop will do.
        check->setChecked(m_autostart.enabled());
    });
}

void Program::readMailOfRow(int row) {
    if (row < 1 || row > m_mail.count() || m_mail.at(row).isFailure())
        return;
    const MailItem& item = m_mail.at(row);
    const MailboxAddress account{item.username(), item.server(), item.port()};
    const QString why =
        MailReading::of(m_connections.readMailIn(account), item.server()).open(m_services.desktop);
    // The way out: the account's window says where its mail is read.
    if (!why.isEmpty())
        m_services.dialogs.message(
            QStringLiteral("The Mail Could Not Be Opened: ") + why +
            QStringLiteral(". Choose where this account's mail is read in its window (Enter on "
                           "the account on the Configure Usernames page, \"Read Its Mail In\")."));
}

void Program::wireQuiet() {
    // The sound waits and the pop-ups stay away while either is quiet.
    const auto followQuiet = [this] {
        m_quietSound.setQuiet(m_services.tray.quiet() || m_quietSchedule.inside());
    };
    followQuiet();
    QObject::connect(&m_services.tray, &Tray::quietChanged, m_window.get(), followQuiet);
    QObject::connect(&m_quietSchedule, &QuietSchedule::insideChanged, m_window.get(), followQuiet);
    QObject::connect(m_window->menus().soundAfterQuiet, &QAction::toggled, m_window.get(),
                     [this](bool on) {
                         m_connections.setSoundAfterQuiet(on);
                         m_quietSound.setSoundAfterQuiet(on);
                     });
    QObject::connect(m_window->menus().quietHours, &QAction::triggered, m_window.get(),
                     [this] { openQuietHoursWindow(); });
}

void Program::openQuietHoursWindow() {
    if (!m_quietHoursWindow) {
        m_quietHoursWindow = std::make_unique<QuietHoursWindow>();
        QObject::connect(m_quietHoursWindow.get(), &QuietHoursWindow::chosen, m_window.get(),
                         [this](const QuietHours& hours) {
                             m_connections.setQuietHours(hours);
                             m_quietSchedule.setHours(m_connections.quietHours());
                         });
    }
    m_quietHoursWindow->showHours(m_connections.quietHours());
    m_quietHoursWindow->show();
    m_quietHoursWindow->raise();
    m_quietHoursWindow->activateWindow();
}

void Program::openAddressWindow() {
    if (!m_addressWindow) {
        m_addressWindow = std::make_unique<AddressWindow>(m_services.finder);
        m_addressWindow->setAccept([this](const Finding& finding, const QString& password) {
            return addFoundAccount(finding, password);
        });
    }
    m_addressWindow->showAndFocus();
}

bool Program::addFoundAccount(const Finding& finding, const QString& password) {
    if (!FoundAccount::confirmed(finding, m_services.dialogs))
        return false;
    FoundAccount found = FoundAccount::of(finding, password);
    // The editor says why it could not add it (a duplicate, a file that cannot be written).
    if (!m_editor.add(found.entry, found.needsPassword))
        return false;
    const int row = m_accounts.count();
    const AccountRow& account = m_accounts.at(row);
    const MailboxAddress address{account.username, account.server, account.port};
    if (found.signIn.oauth2())
        m_connections.setSignIn(address, found.signIn);
    m_window->selectTab(Page::Accounts);
    m_window->accountPage()->list()->setCurrentIndex(m_accountModel.index(row - 1, 0));
    // The keyboard is where the new account is, so that Enter opens its window.
    m_window->accountPage()->list()->setFocus();
    if (!finding.untrustedCertificate.isEmpty()) {
        m_connections.offerCertificate(account.server, account.port, finding.untrustedCertificate);
        m_editor.trustCertificate(row);
    }
    if (found.signIn.oauth2())
        openSignInWindow(row);
    return true;
}

void Program::openSignInWindow(int row) {
    if (row < 1 || row > m_accounts.count()) {
        m_services.beeper.beep();
        return;
    }
    const AccountRow& account = m_accounts.at(row);
    m_signInWindow->showFor({account.username, account.server, account.port}, account.displayName);
}

Program::~Program() {
    // The closing goes first, then the window, then the checker the window's parts act on:
    // they refer to the lists, to the window and to the checker.
    m_closing.reset();
    m_mending.reset();
    m_signInWindow.reset();
    m_addressWindow.reset();
    m_window.reset();
    m_checker.reset();
}

DisplayFacts Program::desktop() {
    DisplayFacts facts;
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
    facts.fontInstalled = [families](const QString& family) { return families.contains(family); };
    facts.desktopFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    facts.firstInstalledFont = families.isEmpty() ? QString() : families.first();
    return facts;
}

void Program::load() {
    // Each file that could not be read whole is said once, here, in the order the files are
    // read; what could not be read is not written over by this run.
    m_files.loadAll([this](const QString& said) { m_services.dialogs.message(said); });
    m_settings = Settings::load(m_record, desktop());
    m_settings.runPassword = m_startup.runPassword;
    m_window->settingsPage()->keyringCheck()->setChecked(m_connections.keepPasswordsInKeyring());
    m_window->menus().soundAfterQuiet->setChecked(m_connections.soundAfterQuiet());
    m_quietSound.setSoundAfterQuiet(m_connections.soundAfterQuiet());
    m_quietSchedule.setHours(m_connections.quietHours());
    m_window->applySettings();
    restoreFailedRows();
}

void Program::keepFailedRows() {
    // The failed rows are few beside the mail: one pass finds them all, and ends with the last.
    std::vector<const MailItem*> failed;
    const auto failures = static_cast<std::size_t>(m_mail.failureRowCount());
    for (int item = 1; item <= m_mail.count() && failed.size() < failures; ++item) {
        if (m_mail.at(item).isFailure())
            failed.push_back(&m_mail.at(item));
    }
    for (int row = 1; row <= m_accounts.count(); ++row) {
        const AccountRow& account = m_accounts.at(row);
        const MailboxId mailbox{account.username, account.server, account.port};
        ConnectionSettings::LastFailure failure;
        for (const MailItem* listed : failed) {
            if (listed->mailbox() == mailbox && listed->displayName() == account.displayName) {
                failure = {listed->subject(), remedyName(listed->remedy)};
                break;
            }
        }
        m_connections.setLastFailure({account.username, account.server, account.port}, failure);
    }
}

void Program::restoreFailedRows() {
    if (m_mail.count() > 0)
        return;
    for (int row = 1; row <= m_accounts.count(); ++row) {
        const AccountRow& account = m_accounts.at(row);
        const ConnectionSettings::LastFailure failure =
            m_connections.lastFailure({account.username, account.server, account.port});
        if (failure.words.isEmpty())
            continue;
        m_mail.addFailureRow(account.displayName, account.username, account.server, account.port,
                             failure.words,
                             remedyNamed(failure.remedy).value_or(Remedy::CheckAgain));
    }
}

void Program::saveSeenMemory() {
    m_seenSave.stop();
    m_files.saveSeen();
}

void Program::saveConnections() {
    const QString warning = m_files.saveConnections();
    if (warning.isEmpty()) {
        m_connectionsUnsaved.clear();
        return;
    }
    if (m_checker && m_checker->phase() != RunPhase::Idle)
        m_connectionsUnsaved = warning;
    else
        m_services.dialogs.warn(warning);
}

void Program::saveAccounts() {
    const QString warning = m_files.saveAccounts();
    if (!warning.isEmpty())
        m_services.dialogs.warn(warning);
}

void Program::saveSettings() {
    m_record = m_settings.store(m_record);
    m_files.saveAtClose([this](const QString& warning) { m_services.dialogs.warn(warning); });
}

} // namespace mervantic
