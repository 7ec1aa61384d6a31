#include "pc/machine/image_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "pc/machine/errors.h"
#include "pc/machine/plain_way.h"
#include "private/video_state.h"

static_assert(std::endian::native == std::endian::little, "image buffers are laid out as little-endian words");

namespace pc {
using namespace detail;
namespace {

// Gathers bit `plane` of 8 pixel bytes into one plane byte, leftmost pixel in bit 7.
inline uint8_t GatherPlane(uint64_t eight, int plane) {
  return static_cast<uint8_t>((((eight >> plane) & 0x0101010101010101ULL) * 0x8040201008040201ULL) >> 56);
}

}  // namespace

size_t ImageBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 4;
  return 4 + static_cast<size_t>(height) * 4 * ((static_cast<size_t>(width) + 7) / 8);
}

namespace {

// The last few images captured or put, one colour index a pixel, beside the
// words of their buffers, the latest first. A drag puts the same image again
// and again, a scroll puts what it has just captured, and a window's close
// puts back the background its open captured: such a put is a copy of rows.
struct DecodedImage {
  std::vector<int16_t> source;  // the buffer's words the pixels belong to
  std::vector<uint8_t> pixels;  // w x h, and room for a last whole group
};
constexpr size_t kDecodedImages = 3;

std::array<DecodedImage, kDecodedImages>& Cache() {
  static std::array<DecodedImage, kDecodedImages> cache;
  return cache;
}

// The entry for a new image: the oldest, moved to the front.
DecodedImage& FreshEntry() {
  auto& cache = Cache();
  std::rotate(cache.begin(), cache.end() - 1, cache.end());
  return cache.front();
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Thirty-two pixels at a time where the processor can: each eight reversed,
// so that the leftmost lands at the top of its mask byte, then each plane's
// bit shifted to the top of its byte and gathered. With `copy`, the pixels
// gathered are copied there too. The groups done.
__attribute__((target("avx2"))) size_t GatherWide(const uint8_t* pixels, size_t w, uint8_t* row, size_t planeBytes,
                                                  uint8_t* copy) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (!avx2) return 0;
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  size_t g = 0;
  for (; (g + 4) * 8 <= w; g += 4) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + g * 8));
    if (copy != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + g * 8), raw);
    const __m256i v = _mm256_shuffle_epi8(raw, reverse);
    const uint32_t masks[4] = {static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 7))),
                               static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 6))),
                               static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 5))),
                               static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 4)))};
    for (int p = 0; p < 4; ++p) std::memcpy(row + p * planeBytes + g, &masks[p], 4);  // groups g to g + 3
  }
  return g;
}
#else
size_t GatherWide(const uint8_t*, size_t, uint8_t*, size_t, uint8_t*) { return 0; }
#endif

// The four planes of a row of `w` pixels, reading no byte past its end; with
// `copy`, the pixels are copied there too.
void GatherRow(const uint8_t* pixels, size_t w, uint8_t* row, size_t planeBytes, uint8_t* copy) {
  size_t g = GatherWide(pixels, w, row, planeBytes, copy);
#if defined(__SSE2__)
  // Sixteen at a time, the same way.
  for (; (g + 2) * 8 <= w; g += 2) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + g * 8));
    if (copy != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + g * 8), raw);
    __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(raw, 0x1B), 0x1B);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    const uint16_t masks[4] = {static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7))),
                               static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 6))),
                               static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 5))),
                               static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 4)))};
    for (int p = 0; p < 4; ++p) std::memcpy(row + p * planeBytes + g, &masks[p], 2);  // groups g and g + 1
  }
#endif
  for (; g < planeBytes; ++g) {
    const size_t count = std::min<size_t>(8, w - g * 8);
    uint64_t eight = 0;
    if (count == 8) {
      std::memcpy(&eight, pixels + g * 8, 8);
    } else if (w >= 8) {  // the row's last eight, shifted down to the group's
      std::memcpy(&eight, pixels + w - 8, 8);
      eight >>= 8 * (8 - count);
    } else {
      std::memcpy(&eight, pixels, count);
    }
    if (copy != nullptr) std::memcpy(copy + g * 8, &eight, count);
    for (int p = 0; p < 4; ++p) row[p * planeBytes + g] = GatherPlane(eight, p);
  }
}

// Puts the corners in order and checks that the rectangle fits the buffer,
// as a capture must before it writes anything; returns its width and height.
std::pair<int64_t, int64_t> CaptureSize(int& x1, int& y1, int& x2, int& y2, std::span<int16_t> buffer) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
  if (w > 32767 || h > 32767 || ImageBytes(static_cast<int>(w), static_cast<int>(h)) > buffer.size() * 2) {
    Fail(kIllegalFunctionCall, "capture");
  }
  return {w, h};
}

// The columns [left, right) and rows [top, bottom) of a w x h image put at
// (x, y) that land on the screen: a put draws only those.
struct PutArea {
  int64_t left, right, top, bottom;
};

PutArea PutClip(const Video& v, int x, int y, int64_t w, int64_t h) {
  return {std::max<int64_t>(0, -int64_t{x}), std::min<int64_t>(w, int64_t{v.width} - x),
          std::max<int64_t>(0, -int64_t{y}), std::min<int64_t>(h, int64_t{v.height} - y)};
}

}  // namespace

void Capture(int x1, int y1, int x2, int y2, std::span<int16_t> buffer) {
  RequireGraphics("capture");
  Video& v = V();
  const std::pair<int64_t, int64_t> size = CaptureSize(x1, y1, x2, y2, buffer);
  const int64_t w = size.first, h = size.second;
  buffer[0] = static_cast<int16_t>(w);
  buffer[1] = static_cast<int16_t>(h);
  if (PlainWay()) {
    // Pixel by pixel, each bit of its colour into its plane.
    auto* planes = reinterpret_cast<uint8_t*>(buffer.data()) + 4;
    const size_t planeBytes = (static_cast<size_t>(w) + 7) / 8;
    std::memset(planes, 0, static_cast<size_t>(h) * 4 * planeBytes);
    for (int64_t r = 0; r < h; ++r) {
      for (int64_t c = 0; c < w; ++c) {
        const int64_t px = x1 + c, py = y1 + r;
        const int colour = px >= 0 && px < v.width && py >= 0 && py < v.height
                               ? v.pixels[static_cast<size_t>(py) * v.width + static_cast<size_t>(px)]
                               : 0;
        for (int p = 0; p < 4; ++p) {
          if (colour & (1 << p)) planes[(static_cast<size_t>(r) * 4 + p) * planeBytes + c / 8] |= 0x80 >> (c % 8);
        }
      }
    }
    return;
  }
  // The rectangle's pixels first, off-screen ones 0, then their planes.
  DecodedImage& cache = FreshEntry();
  cache.source.clear();
  cache.pixels.resize(static_cast<size_t>(w * h) + 8);
  const int64_t left = std::max<int64_t>(x1, 0), right = std::min<int64_t>(x2, v.width - 1);
  auto* out = reinterpret_cast<uint8_t*>(buffer.data()) + 4;
  const size_t planeBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int64_t r = 0; r < h; ++r) {
    const int64_t y = y1 + r;
    uint8_t* pixels = cache.pixels.data() + static_cast<size_t>(r * w);
    uint8_t* planes = out + static_cast<size_t>(r) * 4 * planeBytes;
    if (y >= 0 && y < v.height && left == x1 && right == x2) {  // a row wholly on the screen
      GatherRow(&v.pixels[static_cast<size_t>(y) * v.width + static_cast<size_t>(x1)], static_cast<size_t>(w), planes,
                planeBytes, pixels);
      continue;
    }
    if (y >= 0 && y < v.height && left <= right) {
      std::memset(pixels, 0, static_cast<size_t>(left - x1));
      std::memcpy(pixels + (left - x1), &v.pixels[static_cast<size_t>(y) * v.width + static_cast<size_t>(left)],
                  static_cast<size_t>(right - left + 1));
      std::memset(pixels + (right - x1 + 1), 0, static_cast<size_t>(x2 - right));
    } else {
      std::memset(pixels, 0, static_cast<size_t>(w));
    }
    GatherRow(pixels, static_cast<size_t>(w), planes, planeBytes, nullptr);
  }
  const size_t words = ImageBytes(static_cast<int>(w), static_cast<int>(h)) / 2;
  cache.source.assign(buffer.begin(), buffer.begin() + static_cast<long>(words));
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GatherWide's way back, thirty-two pixels at a time: each plane's four
// bytes spread over the 32 pixel bytes (pixel j takes bit 7 - j % 8 of byte
// j / 8), tested, and given the plane's bit. Only groups wholly inside the
// row's `w` pixels; returns how many were done.
__attribute__((target("avx2"))) size_t SpreadWide(const uint8_t* row, size_t w, size_t planeBytes, uint8_t* out) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (!avx2) return 0;
  const __m256i spread =
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bits = _mm256_set1_epi64x(static_cast<int64_t>(0x0102040810204080ULL));
  size_t g = 0;
  for (; (g + 4) * 8 <= w; g += 4) {
    __m256i pixels = _mm256_setzero_si256();
    for (int p = 0; p < 4; ++p) {
      uint32_t four;
      std::memcpy(&four, row + p * planeBytes + g, 4);
      const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(four)), spread);
      const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(b, bits), bits);
      pixels = _mm256_or_si256(pixels, _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << p))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g * 8), pixels);
  }
  return g;
}
#else
size_t SpreadWide(const uint8_t*, size_t, size_t, uint8_t*) { return 0; }
#endif

// The colour indexes of row `r` of an image `w` pixels wide, from its four
// planes, eight at a time from group `from` on; `out` has room for the last
// group whole.
void DecodeRow(std::span<const int16_t> image, int w, int r, uint8_t* out, size_t from = 0) {
  const size_t planeBytes = (static_cast<size_t>(w) + 7) / 8;
  const uint8_t* row = reinterpret_cast<const uint8_t*>(image.data()) + 4 + static_cast<size_t>(r) * 4 * planeBytes;
  for (size_t g = from; g < planeBytes; ++g) {
    const uint64_t eight = kPlanes.spread[row[g]] | kPlanes.spread[row[planeBytes + g]] << 1 |
                           kPlanes.spread[row[2 * planeBytes + g]] << 2 | kPlanes.spread[row[3 * planeBytes + g]] << 3;
    std::memcpy(out + g * 8, &eight, 8);
  }
}

const uint8_t* Decoded(std::span<const int16_t> image, int w, int h) {
  auto& all = Cache();
  const size_t words = ImageBytes(w, h) / 2;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->source.size() == words && std::equal(it->source.begin(), it->source.end(), image.begin())) {
      std::rotate(all.begin(), it, it + 1);
      return all.front().pixels.data();
    }
  }
  DecodedImage& cache = FreshEntry();
  cache.source.assign(image.begin(), image.begin() + static_cast<long>(words));
  cache.pixels.resize(static_cast<size_t>(w) * h + 8);
  // Thirty-two pixels at a time where the processor can, the rest eight at
  // a time; a padded group runs into the next row, which comes after.
  const size_t planeBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int r = 0; r < h; ++r) {
    uint8_t* out = cache.pixels.data() + static_cast<size_t>(r) * w;
    const uint8_t* planes = reinterpret_cast<const uint8_t*>(image.data()) + 4 + static_cast<size_t>(r) * 4 * planeBytes;
    DecodeRow(image, w, r, out, SpreadWide(planes, static_cast<size_t>(w), planeBytes, out));
  }
  return cache.pixels.data();
}

}  // namespace

void Put(int x, int y, std::span<const int16_t> buffer, PutAction action) {
  RequireGraphics("put");
  Video& v = V();
  if (buffer.size() < 2) Fail(kIllegalFunctionCall, "put");
  int w = buffer[0], h = buffer[1];
  if (w <= 0 || h <= 0 || ImageBytes(w, h) > buffer.size() * 2) Fail(kIllegalFunctionCall, "put");
  // Only the part on the screen is drawn.
  const PutArea on = PutClip(v, x, y, w, h);
  const int64_t left = on.left, right = on.right, top = on.top, bottom = on.bottom;
  if (left >= right || top >= bottom) return;
  RowsWritten(v, static_cast<int>(y + top), static_cast<int>(y + bottom - 1));
  // In the plain way each row is decoded from what the buffer holds as it
  // is put, with no image kept decoded.
  std::vector<uint8_t> plainRow;
  const uint8_t* pixels = nullptr;
  if (PlainWay()) {
    plainRow.resize(static_cast<size_t>(w) + 8);
  } else {
    pixels = Decoded(buffer, w, h);
  }
  const size_t count = static_cast<size_t>(right - left);
  for (int64_t r = top; r < bottom; ++r) {
    const uint8_t* src;
    if (pixels == nullptr) {
      DecodeRow(buffer, w, static_cast<int>(r), plainRow.data());
      src = plainRow.data() + static_cast<size_t>(left);
    } else {
      src = pixels + static_cast<size_t>(r) * w + static_cast<size_t>(left);
    }
    uint8_t* dst = &v.pixels[static_cast<size_t>(y + r) * v.width + static_cast<size_t>(x + left)];
    if (action == PutAction::Xor) {
      for (size_t i = 0; i < count; ++i) dst[i] ^= src[i];
    } else {
      std::memcpy(dst, src, count);
    }
  }
}

void CaptureAndPut(int x1, int y1, int x2, int y2, std::span<int16_t> buffer, int x, int y) {
  if (PlainWay()) {
    Capture(x1, y1, x2, y2, buffer);
    Put(x, y, buffer, PutAction::Replace);
    return;
  }
  RequireGraphics("capture");
  Video& v = V();
  const std::pair<int64_t, int64_t> size = CaptureSize(x1, y1, x2, y2, buffer);
  const int64_t w = size.first, h = size.second;
  // The put's part on the screen, of what the capture took.
  const PutArea on = PutClip(v, x, y, w, h);
  const int64_t left = on.left, right = on.right, top = on.top, bottom = on.bottom;
  if (left >= right || top >= bottom) return;
  RowsWritten(v, static_cast<int>(y + top), static_cast<int>(y + bottom - 1));
  const size_t count = static_cast<size_t>(right - left);
  auto to = [&](int64_t r) { return &v.pixels[static_cast<size_t>(y + r) * v.width + static_cast<size_t>(x + left)]; };
  if (x1 >= 0 && y1 >= 0 && x2 < v.width && y2 < v.height) {
    // Taken from the screen itself, rows in the order that reads each
    // before it is written over.
    auto from = [&](int64_t r) {
      return &v.pixels[static_cast<size_t>(y1 + r) * v.width + static_cast<size_t>(x1 + left)];
    };
    if (y <= y1) {
      for (int64_t r = top; r < bottom; ++r) std::memmove(to(r), from(r), count);
    } else {
      for (int64_t r = bottom - 1; r >= top; --r) std::memmove(to(r), from(r), count);
    }
    return;
  }
  // A rectangle off the screen in part: the capture's pixels, its off-screen
  // ones 0, first.
  std::vector<uint8_t> taken(static_cast<size_t>((bottom - top) * (right - left)), 0);
  for (int64_t r = top; r < bottom; ++r) {
    const int64_t sy = y1 + r;
    if (sy < 0 || sy >= v.height) continue;
    for (int64_t c = left; c < right; ++c) {
      const int64_t sx = x1 + c;
      if (sx >= 0 && sx < v.width) {
        taken[static_cast<size_t>((r - top) * (right - left) + (c - left))] =
            v.pixels[static_cast<size_t>(sy) * v.width + static_cast<size_t>(sx)];
      }
    }
  }
  for (int64_t r = top; r < bottom; ++r)
    std::memcpy(to(r), &taken[static_cast<size_t>((r - top) * (right - left))], count);
}

}  // namespace pc
