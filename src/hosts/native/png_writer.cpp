/*
 * Encodes a picture with libpng into an already open C stream. The public functions differ only in
 * what they pass to WritePng: indexed pictures give one byte a pixel and the frame's palette, RGB
 * ones three bytes and no palette. WritePng owns the stream from the call on and closes it on
 * every path, so a caller must not use or close it afterwards.
 */
#include "hosts/native/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hosts {
namespace {

// Writes rows of `rowBytes` bytes from `pixels` as a PNG of `colourType`
// (with `palette` when it has one) to `file`, and closes it.
bool WritePng(std::FILE* file, const std::string& name, int width, int height, int colourType, const uint8_t* pixels,
              size_t rowBytes, const std::array<pc::Rgb, 16>* palette, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = name + ": out of memory";
    return false;
  }
  // Built before setjmp, so a libpng error that jumps back there skips no destructor; the return
  // then frees it as usual.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // With no error handlers given, libpng reports a failure in any later call by jumping back here,
  // where setjmp returns non-zero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = name + ": cannot write the picture";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  if (palette != nullptr) {
    for (int i = 0; i < 16; ++i) colours[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    png_set_PLTE(png, info, colours, 16);
  }
  // libpng takes non-const row pointers but only reads them when writing. Rows are rowBytes apart:
  // a 640-pixel RGB row takes 1920 bytes, so row 2 starts at byte 3840.
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can first show up here.
  if (std::fclose(file) != 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& hostPath, const pc::Frame& frame, std::string& error) {
  std::FILE* file = std::fopen(hostPath.c_str(), "wb");
  if (file == nullptr) {
    error = hostPath + ": " + std::strerror(errno);
    return false;
  }
  return WriteIndexedPng(file, hostPath, frame, error);
}

bool WriteIndexedPng(std::FILE* file, const std::string& name, const pc::Frame& frame, std::string& error) {
  return WritePng(file, name, frame.width, frame.height, PNG_COLOR_TYPE_PALETTE, frame.pixels,
                  static_cast<size_t>(frame.width), &frame.palette, error);
}

bool WriteRgbPng(std::FILE* file, const std::string& name, int width, int height, const uint8_t* rgb,
                 std::string& error) {
  return WritePng(file, name, width, height, PNG_COLOR_TYPE_RGB, rgb, static_cast<size_t>(width) * 3, nullptr, error);
}

}  // namespace hosts
