#pragma once
// The output stage: kept lines written back in the input's own form. The output begins with the
// input's byte-order mark whenever the input did, whichever lines are kept; UTF-16 text, which
// the search reads in a form of UTF-8, is written in its own code units again.

#include "text/output_pieces.h"
#include "text/text_form.h"

#include <string>

namespace sievix::filter {

class OutputFile;

class TextOutput {
 public:
  TextOutput(OutputFile& file, const TextForm& form);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Writes the mark, if the input began with one. Called once, before the first Write.
  void Start();
  // Writes the pieces in order, in the input's form, and empties them.
  void Write(OutputPieces& pieces);
  // Closes the file; reports every failure.
  void Close();

 private:
  OutputFile& file_;
  TextCoding coding_;
  bool marked_;
  std::string encoded_;
  bool oddByteWritten_ = false;  // the input's last byte: nothing follows it
};

}  // namespace sievix::filter
