// Picture files as people make them, and as the shell's picture loader
// draws them: it takes every pixel's value for one of the display's 16
// colour indexes and never looks at a file's palette, so most pictures made
// elsewhere draw in other colours than they show in any other program.
// Needs no machine and no file: the command line's --picture and --check
// call it with a file's bytes, and the web build links it too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shell {

// A picture as it looks: red, green, blue and alpha, 4 bytes a pixel, rows
// from the top.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The most pixels a picture read or made may have (a photo of 8000 x 4000
// fits); a larger one is refused before any room is taken for it.
inline constexpr int64_t kLargestPicture = int64_t{1} << 25;

enum class PictureFormat { Bmp, Icon, Png, Jpeg, Gif, Other };
// What a file is, by its first bytes.
PictureFormat FormatOf(std::span<const uint8_t> file);
// "a BMP file", "an icon file", "a PNG file", ...
const char* FormatName(PictureFormat format);

// A BMP file of any depth (1 to 32 bits, palettes, bit fields, RLE, rows
// stored from the top) or the largest image of an icon file, as it looks:
// its palette used, an icon's mask as transparency. False, with the reason
// in `error`, for anything else or a file cut short.
bool DecodeBmp(std::span<const uint8_t> file, RgbaImage& image, std::string& error);

// How the shell draws the picture file otherwise than it looks, each a
// reason that follows the picture's name ("is a PNG file, ...", "has 24
// bits a pixel: ..."); none when it draws exactly as it looks: a 4- or 8-bit
// picture of the 16 colours, each index with the colour the display gives
// it, laid out as the loader reads it.
std::vector<std::string> DrawsOtherwise(std::span<const uint8_t> file);

}  // namespace shell
