// Pictures for the page's uploads (web/js/convert.js): how the shell would
// draw a file otherwise than it looks, and the 4-bit BMP that tresko
// --picture makes of a picture, so that the page keeps the same bytes. The
// browser decodes PNG, JPEG and GIF files to pixels; BMP and icon files are
// decoded here, as --picture decodes them.
//
// The page puts a file's bytes, or a picture's pixels, where
// web_picture_buffer says, then asks. Nothing here touches the machine or a
// file, so the page calls these as Module._web_picture_* while the shell
// runs (ccall would wait for the shell's own wait to end). What they return
// stays valid until the next call.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pictures/picture_file.h"
#include "pictures/shell_picture.h"

namespace {

std::vector<uint8_t> g_buffer;
std::vector<uint8_t> g_made;
std::string g_said;

std::span<const uint8_t> Buffered(int length) {
  return std::span(g_buffer.data(), std::min(g_buffer.size(), static_cast<size_t>(std::max(length, 0))));
}

int Make(int length, int width, int height, int madeWidth, int madeHeight, int dither) {
  shell::RgbaImage image;
  if (madeWidth < 0 || madeHeight < 0) {
    g_said = "a size of no pixels";
    return 0;
  }
  if (width == 0) {
    if (!shell::DecodeBmp(Buffered(length), image, g_said)) return 0;
  } else {
    if (width < 0 || height <= 0 || int64_t{width} * height > shell::kLargestPicture ||
        g_buffer.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
      g_said = "its pixels are not those of a picture of that size";
      return 0;
    }
    image.width = width;
    image.height = height;
    image.rgba = std::move(g_buffer);
  }
  g_buffer = {};
  shell::ShellPictureOptions options;
  options.width = madeWidth;
  options.height = madeHeight;
  options.dither = dither == 0   ? shell::Dither::None
                   : dither == 1 ? shell::Dither::Ordered
                                 : shell::Dither::Diffusion;
  shell::IndexedImage made;
  if (!shell::ToShellColours(image, options, made, g_said)) return 0;
  g_made = shell::FourBitBmp(made);
  return static_cast<int>(g_made.size());
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* web_picture_buffer(int length) {
  g_buffer.assign(static_cast<size_t>(std::max(length, 0)), 0);
  return g_buffer.data();
}

// The ways the file of `length` bytes in the buffer draws otherwise than it
// looks, a line each, each following the file's name ("is a PNG file,
// ..."); none when the shell draws it as it looks.
EMSCRIPTEN_KEEPALIVE const char* web_picture_otherwise(int length) {
  g_said.clear();
  for (const std::string& why : shell::DrawsOtherwise(Buffered(length))) g_said += why + "\n";
  return g_said.c_str();
}

// Makes the picture in the buffer into the 4-bit BMP the shell draws as it
// looks: `width` x `height` RGBA pixels, or with a width of 0 a BMP or icon
// file of `length` bytes. `madeWidth` and `madeHeight` are --size's (0 for
// the picture's own), `dither` 0 none, 1 ordered, 2 diffusion. Returns the
// BMP's length, its bytes at web_picture_made(); 0 when it cannot be made,
// the reason at web_picture_said(). The buffer is used up.
EMSCRIPTEN_KEEPALIVE int web_picture_make(int length, int width, int height, int madeWidth, int madeHeight,
                                          int dither) {
  g_made.clear();
  g_said.clear();
  try {
    return Make(length, width, height, madeWidth, madeHeight, dither);
  } catch (const std::bad_alloc&) {
    // A picture near the largest read takes more than the page's memory.
    g_buffer = {};
    g_made = {};
    g_said = "the page has not the memory for a picture that large: choose a smaller size";
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_picture_made() { return g_made.data(); }

EMSCRIPTEN_KEEPALIVE const char* web_picture_said() { return g_said.c_str(); }

}  // extern "C"
