#include "app/ReturnPressesButton.h"

#include <QPushButton>

namespace mervantic {

void returnPressesFocusedButton(QWidget* window) {
    // A button set to press itself on Return does so wherever it is; outside a dialog it is
    // never any window's default, so Return in a text box still belongs to the box.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

} // namespace mervantic
