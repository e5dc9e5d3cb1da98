/*
 * Provides the program's desktop services through Qt: message boxes, sent keys, file dialogs,
 * help, sound, launching documents and programs, and the single-instance handshake. Most calls
 * need the QApplication to exist. What outlives one call sits in the private State: the help
 * window, when the last awaited frame was due, and the come-forward server.
 */
#pragma once
// The desktop services on Linux with Qt 6.

#include "platform/desktop.h"

#include <memory>

namespace sievix::platform {

class QtDesktop : public Desktop {
 public:
  QtDesktop();
  ~QtDesktop() override;

  MessageAnswer ShowMessage(std::string_view text, std::string_view title, MessageIcon icon,
                            MessageButtons buttons) override;
  void SendKeys(std::string_view keys) override;
  void ProcessPendingEvents() override;
  // Paces to the screen's refresh rate, taking 60 a second when the rate is unknown or outside 20
  // to 500, while events go on being handled.
  void WaitForNextFrame() override;
  void SetPointer(Pointer pointer) override;
  std::string ChooseFileToOpen(std::string_view initialFolder,
                               const std::vector<FileFilter>& filters) override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  void ShowHelp(std::string_view helpFilePath, int contextNumber) override;
  void PlaySound(std::string_view path) override;
  void SleepMilliseconds(int milliseconds) override;
  [[nodiscard]] bool OpenWithDefaultApplication(std::string_view path) override;
  [[nodiscard]] bool OpenWebAddress(std::string_view address) override;
  [[nodiscard]] bool StartProgram(std::string_view program,
                                  const std::vector<std::string>& arguments,
                                  std::string_view workingFolder) override;
  void EndAtOnce() override;
  [[nodiscard]] bool AnotherInstanceIsRunning() override;
  void AskRunningInstanceToComeForward() override;
  void ServeComeForwardRequests(std::function<void()> comeForward) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sievix::platform
