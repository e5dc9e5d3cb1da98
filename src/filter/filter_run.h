#pragma once
// The filter run: reads the input line by line, keeps the lines that pass the conditions and
// writes them to the output, counting and reporting progress as it goes.

#include "filter/conditions.h"
#include "filter/text_coding.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sievix::filter {

// How a run talks to whoever waits for it. A run takes its input in blocks of whole lines, a
// read's worth at a time (a few hundred kilobytes, more only for a longer line).
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // Called once before every block is filtered.
  virtual void YieldToWindow() = 0;
  // Called after a block that took the count of lines examined past a multiple of 50, with
  // the last multiple of 50 passed (50, 100, 150, ...), and at no other time.
  virtual void ShowLinesExamined(std::int64_t examined) = 0;
  // Called after every read from the input, with the bytes read so far. For progress displays.
  virtual void ShowBytesRead(std::uint64_t /*bytesRead*/) {}
  // Polled after YieldToWindow; true stops the run before the block with a Stopped error.
  virtual bool StopRequested() { return false; }
};

// How lines end.
// Cr: at CR or CR LF, a lone LF is an ordinary character; kept lines are written with CR LF.
// Lf (Unix text): at LF or CR LF, a lone CR is ordinary; kept lines are written with LF.
// Auto: the input's first terminator decides as it is read: a lone LF makes it Lf, a CR (alone
// or before an LF) makes it Cr, and an input without any terminator is Cr.
enum class LineEnds { Auto, Cr, Lf };

// Counts of one run. 64 bits, so no file is too long to count.
struct RunCounts {
  std::int64_t kept = 0;
  std::int64_t removed = 0;
  std::int64_t examined = 0;  // always kept + removed
  // How the run's lines ended, once it is over: as it was told, or as the input's first
  // terminator decided (Cr or Lf).
  LineEnds lineEnds = LineEnds::Auto;
};

// What went wrong, for callers to branch on; the message is for people.
enum class FilterErrorKind {
  System,           // the system refused an open, read, write or close: SystemError() says why
  OutputExists,     // the output exists and the caller asked not to replace it
  OutputIsInput,    // the output names the input file itself
  OutputBusy,       // another run (or program) holds the output's lock: it is writing the file
  NotOrdinaryFile,  // an output that must be an ordinary file is a pipe, device or socket
  LineTooLong,      // a line is longer than the run's limit
  OutOfMemory,      // the memory to hold a line could not be had
  Stopped,          // the run was stopped on request
  Archive,          // the input is an archive of files (zip, 7z, tar...), not a text file
  DamagedData,      // compressed data that is damaged, cut short or followed by other bytes
  UnusableOperand,  // an operand holds a character that the input's encoding cannot hold
  InputChanged,     // the input file was cut short while the run read it
  CannotSplit,      // a part of an input was asked for that cannot be read in parts
};

// Every way a run can fail. Names the file concerned and the reason in words.
class FilterError : public std::runtime_error {
 public:
  FilterError(FilterErrorKind kind, std::string path, std::string reason, int systemError = 0);
  // A System error with the system's own words for errno.
  static FilterError FromSystem(std::string path, int systemError);

  FilterErrorKind Kind() const { return kind_; }
  // The errno of a System error; 0 for the other kinds.
  int SystemError() const { return systemError_; }
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  FilterErrorKind kind_;
  int systemError_;
  std::string path_;
  std::string reason_;
};

class InputFile;
class OutputFile;
class TextInput;
class TextOutput;

// How much one read from the input asks for: small enough for a block to stay in the
// processor's cache while it is searched and written.
inline constexpr std::size_t kDefaultReadSize = std::size_t{256} << 10;
// The longest line a run accepts unless told otherwise: far beyond real text, and short of
// taking the machine's memory.
inline constexpr std::size_t kDefaultMaxLineLength = std::size_t{1} << 30;

// An ordinary file at least this large is filtered on every core, in chunks of this size: like
// a block, small enough to stay in the processor's cache while it is read and searched.
inline constexpr std::uint64_t kDefaultParallelFrom = std::uint64_t{8} << 20;
inline constexpr std::size_t kDefaultChunkSize = std::size_t{256} << 10;

// How an ordinary file whose text is its own bytes is read.
enum class FileReading {
  // Mapped where that costs less than read(): the file's pages are in memory and the system
  // maps them in large pieces; read() from where that stops being so.
  Auto,
  Read,    // read() into the run's buffer
  Mapped,  // mapped wherever the system allows it, whatever it costs (for tests)
};

// How a run splits its input into lines.
struct LineReading {
  LineEnds lineEnds = LineEnds::Auto;
  // Bytes of one line, its terminator not counted; a longer line stops the run (LineTooLong).
  std::size_t maxLineLength = kDefaultMaxLineLength;
  // Smaller sizes exist so that tests can put line ends across reads and chunks.
  std::size_t readSize = kDefaultReadSize;
  // Ordinary files from this size on are filtered on several threads; 0 never.
  std::uint64_t parallelFrom = kDefaultParallelFrom;
  std::size_t chunkSize = kDefaultChunkSize;
  // For the chunks: at most one for each core the program may use; 0 for one on every core.
  unsigned threads = 0;
  FileReading fileReading = FileReading::Auto;
};

enum class Decompression { Auto, Never };
enum class EncodingChoice {
  Auto,   // a byte-order mark decides, else the bytes are taken as they are
  None,   // the bytes as they are, a mark included
  Given,  // the coding given; its own mark, if the text begins with it, is taken off
};

// How a run takes its input's bytes as text.
struct InputDecoding {
  Decompression decompression = Decompression::Auto;
  EncodingChoice encoding = EncodingChoice::Auto;
  TextCoding givenCoding = TextCoding::Bytes;  // Given: Utf8, Utf16Le, Utf16Be or SingleByte
  std::string givenName;                       // SingleByte: as the system's converter knows it
};

// How the operands of a run's conditions were given: in the locale's encoding (a command line)
// or in UTF-8 (the window's text boxes).
enum class OperandEncoding { Locale, Utf8 };

// Runs the filter over text that is open already, its conditions in the text's own form (see
// ConditionsForText). Writes the output's mark first, closes it at the end (reporting
// failures) and leaves the input open. When the run fails, an output that the run created is
// removed as the OutputFile goes (see OutputFile).
RunCounts RunFilterOnText(TextInput& input, TextOutput& output, const ConditionSet& conditions,
                          RunProgress& progress, const LineReading& reading = {});

// The same over files that are open already, the text's form found as decoding says and the
// operands given in the locale's encoding.
RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, const LineReading& reading = {},
                           const InputDecoding& decoding = {});

// Runs the filter from inputPath to outputPath, which is created or emptied and must be an
// ordinary file. The input is opened and the form of its text found first (an archive, damaged
// compressed data or an operand its encoding cannot hold are refused before the output is
// touched); an output that is the input file itself (same path, a link to it) is refused before
// anything is emptied. A run that fails or is stopped removes the output if it created it; an
// output that existed is left as the run wrote it. Throws FilterError on every failure.
RunCounts RunFilter(const std::string& inputPath, const std::string& outputPath,
                    const ConditionSet& conditions, RunProgress& progress,
                    LineEnds lineEnds = LineEnds::Auto,
                    OperandEncoding operands = OperandEncoding::Locale);

}  // namespace sievix::filter
