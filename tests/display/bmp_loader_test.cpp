/*
 * Tests shell::LoadBitmap and shell::DrawAgain by comparing whole screens. A typical test paints a
 * known pattern, copies the screen, paints the expected picture into the copy, lets the loader
 * draw, and compares the two, so a stray pixel fails as surely as a missing one. The copy has to
 * be taken before the load. Pictures come from in-memory builders, from external tools when
 * installed, from a table of broken files and from the fuzz corpus. The last tests run the whole
 * shell headless with such files as wallpaper and icon.
 */
#include "display/bmp_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/paths.h"
#include "hosts/native/png_writer.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/host.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/bmp_files.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/frame_keeper.h"
#include "support/pictures.h"
#include "support/shell_run.h"
#include "targets/bitmap.h"

namespace {

using namespace testing_support::bmp;
using testing_support::BootedMachine;
using testing_support::kDesktopReady;
using testing_support::Key;
using testing_support::PaintPattern;
using testing_support::ReadFile;
using testing_support::SameScreen;
using testing_support::Screen;
using testing_support::ScreenIs;
using testing_support::Shot;
namespace fs = std::filesystem;

// A booted machine with a patterned screen, so that every pixel the loader
// should leave alone is checked against something.
class Pictures : public ::testing::Test {
 protected:
  // The machine is a member, so it is booted before this body runs, and PaintPattern has a screen
  // to paint on. Mode 12 is the 640 by 480 screen that the fixed 640s in these tests rely on.
  explicit Pictures(int mode = 12) : m(mode) { PaintPattern(); }

  // Writes a file into gfx and gives its DOS name.
  std::string Put(const std::string& name, const std::string& bytes) {
    testing_support::WriteFile(m.start / "gfx" / name, bytes);
    return DosName(name);
  }
  // Built from the machine's current path on each call. It has to name the same directory as
  // m.start / "gfx", because Put writes through the host path and the loader opens the file
  // through this one.
  std::string DosName(const std::string& name) { return pc::CurrentPath() + "\\gfx\\" + name; }

  // Draws the file and checks the screen against `before` with `image`
  // painted at (x, y).
  void ExpectDrawn(const std::string& file, const Image& image, int x, int y) {
    // Taken before the load, so that pixels outside the image keep their old values in the
    // expectation. A test that draws twice repaints the pattern first, or leftovers of the first
    // drawing would be part of this copy.
    std::vector<uint8_t> want = Screen();
    Paint(want, pc::ScreenWidth(), image, x, y);
    shell::LoadBitmap(static_cast<int16_t>(x), static_cast<int16_t>(y), file);
    EXPECT_TRUE(ScreenIs(want));
  }

  BootedMachine m;
};

// Neighbouring columns differ by 1 and neighbouring rows by 3, so swapped nibbles or a shifted or
// reversed row give a visibly wrong picture. For example (2, 1) is 5, and (15, 1) is 18 % 16 = 2.
uint32_t Value4(int c, int r) { return static_cast<uint32_t>((c + 3 * r) % 16); }

TEST_F(Pictures, FourBitRowsOfEveryPaddingDrawOnlyTheirPixels) {
  // 32 wide: 16 bytes, no padding; 20 wide: 10 bytes and 2 of padding; 3
  // wide: 2 bytes and 2 of padding, the second byte's low nibble unused.
  for (int width : {32, 20, 3}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const Image image = MakeImage(width, 5, 4, Value4);
    ExpectDrawn(Put("four.bmp", Bmp(image, 0xEE)), image, 100, 40);
  }
}

TEST_F(Pictures, EightBitValuesAboveFifteenShowAsFifteen) {
  // 30 wide: 30 bytes and 2 of padding per row.
  const Image image = MakeImage(30, 4, 8, [](int c, int r) -> uint32_t { return (c + r) % 2 == 0 ? 7 : 200; });
  // Guards the expectation itself: column 1 of row 0 has an odd sum and so holds 200, which has to
  // count as 15 before the drawing is compared with it.
  EXPECT_EQ(image.shown(1, 0), 15);
  ExpectDrawn(Put("eight.bmp", Bmp(image, 0x03, 6)), image, 200, 100);
}

TEST_F(Pictures, TwentyFourBitDrawsTheBlueByteAndLoadsTheGreyRamp) {
  // 10 wide: 30 bytes and 2 of padding per row.
  const Image image = MakeImage(10, 3, 24, [](int c, int r) -> uint32_t {
    // A pixel whose blue byte is small while red and green are large: it shows 9 only if blue
    // alone is used. It lands at (300 + 4, 300 + 1), the address checked below.
    if (c == 4 && r == 1) return 0xC8C809;  // red 200, green 200, blue 9
    // Row 0 has blue values 0 to 9, which show as themselves. Rows 1 and 2 start at 0x30 and 0x60,
    // above 15, so apart from the special pixel they all show as 15.
    return static_cast<uint32_t>(0x102030 * r) + static_cast<uint32_t>(c);
  });
  ExpectDrawn(Put("true.bmp", Bmp(image, 0x0C, 2)), image, 300, 300);
  EXPECT_EQ(pc::FrameBuffer()[301 * 640 + 304], 9);
  using Dac = std::array<uint8_t, 3>;
  // The ramp gives entry i the grey level i / 4, rounded down, which fits the DAC's 6-bit
  // channels: 100 gives 25, 255 gives 63 and 63 gives 15.
  EXPECT_EQ(pc::DacEntry(100), (Dac{25, 25, 25}));
  EXPECT_EQ(pc::DacEntry(0), (Dac{0, 0, 0}));
  EXPECT_EQ(pc::DacEntry(255), (Dac{63, 63, 63}));
  // Colour 15 shows DAC entry 63 in this mode: the ramp greys the screen.
  EXPECT_EQ(pc::DacEntry(63), (Dac{15, 15, 15}));
  // The shown palette has 8-bit channels, here four times the DAC level: 15 * 4 = 60.
  EXPECT_EQ(pc::ShownPalette()[15], (pc::Rgb{60, 60, 60}));
}

TEST_F(Pictures, TwentyFourBitImagesWithoutRowsStillLoadTheGreyRamp) {
  using Dac = std::array<uint8_t, 3>;
  const Image image = MakeImage(4, 2, 24, [](int, int) -> uint32_t { return 0x0A0A0A; });
  // With a height of 0 or below there is no row to draw, yet the palette must still change. This
  // fixes the order for the loader: the ramp may not depend on a first row having been read.
  for (int64_t height : {0, -2}) {
    SCOPED_TRACE("height " + std::to_string(height));
    // The previous round leaves the grey ramp in the DAC. Setting the mode again brings white back
    // to entry 63, without which the second round could pass on the first round's ramp.
    pc::SetMode(12);
    PaintPattern();
    std::string file = Bmp(image);
    // 22 is the height field: 14 bytes of file header plus 8 into the information header.
    Poke32(file, 22, height);
    const std::vector<uint8_t> before = Screen();
    ASSERT_EQ(pc::DacEntry(63), (Dac{63, 63, 63})) << "white before";
    shell::LoadBitmap(10, 10, Put("flat.bmp", file));
    EXPECT_TRUE(ScreenIs(before));
    EXPECT_EQ(pc::DacEntry(63), (Dac{15, 15, 15}));
    EXPECT_EQ(pc::DacEntry(100), (Dac{25, 25, 25}));
  }
}

TEST_F(Pictures, RowsAreStoredBottomUp) {
  // The file's first row is the bottom one: make it stand out.
  const Image image = MakeImage(16, 16, 4, [](int c, int r) -> uint32_t { return r == 15 ? 14 : (c + r) % 8; });
  const std::string file = Put("square.bmp", Bmp(image));
  ExpectDrawn(file, image, 30, 60);
  const uint8_t* fb = pc::FrameBuffer();
  // Row 75 is 60 + 15, the picture's last row. It holds only 14 while the other rows hold 0 to 7,
  // so a picture drawn upside down would show 14 in row 60 instead.
  for (int c = 30; c <= 45; ++c) EXPECT_EQ(fb[75 * 640 + c], 14) << "column " << c;
}

TEST_F(Pictures, ASixteenSquareAtThirtySixtyCoversExactlyItsRectangle) {
  // The diagonal is 0 and the rest is 1 to 3, so no value equals the fill colour 12 and each
  // picture pixel can be told from the background.
  const Image image = MakeImage(16, 16, 8, [](int c, int r) -> uint32_t { return c == r ? 0 : 1 + c % 3; });
  const std::string file = Put("square.bmp", Bmp(image));
  // A plain screen: every pixel the picture sets differs from it.
  pc::FillBox(0, 0, 639, 479, 12);
  shell::LoadBitmap(30, 60, file);
  // The bounds start inverted, beyond the opposite edges, so the first differing pixel sets all
  // four. If nothing is drawn they keep these values and the checks below fail.
  int left = 640, right = -1, top = 480, bottom = -1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (pc::FrameBuffer()[y * 640 + x] == 12) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(left, 30);
  EXPECT_EQ(right, 45);
  EXPECT_EQ(top, 60);
  EXPECT_EQ(bottom, 75);
  EXPECT_EQ(pc::FrameBuffer()[75 * 640 + 45], 0) << "the file's first row is the bottom one";
  // Column 0 of the bottom row is off the diagonal and holds 1 + 0 % 3 = 1. Together with the 0 in
  // the other corner this also rules out a mirrored picture.
  EXPECT_EQ(pc::FrameBuffer()[75 * 640 + 30], 1);
}

TEST_F(Pictures, AnIconFileDrawsEveryImageAtTheSamePlace) {
  // The large image uses 1 to 7 and the small one 9 to 14. The ranges don't meet, so each pixel
  // tells which image it came from.
  const Image big = MakeImage(32, 32, 4, [](int c, int r) -> uint32_t { return 1 + (c / 4 + r / 4) % 7; });
  const Image small = MakeImage(16, 16, 4, [](int c, int r) -> uint32_t { return 9 + (c + r) % 6; });
  const std::string icon = Ico({big, small});
  // The headers count the mask rows: heights 64 and 32.
  EXPECT_EQ(icon[6 + 32 + 8], 64);
  std::vector<uint8_t> want = Screen();
  Paint(want, 640, big, 50, 70);
  // Painted second because the images are drawn in directory order: the small one covers the top
  // left 16 by 16 pixels of the large one, and the rest of the large one stays visible.
  Paint(want, 640, small, 50, 70);
  shell::LoadBitmap(50, 70, Put("two.ico", icon));
  EXPECT_TRUE(ScreenIs(want));
  EXPECT_EQ(pc::FrameBuffer()[70 * 640 + 50], small.shown(0, 0));
  // The large image's bottom right corner, at column 50 + 31 and row 70 + 31, lies outside the
  // small image and so must survive the second drawing.
  EXPECT_EQ(pc::FrameBuffer()[101 * 640 + 81], big.shown(31, 31));
}

TEST_F(Pictures, ACallReadsNoMoreRowsThanTheFileHolds) {
  // Ten entries name one image of 400 row bytes, an eleventh another image.
  // Sound files read each row once; here the first image alone would read
  // 4,000 bytes of a file of about 2,800, so the call stops before the
  // second image.
  const Image a = MakeImage(4, 100, 8, [](int c, int r) -> uint32_t { return static_cast<uint32_t>(1 + (c + r) % 7); });
  const Image b = MakeImage(4, 4, 8, [](int, int) -> uint32_t { return 12; });
  // The header says 200 for 100 rows, since an icon's height counts the mask rows as well. No mask
  // follows here, so the loader has to manage with the picture rows alone.
  const std::string bodyA = InfoHeader(4, 200, 8) + Palette(8) + PixelRows(a);
  const std::string bodyB = InfoHeader(4, 8, 8) + Palette(8) + PixelRows(b);
  const int entries = 11;
  std::string file = Le16(0) + Le16(1) + Le16(entries);
  // The first image starts after the 6-byte header and eleven 16-byte entries, at 6 + 176 = 182,
  // and the second directly after the first.
  const int64_t offsetA = 6 + 16 * entries, offsetB = offsetA + static_cast<int64_t>(bodyA.size());
  // Each entry is 12 zero bytes and a 4-byte offset. The pictures are still expected, so the
  // loader has to take size and depth from the image's own header and not from the directory.
  for (int k = 0; k < entries; ++k) file += std::string(12, '\0') + Le32(k < 10 ? offsetA : offsetB);
  file += bodyA + bodyB;
  // The test means something only while ten readings of 400 bytes exceed the file's size. Should
  // the file grow past that, the limit would not be reached and this check says so.
  ASSERT_LT(file.size(), 10u * 400u);
  std::vector<uint8_t> want = Screen();
  Paint(want, 640, a, 10, 10);
  shell::LoadBitmap(10, 10, Put("repeat.ico", file));
  EXPECT_TRUE(ScreenIs(want));
  // The same directory with three entries for the first image: all drawn.
  Poke16(file, 4, 4);
  // Entry 3's offset field, at 6 + 48 + 12 = 66, now leads to the second image. Three readings of
  // 400 bytes and one of 16 make 1,216, below the file's size, so the limit must not stop this
  // call.
  Poke32(file, 6 + 16 * 3 + 12, offsetB);
  PaintPattern();
  want = Screen();
  Paint(want, 640, a, 10, 10);
  Paint(want, 640, b, 10, 10);
  shell::LoadBitmap(10, 10, Put("repeat.ico", file));
  EXPECT_TRUE(ScreenIs(want));
}

TEST_F(Pictures, AMissingFileDrawsNothingAndLeavesNoFile) {
  const std::vector<uint8_t> before = Screen();
  const int shown = pc::MouseShowCounter();
  shell::LoadBitmap(0, 0, DosName("absent.bmp"));
  EXPECT_TRUE(ScreenIs(before));
  EXPECT_FALSE(fs::exists(m.start / "gfx" / "absent.bmp"));
  EXPECT_FALSE(pc::FileIsOpen(shell::kPictureFile));
  // The loader hides the pointer while it draws. The counter has to come back to its old value on
  // the early way out too, or each missing picture would leave the pointer hidden one level
  // deeper.
  EXPECT_EQ(pc::MouseShowCounter(), shown);
}

TEST_F(Pictures, AnEmptyFileIsDeleted) {
  const std::string file = Put("empty.bmp", "");
  const std::vector<uint8_t> before = Screen();
  // An empty file ends like a missing one: nothing is drawn, and the file itself is removed from
  // the directory.
  shell::LoadBitmap(0, 0, file);
  EXPECT_TRUE(ScreenIs(before));
  EXPECT_FALSE(fs::exists(m.start / "gfx" / "empty.bmp"));
}

// Both patterns match the two pictures written here. As the loader deletes files it finds empty, a
// pattern has to be refused before anything is opened or deleted. The last check sees to it that
// no file literally called "*.bmp" has been created.
TEST_F(Pictures, AWildcardNameIsABadFileNameAndDeletesNoPicture) {
  const Image image = MakeImage(8, 8, 4, Value4);
  Put("a.bmp", Bmp(image));
  Put("b.bmp", Bmp(image));
  const std::vector<uint8_t> before = Screen();
  EXPECT_EQ(testing_support::ErrorOf([&] { shell::LoadBitmap(0, 0, DosName("*.bmp")); }), "Bad file name");
  EXPECT_EQ(testing_support::ErrorOf([&] { shell::LoadBitmap(0, 0, DosName("?.bmp")); }), "Bad file name");
  EXPECT_TRUE(ScreenIs(before));
  EXPECT_TRUE(fs::exists(m.start / "gfx" / "a.bmp"));
  EXPECT_TRUE(fs::exists(m.start / "gfx" / "b.bmp"));
  EXPECT_FALSE(fs::exists(m.start / "gfx" / "*.bmp"));
}

TEST_F(Pictures, ThePictureFileStaysOpenUntilTheNextCall) {
  const Image image = MakeImage(8, 8, 4, Value4);
  const std::string a = Put("a.bmp", Bmp(image));
  const std::string b = Put("b.ico", Ico({image, image}));
  const int shown = pc::MouseShowCounter();
  shell::LoadBitmap(0, 0, a);
  ASSERT_TRUE(pc::FileIsOpen(shell::kPictureFile));
  // The length tells which file is open under the number. After the next load it has to be the
  // icon's length, which shows that the old file was closed and not merely kept.
  EXPECT_EQ(pc::FileLength(shell::kPictureFile), static_cast<int64_t>(Bmp(image).size()));
  // Opening the same number again would be "File already open".
  EXPECT_NO_THROW(shell::LoadBitmap(0, 0, b));
  ASSERT_TRUE(pc::FileIsOpen(shell::kPictureFile));
  EXPECT_EQ(pc::FileLength(shell::kPictureFile), static_cast<int64_t>(Ico({image, image}).size()));
  // A missing file still closes the previous picture but leaves nothing open in its place, unlike
  // the two successful loads above.
  shell::LoadBitmap(0, 0, DosName("gone.bmp"));
  EXPECT_FALSE(pc::FileIsOpen(shell::kPictureFile));
  EXPECT_EQ(pc::MouseShowCounter(), shown) << "every hide is matched by a show";
}

TEST_F(Pictures, DosNamesOfThePictureAreCaseInsensitive) {
  const Image image = MakeImage(8, 8, 4, Value4);
  testing_support::WriteFile(m.start / "gfx" / "Icon.Bmp", Bmp(image));
  ExpectDrawn(DosName("ICON.BMP"), image, 10, 10);
  EXPECT_TRUE(fs::exists(m.start / "gfx" / "Icon.Bmp"));
  // The file is opened under its existing spelling, not created anew under the requested one.
  // Telling the two apart needs a host file system that distinguishes case.
  EXPECT_FALSE(fs::exists(m.start / "gfx" / "ICON.BMP"));
  // Directories too, by another spelling or by their alias.
  PaintPattern();
  ExpectDrawn(pc::CurrentPath() + "\\GFX\\icon.bmp", image, 20, 10);
  testing_support::WriteFile(m.start / "My Pictures" / "Photo One.bmp", Bmp(image));
  PaintPattern();
  // The 8.3 aliases drop the spaces, keep six letters and add a number: "My Pictures" becomes
  // MYPICT~1 and "Photo One" becomes PHOTOO~1.
  ExpectDrawn(pc::CurrentPath() + "\\MYPICT~1\\PHOTOO~1.BMP", image, 30, 10);
  PaintPattern();
  // The path has a ".", a step down and back up through "..", and a doubled backslash. All of them
  // must resolve to the same file.
  ExpectDrawn(pc::CurrentPath() + "\\.\\gfx\\..\\gfx\\\\Icon.Bmp", image, 40, 10);
  // A directory that is not there is the run-time error, as for any file.
  try {
    shell::LoadBitmap(0, 0, pc::CurrentPath() + "\\nowhere\\icon.bmp");
    // Reached only if the load returns normally. Without it a loader that ignored the missing
    // directory would pass.
    ADD_FAILURE() << "no error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.name(), pc::kPathNotFound);
  }
}

// ---- Files written by independent tools ----

bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command with its output discarded and counts only exit status 0 as success. The
// text reaches the shell as it is, so paths have to go through Quoted first.
bool RunTool(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status == 0;
}

struct Colour {
  uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};

// A source picture: colours chosen by the test, rows from the top.
struct Source {
  int width, height;
  std::vector<Colour> pixels;
  // Pixels are stored row by row from the top. The caller keeps c and r inside the picture, as
  // nothing here checks them.
  Colour at(int c, int r) const { return pixels[static_cast<size_t>(r) * width + c]; }
};

// pick gives an index into colours for each column and row and must stay below their number. It is
// a plain function pointer, so a lambda passed here cannot capture anything.
Source MakeSource(int width, int height, const std::vector<Colour>& colours, int (*pick)(int, int)) {
  Source s{width, height, {}};
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) s.pixels.push_back(colours[static_cast<size_t>(pick(c, r))]);
  }
  return s;
}

void WritePpm(const fs::path& path, const Source& s) {
  // Binary PPM: a text header with the size and the largest channel value, then three bytes per
  // pixel from the top row down, which is the order Source already has.
  std::string out = "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n";
  for (const Colour& c : s.pixels) out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  testing_support::WriteFile(path, out);
}

// An indexed PNG of up to 16 colours, through the screenshot writer.
void WritePng(const fs::path& path, const Source& s, const std::vector<Colour>& colours) {
  // Each pixel becomes the index of its first equal colour. All source colours have to be in the
  // list: a pixel without a match adds no index, and the later ones would move up by one.
  std::vector<uint8_t> indexes;
  for (const Colour& c : s.pixels) {
    for (size_t i = 0; i < colours.size(); ++i) {
      if (colours[i] == c) {
        indexes.push_back(static_cast<uint8_t>(i));
        break;
      }
    }
  }
  pc::Frame frame;
  frame.width = s.width;
  frame.height = s.height;
  // The frame only points at the indexes, so the vector has to live until the PNG has been
  // written.
  frame.pixels = indexes.data();
  for (size_t i = 0; i < colours.size() && i < 16; ++i) frame.palette[i] = {colours[i].r, colours[i].g, colours[i].b};
  std::string error;
  ASSERT_TRUE(hosts::WriteIndexedPng(path.string(), frame, error)) << error;
}

// Reads four bytes, lowest first. Each goes through uint8_t because char may be signed and a byte
// above 127 would otherwise spread ones into the upper bits. The caller makes sure that at + 3 is
// inside the data.
uint32_t U32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
                               static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24);
}
int U16(const std::string& d, size_t at) { return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8; }

// What a tool wrote: an image's header fields and its palette.
struct Written {
  int width = 0, height = 0, bitCount = 0, compression = -1;
  std::vector<Colour> palette;
};

// Reads an information header at `at` and the palette after it.
Written ReadHeader(const std::string& d, size_t at) {
  Written w;
  // Too short for a 40-byte header: the defaults go back, and their bit count of 0 fails the
  // callers' checks.
  if (d.size() < at + 40) return w;
  w.width = static_cast<int>(U32(d, at + 4));
  w.height = static_cast<int>(U32(d, at + 8));
  w.bitCount = U16(d, at + 14);
  w.compression = static_cast<int>(U32(d, at + 16));
  if (w.bitCount <= 8) {
    uint32_t used = U32(d, at + 32);
    // A colour count of 0 stands for the full palette of that depth, so 4 bits give 16 entries and
    // 8 bits give 256. The loop also ends where the file does.
    const size_t entries = used != 0 ? used : 1u << w.bitCount;
    for (size_t i = 0; i < entries && at + U32(d, at) + 4 * i + 3 < d.size(); ++i) {
      // The palette starts after as many bytes as the header's first field says, not after a fixed
      // 40. Its entries are blue, green, red and an unused byte, hence the reversed order on the
      // next line.
      const size_t p = at + U32(d, at) + 4 * i;
      w.palette.push_back({static_cast<uint8_t>(d[p + 2]), static_cast<uint8_t>(d[p + 1]), static_cast<uint8_t>(d[p])});
    }
  }
  return w;
}

// The index the display must show for a source pixel: its entry in the
// file's palette (or its blue value without one), 15 above 15.
Image Expected(const Source& s, const Written& w) {
  // The picture is made as an 8-bit one whatever the tool wrote, because palette indexes can
  // exceed 15 and have to show as 15. The tool may order its palette as it likes, so the index is
  // looked up in the written file and not taken from the source.
  return MakeImage(s.width, s.height, 8, [&](int c, int r) -> uint32_t {
    const Colour colour = s.at(c, r);
    if (w.palette.empty()) return colour.b;
    for (size_t i = 0; i < w.palette.size(); ++i) {
      if (w.palette[i] == colour) return static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << "colour " << int{colour.r} << "," << int{colour.g} << "," << int{colour.b}
                  << " is not in the palette";
    return 0;
  });
}

std::vector<Colour> SixteenColours() {
  std::vector<Colour> out;
  for (int i = 0; i < 16; ++i) {
    // The red values 0, 16, 32 and so on all differ, so each colour matches one index only. Entry
    // 3, for example, is 48, 207, 111.
    out.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 37 % 256)});
  }
  return out;
}

class ToolPictures : public Pictures {
 protected:
  fs::path Work(const std::string& name) { return m.start.dir.path() / name; }
  std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }
};

TEST_F(ToolPictures, ImageMagickBmp3Files) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed: files it writes are not tested";
  struct Case {
    const char* name;
    const char* options;
    int colours;   // distinct colours in the source
    int bitCount;  // what the tool must write for them
  };
  // Forty colours don't fit into 4 bits, so the second case has to be written with 8. The third
  // uses the same colours without a palette and tests the blue byte.
  const Case cases[] = {
      {"16 colours", "-type Palette -colors 16", 16, 4},
      {"256 colours", "-type Palette -colors 256", 40, 8},
      {"true colour", "-type TrueColor", 40, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Colour> colours;
    for (int i = 0; i < c.colours; ++i) {
      // Blue values 0 to 19 twice over: a true-colour file shows them as
      // themselves up to 15.
      colours.push_back({static_cast<uint8_t>(i * 6), static_cast<uint8_t>(200 - i * 3), static_cast<uint8_t>(i % 20)});
    }
    // 30 wide: padding in every depth.
    const Source source = MakeSource(30, 12, colours, c.colours == 16 ? +[](int x, int y) { return (x + 2 * y) % 16; }
                                                                   : +[](int x, int y) { return (x * 7 + y * 3) % 40; });
    WritePpm(Work("in.ppm"), source);
    const fs::path out = m.start / "gfx" / "tool.bmp";
    // Compression is switched off because the rows are expected uncompressed, which the check on
    // the compression field below confirms.
    ASSERT_TRUE(RunTool("convert " + Quoted(Work("in.ppm")) + " " + c.options + " -compress None BMP3:" + Quoted(out)));
    const std::string bytes = ReadFile(out);
    ASSERT_GE(bytes.size(), 54u);
    ASSERT_EQ(bytes.substr(0, 2), "BM");
    // The header is checked before the loader runs, so a tool that writes another depth or size
    // fails here and is not mistaken for a loader error.
    const Written w = ReadHeader(bytes, 14);
    ASSERT_EQ(w.bitCount, c.bitCount);
    ASSERT_EQ(w.compression, 0);
    ASSERT_EQ(w.width, 30);
    ASSERT_EQ(w.height, 12);
    // The loader takes 4-bit rows to follow a palette of 16 entries.
    if (c.bitCount == 4) {
      // The rows must begin at 118: 14 bytes of file header, 40 of information header and 16
      // palette entries of 4 bytes.
      ASSERT_EQ(U32(bytes, 10), 14u + 40u + 64u);
    }
    PaintPattern();
    ExpectDrawn(DosName("tool.bmp"), Expected(source, w), 77, 33);
  }
}

TEST_F(ToolPictures, IcoutilsFourBitIcons) {
  if (!HaveTool("icotool")) GTEST_SKIP() << "icoutils' icotool is not installed: icons it writes are not tested";
  const std::vector<Colour> colours = SixteenColours();
  const Source big = MakeSource(32, 32, colours, [](int x, int y) { return (x / 2 + y) % 16; });
  const Source small = MakeSource(16, 16, colours, [](int x, int y) { return (15 - x + y / 3) % 16; });
  WritePng(Work("big.png"), big, colours);
  WritePng(Work("small.png"), small, colours);
  const fs::path out = m.start / "gfx" / "tool.ico";
  ASSERT_TRUE(RunTool("icotool -c -b 4 -o " + Quoted(out) + " " + Quoted(Work("big.png")) + " " +
                      Quoted(Work("small.png"))));
  const std::string bytes = ReadFile(out);
  ASSERT_GE(bytes.size(), 6u + 32u);
  ASSERT_EQ(U16(bytes, 0), 0);
  ASSERT_EQ(U16(bytes, 4), 2);
  std::vector<uint8_t> want = Screen();
  for (int k = 0; k < 2; ++k) {
    // Entry k's offset field is at 6 + 16 * k + 12, so 18 and 34. The height check below also
    // confirms that the tool kept the order of the images, on which the choice between big and
    // small depends.
    const Written w = ReadHeader(bytes, U32(bytes, 6 + 16 * k + 12));
    ASSERT_EQ(w.bitCount, 4);
    ASSERT_EQ(w.height, 2 * (k == 0 ? 32 : 16)) << "the header counts the mask rows";
    ASSERT_EQ(w.palette.size(), 16u);
    Paint(want, 640, Expected(k == 0 ? big : small, w), 400, 20);
  }
  shell::LoadBitmap(400, 20, DosName("tool.ico"));
  EXPECT_TRUE(ScreenIs(want));
}

// ---- Positions off the screen ----

TEST(PicturePositions, PartlyOrWhollyOffTheScreenDrawsWhatShows) {
  const Image image = MakeImage(16, 12, 4, Value4);
  // Blue runs from 0 to 31, on both sides of the limit of 15, while red and green stay at 0x80 and
  // must not influence the picture.
  const Image wide = MakeImage(16, 12, 24, [](int c, int r) -> uint32_t { return 0x808000u + ((c * r) & 31); });
  for (int mode : {12, 7}) {
    BootedMachine m(mode);
    const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
    testing_support::WriteFile(m.start / "gfx" / "p.bmp", Bmp(image));
    testing_support::WriteFile(m.start / "gfx" / "t.bmp", Bmp(wide, 0, 3));
    // The picture is 16 by 12. At x = -8 half of it shows, at -16 it is just gone, and at (-15,
    // -11) or (w - 1, h - 1) a single pixel is left. The ends of the 16-bit range catch sums that
    // wrap: 32767 + 1 must not come back as a visible column.
    const std::pair<int, int> places[] = {
        {-8, -6},      {w - 8, -6},     {-8, h - 6},     {w - 8, h - 6}, {-8, 100},        {w - 8, 100},
        {100, -6},     {100, h - 6},    {-16, 50},       {w, 50},        {50, -12},        {50, h},
        {-32768, 0},   {32767, 0},      {0, -32768},     {0, 32767},     {-32768, -32768}, {32767, 32767},
        {-32768, 32767}, {32767, -32768}, {-15, -11},    {w - 1, h - 1},
    };
    for (const auto& [x, y] : places) {
      for (const char* name : {"p.bmp", "t.bmp"}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " at " + std::to_string(x) + ", " + std::to_string(y) + " " + name);
        PaintPattern();
        std::vector<uint8_t> want = Screen();
        Paint(want, w, name[0] == 'p' ? image : wide, x, y);
        shell::LoadBitmap(static_cast<int16_t>(x), static_cast<int16_t>(y), pc::CurrentPath() + "\\gfx\\" + name);
        EXPECT_TRUE(ScreenIs(want));
      }
    }
  }
}

// ---- Bad files ----

enum class Outcome {
  Nothing,  // the screen stays as it was
  Drawn,    // `image` (its `rows` bottom rows) is drawn at the position
  Inside,   // something may be drawn, but only inside `area`
};

struct BadFile {
  std::string name;
  std::string bytes;
  Outcome outcome = Outcome::Nothing;
  Image image{};
  // Passed on to Paint, where -1 stands for the whole image. Another value counts rows from the
  // bottom, the order in which the file holds them.
  int rows = -1;
  int areaWidth = 0, areaHeight = 0;  // Inside: from the position
};

std::vector<BadFile> BadFiles() {
  const Image four = MakeImage(16, 16, 4, Value4);
  const Image eight = MakeImage(12, 6, 8, [](int c, int r) -> uint32_t { return static_cast<uint32_t>(c * 20 + r); });
  const Image icon = MakeImage(16, 16, 4, [](int c, int r) -> uint32_t { return (c * r) % 16; });
  const std::string bmp4 = Bmp(four), bmp8 = Bmp(eight), ico = Ico({icon});
  const size_t rows4 = 14 + 40 + 64;  // where a 4-bit file's rows begin
  std::vector<BadFile> out;
  // The reference points into the vector and is valid only until the next add, which may move the
  // elements. Each case therefore fills in its outcome before another one is added.
  auto add = [&](const std::string& name, std::string bytes) -> BadFile& {
    out.push_back(BadFile{name, std::move(bytes)});
    return out.back();
  };
  // Works on its own copy of the bytes, so a valid file can serve as the base of many cases that
  // each differ in one field.
  auto patched = [](std::string bytes, size_t at, int64_t value, int size = 4) {
    if (size == 2) {
      Poke16(bytes, at, static_cast<int>(value));
    } else {
      Poke32(bytes, at, value);
    }
    return bytes;
  };

  // Truncated files.
  add("one byte", "B");
  add("the signature alone", "BM");
  add("cut in the file header", bmp4.substr(0, 12));
  add("cut in the information header", bmp4.substr(0, 40));
  add("cut in the palette", bmp4.substr(0, 14 + 40 + 30));
  // A row of 16 four-bit pixels takes 8 bytes. Twelve whole rows and 5 bytes of the next are left,
  // so the bottom twelve are drawn and the partial one is not.
  BadFile& cut = add("cut in the rows", bmp4.substr(0, rows4 + 12 * 8 + 5));
  cut.outcome = Outcome::Drawn, cut.image = four, cut.rows = 12;
  add("an icon cut in its directory", ico.substr(0, 14));
  add("an icon cut in its header", ico.substr(0, 22 + 20));
  add("six zero bytes: an icon file of no images", std::string(6, '\0'));
  add("BM and zeros", "BM" + std::string(60, '\0'));
  add("text", "Hello, world. This is no picture at all, just some text.\r\n");

  // Sizes that lie.
  add("huge width and height", InfoHeader(32767, 32767, 4).insert(0, "BM" + Le32(0) + Le32(0) + Le32(118)) +
                                   Palette(4) + std::string(300, '\x11'));
  // A row of 32,767 pixels needs more than 98,000 bytes and the file has 2,000 for it. Not one row
  // is complete, so nothing is drawn.
  add("huge 24-bit rows", "BM" + Le32(0) + Le32(0) + Le32(54) + InfoHeader(32767, 3, 24) + std::string(2000, '\x07'));
  add("width -16", patched(bmp4, 18, -16));
  add("height -16 (top-down)", patched(bmp4, 22, -16));
  add("height 65,536: low bits 0", patched(bmp4, 22, 65536));
  add("height 2^31", patched(bmp4, 22, int64_t{1} << 31));
  add("width 2^31 - 1: low bits -1", patched(bmp4, 18, 0x7FFFFFFF));
  // Only the low 16 bits of the size count: 65,552 - 65,536 = 16, the true width, so the picture
  // is drawn whole. By the same rule 65,536 above is a height of 0 and draws nothing.
  BadFile& low = add("width 65,552 is 16 in the low bits", patched(bmp4, 18, 65536 + 16));
  low.outcome = Outcome::Drawn, low.image = four;
  add("height 32,767 over a small file", patched(bmp4, 22, 32767)).outcome = Outcome::Inside;
  out.back().areaWidth = 16, out.back().areaHeight = 32767;

  // Offsets that lead nowhere.
  add("pixel data past the end", patched(bmp8, 10, 1000000));
  // These cases patch the 8-bit file because the loader uses its offset field, whereas it takes
  // 4-bit rows to follow the palette directly.
  add("pixel data at 2^32 - 1", patched(bmp8, 10, 0xFFFFFFFF));
  // The headers are now read as pixels. Their colours are of no interest, but the size is still 12
  // by 6 and limits where they may appear.
  BadFile& back = add("pixel data at 0, over the headers", patched(bmp8, 10, 0));
  back.outcome = Outcome::Inside, back.areaWidth = 12, back.areaHeight = 6;
  add("an icon image past the end", patched(ico, 18, 100000));
  add("an icon image at 2^32 - 1", patched(ico, 18, 0xFFFFFFFF));
  // Only 20 bytes follow the offset, half an information header, so the image has to be skipped.
  add("an icon image at the last bytes", patched(ico, 18, static_cast<int64_t>(ico.size()) - 20));
  // Directory bytes are now taken for a header, whose size can be any 16-bit value. The area
  // therefore has no practical limit to the right and below, and only drawing left of or above the
  // position counts as wrong.
  add("an icon image at the directory", patched(ico, 18, 6)).outcome = Outcome::Inside;
  out.back().areaWidth = 65536, out.back().areaHeight = 65536;
  add("an icon image at the file's start", patched(ico, 18, 0)).outcome = Outcome::Inside;
  out.back().areaWidth = 65536, out.back().areaHeight = 65536;

  // Image counts.
  add("an image count of 65,535", patched(ico, 4, 65535, 2));
  // 32,767 is the largest count that is positive in 16 bits, while 65,535 above is -1 and draws
  // nothing. The loader goes on past the single real entry and reads image bytes as entries.
  BadFile& many = add("an image count of 32,767 over one entry", patched(ico, 4, 32767, 2));
  many.outcome = Outcome::Inside, many.areaWidth = 65536, many.areaHeight = 65536;
  {
    // 2,000 directory entries, all naming the same image.
    std::string dir = Le16(0) + Le16(1) + Le16(2000);
    const std::string body = ico.substr(22);
    for (int k = 0; k < 2000; ++k) dir += ico.substr(6, 12) + Le32(6 + 16 * 2000);
    // The one image body follows the directory at 6 + 16 * 2000 = 32,006, where all entries point.
    // Drawing it once or many times gives the same screen, so the case holds wherever the loader
    // stops.
    BadFile& same = add("2,000 entries naming one image", dir + body);
    same.outcome = Outcome::Drawn, same.image = icon;
  }

  // Depths that are not drawn.
  for (int bits : {0, 1, 2, 9, 16, 32, 255, 65535}) {
    // 28 is the bit count in a bitmap, 14 bytes into the information header. In the icon that
    // header begins at 22, after the 6-byte start and one 16-byte entry.
    add("bit count " + std::to_string(bits), patched(bmp4, 28, bits, 2));
    std::string iconBits = ico;
    Poke16(iconBits, 22 + 14, bits);
    add("icon bit count " + std::to_string(bits), iconBits);
  }

  // An icon file whose first field is not 0: the height is not halved and
  // 8-bit rows follow the palette, there being no pixel data offset.
  {
    std::string file = Ico({eight});
    Poke16(file, 0, 1);
    // The builder wrote the doubled height of an icon. Since it won't be halved here, the real
    // height of 6 is put back, or the loader would look for twelve rows.
    Poke32(file, 22 + 8, eight.height);
    BadFile& odd = add("an icon file with a first field of 1", file);
    odd.outcome = Outcome::Drawn, odd.image = eight;
  }
  return out;
}

// ---- Drawn again ----

// What the loader leaves besides the screen: the DAC, the pointer's counter,
// the picture file (still open, still there) and the trace.
std::string LoaderState() {
  std::string state;
  for (int i = 0; i < 256; ++i) {
    // Each channel goes in as one raw character, so a change in any of the 256 entries makes the
    // strings differ.
    for (uint8_t channel : pc::DacEntry(i)) state += static_cast<char>(channel);
  }
  state += " pointer " + std::to_string(pc::MouseShowCounter());
  state += pc::FileIsOpen(shell::kPictureFile) ? " open" : " closed";
  // A relative path, so the host's working directory has to be the start directory of the machine
  // being tested.
  state += fs::exists(fs::path("gfx") / "p.bmp") ? " kept" : " deleted";
  return state;
}

// A load that keeps what it draws draws what a load draws, and a picture
// drawn again is what loading the unchanged file there draws, for every
// kind of picture file, the broken ones too, at every kind of place.
TEST(DrawnAgain, IsWhatLoadingTheFileAgainDraws) {
  struct Case {
    std::string name, bytes;
    int mode;
    std::vector<std::pair<int, int>> places;
  };
  // Places inside the screen, across its corners, just beyond the right and bottom edges and at
  // the ends of the 16-bit range. Mode 7 has a 320 by 200 screen and needs a list of its own.
  const std::vector<std::pair<int, int>> large = {{30, 0}, {632, 474}, {-8, -6}, {640, 50}, {50, 480}, {-32768, 32767}};
  const std::vector<std::pair<int, int>> small = {{312, 194}, {-8, 100}, {320, 0}};
  std::vector<Case> cases;
  for (int mode : {12, 7}) {
    const std::vector<std::pair<int, int>>& places = mode == 12 ? large : small;
    cases.push_back({"a 4-bit bitmap", Bmp(MakeImage(16, 12, 4, Value4)), mode, places});
    cases.push_back({"an 8-bit bitmap",
                     Bmp(MakeImage(20, 7, 8, [](int c, int r) -> uint32_t { return (c * 13 + r * 7) % 40; })), mode,
                     places});
    cases.push_back({"a 24-bit bitmap",
                     Bmp(MakeImage(9, 5, 24, [](int c, int r) -> uint32_t { return 0x808000u + c * 9 + r; })), mode,
                     places});
    cases.push_back(
        {"an icon of two images", Ico({MakeImage(16, 16, 4, Value4), MakeImage(32, 8, 4, Value4)}), mode, places});
    cases.push_back({"an empty file", "", mode, places});
  }
  for (const BadFile& bad : BadFiles()) cases.push_back({bad.name, bad.bytes, 12, {{40, 30}, {630, 470}}});
  for (const Case& c : cases) {
    for (const auto& [x, y] : c.places) {
      SCOPED_TRACE(c.name + " in mode " + std::to_string(c.mode) + " at " + std::to_string(x) + ", " +
                   std::to_string(y));
      // The path and the file are made when these lambdas are called, since the loop itself boots
      // no machine whose current path could be used here.
      const auto dos = [] { return pc::CurrentPath() + "\\gfx\\p.bmp"; };
      const auto write = [&] { testing_support::WriteFile(fs::path("gfx") / "p.bmp", c.bytes); };
      const auto at = [](int v) { return static_cast<int16_t>(v); };
      const auto load = [&] { shell::LoadBitmap(at(x), at(y), dos()); };
      shell::DrawnPicture drawn;
      EXPECT_TRUE(testing_support::TheSameDrawing(
          c.mode, write, [&] { shell::LoadBitmap(at(x), at(y), dos(), drawn); }, load, LoaderState))
          << "kept as it was drawn";
      // Only the empty file leaves nothing to keep, as the loader deletes it. Broken files count
      // as kept, even those that draw nothing.
      EXPECT_EQ(drawn.kept, !c.bytes.empty());
      const auto loadFirst = [&] {
        write();
        // First drawn at a place other than those in the lists, so DrawAgain has to use the
        // position it is given and not the one it was kept with.
        shell::LoadBitmap(100, 60, dos(), drawn);
        // A DAC entry changed since, which a grey ramp loaded again mends.
        pc::OutPort(0x3C8, 7);
        // Port 0x3C8 has selected entry 7, and three writes to 0x3C9 set its red, green and blue
        // to 63. Drawing a 24-bit picture again must turn this white back into grey, while one
        // with a palette must leave it alone.
        for (int i = 0; i < 3; ++i) pc::OutPort(0x3C9, 63);
      };
      const auto again = [&] {
        if (drawn.kept) {
          shell::DrawAgain(at(x), at(y), drawn);
        } else {
          // Without a kept picture there is nothing to draw again, so both sides load. The first
          // load has deleted the empty file, and this one finds it missing.
          load();
        }
      };
      EXPECT_TRUE(testing_support::TheSameDrawing(c.mode, loadFirst, again, load, LoaderState)) << "drawn again";
    }
  }
}

TEST(BadPictures, NeverEndTheShellNorDrawOutsideWhatTheyClaim) {
  for (int mode : {12, 7}) {
    BootedMachine m(mode);
    const int w = pc::ScreenWidth();
    const int h = pc::ScreenHeight();
    for (const BadFile& bad : BadFiles()) {
      // One place inside the screen, one across the bottom right corner and one across the top
      // left, so that bad sizes also meet clipping.
      for (const std::pair<int, int>& at : {std::pair{40, 30}, std::pair{w - 10, h - 4}, std::pair{-5, -3}}) {
        SCOPED_TRACE(bad.name + " in mode " + std::to_string(mode) + " at " + std::to_string(at.first) +
                     ", " + std::to_string(at.second));
        PaintPattern();
        const std::vector<uint8_t> before = Screen();
        const std::string host = (m.start / "gfx" / "bad.bmp").string();
        testing_support::WriteFile(host, bad.bytes);
        const int shown = pc::MouseShowCounter();
        try {
          shell::LoadBitmap(static_cast<int16_t>(at.first), static_cast<int16_t>(at.second),
                            pc::CurrentPath() + "\\gfx\\bad.bmp");
        } catch (const pc::RuntimeError& e) {
          ADD_FAILURE() << "run-time error: " << e.what();
          continue;
        }
        EXPECT_EQ(pc::MouseShowCounter(), shown);
        // None of these files is empty, so the loader treats even a broken one like a good one and
        // leaves it open until the next call.
        EXPECT_TRUE(pc::FileIsOpen(shell::kPictureFile));
        const std::vector<uint8_t> after = Screen();
        switch (bad.outcome) {
          case Outcome::Nothing:
            EXPECT_TRUE(SameScreen(before, after));
            break;
          case Outcome::Drawn: {
            std::vector<uint8_t> want = before;
            Paint(want, w, bad.image, at.first, at.second, bad.rows);
            EXPECT_TRUE(SameScreen(want, after));
            break;
          }
          case Outcome::Inside:
            for (size_t i = 0; i < after.size(); ++i) {
              // Turns the index into a column and row counted from the picture's position. Both
              // may be negative, which means left of or above it.
              const int x = static_cast<int>(i) % w - at.first, y = static_cast<int>(i) / w - at.second;
              const bool inside = x >= 0 && y >= 0 && x < bad.areaWidth && y < bad.areaHeight;
              if (!inside && before[i] != after[i]) {
                ADD_FAILURE() << "drawn outside at " << i % w << ", " << i / w;
                break;
              }
            }
            break;
        }
      }
    }
  }
}

// The fuzzer's seeds and every input it once found a fault with, in both
// modes, with the fuzzer's own checks.
TEST(BadPictures, FuzzSeedsAndRegressionsPass) {
  BootedMachine m(12);
  int inputs = 0;
  for (const char* dir : {"fuzz/corpus/bitmap", "fuzz/regressions/bitmap"}) {
    const fs::path path = fs::path(TRESKO_SOURCE_DIR) / dir;
    // A directory that isn't there is skipped without complaint. The count at the end keeps the
    // test from passing when no input has been found at all.
    if (!fs::is_directory(path)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(path)) {
      if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
      SCOPED_TRACE(e.path().string());
      const std::string bytes = ReadFile(e.path());
      for (int mode : {12, 7}) {
        // One machine serves all inputs, with the mode handed over for each run, so an input also
        // runs after whatever the previous ones left behind.
        fuzz_targets::DrawBitmapInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mode,
                                      m.start / "gfx");
      }
      ++inputs;
    }
  }
  EXPECT_GE(inputs, 5);
}

TEST(BadPictures, AsWallpaperAndIconTheShellRunsOn) {
  testing_support::StartDir start;
  std::vector<std::string> config = testing_support::PlainConfig();
  config[3] = "1";  // the wallpaper is drawn
  start.Config(config);
  const Image icon = MakeImage(16, 16, 4, Value4);
  std::string many = Ico({icon});
  // One real entry under a count of 32,767. The wallpaper has only its headers, with a huge size
  // and a pixel offset near 2^32.
  Poke16(many, 4, 32767);
  testing_support::WriteFile(start / "gfx" / "back.bmp",
                             "BM" + Le32(0) + Le32(0) + Le32(0xFFFFFFF0) + InfoHeader(32767, 32767, 24));
  testing_support::WriteFile(start / "gfx" / "icon.bmp", many);
  start.Desk("other.txt", "rem\n");
  // Escape two seconds after the desktop is ready ends the shell. An exit status of 0 within the
  // time limit shows that neither picture stopped or hung it.
  const testing_support::RunResult r =
      testing_support::RunHeadless(start.root(), Key(kDesktopReady + 2, "esc"), {"--max-time", "60"});
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(Wallpaper, IsDrawnWhenTheThirdEntryIsExactlyOne) {
  const Image paper = MakeImage(20, 20, 8, [](int c, int r) -> uint32_t { return 1 + (c + r) % 14; });
  // The entry is compared as text: "01" and "1 " have the numeric value 1 but must not bring up
  // the wallpaper.
  for (const char* entry : {"1", "01", "1 ", "0", ""}) {
    SCOPED_TRACE(std::string("entry 3 '") + entry + "'");
    testing_support::StartDir start;
    std::vector<std::string> config = testing_support::PlainConfig();
    config[3] = entry;
    start.Config(config);
    testing_support::WriteFile(start / "gfx" / "back.bmp", Bmp(paper));
    const fs::path shot = start.dir.path() / "shot.png";
    const testing_support::RunResult r = testing_support::RunHeadless(
        start.root(), Shot(kDesktopReady + 1, shot) + Key(kDesktopReady + 1.5, "esc"), {"--max-time", "60"});
    ASSERT_EQ(r.status, 0) << r.err;
    testing_support::Picture p;
    ASSERT_TRUE(testing_support::ReadPng(shot, p));
    int matching = 0;
    for (int r2 = 0; r2 < 20; ++r2) {
      for (int c = 0; c < 20; ++c) matching += p.at(c, r2) == paper.shown(c, r2);
    }
    if (std::string(entry) == "1") {
      // All 20 * 20 pixels match, which also places the wallpaper's top left corner at (0, 0).
      EXPECT_EQ(matching, 400);
    } else {
      // Not a single pixel may match, so this also relies on the plain desktop having none of the
      // paper's colours at the same spots.
      EXPECT_EQ(matching, 0);
    }
  }
}

}  // namespace
