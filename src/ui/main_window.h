#pragma once
// frmMain, the program's working window: the input and output files, one or two conditions,
// case sensitivity and Ok, with the File, Edit and Help menus.

#include "platform/desktop.h"
#include "platform/qt/qt_placed_window.h"
#include "platform/startup_values.h"
#include "ui/run_command.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace sievix::ui {

class SelectionKeeper;

// What the window asks of the parts built around it. Any of them may be empty.
struct MainWindowHooks {
  std::function<void(platform::PlacedWindow&)> restorePlacement, savePlacement, openingTransition;
  std::function<void()> checkForUpdates, showAbout;
};

class MainWindow : public QWidget, public RunCommandView {
  Q_OBJECT

 public:
  MainWindow(platform::Desktop& desktop, const platform::StartupValues& values,
             MainWindowHooks hooks, QWidget* parent = nullptr);
  ~MainWindow() override;

  void SetInputFile(const std::string& path);
  // Puts the suggested output name into txtOutputFile, focuses it and selects the suggested
  // ending ("new" or "newfile") with the caret at the end.
  void ApplySuggestedOutputName(const std::string& inputPath);
  platform::PlacedWindow& Placement() { return placement_; }
  // Raises and activates the window, restoring it when minimised.
  void BringForward();

  // The run command's view of the window.
  std::string InputPathText() const override;
  std::string OutputPathText() const override;
  std::string FirstOperandText() const override;
  filter::ConditionSet ReadConditionSet() const override;
  void FocusFirstOperand() override;
  void FocusSecondOperand() override;
  void FocusOutputFile() override;
  void FocusInputFile() override;
  void SetStatusCaption(const std::string& caption) override;
  void RepaintStatusNow() override;
  bool IsClosing() const override { return closeRequested_; }

  // The handlers, each bound to its event.
  void Form_Load();
  void Form_Activate();
  void Form_Unload();
  void cmbAndOr_Click(int index);
  void btnFileInput_Click();
  void BtnOK_Click();
  void MenuFileExit_Click();
  void MenuEditCut_Click();
  void MenuEditCopy_Click();
  void MenuEditPaste_Click();
  void MenuHelpContents_Click();
  void MenuCheckForUpdates_Click();
  void MenuHelpAbout_Click();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void CreateMenus();
  void CreateFileMenu();
  void CreateEditMenu();
  void CreateHelpMenu();
  QMenu* AddMenu(const char* name, const char* caption);
  QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption,
                       void (MainWindow::*handler)());
  void CreateControls();
  void CreateFileRows();
  void CreateConditionRows();
  void CreateRunControls();
  QLabel* AddLabel(const char* name, const char* caption, QRect geometry, Qt::Alignment alignment);
  QLineEdit* AddTextBox(const char* name, QRect geometry);
  QComboBox* AddDropDown(const char* name, int left, int top, int width);
  void SetTabOrder();
  void NameControlsForReaders();
  void FitFixedSize();
  void TakeDroppedFile(const std::string& path, QPoint position);
  std::array<QLineEdit*, 4> TextBoxes() const;
  QRect ClientRect(int left, int top, int width, int height) const;
  int Pixels(int twips) const;

  // The window as the placement sees it: a size given to it becomes the window's fixed size.
  class FixedSizePlacement : public platform::QtPlacedWindow {
   public:
    explicit FixedSizePlacement(MainWindow& window) : QtPlacedWindow(window), window_(window) {}
    void SetSize(int width, int height) override;

   private:
    MainWindow& window_;
  };

  platform::Desktop& desktop_;
  platform::StartupValues values_;
  MainWindowHooks hooks_;
  FixedSizePlacement placement_;
  // The outer size in 1/1440 inch: as designed until a placement sets another.
  int outerWidth_;
  int outerHeight_;
  RunCommand runCommand_;
  bool openedOnce_ = false;
  bool closeRequested_ = false;
  bool unloaded_ = false;
  // What the Edit menu acts on: the control and selection from before the menu bar took the focus.
  SelectionKeeper* selections_ = nullptr;

  QMenuBar* menuBar_ = nullptr;
  std::array<QLabel*, 8> label3_{};  // indexes 0, 6 and 7 exist
  QLineEdit* txtInputFile_ = nullptr;
  QPushButton* btnFileInput_ = nullptr;
  QLineEdit* txtOutputFile_ = nullptr;
  std::array<QComboBox*, 2> cmbCondition_{};
  std::array<QLineEdit*, 2> txtKeep_{};
  std::array<QComboBox*, 1> cmbAndOr_{};
  QCheckBox* chkCaseSensitive_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QLabel* image1_ = nullptr;
};

}  // namespace sievix::ui
