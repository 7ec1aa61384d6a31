/*
 * Opens and closes windows by saving the screen under a window before drawing on it and putting
 * those pixels back when it goes. Both paths share WindowTable, the count and focus in ShellState,
 * and the image buffers, which are sized before the first capture or load and shrunk after the
 * last. The dispatcher keeps the pointer hidden around them, so that it does not end up in a saved
 * image.
 */
#include "windows/window_command.h"

#include <algorithm>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "windows/window_frame.h"

namespace shell {

namespace {

void Open(int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height, const std::string& title) {
  ShellScalars& s = ShellState;
  // A sixth window is refused; the tables stay as they were.
  int16_t slot = 0;
  // One number past the count is enough to find a gap: with slots 1 and 3 open the scan may reach
  // 3 and stops at 2.
  for (int16_t i = 1; i <= std::min<int>(s.windowCount + 1, kSlots) && slot == 0; ++i) {
    if (WindowTable[i].owner == 0) slot = i;
  }
  if (slot == 0) {
    pc::Beep();
    return;
  }
  ++s.windowCount;
  s.focusedWindow = slot;
  WindowTable[slot].owner = s.currentProgram;
  WindowTable[slot].kind = kind;
  // The count already includes this window: a third one of kind 0 asked for at x = 10 lands at
  // 110.
  CascadedCorner(kind, s.windowCount, x, y);
  const int16_t right = pc::Clamp16(int{x} + width), bottom = pc::Clamp16(int{y} + height);
  SizeImageBuffers();
  // Captured before the frame is drawn, as Close has nothing else to restore the screen from.
  pc::Capture(x, y, right, bottom, backImage);
  pc::SaveImage(BackFile(slot), backImage, kImageFileBytes);
  DrawWindowFrame(slot, x, y, right, bottom, 7, title, kind);
  pc::Capture(x, y, right, bottom, frontImage);
  pc::SaveImage(FrontFile(slot), frontImage, kImageFileBytes);
  ShrinkImageBuffers();
}

void Close() {
  ShellScalars& s = ShellState;
  // The desktop has the focus: there is no window and no back file to put.
  const int16_t slot = s.focusedWindow;
  if (slot < 1 || slot > kSlots) return;
  SizeImageBuffers();
  pc::LoadImage(BackFile(slot), backImage);
  pc::Put(WindowTable[slot].x, WindowTable[slot].y, backImage, pc::PutAction::Replace);
  WindowTable[slot].owner = 0;
  --s.windowCount;
  --s.focusedWindow;
  ShrinkImageBuffers();
}

}  // namespace

void CascadedCorner(int16_t kind, int openWindows, int16_t& x, int16_t& y) {
  if (kind != 0 && kind != 2) return;
  const int offset = 50 * openWindows - 50;
  x = pc::Clamp16(int{x} + offset);
  y = pc::Clamp16(int{y} + offset);
}

void WindowCommand(std::string_view action, int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height,
                   const std::string& title) {
  pc::MouseHide();
  if (action == "open") {
    Open(kind, x, y, width, height, title);
  } else if (action == "lclick") {
    pc::Beep();
  } else if (action == "close") {
    Close();
  }
  pc::MouseShow();
}

}  // namespace shell
