#pragma once
// Alt takes the keyboard to the menu bar, and a text box losing the focus to it drops its
// selection; the Edit menu would then act on the box without it (Copy copies nothing, Cut deletes
// one character). So the keeper remembers the control of the window that last had the focus and
// the selection of a text box as it stood then, and gives the selection back when the focus
// returns from the menu bar.

#include <QObject>
#include <QPointer>

#include <span>

class QLineEdit;
class QMenuBar;
class QWidget;

namespace sievix::ui {

class SelectionKeeper : public QObject {
 public:
  // Watches the focus within window and the selections of its text boxes; owned by window.
  SelectionKeeper(QWidget& window, const QMenuBar& menuBar, std::span<QLineEdit* const> textBoxes);

  // Gives the focus back to the control that had it before the menu bar took it, as the Edit
  // menu's commands act on that one.
  void FocusControlBeforeMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Selection {
    QPointer<QLineEdit> box;
    int start = 0;
    int length = 0;
    bool caretAtStart = false;
  };

  void Remember(QLineEdit* box, bool toMenuBar);
  void GiveBack(QLineEdit* box, bool fromMenuBar);

  QWidget& window_;
  const QMenuBar& menuBar_;
  // The last control of the window that had the focus before the menu bar took it.
  QPointer<QWidget> controlBeforeMenu_;
  Selection selectionBeforeMenu_;
};

}  // namespace sievix::ui
