#pragma once
// The output file name the program suggests for an input file: its name up to the first full
// stop with "new" after it, or "newfile" in the same folder when the name has no full stop.

#include <string>
#include <string_view>

namespace sievix::ui {

struct SuggestedOutputName {
  std::string suggestion;
  int selectCount;  // how many characters at the end to select: 3 ("new") or 7 ("newfile")
};

// Pure. separator divides folders from the file name: '/' here, '\\' for Windows paths.
SuggestedOutputName SuggestOutputName(std::string_view inputPath, char separator = '/');

}  // namespace sievix::ui
