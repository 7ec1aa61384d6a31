#include "pc/session/session.h"

#include <cstdio>
#include <exception>
#include <string>

#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/video.h"

namespace pc {

int RunSession(Host& host, const MachineOptions& options, ProgramEntry program, LastFrame& last) {
  BootMachine(host, options);
  HoldStartDirectory();  // the drive: the directory the run was started in
  CloseAllFiles(false);

  int status = 0;
  try {
    program();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const QuitRequest&) {
    status = 0;  // a program that does not handle the request ends at once
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    if (!e.hint().empty()) std::fprintf(stderr, "%s\n", e.hint().c_str());
    Trace(std::string("error ") + e.what());
    status = 1;
  } catch (const std::exception& e) {
    // A fault of our own, not of the emulated PC: reported, never a crash.
    std::fprintf(stderr, "tresko: internal error: %s\n", e.what());
    Trace(std::string("error internal error: ") + e.what());
    status = 1;
  }

  // The program's end: every file closed, the last frame kept, the display
  // mode the program started in restored.
  CloseAllFiles(false);
  last.frame = CurrentFrame();
  last.frame.time = host.Now();
  last.pixels.assign(last.frame.pixels, last.frame.pixels + static_cast<size_t>(last.frame.width) * last.frame.height);
  last.frame.pixels = last.pixels.data();
  if (ScreenMode() != 0) {
    try {
      SetMode(0);
    } catch (...) {
    }
  }
  Trace("exit " + std::to_string(status));
  host.Finish(status, last.frame);
  HaltMachine();
  return status;
}

}  // namespace pc
