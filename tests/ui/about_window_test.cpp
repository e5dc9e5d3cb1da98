// The About window offscreen on the fake desktop: its controls, its entrance with the picture
// animation, and the ways it closes.

#include "ui/about_window.h"

#include "fake_desktop.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace sievix::ui {
namespace {

using platform::FakeDesktop;

AboutWindow* FindAbout() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* about = dynamic_cast<AboutWindow*>(widget);
    if (about != nullptr && about->objectName() == "about" && !about->Unloaded())
      return about;
  }
  return nullptr;
}

template <typename T = QWidget>
T* Control(QWidget* about, const char* name) {
  T* control = about->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

std::string Text(const QString& text) {
  return text.toStdString();
}

// Counts a control's Show events, to prove that nothing shows again after OK; on the window it
// also notes how many event passes had run when it was hidden.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(const FakeDesktop& desktop) : desktop_(desktop) {}
  int shows = 0;
  bool hidden = false;
  int passesAtHide = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      ++shows;
    if (event->type() == QEvent::Hide && !hidden && watched->objectName() == "about") {
      hidden = true;
      passesAtHide = desktop_.pendingEventPasses;
    }
    return false;
  }

 private:
  const FakeDesktop& desktop_;
};

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ClickBg.wav", "message2.wav"}) {
      testing::WriteFile(folder_.File(name), "RIFF");
    }
    values_ = {"Sievix", "2.2.2", folder_.Path() + "/", folder_.File("sievix.chm"),
               folder_.File("data") + "/"};
    transitions_ = std::make_unique<Transitions>(desktop_, values_.appFolder);
    // The real event loop runs at every pass, as on the desktop.
    desktop_.onProcessPendingEvents = [this] {
      QCoreApplication::processEvents();
      if (onPass_)
        onPass_();
    };
  }

  std::string Sound(const char* name) const { return values_.appFolder + name; }

  void Show() {
    ShowAboutWindow(
        desktop_, values_, *transitions_, [this] { ++updateChecks_; }, nullptr);
  }

  // Runs action once the window stands idle after its openings-th entrance: slid in and every
  // picture revealed. Gives up (and closes the window) if that never comes.
  void WhenIdle(std::size_t openings, std::function<void(AboutWindow&)> action) {
    idleTimer_ = std::make_unique<QTimer>();
    idleTimer_->setInterval(1);
    ticks_ = 0;
    QObject::connect(idleTimer_.get(), &QTimer::timeout, [this, openings, action] {
      AboutWindow* about = FindAbout();
      if (about != nullptr && ++ticks_ > 20000) {
        idleTimer_->stop();
        ADD_FAILURE() << "the About window never became idle";
        about->close();
        return;
      }
      if (about == nullptr || !about->isVisible() || desktop_.sleeps.size() != 20 * openings) {
        return;
      }
      for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
        if (!about->findChild<QWidget*>(name)->isVisibleTo(about))
          return;
      }
      idleTimer_->stop();
      action(*about);
    });
    idleTimer_->start();
  }

  testing::TempFolder folder_;
  FakeDesktop desktop_;  // 15,360 x 11,520 units; 1024 x 768 pixels at 96 dpi
  platform::StartupValues values_;
  std::unique_ptr<Transitions> transitions_;
  std::function<void()> onPass_;
  std::unique_ptr<QTimer> idleTimer_;
  int ticks_ = 0;
  int updateChecks_ = 0;
};

TEST_F(AboutWindowTest, ControlsStandInTheirPlacesWithTheirTextsAndFonts) {
  AboutWindow about(desktop_, values_, *transitions_, {}, nullptr);
  EXPECT_EQ(about.size(), QSize(460, 367));
  EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(about.windowType(), Qt::Dialog);
  EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);
  // Loading centres it: (7680 - 3450, 5760 - 2752.5) units.
  EXPECT_EQ(about.pos(), QPoint(282, 201));
  EXPECT_EQ(desktop_.pointers, std::vector<platform::Pointer>{platform::Pointer::Default});

  // Both faces the window was laid out in, "MS Sans Serif" and Arial, are drawn in Liberation
  // Sans.
  const std::string sans = "Liberation Sans";
  struct Expected {
    const char* name;
    QPoint position;  // pixels at 96 dpi: units / 15
    QSize size;       // empty: sized to its text
    const char* text;
    std::string family;
    double points;
    bool bold;
    QColor colour;
  };
  const QColor cyan(128, 255, 255);
  const QColor grey(64, 64, 64);
  const Expected labels[] = {
      {"Label4", {48, 64}, {}, "(Line Sifting Utility)", sans, 8.25, true, cyan},
      {"Label3", {32, 160}, {409, 41}, nullptr, "Liberation Sans", 8.25, false, Qt::white},
      {"lblNotice", {91, 112}, {}, nullptr, sans, 9.75, false, Qt::white},
      {"lblVersion", {232, 48}, {}, "Version 1.1", sans, 9.75, true, cyan},
      {"lblTrademark", {177, 50}, {}, "TM", "Liberation Sans", 8.25, true, cyan},
      {"lblTitle_1", {43, 30}, {}, "Sievix", sans, 24, true, cyan},
      {"lblTitle_0", {46, 32}, {}, "Sievix", sans, 24, true, grey},
  };
  for (const Expected& e : labels) {
    SCOPED_TRACE(e.name);
    auto* label = Control<QLabel>(&about, e.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), e.position);
    EXPECT_EQ(label->size(), e.size.isEmpty() ? label->sizeHint() : e.size);
    if (e.text != nullptr) {
      EXPECT_EQ(Text(label->text()), e.text);
    }
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_EQ(Text(QFontInfo(label->font()).family()), e.family);
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), e.points);
    EXPECT_EQ(label->font().bold(), e.bold);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), e.colour);
    EXPECT_FALSE(label->autoFillBackground());
  }
  EXPECT_TRUE(Control<QLabel>(&about, "Label3")->wordWrap());
  EXPECT_EQ(Control<QLabel>(&about, "Label3")->heightForWidth(409) <= 41, true)
      << "the legal notice must fit its box";

  struct Picture {
    const char* name;
    QRect geometry;
  };
  const Picture pictures[] = {
      {"Image3", {377, 48, 32, 32}}, {"Image5", {393, 40, 32, 32}}, {"Image4", {383, 24, 32, 32}},
      {"Image2", {367, 30, 32, 32}}, {"Image1", {360, 16, 32, 32}}, {"Image6", {0, 0, 460, 367}},
  };
  for (const Picture& p : pictures) {
    EXPECT_EQ(Control(&about, p.name)->geometry(), p.geometry) << p.name;
  }
  EXPECT_TRUE(Control<QLabel>(&about, "Image6")->hasScaledContents());

  auto* ok = Control<QPushButton>(&about, "OK");
  auto* check = Control<QPushButton>(&about, "btnCheckForUpdates");
  EXPECT_EQ(ok->geometry(), QRect(208, 272, 57, 33));
  EXPECT_EQ(Text(ok->text()), "&Ok");
  EXPECT_EQ(ok->font().pointSizeF(), 12);
  EXPECT_EQ(check->geometry(), QRect(80, 328, 313, 30));
  EXPECT_EQ(Text(check->text()), "Check for &Updates Online ...");
  EXPECT_EQ(check->font().pointSizeF(), 8.25);
  for (QPushButton* button : {ok, check}) {
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }

  // Children are kept from the bottom of the stack to the top.
  QStringList order;
  for (QObject* child : about.children()) {
    if (child->isWidgetType())
      order << child->objectName();
  }
  const QStringList bottomToTop = {
      "Image6", "lblTitle_0",         "lblTitle_1", "Image1",    "Image2", "Image4",
      "Image5", "lblTrademark",       "lblVersion", "lblNotice", "Label3", "Image3",
      "Label4", "btnCheckForUpdates", "OK"};
  EXPECT_EQ(order, bottomToTop);
}

// The pictures are compiled into the library; a resource file that is not linked in leaves
// them empty without any error.
TEST_F(AboutWindowTest, PicturesAreLoadedFromTheProgramsResources) {
  AboutWindow about(desktop_, values_, *transitions_, {}, nullptr);
  for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
    const QPixmap page = Control<QLabel>(&about, name)->pixmap();
    EXPECT_EQ(page.deviceIndependentSize(), QSizeF(32, 32)) << name;
  }
  // Twice the window's size, for high-DPI screens.
  EXPECT_EQ(Control<QLabel>(&about, "Image6")->pixmap().size(), QSize(920, 734));
}

// Each opening loads afresh: centred, version set before the slide, in from the left with the
// opening sound, the four-pass animation; OK then closes it with the closing sound first.
TEST_F(AboutWindowTest, OpenedTwiceEachOpeningPlaysEverythingAndOkUnloadsIt) {
  struct Pass {
    QPoint position;
    std::string version;
    std::size_t sounds;
    bool okPressed;
  };
  std::vector<Pass> passes;
  bool okPressed = false;
  onPass_ = [&] {
    if (AboutWindow* about = FindAbout()) {
      passes.push_back({about->pos(), Text(Control<QLabel>(about, "lblVersion")->text()),
                        desktop_.playedSounds.size(), okPressed});
    }
  };
  for (std::size_t opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    passes.clear();
    okPressed = false;
    WhenIdle(opening, [&](AboutWindow& about) {
      okPressed = true;
      Control<QPushButton>(&about, "OK")->click();
    });
    Show();
    EXPECT_EQ(FindAbout(), nullptr) << "unloaded";

    ASSERT_GE(passes.size(), 37u);
    // The slide in: 37 positions from beyond the left edge, at the centred height.
    EXPECT_EQ(passes.front().position, QPoint(-460, 201));
    EXPECT_EQ(passes[36].position.y(), 201);
    EXPECT_LT(passes[36].position.x(), 282);
    for (const Pass& pass : passes)
      EXPECT_EQ(pass.version, "Version 2.2.2");
    EXPECT_EQ(desktop_.sleeps.size(), 20 * opening);
    for (int milliseconds : desktop_.sleeps)
      EXPECT_EQ(milliseconds, 70);

    // The closing sound plays before the window rises; it stands centred until then.
    bool rose = false;
    for (const Pass& pass : passes) {
      if (!pass.okPressed)
        continue;
      if (pass.position.y() < 201) {
        rose = true;
        EXPECT_EQ(pass.sounds, 2 * opening);
      }
    }
    EXPECT_TRUE(rose);
  }
  EXPECT_EQ(desktop_.playedSounds,
            (std::vector<std::string>{Sound("ClickBg.wav"), Sound("message2.wav"),
                                      Sound("ClickBg.wav"), Sound("message2.wav")}));
  EXPECT_EQ(updateChecks_, 0);
}

// OK pressed while the window slides in or the pictures appear: the animation stops at its next
// step and nothing shows the window or a picture again, moves it on or plays another sound.
TEST_F(AboutWindowTest, OkDuringTheEntranceStopsItAndTheWindowStaysClosed) {
  struct Moment {
    const char* when;
    std::function<bool()> now;
    std::size_t sleepsAfter;
    std::vector<const char*> sounds;
  };
  const Moment moments[] = {
      {"sliding in", [this] { return desktop_.pendingEventPasses == 5; }, 0, {"message2.wav"}},
      {"second pass of pictures",
       [this] { return desktop_.sleeps.size() == 7; },
       7,
       {"ClickBg.wav", "message2.wav"}},
      {"last picture",
       [this] { return desktop_.sleeps.size() == 20; },
       20,
       {"ClickBg.wav", "message2.wav"}},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.when);
    desktop_.sleeps.clear();
    desktop_.playedSounds.clear();
    desktop_.pendingEventPasses = 0;
    ShowCounter shows(desktop_);
    QPointer<AboutWindow> pressedOn;
    onPass_ = [&] {
      AboutWindow* about = FindAbout();
      if (pressedOn.isNull() && about != nullptr && moment.now()) {
        pressedOn = about;
        about->installEventFilter(&shows);
        for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
          Control(about, name)->installEventFilter(&shows);
        }
        Control<QPushButton>(about, "OK")->click();
        EXPECT_FALSE(about->isVisible());
        EXPECT_TRUE(about->Unloaded());
      }
    };
    Show();
    ASSERT_TRUE(pressedOn.isNull()) << "the unloaded window is gone when the call returns";
    EXPECT_EQ(shows.shows, 0);
    EXPECT_EQ(desktop_.sleeps.size(), moment.sleepsAfter);
    EXPECT_EQ(FindAbout(), nullptr);
    std::vector<std::string> sounds;
    for (const char* name : moment.sounds)
      sounds.push_back(Sound(name));
    EXPECT_EQ(desktop_.playedSounds, sounds);
    // Every position of a movement comes with an event pass: none after the hide.
    ASSERT_TRUE(shows.hidden);
    EXPECT_EQ(desktop_.pendingEventPasses, shows.passesAtHide);
  }
}

// A second OK, Enter or Escape while the window slides out does not start the closing again.
TEST_F(AboutWindowTest, PressingOkAgainWhileItSlidesOutClosesItOnce) {
  const Qt::Key presses[] = {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Escape};
  std::size_t opening = 0;
  for (Qt::Key key : presses) {
    SCOPED_TRACE(key);
    desktop_.playedSounds.clear();
    bool pressedAgain = false;
    std::vector<int> tops;  // where the risen window stood at each pass of the slide-out
    onPass_ = [&] {
      AboutWindow* about = FindAbout();
      if (about == nullptr || desktop_.playedSounds.size() < 2 || about->y() >= 201)
        return;
      tops.push_back(about->y());
      if (!pressedAgain) {
        pressedAgain = true;
        if (key == Qt::Key_unknown) {
          Control<QPushButton>(about, "OK")->click();
        } else {
          QTest::keyClick(about, key);
        }
      }
    };
    WhenIdle(++opening, [](AboutWindow& about) { Control<QPushButton>(&about, "OK")->click(); });
    Show();
    onPass_ = nullptr;
    EXPECT_TRUE(pressedAgain);
    EXPECT_EQ(FindAbout(), nullptr);
    EXPECT_EQ(desktop_.playedSounds,
              (std::vector<std::string>{Sound("ClickBg.wav"), Sound("message2.wav")}));
    // One rise, straight up: no second slide-out starting over inside the first.
    for (std::size_t i = 1; i < tops.size(); ++i)
      EXPECT_LT(tops[i], tops[i - 1]) << i;
  }
}

TEST_F(AboutWindowTest, EnterAndEscapeCloseItWhileOkIsVisible) {
  struct Press {
    Qt::Key key;
    const char* focused;  // the control that has the focus, or the window itself
  };
  const Press presses[] = {{Qt::Key_Return, nullptr},
                           {Qt::Key_Enter, nullptr},
                           {Qt::Key_Escape, nullptr},
                           {Qt::Key_Return, "btnCheckForUpdates"},
                           {Qt::Key_Escape, "btnCheckForUpdates"},
                           {Qt::Key_Enter, "OK"}};
  std::size_t opening = 0;
  for (const Press& press : presses) {
    SCOPED_TRACE(std::to_string(press.key) + (press.focused ? press.focused : " window"));
    bool stillOpenAfterOtherKey = false;
    WhenIdle(++opening, [&](AboutWindow& about) {
      QWidget* target = press.focused ? Control(&about, press.focused) : &about;
      QTest::keyClick(target, Qt::Key_A);
      stillOpenAfterOtherKey = about.isVisible() && !about.Unloaded();
      QTest::keyClick(target, press.key);
    });
    Show();
    EXPECT_TRUE(stillOpenAfterOtherKey);
    EXPECT_EQ(desktop_.playedSounds.back(), Sound("message2.wav"));
  }
  EXPECT_EQ(updateChecks_, 0);

  // Not shown: the OK button is not visible, so the keys do nothing.
  AboutWindow hidden(desktop_, values_, *transitions_, {}, nullptr);
  const std::size_t sounds = desktop_.playedSounds.size();
  QTest::keyClick(&hidden, Qt::Key_Escape);
  EXPECT_FALSE(hidden.Unloaded());
  EXPECT_EQ(desktop_.playedSounds.size(), sounds);
}

// The update check runs while the window stays open and modal; coming back to the window from
// the check's own message, or from another program, is an activation like the first: the
// entrance plays again in full and the window ends at its place.
TEST_F(AboutWindowTest, ComingBackToTheWindowPlaysTheEntranceAgain) {
  enum class Way { UpdateChecksMessage, AnotherProgram };
  for (Way way : {Way::UpdateChecksMessage, Way::AnotherProgram}) {
    SCOPED_TRACE(way == Way::UpdateChecksMessage ? "update check" : "another program");
    desktop_.sleeps.clear();
    desktop_.playedSounds.clear();
    updateChecks_ = 0;
    bool openAfterCheck = false;
    bool activeAfterMessage = false;
    bool cameBack = false;
    std::vector<QPoint> secondEntrance;  // the window's positions once the person came back
    auto checkForUpdates = [&] {
      ++updateChecks_;
      QWidget message;  // stands in for the check's message box
      message.setWindowModality(Qt::ApplicationModal);
      message.show();
      message.activateWindow();
      QCoreApplication::processEvents();
      message.close();
    };
    onPass_ = [&] {
      AboutWindow* about = FindAbout();
      if (about != nullptr && cameBack)
        secondEntrance.push_back(about->pos());
    };
    WhenIdle(1, [&](AboutWindow& about) {
      cameBack = true;
      if (way == Way::UpdateChecksMessage) {
        Control<QPushButton>(&about, "btnCheckForUpdates")->click();
        about.activateWindow();
      } else {
        // The person went to another program and came back.
        QEvent away(QEvent::WindowDeactivate);
        QApplication::sendEvent(&about, &away);
        QEvent back(QEvent::WindowActivate);
        QApplication::sendEvent(&about, &back);
      }
      QCoreApplication::processEvents();
      activeAfterMessage = QApplication::activeWindow() == &about;
      openAfterCheck = about.isVisible() && !about.Unloaded();
      // Once this handler is over: the timer that runs it is replaced.
      QTimer::singleShot(0, [this] {
        WhenIdle(2, [](AboutWindow& again) { Control<QPushButton>(&again, "OK")->click(); });
      });
    });
    ShowAboutWindow(desktop_, values_, *transitions_, checkForUpdates, nullptr);
    EXPECT_EQ(updateChecks_, way == Way::UpdateChecksMessage ? 1 : 0);
    EXPECT_TRUE(openAfterCheck);
    EXPECT_TRUE(activeAfterMessage);
    EXPECT_EQ(desktop_.sleeps.size(), 40u) << "the entrance ran twice";
    EXPECT_EQ(desktop_.playedSounds,
              (std::vector<std::string>{Sound("ClickBg.wav"), Sound("ClickBg.wav"),
                                        Sound("message2.wav")}));
    // In again from beyond the left edge, to its place.
    ASSERT_FALSE(secondEntrance.empty());
    EXPECT_EQ(secondEntrance.front(), QPoint(-460, 201));
    EXPECT_TRUE(std::find(secondEntrance.begin(), secondEntrance.end(), QPoint(282, 201)) !=
                secondEntrance.end());
  }
}

// Activations that come while the entrance is still under way (the person switches away and
// back, a message closes over it) wait for it: it runs to its end, then once more from the
// window's place, however many came. The window never starts a slide from half-way, and ends at
// its place with every picture shown.
TEST_F(AboutWindowTest, ActivationsDuringTheEntranceReplayItOnceAfterIt) {
  struct Moment {
    const char* when;
    std::function<bool()> now;
  };
  const Moment moments[] = {
      {"sliding in", [this] { return desktop_.pendingEventPasses == 5; }},
      {"pictures appearing", [this] { return desktop_.sleeps.size() == 9; }},
  };
  std::size_t opening = 0;
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.when);
    ++opening;
    desktop_.sleeps.clear();
    desktop_.playedSounds.clear();
    desktop_.pendingEventPasses = 0;
    bool activated = false;
    bool closing = false;
    std::vector<QPoint> positions;  // until OK is pressed
    onPass_ = [&] {
      AboutWindow* about = FindAbout();
      if (about == nullptr || closing)
        return;
      positions.push_back(about->pos());
      if (!activated && moment.now()) {
        activated = true;
        for (int i = 0; i < 3; ++i) {
          QEvent away(QEvent::WindowDeactivate);
          QApplication::sendEvent(about, &away);
          QEvent back(QEvent::WindowActivate);
          QApplication::sendEvent(about, &back);
          QCoreApplication::processEvents();
        }
      }
    };
    QPoint placeWhenIdle;
    bool everyPictureShown = false;
    auto closeWhenIdle = [&](AboutWindow& about) {
      placeWhenIdle = about.pos();
      everyPictureShown = true;
      for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"})
        everyPictureShown = everyPictureShown && Control(&about, name)->isVisibleTo(&about);
      closing = true;
      Control<QPushButton>(&about, "OK")->click();
    };
    // Idle once the second entrance is over: 40 pauses in all.
    WhenIdle(2, closeWhenIdle);
    Show();
    EXPECT_TRUE(activated);
    EXPECT_EQ(desktop_.sleeps.size(), 40u) << "the entrance ran twice, not four times";
    EXPECT_EQ(placeWhenIdle, QPoint(282, 201));
    EXPECT_TRUE(everyPictureShown);
    EXPECT_EQ(desktop_.playedSounds,
              (std::vector<std::string>{Sound("ClickBg.wav"), Sound("ClickBg.wav"),
                                        Sound("message2.wav")}));
    // Two slides, each from beyond the left edge to the place, one after the other: the second
    // starts only once the first has arrived.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (positions[i] == QPoint(-460, 201) && (i == 0 || positions[i - 1] != positions[i]))
        starts.push_back(i);
    }
    ASSERT_EQ(starts.size(), 2u);
    const auto firstArrival =
        std::find(positions.begin(), positions.end(), QPoint(282, 201)) - positions.begin();
    EXPECT_LT(static_cast<std::size_t>(firstArrival), starts[1]);
    for (const QPoint& position : positions)
      EXPECT_EQ(position.y(), 201);
  }
}

TEST_F(AboutWindowTest, ItIsModalOverItsOwnerAndGoneWhenTheCallReturns) {
  QWidget owner;
  owner.show();
  bool modalOverOwner = false;
  WhenIdle(1, [&](AboutWindow& about) {
    modalOverOwner = QApplication::activeModalWidget() == &about &&
                     about.parentWidget() == &owner && about.isWindow();
    Control<QPushButton>(&about, "OK")->click();
  });
  ShowAboutWindow(desktop_, values_, *transitions_, {}, &owner);
  EXPECT_TRUE(modalOverOwner);
  EXPECT_EQ(owner.findChild<AboutWindow*>(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace sievix::ui
