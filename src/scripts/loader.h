// Loading script files into program slots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/tables.h"

namespace shell {

// A script's lines as a program slot holds them.
struct ScriptLines {
  std::array<std::string, kProgramLines> lines;
  int16_t lineCount = 0;  // the lines read, but at most 10
  int64_t linesRead = 0;
};

// Keeps the next line read from a script: the first ten go to lines 0 to 9,
// every later one to line 10, each replacing the one before. The loader
// keeps every line so; the checker too, to read a script as it will run.
void KeepLine(ScriptLines& script, std::string line);
// The lines a slot keeps of a script file that holds `text`.
ScriptLines KeepLines(std::string_view text);

// What a file that cannot be read does: end the shell with the run-time
// error (start-up), or beep and change nothing (an icon click).
enum class LoadFailure { Error, Beep };

// Reads a script into the lowest free program slot among the first
// programCount + 1 (its first ten lines, then each later one over the
// eleventh, at most 32767 characters a line) and makes it current, from
// line 0. A sixth program beeps and changes nothing.
// Called by start-up for the boot script and by the pointer dispatch for an
// icon's script (LoadFailure::Beep).
// Reads and writes ShellState.programCount and currentProgram and the
// claimed ProgramTable slot. Reads under kShellFile, which stays open.
void LoadProgram(const std::string& fileName, LoadFailure onFailure = LoadFailure::Error);

}  // namespace shell
