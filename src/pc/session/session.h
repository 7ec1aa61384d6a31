// One run of the program on a host: boot, the program to its end, and what
// every host does after it. Shared by the command line and by hosts that
// have none (the web page).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine/host.h"
#include "pc/machine/machine.h"

namespace pc {

// The program: the shell's start-up, which does not return but ends through
// EndProgram or a run-time error.
using ProgramEntry = void (*)();

// The last frame the program showed, with its own copy of the pixels.
struct LastFrame {
  Frame frame;
  std::vector<uint8_t> pixels;
};

// Boots the PC on `host`, runs `program` until it ends, reports a run-time
// error on standard error and in the trace, closes every file, restores the
// text screen, traces the exit and calls Host::Finish. Returns the exit
// status; `last` receives the last frame before the text screen came back.
// Called by the command line once for every start of the shell, and by the
// web page's main for every session.
int RunSession(Host& host, const MachineOptions& options, ProgramEntry program, LastFrame& last);

}  // namespace pc
