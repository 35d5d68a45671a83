#pragma once

#include "finder/AccountFinder.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace mervantic {

// "Add Account By E-Mail Address": the user gives an address (and the password, which nothing
// sends while finding); the search runs beside the window and shows what it asks and finds as
// it goes; the proposal lists each box with where it came from, and what must be done first.
// Nothing becomes an account until the user presses "Use This Account".
class AddressWindow final : public QWidget {
    Q_OBJECT

public:
    AddressWindow(AccountFinder::Setup setup, QWidget* parent = nullptr);

    void showAndFocus();

    QLineEdit* addressBox() const { return m_address; }
    QLineEdit* passwordBox() const { return m_password; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* useButton() const { return m_use; }
    QPlainTextEdit* searchLog() const { return m_log; }
    QTreeWidget* proposalList() const { return m_fields; }
    QLabel* noteLabel() const { return m_note; }
    AccountFinder& finder() { return m_finder; }

    // What "Use This Account" does with the proposal and the password typed; true when the
    // account was added, and the window closes. Otherwise the window stays as it was (what
    // stood in the way was said), so that the user can change the password and try again.
    using Accept = std::function<bool(const Finding& finding, const QString& password)>;
    void setAccept(Accept accept) { m_accept = std::move(accept); }

private:
    void findOrStop();
    void onFinished(const std::optional<Finding>& best);
    void showProposal(const Finding& finding);
    void say(const QString& line);

    void use();

    AccountFinder m_finder;
    Accept m_accept;
    std::optional<Finding> m_proposal;
    QLineEdit* m_address;
    QLineEdit* m_password;
    QPushButton* m_find;
    QPlainTextEdit* m_log;
    QTreeWidget* m_fields;
    QLabel* m_note;
    QPushButton* m_use;
    QPushButton* m_close;
};

} // namespace mervantic
