/*
 * Decodes a sound file with libsndfile into 16-bit samples and writes them chunk by chunk to a
 * blocking PulseAudio playback stream. Both handles are closed by their deleters on every return.
 */
#include "platform/qt/pulse_sound.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace sievix::platform {

namespace {

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
struct StreamFreer {
  void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

}  // namespace

bool PlaySoundFileBlocking(const std::string& path) {
  if (path.empty())
    return false;
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file)
    return false;

  pa_sample_spec sampleFormat{};
  sampleFormat.format = PA_SAMPLE_S16NE;
  sampleFormat.rate = static_cast<uint32_t>(info.samplerate);
  sampleFormat.channels = static_cast<uint8_t>(info.channels);
  // The counts are checked on the ints: a count above PA_CHANNELS_MAX would be cut by the uint8_t
  // cast.
  if (info.channels <= 0 || info.channels > static_cast<int>(PA_CHANNELS_MAX) ||
      info.samplerate <= 0 || !pa_sample_spec_valid(&sampleFormat))
    return false;

  int error = 0;
  std::unique_ptr<pa_simple, StreamFreer> stream(
      pa_simple_new(nullptr, "Sievix", PA_STREAM_PLAYBACK, nullptr, "sound", &sampleFormat, nullptr,
                    nullptr, &error));
  if (!stream)
    return false;

  constexpr sf_count_t kFramesPerChunk = 4096;
  // Samples come interleaved: 4096 stereo frames fill 8192 shorts.
  std::vector<short> samples(static_cast<std::size_t>(kFramesPerChunk * info.channels));
  bool playedAny = false;
  for (;;) {
    const sf_count_t frames = sf_readf_short(file.get(), samples.data(), kFramesPerChunk);
    if (frames <= 0)
      break;
    // A last chunk of 100 stereo frames is 100 × 2 × 2 = 400 bytes.
    const std::size_t bytes = static_cast<std::size_t>(frames * info.channels) * sizeof(short);
    if (pa_simple_write(stream.get(), samples.data(), bytes, &error) < 0)
      return false;
    playedAny = true;
  }
  // A file without frames counts as not played.
  if (!playedAny)
    return false;
  return pa_simple_drain(stream.get(), &error) >= 0;
}

}  // namespace sievix::platform
