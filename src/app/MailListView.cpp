#include "app/MailListView.h"

#include "mail/FailureRemedy.h"
#include "mail/MailListModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace mervantic {

namespace {

// A small envelope: closed and bright when new, open and grey when seen.
QIcon envelope(bool isNew) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor paper = isNew ? QColor(255, 214, 64) : QColor(226, 226, 226);
    const QColor ink = isNew ? QColor(140, 90, 0) : QColor(120, 120, 120);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(paper);
    painter.drawRect(QRectF(1.5, 4.5, 13, 9));
    if (isNew) {
        painter.drawLine(QPointF(1.5, 4.5), QPointF(8, 10));
        painter.drawLine(QPointF(14.5, 4.5), QPointF(8, 10));
    } else {
        painter.drawLine(QPointF(1.5, 4.5), QPointF(8, 1));
        painter.drawLine(QPointF(14.5, 4.5), QPointF(8, 1));
    }
    return QIcon(pixmap);
}

// Paints a failed row's first cell, which spans the row, with the whole failure: the account and
// what failed first, what mends it last; where the list shows less than all of it, the middle of
// the reason gives way, so that the three are read at any width. The model's cells stay as they
// are for screen readers and copying.
class FailedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != 0)
            return;
        const QVariant line = index.data(MailListModel::FailureLineRole);
        if (!line.isValid())
            return;
        const auto* view = qobject_cast<const QAbstractItemView*>(option->widget);
        if (view == nullptr) {
            option->text = line.toString();
            return;
        }
        // The part of the row in view, less the icon and the cell's margins.
        const int shown = std::min(option->rect.right(), view->viewport()->width()) -
                          option->rect.left() - option->decorationSize.width() - 16;
        option->text = MailListView::failureLine(index, option->fontMetrics, shown);
    }
};

} // namespace

QString MailListView::failureLine(const QModelIndex& index, const QFontMetrics& metrics,
                                  int width) {
    const QString whole = index.data(MailListModel::FailureLineRole).toString();
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const QString lead =
        index.siblingAtColumn(MailListModel::DisplayName).data().toString() + QStringLiteral(": ");
    const QString reason = index.siblingAtColumn(MailListModel::Subject).data().toString();
    const auto remedy = static_cast<Remedy>(index.data(MailListModel::RemedyRole).toInt());
    // What mends it with the key that does it, else in its fewest words.
    for (const QString& mend :
         {index.siblingAtColumn(MailListModel::From).data().toString(), remedyWords(remedy)}) {
        const QString tail = QStringLiteral(" - ") + mend;
        const int room = width - metrics.horizontalAdvance(lead) - metrics.horizontalAdvance(tail);
        if (room >= metrics.horizontalAdvance(QStringLiteral("MMMMMMMM")))
            return lead + metrics.elidedText(reason, Qt::ElideRight, room) + tail;
    }
    // Too narrow for any of the reason beside it: the account and what failed, cut at the end.
    return whole;
}

QIcon MailListView::seenIcon() {
    return envelope(false);
}

QIcon MailListView::newIcon() {
    return envelope(true);
}

QIcon MailListView::failedIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(140, 0, 0), 1));
    painter.setBrush(QColor(214, 40, 40));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(4, 7, 8, 2.5));
    return QIcon(pixmap);
}

MailListView::MailListView(MailListModel& model, QWidget* parent)
    : TickListView(parent) {
    setObjectName(QStringLiteral("ListView1"));
    setAccessibleName(QStringLiteral("Mail list"));
    model.setIcons(seenIcon(), newIcon(), failedIcon());
    setModel(&model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The keyboard's menu (the menu key, Shift+F10) opens over the current row, so that it can
    // be reached without a mouse; the mouse's comes with the button's release.
    connect(this, &TickListView::keyboardMenuRequested, this, &MailListView::menuRequested);
    setItemDelegate(new FailedRowDelegate(this));
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { spanFailedRows(first, last); });
    connect(&model, &QAbstractItemModel::modelReset, this,
            [this, &model] { spanFailedRows(0, model.rowCount() - 1); });
    // A row's account changed in place keeps its kind, but a row may be replaced by another.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                spanFailedRows(topLeft.row(), bottomRight.row());
            });
    spanFailedRows(0, model.rowCount() - 1);
}

void MailListView::spanFailedRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const bool failed = model()->index(row, 0).data(MailListModel::FailureLineRole).isValid();
        if (isFirstColumnSpanned(row, {}) != failed)
            setFirstColumnSpanned(row, {}, failed);
    }
}

void MailListView::mouseReleaseEvent(QMouseEvent* event) {
    TickListView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        Q_EMIT menuRequested(event->globalPosition().toPoint());
}

} // namespace mervantic
