// The lines of tresko.ini, as start-up reads them and the script checker
// foresees them.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

// A comment line of tresko.ini, which is no entry: its first character is
// an apostrophe. Called by start-up's ReadConfiguration for every line and
// by the script checker.
bool IsConfigComment(std::string_view line);
// The display mode the first entry sets. Called by start-up after the
// configuration is read, and by the script checker.
int16_t DisplayModeOf(std::string_view entry);

}  // namespace shell
