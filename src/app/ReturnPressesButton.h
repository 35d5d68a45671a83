#pragma once

class QWidget;

namespace mervantic {

// Return (and Enter) press the push button that has the focus, as Space does, in a window that is
// no dialog (where Qt leaves Return to dialogs' default buttons): what a keyboard user expects of
// a focused button. For the buttons the window holds when called.
void returnPressesFocusedButton(QWidget* window);

} // namespace mervantic
