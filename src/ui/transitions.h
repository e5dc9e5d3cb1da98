#pragma once
// Windows slide in from an edge and play a sound when they arrive; when they close a sound plays
// first and the window slides out through an edge. Also the small pause and centring helpers.
// Qt-free: everything goes through the desktop services and the placed-window interface.

#include "platform/desktop.h"

#include <string>
#include <string_view>

namespace sievix::ui {

class Transitions {
 public:
  Transitions(platform::Desktop& desktop, std::string appFolder);

  // Moves the (shown) window from beyond the edge it enters from back to where it stands, then
  // plays "ClickBg.wav". direction: "UP", "DOWN", "LEFT" or "RIGHT", any case, no blanks.
  // A window hidden during the movement stops it at the next position: nothing more is done.
  void SlideWindowIn(platform::PlacedWindow& window, std::string_view direction);

  // Plays "message2.wav", moves the window out through an edge, hides it and puts it back.
  void SlideWindowOut(platform::PlacedWindow& window, std::string_view direction);

  // Plays appFolder + fileName to its end when that file is there; silent otherwise.
  void PlaySoundFile(std::string_view fileName);

  // Sleeps with a pass of pending events before and after.
  void PauseSeconds(float seconds);

  void CenterWindow(platform::PlacedWindow& window);

 private:
  platform::Desktop& desktop_;
  std::string appFolder_;
};

}  // namespace sievix::ui
