// The program's face where the desktop's general face is fixed-pitch. Run on a virtual display by
// tests/e2e/desktop_face.sh, with a fontconfig that knows only the Liberation fonts: its
// sans-serif is then Liberation Mono, as on a system whose only font package is fonts-liberation.
//   desktop_face_test HELP_BOOK

#include "fake_desktop.h"
#include "platform/qt/qt_help_window.h"
#include "platform/qt/qt_message_box.h"
#include "ui/fonts.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <cstdio>

namespace sievix::ui {
namespace {

QString helpBook;

// Whether a face gives "i" and "M" different widths: a typewriter face gives them the same.
bool Proportional(const QRawFont& face) {
  const QList<quint32> glyphs = face.glyphIndexesForString(QStringLiteral("iM"));
  if (glyphs.size() != 2)
    return false;
  const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
  return advances.size() == 2 && advances[0].x() != advances[1].x();
}

// The face a widget's text is drawn in, as Qt resolves its font.
QString DrawnFamily(const QWidget& widget) {
  return QRawFont::fromFont(widget.font()).familyName();
}

class DesktopFaceTest : public ::testing::Test {
 protected:
  void SetUp() override { desktopFont_ = QApplication::font(); }
  void TearDown() override { QApplication::setFont(desktopFont_); }

  QFont desktopFont_;
};

TEST_F(DesktopFaceTest, MenusMessageBoxesAndTheHelpTakeTheLayoutFace) {
  ASSERT_TRUE(QFontInfo(desktopFont_).fixedPitch())
      << "the desktop's face is " << QFontInfo(desktopFont_).family().toStdString()
      << ", not fixed-pitch: the test's fontconfig did not take";
  AvoidFixedPitchDesktopFace();

  platform::FakeDesktop desktop;
  platform::StartupValues values;
  values.helpFilePath = "/opt/sievix/sievix.chm";
  MainWindow window(desktop, values, MainWindowHooks{});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // Every menu of the menu bar, opened.
  const auto* menuBar = window.findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  int menus = 0;
  for (QAction* action : menuBar->actions()) {
    QMenu* menu = action->menu();
    if (menu == nullptr)
      continue;
    ++menus;
    menu->popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_TRUE(Proportional(QRawFont::fromFont(menu->font())))
        << menu->title().toStdString() << " is drawn in " << DrawnFamily(*menu).toStdString();
    EXPECT_EQ(DrawnFamily(*menu).toStdString(), "Liberation Sans");
    EXPECT_EQ(menu->font().pointSizeF(), desktopFont_.pointSizeF()) << "the desktop's size stays";
    menu->hide();
  }
  EXPECT_EQ(menus, 3);

  // A message box as the program shows them.
  platform::MessageBox box("\"/home/ann/report.new\" already exists.  Overwrite with new data?",
                           "Output File Already Exists", platform::MessageIcon::Question,
                           platform::MessageButtons::YesNo, &window);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(Proportional(QRawFont::fromFont(text->font())))
      << "the message is drawn in " << DrawnFamily(*text).toStdString();
  for (const QAbstractButton* button : box.buttons()) {
    EXPECT_TRUE(Proportional(QRawFont::fromFont(button->font())))
        << button->text().toStdString() << " is drawn in " << DrawnFamily(*button).toStdString();
  }
  box.hide();

  // The help book's running text, as its layout draws it.
  QPointer<QWidget> help;
  platform::ShowHelpBook(help, helpBook, 1, &window);
  ASSERT_FALSE(help.isNull());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help.data()));
  auto* browser = help->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  QTextBlock paragraph = browser->document()->begin();
  while (paragraph.isValid() && !paragraph.text().startsWith(QStringLiteral("Sievix keeps")))
    paragraph = paragraph.next();
  ASSERT_TRUE(paragraph.isValid()) << "no opening paragraph in " << helpBook.toStdString();
  browser->document()->documentLayout()->blockBoundingRect(paragraph);  // lays it out
  ASSERT_GT(paragraph.layout()->lineCount(), 0);
  const QList<QGlyphRun> runs = paragraph.layout()->lineAt(0).glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  EXPECT_TRUE(Proportional(runs.front().rawFont()))
      << "the help is drawn in " << runs.front().rawFont().familyName().toStdString();
  help->close();
}

// A desktop's own proportional face, whatever it is, stays as it is.
TEST_F(DesktopFaceTest, AProportionalDesktopFaceStays) {
  for (const char* family : {"Liberation Serif", "Liberation Sans Narrow"}) {
    QFont own(QString::fromLatin1(family));
    own.setPointSizeF(11.5);
    QApplication::setFont(own);
    AvoidFixedPitchDesktopFace();
    EXPECT_EQ(QApplication::font(), own) << family;
  }
}

}  // namespace
}  // namespace sievix::ui

int main(int argc, char** argv) {
  // On the display the script gives it: the test is about what the real window system draws.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fputs("usage: desktop_face_test HELP_BOOK\n", stderr);
    return 2;
  }
  sievix::ui::helpBook = QString::fromLocal8Bit(argv[1]);
  return RUN_ALL_TESTS();
}
