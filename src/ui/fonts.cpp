#include "ui/fonts.h"

namespace sievix::ui {

namespace {

QFont Face(const QString& family, double points, bool bold) {
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

QFont SansSerifFont(double points, bool bold) {
  return Face(QStringLiteral("sans-serif"), points, bold);
}

QFont LiberationSansFont(double points, bool bold) {
  return Face(QStringLiteral("Liberation Sans"), points, bold);
}

}  // namespace sievix::ui
