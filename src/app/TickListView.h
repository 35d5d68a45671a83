#pragma once

#include <QTreeView>

namespace mervantic {

// A list whose rows may carry a tick box. Space ticks the current row whichever of its cells
// has the focus, as a click on its box does, and assistive technology can read and change the
// ticks (TickListAccessible). The row's menu opens from the keyboard as the desktop opens menus:
// the menu key, and Shift+F10.
class TickListView : public QTreeView {
    Q_OBJECT

public:
    explicit TickListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    // The menu key or Shift+F10 asks for the current row's menu, here (global position).
    void keyboardMenuRequested(const QPoint& at);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace mervantic
