/*
 * Models a PC display in memory: an 80 x 25 text grid or a graphics screen of one byte per pixel,
 * with a DAC palette and a console cursor. SetMode chooses the geometry that the drawing, console
 * and column calls then work in, all on one shared Video object. Capture and Put move rectangles
 * between the screen and planar image buffers, through a small cache of decoded pixels.
 * CurrentFrame finally offers the picture with its palette for showing. Pixel operations check the
 * refresh by a counter, while many larger operations check it at their start.
 */
#include "platform/video.h"

#include <algorithm>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/numbers.h"

static_assert(std::endian::native == std::endian::little,
              "image buffers are laid out as little-endian words");

namespace platform {
namespace {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr uint8_t kTextAttribute = 0x07;  // light grey on black

// The whole state of the display. A width of 0 is what marks text mode throughout. In graphics
// modes the pixels are colour indexes 0 to 15, packed at the current width, so pixel (x, y) is at
// y * width + x whatever room the vector has. Console rows and columns count from 1.
struct Video {
  int mode = 0;
  int width = 0, height = 0;  // 0 in text mode
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kMaxWidth * kMaxHeight);
  // Text screen: character in the low byte, attribute in the high byte.
  std::vector<uint16_t> cells = std::vector<uint16_t>(kTextColumns * kTextRows);
  int rows = kTextRows, columns = kTextColumns;  // console grid
  int cellHeight = 16;
  int cursorRow = 1, cursorColumn = 1;
  bool cursorShown = false;
  int cursorStart = 0, cursorStop = 7;
  // Red, green and blue of each entry, six bits a channel (0 to 63).
  uint8_t dac[256][3] = {};
  int dacWriteIndex = 0, dacReadIndex = 0, dacComponent = 0, dacReadComponent = 0;
  std::vector<uint8_t> textFrame = std::vector<uint8_t>(640 * 400);
  unsigned ticks = 0;  // pixel operations since boot
};

Video g_video;  // nothing uses the display before main

inline Video& V() { return g_video; }

// Cheap enough for every pixel: checks the refresh now and then. Counted
// from boot, so a run's refreshes fall at the same pixels however many runs
// the process has made before.
inline void Tick() {
  // Every 4096th call gets through. The counter may wrap without disturbing the spacing, since
  // 4096 divides the range of unsigned.
  if ((++g_video.ticks & 4095) == 0) CheckRefresh();
}

// Six-bit channels of the 64 EGA colours: bits 0-2 are blue, green, red at
// two thirds, bits 3-5 the same at one third.
void LoadEgaColours(Video& v) {
  // Entry 20 is binary 010100: bit 2 gives red 42 and bit 4 gives green 21, which makes brown.
  // Entry 56 has just the three low-intensity bits and gives 21, 21, 21, a dark grey. Entries from
  // 64 up are not touched.
  for (int k = 0; k < 64; ++k) {
    uint8_t blue = ((k & 1) ? 42 : 0) + ((k & 8) ? 21 : 0);
    uint8_t green = ((k & 2) ? 42 : 0) + ((k & 16) ? 21 : 0);
    uint8_t red = ((k & 4) ? 42 : 0) + ((k & 32) ? 21 : 0);
    v.dac[k][0] = red;
    v.dac[k][1] = green;
    v.dac[k][2] = blue;
  }
}

// The 200-line modes repeat the 16 CGA colours with bit 4 as intensity.
void LoadCgaColours(Video& v) {
  for (int k = 0; k < 64; ++k) {
    // Entry 20 has low bits 4 and bit 4 set, so c is 12 and the result is 63, 21, 21, light red.
    // Bits 3 and 5 have no effect, which is why the colours repeat through the 64 entries.
    int c = (k & 7) | ((k & 16) ? 8 : 0);
    uint8_t base = (c & 8) ? 21 : 0;
    uint8_t red = ((c & 4) ? 42 : 0) + base;
    uint8_t green = ((c & 2) ? 42 : 0) + base;
    uint8_t blue = ((c & 1) ? 42 : 0) + base;
    if (c == 6) green = 21;  // brown, not dark yellow
    v.dac[k][0] = red;
    v.dac[k][1] = green;
    v.dac[k][2] = blue;
  }
}

// Which DAC entry each of the 16 colours shows (the default attribute map).
constexpr int kMap480[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// Colours 8 to 15 sit at 16 to 23 because LoadCgaColours takes bit 4 as intensity. This table and
// the loader must agree, as must kMap480 and LoadEgaColours, whose brown is at entry 20.
constexpr int kMap200[16] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};

void RequireGraphics(const char* operation) {
  if (V().width == 0) Fail(kIllegalFunctionCall, operation);
}

inline bool OnScreen(const Video& v, int x, int y) {
  // As unsigned, a negative coordinate becomes huge, so one comparison covers both ends. With the
  // width of 0 in text mode nothing is on the screen.
  return static_cast<unsigned>(x) < static_cast<unsigned>(v.width) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(v.height);
}

inline uint8_t Colour(int c) {
  // The low byte is taken before the limit: 256 becomes 0, 16 becomes 15, and -1 becomes 255 and
  // then 15.
  c &= 0xFF;
  return static_cast<uint8_t>(c > 15 ? 15 : c);
}

// Clears both stores whatever the mode, so nothing of an earlier mode shows after a switch. A
// blank cell is 0x0720: attribute 7 over a space.
void ClearGrid(Video& v) {
  std::fill(v.pixels.begin(), v.pixels.end(), 0);
  std::fill(v.cells.begin(), v.cells.end(), static_cast<uint16_t>(' ' | kTextAttribute << 8));
  v.cursorRow = 1;
  v.cursorColumn = 1;
}

// Row and column count from 1 and are not checked here; callers keep them inside the console grid.
// In graphics modes the whole cell is painted, colour 15 on 0, so the background under a character
// is lost.
void DrawCell(Video& v, int row, int col, uint8_t ch) {
  if (v.width == 0) {
    v.cells[(row - 1) * kTextColumns + (col - 1)] = static_cast<uint16_t>(ch | kTextAttribute << 8);
    return;
  }
  int x0 = (col - 1) * 8;
  int y0 = (row - 1) * v.cellHeight;
  for (int r = 0; r < v.cellHeight; ++r) {
    uint8_t bits;
    if (v.cellHeight == 16) {
      bits = VgaFont8x16[ch * 16 + r];
    } else {
      // The 8-line glyph table is read for codes below 128; higher codes come out blank.
      bits = ch < 128 ? GlyphTable[ch * 8 + r] : 0;
    }
    if (y0 + r >= v.height) break;
    uint8_t* row_pixels = &v.pixels[(y0 + r) * v.width + x0];
    for (int b = 0; b < 8; ++b) row_pixels[b] = (bits & (0x80 >> b)) ? 15 : 0;
  }
}

// Moves everything up by one console row and blanks the last. The ranges overlap, hence memmove.
// In mode 12 a row is 640 * 16 = 10240 bytes and the 30 rows cover all 307200 bytes of the
// picture.
void ScrollConsole(Video& v) {
  if (v.width == 0) {
    std::memmove(v.cells.data(), v.cells.data() + kTextColumns,
                 (kTextRows - 1) * kTextColumns * sizeof(uint16_t));
    std::fill(v.cells.end() - kTextColumns, v.cells.end(),
              static_cast<uint16_t>(' ' | kTextAttribute << 8));
    return;
  }
  size_t rowBytes = static_cast<size_t>(v.width) * v.cellHeight;
  size_t used = static_cast<size_t>(v.rows) * rowBytes;
  std::memmove(v.pixels.data(), v.pixels.data() + rowBytes, used - rowBytes);
  std::fill(v.pixels.begin() + static_cast<long>(used - rowBytes), v.pixels.begin() + static_cast<long>(used), 0);
}

void NextConsoleRow(Video& v) {
  v.cursorColumn = 1;
  if (v.cursorRow >= v.rows) {
    ScrollConsole(v);
    v.cursorRow = v.rows;
  } else {
    ++v.cursorRow;
  }
}

// Spreads the 8 bits of a plane byte (bit 7 = leftmost) over 8 pixel bytes.
struct PlaneTable {
  // Each pixel byte becomes 0 or 1, the leftmost pixel in the lowest byte, which is the first in
  // memory on a little-endian machine. For example 0x81 becomes 0x0100000000000001. Shifting an
  // entry left by p gives the pixels' bits for plane p.
  uint64_t spread[256];
  constexpr PlaneTable() : spread() {
    for (int b = 0; b < 256; ++b) {
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) {
        if (b & (0x80 >> i)) v |= uint64_t{1} << (8 * i);
      }
      spread[b] = v;
    }
  }
};
constexpr PlaneTable kPlanes;

// Gathers bit `plane` of 8 pixel bytes into one plane byte, leftmost pixel in bit 7.
inline uint8_t GatherPlane(uint64_t eight, int plane) {
  // The mask leaves bit 0 of each byte i, at position 8i. The multiplier has bits at 9j, and the
  // pair j = 7 - i lands at 63 - i, so byte 0 reaches the top bit. All the sums 8i + 9j differ, so
  // no carry disturbs the top byte.
  return static_cast<uint8_t>((((eight >> plane) & 0x0101010101010101ULL) *
                               0x8040201008040201ULL) >> 56);
}

}  // namespace

// Returns the display to its state at boot. The decoded image cache may survive this, because its
// entries are matched by the buffer's contents and not by anything on the screen.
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
  // LoadEgaColours fills just 64 entries, so the other 192 are zeroed here.
  std::memset(v.dac, 0, sizeof v.dac);
  LoadEgaColours(v);
  v.dacWriteIndex = v.dacReadIndex = v.dacComponent = v.dacReadComponent = 0;
  v.ticks = 0;
  ClearGrid(v);
}

// Geometry and the first 64 DAC entries are set for the mode, so colours a program had written
// there are replaced. Console rows times cell height equals the picture height: 25 * 8 = 200 and
// 30 * 16 = 480.
void SetMode(int mode) {
  CheckRefresh();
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
      v.width = 320;
      v.height = 200;
      v.rows = 25;
      v.columns = 40;
      v.cellHeight = 8;
      LoadCgaColours(v);
      break;
    case 12:
      v.width = 640;
      v.height = 480;
      v.rows = 30;
      v.columns = 80;
      v.cellHeight = 16;
      LoadEgaColours(v);
      break;
    default:
      // The lines after the switch rely on Fail not returning; otherwise an unknown mode would be
      // recorded with the old geometry.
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

void ClearScreen() {
  CheckRefresh();
  ClearGrid(V());
}

// Counts towards the refresh even when the point is off the screen, where the pixel is silently
// dropped.
void SetPixel(int x, int y, int colour) {
  Tick();
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "set pixel");
  if (!OnScreen(v, x, y)) return;
  v.pixels[y * v.width + x] = Colour(colour);
}

void SetPixel(double x, double y, int colour) {
  SetPixel(static_cast<int>(RoundHalfEven(x)), static_cast<int>(RoundHalfEven(y)), colour);
}

// Draws up to eight pixels from x rightwards, bit 7 at x; clear bits leave the screen as it is. It
// counts as one pixel operation, also for an empty mask.
void SetPixelMask(int x, int y, uint8_t bits, int colour) {
  Tick();
  if (bits == 0) return;
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "set pixel");
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(v.height)) return;
  const uint8_t c = Colour(colour);
  uint8_t* row = &v.pixels[static_cast<size_t>(y) * v.width];
  if (x >= 0 && x <= v.width - 8) {
    // All eight on the screen: the set ones blended in at once.
    const uint64_t mask = kPlanes.spread[bits] * 0xFF;
    uint64_t eight;
    std::memcpy(&eight, row + x, 8);
    // The mask has 0xFF in the bytes of set bits and 0 elsewhere. The multiplication repeats the
    // colour in all eight bytes, and unset pixels are written back with the value just read.
    eight = (eight & ~mask) | (0x0101010101010101ull * c & mask);
    std::memcpy(row + x, &eight, 8);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    // In 64 bits, so an x near the top of int cannot overflow.
    const int64_t px = int64_t{x} + i;
    if ((bits & (0x80 >> i)) && px >= 0 && px < v.width) row[px] = c;
  }
}

void SetPixelRow(int x, int y, std::span<const uint8_t> colours) {
  Tick();
  if (colours.empty()) return;
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "set pixel");
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(v.height)) return;
  const int64_t size = static_cast<int64_t>(colours.size());
  // With x = -3 drawing starts at colours[3], which lands in column 0. When the row lies wholly
  // outside, to is not above from and the loop does not run.
  const int64_t from = std::max<int64_t>(0, -int64_t{x}), to = std::min<int64_t>(size, int64_t{v.width} - x);
  uint8_t* row = &v.pixels[static_cast<size_t>(y) * v.width];
  for (int64_t i = from; i < to; ++i) row[x + i] = std::min<uint8_t>(colours[static_cast<size_t>(i)], 15);
}

int ReadPixel(int x, int y) {
  Tick();
  Video& v = V();
  if (v.width == 0) Fail(kIllegalFunctionCall, "read pixel");
  // -1 cannot be mistaken for a colour, as stored pixels are 0 to 15.
  if (!OnScreen(v, x, y)) return -1;
  return v.pixels[y * v.width + x];
}

namespace {

// Exchanges the bits of a selected by low << shift with the bits of b selected by low, using the
// XOR of the two. With shift 8 and low 0xFF, a = 0xAABB and b = 0xCCDD become a = 0xDDBB and b =
// 0xCCAA.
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
  // Adding 0x7F sets a byte's top bit exactly when its high nibble is not zero, and 0x0F + 0x7F =
  // 0x8E never carries into the next byte. So 0x23 gets an over mask of 0xFF and becomes 15, while
  // 0x0C gets 0 and is kept.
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
  // Number the bytes 16 * row + column. Each round rotates that eight-bit number left by one, so
  // four rounds exchange row and column. Byte 3 of row 1 goes 19, 38, 76, 152, 49, and 49 is byte
  // 1 of row 3.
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
bool ColumnRange(const Video& v, int x, int count, std::span<const uint8_t> colours, const char* operation,
                 int& first, int& last) {
  // The buffer is column by column, v.height bytes each, and must hold all count columns,
  // including those off the screen.
  if (v.width == 0) Fail(kIllegalFunctionCall, operation);
  if (count < 0 || colours.size() < static_cast<size_t>(count) * static_cast<size_t>(v.height)) {
    Fail(kIllegalFunctionCall, operation);
  }
  first = std::max(x, 0);
  // Summed in 64 bits before the limit. On a 640-wide screen x = -2 with count 5 gives columns 0
  // to 2; a count of 0 gives last below first, and so false.
  last = static_cast<int>(std::min<int64_t>(int64_t{x} + count - 1, v.width - 1));
  return first <= last;
}

}  // namespace

// Copies screen columns into a column-ordered buffer, with off-screen columns as zeros. Blocks of
// 16 columns, then 8, then single columns share the counter done, so each stage goes on where the
// last stopped. At height 480 and 29 columns that is one block of 16, one of 8 and 5 single ones;
// height 200 is no multiple of 16 and starts with the eights.
void ReadColumns(int x, int count, std::span<uint8_t> colours) {
  CheckRefresh();
  Video& v = V();
  int first, last;
  const bool any = ColumnRange(v, x, count, colours, "read pixel", first, last);
  const size_t h = static_cast<size_t>(v.height), w = static_cast<size_t>(v.width);
  for (int i = 0; i < count; ++i) {
    const int64_t cx = int64_t{x} + i;
    if (cx < first || cx > last || !any) std::fill_n(colours.begin() + static_cast<long>(i * h), h, 0);
  }
  if (!any) return;
  // Skips the buffer's columns that lie left of the screen.
  uint8_t* out = colours.data() + static_cast<size_t>(first - x) * h;
  const size_t n = static_cast<size_t>(last - first + 1);
  size_t done = 0;
#if defined(__SSE2__)
  if (h % 16 == 0) {  // whole blocks of sixteen columns by sixteen rows
    for (; done + 16 <= n; done += 16) {
      for (size_t y = 0; y < h; y += 16) {
        // Screen rows are w bytes apart and buffer columns h bytes apart, so the strides trade
        // places in SetColumns.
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

// The reverse of ReadColumns, in the same three stages. Off-screen columns are skipped. Each stage
// limits colours to 15 in its own way, and the three must agree, or a colour would depend on which
// stage drew its column.
void SetColumns(int x, int count, std::span<const uint8_t> colours) {
  CheckRefresh();
  Video& v = V();
  int first, last;
  if (!ColumnRange(v, x, count, colours, "set pixel", first, last)) return;
  const size_t h = static_cast<size_t>(v.height), w = static_cast<size_t>(v.width);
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

// Both corners are included and may come in any order. The box is cut to the screen, and one that
// misses it draws nothing.
void FillBox(int x1, int y1, int x2, int y2, int colour) {
  CheckRefresh();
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
  for (int y = y1; y <= y2; ++y) {
    std::memset(&v.pixels[y * v.width + x1], c, static_cast<size_t>(x2 - x1 + 1));
  }
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  CheckRefresh();
  RequireGraphics("line");
  if (x1 == x2 || y1 == y2) {  // straight lines are boxes one pixel thick
    FillBox(x1, y1, x2, y2, colour);
    return;
  }
  Video& v = V();
  uint8_t c = Colour(colour);
  // Bresenham's algorithm, with dy kept negative so that err weighs both directions in one number.
  // From (0,0) to (3,1): dx = 3, dy = -1, err = 2, and the points are (0,0), (1,0), (2,1), (3,1).
  // 64-bit values keep far-off end points from overflowing.
  int64_t dx = std::abs(int64_t{x2} - x1), dy = -std::abs(int64_t{y2} - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  for (;;) {
    // Points off the screen are stepped through and not clipped beforehand, so the visible part
    // has the same pixels as the full line.
    if (x >= 0 && x < v.width && y >= 0 && y < v.height) v.pixels[y * v.width + x] = c;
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

// Fills everything reachable from the start, up, down and sideways, until the border colour; other
// colours are painted over. Each popped seed is widened to a whole horizontal run, and the rows
// above and below then supply new seeds.
void FloodFill(int x, int y, int colour, int border) {
  CheckRefresh();
  RequireGraphics("flood fill");
  Video& v = V();
  if (!OnScreen(v, x, y)) return;
  uint8_t c = Colour(colour);
  uint8_t edge = Colour(border);
  // Painted pixels need not have the border colour, so without these marks they would look open
  // again and the fill would not end.
  std::vector<uint8_t> seen(static_cast<size_t>(v.width) * v.height, 0);
  std::vector<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    auto [sx, sy] = todo.back();
    todo.pop_back();
    size_t at = static_cast<size_t>(sy) * v.width;
    // A seed may have been covered by another run since it was queued.
    if (seen[at + sx] || v.pixels[at + sx] == edge) continue;
    int left = sx, right = sx;
    while (left > 0 && !seen[at + left - 1] && v.pixels[at + left - 1] != edge) --left;
    while (right < v.width - 1 && !seen[at + right + 1] && v.pixels[at + right + 1] != edge) ++right;
    for (int i = left; i <= right; ++i) {
      seen[at + i] = 1;
      v.pixels[at + i] = c;
    }
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= v.height) continue;
      size_t nat = static_cast<size_t>(ny) * v.width;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        bool open = !seen[nat + i] && v.pixels[nat + i] != edge;
        // One seed per open stretch is enough, since widening finds the rest. Neighbours are
        // looked at just between left and right, so the fill does not leak through diagonal gaps.
        if (open && !inRun) todo.emplace_back(i, ny);
        inRun = open;
      }
    }
  }
}

size_t ImageBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 4;
  // Two header words, then four planes of whole bytes per row. A 10 x 3 image takes 4 + 3 * 4 * 2
  // = 28 bytes. The result is always even, so halving it gives the words exactly.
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
  // The entry returned still holds its former image, so the caller must replace both source and
  // pixels. The other entries move one place back.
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
  // Asked of the processor once. The target attribute lets this one function use AVX2 in a program
  // built for older processors; returning 0 leaves the whole row to GatherRow.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (!avx2) return 0;
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                           1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  size_t g = 0;
  for (; (g + 4) * 8 <= w; g += 4) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + g * 8));
    if (copy != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + g * 8), raw);
    const __m256i v = _mm256_shuffle_epi8(raw, reverse);
    // The 16-bit shifts also push bits from a low byte into its neighbour, but those never reach
    // the neighbour's top bit, the only one movemask reads. A shift of 7 brings up plane 0, a
    // shift of 4 plane 3.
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
  // Groups already done here are not repeated: for 100 pixels the wide loop can do 12 groups, and
  // the last 4 pixels are left to the loop at the end.
  size_t g = GatherWide(pixels, w, row, planeBytes, copy);
#if defined(__SSE2__)
  // Sixteen at a time, the same way.
  for (; (g + 2) * 8 <= w; g += 2) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + g * 8));
    if (copy != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + g * 8), raw);
    // SSE2 has no free byte shuffle, so the eight bytes are reversed in two steps: the four words
    // of each half first, then the two bytes in each word.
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
      // For 13 pixels the second group has count 5. Pixels 5 to 12 are loaded and shifted down by
      // 24 bits, which leaves pixels 8 to 12 at the bottom and zeros above as padding.
      std::memcpy(&eight, pixels + w - 8, 8);
      eight >>= 8 * (8 - count);
    } else {
      std::memcpy(&eight, pixels, count);
    }
    if (copy != nullptr) std::memcpy(copy + g * 8, &eight, count);
    for (int p = 0; p < 4; ++p) row[p * planeBytes + g] = GatherPlane(eight, p);
  }
}

}  // namespace

// Stores a screen rectangle as width, height and then, row by row, four planes of bits. The same
// pixels go into a fresh cache entry undivided, so a Put of the unchanged buffer need not decode
// it.
void Capture(int x1, int y1, int x2, int y2, std::span<int16_t> buffer) {
  CheckRefresh();
  RequireGraphics("capture");
  Video& v = V();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
  // Width and height must fit the signed 16-bit header words. This is tested first, so the casts
  // to int for ImageBytes lose nothing.
  if (w > 32767 || h > 32767 || ImageBytes(static_cast<int>(w), static_cast<int>(h)) > buffer.size() * 2) {
    Fail(kIllegalFunctionCall, "capture");
  }
  buffer[0] = static_cast<int16_t>(w);
  buffer[1] = static_cast<int16_t>(h);
  // The rectangle's pixels first, off-screen ones 0, then their planes.
  DecodedImage& cache = FreshEntry();
  // An empty source matches no image, so the entry cannot be found before its pixels are complete.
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
      // Read straight from the screen; planes and cached pixels are written in one pass.
      GatherRow(&v.pixels[static_cast<size_t>(y) * v.width + static_cast<size_t>(x1)], static_cast<size_t>(w), planes,
                planeBytes, pixels);
      continue;
    }
    if (y >= 0 && y < v.height && left <= right) {
      // For columns -2 to 5, left is 0: two zero bytes, then six pixels from the screen, and
      // nothing after them.
      std::memset(pixels, 0, static_cast<size_t>(left - x1));
      std::memcpy(pixels + (left - x1), &v.pixels[static_cast<size_t>(y) * v.width + static_cast<size_t>(left)],
                  static_cast<size_t>(right - left + 1));
      std::memset(pixels + (right - x1 + 1), 0, static_cast<size_t>(x2 - right));
    } else {
      std::memset(pixels, 0, static_cast<size_t>(w));
    }
    // The pixels are already in the cache here, so no copy is asked for.
    GatherRow(pixels, static_cast<size_t>(w), planes, planeBytes, nullptr);
  }
  const size_t words = ImageBytes(static_cast<int>(w), static_cast<int>(h)) / 2;
  // Just the image's own words are kept; the caller's buffer may be longer.
  cache.source.assign(buffer.begin(), buffer.begin() + static_cast<long>(words));
}

namespace {

// Returns the image as one byte a pixel, from the cache when possible. The caller must have
// checked that the span holds ImageBytes(w, h). The pointer serves until the entry is next
// refilled.
const uint8_t* Decoded(std::span<const int16_t> image, int w, int h) {
  auto& all = Cache();
  const size_t words = ImageBytes(w, h) / 2;
  for (auto it = all.begin(); it != all.end(); ++it) {
    // All words are compared, so a buffer changed in place is decoded anew. The header counts too:
    // 8 x 4 and 16 x 2 images both take 20 bytes but never match each other.
    if (it->source.size() == words && std::equal(it->source.begin(), it->source.end(), image.begin())) {
      std::rotate(all.begin(), it, it + 1);
      return all.front().pixels.data();
    }
  }
  DecodedImage& cache = FreshEntry();
  cache.source.assign(image.begin(), image.begin() + static_cast<long>(words));
  // The last row's padding can run up to 7 bytes past the image, hence the 8 spare ones.
  cache.pixels.resize(static_cast<size_t>(w) * h + 8);
  const auto* in = reinterpret_cast<const uint8_t*>(image.data()) + 4;
  const size_t planeBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = in + static_cast<size_t>(r) * 4 * planeBytes;
    uint8_t* out = cache.pixels.data() + static_cast<size_t>(r) * w;
    for (size_t g = 0; g < planeBytes; ++g) {
      // Plane p supplies bit p of each colour. If planes 0 and 2 hold 0x80 and the others 0, the
      // leftmost pixel is 1 + 4 = 5 and the rest are 0.
      const uint64_t eight = kPlanes.spread[row[g]] | kPlanes.spread[row[planeBytes + g]] << 1 |
                             kPlanes.spread[row[2 * planeBytes + g]] << 2 |
                             kPlanes.spread[row[3 * planeBytes + g]] << 3;
      std::memcpy(out + g * 8, &eight, 8);  // a padded group runs into the next row, which comes after
    }
  }
  return cache.pixels.data();
}

}  // namespace

void Put(int x, int y, std::span<const int16_t> buffer, PutAction action) {
  CheckRefresh();
  RequireGraphics("put");
  Video& v = V();
  if (buffer.size() < 2) Fail(kIllegalFunctionCall, "put");
  int w = buffer[0], h = buffer[1];
  // The header comes from the caller's buffer, so its size is checked against the span before any
  // pixel is read.
  if (w <= 0 || h <= 0 || ImageBytes(w, h) > buffer.size() * 2) Fail(kIllegalFunctionCall, "put");
  // Only the part on the screen is drawn.
  const int64_t left = std::max<int64_t>(0, -int64_t{x}), right = std::min<int64_t>(w, int64_t{v.width} - x);
  // A 20-row image at y = 470 on a 480-row screen gives top 0 and bottom 10.
  const int64_t top = std::max<int64_t>(0, -int64_t{y}), bottom = std::min<int64_t>(h, int64_t{v.height} - y);
  if (left >= right || top >= bottom) return;
  const uint8_t* pixels = Decoded(buffer, w, h);
  const size_t count = static_cast<size_t>(right - left);
  for (int64_t r = top; r < bottom; ++r) {
    const uint8_t* src = pixels + static_cast<size_t>(r) * w + static_cast<size_t>(left);
    uint8_t* dst = &v.pixels[static_cast<size_t>(y + r) * v.width + static_cast<size_t>(x + left)];
    if (action == PutAction::Xor) {
      // Putting the same image twice at one place restores what was there. Two values below 16
      // give a result below 16, so the pixels stay valid colours.
      for (size_t i = 0; i < count; ++i) dst[i] ^= src[i];
    } else {
      std::memcpy(dst, src, count);
    }
  }
}

// Positions count from 1 and must lie in the current console grid. The cursor's lines are not
// checked; CurrentFrame draws those from start to stop within the 16 of a cell, and none when
// start is above stop.
void Locate(int row, int col, bool cursorShown, int startLine, int stopLine) {
  Video& v = V();
  if (row < 1 || row > v.rows || col < 1 || col > v.columns) {
    Fail(kIllegalFunctionCall, "locate " + std::to_string(row) + "," + std::to_string(col));
  }
  v.cursorRow = row;
  v.cursorColumn = col;
  v.cursorShown = cursorShown;
  v.cursorStart = startLine;
  v.cursorStop = stopLine;
}

void PrintLine(std::string_view text) {
  CheckRefresh();
  Video& v = V();
  for (unsigned char ch : text) {
    // Wrapping waits for the next character, so a text of exactly 80 in an 80-column mode moves
    // down once and leaves no blank row. Control characters are drawn as glyphs, not obeyed.
    if (v.cursorColumn > v.columns) NextConsoleRow(v);
    DrawCell(v, v.cursorRow, v.cursorColumn, ch);
    ++v.cursorColumn;
  }
  NextConsoleRow(v);
  Trace("print " + std::string(text));
}

int ConsoleRows() { return V().rows; }
int ConsoleColumns() { return V().columns; }
int CursorRow() { return V().cursorRow; }
int CursorColumn() { return V().cursorColumn; }

uint8_t TextCell(int row, int col) {
  if (row < 1 || row > kTextRows || col < 1 || col > kTextColumns) return 0;
  return static_cast<uint8_t>(V().cells[(row - 1) * kTextColumns + (col - 1)] & 0xFF);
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
    // Repeating the top two bits at the bottom stretches the range fully: 63 becomes 255, 42
    // becomes 170 and 21 becomes 85.
    auto eight = [](uint8_t six) { return static_cast<uint8_t>(six << 2 | six >> 4); };
    out[i] = {eight(e[0]), eight(e[1]), eight(e[2])};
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
    // Keeping six bits holds the range that ShownPalette's widening needs.
    v.dac[v.dacWriteIndex][v.dacComponent] = value & 63;
    if (++v.dacComponent == 3) {
      v.dacComponent = 0;
      v.dacWriteIndex = (v.dacWriteIndex + 1) & 0xFF;
    }
  }
}

// Reading has its own index and component, so it does not disturb a triple being written. Ports
// other than the two handled here give 0xFF.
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

// In graphics modes the frame points at the live pixels, without a copy, so later drawing shows
// through it. Text is rendered into textFrame on each call, 80 * 8 by 25 * 16 pixels, and the next
// such call overwrites it.
Frame CurrentFrame() {
  Video& v = V();
  Frame f;
  f.palette = ShownPalette();
  if (v.width != 0) {
    f.width = v.width;
    f.height = v.height;
    f.pixels = v.pixels.data();
    return f;
  }
  f.textMode = true;
  f.width = 640;
  f.height = 400;
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      uint16_t cell = v.cells[row * kTextColumns + col];
      uint8_t ch = cell & 0xFF, attr = cell >> 8;
      // The background has three bits; the attribute's top bit is ignored.
      uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      bool cursorHere = v.cursorShown && row + 1 == v.cursorRow && col + 1 == v.cursorColumn;
      for (int r = 0; r < 16; ++r) {
        uint8_t bits = VgaFont8x16[ch * 16 + r];
        // Cursor lines fill the cell's width in the foreground colour, hiding the glyph there.
        if (cursorHere && r >= v.cursorStart && r <= v.cursorStop) bits = 0xFF;
        uint8_t* out = &v.textFrame[(row * 16 + r) * 640 + col * 8];
        for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80 >> b)) ? fg : bg;
      }
    }
  }
  f.pixels = v.textFrame.data();
  return f;
}

}  // namespace platform
