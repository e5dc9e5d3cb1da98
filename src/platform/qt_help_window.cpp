#include "platform/qt_help_window.h"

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

QPoint PlaceBesideOrOver(const QRect& owner, const QSize& size, const QRect& area) {
  constexpr int kGap = 8;
  QPoint place;
  if (owner.right() + kGap + size.width() <= area.right()) {
    place = {owner.right() + 1 + kGap, owner.top()};
  } else if (owner.left() - kGap - size.width() >= area.left()) {
    place = {owner.left() - kGap - size.width(), owner.top()};
  } else {
    place = owner.center() - QPoint(size.width() / 2, size.height() / 2);
  }
  // Inside the area: the right and bottom edges first, so that a window larger than the area
  // keeps its top left corner (and its title bar) in sight.
  place.setX(std::max(std::min(place.x(), area.right() + 1 - size.width()), area.left()));
  place.setY(std::max(std::min(place.y(), area.bottom() + 1 - size.height()), area.top()));
  return place;
}

namespace {

constexpr QSize kHelpWindowSize(720, 560);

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
  const QSize client = kHelpWindowSize.boundedTo(area.size() - frame);
  window.resize(client);
  const QRect ownerFrame =
      owner != nullptr ? owner->frameGeometry() : QRect(area.center(), QSize(1, 1));
  window.move(PlaceBesideOrOver(ownerFrame, client + frame, area));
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
