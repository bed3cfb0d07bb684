// The pass written for each x86 vector unit. Each version walks the array
// in ascending order: single elements up to the first address aligned to
// its vector, then four aligned vectors at a time (loaded, incremented and
// stored back before the next four), then single vectors and single
// elements to the end. Each element is read once and written once.
#include <immintrin.h>

#include "core/kernel_variants.h"

namespace {

// Vectors handled per step of the main loop: four keeps enough loads in
// flight to stream at full speed without the loop's own overhead showing.
constexpr size_t kUnroll = 4;

// Increments single elements from *i until array + *i is aligned to
// `alignment` bytes, or the end comes first.
inline void HeadToAlignment(int32_t* array, size_t count, size_t alignment, size_t* i) {
  while (*i < count && (reinterpret_cast<uintptr_t>(array + *i) & (alignment - 1)) != 0) {
    array[*i] += 1;
    ++*i;
  }
}

inline void Tail(int32_t* array, size_t count, size_t i) {
  for (; i < count; ++i) array[i] += 1;
}

}  // namespace

__attribute__((target("sse2"))) void AddOnePassSse2(int32_t* array, size_t count) {
  constexpr size_t kLanes = sizeof(__m128i) / sizeof(int32_t);
  size_t i = 0;
  HeadToAlignment(array, count, sizeof(__m128i), &i);
  const __m128i one = _mm_set1_epi32(1);
  for (; i + kUnroll * kLanes <= count; i += kUnroll * kLanes) {
    __m128i* p = reinterpret_cast<__m128i*>(array + i);
    __m128i v0 = _mm_load_si128(p + 0), v1 = _mm_load_si128(p + 1);
    __m128i v2 = _mm_load_si128(p + 2), v3 = _mm_load_si128(p + 3);
    _mm_store_si128(p + 0, _mm_add_epi32(v0, one));
    _mm_store_si128(p + 1, _mm_add_epi32(v1, one));
    _mm_store_si128(p + 2, _mm_add_epi32(v2, one));
    _mm_store_si128(p + 3, _mm_add_epi32(v3, one));
  }
  for (; i + kLanes <= count; i += kLanes) {
    __m128i* p = reinterpret_cast<__m128i*>(array + i);
    _mm_store_si128(p, _mm_add_epi32(_mm_load_si128(p), one));
  }
  Tail(array, count, i);
}

__attribute__((target("avx2"))) void AddOnePassAvx2(int32_t* array, size_t count) {
  constexpr size_t kLanes = sizeof(__m256i) / sizeof(int32_t);
  size_t i = 0;
  HeadToAlignment(array, count, sizeof(__m256i), &i);
  const __m256i one = _mm256_set1_epi32(1);
  for (; i + kUnroll * kLanes <= count; i += kUnroll * kLanes) {
    __m256i* p = reinterpret_cast<__m256i*>(array + i);
    __m256i v0 = _mm256_load_si256(p + 0), v1 = _mm256_load_si256(p + 1);
    __m256i v2 = _mm256_load_si256(p + 2), v3 = _mm256_load_si256(p + 3);
    _mm256_store_si256(p + 0, _mm256_add_epi32(v0, one));
    _mm256_store_si256(p + 1, _mm256_add_epi32(v1, one));
    _mm256_store_si256(p + 2, _mm256_add_epi32(v2, one));
    _mm256_store_si256(p + 3, _mm256_add_epi32(v3, one));
  }
  for (; i + kLanes <= count; i += kLanes) {
    __m256i* p = reinterpret_cast<__m256i*>(array + i);
    _mm256_store_si256(p, _mm256_add_epi32(_mm256_load_si256(p), one));
  }
  Tail(array, count, i);
  _mm256_zeroupper();  // leave no dirty upper halves to slow later SSE code
}

__attribute__((target("avx512f"))) void AddOnePassAvx512(int32_t* array, size_t count) {
  constexpr size_t kLanes = sizeof(__m512i) / sizeof(int32_t);
  size_t i = 0;
  HeadToAlignment(array, count, sizeof(__m512i), &i);
  const __m512i one = _mm512_set1_epi32(1);
  for (; i + kUnroll * kLanes <= count; i += kUnroll * kLanes) {
    __m512i* p = reinterpret_cast<__m512i*>(array + i);
    __m512i v0 = _mm512_load_si512(p + 0), v1 = _mm512_load_si512(p + 1);
    __m512i v2 = _mm512_load_si512(p + 2), v3 = _mm512_load_si512(p + 3);
    _mm512_store_si512(p + 0, _mm512_add_epi32(v0, one));
    _mm512_store_si512(p + 1, _mm512_add_epi32(v1, one));
    _mm512_store_si512(p + 2, _mm512_add_epi32(v2, one));
    _mm512_store_si512(p + 3, _mm512_add_epi32(v3, one));
  }
  for (; i + kLanes <= count; i += kLanes) {
    __m512i* p = reinterpret_cast<__m512i*>(array + i);
    _mm512_store_si512(p, _mm512_add_epi32(_mm512_load_si512(p), one));
  }
  Tail(array, count, i);
  _mm256_zeroupper();
}
