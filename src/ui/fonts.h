#pragma once
// The faces the windows are drawn in. The windows were laid out in "MS Sans Serif" and Arial,
// neither of which exists here; both become Liberation Sans (fonts-liberation), Arial's metric
// twin and the nearest free face in shape and width to MS Sans Serif. The desktop's own
// sans-serif face (DejaVu Sans on Debian) is about a seventh wider and cuts "do not contain"
// short in its list, so it is not used.

#include <QFont>

namespace sievix::ui {

// The face the windows were laid out in as "MS Sans Serif", at the point size they give.
QFont DialogFont(double points, bool bold = false);

// The face the windows were laid out in as Arial, at the point size they give.
QFont ArialFont(double points, bool bold = false);

// Where the desktop's general face is fixed-pitch, the whole program (menus, message boxes, the
// help window) takes the face its windows are laid out in, at the desktop's size. On a system
// whose only fonts are fonts-liberation, fontconfig's sans-serif is Liberation Mono, and every
// menu would read like a typewriter. A desktop's own proportional face is left as it is. Call
// once the application exists, before any window is made.
void AvoidFixedPitchDesktopFace();

}  // namespace sievix::ui
