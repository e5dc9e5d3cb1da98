/*
 * Builds the engine's errors, keeping kind, file and reason apart while what() reads as the path,
 * ": " and the reason.
 */
#include "text/filter_error.h"

#include <cstring>
#include <utility>

namespace sievix::filter {

// The base is built first and joins path while it is still whole, before path_ takes it by move.
FilterError::FilterError(FilterErrorKind kind, std::string path, std::string reason,
                         int systemError)
    : std::runtime_error(path + ": " + reason),
      kind_(kind),
      systemError_(systemError),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

FilterError FilterError::FromSystem(std::string path, int systemError) {
  // strerror gives the words, and the errno is kept for SystemError().
  return FilterError(FilterErrorKind::System, std::move(path), std::strerror(systemError),
                     systemError);
}

FilterError InputChanged(const std::string& inputPath) {
  return FilterError(FilterErrorKind::InputChanged, inputPath,
                     "the file was cut short while the run read it");
}

}  // namespace sievix::filter
