#include "ui/transitions.h"

#include "platform/posix/ascii_text.h"
#include "platform/posix/files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sievix::ui {

namespace {

enum class Axis { Left, Top };

// A Single given to a position becomes whole units: to nearest, halves to even, as the
// conversion of a Single to a whole number does. Clamped so that no value is undefined.
int WholeUnits(double value) {
  if (std::isnan(value))
    return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::nearbyint(std::clamp(value, lowest, highest)));
}

// The home position is held as a signed 16-bit number; a window beyond that range moves to the
// range's edge, and the caller puts it back at its real place afterwards.
std::int16_t SixteenBit(int value) {
  return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

void SetCoordinate(platform::PlacedWindow& window, Axis axis, int value) {
  if (axis == Axis::Left) {
    window.SetLeft(value);
  } else {
    window.SetTop(value);
  }
}

// The counted loop: a single-precision counter from start while it has not passed end, the
// window's coordinate set to it, the pending events handled and a frame of the display waited
// for at every position, so that each one is seen. A window that was shown and is hidden
// meanwhile (closed during an event pass) is left alone from then on: false then, true when the
// movement ran to its end.
bool CountedMove(platform::Desktop& desktop, platform::PlacedWindow& window, Axis axis, float start,
                 float end, float step) {
  // A zero step (a screen of no size) would never finish.
  if (step == 0.0f || std::isnan(step))
    return true;
  const bool shownAtStart = window.IsShown();
  for (float counter = start; step > 0 ? counter <= end : counter >= end;) {
    SetCoordinate(window, axis, WholeUnits(counter));
    desktop.ProcessPendingEvents();
    desktop.WaitForNextFrame();
    if (shownAtStart && !window.IsShown())
      return false;
    const float next = counter + step;
    if (next == counter)
      return true;  // too far out for the step to register: it would never end
    counter = next;
  }
  return true;
}

}  // namespace

Transitions::Transitions(platform::Desktop& desktop, std::string appFolder)
    : desktop_(desktop), appFolder_(std::move(appFolder)) {}

void Transitions::SlideWindowIn(platform::PlacedWindow& window, std::string_view direction) {
  const int homeLeft = window.Left();
  const int homeTop = window.Top();
  const std::int16_t homeLeft16 = SixteenBit(homeLeft);
  const std::int16_t homeTop16 = SixteenBit(homeTop);
  const float screenWidth = static_cast<float>(desktop_.ScreenWidth());
  const float screenHeight = static_cast<float>(desktop_.ScreenHeight());
  const float verticalStep = screenHeight / 50.0f;
  const float horizontalStep = screenWidth / 50.0f;

  // A window closed while it slides in stays where it was left: not put back, no sound.
  const std::string word = platform::AsciiUppered(direction);
  if (word == "UP") {
    window.SetTop(WholeUnits(screenHeight));
    if (!CountedMove(desktop_, window, Axis::Top, screenHeight, homeTop16, -verticalStep))
      return;
    window.SetTop(homeTop);
  } else if (word == "DOWN") {
    window.SetTop(-window.Height());
    if (!CountedMove(desktop_, window, Axis::Top, static_cast<float>(window.Top()), homeTop16,
                     verticalStep))
      return;
    window.SetTop(homeTop);
  } else if (word == "LEFT") {
    if (!CountedMove(desktop_, window, Axis::Left, screenWidth, homeLeft16, -horizontalStep))
      return;
    window.SetLeft(homeLeft);
  } else if (word == "RIGHT") {
    if (!CountedMove(desktop_, window, Axis::Left, static_cast<float>(-window.Width()), homeLeft16,
                     horizontalStep))
      return;
    window.SetLeft(homeLeft);
  }
  PlaySoundFile("ClickBg.wav");
}

void Transitions::SlideWindowOut(platform::PlacedWindow& window, std::string_view direction) {
  PlaySoundFile("message2.wav");
  const int homeLeft = window.Left();
  const int homeTop = window.Top();
  const std::int16_t homeTop16 = SixteenBit(homeTop);
  const float screenWidth = static_cast<float>(desktop_.ScreenWidth());
  const float screenHeight = static_cast<float>(desktop_.ScreenHeight());
  const float verticalStep = screenHeight / 25.0f;
  const float horizontalStep = screenWidth / 25.0f;

  const std::string word = platform::AsciiUppered(direction);
  if (word == "UP") {
    CountedMove(desktop_, window, Axis::Top, homeTop16, static_cast<float>(-window.Height()),
                -verticalStep);
  } else if (word == "DOWN") {
    CountedMove(desktop_, window, Axis::Top, static_cast<float>(window.Top()),
                screenHeight + 300.0f, verticalStep);
  } else if (word == "LEFT") {
    CountedMove(desktop_, window, Axis::Left, static_cast<float>(window.Left()),
                static_cast<float>(0 - window.Width()), -horizontalStep);
  } else if (word == "RIGHT") {
    CountedMove(desktop_, window, Axis::Left, static_cast<float>(window.Left()), screenWidth,
                horizontalStep);
  }
  window.Hide();
  // Put back while hidden, so that the window stands at its old place if it is shown again.
  window.SetLeft(homeLeft);
  window.SetTop(homeTop);
}

void Transitions::PlaySoundFile(std::string_view fileName) {
  const std::string path = appFolder_ + std::string(fileName);
  if (!platform::OrdinaryFileExists(path))
    return;
  desktop_.PlaySound(path);
  desktop_.ProcessPendingEvents();
}

void Transitions::PauseSeconds(float seconds) {
  desktop_.ProcessPendingEvents();
  // A negative or absurd pause would ask the sleep for nonsense: keep it within 0 .. int range.
  double milliseconds = static_cast<double>(seconds) * 1000.0;
  if (std::isnan(milliseconds) || milliseconds < 0)
    milliseconds = 0;
  desktop_.SleepMilliseconds(WholeUnits(milliseconds));
  desktop_.ProcessPendingEvents();
}

void Transitions::CenterWindow(platform::PlacedWindow& window) {
  const double left = desktop_.ScreenWidth() / 2.0 - window.Width() / 2.0;
  const double top = desktop_.ScreenHeight() / 2.0 - window.Height() / 2.0;
  window.SetLeft(WholeUnits(left));
  window.SetTop(WholeUnits(top));
}

}  // namespace sievix::ui
