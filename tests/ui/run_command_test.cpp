// The Ok button's command against a recording window and desktop, over real files.

#include "ui/run_command.h"

#include "compression.h"
#include "fake_desktop.h"
#include "input/input_file.h"
#include "run/output_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sievix::ui {
namespace {

namespace fs = std::filesystem;
using filter::ConditionOperator;
using filter::ConditionSet;
using filter::Joiner;
using platform::FakeDesktop;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::Pointer;
using testing::Exists;
using testing::OpenDescriptors;
using testing::ReadFile;
using testing::WriteFile;

// Stands in for the window. Tests set input, output, conditions and closing as what the window
// holds, then assert on the lists and captions that record what the command did to it.
class FakeView : public RunCommandView {
 public:
  std::string input;
  std::string output;
  ConditionSet conditions;
  bool closing = false;

  std::vector<std::string> focusMoves;
  // Both start as the label's initial text. SetStatusCaption changes caption and logs it, and
  // paintedCaption only catches up when RepaintStatusNow is called, so a test can tell a caption
  // that was set from one that was painted.
  std::string caption = "Examining Line: 0";
  std::vector<std::string> captionsSet;
  std::string paintedCaption = "Examining Line: 0";
  // Counts ReadConditionSet calls: the refusals before a run expect 0, and a run that starts
  // expects exactly 1.
  int conditionReads = 0;
  bool failReading = false;

  std::string InputPathText() const override { return input; }
  std::string OutputPathText() const override { return output; }
  // Reads rows[0] without touching conditionReads, so the checks before a run can look at the
  // first operand and still leave the read count at 0.
  std::string FirstOperandText() const override { return conditions.rows[0].operand; }
  ConditionSet ReadConditionSet() const override {
    // The override is const, yet the count must change, hence the cast.
    ++const_cast<FakeView*>(this)->conditionReads;
    // Lets a test make reading the controls throw, which AFailureBeforeTheRunIsReportedToo expects
    // to be reported rather than thrown.
    if (failReading)
      throw std::runtime_error("the controls could not be read");
    return conditions;
  }
  // Each focus move is logged by its control's name, the strings that CheckCase::focus and the
  // condition tests compare against.
  void FocusFirstOperand() override { focusMoves.push_back("txtKeep_0"); }
  void FocusSecondOperand() override { focusMoves.push_back("txtKeep_1"); }
  void FocusOutputFile() override { focusMoves.push_back("txtOutputFile"); }
  void FocusInputFile() override { focusMoves.push_back("txtInputFile"); }
  void SetStatusCaption(const std::string& text) override {
    caption = text;
    captionsSet.push_back(text);
  }
  void RepaintStatusNow() override { paintedCaption = caption; }
  bool IsClosing() const override { return closing; }
};

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class RunCommandTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder where in.txt holds three lines, two of them with "keep", and
  // out.txt does not exist. A plain run therefore asks no overwrite question and reports 2 kept
  // and 1 removed.
  void SetUp() override {
    inputPath = folder / "in.txt";
    outputPath = folder / "out.txt";
    WriteFile(inputPath, "keep 1\r\ndrop 2\r\nkeep 3\r\n");
    view.input = inputPath.string();
    view.output = outputPath.string();
    view.conditions.rows[0] = {ConditionOperator::Contain, "keep"};
  }

 public:  // the check table arranges its cases through these
  testing::TempFolder temp;
  // Initialised from temp, so temp must stay declared first, because members are built in
  // declaration order.
  fs::path folder{temp.Path()};
  fs::path inputPath;
  fs::path outputPath;
  FakeView view;
  FakeDesktop desktop;
  // One RunCommand per test; InProgress tells the tests whether a run is still underway.
  RunCommand run;
};

// ---- the checks before a run ------------------------------------------------------------

struct CheckCase {
  // Lets gtest name a failing case by its name instead of printing its bytes.
  friend void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  // Changes the fresh fixture into the case's situation before the command runs. text is a
  // function of the view because the expected message quotes paths that arrange may have changed.
  std::function<void(RunCommandTest&, FakeView&)> arrange;
  // Replies the fake desktop gives to message boxes, in order; only the overwrite case needs one.
  std::deque<MessageAnswer> answers;
  std::string title;
  std::function<std::string(const FakeView&)> text;
  MessageIcon icon;
  std::string focus;
};

class RunCommandCheckTest : public RunCommandTest,
                            public ::testing::WithParamInterface<CheckCase> {};

const std::string kNoCondition =
    "You must set at least one condition.  (Use \"Exit\" from the \"File\" pull-down menu to "
    "exit the program.)";

std::string NotFound(const FakeView& view) {
  return "\"" + view.input + "\" not found";
}
std::string SameFileText(const FakeView& view) {
  return "\"" + view.output + "\" is the input file itself.  Choose another output file.";
}

// Where a case breaks several checks, it shows which check wins. EverythingEmpty gets the
// condition message although both paths are empty, and EmptyOutput gets the output message
// although the input is empty too, so conditions are checked before the output and the output
// before the input. The link cases show that the same-file check follows the file, not the path
// text.
const CheckCase kCheckCases[] = {
    {"EverythingEmpty",
     [](RunCommandTest&, FakeView& v) {
       v.input.clear();
       v.output.clear();
       v.conditions.rows[0].operand.clear();
     },
     {},
     "No Condition Set",
     [](const FakeView&) { return kNoCondition; },
     MessageIcon::Critical,
     "txtKeep_0"},
    {"OnlySecondRowOperand",
     [](RunCommandTest&, FakeView& v) {
       v.conditions.rows[0].operand.clear();
       v.conditions.rows[1] = {ConditionOperator::Contain, "keep"};
       // Joined with Or, the second row would be a full condition, yet the run is refused because
       // only the first row's operand counts as set.
       v.conditions.joiner = Joiner::JoinOr;
     },
     {},
     "No Condition Set",
     [](const FakeView&) { return kNoCondition; },
     MessageIcon::Critical,
     "txtKeep_0"},
    {"EmptyOutput",
     [](RunCommandTest&, FakeView& v) {
       v.output.clear();
       v.input.clear();
     },
     {},
     "Output File Not Set",
     [](const FakeView&) { return "You must set an output file."; },
     MessageIcon::Critical,
     "txtOutputFile"},
    {"MissingInputInMissingFolder",
     [](RunCommandTest& t, FakeView& v) { v.input = (t.folder / "nowhere" / "in.txt").string(); },
     {},
     "Input File Not Found",
     NotFound,
     MessageIcon::Critical,
     "txtInputFile"},
    {"EmptyInputPath",
     [](RunCommandTest&, FakeView& v) { v.input.clear(); },
     {},
     "Input File Not Found",
     NotFound,
     MessageIcon::Critical,
     "txtInputFile"},
    {"InputIsFolder",
     [](RunCommandTest& t, FakeView& v) { v.input = t.folder.string(); },
     {},
     "Input File Not Found",
     NotFound,
     MessageIcon::Critical,
     "txtInputFile"},
    {"ExistingOutputAnsweredNo",
     [](RunCommandTest& t, FakeView&) { WriteFile(t.outputPath, "old contents\r\n"); },
     {MessageAnswer::No},
     "Output File Already Exists",
     [](const FakeView& v) {
       // The only case with a question. Answering No refuses the run, and the test then compares
       // the old contents byte for byte.
       return "\"" + v.output + "\" already exists.  Overwrite with new data?";
     },
     MessageIcon::Question,
     "txtOutputFile"},
    {"OutputIsInputByPath",
     [](RunCommandTest&, FakeView& v) { v.output = v.input; },
     {},
     "Output File Is Input File",
     SameFileText,
     MessageIcon::Critical,
     "txtOutputFile"},
    {"OutputIsInputBySymbolicLink",
     [](RunCommandTest& t, FakeView&) { fs::create_symlink(t.inputPath, t.outputPath); },
     {},
     "Output File Is Input File",
     SameFileText,
     MessageIcon::Critical,
     "txtOutputFile"},
    {"OutputIsInputByHardLink",
     [](RunCommandTest& t, FakeView&) { fs::create_hard_link(t.inputPath, t.outputPath); },
     {},
     "Output File Is Input File",
     SameFileText,
     MessageIcon::Critical,
     "txtOutputFile"},
};

TEST_P(RunCommandCheckTest, RefusesWithOneMessageAndTouchesNothing) {
  const CheckCase& c = GetParam();
  // The snapshots are taken after arrange, so each case is measured against the files it set up.
  c.arrange(*this, view);
  desktop.messageAnswers = c.answers;
  const bool outputExisted = Exists(outputPath);
  const std::string outputBefore = outputExisted ? ReadFile(outputPath) : "";
  const std::string inputBefore = ReadFile(inputPath);

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, c.title);
  EXPECT_EQ(desktop.messages[0].text, c.text(view));
  EXPECT_EQ(desktop.messages[0].icon, c.icon);
  EXPECT_EQ(desktop.messages[0].buttons,
            c.icon == MessageIcon::Question ? MessageButtons::YesNo : MessageButtons::Ok);
  EXPECT_EQ(view.focusMoves, std::vector<std::string>{c.focus});
  // No pointer change and no read of the conditions: each refusal comes before the busy pointer
  // and before ReadConditionSet.
  EXPECT_TRUE(desktop.pointers.empty());
  EXPECT_EQ(view.conditionReads, 0);
  EXPECT_EQ(ReadFile(inputPath), inputBefore);
  EXPECT_EQ(Exists(outputPath), outputExisted);
  if (outputExisted) {
    EXPECT_EQ(ReadFile(outputPath), outputBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Checks, RunCommandCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a run and its report ---------------------------------------------------------------

TEST(CompletionReport, BreaksLinesWithLoneCarriageReturns) {
  // The report breaks lines with a lone "\r", and a blank line is two of them.
  EXPECT_EQ(CompletionReportText(7, 3),
            "Lines Kept: 7\rLines Removed: 3\r\rView/Edit Output File Now?");
}

TEST_F(RunCommandTest, ReplacesExistingOutputOnYesReportsAndOpensIt) {
  // Ten lines, 1 to 7 with "keep" and 8 to 10 with "drop", give the report's 7 kept and 3 removed.
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += (i <= 7 ? "keep " : "drop ") + std::to_string(i) + "\r\n";
  WriteFile(inputPath, text);
  // Longer than the new result, so any leftover tail after the kept lines would show in the
  // comparison below.
  WriteFile(outputPath, "old contents that are longer than the new ones will be\r\n");
  std::vector<Pointer> pointersAtReport;
  // Runs for every message, so what remains is the pointer log at the report, the last message:
  // the busy pointer was already set and undone by then.
  desktop.onShowMessage = [&](const platform::ShownMessage&) {
    pointersAtReport = desktop.pointers;
  };
  // The first Yes replaces the existing file, and the second opens the result.
  desktop.messageAnswers = {MessageAnswer::Yes, MessageAnswer::Yes};

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[0].title, "Output File Already Exists");
  EXPECT_EQ(desktop.messages[1].title, "Process Complete");
  EXPECT_EQ(desktop.messages[1].text,
            "Lines Kept: 7\rLines Removed: 3\r\rView/Edit Output File Now?");
  EXPECT_EQ(desktop.messages[1].icon, MessageIcon::Question);
  EXPECT_EQ(desktop.messages[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(pointersAtReport, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
  EXPECT_EQ(ReadFile(outputPath),
            "keep 1\r\nkeep 2\r\nkeep 3\r\nkeep 4\r\nkeep 5\r\nkeep 6\r\nkeep 7\r\n");
  EXPECT_EQ(desktop.openedDocuments, std::vector<std::string>{outputPath.string()});
  EXPECT_EQ(view.conditionReads, 1);
  EXPECT_TRUE(view.focusMoves.empty());
}

// No overwrite question is asked here, since the fixture's out.txt does not exist, so the only
// answer goes to the report.
TEST_F(RunCommandTest, NoToTheReportOpensNothing) {
  desktop.messageAnswers = {MessageAnswer::No};
  run.StartFilterRun(view, desktop);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "Lines Kept: 2\rLines Removed: 1\r\rView/Edit Output File Now?");
  EXPECT_TRUE(desktop.openedDocuments.empty());
}

// The open is still attempted, as openedDocuments shows. Its failure becomes a second message,
// critical and Ok-only, that quotes the output path.
TEST_F(RunCommandTest, SaysSoWhenNoViewerStarts) {
  desktop.defaultApplicationStarts = false;
  run.StartFilterRun(view, desktop);
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.openedDocuments, std::vector<std::string>{outputPath.string()});
  EXPECT_EQ(desktop.messages[1].icon, MessageIcon::Critical);
  EXPECT_EQ(desktop.messages[1].buttons, MessageButtons::Ok);
  EXPECT_NE(desktop.messages[1].text.find("\"" + outputPath.string() + "\""), std::string::npos);
  EXPECT_NE(desktop.messages[1].text.find("No program could be started"), std::string::npos);
}

// ---- the status label -------------------------------------------------------------------

struct StatusCase {
  friend void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.lines << " lines"; }
  int lines;
  std::vector<std::string> captionsSet;
  std::string finalCaption;
};

class RunCommandStatusTest : public RunCommandTest,
                             public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RunCommandStatusTest, ShowsEveryFiftiethLineAndEndsPainted) {
  WriteFile(inputPath, NumberedLines(GetParam().lines));
  run.StartFilterRun(view, desktop);
  EXPECT_EQ(view.captionsSet, GetParam().captionsSet);
  EXPECT_EQ(view.caption, GetParam().finalCaption);
  EXPECT_EQ(view.paintedCaption, GetParam().finalCaption);
}

// Fewer than 50 lines set no caption, so the label keeps its initial text. 120 lines set only 100,
// the largest multiple of 50 not above the count, and set it once.
INSTANTIATE_TEST_SUITE_P(
    Counts, RunCommandStatusTest,
    ::testing::Values(StatusCase{0, {}, "Examining Line: 0"},
                      StatusCase{49, {}, "Examining Line: 0"},
                      // A short file is one block: the label shows where the block ended.
                      StatusCase{100, {"Examining Line: 100"}, "Examining Line: 100"},
                      StatusCase{120, {"Examining Line: 100"}, "Examining Line: 100"}),
    [](const auto& info) { return "Lines" + std::to_string(info.param.lines); });

// A file of many blocks: every caption shown during the run is a multiple of 50, they grow,
// and the last multiple reached stays painted.
TEST_F(RunCommandTest, ShowsMultiplesOfFiftyWhileALongRunGoesOn) {
  // 100'020 lines end on 100000, the largest multiple of 50 not above the count, just as 120 lines
  // end on 100.
  WriteFile(inputPath, NumberedLines(100'020));
  run.StartFilterRun(view, desktop);
  ASSERT_FALSE(view.captionsSet.empty());
  long last = 0;
  for (const std::string& caption : view.captionsSet) {
    ASSERT_TRUE(caption.starts_with("Examining Line: ")) << caption;
    // Skips the sixteen characters of "Examining Line: " to leave the number.
    const long shown = std::stol(caption.substr(16));
    EXPECT_EQ(shown % 50, 0) << caption;
    // Strictly greater, so no multiple is shown twice or out of order.
    EXPECT_GT(shown, last) << caption;
    last = shown;
  }
  EXPECT_EQ(view.caption, "Examining Line: 100000");
  EXPECT_EQ(view.paintedCaption, "Examining Line: 100000");
}

TEST_F(RunCommandTest, AStartingRunLeavesTheLastRunsCaption) {
  // A ten-line run reaches no multiple of 50 and so sets no caption; the previous run's 1200 must
  // stay painted rather than be reset at the start.
  view.caption = view.paintedCaption = "Examining Line: 1200";
  WriteFile(inputPath, NumberedLines(10));
  run.StartFilterRun(view, desktop);
  EXPECT_EQ(view.paintedCaption, "Examining Line: 1200");
}

// ---- failures of the engine -------------------------------------------------------------

struct EngineFailureCase {
  friend void PrintTo(const EngineFailureCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  // A function of the fixture's folder, since each test has its own temporary one.
  std::function<std::string(const fs::path& folder)> output;
  std::string reason;
};

class RunCommandEngineFailureTest : public RunCommandTest,
                                    public ::testing::WithParamInterface<EngineFailureCase> {};

TEST_P(RunCommandEngineFailureTest, NamesTheFileAndReasonWithThePointerBack) {
  view.output = GetParam().output(folder);
  std::vector<Pointer> pointersAtMessage;
  desktop.onShowMessage = [&](const platform::ShownMessage&) {
    pointersAtMessage = desktop.pointers;
  };

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 1u);  // no report
  const auto& message = desktop.messages[0];
  EXPECT_EQ(message.title, "File Error");
  EXPECT_EQ(message.icon, MessageIcon::Critical);
  EXPECT_EQ(message.buttons, MessageButtons::Ok);
  EXPECT_NE(message.text.find("\"" + view.output + "\""), std::string::npos) << message.text;
  EXPECT_NE(message.text.find(GetParam().reason), std::string::npos) << message.text;
  // The pointer is back to default before the error is shown.
  EXPECT_EQ(pointersAtMessage, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
  EXPECT_TRUE(desktop.openedDocuments.empty());
  EXPECT_FALSE(run.InProgress());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RunCommandEngineFailureTest,
    ::testing::Values(EngineFailureCase{"OutputInMissingFolder",
                                        [](const fs::path& f) {
                                          // The folder is never made, so opening fails with ENOENT
                                          // and the text holds strerror's wording for it.
                                          return (f / "nowhere" / "out.txt").string();
                                        },
                                        std::strerror(ENOENT)},
                      // Pipes and devices are refused at once: a pipe without a reader would hang
                      // the window, and a device is no place for a result.
                      EngineFailureCase{"OutputIsADevice",
                                        [](const fs::path&) { return std::string("/dev/full"); },
                                        "not an ordinary file"},
                      EngineFailureCase{"OutputIsAPipe",
                                        [](const fs::path& f) {
                                          const fs::path pipe = f / "pipe";
                                          ::mkfifo(pipe.c_str(), 0600);
                                          return pipe.string();
                                        },
                                        "not an ordinary file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that another run is writing (another window, sievix-cli) is refused before anything
// is emptied, and the other run's file stays as it writes it.
TEST_F(RunCommandTest, RefusesAnOutputThatAnotherRunIsWriting) {
  WriteFile(inputPath, "keep 1\r\n");
  WriteFile(folder / "other input", "theirs\r\n");
  // A second output is opened on out.txt, with an input of its own, and it stays open across
  // StartFilterRun.
  const filter::InputFile otherInput = filter::InputFile::Open((folder / "other input").string());
  filter::OutputFile otherOutput =
      filter::OutputFile::Create(outputPath.string(), filter::ExistingOutput::Replace, otherInput);
  filter::OutputPieces theirs;
  theirs.Add("theirs\r\n", 8);
  otherOutput.Write(theirs);
  // Yes to the overwrite question, so the refusal comes from the run itself, after consent, as the
  // second message.
  desktop.messageAnswers = {MessageAnswer::Yes};  // replace it

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[1].title, "File Error");
  EXPECT_EQ(desktop.messages[1].text, "The run could not be started.\r\r\"" + outputPath.string() +
                                          "\"\rit is being written by another run");
  // Closed only after the command has returned, so the refusal happened while the other output was
  // open.
  otherOutput.Close();
  EXPECT_EQ(ReadFile(outputPath), "theirs\r\n");
}

// ---- events during a run ----------------------------------------------------------------

TEST_F(RunCommandTest, IgnoresASecondOkAndKeepsTheConditionsItStartedWith) {
  WriteFile(inputPath, "keep 1\r\ndrop 2\r\n");
  int passes = 0;
  // Called while the run lets pending events through. It swaps the condition to "drop" and presses
  // Ok again, all while InProgress is true.
  desktop.onProcessPendingEvents = [&] {
    ++passes;
    EXPECT_TRUE(run.InProgress());
    view.conditions.rows[0] = {ConditionOperator::Contain, "drop"};
    run.StartFilterRun(view, desktop);  // a second press of Ok while the files are open
  };

  run.StartFilterRun(view, desktop);

  EXPECT_GE(passes, 1);
  // One read and one message: the nested call neither read the controls nor showed anything.
  EXPECT_EQ(view.conditionReads, 1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, "Process Complete");
  // Only the line with "keep" is written; the swap to "drop" came too late to change the run.
  EXPECT_EQ(ReadFile(outputPath), "keep 1\r\n");
  EXPECT_FALSE(run.InProgress());
}

TEST_F(RunCommandTest, ClosingTheWindowStopsTheRunWithoutAReport) {
  // Five thousand lines give the run work to be stopped in, and the pass through pending events
  // marks the window as closing.
  WriteFile(inputPath, NumberedLines(5000));
  // Counted before the run, so the run must have closed every file it opened.
  const int descriptorsBefore = OpenDescriptors();
  desktop.onProcessPendingEvents = [&] { view.closing = true; };

  run.StartFilterRun(view, desktop);

  EXPECT_TRUE(desktop.messages.empty());
  // The pointer still goes busy and back even though no message follows.
  EXPECT_EQ(desktop.pointers, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  EXPECT_FALSE(Exists(outputPath));  // the run made it, and it is not a result
  EXPECT_FALSE(run.InProgress());
}

// Whatever goes wrong inside a run is reported, with the pointer back and no half-written
// file of the run's own making left behind.
TEST_F(RunCommandTest, EveryFailureOfARunIsReported) {
  // Each case throws from the event pass inside the run. bad_alloc gets a fixed memory text and
  // other exceptions get their own what() text, all under "Run Error".
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string text;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); },
       "The run could not be finished.\r\rThere is not enough memory."},
      {"any other exception", [] { throw std::runtime_error("something broke"); },
       "The run could not be finished.\r\rsomething broke"},
  };
  for (const Case& c : cases) {
    WriteFile(inputPath, NumberedLines(100));
    // Removed so the previous case's result cannot count, and so no overwrite question is added to
    // the messages.
    fs::remove(outputPath);
    // A fresh desktop per case, so its message and pointer logs start empty.
    FakeDesktop failing;
    failing.onProcessPendingEvents = c.fail;

    run.StartFilterRun(view, failing);

    ASSERT_EQ(failing.messages.size(), 1u) << c.what;
    EXPECT_EQ(failing.messages[0].title, "Run Error") << c.what;
    EXPECT_EQ(failing.messages[0].text, c.text) << c.what;
    EXPECT_EQ(failing.pointers, (std::vector<Pointer>{Pointer::Busy, Pointer::Default})) << c.what;
    EXPECT_FALSE(Exists(outputPath)) << c.what;
    EXPECT_FALSE(run.InProgress()) << c.what;
  }
}

// A compressed log and a UTF-16 file are read as the text they hold, and the kept lines are
// written as the input held them.
TEST_F(RunCommandTest, ReadsACompressedLogAndUtf16Text) {
  // The gzip case is written with "\n" endings and comes out uncompressed with the same endings.
  // In the second case, the expected output is the first 14 of the input's 20 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {testing::Compress(filter::Compression::Gzip, "keep 1\ndrop 2\nkeep 3\n"),
       "keep 1\nkeep 3\n"},
      {std::string("\xff\xfek\0e\0e\0p\0\r\0\n\0d\0\r\0\n\0", 20),
       std::string("\xff\xfek\0e\0e\0p\0\r\0\n\0", 14)},
  };
  for (const auto& [input, output] : cases) {
    WriteFile(inputPath, input);
    fs::remove(outputPath);
    FakeDesktop answering;
    // No to the report, so nothing is opened.
    answering.messageAnswers = {MessageAnswer::No};

    run.StartFilterRun(view, answering);

    ASSERT_FALSE(answering.messages.empty());
    EXPECT_EQ(answering.messages.back().title, "Process Complete");
    EXPECT_EQ(ReadFile(outputPath), output);
  }
}

// Damaged compressed data and an archive end in the "File Error" box naming the input, and the
// output the run made is gone.
TEST_F(RunCommandTest, DamagedCompressedDataAndArchivesAreFileErrors) {
  // The truncated half of this long stream fails as "not finished", while the archive is refused
  // at opening as "not started"; the two openings tell the phases apart.
  std::string log;
  for (int i = 0; i < 100000; ++i)
    log += "keep " + std::to_string(i) + "\n";
  const std::string whole = testing::Compress(filter::Compression::Gzip, log);
  const std::pair<std::string, std::string> cases[] = {
      {whole.substr(0, whole.size() / 2), "The run could not be finished."},
      {std::string("PK\x03\x04\x14\0\0\0", 8) + "log.txt", "The run could not be started."},
  };
  for (const auto& [input, opening] : cases) {
    WriteFile(inputPath, input);
    FakeDesktop failing;

    run.StartFilterRun(view, failing);

    ASSERT_EQ(failing.messages.size(), 1u) << opening;
    EXPECT_EQ(failing.messages[0].title, "File Error");
    // The text opens with the phase, then a blank line, then the input path in quotes and a lone
    // "\r" before the reason.
    EXPECT_TRUE(
        failing.messages[0].text.starts_with(opening + "\r\r\"" + inputPath.string() + "\"\r"))
        << failing.messages[0].text;
    EXPECT_EQ(failing.pointers, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
    EXPECT_FALSE(Exists(outputPath)) << opening;
  }
}

// Even what fails before the run is reported, not thrown into the window's event loop.
TEST_F(RunCommandTest, AFailureBeforeTheRunIsReportedToo) {
  // Reading the conditions throws, so the failure comes before the busy pointer. It is still
  // reported as "Run Error" with the exception's text.
  view.failReading = true;

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, "Run Error");
  EXPECT_EQ(desktop.messages[0].text,
            "The run could not be finished.\r\rthe controls could not be read");
  // No pointer changes and no output file: nothing of the run had begun.
  EXPECT_TRUE(desktop.pointers.empty());
  EXPECT_FALSE(Exists(outputPath));
  EXPECT_FALSE(run.InProgress());
}

// In a single-byte locale the files hold text in the locale's encoding, not in the window's
// UTF-8: the operands are handed to the run in the files' encoding.
TEST_F(RunCommandTest, OperandsReachTheRunInTheLocalesEncoding) {
  testing::ScopedLocale latin1("en_US.ISO-8859-1");
  if (!latin1.Active())
    GTEST_SKIP() << "en_US.ISO-8859-1 is not installed";
  WriteFile(inputPath, "caf\xe9 au lait\r\ntea\r\n");                     // Latin-1
  // The operand is upper case and the file lower case, yet the line is still kept, so Contain
  // ignores case here. The operand's two UTF-8 bytes must become the file's single byte for it to
  // match.
  view.conditions.rows[0] = {ConditionOperator::Contain, "CAF\xc3\xa9"};  // CAFé in UTF-8

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, "Process Complete");
  // Only the Latin-1 line is kept, written with the byte the input held.
  EXPECT_EQ(ReadFile(outputPath), "caf\xe9 au lait\r\n");
}

TEST_F(RunCommandTest, AnOperandTheLocaleCannotHoldIsRefused) {
  testing::ScopedLocale latin1("en_US.ISO-8859-1");
  if (!latin1.Active())
    GTEST_SKIP() << "en_US.ISO-8859-1 is not installed";
  view.conditions.rows[1] = {ConditionOperator::Contain, "5 \xe2\x82\xac"};  // 5 €
  // With Or, the first row still holds "keep", so the checks before the run pass and the refusal
  // comes from converting the second row.
  view.conditions.joiner = Joiner::JoinOr;

  run.StartFilterRun(view, desktop);

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, "Condition Not Usable");
  EXPECT_EQ(desktop.messages[0].text,
            "\"5 \xe2\x82\xac\" holds characters that ISO-8859-1 text cannot hold, so no line can "
            "be compared with it.  Change the condition, or start Sievix in a UTF-8 locale.");
  // Focus goes to the row whose operand could not be converted.
  EXPECT_EQ(view.focusMoves, std::vector<std::string>{"txtKeep_1"});
  // Found once the input's encoding is known, and before the output is touched.
  EXPECT_EQ(desktop.pointers,
            (std::vector<platform::Pointer>{platform::Pointer::Busy, platform::Pointer::Default}));
  EXPECT_FALSE(Exists(outputPath));
}

}  // namespace
}  // namespace sievix::ui
