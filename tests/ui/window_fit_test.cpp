// Every text of the two windows fits the room its control gives it, measured with the font the
// control really uses; and every picture is drawn from a source at least as large as it is
// shown. CTest runs this once at the screen's own scale and once at twice that
// (QT_SCALE_FACTOR=2), as on a high-DPI desktop.

#include "fake_desktop.h"
#include "test_support.h"
#include "ui/about_window.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sievix::ui {
namespace {

using platform::FakeDesktop;

// One text as a control shows it: the room it is drawn in and the size it needs there.
struct ShownText {
  const QWidget* control;
  QString text;
  QSizeF room;
  QSizeF needed;
};

std::string Name(const QWidget* control) {
  const QString name = control->objectName();
  return name.isEmpty() ? control->metaObject()->className() : name.toStdString();
}

// A caption as drawn: the access-key marker takes no room ("&&" is one ampersand).
QString WithoutAccessKey(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// The style option a control paints itself with (its filler is protected in this Qt).
template <typename Option, typename Control>
Option StyleOptionOf(const Control* control) {
  struct Access : Control {
    using Control::initStyleOption;
  };
  Option option;
  (control->*(&Access::initStyleOption))(&option);
  return option;
}

QSizeF Needed(const QWidget* control, const QString& text) {
  return QFontMetricsF(control->font(), control).size(0, text);
}

// The texts of every labelled control of a window, each with the room its control gives it.
std::vector<ShownText> TextsOf(const QWidget& window) {
  std::vector<ShownText> texts;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty())
      continue;  // a picture
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      // Wrapped in its width: it needs the height its lines take there.
      texts.push_back({label, label->text(), room.size(),
                       QSizeF(room.width(), label->heightForWidth(room.width()))});
    } else {
      texts.push_back({label, label->text(), room.size(), Needed(label, label->text())});
    }
  }
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    const auto option = StyleOptionOf<QStyleOptionButton>(button);
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QString shown = WithoutAccessKey(button->text());
    texts.push_back({button, shown, room.size(), Needed(button, shown)});
  }
  for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
    const auto option = StyleOptionOf<QStyleOptionButton>(box);
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    texts.push_back({box, box->text(), room.size(), Needed(box, box->text())});
  }
  for (QComboBox* list : window.findChildren<QComboBox*>()) {
    // Each entry as it stands in the closed list, beside the arrow and inside the frame; the
    // style draws it one pixel in from either side of that field.
    const auto option = StyleOptionOf<QStyleOptionComboBox>(list);
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    const QSizeF room(field.width() - 2, field.height());
    for (int i = 0; i < list->count(); ++i) {
      texts.push_back({list, list->itemText(i), room, Needed(list, list->itemText(i))});
    }
  }
  return texts;
}

void ExpectEveryTextFits(const QWidget& window, std::size_t atLeast) {
  const std::vector<ShownText> texts = TextsOf(window);
  EXPECT_GE(texts.size(), atLeast) << "controls were missed";
  for (const ShownText& shown : texts) {
    SCOPED_TRACE(Name(shown.control) + " \"" + shown.text.toStdString() + "\"");
    EXPECT_LE(shown.needed.width(), shown.room.width());
    EXPECT_LE(shown.needed.height(), shown.room.height());
  }
}

// The face every text is drawn in, as the font system found it.
void ExpectEveryTextInLiberationSans(const QWidget& window) {
  for (const ShownText& shown : TextsOf(window)) {
    EXPECT_EQ(QFontInfo(shown.control->font()).family().toStdString(), "Liberation Sans")
        << Name(shown.control);
  }
}

// A picture shown at a logical size is drawn from at least as many pixels as the screen gives
// that size: not stretched up, so not soft.
void ExpectSharpPicture(const QLabel* label, qreal screenScale) {
  SCOPED_TRACE(Name(label) + " at " + std::to_string(screenScale));
  const QPixmap picture = label->pixmap();
  ASSERT_FALSE(picture.isNull());
  const QSizeF shown =
      label->hasScaledContents() ? QSizeF(label->size()) : picture.deviceIndependentSize();
  EXPECT_LE(shown.width(), label->width());
  EXPECT_LE(shown.height(), label->height());
  EXPECT_GE(picture.width(), shown.width() * screenScale);
  EXPECT_GE(picture.height(), shown.height() * screenScale);
}

class WindowFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    values_ = {"Sievix", "2.2.2", folder_.Path() + "/", folder_.File("sievix.chm"),
               folder_.File("data") + "/"};
  }

  testing::TempFolder folder_;
  FakeDesktop desktop_;
  platform::StartupValues values_;
};

TEST_F(WindowFitTest, MainWindowTextsFitTheirControls) {
  MainWindow window(desktop_, values_, {});
  window.show();
  // The widest caption the status line takes during a run.
  window.SetStatusCaption("Examining Line: 2147483647");
  // Four labels, two buttons, the check box, and the entries of three lists (the hidden second
  // row's included).
  ExpectEveryTextFits(window, 4 + 2 + 1 + 2 * 4 + 2);
  ExpectEveryTextInLiberationSans(window);
}

TEST_F(WindowFitTest, AboutWindowTextsFitTheirControlsAndDoNotRunIntoEachOther) {
  Transitions transitions(desktop_, values_.appFolder);
  AboutWindow about(desktop_, values_, transitions, {}, nullptr);
  about.show();
  ExpectEveryTextFits(about, 7 + 2);
  ExpectEveryTextInLiberationSans(about);

  // The labels sized to their texts stay inside the window; the title leaves room for the "TM"
  // at its right, and the version stops short of the page pictures.
  auto geometry = [&about](const char* name) {
    const QWidget* control = about.findChild<QWidget*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control != nullptr ? control->geometry() : QRect();
  };
  for (const char* name :
       {"lblTitle_0", "lblTitle_1", "lblTrademark", "lblVersion", "lblNotice", "Label4"}) {
    EXPECT_TRUE(about.rect().contains(geometry(name))) << name;
  }
  EXPECT_LT(geometry("lblTitle_0").right(), geometry("lblTrademark").left());
  int leftmostPicture = about.width();
  for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
    leftmostPicture = std::min(leftmostPicture, geometry(name).left());
  }
  EXPECT_LT(geometry("lblVersion").right(), leftmostPicture);
}

TEST_F(WindowFitTest, PicturesAreDrawnFromSourcesAtLeastAsLargeAsShown) {
  MainWindow window(desktop_, values_, {});
  window.show();
  ExpectSharpPicture(window.findChild<QLabel*>("Image1"), window.devicePixelRatioF());

  Transitions transitions(desktop_, values_.appFolder);
  AboutWindow about(desktop_, values_, transitions, {}, nullptr);
  about.show();
  for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
    ExpectSharpPicture(about.findChild<QLabel*>(name), about.devicePixelRatioF());
  }
  // The background is stretched over the whole window: its source holds twice the window's
  // size whatever the screen, so no high-DPI screen shows it soft.
  ExpectSharpPicture(about.findChild<QLabel*>("Image6"), 2.0);
}

}  // namespace
}  // namespace sievix::ui
