// The window's placement record. The input is read twice: its first 16 bytes as four numbers, and
// the whole of it as a record found in the settings file. Properties: the record of any four
// numbers is 32 characters that read back as those numbers (held at the ends of a field's
// range); any stored text gives numbers a field can hold, and the record made of them reads back
// as the same numbers, so a placement survives every later save and restore unchanged.

#include "fuzz_support.h"
#include "startup/window_placement.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using sievix::fuzz::Check;
using sievix::fuzz::Shown;
using sievix::startup::FormatPlacementRecord;
using sievix::startup::ParsePlacementRecord;
using sievix::startup::PlacementRecord;

// What eight characters can hold: "-9999999" to "99999999".
constexpr int kLeast = -9999999;
constexpr int kMost = 99999999;

std::string Record(const PlacementRecord& p) {
  return FormatPlacementRecord(p.left, p.top, p.width, p.height);
}

std::string Shown(const PlacementRecord& p) {
  return "{" + std::to_string(p.left) + ", " + std::to_string(p.top) + ", " +
         std::to_string(p.width) + ", " + std::to_string(p.height) + "}";
}

bool InRange(int value) {
  return value >= kLeast && value <= kMost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 4 * sizeof(int)) {
    int numbers[4];
    std::memcpy(numbers, data, sizeof numbers);
    const PlacementRecord placement{numbers[0], numbers[1], numbers[2], numbers[3]};
    const std::string record = Record(placement);
    const PlacementRecord held{
        std::clamp(placement.left, kLeast, kMost), std::clamp(placement.top, kLeast, kMost),
        std::clamp(placement.width, kLeast, kMost), std::clamp(placement.height, kLeast, kMost)};
    Check(record.size() == 32 && ParsePlacementRecord(record) == held,
          "the record of four numbers reads back as them",
          Shown(placement) + " gave \"" + Shown(record) + "\"");
  }

  const std::string_view stored = sievix::fuzz::AsText(data, size);
  const PlacementRecord read = ParsePlacementRecord(stored);
  Check(InRange(read.left) && InRange(read.top) && InRange(read.width) && InRange(read.height),
        "a stored record gives numbers a field holds",
        "\"" + Shown(stored) + "\" gave " + Shown(read));
  const PlacementRecord again = ParsePlacementRecord(Record(read));
  Check(again == read, "a placement read survives the next save",
        "\"" + Shown(stored) + "\" gave " + Shown(read) + ", saved and read again " + Shown(again));
  return 0;
}
