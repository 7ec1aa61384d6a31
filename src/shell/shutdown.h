// The end of the shell: black stripes, the waiting message, tmp emptied.
#pragma once

namespace shell {

enum class ShutdownFrom { MainLoop, Script };

// Stripes the screen black on every even row, pauses two seconds (a key
// cuts it short), prints the message on row 25, deletes the ordinary files
// of tmp and ends the run with status 0 after the last mode: 7 from the
// main loop, the text screen from a script, which also clears the screen
// after the pause and hides the pointer first. A file that cannot be deleted
// ends the run with its run-time error before the last mode.
// Called by MainLoopPass on Escape (MainLoop), and when StepProgram ran a
// script's system (Script). Reads and writes no table field.
[[noreturn]] void ShutDown(ShutdownFrom from);

// The waiting message, 28 characters.
inline constexpr const char* kWaitMessage = "p l e a s e    w a i t . . .";

}  // namespace shell
