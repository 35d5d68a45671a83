#pragma once

#include "mail/AccountFailure.h"
#include "mail/FailureRemedy.h"
#include "mail/MessageIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>

namespace mervantic {

inline const QString kNoMail = QStringLiteral("(no mail)");
// What an account's failure row holds as its sender; the list shows there what would mend the
// account.
inline const QString kCheckFailed = QStringLiteral("(check failed)");

enum class MailIcon { Seen = 1, New = 2 };

// What a row stands for: a message, an account whose mailbox was empty, or an account that
// could not be checked (its Subject says why). Only message rows are mail: they alone count in
// the totals, are new or seen, and are what the delete run deletes. A failure row cannot be
// ticked.
enum class RowKind : quint8 { Message, NoMail, Failed };

// One row of the mail list: a message header found on a server, the "(no mail)" row of an
// account whose mailbox was empty, or the row of an account whose check failed.
//
// The eight texts of a row are kept in one string, so that a row costs one allocation rather
// than eight and the seven that identify a message lie side by side: a check of a hundred
// thousand messages compares and frees them without chasing pointers across the heap.
class MailItem {
public:
    enum Field { DisplayName, Username, From, Subject, DateSent, Server, Port, MessageId };
    static constexpr int kFieldCount = 8;
    MailItem() = default;
    explicit MailItem(const std::array<QStringView, kFieldCount>& fields);

    QStringView field(Field which) const {
        return QStringView(m_text).sliced(m_bounds[which], m_bounds[which + 1] - m_bounds[which]);
    }

    QString displayName() const { return field(DisplayName).toString(); }
    QString username() const { return field(Username).toString(); }
    QString from() const { return field(From).toString(); }
    QString subject() const { return field(Subject).toString(); }
    QString dateSent() const { return field(DateSent).toString(); }
    QString server() const { return field(Server).toString(); }
    QString port() const { return field(Port).toString(); }
    QString messageId() const { return field(MessageId).toString(); }

    bool isNoMail() const { return kind == RowKind::NoMail; }
    bool isMessage() const { return kind == RowKind::Message; }
    bool isFailure() const { return kind == RowKind::Failed; }
    // The mailbox the row belongs to.
    AccountId mailbox() const { return {username(), server(), port()}; }
    // The row's account was changed: its display name and mailbox become these.
    void setAccount(const QString& displayName, const AccountId& mailbox);

    // The characters the row's texts take.
    qsizetype textSize() const { return m_text.size(); }
    // What the row costs in memory: the item in the list, its text's allocation (with the
    // allocator's own overhead), and what a view of the list keeps for a row.
    qsizetype cost() const;
    static constexpr qsizetype kAllocationOverhead = 48;
    static constexpr qsizetype kViewRowCost = 48;

    // The row key is the mark letter, the row number, "P" and the account password; a
    // "(no mail)" row has none (number 0). Its parts are kept apart so that adding a row copies
    // nothing.
    QString key() const {
        if (number == 0)
            return {};
        return mark + QString::number(number) + QLatin1Char('P') + password;
    }
    QChar mark = QLatin1Char('K');
    int number = 0;
    QString password;

    MailIcon icon = MailIcon::Seen;
    RowKind kind = RowKind::Message;
    // Why a failure row's account could not be checked, whole: its kind, the server's own words
    // and what would mend it. None on the other rows.
    const AccountFailure* failure() const { return m_failure.get(); }
    void setFailure(AccountFailure failure) {
        m_failure = std::make_shared<const AccountFailure>(std::move(failure));
    }
    // What a failure row offers the user to mend its account.
    Remedy remedy() const { return m_failure ? m_failure->remedy() : Remedy::CheckAgain; }
    bool checked = false;
    // What tells the message from the others of its mailbox (a message row only).
    MessageDigest digest;
    // The message's unique id on its server (UIDL); empty where the server gave none.
    QByteArray uniqueId;

private:
    // Shared by the copies a check and the views make of a row; failure rows are few.
    std::shared_ptr<const AccountFailure> m_failure;
    QString m_text;
    // Where each field starts in m_text, and where the last one ends.
    std::array<qint32, kFieldCount + 1> m_bounds{};
};

inline qsizetype MailItem::cost() const {
    constexpr qsizetype kFixedCost =
        qsizetype{sizeof(MailItem)} + kAllocationOverhead + kViewRowCost;
    return kFixedCost + m_text.size() * qsizetype{sizeof(QChar)} +
           (uniqueId.isEmpty() ? 0 : kAllocationOverhead + uniqueId.size());
}

} // namespace mervantic
