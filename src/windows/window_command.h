// Opening and closing windows over saved backgrounds. Each window slot owns
// two image files in tmp (BackFile and FrontFile in base/paths.h): its
// background and its picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// "open", "lclick" or "close", compared exactly; any other word only hides
// and shows the pointer, which every action runs without.
// - open: the lowest free slot up to windowCount + 1 (a sixth window beeps
//   and changes nothing); kinds 0 and 2 cascade by 50 pixels for each window
//   already open. Saves the back file, draws the frame, saves the front
//   file; the new window has the focus and belongs to currentProgram.
// - lclick: a beep.
// - close: the focused window's back file put back and its slot freed
//   (owner 0), windowCount and focusedWindow counted down; nothing when the
//   desktop has the focus. The files stay in tmp.
// Called by the interpreter's newwin (open) and end (close) and by the
// right-button close of the pointer dispatch.
// Reads currentProgram (open) and focusedWindow; writes windowCount,
// focusedWindow and the WindowTable slot (on open its fields, the cursor
// only for a text window; on close its owner), the slot's files, and sizes and shrinks backImage and
// frontImage. It never changes currentProgram: callers hand the program over.
void WindowCommand(std::string_view action, int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height,
                   const std::string& title);

// Where "open" puts the corner asked for as (x, y) when the window is the
// `openWindows`-th open one, itself included: kinds 0 and 2 move 50 pixels
// right and down for each window open before it, other kinds stay.
// Used by open, and by the script checker to foresee it.
void CascadedCorner(int16_t kind, int openWindows, int16_t& x, int16_t& y);

}  // namespace shell
