#include "scripts/loader.h"

#include <array>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "shell/paths.h"
#include "shell/tables.h"

namespace tresko {

namespace {

// The first ten lines go to 0 to 9; every later line to 10, each replacing
// the one before. Returns the number of lines read, at most 10.
int16_t ReadScript(const std::string& fileName, std::array<std::string, kProgramLines>& lines) {
  platform::CloseFile(kShellFile);
  platform::OpenFile(fileName, platform::FileMode::Input, kShellFile);
  int16_t index = 0;
  do {
    lines[index] = platform::ReadLine(kShellFile);
    if (index < 10) ++index;
  } while (!platform::AtEndOfFile(kShellFile));
  return index;
}

}  // namespace

void LoadProgram(const std::string& fileName, LoadFailure onFailure) {
  ShellScalars& s = ShellState;
  if (s.programCount >= kSlots) {
    platform::Beep();
    return;
  }
  std::array<std::string, kProgramLines> lines;
  int16_t count = 0;
  if (onFailure == LoadFailure::Beep) {
    // A script that cannot be read changes nothing: it is read before a
    // slot is claimed.
    try {
      count = ReadScript(fileName, lines);
    } catch (const platform::RuntimeError&) {
      platform::CloseFile(kShellFile);
      platform::Beep();
      return;
    }
  }
  ++s.programCount;
  if (onFailure == LoadFailure::Error) platform::CloseFile(kShellFile);
  int16_t slot = 0;
  for (int16_t i = 1; i <= s.programCount; ++i) {
    if (ProgramTable[i].lineCount == 0) {
      slot = i;
      break;
    }
  }
  if (slot == 0) return;
  s.currentProgram = slot;
  FreeProgramSlot(slot);
  ProgramSlot& p = ProgramTable[slot];
  if (onFailure == LoadFailure::Error) count = ReadScript(fileName, lines);
  p.lines = std::move(lines);
  p.lineCount = count;
}

}  // namespace tresko
