#pragma once
// The About window `about`: the product's name, version and notices over a blue picture. It
// slides in with a sound and a small picture animation each time it becomes the active window,
// and slides out when OK is pressed.

#include "platform/desktop.h"
#include "platform/qt/qt_placed_window.h"
#include "platform/startup_values.h"
#include "ui/transitions.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPixmap;
class QPushButton;

namespace sievix::ui {

// Loads a fresh About window, shows it modally over owner and returns when it is unloaded.
void ShowAboutWindow(platform::Desktop& desktop, const platform::StartupValues& values,
                     Transitions& transitions, std::function<void()> checkForUpdates,
                     QWidget* owner);

class AboutWindow : public QWidget {
 public:
  // Loading the window centres it (Form_Load).
  AboutWindow(platform::Desktop& desktop, const platform::StartupValues& values,
              Transitions& transitions, std::function<void()> checkForUpdates, QWidget* owner);

  // Unloaded: closed by OK (or otherwise) and never to be shown again.
  bool Unloaded() const { return unloaded_; }
  void SetOnUnload(std::function<void()> onUnload) { onUnload_ = std::move(onUnload); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Controls;
  void BuildControls();
  Controls CreateControls();
  void StackAndWatchKeys(const Controls& controls);
  void PresentControlsToReaders(const Controls& controls);
  int Twips(int value) const;
  void Place(QWidget* control, int left, int top, int width, int height);
  QLabel* AddText(const char* name, const QString& text, const QFont& font, const QColor& colour,
                  int left, int top);
  QLabel* AddPicture(const char* name, const QPixmap& picture, int left, int top);
  QPushButton* AddButton(const char* name, const QString& caption, const QFont& font);
  void Form_Load();
  void Form_Activate();
  void PlayEntrance();
  bool Form_KeyDown(int key);
  void OK_Click();
  void btnCheckForUpdates_Click();
  void Unload();
  bool AnimationStopped() const { return closing_ || unloaded_; }

  platform::Desktop& desktop_;
  const platform::StartupValues& values_;
  Transitions& transitions_;
  std::function<void()> checkForUpdates_;
  std::function<void()> onUnload_;
  platform::QtPlacedWindow placed_{*this};

  QLabel* lblVersion_ = nullptr;
  std::array<QLabel*, 5> images_{};  // Image1 .. Image5, in the order they are revealed
  QPushButton* ok_ = nullptr;
  QPushButton* btnCheckForUpdates_ = nullptr;

  bool entranceRunning_ = false;  // the slide-in or the picture animation is under way
  bool activatedAgain_ = false;   // activated meanwhile: the entrance plays once more after it
  bool closing_ = false;          // OK pressed: the animation stops at its next step
  bool unloaded_ = false;
};

}  // namespace sievix::ui
