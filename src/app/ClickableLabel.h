#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace mervantic {

// A label that reports a left click, for the settings pages' navigation arrows. Made reachable by
// the keyboard, it takes the focus in the Tab order, shows it by an underline, and Space or
// Return act as the click.
class ClickableLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void makeKeyboardReachable() { setFocusPolicy(Qt::StrongFocus); }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            Q_EMIT clicked();
        QLabel::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (focusPolicy() != Qt::NoFocus && event->modifiers() == Qt::NoModifier &&
            (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Q_EMIT clicked();
            event->accept();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        underline(true);
        QLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        underline(false);
        QLabel::focusOutEvent(event);
    }

private:
    void underline(bool on) {
        QFont shown = font();
        shown.setUnderline(on);
        setFont(shown);
    }
};

} // namespace mervantic
