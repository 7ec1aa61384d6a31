#include "pc/machine/video.h"

#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/machine/errors.h"
#include "pc/machine/font.h"
#include "pc/machine/numbers.h"
#include "pc/machine/plain_way.h"
#include "pc/machine/trace.h"
#include "private/video_state.h"

namespace pc {

detail::Video detail::g_video;

using namespace detail;
namespace {

// Six-bit channels of the 64 EGA colours: bits 0-2 are blue, green, red at
// two thirds, bits 3-5 the same at one third.
std::array<uint8_t, 3> EgaColour(int k) {
  const auto channel = [k](int twoThirds, int oneThird) {
    return static_cast<uint8_t>(((k & twoThirds) ? 42 : 0) + ((k & oneThird) ? 21 : 0));
  };
  return {channel(4, 32), channel(2, 16), channel(1, 8)};
}

// The 200-line modes repeat the 16 CGA colours with bit 4 as intensity.
std::array<uint8_t, 3> CgaColour(int k) {
  const int c = (k & 7) | ((k & 16) ? 8 : 0);
  const uint8_t base = (c & 8) ? 21 : 0;
  const auto channel = [&](int bit) { return static_cast<uint8_t>(((c & bit) ? 42 : 0) + base); };
  std::array<uint8_t, 3> rgb{channel(4), channel(2), channel(1)};
  if (c == 6) rgb[1] = 21;  // brown, not dark yellow
  return rgb;
}

void LoadEgaColours(Video& v) {
  for (int k = 0; k < 64; ++k) std::memcpy(v.dac[k], EgaColour(k).data(), 3);
}

void LoadCgaColours(Video& v) {
  for (int k = 0; k < 64; ++k) std::memcpy(v.dac[k], CgaColour(k).data(), 3);
}

// Which DAC entry each of the 16 colours shows (the default attribute map).
constexpr int kMap480[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr int kMap200[16] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};

// A six-bit DAC channel as the display shows it in eight bits.
uint8_t EightBits(uint8_t six) { return static_cast<uint8_t>(six << 2 | six >> 4); }

void ClearGrid(Video& v) {
  std::fill(v.pixels.begin(), v.pixels.end(), 0);
  RowsWritten(v, 0, kMaxHeight - 1);
  std::fill(v.cells.begin(), v.cells.end(), static_cast<uint16_t>(' ' | kTextAttribute << 8));
  v.cursorRow = 1;
  v.cursorColumn = 1;
}

}  // namespace

void ResetVideo() {
  Video& v = V();
  v.mode = 0;
  v.width = v.height = 0;
  v.rows = kTextRows;
  v.columns = kTextColumns;
  v.cellHeight = 16;
  v.cursorShown = false;
  v.cursorStart = 0;
  v.cursorStop = 7;
  std::memset(v.dac, 0, sizeof v.dac);
  LoadEgaColours(v);
  v.dacWriteIndex = v.dacReadIndex = v.dacComponent = v.dacReadComponent = 0;
  ClearGrid(v);
}

bool GraphicsModeSize(int mode, int& width, int& height) {
  if (mode != 7 && mode != 12) return false;
  width = mode == 7 ? 320 : 640;
  height = mode == 7 ? 200 : 480;
  return true;
}

void SetMode(int mode) {
  Video& v = V();
  switch (mode) {
    case 0:
      v.width = v.height = 0;
      v.rows = kTextRows;
      v.columns = kTextColumns;
      v.cellHeight = 16;
      LoadEgaColours(v);
      break;
    case 7:
      GraphicsModeSize(7, v.width, v.height);
      v.rows = 25;
      v.columns = 40;
      v.cellHeight = 8;
      LoadCgaColours(v);
      break;
    case 12:
      GraphicsModeSize(12, v.width, v.height);
      v.rows = 30;
      v.columns = 80;
      v.cellHeight = 16;
      LoadEgaColours(v);
      break;
    default:
      Fail(kIllegalFunctionCall, "set display mode " + std::to_string(mode));
  }
  v.mode = mode;
  v.cursorShown = false;
  ClearGrid(v);
  Trace("mode " + std::to_string(mode));
}

int ScreenMode() { return V().mode; }
int ScreenWidth() { return V().width; }
int ScreenHeight() { return V().height; }
bool InGraphicsMode() { return V().width != 0; }
int RefreshRate() { return V().mode == 7 ? 70 : 60; }
const uint8_t* FrameBuffer() { return V().pixels.data(); }

void ClearScreen() { ClearGrid(V()); }

void SetPixel(int x, int y, int colour) {
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "set pixel");
  if (!OnScreen(v, x, y)) return;
  v.pixels[y * v.width + x] = Colour(colour);
  RowsWritten(v, y, y);
}

int DrawnColour(int colour) { return Colour(colour); }

void SetPixel(double x, double y, int colour) {
  SetPixel(static_cast<int>(RoundHalfEven(x)), static_cast<int>(RoundHalfEven(y)), colour);
}

namespace {

// Colour() for each of `count` bytes, copied.
inline void ClampedCopy(uint8_t* out, const uint8_t* in, int64_t count) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i fifteen = _mm_set1_epi8(15);
  for (; i + 16 <= count; i += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_min_epu8(sixteen, fifteen));
  }
#endif
  for (; i < count; ++i) out[i] = std::min<uint8_t>(in[i], 15);
}

// One glyph row as SetPixelMask sets it.
inline void MaskRow(Video& v, int x, int y, uint8_t bits, int colour) {
  if (bits == 0) return;
  if (v.width == 0) Fail(kIllegalFunctionCall, "set pixel");
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(v.height)) return;
  const uint8_t c = Colour(colour);
  RowsWritten(v, y, y);
  uint8_t* row = &v.pixels[static_cast<size_t>(y) * v.width];
  if (x >= 0 && x <= v.width - 8) {
    // All eight on the screen: the set ones blended in at once.
    const uint64_t mask = kPlanes.spread[bits] * 0xFF;
    uint64_t eight;
    std::memcpy(&eight, row + x, 8);
    eight = (eight & ~mask) | (0x0101010101010101ull * c & mask);
    std::memcpy(row + x, &eight, 8);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    const int64_t px = int64_t{x} + i;
    if ((bits & (0x80 >> i)) && px >= 0 && px < v.width) row[px] = c;
  }
}

// Bit r set for each row r of a glyph with bits set.
inline unsigned RowsWithBits(const uint8_t* rows) {
  unsigned mask = 0;
  for (int r = 0; r < 8; ++r) mask |= (rows[r] != 0 ? 1u : 0u) << r;
  return mask;
}

// Rows y + r for each bit r of `mask`, on the screen, named at once: as
// naming them one by one leaves the frame.
inline void NameRows(Video& v, int y, unsigned mask) {
  if (mask != 0) RowsWritten(v, y + std::countr_zero(mask), y + 31 - std::countl_zero(mask));
}

// The rows that SetPixelMask names for glyph rows at y beside the screen,
// none of their pixels on it: those with bits set (`mask`, bit r for row
// y + r) that lie on the screen's rows.
inline void NameRowsBeside(Video& v, int y, unsigned mask) {
  if (y <= -8 || y >= v.height) return;
  mask &= (0xFFu << std::max(0, -y)) & (0xFFu >> std::max(0, y + 8 - v.height));
  NameRows(v, y, mask);
}

// A glyph as SetPixelMask sets its rows one by one. Kept out of SetGlyph,
// whose common cases stay short.
[[gnu::noinline]] void GlyphRowByRow(Video& v, int x, int y, const uint8_t* rows, int colour) {
  for (int r = 0; r < 8; ++r) MaskRow(v, x, y + r, rows[r], colour);
}

// A glyph's set bits in the colour that `all` repeats, its top-left pixel
// at `at`, rows `stride` apart: eight pixels blended at once.
inline void BlendGlyph(uint8_t* at, size_t stride, const uint8_t* rows, uint64_t all) {
  uint64_t glyph;  // held apart from the pixels, which may alias anything
  std::memcpy(&glyph, rows, 8);
  for (int r = 0; r < 8; ++r, at += stride) {
    const auto bits = static_cast<uint8_t>(glyph >> (8 * r));
    if (bits == 0) continue;
    const uint64_t mask = kPlanes.spread[bits] * 0xFF;
    uint64_t eight;
    std::memcpy(&eight, at, 8);
    eight = (eight & ~mask) | (all & mask);
    std::memcpy(at, &eight, 8);
  }
}

// SetGlyph the fast way.
inline void FastGlyph(Video& v, int x, int y, const uint8_t* rows, int colour) {
  if (v.width != 0 && (x >= v.width || x <= -8 || y >= v.height || y <= -8)) {
    // Wholly off the screen: nothing drawn.
    NameRowsBeside(v, y, RowsWithBits(rows));
    return;
  }
  if (v.width != 0 && x >= 0 && x <= v.width - 8 && y >= 0 && y <= v.height - 8) {
    // Wholly on the screen: the rows blended one after another, their rows
    // named at once.
    const size_t stride = static_cast<size_t>(v.width);
    BlendGlyph(v.pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x), stride, rows,
               0x0101010101010101ull * Colour(colour));
    NameRows(v, y, RowsWithBits(rows));
    return;
  }
  GlyphRowByRow(v, x, y, rows, colour);
}

// SetGlyphs at once, where the text lies wholly on the screen or wholly off
// it: its rows named as its glyphs' rows would be. False where it did
// nothing: the text then goes glyph by glyph.
bool WholeText(Video& v, int x, int y, std::string_view text, int colour) {
  static const std::array<uint8_t, 128> withBits = [] {
    std::array<uint8_t, 128> all{};
    for (int code = 0; code < 128; ++code) all[code] = static_cast<uint8_t>(RowsWithBits(&GlyphTable[code * 8]));
    return all;
  }();
  unsigned rows = 0;  // bit r: some glyph has bits set in row r
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) rows |= withBits[code];
  }
  if (v.width == 0) return false;
  const int64_t right = int64_t{x} + 8 * static_cast<int64_t>(text.size());
  if (x >= v.width || right <= 0 || y >= v.height || y <= -8) {
    NameRowsBeside(v, y, rows);  // nothing drawn
    return true;
  }
  if (x < 0 || right > v.width || y < 0 || y > v.height - 8) return false;
  const size_t stride = static_cast<size_t>(v.width);
  uint8_t* const row = v.pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
  const uint64_t all = 0x0101010101010101ull * Colour(colour);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < 128) BlendGlyph(row + 8 * i, stride, &GlyphTable[code * 8], all);
  }
  NameRows(v, y, rows);
  return true;
}

}  // namespace

void SetPixelMask(int x, int y, uint8_t bits, int colour) {
  if (PlainWay()) {
    for (int i = 0; i < 8; ++i) {
      if (bits & (0x80 >> i)) SetPixel(static_cast<int>(std::min<int64_t>(int64_t{x} + i, INT32_MAX)), y, colour);
    }
    return;
  }
  MaskRow(V(), x, y, bits, colour);
}

void SetGlyph(int x, int y, const uint8_t* rows, int colour) {
  if (PlainWay()) {
    for (int r = 0; r < 8; ++r) SetPixelMask(x, y + r, rows[r], colour);
    return;
  }
  FastGlyph(V(), x, y, rows, colour);
}

void SetPixelRow(int x, int y, std::span<const uint8_t> colours) {
  if (PlainWay()) {
    for (size_t i = 0; i < colours.size() && int64_t{x} + static_cast<int64_t>(i) <= INT32_MAX; ++i) {
      SetPixel(x + static_cast<int>(i), y, colours[i]);
    }
    return;
  }
  if (colours.empty()) return;
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "set pixel");
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(v.height)) return;
  const int64_t size = static_cast<int64_t>(colours.size());
  const int64_t from = std::max<int64_t>(0, -int64_t{x}), to = std::min<int64_t>(size, int64_t{v.width} - x);
  RowsWritten(v, y, y);
  uint8_t* row = &v.pixels[static_cast<size_t>(y) * v.width];
  for (int64_t i = from; i < to; ++i) row[x + i] = std::min<uint8_t>(colours[static_cast<size_t>(i)], 15);
}

void SetPixelRows(int x, int y, int step, int rows, const uint8_t* colours, size_t stride, size_t count) {
  Video& v = V();
  if (PlainWay() || v.width == 0 || count == 0 || rows <= 0) {
    for (int i = 0; i < rows; ++i) {
      SetPixelRow(x, y + i * step, std::span<const uint8_t>(colours + static_cast<size_t>(i) * stride, count));
    }
    return;
  }
  // The rows' part on the screen set one row after another.
  const int64_t from = std::max<int64_t>(0, -int64_t{x});
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(count), int64_t{v.width} - x);
  const int height = v.height;
  const size_t width = static_cast<size_t>(v.width);
  uint8_t* const pixels = v.pixels.data();
  for (int i = 0; i < rows; ++i) {
    const int row = y + i * step;
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(height)) continue;
    RowsWritten(v, row, row);
    ClampedCopy(pixels + static_cast<size_t>(row) * width + x + from, colours + static_cast<size_t>(i) * stride + from,
                to - from);
  }
}

void SetGlyphs(int x, int y, std::string_view text, int colour) {
  if (!PlainWay() && WholeText(V(), x, y, text, colour)) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < 128) SetGlyph(x + 8 * static_cast<int>(i), y, &GlyphTable[code * 8], colour);
  }
}

int ReadPixel(int x, int y) {
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "read pixel");
  if (!OnScreen(v, x, y)) return -1;
  return v.pixels[y * v.width + x];
}

namespace {

inline void SwapBlocks(uint64_t& a, uint64_t& b, int shift, uint64_t low) {
  const uint64_t t = ((a >> shift) ^ b) & low;
  b ^= t;
  a ^= t << shift;
}

// Transposes an 8 x 8 block of bytes held as eight rows of eight: byte j of
// row i goes to byte i of row j. Off-diagonal blocks of 4, 2 and 1 bytes are
// swapped in turn.
inline void Transpose8(uint64_t r[8]) {
  constexpr uint64_t k4 = 0x00000000FFFFFFFFull, k2 = 0x0000FFFF0000FFFFull, k1 = 0x00FF00FF00FF00FFull;
  SwapBlocks(r[0], r[4], 32, k4);
  SwapBlocks(r[1], r[5], 32, k4);
  SwapBlocks(r[2], r[6], 32, k4);
  SwapBlocks(r[3], r[7], 32, k4);
  SwapBlocks(r[0], r[2], 16, k2);
  SwapBlocks(r[1], r[3], 16, k2);
  SwapBlocks(r[4], r[6], 16, k2);
  SwapBlocks(r[5], r[7], 16, k2);
  SwapBlocks(r[0], r[1], 8, k1);
  SwapBlocks(r[2], r[3], 8, k1);
  SwapBlocks(r[4], r[5], 8, k1);
  SwapBlocks(r[6], r[7], 8, k1);
}

// Colour() for eight bytes at once: a byte above 15 becomes 15.
uint64_t Colours8(uint64_t v) {
  const uint64_t high = (v >> 4) & 0x0F0F0F0F0F0F0F0Full;
  const uint64_t over = (((high + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7) * 0xFF;
  return (v & ~over) | (0x0F0F0F0F0F0F0F0Full & over);
}

#if defined(__SSE2__)
// Sixteen rows of sixteen bytes, row k at in + k * inStride, written as
// sixteen columns: byte k of output row j is byte j of input row k. Four
// rounds of interleaving rows k and k + 8 do it. With `clamp`, a byte above
// 15 comes out as 15.
inline void Transpose16(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, bool clamp) {
  __m128i r[16], t[16];
  for (int k = 0; k < 16; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k * inStride));
  for (int round = 0; round < 4; ++round) {
    for (int k = 0; k < 8; ++k) {
      t[2 * k] = _mm_unpacklo_epi8(r[k], r[k + 8]);
      t[2 * k + 1] = _mm_unpackhi_epi8(r[k], r[k + 8]);
    }
    for (int k = 0; k < 16; ++k) r[k] = t[k];
  }
  const __m128i fifteen = _mm_set1_epi8(15);
  for (int j = 0; j < 16; ++j) {
    const __m128i row = clamp ? _mm_min_epu8(r[j], fifteen) : r[j];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * outStride), row);
  }
}
#endif

// The on-screen part of columns x to x + count - 1, or false when none is.
bool ColumnRange(const Video& v, int x, int count, std::span<const uint8_t> colours, const char* operation, int& first,
                 int& last) {
  if (v.width == 0) Fail(kIllegalFunctionCall, operation);
  if (count < 0 || colours.size() < static_cast<size_t>(count) * static_cast<size_t>(v.height)) {
    Fail(kIllegalFunctionCall, operation);
  }
  first = std::max(x, 0);
  last = static_cast<int>(std::min<int64_t>(int64_t{x} + count - 1, v.width - 1));
  return first <= last;
}

}  // namespace

void ReadColumns(int x, int count, std::span<uint8_t> colours) {
  Video& v = V();
  int first, last;
  const bool any = ColumnRange(v, x, count, colours, "read pixel", first, last);
  const size_t h = static_cast<size_t>(v.height), w = static_cast<size_t>(v.width);
  if (PlainWay()) {
    for (int i = 0; i < count; ++i) {
      const int64_t cx = int64_t{x} + i;
      for (size_t y = 0; y < h; ++y) {
        const int c = cx <= INT32_MAX ? ReadPixel(static_cast<int>(cx), static_cast<int>(y)) : -1;
        colours[static_cast<size_t>(i) * h + y] = static_cast<uint8_t>(c < 0 ? 0 : c);
      }
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int64_t cx = int64_t{x} + i;
    if (cx < first || cx > last || !any) std::fill_n(colours.begin() + static_cast<long>(i * h), h, 0);
  }
  if (!any) return;
  uint8_t* out = colours.data() + static_cast<size_t>(first - x) * h;
  const size_t n = static_cast<size_t>(last - first + 1);
  size_t done = 0;
#if defined(__SSE2__)
  if (h % 16 == 0) {  // whole blocks of sixteen columns by sixteen rows
    for (; done + 16 <= n; done += 16) {
      for (size_t y = 0; y < h; y += 16) {
        Transpose16(&v.pixels[y * w + static_cast<size_t>(first) + done], w, out + done * h + y, h, false);
      }
    }
  }
#endif
  if (h % 8 == 0) {  // whole blocks of eight columns by eight rows
    for (; done + 8 <= n; done += 8) {
      for (size_t y = 0; y < h; y += 8) {
        uint64_t r[8];
        for (size_t k = 0; k < 8; ++k) std::memcpy(&r[k], &v.pixels[(y + k) * w + first + done], 8);
        Transpose8(r);
        for (size_t k = 0; k < 8; ++k) std::memcpy(out + (done + k) * h + y, &r[k], 8);
      }
    }
  }
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = &v.pixels[y * w + static_cast<size_t>(first)];
    for (size_t i = done; i < n; ++i) out[i * h + y] = row[i];
  }
}

void SetColumns(int x, int count, std::span<const uint8_t> colours) {
  Video& v = V();
  int first, last;
  if (!ColumnRange(v, x, count, colours, "set pixel", first, last)) return;
  const size_t h = static_cast<size_t>(v.height), w = static_cast<size_t>(v.width);
  if (PlainWay()) {
    for (int cx = first; cx <= last; ++cx) {
      for (size_t y = 0; y < h; ++y) SetPixel(cx, static_cast<int>(y), colours[static_cast<size_t>(int64_t{cx} - x) * h + y]);
    }
    return;
  }
  RowsWritten(v, 0, v.height - 1);
  const uint8_t* in = colours.data() + static_cast<size_t>(first - x) * h;
  const size_t n = static_cast<size_t>(last - first + 1);
  size_t done = 0;
#if defined(__SSE2__)
  if (h % 16 == 0) {
    for (; done + 16 <= n; done += 16) {
      for (size_t y = 0; y < h; y += 16) {
        Transpose16(in + done * h + y, h, &v.pixels[y * w + static_cast<size_t>(first) + done], w, true);
      }
    }
  }
#endif
  if (h % 8 == 0) {
    for (; done + 8 <= n; done += 8) {
      for (size_t y = 0; y < h; y += 8) {
        uint64_t r[8];
        for (size_t k = 0; k < 8; ++k) std::memcpy(&r[k], in + (done + k) * h + y, 8);
        Transpose8(r);
        for (size_t k = 0; k < 8; ++k) {
          const uint64_t c = Colours8(r[k]);
          std::memcpy(&v.pixels[(y + k) * w + first + done], &c, 8);
        }
      }
    }
  }
  for (size_t y = 0; y < h; ++y) {
    uint8_t* row = &v.pixels[y * w + static_cast<size_t>(first)];
    for (size_t i = done; i < n; ++i) row[i] = Colour(in[i * h + y]);
  }
}

void FillBox(int x1, int y1, int x2, int y2, int colour) {
  RequireGraphics("filled box");
  Video& v = V();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, v.width - 1);
  y2 = std::min(y2, v.height - 1);
  if (x1 > x2 || y1 > y2) return;
  uint8_t c = Colour(colour);
  RowsWritten(v, y1, y2);
  for (int y = y1; y <= y2; ++y) {
    std::memset(&v.pixels[y * v.width + x1], c, static_cast<size_t>(x2 - x1 + 1));
  }
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  RequireGraphics("line");
  if (x1 == x2 || y1 == y2) {  // straight lines are boxes one pixel thick
    FillBox(x1, y1, x2, y2, colour);
    return;
  }
  Video& v = V();
  uint8_t c = Colour(colour);
  int64_t dx = std::abs(int64_t{x2} - x1), dy = -std::abs(int64_t{y2} - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  for (;;) {
    if (x >= 0 && x < v.width && y >= 0 && y < v.height) {
      v.pixels[y * v.width + x] = c;
      RowsWritten(v, static_cast<int>(y), static_cast<int>(y));
    }
    if (x == x2 && y == y2) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void DrawBox(int x1, int y1, int x2, int y2, int colour) {
  DrawLine(x1, y1, x2, y1, colour);
  DrawLine(x1, y2, x2, y2, colour);
  DrawLine(x1, y1, x1, y2, colour);
  DrawLine(x2, y1, x2, y2, colour);
}

void FloodFill(int x, int y, int colour, int border) {
  RequireGraphics("flood fill");
  Video& v = V();
  if (!OnScreen(v, x, y)) return;
  uint8_t c = Colour(colour);
  uint8_t edge = Colour(border);
  std::vector<uint8_t> seen(static_cast<size_t>(v.width) * v.height, 0);
  std::vector<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    auto [sx, sy] = todo.back();
    todo.pop_back();
    size_t at = static_cast<size_t>(sy) * v.width;
    if (seen[at + sx] || v.pixels[at + sx] == edge) continue;
    int left = sx, right = sx;
    while (left > 0 && !seen[at + left - 1] && v.pixels[at + left - 1] != edge) --left;
    while (right < v.width - 1 && !seen[at + right + 1] && v.pixels[at + right + 1] != edge) ++right;
    for (int i = left; i <= right; ++i) {
      seen[at + i] = 1;
      v.pixels[at + i] = c;
    }
    RowsWritten(v, sy, sy);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= v.height) continue;
      size_t nat = static_cast<size_t>(ny) * v.width;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        bool open = !seen[nat + i] && v.pixels[nat + i] != edge;
        if (open && !inRun) todo.emplace_back(i, ny);
        inRun = open;
      }
    }
  }
}

std::array<uint8_t, 3> DacEntry(int index) {
  const Video& v = V();
  index &= 0xFF;
  return {v.dac[index][0], v.dac[index][1], v.dac[index][2]};
}

std::array<Rgb, 16> ShownPalette() {
  const Video& v = V();
  const int* map = v.mode == 7 ? kMap200 : kMap480;
  std::array<Rgb, 16> out{};
  for (int i = 0; i < 16; ++i) {
    const uint8_t* e = v.dac[map[i]];
    out[i] = {EightBits(e[0]), EightBits(e[1]), EightBits(e[2])};
  }
  return out;
}

std::array<Rgb, 16> StandardColours(int mode) {
  std::array<Rgb, 16> out{};
  for (int i = 0; i < 16; ++i) {
    const std::array<uint8_t, 3> e = mode == 7 ? CgaColour(kMap200[i]) : EgaColour(kMap480[i]);
    out[i] = {EightBits(e[0]), EightBits(e[1]), EightBits(e[2])};
  }
  return out;
}

// Port traffic for the DAC; the status register is answered by the machine.
void DacPortWrite(uint16_t port, uint8_t value) {
  Video& v = V();
  if (port == 0x3C8) {
    v.dacWriteIndex = value;
    v.dacComponent = 0;
  } else if (port == 0x3C7) {
    v.dacReadIndex = value;
    v.dacReadComponent = 0;
  } else if (port == 0x3C9) {
    v.dac[v.dacWriteIndex][v.dacComponent] = value & 63;
    if (++v.dacComponent == 3) {
      v.dacComponent = 0;
      v.dacWriteIndex = (v.dacWriteIndex + 1) & 0xFF;
    }
  }
}

uint8_t DacPortRead(uint16_t port) {
  Video& v = V();
  if (port == 0x3C8) return static_cast<uint8_t>(v.dacWriteIndex);
  if (port != 0x3C9) return 0xFF;
  uint8_t value = v.dac[v.dacReadIndex][v.dacReadComponent];
  if (++v.dacReadComponent == 3) {
    v.dacReadComponent = 0;
    v.dacReadIndex = (v.dacReadIndex + 1) & 0xFF;
  }
  return value;
}

Frame CurrentFrame() {
  Video& v = V();
  Frame f;
  f.palette = ShownPalette();
  if (v.width != 0) {
    f.width = v.width;
    f.height = v.height;
    f.pixels = v.pixels.data();
    // In the plain way every frame names every row.
    if (!PlainWay()) {
      f.changedFrom = std::min(v.changedFrom, v.height);
      f.changedTo = std::min(v.changedTo, v.height);
    }
    return f;
  }
  f.textMode = true;
  f.width = 640;
  f.height = 400;
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      uint16_t cell = v.cells[row * kTextColumns + col];
      uint8_t ch = cell & 0xFF, attr = cell >> 8;
      uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      bool cursorHere = v.cursorShown && row + 1 == v.cursorRow && col + 1 == v.cursorColumn;
      for (int r = 0; r < 16; ++r) {
        uint8_t bits = VgaFont8x16[ch * 16 + r];
        if (cursorHere && r >= v.cursorStart && r <= v.cursorStop) bits = 0xFF;
        uint8_t* out = &v.textFrame[(row * 16 + r) * 640 + col * 8];
        for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80 >> b)) ? fg : bg;
      }
    }
  }
  f.pixels = v.textFrame.data();
  return f;  // every row: the text screen is drawn anew each time
}

void FrameShown() {
  Video& v = V();
  v.changedFrom = kMaxHeight;
  v.changedTo = 0;
}

}  // namespace pc
