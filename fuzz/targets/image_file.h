// Fuzz target: any bytes as a window's background file, loaded back by the
// window operations that read it: "close" puts the top window's back file on
// the screen, a restack takes every window off over its back file. A file of
// the wrong size is reported; one of the right size is drawn clipped,
// whatever its header says.
//
// The first byte chooses the operation and the mode:
//   bit 0  the top window's file and "close" (else the lower window's and a restack)
//   bit 1  the 320 x 200 mode
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/errors.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"
#include "windows/stacking.h"
#include "windows/window_command.h"

namespace fuzz_targets {

inline int FuzzImageFile(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setting = data[0];
  testing_support::BootedMachine machine((setting & 2) ? 7 : 12);
  shell::ShellState.currentProgram = 1;
  shell::WindowCommand("open", 0, 40, 30, 320, 200, "one");
  shell::WindowCommand("open", 1, 200, 150, 320, 200, "two");
  const std::string name = (setting & 1) ? "back 2" : "back 1";
  testing_support::WriteFile(machine.start / "tmp" / name,
                             std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    if (setting & 1) {
      shell::WindowCommand("close", 0, 0, 0, 0, 0, "");
    } else {
      shell::ShellState.focusedWindow = 1;
      shell::BringToFront();
    }
  } catch (const pc::RuntimeError& e) {
    // The only complaints a bad image file may cause.
    if (e.name() != pc::kInputPastEnd && e.name() != pc::kIllegalFunctionCall) {
      std::fprintf(stderr, "unexpected: %s\n", e.what());
      std::abort();
    }
    if (size - 1 == shell::kImageFileBytes && e.name() == pc::kInputPastEnd) std::abort();
  }
  return 0;
}

}  // namespace fuzz_targets
