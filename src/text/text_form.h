#pragma once
// The form of an input's text: how its bytes come in (compressed or not, in which encoding, with
// or without a byte-order mark), and so how kept lines go out. The input stage finds it at the
// head of an input; the search folds case by it and the output stage writes by it.

#include <cstddef>
#include <string>
#include <string_view>

namespace sievix::filter {

enum class Compression { None, Gzip, Xz, Zstd, Bzip2, Lz4 };

enum class TextCoding {
  Bytes,       // as they are, compared under the locale's rule
  Utf8,        // UTF-8, compared as UTF-8 whatever the locale
  Utf16Le,     // UTF-16, little endian
  Utf16Be,     // UTF-16, big endian
  SingleByte,  // a single-byte encoding that keeps ASCII as it is, named in TextForm
};

// Found at the head of an input, it tells a reader that starts elsewhere in the same file how to
// read it.
struct TextForm {
  Compression compression = Compression::None;
  TextCoding coding = TextCoding::Bytes;
  std::string encodingName;  // SingleByte: the name the system's converter knows it by
  bool marked = false;       // the text began with its coding's byte-order mark
  bool operator==(const TextForm&) const = default;
};

// The byte-order mark of a coding: UTF-8's three bytes, UTF-16's two; "" for the others.
std::string_view MarkOf(TextCoding coding);

// How many bytes the mark takes at the head of text of that form: 0 if it has none.
std::size_t MarkLength(const TextForm& form);

// The coding whose mark begins head (Utf8, Utf16Le or Utf16Be), else Bytes.
TextCoding MarkedCoding(std::string_view head);

bool IsUtf16(TextCoding coding);

}  // namespace sievix::filter
