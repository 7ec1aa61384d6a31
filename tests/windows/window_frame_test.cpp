#include "windows/window_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "base/tables.h"
#include "pc/machine/font.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"
#include "windows/windows_helpers.h"

namespace {

using namespace testing_support::windows;
using shell::DrawWindowFrame;
using shell::WindowTable;
using testing_support::PaintPattern;
using testing_support::Screen;

// The finished frame as the user sees it, described ring by ring rather
// than shape by shape: outer ring c; raised inset (white top and left, c + 1
// right and bottom); sunken title bar (black top and left, white right and
// bottom, yellow inside); for a text window a black client area.
int FrameColour(int L, int T, int R, int B, int c, int kind, int x, int y) {
  if (x == L || x == R || y == T || y == B) return c;
  if (y == T + 1 && x <= R - 1) return 15;
  if (x == L + 1 && y <= B - 1) return 15;
  if (x == R - 1 || y == B - 1) return c + 1;
  if (x >= L + 4 && x <= R - 3 && y >= T + 4 && y <= T + 23) {
    if (x == R - 3 || y == T + 23) return 15;
    if (x == L + 4 || y == T + 4) return 0;
    return 14;
  }
  if (kind == 0 && x >= L + 4 && x <= R - 4 && y >= T + 24 && y <= B - 4) return 0;
  return c;
}

// The title's glyphs on top of an expected picture: grey at (+8, +11), then
// black at (+6, +9), character i from 1 at x + 8i - 1.
void AddTitle(std::vector<uint8_t>& screen, int L, int T, const std::string& title) {
  const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
  for (auto [dx, dy, colour] : {std::tuple{8, 11, 7}, std::tuple{6, 9, 0}}) {
    for (size_t i = 1; i <= title.size(); ++i) {
      const auto code = static_cast<unsigned char>(title[i - 1]);
      if (code >= 128) continue;  // the ROM's table has no such glyph
      const uint8_t* glyph = &pc::GlyphTable[code * 8];
      for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
          int x = L + dx + 8 * static_cast<int>(i) - 1 + b, y = T + dy + r;
          if ((glyph[r] & (0x80 >> b)) && x >= 0 && x < w && y >= 0 && y < h) {
            screen[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(colour);
          }
        }
      }
    }
  }
}

std::vector<uint8_t> ExpectedScreen(std::vector<uint8_t> before, int L, int T, int R, int B, int kind,
                                    const std::string& title) {
  const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
  for (int y = std::max(T, 0); y <= std::min(B, h - 1); ++y) {
    for (int x = std::max(L, 0); x <= std::min(R, w - 1); ++x) {
      before[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(FrameColour(L, T, R, B, 7, kind, x, y));
    }
  }
  AddTitle(before, L, T, title);
  return before;
}

// The example window from the corner of the screen, probed point by point.
TEST(WindowFrame, ExampleWindowMatchesTheProbes) {
  struct Probe {
    int x, y, kind0, kind1;
  };
  const Probe probes[] = {
      {0, 0, 7, 7},       {320, 200, 7, 7},   {320, 0, 7, 7},     {0, 200, 7, 7},   {1, 1, 15, 15},
      {1, 199, 15, 15},   {319, 1, 15, 15},   {319, 2, 8, 8},     {319, 199, 8, 8}, {2, 199, 8, 8},
      {2, 2, 7, 7},       {3, 3, 7, 7},       {318, 198, 7, 7},   {4, 4, 0, 0},     {316, 4, 0, 0},
      {317, 4, 15, 15},   {317, 23, 15, 15},  {318, 4, 7, 7},     {4, 22, 0, 0},    {4, 23, 15, 15},
      {5, 5, 14, 14},     {316, 22, 14, 14},  {316, 5, 14, 14},   {5, 22, 14, 14},  {5, 23, 15, 15},
      {4, 24, 0, 7},      {316, 196, 0, 7},   {160, 100, 0, 7},   {317, 24, 7, 7},  {316, 197, 7, 7},
      {3, 100, 7, 7},     {4, 197, 7, 7},     {321, 100, -2, -2}, {100, 201, -2, -2},
  };
  for (int kind : {0, 1}) {
    BootedMachine m(12);
    PaintPattern();
    const std::vector<uint8_t> before = Screen();
    WindowTable[1].cursorX = 77;
    WindowTable[1].cursorY = 88;
    WindowTable[1].kind = 9;
    WindowTable[1].owner = 4;
    DrawWindowFrame(1, 0, 0, 320, 200, 7, "", static_cast<int16_t>(kind));
    for (const Probe& p : probes) {
      const int want = kind == 0 ? p.kind0 : p.kind1;
      // -2: outside the window, the pattern stays.
      const int expected = want == -2 ? before[static_cast<size_t>(p.y) * 640 + p.x] : want;
      EXPECT_EQ(pc::ReadPixel(p.x, p.y), expected) << "kind " << kind << " at (" << p.x << ", " << p.y << ")";
    }
    for (int y = 4; y <= 23; ++y) EXPECT_EQ(pc::ReadPixel(317, y), 15) << "column 317, row " << y;
    // Every pixel of the window and of the screen around it.
    EXPECT_TRUE(ScreenIs(ExpectedScreen(before, 0, 0, 320, 200, kind, ""))) << "kind " << kind;

    const shell::WindowSlot& w = WindowTable[1];
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 320) << "a difference, not the pixel count 321";
    EXPECT_EQ(w.height, 200);
    EXPECT_EQ(w.title, "");
    EXPECT_EQ(w.kind, 9) << "the caller's to set";
    EXPECT_EQ(w.owner, 4) << "the caller's to set";
    if (kind == 0) {
      EXPECT_EQ(w.cursorX, 2);
      EXPECT_EQ(w.cursorY, 25);
    } else {
      EXPECT_EQ(w.cursorX, 77);
      EXPECT_EQ(w.cursorY, 88);
    }
  }
}

TEST(WindowFrame, OtherKindsKeepTheFrameColourInside) {
  for (int16_t kind : {int16_t{2}, int16_t{-1}, int16_t{7}}) {
    BootedMachine m(12);
    PaintPattern();
    const std::vector<uint8_t> before = Screen();
    DrawWindowFrame(2, 100, 50, 420, 250, 7, "", kind);
    EXPECT_TRUE(ScreenIs(ExpectedScreen(before, 100, 50, 420, 250, 1, ""))) << kind;
    EXPECT_EQ(WindowTable[2].cursorX, 0);
    EXPECT_EQ(WindowTable[2].cursorY, 0);
  }
}

// The title twice, grey shadow first; a title too long for the bar runs over
// the frame and out onto the screen beside the window.
TEST(WindowFrame, TitleIsDrawnTwiceAndNeverCut) {
  const std::string titles[] = {"Notes", "A", std::string(60, 'W') + "gj_|", "tab\tand\x80high"};
  for (const std::string& title : titles) {
    BootedMachine m(12);
    PaintPattern();
    const std::vector<uint8_t> before = Screen();
    DrawWindowFrame(3, 150, 120, 470, 320, 7, title, 0);
    EXPECT_TRUE(ScreenIs(ExpectedScreen(before, 150, 120, 470, 320, 0, title))) << title;
    EXPECT_EQ(WindowTable[3].title, title);
  }
  // The first black character covers columns L + 13 to L + 20, rows T + 9 to
  // T + 16; its shadow two pixels further right and down.
  BootedMachine m(12);
  DrawWindowFrame(1, 0, 0, 320, 200, 7, "\xdb", 0);  // no glyph: nothing drawn
  EXPECT_EQ(pc::ReadPixel(13, 9), 14);
  DrawWindowFrame(1, 0, 0, 320, 200, 7, "_", 0);  // underscore: the glyph's bottom row
  EXPECT_EQ(pc::ReadPixel(13, 16), 0);
  EXPECT_EQ(pc::ReadPixel(15, 18), 7);
  EXPECT_EQ(pc::ReadPixel(13, 17), 14);
}

// Parts beyond the screen are cut off, nothing else happens; the slot keeps
// the corners as given.
TEST(WindowFrame, WindowsReachingOffTheScreenAreClipped) {
  struct Case {
    int mode, L, T;
  };
  for (Case c : {Case{12, 500, 400}, Case{12, -100, -50}, Case{7, 0, 0}, Case{7, 100, 150}, Case{12, 700, 500}}) {
    BootedMachine m(c.mode);
    PaintPattern();
    const std::vector<uint8_t> before = Screen();
    DrawWindowFrame(5, static_cast<int16_t>(c.L), static_cast<int16_t>(c.T), static_cast<int16_t>(c.L + 320),
                    static_cast<int16_t>(c.T + 200), 7, "Off the edge", 0);
    EXPECT_TRUE(ScreenIs(ExpectedScreen(before, c.L, c.T, c.L + 320, c.T + 200, 0, "Off the edge")))
        << c.mode << " " << c.L << "," << c.T;
    EXPECT_EQ(WindowTable[5].x, c.L);
    EXPECT_EQ(WindowTable[5].width, 320);
  }
}

TEST(WindowFrame, PointerHiddenWhileDrawingAndShownAfter) {
  BootedMachine m(12);
  pc::MouseShow();
  ASSERT_EQ(pc::MouseShowCounter(), 0);
  DrawWindowFrame(1, 10, 10, 330, 210, 7, "t", 0);
  EXPECT_EQ(pc::MouseShowCounter(), 0);
}

}  // namespace
