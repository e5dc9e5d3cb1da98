#pragma once
// One part of an ordinary file, for runs that share the file out among themselves (on several
// machines, or as tasks of a cluster's job): the lines whose first byte lies in the K-th of N
// equal byte ranges of the file, as `split -n l/K/N` cuts it. The outputs of parts 1 to N, one
// after another, are byte for byte the output of a run over the whole file, and their counts
// add up to its counts. Each part reads its own range and only a little past its end; the line
// ends and the encoding are those found at the head of the file, so that every part reads its
// lines as the whole run would.

#include "input/input_file.h"
#include "input/text_input.h"
#include "text/byte_range.h"
#include "text/line_ends.h"
#include "text/text_form.h"

#include <cstdint>
#include <string>

namespace sievix::filter {

// The most parts a file can be split into.
inline constexpr std::uint64_t kMostParts = 999'999'999;

// Which part: the index-th, counted from 1, of count.
struct PartChoice {
  std::uint64_t index = 1;
  std::uint64_t count = 1;
};

struct FilePart {
  PartChoice choice;
  // The bytes of the lines that start in the part's range: from a line start to a line start,
  // or to the end of the file.
  ByteRange lines;
  // Cr or Lf: those the run was told, or those the first terminator of the file decides.
  LineEnds lineEnds = LineEnds::Cr;
  // Where the file's text begins, after a byte-order mark: the first part's output begins with
  // the mark, as the whole run's does.
  std::uint64_t textStart = 0;

  bool First() const { return choice.index == 1; }
};

// The part of file that choice names. form is the form of its text, found at its head by
// TextInput::Open. Refuses (CannotSplit) an input that cannot be read at any offset (standard
// input, a pipe, a device) and compressed text, which cannot be split without reading all of it.
// A first line longer than splitting.maxLineLength, which leaves line ends that follow the file
// undecided, is LineTooLong, as in a run over the whole file.
FilePart FindFilePart(const InputFile& file, const TextForm& form, PartChoice choice,
                      const LineSplitting& splitting);

// A part open to be read: where it lies, and its text.
struct PartInput {
  FilePart part;
  TextInput text;  // the part's lines alone, in the form found at the head of the file
};

// Opens the file at path to read parts of it, refusing (CannotSplit) one that is not an ordinary
// file before it is opened, so that a pipe's writer is not waited for.
InputFile OpenFileForParts(const std::string& path);

// Reads the head of file as TextInput::Open does, refusing what it refuses, and opens the part
// of it that choice names (see FindFilePart).
PartInput OpenFilePart(InputFile& file, const InputDecoding& decoding, PartChoice choice,
                       const LineSplitting& splitting);

// "3/16": a part as the command line names it.
std::string PartName(PartChoice choice);

}  // namespace sievix::filter
