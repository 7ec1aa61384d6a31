/*
 * Writes pictures as PNG files through libpng, either palette indexes with sixteen colours or
 * plain RGB triples. Both writers take the same path: create the libpng structures, set the error
 * return point, describe the picture, hand over row pointers and close the file. Each failure
 * releases what was acquired so far and returns false with a message that begins with the file's
 * name.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

bool WriteIndexedPng(const std::string& hostPath, const Frame& frame, std::string& error) {
  std::FILE* file = std::fopen(hostPath.c_str(), "wb");
  if (file == nullptr) {
    error = hostPath + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // libpng accepts null pointers here, so one branch serves a failure of either structure.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = hostPath + ": out of memory";
    return false;
  }
  // Built before setjmp: a longjmp out of libpng must not skip the destructor of a vector
  // constructed after it.
  std::vector<png_bytep> rows(static_cast<size_t>(frame.height));
  // libpng reports an error by jumping back here, where setjmp then returns nonzero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = hostPath + ": cannot write the picture";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = frame.palette[i].r;
    palette[i].green = frame.palette[i].g;
    palette[i].blue = frame.palette[i].b;
  }
  png_set_PLTE(png, info, palette, 16);
  for (int y = 0; y < frame.height; ++y) {
    // The rows point into the frame without copying, so its pixels must stay put until
    // png_write_png returns. The cast only satisfies libpng's type.
    rows[y] = const_cast<png_bytep>(frame.pixels + static_cast<size_t>(y) * frame.width);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can first show here.
  if (std::fclose(file) != 0) {
    error = hostPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Takes over `file` and closes it on success and failure alike, so the caller must not close it
// again. `name` serves only the messages.
bool WriteRgbPng(std::FILE* file, const std::string& name, int width, int height, const uint8_t* rgb,
                 std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = name + ": out of memory";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = name + ": cannot write the picture";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Three bytes per pixel: at width 320, row 2 starts at byte 1920.
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform
