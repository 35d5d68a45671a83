/*
 * Holds the list's rows in order, numbered from 1, with running totals of cost, new messages and
 * failure rows. It tells views of each change through signals sent before and after. Message rows
 * take their new or seen icon from the seen memory, and foldIntoMemory and rememberMailbox write
 * icons back into it. Account moves and forgets go to both the seen and header memories. Failure
 * rows are never ticked. Deleting turns an account whose rows all go into a "(no mail)" row.
 */
#include "mail/MailList.h"

#include <algorithm>

namespace mervantic {

namespace {

// Compares views against the mailbox's strings without copying the row's fields.
bool inMailbox(const MailItem& item, const AccountId& mailbox) {
    return item.field(MailItem::Username) == mailbox.username &&
           item.field(MailItem::Server) == mailbox.server &&
           item.field(MailItem::Port) == mailbox.port;
}

// Only the display name and user name survive. Server and port become kNoMail, so inMailbox no
// longer matches the row.
MailItem noMailRowOf(const MailItem& item) {
    MailItem emptied({item.field(MailItem::DisplayName), item.field(MailItem::Username), kNoMail,
                      kNoMail, kNoMail, kNoMail, kNoMail, kNoMail});
    emptied.icon = MailIcon::Seen;
    emptied.kind = RowKind::NoMail;
    return emptied;
}

// Unlike inMailbox, this also compares the password, so two accounts on one mailbox with different
// passwords are told apart.
bool sameAccount(const MailItem& a, const MailItem& b) {
    return a.field(MailItem::Username) == b.field(MailItem::Username) && a.password == b.password &&
           a.field(MailItem::Server) == b.field(MailItem::Server) &&
           a.field(MailItem::Port) == b.field(MailItem::Port);
}

} // namespace

void MailList::append(MailItem item) {
    // New rows take the next 1-based row number.
    const int row = count() + 1;
    Q_EMIT aboutToAppend(row, row);
    m_cost += item.cost();
    if (item.icon == MailIcon::New)
        ++m_newMessageCount;
    m_rows.push_back(std::move(item));
    Q_EMIT appended();
}

void MailList::changeAccount(const AccountId& from, const AccountId& to, const QString& displayName,
                             const QString& password) {
    if (from != to) {
        // What the list shows of the old mailbox is remembered first, so that it moves too.
        foldIntoMemory();
        m_memory.moveMailbox(from, to);
        m_headers.moveMailbox(from, to);
        Q_EMIT seenMemoryChanged();
        Q_EMIT headerMemoryChanged();
    }
    int first = 0;
    int last = 0;
    for (int row = 1; row <= count(); ++row) {
        MailItem& item = m_rows[static_cast<std::size_t>(row - 1)];
        // "(no mail)" rows hold kNoMail as server and port, so they never match here.
        if (item.mailbox() != from)
            continue;
        item.setAccount(displayName, to);
        item.password = password;
        first = first == 0 ? row : first;
        last = row;
    }
    // No row belonged to the old mailbox: nothing changed and no signal is sent.
    if (first == 0)
        return;
    // The new names change each row's text size, and so the cost.
    recount();
    Q_EMIT rowsChanged(first, last);
}

void MailList::takeSnapshotAndClear() {
    foldIntoMemory();
    const auto previousCount = m_rows.size();
    removeAll();
    // The next check most likely finds as many messages again.
    m_rows.reserve(previousCount);
}

void MailList::addMessageRow(const QString& displayName, const QString& username,
                             const QString& password, const QString& from, const QString& subject,
                             const QString& dateShown, const QString& server, const QString& port,
                             const QString& messageId, const QString& dateSent,
                             QByteArrayView uniqueId) {
    MailItem item({displayName, username, from, subject, dateShown, server, port, messageId});
    // The number is the row's position when added; key() builds on it.
    item.number = count() + 1;
    item.password = password;
    item.uniqueId = uniqueId.toByteArray();
    item.digest = MessageDigest::of(from, subject, dateSent, messageId, uniqueId);
    const AccountId mailbox{username, server, port};
    // Looked up by the digest that includes the unique id.
    std::optional<MailIcon> known = m_memory.find(mailbox, item.digest);
    // Seen before the server's ids were read: remembered by the headers alone.
    if (!known && !uniqueId.isEmpty() && m_memory.knowsMailbox(mailbox))
        known = m_memory.find(mailbox, MessageDigest::of(from, subject, dateSent, messageId));
    // A message the memory does not know is new.
    item.icon = known.value_or(MailIcon::New);
    append(std::move(item));
}

void MailList::forgetMailbox(const AccountId& mailbox) {
    m_memory.forgetMailbox(mailbox);
    m_headers.forgetMailbox(mailbox);
    Q_EMIT seenMemoryChanged();
    Q_EMIT headerMemoryChanged();
}

std::vector<MailItem> MailList::messageRowsOf(const AccountId& mailbox) const {
    std::vector<MailItem> rows;
    for (const MailItem& item : m_rows) {
        if (item.isMessage() && inMailbox(item, mailbox))
            rows.push_back(item);
    }
    return rows;
}

std::vector<MailItem> MailList::rowsOfAccount(const QString& displayName,
                                              const AccountId& mailbox) const {
    std::vector<MailItem> rows;
    for (const MailItem& item : m_rows) {
        // A "(no mail)" row names only the account and its user name.
        const bool ours = item.isNoMail() ? item.displayName() == displayName &&
                                                item.field(MailItem::Username) == mailbox.username
                                          : inMailbox(item, mailbox);
        if (ours)
            rows.push_back(item);
    }
    return rows;
}

void MailList::addKeptRow(MailItem item) {
    item.number = count() + 1;
    // The memory can only make a kept row seen; otherwise it keeps its own icon.
    if (m_memory.lookup(item.mailbox(), item.digest) == MailIcon::Seen)
        item.icon = MailIcon::Seen;
    append(std::move(item));
}

void MailList::addNoMailRow(const QString& displayName, const QString& username) {
    MailItem item({displayName, username, kNoMail, kNoMail, kNoMail, kNoMail, kNoMail, kNoMail});
    item.icon = MailIcon::Seen;
    item.kind = RowKind::NoMail;
    append(std::move(item));
}

void MailList::addFailureRow(const QString& displayName, const AccountId& account,
                             AccountFailure failure) {
    // The Subject holds the failure's words; the date and Message-ID stay empty.
    MailItem item({displayName, account.username, kCheckFailed, failure.words(), QString(),
                   account.server, account.port, QString()});
    item.icon = MailIcon::Seen;
    item.kind = RowKind::Failed;
    item.setFailure(std::move(failure));
    ++m_failureRows;
    append(std::move(item));
}

void MailList::setSeenMemory(SeenMemory memory) {
    m_memory = std::move(memory);
}

void MailList::rememberMailbox(const AccountId& mailbox, int firstRow) {
    // Rows before firstRow are forgotten, not remembered again.
    m_memory.forgetMailbox(mailbox);
    // From the last row back, so that the first of identical rows is the one remembered.
    for (int row = count(); row >= std::max(firstRow, 1); --row) {
        const MailItem& item = at(row);
        if (item.isMessage() && inMailbox(item, mailbox))
            m_memory.remember(mailbox, item.digest, item.icon);
    }
    Q_EMIT seenMemoryChanged();
}

void MailList::foldIntoMemory() {
    bool any = false;
    AccountId mailbox;
    // From the last row back, so that the first of identical rows is the one remembered. The
    // rows of a mailbox follow each other: its names are taken once for all of them.
    for (auto item = m_rows.crbegin(); item != m_rows.crend(); ++item) {
        if (!item->isMessage())
            continue;
        // Rows of one mailbox follow each other, so the mailbox is rebuilt only where it changes.
        if (!any || !inMailbox(*item, mailbox))
            mailbox = item->mailbox();
        m_memory.remember(mailbox, item->digest, item->icon);
        any = true;
    }
    if (any)
        Q_EMIT seenMemoryChanged();
}

void MailList::removeAll() {
    Q_EMIT aboutToReset();
    m_rows.clear();
    m_cost = 0;
    m_newMessageCount = 0;
    m_failureRows = 0;
    Q_EMIT reset();
}

void MailList::removeRow(int row) {
    Q_EMIT aboutToRemove(row, row);
    // The totals are taken from the row before it is erased.
    m_cost -= at(row).cost();
    if (at(row).icon == MailIcon::New)
        --m_newMessageCount;
    if (at(row).isFailure())
        --m_failureRows;
    m_rows.erase(m_rows.begin() + (row - 1));
    Q_EMIT removed();
}

void MailList::markAllSeen() {
    if (m_rows.empty())
        return;
    for (MailItem& item : m_rows)
        item.icon = MailIcon::Seen;
    m_newMessageCount = 0;
    Q_EMIT rowsChanged(1, count());
    foldIntoMemory();
}

void MailList::setIcon(int row, MailIcon icon) {
    MailItem& item = m_rows.at(static_cast<std::size_t>(row - 1));
    // New to Seen gives -1, Seen to New +1, and the same icon 0.
    m_newMessageCount += (icon == MailIcon::New ? 1 : 0) - (item.icon == MailIcon::New ? 1 : 0);
    item.icon = icon;
    Q_EMIT rowsChanged(row, row);
}

void MailList::setMark(int row, QChar mark) {
    m_rows.at(static_cast<std::size_t>(row - 1)).mark = mark;
    Q_EMIT rowsChanged(row, row);
}

void MailList::makeNoMailRow(int row) {
    MailItem& item = m_rows.at(static_cast<std::size_t>(row - 1));
    MailItem emptied = noMailRowOf(item);
    // The cost changes by the difference between the two rows' costs.
    m_cost += emptied.cost() - item.cost();
    if (item.icon == MailIcon::New)
        --m_newMessageCount;
    item = std::move(emptied);
    Q_EMIT rowsChanged(row, row);
}

int MailList::removeDeletedRows() {
    constexpr QChar kDeleted = QLatin1Char('D');
    const auto deleted = [&](const MailItem& item) {
        return item.isMessage() && item.mark == kDeleted;
    };
    if (std::none_of(m_rows.begin(), m_rows.end(), deleted))
        return 0;
    // An account whose rows all went keeps its first row, as a "(no mail)" row.
    std::vector<bool> keepsNoMailRow(m_rows.size(), false);
    std::size_t first = 0;
    bool allDeleted = false;
    const MailItem* previous = nullptr;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const MailItem& item = m_rows[i];
        if (!item.isMessage())
            continue;
        // Runs of message rows of one account are found by comparing neighbours. Rows that are not
        // messages are skipped and do not break a run.
        if (previous == nullptr || !sameAccount(item, *previous)) {
            if (previous != nullptr && allDeleted)
                keepsNoMailRow[first] = true;
            first = i;
            allDeleted = true;
        }
        allDeleted = allDeleted && deleted(item);
        previous = &item;
    }
    // The last run has no following account to close it.
    if (previous != nullptr && allDeleted)
        keepsNoMailRow[first] = true;

    Q_EMIT aboutToReset();
    std::vector<MailItem> kept;
    kept.reserve(m_rows.size());
    int gone = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // With an account's three rows all marked 'D', its first becomes "(no mail)" and the other
        // two go: gone is 3.
        if (keepsNoMailRow[i]) {
            kept.push_back(noMailRowOf(m_rows[i]));
            ++gone;
        } else if (deleted(m_rows[i])) {
            ++gone;
        } else {
            kept.push_back(std::move(m_rows[i]));
        }
    }
    m_rows = std::move(kept);
    // Totals are rebuilt from scratch after the rows are swapped.
    recount();
    Q_EMIT reset();
    return gone;
}

void MailList::recount() {
    m_cost = 0;
    m_newMessageCount = 0;
    m_failureRows = 0;
    for (const MailItem& item : m_rows) {
        m_cost += item.cost();
        m_newMessageCount += item.icon == MailIcon::New ? 1 : 0;
        m_failureRows += item.isFailure() ? 1 : 0;
    }
}

bool MailList::isItemChecked(int row) const {
    return row >= 1 && row <= count() && at(row).checked;
}

void MailList::checkItem(int row) {
    // Failure rows cannot be ticked.
    if (row < 1 || row > count() || at(row).isFailure())
        return;
    m_rows[static_cast<std::size_t>(row - 1)].checked = true;
    Q_EMIT rowsChanged(row, row);
}

void MailList::uncheckItem(int row) {
    if (row < 1 || row > count())
        return;
    m_rows[static_cast<std::size_t>(row - 1)].checked = false;
    Q_EMIT rowsChanged(row, row);
}

void MailList::setAllChecked(bool checked) {
    // When tickOperationsAllowed is false, no tick changes.
    if (!tickOperationsAllowed())
        return;
    for (MailItem& item : m_rows)
        item.checked = checked && !item.isFailure();
    Q_EMIT rowsChanged(1, count());
}

void MailList::checkAll() {
    setAllChecked(true);
}

void MailList::uncheckAll() {
    setAllChecked(false);
}

void MailList::setCheckedForUser(int row, bool checked) {
    if (!tickOperationsAllowed() || row < 1 || row > count())
        return;
    const MailItem selected = at(row);
    for (MailItem& item : m_rows) {
        // Matched by mailbox only, so rows of another password on the same mailbox are ticked too.
        if (item.field(MailItem::Username) == selected.field(MailItem::Username) &&
            item.field(MailItem::Server) == selected.field(MailItem::Server) &&
            item.field(MailItem::Port) == selected.field(MailItem::Port) && !item.isFailure())
            item.checked = checked;
    }
    Q_EMIT rowsChanged(1, count());
}

void MailList::checkAllForUser(int row) {
    setCheckedForUser(row, true);
}

void MailList::uncheckAllForUser(int row) {
    setCheckedForUser(row, false);
}

void MailList::setDeleteFunctionsEnabled(bool on) {
    m_deleteFunctionsEnabled = on;
    // Turning the delete functions off unticks every row.
    if (!on) {
        for (MailItem& item : m_rows)
            item.checked = false;
    }
    Q_EMIT deleteFunctionsEnabledChanged(on);
    if (!m_rows.empty())
        Q_EMIT rowsChanged(1, count());
}

void MailList::setEnabled(bool enabled) {
    // No signal is sent when the state is unchanged.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged(enabled);
}

} // namespace mervantic
