#pragma once
// A file dragged from a file manager and dropped anywhere on a window, its text boxes included
// (they would otherwise paste the file's address as text). The window is told the file's path
// and where it was dropped; anything else a drag brings (text, web addresses, folders) is
// refused.

#include <QObject>
#include <QPoint>

#include <functional>
#include <span>
#include <string>

class QLineEdit;
class QWidget;

namespace sievix::ui {

class FileDropTarget : public QObject {
 public:
  // position is in the window's coordinates.
  using TakeFile = std::function<void(const std::string& path, QPoint position)>;

  // Makes window take the drops that would go to its text boxes; owned by window.
  FileDropTarget(QWidget& window, std::span<QLineEdit* const> textBoxes, TakeFile takeFile);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  TakeFile takeFile_;
};

}  // namespace sievix::ui
