/*
 * Turns a picture file into a 16-colour BMP for the shell and parses the options for doing so.
 * MakePicture reads the whole file into memory, decodes it by its format to RGBA pixels, has them
 * reduced to the shell's colours and replaces the output only when all of that has worked. The
 * helpers report failure as false with a reason in an error string, which MakePicture puts into
 * one message on stderr and an exit code of 1. Both the file's size and the picture's pixel count
 * are limited, the latter before room for the PNG or JPEG pixels is allocated.
 */
#include "private/picture_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "pc/dos/replace_file.h"
#include "pictures/picture_file.h"

namespace cli {

namespace {

using shell::RgbaImage;

// A picture file larger than this is refused before it is read.
constexpr off_t kLargestFile = off_t{256} << 20;

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    // The reason is taken before close, which may set errno itself.
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > kLargestFile) {
    error = S_ISREG(st.st_mode) ? "larger than 256 MB" : "no ordinary file";
    close(fd);
    return false;
  }
  // The size is fixed here: what is appended to the file later is not read, and a file that
  // shrinks ends the loop below with an error instead of leaving zeros at the end.
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "it got shorter while it was read";
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

std::string TooLarge(uint64_t width, uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels is more than the " +
         std::to_string(shell::kLargestPicture) + " read";
}

bool DecodePng(const std::vector<uint8_t>& file, RgbaImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_memory(&png, file.data(), file.size()) != 0;
  // The first call has read only the header, so the size is known before any pixel memory is
  // taken. The product is made in 64 bits, as two 32-bit sides can overflow 32.
  if (ok && uint64_t{png.width} * png.height > static_cast<uint64_t>(shell::kLargestPicture)) {
    error = TooLarge(png.width, png.height);
    png_image_free(&png);
    return false;
  }
  if (ok) {
    // libpng converts whatever the file holds, palette or grey too, to 8-bit RGBA. The row stride
    // of 0 below means rows packed without gaps.
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
  }
  if (!ok) error = png.message;
  png_image_free(&png);
  return ok;
}

// The manager has to stay the first member: libjpeg hands back only a pointer to it, which
// JpegFailed casts to the whole struct to reach the jump buffer and the message.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's own handler, which would end the program. libjpeg does not expect this
// function to return, so it jumps back to the setjmp in DecodeJpeg.
[[noreturn]] void JpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings of a damaged file are not said: what can be read is used.
void JpegWarning(j_common_ptr /*info*/) {}

// No object with a destructor lives in this frame past setjmp: libjpeg
// reports its errors by longjmp.
bool DecodeJpeg(const std::vector<uint8_t>& file, RgbaImage& image, std::string& error) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFailed;
  errors.manager.output_message = JpegWarning;
  // Reached a second time, with 1, when libjpeg fails or the picture is too large; both leave
  // their reason in errors.message.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    error = errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  if (uint64_t{info.image_width} * info.image_height > static_cast<uint64_t>(shell::kLargestPicture)) {
    // The text is copied into the plain buffer so that the temporary string is destroyed at the
    // end of this statement, before the jump, which would skip its destructor.
    std::snprintf(errors.message, sizeof errors.message, "%s", TooLarge(info.image_width, info.image_height).c_str());
    std::longjmp(errors.jump, 1);
  }
  // libjpeg turns YCCK into CMYK but neither into RGB, so those pixels are fetched as CMYK and
  // converted below. Both output formats take 4 bytes a pixel, so one buffer serves for either.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.rgba.resize(size_t{info.output_width} * info.output_height * 4);
  // jpeg_read_scanlines moves output_scanline on, which ends the loop and places the next row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgba.data() + size_t{info.output_scanline} * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (cmyk) {
    // Adobe's files store the inks inverted, as most CMYK files are.
    const bool inverted = info.saw_Adobe_marker;
    for (size_t p = 0; p < image.rgba.size(); p += 4) {
      uint8_t* px = &image.rgba[p];
      const int k = inverted ? px[3] : 255 - px[3];
      // Each colour is its light scaled by the light black leaves. Inverted bytes 200, 100, 50
      // with k 128 give 100, 50, 25; stored the plain way the same pixel is 55, 155, 205 with
      // black 127.
      for (int i = 0; i < 3; ++i) px[i] = static_cast<uint8_t>((inverted ? px[i] : 255 - px[i]) * k / 255);
      px[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

const char* DitherName(shell::Dither dither) {
  switch (dither) {
    case shell::Dither::None:
      return "no dithering";
    case shell::Dither::Ordered:
      return "ordered dithering";
    case shell::Dither::Diffusion:
      break;
  }
  return "error diffusion";
}

bool EndsWithBmp(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // At least one character has to stand before the ending: "a.BMP" passes, while ".bmp" alone does
  // not.
  if (name.size() < 5) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".bmp";
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "tresko: %s\n", why.c_str());
  return 1;
}

}  // namespace

// An option other than --dither is taken as --size. The options are changed only when the value is
// accepted.
bool ParsePictureOption(const std::string& option, const std::string& value, shell::ShellPictureOptions& options,
                        std::string& error) {
  if (option == "--dither") {
    if (value == "none") {
      options.dither = shell::Dither::None;
    } else if (value == "ordered") {
      options.dither = shell::Dither::Ordered;
    } else if (value == "diffusion") {
      options.dither = shell::Dither::Diffusion;
    } else {
      error = "--dither takes ordered, diffusion or none";
      return false;
    }
    return true;
  }
  // WxH, or W alone.
  int width = 0, height = 0;
  char extra = 0;
  // The last %c catches trailing text: "320x200" reads 2 items and "320x200a" reads 3, which is
  // refused. "320" and "320x" both read 1, so the digit check is what refuses the second.
  const int read = std::sscanf(value.c_str(), "%5dx%5d%c", &width, &height, &extra);
  const bool whole = read == 2 || (read == 1 && value.find_first_not_of("0123456789") == std::string::npos);
  if (!whole || width < 1 || width > shell::kLargestSide ||
      (read == 2 && (height < 1 || height > shell::kLargestSide))) {
    error = "--size takes WIDTHxHEIGHT or WIDTH, from 1 to " + std::to_string(shell::kLargestSide) + " pixels";
    return false;
  }
  options.width = width;
  // A height of 0 stands for one that was not given.
  options.height = read == 2 ? height : 0;
  return true;
}

int MakePicture(const std::string& in, const std::string& out, const shell::ShellPictureOptions& options) {
  if (!EndsWithBmp(out)) return Failed("the picture made is a BMP file: name it " + out + ".bmp or the like");
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadFile(in, file, error)) return Failed("cannot read the picture " + in + ": " + error);
  // The format is told from the bytes, not the name, so a PNG named x.jpg is still read as PNG.
  const shell::PictureFormat format = shell::FormatOf(file);
  RgbaImage image;
  bool read = false;
  switch (format) {
    case shell::PictureFormat::Png:
      read = DecodePng(file, image, error);
      break;
    case shell::PictureFormat::Jpeg:
      read = DecodeJpeg(file, image, error);
      break;
    case shell::PictureFormat::Bmp:
    case shell::PictureFormat::Icon:
      read = shell::DecodeBmp(file, image, error);
      break;
    default:
      return Failed(in + " is " + shell::FormatName(format) + ": --picture reads PNG, JPEG, BMP and icon files");
  }
  if (!read) return Failed(in + " cannot be read as " + shell::FormatName(format) + ": " + error);
  shell::IndexedImage made;
  if (!shell::ToShellColours(image, options, made, error)) return Failed("cannot make " + out + ": " + error);
  const std::vector<uint8_t> bmp = shell::FourBitBmp(made);
  if (!pc::ReplaceFile(out, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()), nullptr, error)) {
    return Failed("cannot write " + out + ": " + error);
  }
  bool clear = false;
  // Looks at each pixel's alpha byte, the fourth, and stops at the first that is not fully opaque.
  for (size_t p = 3; p < image.rgba.size() && !clear; p += 4) clear = image.rgba[p] < 255;
  std::printf("made %s: %d x %d pixels in the shell's 16 colours, %s, which the shell draws as they look\n",
              out.c_str(), made.width, made.height, DitherName(options.dither));
  if (clear) std::puts("  its transparent pixels are laid over black: the shell draws no transparency");
  if (made.width > 640 || made.height > 480)
    std::puts("  it is larger than the 640 x 480 screen, which shows its top left");
  return 0;
}

}  // namespace cli
