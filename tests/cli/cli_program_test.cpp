// sievix-cli run as a program: files, standard input and output, messages and exit status.

#include "compression.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using sievix::filter::Compression;
using sievix::testing::ReadFile;
using sievix::testing::TempFolder;
using sievix::testing::WriteFile;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs sievix-cli in folder with these arguments (a shell's words), standard input from a file
// holding input, and standard output to the file stdoutPath.
Outcome RunCli(const TempFolder& folder, const std::string& arguments,
               const std::string& input = "", const std::string& stdoutPath = ".stdout") {
  WriteFile(folder.File(".stdin"), input);
  const std::string command = "cd '" + folder.Path() +
                              "' && LC_ALL=C.UTF-8 '" SIEVIX_CLI_PATH "' " + arguments +
                              " < .stdin > " + stdoutPath + " 2> .stderr";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
          stdoutPath == ".stdout" ? ReadFile(folder.File(".stdout")) : "",
          ReadFile(folder.File(".stderr"))};
}

// Runs a bash script in the folder with $cli naming sievix-cli, in the locale RunCli uses, so that
// the system's messages are in English.
void RunScript(const TempFolder& folder, const std::string& script) {
  WriteFile(folder.File(".script"),
            "cd \"$(dirname \"$0\")\"\nexport LC_ALL=C.UTF-8\ncli='" SIEVIX_CLI_PATH "'\n" +
                script + "\n");
  std::system(("bash '" + folder.File(".script") + "'").c_str());
}

TEST(CliProgram, FiltersAFileAndSummarises) {
  TempFolder folder;
  WriteFile(folder.File("in.txt"), "Error one\r\nfine\r\nerror two\rlast Error");
  const Outcome outcome = RunCli(folder, "--contain=ERROR in.txt out.txt");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(folder.File("out.txt")), "Error one\r\nerror two\r\nlast Error\r\n");
  EXPECT_EQ(outcome.err, "Lines Kept: 3\nLines Removed: 1\n");
}

TEST(CliProgram, StandardInputToStandardOutputInUnixText) {
  TempFolder folder;
  // By default the first line end decides; --line-ends forces a mode.
  const std::pair<const char*, const char*> cases[] = {
      {"", "a\nc\rd\n"},
      {"--line-ends=lf", "a\nc\rd\n"},
      {"--line-ends=cr", "c\r\nd\n\r\n"},
  };
  for (const auto& [lineEnds, out] : cases) {
    const Outcome outcome =
        RunCli(folder, std::string("-q --not-contain=b ") + lineEnds + " - -", "a\nb\r\nc\rd\n");
    EXPECT_EQ(outcome.status, 0) << lineEnds;
    EXPECT_EQ(outcome.out, out) << lineEnds;
    EXPECT_EQ(outcome.err, "") << lineEnds;
  }
}

// A condition with an empty TEXT takes part: the empty lines can be kept or removed, alone or
// beside another condition. (The second condition used to vanish, and a lone one was refused.)
TEST(CliProgram, EmptyLinesCanBeKeptOrRemoved) {
  TempFolder folder;
  WriteFile(folder.File("in"), "ab\n\nc\n\nabc\n");
  const std::pair<const char*, const char*> cases[] = {
      {"--equal=", "\n\n"},
      {"--not-equal=", "ab\nc\nabc\n"},
      {"--not-equal ''", "ab\nc\nabc\n"},
      {"--contain=ab --or --equal=", "ab\n\n\nabc\n"},
      {"--contain=ab --and --not-equal=", "ab\nabc\n"},
  };
  for (const auto& [conditions, kept] : cases) {
    const Outcome outcome = RunCli(folder, std::string(conditions) + " in -");
    EXPECT_EQ(outcome.status, 0) << conditions << ": " << outcome.err;
    EXPECT_EQ(outcome.out, kept) << conditions;
  }
  const Outcome everything = RunCli(folder, "--contain= in -");
  EXPECT_EQ(everything.status, 2);
  EXPECT_EQ(everything.err,
            "sievix-cli: --contain with an empty TEXT would keep every line (try 'sievix-cli "
            "--help')\n");
}

// An input that ends before its size without having been cut short is read as far as it goes:
// standard input that another program had read into, and a sysfs file, whose size says nothing
// of its length.
TEST(CliProgram, AnEndBeforeTheSizeIsNoCutWhereTheFileKeptItsSize) {
  TempFolder folder;
  WriteFile(folder.File("in"), "first\nsecond\nthird\n");
  RunScript(folder, "(read -r line; \"$cli\" --not-equal=first - out 2> .stderr) < in");
  EXPECT_EQ(ReadFile(folder.File("out")), "second\nthird\n");
  EXPECT_EQ(ReadFile(folder.File(".stderr")), "Lines Kept: 2\nLines Removed: 0\n");
  const char* const sysfs = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (!sievix::testing::Exists(sysfs))
    return;
  const Outcome outcome = RunCli(folder, std::string("--not-equal=x ") + sysfs + " -");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, ReadFile(sysfs));
}

TEST(CliProgram, NoKeptLineIsStillSuccess) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\r\n");
  const Outcome outcome = RunCli(folder, "--equal=z in out");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "Lines Kept: 0\nLines Removed: 1\n");
}

TEST(CliProgram, FailuresExitWithTwoAndOneLineAndHarmNothing) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string message;
    std::string stdoutPath = ".stdout";
  };
  const Case cases[] = {
      {"usage", "in",
       "sievix-cli: You must set at least one condition. (try 'sievix-cli --help')\n"},
      {"missing input", "--contain=a missing out.new",
       "sievix-cli: missing: No such file or directory\n"},
      {"existing output", "--contain=a in existing",
       "sievix-cli: existing: the file exists already (--force replaces it)\n"},
      {"same file", "-f --contain=a in in",
       "sievix-cli: in: it is the input file; choose another output file\n"},
      {"same file, not forced", "--contain=a in ./in",
       "sievix-cli: ./in: it is the input file; choose another output file\n"},
      {"full disk", "--contain=a in /dev/full", "sievix-cli: /dev/full: No space left on device\n"},
      {"full disk on standard output", "--contain=a in -",
       "sievix-cli: standard output: No space left on device\n", "/dev/full"},
      {"line too long", "--max-line=2 --contain=a in out.new",
       "sievix-cli: in: line 1 is longer than 2 bytes, the longest line allowed "
       "(--max-line sets the limit)\n"},
      {"help to a full disk", "--help", "sievix-cli: write error: No space left on device\n",
       "/dev/full"},
      {"version to a full disk", "--version", "sievix-cli: write error: No space left on device\n",
       "/dev/full"},
      {"a pattern the engine refuses, before the input is opened",
       "--match='a{2,1}' missing out.new",
       "sievix-cli: the pattern 'a{2,1}' cannot be used: invalid repetition size: {2,1} (try "
       "'sievix-cli --help')\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder.File("in"), "abc\r\n");
    WriteFile(folder.File("existing"), "old");
    const Outcome outcome = RunCli(folder, c.arguments, "", c.stdoutPath);
    EXPECT_EQ(outcome.status, 2) << c.what;
    EXPECT_EQ(outcome.err, c.message) << c.what;
    EXPECT_EQ(ReadFile(folder.File("in")), "abc\r\n") << c.what;
    EXPECT_EQ(ReadFile(folder.File("existing")), "old") << c.what;
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out.new"))) << c.what;
  }
}

// Beyond the file-size limit a write fails like any other, with a message, and the output the
// run created goes.
TEST(CliProgram, TheFileSizeLimitIsAWriteError) {
  TempFolder folder;
  WriteFile(folder.File("in"), std::string(4096, 'a') + "\n");
  RunScript(folder, "ulimit -f 1; \"$cli\" --contain=a in out.new 2> .stderr; echo $? > .status");
  EXPECT_EQ(ReadFile(folder.File(".status")), "2\n");
  EXPECT_EQ(ReadFile(folder.File(".stderr")), "sievix-cli: out.new: File too large\n");
  EXPECT_FALSE(sievix::testing::Exists(folder.File("out.new")));
}

TEST(CliProgram, AnInterruptedRunRemovesTheOutputItCreated) {
  const std::pair<const char*, int> signals[] = {
      {"INT", SIGINT},   {"TERM", SIGTERM}, {"HUP", SIGHUP},  {"QUIT", SIGQUIT},
      {"ALRM", SIGALRM}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}};
  for (const auto& [name, number] : signals) {
    TempFolder folder;
    // The input is a pipe that the shell holds open: once the kept line is in the output, the
    // run waits for more. Job control on, so that the run does not start with SIGINT ignored.
    RunScript(folder,
              "set -m; mkfifo in; \"$cli\" --contain=a in out 2> .stderr & pid=$!\n"
              "exec 3> in; printf 'a\\r\\n' >&3\n"
              "for i in $(seq 100); do [ \"$(cat out 2>/dev/null)\" = $'a\\r' ] && break; "
              "sleep 0.05; done\n"
              "kill -" +
                  std::string(name) + " $pid; wait $pid; echo $? > .status");
    EXPECT_EQ(ReadFile(folder.File(".status")), std::to_string(128 + number) + "\n") << name;
    EXPECT_EQ(ReadFile(folder.File(".stderr")), "sievix-cli: interrupted\n") << name;
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out"))) << name;
  }
}

// What stands at a name, a symbolic link not followed: "absent", "link", "pipe", or the file's
// contents.
std::string WhatStandsAt(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return "absent";
  if (S_ISLNK(info.st_mode))
    return "link";
  if (S_ISFIFO(info.st_mode))
    return "pipe";
  return ReadFile(path);
}

// Whatever the output is, and whatever happens to its name during the run, SIGTERM removes the
// file the run made and nothing else, and ends the run at once.
TEST(CliProgram, AnInterruptionRemovesExactlyTheFileTheRunMade) {
  struct Case {
    const char* what;
    std::string before;     // shell commands before the run starts
    std::string startedAt;  // the file that holds the first kept line once the run is under way
    std::string during;     // shell commands while the run goes on
    std::vector<std::pair<std::string, std::string>> after;  // name, WhatStandsAt
  };
  const Case cases[] = {
      {"created output", "", "out", "", {{"out", "absent"}}},
      {"existing output, replaced", "printf old > out", "out", "", {{"out", "a\r\n"}}},
      {"dangling link", "ln -s target out", "target", "", {{"out", "link"}, {"target", "absent"}}},
      {"output renamed mid-run",
       "",
       "out",
       "mv out moved; printf new > out",
       {{"out", "new"}, {"moved", "a\r\n"}}},
      {"second run on the same path",
       "printf 'a\\n' > in2",
       "out",
       "\"$cli\" -f --contain=a in2 out 2> .stderr2; echo $? > .status2",
       {{"out", "absent"},
        {".status2", "2\n"},
        {".stderr2", "sievix-cli: out: it is being written by another run\n"}}},
      {"FIFO output without a reader", "mkfifo out", "", "", {{"out", "pipe"}}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    // The input is a pipe that the script holds open, so the run waits for more in the middle.
    // The run gets a second to end after the signal; one that does not is ended by force.
    RunScript(folder, "set -m; mkfifo in\n" + c.before +
                          "\n\"$cli\" -f --contain=a in out 2> .stderr & pid=$!\n"
                          "exec 3> in; printf 'a\\r\\n' >&3\n"
                          "started='" +
                          c.startedAt +
                          "'\n"
                          "for i in $(seq 100); do\n"
                          "  [ -z \"$started\" ] || [ \"$(cat \"$started\" 2>/dev/null)\" = "
                          "$'a\\r' ] && break; sleep 0.05\n"
                          "done\n" +
                          c.during +
                          "\nkill -TERM $pid\n"
                          "for i in $(seq 20); do kill -0 $pid 2>/dev/null || break; sleep 0.05; "
                          "done\n"
                          "if kill -0 $pid 2>/dev/null; then touch .late; kill -KILL $pid; fi\n"
                          "wait $pid; echo $? > .status");
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(sievix::testing::Exists(folder.File(".late"))) << "still running after a second";
    EXPECT_EQ(ReadFile(folder.File(".status")), "143\n");
    EXPECT_EQ(ReadFile(folder.File(".stderr")), "sievix-cli: interrupted\n");
    for (const auto& [name, expected] : c.after)
      EXPECT_EQ(WhatStandsAt(folder.File(name)), expected) << name;
  }
}

// Started with standard error closed, the output file does not take its place: the message of
// an interruption stays out of the file that the run replaces.
TEST(CliProgram, ClosedStandardDescriptorsAreNotTakenByTheOutput) {
  TempFolder folder;
  WriteFile(folder.File("out"), "old");
  RunScript(folder,
            "set -m; mkfifo in\n"
            "\"$cli\" -f --contain=a - out < in 2>&- & pid=$!\n"
            "exec 3> in; printf 'a\\r\\n' >&3\n"
            "for i in $(seq 100); do [ \"$(cat out)\" = $'a\\r' ] && break; sleep 0.05; done\n"
            "kill -TERM $pid; wait $pid; echo $? > .status");
  EXPECT_EQ(ReadFile(folder.File(".status")), "143\n");
  EXPECT_EQ(ReadFile(folder.File("out")), "a\r\n");
}

// However early the interruption comes, no empty output stays behind.
TEST(CliProgram, AnEarlyInterruptionLeavesNoOutput) {
  TempFolder folder;
  RunScript(folder,
            "mkfifo in\n"
            "for i in $(seq 60); do\n"
            "  \"$cli\" --contain=a in out 2>/dev/null & pid=$!\n"
            "  exec 3> in; sleep 0.00$((i % 6)); kill -TERM $pid; wait $pid; exec 3>&-\n"
            "  if [ -e out ]; then echo \"left after run $i\" >> .left; rm -f out; fi\n"
            "done");
  EXPECT_FALSE(sievix::testing::Exists(folder.File(".left"))) << ReadFile(folder.File(".left"));
}

TEST(CliProgram, ForceReplacesAnExistingOutput) {
  TempFolder folder;
  WriteFile(folder.File("in"), "abc\r\n");
  WriteFile(folder.File("out"), "old contents");
  EXPECT_EQ(RunCli(folder, "-f -q --contain=b in out").status, 0);
  EXPECT_EQ(ReadFile(folder.File("out")), "abc\r\n");
}

// A compressed log and UTF-16 text from a Windows shell, from a pipe to a pipe: read as the
// text they hold, the kept lines written as the input held them.
TEST(CliProgram, ReadsCompressedAndUtf16TextFromAPipe) {
  TempFolder folder;
  // What PowerShell's Out-File writes by default: UTF-16LE with its mark, CR LF line ends.
  const auto windowsShell = [](const char* text) {
    return "\xff\xfe" + sievix::testing::Encoded(text, "UTF-8", "UTF-16LE");
  };
  const std::pair<std::string, std::string> cases[] = {
      {sievix::testing::Compress(Compression::Gzip, "Error 1\nok\nerror 2\n"),
       "Error 1\nerror 2\n"},
      {sievix::testing::Compress(Compression::Zstd, "Error 1\nok\n") +
           sievix::testing::Compress(Compression::Zstd, "error 2\n"),
       "Error 1\nerror 2\n"},
      {windowsShell("Error 1\r\nok\r\nerror 2\r\n"), windowsShell("Error 1\r\nerror 2\r\n")},
  };
  for (const auto& [input, output] : cases) {
    const Outcome outcome = RunCli(folder, "--contain=error - -", input);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, output);
    EXPECT_EQ(outcome.err, "Lines Kept: 2\nLines Removed: 1\n");
  }
  // Told not to decompress, the bytes are what they are.
  const std::string xz = sievix::testing::Compress(Compression::Xz, "error\n");
  const Outcome raw = RunCli(folder, "-q -c --decompress=never --contain=7zXZ - -", xz);
  EXPECT_EQ(raw.status, 0);
  EXPECT_TRUE(
      raw.out.starts_with("\xfd"
                          "7zXZ"))
      << raw.out;
  EXPECT_EQ(RunCli(folder, "-q -c --contain=7zXZ - -", xz).out, "");
}

// A run that fails while the thread that decompresses waits for more of a pipe ends at once:
// it does not wait for a writer that may never write again.
TEST(CliProgram, AFailedRunDoesNotWaitForAPipesWriter) {
  TempFolder folder;
  std::string lines;
  for (int i = 0; i < 100000; ++i)
    lines += "a line\n";
  WriteFile(folder.File("in.gz"), sievix::testing::Compress(Compression::Gzip, lines));
  RunScript(folder,
            "mkfifo pipe\n"
            "timeout 20 \"$cli\" --contain=a - /dev/full < pipe 2> .stderr & pid=$!\n"
            "exec 3> pipe; cat in.gz >&3\n"
            "wait $pid; echo $? > .status; exec 3>&-");
  EXPECT_EQ(ReadFile(folder.File(".status")), "2\n");
  EXPECT_EQ(ReadFile(folder.File(".stderr")), "sievix-cli: /dev/full: No space left on device\n");
}

TEST(CliProgram, AGivenEncodingTakesTheConditionsInIt) {
  TempFolder folder;
  WriteFile(folder.File("in"), "caf\xe9\r\nthe\r\n\xc9T\xc9\r\n");
  const Outcome outcome = RunCli(folder, "-q --encoding=windows-1252 --contain=\xc3\xa9 in -");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "caf\xe9\r\n\xc9T\xc9\r\n");
}

// Damaged data, an archive, an encoding the program cannot take and a condition the encoding
// cannot hold: exit status 2, one line naming the input, and no output left.
TEST(CliProgram, InputsThatCannotBeReadAsTextAreRefused) {
  std::string log;
  for (int i = 0; i < 100000; ++i)
    log += "line " + std::to_string(i) + "\n";
  const std::string gzip = sievix::testing::Compress(Compression::Gzip, log);
  struct Case {
    const char* what;
    std::string input;
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"cut short", gzip.substr(0, gzip.size() / 2), "--contain=a in out.new",
       "sievix-cli: in: the gzip data ends too soon, after byte "},
      {"trailing garbage", gzip + "junk", "--contain=a in out.new",
       "sievix-cli: in: damaged gzip data at byte "},
      {"an archive", std::string("PK\x03\x04\x14\0\0\0", 8), "--contain=a in out.new",
       "sievix-cli: in: it is a zip archive, which holds files rather than lines of text: "
       "extract the file from it first, then filter that file\n"},
      {"unknown encoding", "a\n", "--encoding=shift_jis --contain=a in out.new",
       "sievix-cli: --encoding takes auto, none, utf-8, utf-16le, utf-16be or a single-byte "
       "encoding that keeps ASCII, such as windows-1252 (try 'sievix-cli --help')\n"},
      {"unknown decompression", "a\n", "--decompress=sometimes --contain=a in out.new",
       "sievix-cli: --decompress takes auto or never (try 'sievix-cli --help')\n"},
      {"operand the encoding lacks", "a\n", "--encoding=iso-8859-15 --contain=\xc5\x81 in out.new",
       "sievix-cli: in: the condition \"\xc5\x81\" holds characters that ISO-8859-15 text "
       "cannot hold, so no line can be compared with it (--encoding names the input's "
       "encoding)\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder.File("in"), c.input);
    const Outcome outcome = RunCli(folder, c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.what;
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << c.what << ": " << outcome.err;
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out.new"))) << c.what;
  }
}

// The one JSON object a run with --summary=json leaves on standard error.
nlohmann::json SummaryOf(const Outcome& outcome) {
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  const nlohmann::json summary = nlohmann::json::parse(outcome.err, nullptr, false);
  EXPECT_TRUE(summary.is_object()) << outcome.err;
  return summary.is_object() ? summary : nlohmann::json::object();
}

// Every field, in every summary, successful or not.
const char* const kSummaryFields[] = {"input",       "output",          "part",
                                      "lines_kept",  "lines_removed",   "bytes_read",
                                      "line_ends",   "encoding",        "byte_order_mark",
                                      "compression", "elapsed_seconds", "error"};

TEST(CliProgram, AJsonSummaryTellsTheRun) {
  TempFolder folder;
  WriteFile(folder.File("in"),
            "\xef\xbb\xbf"
            "error 1\nok\nerror 2\nok\n");
  const Outcome outcome = RunCli(folder, "--summary=json --contain=error in out");
  EXPECT_EQ(outcome.status, 0);
  const nlohmann::json summary = SummaryOf(outcome);
  for (const char* field : kSummaryFields)
    EXPECT_TRUE(summary.contains(field)) << field;
  EXPECT_EQ(summary["input"], "in");
  EXPECT_EQ(summary["output"], "out");
  EXPECT_TRUE(summary["part"].is_null());
  EXPECT_EQ(summary["lines_kept"], 2);
  EXPECT_EQ(summary["lines_removed"], 2);
  EXPECT_EQ(summary["bytes_read"], 25);
  EXPECT_EQ(summary["line_ends"], "lf");
  EXPECT_EQ(summary["encoding"], "utf-8");
  EXPECT_EQ(summary["byte_order_mark"], true);
  EXPECT_EQ(summary["compression"], "none");
  EXPECT_TRUE(summary["elapsed_seconds"].is_number());
  EXPECT_TRUE(summary["error"].is_null());

  // What the input is found to be, and a part.
  WriteFile(folder.File("in.gz"), sievix::testing::Compress(Compression::Gzip, "a\r\nb\r\n"));
  const nlohmann::json gzip = SummaryOf(RunCli(folder, "--summary=json --contain=a in.gz -"));
  EXPECT_EQ(gzip["compression"], "gzip");
  EXPECT_EQ(gzip["line_ends"], "cr");
  EXPECT_EQ(gzip["encoding"], "bytes");
  EXPECT_EQ(gzip["byte_order_mark"], false);
  EXPECT_EQ(gzip["output"], "-");
  const nlohmann::json cp1252 =
      SummaryOf(RunCli(folder, "--summary=json --encoding=windows-1252 --contain=a in -"));
  EXPECT_EQ(cp1252["encoding"], "windows-1252");
  const nlohmann::json part =
      SummaryOf(RunCli(folder, "--summary=json --part=2/2 --contain=a in -"));
  EXPECT_EQ(part["part"],
            nlohmann::json::parse(R"({"index":2,"count":2,"first_byte":14,"end_byte":25})"));
  EXPECT_EQ(part["bytes_read"], 11);

  // --quiet leaves out the summary of a run that succeeds, not a failure.
  EXPECT_EQ(RunCli(folder, "-q --summary=json --contain=error in -").err, "");
  EXPECT_EQ(
      SummaryOf(RunCli(folder, "-q --summary=json --contain=error missing -"))["error"]["kind"],
      "system");
}

// A failed run's summary has the error's kind and message, and exit status 2.
TEST(CliProgram, AJsonSummaryTellsTheFailure) {
  struct Case {
    std::string arguments;
    std::string kind;
    std::string message;
    const char* compression = nullptr;  // as the summary tells it; nullptr for null
  };
  const Case cases[] = {
      {"--contain=a missing out.new", "system", "missing: No such file or directory"},
      // The compression is known although the data could not be read.
      {"--contain=a wide.zst out.new", "memory_limit",
       "wide.zst: the zstd data needs 2049 MiB of memory to decompress, more than the 256 MiB "
       "allowed (--decompress-memory allows more)",
       "zstd"},
      {"--decompress-memory=1K --contain=a in.xz out.new", "memory_limit",
       "in.xz: the xz data needs 1 MiB of memory to decompress, more than the 1 MiB allowed "
       "(--decompress-memory allows more)",
       "xz"},
      {"--contain=a damaged.zst out.new", "damaged_data",
       "damaged.zst: the zstd data ends too soon, after byte 9: the file is cut short", "zstd"},
      {"--contain=a in existing", "output_exists",
       "existing: the file exists already (--force replaces it)", "none"},
      {"--max-line=2 --contain=a in out.new", "line_too_long",
       "in: line 1 is longer than 2 bytes, the longest line allowed (--max-line sets the limit)",
       "none"},
      {"--contain=a archive out.new", "archive",
       "archive: it is a zip archive, which holds files rather than lines of text: extract the "
       "file from it first, then filter that file"},
      {"--frobnicate in out.new", "usage", "unknown option '--frobnicate'"},
      {"--contain=a --or --not-match='(' in out.new", "usage",
       "the pattern '(' cannot be used: missing ): ("},
      {"--part=1/2 --contain=a in.gz out.new", "usage",
       "in.gz: it is compressed with gzip, which cannot be split without reading all of it: "
       "decompress it first, then filter parts of that file"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder.File("in"), "abc\r\n");
    WriteFile(folder.File("existing"), "old");
    WriteFile(folder.File("archive"), std::string("PK\x03\x04\x14\0\0\0", 8));
    WriteFile(folder.File("in.gz"), sievix::testing::Compress(Compression::Gzip, "a\n"));
    WriteFile(folder.File("in.xz"), sievix::testing::Compress(Compression::Xz, "a\n"));
    WriteFile(folder.File("wide.zst"), sievix::testing::ZstdWithWindow("a\n", 31));
    WriteFile(folder.File("damaged.zst"), "\x28\xb5\x2f\xfd\xff\xff\xff\xff\xff");
    const Outcome outcome = RunCli(folder, "--summary=json " + c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments;
    const nlohmann::json summary = SummaryOf(outcome);
    for (const char* field : kSummaryFields)
      EXPECT_TRUE(summary.contains(field)) << c.arguments << ": " << field;
    EXPECT_EQ(summary["error"]["kind"], c.kind) << c.arguments;
    EXPECT_EQ(summary["error"]["message"], c.message) << c.arguments;
    EXPECT_TRUE(summary["lines_kept"].is_null()) << c.arguments;
    if (c.compression != nullptr)
      EXPECT_EQ(summary["compression"], c.compression) << c.arguments;
    else
      EXPECT_TRUE(summary["compression"].is_null()) << c.arguments;
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out.new"))) << c.arguments;
  }
}

// File names and messages that are not valid UTF-8 still make valid JSON; a name's exact bytes
// are there in base64.
TEST(CliProgram, AJsonSummaryOfNamesThatAreNotUtf8) {
  TempFolder folder;
  WriteFile(folder.File("caf\xe9.log"), "a\n");
  const Outcome outcome = RunCli(folder, "--summary=json --contain=\xe9 caf\xe9.log caf\xe9.out");
  EXPECT_EQ(outcome.status, 0);
  const nlohmann::json summary = SummaryOf(outcome);
  EXPECT_EQ(summary["input"], "caf\xef\xbf\xbd.log");
  EXPECT_EQ(summary["input_base64"], "Y2Fm6S5sb2c=");
  EXPECT_EQ(summary["output_base64"], "Y2Fm6S5vdXQ=");
  const Outcome failed = RunCli(folder, "--summary=json --contain=a caf\xe9.none out");
  EXPECT_EQ(SummaryOf(failed)["error"]["message"],
            "caf\xef\xbf\xbd.none: No such file or directory");
  // A name that is UTF-8 is as it is, with nothing beside it.
  const nlohmann::json plain =
      SummaryOf(RunCli(folder, "--summary=json -f --contain=a caf\xe9.log \xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(plain["output"], "\xc3\xa9t\xc3\xa9");
  EXPECT_FALSE(plain.contains("output_base64"));
}

// An interruption is told in the summary too, with what the run knew by then, and the output
// the run made goes.
TEST(CliProgram, AJsonSummaryOfAnInterruptedRun) {
  struct Case {
    const char* what;
    std::string written;  // into the pipe the run reads, which stays open
    const char* compression;
  };
  const std::string gzip = sievix::testing::Compress(Compression::Gzip, "a\r\n");
  const Case cases[] = {{"plain text", "a\r\n", "none"}, {"gzip", gzip, "gzip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteFile(folder.File("written"), c.written);
    // Once the kept line is in the output, the run has read what was written and waits for more.
    RunScript(folder,
              "set -m; mkfifo in; \"$cli\" --summary=json --contain=a in out 2> .stderr & pid=$!\n"
              "exec 3> in; cat written >&3\n"
              "for i in $(seq 100); do [ \"$(cat out 2>/dev/null)\" = $'a\\r' ] && break; "
              "sleep 0.05; done\n"
              "kill -TERM $pid; wait $pid; echo $? > .status");
    EXPECT_EQ(ReadFile(folder.File(".status")), "143\n");
    const nlohmann::json summary = SummaryOf({143, "", ReadFile(folder.File(".stderr"))});
    EXPECT_EQ(summary["error"]["kind"], "interrupted");
    EXPECT_EQ(summary["input"], "in");
    EXPECT_EQ(summary["compression"], c.compression);
    EXPECT_EQ(summary["encoding"], "bytes");
    EXPECT_EQ(summary["byte_order_mark"], false);
    EXPECT_EQ(summary["bytes_read"], c.written.size());
    EXPECT_GT(summary["elapsed_seconds"], 0.0);
    EXPECT_TRUE(summary["lines_kept"].is_null());
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out")));
  }
}

// Runs sievix-cli in folder with standard error a pipe that is full, so that the run waits in the
// write that tells its end; sends it signalNumber there, then empties the pipe. What the run
// told (after the pipe's first contents), and its exit status.
Outcome SignalledAsItTellsItsEnd(const TempFolder& folder, const std::vector<std::string>& words,
                                 int signalNumber) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return {-1, "", "no pipe"};
  const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const int flags = ::fcntl(ends[1], F_GETFL);
  ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  while (::write(ends[1], "x", 1) == 1)
    ++filled;
  ::fcntl(ends[1], F_SETFL, flags);
  std::vector<char*> argv{const_cast<char*>(SIEVIX_CLI_PATH)};
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.Path().c_str()) != 0 || ::dup2(ends[1], STDERR_FILENO) < 0)
      ::_exit(120);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execv(SIEVIX_CLI_PATH, argv.data());
    ::_exit(121);
  }
  ::close(ends[1]);
  // The run waits in write(2, ...) once its end is being told.
  const std::string syscall = "/proc/" + std::to_string(child) + "/syscall";
  for (int look = 0; look < 2000 && !ReadFile(syscall).starts_with("1 0x2 "); ++look)
    ::usleep(5000);
  ::kill(child, signalNumber);
  std::string told;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    told.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  const int status = WIFEXITED(raw)     ? WEXITSTATUS(raw)
                     : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw)
                                        : -1;
  return {capacity > 0 ? status : -1, "", told.substr(std::min(filled, told.size()))};
}

// A signal that comes once the run has finished, as it tells its end, changes nothing: the run
// ends as finished, its output kept, with one summary. (It used to end as interrupted too,
// leaving the finished output, the summary twice over, and the handler reading freed memory.)
TEST(CliProgram, ASignalAsAFinishedRunTellsItsEndChangesNothing) {
  struct Case {
    std::vector<std::string> words;
    int signalNumber;
    std::string told;  // "json" for a JSON summary
    std::string kept;
  };
  const Case cases[] = {
      {{"--contain=a", "in", "out"}, SIGTERM, "Lines Kept: 1\nLines Removed: 1\n", "a\n"},
      {{"--contain=a", "--summary=json", "in", "out"}, SIGINT, "json", "a\n"},
      {{"--contain=zzz", "in", "out"}, SIGHUP, "Lines Kept: 0\nLines Removed: 2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1] + ", signal " + std::to_string(c.signalNumber));
    TempFolder folder;
    WriteFile(folder.File("in"), "a\nb\n");
    const Outcome outcome = SignalledAsItTellsItsEnd(folder, c.words, c.signalNumber);
    EXPECT_EQ(outcome.status, 0);
    if (c.told == "json") {
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
      const nlohmann::json summary = SummaryOf(outcome);
      EXPECT_TRUE(summary["error"].is_null());
      EXPECT_EQ(summary["lines_kept"], 1);
    } else {
      EXPECT_EQ(outcome.err, c.told);
    }
    EXPECT_EQ(ReadFile(folder.File("out")), c.kept);
    EXPECT_TRUE(sievix::testing::Exists(folder.File("out")));
  }
}

// Signals that come around the end of runs: each run ends either as finished (status 0, its
// output whole, one summary) or as interrupted (128 plus the signal, no output, one summary, or
// none when the signal came before the program had begun).
TEST(CliProgram, ARunAroundItsEndHasOneOutcome) {
  TempFolder folder;
  std::string text;
  for (int line = 0; line < 200000; ++line)
    text += line % 3 == 0 ? "an error here\n" : "nothing\n";
  WriteFile(folder.File("in"), text);
  // Signals from 0 to 25 ms after the start: before, during and after runs of a few ms.
  RunScript(folder,
            "for i in $(seq 0 39); do\n"
            "  rm -f out .err; \"$cli\" --summary=json --contain=error in out 2> .err & pid=$!\n"
            "  sleep 0.$(printf %03d $(( (i * 7) % 26 )))\n"
            "  kill -TERM $pid 2>/dev/null; wait $pid; status=$?\n"
            "  lines=$(cat .err 2>/dev/null | wc -l)\n"
            "  if [ $status = 0 ]; then\n"
            "    grep -q '\"error\":null' .err && [ $lines = 1 ] && [ \"$(wc -l < out)\" = 66667 ] "
            "|| echo \"finished badly: $(cat .err)\" >> .wrong\n"
            "  elif [ $status = 143 ]; then\n"
            "    { grep -q '\"kind\":\"interrupted\"' .err 2>/dev/null && [ $lines = 1 ] ||\n"
            "      [ ! -s .err ]; } && [ ! -e out ] || echo \"interrupted badly: $(cat .err)\" >> "
            ".wrong\n"
            "  else echo \"status $status\" >> .wrong; fi\n"
            "done");
  EXPECT_EQ(ReadFile(folder.File(".wrong")), "");
}

// A pattern means the same in every input: plain, compressed, marked UTF-16, in a given
// single-byte encoding, from standard input, and in parts.
TEST(CliProgram, APatternMatchesEveryKindOfInput) {
  TempFolder folder;
  const std::string text = "caf\xc3\xa9 503\r\nCAF\xc3\x89 504\r\nCAF\xc3\x89 200\r\ncafe 505\r\n";
  const std::string utf16 = "\xff\xfe" + sievix::testing::Encoded(text, "UTF-8", "UTF-16LE");
  const std::string windows1252 = sievix::testing::Encoded(text, "UTF-8", "WINDOWS-1252");
  WriteFile(folder.File("in"), text);
  WriteFile(folder.File("in.gz"), sievix::testing::Compress(Compression::Gzip, text));
  WriteFile(folder.File("in.utf16"), utf16);
  WriteFile(folder.File("in.1252"), windows1252);
  const std::string pattern = "--match='^caf[\xc3\xa9] 5\\d\\d$'";
  const std::string kept = "caf\xc3\xa9 503\r\nCAF\xc3\x89 504\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {pattern + " in -", kept},
      {pattern + " in.gz -", kept},
      {pattern + " in.utf16 -", "\xff\xfe" + sievix::testing::Encoded(kept, "UTF-8", "UTF-16LE")},
      {"--encoding=windows-1252 " + pattern + " in.1252 -",
       sievix::testing::Encoded(kept, "UTF-8", "WINDOWS-1252")},
      {pattern + " - -", kept},
      {"-c " + pattern + " in -", "caf\xc3\xa9 503\r\n"},
      {"--not-match='^caf[\xc3\xa9] 5' in -", "CAF\xc3\x89 200\r\ncafe 505\r\n"},
  };
  for (const auto& [arguments, output] : cases) {
    const Outcome outcome = RunCli(folder, "-q " + arguments, text);
    EXPECT_EQ(outcome.status, 0) << arguments << ": " << outcome.err;
    EXPECT_EQ(outcome.out, output) << arguments;
  }
  std::string parts;
  for (const char* part : {"1/3", "2/3", "3/3"})
    parts += RunCli(folder, "-q --part=" + std::string(part) + " " + pattern + " in -").out;
  EXPECT_EQ(parts, kept);
}

// Parts of a UTF-16 file with its mark, one after another, are the whole run's output; their
// counts and bytes add up. Inputs that cannot be read in parts are refused before any output.
TEST(CliProgram, PartsOfAFileMakeTheWholeRun) {
  TempFolder folder;
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "line " + std::to_string(i) + (i % 3 == 0 ? " error" : "") + "\r\n";
  const std::string input = "\xff\xfe" + sievix::testing::Encoded(text, "UTF-8", "UTF-16LE");
  WriteFile(folder.File("in"), input);
  const Outcome whole = RunCli(folder, "-q --contain=error in whole");
  ASSERT_EQ(whole.status, 0);
  std::string joined;
  std::int64_t kept = 0;
  std::int64_t removed = 0;
  std::uint64_t bytes = 0;
  for (int index = 1; index <= 7; ++index) {
    const std::string part = "part" + std::to_string(index);
    const Outcome outcome = RunCli(folder, "-j2 --summary=json --part=" + std::to_string(index) +
                                               "/7 --contain=error in " + part);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json summary = SummaryOf(outcome);
    kept += summary["lines_kept"].get<std::int64_t>();
    removed += summary["lines_removed"].get<std::int64_t>();
    bytes += summary["bytes_read"].get<std::uint64_t>();
    EXPECT_EQ(summary["encoding"], "utf-16le");
    joined += ReadFile(folder.File(part));
  }
  EXPECT_EQ(joined, ReadFile(folder.File("whole")));
  EXPECT_EQ(kept, 67);
  EXPECT_EQ(removed, 133);
  EXPECT_EQ(bytes, input.size());

  WriteFile(folder.File("in.xz"), sievix::testing::Compress(Compression::Xz, text));
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  const std::pair<std::string, std::string> refused[] = {
      {"--part=1/2 --contain=a - out.new",
       "sievix-cli: --part needs an INPUT file: standard input cannot be read in parts (try "
       "'sievix-cli --help')\n"},
      {"--part=1/2 --contain=a in.xz out.new",
       "sievix-cli: in.xz: it is compressed with xz, which cannot be split without reading all "
       "of it: decompress it first, then filter parts of that file\n"},
      {"--part=1/2 --contain=a /dev/null out.new",
       "sievix-cli: /dev/null: only an ordinary file can be read in parts, not standard input, a "
       "pipe or a device\n"},
      // Refused before it is opened: no writer of the pipe is waited for.
      {"--part=1/2 --contain=a pipe out.new",
       "sievix-cli: pipe: only an ordinary file can be read in parts, not standard input, a pipe "
       "or a device\n"},
      {"--part=3/2 --contain=a in out.new",
       "sievix-cli: --part takes K/N, the K-th of N parts, with 1 <= K <= N <= 999999999 (try "
       "'sievix-cli --help')\n"},
  };
  for (const auto& [arguments, message] : refused) {
    const Outcome outcome = RunCli(folder, arguments, text);
    EXPECT_EQ(outcome.status, 2) << arguments;
    EXPECT_EQ(outcome.err, message) << arguments;
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out.new"))) << arguments;
  }
}

// The bytes of a byte-order mark are read like any other: a part that holds the mark alone, and
// a file that is its mark alone, count them in UTF-16 as in UTF-8, so that the parts' bytes add
// up to the whole run's and to the file's size. (In UTF-16 they were counted nowhere.)
TEST(CliProgram, TheMarksBytesAreRead) {
  TempFolder folder;
  const std::pair<const char*, std::string> inputs[] = {
      {"UTF-16 lines", std::string("\xff\xfe"
                                   "a\0\n\0b\0\n\0c\0\n\0",
                                   14)},
      {"UTF-16BE lines", std::string("\xfe\xff"
                                     "\0a\0\n\0b\0\n",
                                     10)},
      {"UTF-8 lines",
       "\xef\xbb\xbf"
       "a\nb\nc\n"},
      {"UTF-16 mark alone", "\xff\xfe"},
      {"UTF-8 mark alone", "\xef\xbb\xbf"},
  };
  for (const auto& [what, input] : inputs) {
    SCOPED_TRACE(what);
    WriteFile(folder.File("in"), input);
    const nlohmann::json whole = SummaryOf(RunCli(folder, "--summary=json --not-equal=x in -"));
    EXPECT_EQ(whole["bytes_read"], input.size());
    for (const int count : {1, 2, 5, 7}) {
      std::uint64_t bytes = 0;
      for (int index = 1; index <= count; ++index) {
        const nlohmann::json part =
            SummaryOf(RunCli(folder, "--summary=json --part=" + std::to_string(index) + "/" +
                                         std::to_string(count) + " --not-equal=x in -"));
        bytes += part["bytes_read"].get<std::uint64_t>();
      }
      EXPECT_EQ(bytes, input.size()) << count << " parts";
    }
  }
}

TEST(CliProgram, HelpAndVersion) {
  TempFolder folder;
  const Outcome help = RunCli(folder, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: sievix-cli [OPTION]... INPUT OUTPUT"), std::string::npos);
  const Outcome version = RunCli(folder, "--version");
  EXPECT_EQ(version.out,
            "sievix-cli 2.2.2\n"
            "Copyright (C) 2026 The Sievix authors.\n"
            "Licence MIT: the MIT licence <https://opensource.org/license/mit>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

}  // namespace

namespace many {

// The inputs of the many-input runs below: plain, compressed, marked, UTF-16, empty.
void WriteInputs(const TempFolder& folder) {
  WriteFile(folder.File("app.log"), "error 1\nok\nerror 2\n");
  WriteFile(folder.File("app.log.1"), "ok\r\nerror 3\r\n");
  WriteFile(folder.File("app.log.2.gz"),
            sievix::testing::Compress(Compression::Gzip, "error 4\nok\nok\n"));
  WriteFile(folder.File("app.log.3.xz"), sievix::testing::Compress(Compression::Xz,
                                                                   "\xef\xbb\xbf"
                                                                   "error 5\n"));
  WriteFile(folder.File("app.log.4"),
            "\xff\xfe" + sievix::testing::Encoded("error 6\r\n", "UTF-8", "UTF-16LE"));
  WriteFile(folder.File("app.log.5"), "");
}

const char* const kInputs[] = {"app.log",      "app.log.1", "app.log.2.gz",
                               "app.log.3.xz", "app.log.4", "app.log.5"};

// -o OUTPUT INPUT...: the output is each input's own output in turn (the marks and encodings of
// later inputs are the engine's tests' matter: here every later input is plain text), the
// counts are the sums, and standard input and output take their places among them.
TEST(CliProgram, ManyInputsIntoOneOutput) {
  TempFolder folder;
  WriteInputs(folder);
  const Outcome outcome = RunCli(folder, "--contain=error -o out app.log app.log.1 app.log.2.gz");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(folder.File("out")), "error 1\nerror 2\nerror 3\r\nerror 4\n");
  EXPECT_EQ(outcome.err, "Lines Kept: 4\nLines Removed: 4\n");

  const Outcome piped =
      RunCli(folder, "-q --contain=error --output=- app.log - app.log.2.gz", "error in\nno\n");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "error 1\nerror 2\nerror in\nerror 4\n");
  EXPECT_EQ(piped.err, "");
}

// The JSON summary of a run over many inputs: the whole run's fields, and each input's as its
// own run tells them.
TEST(CliProgram, AJsonSummaryOfManyInputsTellsEachAsItsOwnRunWould) {
  TempFolder folder;
  WriteInputs(folder);
  std::string names;
  for (const char* input : kInputs)
    names += std::string(" ") + input;
  const nlohmann::json whole =
      SummaryOf(RunCli(folder, "--summary=json --contain=error -o out" + names));
  for (const char* field : kSummaryFields)
    EXPECT_TRUE(whole.contains(field)) << field;
  EXPECT_TRUE(whole["input"].is_null());
  EXPECT_EQ(whole["output"], "out");
  EXPECT_TRUE(whole["error"].is_null());
  ASSERT_EQ(whole["inputs"].size(), std::size(kInputs));
  std::int64_t kept = 0;
  std::int64_t removed = 0;
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < std::size(kInputs); ++i) {
    const nlohmann::json alone = SummaryOf(
        RunCli(folder, std::string("--summary=json --contain=error -f ") + kInputs[i] + " single"));
    const nlohmann::json& own = whole["inputs"][i];
    EXPECT_EQ(own["input"], kInputs[i]);
    for (const char* field : {"lines_kept", "lines_removed", "bytes_read", "line_ends", "encoding",
                              "byte_order_mark", "compression"})
      EXPECT_EQ(own[field], alone[field]) << kInputs[i] << ": " << field;
    EXPECT_EQ(alone["inputs"], nlohmann::json::array({own})) << kInputs[i];
    kept += alone["lines_kept"].get<std::int64_t>();
    removed += alone["lines_removed"].get<std::int64_t>();
    bytes += alone["bytes_read"].get<std::int64_t>();
  }
  EXPECT_EQ(whole["lines_kept"], kept);
  EXPECT_EQ(whole["lines_removed"], removed);
  EXPECT_EQ(whole["bytes_read"], bytes);
  // What the inputs do not share is null for the whole run; what they share is told.
  EXPECT_TRUE(whole["line_ends"].is_null());
  EXPECT_TRUE(whole["encoding"].is_null());
  EXPECT_TRUE(whole["compression"].is_null());
  const nlohmann::json plain =
      SummaryOf(RunCli(folder, "--summary=json --contain=error -f -o out app.log app.log.5"));
  EXPECT_EQ(plain["encoding"], "bytes");
  EXPECT_EQ(plain["compression"], "none");
  EXPECT_EQ(plain["byte_order_mark"], false);
}

// Whatever input refuses the run refuses it before the output is made, with one message and
// status 2; a failure in a later input fails the whole run and removes the output it made.
TEST(CliProgram, ManyInputsFailAsOne) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"-o out.new app.log missing", "sievix-cli: missing: No such file or directory\n"},
      {"-o out.new app.log archive", "sievix-cli: archive: it is a zip archive"},
      {"-o out.new app.log app.log.1 app.log", ""},
      {"-o app.log.1 -f app.log app.log.1",
       "sievix-cli: app.log.1: it is the input app.log.1; choose another output file\n"},
      {"-o link -f app.log app.log.1",
       "sievix-cli: link: it is the input app.log.1; choose another output file\n"},
      {"-o .stdin -f app.log -",
       "sievix-cli: .stdin: it is the input - (standard input); choose another output file\n"},
      {"--max-line=10 -o out.new app.log long app.log.1",
       "sievix-cli: long: line 2 is longer than"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteInputs(folder);
    WriteFile(folder.File("archive"), std::string("PK\x03\x04\x14\0\0\0", 8));
    WriteFile(folder.File("long"), "error\nerror and more than ten bytes\n");
    ASSERT_EQ(::symlink("app.log.1", folder.File("link").c_str()), 0);
    const Outcome outcome = RunCli(folder, std::string("--contain=error ") + c.arguments);
    if (*c.message == '\0') {
      // The same input twice is no failure: its lines come twice.
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(ReadFile(folder.File("out.new")),
                "error 1\nerror 2\nerror 3\r\nerror 1\nerror 2\n");
      continue;
    }
    EXPECT_EQ(outcome.status, 2) << c.arguments;
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << c.arguments << ": " << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_FALSE(sievix::testing::Exists(folder.File("out.new"))) << c.arguments;
    EXPECT_EQ(ReadFile(folder.File("app.log.1")), "ok\r\nerror 3\r\n");
  }
}

// A pipe is one input, whatever names lead to it: standard input piped in and named again as
// /dev/stdin is a wrong command line, refused before the output is made. A file behind standard
// input is opened anew by its other name, and its lines come twice.
TEST(CliProgram, APipeNamedTwiceIsAWrongCommandLine) {
  TempFolder folder;
  RunScript(folder,
            "seq 1 30000 | \"$cli\" --summary=json --contain=0 -o out - /dev/stdin 2> .stderr\n"
            "echo $? > .status\n"
            "seq 1 3 > lines; \"$cli\" -q --contain=2 -o twice - /dev/stdin < lines\n"
            "echo $? > .twice");
  EXPECT_EQ(ReadFile(folder.File(".status")), "2\n");
  const nlohmann::json summary = SummaryOf({2, "", ReadFile(folder.File(".stderr"))});
  EXPECT_EQ(summary["error"]["kind"], "usage");
  EXPECT_EQ(summary["error"]["message"],
            "/dev/stdin: it is the same as the input - (standard input), and a pipe, a device or "
            "standard input can be read only once");
  EXPECT_FALSE(sievix::testing::Exists(folder.File("out")));
  EXPECT_EQ(ReadFile(folder.File(".twice")), "0\n");
  EXPECT_EQ(ReadFile(folder.File("twice")), "2\n2\n");
}

}  // namespace many
