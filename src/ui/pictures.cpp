#include "ui/pictures.h"

#include <QIcon>
#include <QWidget>

namespace sievix::ui {

QPixmap PictureFor(const QWidget* widget, const QString& name, QSize logicalSize) {
  // An icon of the two sizes hands out the one that covers the screen's pixels, scaled down
  // when the screen's scale lies between.
  QIcon sources;
  sources.addFile(QStringLiteral(":/pictures/%1.png").arg(name));
  sources.addFile(QStringLiteral(":/pictures/%1@2x.png").arg(name));
  return sources.pixmap(logicalSize, widget->devicePixelRatioF());
}

}  // namespace sievix::ui
