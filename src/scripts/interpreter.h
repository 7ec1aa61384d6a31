// The statement interpreter: one line of the current program per call.
#pragma once

namespace tresko {

// Runs the line at pc of ProgramTable[currentProgram]: print into the
// focused window (flowing text in a text window, placed text in any other),
// beep, goto a label line, sleep on the time of day, newwin, end (the
// focused window closed, the slot freed, the slot below made current) and
// system (shutdown); any other line is passed over. An empty line or a pc
// past the last stored line halts the program where it is.
// Called by MainLoopPass once a pass while currentProgram is above 0.
// Reads and writes ProgramTable[currentProgram].pc and sleepStart, and the
// focused WindowTable slot's cursor; end writes programCount and
// currentProgram and frees the slot. Windows and shutdown go through their
// own procedures.
void StepProgram();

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

}  // namespace tresko
