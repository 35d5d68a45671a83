/*
 * Builds the Run Settings group box out of three fixed-size sub-pages laid out by absolute
 * geometry, with only one visible at a time. Each option check box is stored in m_checks under its
 * OptionCheck number. Its toggled signal sets the working value through SettingsChoices and then
 * emits optionChanged. showValues sets the boxes from the Settings with their signals blocked, so
 * loading does not count as a change. Arrow labels switch sub-pages and, when used from the
 * keyboard, move the focus into the new page. The interval and time-out boxes are read-only and
 * are repainted as such whenever the application palette changes.
 */
#include "app/SettingsPage.h"

#include "app/ClickableLabel.h"
#include "mail/DateNormaliser.h"
#include "session/SettingsChoices.h"
#include "store/OptionFields.h"
#include "store/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace mervantic {

namespace {

// Height of one check-box row. The boxes on a sub-page start at y 22 and each sits one row below
// the last.
constexpr int kRow = 20;

// The date-time display formats, in their order of choice. The two shown by example name
// their days and months as the dates in the list will.
QStringList dateFormatChoices(const QLocale& locale) {
    // dateFormatExample renders each format for the given locale, so the day and month names
    // follow that locale.
    const auto example = [&locale](int format) {
        return QStringLiteral("ex. ") + dateFormatExample(format, locale) +
               QStringLiteral(" (Local Time)");
    };
    // The order matters, because the activated handler stores index + 1: the first entry is format
    // 1 and the fifth is format 5.
    return {QStringLiteral("As Sent - No Format (Source Time)"),
            QStringLiteral("Reg.Setting-Short Date Time (Local Time)"),
            QStringLiteral("Reg.Setting-Long Date Time (Local Time)"), example(DayMonthDayYearTime),
            example(MonthDayYearTime)};
}

} // namespace

SettingsPage::SettingsPage(SettingsChoices& choices, QWidget* parent)
    : QGroupBox(QStringLiteral("Run Settings"), parent)
    , m_settings(choices.settings())
    , m_choices(choices) {
    setObjectName(QStringLiteral("Frame1"));

    // P. 1
    QWidget* p1 = makeSubPage(1, QStringLiteral("General Run Settings"));
    // Each y is 22 plus a multiple of kRow, so page 1's seven boxes sit at 22, 42, 62 and so on
    // down to 142.
    addCheck(p1, OptionCheck::AutoStartTimer,
             QStringLiteral("Auto-Start Timer When Mail Is Checked"), 22);
    addCheck(p1, OptionCheck::IdleIfOffline, QStringLiteral("Idle If Offline"), 22 + kRow);
    addCheck(p1, OptionCheck::ContinuousAlarm, QStringLiteral("Sound As Continuous Alarm"),
             22 + 2 * kRow);
    addCheck(p1, OptionCheck::CheckOnlyChecked,
             QStringLiteral("Check Mail Only For Usernames With Checked Boxes"), 22 + 3 * kRow);
    addCheck(p1, OptionCheck::AutoCheckOnOpen,
             QStringLiteral("Automatically Check Mail  When Window Opens"), 22 + 4 * kRow);
    addCheck(p1, OptionCheck::DeleteEnabled,
             QStringLiteral("Enable Functions To Delete Messages On POP3 Server"), 22 + 5 * kRow);
    addCheck(p1, OptionCheck::SoundOnNewMail,
             QStringLiteral("Play Sound  When New Mail Is Found On Server"), 22 + 6 * kRow);
    const QString intervalLabel = QStringLiteral("How Often To Re-Check For Mail  (Minutes)");
    // The interval row: a read-only box at x 8, its two step buttons at x 50 and 74, and its label
    // from x 100.
    m_interval = addBox(p1, QStringLiteral("Text6"), intervalLabel, 8, 168, 40);
    m_intervalDown = addButton(p1, QStringLiteral("Command10"), QStringLiteral("<"), 50, 168, 22);
    m_intervalUp = addButton(p1, QStringLiteral("Command11"), QStringLiteral(">"), 74, 168, 22);
    addLabel(p1, intervalLabel, 100, 171, 250);
    // m_defaults is indexed by page minus one, which is how defaultsButton(page) reads it back.
    m_defaults[0] =
        addButton(p1, QStringLiteral("Command14"), QStringLiteral("Defaults"), 8, 204, 70);
    // The last argument is the sub-page the arrow shows, so page 1 leads only on to page 2.
    addArrow(p1, QStringLiteral("Label8"), QStringLiteral(">"), 250, 2);

    // P. 2
    QWidget* p2 = makeSubPage(2, QStringLiteral("General Run Settings"));
    addCheck(p2, OptionCheck::TrayOnClose,
             QStringLiteral("Close With Icon On The Tray (Notification Area)"), 22);
    addCheck(p2, OptionCheck::NoToolTips, QStringLiteral("Disable Tool Tips"), 22 + kRow);
    const QString passwordLabel = QStringLiteral("Mervantic Password");
    m_runPassword = addBox(p2, QStringLiteral("Text7"), passwordLabel, 8, 70, 150);
    m_runPassword->setMaxLength(62);
    m_runPassword->setEchoMode(QLineEdit::Password);
    addLabel(p2, passwordLabel, 164, 73, 180);
    const QString timeoutLabel = QStringLiteral("Server Connection Time-Out  (Seconds)");
    m_timeout = addBox(p2, QStringLiteral("Text9"), timeoutLabel, 8, 104, 40);
    // Only a starting text: showValues replaces it with the working value.
    m_timeout->setText(QStringLiteral("180"));
    m_timeoutDown = addButton(p2, QStringLiteral("Command6"), QStringLiteral("<"), 50, 104, 22);
    m_timeoutUp = addButton(p2, QStringLiteral("Command9"), QStringLiteral(">"), 74, 104, 22);
    addLabel(p2, timeoutLabel, 100, 107, 250);
    // Called only here, after both step boxes exist, because it touches m_interval and m_timeout.
    showStepBoxesAsReadOnly();
    m_dateFormat = new QComboBox(p2);
    m_dateFormat->setObjectName(QStringLiteral("ImageCombo1"));
    m_dateFormat->setAccessibleName(QStringLiteral("Date-Time"));
    m_dateFormat->setGeometry(8, 138, 250, 24);
    // The choices are built once, from the system locale at construction. A later locale change
    // does not relabel them.
    m_dateFormat->addItems(dateFormatChoices(QLocale::system()));
    addLabel(p2, QStringLiteral("Date-Time"), 264, 142, 80);
    m_startAtLogin = new QCheckBox(QStringLiteral("Start At Login, In The Notification Area"), p2);
    m_startAtLogin->setObjectName(QStringLiteral("CheckStartAtLogin"));
    // Not an option box: it has no OptionCheck number and no toggled handler here, so by itself it
    // changes no working value.
    m_startAtLogin->setGeometry(8, 172, kSubPageSize.width() - 16, kRow);
    m_startAtLogin->setToolTip(QStringLiteral(
        "Puts Mervantic in the desktop's autostart folder: at each login it starts with its "
        "icon in the notification area, its window hidden"));
    m_defaults[1] =
        addButton(p2, QStringLiteral("Command13"), QStringLiteral("Defaults"), 8, 204, 70);
    // Page 2 has two arrows: back to page 1 at x 130 and on to page 3 at x 250.
    addArrow(p2, QStringLiteral("Label10"), QStringLiteral("<"), 130, 1);
    addArrow(p2, QStringLiteral("Label11"), QStringLiteral(">"), 250, 3);

    // P. 3
    QWidget* p3 = makeSubPage(3, QStringLiteral("Advanced"));
    addCheck(p3, OptionCheck::PasswordsAsSecrets,
             QStringLiteral("Use Passwords As APOP Shared Secrets (See Help)"), 22);
    addCheck(p3, OptionCheck::UseApop,
             QStringLiteral("Use \"APOP\" Instead Of Default \"USER\\PASS\" (See Help)"),
             22 + kRow);
    addCheck(p3, OptionCheck::UseRetr,
             QStringLiteral("Use \"RETR\" Instead Of Default \"TOP\" (See Help File)"),
             22 + 2 * kRow);
    const QString secretLabel = QStringLiteral("APOP Shared Secret (max. 248 bytes)");
    addLabel(p3, secretLabel, 8, 90, 300);
    m_secret = addBox(p3, QStringLiteral("Text8"), secretLabel, 8, 108, 336);
    m_secret->setMaxLength(248);
    addLabel(p3, QStringLiteral("(Note: APOP only works on custom eMail servers)"), 8, 136, 336);
    // Like the start-at-login box, this is outside m_checks and has no handler here.
    m_keyring = new QCheckBox(QStringLiteral("Keep Passwords In The Desktop Keyring"), p3);
    m_keyring->setObjectName(QStringLiteral("CheckKeyring"));
    m_keyring->setGeometry(8, 166, kSubPageSize.width() - 16, kRow);
    m_keyring->setToolTip(QStringLiteral(
        "Moves every account's password from the username file into the desktop's keyring "
        "(GNOME Keyring, KWallet, KeePassXC); off, they come back into the file"));
    m_defaults[2] =
        addButton(p3, QStringLiteral("Command12"), QStringLiteral("Defaults"), 8, 204, 70);
    addArrow(p3, QStringLiteral("Label13"), QStringLiteral("<"), 130, 2);

    // activated fires only on a user's choice, not on setCurrentIndex, so loading or restoring
    // defaults stores no format through here. For example, picking the third entry (index 2)
    // stores format 3.
    connect(m_dateFormat, &QComboBox::activated, this, [this](int index) {
        // An empty choice counts as the first entry.
        m_choices.setDateFormat(index + 1);
        // An index of -1 stores 0, and the box is then put back on its first entry so it never
        // shows nothing.
        if (index < 0)
            m_dateFormat->setCurrentIndex(0);
    });
    // Page 1 is the one visible at first.
    showSubPage(1);
}

// page must be 1 to 3, because page - 1 indexes both the name table and m_pages. Each frame has
// the fixed kSubPageSize, and placeSubPages later centres it.
QWidget* SettingsPage::makeSubPage(int page, const QString& title) {
    auto* frame = new QGroupBox(title, this);
    const char* names[] = {"Frame2", "Frame4", "Frame5"};
    frame->setObjectName(QString::fromLatin1(names[page - 1]));
    frame->resize(kSubPageSize);
    // The page number sits in the top right corner, 40 pixels in from the right edge and 34 wide.
    auto* pageLabel = new QLabel(QStringLiteral("P. %1").arg(page), frame);
    pageLabel->setGeometry(kSubPageSize.width() - 40, 2, 34, 16);
    pageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pages[static_cast<std::size_t>(page - 1)] = frame;
    return frame;
}

// The object name is "Check" plus the option's number, and that number less one is the box's slot
// in m_checks, so option numbers must run from 1 to 12.
QCheckBox* SettingsPage::addCheck(QWidget* page, OptionCheck option, const QString& caption,
                                  int y) {
    const int number = static_cast<int>(option);
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(QStringLiteral("Check%1").arg(number));
    box->setAccessibleName(caption);
    box->setGeometry(8, y, kSubPageSize.width() - 16, kRow);
    m_checks[static_cast<std::size_t>(number - 1)] = box;
    // A box changes by a click, the keyboard or an assistive technology's "Toggle" action; all
    // of them act alike. The program's own setting of the boxes (showValues) is not a change.
    connect(box, &QCheckBox::toggled, this, [this, option](bool on) {
        // setOption returns true when the option also needs the sound on. Ticking SoundOnNewMail
        // here fires that box's own toggled handler, which sets its working value and emits its
        // optionChanged before this option's signal goes out. If the sound box is already ticked,
        // nothing more happens.
        if (m_choices.setOption(option, on))
            check(OptionCheck::SoundOnNewMail)->setChecked(true);
        Q_EMIT optionChanged(option, on);
    });
    return box;
}

// Plain text, so a caption is never read as markup. Every label is 18 pixels high.
QLabel* SettingsPage::addLabel(QWidget* page, const QString& text, int x, int y, int width) {
    auto* label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, width, 18);
    return label;
}

// The accessible name gives screen readers the caption shown beside the box, because the box and
// its label are placed by geometry, not paired by a layout.
QLineEdit* SettingsPage::addBox(QWidget* page, const QString& name, const QString& label, int x,
                                int y, int width) {
    auto* box = new QLineEdit(page);
    box->setObjectName(name);
    box->setAccessibleName(label);
    box->setGeometry(x, y, width, 24);
    return box;
}

QPushButton* SettingsPage::addButton(QWidget* page, const QString& name, const QString& caption,
                                     int x, int y, int width) {
    auto* button = new QPushButton(caption, page);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->setGeometry(x, y, width, 24);
    return button;
}

ClickableLabel* SettingsPage::addArrow(QWidget* page, const QString& name, const QString& arrow,
                                       int x, int target) {
    auto* label = new ClickableLabel(arrow, page);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(arrow + QStringLiteral(" (more settings)"));
    // Every arrow sits on the bottom row at y 206, with its "(more settings)" text placed just to
    // its right.
    label->setGeometry(x, 206, 14, 20);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setCursor(Qt::PointingHandCursor);
    // Pages 2 and 3 (the server time-out among them) are reached by Tab and Space too.
    label->makeKeyboardReachable();
    auto* more = new QLabel(QStringLiteral("(more settings)"), page);
    more->setTextFormat(Qt::PlainText);
    more->setGeometry(x + 14, 208, 92, 18);
    connect(label, &ClickableLabel::clicked, this, [this, label, target] {
        // Read before showSubPage hides the page that holds the label, which would take the focus
        // away. Having the focus at this point is taken as the sign of a keyboard activation.
        const bool byKeyboard = label->hasFocus();
        showSubPage(target);
        // The keyboard goes on where the eyes go: into the page just shown.
        if (!byKeyboard)
            return;
        QWidget* shown = subPage(target);
        // Walks the focus chain once around from the page frame and stops at the first child of
        // that page that is visible, enabled and reachable by Tab. If none qualifies, the loop
        // comes back to the frame and the focus stays wherever Qt left it.
        for (QWidget* next = shown->nextInFocusChain(); next != shown;
             next = next->nextInFocusChain()) {
            if (shown->isAncestorOf(next) && next->isVisibleTo(shown) && next->isEnabled() &&
                (next->focusPolicy() & Qt::TabFocus) != 0) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
    return label;
}

// A page number outside 1 to 3 hides all three sub-pages.
void SettingsPage::showSubPage(int page) {
    for (int i = 1; i <= 3; ++i)
        subPage(i)->setVisible(i == page);
}

// Centres by integer halves. For example, a page 400 by 300 puts every sub-page at ((400-356)/2,
// (300-236)/2) = (22, 32). Nothing here calls it on resize.
void SettingsPage::placeSubPages() {
    const QPoint topLeft((width() - kSubPageSize.width()) / 2,
                         (height() - kSubPageSize.height()) / 2);
    for (QWidget* page : m_pages)
        page->move(topLeft);
}

void SettingsPage::showStepBoxesAsReadOnly() {
    // The grey of a read-only box, whatever colour the page itself takes from the theme.
    const QColor readOnly = QApplication::palette().color(QPalette::Window);
    for (QLineEdit* box : {m_interval, m_timeout}) {
        box->setReadOnly(true);
        box->setCursor(Qt::ArrowCursor);
        QPalette colours = box->palette();
        colours.setColor(QPalette::Base, readOnly);
        box->setPalette(colours);
    }
}

// After a palette change, each box's own palette still holds the old Window colour, so the boxes
// are recoloured from the new application palette.
void SettingsPage::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        showStepBoxesAsReadOnly();
}

void SettingsPage::showValues() {
    // Each box's signals are blocked only for its own setChecked, so loading values neither writes
    // them back through setOption nor emits optionChanged.
    for (const OptionField& option : kOptionFields) {
        const QSignalBlocker quiet(check(option.check));
        // option.working is a pointer to a bool member of Options, chosen for each field in
        // kOptionFields.
        check(option.check)->setChecked(m_settings.options.*option.working);
    }
    m_interval->setText(QString::number(m_settings.options.recheckMinutes));
    m_timeout->setText(QString::number(m_settings.options.timeoutSeconds()));
}

} // namespace mervantic
