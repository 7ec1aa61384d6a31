// Helpers for the whole-shell tests of start-up, the main loop and shutdown:
// what text looks like on the screen (from the font file itself, not from
// the code under test) and the status line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/font_files.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace testing_support::boot {

using testing_support::Picture;
using testing_support::RomFont;

// Whether the pixel (px, py) is ink of `text` drawn at (x, y): character i
// (from 1) covers columns x + 8i - 1 to x + 8i + 6 and rows y to y + 7.
inline bool Ink(const std::string& text, int x, int y, int px, int py) {
  if (py < y || py > y + 7) return false;
  const int offset = px - (x + 7);
  if (offset < 0) return false;
  const size_t i = static_cast<size_t>(offset / 8);
  if (i >= text.size()) return false;
  const auto code = static_cast<unsigned char>(text[i]);
  if (code >= 128) return false;
  return (RomFont()[code * 8 + (py - y)] & (0x80 >> (offset % 8))) != 0;
}

// The status line as the main loop writes it.
inline std::string StatusText(int x, int y, int fps) {
  auto decimal = [](int v) { return (v < 0 ? "" : " ") + std::to_string(v); };
  return decimal(x) + decimal(y) + " " + decimal(0) + decimal(0) + " |" + decimal(fps) + " |";
}

// Whether the status line shows exactly `text` in colour 15 on black, from
// column 257 (where its first character begins) to `lastColumn`. The box
// the main loop clears ends at column 400; beyond it old pixels may stay.
inline ::testing::AssertionResult StatusShows(const Picture& p, const std::string& text, int lastColumn = 400) {
  return testing_support::PictureShows(p, {257, 390, lastColumn, 398},
                                       [&](int x, int y) { return Ink(text, 250, 390, x, y) ? 15 : 0; });
}

// The frames per second the status line shows, found by trying the values;
// -1 when none matches.
inline int ShownFps(const Picture& p, int x, int y) {
  for (int fps = 0; fps <= 100; ++fps) {
    const std::string text = StatusText(x, y, fps);
    if (testing_support::DifferentPixels(p, {257, 390, 400, 398},
                                         [&](int px, int py) { return Ink(text, 250, 390, px, py) ? 15 : 0; }) == 0) {
      return fps;
    }
  }
  return -1;
}

}  // namespace testing_support::boot
