// The screen saver: the screen saved to tmp\screen.scr column by column,
// random pixels until a key, the screen painted back.
#pragma once

namespace shell {

// One cycle, with the pointer hidden throughout. In mode 12 the file holds
// one byte a pixel; in mode 7 each colour as a number item; in any other
// mode only the pointer is hidden and shown again. The key that ends it is
// consumed here and never reaches the main loop; the pointer does not end
// it. Every open file is closed at the end, the picture loader's too.
// Called by MainLoopPass when no key waits, the saver is on (saverEnabled
// 1), its positive delay has passed since lastActivity and the desktop has
// the focus; the caller then restarts the idle time.
// Reads ShellState.screenMode; writes no table field. Opens tmp\screen.scr
// under kShellFile.
void RunScreenSaver();

}  // namespace shell
