/*
 * Extends QTreeView so that tick boxes can be worked from the keyboard and reported to assistive
 * technology. setModel keeps one dataChanged forwarder on the current model. Space or Select
 * toggles the current row's first enabled checkable cell. Shift+F10 becomes a synthetic keyboard
 * context-menu event, and contextMenuEvent turns that event, like the menu key's, into
 * keyboardMenuRequested at the current row.
 */
#include "app/TickListView.h"

#include "app/TickListAccessible.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace mervantic {

TickListView::TickListView(QWidget* parent)
    : QTreeView(parent) {
    TickListAccessible::install();
}

void TickListView::setModel(QAbstractItemModel* model) {
    // Only the old model's dataChanged connections to this view are dropped, so its other
    // receivers stay, and swapping models never leaves two forwarders behind.
    if (this->model() != nullptr)
        disconnect(this->model(), &QAbstractItemModel::dataChanged, this, nullptr);
    QTreeView::setModel(model);
    if (model != nullptr)
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    TickListAccessible::ticksChanged(this, topLeft, bottomRight);
                });
}

void TickListView::keyPressEvent(QKeyEvent* event) {
    // Qt turns the menu key into a menu event, not Shift+F10, which desktops take the same way.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QRect row = currentIndex().isValid() ? visualRect(currentIndex()) : QRect();
        // The point is 8 pixels into the row and halfway down it; with no current row it comes
        // from an empty rect, and contextMenuEvent ignores the event anyway.
        const QPoint at(row.left() + 8, row.center().y());
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        event->setAccepted(menu.isAccepted());
        return;
    }
    const bool tickKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    if (tickKey && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        // Only the leftmost cell that is both checkable and enabled is toggled; a row without one
        // falls through to the base class.
        for (int column = 0; column < model()->columnCount(); ++column) {
            const QModelIndex cell = currentIndex().siblingAtColumn(column);
            const Qt::ItemFlags flags = cell.flags();
            if (!flags.testFlag(Qt::ItemIsUserCheckable) || !flags.testFlag(Qt::ItemIsEnabled))
                continue;
            const bool ticked =
                cell.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
            model()->setData(cell, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            event->accept();
            return;
        }
    }
    // A row without a box selects, as in any list.
    QTreeView::keyPressEvent(event);
}

void TickListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Keyboard || !currentIndex().isValid()) {
        event->ignore();
        return;
    }
    const QRect row = visualRect(currentIndex());
    Q_EMIT keyboardMenuRequested(viewport()->mapToGlobal(QPoint(row.left() + 8, row.center().y())));
    event->accept();
}

} // namespace mervantic
