#include "app/StatusBar.h"

#include <QMouseEvent>
#include <QRegularExpression>

namespace mervantic {

StatusBar::StatusBar(QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    // A screen reader reads the status text itself as the bar's name.
    setAccessibleDescription(QStringLiteral("Status"));
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(4);
}

void StatusBar::showText(const QString& text) {
    m_full = visibleText(text);
    setToolTip(text.isEmpty() ? QString() : plainToolTip(m_full));
    fit();
}

void StatusBar::fit() {
    const int room = contentsRect().width() - indent() * 2;
    if (fontMetrics().horizontalAdvance(m_full) <= room) {
        setText(m_full);
        return;
    }
    // "..Check Complete: 2 New Mail Items -Total Items: 9 - 1 Account Failed: Work" becomes
    // "1 Account Failed: Work - ..Check Complete: 2 New Mail Items -Total Items: 9".
    static const QRegularExpression failedAtEnd(
        QStringLiteral("^(.*) - (\\d+ Accounts? Failed: .*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = failedAtEnd.match(m_full);
    setText(found.hasMatch() ? found.captured(2) + QStringLiteral(" - ") + found.captured(1)
                             : m_full);
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        showText(QString());
    QLabel::mousePressEvent(event);
}

} // namespace mervantic
