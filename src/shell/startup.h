// Start-up: greets the user, checks for the mouse, reads tresko.ini, switches
// to graphics, loads the boot script, draws wallpaper and icons and enters
// the main loop. Never returns.
#pragma once

namespace tresko {

// The shell as a program: platform::Run calls it on a booted machine (main
// hands it over). Creates every table; writes ShellState.screenMode,
// saverEnabled, saverDelay, lastActivity, frameStart, sortMode and
// desktopCount, ConfigTable and DesktopList, and loads the boot script into
// program slot 1. A run-time error of a missing part of the start
// directory, or of an empty configuration or a bad display mode, gets a
// second line that says what to do.
[[noreturn]] void StartUp();

// Reads tresko.ini into ConfigTable: comment lines (a leading apostrophe)
// are skipped, every other line is the next entry; entries past the tenth
// are read and ignored. The file stays open under kShellFile.
// Called by start-up once the pointer device is found.
void ReadConfiguration();

}  // namespace tresko
