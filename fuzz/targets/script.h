// Fuzz target: any bytes as a script, checked, then loaded and run for a
// bounded number of main-loop passes. A script may end the shell (`system`)
// but must never crash it, hang it, or make its own drawing fail; the
// checker must read it as the loader keeps it.
//
// The first byte chooses the setting, the rest is the script file:
//   bit 0  the 320 x 200 mode instead of 640 x 480 (windows reach off the screen)
//   bit 1  the script loaded twice, so that `end` hands over to the copy below
// The digits '0' to '3' are the four settings, which keeps seed files readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "scripts/checker.h"
#include "scripts/loader.h"
#include "shell/main_loop.h"
#include "support/booted_machine.h"

namespace fuzz_targets {

// Every line runs, loops go round a few times and short sleeps end.
inline constexpr int kScriptPasses = 150;

// Faults of the host's files (a full disk, say) are not the script's doing.
inline bool IsFileFault(const pc::RuntimeError& e) {
  for (const char* name : {pc::kFileNotFound, pc::kPathNotFound, pc::kDiskFull, pc::kPathFileAccess, pc::kTooManyFiles,
                           pc::kDeviceIoError}) {
    if (e.name() == name) return true;
  }
  return false;
}

inline int FuzzScript(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setting = data[0];
  // Every pass made: a sleeping script would rest through a quarter of an
  // hour a pass.
  testing_support::PlainWayTaken plain(true);
  testing_support::BootedMachine machine((setting & 1) ? 7 : 12);
  const std::string script(reinterpret_cast<const char*>(data) + 1, size - 1);
  testing_support::WriteFile(machine.start / "desk" / "fuzz.txt", script);
  shell::ScriptSetting check;
  check.mode = (setting & 1) ? 7 : 12;
  shell::CheckScript(script, check);
  try {
    const std::string name = shell::CurrentPath() + "\\desk\\fuzz.txt";
    shell::LoadProgram(name, shell::LoadFailure::Beep);
    const shell::ScriptLines kept = shell::KeepLines(script);
    const shell::ProgramSlot& loaded = shell::ProgramTable[1];
    if (shell::ShellState.programCount == 1 &&
        (loaded.lines != kept.lines || loaded.lineCount != kept.lineCount || loaded.fileLines != kept.linesRead)) {
      std::fprintf(stderr, "the checker reads the script otherwise than the loader keeps it\n");
      std::abort();
    }
    if (setting & 2) shell::LoadProgram(name, shell::LoadFailure::Beep);
    for (int pass = 0; pass < kScriptPasses; ++pass) shell::MainLoopPass();
  } catch (const pc::ProgramEnd&) {
    // `system` ended the shell.
  } catch (const pc::RuntimeError& e) {
    if (!IsFileFault(e)) {
      std::fprintf(stderr, "a script made the shell fail: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}

}  // namespace fuzz_targets
