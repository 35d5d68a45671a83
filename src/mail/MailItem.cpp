/*
 * Builds a row's single text from its eight fields and records where each field starts, so that
 * field() can slice any of them out. setAccount rebuilds that text when the row's account changes.
 */
#include "mail/MailItem.h"

namespace mervantic {

MailItem::MailItem(const std::array<QStringView, kFieldCount>& fields) {
    qsizetype size = 0;
    for (const QStringView field : fields)
        size += field.size();
    m_text.reserve(size);
    for (int i = 0; i < kFieldCount; ++i) {
        // The fields "Al", "" and "bob" start at 0, 2 and 2: an empty field has equal start and
        // end.
        m_bounds[static_cast<std::size_t>(i)] = static_cast<qint32>(m_text.size());
        m_text.append(fields[static_cast<std::size_t>(i)]);
    }
    // The closing bound gives the last field its length, as bounds[i + 1] - bounds[i].
    m_bounds[kFieldCount] = static_cast<qint32>(m_text.size());
}

void MailItem::setAccount(const QString& displayName, const AccountId& mailbox) {
    // The fields are copied into QStrings first: the views into m_text would dangle once m_text is
    // replaced.
    std::array<QString, kFieldCount> texts;
    for (int i = 0; i < kFieldCount; ++i)
        texts[static_cast<std::size_t>(i)] = field(static_cast<Field>(i)).toString();
    texts[DisplayName] = displayName;
    texts[Username] = mailbox.username;
    texts[Server] = mailbox.server;
    texts[Port] = mailbox.port;
    std::array<QStringView, kFieldCount> views;
    for (std::size_t i = 0; i < views.size(); ++i)
        views[i] = texts[i];
    const MailItem rebuilt(views);
    m_text = rebuilt.m_text;
    m_bounds = rebuilt.m_bounds;
}

} // namespace mervantic
