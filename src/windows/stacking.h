// Focus and stacking: the focused window exchanged with the top slot.
#pragma once

namespace shell {

// Raises the focused window: every open window is taken off the screen top
// down (its picture saved to its front file, its background put back),
// WindowTable[focusedWindow] and WindowTable[windowCount] exchange all their
// fields and their front files, and the windows go back bottom up, each
// over a freshly saved back file. A picture it has just saved to a front
// file it takes from what it saved, where SaveImage says a load would read
// it back. Nothing happens when the focus is on the desktop, on the top
// window or above it.
// Called by RaiseWindow, for the pointer dispatch, with focusedWindow set
// to it and the pointer hidden; it shows and hides nothing itself.
// Reads ShellState.focusedWindow and windowCount, and the rectangle and
// owner of every slot up to windowCount (free slots are passed over).
// Writes the two exchanged WindowTable slots, the back and front files of
// the open slots, and sizes and shrinks backImage and frontImage. It leaves
// focusedWindow and currentProgram to the caller.
void BringToFront();

}  // namespace shell
