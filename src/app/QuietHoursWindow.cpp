/*
 * A dialog for choosing a daily quiet period: a check box switches it on, and two time boxes give
 * its start and end in hours and minutes. The constructor builds the widgets and ends with
 * showHours on an empty QuietHours, so the dialog opens on the usual night with the time boxes
 * disabled until a caller fills it. On OK, chosenHours reads the boxes and the chosen signal
 * carries them before the dialog closes. Cancel closes it with no signal.
 */
#include "app/QuietHoursWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace mervantic {

namespace {

// Shown whenever no hours are kept: from 22:00 until 07:00, so the from time is later in the day
// than the until time.
const QTime kUsualFrom(22, 0);
const QTime kUsualUntil(7, 0);

// The box is parented to the dialog, so Qt deletes it along with the dialog. The HH:mm format
// limits display and editing to 24-hour hours and minutes.
QTimeEdit* timeBox(const char* name, QWidget* parent) {
    auto* box = new QTimeEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("HH:mm"));
    return box;
}

} // namespace

QuietHoursWindow::QuietHoursWindow(QWidget* parent)
    : QDialog(parent)
    , m_on(new QCheckBox(QStringLiteral("&Quiet Every Day"), this))
    , m_from(timeBox("TimeQuietFrom", this))
    , m_until(timeBox("TimeQuietUntil", this)) {
    setObjectName(QStringLiteral("frmQuietHours"));
    setWindowTitle(QStringLiteral("Mervantic - Quiet Hours"));
    m_on->setObjectName(QStringLiteral("CheckQuietHours"));
    auto* note = new QLabel(
        QStringLiteral("No sound, no alarm and no pop-up then; the mail list and the icon still "
                       "show new mail. With \"Sound When Do Not Disturb Ends\" the sound comes "
                       "at the end."),
        this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(m_on);
    form->addRow(QStringLiteral("&From"), m_from);
    form->addRow(QStringLiteral("&Until"), m_until);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // Keeps the time boxes usable only while the check box is ticked. showHours sets the same
    // state directly, because setChecked emits toggled only when the state really changes.
    const auto enableTimes = [this](bool on) {
        m_from->setEnabled(on);
        m_until->setEnabled(on);
    };
    connect(m_on, &QCheckBox::toggled, this, enableTimes);
    // The signal goes out before accept(), so receivers get the choice while the dialog is still
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Q_EMIT chosen(chosenHours());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showHours({});
}

void QuietHoursWindow::showHours(const QuietHours& hours) {
    m_on->setChecked(hours.on());
    m_from->setTime(hours.on() ? hours.from : kUsualFrom);
    m_until->setTime(hours.on() ? hours.until : kUsualUntil);
    m_from->setEnabled(hours.on());
    m_until->setEnabled(hours.on());
}

// An unticked box yields an empty QuietHours whatever the time boxes show; the times are read only
// when it is ticked.
QuietHours QuietHoursWindow::chosenHours() const {
    if (!m_on->isChecked())
        return {};
    return {m_from->time(), m_until->time()};
}

} // namespace mervantic
