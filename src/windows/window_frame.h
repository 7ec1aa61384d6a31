// Window frames: a bevelled frame, a sunken yellow title bar with the title,
// and for a text window a black client area and the text cursor.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// Draws the frame with its corners at (left, top) and (right, bottom), the
// title twice (grey shadow, then black) and never cut; it may run out of the
// bar onto the screen.
// Called by the window command's open, with the pointer in any state (it is
// hidden while drawing).
// Writes WindowTable[slot].x, y, width and height (right - left, bottom -
// top), title, and for kind 0 cursorX and cursorY (2, 25); kind and owner
// are the caller's to set.
void DrawWindowFrame(int16_t slot, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour,
                     const std::string& title, int16_t kind);

}  // namespace shell
