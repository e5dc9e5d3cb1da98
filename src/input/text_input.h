#pragma once
// The input stage: the file's bytes come in through a chain of sources, a decompressor chosen by
// the first bytes and a decoder chosen by the byte-order mark or by the caller, and come out as
// text the search can take. Everything after it sees only that text; the output stage writes
// kept lines back in the input's own form (see TextOutput).

#include "input/byte_source.h"
#include "input/decompression.h"
#include "input/input_file.h"
#include "text/byte_range.h"
#include "text/text_form.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sievix::filter {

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
  // The most memory a decompressor may take (zstd's window, xz's dictionary).
  std::uint64_t decompressionMemory = kDefaultDecompressionMemory;
};

// The form of an input's text and every byte read from the input to find it: what an input that
// cannot be read again (a pipe) holds between its check and its turn, in place of a TextInput and
// its decompressor, decoder and thread. A few KiB; a format that decompresses a block at a time
// (bzip2, zstd, lz4, xz in blocks that tell their size) needs its first block.
struct TextHead {
  TextForm form;
  std::string bytes;  // the input's first bytes, as read
};

class TextInput : public ByteSource {
 public:
  // Reads the start of file to find the form of its text, refusing an archive of files
  // (Archive) and damaged compressed data (DamagedData) before anything is written.
  static TextInput Open(InputFile& file, const InputDecoding& decoding = {});
  // The form of the text of file as Open finds it, refusing what Open refuses, with nothing read
  // beyond the head: for readers that start elsewhere in the file (see OfRange).
  static TextForm FormAtHead(InputFile& file, const InputDecoding& decoding = {});
  // The form of the text of file as Open finds it, refusing what Open refuses, with the bytes
  // read from file to find it; then Open(file, head) reads the text at the input's turn.
  static TextHead ReadHead(InputFile& file, const InputDecoding& decoding = {});
  // Open, for a file whose head ReadHead has read: the head's bytes come first, then the file's
  // from where ReadHead left it. Takes the same decoding as ReadHead.
  static TextInput Open(InputFile& file, TextHead head, const InputDecoding& decoding = {});
  // Reads only the bytes of range of file, in a form found at the head of the same file (one
  // that is not compressed): for a run over the lines of a part of the file. Nothing else may
  // read file meanwhile (a TextInput that reads ahead).
  static TextInput OfRange(InputFile& file, const TextForm& form, ByteRange range);

  TextInput(TextInput&& other) noexcept;
  TextInput& operator=(TextInput&&) = delete;
  ~TextInput() override;

  // The text, decompressed and decoded, its mark taken off.
  std::size_t Read(char* buffer, std::size_t size) override;

  const TextForm& Form() const;
  InputFile& File() const;
  const std::string& Path() const;
  // The bytes of the file read so far, for progress; a decompressor runs ahead of the text.
  std::uint64_t FileBytesRead() const;
  // Where the text lies in the file when it is the file's own bytes (neither compressed nor
  // decoded) and the file can be read at any offset; nothing otherwise.
  std::optional<ByteRange> PlainText() const;

 private:
  struct Chain;
  explicit TextInput(std::unique_ptr<Chain> chain);
  // Reads the head of chain to find the form; builds nothing beyond it.
  static void ReadForm(Chain& chain, const InputDecoding& decoding);
  // The chain built beyond its head.
  static TextInput Built(std::unique_ptr<Chain> chain);
  std::unique_ptr<Chain> chain_;
};

}  // namespace sievix::filter
