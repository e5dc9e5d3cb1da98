#pragma once
// Sound files played through the desktop's sound server (PulseAudio, or PipeWire serving its
// protocol), decoded with libsndfile.

#include <string>

namespace sievix::platform {

// Plays the sound file at path to its end and returns once the server has drained it; true when
// it played. A missing or undecodable file, no sound server, or any other failure plays nothing
// and returns false at once.
[[nodiscard]] bool PlaySoundFileBlocking(const std::string& path);

}  // namespace sievix::platform
