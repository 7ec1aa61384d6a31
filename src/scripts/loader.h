// Loading script files into program slots.
#pragma once

#include <string>

namespace tresko {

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

}  // namespace tresko
