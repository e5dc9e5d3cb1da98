#include "run/text_output.h"

#include "run/output_file.h"
#include "text/utf16.h"

namespace sievix::filter {

TextOutput::TextOutput(OutputFile& file, const TextForm& form)
    : file_(file), coding_(form.coding), marked_(form.marked) {}

void TextOutput::Start() {
  if (!marked_)
    return;
  OutputPieces mark;
  const std::string_view bytes = MarkOf(coding_);
  mark.Add(bytes.data(), bytes.size());
  file_.Write(mark);
}

void TextOutput::Write(OutputPieces& pieces) {
  if (!IsUtf16(coding_) || pieces.Empty()) {
    file_.Write(pieces);
    return;
  }
  encoded_.clear();
  for (const iovec& piece : pieces.Pieces()) {
    if (oddByteWritten_)
      break;
    oddByteWritten_ =
        EncodeUtf16(std::string_view(static_cast<const char*>(piece.iov_base), piece.iov_len),
                    coding_ == TextCoding::Utf16Be, encoded_);
  }
  pieces.Clear();
  pieces.Add(encoded_.data(), encoded_.size());
  file_.Write(pieces);
}

void TextOutput::Close() {
  file_.Close();
}

}  // namespace sievix::filter
