// What a pointer press does to the windows: finding the one under the
// pointer, raising it, dragging the top one, handing the focus on.
#pragma once

#include <cstdint>

namespace shell {

// The open window whose title bar (x < px < x + width, y < py < y + 25) or
// body (the same columns, y + 25 < py < y + height + 25) holds the point,
// the upper one where they overlap; 0 for none. Called by the shell's
// HandleClick. Reads ShellState.windowCount and WindowTable's rectangles.
int16_t TitleBarAt(int pointerX, int pointerY);
int16_t BodyAt(int pointerX, int pointerY);

// Brings slot `h` to the top of the stack (BringToFront), then focuses the
// top slot and makes its owner the current program. Called by HandleClick
// for a press on a title bar or a body. Writes focusedWindow and
// currentProgram, and what BringToFront writes.
void RaiseWindow(int16_t h);

// Focuses the topmost slot that has an owner (the focus stays where it was
// when none has) and makes its owner current. Called after a drag and after
// a close. Writes focusedWindow and currentProgram.
void FocusTopmostWindow();

// The top window follows the pointer, shown by exclusive-or, until the next
// press drops it; clamped to the screen in mode 12. Called by HandleClick
// after raising the window whose title bar was pressed, with the pointer
// hidden. Writes mouseX, mouseY and mouseButtons (its pointer reads), the
// top slot's x and y and its back file, and sizes and shrinks the image
// buffers; then focuses the topmost window.
void DragTopWindow();

}  // namespace shell
