// Picture files: what the checks say of a file held to what the shell's own
// loader draws of it, and pictures made for the shell drawn by that loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/bmp_loader.h"
#include "pc/dos/names.h"
#include "pc/machine/video.h"
#include "pictures/picture_file.h"
#include "pictures/shell_picture.h"
#include "support/bmp_files.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support::bmp;
using shell::RgbaImage;
using testing_support::BootedMachine;
using testing_support::Screen;

// Only a view of the string's bytes. A temporary string may be passed when the span is used up
// within the same full expression, as the calls below do.
std::span<const uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The 16 colours as a palette of a file: blue, green, red, 0.
std::string StandardPalette(int entries = 16, bool windowsOrder = false) {
  // Each entry takes four bytes, so 16 entries make 64 bytes and 256 make 1024. Beyond 16 the
  // colours repeat, which fills an 8-bit palette.
  const auto colours = pc::StandardColours();
  std::string out;
  for (int i = 0; i < entries; ++i) {
    // Windows's 16 colours put red where the display has blue, at half
    // strength rather than two thirds.
    pc::Rgb c = colours[static_cast<size_t>(i % 16)];
    // Red and blue trade places and 170 becomes 128, so blue (0, 0, 170) turns into (128, 0, 0).
    if (windowsOrder)
      c = {c.b == 170 ? uint8_t{128} : c.b, c.g == 170 ? uint8_t{128} : c.g, c.r == 170 ? uint8_t{128} : c.r};
    out += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\0'};
  }
  return out;
}

// A BMP file as another program might write it.
struct BmpParts {
  // The tests fill these members by position, as in {image, palette, 40, 0, true}, so their order
  // must stay as it is.
  Image image;
  std::string palette;  // as stored; for 4 and 8 bits
  int headerSize = 40;
  // With 0 the format takes the full palette for the bit count, so an 8-bit file with fewer than
  // 256 entries has to state its number.
  int colourCount = 0;  // the header's count of palette entries
  bool topDown = false;
};
std::string Build(const BmpParts& p) {
  // These fields add up to 40 bytes. A negative height is how the format marks rows stored from
  // the top.
  std::string header = Le32(p.headerSize) + Le32(p.image.width) + Le32(p.topDown ? -p.image.height : p.image.height) +
                       Le16(1) + Le16(p.image.bitCount) + Le32(0) + Le32(0) + Le32(2835) + Le32(2835) +
                       Le32(p.colourCount) + Le32(0);
  // A larger header, such as 124 bytes, is filled up with zeros.
  header.resize(static_cast<size_t>(p.headerSize), '\0');
  std::string rows = PixelRows(p.image);
  if (p.topDown) {
    const size_t row = static_cast<size_t>(RowBytes(p.image.width, p.image.bitCount));
    std::string flipped;
    // Copies the rows from last to first. The size of the rows must be a multiple of row, or the
    // unsigned counter would step past 0.
    for (size_t at = rows.size(); at > 0; at -= row) flipped += rows.substr(at - row, row);
    rows = flipped;
  }
  // The usual 4-bit file has its rows at 14 + 40 + 64 = 118. A header of 124 bytes moves them to
  // 202, and a palette of 8 entries to 86, the numbers that the expected messages name.
  const int64_t offset = 14 + static_cast<int64_t>(header.size() + p.palette.size());
  return "BM" + Le32(offset + static_cast<int64_t>(rows.size())) + Le32(0) + Le32(offset) + header + p.palette + rows;
}

Image Pattern(int width, int height, int bits, int colours = 16) {
  // Values run along both axes, so swapped or shifted rows show. At 20 by 3 with 40 colours the
  // largest is 19 + 2 * 2 = 23, which gives the case that needs indexes above 15.
  return MakeImage(width, height, bits, [=](int c, int r) { return static_cast<uint32_t>((c + 2 * r) % colours); });
}

// An icon file of one image in the 16 colours, `clear` pixels of its mask set.
std::string Icon(const Image& image, int clear = 0) {
  std::string ico = Ico({image});
  // The palette follows the 6-byte file header, one 16-byte directory entry and the 40-byte image
  // header. This holds only for a single image with 16 palette entries.
  ico.replace(6 + 16 + 40, 64, StandardPalette());
  // The mask ends the file, with one bit a pixel and rows padded to 32 bits: 16 by 16 pixels take
  // 4 * 16 = 64 bytes.
  const size_t mask = ico.size() - static_cast<size_t>((image.width + 31) / 32 * 4 * image.height);
  // Bits are set from the highest down, so 3 gives 0xE0 in the mask's first byte. The count must
  // not exceed the image's width, or it would run out of the first stored row.
  for (int k = 0; k < clear; ++k) ico[mask + static_cast<size_t>(k / 8)] |= static_cast<char>(0x80 >> (k % 8));
  return ico;
}

// A picture of 1 bit a pixel: a 4-bit file read with another bit count.
std::string OneBit() {
  std::string file = Build({Pattern(8, 4, 4), StandardPalette()});
  // Byte 28 is the bit count: the 14-byte file header, then 14 bytes of sizes and planes. The rows
  // themselves stay as they were.
  Poke16(file, 28, 1);
  return file;
}

// Whether the shell's loader draws the file exactly as it looks: every
// pixel of the picture as it looks, at (0, 0) of a black screen, shows its
// colour (an opaque one) on the display.
bool DrawnAsItLooks(const std::string& bytes) {
  RgbaImage look;
  std::string error;
  // A file that cannot be decoded has no look to compare with, so it counts as not drawn as it
  // looks.
  if (!shell::DecodeBmp(Span(bytes), look, error)) return false;
  BootedMachine m;
  testing_support::WriteFile(m.start / "gfx" / "p.bmp", bytes);
  shell::LoadBitmap(0, 0, pc::CurrentPath() + "\\gfx\\p.bmp");
  const std::vector<uint8_t> screen = Screen();
  const auto shown = pc::ShownPalette();
  for (int y = 0; y < look.height; ++y) {
    for (int x = 0; x < look.width; ++x) {
      const uint8_t* px = &look.rgba[(static_cast<size_t>(y) * look.width + x) * 4];
      const pc::Rgb c = shown[screen[static_cast<size_t>(y) * pc::ScreenWidth() + x]];
      // The tolerance of 32 is below the 42 between strengths 170 and 128, so the palette in
      // Windows's order is noticed. A pixel that is not opaque fails at once, whatever the screen
      // shows.
      if (px[3] != 255 || std::abs(px[0] - c.r) > 32 || std::abs(px[1] - c.g) > 32 || std::abs(px[2] - c.b) > 32) {
        return false;
      }
    }
  }
  return true;
}

TEST(PictureFiles, TheChecksSayWhatTheLoaderDrawsOtherwise) {
  struct Case {
    const char* what;
    std::string file;
    const char* says;  // in the first reason; empty when it draws as it looks
  };
  std::string rle8 = Build({Pattern(4, 2, 8), StandardPalette(256)});
  rle8.replace(14 + 16, 4, Le32(1));  // compression: RLE8
  // Keeps everything up to the end of the palette and replaces the rows. The length 8 is given
  // because the data contains zero bytes, where a plain C string would end.
  rle8 = rle8.substr(0, 14 + 40 + 1024) + std::string("\x04\x01\x00\x00\x04\x02\x00\x01", 8);
  // For the rows cut short, 8 pixels of 4 bits take 4 bytes, so 118 + 4 * 3 keeps three rows. Rows
  // are stored from the bottom, hence the bottom 3 of 8.
  const Case cases[] = {
      {"4 bits in the 16 colours", Build({Pattern(7, 5, 4), StandardPalette()}), ""},
      {"8 bits in the 16 colours", Build({Pattern(6, 3, 8), StandardPalette(256)}), ""},
      {"8 bits of few palette entries", Build({Pattern(6, 3, 8, 12), StandardPalette(12), 40, 12}), ""},
      {"an icon in the 16 colours", Icon(Pattern(16, 16, 4)), ""},
      {"the 16 colours in Windows's order", Build({Pattern(7, 5, 4), StandardPalette(16, true)}),
       "draws in other colours: the shell ignores its palette"},
      {"8-bit values above 15", Build({Pattern(20, 3, 8, 40), StandardPalette(256)}),
       "of colour indexes above 15, which the shell draws white"},
      {"24 bits", Bmp(MakeImage(4, 4, 24, [](int, int) { return 0xAA0000u; })), "has 24 bits a pixel"},
      {"a larger header", Build({Pattern(7, 5, 4), StandardPalette(), 124}), "has its rows at byte 202"},
      {"a short palette", Build({Pattern(7, 5, 4, 8), StandardPalette(8), 40, 8}), "has its rows at byte 86"},
      {"rows from the top", Build({Pattern(7, 5, 4), StandardPalette(), 40, 0, true}), "stores its rows from the top"},
      {"RLE8", rle8, "is compressed (RLE8)"},
      {"1 bit", OneBit(), "has 1 bits a pixel"},
      {"rows cut short", Build({Pattern(8, 8, 4), StandardPalette()}).substr(0, 118 + 4 * 3),
       "draws only the bottom 3 of its 8 rows"},
      {"an icon with a transparent corner", Icon(Pattern(16, 16, 4), 3), "has 3 transparent pixels"},
      {"an icon of two images", Ico({Pattern(16, 16, 4), Pattern(8, 8, 4, 3)}), "holds 2 images"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> reasons = shell::DrawsOtherwise(Span(c.file));
    // Ties the two together in both directions: a reason for a file that draws well fails here,
    // and so does silence about one that does not.
    EXPECT_EQ(reasons.empty(), DrawnAsItLooks(c.file)) << (reasons.empty() ? "" : reasons[0]);
    if (*c.says == '\0') {
      EXPECT_TRUE(reasons.empty()) << reasons[0];
    } else {
      ASSERT_FALSE(reasons.empty());
      EXPECT_NE(reasons[0].find(c.says), std::string::npos) << reasons[0];
    }
  }
}

TEST(PictureFiles, FilesThatAreNoPicturesTheShellDraws) {
  // The signatures that contain or are followed by zero bytes are built with an explicit length,
  // and 20 more bytes keep those files from being merely too short like "BM".
  const struct {
    std::string file;
    const char* says;
  } cases[] = {
      {"", "is empty: the shell draws nothing, and deletes it"},
      {"BM", "is too short"},
      {std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0'), "is a PNG file, which the shell does not draw"},
      {std::string("\xff\xd8\xff\xe0", 4) + std::string(20, '\0'), "is a JPEG file"},
      {"GIF89a" + std::string(20, '\0'), "is a GIF file"},
      {"hello, world", "is neither a BMP file nor an icon file"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> reasons = shell::DrawsOtherwise(Span(c.file));
    // Exactly one reason: once a file is no picture at all, no further complaints may follow.
    ASSERT_EQ(reasons.size(), 1u) << c.says;
    EXPECT_NE(reasons[0].find(c.says), std::string::npos) << reasons[0];
  }
}

TEST(PictureFiles, BmpFilesAreReadAsTheyLook) {
  // The same picture stored five ways reads the same.
  const Image image = Pattern(9, 4, 4);
  RgbaImage want;
  std::string error;
  ASSERT_TRUE(shell::DecodeBmp(Span(Build({image, StandardPalette()})), want, error)) << error;
  // The 8-bit version reuses the 4-bit picture's pixel values and states its 16 entries; the icon
  // has no mask bit set, so its alpha must match as well.
  const std::string ways[] = {
      Build({image, StandardPalette(), 124}),
      Build({image, StandardPalette(), 40, 0, true}),
      Build({Image{9, 4, 8, image.pixels}, StandardPalette(16), 40, 16}),
      Icon(image),
  };
  for (const std::string& file : ways) {
    RgbaImage got;
    ASSERT_TRUE(shell::DecodeBmp(Span(file), got, error)) << error;
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.rgba, want.rgba);
  }
  // Broken files are refused with a reason, never read past their end.
  const std::string whole = Build({image, StandardPalette()});
  // The cuts fall in turn before any byte, in the file header, in the image header, in the palette
  // and in the last row, one byte short of the 150 in the whole file.
  for (size_t length : {size_t{0}, size_t{10}, size_t{30}, size_t{60}, whole.size() - 1}) {
    RgbaImage got;
    // Emptied each time, so a reason left from the previous length cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(shell::DecodeBmp(Span(whole.substr(0, length)), got, error)) << length;
    EXPECT_FALSE(error.empty());
  }
}

// A picture of every shade, partly transparent.
RgbaImage Photo(int width, int height) {
  RgbaImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lower bound of 1 avoids dividing by zero for a picture one pixel wide.
      image.rgba.push_back(static_cast<uint8_t>(x * 255 / std::max(1, width - 1)));
      image.rgba.push_back(static_cast<uint8_t>(y * 255 / std::max(1, height - 1)));
      image.rgba.push_back(static_cast<uint8_t>((x * y) % 256));
      // The two left columns are transparent, so a picture of width 1 is transparent all over and
      // one of width 3 keeps a single opaque column.
      image.rgba.push_back(x < 2 ? 0 : 255);
    }
  }
  return image;
}

TEST(ShellPictures, TheShellDrawsThemAsTheyLook) {
  for (const shell::Dither dither : {shell::Dither::None, shell::Dither::Ordered, shell::Dither::Diffusion}) {
    // The widths vary the padding of 4-bit rows: 1 and 3 leave half a byte over, 8 fills 4 bytes
    // exactly, and 33 needs 17 bytes padded to 20.
    for (const int width : {1, 3, 8, 33}) {
      SCOPED_TRACE("dither " + std::to_string(static_cast<int>(dither)) + ", width " + std::to_string(width));
      shell::IndexedImage made;
      std::string error;
      ASSERT_TRUE(shell::ToShellColours(Photo(width, 7), {0, 0, dither}, made, error)) << error;
      const std::vector<uint8_t> bytes = shell::FourBitBmp(made);
      const std::string bmp(bytes.begin(), bytes.end());
      EXPECT_TRUE(shell::DrawsOtherwise(Span(bmp)).empty());
      BootedMachine m;
      testing_support::WriteFile(m.start / "gfx" / "made.bmp", bmp);
      shell::LoadBitmap(10, 20, pc::CurrentPath() + "\\gfx\\made.bmp");
      const std::vector<uint8_t> screen = Screen();
      for (int y = 0; y < made.height; ++y) {
        for (int x = 0; x < made.width; ++x) {
          // The picture was drawn at (10, 20), so its pixel (0, 0) is looked up at 20 * 640 + 10.
          // The indexes must match exactly, with no tolerance as for colours.
          ASSERT_EQ(screen[static_cast<size_t>(20 + y) * 640 + 10 + x],
                    made.indexes[static_cast<size_t>(y) * width + x])
              << x << ", " << y;
        }
      }
      // Transparent pixels are laid over black.
      EXPECT_EQ(made.indexes[0], 0);
    }
  }
}

TEST(ShellPictures, TheSixteenColoursStayThemselves) {
  const auto colours = pc::StandardColours();
  RgbaImage image{16, 3, {}};
  for (int y = 0; y < 3; ++y) {
    for (const pc::Rgb& c : colours) image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, 255});
  }
  for (const shell::Dither dither : {shell::Dither::None, shell::Dither::Ordered, shell::Dither::Diffusion}) {
    shell::IndexedImage made;
    std::string error;
    ASSERT_TRUE(shell::ToShellColours(image, {0, 0, dither}, made, error));
    // The picture is 16 wide with one colour a column, so the position modulo 16 is the colour's
    // index. Dithering must leave colours that already fit alone.
    for (size_t p = 0; p < made.indexes.size(); ++p) EXPECT_EQ(made.indexes[p], p % 16);
  }
  // Both graphics modes show the same 16 once set.
  BootedMachine m(7);
  EXPECT_EQ(pc::ShownPalette(), colours);
  pc::SetMode(12);
  EXPECT_EQ(pc::ShownPalette(), colours);
}

TEST(ShellPictures, DitheringKeepsAShadeOnAverage) {
  // A grey between dark grey (85) and light grey (170): without dithering
  // one of them, with it a mixture whose average is the grey.
  RgbaImage grey{64, 64, std::vector<uint8_t>(64 * 64 * 4, 255)};
  // Steps over each fourth byte, which keeps its 255 and leaves the picture opaque.
  for (size_t p = 0; p < grey.rgba.size(); p += 4) grey.rgba[p] = grey.rgba[p + 1] = grey.rgba[p + 2] = 120;
  const auto colours = pc::StandardColours();
  for (const shell::Dither dither : {shell::Dither::None, shell::Dither::Ordered, shell::Dither::Diffusion}) {
    shell::IndexedImage made;
    std::string error;
    ASSERT_TRUE(shell::ToShellColours(grey, {0, 0, dither}, made, error));
    double sum = 0;
    // Green stands for the shade, since the three channels of a grey are equal. To average 120,
    // about 41 percent of the pixels must be light: (120 - 85) / (170 - 85).
    for (uint8_t i : made.indexes) sum += colours[i].g;
    const double average = sum / static_cast<double>(made.indexes.size());
    if (dither == shell::Dither::None) {
      // Without dithering 85 wins throughout, being 35 away where 170 is 50 away.
      EXPECT_EQ(average, 85);
    } else {
      EXPECT_NEAR(average, 120, 6) << static_cast<int>(dither);
    }
  }
}

TEST(ShellPictures, Sizes) {
  const RgbaImage photo = Photo(40, 20);
  const struct {
    // A side of 0 follows from the other at the picture's own proportions: width 80 for a 40 by 20
    // picture gives height 40. Two given sides are used as they are, even when that distorts it.
    int width, height, madeWidth, madeHeight;
  } cases[] = {{0, 0, 40, 20}, {80, 0, 80, 40}, {0, 5, 10, 5}, {7, 100, 7, 100}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    shell::IndexedImage made;
    std::string error;
    ASSERT_TRUE(shell::ToShellColours(photo, {c.width, c.height, shell::Dither::None}, made, error));
    EXPECT_EQ(made.width, c.madeWidth);
    EXPECT_EQ(made.height, c.madeHeight);
    EXPECT_EQ(made.indexes.size(), static_cast<size_t>(c.madeWidth) * c.madeHeight);
  }
  // Grown by a whole factor, each pixel becomes a square of its own colour.
  shell::IndexedImage small, large;
  std::string error;
  ASSERT_TRUE(shell::ToShellColours(photo, {0, 0, shell::Dither::None}, small, error));
  ASSERT_TRUE(shell::ToShellColours(photo, {120, 60, shell::Dither::None}, large, error));
  for (int y = 0; y < 60; ++y) {
    // Both sides grow by 3, so the pixel at (7, 4) has to equal the small picture's at (2, 1),
    // which is index 42.
    for (int x = 0; x < 120; ++x) ASSERT_EQ(large.indexes[y * 120 + x], small.indexes[y / 3 * 40 + x / 3]);
  }
  shell::IndexedImage none;
  EXPECT_FALSE(shell::ToShellColours(photo, {32768, 0, shell::Dither::None}, none, error));
  // Each side is below the 32768 refused just before, but together they make 900 million pixels.
  // The message checked next is the one from this call.
  EXPECT_FALSE(shell::ToShellColours(photo, {30000, 30000, shell::Dither::None}, none, error));
  EXPECT_NE(error.find("more than the shell draws"), std::string::npos) << error;
}

}  // namespace
