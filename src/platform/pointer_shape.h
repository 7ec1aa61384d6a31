// The mouse driver's pointer as every picture of the screen shows it: the
// arrow in the graphics modes, an inverted cell on the text screen. Hosts
// draw it over their frames; the framebuffer never holds it.
#pragma once

#include <iterator>

namespace platform {

// 'X' is the black outline, '.' the white fill, a blank shows the screen.
inline constexpr const char* kPointerArrow[] = {
    "X",          "XX",         "X.X",        "X..X",       "X...X",      "X....X",
    "X.....X",    "X......X",   "X.......X",  "X........X", "X.....XXXXX", "X..X..X",
    "X.X X..X",   "XX  X..X",   "X    X..X",  "     X..X",  "      X..X", "      XXX",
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

}  // namespace platform
