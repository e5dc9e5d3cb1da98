#pragma once
// The desktop services the program's logic calls. Everything that talks to the person or to the
// desktop goes through here, so window and command logic runs offscreen against FakeDesktop.
// This header is free of Qt; QtDesktop implements it for the Linux desktop.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::platform {

enum class MessageIcon { Critical, Question };
enum class MessageButtons { Ok, YesNo };  // Yes is the default button of Yes/No
enum class MessageAnswer { Ok, Yes, No };
enum class Pointer { Default, Busy };

// A top-level window as the program's logic sees it. Positions and sizes are in 1/1440 inch,
// Left and Top from the screen's top left corner; implementations convert at the window.
class PlacedWindow {
 public:
  virtual ~PlacedWindow() = default;
  virtual std::string Caption() const = 0;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual void Hide() = 0;
  // Whether the window stands shown; a movement stops once the window it moves is hidden.
  virtual bool IsShown() const = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Modal message box over the program's active window; a lone CR in the text breaks the line.
  virtual MessageAnswer ShowMessage(std::string_view text, std::string_view title, MessageIcon icon,
                                    MessageButtons buttons) = 0;

  // Keystrokes to the focused control, in the notation ^ Ctrl, + Shift, % Alt, {end},
  // {left n}, {del}, {insert} and { } for a blank; processed before the call returns.
  virtual void SendKeys(std::string_view keys) = 0;

  // Handles every waiting window event before it returns.
  virtual void ProcessPendingEvents() = 0;

  // Lets the windows repaint and waits, handling events meanwhile, until the display has shown
  // a frame of what they now look like: one frame of the screen (about 16 ms at 60 Hz) after
  // the last such wait. A movement waits once for each of its positions, so that every one is
  // seen. Where nothing is displayed there is nothing to wait for.
  virtual void WaitForNextFrame() {}

  // The mouse pointer of all the program's windows.
  virtual void SetPointer(Pointer pointer) = 0;

  // One choice of the open-file dialog: a name and the patterns of the file names it shows.
  struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // "*.gz"
  };
  // The open-file dialog, starting in initialFolder and showing the files of the first of
  // filters, the others offered; the chosen path, or empty on cancel.
  virtual std::string ChooseFileToOpen(std::string_view initialFolder,
                                       const std::vector<FileFilter>& filters) = 0;

  // The screen's size in 1/1440 inch.
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  // Shows the help book that belongs to helpFilePath at the topic with this context number.
  virtual void ShowHelp(std::string_view helpFilePath, int contextNumber) = 0;

  // Plays a sound file to its end before returning; silent on any failure.
  virtual void PlaySound(std::string_view path) = 0;

  virtual void SleepMilliseconds(int milliseconds) = 0;

  // Opens a document with the desktop's default application for it; true when one started,
  // false when the desktop has none for it or could not start it.
  [[nodiscard]] virtual bool OpenWithDefaultApplication(std::string_view path) = 0;

  // Hands a web address to the desktop's browser; true when the desktop accepted it, false when
  // it has no browser or could not start it.
  [[nodiscard]] virtual bool OpenWebAddress(std::string_view address) = 0;

  // Starts a program detached, with no shell in between; true when it started.
  [[nodiscard]] virtual bool StartProgram(std::string_view program,
                                          const std::vector<std::string>& arguments,
                                          std::string_view workingFolder) = 0;

  // Ends the process at once: files closed, no window's unload handling.
  virtual void EndAtOnce() = 0;

  // Single instance, per user: whether another instance of the program runs; a request to
  // that instance to bring its main window forward; and serving such requests ourselves.
  [[nodiscard]] virtual bool AnotherInstanceIsRunning() = 0;
  virtual void AskRunningInstanceToComeForward() = 0;
  virtual void ServeComeForwardRequests(std::function<void()> comeForward) = 0;
};

}  // namespace sievix::platform
