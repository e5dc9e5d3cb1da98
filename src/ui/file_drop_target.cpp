#include "ui/file_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QWidget>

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

}  // namespace

FileDropTarget::FileDropTarget(QWidget& window, std::span<QLineEdit* const> textBoxes,
                               TakeFile takeFile)
    : QObject(&window), window_(window), takeFile_(std::move(takeFile)) {
  window.setAcceptDrops(true);
  for (QLineEdit* box : textBoxes)
    box->setAcceptDrops(false);
  window.installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_)
    return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
      AcceptFileDrag(static_cast<QDragMoveEvent*>(event));
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::optional<QString> path = DraggedFile(drop->mimeData());
      if (!path) {
        drop->ignore();
      } else if (AcceptAsCopy(drop)) {
        window_.activateWindow();
        takeFile_(path->toStdString(), drop->position().toPoint());
      }
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace sievix::ui
