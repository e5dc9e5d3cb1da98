#pragma once
// The output stage: kept lines written back in the input's own form. The output begins with the
// input's byte-order mark whenever the input did, whichever lines are kept; UTF-16 text, which
// the search reads in a form of UTF-8, is written in its own code units again. A run over several
// inputs writes them all in the first input's form, the mark only at the start.

#include "text/output_pieces.h"
#include "text/text_form.h"

#include <string>

namespace sievix::filter {

class OutputFile;

class TextOutput {
 public:
  // The output written in form: its coding, and its mark at the start when form.marked.
  TextOutput(OutputFile& file, const TextForm& form);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Writes the mark, if the input began with one. Called once, before the first Write.
  void Start();
  // The writes that follow bring the kept lines of an input of this form (as the search reads
  // its text; its mark was taken off), to be written in the output's form. last: no other
  // input's lines follow them. Until it is called, the lines are of the output's own form.
  void TakeTextOf(const TextForm& input, bool last);
  // Writes the pieces in order, in the output's form, and empties them.
  void Write(OutputPieces& pieces);
  // Closes the file; reports every failure.
  void Close();

 private:
  // What the lines of the input at hand need on their way out.
  enum class Conversion {
    None,         // written as they are
    Utf16,        // UTF-16 read as a form of UTF-8, written in the output's UTF-16
    Utf8ToUtf16,  // text that is not UTF-16, written in the output's UTF-16
    Utf16ToUtf8,  // UTF-16 read as a form of UTF-8, written in UTF-8
  };
  void WriteUtf16ToUtf8(OutputPieces& pieces);

  OutputFile& file_;
  TextForm form_;
  Conversion conversion_;
  bool last_ = true;
  std::string encoded_;
  bool oddByteWritten_ = false;  // the input's last byte, the output's too: nothing follows it
};

}  // namespace sievix::filter
