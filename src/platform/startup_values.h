#pragma once
// The process-wide values that start-up fixes once and every other part only reads. They sit at
// the bottom of the dependency graph so that windows and the update check can read them too.

#include <string>

namespace sievix::platform {

struct StartupValues {
  std::string appName;       // "Sievix"
  std::string appVersion;    // major.minor.revision
  std::string appFolder;     // the program's folder, ending in "/"
  std::string helpFilePath;  // appFolder + "sievix.chm"
  std::string dataFolder;    // the settings folder, ending in "/"
};

}  // namespace sievix::platform
