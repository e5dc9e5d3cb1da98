/*
 * Decodes a UTF-16 byte source as it is read. Input gathers in a 128 KiB HeldBytes, and
 * DecodeUtf16 turns it into text written straight into the caller's buffer. A request smaller than
 * four bytes is met from a small spare that is decoded ahead.
 */
#include "input/utf16_decoder.h"

#include "text/utf16.h"

#include <algorithm>
#include <cstring>

namespace sievix::filter {

namespace {

class Utf16DecodingSource : public ByteSource {
 public:
  Utf16DecodingSource(ByteSource& source, bool bigEndian)
      : held_(source, kHeldSize), bigEndian_(bigEndian) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    // A caller that asks for fewer bytes than a character takes gets them from a spare.
    if (spareBegin_ < spareEnd_) {
      const std::size_t given = std::min(size, spareEnd_ - spareBegin_);
      std::memcpy(buffer, spare_ + spareBegin_, given);
      spareBegin_ += given;
      return given;
    }
    // A request under four bytes may be too small for one decoded character, so a character's
    // worth goes into the spare and is handed out over later calls.
    if (size < sizeof spare_) {
      spareBegin_ = 0;
      spareEnd_ = Decode(spare_, sizeof spare_);
      // A zero from Decode means the input is over; otherwise the recursive call serves from the
      // spare just filled.
      return spareEnd_ == 0 ? 0 : Read(buffer, size);
    }
    return Decode(buffer, size);
  }

 private:
  static constexpr std::size_t kHeldSize = std::size_t{128} << 10;

  std::size_t Decode(char* out, std::size_t size) {
    for (;;) {
      const Converted step =
          DecodeUtf16(held_.In(), held_.InSize(), bigEndian_, held_.Ended(), out, size);
      held_.Use(step.read);
      if (step.written > 0)
        return step.written;
      if (held_.Ended())
        return 0;
      // What is left is less than a character: read on.
      held_.Hold(held_.InSize() + 1);
    }
  }

  HeldBytes held_;
  bool bigEndian_;
  char spare_[4] = {};
  std::size_t spareBegin_ = 0;
  std::size_t spareEnd_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> Utf16Decoder(ByteSource& source, bool bigEndian) {
  return std::make_unique<Utf16DecodingSource>(source, bigEndian);
}

}  // namespace sievix::filter
