/*
 * Picks the vector level once per process. Detect asks the processor (only on x86; elsewhere it
 * gives Portable), ProcessorVectorLevel caches that answer, and Active holds the level in use.
 * That level starts from the detected one capped by SIEVIX_VECTOR_LEVEL, and CapVectorLevel can
 * replace it later. No cap ever raises the level above what the processor has.
 */
#include "search/vector_level.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace sievix::filter {

namespace {

VectorLevel Detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // The AVX-512 and AVX2 levels also need popcnt; a processor without it falls to a lower level.
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt"))
    return VectorLevel::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
    return VectorLevel::Avx2;
  if (__builtin_cpu_supports("sse2"))
    return VectorLevel::Sse2;
#endif
  return VectorLevel::Portable;
}

VectorLevel Capped(VectorLevel detected) {
  const char* cap = std::getenv("SIEVIX_VECTOR_LEVEL");
  if (cap == nullptr)
    return detected;
  // Taking the lower of cap and detected follows the enum's order: a cap of "avx2" gives Avx2 on
  // an Avx512 machine and Sse2 on an Sse2 one. A name that matches no level leaves the detected
  // level.
  for (VectorLevel level :
       {VectorLevel::Portable, VectorLevel::Sse2, VectorLevel::Avx2, VectorLevel::Avx512}) {
    if (std::strcmp(cap, VectorLevelName(level)) == 0)
      return level < detected ? level : detected;
  }
  return detected;
}

std::atomic<VectorLevel>& Active() {
  // The environment is read only once, on the first call.
  static std::atomic<VectorLevel> level{Capped(ProcessorVectorLevel())};
  return level;
}

}  // namespace

VectorLevel ActiveVectorLevel() {
  // A thread that a run starts sees the level set before it, whatever the order here.
  return Active().load(std::memory_order_relaxed);
}

void CapVectorLevel(VectorLevel level) {
  Active().store(std::min(level, ProcessorVectorLevel()), std::memory_order_relaxed);
}

VectorLevel ProcessorVectorLevel() {
  static const VectorLevel level = Detect();
  return level;
}

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::Portable:
      return "portable";
    case VectorLevel::Sse2:
      return "sse2";
    case VectorLevel::Avx2:
      return "avx2";
    case VectorLevel::Avx512:
      return "avx512";
  }
  // Reached only for a value that is none of the four enumerators.
  return "portable";
}

}  // namespace sievix::filter
