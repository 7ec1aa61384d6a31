/*
 * Draws strings with shell::DrawText on a booted machine and compares the whole screen with a
 * picture worked out here from RomFont(). Expected() paints the glyph bits onto a copy of the
 * earlier screen, so a stray pixel fails a test just as a missing one does. That reference is only
 * as good as its font, so one test first ties RomFont() to pc::GlyphTable. Tests that draw over
 * the pattern must take their copy of the screen before the text goes on.
 */
#include "display/text_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tables.h"
#include "pc/machine/errors.h"
#include "pc/machine/font.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"
#include "support/font_files.h"
#include "support/pictures.h"

namespace {

using namespace testing_support;

// The screen as `before` with `text` drawn at screen position (x, y): glyph
// pixels of character i (from 1) at columns x + 8i - 1 onwards, nothing else.
std::vector<uint8_t> Expected(std::vector<uint8_t> before, const std::string& text, int x, int y, int colour) {
  // The size comes from the mode now set, so `before` has to be a screen of that same mode.
  const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
  for (size_t i = 1; i <= text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i - 1]);
    // RomFont() holds 128 glyphs of 8 bytes, so a higher code would index past its end. Skipping
    // it here still counts i, which leaves an empty cell of eight columns.
    if (code >= 128) continue;
    for (int r = 0; r < 8; ++r) {
      for (int b = 0; b < 8; ++b) {
        if (!(RomFont()[code * 8 + r] & (0x80 >> b))) continue;
        // Bit 0x80 is the leftmost pixel. With x = 0, character 1 covers columns 7 to 14 and
        // character 2 columns 15 to 22.
        const int px = x + 8 * static_cast<int>(i) - 1 + b, py = y + r;
        // Both coordinates are checked, because a px of -1 or w would otherwise land in a
        // neighbouring row.
        if (px >= 0 && py >= 0 && px < w && py < h) before[static_cast<size_t>(py) * w + px] = static_cast<uint8_t>(colour);
      }
    }
  }
  return before;
}

TEST(TextRenderer, TheCarriedFontIsTheDataFile) {
  // The size is asserted first because the comparison below reads as many bytes from
  // pc::GlyphTable as RomFont() has.
  ASSERT_EQ(RomFont().size(), 1024u);
  EXPECT_TRUE(std::equal(RomFont().begin(), RomFont().end(), pc::GlyphTable));
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(pc::GlyphTable[0 * 8 + r], 0);   // code 0 is blank
    EXPECT_EQ(pc::GlyphTable[32 * 8 + r], 0);  // so is the blank
  }
}

TEST(TextRenderer, OkAtTheCornerCoversItsGlyphPixelsOnly) {
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> before = Screen();
  shell::DrawText(0, 0, "ok", 15, 0);
  const std::vector<uint8_t> now = Screen();
  EXPECT_TRUE(SameScreen(Expected(before, "ok", 0, 0, 15), now));
  // Every changed pixel lies in columns 7 to 22, rows 0 to 7.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (now[static_cast<size_t>(y) * 640 + x] != before[static_cast<size_t>(y) * 640 + x]) {
        ASSERT_TRUE(x >= 7 && x <= 22 && y <= 7) << x << "," << y;
      }
    }
  }
}

struct Drawing {
  const char* name;
  std::string text;
  int x, y, colour;
};

class TextPlacement : public ::testing::TestWithParam<Drawing> {};

TEST_P(TextPlacement, MatchesTheFont) {
  const Drawing& d = GetParam();
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> before = Screen();
  shell::DrawText(static_cast<int16_t>(d.x), static_cast<int16_t>(d.y), d.text, static_cast<int16_t>(d.colour), 0);
  // Colours above 15 are expected as 15, so the case with 40 draws white.
  EXPECT_TRUE(ScreenIs(Expected(before, d.text, d.x, d.y, d.colour > 15 ? 15 : d.colour)));
}

// The "\xff" and "b" literals stay apart because b is a hex digit and would join the escape. At x
// = -30 the third character covers columns -7 to 0, so a single column of it can show; y = -3 cuts
// three rows. At y = 476 four rows remain.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextPlacement,
    ::testing::Values(Drawing{"StatusLine", " 320 100  0 0 | 59 |", 250, 390, 15},
                      Drawing{"ControlCodesAreGlyphs", std::string("a\r\nb\x01\x1f", 6), 100, 100, 14},
                      Drawing{"HighCodesDrawNothingButAdvance", "a\x80\xff" "b", 40, 40, 2},
                      Drawing{"PastTheRightEdge", "cut off at the edge", 540, 10, 9},
                      Drawing{"PastTheBottomEdge", "low", 10, 476, 9},
                      Drawing{"LeftOfTheScreen", "negative", -30, -3, 4},
                      Drawing{"ColourAboveFifteen", "white", 10, 10, 40},
                      Drawing{"BlackText", "erase", 10, 10, 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(TextRenderer, ABlankAdvancesEightColumnsAndDrawsNothing) {
  BootedMachine m(12);
  shell::DrawText(10, 10, "a b", 15, 0);
  const std::vector<uint8_t> together = Screen();
  pc::FillBox(0, 0, 639, 479, 0);
  shell::DrawText(10, 10, "a", 15, 0);
  // The b is the third character of "a b", so drawn alone it starts two cells further right: 10 +
  // 16 = 26.
  shell::DrawText(26, 10, "b", 15, 0);
  EXPECT_TRUE(ScreenIs(together));
}

TEST(TextRenderer, RelativeToAWindowSlot) {
  BootedMachine m(12);
  shell::WindowTable[2].x = 100;
  shell::WindowTable[2].y = 50;
  shell::WindowTable[0].x = 300;  // slot 0 is never a window
  shell::WindowTable[0].y = 300;
  const std::vector<uint8_t> blank = Screen();
  shell::DrawText(4, 20, "W", 15, 2);
  EXPECT_TRUE(ScreenIs(Expected(blank, "W", 104, 70, 15)));
  // 'W' has ink in its first column, at the text's first column 111.
  EXPECT_EQ(pc::ReadPixel(111, 70), 15);
  EXPECT_EQ(pc::ReadPixel(110, 70), 0);
  pc::FillBox(0, 0, 639, 479, 0);
  shell::DrawText(4, 20, "W", 15, 0);
  EXPECT_TRUE(ScreenIs(Expected(blank, "W", 4, 20, 15)));
}

TEST(TextRenderer, HidesThePointerForTheWholeStringAndShowsItAgain) {
  BootedMachine m(12);
  pc::MouseShow();
  ASSERT_EQ(pc::MouseShowCounter(), 0);
  shell::DrawText(0, 0, "", 15, 0);  // nothing drawn, the pointer still hidden and shown
  EXPECT_EQ(pc::MouseShowCounter(), 0);
  shell::DrawText(0, 0, "text", 15, 0);
  EXPECT_EQ(pc::MouseShowCounter(), 0);
  // The counter starts at -1 this time, so a drawing that simply set it to 0 afterwards would be
  // caught.
  pc::MouseHide();
  shell::DrawText(0, 0, "text", 15, 0);
  EXPECT_EQ(pc::MouseShowCounter(), -1);  // a hidden pointer stays hidden
  EXPECT_TRUE(ScreenIs(Expected(std::vector<uint8_t>(640 * 480, 0), "text", 0, 0, 15)));
}

TEST(TextRenderer, OnTheTextScreenTheFirstPixelFails) {
  BootedMachine m(0);
  // Stands outside the try block, so an error thrown for an empty string fails the test.
  shell::DrawText(0, 0, "", 15, 0);  // draws no pixel: no error
  try {
    shell::DrawText(0, 0, "x", 15, 0);
    FAIL() << "drawing on the text screen did not fail";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.name(), "Illegal function call");
  }
}

TEST(TextRenderer, TwoHundredLineModeCutsAtItsEdges) {
  BootedMachine m(7);
  // Six characters end at column 250 + 48 - 1 + 7 = 304 and row 197, inside 320 x 200.
  shell::DrawText(250, 190, "status", 15, 0);
  EXPECT_TRUE(ScreenIs(Expected(std::vector<uint8_t>(320 * 200, 0), "status", 250, 190, 15)));
  shell::DrawText(250, 390, " 320 100  0 0 | 70 |", 15, 0);  // entirely below the screen
  EXPECT_TRUE(ScreenIs(Expected(std::vector<uint8_t>(320 * 200, 0), "status", 250, 190, 15)));
}

}  // namespace
