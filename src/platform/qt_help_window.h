#pragma once
// The program's help window: the HTML help book in a text browser, at a topic.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace sievix::platform {

// The HTML book that belongs to a help file: the same name with ".html" appended.
QString HelpBookPath(const QString& helpFilePath);

// The anchor of the topic with a context number: "context-N".
QString HelpTopicAnchor(int contextNumber);

// Shows bookPath in the help window at the topic's anchor, creating the window (a top-level
// widget named "HelpWindow" with a QTextBrowser named "HelpBrowser") when window is null and
// reusing it otherwise. Returns the window.
QWidget* ShowHelpBook(QPointer<QWidget>& window, const QString& bookPath, int contextNumber);

}  // namespace sievix::platform
