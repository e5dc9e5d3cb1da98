// A run over several inputs: the output is what each input's own run writes, one after another,
// in the first input's form; every refusal comes before the output is made; an input is opened
// again for its turn and must still be the file that was checked.

#include "compression.h"
#include "run/prepared_run.h"
#include "run_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sievix::filter {
namespace {

using testing::Encoded;
using testing::Exists;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;
using namespace std::string_literals;

// Records each input's counts as the run tells them.
class InputsProgress : public CountingProgress {
 public:
  void StartInput(std::size_t index, std::string_view name) override {
    started.emplace_back(index, std::string(name));
    if (onStart)
      onStart(index);
  }
  void EndInput(std::size_t index, const RunCounts& counts) override {
    ended.emplace_back(index, counts);
  }

  std::vector<std::pair<std::size_t, std::string>> started;
  std::vector<std::pair<std::size_t, RunCounts>> ended;
  std::function<void(std::size_t)> onStart;
};

RunRequest RequestFor(const TempFolder& folder, const std::vector<std::string>& names,
                      const ConditionSet& conditions, const std::string& output = "out") {
  RunRequest request;
  for (const std::string& name : names)
    request.inputs.push_back({folder.File(name)});
  request.output = folder.File(output);
  request.conditions = conditions;
  return request;
}

RunCounts RunRequested(const RunRequest& request, RunProgress& progress) {
  return PreparedRun::Prepare(OpenedInputs::Open(request), request).Run(progress);
}

// The inputs of the table, each with its own rules.
std::map<std::string, std::string> Fixtures() {
  const std::string utf16 = Encoded("keep é sixteen\r\ndrop\r\nkeep 𝄞\r\n", "UTF-8", "UTF-16LE");
  return {
      {"lf", "keep 1\ndrop\nkeep 2\n"},
      {"crlf", "keep 3\r\ndrop\r\nkeep 4\r\n"},
      {"cr", "keep 5\rdrop\rkeep 6\r"},
      {"gz", testing::Compress(Compression::Gzip, "keep gz\ndrop\n")},
      {"xz", testing::Compress(Compression::Xz, "drop\r\nkeep xz\r\n")},
      {"bz2", testing::Compress(Compression::Bzip2, "keep bz2\n")},
      {"empty", ""},
      {"unterminated", "drop\nkeep with no line end"},
      {"marked",
       "\xEF\xBB\xBF"
       "keep marked é\ndrop\n"},
      {"utf16", "\xFF\xFE" + utf16},
  };
}

// What input's own run writes into an output of its own.
std::string SingleRun(const TempFolder& folder, const std::string& input,
                      const ConditionSet& conditions) {
  InputsProgress progress;
  RunRequested(RequestFor(folder, {input}, conditions, "single"), progress);
  std::string written = ReadFile(folder.File("single"));
  std::remove(folder.File("single").c_str());
  return written;
}

struct ManyCase {
  const char* what;
  std::vector<std::string> inputs;
};

// The single runs one after another, the mark of the first alone kept, and each written in the
// first one's encoding by the system's converter, not by the code under test.
TEST(ManyInputs, WriteWhatTheSingleRunsWriteOneAfterAnother) {
  const ManyCase cases[] = {
      {"plain LF, CR LF, CR and compressed", {"lf", "crlf", "cr", "gz", "xz", "bz2"}},
      {"empty ones around", {"empty", "lf", "empty", "crlf", "empty"}},
      {"no final line end", {"unterminated", "lf", "unterminated"}},
      {"marked first", {"marked", "lf", "marked", "gz"}},
      {"marked later", {"lf", "marked", "crlf"}},
      {"UTF-16 first", {"utf16", "lf", "marked", "utf16", "crlf"}},
      {"UTF-16 later", {"crlf", "utf16", "marked"}},
      {"one alone", {"utf16"}},
  };
  const ConditionSet keep = Contain("keep");
  for (const ManyCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& [name, bytes] : Fixtures())
      WriteFile(folder.File(name), bytes);
    const bool utf16 = c.inputs.front() == "utf16";
    std::string expected;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      std::string single = SingleRun(folder, c.inputs[i], keep);
      const TextCoding marked = MarkedCoding(single);
      if (i > 0 && marked != TextCoding::Bytes)
        single.erase(0, MarkOf(marked).size());
      if (i > 0 && utf16 && !IsUtf16(marked))
        single = Encoded(single, "UTF-8", "UTF-16LE");
      else if (!utf16 && IsUtf16(marked))
        single = Encoded(single, "UTF-16LE", "UTF-8");
      expected += single;
    }
    InputsProgress progress;
    const RunCounts counts = RunRequested(RequestFor(folder, c.inputs, keep), progress);
    EXPECT_EQ(ReadFile(folder.File("out")), expected);
    ASSERT_EQ(progress.ended.size(), c.inputs.size());
    RunCounts sums;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      EXPECT_EQ(progress.started[i].first, i);
      EXPECT_EQ(progress.started[i].second, folder.File(c.inputs[i]));
      const RunCounts& own = progress.ended[i].second;
      InputsProgress alone;
      const RunCounts single =
          RunRequested(RequestFor(folder, {c.inputs[i]}, keep, "single"), alone);
      std::remove(folder.File("single").c_str());
      EXPECT_EQ(own.kept, single.kept) << c.inputs[i];
      EXPECT_EQ(own.removed, single.removed) << c.inputs[i];
      EXPECT_EQ(own.lineEnds, single.lineEnds) << c.inputs[i];
      sums.kept += own.kept;
      sums.removed += own.removed;
    }
    EXPECT_EQ(counts.kept, sums.kept);
    EXPECT_EQ(counts.removed, sums.removed);
    EXPECT_EQ(counts.examined, sums.kept + sums.removed);
  }
}

// What no converter writes the same way: bytes that the first input's encoding cannot hold are
// kept, each in a form that tells it back.
TEST(ManyInputs, TextThatTheFirstEncodingCannotHoldIsKept) {
  // "keep " and an unpaired surrogate, a line end, then "keep" and an odd last byte.
  const std::string utf16Odd = "\xFF\xFEk\0e\0e\0p\0 \0\x00\xD8\r\0\n\0k\0e\0e\0p\0Z"s;
  struct Case {
    const char* what;
    std::string first;
    std::string later;
    std::string output;
  };
  const Case cases[] = {
      {"UTF-16 with an unpaired surrogate and an odd last byte, after UTF-8", "keep a\n", utf16Odd,
       "keep a\nkeep \xED\xA0\x80\r\nkeepZ\r\n"},
      {"bytes that are no UTF-8, after UTF-16",
       "\xFF\xFE" + Encoded("keep\r\n", "UTF-8", "UTF-16LE"), "keep \xE9t\xC3\xA9\n",
       "\xFF\xFE" + Encoded("keep\r\nkeep ", "UTF-8", "UTF-16LE") + "\xE9\xDC"s +
           Encoded("té\n", "UTF-8", "UTF-16LE")},
      {"an odd last byte of UTF-16 that other text follows", utf16Odd,
       "\xFE\xFF" + Encoded("keep\n", "UTF-8", "UTF-16BE"),
       utf16Odd.substr(0, utf16Odd.size() - 1) + "Z\xDC\r\0\n\0"s +
           Encoded("keep\n", "UTF-8", "UTF-16LE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteFile(folder.File("first"), c.first);
    WriteFile(folder.File("later"), c.later);
    InputsProgress progress;
    RunRequested(RequestFor(folder, {"first", "later"}, Contain("keep")), progress);
    EXPECT_EQ(ReadFile(folder.File("out")), c.output);
  }
}

// Everything that refuses a run refuses it before the output is made or emptied, whichever
// input it concerns.
TEST(ManyInputs, EveryInputIsCheckedBeforeTheOutputIsMade) {
  using enum FilterErrorKind;
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::string named;
    FilterErrorKind kind;
    bool part = false;
  };
  const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "notes.txt";
  const std::string damaged =
      std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(64, '\xFF');
  std::vector<Case> cases = {
      {"a missing input last", {"a", "b", "missing"}, "missing", System},
      {"a folder among them", {"a", "sub", "b"}, "sub", System},
      {"an archive among them", {"a", "b", "zip"}, "zip", Archive},
      {"damaged at its head", {"a", "damaged", "b"}, "damaged", DamagedData},
      {"the output is the last input", {"a", "b", "out"}, "out", OutputIsInput},
      {"the output is a hard link to an input", {"hard", "a", "b"}, "out", OutputIsInput},
      {"a part of several inputs", {"a", "b"}, "b", CannotSplit, true},
  };
  if (::geteuid() != 0)
    cases.push_back({"an unreadable input", {"a", "unreadable"}, "unreadable", System});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteFile(folder.File("a"), "keep a\n");
    WriteFile(folder.File("b"), "keep b\n");
    WriteFile(folder.File("out"), "the output as it was\n");
    WriteFile(folder.File("zip"), zip);
    WriteFile(folder.File("damaged"), damaged);
    WriteFile(folder.File("unreadable"), "keep\n");
    ASSERT_EQ(::chmod(folder.File("unreadable").c_str(), 0), 0);
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0777), 0);
    ASSERT_EQ(::link(folder.File("out").c_str(), folder.File("hard").c_str()), 0);
    RunRequest request = RequestFor(folder, c.inputs, Contain("keep"));
    if (c.part)
      request.part = PartChoice{1, 2};
    InputsProgress progress;
    const auto error = ErrorOf([&] { RunRequested(request, progress); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), c.kind);
    EXPECT_EQ(error->Path(), folder.File(c.named));
    EXPECT_EQ(ReadFile(folder.File("out")), "the output as it was\n");
    EXPECT_TRUE(progress.started.empty());
  }
}

// An input opened again for its turn must be the file that was checked, its text of the form
// found then: one replaced or rewritten in another form fails the run, which removes its output;
// one that has only grown is read as it now is.
TEST(ManyInputs, AnInputIsOpenedAgainForItsTurnAndMustBeTheOneChecked) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> change;
    bool fails;
  };
  const Case cases[] = {
      {"replaced by another file",
       [](const TempFolder& folder) {
         WriteFile(folder.File("other"), "keep other\n");
         ASSERT_EQ(::rename(folder.File("other").c_str(), folder.File("c").c_str()), 0);
       },
       true},
      {"rewritten in place, compressed now",
       [](const TempFolder& folder) {
         const int file = ::open(folder.File("c").c_str(), O_WRONLY | O_TRUNC);
         const std::string gz = testing::Compress(Compression::Gzip, "keep c\n");
         ASSERT_EQ(::write(file, gz.data(), gz.size()), static_cast<ssize_t>(gz.size()));
         ::close(file);
       },
       true},
      {"replaced by a pipe that nothing writes",
       [](const TempFolder& folder) {
         ASSERT_EQ(::unlink(folder.File("c").c_str()), 0);
         ASSERT_EQ(::mkfifo(folder.File("c").c_str(), 0600), 0);
       },
       true},
      {"grown by a line",
       [](const TempFolder& folder) {
         const int file = ::open(folder.File("c").c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(file, "keep more\n", 10), 10);
         ::close(file);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteFile(folder.File("a"), "keep a\n");
    WriteFile(folder.File("b"), "keep b\n");
    WriteFile(folder.File("c"), "keep c\n");
    const RunRequest request = RequestFor(folder, {"a", "b", "c"}, Contain("keep"));
    OpenedInputs inputs = OpenedInputs::Open(request);
    c.change(folder);
    InputsProgress progress;
    std::optional<PreparedRun> run = PreparedRun::Prepare(std::move(inputs), request);
    if (!c.fails) {
      run->Run(progress);
      EXPECT_EQ(ReadFile(folder.File("out")), "keep a\nkeep b\nkeep c\nkeep more\n");
      continue;
    }
    const auto error = ErrorOf([&] { run->Run(progress); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), FilterErrorKind::InputChanged);
    EXPECT_EQ(error->Path(), folder.File("c"));
    EXPECT_EQ(progress.ended.size(), 2U);
    run.reset();  // the output the failed run made goes with it
    EXPECT_FALSE(Exists(folder.File("out")));
  }
}

// However many inputs there are, a run holds two of them open at a time (the present one and
// the next, each with its read-ahead's wake-up descriptor when it is compressed) beside its
// output and the output's folder.
TEST(ManyInputs, TwoInputsAreOpenAtATimeHoweverManyThereAre) {
  TempFolder folder;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("log." + std::to_string(i));
    WriteFile(folder.File(names.back()),
              i % 2 == 0 ? "keep " + names.back() + "\n"
                         : testing::Compress(Compression::Gzip, "keep " + names.back() + "\n"));
  }
  InputsProgress progress;
  std::vector<int> openAtTurns;
  progress.onStart = [&](std::size_t) { openAtTurns.push_back(testing::OpenDescriptors()); };
  const int before = testing::OpenDescriptors();
  const RunCounts counts = RunRequested(RequestFor(folder, names, Contain("keep")), progress);
  EXPECT_EQ(counts.kept, 300);
  EXPECT_LE(*std::max_element(openAtTurns.begin(), openAtTurns.end()), before + 6);
  EXPECT_EQ(testing::OpenDescriptors(), before);
}

}  // namespace
}  // namespace sievix::filter
