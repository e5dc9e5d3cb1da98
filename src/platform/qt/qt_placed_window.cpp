/*
 * Reads and sets a Qt top-level widget's outer frame in 1/1440 inch, converting through the
 * logical DPI of the widget's screen; setting a size subtracts the frame's share, so only the
 * client area is resized.
 */
#include "platform/qt/qt_placed_window.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace sievix::platform {

double TwipsPerPixel(const QWidget* widget) {
  const QScreen* screen = widget != nullptr && widget->screen() != nullptr
                              ? widget->screen()
                              : QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  // No screen or a non-positive DPI falls back to 96: 1440/96 gives 15, and 144 dpi gives 10.
  return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int PixelsFromTwips(const QWidget* widget, int twips) {
  // Rounds to the nearest pixel: 100 units at 96 dpi is 6.67, so 7.
  return static_cast<int>(std::lround(twips / TwipsPerPixel(widget)));
}

int TwipsFromPixels(const QWidget* widget, int pixels) {
  return static_cast<int>(std::lround(pixels * TwipsPerPixel(widget)));
}

std::string QtPlacedWindow::Caption() const {
  return window_.windowTitle().toStdString();
}
int QtPlacedWindow::Left() const {
  return TwipsFromPixels(&window_, window_.frameGeometry().x());
}
int QtPlacedWindow::Top() const {
  return TwipsFromPixels(&window_, window_.frameGeometry().y());
}
int QtPlacedWindow::Width() const {
  return TwipsFromPixels(&window_, window_.frameGeometry().width());
}
int QtPlacedWindow::Height() const {
  return TwipsFromPixels(&window_, window_.frameGeometry().height());
}

void QtPlacedWindow::SetLeft(int left) {
  window_.move(PixelsFromTwips(&window_, left), window_.frameGeometry().y());
}

void QtPlacedWindow::SetTop(int top) {
  window_.move(window_.frameGeometry().x(), PixelsFromTwips(&window_, top));
}

void QtPlacedWindow::SetSize(int width, int height) {
  // The frame's own share stays as it is; the rest is the client area.
  const QSize frameExtra = window_.frameGeometry().size() - window_.size();
  // At 96 dpi, 600 units is 40 pixels; with a 10-pixel frame the client gets 30. Sizes no larger
  // than the frame keep one pixel.
  const QSize client(std::max(1, PixelsFromTwips(&window_, width) - frameExtra.width()),
                     std::max(1, PixelsFromTwips(&window_, height) - frameExtra.height()));
  // Equal minimum and maximum mean a fixed size, which would hold resize to the old size.
  if (window_.minimumSize() == window_.maximumSize()) {
    window_.setFixedSize(client);
  } else {
    window_.resize(client);
  }
}

void QtPlacedWindow::Hide() {
  window_.hide();
}
bool QtPlacedWindow::IsShown() const {
  return window_.isVisible();
}

}  // namespace sievix::platform
