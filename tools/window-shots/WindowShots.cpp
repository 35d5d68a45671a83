// Draws the main window at its minimum size, once per page and settings sub-page, into PNG
// files, with a few accounts and messages in the lists. Run it on any Qt platform, for example
// QT_QPA_PLATFORM=offscreen.
#include "app/LogPane.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/QtDialogs.h"
#include "app/SettingsPage.h"
#include "app/SystemTray.h"
#include "app/WidgetBeeper.h"
#include "platform/ClientSocket.h"
#include "platform/Desktop.h"
#include "platform/NetworkConnectivity.h"
#include "platform/SystemClock.h"
#include "store/AccountKey.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace mervantic;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Anything other than exactly one argument, the output folder, prints the usage line and ends
    // with exit code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: mervantic-window-shots <output folder>\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);

    // The temporary folder holds the settings and account files written below, and it is removed
    // when main returns.
    QTemporaryDir data;
    StartupValues values;
    values.dataFolder = data.path();
    values.settingsFilePath = data.filePath(QStringLiteral("mervantic.ini"));
    values.toolTipTexts = standardToolTipTexts();
    // Starts from the template's settings if they can be read, and from a default SettingsRecord
    // if not. The font is then fixed by name and size, so the drawing does not follow the
    // machine's default font.
    SettingsRecord record =
        SettingsFile::read(QStringLiteral(MERVANTIC_TEMPLATE_PATH)).value_or(SettingsRecord());
    record.firstRunMarker = 1;
    record.fontName = QStringLiteral("DejaVu Sans");
    record.fontSize = 9;
    SettingsFile::write(values.settingsFilePath, record);
    // Two accounts are listed so the accounts page has rows; they differ in their last field, true
    // for Home and false for Work.
    AccountList accounts;
    accounts.append({QStringLiteral("Home"), QStringLiteral("alice"),
                     QStringLiteral("pop.example.org"), QStringLiteral("110"),
                     AccountKey::make(1, QStringLiteral("pw")), true});
    accounts.append({QStringLiteral("Work"), QStringLiteral("a.smith"),
                     QStringLiteral("mail.example.com"), QStringLiteral("995"),
                     AccountKey::make(2, QStringLiteral("pw")), false});
    // The settings and account files are written before Program is built and program.load() is
    // called.
    AccountFile(data.filePath(QStringLiteral("mervuser.ini"))).save(accounts);

    ClientSocket socket;
    SystemClock clock;
    NetworkConnectivity connectivity;
    WidgetBeeper beeper;
    QtDialogs dialogs;
    SystemTray tray;
    SystemDesktop desktop;
    // The same WidgetBeeper object is passed in two of the service slots.
    Program program(values,
                    {{socket, clock, connectivity, beeper, beeper, dialogs, desktop}, tray});
    program.load();
    // One message row for Home and one no-mail row for Work, so the mail list shows both kinds of
    // row.
    program.mail().addMessageRow(
        QStringLiteral("Home"), QStringLiteral("alice"), QStringLiteral("pw"),
        QStringLiteral("Ann Example <ann@example.org>"), QStringLiteral("Welcome to Mervantic"),
        QStringLiteral("Jan 4 2003 2:15 PM"), QStringLiteral("pop.example.org"),
        QStringLiteral("110"), QStringLiteral("<1@example.org>"));
    program.mail().addNoMailRow(QStringLiteral("Work"), QStringLiteral("a.smith"));
    MainWindow& window = program.window();
    // Processing events after show() lets the window lay itself out at its minimum size before the
    // first grab.
    window.resize(MainWindow::kMinimumSize);
    window.show();
    QApplication::processEvents();

    const auto shoot = [&](const QString& name) {
        // Each grab first handles pending events, so the tab or sub-page just selected is the one
        // drawn into the PNG.
        QApplication::processEvents();
        window.grab().save(output + QLatin1Char('/') + name + QStringLiteral(".png"));
        std::printf("%s/%s.png\n", qPrintable(output), qPrintable(name));
    };
    window.selectTab(Page::Mail);
    shoot(QStringLiteral("1-mail-window"));
    // The Settings tab is selected again for each of sub-pages 1 to 3, and the files are named p1
    // to p3.
    for (int page = 1; page <= 3; ++page) {
        window.selectTab(Page::Settings);
        window.settingsPage()->showSubPage(page);
        shoot(QStringLiteral("2-run-settings-p%1").arg(page));
    }
    window.selectTab(Page::Accounts);
    shoot(QStringLiteral("3-configure-usernames"));
    window.selectTab(Page::Mail);
    // The button named Command15 is clicked and a line is added to the log pane before the last
    // shot is taken.
    window.findChild<QPushButton*>(QStringLiteral("Command15"))->click();
    window.logPane()->append(QStringLiteral("..Check Complete: 1 New Mail Item -Total Items: 1"));
    shoot(QStringLiteral("4-log-pane"));
    return 0;
}
