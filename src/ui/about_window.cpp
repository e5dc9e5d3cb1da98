#include "ui/about_window.h"

#include "platform/qt/qt_accessibility.h"
#include "ui/fonts.h"
#include "ui/pictures.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace sievix::ui {

namespace {

const QColor kCyan(128, 255, 255);
const QColor kDarkGrey(64, 64, 64);

constexpr const char* kNoticeOfRights =
    "Copyright \u00a9 2026 The Sievix authors.\nReleased under the MIT licence.";
constexpr const char* kLegalNotice =
    "Sievix is provided as is, without warranty of any kind. You use it at your own risk; "
    "keep a copy of any file that matters to you.";

}  // namespace

AboutWindow::AboutWindow(platform::Desktop& desktop, const platform::StartupValues& values,
                         Transitions& transitions, std::function<void()> checkForUpdates,
                         QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint),
      desktop_(desktop),
      values_(values),
      transitions_(transitions),
      checkForUpdates_(std::move(checkForUpdates)) {
  setObjectName(QStringLiteral("about"));
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(platform::PixelsFromTwips(this, 6900), platform::PixelsFromTwips(this, 5505));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kDarkGrey);
  setPalette(palette);
  setAutoFillBackground(true);
  BuildControls();
  Form_Load();
}

// The window's controls besides the ones it keeps for itself, for their stacking and reading.
struct AboutWindow::Controls {
  QLabel* background;  // Image6
  QLabel* shadow;      // the title's dark copy
  QLabel* title;
  QLabel* trademark;
  QLabel* notice;
  QLabel* legal;
  QLabel* subtitle;
};

int AboutWindow::Twips(int value) const {
  return platform::PixelsFromTwips(this, value);
}

void AboutWindow::Place(QWidget* control, int left, int top, int width, int height) {
  control->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

// A transparent label, centred and sized to its text.
QLabel* AboutWindow::AddText(const char* name, const QString& text, const QFont& font,
                             const QColor& colour, int left, int top) {
  auto* control = new QLabel(text, this);
  control->setObjectName(QString::fromLatin1(name));
  control->setFont(font);
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, colour);
  control->setPalette(palette);
  control->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  control->move(Twips(left), Twips(top));
  control->adjustSize();
  return control;
}

QLabel* AboutWindow::AddPicture(const char* name, const QPixmap& picture, int left, int top) {
  auto* control = new QLabel(this);
  control->setObjectName(QString::fromLatin1(name));
  control->setPixmap(picture);
  control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(control, left, top, 480, 480);
  return control;
}

QPushButton* AboutWindow::AddButton(const char* name, const QString& caption, const QFont& font) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(font);
  // Neither button is the default: Enter and Escape belong to the window's own key handling.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

void AboutWindow::BuildControls() {
  const Controls controls = CreateControls();
  StackAndWatchKeys(controls);
  PresentControlsToReaders(controls);
  connect(ok_, &QPushButton::clicked, this, [this] { OK_Click(); });
  connect(btnCheckForUpdates_, &QPushButton::clicked, this, [this] { btnCheckForUpdates_Click(); });
}

// Made from the bottom of the stacking order to the top.
AboutWindow::Controls AboutWindow::CreateControls() {
  Controls controls{};
  controls.background = new QLabel(this);
  controls.background->setObjectName(QStringLiteral("Image6"));
  controls.background->setPixmap(QPixmap(QStringLiteral(":/pictures/background.png")));
  controls.background->setScaledContents(true);
  Place(controls.background, 0, 0, 6900, 5505);

  const QString title = QStringLiteral("Sievix");
  // The dark copy lies 40 right and 30 down, beneath the light one: its drop shadow.
  controls.shadow = AddText("lblTitle_0", title, DialogFont(24, true), kDarkGrey, 690, 480);
  controls.title = AddText("lblTitle_1", title, DialogFont(24, true), kCyan, 650, 450);
  // The page at its natural size, 32 pixels at 96 dpi.
  const QPixmap page = PictureFor(this, QStringLiteral("page"), QSize(32, 32));
  images_[0] = AddPicture("Image1", page, 5400, 240);
  images_[1] = AddPicture("Image2", page, 5500, 450);
  images_[3] = AddPicture("Image4", page, 5750, 360);
  images_[4] = AddPicture("Image5", page, 5900, 600);
  controls.trademark =
      AddText("lblTrademark", QStringLiteral("TM"), ArialFont(8.25, true), kCyan, 2655, 750);
  lblVersion_ = AddText("lblVersion", QStringLiteral("Version 1.1"), DialogFont(9.75, true), kCyan,
                        3480, 720);
  controls.notice = AddText("lblNotice", QString::fromUtf8(kNoticeOfRights),
                            DialogFont(9.75, false), Qt::white, 1365, 1680);
  controls.legal =
      AddText("Label3", QString::fromUtf8(kLegalNotice), ArialFont(8.25, false), Qt::white, 0, 0);
  controls.legal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  controls.legal->setWordWrap(true);
  Place(controls.legal, 480, 2400, 6135, 615);
  images_[2] = AddPicture("Image3", page, 5650, 720);
  controls.subtitle = AddText("Label4", QStringLiteral("(Line Sifting Utility)"),
                              DialogFont(8.25, true), kCyan, 720, 960);

  ok_ = AddButton("OK", QStringLiteral("&Ok"), DialogFont(12, false));
  Place(ok_, 3120, 4080, 855, 495);
  btnCheckForUpdates_ =
      AddButton("btnCheckForUpdates", QStringLiteral("Check for &Updates Online ..."),
                DialogFont(8.25, false));
  Place(btnCheckForUpdates_, 1200, 4920, 4695, 450);
  return controls;
}

void AboutWindow::StackAndWatchKeys(const Controls& controls) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           controls.background, controls.shadow, controls.title, images_[0], images_[1], images_[3],
           images_[4], controls.trademark, lblVersion_, controls.notice, controls.legal, images_[2],
           controls.subtitle, btnCheckForUpdates_, ok_}) {
    control->raise();
    // The window sees every key before its controls do.
    control->installEventFilter(this);
  }
}

// For readers: the texts in the order the eye takes them, then the buttons; the pictures and
// the title's shadow copy say nothing.
void AboutWindow::PresentControlsToReaders(const Controls& controls) {
  platform::PresentToReaders(*this, platform::ReaderRole::Dialog);
  setAccessibleName(QStringLiteral("About Sievix"));
  for (QWidget* decoration :
       std::initializer_list<QWidget*>{controls.background, controls.shadow, images_[0], images_[1],
                                       images_[2], images_[3], images_[4]})
    platform::HideFromReaders(*decoration);
  controls.trademark->setAccessibleName(QStringLiteral("trademark"));
  platform::SetReadingOrder(
      *this, {controls.title, controls.trademark, controls.subtitle, lblVersion_, controls.notice,
              controls.legal, ok_, btnCheckForUpdates_});
}

void AboutWindow::Form_Load() {
  transitions_.CenterWindow(placed_);
  desktop_.SetPointer(platform::Pointer::Default);
}

// Runs each time the window becomes the active window: when it is first shown, and again when
// the person comes back to it from the update check's messages or from another program. An
// activation that comes while the entrance is still under way (its steps handle events) does
// not start a second one on top of it, which would take the half-way position for the window's
// place: the running entrance finishes, then plays once more from the window's place.
void AboutWindow::Form_Activate() {
  if (entranceRunning_) {
    activatedAgain_ = true;
    return;
  }
  entranceRunning_ = true;
  do {
    activatedAgain_ = false;
    PlayEntrance();
  } while (activatedAgain_ && !AnimationStopped());
  entranceRunning_ = false;
}

void AboutWindow::PlayEntrance() {
  if (AnimationStopped())
    return;
  lblVersion_->setText(QStringLiteral("Version ") + QString::fromStdString(values_.appVersion));
  lblVersion_->adjustSize();
  transitions_.SlideWindowIn(placed_, "RIGHT");

  // The page pictures appear one by one, four times over. OK stops this at the next step, so
  // that a closed window is never touched again.
  for (int pass = 0; pass < 4; ++pass) {
    if (AnimationStopped())
      return;
    desktop_.ProcessPendingEvents();
    if (AnimationStopped())
      return;
    for (QLabel* image : images_)
      image->hide();
    for (QLabel* image : images_) {
      transitions_.PauseSeconds(0.07f);
      if (AnimationStopped())
        return;
      image->show();
    }
  }
}

bool AboutWindow::Form_KeyDown(int key) {
  if (!ok_->isVisible())
    return false;
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
    return false;
  OK_Click();
  return true;
}

void AboutWindow::OK_Click() {
  // A second press (or Enter, Escape) while it slides out: it is already on its way.
  if (closing_ || unloaded_)
    return;
  closing_ = true;
  transitions_.SlideWindowOut(placed_, "UP");
  Unload();
}

void AboutWindow::btnCheckForUpdates_Click() {
  if (checkForUpdates_)
    checkForUpdates_();
}

void AboutWindow::Unload() {
  if (unloaded_)
    return;
  unloaded_ = true;
  hide();
  if (onUnload_)
    onUnload_();
}

bool AboutWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      // Queued, so that the entrance runs from the event loop and not inside the activation.
      QMetaObject::invokeMethod(
          this, [this] { Form_Activate(); }, Qt::QueuedConnection);
      break;
    case QEvent::KeyPress:
      if (Form_KeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && Form_KeyDown(static_cast<QKeyEvent*>(event)->key())) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void AboutWindow::closeEvent(QCloseEvent* event) {
  // Closed by other means than OK (the desktop, the end of the program): unloaded all the same.
  event->accept();
  closing_ = true;
  Unload();
}

void ShowAboutWindow(platform::Desktop& desktop, const platform::StartupValues& values,
                     Transitions& transitions, std::function<void()> checkForUpdates,
                     QWidget* owner) {
  auto about = std::make_unique<AboutWindow>(desktop, values, transitions,
                                             std::move(checkForUpdates), owner);
  QPointer<AboutWindow> alive(about.get());
  QEventLoop loop;
  about->SetOnUnload([&loop] { loop.quit(); });
  QObject::connect(about.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
  about->show();
  about->activateWindow();
  if (!about->Unloaded())
    loop.exec(QEventLoop::DialogExec);
  // Its owner may have taken it down with itself meanwhile.
  if (alive.isNull()) {
    static_cast<void>(about.release());
  } else {
    about->SetOnUnload(nullptr);
  }
}

}  // namespace sievix::ui
