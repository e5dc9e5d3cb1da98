#include "ui/fonts.h"

namespace sievix::ui {

namespace {

QFont LiberationSans(double points, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

QFont DialogFont(double points, bool bold) {
  return LiberationSans(points, bold);
}

QFont ArialFont(double points, bool bold) {
  return LiberationSans(points, bold);
}

}  // namespace sievix::ui
