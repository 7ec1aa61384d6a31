/*
 * Drives the display services on a booted machine and checks the pixels, colours, cursor and error
 * texts they leave. Most drawing tests paint a pattern, work out the wanted picture by a slower
 * route (single pixels, a plain fill, or planes read bit by bit), then run the service under test
 * from the same start and compare whole screens. The services are free functions acting on the
 * current machine, so a BootedMachine has to be alive around them, and its argument chooses the
 * mode. Pictures hold one byte a pixel, row after row; captured images hold a two-word header and
 * then four bit planes for each row.
 */
#include "pc/machine/video.h"
#include "pc/machine/console.h"
#include "pc/machine/image_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine/errors.h"
#include "pc/machine/font.h"
#include "pc/machine/machine.h"
#include "support/booted_machine.h"
#include "support/font_files.h"
#include "support/frame_keeper.h"
#include "support/pictures.h"

namespace {

using namespace testing_support;
using pc::PutAction;

// Looks up a pixel in a saved picture. The row length comes from the current mode, so the picture
// must have been taken in that mode, and x and y must be on the screen because nothing is checked
// here.
int At(const std::vector<uint8_t>& screen, int x, int y) {
  return screen[static_cast<size_t>(y) * pc::ScreenWidth() + x];
}

// ---- Modes and pixels ----

TEST(DisplayModes, SizesAndUnsupportedModes) {
  BootedMachine m(0);
  EXPECT_EQ(pc::ScreenMode(), 0);
  EXPECT_FALSE(pc::InGraphicsMode());
  pc::SetMode(12);
  EXPECT_EQ(pc::ScreenWidth(), 640);
  EXPECT_EQ(pc::ScreenHeight(), 480);
  EXPECT_EQ(pc::RefreshRate(), 60);
  EXPECT_EQ(pc::ConsoleColumns(), 80);
  EXPECT_EQ(pc::ConsoleRows(), 30);
  // A mark that shows later whether a refused mode cleared the screen.
  pc::SetPixel(5, 5, 9);
  // 256 + 12 has 12 as its low byte, so it catches a mode number cut to a byte before it is
  // checked.
  for (int bad : {13, 1, -1, 256 + 12}) {
    EXPECT_EQ(ErrorOf([&] { pc::SetMode(bad); }), "Illegal function call") << bad;
  }
  EXPECT_EQ(pc::ScreenMode(), 12);  // a refused mode leaves the display as it was
  EXPECT_EQ(pc::ReadPixel(5, 5), 9);
  pc::SetMode(7);
  EXPECT_EQ(pc::ScreenWidth(), 320);
  EXPECT_EQ(pc::ScreenHeight(), 200);
  EXPECT_EQ(pc::RefreshRate(), 70);
  EXPECT_EQ(pc::ConsoleColumns(), 40);
  EXPECT_EQ(pc::ConsoleRows(), 25);
  pc::SetPixel(1, 1, 4);
  pc::SetMode(12);
  EXPECT_TRUE(ScreenIs(std::vector<uint8_t>(640 * 480, 0)));  // a new mode starts black
}

TEST(Pixels, ColoursClippingAndRounding) {
  BootedMachine m(12);
  // The low byte of the colour is taken first, and what is then above 15 becomes 15: 257 gives 1,
  // 256 gives 0, and -1 gives 255 and so 15.
  const std::pair<int, int> colours[] = {{5, 5},   {15, 15}, {16, 15}, {255, 15},
                                         {256, 0}, {257, 1}, {-1, 15}, {-256, 0}};
  for (auto [given, drawn] : colours) {
    pc::SetPixel(10, 10, given);
    EXPECT_EQ(pc::ReadPixel(10, 10), drawn) << given;
  }
  const std::vector<uint8_t> before = Screen();
  // Setting a pixel off the screen is silently ignored, while reading one gives -1, which no
  // colour can be.
  for (auto [x, y] : {std::pair{-1, 0}, {640, 0}, {0, 480}, {0, -1}, {-32768, 32767}}) {
    pc::SetPixel(x, y, 7);
    EXPECT_EQ(pc::ReadPixel(x, y), -1);
  }
  EXPECT_TRUE(ScreenIs(before));
  pc::SetPixel(2.5, 3.5, 9);  // halves to even: (2, 4)
  EXPECT_EQ(pc::ReadPixel(2, 4), 9);
  // Both coordinates round to 0, so a slightly negative x still lands on the screen.
  pc::SetPixel(-0.5, 0.4, 8);
  EXPECT_EQ(pc::ReadPixel(0, 0), 8);
  pc::SetPixel(1e12, 1.0, 8);  // far off the screen, no harm
}

// A mask covers eight pixels of one row, with bit 7 the leftmost. A clear bit leaves its pixel as
// it was, which the painted pattern brings out.
TEST(Pixels, AMaskSetsWhatSetPixelSetsBitByBit) {
  struct Case {
    const char* what;
    int x, y;
    uint8_t bits;
    int colour;
  };
  const Case cases[] = {
      {"on the screen", 100, 50, 0xA5, 9},
      {"every bit", 0, 0, 0xFF, 3},
      {"past the left edge", -3, 7, 0xF3, 12},
      {"past the right edge", 636, 7, 0xCF, 4},
      {"at the right edge", 632, 479, 0x81, 6},
      {"wholly off to the left", -8, 7, 0xFF, 5},
      {"off the bottom", 10, 480, 0xFF, 5},
      {"off the top", 10, -1, 0xFF, 5},
      {"a colour above 15", 20, 20, 0x3C, 200},
      {"the low byte of the colour", 20, 21, 0x3C, 257},
      {"no bits", 30, 30, 0, 7},
      {"far off", -2147483647, 3, 0xFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootedMachine m(12);
    PaintPattern();
    // The plain way: 0x80 >> i picks the bit for pixel x + i, so 0xA5 sets offsets 0, 2, 5 and 7.
    for (int i = 0; i < 8; ++i) {
      if (c.bits & (0x80 >> i)) pc::SetPixel(c.x + i, c.y, c.colour);
    }
    const std::vector<uint8_t> want = Screen();
    PaintPattern();
    pc::SetPixelMask(c.x, c.y, c.bits, c.colour);
    EXPECT_TRUE(ScreenIs(want));
  }
  // On the text screen a set bit is refused, as its pixel would be.
  BootedMachine text(0);
  EXPECT_EQ(ErrorOf([] { pc::SetPixelMask(0, 0, 0x10, 1); }), "Illegal function call");
  // With no bits set no pixel is touched, so even the text screen raises no error and ErrorOf
  // gives an empty string.
  EXPECT_EQ(ErrorOf([] { pc::SetPixelMask(0, 0, 0, 1); }), "");
}

// A row takes one colour byte for each pixel, starting at x. Bytes that fall off the left edge
// must still be counted: from x = -30 the pixel at column 0 gets colours[30].
TEST(Pixels, ARowSetsWhatSetPixelSetsOneByOne) {
  struct Case {
    const char* what;
    int x, y, count;
  };
  const Case cases[] = {
      {"on the screen", 100, 50, 40},      {"the whole width", 0, 479, 640}, {"past the left edge", -30, 7, 50},
      {"past the right edge", 600, 7, 50}, {"past both edges", -5, 8, 700},  {"wholly off to the right", 640, 8, 9},
      {"off the bottom", 10, 480, 9},      {"off the top", 10, -1, 9},       {"none", 10, 10, 0},
      {"far off", -2147483647, 3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootedMachine m(12);
    std::vector<uint8_t> colours(static_cast<size_t>(c.count));
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i * 37 + 5);  // above 15 too
    PaintPattern();
    for (int i = 0; i < c.count; ++i) pc::SetPixel(c.x + i, c.y, colours[static_cast<size_t>(i)]);
    const std::vector<uint8_t> want = Screen();
    PaintPattern();
    pc::SetPixelRow(c.x, c.y, colours);
    EXPECT_TRUE(ScreenIs(want));
  }
  BootedMachine text(0);
  const std::vector<uint8_t> one(1, 3);
  EXPECT_EQ(ErrorOf([&] { pc::SetPixelRow(0, 0, one); }), "Illegal function call");
  // An empty row touches no pixel, so the mode is not refused.
  EXPECT_EQ(ErrorOf([] { pc::SetPixelRow(0, 0, {}); }), "");
}

// A fast drawing and its plain way leave the same drawing (screen, rows
// named, errors).
void ExpectTheSameDrawing(int mode, const std::function<void()>& fast, const std::function<void()>& plain) {
  const auto none = [] {};
  EXPECT_TRUE(TheSameDrawing(mode, none, fast, plain));
}

// A glyph is eight bytes, one for each row from the top, and must equal eight masks on successive
// rows, with the same clipping and the same error on the text screen.
TEST(Pixels, AGlyphSetsWhatItsRowsSetOneByOne) {
  // Includes empty rows, a full one and rows with both outer bits set, so a pixel lost at either
  // side shows.
  const uint8_t rows[8] = {0x18, 0x3C, 0x66, 0x00, 0xFF, 0x81, 0x00, 0xC3};
  struct Case {
    const char* what;
    int mode, x, y;
  };
  const Case cases[] = {
      {"on the screen", 12, 100, 50},        {"past the left edge", 12, -3, 7},
      {"past the right edge", 12, 636, 7},   {"at the bottom right", 12, 632, 472},
      {"wholly off to the left", 12, -8, 7}, {"wholly off to the right", 12, 640, 7},
      {"past the bottom", 12, 10, 476},      {"off the bottom", 12, 10, 480},
      {"past the top", 12, 10, -3},          {"off the top", 12, 10, -8},
      {"far off", 12, -2147483647, 3},       {"in mode 7", 7, 312, 192},
      {"the text screen", 0, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheSameDrawing(
        c.mode, [&] { pc::SetGlyph(c.x, c.y, rows, 9); },
        [&] {
          for (int r = 0; r < 8; ++r) pc::SetPixelMask(c.x, c.y + r, rows[r], 9);
        });
  }
}

// Each character takes 8 pixels of width, so "end" at x = 616 fills the last 24 columns of mode 12
// exactly, and "off" at x = -24 stops just short of column 0.
TEST(Pixels, ATextSetsWhatItsGlyphsSetOneByOne) {
  struct Case {
    const char* what;
    int mode, x, y;
    std::string text;
  };
  const Case cases[] = {
      {"on the screen", 12, 100, 50, "Ab c"},
      {"at the bottom right", 12, 616, 472, "end"},
      {"past the bottom", 12, 10, 476, "low"},
      {"across the left edge", 12, -3, 50, "left"},
      {"in mode 7", 7, 296, 192, "end"},
      {"the whole width", 12, 0, 100, std::string(80, 'x')},
      {"codes past 127 draw nothing", 12, 100, 50, "a\x80\xFFz"},
      {"across the right edge", 12, 610, 50, "across"},
      {"wholly off to the right", 12, 640, 50, "off"},
      {"ending before the left edge", 12, -24, 50, "off"},
      {"off the bottom", 12, 10, 480, "off"},
      {"nothing", 12, 10, 10, ""},
      {"the text screen", 0, 10, 10, "x"},
      {"blanks on the text screen", 0, 10, 10, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheSameDrawing(
        c.mode, [&] { pc::SetGlyphs(c.x, c.y, c.text, 14); },
        [&] {
          for (size_t i = 0; i < c.text.size(); ++i) {
            // Where plain char is signed, 0x80 would be negative: it would pass the test below and
            // index in front of the glyph table.
            const auto code = static_cast<unsigned char>(c.text[i]);
            // The skipped code still takes up its place, as x depends on i: in "a\x80\xFFz" from x
            // = 100 the z is drawn at 124.
            if (code >= 128) continue;
            for (int r = 0; r < 8; ++r) {
              pc::SetPixelMask(c.x + 8 * static_cast<int>(i), c.y + r, pc::GlyphTable[code * 8 + r], 14);
            }
          }
        });
  }
}

// The colours lie in rows 40 bytes apart, of which `count` are drawn. `step` is added to y after
// each row, so -1 draws the first row lowest.
TEST(Pixels, RowsSetWhatSetPixelRowSetsOneByOne) {
  std::vector<uint8_t> colours(40 * 12);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i * 37 + 5);  // above 15 too
  struct Case {
    const char* what;
    int mode, x, y, step, rows;
    size_t count;
  };
  // The cases across the top and bottom cross the edge midway: from y = 3 going up, four of the
  // twelve rows are on the screen, and from y = 475 going down, five are.
  const Case cases[] = {
      {"upwards", 12, 100, 200, -1, 12, 40},        {"downwards", 12, 100, 200, 1, 12, 33},
      {"past the left edge", 12, -7, 10, 1, 5, 40}, {"past the right edge", 12, 620, 10, 1, 5, 40},
      {"across the top", 12, 5, 3, -1, 12, 16},     {"across the bottom", 12, 5, 475, 1, 12, 16},
      {"wholly off", 12, 700, 10, 1, 5, 40},        {"none wide", 12, 5, 5, 1, 5, 0},
      {"in mode 7", 7, 300, 195, 1, 12, 40},        {"the text screen", 0, 5, 5, 1, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheSameDrawing(
        c.mode, [&] { pc::SetPixelRows(c.x, c.y, c.step, c.rows, colours.data(), 40, c.count); },
        [&] {
          for (int i = 0; i < c.rows; ++i) {
            // The offset uses the full 40 bytes even when fewer are drawn, so with a count of 33
            // the last seven colours of each row are passed over.
            pc::SetPixelRow(c.x, c.y + i * c.step, std::span<const uint8_t>(colours.data() + i * 40, c.count));
          }
        });
  }
}

TEST(Pixels, TextScreenRefusesGraphics) {
  BootedMachine m(0);
  // The calls capture nothing, so each converts to a plain function pointer and they can share one
  // list.
  for (auto* call : std::initializer_list<void (*)()>{
           [] { pc::SetPixel(0, 0, 1); }, [] { pc::ReadPixel(0, 0); }, [] { pc::DrawLine(0, 0, 5, 5, 1); },
           [] { pc::FillBox(0, 0, 5, 5, 1); }, [] { pc::FloodFill(0, 0, 3, 3); },
           [] {
             // A 4 by 4 image needs 20 bytes, ten words, so the buffer has room and the mode must
             // be what is refused.
             std::vector<int16_t> b(100);
             pc::Capture(0, 0, 3, 3, b);
           }}) {
    EXPECT_EQ(ErrorOf(call), "Illegal function call");
  }
}

TEST(Lines, CornersIncludedAndCutAtTheEdges) {
  BootedMachine m(12);
  // Drawn from right to left: eleven columns and six rows, both ends included.
  pc::DrawLine(20, 15, 10, 10, 4);
  EXPECT_EQ(pc::ReadPixel(10, 10), 4);
  EXPECT_EQ(pc::ReadPixel(20, 15), 4);
  int drawn = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) drawn += pc::ReadPixel(x, y) == 4;
  }
  EXPECT_EQ(drawn, 11);  // one pixel per column
  pc::DrawLine(-100, 5, 700, 5, 2);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(pc::ReadPixel(x, 5), 2) << x;
  // Starts off the screen at 45 degrees. Clipping must not shift the visible part, so every pixel
  // still has x equal to y.
  pc::DrawLine(-10, -10, 10, 10, 3);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(pc::ReadPixel(i, i), 3) << i;
  pc::DrawLine(0, 479, 639, 479, 6);
  EXPECT_EQ(pc::ReadPixel(639, 479), 6);
  // No pixel is checked afterwards: what counts is that the call returns.
  pc::DrawLine(-30000, -30000, -20000, 30000, 6);  // entirely off the screen
}

TEST(Boxes, OutlineAndFilledWithCornersIncluded) {
  BootedMachine m(12);
  pc::DrawBox(110, 60, 100, 50, 5);  // corners in any order
  EXPECT_EQ(pc::ReadPixel(100, 50), 5);
  EXPECT_EQ(pc::ReadPixel(110, 60), 5);
  EXPECT_EQ(pc::ReadPixel(105, 50), 5);
  EXPECT_EQ(pc::ReadPixel(100, 55), 5);
  EXPECT_EQ(pc::ReadPixel(105, 55), 0);  // an outline only
  pc::FillBox(0, 0, 100, 40, 3);
  int filled = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 120; ++x) filled += pc::ReadPixel(x, y) == 3;
  }
  // Both corners belong to the box: columns 0 to 100 are 101 and rows 0 to 40 are 41.
  EXPECT_EQ(filled, 101 * 41);
  // Only columns 630 to 639 and rows 470 to 479 are on the screen. The pixel just left of the box
  // must stay 0.
  pc::FillBox(630, 470, 700, 500, 9);
  EXPECT_EQ(pc::ReadPixel(639, 479), 9);
  EXPECT_EQ(pc::ReadPixel(629, 479), 0);
}

// ---- Flood fill ----

// Reference fill: 4-connected, bounded by `border` and the screen edge.
std::vector<uint8_t> ReferenceFill(std::vector<uint8_t> s, int w, int h, int x, int y, uint8_t colour, uint8_t border) {
  // Kept apart from the colours because the region may already hold the fill colour, which must
  // not stop the fill.
  std::vector<bool> seen(s.size());
  std::deque<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    auto [px, py] = todo.front();
    todo.pop_front();
    // Bounds come before the index is worked out, so neighbours can be queued without checking
    // them.
    if (px < 0 || py < 0 || px >= w || py >= h) continue;
    size_t i = static_cast<size_t>(py) * w + px;
    // A pixel can be queued by several neighbours before it is reached; `seen` lets the first
    // through and so ends the loop.
    if (seen[i] || s[i] == border) continue;
    seen[i] = true;
    s[i] = colour;
    todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
  }
  return s;
}

// No pixel has the border colour, so the edges of the screen alone have to stop the fill.
TEST(FloodFill, FreshScreenBecomesCyan) {
  BootedMachine m(12);
  pc::FloodFill(0, 0, 3, 3);
  EXPECT_TRUE(ScreenIs(std::vector<uint8_t>(640 * 480, 3)));
}

TEST(FloodFill, BoundedRegionOnly) {
  BootedMachine m(12);
  pc::DrawBox(100, 100, 200, 150, 4);
  pc::SetPixel(150, 120, 2);  // the fill colour inside does not stop it
  pc::FloodFill(150, 125, 2, 4);
  for (int y = 95; y <= 155; ++y) {
    for (int x = 95; x <= 205; ++x) {
      // Strictly within the outline: the border pixels themselves keep colour 4, and everything
      // around the box stays 0.
      bool inside = x > 100 && x < 200 && y > 100 && y < 150;
      bool edge = !inside && x >= 100 && x <= 200 && y >= 100 && y <= 150;
      ASSERT_EQ(pc::ReadPixel(x, y), inside ? 2 : edge ? 4 : 0) << x << "," << y;
    }
  }
  const std::vector<uint8_t> before = Screen();
  pc::FloodFill(100, 100, 9, 4);  // starting on the border fills nothing
  pc::FloodFill(-1, 5, 9, 4);     // nor does a start off the screen
  EXPECT_TRUE(ScreenIs(before));
}

TEST(FloodFill, MazeLikeRegionsMatchAPlainFill) {
  BootedMachine m(12);
  PaintPattern();
  // Walls in colour 5: a comb, a spiral and diagonals that 4-connected filling cannot pass.
  for (int x = 20; x < 620; x += 12) pc::DrawLine(x, (x / 12) % 2 ? 0 : 30, x, (x / 12) % 2 ? 450 : 479, 5);
  // Eight closed boxes, each 10 pixels inside the one before. The innermost runs from (270,220) to
  // (370,260) and holds the start at (300,240).
  for (int k = 0; k < 8; ++k) pc::DrawBox(200 + 10 * k, 150 + 10 * k, 440 - 10 * k, 330 - 10 * k, 5);
  pc::DrawLine(0, 200, 200, 400, 5);
  pc::DrawLine(640, 100, 400, 479, 5);
  for (auto [x, y] : {std::pair{25, 10}, {5, 470}, {300, 240}, {630, 5}}) {
    // Worked out from the screen as it is now, since earlier fills stay on it. A later start may
    // therefore meet colour 9 already there.
    std::vector<uint8_t> want = ReferenceFill(Screen(), 640, 480, x, y, 9, 5);
    pc::FloodFill(x, y, 9, 5);
    ASSERT_TRUE(ScreenIs(want)) << "from " << x << "," << y;
  }
}

// ---- Capture and put ----

TEST(Capture, BufferSizesAndThePlanarLayout) {
  // Four bytes of header, then four planes a row of (width + 7) / 8 bytes each: 4 + 201 * 4 * 41 =
  // 32968.
  EXPECT_EQ(pc::ImageBytes(321, 201), 32968u);  // 16,484 words exactly
  EXPECT_EQ(pc::ImageBytes(1, 1), 8u);
  EXPECT_EQ(pc::ImageBytes(8, 1), 8u);
  // Nine pixels need a second byte in each plane row.
  EXPECT_EQ(pc::ImageBytes(9, 2), 4u + 2 * 4 * 2);
  BootedMachine m(12);
  for (int x = 0; x < 8; ++x) pc::SetPixel(x, 0, x + 8 * (x == 7));  // 0..6, then 15
  // Four words are eight bytes: the header and one byte for each of the four planes.
  std::vector<int16_t> buffer(4);
  pc::Capture(0, 0, 7, 0, buffer);
  EXPECT_EQ(buffer[0], 8);  // width
  EXPECT_EQ(buffer[1], 1);  // height
  const auto* planes = reinterpret_cast<const uint8_t*>(&buffer[2]);
  // The colours are 0 to 6 and 15, so bit 0 alternates from pixel to pixel (0x55), bit 1 changes
  // every two (0x33), bit 2 every four (0x0F), and bit 3 is set in the last pixel alone (0x01).
  EXPECT_EQ(planes[0], 0x55);  // bit 0 of each pixel, leftmost in bit 7
  EXPECT_EQ(planes[1], 0x33);
  EXPECT_EQ(planes[2], 0x0F);
  EXPECT_EQ(planes[3], 0x01);

  std::vector<int16_t> window(16484);
  pc::Capture(0, 0, 320, 200, window);
  // One word less than the image needs, which must be refused.
  std::vector<int16_t> small(16483);
  EXPECT_EQ(ErrorOf([&] { pc::Capture(0, 0, 320, 200, small); }), "Illegal function call");
  std::vector<int16_t> none;
  EXPECT_EQ(ErrorOf([&] { pc::Capture(0, 0, 0, 0, none); }), "Illegal function call");
}

TEST(Capture, ThePlanesHoldEveryPixelAtEveryWidth) {
  // Widths around the sizes the capture takes pixels in (8, 16, 32), and
  // rectangles that begin off the screen, read back bit by bit.
  BootedMachine m(12);
  PaintPattern();
  for (int x1 : {0, 5, -13, 620}) {
    for (int w : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 314, 321}) {
      SCOPED_TRACE("from x " + std::to_string(x1) + ", " + std::to_string(w) + " wide");
      const int y1 = 100, h = 3, planeBytes = (w + 7) / 8;
      // ImageBytes counts bytes and the buffer holds 16-bit words. The size is always a multiple
      // of four, so halving it loses nothing.
      std::vector<int16_t> buffer(pc::ImageBytes(w, h) / 2);
      pc::Capture(x1, y1, x1 + w - 1, y1 + h - 1, buffer);
      // Skips the width and height words, four bytes in all.
      const auto* planes = reinterpret_cast<const uint8_t*>(buffer.data()) + 4;
      for (int r = 0; r < h; ++r) {
        // Runs on to the end of the last byte, so the padding bits past the width are checked too.
        for (int c = 0; c < planeBytes * 8; ++c) {
          // Pixels off the screen are captured as 0, and padding has to be 0 as well.
          const int shown = c < w ? std::max(pc::ReadPixel(x1 + c, y1 + r), 0) : 0;
          for (int p = 0; p < 4; ++p) {
            // Each row stores its four planes one after another. At width 9, row 1, plane 2, pixel
            // 8 is in byte (1 * 4 + 2) * 2 + 1 = 13, at bit 7.
            ASSERT_EQ((planes[(r * 4 + p) * planeBytes + c / 8] >> (7 - c % 8)) & 1, (shown >> p) & 1)
                << "row " << r << ", pixel " << c << ", plane " << p;
          }
        }
      }
    }
  }
}

TEST(Capture, ReplaceRestoresExactly) {
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> painted = Screen();
  std::vector<int16_t> buffer(16484);
  pc::Capture(357, 241, 37, 41, buffer);  // corners in any order: 321 x 201
  EXPECT_EQ(buffer[0], 321);
  EXPECT_EQ(buffer[1], 201);
  // Clears the picture so that whatever shows inside the rectangle can have come from the buffer
  // alone.
  pc::FillBox(0, 0, 639, 479, 0);
  pc::Put(37, 41, buffer, PutAction::Replace);
  const std::vector<uint8_t> now = Screen();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      bool inside = x >= 37 && x <= 357 && y >= 41 && y <= 241;
      ASSERT_EQ(At(now, x, y), inside ? At(painted, x, y) : 0) << x << "," << y;
    }
  }
}

TEST(Capture, ExclusiveOrTwiceRestores) {
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> painted = Screen();
  std::vector<int16_t> buffer(16484);
  // Each plane row takes two bytes, whose last three bits are padding that the put must not draw.
  pc::Capture(3, 5, 15, 9, buffer);  // 13 wide: padded planes
  pc::Put(101, 203, buffer, PutAction::Xor);
  const std::vector<uint8_t> once = Screen();
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 13; ++x) {
      ASSERT_EQ(At(once, 101 + x, 203 + y), At(painted, 101 + x, 203 + y) ^ At(painted, 3 + x, 5 + y));
    }
  }
  // The same image a second time undoes the first, since p ^ s ^ s is p again.
  pc::Put(101, 203, buffer, PutAction::Xor);
  EXPECT_TRUE(ScreenIs(painted));
}

TEST(Capture, ClippedAtEveryEdge) {
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> painted = Screen();
  struct Rect {
    int x1, y1, x2, y2;
  };
  for (Rect r : {Rect{-5, -7, 20, 30}, Rect{630, 470, 650, 490}, Rect{-40, 200, 10, 210}, Rect{300, -3, 330, 4},
                 Rect{-700, -500, 700, 500}}) {
    // Sizes count the parts off the screen as well: -5 to 20 is 26 columns.
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    std::vector<int16_t> buffer(pc::ImageBytes(w, h) / 2);
    pc::Capture(r.x1, r.y1, r.x2, r.y2, buffer);
    // Put it back somewhere that also runs off the edges; only on-screen pixels change.
    for (auto [px, py] : {std::pair{r.x1, r.y1}, {-3, -2}, {635, 475}, {-w + 1, 100}, {100, -h + 1}, {700, 10}}) {
      // Starts as the painted picture, so a pixel the put should not reach is expected unchanged.
      std::vector<uint8_t> want = painted;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int sx = r.x1 + x, sy = r.y1 + y, dx = px + x, dy = py + y;
          if (dx < 0 || dy < 0 || dx >= 640 || dy >= 480) continue;
          // What was captured off the screen counts as colour 0, and Replace does draw those zeros
          // over the picture.
          bool source = sx >= 0 && sy >= 0 && sx < 640 && sy < 480;
          want[static_cast<size_t>(dy) * 640 + dx] = source ? At(painted, sx, sy) : 0;
        }
      }
      pc::FillBox(0, 0, 639, 479, 0);
      // Brings the painted picture back before each put, as the previous one left its image on the
      // screen.
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) pc::SetPixel(x, y, At(painted, x, y));
      }
      pc::Put(px, py, buffer, PutAction::Replace);
      ASSERT_TRUE(ScreenIs(want)) << "rectangle " << r.x1 << "," << r.y1 << " put at " << px << "," << py;
    }
  }
}

TEST(Put, DrawsWhatThePlanesHoldAtEveryWidth) {
  // Widths around the sizes a put takes pixels in (8, 32), from planes no
  // capture made, read bit by bit.
  PlainWayTaken fast(false);
  BootedMachine m(12);
  // A fixed seed gives the same images on every run.
  uint32_t seed = 99;
  for (int w : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 95, 96, 97, 321}) {
    SCOPED_TRACE(std::to_string(w) + " wide");
    const int h = 3, planeBytes = (w + 7) / 8;
    std::vector<int16_t> image(pc::ImageBytes(w, h) / 2);
    image[0] = static_cast<int16_t>(w);
    image[1] = static_cast<int16_t>(h);
    // Starts after the two header words and fills the padding bits too, so a put that draws past
    // the width shows up.
    for (size_t i = 2; i < image.size(); ++i) {
      // Unsigned arithmetic wraps harmlessly here. The shift drops the lowest bits, which repeat
      // after a short cycle in a generator of this kind.
      image[i] = static_cast<int16_t>((seed = seed * 1103515245u + 12345u) >> 9);
    }
    PaintPattern();
    std::vector<uint8_t> want = Screen();
    const auto* planes = reinterpret_cast<const uint8_t*>(image.data()) + 4;
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        int colour = 0;
        // Puts a colour together from its planes: the pixel's bit in plane p is worth 1 << p, so
        // bits in planes 0 and 2 give colour 5.
        for (int p = 0; p < 4; ++p) colour |= ((planes[(r * 4 + p) * planeBytes + c / 8] >> (7 - c % 8)) & 1) << p;
        want[static_cast<size_t>(40 + r) * 640 + static_cast<size_t>(20 + c)] = static_cast<uint8_t>(colour);
      }
    }
    pc::Put(20, 40, image, PutAction::Replace);
    ASSERT_EQ(Screen(), want);
  }
}

TEST(Put, EachPutDrawsWhatTheBufferHoldsThen) {
  // Puts of one image after another, by exclusive-or and replace, some
  // partly off the screen: each must draw what its buffer holds at that
  // moment, pixel by pixel, whatever was put before it.
  BootedMachine m(12);
  PaintPattern();
  std::vector<int16_t> a(16484), b(16484);
  pc::Capture(10, 20, 330, 220, a);
  pc::Capture(11, 20, 331, 220, b);
  std::vector<int16_t> small(pc::ImageBytes(13, 5) / 2);
  pc::Capture(3, 5, 15, 9, small);
  // Copied before any step changes `a`, so it keeps the picture as captured. The extra words must
  // not be drawn: the header, not the buffer size, tells how large the image is.
  std::vector<int16_t> longer = a;  // the same image in a larger buffer
  longer.resize(20000, 7);
  struct Step {
    const char* what;
    std::vector<int16_t>* image;
    int x, y;
    PutAction action;
    int change;  // a word of the image changed before the put, or -1
  };
  const Step steps[] = {
      {"a", &a, 100, 100, PutAction::Xor, -1},
      {"a again", &a, 100, 100, PutAction::Xor, -1},
      {"a with one word changed", &a, 100, 100, PutAction::Xor, 9000},
      {"a, changed back by the same word", &a, 100, 100, PutAction::Replace, 9000},
      {"b, a copy of a but one pixel over", &b, 100, 100, PutAction::Xor, -1},
      {"the small one", &small, 300, 300, PutAction::Xor, -1},
      {"a changed while others were put after it", &a, 100, 100, PutAction::Xor, 12000},
      {"b again, put before a", &b, 100, 100, PutAction::Replace, -1},
      {"a in a larger buffer", &longer, 100, 100, PutAction::Xor, -1},
      {"a by the right and bottom edges", &a, 500, 400, PutAction::Xor, -1},
      {"a by the left and top edges", &a, -200, -150, PutAction::Xor, -1},
      {"a wholly off the screen", &a, 640, 0, PutAction::Xor, -1},
      {"a small one, padded", &small, 633, 1, PutAction::Xor, -1},
      {"the small one replacing", &small, -5, 477, PutAction::Replace, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<int16_t>& image = *s.image;
    // Exclusive-or with the same value toggles, so the second change of word 9000 restores it.
    // That word is bytes 18000 and 18001, which lie in row 109 of the picture, well past the
    // header.
    if (s.change >= 0) image[static_cast<size_t>(s.change)] ^= 0x1234;
    // The picture the buffer holds, read back from its planes.
    const int w = image[0], h = image[1], planeBytes = (w + 7) / 8;
    const auto* planes = reinterpret_cast<const uint8_t*>(image.data()) + 4;
    // The screen is not repainted between steps, so each put is judged against what the earlier
    // ones left.
    std::vector<uint8_t> want = Screen();
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        int colour = 0;
        for (int p = 0; p < 4; ++p) colour |= ((planes[(r * 4 + p) * planeBytes + c / 8] >> (7 - c % 8)) & 1) << p;
        // Clipped on the destination, while the planes are still read from the image's own column
        // and row.
        const int dx = s.x + c, dy = s.y + r;
        if (dx < 0 || dy < 0 || dx >= 640 || dy >= 480) continue;
        uint8_t& pixel = want[static_cast<size_t>(dy) * 640 + dx];
        pixel = static_cast<uint8_t>(s.action == PutAction::Xor ? pixel ^ colour : colour);
      }
    }
    pc::Put(s.x, s.y, image, s.action);
    ASSERT_EQ(Screen(), want);
  }
}

// A scroll's capture and put in one (CaptureAndPut) leaves the screen, and
// fails, as the two calls do: moved up, down and sideways onto itself, off
// every edge, and with a buffer too small or on the text screen.
TEST(Put, ACaptureAndPutInOneIsTheTwoCalls) {
  PlainWayTaken fast(false);  // the plain way makes the two calls
  struct Move {
    int x1, y1, x2, y2, x, y;
  };
  // Most of these overlap their source. The two calls read the whole rectangle before drawing any
  // of it, so the single call must not read a row or column it has already overwritten.
  const Move moves[] = {
      {103, 114, 416, 276, 103, 105},  // a text window's scroll
      {103, 105, 416, 267, 103, 114},  // down onto itself
      {100, 100, 300, 200, 97, 100},   // left
      {100, 100, 300, 200, 104, 100},  // right
      {300, 200, 100, 100, 120, 90},   // corners given the other way round
      {-5, -7, 20, 30, 10, 10},        // from off the screen
      {630, 470, 650, 490, 600, 400},  //
      {10, 10, 200, 100, -50, 470},    // to off the screen
      {10, 10, 200, 100, 640, 0},      // wholly off it
      {-700, -500, 700, 500, -3, -2},  // larger than the screen
      {0, 0, 639, 479, 0, 1},          // the whole screen, a row down
  };
  for (int mode : {12, 7}) {
    BootedMachine m(mode);
    for (const Move& mv : moves) {
      SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(mv.x1) + "," + std::to_string(mv.y1) + " to " +
                   std::to_string(mv.x) + "," + std::to_string(mv.y));
      const int w = std::abs(mv.x2 - mv.x1) + 1, h = std::abs(mv.y2 - mv.y1) + 1;
      // The exact size and one word less. With the short buffer both ways must give the same error
      // and leave the same screen.
      for (size_t words : {pc::ImageBytes(w, h) / 2, pc::ImageBytes(w, h) / 2 - 1}) {
        PaintPattern();
        // Filled with a known value and copied, so that any write to the second buffer can be
        // seen.
        std::vector<int16_t> buffer(words, 3), unread = buffer;
        // If the capture throws, the put is not reached, so the wanted screen is then the
        // untouched pattern.
        const std::string twoCalls = ErrorOf([&] {
          pc::Capture(mv.x1, mv.y1, mv.x2, mv.y2, buffer);
          pc::Put(mv.x, mv.y, buffer, PutAction::Replace);
        });
        const std::vector<uint8_t> want = Screen();
        PaintPattern();
        EXPECT_EQ(ErrorOf([&] { pc::CaptureAndPut(mv.x1, mv.y1, mv.x2, mv.y2, unread, mv.x, mv.y); }), twoCalls);
        EXPECT_EQ(Screen(), want);
        // Unlike Capture, the single call leaves the buffer as it was, so a caller cannot count on
        // finding the image there.
        EXPECT_EQ(unread, std::vector<int16_t>(words, 3));
      }
    }
  }
  BootedMachine text(0);
  std::vector<int16_t> buffer(100);
  EXPECT_EQ(ErrorOf([&] { pc::CaptureAndPut(0, 0, 3, 3, buffer, 1, 1); }), "Illegal function call");
}

TEST(Put, HeadersThatDoNotFitTheBuffer) {
  BootedMachine m(12);
  std::vector<int16_t> buffer(10, 0);
  // An image of 100 by 100 needs 4 + 100 * 4 * 13 = 5204 bytes, and the buffer has 20.
  buffer[0] = 100;
  buffer[1] = 100;
  EXPECT_EQ(ErrorOf([&] { pc::Put(0, 0, buffer, PutAction::Replace); }), "Illegal function call");
  // A negative width must be refused as such, before a size worked out from it could seem to fit.
  buffer[0] = -8;
  buffer[1] = 1;
  EXPECT_EQ(ErrorOf([&] { pc::Put(0, 0, buffer, PutAction::Xor); }), "Illegal function call");
  // Too short even for the two header words.
  std::vector<int16_t> tiny(1);
  EXPECT_EQ(ErrorOf([&] { pc::Put(0, 0, tiny, PutAction::Replace); }), "Illegal function call");
}

// ---- The DAC ----

pc::Rgb Shown(int colour) { return pc::ShownPalette()[colour]; }

// A colour is looked up in two steps: the mode's map gives a DAC entry, and the entry gives the
// shade. Entries hold levels from 0 to 63, shown as 0 to 255.
TEST(Dac, DefaultColoursThroughTheAttributeMap) {
  BootedMachine m(12);
  EXPECT_EQ(Shown(0), (pc::Rgb{0, 0, 0}));
  EXPECT_EQ(Shown(1), (pc::Rgb{0, 0, 170}));
  EXPECT_EQ(Shown(3), (pc::Rgb{0, 170, 170}));
  EXPECT_EQ(Shown(6), (pc::Rgb{170, 85, 0}));  // brown, DAC entry 20
  EXPECT_EQ(Shown(7), (pc::Rgb{170, 170, 170}));
  EXPECT_EQ(Shown(8), (pc::Rgb{85, 85, 85}));
  EXPECT_EQ(Shown(14), (pc::Rgb{255, 255, 85}));
  EXPECT_EQ(Shown(15), (pc::Rgb{255, 255, 255}));
  pc::SetMode(7);
  EXPECT_EQ(Shown(6), (pc::Rgb{170, 85, 0}));
  EXPECT_EQ(Shown(8), (pc::Rgb{85, 85, 85}));
  EXPECT_EQ(Shown(14), (pc::Rgb{255, 255, 85}));
  EXPECT_EQ(Shown(15), (pc::Rgb{255, 255, 255}));
}

TEST(Dac, PortsWriteEntriesInTurn) {
  BootedMachine m(12);
  // Port 0x3C8 chooses the entry. Port 0x3C9 then takes red, green and blue in turn and moves on
  // to the next entry after the third, so six bytes fill two entries.
  pc::OutPort(0x3C8, 20);
  for (uint8_t v : {63, 0, 0, 0, 63, 0xFF}) pc::OutPort(0x3C9, v);  // entries 20 and 21
  EXPECT_EQ(pc::DacEntry(20), (std::array<uint8_t, 3>{63, 0, 0}));
  // The last byte, 0xFF, keeps its low six bits and so becomes 63.
  EXPECT_EQ(pc::DacEntry(21), (std::array<uint8_t, 3>{0, 63, 63}));  // six bits only
  EXPECT_EQ(Shown(6), (pc::Rgb{255, 0, 0}));                         // mode 12 shows entry 20 for colour 6
  pc::OutPort(0x3C8, 6);
  for (uint8_t v : {0, 0, 63}) pc::OutPort(0x3C9, v);
  EXPECT_EQ(Shown(6), (pc::Rgb{255, 0, 0}));  // entry 6 is not what mode 12 shows
  pc::SetMode(12);                            // setting a mode loads the standard colours
  EXPECT_EQ(Shown(6), (pc::Rgb{170, 85, 0}));

  pc::SetMode(7);
  // Mode 7 has another map: entry 56 does not affect colour 8, entry 16 does, and colour 6 comes
  // from entry 6, where mode 12 uses entry 20.
  pc::OutPort(0x3C8, 56);
  for (uint8_t v : {63, 63, 0}) pc::OutPort(0x3C9, v);
  EXPECT_EQ(Shown(8), (pc::Rgb{85, 85, 85}));  // mode 7 shows entry 16 for colour 8
  pc::OutPort(0x3C8, 16);
  for (uint8_t v : {63, 63, 0}) pc::OutPort(0x3C9, v);
  EXPECT_EQ(Shown(8), (pc::Rgb{255, 255, 0}));
  pc::OutPort(0x3C8, 6);
  for (uint8_t v : {0, 63, 0}) pc::OutPort(0x3C9, v);
  EXPECT_EQ(Shown(6), (pc::Rgb{0, 255, 0}));
}

TEST(Dac, GreyRampDarkensTheSixteenColours) {
  BootedMachine m(12);
  for (int level = 0; level < 256; ++level) {
    pc::OutPort(0x3C8, static_cast<uint8_t>(level));
    // Dividing by 4 brings 0 to 255 into the six-bit range: entry 63 gets 15, shown as 60, and
    // entry 20 gets 5, shown as 20.
    for (int i = 0; i < 3; ++i) pc::OutPort(0x3C9, static_cast<uint8_t>(level / 4));
  }
  EXPECT_EQ(pc::DacEntry(100), (std::array<uint8_t, 3>{25, 25, 25}));
  EXPECT_EQ(Shown(15), (pc::Rgb{60, 60, 60}));  // entry 63 holds 15
  EXPECT_EQ(Shown(6), (pc::Rgb{20, 20, 20}));   // entry 20 holds 5
}

// ---- The console ----

// Whether the cell whose top-left pixel is (x, y) shows `ch` from `font`
// (rows of 8 pixels, `height` rows a glyph) in colour 15 on 0.
bool CellShows(int x, int y, unsigned char ch, const std::vector<uint8_t>& font, int height) {
  for (int r = 0; r < height; ++r) {
    for (int b = 0; b < 8; ++b) {
      // Glyph `ch` starts at byte ch * height, and 0x80 is the leftmost pixel. The font must reach
      // that far, as the index is not checked.
      int want = (font[ch * height + r] & (0x80 >> b)) ? 15 : 0;
      if (pc::ReadPixel(x + b, y + r) != want) return false;
    }
  }
  return true;
}

TEST(Console, GraphicsModeCellsWrapAndScroll) {
  BootedMachine m(12);
  const std::vector<uint8_t> font = FontFile("vga8x16.bin");
  // 256 glyphs of 16 rows, one byte a row.
  ASSERT_EQ(font.size(), 4096u);
  PaintPattern();
  // Rows and columns count from 1 and a cell is 8 by 16 pixels, so row 25, column 30 has its
  // corner at (29 * 8, 24 * 16) = (232, 384).
  pc::Locate(25, 30, true, 0, 7);
  pc::PrintLine("p l");
  EXPECT_TRUE(CellShows(232, 384, 'p', font, 16));
  EXPECT_TRUE(CellShows(240, 384, ' ', font, 16));  // a blank cell is painted in colour 0
  EXPECT_TRUE(CellShows(248, 384, 'l', font, 16));
  EXPECT_EQ(pc::CursorRow(), 26);
  EXPECT_EQ(pc::CursorColumn(), 1);

  pc::Locate(1, 79, false, 0, 7);
  pc::PrintLine("abc");
  EXPECT_TRUE(CellShows(624, 0, 'a', font, 16));
  EXPECT_TRUE(CellShows(632, 0, 'b', font, 16));
  EXPECT_TRUE(CellShows(0, 16, 'c', font, 16));  // past the last column: the next row
  // The wrap moved to row 2 and the line break then moved to row 3.
  EXPECT_EQ(pc::CursorRow(), 3);

  pc::Locate(30, 1, false, 0, 7);
  pc::PrintLine("x");  // the line break on the last row scrolls the grid
  // Printed at y = 464 on row 30, then moved up by one cell of 16 pixels. The earlier p moves from
  // 384 to 368 in the same way.
  EXPECT_TRUE(CellShows(0, 448, 'x', font, 16));
  EXPECT_TRUE(CellShows(0, 464, ' ', font, 16));
  EXPECT_TRUE(CellShows(232, 368, 'p', font, 16));
  EXPECT_EQ(pc::CursorRow(), 30);
  // One past the last row, and next one past the last column, of the 80 by 30 grid.
  EXPECT_EQ(ErrorOf([] { pc::Locate(31, 1, true, 0, 7); }), "Illegal function call");
  EXPECT_EQ(ErrorOf([] { pc::Locate(1, 81, true, 0, 7); }), "Illegal function call");
  pc::ClearScreen();
  EXPECT_EQ(pc::CursorRow(), 1);
  EXPECT_EQ(pc::CursorColumn(), 1);
  EXPECT_TRUE(ScreenIs(std::vector<uint8_t>(640 * 480, 0)));
}

TEST(Console, TwoHundredLineModeUsesTheEightByEightSet) {
  BootedMachine m(7);
  const std::vector<uint8_t> font = FontFile("pc8x8.bin");
  // 128 glyphs of 8 rows, one byte a row.
  ASSERT_EQ(font.size(), 1024u);
  pc::Locate(25, 13, true, 0, 7);
  // These 28 characters from column 13 end exactly in column 40. The full row and the line break
  // together must scroll once: p goes from y = 192 to 184, where two scrolls would leave it at
  // 176.
  pc::PrintLine("p l e a s e    w a i t . . .");
  // The line break after the last column of the last row scrolls the grid
  // by one row of 8 pixels.
  EXPECT_TRUE(CellShows(96, 184, 'p', font, 8));
  EXPECT_TRUE(CellShows(312, 184, '.', font, 8));
  EXPECT_TRUE(CellShows(312, 192, ' ', font, 8));
  EXPECT_EQ(pc::CursorRow(), 25);
}

TEST(Console, TextScreenCells) {
  BootedMachine m(0);
  pc::PrintLine("initialization....");
  pc::PrintLine("mouse found");
  EXPECT_EQ(pc::TextCell(1, 1), 'i');
  // TextCell takes the row and then the column, both from 1. The first line has 18 characters, so
  // this is its last full stop.
  EXPECT_EQ(pc::TextCell(1, 18), '.');
  EXPECT_EQ(pc::TextCell(2, 1), 'm');
  EXPECT_EQ(pc::CursorRow(), 3);
  EXPECT_EQ(ErrorOf([] { pc::Locate(26, 1, true, 0, 7); }), "Illegal function call");
  pc::ClearScreen();
  EXPECT_EQ(pc::TextCell(1, 1), ' ');
}

}  // namespace
