// The statement interpreter: one line of the current program per call.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace shell {

// What a keyword (a line's field 1) makes the interpreter do. The words of
// the table are lower case and compared byte for byte; the reserved words
// and every other word do nothing.
enum class Statement { None, Print, Beep, Goto, Sleep, NewWin, End, System };
struct Keyword {
  std::string_view word;
  Statement statement;
};
// The table in the order the keyword is tested, reserved words included.
std::span<const Keyword> Keywords();
Statement StatementOf(std::string_view keyword);

// The line a goto at line `pc` jumps to: the first whose whole text is
// `target`, searched from pc + 1 to lineCount, then from 1 to pc - 1 (line 0
// and the goto itself are never found); -1 when there is none.
int FindLabel(std::span<const std::string> lines, int lineCount, int pc, std::string_view target);

// Lines that are meant to do nothing: a comment (field 1 is ' or rem, or
// begins with '), and a label, a line whose whole text a goto among
// `lines` names. The trace and the checker leave them out of what they
// report as passed over.
bool IsComment(std::string_view line);
bool IsGotoTarget(std::span<const std::string> lines, std::string_view line);

// Runs the line at pc of ProgramTable[currentProgram]: print into the
// focused window (flowing text in a text window, placed text in any other),
// beep, goto a label line, sleep on the time of day, newwin, end (the
// focused window closed, the slot freed, the slot below made current) and
// system; any other line is passed over. An empty line or a pc past the
// last stored line halts the program where it is. True for system alone:
// the caller ends the shell (as a script ends it) before anything else runs.
// Called by MainLoopPass once a pass while currentProgram is above 0.
// Reads and writes ProgramTable[currentProgram].pc and sleepStart, and the
// focused WindowTable slot's cursor; end writes programCount and
// currentProgram and frees the slot. Windows go through their own
// procedures.
bool StepProgram();

// The sleep statement's test at a clock reading of `clock` (the time of
// day): a sleepStart of 0 starts the sleep there; true while it waits, and
// sleepStart back to 0 once it is over. Used by StepProgram, and by the
// main loop to foresee the passes of a sleeping program.
bool SleepWaits(float& sleepStart, double seconds, float clock);

// What StepProgram would do with the current program's line, for the main
// loop's rest: Never run a line (no program, a halted one, a free slot),
// run a sleep of `seconds` (Sleeps), or run some other line (No). Reads
// ShellState.currentProgram and its ProgramTable slot.
enum class LineWait { No, Never, Sleeps };
LineWait CurrentLineWait(double& seconds);

}  // namespace shell
