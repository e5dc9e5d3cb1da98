#pragma once
// Which vector instructions the engine's scanning uses: the best this processor has, detected
// once. SIEVIX_VECTOR_LEVEL (portable, sse2, avx2 or avx512) caps it, so that every level's
// code can be tested on one machine.

namespace sievix::filter {

enum class VectorLevel { Portable, Sse2, Avx2, Avx512 };

VectorLevel ActiveVectorLevel();

// The best level this processor has, whatever the cap: for tests that try every level.
VectorLevel ProcessorVectorLevel();

// For messages and benchmarks: "portable", "sse2", "avx2", "avx512".
const char* VectorLevelName(VectorLevel level);

}  // namespace sievix::filter
