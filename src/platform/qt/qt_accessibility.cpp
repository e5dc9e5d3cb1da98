#include "platform/qt/qt_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace sievix::platform {

namespace {

constexpr char kRoleProperty[] = "sievixReaderRole";
constexpr char kReadingOrderProperty[] = "sievixReadingOrder";
constexpr char kHiddenProperty[] = "sievixHiddenFromReaders";

// A window of ours as readers see it. Everything but its role and its list of children is Qt's
// own presentation of a widget.
class ReaderWindow : public QAccessibleWidget {
 public:
  explicit ReaderWindow(QWidget* window) : QAccessibleWidget(window) {}

  QAccessible::Role role() const override {
    const bool dialog = widget()->property(kRoleProperty).toInt() == int(ReaderRole::Dialog);
    return dialog ? QAccessible::Dialog : QAccessible::Window;
  }

  int childCount() const override { return static_cast<int>(Children().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = Children();
    if (index < 0 || index >= children.size())
      return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr)
      return -1;
    return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // The window's controls, read afresh each time: controls come and go, and readers ask rarely.
  QList<QWidget*> Children() const {
    QList<QWidget*> controls;
    for (QObject* object : widget()->children()) {
      auto* control = qobject_cast<QWidget*>(object);
      // Menus are windows of their own, reached through the menu bar.
      if (control == nullptr || control->isWindow() || qobject_cast<QMenu*>(control) != nullptr ||
          control->property(kHiddenProperty).toBool()) {
        continue;
      }
      controls.append(control);
    }
    const QStringList order = widget()->property(kReadingOrderProperty).toStringList();
    const auto rank = [&order](const QWidget* control) {
      const qsizetype at = order.indexOf(control->objectName());
      return at < 0 ? order.size() : at;
    };
    std::stable_sort(controls.begin(), controls.end(),
                     [&rank](const QWidget* a, const QWidget* b) { return rank(a) < rank(b); });
    return controls;
  }
};

QAccessibleInterface* ReaderWindowFactory(const QString& /*className*/, QObject* object) {
  auto* window = qobject_cast<QWidget*>(object);
  if (window == nullptr || !window->isWindow() || !window->property(kRoleProperty).isValid())
    return nullptr;
  return new ReaderWindow(window);
}

}  // namespace

void PresentToReaders(QWidget& window, ReaderRole role) {
  // Factories asked last-installed first: this one after the widgets' own, which QApplication
  // installs.
  static const bool installed = [] {
    QAccessible::installFactory(ReaderWindowFactory);
    return true;
  }();
  static_cast<void>(installed);
  // Qt makes a window's accessible object when a reader first asks for it, after this.
  window.setProperty(kRoleProperty, int(role));
}

void SetReadingOrder(QWidget& window, const QList<QWidget*>& controls) {
  QStringList names;
  for (const QWidget* control : controls)
    names.append(control->objectName());
  window.setProperty(kReadingOrderProperty, names);
}

void HideFromReaders(QWidget& decoration) {
  decoration.setProperty(kHiddenProperty, true);
}

void NameListForReaders(QComboBox& list, const QString& name) {
  // Read while nothing is chosen, and on other systems always.
  list.setAccessibleName(name);
  auto* caption = new QLabel(name, list.parentWidget());
  caption->setObjectName(list.objectName() + QStringLiteral("_caption"));
  caption->setBuddy(&list);
  caption->setGeometry(list.geometry());
  caption->hide();
  HideFromReaders(*caption);
}

}  // namespace sievix::platform
