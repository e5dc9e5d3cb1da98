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

void AboutWindow::BuildControls() {
  auto twips = [this](int value) { return platform::PixelsFromTwips(this, value); };
  auto place = [&](QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(twips(left), twips(top), twips(width), twips(height));
  };
  // A transparent label, centred and sized to its text.
  auto label = [&](const char* name, const QString& text, const QFont& font, const QColor& colour,
                   int left, int top) {
    auto* control = new QLabel(text, this);
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(font);
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    control->setPalette(palette);
    control->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    control->move(twips(left), twips(top));
    control->adjustSize();
    return control;
  };
  // The page at its natural size, 32 pixels at 96 dpi.
  const QPixmap page = PictureFor(this, QStringLiteral("page"), QSize(32, 32));
  auto picture = [&](const char* name, int left, int top) {
    auto* control = new QLabel(this);
    control->setObjectName(QString::fromLatin1(name));
    control->setPixmap(page);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(control, left, top, 480, 480);
    return control;
  };

  // From the bottom of the stacking order to the top.
  auto* image6 = new QLabel(this);
  image6->setObjectName(QStringLiteral("Image6"));
  image6->setPixmap(QPixmap(QStringLiteral(":/pictures/background.png")));
  image6->setScaledContents(true);
  place(image6, 0, 0, 6900, 5505);

  const QString title = QStringLiteral("Sievix");
  // The dark copy lies 40 right and 30 down, beneath the light one: its drop shadow.
  QLabel* shadow = label("lblTitle_0", title, DialogFont(24, true), kDarkGrey, 690, 480);
  QLabel* front = label("lblTitle_1", title, DialogFont(24, true), kCyan, 650, 450);
  QLabel* image1 = picture("Image1", 5400, 240);
  QLabel* image2 = picture("Image2", 5500, 450);
  QLabel* image4 = picture("Image4", 5750, 360);
  QLabel* image5 = picture("Image5", 5900, 600);
  QLabel* trademark =
      label("lblTrademark", QStringLiteral("TM"), ArialFont(8.25, true), kCyan, 2655, 750);
  lblVersion_ =
      label("lblVersion", QStringLiteral("Version 1.1"), DialogFont(9.75, true), kCyan, 3480, 720);
  QLabel* notice = label("lblNotice", QString::fromUtf8(kNoticeOfRights), DialogFont(9.75, false),
                         Qt::white, 1365, 1680);
  QLabel* legal =
      label("Label3", QString::fromUtf8(kLegalNotice), ArialFont(8.25, false), Qt::white, 0, 0);
  legal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  legal->setWordWrap(true);
  place(legal, 480, 2400, 6135, 615);
  QLabel* image3 = picture("Image3", 5650, 720);
  QLabel* subtitle = label("Label4", QStringLiteral("(Line Sifting Utility)"),
                           DialogFont(8.25, true), kCyan, 720, 960);

  ok_ = new QPushButton(QStringLiteral("&Ok"), this);
  ok_->setObjectName(QStringLiteral("OK"));
  ok_->setFont(DialogFont(12, false));
  place(ok_, 3120, 4080, 855, 495);
  btnCheckForUpdates_ = new QPushButton(QStringLiteral("Check for &Updates Online ..."), this);
  btnCheckForUpdates_->setObjectName(QStringLiteral("btnCheckForUpdates"));
  btnCheckForUpdates_->setFont(DialogFont(8.25, false));
  place(btnCheckForUpdates_, 1200, 4920, 4695, 450);

  // Neither button is the default: Enter and Escape belong to the window's own key handling.
  for (QPushButton* button : {ok_, btnCheckForUpdates_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  for (QWidget* control : std::initializer_list<QWidget*>{
           image6, shadow, front, image1, image2, image4, image5, trademark, lblVersion_, notice,
           legal, image3, subtitle, btnCheckForUpdates_, ok_}) {
    control->raise();
    // The window sees every key before its controls do.
    control->installEventFilter(this);
  }

  // For readers: the texts in the order the eye takes them, then the buttons; the pictures and
  // the title's shadow copy say nothing.
  platform::PresentToReaders(*this, platform::ReaderRole::Dialog);
  setAccessibleName(QStringLiteral("About Sievix"));
  for (QWidget* decoration : {image6, shadow, image1, image2, image3, image4, image5})
    platform::HideFromReaders(*decoration);
  trademark->setAccessibleName(QStringLiteral("trademark"));
  platform::SetReadingOrder(
      *this, {front, trademark, subtitle, lblVersion_, notice, legal, ok_, btnCheckForUpdates_});

  images_ = {image1, image2, image3, image4, image5};
  connect(ok_, &QPushButton::clicked, this, [this] { OK_Click(); });
  connect(btnCheckForUpdates_, &QPushButton::clicked, this, [this] { btnCheckForUpdates_Click(); });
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
