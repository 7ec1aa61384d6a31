// Start-up: greets the user, checks for the mouse, reads tresko.ini, switches
// to graphics, loads the boot script, draws wallpaper and icons and enters
// the main loop. Never returns.
#pragma once

#include <string>

namespace shell {

// The shell as a program: cli::Run calls it on a booted machine (main
// hands it over). Creates every table; writes ShellState.screenMode,
// saverEnabled, saverDelay, lastActivity, frameStart, sortMode and
// desktopCount, ConfigTable and DesktopList, and loads the boot script into
// program slot 1. A run-time error of a missing part of the start
// directory, or of an empty configuration or a bad display mode, gets a
// second line that says what to do.
[[noreturn]] void StartUp();

// Asks the next start-up to start desk/NAME (a host name) once the desktop
// is drawn, as a click on its icon would (the beep, the pauses, the load),
// before the main loop: nothing when no icon runs it, or it is the boot
// script. Called by the command line's --watch for the script that changed.
void OpenAfterStartUp(const std::string& hostName);

// Reads tresko.ini into ConfigTable: comment lines (a leading apostrophe)
// are skipped, every other line is the next entry; entries past the tenth
// are read and ignored. The file stays open under kShellFile.
// Called by start-up once the pointer device is found.
void ReadConfiguration();

}  // namespace shell
