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

}  // namespace tresko
