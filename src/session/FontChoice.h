#pragma once

#include <QString>

namespace mervantic {

// A font as the font dialog gives and takes it. The settings keep the name, the bold flag and
// the size; `italic` says the user picked a slanted style, which is not kept.
struct FontChoice {
    QString name;
    bool bold = false;
    double points = 0;
    bool italic = false;
};

} // namespace mervantic
