// The mouse driver's pointer as every picture of the screen shows it: the
// arrow in the graphics modes, an inverted cell on the text screen. Hosts
// draw it over their frames; the framebuffer never holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "pc/machine/host.h"

namespace hosts {

// 'X' is the black outline, '.' the white fill, a blank shows the screen.
inline constexpr const char* kPointerArrow[] = {
    "X",          "XX",          "X.X",     "X..X",     "X...X",    "X....X",    "X.....X",   "X......X",   "X.......X",
    "X........X", "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      X..X", "      XXX",
};
inline constexpr int kPointerArrowRows = static_cast<int>(std::size(kPointerArrow));
// Its longest row.
inline constexpr int kPointerArrowWidth = [] {
  int widest = 0;
  for (const char* row : kPointerArrow) {
    int n = 0;
    while (row[n] != '\0') ++n;
    if (n > widest) widest = n;
  }
  return widest;
}();
static_assert(kPointerArrowWidth == 11);

// The text screen's pointer inverts the colours of the 8 x 16 cell under it.
inline constexpr int kPointerCellWidth = 8, kPointerCellHeight = 16;

// How one of the pointer's pixels shows.
enum class PointerInk {
  Outline,  // black
  Fill,     // white
  Inverse,  // the colour index under it, inverted: 15 - index
};

// Calls put(x, ink) for the pointer's pixels in frame row `row` that lie
// inside the frame; nothing while the frame does not show the pointer.
// Called by the window and web hosts as they draw a frame, and by the video
// for each frame it encodes.
template <typename Put>
void PointerRow(const pc::Frame& frame, int row, Put put) {
  if (!frame.pointerVisible) return;
  const int r = row - frame.pointerY;
  if (frame.textMode) {
    if (r < 0 || r >= kPointerCellHeight) return;
    for (int x = std::max(0, frame.pointerX); x < std::min(frame.width, frame.pointerX + kPointerCellWidth); ++x) {
      put(x, PointerInk::Inverse);
    }
    return;
  }
  if (r < 0 || r >= kPointerArrowRows) return;
  for (int i = 0; kPointerArrow[r][i] != '\0'; ++i) {
    const int x = frame.pointerX + i;
    if (x < 0 || x >= frame.width) continue;
    if (kPointerArrow[r][i] == 'X') put(x, PointerInk::Outline);
    if (kPointerArrow[r][i] == '.') put(x, PointerInk::Fill);
  }
}

// The colour the pointer's pixel at (x, row) of `frame` shows in `ink`.
// Called by the window and web hosts, inside PointerRow's put.
inline pc::Rgb PointerColour(const pc::Frame& frame, int x, int row, PointerInk ink) {
  switch (ink) {
    case PointerInk::Outline:
      return pc::Rgb{0, 0, 0};
    case PointerInk::Fill:
      return pc::Rgb{255, 255, 255};
    case PointerInk::Inverse:
      break;
  }
  return frame.palette[15 - (frame.pixels[static_cast<size_t>(row) * frame.width + x] & 15)];
}

}  // namespace hosts
