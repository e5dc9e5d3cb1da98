#pragma once
// The two faces the windows are drawn in, as they stand on a Linux desktop.

#include <QFont>

namespace sievix::ui {

// The old dialog face "MS Sans Serif" does not exist here: the desktop's sans-serif face.
QFont SansSerifFont(double points, bool bold = false);

// Arial becomes its metric twin Liberation Sans (fonts-liberation).
QFont LiberationSansFont(double points, bool bold = false);

}  // namespace sievix::ui
