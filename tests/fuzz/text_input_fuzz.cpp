// The whole input stage on any file: the input is the file. It is read in one of three ways, as
// its size chooses (its size modulo three, so that each input runs one way and the target many
// inputs a second): as the program reads any file (its first bytes tell its compression, a
// byte-order mark its coding), given UTF-16 (little endian), and given UTF-8 but never
// decompressed. Properties:
// - it opens and reads to its end, or fails with the engine's error for the file: an archive
//   (when it is opened, and only where decompression is allowed) or damaged data;
// - its form is the one its first bytes tell: the compression of the file's signature, the coding
//   of the mark of the decompressed bytes (or the one given, its own mark taken off);
// - its text is the one the parts give: the file decompressed by the decompressor its form names,
//   less the mark, decoded from UTF-16; read in large reads or a byte at a time (its head read
//   and kept first, as for an input that waits for its turn), the same;
// - it tells where its text lies in the file exactly when the text is the file's own bytes;
// - its text, written through the output stage a line at a time in its form, is the bytes it
//   came from, byte for byte: the file's own, or those it decompresses to;
// - a decompression bomb is read in the memory that tests/fuzz/text_input.options allows.

#include "drained_source.h"
#include "fuzz_support.h"
#include "input/decompression.h"
#include "input/input_file.h"
#include "input/text_input.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "run/text_output.h"
#include "text/text_form.h"
#include "text/utf16.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using sievix::filter::Compression;
using sievix::filter::CompressionOf;
using sievix::filter::Decompression;
using sievix::filter::EncodingChoice;
using sievix::filter::FilterError;
using sievix::filter::FilterErrorKind;
using sievix::filter::InputDecoding;
using sievix::filter::InputFile;
using sievix::filter::IsUtf16;
using sievix::filter::MarkOf;
using sievix::filter::TextCoding;
using sievix::filter::TextForm;
using sievix::filter::TextInput;
using sievix::fuzz::Agree;
using sievix::fuzz::Check;
using sievix::fuzz::Drain;
using sievix::fuzz::Drained;
using sievix::fuzz::Shown;

struct Way {
  const char* what;
  InputDecoding decoding;
};

constexpr std::uint64_t kMemory = sievix::fuzz::kDecompressionMemory;
const Way kWays[] = {
    {"as found", {Decompression::Auto, EncodingChoice::Auto, TextCoding::Bytes, {}, kMemory}},
    {"given UTF-16LE",
     {Decompression::Auto, EncodingChoice::Given, TextCoding::Utf16Le, {}, kMemory}},
    {"given UTF-8, never decompressed",
     {Decompression::Never, EncodingChoice::Given, TextCoding::Utf8, {}, kMemory}},
};

// How much text a reading takes at most and keeps (see decompression_fuzz.cpp), and what the slow
// one, a byte at a time, takes: past the head that the stage reads first. The output stage is
// tried on the texts kept whole.
constexpr std::size_t kMost = std::size_t{2} << 20;
constexpr std::size_t kKept = std::size_t{256} << 10;
constexpr std::size_t kRead = std::size_t{64} << 10;
constexpr std::size_t kSlowMost = std::size_t{8} << 10;
using Seen = std::function<std::string()>;

void CheckFailure(const FilterError& error, const std::string& path, bool opening, const Way& way,
                  const Seen& seen) {
  const bool archive = error.Kind() == FilterErrorKind::Archive && opening &&
                       way.decoding.decompression == Decompression::Auto;
  const bool kindOfData =
      error.Kind() == FilterErrorKind::DamagedData || error.Kind() == FilterErrorKind::MemoryLimit;
  Check((archive || kindOfData) && error.Path() == path,
        "the input stage fails only for an archive, damaged data or data that needs more memory "
        "than allowed, naming the file",
        [&] { return seen() + ": " + error.Reason(); });
}

// The bytes the text of a file of bytes in form comes from: the file's own, or what its
// decompressor makes of them.
Drained BytesOfText(std::string_view bytes, const TextForm& form, const std::string& path) {
  if (form.compression == Compression::None)
    return {std::string(bytes), bytes.size(), true, std::nullopt, 0};
  sievix::fuzz::PiecewiseSource source(bytes, bytes.size() + 1);
  return Drain(*sievix::filter::Decompressor(form.compression, source, path, kMemory), kRead, kMost,
               kKept);
}

// The text the parts make of those bytes: the mark taken off, UTF-16 decoded. Of bytes not kept
// whole, what their kept part makes, as if the reading had stopped there.
Drained TextOfParts(Drained raw, const TextForm& form, const Seen& seen) {
  const std::string_view mark = form.marked ? MarkOf(form.coding) : std::string_view();
  Check(std::string_view(raw.text).starts_with(mark), "a text is marked only if it begins so",
        seen);
  raw.text.erase(0, mark.size());
  if (raw.text.size() + mark.size() < raw.size) {
    raw.ended = false;
    raw.failure.reset();
  }
  raw.size = raw.text.size();
  if (!IsUtf16(form.coding))
    return raw;
  std::string decoded(raw.text.size() * 3 / 2 + 2, '\0');
  const sievix::filter::Converted converted = sievix::filter::DecodeUtf16(
      raw.text.data(), raw.text.size(), form.coding == TextCoding::Utf16Be, raw.ended,
      decoded.data(), decoded.size());
  decoded.resize(converted.written);
  raw.text = std::move(decoded);
  raw.size = raw.text.size();
  return raw;
}

// The text written through the output stage in form, a line at a time.
std::string WrittenBack(const std::string& text, const TextForm& form, const InputFile& in) {
  const std::string path = (sievix::fuzz::ScratchFolder() / "output").string();
  sievix::filter::OutputFile file =
      sievix::filter::OutputFile::Create(path, sievix::filter::ExistingOutput::Replace, in);
  sievix::filter::TextOutput output(file, form);
  output.Start();
  sievix::filter::OutputPieces lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find_first_of("\r\n", at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.Add(text.data() + at, next - at);
    at = next;
  }
  output.Write(lines);
  output.Close();
  return sievix::fuzz::ReadWhole(path);
}

void CheckWay(std::string_view bytes, const std::string& path, const Way& way,
              const Seen& seenAll) {
  const Seen seen = [&] { return seenAll() + ", " + way.what; };
  InputFile file = InputFile::Open(path);
  std::optional<TextInput> input;
  try {
    input.emplace(TextInput::Open(file, way.decoding));
  } catch (const FilterError& error) {
    CheckFailure(error, path, true, way, seen);
    return;
  }
  const TextForm& form = input->Form();
  const Drained text = Drain(*input, kRead, kMost, kKept);
  if (text.failure)
    CheckFailure(*text.failure, path, false, way, seen);

  const bool decompressing = way.decoding.decompression == Decompression::Auto;
  Check(form.compression == (decompressing ? CompressionOf(bytes) : Compression::None),
        "the file's signature tells its compression", seen);
  const Drained source = BytesOfText(bytes, form, path);
  const Drained parts = TextOfParts(source, form, seen);
  if (way.decoding.encoding == EncodingChoice::Given) {
    Check(form.coding == way.decoding.givenCoding, "a given coding is taken", seen);
  } else if (!parts.failure) {
    // The mark, taken off the text of the parts, is what the decompressed bytes began with.
    const std::string head = std::string(MarkOf(form.coding)) + parts.text.substr(0, 4);
    Check(form.coding == sievix::filter::MarkedCoding(head) &&
              form.marked == !MarkOf(form.coding).empty(),
          "the mark tells the coding", seen);
  }
  Check(Agree(text, parts), "the input stage gives the text of its parts", [&] {
    return seen() + ": \"" + Shown(text.text.substr(0, 200)) + "\", the parts' \"" +
           Shown(parts.text.substr(0, 200)) + "\"";
  });

  const std::optional<sievix::filter::ByteRange> plainText = input->PlainText();
  const bool plain = form.compression == Compression::None && !IsUtf16(form.coding);
  Check(plainText.has_value() == plain &&
            (!plain || (plainText->begin == (form.marked ? MarkOf(form.coding).size() : 0) &&
                        plainText->end == bytes.size() &&
                        bytes.substr(plainText->begin).starts_with(text.text))),
        "the text is found in the file where the stage says it lies", seen);

  CheckFlatHeap(text, seen);
  if (text.ended && text.size == text.text.size() && source.size == source.text.size()) {
    const std::string written = WrittenBack(text.text, form, file);
    Check(written == source.text, "written back, the text is the bytes it came from",
          [&] { return seen() + ": \"" + Shown(written.substr(0, 200)) + "\""; });
  }

  // Read again a byte at a time, its head read first and kept as for an input that waits for its
  // turn in a run over many: the same text.
  InputFile again = InputFile::Open(path);
  try {
    TextInput slowInput =
        TextInput::Open(again, TextInput::ReadHead(again, way.decoding), way.decoding);
    const Drained slowly = Drain(slowInput, 1, kSlowMost, kSlowMost);
    Check(Agree(slowly, text), "read a byte at a time, the same text", seen);
  } catch (const FilterError& error) {
    Check(false, "a file that opened once opens again",
          [&] { return seen() + ": " + error.Reason(); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = sievix::fuzz::AsText(data, size);
  const std::string path = (sievix::fuzz::ScratchFolder() / "input").string();
  sievix::fuzz::WriteWhole(path, bytes);
  const Seen seen = [&] { return "input \"" + Shown(bytes) + "\""; };
  CheckWay(bytes, path, kWays[size % std::size(kWays)], seen);
  return 0;
}
