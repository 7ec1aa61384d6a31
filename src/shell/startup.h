// Start-up: greets the user, checks for the mouse, reads tresko.ini, switches
// to graphics, loads the boot script, draws wallpaper and icons and enters
// the main loop. Never returns.
#pragma once

namespace tresko {

[[noreturn]] void StartUp();

// Reads tresko.ini into ConfigTable: comment lines (a leading apostrophe)
// are skipped, every other line is the next entry; entries past the tenth
// are read and ignored. The file stays open on the script stream.
void ReadConfiguration();

}  // namespace tresko
