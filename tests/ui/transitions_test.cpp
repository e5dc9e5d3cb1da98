// The slide-in and slide-out movements, the sounds around them, the pause and the centring,
// against a recording window on the fake desktop.

#include "ui/transitions.h"

#include "fake_desktop.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sievix::ui {
namespace {

namespace fs = std::filesystem;
using platform::FakeDesktop;

struct Position {
  int left;
  int top;
  bool operator==(const Position&) const = default;
};

// A window that keeps its place in whole units and records every change made to it.
class RecordingWindow : public platform::PlacedWindow {
 public:
  RecordingWindow(int left, int top, int width, int height)
      : left_(left), top_(top), width_(width), height_(height) {}

  std::string Caption() const override { return "window"; }
  int Left() const override { return left_; }
  int Top() const override { return top_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetLeft(int left) override {
    left_ = left;
    changes.push_back(Change('L', left));
  }
  void SetTop(int top) override {
    top_ = top;
    changes.push_back(Change('T', top));
  }
  void SetSize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  void Hide() override {
    hidden = true;
    changes.push_back("hide");
  }
  bool IsShown() const override { return !hidden; }

  std::vector<std::string> changes;
  bool hidden = false;

 private:
  static std::string Change(char coordinate, int value) {
    std::string change(1, coordinate);
    change += std::to_string(value);
    return change;
  }

  int left_, top_, width_, height_;
};

// A program folder of its own, with or without the two sound files.
class TransitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the window stood each time the pending events were handled, and how many sounds
    // had been played by then.
    desktop_.onProcessPendingEvents = [this] {
      if (window_ != nullptr)
        shown_.push_back({window_->Left(), window_->Top()});
      soundsAtEventPass_.push_back(desktop_.playedSounds.size());
    };
  }

  std::string AppFolder() const { return folder_.Path() + "/"; }

  void AddSoundFiles() {
    for (const char* name : {"ClickBg.wav", "message2.wav"}) {
      testing::WriteFile(folder_.File(name), "RIFF");
    }
  }

  Transitions MakeTransitions() { return Transitions(desktop_, AppFolder()); }

  testing::TempFolder folder_;
  FakeDesktop desktop_;  // 15,360 x 11,520 units: 1024 x 768 pixels
  RecordingWindow* window_ = nullptr;
  std::vector<Position> shown_;
  std::vector<std::size_t> soundsAtEventPass_;
};

TEST_F(TransitionsTest, MainWindowOpeningDownTakes29PositionsAndStandsAtItsPlace) {
  RecordingWindow window(1200, 720, 9000, 5745);
  window_ = &window;
  MakeTransitions().SlideWindowIn(window, "DOWN");

  ASSERT_EQ(shown_.size(), 29u);
  EXPECT_EQ(shown_.front(), (Position{1200, -5745}));
  EXPECT_EQ(shown_.back(), (Position{1200, 706}));
  for (std::size_t i = 1; i < shown_.size(); ++i) {
    const int stride = shown_[i].top - shown_[i - 1].top;
    EXPECT_TRUE(stride == 230 || stride == 231) << "step " << i << ": " << stride;
  }
  EXPECT_EQ(window.Top(), 720);
  EXPECT_EQ(window.Left(), 1200);
  EXPECT_EQ(window.changes.back(), "T720");
}

TEST_F(TransitionsTest, AboutWindowOpeningRightTakes37PositionsAndStandsAtItsPlace) {
  RecordingWindow window(4230, 3008, 6900, 5505);
  window_ = &window;
  MakeTransitions().SlideWindowIn(window, "RIGHT");

  ASSERT_EQ(shown_.size(), 37u);
  EXPECT_EQ(shown_.front(), (Position{-6900, 3008}));
  EXPECT_EQ(shown_.back(), (Position{4159, 3008}));
  EXPECT_EQ(window.Left(), 4230);
  EXPECT_EQ(window.changes.back(), "L4230");
}

// Each position of a movement is shown for a frame of the display before the next is set: an
// event pass and a frame wait follow every position of the loop. The last step home and the
// sounds wait for no frame.
TEST_F(TransitionsTest, EveryPositionIsShownForAFrameBeforeTheNext) {
  AddSoundFiles();
  struct Case {
    bool opening;
    std::size_t positions;
  };
  for (const Case c : {Case{true, 37}, Case{false, 19}}) {
    SCOPED_TRACE(c.opening ? "opening" : "closing");
    RecordingWindow window(4230, 3008, 6900, 5505);
    std::vector<std::string> log;  // the window's changes and the desktop's calls, in order
    std::size_t changesLogged = 0;
    auto logChanges = [&] {
      while (changesLogged < window.changes.size())
        log.push_back(window.changes[changesLogged++]);
    };
    desktop_.onProcessPendingEvents = [&] {
      logChanges();
      log.push_back("pass");
    };
    desktop_.onWaitForNextFrame = [&] {
      logChanges();
      log.push_back("frame");
    };
    desktop_.frameWaits = 0;
    if (c.opening) {
      MakeTransitions().SlideWindowIn(window, "RIGHT");
    } else {
      MakeTransitions().SlideWindowOut(window, "UP");
    }
    logChanges();

    // As many frames as positions, each right after a position and its event pass.
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] != "frame")
        continue;
      ASSERT_GE(i, 2u);
      EXPECT_EQ(log[i - 1], "pass") << i;
      EXPECT_TRUE(log[i - 2][0] == 'L' || log[i - 2][0] == 'T') << log[i - 2];
    }
    EXPECT_EQ(static_cast<std::size_t>(desktop_.frameWaits), c.positions);
  }
}

// Every direction, opening and closing, for the About window centred on the screen
// (4230, 3008): which coordinate moves, through how many positions, from where to where.
struct Movement {
  bool opening;
  const char* direction;
  bool movesTop;
  std::size_t positions;
  int first;
  int last;
};

TEST_F(TransitionsTest, EachDirectionMovesItsCoordinateFromItsEdge) {
  const Movement table[] = {
      {true, "UP", true, 37, 11520, 3226},     {true, "DOWN", true, 37, -5505, 2789},
      {true, "LEFT", false, 37, 15360, 4301},  {true, "RIGHT", false, 37, -6900, 4159},
      {false, "UP", true, 19, 3008, -5286},    {false, "DOWN", true, 20, 3008, 11763},
      {false, "LEFT", false, 19, 4230, -6829}, {false, "RIGHT", false, 19, 4230, 15289},
  };
  for (const Movement& m : table) {
    SCOPED_TRACE(std::string(m.opening ? "in " : "out ") + m.direction);
    shown_.clear();
    RecordingWindow window(4230, 3008, 6900, 5505);
    window_ = &window;
    Transitions transitions = MakeTransitions();
    if (m.opening) {
      transitions.SlideWindowIn(window, m.direction);
    } else {
      transitions.SlideWindowOut(window, m.direction);
    }
    ASSERT_EQ(shown_.size(), m.positions);
    for (const Position& p : shown_) {
      EXPECT_EQ(m.movesTop ? p.left : p.top, m.movesTop ? 4230 : 3008);
    }
    EXPECT_EQ(m.movesTop ? shown_.front().top : shown_.front().left, m.first);
    EXPECT_EQ(m.movesTop ? shown_.back().top : shown_.back().left, m.last);
    EXPECT_EQ((Position{window.Left(), window.Top()}), (Position{4230, 3008}));
    EXPECT_EQ(window.hidden, !m.opening);
  }
}

TEST_F(TransitionsTest, ClosingDownRunsOnBelowTheBottomEdge) {
  RecordingWindow window(0, 11100, 6900, 5505);
  window_ = &window;
  MakeTransitions().SlideWindowOut(window, "DOWN");
  ASSERT_FALSE(shown_.empty());
  EXPECT_GT(shown_.back().top, 11520);
  EXPECT_LE(shown_.back().top, 11520 + 300);
  EXPECT_EQ(window.Top(), 11100);
}

// Direction words are upper-cased but not trimmed; anything else moves nothing, yet the sound
// still plays and a closing window is still hidden and put back.
TEST_F(TransitionsTest, DirectionWordsIgnoreCaseButNotBlanks) {
  AddSoundFiles();
  struct Word {
    const char* text;
    const char* sameAs;  // nullptr: moves nothing
  };
  const Word words[] = {{"down", "DOWN"},   {"Down", "DOWN"},      {"uP", "UP"},
                        {"left", "LEFT"},   {"Right", "RIGHT"},    {" DOWN ", nullptr},
                        {"DOWN ", nullptr}, {"SIDEWAYS", nullptr}, {"", nullptr}};
  auto run = [this](bool opening, const char* direction) {
    shown_.clear();
    desktop_.playedSounds.clear();
    RecordingWindow window(4230, 3008, 6900, 5505);
    window_ = &window;
    Transitions transitions = MakeTransitions();
    if (opening) {
      transitions.SlideWindowIn(window, direction);
    } else {
      transitions.SlideWindowOut(window, direction);
    }
    window_ = nullptr;
    return std::make_tuple(shown_, window.changes, desktop_.playedSounds);
  };
  for (const Word& w : words) {
    for (bool opening : {true, false}) {
      SCOPED_TRACE(std::string(opening ? "in '" : "out '") + w.text + "'");
      const auto [positions, changes, sounds] = run(opening, w.text);
      const std::string sound = AppFolder() + (opening ? "ClickBg.wav" : "message2.wav");
      EXPECT_EQ(sounds, std::vector<std::string>{sound});
      if (w.sameAs != nullptr) {
        const auto [expectedPositions, expectedChanges, ignored] = run(opening, w.sameAs);
        EXPECT_EQ(changes, expectedChanges);
      } else if (opening) {
        EXPECT_TRUE(changes.empty());
      } else {
        EXPECT_EQ(changes, (std::vector<std::string>{"hide", "L4230", "T3008"}));
      }
    }
  }
}

// A window closed during one of the slide-in's event passes is left where that pass found it:
// no further position, not put back, and no arrival sound after the closing.
TEST_F(TransitionsTest, AWindowHiddenWhileSlidingInIsLeftAloneFromThen) {
  AddSoundFiles();
  for (const char* direction : {"UP", "DOWN", "LEFT", "RIGHT"}) {
    SCOPED_TRACE(direction);
    shown_.clear();
    desktop_.playedSounds.clear();
    RecordingWindow window(4230, 3008, 6900, 5505);
    window_ = &window;
    desktop_.onProcessPendingEvents = [&] {
      shown_.push_back({window.Left(), window.Top()});
      if (shown_.size() == 5)
        window.Hide();
    };
    MakeTransitions().SlideWindowIn(window, direction);
    EXPECT_EQ(shown_.size(), 5u);
    EXPECT_TRUE(desktop_.playedSounds.empty());
    ASSERT_FALSE(window.changes.empty());
    EXPECT_EQ(window.changes.back(), "hide");
    EXPECT_EQ((Position{window.Left(), window.Top()}), shown_.back());
  }
}

TEST_F(TransitionsTest, OpeningDownFromAboveItsOwnHeightRunsNoStep) {
  RecordingWindow window(0, -6000, 6900, 5745);
  window_ = &window;
  MakeTransitions().SlideWindowIn(window, "DOWN");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(window.changes, (std::vector<std::string>{"T-5745", "T-6000"}));
}

TEST_F(TransitionsTest, OpeningSoundPlaysAfterArrivalAndClosingSoundBeforeMoving) {
  AddSoundFiles();
  RecordingWindow window(4230, 3008, 6900, 5505);
  window_ = &window;
  Transitions transitions = MakeTransitions();

  transitions.SlideWindowIn(window, "RIGHT");
  ASSERT_EQ(soundsAtEventPass_.size(), 38u);  // 37 positions, then the pass after the sound
  EXPECT_EQ(soundsAtEventPass_[36], 0u);
  EXPECT_EQ(soundsAtEventPass_.back(), 1u);
  EXPECT_EQ(shown_.back(), (Position{4230, 3008}));

  soundsAtEventPass_.clear();
  transitions.SlideWindowOut(window, "UP");
  ASSERT_FALSE(soundsAtEventPass_.empty());
  for (std::size_t played : soundsAtEventPass_)
    EXPECT_EQ(played, 2u);
  EXPECT_EQ(desktop_.playedSounds,
            (std::vector<std::string>{AppFolder() + "ClickBg.wav", AppFolder() + "message2.wav"}));
}

TEST_F(TransitionsTest, MissingSoundFilesLeaveTheTransitionsSilent) {
  // A folder by the sound's name is no sound file.
  fs::create_directory(folder_.File("ClickBg.wav"));
  RecordingWindow window(4230, 3008, 6900, 5505);
  window_ = &window;
  Transitions transitions = MakeTransitions();
  transitions.SlideWindowIn(window, "RIGHT");
  transitions.SlideWindowOut(window, "UP");
  transitions.PlaySoundFile("message2.wav");
  EXPECT_TRUE(desktop_.playedSounds.empty());
  EXPECT_EQ(shown_.size(), 37u + 19u);  // the same movements, no pass for a sound
}

TEST_F(TransitionsTest, PauseAsksForWholeMillisecondsBetweenTwoEventPasses) {
  Transitions transitions = MakeTransitions();
  transitions.PauseSeconds(0.07f);
  EXPECT_EQ(desktop_.sleeps, std::vector<int>{70});
  // Sleeps asked for by the time of each event pass: one pass before, one after.
  desktop_.onProcessPendingEvents = [this] {
    soundsAtEventPass_.push_back(desktop_.sleeps.size());
  };
  desktop_.sleeps.clear();
  soundsAtEventPass_.clear();
  transitions.PauseSeconds(0.07f);
  EXPECT_EQ(soundsAtEventPass_, (std::vector<std::size_t>{0, 1}));

  transitions.PauseSeconds(0.0015f);
  transitions.PauseSeconds(-1.0f);
  EXPECT_EQ(desktop_.sleeps, (std::vector<int>{70, 2, 0}));
}

TEST_F(TransitionsTest, CenterWindowSplitsTheSpareRoomAndGoesNegativeForALargeWindow) {
  struct Case {
    int width, height, left, top;
  };
  const Case cases[] = {
      {6900, 5505, 4230, 3008},     // 5760 - 2752.5 rounds to the even 3008
      {20000, 12000, -2320, -240},  // larger than the screen
      {15360, 11520, 0, 0},
  };
  for (const Case& c : cases) {
    RecordingWindow window(1, 2, c.width, c.height);
    MakeTransitions().CenterWindow(window);
    EXPECT_EQ((Position{window.Left(), window.Top()}), (Position{c.left, c.top}))
        << c.width << " x " << c.height;
  }
}

// A window beyond the reach of the 16-bit home position still ends where it started.
TEST_F(TransitionsTest, AHomeBeyondSixteenBitsEndsWhereItStarted) {
  for (const char* direction : {"UP", "DOWN", "LEFT", "RIGHT"}) {
    for (bool opening : {true, false}) {
      SCOPED_TRACE(std::string(opening ? "in " : "out ") + direction);
      RecordingWindow window(40000, -40000, 6900, 5505);
      window_ = &window;
      Transitions transitions = MakeTransitions();
      if (opening) {
        transitions.SlideWindowIn(window, direction);
      } else {
        transitions.SlideWindowOut(window, direction);
      }
      EXPECT_EQ((Position{window.Left(), window.Top()}), (Position{40000, -40000}));
    }
  }
}

TEST_F(TransitionsTest, AScreenOfNoSizeMovesNothingInsteadOfLoopingForever) {
  desktop_.screenWidth = 0;
  desktop_.screenHeight = 0;
  RecordingWindow window(100, 100, 6900, 5505);
  window_ = &window;
  Transitions transitions = MakeTransitions();
  transitions.SlideWindowIn(window, "UP");
  transitions.SlideWindowOut(window, "RIGHT");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ((Position{window.Left(), window.Top()}), (Position{100, 100}));
}

}  // namespace
}  // namespace sievix::ui
