#pragma once
// What a screen reader finds in the program's windows. Qt's accessibility bridge (AT-SPI on
// Linux) shows every widget; these helpers give a window its role and its controls in reading
// order, keep decorations away from the reader, and name the drop-down lists the way Linux
// readers look for a list's name.

#include <QList>
#include <QString>

class QComboBox;
class QWidget;

namespace sievix::platform {

// How a reader presents a window of ours.
enum class ReaderRole { Frame, Dialog };

// Makes window one of ours for readers: it is presented with role, its children are its
// controls in the order SetReadingOrder gave (else the order they were made in), without those
// hidden from readers. Call it in the window's constructor; needs the QApplication.
void PresentToReaders(QWidget& window, ReaderRole role);

// The controls of a window in the order a reader reads them; the window's other controls
// follow in the order they were made in.
void SetReadingOrder(QWidget& window, const QList<QWidget*>& controls);

// Keeps a picture or a copy of a text, which says nothing of its own, away from the reader.
void HideFromReaders(QWidget& decoration);

// Names a drop-down list for readers. On Linux a list's accessible name is its chosen entry (a
// new choice is announced as a new name), and a reader says the name of the label that labels
// it before that: a list without a label of its own gets one that only readers know of.
void NameListForReaders(QComboBox& list, const QString& name);

}  // namespace sievix::platform
