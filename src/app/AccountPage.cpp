/*
 * Builds the accounts group box: a tick list over the account model, captioned entry boxes, Add
 * and Delete, a security chooser, and trust and sign-in buttons. layOut places every widget by
 * hand from the page's size rather than through a layout manager. m_entryColumn holds the
 * captions, boxes and the two buttons in the order they stack. Right-button presses on the list's
 * viewport and the list's keyboard menu request both lead to menuRequested. fitSecurityBox shrinks
 * the chooser's font until its text fits the column.
 */
#include "app/AccountPage.h"

#include "app/TickListView.h"
#include "app/Twips.h"
#include "store/AccountListModel.h"
#include "store/ConnectionSettings.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

namespace mervantic {

AccountPage::AccountPage(AccountListModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Usernames"), parent) {
    auto* list = new TickListView(this);
    m_list = list;
    setObjectName(QStringLiteral("Frame3"));
    m_list->setObjectName(QStringLiteral("ListView2"));
    m_list->setAccessibleName(QStringLiteral("Usernames"));
    m_list->setModel(&model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);
    // Presses on the rows reach the viewport, not the view, so the filter goes there; eventFilter
    // picks out the right button.
    m_list->viewport()->installEventFilter(this);
    // The list's menu from the keyboard too (the menu key, Shift+F10): the help's way of
    // changing an account goes through it.
    connect(list, &TickListView::keyboardMenuRequested, this, &AccountPage::menuRequested);

    m_displayName = addBox(QStringLiteral("Text11"), QStringLiteral("Display Name"), 64);
    m_username = addBox(QStringLiteral("Text2"), QStringLiteral("Username"), 64);
    m_password = addBox(QStringLiteral("Text3"), QStringLiteral("Password"), 62);
    m_password->setEchoMode(QLineEdit::Password);
    m_server = addBox(QStringLiteral("Text4"), QStringLiteral("Server Name (pop3)"), 256);
    // A length of 0 leaves the port box at QLineEdit's own limit, since addBox sets only positive
    // lengths.
    m_port = addBox(QStringLiteral("Text5"), QStringLiteral("Port No."), 0);
    // Set before the chooser is filled, so defaultSecurity chooses from "110".
    m_port->setText(QStringLiteral("110"));
    m_add = addButton(QStringLiteral("Command3"), QStringLiteral("Add"));
    m_delete = addButton(QStringLiteral("Command4"), QStringLiteral("Delete"));
    // The buttons are neither QLabel nor QLineEdit, so the loop in layOut skips them and places
    // them by hand after the boxes.
    m_entryColumn << m_add << m_delete;
    // Added below the buttons, so that the boxes and buttons above keep their places.
    m_securityCaption = new QLabel(QStringLiteral("Security"), this);
    m_security = new QComboBox(this);
    m_security->setObjectName(QStringLiteral("ComboSecurity"));
    m_security->setAccessibleName(QStringLiteral("Security"));
    // Each item keeps its Security as int data, which findData below looks up.
    for (const Security security : kSecurities)
        m_security->addItem(securityText(security), static_cast<int>(security));
    m_security->setCurrentIndex(
        m_security->findData(static_cast<int>(defaultSecurity(m_port->text()))));
    m_security->setToolTip(QStringLiteral(
        "TLS: encrypted from the start (port 995). STARTTLS: encrypted after the greeting, or "
        "not checked at all. STARTTLS when offered: encrypted whenever the server offers it. "
        "None: the password crosses the network as it is."));
    m_securityCaption->setBuddy(m_security);
    m_trust = addButton(QStringLiteral("CommandTrust"), QStringLiteral("Trust This Certificate"));
    m_trust->setToolTip(QStringLiteral(
        "Shows the certificate the selected account's server presented when its secure "
        "connection was refused, to trust it for that server and port"));
    // The accessible name is the visible text without the dots.
    m_signIn = addButton(QStringLiteral("CommandSignInWindow"), QStringLiteral("Sign-In..."),
                         QStringLiteral("Sign-In"));
    m_signIn->setToolTip(QStringLiteral(
        "How the selected account signs in: its password, or OAuth2 with Microsoft, Google or "
        "another provider"));
}

QPushButton* AccountPage::addButton(const QString& name, const QString& text,
                                    const QString& accessibleName) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    // An empty accessibleName falls back to the button's text.
    button->setAccessibleName(accessibleName.isEmpty() ? text : accessibleName);
    return button;
}

// The caption goes into the column just before its box, so layOut stacks each label directly above
// its box.
QLineEdit* AccountPage::addBox(const QString& name, const QString& label, int maxLength) {
    auto* caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setAccessibleName(label);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    caption->setBuddy(box);
    m_entryColumn << caption << box;
    return box;
}

// Worked: y starts at 18 and each of the five caption and box pairs adds 15 + 25 = 40, so the loop
// ends at y = 218, Add and Delete sit at 220, and y is 250 before the caption test.
void AccountPage::layOut() {
    const int top = 20;
    const int listWidth = width() - Twips::toPixels(2025);
    const int listHeight = height() - Twips::toPixels(285);
    // std::max keeps the list's width and height at least 0 on a page too small for the entry
    // column.
    m_list->setGeometry(8, top, std::max(0, listWidth - 8), std::max(0, listHeight - top + 8));
    int x = listWidth + 4;
    int y = top - 2;
    for (QWidget* widget : std::as_const(m_entryColumn)) {
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            widget->setGeometry(x, y, kEntryColumnWidth, 15);
            y += 15;
        } else if (qobject_cast<QLineEdit*>(widget) != nullptr) {
            widget->setGeometry(x, y, kEntryColumnWidth, 22);
            y += 25;
        }
    }
    m_add->setGeometry(x, y + 2, 60, 24);
    m_delete->setGeometry(x + 66, y + 2, 60, 24);
    // Below the buttons, as the page's height allows: the caption and the trust button (also in
    // the list's menu) give way first.
    y += 32;
    // With y at 250 the caption shows only when the page is at least 319 high, leaving room for
    // it, the chooser and a 30-pixel step.
    const bool roomForCaption = y + 15 + 24 + 30 <= height();
    m_securityCaption->setVisible(roomForCaption);
    if (roomForCaption) {
        m_securityCaption->setGeometry(x, y, kEntryColumnWidth, 15);
        y += 15;
    }
    // Refitted on every layout, from the page's current font.
    fitSecurityBox();
    m_security->setGeometry(x, y, kEntryColumnWidth, 24);
    y += 30;
    // Both buttons get their geometry even when hidden; each shows only when its 24-pixel height
    // fits the page.
    m_trust->setVisible(y + 24 <= height());
    m_trust->setGeometry(x, y, kEntryColumnWidth, 24);
    y += 30;
    m_signIn->setVisible(y + 24 <= height());
    m_signIn->setGeometry(x, y, kEntryColumnWidth, 24);
}

// Starting again from the page's font each time keeps earlier shrinking from adding up.
void AccountPage::fitSecurityBox() {
    // "STARTTLS when offered" is wider than the column at most desktop fonts: the box's text gets
    // a smaller size of the page's font rather than being cut.
    QFont font = this->font();
    m_security->setFont(font);
    // The window's font may be sized in pixels or in points.
    const bool pixels = font.pixelSize() > 0;
    const auto size = [&font, pixels] { return pixels ? font.pixelSize() : font.pointSizeF(); };
    const qreal smallest = pixels ? 8.0 : 6.0;
    // Stops once the text fits or the size reaches 8 pixels or 6 points; the point step is clamped
    // to the floor, so 9 pt goes 8.5, 8.0 and so on, down to 6.0 at the least.
    while (m_security->sizeHint().width() > kEntryColumnWidth && size() > smallest) {
        if (pixels)
            font.setPixelSize(font.pixelSize() - 1);
        else
            font.setPointSizeF(std::max(smallest, font.pointSizeF() - 0.5));
        m_security->setFont(font);
    }
}

bool AccountPage::eventFilter(QObject* watched, QEvent* event) {
    // Only right-button presses on the viewport emit; every event still goes to the base class, so
    // nothing is held back here.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            Q_EMIT menuRequested(mouse->globalPosition().toPoint());
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace mervantic
