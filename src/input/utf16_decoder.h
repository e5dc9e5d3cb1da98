#pragma once
// UTF-16 text decoded as it is read, into the form of UTF-8 that the search takes (text/utf16.h).

#include "input/byte_source.h"

#include <memory>

namespace sievix::filter {

// The text of a UTF-16 source, decoded as DecodeUtf16 does.
std::unique_ptr<ByteSource> Utf16Decoder(ByteSource& source, bool bigEndian);

}  // namespace sievix::filter
