#include "shell/click.h"

#include <string>

#include "base/arg_field.h"
#include "base/paths.h"
#include "base/tables.h"
#include "display/desktop.h"
#include "pc/machine/machine.h"
#include "scripts/loader.h"
#include "windows/pointer.h"
#include "windows/window_command.h"

namespace shell {

void HandleClick(int16_t mouseX, int16_t mouseY, int16_t mouseButtons) {
  ShellScalars& s = ShellState;
  pc::Beep();
  if (mouseButtons == 1) {
    if (s.focusedWindow == 0) {
      if (int16_t k = IconAt(mouseX, mouseY); k != 0) {
        std::string name = ArgField(DesktopList[k], 1);
        LoadProgram(DeskScript(name), LoadFailure::Beep);
        pc::Pause(1);
      } else if (int16_t h = BodyAt(mouseX, mouseY); h != 0) {
        RaiseWindow(h);
      }
    } else if (int16_t h = TitleBarAt(mouseX, mouseY); h != 0) {
      RaiseWindow(h);
      DragTopWindow();
    } else if (int16_t b = BodyAt(mouseX, mouseY); b != 0) {
      RaiseWindow(b);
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
      if (h != s.focusedWindow) RaiseWindow(h);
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
  pc::Pause(1);
}

}  // namespace shell
