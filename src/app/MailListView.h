#pragma once

#include "app/TickListView.h"

#include <QIcon>

namespace mervantic {

class MailListModel;

// The mail list on the "Mail Window" page. It shows the model straight, without a proxy in
// between, and with rows of one height, so that adding rows costs the same however long the
// list already is.
class MailListView final : public TickListView {
    Q_OBJECT

public:
    explicit MailListView(MailListModel& model, QWidget* parent = nullptr);

    // A closed, bright envelope for a new row, an open grey one for a seen row.
    static QIcon seenIcon();
    static QIcon newIcon();
    // A red circle with a white bar: the account could not be checked.
    static QIcon failedIcon();
    // A failed row's words in `width`: the account and what failed first, what mends it last;
    // where the row is wider than that, the middle of the reason gives way.
    static QString failureLine(const QModelIndex& index, const QFontMetrics& metrics, int width);

Q_SIGNALS:
    // A right-button release over the list, or the keyboard's menu key (at the current row),
    // for its popup menu.
    void menuRequested(const QPoint& globalPosition);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A failed account's row spans the list, so that what failed and what to do are read
    // whole at any width rather than cut to the columns'.
    void spanFailedRows(int first, int last);
};

} // namespace mervantic
