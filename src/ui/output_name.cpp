/*
 * Keeps the folder and the file name up to its first full stop and adds "new", or adds "newfile"
 * after the folder when the name has no full stop.
 */
#include "ui/output_name.h"

namespace sievix::ui {

SuggestedOutputName SuggestOutputName(std::string_view inputPath, char separator) {
  const std::size_t lastSeparator = inputPath.rfind(separator);
  const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  // Full stops in the folder part never count.
  const std::size_t fullStop = inputPath.find('.', nameStart);
  if (fullStop != std::string_view::npos) {
    // For example, "/a/b.tar.gz" becomes "/a/b.new", with 3 characters to select.
    return {std::string(inputPath.substr(0, fullStop + 1)) + "new", 3};
  }
  return {std::string(inputPath.substr(0, nameStart)) + "newfile", 7};
}

}  // namespace sievix::ui
