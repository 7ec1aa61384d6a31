// The desktop: one icon and label per entry of DesktopList.
#pragma once

#include <cstdint>

namespace shell {

// Draws entries 1 to desktopCount, seven to a column from (30, 0), columns
// 60 pixels apart: the icon picture (ConfigTable[5] in gfx, none when it
// names no picture) and the entry's name in a black box under it.
// Called once by start-up, after the wallpaper and the desk's listing.
// Reads ShellState.desktopCount, DesktopList and ConfigTable[5]. Writes
// ShellState.mouseX and mouseY, which it uses as its layout position and
// leaves at the place after the last icon (the main loop's first pointer
// read replaces them); the picture loader keeps its file open.
void DrawDesktop();

// The entry (1 to desktopCount) whose icon rectangle holds the point, or 0.
// Called by the pointer dispatch for a left press while the desktop has the
// focus. Reads ShellState.desktopCount; writes nothing.
int16_t IconAt(int16_t pointerX, int16_t pointerY);

// Where entry k's icon stands (its picture's top-left corner) and where its
// label of `length` characters goes: its black box, corners included. The
// drawing and the hit rectangle (x < px < x + 30, y < py < y + 30) follow
// them; the script checker uses them to tell which icons are on the screen.
struct IconPlace {
  int x = 0, y = 0;
  int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
};
IconPlace IconPlaceOf(int k, int length);

}  // namespace shell
