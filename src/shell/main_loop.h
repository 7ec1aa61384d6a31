// The main loop: the system's only scheduler.
#pragma once

#include <string>

namespace shell {

// Passes for ever; the run ends from inside one (Escape, a script's system,
// a run-time error). Called by start-up once the desktop is drawn.
[[noreturn]] void MainLoop();

// One pass: pointer, status line, retrace, one script line, keyboard and
// saver timing, retrace, click dispatch, pass counting. The pointer is shown
// from the first retrace to the second and hidden for the dispatch.
// Reads and writes ShellState.mouseX, mouseY, mouseButtons (the pointer
// read), lastMouseX and lastMouseY, lastActivity (a key, a movement with the
// saver on, the saver's end), frameStart, frameCount and framesPerSecond.
// Reads currentProgram (a line runs when it is above 0), saverEnabled,
// saverDelay and focusedWindow; the procedures it calls write the rest.
void MainLoopPass();

// The status line's text for the current pointer and pass rate: reads
// ShellState.mouseX, mouseY and framesPerSecond.
std::string StatusText();

}  // namespace shell
