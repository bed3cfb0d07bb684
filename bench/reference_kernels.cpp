// Yardsticks for the shipped pass kernel, written apart from it: a plain
// loop as the compiler makes it for the target's baseline, the same loop
// kept scalar, and a straightforward intrinsics loop for each wide vector
// unit (unaligned loads and stores, two vectors per step, no peeling).
#include <immintrin.h>

#include "reference_kernels.h"

void PlainLoop(int32_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) a[i] += 1;
}

__attribute__((optimize("no-tree-vectorize"))) void ScalarLoop(int32_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) a[i] += 1;
}

__attribute__((target("avx2"))) void ReferenceAvx2(int32_t* a, size_t n) {
  const __m256i one = _mm256_set1_epi32(1);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i* p = reinterpret_cast<__m256i*>(a + i);
    __m256i x = _mm256_loadu_si256(p), y = _mm256_loadu_si256(p + 1);
    _mm256_storeu_si256(p, _mm256_add_epi32(x, one));
    _mm256_storeu_si256(p + 1, _mm256_add_epi32(y, one));
  }
  for (; i < n; ++i) a[i] += 1;
  _mm256_zeroupper();
}

__attribute__((target("avx512f"))) void ReferenceAvx512(int32_t* a, size_t n) {
  const __m512i one = _mm512_set1_epi32(1);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m512i* p = reinterpret_cast<__m512i*>(a + i);
    __m512i x = _mm512_loadu_si512(p), y = _mm512_loadu_si512(p + 1);
    _mm512_storeu_si512(p, _mm512_add_epi32(x, one));
    _mm512_storeu_si512(p + 1, _mm512_add_epi32(y, one));
  }
  for (; i < n; ++i) a[i] += 1;
  _mm256_zeroupper();
}
