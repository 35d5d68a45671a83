#pragma once

#include "store/VisibleText.h"

#include <QLabel>

namespace mervantic {

// The one status text along the bottom of the window. A right press clears it.
class StatusBar final : public QLabel {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);
    // One line, which may quote a server: shown as sent, never acted on. Where the window is
    // too narrow for all of it, the failed accounts it ends with are named first, so that the
    // cut falls on the counts; the tool tip holds it whole, as said.
    void showText(const QString& text);
    // The line as it was said, whatever order the width shows it in.
    const QString& fullText() const { return m_full; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString m_full;
};

} // namespace mervantic
