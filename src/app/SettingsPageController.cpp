/*
 * Wires the settings page's controls to what they do beyond setting a working value. The
 * constructor hooks up the page's optionChanged signal, the time-out step buttons through two
 * HeldButtonRepeaters, the three Defaults buttons, and Return in the run-password and APOP-secret
 * boxes. Each handler works through the SettingsChoices, SecretEntry, Dialogs, MailList,
 * RecheckTimer and AccountList held in Parts. letGoOfButtons ends any hold of the step buttons, so
 * the value shown matches the value kept.
 */
#include "app/SettingsPageController.h"

#include "app/HeldButtonRepeater.h"
#include "app/SettingsPage.h"
#include "check/RecheckTimer.h"
#include "mail/MailList.h"
#include "session/Dialogs.h"
#include "session/SecretEntry.h"
#include "session/SettingsChoices.h"
#include "signin/Providers.h"
#include "store/AccountList.h"
#include "store/OptionFields.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace mervantic {

SettingsPageController::SettingsPageController(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {
    SettingsPage& page = m_parts.page;
    connect(&page, &SettingsPage::optionChanged, this, &SettingsPageController::onOptionChanged);

    // The time-out takes each step at once: there is nothing to hold back until the release.
    m_timeoutDown = new HeldButtonRepeater(
        *page.timeoutDown(), [this](int step) { stepTimeout(-step); }, [] {});
    m_timeoutUp = new HeldButtonRepeater(
        *page.timeoutUp(), [this](int step) { stepTimeout(step); }, [] {});

    for (int number = 1; number <= 3; ++number)
        connect(page.defaultsButton(number), &QPushButton::clicked, this,
                [this, number] { restoreDefaults(number); });
    // The box's text is replaced with what SecretEntry returns for the typed text, so the box
    // shows what is kept rather than what was typed.
    connect(page.runPasswordBox(), &QLineEdit::returnPressed, this, [this] {
        QLineEdit* box = m_parts.page.runPasswordBox();
        box->setText(m_parts.secrets.runPasswordEntered(box->text()));
    });
    connect(page.secretBox(), &QLineEdit::returnPressed, this, [this] {
        QLineEdit* box = m_parts.page.secretBox();
        box->setText(m_parts.secrets.secretEntered(box->text()));
    });
}

void SettingsPageController::restoreDefaults(int page) {
    // On page 2 the question adds that the password is left as it is.
    const QString question =
        QStringLiteral("Do You Want To Restore The Original, Default Settings For This Page?") +
        (page == 2 ? QStringLiteral(" (Except Password)") : QString());
    if (!m_parts.dialogs.question(question))
        return;
    SettingsPage& controls = m_parts.page;
    // Each box that changes acts as a click on it does.
    for (const OptionField& option : kOptionFields) {
        if (option.page != page)
            continue;
        QCheckBox* box = controls.check(option.check);
        if (box->isChecked() != option.byDefault)
            box->click();
    }
    // The choices restore their own values for the page after the boxes have been clicked back.
    m_parts.choices.restoreDefaults(page);
    switch (page) {
    case 1:
        m_parts.recheck.intervalReset();
        break;
    case 2:
        // setCurrentIndex does not emit activated, so this only changes what the box shows; the
        // page's format handler does not run.
        controls.dateFormatChooser()->setCurrentIndex(0);
        controls.timeoutBox()->setText(QString::number(kDefaultTimeoutSeconds));
        break;
    case 3:
        controls.secretBox()->clear();
        break;
    default:
        break;
    }
}

void SettingsPageController::letGoOfButtons() {
    m_timeoutDown->letGo();
    m_timeoutUp->letGo();
}

void SettingsPageController::stepTimeout(int seconds) {
    m_parts.page.timeoutBox()->setText(QString::number(m_parts.choices.stepTimeout(seconds)));
}

void SettingsPageController::onOptionChanged(OptionCheck option, bool on) {
    const Settings& settings = m_parts.choices.settings();
    switch (option) {
    case OptionCheck::DeleteEnabled:
        m_parts.mail.setDeleteFunctionsEnabled(on);
        Q_EMIT deleteFunctionsSwitched(on);
        break;
    case OptionCheck::TrayOnClose:
        // windowActivated keeps option values set while the window loads from bringing up the
        // message.
        if (m_parts.windowActivated())
            m_parts.dialogs.message(
                settings.options.trayOnClose == settings.trayActive
                    ? QStringLiteral("Your Current Tray Icon Setting Will Remain In Effect.")
                    : QStringLiteral("Tray Icon Setting Change Will Be Applied Next App Run."));
        break;
    case OptionCheck::NoToolTips:
        Q_EMIT toolTipsSwitched();
        break;
    case OptionCheck::ContinuousAlarm:
        // A continuous alarm needs the sound on: the choice switched it on.
        Q_EMIT continuousAlarmSwitched(on);
        break;
    case OptionCheck::UseRetr:
        // Only when the box is ticked, after the window's first activation, and only if not yet
        // told. The flag is set only once a Gmail account is found, so later ticks check again
        // until one is.
        if (on && m_parts.windowActivated() && !m_toldGmailRetr) {
            const auto& rows = m_parts.accounts.rows();
            // Any one account whose server isGmailServer recognises is enough to show the message.
            const bool gmail = std::any_of(rows.begin(), rows.end(), [](const AccountRow& row) {
                return isGmailServer(row.server);
            });
            if (gmail) {
                m_toldGmailRetr = true;
                m_parts.dialogs.message(QStringLiteral(
                    "Gmail Hides A Message Fetched With RETR From Later POP3 Sessions: Your Gmail "
                    "Account Will List Each Message Once Only"));
            }
        }
        break;
    default:
        // The others are read where they act, when they act.
        break;
    }
}

} // namespace mervantic
