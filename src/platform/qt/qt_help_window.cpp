#include "platform/qt/qt_help_window.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace sievix::platform {

QString HelpBookPath(const QString& helpFilePath) {
  return helpFilePath + QStringLiteral(".html");
}

QString HelpTopicAnchor(int contextNumber) {
  return QStringLiteral("context-%1").arg(contextNumber);
}

QRect PlaceBesideOrOver(const QRect& owner, QSize preferred, int least, const QRect& area) {
  constexpr int kGap = 8;
  QSize size = preferred.boundedTo(area.size());
  const int roomRight = area.right() - owner.right() - kGap;
  const int roomLeft = owner.left() - area.left() - kGap;
  QPoint place;
  if (roomRight >= least) {
    size.setWidth(std::min(size.width(), roomRight));
    place = {owner.right() + 1 + kGap, owner.top()};
  } else if (roomLeft >= least) {
    size.setWidth(std::min(size.width(), roomLeft));
    place = {owner.left() - kGap - size.width(), owner.top()};
  } else {
    place = owner.center() - QPoint(size.width() / 2, size.height() / 2);
  }
  place.setX(std::clamp(place.x(), area.left(), area.right() + 1 - size.width()));
  place.setY(std::clamp(place.y(), area.top(), area.bottom() + 1 - size.height()));
  return {place, size};
}

namespace {

// Large enough for the book's tables; narrower still reads well down to the least width.
constexpr QSize kHelpWindowSize(720, 560);
constexpr int kLeastHelpWidth = 400;

QWidget* CreateHelpWindow() {
  // Its own top-level window, deleted when closed; the program's windows are not its parent
  // so it stays open beside them.
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setObjectName(QStringLiteral("HelpWindow"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new QTextBrowser(window);
  browser->setObjectName(QStringLiteral("HelpBrowser"));
  browser->setOpenExternalLinks(true);
  layout->addWidget(browser);
  QObject::connect(browser, &QTextBrowser::sourceChanged, window, [window, browser] {
    const QString title = browser->documentTitle();
    window->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
  });
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, window);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
  return window;
}

// Beside or over the owner on the owner's screen; on the primary screen's middle without one.
void PlaceHelpWindow(QWidget& window, const QWidget* owner) {
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    window.resize(kHelpWindowSize);
    return;
  }
  const QRect area = screen->availableGeometry();
  // The window manager's frame is not known before the window is shown: the owner's is the
  // best guess, as both windows get the same.
  const QSize frame = owner != nullptr ? owner->frameGeometry().size() - owner->size() : QSize();
  const QRect ownerFrame =
      owner != nullptr ? owner->frameGeometry() : QRect(area.center(), QSize(1, 1));
  const QRect place =
      PlaceBesideOrOver(ownerFrame, kHelpWindowSize + frame, kLeastHelpWidth + frame.width(), area);
  window.resize(place.size() - frame);
  window.move(place.topLeft());
}

}  // namespace

QWidget* ShowHelpBook(QPointer<QWidget>& window, const QString& bookPath, int contextNumber,
                      const QWidget* owner) {
  if (window.isNull()) {
    window = CreateHelpWindow();
    PlaceHelpWindow(*window, owner);
  }
  auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
  QUrl url = QUrl::fromLocalFile(QFileInfo(bookPath).absoluteFilePath());
  url.setFragment(HelpTopicAnchor(contextNumber));
  // Showing first lets the browser lay the book out, so the topic can be scrolled to.
  window->show();
  if (browser->source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment)) {
    browser->scrollToAnchor(url.fragment());
  } else {
    browser->setSource(url);
  }
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace sievix::platform
