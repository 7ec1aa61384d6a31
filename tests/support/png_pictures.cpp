// The test pictures' PNG files, read and written with libpng, for the
// tests that link it (the PC's own do not: null_machine.cpp).
#include <png.h>

#include <algorithm>
#include <cstdio>

#include "hosts/native/png_writer.h"
#include "support/pictures.h"

namespace testing_support {

namespace fs = std::filesystem;

bool ReadPng(const fs::path& path, Picture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports a fatal error by jumping back to this setjmp, so a damaged file comes out here
  // and returns false. The null tests stand first because png_jmpbuf needs a live png struct.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  // With no transform asked for, only an 8-bit palette image has one index byte per pixel. Others
  // are refused before `picture` is touched.
  bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
  if (ok) {
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
      // The rows belong to libpng and go with the read struct, so they are copied before it is
      // destroyed. In a 640-wide picture, (3, 2) lands at 2 * 640 + 3 = 1283.
      std::copy(rows[y], rows[y] + picture.width, picture.pixels.begin() + static_cast<long>(y) * picture.width);
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    picture.palette.clear();
    for (int i = 0; i < count; ++i) {
      picture.palette.insert(picture.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

bool WritePicture(const fs::path& file, int width, int height, const std::vector<uint8_t>& pixels,
                  const std::array<pc::Rgb, 16>& palette, std::string& error) {
  std::vector<uint8_t> shown(pixels);
  // The palette has 16 entries, so an index such as 255 becomes 15. The clamping is done on a
  // copy, which must outlive the write because the frame only points into it.
  for (uint8_t& p : shown) p = std::min<uint8_t>(p, 15);
  pc::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels = shown.data();
  frame.palette = palette;
  std::error_code ignored;
  // A failure here is not reported by itself; the result is the writer's alone.
  fs::create_directories(file.parent_path(), ignored);
  return hosts::WriteIndexedPng(file.string(), frame, error);
}

}  // namespace testing_support
