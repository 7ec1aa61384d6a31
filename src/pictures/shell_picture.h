// Pictures made for the shell: any picture, as it looks, scaled and turned
// into the display's 16 colours, written as the 4-bit BMP file the shell's
// loader draws exactly as it looks (its palette holds the same colours, so
// other programs show it alike). Needs no machine, no file and no image
// library: the command line's --picture decodes the file and calls it, and
// the web build links it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_file.h"

namespace shell {

enum class Dither {
  None,       // each pixel the nearest of the 16 colours: flat areas stay flat
  Ordered,    // a fixed 8 x 8 pattern: steady, good for drawings and gradients
  Diffusion,  // each pixel's error spread to its neighbours: best for photos
};

struct ShellPictureOptions {
  // The size made: the picture's own when both are 0; one of them alone
  // keeps the picture's proportions.
  int width = 0, height = 0;
  Dither dither = Dither::Diffusion;
};

// A picture in the 16 colours: one index a pixel, rows from the top.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> indexes;
};

// The largest side the shell's loader reads.
inline constexpr int kLargestSide = 32767;

// `image` scaled to the size asked (each new pixel the average of what it
// covers), laid over black where it is transparent (the shell draws no
// transparency) and turned into the 16 colours. False, with the reason in
// `error`, for a size of more than kLargestSide or kLargestPicture pixels.
bool ToShellColours(const RgbaImage& image, const ShellPictureOptions& options, IndexedImage& out, std::string& error);

// The 4-bit BMP file of an indexed image, as the shell's loader reads one:
// a 40-byte header, the 16 colours, then the rows.
std::vector<uint8_t> FourBitBmp(const IndexedImage& image);

}  // namespace shell
