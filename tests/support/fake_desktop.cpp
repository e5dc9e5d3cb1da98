/*
 * Each FakeDesktop method records its call in the class's public fields, then answers from a
 * scripted queue or flag, or calls the test's hook if one is set. Queued answers are consumed
 * front first, one per call that asks.
 */
#include "fake_desktop.h"

namespace sievix::platform {

MessageAnswer FakeDesktop::ShowMessage(std::string_view text, std::string_view title,
                                       MessageIcon icon, MessageButtons buttons) {
  // The message is stored before the hook runs, so the hook finds it in messages.back().
  messages.push_back({std::string(text), std::string(title), icon, buttons});
  if (onShowMessage)
    onShowMessage(messages.back());
  // An OK-only box never takes from messageAnswers, so queued answers line up only with boxes that
  // offer a choice; with the queue empty, Yes comes back.
  if (buttons == MessageButtons::Ok)
    return MessageAnswer::Ok;
  if (messageAnswers.empty())
    return MessageAnswer::Yes;
  MessageAnswer answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

void FakeDesktop::SendKeys(std::string_view keys) {
  sentKeys.emplace_back(keys);
  if (onSendKeys)
    onSendKeys(keys);
}

void FakeDesktop::ProcessPendingEvents() {
  ++pendingEventPasses;
  if (onProcessPendingEvents)
    onProcessPendingEvents();
}

void FakeDesktop::WaitForNextFrame() {
  ++frameWaits;
  if (onWaitForNextFrame)
    onWaitForNextFrame();
}

void FakeDesktop::SetPointer(Pointer pointer) {
  pointers.push_back(pointer);
}

std::string FakeDesktop::ChooseFileToOpen(std::string_view initialFolder,
                                          const std::vector<FileFilter>& filters) {
  fileDialogFolders.emplace_back(initialFolder);
  // Replaced on each call rather than appended, so only the last dialog's filters remain.
  fileDialogFilters = filters;
  // An empty queue returns an empty path, which stands for a cancelled dialog.
  if (fileDialogAnswers.empty())
    return {};
  std::string answer = fileDialogAnswers.front();
  fileDialogAnswers.pop_front();
  return answer;
}

void FakeDesktop::ShowHelp(std::string_view helpFilePath, int contextNumber) {
  helpRequests.emplace_back(std::string(helpFilePath), contextNumber);
}

void FakeDesktop::PlaySound(std::string_view path) {
  playedSounds.emplace_back(path);
}

void FakeDesktop::SleepMilliseconds(int milliseconds) {
  sleeps.push_back(milliseconds);
}

bool FakeDesktop::OpenWithDefaultApplication(std::string_view path) {
  openedDocuments.emplace_back(path);
  // The path is recorded whatever the flag says, so a failed start is still visible to the test.
  return defaultApplicationStarts;
}

bool FakeDesktop::OpenWebAddress(std::string_view address) {
  openedWebAddresses.emplace_back(address);
  return webAddressesAccepted;
}

bool FakeDesktop::StartProgram(std::string_view program, const std::vector<std::string>& arguments,
                               std::string_view workingFolder) {
  startedPrograms.push_back({std::string(program), arguments, std::string(workingFolder)});
  return programsStart;
}

void FakeDesktop::EndAtOnce() {
  ++endedAtOnce;
  if (onEndAtOnce)
    onEndAtOnce();
}

}  // namespace sievix::platform
