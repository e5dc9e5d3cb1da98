/*
 * Keeps a text box's selection across a trip of the focus to the menu bar. Each box's focus-out,
 * seen by this filter before the box handles it, stores the selection; the focus-in back from the
 * menu bar restores it. Application-wide focus changes track the last window control, which
 * FocusControlBeforeMenu refocuses with the menu-bar reason so that the restore runs.
 */
#include "ui/selection_keeper.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>

namespace sievix::ui {

SelectionKeeper::SelectionKeeper(QWidget& window, const QMenuBar& menuBar,
                                 std::span<QLineEdit* const> textBoxes)
    : QObject(&window), window_(window), menuBar_(menuBar) {
  for (QLineEdit* box : textBoxes)
    box->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
    // Changes to the menu bar or to controls outside the window are skipped, so this keeps the
    // last window control.
    if (now != nullptr && now != &menuBar_ && window_.isAncestorOf(now))
      controlBeforeMenu_ = now;
  });
}

void SelectionKeeper::FocusControlBeforeMenu() {
  const QWidget* focused = window_.focusWidget();
  if ((focused == nullptr || focused == &menuBar_) && !controlBeforeMenu_.isNull())
    controlBeforeMenu_->setFocus(Qt::MenuBarFocusReason);
}

bool SelectionKeeper::eventFilter(QObject* watched, QEvent* event) {
  const bool focusOut = event->type() == QEvent::FocusOut;
  if (!focusOut && event->type() != QEvent::FocusIn)
    return QObject::eventFilter(watched, event);
  auto* box = qobject_cast<QLineEdit*>(watched);
  const bool toOrFromMenuBar = static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason;
  if (focusOut) {
    Remember(box, toOrFromMenuBar);
  } else {
    GiveBack(box, toOrFromMenuBar);
  }
  return QObject::eventFilter(watched, event);
}

// Seen before the box itself drops its selection.
void SelectionKeeper::Remember(QLineEdit* box, bool toMenuBar) {
  if (toMenuBar && box != nullptr && box->hasSelectedText()) {
    selectionBeforeMenu_ = {box, box->selectionStart(), box->selectionLength(),
                            box->cursorPosition() == box->selectionStart()};
  } else {
    selectionBeforeMenu_ = {};
  }
}

void SelectionKeeper::GiveBack(QLineEdit* box, bool fromMenuBar) {
  if (fromMenuBar && box != nullptr && selectionBeforeMenu_.box == box) {
    const Selection& kept = selectionBeforeMenu_;
    if (kept.caretAtStart) {
      // A negative length leaves the caret at the start: start 2 and length 3 give setSelection(5,
      // -3), which selects 2 to 5 with the caret at 2.
      box->setSelection(kept.start + kept.length, -kept.length);
    } else {
      box->setSelection(kept.start, kept.length);
    }
  }
  // Cleared after every focus-in, so a stored selection is given back at most once.
  selectionBeforeMenu_ = {};
}

}  // namespace sievix::ui
