#pragma once
// A Qt top-level widget seen as a PlacedWindow: its outer frame in 1/1440 inch, converted at the
// screen's logical DPI (15 units to a pixel at 96 dpi).

#include "platform/desktop.h"

#include <QWidget>

namespace sievix::platform {

// Units of 1/1440 inch per pixel on the screen the widget is on (or the primary screen).
double TwipsPerPixel(const QWidget* widget);
int PixelsFromTwips(const QWidget* widget, int twips);
int TwipsFromPixels(const QWidget* widget, int pixels);

class QtPlacedWindow : public PlacedWindow {
 public:
  explicit QtPlacedWindow(QWidget& window) : window_(window) {}

  std::string Caption() const override;
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  void SetLeft(int left) override;
  void SetTop(int top) override;
  // Outer size; a fixed-size window takes it as its new fixed size.
  void SetSize(int width, int height) override;
  void Hide() override;
  bool IsShown() const override;

 private:
  QWidget& window_;
};

}  // namespace sievix::platform
