#include "shell/main_loop.h"

#include "display/screen_saver.h"
#include "display/text_renderer.h"
#include "platform/errors.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/video.h"
#include "scripts/interpreter.h"
#include "shell/shutdown.h"
#include "shell/tables.h"
#include "windows/dispatch.h"

namespace tresko {

std::string StatusText() {
  const ShellScalars& s = ShellState;
  using platform::DecimalText;
  return DecimalText(s.mouseX) + DecimalText(s.mouseY) + " " + DecimalText(0) + DecimalText(0) + " |" +
         DecimalText(s.framesPerSecond) + " |";
}

void MainLoopPass() {
  ShellScalars& s = ShellState;
  s.lastMouseX = s.mouseX;
  s.lastMouseY = s.mouseY;
  platform::MouseRead(s.mouseX, s.mouseY, s.mouseButtons);
  platform::FillBox(260, 390, 400, 398, 0);
  DrawText(250, 390, StatusText(), 15, 0);
  platform::WaitRetrace();
  platform::MouseShow();
  if (s.currentProgram > 0) StepProgram();

  std::string key = platform::ReadKey();
  if (key.empty()) {
    if (s.saverEnabled == 1) {
      // A delay of 0 or less would restart the saver on every pass: it is off.
      if (s.saverDelay > 0 && platform::TimeOfDay() - s.lastActivity > static_cast<float>(s.saverDelay) &&
          s.focusedWindow == 0) {
        RunScreenSaver();
        s.lastActivity = platform::TimeOfDay();
      }
      if (s.mouseX != s.lastMouseX || s.mouseY != s.lastMouseY) s.lastActivity = platform::TimeOfDay();
    }
  } else if (key == "\x1b") {
    ShutDown(ShutdownFrom::MainLoop);
  } else if (key == "\t") {
    platform::Beep();
  } else {
    s.lastActivity = platform::TimeOfDay();
  }

  platform::WaitRetrace();
  platform::MouseHide();
  if (s.mouseButtons != 0) HandleClick(s.mouseX, s.mouseY, s.mouseButtons);

  if (platform::TimeOfDay() - s.frameStart < 1.0f) {
    s.frameCount = platform::Clamp16(int64_t{s.frameCount} + 1);
  } else {
    s.frameStart = platform::TimeOfDay();
    s.framesPerSecond = s.frameCount;
    s.frameCount = 0;
  }
}

void MainLoop() {
  for (;;) {
    // A quit request reaches the shell at its next pointer read, a drag's
    // included: it ends the shell as Escape does.
    try {
      MainLoopPass();
    } catch (const platform::QuitRequest&) {
      ShutDown(ShutdownFrom::MainLoop);
    }
  }
}

}  // namespace tresko
