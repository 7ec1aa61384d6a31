// The only way text reaches the graphics screen: the ROM's 8 x 8 characters,
// one pixel at a time, in one colour, with no background.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

// Character i (from 1) covers columns x + 8i - 1 to x + 8i + 6 and rows y to
// y + 7. With window 1 to 5 the coordinates are relative to that window slot's
// top-left corner; with 0 they are screen coordinates.
// Called by everything that writes text: start-up, the desktop's labels, the
// status line, window titles and scripts' print. The pointer is hidden while
// it draws. Reads WindowTable[window].x and y.
void DrawText(int16_t x, int16_t y, std::string_view text, int16_t colour, int16_t window);

// Told of every text DrawText has drawn, with its place and window as
// DrawText had them; none by default. The web page's text alternative of
// the screen listens (set once, before the first session); nothing of the
// shell does, and the drawing is the same with one or without.
using TextListener = void (*)(int16_t x, int16_t y, std::string_view text, int16_t window);
void ListenToText(TextListener listener);

}  // namespace shell
