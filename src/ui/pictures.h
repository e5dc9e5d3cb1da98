#pragma once
// The windows' compiled-in pictures (":/pictures/..."), drawn for the screen they are shown on.

#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace sievix::ui {

// The picture ":/pictures/<name>.png" at logicalSize on the screen of widget: from
// "<name>@2x.png", twice as large, where the screen scales by more than one, so that no
// picture is stretched up and shown soft.
QPixmap PictureFor(const QWidget* widget, const QString& name, QSize logicalSize);

}  // namespace sievix::ui
