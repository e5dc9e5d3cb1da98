#include "ui/main_window.h"

#include "platform/qt/qt_accessibility.h"
#include "ui/fonts.h"
#include "ui/output_name.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace sievix::ui {

namespace {

// The file a drag brings from a file manager: the first of its items, when that is a local file
// and not a folder. Anything else (text, web addresses, folders) is no file to filter.
std::optional<QString> DraggedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
    return std::nullopt;
  const QUrl first = data->urls().first();
  if (!first.isLocalFile())
    return std::nullopt;
  const QString path = first.toLocalFile();
  if (path.isEmpty() || QFileInfo(path).isDir())
    return std::nullopt;
  return path;
}

// Sievix only reads the dropped file: a file manager offering to move it is told it was copied,
// so that it never removes the original.
bool AcceptAsCopy(QDropEvent* event) {
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
    if (event->possibleActions() & action) {
      event->setDropAction(action);
      event->accept();
      return true;
    }
  }
  event->ignore();
  return false;
}

// A drag that brings a file is answered as a copy; any other is refused.
void AcceptFileDrag(QDragMoveEvent* event) {
  if (DraggedFile(event->mimeData()))
    AcceptAsCopy(event);
  else
    event->ignore();
}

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
  KeepSelectionsThroughTheMenuBar();
  // A file dropped anywhere on the window is taken by the window itself, the text boxes
  // included: they would otherwise paste the file's address as text.
  setAcceptDrops(true);
  for (QLineEdit* box : {txtInputFile_, txtOutputFile_, txtKeep_[0], txtKeep_[1]})
    box->setAcceptDrops(false);
  FitFixedSize();
  move(Pixels(150), Pixels(720));
  txtInputFile_->setFocus();

  Form_Load();
}

MainWindow::~MainWindow() = default;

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

  auto addMenu = [this](const char* name, const char* caption) {
    QMenu* menu = menuBar_->addMenu(caption);
    menu->setObjectName(name);
    return menu;
  };
  auto addItem = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };

  QMenu* file = addMenu("MenuFile", "&File");
  addItem(file, "MenuFileExit", "E&xit", [this] { MenuFileExit_Click(); });

  // The shortcuts in these captions are text only: the text boxes handle those keys.
  QMenu* edit = addMenu("MenuEdit", "&Edit");
  addItem(edit, "MenuEditCut", "Cu&t                      Ctrl-X", [this] { MenuEditCut_Click(); });
  addItem(edit, "MenuEditCopy", "&Copy                   Ctrl-C", [this] { MenuEditCopy_Click(); });
  addItem(edit, "MenuEditPaste", "&Paste                  Ctrl-V",
          [this] { MenuEditPaste_Click(); });

  QMenu* help = addMenu("MenuHelp", "&Help");
  QAction* contents =
      addItem(help, "MenuHelpContents", "&Contents", [this] { MenuHelpContents_Click(); });
  contents->setShortcut(QKeySequence(Qt::Key_F1));
  help->addSeparator();
  addItem(help, "MenuCheckForUpdates", "Check For &Updates",
          [this] { MenuCheckForUpdates_Click(); });
  addItem(help, "MenuHelpAbout", "&About", [this] { MenuHelpAbout_Click(); });

  menuBar_->setGeometry(0, 0, Pixels(kWindowWidth), menuBar_->sizeHint().height());
}

void MainWindow::CreateControls() {
  auto label = [this](const char* name, const char* caption, QRect geometry,
                      Qt::Alignment alignment) {
    auto* widget = new QLabel(caption, this);
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    widget->setAlignment(alignment);
    PaintDarkBlue(widget);
    return widget;
  };
  auto textBox = [this](const char* name, QRect geometry) {
    auto* widget = new QLineEdit(this);
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
  };
  // A drop-down list of entries only; its height is the platform's.
  auto dropDown = [this](const char* name, int left, int top, int width) {
    auto* widget = new QComboBox(this);
    widget->setObjectName(name);
    const QRect place = ClientRect(left, top, width, 0);
    widget->setGeometry(place.x(), place.y(), place.width(), widget->sizeHint().height());
    return widget;
  };

  label3_[6] = label("Label3_6", "Input File:", ClientRect(600, 1320, 975, 255),
                     Qt::AlignRight | Qt::AlignTop);
  txtInputFile_ = textBox("txtInputFile", ClientRect(1680, 1320, 5055, 285));
  btnFileInput_ = new QPushButton("...", this);
  btnFileInput_->setObjectName("btnFileInput");
  btnFileInput_->setGeometry(ClientRect(6840, 1320, 375, 300));
  connect(btnFileInput_, &QPushButton::clicked, this, [this] { btnFileInput_Click(); });

  label3_[7] = label("Label3_7", "Output File:", ClientRect(600, 1680, 975, 255),
                     Qt::AlignRight | Qt::AlignTop);
  txtOutputFile_ = textBox("txtOutputFile", ClientRect(1680, 1680, 5055, 285));

  label3_[0] = label("Label3_0", "Keep only lines that ...", ClientRect(480, 2640, 2655, 375),
                     Qt::AlignLeft | Qt::AlignTop);
  label3_[0]->setFont(ArialFont(12));

  cmbCondition_[0] = dropDown("cmbCondition_0", 480, 3000, 1455);
  txtKeep_[0] = textBox("txtKeep_0", ClientRect(2000, 3000, 4485, 285));
  cmbAndOr_[0] = dropDown("cmbAndOr_0", 6600, 3000, 735);
  // Every choice of a joiner, the one already chosen included; filling the list is none.
  connect(cmbAndOr_[0], &QComboBox::activated, this, [this] { cmbAndOr_Click(0); });
  cmbCondition_[1] = dropDown("cmbCondition_1", 450, 3360, 1455);
  txtKeep_[1] = textBox("txtKeep_1", ClientRect(2000, 3360, 4485, 285));
  cmbCondition_[1]->hide();
  txtKeep_[1]->hide();

  chkCaseSensitive_ = new QCheckBox("cAse SenSiTiVE", this);
  chkCaseSensitive_->setObjectName("chkCaseSensitive");
  chkCaseSensitive_->setGeometry(ClientRect(3240, 3840, 1935, 255));
  PaintDarkBlue(chkCaseSensitive_);

  btnOk_ = new QPushButton("&Ok", this);
  btnOk_->setObjectName("BtnOk");
  btnOk_->setGeometry(ClientRect(3240, 4800, 1335, 375));
  connect(btnOk_, &QPushButton::clicked, this, [this] { BtnOK_Click(); });

  lblStatus_ = label("lblStatus", "Examining Line: 0", ClientRect(1560, 5400, 4695, 255),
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

// Alt takes the keyboard to the menu bar, and a text box losing the focus to it drops its
// selection; the Edit menu then acts on the box without it (Copy copies nothing, Cut deletes one
// character). So the window remembers the control and the selection, and gives both back when
// the focus returns from the menu bar.
void MainWindow::KeepSelectionsThroughTheMenuBar() {
  for (QLineEdit* box : {txtInputFile_, txtOutputFile_, txtKeep_[0], txtKeep_[1]})
    box->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
    if (now != nullptr && now != menuBar_ && isAncestorOf(now))
      controlBeforeMenu_ = now;
  });
}

// The Edit menu's commands act on the control that had the focus before the menu opened.
void MainWindow::FocusControlBeforeMenu() {
  const QWidget* focused = focusWidget();
  if ((focused == nullptr || focused == menuBar_) && !controlBeforeMenu_.isNull())
    controlBeforeMenu_->setFocus(Qt::MenuBarFocusReason);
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
  StartFilterRun(*this, desktop_);
  // A close asked for during the run waited for the files to be closed.
  if (closeRequested_ && !RunInProgress())
    close();
}

void MainWindow::MenuFileExit_Click() {
  // Closing unloads the window, and the program ends with its last window.
  close();
}

void MainWindow::MenuEditCopy_Click() {
  FocusControlBeforeMenu();
  desktop_.SendKeys("^c");
}

void MainWindow::MenuEditCut_Click() {
  MenuEditCopy_Click();
  desktop_.SendKeys("{del}");
}

void MainWindow::MenuEditPaste_Click() {
  FocusControlBeforeMenu();
  const QWidget* focused = focusWidget();
  const bool textBox =
      focused != nullptr && (focused == txtInputFile_ || focused == txtOutputFile_ ||
                             focused == txtKeep_[0] || focused == txtKeep_[1]);
  if (textBox)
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

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  AcceptFileDrag(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  AcceptFileDrag(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = DraggedFile(event->mimeData());
  if (!path) {
    event->ignore();
    return;
  }
  if (!AcceptAsCopy(event))
    return;
  activateWindow();
  TakeDroppedFile(path->toStdString(), event->position().toPoint());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool focusOut = event->type() == QEvent::FocusOut;
  if (!focusOut && event->type() != QEvent::FocusIn)
    return QWidget::eventFilter(watched, event);
  auto* box = qobject_cast<QLineEdit*>(watched);
  const bool toOrFromMenuBar = static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason;
  if (focusOut) {
    // Seen before the box itself drops its selection.
    if (toOrFromMenuBar && box != nullptr && box->hasSelectedText()) {
      selectionBeforeMenu_ = {box, box->selectionStart(), box->selectionLength(),
                              box->cursorPosition() == box->selectionStart()};
    } else {
      selectionBeforeMenu_ = {};
    }
  } else {
    if (toOrFromMenuBar && box != nullptr && selectionBeforeMenu_.box == box) {
      const Selection& kept = selectionBeforeMenu_;
      if (kept.caretAtStart) {
        box->setSelection(kept.start + kept.length, -kept.length);
      } else {
        box->setSelection(kept.start, kept.length);
      }
    }
    selectionBeforeMenu_ = {};
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (RunInProgress()) {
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
