/*
 * Ties the tray icon to the main window, its tray menu, the mail list and the checker. Clicks and
 * menu actions show or hide the window, and the notification's Seen action marks all mail seen.
 * The icon's tool tip follows the window title and its image follows the alarm. When a check that
 * really began ends, checkEnded refreshes the tip and builds a plain-text notification of new mail
 * and of newly failing accounts, keeping the failing set in m_failing between checks.
 */
#include "app/TrayControls.h"

#include "app/MainMenus.h"
#include "app/ProgramIcon.h"
#include "app/Tray.h"
#include "check/MailChecker.h"
#include "mail/MailList.h"
#include "session/QuietSound.h"
#include "store/VisibleText.h"

#include <QAction>
#include <QWidget>

namespace mervantic {

namespace {

QString newMailCount(int fresh) {
    return QString::number(fresh) + QStringLiteral(" New Mail Item") +
           (fresh == 1 ? QString() : QStringLiteral("s"));
}

QString failedCount(int failed) {
    return QString::number(failed) + QStringLiteral(" Account") +
           (failed == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" Failed");
}

// An account is keyed by username, server and port joined with newlines, so one user on two
// servers counts as two accounts.
QString accountOf(const MailItem& item) {
    return item.username() + QLatin1Char('\n') + item.server() + QLatin1Char('\n') + item.port();
}

} // namespace

TrayControls::TrayControls(Parts parts)
    : QObject(&parts.window)
    , m_tray(parts.tray)
    , m_quiet(parts.quiet)
    , m_window(parts.window)
    , m_menus(parts.menus)
    , m_mail(parts.mail)
    , m_bringWindowToFront(std::move(parts.bringWindowToFront)) {
    Tray& tray = m_tray;
    // A visible window is hidden even when it is minimized or behind others; only a hidden one is
    // brought forward.
    connect(&tray, &Tray::clicked, this, [this] {
        if (m_window.isVisible())
            m_window.hide();
        else
            showWindow();
    });
    connect(m_menus.trayOpen, &QAction::triggered, this, &TrayControls::showWindow);
    connect(&tray, &Tray::openChosen, this, &TrayControls::showWindow);
    connect(&tray, &Tray::seenChosen, &m_mail, &MailList::markAllSeen);
    connect(m_menus.trayClose, &QAction::triggered, this, std::move(parts.closeProgram));
    connect(&m_window, &QWidget::windowTitleChanged, this,
            [this] { m_tray.setToolTip(toolTip()); });
    // While the alarm sounds, the icon shows that new mail waits.
    connect(&parts.checker.alarm(), &NewMailAlarm::shown, this, [this](bool sounding) {
        // When the alarm stops, the icon returns to the window's icon, not to whatever it showed
        // before.
        if (m_tray.shown())
            m_tray.setIcon(sounding ? newMailIcon() : m_window.windowIcon());
    });
    connect(&parts.checker.runs(), &RunTracker::ended, this, [this](const RunEnd& how) {
        // A check halted before it began has found nothing to tell of.
        if (how.run == RunPhase::Checking && how.began)
            checkEnded();
    });
}

void TrayControls::addIcon() {
    if (m_tray.available())
        m_tray.show(m_window.windowIcon(), toolTip(), m_menus.tray);
}

void TrayControls::showWindow() {
    m_bringWindowToFront();
}

QString TrayControls::toolTip() const {
    QString tip = m_window.windowTitle();
    // For example, title T with 2 new items and 1 failure row gives "T\n2 New Mail Items\n1
    // Account Failed".
    if (const int fresh = m_mail.newMessageCount(); fresh > 0)
        tip += QLatin1Char('\n') + newMailCount(fresh);
    if (const int failed = m_mail.failureRowCount(); failed > 0)
        tip += QLatin1Char('\n') + failedCount(failed);
    return tip;
}

bool TrayControls::windowInView() const {
    return m_window.isVisible() && !m_window.isMinimized() && m_window.isActiveWindow();
}

void TrayControls::checkEnded() {
    m_tray.setToolTip(toolTip());
    // What came, as plain text: how many, then the first few senders and subjects.
    constexpr int kListed = 3;
    QStringList lines;
    if (const int fresh = m_mail.newMessageCount(); fresh > 0) {
        lines << newMailCount(fresh);
        int listed = 0;
        for (const MailItem& item : m_mail.rows()) {
            if (item.icon != MailIcon::New || !item.isMessage())
                continue;
            // The fourth new message adds "..." and ends the loop, so at most three are named, in
            // list order.
            if (++listed > kListed) {
                lines << QStringLiteral("...");
                break;
            }
            lines << visibleText(item.from()) + QStringLiteral(": ") + visibleText(item.subject());
        }
    }
    // Accounts that began to fail, with why; a cancelled check (an emptied list) says nothing of
    // them either way.
    if (!m_mail.isEmpty()) {
        QSet<QString> failing;
        QStringList newlyFailing;
        for (const MailItem& item : m_mail.rows()) {
            if (!item.isFailure())
                continue;
            failing.insert(accountOf(item));
            // m_failing still holds the set from the last non-empty list here; it is replaced only
            // after the loop.
            if (!m_failing.contains(accountOf(item)))
                newlyFailing << visibleText(item.displayName().isEmpty() ? item.username()
                                                                         : item.displayName()) +
                                    QStringLiteral(": ") + visibleText(item.subject());
        }
        m_failing = failing;
        if (!newlyFailing.isEmpty()) {
            // The heading counts every failure row, not just the new ones: 4 rows with 1 new gives
            // "4 Accounts Failed" and one name.
            lines << failedCount(m_mail.failureRowCount());
            lines << newlyFailing.mid(0, kListed);
            if (newlyFailing.size() > kListed)
                lines << QStringLiteral("...");
        }
    }
    // While the desktop or the user's hours are quiet the icon and the list say it; nothing
    // pops up.
    if (lines.isEmpty() || windowInView() || !m_tray.canNotify() || m_quiet.quiet())
        return;
    // Reached only with something to say, the window out of view, a way to notify and a desktop
    // that isn't quiet; the tool tip was updated above in every case.
    m_tray.notify(QStringLiteral("Mervantic"), lines.join(QLatin1Char('\n')));
}

} // namespace mervantic
