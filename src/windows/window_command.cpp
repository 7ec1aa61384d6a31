#include "windows/window_command.h"

#include <algorithm>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "windows/frame.h"

namespace tresko {

namespace {

void Open(int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height, const std::string& title) {
  ShellScalars& s = ShellState;
  // A sixth window is refused; the tables stay as they were.
  int16_t slot = 0;
  for (int16_t i = 1; i <= std::min<int>(s.windowCount + 1, kSlots) && slot == 0; ++i) {
    if (WindowTable[i].owner == 0) slot = i;
  }
  if (slot == 0) {
    platform::Beep();
    return;
  }
  ++s.windowCount;
  s.focusedWindow = slot;
  WindowTable[slot].owner = s.currentProgram;
  WindowTable[slot].kind = kind;
  CascadedCorner(kind, s.windowCount, x, y);
  const int16_t right = platform::Clamp16(int{x} + width), bottom = platform::Clamp16(int{y} + height);
  SizeImageBuffers();
  platform::Capture(x, y, right, bottom, backImage);
  platform::SaveImage(BackFile(slot), backImage, kImageFileBytes);
  DrawWindowFrame(slot, x, y, right, bottom, 7, title, kind);
  platform::Capture(x, y, right, bottom, frontImage);
  platform::SaveImage(FrontFile(slot), frontImage, kImageFileBytes);
  ShrinkImageBuffers();
}

void Close() {
  ShellScalars& s = ShellState;
  // The desktop has the focus: there is no window and no back file to put.
  const int16_t slot = s.focusedWindow;
  if (slot < 1 || slot > kSlots) return;
  SizeImageBuffers();
  platform::LoadImage(BackFile(slot), backImage);
  platform::Put(WindowTable[slot].x, WindowTable[slot].y, backImage, platform::PutAction::Replace);
  WindowTable[slot].owner = 0;
  --s.windowCount;
  --s.focusedWindow;
  ShrinkImageBuffers();
}

}  // namespace

void CascadedCorner(int16_t kind, int openWindows, int16_t& x, int16_t& y) {
  if (kind != 0 && kind != 2) return;
  const int offset = 50 * openWindows - 50;
  x = platform::Clamp16(int{x} + offset);
  y = platform::Clamp16(int{y} + offset);
}

void WindowCommand(std::string_view action, int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height,
                   const std::string& title) {
  platform::MouseHide();
  if (action == "open") {
    Open(kind, x, y, width, height, title);
  } else if (action == "lclick") {
    platform::Beep();
  } else if (action == "close") {
    Close();
  }
  platform::MouseShow();
}

}  // namespace tresko
