/*
 * Turns script text into the lines of a program slot. A file and a text in memory both go through
 * KeepLine, so the ten-line limit works alike for both. LoadProgram reads the file before or after
 * it claims a slot, depending on what a failed read may leave behind.
 */
#include "scripts/loader.h"

#include <array>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"

namespace shell {

namespace {

// Returns the lines of the file as a slot keeps them.
ScriptLines ReadScript(const std::string& fileName) {
  // Earlier reads leave kShellFile open, so it is closed before it is opened anew.
  pc::CloseFile(kShellFile);
  pc::OpenFile(fileName, pc::FileMode::Input, kShellFile);
  ScriptLines script;
  do {
    KeepLine(script, pc::ReadLine(kShellFile));
  } while (!pc::AtEndOfFile(kShellFile));
  return script;
}

}  // namespace

void KeepLine(ScriptLines& script, std::string line) {
  script.lines[static_cast<size_t>(script.lineCount)] = std::move(line);
  if (script.lineCount < 10) ++script.lineCount;
  ++script.linesRead;
}

ScriptLines KeepLines(std::string_view text) {
  ScriptLines script;
  pc::ForEachTextLine(text, [&](std::string_view line) { KeepLine(script, std::string(line)); });
  return script;
}

void LoadProgram(const std::string& fileName, LoadFailure onFailure) {
  ShellScalars& s = ShellState;
  if (s.programCount >= kSlots) {
    pc::Beep();
    return;
  }
  ScriptLines script;
  if (onFailure == LoadFailure::Beep) {
    // A script that cannot be read changes nothing: it is read before a
    // slot is claimed.
    try {
      script = ReadScript(fileName);
    } catch (const pc::RuntimeError&) {
      pc::CloseFile(kShellFile);
      pc::Beep();
      return;
    }
  }
  ++s.programCount;
  if (onFailure == LoadFailure::Error) pc::CloseFile(kShellFile);
  int16_t slot = 0;
  // A lineCount of 0 marks a free slot; programCount is already raised, so the search reaches one
  // slot past the programs counted before.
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
  if (onFailure == LoadFailure::Error) script = ReadScript(fileName);
  p.lines = std::move(script.lines);
  p.lineCount = script.lineCount;
  p.fileLines = script.linesRead;
  p.script = fileName;
}

}  // namespace shell
