/*
 * Writes a run's kept lines into the output file in one text form, the one given when it is made.
 * Start writes that form's byte-order mark when the form is marked, TakeTextOf is called before
 * each input to choose how its text is converted, Write converts and writes each batch of pieces,
 * and Close closes the file.
 */
#include "run/text_output.h"

#include "run/output_file.h"
#include "text/utf16.h"

namespace sievix::filter {

TextOutput::TextOutput(OutputFile& file, const TextForm& form)
    : file_(file),
      form_(form),
      conversion_(IsUtf16(form.coding) ? Conversion::Utf16 : Conversion::None) {}

void TextOutput::Start() {
  if (!form_.marked)
    return;
  OutputPieces mark;
  const std::string_view bytes = MarkOf(form_.coding);
  mark.Add(bytes.data(), bytes.size());
  file_.Write(mark);
}

// Called before each input; last marks the final input, the only one whose odd last byte may stand
// as it stood.
void TextOutput::TakeTextOf(const TextForm& input, bool last) {
  const bool fromUtf16 = IsUtf16(input.coding);
  if (IsUtf16(form_.coding))
    conversion_ = fromUtf16 ? Conversion::Utf16 : Conversion::Utf8ToUtf16;
  else
    conversion_ = fromUtf16 ? Conversion::Utf16ToUtf8 : Conversion::None;
  last_ = last;
  oddByteWritten_ = false;
}

void TextOutput::Write(OutputPieces& pieces) {
  if (conversion_ == Conversion::None || pieces.Empty()) {
    file_.Write(pieces);
    return;
  }
  if (conversion_ == Conversion::Utf16ToUtf8) {
    WriteUtf16ToUtf8(pieces);
    return;
  }
  const bool bigEndian = form_.coding == TextCoding::Utf16Be;
  // An odd byte stands as it stood only at the output's very end.
  const OddByteWritten oddByte = last_ ? OddByteWritten::AsItStood : OddByteWritten::AsUnit;
  encoded_.clear();
  for (const iovec& piece : pieces.Pieces()) {
    // An odd byte written as it stood ends the output, so nothing after it is encoded.
    if (oddByteWritten_)
      break;
    const std::string_view text(static_cast<const char*>(piece.iov_base), piece.iov_len);
    if (conversion_ == Conversion::Utf8ToUtf16)
      EncodeUtf16FromUtf8(text, bigEndian, encoded_);
    else
      oddByteWritten_ =
          EncodeUtf16(text, bigEndian, encoded_, oddByte) && oddByte == OddByteWritten::AsItStood;
  }
  // The pieces now point into encoded_, which holds the bytes until the write.
  pieces.Clear();
  pieces.Add(encoded_.data(), encoded_.size());
  file_.Write(pieces);
}

// UTF-16 read as a form of UTF-8 is UTF-8 already, its unpaired surrogates in the three bytes
// UTF-8 would give them; only the stand-in for an odd last byte becomes that byte again.
void TextOutput::WriteUtf16ToUtf8(OutputPieces& pieces) {
  encoded_.clear();
  OutputPieces written;
  for (const iovec& piece : pieces.Pieces()) {
    const std::string_view text(static_cast<const char*>(piece.iov_base), piece.iov_len);
    if (const std::size_t at = FindOddByteStandIn(text); at != std::string_view::npos)
      encoded_.push_back(static_cast<char>(OddByteAt(text, at)));
  }
  std::size_t oddBytes = 0;
  for (const iovec& piece : pieces.Pieces()) {
    std::string_view text(static_cast<const char*>(piece.iov_base), piece.iov_len);
    if (const std::size_t at = FindOddByteStandIn(text); at != std::string_view::npos) {
      written.Add(text.data(), at);
      written.Add(encoded_.data() + oddBytes++, 1);
      text.remove_prefix(at + 2);
    }
    written.Add(text.data(), text.size());
  }
  pieces.Clear();
  file_.Write(written);
}

void TextOutput::Close() {
  file_.Close();
}

}  // namespace sievix::filter
