// The main loop: the system's only scheduler.
#pragma once

#include <string>

namespace tresko {

[[noreturn]] void MainLoop();

// One pass: pointer, status line, retrace, one script line, keyboard and
// saver timing, retrace, click dispatch, pass counting.
void MainLoopPass();

// The status line's text for the current pointer and pass rate.
std::string StatusText();

}  // namespace tresko
