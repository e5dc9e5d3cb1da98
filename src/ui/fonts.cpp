#include "ui/fonts.h"

#include <QApplication>
#include <QFontInfo>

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

void AvoidFixedPitchDesktopFace() {
  const QFont desktopFont = QApplication::font();
  if (!QFontInfo(desktopFont).fixedPitch())
    return;
  QFont layoutFont = desktopFont;
  layoutFont.setFamilies({QStringLiteral("Liberation Sans")});
  layoutFont.setStyleHint(QFont::SansSerif);
  // Without Liberation Sans there is nothing better to offer.
  if (QFontInfo(layoutFont).fixedPitch())
    return;
  // Also replaces the faces the desktop gave particular kinds of widget (menus, message boxes).
  QApplication::setFont(layoutFont);
}

}  // namespace sievix::ui
