#include "windows/pointer.h"

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "windows/stacking.h"
#include "windows/window_command.h"

namespace shell {

namespace {

void ReadPointer() { pc::MouseRead(ShellState.mouseX, ShellState.mouseY, ShellState.mouseButtons); }

}  // namespace

int16_t TitleBarAt(int mx, int my) {
  for (int16_t i = ShellState.windowCount; i >= 1; --i) {
    const WindowSlot& w = WindowTable[i];
    if (w.x < mx && mx < w.x + w.width && w.y < my && my < w.y + 25) return i;
  }
  return 0;
}

int16_t BodyAt(int mx, int my) {
  for (int16_t i = ShellState.windowCount; i >= 1; --i) {
    const WindowSlot& w = WindowTable[i];
    if (w.x < mx && mx < w.x + w.width && w.y + 25 < my && my < w.y + w.height + 25) return i;
  }
  return 0;
}

void RaiseWindow(int16_t h) {
  ShellScalars& s = ShellState;
  s.focusedWindow = h;
  s.currentProgram = WindowTable[h].owner;
  BringToFront();
  s.focusedWindow = s.windowCount;
  s.currentProgram = WindowTable[s.windowCount].owner;
}

void FocusTopmostWindow() {
  ShellScalars& s = ShellState;
  for (int16_t i = s.windowCount; i >= 1; --i) {
    if (WindowTable[i].owner != 0) {
      s.focusedWindow = i;
      break;
    }
  }
  s.currentProgram = WindowTable[s.focusedWindow].owner;
}

// The drag first waits for the button that picked the window up to be
// released: otherwise the press that started it would end it at once.
void DragTopWindow() {
  ShellScalars& s = ShellState;
  const int16_t slot = s.windowCount;
  WindowSlot& w = WindowTable[slot];
  SizeImageBuffers();
  pc::Capture(w.x, w.y, w.x + w.width, w.y + w.height, frontImage);
  pc::LoadImage(BackFile(slot), backImage);
  ReadPointer();
  int16_t ox = s.mouseX, oy = s.mouseY;
  // A pass whose read can bring nothing new but input repeats the pass
  // before it: the machine may rest through such passes until the next
  // refresh or input. Only the first pass after the release may find the
  // pointer moved without new input.
  do {
    pc::IdleXorPut(w.x, w.y, frontImage);
    ReadPointer();
  } while (s.mouseButtons != 0);
  for (;;) {
    if (s.mouseX == ox && s.mouseY == oy) {
      pc::IdleXorPut(w.x, w.y, frontImage);
    } else {
      pc::Put(w.x, w.y, frontImage, pc::PutAction::Xor);
    }
    ReadPointer();
    if (s.mouseX != ox || s.mouseY != oy) {
      pc::Put(w.x, w.y, backImage, pc::PutAction::Replace);
      w.x = pc::Clamp16(int{w.x} + s.mouseX - ox);
      w.y = pc::Clamp16(int{w.y} + s.mouseY - oy);
      if (w.x < 0) w.x = 0;
      if (w.y < 0) w.y = 0;
      if (s.screenMode == 12) {
        if (w.x + w.width > 639) w.x = pc::Clamp16(639 - w.width);
        if (w.y + w.height > 479) w.y = pc::Clamp16(479 - w.height);
      }
      ox = s.mouseX;
      oy = s.mouseY;
      pc::Capture(w.x, w.y, w.x + w.width, w.y + w.height, backImage);
    }
    if (s.mouseButtons != 0) break;
  }
  pc::SaveImage(BackFile(slot), backImage, kImageFileBytes);
  pc::Put(w.x, w.y, frontImage, pc::PutAction::Replace);
  ShrinkImageBuffers();
  FocusTopmostWindow();
}

}  // namespace shell
