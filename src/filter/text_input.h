#pragma once
// The input stage: the file's bytes come in through a chain of sources, a decompressor chosen by
// the first bytes and a decoder chosen by the byte-order mark or by the caller, and come out as
// text the search can take. Everything after it sees only that text; the output stage writes
// kept lines back in the input's own form (see TextOutput).

#include "filter/byte_source.h"
#include "filter/case_folding.h"
#include "filter/conditions.h"
#include "filter/filter_run.h"
#include "filter/text_coding.h"
#include "filter/text_files.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sievix::filter {

// The encoding a label names: "auto", "none", "utf-8", "utf-16le", "utf-16be" (in any case, the
// hyphen optional), or a single-byte encoding that the system's converter knows and that keeps
// ASCII as it is ("windows-1252", "iso-8859-15"). Nothing for any other label. Only the
// encoding fields of the result are set.
std::optional<InputDecoding> EncodingFromLabel(std::string_view label);

class TextInput : public ByteSource {
 public:
  // Reads the start of file to find the form of its text, refusing an archive of files
  // (Archive) and damaged compressed data (DamagedData) before anything is written.
  static TextInput Open(InputFile& file, const InputDecoding& decoding = {});
  // The form of the text of file as Open finds it, refusing what Open refuses, with nothing read
  // beyond the head: for readers that start elsewhere in the file (see OfRange).
  static TextForm FormAtHead(InputFile& file, const InputDecoding& decoding = {});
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
  // A chain whose head has been read to find the form, not yet built beyond it.
  static std::unique_ptr<Chain> ReadForm(InputFile& file, const InputDecoding& decoding);
  std::unique_ptr<Chain> chain_;
};

// An operand that the input's encoding cannot hold, so that no line can be compared with it.
class UnusableOperand : public FilterError {
 public:
  UnusableOperand(const std::string& inputPath, std::size_t row, std::string encodingName,
                  const std::string& operand);
  std::size_t Row() const { return row_; }
  // The encoding that cannot hold the operand, as the system names it.
  const std::string& EncodingName() const { return encodingName_; }

 private:
  std::size_t row_;
  std::string encodingName_;
};

// The conditions with their operands in the form of the text they are compared with. Throws
// UnusableOperand.
ConditionSet ConditionsForText(const ConditionSet& conditions, OperandEncoding given,
                               const TextForm& form, const std::string& inputPath);

// How the text's case is folded: under the locale's rule for bytes taken as they are; as UTF-8
// for UTF-8 and UTF-16 text, whatever the locale; by the encoding's own characters for a
// single-byte encoding.
const CaseFolding& FoldingForText(const TextForm& form);

// The upper-case form of each byte of a single-byte encoding, by Unicode's mapping of the
// characters it stands for; a byte whose upper-case character the encoding lacks stays as it is.
std::array<unsigned char, 256> SingleByteUpperCase(const std::string& encodingName);

}  // namespace sievix::filter
