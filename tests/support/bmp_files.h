// Picture files built in memory for tests, benchmarks and fuzz seeds:
// uncompressed BMP files and icon files with chosen pixel values. The one
// place test pictures are written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support::bmp {

inline std::string Le16(int value) {
  const auto v = static_cast<uint16_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline std::string Le32(int64_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24)};
}

// Overwrites bytes of a file image, for headers made to lie.
inline void Poke16(std::string& file, size_t at, int value) { file.replace(at, 2, Le16(value)); }
inline void Poke32(std::string& file, size_t at, int64_t value) { file.replace(at, 4, Le32(value)); }

// One image. `pixels` holds width * height values, rows from the top: a
// palette index for 4 and 8 bits, 0xRRGGBB for 24 bits.
struct Image {
  int width = 0, height = 0, bitCount = 4;
  std::vector<uint32_t> pixels;
  uint32_t at(int c, int r) const { return pixels[static_cast<size_t>(r) * width + c]; }
  // The colour index the display shows for a pixel: the value, or for 24
  // bits its blue byte; above 15 it is 15.
  int shown(int c, int r) const {
    uint32_t v = bitCount == 24 ? (at(c, r) & 0xFF) : at(c, r);
    return v > 15 ? 15 : static_cast<int>(v);
  }
};

inline Image MakeImage(int width, int height, int bitCount, const std::function<uint32_t(int c, int r)>& value) {
  Image image{width, height, bitCount, {}};
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) image.pixels.push_back(value(c, r));
  }
  return image;
}

inline int RowBytes(int width, int bitCount) {
  const int bytes = bitCount == 4 ? (width + 1) / 2 : bitCount == 8 ? width : 3 * width;
  return (bytes + 3) / 4 * 4;
}

// The pixel rows, bottom row first, each padded to 4 bytes. Padding (and the
// unused low nibble of an odd 4-bit row) is filled with `pad`, so that a
// loader that draws it or loses its place shows it.
inline std::string PixelRows(const Image& image, uint8_t pad = 0) {
  std::string out;
  const int rowBytes = RowBytes(image.width, image.bitCount);
  for (int r = image.height - 1; r >= 0; --r) {
    std::string row(static_cast<size_t>(rowBytes), static_cast<char>(pad));
    for (int c = 0; c < image.width; ++c) {
      const uint32_t v = image.at(c, r);
      if (image.bitCount == 4) {
        auto& b = reinterpret_cast<uint8_t&>(row[static_cast<size_t>(c / 2)]);
        if (c % 2 == 0) {
          b = static_cast<uint8_t>((v & 15) << 4 | (pad & 15));
        } else {
          b = static_cast<uint8_t>((b & 0xF0) | (v & 15));
        }
      } else if (image.bitCount == 8) {
        row[static_cast<size_t>(c)] = static_cast<char>(v);
      } else {
        row[static_cast<size_t>(3 * c)] = static_cast<char>(v & 0xFF);
        row[static_cast<size_t>(3 * c + 1)] = static_cast<char>(v >> 8 & 0xFF);
        row[static_cast<size_t>(3 * c + 2)] = static_cast<char>(v >> 16 & 0xFF);
      }
    }
    out += row;
  }
  return out;
}

inline std::string InfoHeader(int64_t width, int64_t height, int bitCount, int64_t imageBytes = 0) {
  return Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(bitCount) + Le32(0) + Le32(imageBytes) +
         Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
}

// A palette of 2^bitCount entries (none above 8 bits) with distinct colours.
inline std::string Palette(int bitCount) {
  if (bitCount > 8) return {};
  std::string out;
  for (int i = 0; i < (1 << bitCount); ++i) {
    out += static_cast<char>(i * 7);
    out += static_cast<char>(255 - i);
    out += static_cast<char>(i * 13);
    out += '\0';
  }
  return out;
}

// A BMP file. 8- and 24-bit files get `gap` extra bytes between the palette
// and the rows, which only the pixel data offset accounts for.
inline std::string Bmp(const Image& image, uint8_t pad = 0, int gap = 0) {
  std::string body = InfoHeader(image.width, image.height, image.bitCount) + Palette(image.bitCount);
  if (image.bitCount != 4) body += std::string(static_cast<size_t>(gap), '\x5A');
  const std::string rows = PixelRows(image, pad);
  const int64_t offset = 14 + static_cast<int64_t>(body.size());
  return "BM" + Le32(offset + static_cast<int64_t>(rows.size())) + Le32(0) + Le32(offset) + body + rows;
}

// An 8-bit BMP whose pixel (x, y) holds colour(x, y), as a wallpaper or an
// icon picture whose colours are indexes.
inline std::string Bmp8(int width, int height, const std::function<int(int x, int y)>& colour) {
  return Bmp(MakeImage(width, height, 8, [&](int c, int r) { return static_cast<uint32_t>(colour(c, r)); }));
}

// An icon file: every image with its height doubled in the header, its
// palette, its rows and an all-zero mask.
inline std::string Ico(const std::vector<Image>& images) {
  std::vector<std::string> bodies;
  for (const Image& image : images) {
    const std::string rows = PixelRows(image);
    const int maskRow = (image.width + 31) / 32 * 4;
    bodies.push_back(InfoHeader(image.width, 2 * image.height, image.bitCount) + Palette(image.bitCount) + rows +
                     std::string(static_cast<size_t>(maskRow * image.height), '\0'));
  }
  std::string out = Le16(0) + Le16(1) + Le16(static_cast<int>(images.size()));
  int64_t offset = 6 + 16 * static_cast<int64_t>(images.size());
  for (size_t k = 0; k < images.size(); ++k) {
    const Image& image = images[k];
    out += static_cast<char>(image.width & 0xFF);
    out += static_cast<char>(image.height & 0xFF);
    out += static_cast<char>(image.bitCount == 4 ? 16 : 0);
    out += '\0';
    out += Le16(1) + Le16(image.bitCount) + Le32(static_cast<int64_t>(bodies[k].size())) + Le32(offset);
    offset += static_cast<int64_t>(bodies[k].size());
  }
  for (const std::string& body : bodies) out += body;
  return out;
}

// Draws an image into a copy of a screen of `screenWidth` pixels per row as
// the loader should: clipped to the screen, only the `rows` bottom rows of
// the picture (all when negative).
inline void Paint(std::vector<uint8_t>& screen, int screenWidth, const Image& image, int x, int y, int rows = -1) {
  const int screenHeight = static_cast<int>(screen.size()) / screenWidth;
  const int top = rows < 0 ? 0 : image.height - rows;
  for (int r = top; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      const int sx = x + c, sy = y + r;
      if (sx < 0 || sy < 0 || sx >= screenWidth || sy >= screenHeight) continue;
      screen[static_cast<size_t>(sy) * screenWidth + sx] = static_cast<uint8_t>(image.shown(c, r));
    }
  }
}

}  // namespace testing_support::bmp
