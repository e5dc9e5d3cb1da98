#pragma once
// Which vector instructions the engine's scanning uses: the best this processor has, detected
// once. SIEVIX_VECTOR_LEVEL (portable, sse2, avx2 or avx512) caps it, so that every level's
// code can be tested on one machine; CapVectorLevel does the same from inside a test.

namespace sievix::filter {

enum class VectorLevel { Portable, Sse2, Avx2, Avx512 };

VectorLevel ActiveVectorLevel();

// Makes level (or the best this processor has, if it lacks that one) the active level from now
// on: for tests that run the whole engine at every level in one process. Never while a run is
// going on.
void CapVectorLevel(VectorLevel level);

// The best level this processor has, whatever the cap: for tests that try every level.
VectorLevel ProcessorVectorLevel();

// For messages and benchmarks: "portable", "sse2", "avx2", "avx512".
const char* VectorLevelName(VectorLevel level);

}  // namespace sievix::filter
