#pragma once
// A recording stand-in for the desktop: scripted answers in, recorded calls out. Window and
// command tests run against it so that no real box is shown and no real program starts.

#include "platform/desktop.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sievix::platform {

struct ShownMessage {
  std::string text;
  std::string title;
  MessageIcon icon;
  MessageButtons buttons;
};

struct StartedProgram {
  std::string program;
  std::vector<std::string> arguments;
  std::string workingFolder;
};

class FakeDesktop : public Desktop {
 public:
  // Scripted answers, taken in order. Without one a box gets its default button (Yes or OK)
  // and the open-file dialog is cancelled.
  std::deque<MessageAnswer> messageAnswers;
  std::deque<std::string> fileDialogAnswers;
  bool webAddressesAccepted = true;
  bool defaultApplicationStarts = true;
  bool programsStart = true;
  bool anotherInstanceRunning = false;
  int screenWidth = 15360;
  int screenHeight = 11520;

  // Hooks for tests that need the real effect of a call (keystrokes into real widgets, events).
  std::function<void(std::string_view)> onSendKeys;
  std::function<void()> onProcessPendingEvents;
  std::function<void()> onWaitForNextFrame;
  std::function<void(const ShownMessage&)> onShowMessage;
  std::function<void()> onEndAtOnce;

  // What was asked of the desktop.
  std::vector<ShownMessage> messages;
  std::vector<std::string> sentKeys;
  std::vector<Pointer> pointers;
  std::vector<std::string> fileDialogFolders;
  std::vector<FileFilter> fileDialogFilters;  // of the last dialog
  std::vector<std::pair<std::string, int>> helpRequests;
  std::vector<std::string> playedSounds;
  std::vector<int> sleeps;
  std::vector<std::string> openedDocuments;
  std::vector<std::string> openedWebAddresses;
  std::vector<StartedProgram> startedPrograms;
  int pendingEventPasses = 0;
  int frameWaits = 0;
  int endedAtOnce = 0;
  int comeForwardRequestsSent = 0;
  std::function<void()> comeForwardHandler;

  MessageAnswer ShowMessage(std::string_view text, std::string_view title, MessageIcon icon,
                            MessageButtons buttons) override;
  void SendKeys(std::string_view keys) override;
  void ProcessPendingEvents() override;
  void WaitForNextFrame() override;
  void SetPointer(Pointer pointer) override;
  std::string ChooseFileToOpen(std::string_view initialFolder,
                               const std::vector<FileFilter>& filters) override;
  int ScreenWidth() const override { return screenWidth; }
  int ScreenHeight() const override { return screenHeight; }
  void ShowHelp(std::string_view helpFilePath, int contextNumber) override;
  void PlaySound(std::string_view path) override;
  void SleepMilliseconds(int milliseconds) override;
  [[nodiscard]] bool OpenWithDefaultApplication(std::string_view path) override;
  [[nodiscard]] bool OpenWebAddress(std::string_view address) override;
  [[nodiscard]] bool StartProgram(std::string_view program,
                                  const std::vector<std::string>& arguments,
                                  std::string_view workingFolder) override;
  void EndAtOnce() override;
  [[nodiscard]] bool AnotherInstanceIsRunning() override { return anotherInstanceRunning; }
  void AskRunningInstanceToComeForward() override { ++comeForwardRequestsSent; }
  void ServeComeForwardRequests(std::function<void()> comeForward) override {
    comeForwardHandler = std::move(comeForward);
  }
};

}  // namespace sievix::platform
