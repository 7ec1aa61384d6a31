// tresko --check: the start directory's scripts read as the shell will load
// and run them, with what its listing of desk/ and tresko.ini make of them.
#pragma once

#include <string>
#include <vector>

namespace tresko {

// Checks the scripts named (file names taken from the start directory,
// which is current), or with none every file of desk/ the desktop shows,
// boot.txt too, and tresko.ini as far as the scripts depend on it. Writes
// each finding as "FILE:LINE: message" ("FILE: message" for a file that is
// no script), then a summary, on standard output. Returns 0 when nothing
// was found, 1 otherwise. Runs, draws and writes nothing and takes no lock,
// so it can run beside a shell in the same directory.
// Called by platform::Run for --check (main hands it over).
int CheckScripts(const std::vector<std::string>& scripts);

}  // namespace tresko
