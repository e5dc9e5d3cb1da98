/*
 * Tests how the window system is chosen from the session, that is QT_QPA_PLATFORM, DISPLAY,
 * WAYLAND_DISPLAY and the command-line arguments, read by CurrentDisplaySession and decided by
 * ChooseWindowSystem. It also tests that NoWindowMessage gives a one-line explanation for every
 * outcome. DisplayEnvironment clears the three variables for each case and puts back their earlier
 * values, so results do not depend on the machine running the tests.
 */
#include "platform/qt/qt_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace sievix::platform {
namespace {

// Sets the display variables for one test and puts back what was there.
class DisplayEnvironment {
 public:
  // Records each variable's value, or its absence, at the same index as in kNames, then unsets it
  // so every case starts with none of the three set.
  DisplayEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // Rewrites saved values with overwrite on and unsets variables that were absent before, so even
  // a variable a case added disappears again.
  ~DisplayEnvironment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  void Set(const char* name, const char* value) { setenv(name, value, 1); }

 private:
  static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(WindowSystem, ChosenFromTheSessionAndTheCommandLine) {
  struct Case {
    const char* what;
    const char* qtPlatform;
    const char* display;
    const char* waylandDisplay;
    std::vector<const char*> arguments;  // after the program's name
    WindowSystem expected;
  };
  // The expectations show the rules: DISPLAY wins over WAYLAND_DISPLAY, empty values count as
  // unset, and an explicit platform from the variable or from -platform or --platform wins over
  // any display. A trailing -platform with no value, or an option that merely begins with it, is
  // not taken as the choice.
  const Case cases[] = {
      {"an X session", nullptr, ":0", nullptr, {}, WindowSystem::X11},
      {"a Wayland session with Xwayland", nullptr, ":0", "wayland-0", {}, WindowSystem::X11},
      {"a Wayland session without an X server",
       nullptr,
       nullptr,
       "wayland-0",
       {},
       WindowSystem::Wayland},
      {"no display", nullptr, nullptr, nullptr, {"in.txt"}, WindowSystem::None},
      {"empty variables are unset ones", "", "", "", {}, WindowSystem::None},
      {"QT_QPA_PLATFORM", "wayland", ":0", "wayland-0", {}, WindowSystem::ChosenByUser},
      {"QT_QPA_PLATFORM without a display",
       "offscreen",
       nullptr,
       nullptr,
       {},
       WindowSystem::ChosenByUser},
      {"-platform",
       nullptr,
       ":0",
       "wayland-0",
       {"-platform", "wayland"},
       WindowSystem::ChosenByUser},
      {"--platform",
       nullptr,
       nullptr,
       nullptr,
       {"--platform", "offscreen", "in.txt"},
       WindowSystem::ChosenByUser},
      {"-display", nullptr, nullptr, nullptr, {"-display", ":1"}, WindowSystem::X11},
      {"a file named -platform", nullptr, nullptr, nullptr, {"-platform"}, WindowSystem::None},
      {"another option beginning so",
       nullptr,
       nullptr,
       nullptr,
       {"-platformtheme", "x"},
       WindowSystem::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built inside the loop, so each case's destructor restores the variables before the next case
    // saves them again.
    DisplayEnvironment environment;
    if (c.qtPlatform != nullptr)
      environment.Set("QT_QPA_PLATFORM", c.qtPlatform);
    if (c.display != nullptr)
      environment.Set("DISPLAY", c.display);
    if (c.waylandDisplay != nullptr)
      environment.Set("WAYLAND_DISPLAY", c.waylandDisplay);
    // argv[0] is the program name; the case's arguments follow it.
    std::vector<const char*> argv{"sievix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const DisplaySession session =
        CurrentDisplaySession(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(ChooseWindowSystem(session), c.expected);
  }
}

TEST(WindowSystem, EveryFailureSaysWhyInOneLineAndPointsAtTheCli) {
  DisplaySession session;
  session.x11Display = ":5";
  session.qtPlatform = "eglfs";
  for (WindowSystem system :
       {WindowSystem::None, WindowSystem::X11, WindowSystem::Wayland, WindowSystem::ChosenByUser}) {
    const std::string line = NoWindowMessage(system, session);
    // rfind with position 0 can only match at the start, so the result is 0 exactly when the line
    // begins with the prefix.
    EXPECT_EQ(line.rfind("sievix: ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find("sievix-cli"), std::string::npos) << line;
  }
  // The X11 message quotes the display name, and the ChosenByUser message names the variable with
  // its value.
  EXPECT_NE(NoWindowMessage(WindowSystem::X11, session).find("\":5\""), std::string::npos);
  EXPECT_NE(NoWindowMessage(WindowSystem::ChosenByUser, session).find("QT_QPA_PLATFORM=eglfs"),
            std::string::npos);
}

}  // namespace
}  // namespace sievix::platform
