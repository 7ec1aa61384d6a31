// tresko --picture: PNG, JPEG and BMP files made into pictures the shell
// draws as they look, its refusals, and --check's word on the pictures
// tresko.ini names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "pc/machine/video.h"
#include "pictures/picture_file.h"
#include "support/bmp_files.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The span only points into the string and copies nothing, so the string must outlive it. Made
// keeps its bytes in a local for that reason.
std::span<const uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The 16 colours in columns, a row each, the last column transparent.
std::vector<uint8_t> ColourColumns(int width, int height) {
  const auto colours = pc::StandardColours();
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The columns start again at colour 0 after sixteen: a picture 17 wide shows all 16 colours
      // in x 0 to 15, and x 16 repeats colour 0 as the transparent column.
      const pc::Rgb c = colours[static_cast<size_t>(x % 16)];
      // Four bytes a pixel in the order PNG_FORMAT_RGBA expects. Alpha is only ever 0 or 255, so
      // no pixel needs blending.
      rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(x == width - 1 ? 0 : 255)});
    }
  }
  return rgba;
}

// Writes 8-bit RGBA through libpng's simplified interface. The row stride of 0 tells libpng to
// work it out from the width, so rgba must hold width * height * 4 bytes. A fatal assertion needs
// a void function and leaves only this helper: the test that called it goes on.
void WritePng(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) << png.message;
}

// Writes a JPEG of one flat colour, which is lossy even so: the values read back may be slightly
// off the ones given.
void WriteJpeg(const fs::path& path, int width, int height, const uint8_t rgb[3]) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are chosen from in_color_space, so that is set first; the quality comes after, or
  // the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  // Every line of the picture is the same, so a single row of width * 3 bytes is built and handed
  // over again for each scanline.
  for (int x = 0; x < width; ++x) row.insert(row.end(), rgb, rgb + 3);
  // jpeg_write_scanlines moves next_scanline on itself. jpeg_finish_compress needs all
  // image_height lines written before it.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing writes out what is still buffered, so the file is closed only afterwards.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// The picture made, as it looks: its indexes' colours, read back.
shell::RgbaImage Made(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  // The message after << is evaluated only when the expectation fails, that is when the list has
  // an entry, so [0] never reads an empty list.
  EXPECT_TRUE(shell::DrawsOtherwise(Span(bytes)).empty()) << shell::DrawsOtherwise(Span(bytes))[0];
  shell::RgbaImage image;
  std::string error;
  // These checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a function
  // that returns a value.
  EXPECT_TRUE(shell::DecodeBmp(Span(bytes), image, error)) << error;
  return image;
}

TEST(PictureTool, PngJpegAndBmpFilesBecomePicturesTheShellDraws) {
  ScratchDir dir;
  WritePng(dir / "columns.png", 17, 3, ColourColumns(17, 3));
  // Without dithering each source pixel that already is one of the 16 colours must come back
  // exactly, which is what allows the comparison of whole pictures below.
  CommandResult r = RunCommandLine(dir.path(), {"--picture", "columns.png", "columns.bmp", "--dither", "none"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "made columns.bmp: 17 x 3 pixels in the shell's 16 colours, no dithering, which the shell draws as they "
            "look\n  its transparent pixels are laid over black: the shell draws no transparency\n");
  const shell::RgbaImage made = Made(dir / "columns.bmp");
  // The expected picture is the source itself with only its last column changed; for y = 1 that
  // pixel starts at byte (17 + 16) * 4 = 132.
  std::vector<uint8_t> want = ColourColumns(17, 3);
  for (int y = 0; y < 3; ++y) {
    // The transparent column over black.
    uint8_t* clear = &want[(static_cast<size_t>(y) * 17 + 16) * 4];
    clear[0] = clear[1] = clear[2] = 0;
    clear[3] = 255;
  }
  EXPECT_EQ(made.rgba, want);

  // A JPEG of light red, whatever its compression made of it, is light red.
  const uint8_t lightRed[3] = {255, 85, 85};
  WriteJpeg(dir / "red.jpg", 24, 8, lightRed);
  // Only a width is given, so the height follows from the source's shape: 24 x 8 at width 12
  // becomes 12 x 4.
  r = RunCommandLine(dir.path(), {"--picture", "red.jpg", "red.bmp", "--size", "12"});
  ASSERT_EQ(r.status, 0) << r.err;
  const shell::RgbaImage red = Made(dir / "red.bmp");
  ASSERT_EQ(red.width, 12);
  ASSERT_EQ(red.height, 4);
  // Steps through the pixels four bytes at a time and looks at the green byte. Exactly 85
  // everywhere means that the small errors of the JPEG were drawn to the palette colour and not
  // dithered into others.
  for (size_t p = 0; p < red.rgba.size(); p += 4) EXPECT_EQ(red.rgba[p + 1], 85) << p;

  // A 24-bit BMP, which the shell would draw grey, made again in place.
  WriteFile(dir / "grey.bmp", bmp::Bmp(bmp::MakeImage(5, 5, 24, [](int, int) { return 0x00AA00u; })));
  // Source and target are the same file, so it must be read in full before it is replaced. With
  // both sides given the shape is not kept: 5 x 5 becomes 10 x 2.
  r = RunCommandLine(dir.path(), {"--picture", "grey.bmp", "grey.bmp", "--size", "10x2", "--dither", "ordered"});
  ASSERT_EQ(r.status, 0) << r.err;
  const shell::RgbaImage green = Made(dir / "grey.bmp");
  EXPECT_EQ(green.width, 10);
  EXPECT_EQ(green.height, 2);
  // The green byte of the first pixel: 0xAA is 170.
  EXPECT_EQ(green.rgba[1], 170);
}

TEST(PictureTool, WhatItRefuses) {
  ScratchDir dir;
  WritePng(dir / "ok.png", 2, 2, ColourColumns(2, 2));
  // Nothing but the signature is real here, which is enough for the tool to name the format it
  // refuses.
  WriteFile(dir / "anim.gif", "GIF89a" + std::string(30, '\0'));
  // The PNG signature and header chunk take 33 bytes, so 40 leave the size readable and cut the
  // file off just into the next chunk.
  WriteFile(dir / "cut.png", ReadFile(dir / "ok.png").substr(0, 40));
  // The content need not be a picture: it is only a known text, to show after the failed run that
  // the file was not touched.
  WriteFile(dir / "kept.bmp", "the picture before");
  // Status 1 goes with files that cannot be read, used or written, status 2 with arguments that
  // make no sense together. Where `says` stops short of a line's end, the rest of the message is
  // left unchecked.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--picture", "none.png", "x.bmp"}, 1, "tresko: cannot read the picture none.png: No such file or directory\n"},
      {{"--picture", "anim.gif", "x.bmp"},
       1,
       "tresko: anim.gif is a GIF file: --picture reads PNG, JPEG, BMP and icon files\n"},
      {{"--picture", "cut.png", "kept.bmp"}, 1, "tresko: cut.png cannot be read as a PNG file: "},
      {{"--picture", "ok.png", "ok.png"},
       1,
       "tresko: the picture made is a BMP file: name it ok.png.bmp or the like\n"},
      {{"--picture", "ok.png", "no/such/dir/x.bmp"}, 1, "tresko: cannot write no/such/dir/x.bmp: "},
      {{"--picture", "ok.png"}, 2, "tresko: --picture takes the picture to read and the BMP file to make\n"},
      {{"--picture", "ok.png", "x.bmp", "--size", "0x5"}, 2, "tresko: --size takes WIDTHxHEIGHT or WIDTH"},
      {{"--picture", "ok.png", "x.bmp", "--dither", "floyd"}, 2, "tresko: --dither takes ordered, diffusion or none\n"},
      {{"--picture", "ok.png", "x.bmp", "--headless"},
       2,
       "tresko: --picture makes a picture and starts nothing: only --size and --dither go with it\n"},
      {{"--size", "64"}, 2, "tresko: --size and --dither go with --picture\n"},
  };
  for (const auto& c : cases) {
    // Each case needs at least two arguments for this label.
    SCOPED_TRACE(c.args[1]);
    const CommandResult r = RunCommandLine(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    // Compares only the start of the message. If it is shorter than `says`, substr returns what
    // there is and the comparison fails without throwing.
    EXPECT_EQ(r.err.substr(0, c.says.size()), c.says) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A picture that could not be made leaves the file it was to replace,
  // and no other file behind.
  EXPECT_EQ(ReadFile(dir / "kept.bmp"), "the picture before");
  std::vector<std::string> names;
  // Directory order is unspecified, hence the sort. The four names are exactly the inputs written
  // above, so x.bmp or a temporary file left by any case would show up here.
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"anim.gif", "cut.png", "kept.bmp", "ok.png"}));
}

// --check says which pictures tresko.ini names draw otherwise than they
// look, and how to make ones that do not.
TEST(PictureTool, CheckNamesThePicturesThatDrawOtherwise) {
  StartDir start;
  // The values are the lines of tresko.ini in order: the third switches the wallpaper on, the
  // fourth names it and the fifth names the icons' picture.
  start.Config({"12", "-", "1", "wall.png", "icon.bmp"});
  WritePng(start / "gfx" / "wall.png", 4, 4, ColourColumns(4, 4));
  WriteFile(start / "gfx" / "icon.bmp", bmp::Bmp(bmp::MakeImage(4, 4, 24, [](int, int) { return 0xFFu; })));
  CommandResult r = RunCommandLine(start.root(), {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "gfx/wall.png: the wallpaper is a PNG file, which the shell does not draw: it draws BMP and icon files; "
            "tresko --picture gfx/wall.png gfx/wall.bmp makes a picture of it that draws as it looks, for "
            "tresko.ini to name\n"
            "gfx/icon.bmp: the icons' picture has 24 bits a pixel: the shell loads a grey ramp into the display's "
            "colours, which turns the whole screen grey, and draws each pixel's blue byte as a colour index; tresko "
            "--picture gfx/icon.bmp gfx/icon.bmp makes a picture of it that draws as it looks\n"
            "checked 1 script: 2 findings\n");

  // Made again, they draw as they look; a wallpaper switched off is not
  // drawn at all, a picture name with a wildcard ends the shell.
  ASSERT_EQ(RunCommandLine(start.root(), {"--picture", "gfx/icon.bmp", "gfx/icon.bmp"}).status, 0);
  // The wallpaper is still the PNG complained of above, but with the third line at 0 only the
  // icons' picture is left to report.
  start.Config({"12", "-", "0", "wall.png", "i*.bmp"});
  r = RunCommandLine(start.root(), {"--check"});
  EXPECT_EQ(r.out,
            "tresko.ini:5: the icons' picture `i*.bmp` is no file name DOS can open: the shell ends with a run-time "
            "error (Bad file name) at start-up\n"
            "checked 1 script: 1 finding\n");
  // wall.bmp does not exist yet when the configuration names it; it has to be made before the next
  // --check.
  start.Config({"12", "-", "1", "wall.bmp", "icon.bmp"});
  ASSERT_EQ(RunCommandLine(start.root(), {"--picture", "gfx/wall.png", "gfx/wall.bmp"}).status, 0);
  r = RunCommandLine(start.root(), {"--check"});
  EXPECT_EQ(r.out, "checked 1 script: nothing found\n");
  // Status 0 goes with no findings, as 1 did with the two above.
  EXPECT_EQ(r.status, 0);
}

}  // namespace
