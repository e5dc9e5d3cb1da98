// Start-up with the real main window, offscreen: a file named on the command line fills the
// input box and gets the suggested output name with its ending selected.

#include "app/main_window_at_start.h"
#include "fake_desktop.h"
#include "startup/start_up.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace sievix::app {

using namespace startup;
namespace {

// One case: the words handed to CommandLinePath, the expected texts of the input and output boxes,
// and the last key string the fake desktop received. In the cases the count in the keys is the
// length of the suggested ending: 3 for the "new" of readme.new, 7 for "newfile".
struct CommandLineFileCase {
  std::vector<std::string> arguments;
  std::string input;
  std::string output;
  std::string keys;
};

// GoogleTest calls this to print a parameter in a failure message; printing only the input names
// the case briefly.
void PrintTo(const CommandLineFileCase& c, std::ostream* out) {
  *out << c.input;
}

class CommandLineFileTest : public ::testing::TestWithParam<CommandLineFileCase> {};

// Reads the "text" property of the child widget with this object name. When there is no such child
// it returns "<no name>" instead of dereferencing null, so the comparison fails with a readable
// value.
QString TextOf(QWidget& window, const char* name) {
  const auto* box = window.findChild<QWidget*>(name);
  return box != nullptr ? box->property("text").toString() : QString("<no %1>").arg(name);
}

TEST_P(CommandLineFileTest, FillsTheInputAndSuggestsTheOutput) {
  const CommandLineFileCase& c = GetParam();
  platform::FakeDesktop desktop;
  desktop.anotherInstanceRunning = true;  // a named file skips the question all the same
  const platform::StartupValues values = StartupValuesFor("/opt/sievix/sievix", "/nonexistent");
  // The factory lambda fills this in, so the test can reach the window after RunStartUp; it stays
  // null if the factory is never called, and the ASSERT_NE below stops there.
  MainWindowAtStart* window = nullptr;
  StartedProgram started = RunStartUp(desktop, CommandLinePath(c.arguments),
                                      [&] {
                                        auto made = std::make_unique<MainWindowAtStart>();
                                        made->window = std::make_unique<ui::MainWindow>(
                                            desktop, values, ui::MainWindowHooks{});
                                        window = made.get();
                                        return made;
                                      },
                                      {});
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(TextOf(*window->window, "txtInputFile").toStdString(), c.input);
  EXPECT_EQ(TextOf(*window->window, "txtOutputFile").toStdString(), c.output);
  // Checked first because back() on an empty vector is undefined.
  ASSERT_FALSE(desktop.sentKeys.empty());
  EXPECT_EQ(desktop.sentKeys.back(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFileTest,
    ::testing::Values(
        CommandLineFileCase{{"readme.txt"}, "readme.txt", "readme.new", "{end}+{left 3}"},
        CommandLineFileCase{{"README"}, "README", "newfile", "{end}+{left 7}"},
        CommandLineFileCase{{"\"/my", "files/report.txt\""},
                            "/my files/report.txt",
                            "/my files/report.new",
                            "{end}+{left 3}"},
        CommandLineFileCase{
            {"/my.files/README"}, "/my.files/README", "/my.files/newfile", "{end}+{left 7}"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace sievix::app
