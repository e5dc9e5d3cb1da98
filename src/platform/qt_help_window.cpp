#include "platform/qt_help_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace sievix::platform {

QString HelpBookPath(const QString& helpFilePath) {
  return helpFilePath + QStringLiteral(".html");
}

QString HelpTopicAnchor(int contextNumber) {
  return QStringLiteral("context-%1").arg(contextNumber);
}

QWidget* ShowHelpBook(QPointer<QWidget>& window, const QString& bookPath, int contextNumber) {
  if (window.isNull()) {
    // Its own top-level window, deleted when closed; the program's windows are not its parent
    // so it stays open beside them.
    window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(720, 560);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    QObject::connect(browser, &QTextBrowser::sourceChanged, window, [w = window.data(), browser] {
      const QString title = browser->documentTitle();
      w->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
    });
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
