/*
 * Keeps the user's accounts as a vector addressed by 1-based row numbers, finds a row by the
 * account's identity, sets and reads check marks, and turns a port text into the number a
 * connection needs.
 */
#include "store/AccountList.h"

namespace mervantic {

std::optional<int> portNumber(const QString& port, QString* why) {
    bool isNumber = false;
    // Blanks around the number are dropped, so " 995 " gives 995, while "0", "70000" and "pop"
    // give nothing.
    const int number = port.trimmed().toInt(&isNumber);
    if (isNumber && number >= 1 && number <= 65535)
        return number;
    if (why != nullptr)
        *why = QStringLiteral("Port No. \"%1\" Is Not A Port Number (1 To 65535)").arg(port);
    return std::nullopt;
}

const AccountRow& AccountList::at(int row) const {
    // Row 1 is index 0, so row 0, or one past the count, makes std::vector::at throw
    // std::out_of_range.
    return m_rows.at(static_cast<std::size_t>(row - 1));
}

AccountRow& AccountList::at(int row) {
    return m_rows.at(static_cast<std::size_t>(row - 1));
}

void AccountList::append(AccountRow row) {
    m_rows.push_back(std::move(row));
}

void AccountList::insert(int row, AccountRow account) {
    m_rows.insert(m_rows.begin() + (row - 1), std::move(account));
}

void AccountList::remove(int row) {
    m_rows.erase(m_rows.begin() + (row - 1));
}

int AccountList::rowOf(const AccountId& account) const {
    for (int row = 1; row <= count(); ++row) {
        if (at(row).id() == account)
            return row;
    }
    return 0;
}

bool AccountList::isItemChecked(int row) const {
    return row >= 1 && row <= count() && at(row).checked;
}

void AccountList::checkItem(int row) {
    if (row >= 1 && row <= count())
        at(row).checked = true;
}

void AccountList::uncheckItem(int row) {
    if (row >= 1 && row <= count())
        at(row).checked = false;
}

} // namespace mervantic
