#include "windows/dispatch.h"

#include "pc/files.h"
#include "pc/image_buffer.h"
#include "pc/machine.h"
#include "pc/numbers.h"
#include "scripts/arg_field.h"
#include "scripts/loader.h"
#include "shell/desktop.h"
#include "shell/paths.h"
#include "shell/tables.h"
#include "windows/stacking.h"
#include "windows/window_command.h"

namespace tresko {

namespace {

// Title bar: x < mx < x + width, y < my < y + 25. Body: the same columns,
// y + 25 < my < y + height + 25. The upper window wins.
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

void Raise(int16_t h) {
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

void ReadPointer() { platform::MouseRead(ShellState.mouseX, ShellState.mouseY, ShellState.mouseButtons); }

// The top window follows the pointer, shown by exclusive-or, until a press
// drops it. It first waits for the button that picked it up to be released:
// otherwise the press that started the drag would end it at once.
void Drag() {
  ShellScalars& s = ShellState;
  const int16_t slot = s.windowCount;
  WindowSlot& w = WindowTable[slot];
  SizeImageBuffers();
  platform::Capture(w.x, w.y, w.x + w.width, w.y + w.height, frontImage);
  platform::LoadImage(BackFile(slot), backImage);
  ReadPointer();
  int16_t ox = s.mouseX, oy = s.mouseY;
  // A pass whose read can bring nothing new but input repeats the pass
  // before it: the machine may rest through such passes until the next
  // refresh or input. Only the first pass after the release may find the
  // pointer moved without new input.
  do {
    platform::IdleXorPut(w.x, w.y, frontImage);
    ReadPointer();
  } while (s.mouseButtons != 0);
  for (;;) {
    if (s.mouseX == ox && s.mouseY == oy) {
      platform::IdleXorPut(w.x, w.y, frontImage);
    } else {
      platform::Put(w.x, w.y, frontImage, platform::PutAction::Xor);
    }
    ReadPointer();
    if (s.mouseX != ox || s.mouseY != oy) {
      platform::Put(w.x, w.y, backImage, platform::PutAction::Replace);
      w.x = platform::Clamp16(int{w.x} + s.mouseX - ox);
      w.y = platform::Clamp16(int{w.y} + s.mouseY - oy);
      if (w.x < 0) w.x = 0;
      if (w.y < 0) w.y = 0;
      if (s.screenMode == 12) {
        if (w.x + w.width > 639) w.x = platform::Clamp16(639 - w.width);
        if (w.y + w.height > 479) w.y = platform::Clamp16(479 - w.height);
      }
      ox = s.mouseX;
      oy = s.mouseY;
      platform::Capture(w.x, w.y, w.x + w.width, w.y + w.height, backImage);
    }
    if (s.mouseButtons != 0) break;
  }
  platform::SaveImage(BackFile(slot), backImage, kImageFileBytes);
  platform::Put(w.x, w.y, frontImage, platform::PutAction::Replace);
  ShrinkImageBuffers();
  FocusTopmostWindow();
}

}  // namespace

void HandleClick(int16_t mouseX, int16_t mouseY, int16_t mouseButtons) {
  ShellScalars& s = ShellState;
  platform::Beep();
  if (mouseButtons == 1) {
    if (s.focusedWindow == 0) {
      if (int16_t k = IconAt(mouseX, mouseY); k != 0) {
        std::string name = ArgField(DesktopList[k], 1);
        LoadProgram(DeskScript(name), LoadFailure::Beep);
        platform::Pause(1);
      } else if (int16_t h = BodyAt(mouseX, mouseY); h != 0) {
        Raise(h);
      }
    } else if (int16_t h = TitleBarAt(mouseX, mouseY); h != 0) {
      Raise(h);
      Drag();
    } else if (int16_t b = BodyAt(mouseX, mouseY); b != 0) {
      Raise(b);
    } else {
      s.focusedWindow = 0;
      s.currentProgram = 0;
    }
  } else if (mouseButtons == 2 && s.focusedWindow != 0) {
    int16_t h = TitleBarAt(mouseX, mouseY);
    if (h == 0) {
      s.focusedWindow = 0;
      s.currentProgram = 0;
    } else {
      if (h != s.focusedWindow) Raise(h);
      // The program freed is the closed window's owner, which the current
      // program need not be (after an end the program below runs). A program
      // with two windows is freed by the first close only: a second would
      // count it off again and leave programCount too low.
      const int16_t owner = WindowTable[s.focusedWindow].owner;
      WindowCommand("close", 0, 0, 0, 0, 0, "");
      if (owner != 0 && ProgramTable[owner].lineCount != 0) {
        --s.programCount;
        FreeProgramSlot(owner);
      }
      FocusTopmostWindow();
    }
  }
  platform::Pause(1);
}

}  // namespace tresko
