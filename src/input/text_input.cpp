#include "input/text_input.h"

#include "input/decompression.h"
#include "input/read_ahead.h"
#include "input/utf16_decoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>

namespace sievix::filter {

namespace {

// How much is asked of the source at a time while its head is read: enough for a tar header.
constexpr std::size_t kHeadRead = 4096;

// A source whose first bytes were read ahead to tell what it is: they are handed out first,
// then the source's own.
class HeadAndRest : public ByteSource {
 public:
  // neverWaits: reading source never waits for a writer (an ordinary file), so that the rest of
  // a read that the head fills only in part can come from it at once, as one read would give.
  // readBefore: the source's first bytes, read from it before.
  explicit HeadAndRest(ByteSource& source, bool neverWaits = false, std::string readBefore = {})
      : source_(source), neverWaits_(neverWaits), head_(std::move(readBefore)) {}

  // Reads the head on while more could change what it tells, or to the end.
  void ReadHead() {
    while (TooShortToTell(Head())) {
      const std::size_t had = head_.size();
      head_.resize(had + kHeadRead);
      const std::size_t got = source_.Read(head_.data() + had, kHeadRead);
      head_.resize(had + got);
      if (got == 0)
        break;
    }
  }

  std::string_view Head() const { return std::string_view(head_).substr(at_); }
  void Skip(std::size_t count) { at_ += count; }

  std::size_t Read(char* buffer, std::size_t size) override {
    if (at_ < head_.size()) {
      const std::size_t given = std::min(size, head_.size() - at_);
      std::memcpy(buffer, head_.data() + at_, given);
      at_ += given;
      if (at_ < head_.size())
        return given;
      head_ = std::string();  // not needed again
      at_ = 0;
      return given < size && neverWaits_ ? given + source_.Read(buffer + given, size - given)
                                         : given;
    }
    return source_.Read(buffer, size);
  }

 private:
  ByteSource& source_;
  bool neverWaits_;
  std::string head_;
  std::size_t at_ = 0;
};

// A source that keeps every byte read from it, handing out a head's read at a time at most, so
// that a decompressor reading a head through it takes little more than it needs.
class Recorder : public ByteSource {
 public:
  explicit Recorder(ByteSource& source) : source_(source) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = source_.Read(buffer, std::min(size, kHeadRead));
    bytes.append(buffer, got);
    return got;
  }

  std::string bytes;

 private:
  ByteSource& source_;
};

[[noreturn]] void ThrowArchive(const std::string& path, std::string_view kind,
                               Compression compression) {
  std::string what = "it is a " + std::string(kind) + " archive";
  if (compression != Compression::None)
    what += " compressed with " + std::string(CompressionName(compression));
  throw FilterError(FilterErrorKind::Archive, path,
                    what + ", which holds files rather than lines of text: extract the file " +
                        "from it first, then filter that file");
}

}  // namespace

struct TextInput::Chain {
  // readBefore: the file's first bytes, read from it before. record: every byte read from the
  // file is kept in recorder.
  Chain(InputFile& file, TextForm form, std::string readBefore = {}, bool record = false)
      : file(file),
        form(std::move(form)),
        recorder(record ? std::make_unique<Recorder>(file) : nullptr),
        raw(recorder ? static_cast<ByteSource&>(*recorder) : file, file.IsRegularFile(),
            std::move(readBefore)) {}

  // Where the text lies in the file, when it is the file's own bytes.
  void TakePlainText(ByteRange range) {
    if (form.compression == Compression::None && !IsUtf16(form.coding) &&
        file.ReadableAtAnyOffset())
      plainText = range;
  }

  InputFile& file;
  TextForm form;
  std::unique_ptr<Recorder> recorder;
  HeadAndRest raw;
  std::unique_ptr<ByteSource> decompressed;
  std::unique_ptr<HeadAndRest> text;  // the decompressed head, when there is a decompressor
  std::unique_ptr<ByteSource> decoded;
  std::unique_ptr<ReadAhead> ahead;
  ByteSource* last = nullptr;  // what Read reads
  std::optional<ByteRange> plainText;

  // The text's own bytes: decompressed where there is a decompressor, after the mark once the
  // form is read.
  HeadAndRest& TextStage() { return text ? *text : raw; }

  // The decompressor, decoder and thread of the form, from source on.
  void Build(HeadAndRest& source) {
    last = &source;
    if (IsUtf16(form.coding)) {
      decoded = Utf16Decoder(source, form.coding == TextCoding::Utf16Be);
      last = decoded.get();
    }
    if (decompressed || decoded) {
      ahead = ReadAhead::Start(*last, file);
      if (ahead)
        last = ahead.get();
    }
  }
};

TextInput::TextInput(std::unique_ptr<Chain> chain) : chain_(std::move(chain)) {}
TextInput::TextInput(TextInput&& other) noexcept = default;
TextInput::~TextInput() = default;

void TextInput::ReadForm(Chain& chain, const InputDecoding& decoding) {
  const std::string& path = chain.file.Path();
  TextForm& form = chain.form;
  chain.raw.ReadHead();
  if (decoding.decompression == Decompression::Auto) {
    if (const std::string_view kind = ArchiveKindOf(chain.raw.Head()); !kind.empty())
      ThrowArchive(path, kind, Compression::None);
    form.compression = CompressionOf(chain.raw.Head());
  }
  if (form.compression != Compression::None) {
    chain.decompressed =
        Decompressor(form.compression, chain.raw, path, decoding.decompressionMemory);
    chain.text = std::make_unique<HeadAndRest>(*chain.decompressed);
    chain.text->ReadHead();
    if (const std::string_view kind = ArchiveKindOf(chain.text->Head()); !kind.empty())
      ThrowArchive(path, kind, form.compression);
  }
  HeadAndRest& text = chain.TextStage();
  switch (decoding.encoding) {
    case EncodingChoice::Auto:
      form.coding = MarkedCoding(text.Head());
      form.marked = form.coding != TextCoding::Bytes;
      break;
    case EncodingChoice::None:
      break;
    case EncodingChoice::Given:
      form.coding = decoding.givenCoding;
      form.encodingName = decoding.givenName;
      form.marked = !MarkOf(form.coding).empty() && text.Head().starts_with(MarkOf(form.coding));
      break;
  }
  text.Skip(MarkLength(form));
}

TextInput TextInput::Built(std::unique_ptr<Chain> chain) {
  const std::size_t markLength = MarkLength(chain->form);
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(chain->file.KnownSize(), 0));
  chain->TakePlainText({markLength, std::max<std::uint64_t>(size, markLength)});
  chain->Build(chain->TextStage());
  return TextInput(std::move(chain));
}

TextInput TextInput::Open(InputFile& file, const InputDecoding& decoding) {
  auto chain = std::make_unique<Chain>(file, TextForm());
  ReadForm(*chain, decoding);
  return Built(std::move(chain));
}

TextForm TextInput::FormAtHead(InputFile& file, const InputDecoding& decoding) {
  Chain chain(file, TextForm());
  ReadForm(chain, decoding);
  return chain.form;
}

TextHead TextInput::ReadHead(InputFile& file, const InputDecoding& decoding) {
  Chain chain(file, TextForm(), {}, true);
  ReadForm(chain, decoding);
  return {chain.form, std::move(chain.recorder->bytes)};
}

TextInput TextInput::Open(InputFile& file, TextHead head, const InputDecoding& decoding) {
  // The head is read again, its decompressor started anew: the same bytes, the same form.
  auto chain = std::make_unique<Chain>(file, TextForm(), std::move(head.bytes));
  ReadForm(*chain, decoding);
  assert(chain->form == head.form);
  return Built(std::move(chain));
}

TextInput TextInput::OfRange(InputFile& file, const TextForm& form, ByteRange range) {
  assert(form.compression == Compression::None);
  file.ReadOnlyRange(range);
  auto chain = std::make_unique<Chain>(file, form);
  chain->TakePlainText(range);
  chain->Build(chain->raw);
  return TextInput(std::move(chain));
}

std::size_t TextInput::Read(char* buffer, std::size_t size) {
  return chain_->last->Read(buffer, size);
}

const TextForm& TextInput::Form() const {
  return chain_->form;
}

InputFile& TextInput::File() const {
  return chain_->file;
}

const std::string& TextInput::Path() const {
  return chain_->file.Path();
}

std::uint64_t TextInput::FileBytesRead() const {
  return chain_->ahead ? chain_->ahead->FileBytesRead() : chain_->file.BytesRead();
}

std::optional<ByteRange> TextInput::PlainText() const {
  return chain_->plainText;
}

}  // namespace sievix::filter
