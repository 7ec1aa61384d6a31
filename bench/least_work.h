// The limits' own ways of moving pixels, as quick as this machine allows and
// independent of the shell's: the screen turned into its columns and back
// (16 x 16 blocks transposed at once), and a rectangle packed into the four
// bit planes of an image buffer (32 pixels at a time).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace least_work {

#if defined(__SSE2__)
// Transposes the 16 x 16 block at `in` (rows `inStride` apart) into `out`
// (rows `outStride` apart): four rounds of interleaving rows i and i + 8.
inline void Transpose16(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride) {
  __m128i x[16], t[16];
  for (int i = 0; i < 16; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
    }
    for (int i = 0; i < 16; ++i) x[i] = t[i];
  }
  for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * outStride), x[i]);
}
#else
inline void Transpose16(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) out[c * outStride + r] = in[r * inStride + c];
  }
}
#endif

// A `width` x `height` screen (its width a multiple of 16), row by row,
// written column by column into `columns`, or back; rows past the last 16
// one pixel at a time.
inline void ToColumns(const uint8_t* screen, int width, int height, uint8_t* columns) {
  const int whole = height / 16 * 16;
  for (int y = 0; y < whole; y += 16) {
    for (int x = 0; x < width; x += 16) {
      Transpose16(screen + static_cast<size_t>(y) * width + x, static_cast<size_t>(width),
                  columns + static_cast<size_t>(x) * height + y, static_cast<size_t>(height));
    }
  }
  for (int y = whole; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      columns[static_cast<size_t>(x) * height + y] = screen[static_cast<size_t>(y) * width + x];
  }
}
inline void FromColumns(const uint8_t* columns, int width, int height, uint8_t* screen) {
  const int whole = height / 16 * 16;
  for (int x = 0; x < width; x += 16) {
    for (int y = 0; y < whole; y += 16) {
      Transpose16(columns + static_cast<size_t>(x) * height + y, static_cast<size_t>(height),
                  screen + static_cast<size_t>(y) * width + x, static_cast<size_t>(width));
    }
  }
  for (int y = whole; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      screen[static_cast<size_t>(y) * width + x] = columns[static_cast<size_t>(x) * height + y];
  }
}

// Bit `plane` of eight pixels, the leftmost in bit 7.
inline uint8_t PlaneByte(const uint8_t* p, int count, int plane) {
  uint8_t b = 0;
  for (int i = 0; i < count; ++i) b = static_cast<uint8_t>(b | ((p[i] >> plane) & 1) << (7 - i));
  return b;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) inline size_t PackWide(const uint8_t* row, size_t w, uint8_t* planes,
                                                       size_t planeBytes) {
  if (!__builtin_cpu_supports("avx2")) return 0;
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  size_t g = 0;
  for (; (g + 4) * 8 <= w; g += 4) {
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + g * 8)), reverse);
    for (int p = 0; p < 4; ++p) {
      const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 7 - p)));
      std::memcpy(planes + p * planeBytes + g, &m, 4);
    }
  }
  return g;
}
#else
inline size_t PackWide(const uint8_t*, size_t, uint8_t*, size_t) { return 0; }
#endif

// The rectangle of `width` x `height` pixels at (x, y) of a screen `stride`
// pixels wide (wholly on it) packed as an image buffer holds it: two header
// words, then row by row the four bit planes. Returns the bytes written.
inline size_t Pack(const uint8_t* screen, int stride, int x, int y, int width, int height, uint8_t* out) {
  const auto w16 = static_cast<int16_t>(width), h16 = static_cast<int16_t>(height);
  std::memcpy(out, &w16, 2);
  std::memcpy(out + 2, &h16, 2);
  const size_t planeBytes = (static_cast<size_t>(width) + 7) / 8;
  uint8_t* planes = out + 4;
  for (int r = 0; r < height; ++r, planes += 4 * planeBytes) {
    const uint8_t* row = screen + static_cast<size_t>(y + r) * stride + x;
    for (size_t g = PackWide(row, static_cast<size_t>(width), planes, planeBytes); g < planeBytes; ++g) {
      const int count = static_cast<int>(std::min<size_t>(8, static_cast<size_t>(width) - g * 8));
      for (int p = 0; p < 4; ++p) planes[p * planeBytes + g] = PlaneByte(row + g * 8, count, p);
    }
  }
  return 4 + static_cast<size_t>(height) * 4 * planeBytes;
}

}  // namespace least_work
