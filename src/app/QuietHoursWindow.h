#pragma once

#include "store/QuietHours.h"

#include <QDialog>

class QCheckBox;
class QTimeEdit;

namespace mervantic {

// "Quiet Hours": a time of every day without sound, alarm or pop-up (the list and the icon
// still show new mail), as when the desktop's Do Not Disturb is on.
class QuietHoursWindow final : public QDialog {
    Q_OBJECT

public:
    explicit QuietHoursWindow(QWidget* parent = nullptr);

    // Shows the hours kept, or the usual night when there are none.
    void showHours(const QuietHours& hours);
    QuietHours chosenHours() const;

    QCheckBox* onCheck() const { return m_on; }
    QTimeEdit* fromBox() const { return m_from; }
    QTimeEdit* untilBox() const { return m_until; }

Q_SIGNALS:
    void chosen(const QuietHours& hours);

private:
    QCheckBox* m_on;
    QTimeEdit* m_from;
    QTimeEdit* m_until;
};

} // namespace mervantic
