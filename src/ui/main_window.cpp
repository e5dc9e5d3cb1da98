#include "ui/main_window.h"

#include "platform/qt/qt_accessibility.h"
#include "ui/file_drop_target.h"
#include "ui/fonts.h"
#include "ui/output_name.h"
#include "ui/pictures.h"
#include "ui/selection_keeper.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace sievix::ui {

namespace {

// The window's designed size and the lowest control's bottom edge, in 1/1440 inch.
constexpr int kWindowWidth = 7935;
constexpr int kWindowHeight = 5745;
constexpr int kContentRight = 7920;   // Image1
constexpr int kContentBottom = 5655;  // lblStatus
constexpr int kContentMargin = 60;

const QColor kBackground(224, 224, 224);
const QColor kPanel(192, 192, 192);
const QColor kDarkBlue(0, 0, 128);

struct Panel {
  int left, top, width, height;
  bool shadow;
};
// Shadows first, so that each grey panel lies on its black copy.
constexpr Panel kPanels[] = {
    {360, 1200, 7230, 990, true},    // Shape1 index 2
    {360, 2520, 7230, 1815, true},   // Shape1 index 0
    {350, 1185, 7215, 975, false},   // Shape1 index 3: the file rows
    {350, 2485, 7215, 1815, false},  // Shape1 index 1: the conditions
};
constexpr int kPanelCornerRadius = 150;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

void PaintDarkBlue(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, kDarkBlue);
  widget->setPalette(palette);
}

}  // namespace

MainWindow::MainWindow(platform::Desktop& desktop, const platform::StartupValues& values,
                       MainWindowHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      desktop_(desktop),
      values_(values),
      hooks_(std::move(hooks)),
      placement_(*this),
      outerWidth_(kWindowWidth),
      outerHeight_(kWindowHeight) {
  setObjectName("frmMain");
  setWindowTitle("Sievix (Line Sifting Utility)");
  QIcon icon;
  for (const char* size : {"page", "icon-48", "page@2x", "icon-48@2x", "sievix"})
    icon.addFile(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(size)));
  setWindowIcon(icon);
  setFont(DialogFont(8));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  setAutoFillBackground(true);

  CreateMenus();
  CreateControls();
  SetTabOrder();
  NameControlsForReaders();
  // Both are the window's children: it owns them.
  selections_ = new SelectionKeeper(*this, *menuBar_, TextBoxes());
  // A file dropped anywhere on the window fills the output box, when dropped on it, or the input.
  new FileDropTarget(*this, TextBoxes(), [this](const std::string& path, QPoint position) {
    TakeDroppedFile(path, position);
  });
  FitFixedSize();
  move(Pixels(150), Pixels(720));
  txtInputFile_->setFocus();

  Form_Load();
}

MainWindow::~MainWindow() = default;

std::array<QLineEdit*, 4> MainWindow::TextBoxes() const {
  return {txtInputFile_, txtOutputFile_, txtKeep_[0], txtKeep_[1]};
}

int MainWindow::Pixels(int twips) const {
  return platform::PixelsFromTwips(this, twips);
}

// Positions count from the client area's top left corner, below the menu bar.
QRect MainWindow::ClientRect(int left, int top, int width, int height) const {
  const int menuHeight = menuBar_->sizeHint().height();
  return {Pixels(left), menuHeight + Pixels(top), Pixels(width), Pixels(height)};
}

void MainWindow::CreateMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName("MenuBar");
  menuBar_->setNativeMenuBar(false);
  CreateFileMenu();
  CreateEditMenu();
  CreateHelpMenu();
  menuBar_->setGeometry(0, 0, Pixels(kWindowWidth), menuBar_->sizeHint().height());
}

QMenu* MainWindow::AddMenu(const char* name, const char* caption) {
  QMenu* menu = menuBar_->addMenu(caption);
  menu->setObjectName(name);
  return menu;
}

QAction* MainWindow::AddMenuItem(QMenu* menu, const char* name, const char* caption,
                                 void (MainWindow::*handler)()) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

void MainWindow::CreateFileMenu() {
  QMenu* file = AddMenu("MenuFile", "&File");
  AddMenuItem(file, "MenuFileExit", "E&xit", &MainWindow::MenuFileExit_Click);
}

// The shortcuts in these captions are text only: the text boxes handle those keys.
void MainWindow::CreateEditMenu() {
  QMenu* edit = AddMenu("MenuEdit", "&Edit");
  AddMenuItem(edit, "MenuEditCut", "Cu&t                      Ctrl-X",
              &MainWindow::MenuEditCut_Click);
  AddMenuItem(edit, "MenuEditCopy", "&Copy                   Ctrl-C",
              &MainWindow::MenuEditCopy_Click);
  AddMenuItem(edit, "MenuEditPaste", "&Paste                  Ctrl-V",
              &MainWindow::MenuEditPaste_Click);
}

void MainWindow::CreateHelpMenu() {
  QMenu* help = AddMenu("MenuHelp", "&Help");
  QAction* contents =
      AddMenuItem(help, "MenuHelpContents", "&Contents", &MainWindow::MenuHelpContents_Click);
  contents->setShortcut(QKeySequence(Qt::Key_F1));
  help->addSeparator();
  AddMenuItem(help, "MenuCheckForUpdates", "Check For &Updates",
              &MainWindow::MenuCheckForUpdates_Click);
  AddMenuItem(help, "MenuHelpAbout", "&About", &MainWindow::MenuHelpAbout_Click);
}

QLabel* MainWindow::AddLabel(const char* name, const char* caption, QRect geometry,
                             Qt::Alignment alignment) {
  auto* widget = new QLabel(caption, this);
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  widget->setAlignment(alignment);
  PaintDarkBlue(widget);
  return widget;
}

QLineEdit* MainWindow::AddTextBox(const char* name, QRect geometry) {
  auto* widget = new QLineEdit(this);
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

// A drop-down list of entries only; its height is the platform's.
QComboBox* MainWindow::AddDropDown(const char* name, int left, int top, int width) {
  auto* widget = new QComboBox(this);
  widget->setObjectName(name);
  const QRect place = ClientRect(left, top, width, 0);
  widget->setGeometry(place.x(), place.y(), place.width(), widget->sizeHint().height());
  return widget;
}

void MainWindow::CreateControls() {
  CreateFileRows();
  CreateConditionRows();
  CreateRunControls();
}

void MainWindow::CreateFileRows() {
  label3_[6] = AddLabel("Label3_6", "Input File:", ClientRect(600, 1320, 975, 255),
                        Qt::AlignRight | Qt::AlignTop);
  txtInputFile_ = AddTextBox("txtInputFile", ClientRect(1680, 1320, 5055, 285));
  btnFileInput_ = new QPushButton("...", this);
  btnFileInput_->setObjectName("btnFileInput");
  btnFileInput_->setGeometry(ClientRect(6840, 1320, 375, 300));
  connect(btnFileInput_, &QPushButton::clicked, this, [this] { btnFileInput_Click(); });

  label3_[7] = AddLabel("Label3_7", "Output File:", ClientRect(600, 1680, 975, 255),
                        Qt::AlignRight | Qt::AlignTop);
  txtOutputFile_ = AddTextBox("txtOutputFile", ClientRect(1680, 1680, 5055, 285));
}

void MainWindow::CreateConditionRows() {
  label3_[0] = AddLabel("Label3_0", "Keep only lines that ...", ClientRect(480, 2640, 2655, 375),
                        Qt::AlignLeft | Qt::AlignTop);
  label3_[0]->setFont(ArialFont(12));

  cmbCondition_[0] = AddDropDown("cmbCondition_0", 480, 3000, 1455);
  txtKeep_[0] = AddTextBox("txtKeep_0", ClientRect(2000, 3000, 4485, 285));
  cmbAndOr_[0] = AddDropDown("cmbAndOr_0", 6600, 3000, 735);
  // Every choice of a joiner, the one already chosen included; filling the list is none.
  connect(cmbAndOr_[0], &QComboBox::activated, this, [this] { cmbAndOr_Click(0); });
  cmbCondition_[1] = AddDropDown("cmbCondition_1", 450, 3360, 1455);
  txtKeep_[1] = AddTextBox("txtKeep_1", ClientRect(2000, 3360, 4485, 285));
  cmbCondition_[1]->hide();
  txtKeep_[1]->hide();
}

// Case sensitivity, Ok, the status line and the icon in the corner.
void MainWindow::CreateRunControls() {
  chkCaseSensitive_ = new QCheckBox("cAse SenSiTiVE", this);
  chkCaseSensitive_->setObjectName("chkCaseSensitive");
  chkCaseSensitive_->setGeometry(ClientRect(3240, 3840, 1935, 255));
  PaintDarkBlue(chkCaseSensitive_);

  btnOk_ = new QPushButton("&Ok", this);
  btnOk_->setObjectName("BtnOk");
  btnOk_->setGeometry(ClientRect(3240, 4800, 1335, 375));
  connect(btnOk_, &QPushButton::clicked, this, [this] { BtnOK_Click(); });

  lblStatus_ = AddLabel("lblStatus", "Examining Line: 0", ClientRect(1560, 5400, 4695, 255),
                        Qt::AlignHCenter | Qt::AlignTop);

  image1_ = new QLabel(this);
  image1_->setObjectName("Image1");
  image1_->setGeometry(ClientRect(7200, 120, 720, 720));
  image1_->setPixmap(PictureFor(image1_, QStringLiteral("icon-48"), image1_->size()));
}

// What a screen reader says for each control: a text box or list by the caption of its label,
// the "..." button by what it does. The icon in the corner is decoration.
void MainWindow::NameControlsForReaders() {
  platform::PresentToReaders(*this, platform::ReaderRole::Frame);
  label3_[6]->setBuddy(txtInputFile_);
  label3_[7]->setBuddy(txtOutputFile_);
  txtInputFile_->setAccessibleName("Input File");
  txtOutputFile_->setAccessibleName("Output File");
  btnFileInput_->setAccessibleName("Browse for Input File");
  for (std::size_t row = 0; row < 2; ++row) {
    const QString number = QString::number(row + 1);
    platform::NameListForReaders(*cmbCondition_[row], "Condition " + number);
    txtKeep_[row]->setAccessibleName("Text " + number);
  }
  platform::NameListForReaders(*cmbAndOr_[0], "Join With");
  // Its caption's odd case is for the eye; a speech synthesizer would spell it out.
  chkCaseSensitive_->setAccessibleName("Case Sensitive");
  platform::HideFromReaders(*image1_);
}

void MainWindow::SetTabOrder() {
  QWidget* order[] = {txtInputFile_,     btnFileInput_, txtOutputFile_,   cmbCondition_[0],
                      txtKeep_[0],       cmbAndOr_[0],  cmbCondition_[1], txtKeep_[1],
                      chkCaseSensitive_, btnOk_};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }
}

// Fixed outer size; the frame, when a window manager draws one, comes off the client area. The
// client area still holds every control: at the designed size the title and menu bars would
// push the status label out of sight. A window larger than its screen could never be seen
// whole nor made smaller (it has a fixed size), so a size from the settings file is held to the
// screen's.
void MainWindow::FitFixedSize() {
  const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
  const int menuHeight = menuBar_->sizeHint().height();
  const QSize content(Pixels(kContentRight),
                      menuHeight + Pixels(kContentBottom) + Pixels(kContentMargin));
  QSize client = QSize(Pixels(outerWidth_), Pixels(outerHeight_)) - frame;
  if (const QScreen* screen = this->screen())
    client = client.boundedTo(screen->size() - frame);
  client = client.expandedTo(content);
  if (minimumSize() != client || maximumSize() != client)
    setFixedSize(client);
  menuBar_->setGeometry(0, 0, client.width(), menuHeight);
}

void MainWindow::FixedSizePlacement::SetSize(int width, int height) {
  window_.outerWidth_ = width;
  window_.outerHeight_ = height;
  window_.FitFixedSize();
}

// ---- operations offered to the rest of the program -------------------------------------

void MainWindow::SetInputFile(const std::string& path) {
  txtInputFile_->setText(Text(path));
}

void MainWindow::ApplySuggestedOutputName(const std::string& inputPath) {
  const SuggestedOutputName name = SuggestOutputName(inputPath);
  txtOutputFile_->setText(Text(name.suggestion));
  txtOutputFile_->setFocus();
  desktop_.SendKeys(name.selectCount == 3 ? "{end}+{left 3}" : "{end}+{left 7}");
  // Shift+Left leaves the caret at the selection's start; it belongs at the end of the text. Set
  // here as well for when the keys found no focused box (a file dropped while another program
  // was active).
  const int length = static_cast<int>(txtOutputFile_->text().size());
  const int count = std::min(name.selectCount, length);
  txtOutputFile_->setSelection(length - count, count);
}

void MainWindow::BringForward() {
  if (isMinimized())
    showNormal();
  raise();
  activateWindow();
}

// ---- the run command's view ------------------------------------------------------------

std::string MainWindow::InputPathText() const {
  return txtInputFile_->text().toStdString();
}
std::string MainWindow::OutputPathText() const {
  return txtOutputFile_->text().toStdString();
}
std::string MainWindow::FirstOperandText() const {
  return txtKeep_[0]->text().toStdString();
}

filter::ConditionSet MainWindow::ReadConditionSet() const {
  filter::ConditionSet set;
  // Row 1 is read whether it is shown or not.
  for (std::size_t i = 0; i < set.rows.size(); ++i) {
    set.rows[i].conditionOperator =
        filter::OperatorFromListText(cmbCondition_[i]->currentText().toStdString());
    set.rows[i].operand = txtKeep_[i]->text().toStdString();
  }
  set.joiner = filter::JoinerFromListText(cmbAndOr_[0]->currentText().toStdString());
  set.caseSensitive = chkCaseSensitive_->isChecked();
  return set;
}

void MainWindow::FocusFirstOperand() {
  txtKeep_[0]->setFocus();
}
void MainWindow::FocusSecondOperand() {
  txtKeep_[1]->setFocus();
}
void MainWindow::FocusOutputFile() {
  txtOutputFile_->setFocus();
}
void MainWindow::FocusInputFile() {
  txtInputFile_->setFocus();
}
void MainWindow::SetStatusCaption(const std::string& caption) {
  lblStatus_->setText(Text(caption));
}
void MainWindow::RepaintStatusNow() {
  lblStatus_->repaint();
}

// ---- handlers ----------------------------------------------------------------------------

void MainWindow::Form_Load() {
  cmbAndOr_[0]->clear();
  for (std::string_view text : filter::kJoinerListTexts) {
    cmbAndOr_[0]->addItem(Text(std::string(text)));
  }
  cmbAndOr_[0]->setCurrentIndex(-1);
  for (QComboBox* list : cmbCondition_) {
    list->clear();
    for (std::string_view text : filter::kOperatorListTexts)
      list->addItem(Text(std::string(text)));
    list->setCurrentIndex(-1);
  }
  cmbCondition_[0]->setCurrentIndex(0);
  if (hooks_.restorePlacement)
    hooks_.restorePlacement(placement_);
}

void MainWindow::Form_Activate() {
  if (openedOnce_)
    return;
  openedOnce_ = true;
  if (hooks_.openingTransition)
    hooks_.openingTransition(placement_);
}

void MainWindow::Form_Unload() {
  if (hooks_.savePlacement)
    hooks_.savePlacement(placement_);
}

void MainWindow::cmbAndOr_Click(int index) {
  if (cmbAndOr_[static_cast<std::size_t>(index)]->currentIndex() < 0)
    return;
  const std::size_t row = static_cast<std::size_t>(index) + 1;
  cmbCondition_[row]->show();
  txtKeep_[row]->show();
  cmbCondition_[row]->setFocus();
}

void MainWindow::btnFileInput_Click() {
  // All files first, as the dialog always showed them; compressed logs are read as text too.
  static const std::vector<platform::Desktop::FileFilter> kFilters = {
      {"All files", {"*"}},
      {"Compressed logs", {"*.gz", "*.xz", "*.zst", "*.bz2", "*.lz4"}},
      {"Text files", {"*.txt", "*.log", "*.csv"}},
  };
  const std::string path = desktop_.ChooseFileToOpen("/", kFilters);
  if (path.empty())
    return;
  txtInputFile_->setText(Text(path));
  ApplySuggestedOutputName(path);
}

void MainWindow::BtnOK_Click() {
  runCommand_.StartFilterRun(*this, desktop_);
  // A close asked for during the run waited for the files to be closed.
  if (closeRequested_ && !runCommand_.InProgress())
    close();
}

void MainWindow::MenuFileExit_Click() {
  // Closing unloads the window, and the program ends with its last window.
  close();
}

void MainWindow::MenuEditCopy_Click() {
  selections_->FocusControlBeforeMenu();
  desktop_.SendKeys("^c");
}

void MainWindow::MenuEditCut_Click() {
  MenuEditCopy_Click();
  desktop_.SendKeys("{del}");
}

void MainWindow::MenuEditPaste_Click() {
  selections_->FocusControlBeforeMenu();
  const std::array<QLineEdit*, 4> boxes = TextBoxes();
  const QWidget* focused = focusWidget();
  if (focused != nullptr && std::ranges::find(boxes, focused) != boxes.end())
    desktop_.SendKeys("+{insert}");
}

void MainWindow::MenuHelpContents_Click() {
  desktop_.ShowHelp(values_.helpFilePath, 1);
}

void MainWindow::MenuCheckForUpdates_Click() {
  if (hooks_.checkForUpdates)
    hooks_.checkForUpdates();
}

void MainWindow::MenuHelpAbout_Click() {
  if (hooks_.showAbout)
    hooks_.showAbout();
}

// ---- events ------------------------------------------------------------------------------

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate)
    Form_Activate();
  return QWidget::event(event);
}

void MainWindow::TakeDroppedFile(const std::string& path, QPoint position) {
  if (txtOutputFile_->isVisible() && txtOutputFile_->geometry().contains(position)) {
    txtOutputFile_->setText(Text(path));
    txtOutputFile_->setFocus(Qt::OtherFocusReason);
    txtOutputFile_->end(false);
    return;
  }
  // As if it had been chosen with the "..." button.
  txtInputFile_->setText(Text(path));
  ApplySuggestedOutputName(path);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (runCommand_.InProgress()) {
    // The run stops at its next line and closes its files; BtnOK_Click closes us then.
    closeRequested_ = true;
    event->ignore();
    return;
  }
  if (!unloaded_) {
    unloaded_ = true;
    Form_Unload();
  }
  event->accept();
  // With the main window gone the program ends, also while a help window is still open.
  QCoreApplication::quit();
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int radius = Pixels(kPanelCornerRadius);
  for (const Panel& panel : kPanels) {
    const QRectF place = QRectF(ClientRect(panel.left, panel.top, panel.width, panel.height))
                             .adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(panel.shadow ? QPen(Qt::black) : QPen(kDarkBlue));
    painter.setBrush(panel.shadow ? QBrush(Qt::black) : QBrush(kPanel));
    painter.drawRoundedRect(place, radius, radius);
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitFixedSize();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The window manager's frame is known once it has placed the window.
  FitFixedSize();
}

}  // namespace sievix::ui
