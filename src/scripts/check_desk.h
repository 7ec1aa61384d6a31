// tresko --check: the start directory's scripts read as the shell will load
// and run them, with what its listing of desk/ and tresko.ini make of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/checker.h"

namespace shell {

// Checks the scripts named (file names taken from the start directory,
// which is current, and which it holds as the PC does: HoldStartDirectory),
// or with none every file of desk/ the desktop shows,
// boot.txt too, and tresko.ini as far as the scripts depend on it. Writes
// each finding as "FILE:LINE: message" ("FILE: message" for a file that is
// no script), then a summary, on standard output. Returns 0 when nothing
// was found, 1 otherwise. Runs, draws and writes nothing and takes no lock,
// so it can run beside a shell in the same directory.
// With `fix` (--check --fix), the certain fixes of its findings are first
// written into each script, each a new file renamed over the old one (none
// through a link or outside the start directory), and every line changed
// is said as "FILE:LINE: fixed: `before` is now `after`".
// Called by cli::Run for --check (main hands it over).
int CheckScripts(const std::vector<std::string>& scripts, bool fix = false);

// What CheckScripts says of desk/NAME (a host name) beside its script's own
// findings, from the listing of desk/ as it is now, for the display mode
// given: that its icon runs another script or none, sits off the screen or
// is not shown. Line 0 is a finding on the file as a whole. `ownScript` is
// false when the text is never run as a script (CheckScripts leaves it
// unread then), true when it is or the listing does not show the file.
// Called by the web page's checker for the script being edited.
std::vector<Finding> CheckDeskEntry(const std::string& hostName, int16_t mode, bool& ownScript);

}  // namespace shell
