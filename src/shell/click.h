// Pointer-button presses: icons, raising, dragging, closing.
#pragma once

#include <cstdint>

namespace shell {

// One press, at the pointer position the main loop read, with its buttons
// (1 left, 2 right, 4 middle, or a sum). It beeps, acts, and pauses for a
// second (two after a press on an icon):
// - left, the desktop focused: the icon under the pointer loads its desk
//   script (a beep and no change when it cannot be read); else a window body
//   under it is raised;
// - left, a window focused: a title bar is raised and dragged until the
//   next press; a body is raised; anywhere else the desktop takes the focus;
// - right, a window focused: a title bar is raised if need be and closed,
//   its owner's program freed (once, however many windows it has) and the
//   topmost open window focused; anywhere else the desktop takes the focus;
// - right with the desktop focused, and any other buttons: nothing more.
// Called by MainLoopPass after its second retrace, when mouseButtons is not
// 0, with the pointer hidden.
// Reads ShellState.focusedWindow, windowCount, screenMode (the drag's
// clamping), desktopCount and DesktopList, and WindowTable's rectangles and
// owners. Writes focusedWindow and currentProgram; a drag writes mouseX,
// mouseY and mouseButtons (its pointer reads), the dragged slot's x and y
// and its back file; a close writes programCount and frees the owner's
// ProgramTable slot; a load claims one (see LoadProgram).
void HandleClick(int16_t mouseX, int16_t mouseY, int16_t mouseButtons);

}  // namespace shell
