/*
 * Decodes BMP files and icons into RGBA pixels, and separately predicts where the shell's own,
 * narrower loader would draw them differently. ParseDib checks a header and fills a Dib; DecodeDib
 * relies on that Dib and turns the rows into pixels. DecodeBmp runs the two on the BMP's bitmap or
 * an icon's best image. DrawsOtherwise sends each image it can reach to CheckImage, which works
 * out what the loader reads and compares it with the result of the same two functions. Reasons are
 * sentence fragments, to be joined to a subject by the caller.
 */
#include "pictures/picture_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "pc/machine/video.h"

namespace shell {

namespace {

using Bytes = std::span<const uint8_t>;

// Little-endian; a field that runs past the end reads as 0 instead of failing, so callers test
// lengths themselves where 0 would mislead.
uint32_t U16(Bytes b, size_t at) { return at + 2 <= b.size() ? b[at] | uint32_t{b[at + 1]} << 8 : 0; }
// The whole four bytes are tested first, so a field cut in the middle gives 0 and not its lower
// half.
uint32_t U32(Bytes b, size_t at) { return at + 4 <= b.size() ? U16(b, at) | U16(b, at + 2) << 16 : 0; }
// The low 16 bits of a field, signed: what the shell's loader reads of a
// width or a height.
int S16(Bytes b, size_t at) { return static_cast<int16_t>(U16(b, at)); }

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
// A BMP file's information header follows 14 bytes of file header; 40 bytes is the only
// information header length the shell's loader reckons with.
constexpr size_t kFileHeader = 14, kLoaderHeader = 40;
constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};

// Compares `at` with the size first, so that the subtraction cannot wrap below zero.
bool StartsWith(Bytes b, size_t at, Bytes prefix) {
  return at <= b.size() && b.size() - at >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin() + at);
}

// One device-independent bitmap, the part a BMP file and an icon's image
// share: its information header, its palette and where its rows lie.
struct Dib {
  uint32_t headerSize = 0;
  // Both are above zero once ParseDib succeeds, and 64 bits wide so that their products do not
  // overflow.
  int64_t width = 0, height = 0;  // an icon's height without its mask
  bool topDown = false;
  int bits = 0;
  uint32_t compression = kRgb;
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha (16 and 32 bits)
  // Red, green, blue: the reverse of the file's order.
  std::vector<std::array<uint8_t, 3>> palette;
  size_t rowsAt = 0;
  bool icon = false;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
  // bytes.
  int64_t RowBytes() const { return (width * bits + 31) / 32 * 4; }
};

// Reads the bitmap whose header begins at `at`; a BMP file's rows lie at
// `dataOffset`, an icon image's after its palette. False with the reason.
bool ParseDib(Bytes file, size_t at, bool icon, uint32_t dataOffset, Dib& d, std::string& error) {
  // DecodeBmp passes the same Dib for image after image; without the reset their palettes would
  // pile up.
  d = Dib{};
  d.icon = icon;
  d.headerSize = U32(file, at);
  const uint32_t size = d.headerSize;
  // A header length outside the file has been read as 0, which the test against 12 refuses as
  // well.
  if (at + 4 > file.size() || at + size > file.size() || size < 12) {
    error = "its header is cut short";
    return false;
  }
  size_t entrySize = 4, masksAt = 0, maskCount = 0;
  uint32_t used = 0;
  int64_t height = 0;
  if (size == 12) {  // OS/2's first header: 16-bit fields, 3-byte palette entries
    d.width = U16(file, at + 4);
    // The height is signed here but the width is not.
    height = static_cast<int16_t>(U16(file, at + 6));
    d.bits = static_cast<int>(U16(file, at + 10));
    entrySize = 3;
  } else if (size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124) {
    d.width = static_cast<int32_t>(U32(file, at + 4));
    height = static_cast<int32_t>(U32(file, at + 8));
    d.bits = static_cast<int>(U16(file, at + 14));
    d.compression = U32(file, at + 16);
    used = U32(file, at + 32);
    // In this header the values above 2 mean other methods than in the rest; 100 is a value that
    // the test of `fits` below refuses.
    if (size == 64 && d.compression > kRle4) d.compression = 100;  // OS/2's Huffman and RLE24
    if (size >= 52) {
      masksAt = at + 40;
      maskCount = size >= 56 ? 4 : 3;
    } else if (d.compression == kBitFields || d.compression == kAlphaBitFields) {
      // A 40-byte header has no room for masks: they follow it and push the palette back.
      masksAt = at + size;
      maskCount = d.compression == kBitFields ? 3 : 4;
    }
  } else {
    error = "its header of " + std::to_string(size) + " bytes is of no kind a BMP file has";
    return false;
  }
  d.topDown = height < 0;
  // Already widened to 64 bits, so even the lowest 32-bit height has a positive counterpart.
  d.height = std::abs(height);
  // An icon of 32 rows stores a height of 64.
  if (icon) d.height /= 2;  // the mask's rows are counted too
  if (d.width <= 0 || d.height <= 0) {
    error = "it has no pixels";
    return false;
  }
  // Must come before any pixel buffer is sized from these numbers. The product of two 32-bit sizes
  // fits in 64 bits.
  if (d.width * d.height > kLargestPicture) {
    error = "it has more than " + std::to_string(kLargestPicture) + " pixels";
    return false;
  }
  const int b = d.bits;
  const bool known = b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
  const uint32_t c = d.compression;
  const bool fits = c == kRgb || (c == kRle8 && b == 8) || (c == kRle4 && b == 4) ||
                    ((c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32));
  // Compressed rows are refused from the top down, since DecodeRle writes from the bottom row up
  // only.
  if (!known || !fits || (d.topDown && (c == kRle8 || c == kRle4))) {
    error = !known ? "it has " + std::to_string(b) + " bits a pixel, which no BMP file has"
                   : "it is compressed in a way this reader does not know";
    return false;
  }
  if (b == 16) d.masks = {0x7C00, 0x03E0, 0x001F, 0};
  // The top byte counts as alpha in an icon only; in a BMP file it is ignored by default, and the
  // pixels stay opaque.
  if (b == 32) d.masks = {0xFF0000, 0xFF00, 0xFF, icon ? 0xFF000000u : 0};
  if (maskCount > 0 && (b == 16 || b == 32)) {
    if (masksAt + 4 * maskCount > file.size()) {
      error = "its header is cut short";
      return false;
    }
    for (size_t k = 0; k < maskCount; ++k) d.masks[k] = U32(file, masksAt + 4 * k);
  }
  // With a BMP file's 40-byte header and three masks after it, the palette begins at 14 + 40 + 12
  // = 66.
  const size_t paletteAt = at + size + (masksAt == at + size ? 4 * maskCount : 0);
  size_t entries = 0;
  if (b <= 8) {
    // A count of 0, or one too large, means the full palette: at 8 bits, 16 gives 16 entries,
    // while 0 and 300 both give 256.
    entries = used > 0 && used < (1u << b) ? used : size_t{1} << b;
  } else {
    entries = std::min<size_t>(used, 256);  // a palette for other programs, not used here
  }
  // The reads of the palette below rely on this test.
  if (paletteAt + entries * entrySize > file.size()) {
    error = "its palette is cut short";
    return false;
  }
  if (b <= 8) {
    for (size_t k = 0; k < entries; ++k) {
      const size_t e = paletteAt + k * entrySize;
      // Entries are stored blue, green, red; a fourth byte, where there is one, is skipped.
      d.palette.push_back({file[e + 2], file[e + 1], file[e]});
    }
  }
  const size_t paletteEnd = paletteAt + entries * entrySize;
  // An offset that points into the headers or palette, or past the file's end, is ignored, and the
  // rows are taken to follow the palette.
  d.rowsAt = !icon && dataOffset >= paletteEnd && dataOffset < file.size() ? dataOffset : paletteEnd;
  return true;
}

// A mask's colour value in eight bits.
uint8_t Channel(uint32_t value, uint32_t mask) {
  // Without this return the loop below would never find a set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint64_t top = mask >> shift;
  // Scales the mask's largest value to 255: with 0x7C00, 31 gives 255 and 16 gives 16 * 255 / 31 =
  // 131. A wide mask needs the 64-bit product.
  return static_cast<uint8_t>(uint64_t{(value & mask) >> shift} * 255 / top);
}

// RLE rows into indexes, bottom row first; what the codes skip stays 0.
bool DecodeRle(Bytes file, const Dib& d, std::vector<uint8_t>& indexes, std::string& error) {
  // Expects `indexes` to hold width * height zeros already. `x` and `y` count from the bottom left
  // corner, as the codes do.
  const int64_t w = d.width, h = d.height;
  int64_t x = 0, y = 0;
  const bool four = d.compression == kRle4;
  auto put = [&](uint8_t index) {
    // A pixel beyond the row or the picture is dropped but still moves `x`; runs do not wrap into
    // the next row.
    if (x < w && y < h) indexes[static_cast<size_t>((h - 1 - y) * w + x)] = index;
    ++x;
  };
  // Codes come in pairs of bytes, so a single byte left at the end is no code.
  for (size_t i = d.rowsAt; i + 1 < file.size();) {
    const uint8_t count = file[i], value = file[i + 1];
    i += 2;
    if (count > 0) {
      // In RLE4 the two halves of the byte alternate: a count of 5 with 0x12 gives 1, 2, 1, 2, 1.
      for (int k = 0; k < count; ++k) put(four ? (k % 2 == 0 ? value >> 4 : value & 15) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (i + 2 > file.size()) break;
      // A skip: the two bytes after the code move right and up, and the pixels passed over keep
      // index 0.
      x += file[i];
      y += file[i + 1];
      i += 2;
    } else {
      // A count of 3 or more announces that many literal pixels, packed two to a byte in RLE4.
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (i + bytes > file.size()) break;
      for (int k = 0; k < value; ++k) {
        const uint8_t byte = file[i + (four ? k / 2 : k)];
        put(four ? (k % 2 == 0 ? byte >> 4 : byte & 15) : byte);
      }
      // Literals are padded to an even length: 5 pixels of RLE4 take 3 bytes, and 4 are passed.
      i += (bytes + 1) / 2 * 2;
    }
    // `y` may equal `h`, because the last row's end code can come before the code that ends the
    // bitmap; beyond that nothing more could be drawn.
    if (y > h) return true;
  }
  error = "its compressed rows are cut short";
  return false;
}

// The bitmap's pixels as they look, and for 8 bits or fewer the index of
// each (`indexes`, rows from the top); `transparent` counts the pixels an
// icon's mask or alpha leaves out.
bool DecodeDib(Bytes file, const Dib& d, RgbaImage& image, std::vector<uint8_t>& indexes, int64_t& transparent,
               std::string& error) {
  const int64_t w = d.width, h = d.height, rowBytes = d.RowBytes();
  const auto pixels = static_cast<size_t>(w * h);
  const bool rle = d.compression == kRle8 || d.compression == kRle4;
  // Guards all the reads of plain rows below. Compressed rows have no fixed length, so DecodeRle
  // tests its own reads.
  if (!rle && d.rowsAt + static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(h) > file.size()) {
    error = "its pixel rows are cut short";
    return false;
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  // Filling with 255 makes each pixel opaque until an alpha channel or an icon's mask says
  // otherwise.
  image.rgba.assign(pixels * 4, 255);
  indexes.assign(d.bits <= 8 ? pixels : 0, 0);
  transparent = 0;
  if (rle && !DecodeRle(file, d, indexes, error)) return false;
  bool anyAlpha = false;
  for (int64_t r = 0; r < h; ++r) {
    // Unless the bitmap is top-down, its last stored row is the picture's first.
    const int64_t stored = d.topDown ? r : h - 1 - r;
    const size_t row = d.rowsAt + static_cast<size_t>(stored * rowBytes);
    for (int64_t c = 0; c < w; ++c) {
      const size_t p = static_cast<size_t>(r * w + c);
      uint8_t* out = &image.rgba[p * 4];
      if (d.bits <= 8) {
        if (!rle) {
          const int64_t bit = c * d.bits;
          const uint8_t byte = file[row + static_cast<size_t>(bit / 8)];
          // The leftmost pixel sits in the highest bits: at 4 bits, pixel 1 starts at bit 4, so
          // the shift is 8 - 4 - 4 = 0 and the low half is taken.
          indexes[p] = static_cast<uint8_t>(byte >> (8 - d.bits - bit % 8) & ((1 << d.bits) - 1));
        }
        // An index past the palette shows black, as other programs show it.
        const std::array<uint8_t, 3> rgb =
            indexes[p] < d.palette.size() ? d.palette[indexes[p]] : std::array<uint8_t, 3>{0, 0, 0};
        std::copy(rgb.begin(), rgb.end(), out);
      } else if (d.bits == 24) {
        const size_t at = row + static_cast<size_t>(3 * c);
        out[0] = file[at + 2];
        out[1] = file[at + 1];
        out[2] = file[at];
      } else {
        const size_t at = row + static_cast<size_t>(c * d.bits / 8);
        const uint32_t v = d.bits == 16 ? U16(file, at) : U32(file, at);
        for (int k = 0; k < 3; ++k) out[k] = Channel(v, d.masks[static_cast<size_t>(k)]);
        if (d.masks[3] != 0) {
          out[3] = Channel(v, d.masks[3]);
          // Remembers whether the alpha channel holds anything; this decides below between that
          // channel and the icon's mask.
          anyAlpha = anyAlpha || out[3] != 0;
        }
      }
    }
  }
  if (d.masks[3] != 0 && !anyAlpha) {
    // An alpha channel of nothing but zeros is none: the pixels are opaque.
    for (size_t p = 0; p < pixels; ++p) image.rgba[p * 4 + 3] = 255;
  }
  // Comes after the alpha was made opaque above, which would otherwise undo the mask's clear
  // pixels. An icon with real alpha does not use its mask.
  if (d.icon && !anyAlpha) {
    // The mask after the rows, 1 bit a pixel: set where the icon is clear.
    const int64_t maskRow = (w + 31) / 32 * 4;
    const size_t maskAt = d.rowsAt + static_cast<size_t>(rowBytes * h);
    // A mask that is missing or cut short is no error: the icon stays opaque.
    if (maskAt + static_cast<uint64_t>(maskRow) * static_cast<uint64_t>(h) <= file.size()) {
      for (int64_t r = 0; r < h; ++r) {
        const size_t row = maskAt + static_cast<size_t>((h - 1 - r) * maskRow);
        for (int64_t c = 0; c < w; ++c) {
          if (file[row + static_cast<size_t>(c / 8)] >> (7 - c % 8) & 1) {
            image.rgba[static_cast<size_t>(r * w + c) * 4 + 3] = 0;
          }
        }
      }
    }
  }
  // Partly transparent pixels count too, not only the fully clear ones.
  for (size_t p = 0; p < pixels; ++p) transparent += image.rgba[p * 4 + 3] < 255;
  return true;
}

// ---- What the shell's loader makes of a file ----

const char* const kColourNames[16] = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

std::string Hex(const std::array<uint8_t, 3>& rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::string CompressionName(uint32_t c) {
  switch (c) {
    case kRle8:
      return "RLE8";
    case kRle4:
      return "RLE4";
    case kBitFields:
    case kAlphaBitFields:
      return "bit fields";
    default:
      return "compression " + std::to_string(c);
  }
}

constexpr const char* kGreyRamp =
    "has 24 bits a pixel: the shell loads a grey ramp into the display's colours, which turns the whole screen "
    "grey, and draws each pixel's blue byte as a colour index";

// What the loader makes of one image, read as it reads it: `at` is its
// information header, `loaderRowsAt` where it reads an image of `bits`
// bits from. Appends the ways it differs from the image as it looks, each
// after `prefix` ("" or "its image 2 ").
void CheckImage(Bytes file, size_t at, bool icon, const std::string& prefix, std::vector<std::string>& out) {
  // Each finding up to the row count ends the check, since later ones would mean nothing after it;
  // those on colours and transparency add up.
  auto say = [&](const std::string& why) { out.push_back(prefix + why); };
  if (StartsWith(file, at, kPngSignature)) {
    say("is a PNG picture, which the shell does not draw");
    return;
  }
  if (at + kLoaderHeader > file.size()) {
    say("has its header cut short: the shell draws nothing of it");
    return;
  }
  const uint32_t headerSize = U32(file, at);
  if (headerSize == 12) {
    say("has an OS/2 header of 12 bytes, which the shell reads as one of 40: it draws noise or nothing");
    return;
  }
  const int bits = static_cast<int>(U16(file, at + 14));
  if (bits != 4 && bits != 8 && bits != 24) {
    say("has " + std::to_string(bits) + " bits a pixel: the shell draws only 4, 8 and 24 bits, so it draws nothing");
    return;
  }
  const uint32_t compression = U32(file, at + 16);
  if (compression != kRgb) {
    say("is compressed (" + CompressionName(compression) +
        "), and the shell reads its bytes as plain rows of pixels: it draws noise");
    return;
  }
  // Only 16 bits count: a width of 40000 reads as -25536 and is refused below.
  const int width = S16(file, at + 4), height = icon ? S16(file, at + 8) / 2 : S16(file, at + 8);
  if (width <= 0 || height <= 0) {
    // The full 32-bit height tells a top-down picture from one that is merely too tall, as both
    // can read as negative in 16 bits.
    say(static_cast<int32_t>(U32(file, at + 8)) < 0
            ? "stores its rows from the top (its height is negative): the shell draws nothing"
            : "is wider or taller than the 32767 pixels the shell reads, or has no pixels: it draws nothing");
    return;
  }
  if (bits == 24) {
    say(kGreyRamp);
    return;
  }
  // Padded to four bytes: 5 pixels take 3 bytes at 4 bits, so 4, and 8 at 8 bits. The width is at
  // least 1 here, so the division below is never by zero.
  const int64_t rowLength = ((bits == 4 ? (width + 1) / 2 : width) + 3) / 4 * 4;
  // A BMP file's 8-bit rows are read at its pixel data offset, every other
  // image's right after a palette of 2^bits entries.
  const size_t loaderRowsAt = !icon && bits == 8 ? U32(file, 10) : at + kLoaderHeader + (size_t{4} << bits);
  Dib d;
  std::string error;
  if (!ParseDib(file, at, icon, icon ? 0 : U32(file, 10), d, error)) {
    say("cannot be read as a picture (" + error + "): the shell draws noise or nothing");
    return;
  }
  // A 4-bit BMP file with only two palette entries can have its rows at 14 + 40 + 8 = 62, while
  // the loader goes to 14 + 40 + 64 = 118.
  if (d.rowsAt != loaderRowsAt) {
    say("has its rows at byte " + std::to_string(d.rowsAt) + ", and the shell reads them from byte " +
        std::to_string(loaderRowsAt) + ", after a 40-byte header and a palette of " + std::to_string(1 << bits) +
        " colours: it draws them shifted");
    return;
  }
  // Counts whole rows only: 26 bytes with rows of 4 hold 6. Rows are stored from the bottom, so
  // the missing ones are at the top.
  const int64_t held = loaderRowsAt >= file.size() ? 0 : static_cast<int64_t>(file.size() - loaderRowsAt) / rowLength;
  if (held < height) {
    say(held == 0 ? "is cut short before its rows: the shell draws nothing of it"
                  : "is cut short: the shell draws only the bottom " + std::to_string(held) + " of its " +
                        std::to_string(height) + " rows");
    return;
  }
  RgbaImage image;
  std::vector<uint8_t> indexes;
  int64_t transparent = 0;
  if (!DecodeDib(file, d, image, indexes, transparent, error)) {
    say("cannot be read as a picture (" + error + "): the shell draws noise or nothing");
    return;
  }
  std::array<int64_t, 256> count{};
  for (uint8_t i : indexes) ++count[i];
  int64_t high = 0;
  // Only 8-bit images can get here with a count above 0, as a 4-bit index ends at 15.
  for (size_t i = 16; i < count.size(); ++i) high += count[i];
  if (high > 0) {
    say("has " + std::to_string(high) + (high == 1 ? " pixel" : " pixels") +
        " of colour indexes above 15, which the shell draws white (15)");
  }
  const std::array<pc::Rgb, 16> shown = pc::StandardColours();
  std::vector<std::string> wrong;
  for (size_t i = 0; i < 16; ++i) {
    // A palette entry that no pixel uses cannot look wrong on the screen.
    if (count[i] == 0) continue;
    // An index without a palette entry is compared as black, the colour DecodeDib gives it.
    const std::array<uint8_t, 3> looks = i < d.palette.size() ? d.palette[i] : std::array<uint8_t, 3>{0, 0, 0};
    const std::array<uint8_t, 3> drawn = {shown[i].r, shown[i].g, shown[i].b};
    bool near = true;
    // Each channel may differ by up to 32: against 200, values from 168 to 232 pass.
    for (size_t k = 0; k < 3; ++k) near = near && std::abs(looks[k] - drawn[k]) <= 32;
    if (!near) wrong.push_back(std::to_string(i) + " (" + Hex(looks) + ") as " + kColourNames[i]);
  }
  if (!wrong.empty()) {
    std::string list;
    // Names three colours at most, and the rest only as a number, to keep the message short.
    for (size_t k = 0; k < wrong.size() && k < 3; ++k) list += (k > 0 ? ", " : "") + wrong[k];
    if (wrong.size() > 3) list += " and " + std::to_string(wrong.size() - 3) + " more";
    say("draws in other colours: the shell ignores its palette and draws each pixel's value as the display's "
        "colour of that index, so " +
        list);
  }
  if (icon && transparent > 0) {
    say("has " + std::to_string(transparent) +
        " transparent pixels, which the shell draws in their own colours: it draws no transparency");
  }
}

}  // namespace

// Goes by the leading bytes alone. An icon has no signature, only a zero word and a type of 1 or
// 2, so it also needs the six bytes that reach through its image count.
PictureFormat FormatOf(std::span<const uint8_t> file) {
  static constexpr uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kGif[4] = {'G', 'I', 'F', '8'};
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return PictureFormat::Bmp;
  if (StartsWith(file, 0, kPngSignature)) return PictureFormat::Png;
  if (StartsWith(file, 0, kJpeg)) return PictureFormat::Jpeg;
  if (StartsWith(file, 0, kGif)) return PictureFormat::Gif;
  if (file.size() >= 6 && U16(file, 0) == 0 && (U16(file, 2) == 1 || U16(file, 2) == 2)) return PictureFormat::Icon;
  return PictureFormat::Other;
}

// Each phrase brings its own article, to stand after "it is" or "is" in a message.
const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp:
      return "a BMP file";
    case PictureFormat::Icon:
      return "an icon file";
    case PictureFormat::Png:
      return "a PNG file";
    case PictureFormat::Jpeg:
      return "a JPEG file";
    case PictureFormat::Gif:
      return "a GIF file";
    case PictureFormat::Other:
      break;
  }
  return "no picture file this reader knows";
}

bool DecodeBmp(std::span<const uint8_t> file, RgbaImage& image, std::string& error) {
  std::vector<uint8_t> indexes;
  int64_t transparent = 0;
  Dib d;
  const PictureFormat format = FormatOf(file);
  if (format == PictureFormat::Bmp) {
    return ParseDib(file, kFileHeader, false, U32(file, 10), d, error) &&
           DecodeDib(file, d, image, indexes, transparent, error);
  }
  if (format != PictureFormat::Icon) {
    error = std::string("it is ") + FormatName(format) + ", not a BMP or icon file";
    return false;
  }
  // The icon's largest image, of the most bits among those.
  const uint32_t count = U16(file, 4);
  bool found = false, png = false;
  Dib best;
  // Walks the 16-byte entries after the 6-byte header. Sizes and depths come from each bitmap's
  // own header, not from its entry.
  for (uint32_t k = 0; k < count; ++k) {
    const size_t entry = 6 + 16 * size_t{k};
    if (entry + 16 > file.size()) break;
    const size_t at = U32(file, entry + 12);
    // Only chooses the message when no image can be read; ParseDib refuses a PNG picture, as its
    // first bytes make no valid header length.
    png = png || StartsWith(file, at, kPngSignature);
    std::string why;
    if (!ParseDib(file, at, true, 0, d, why)) continue;
    // Of 32x32 at 4 bits, 32x32 at 8 bits and 16x16 at 32 bits, the second wins; between full
    // equals the first stays.
    if (!found || d.width * d.height > best.width * best.height ||
        (d.width * d.height == best.width * best.height && d.bits > best.bits)) {
      best = d;
      found = true;
    }
  }
  if (!found) {
    error = png ? "its images are PNG pictures inside the icon file: take one out (icotool -x) and convert that"
                : "it holds no image that can be read";
    return false;
  }
  // Only the chosen image is decoded. If its rows are cut short the call fails, without falling
  // back on a smaller one.
  return DecodeDib(file, best, image, indexes, transparent, error);
}

// An empty list means that no difference was found. Each entry starts with a verb, so that the
// caller can put the file's name before it.
std::vector<std::string> DrawsOtherwise(std::span<const uint8_t> file) {
  std::vector<std::string> out;
  if (file.empty()) return {"is empty: the shell draws nothing, and deletes it as it loads it"};
  if (file.size() < 6) return {"is too short to be a picture: the shell draws nothing"};
  const PictureFormat format = FormatOf(file);
  if (format == PictureFormat::Bmp) {
    CheckImage(file, kFileHeader, false, "", out);
    return out;
  }
  if (format != PictureFormat::Icon) {
    if (format != PictureFormat::Other) {
      return {std::string("is ") + FormatName(format) + ", which the shell does not draw: it draws BMP and icon files"};
    }
    return {"is neither a BMP file nor an icon file: the shell draws noise or nothing"};
  }
  const uint32_t count = U16(file, 4);
  if (count == 0) return {"holds no image: the shell draws nothing"};
  if (count > 1) {
    // Does not end the check: each image is still examined below.
    out.push_back("holds " + std::to_string(count) +
                  " images, which the shell draws one over the other at the same place: keep one");
  }
  for (uint32_t k = 0; k < count; ++k) {
    // CheckImage's phrases begin with a verb and so follow "that": "has an image 2 that is
    // compressed ...".
    const std::string prefix = count > 1 ? "has an image " + std::to_string(k + 1) + " that " : "";
    const size_t entry = 6 + 16 * size_t{k};
    if (entry + 16 > file.size()) {
      out.push_back("has its list of images cut short: the shell draws only those it holds");
      break;
    }
    const size_t at = U32(file, entry + 12);
    // Tested first so that an offset outside the file is reported as such, and not by CheckImage
    // as a header cut short.
    if (at >= file.size()) {
      out.push_back(prefix + "lies past the file's end: the shell skips it");
      continue;
    }
    CheckImage(file, at, true, prefix, out);
  }
  return out;
}

}  // namespace shell
