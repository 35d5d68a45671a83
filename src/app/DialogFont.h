#pragma once

#include "session/FontChoice.h"

#include <QFont>

namespace mervantic {

// The font the dialog opens at: the family's own upright style of that weight, named, because
// the dialog selects its style list by name and would otherwise settle on a slanted one.
QFont fontForDialog(const FontChoice& preset);

// What the user chose in the dialog.
FontChoice fontChoiceOf(const QFont& font);

} // namespace mervantic
