#pragma once
// The program's main window as the start-up sequence drives it.

#include "startup/start_up.h"
#include "ui/main_window.h"

#include <memory>
#include <string>

namespace sievix::app {

class MainWindowAtStart : public startup::StartedWindow {
 public:
  void Show() override { window->show(); }
  void SetInputFile(const std::string& path) override { window->SetInputFile(path); }
  void ApplySuggestedOutputName(const std::string& inputPath) override {
    window->ApplySuggestedOutputName(inputPath);
  }
  void BringForward() override { window->BringForward(); }

  std::unique_ptr<ui::MainWindow> window;
};

}  // namespace sievix::app
