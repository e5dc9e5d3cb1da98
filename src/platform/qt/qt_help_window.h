#pragma once
// The program's help window: the HTML help book in a text browser, at a topic.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace sievix::platform {

// The HTML book that belongs to a help file: the same name with ".html" appended.
QString HelpBookPath(const QString& helpFilePath);

// The anchor of the topic with a context number: "context-N".
QString HelpTopicAnchor(int contextNumber);

// Where, and how large, a window that would best be `preferred` large (and is of use down to
// `least` wide) opens for an owner window whose frame is `owner`, within `area` (the usable part
// of the owner's screen): beside the owner, on its right or else on its left, top edges level,
// as wide as that side leaves room for; where neither side has room, centred over the owner.
// Always inside the area, as far as it fits. Sizes are outer sizes, frames included.
QRect PlaceBesideOrOver(const QRect& owner, QSize preferred, int least, const QRect& area);

// Shows bookPath in the help window at the topic's anchor, creating the window (a top-level
// widget named "HelpWindow" with a QTextBrowser named "HelpBrowser") when window is null and
// reusing it otherwise. A new window opens beside or over owner (the window that asked for
// help, if any) on owner's screen; one already open stays where it is. Escape and Ctrl+W close
// it. Returns the window.
QWidget* ShowHelpBook(QPointer<QWidget>& window, const QString& bookPath, int contextNumber,
                      const QWidget* owner);

}  // namespace sievix::platform
