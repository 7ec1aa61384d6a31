// Loading script files into program slots.
#pragma once

#include <string>

namespace tresko {

// What a file that cannot be read does: end the shell with the run-time
// error (start-up), or beep and change nothing (an icon click).
enum class LoadFailure { Error, Beep };

void LoadProgram(const std::string& fileName, LoadFailure onFailure = LoadFailure::Error);

}  // namespace tresko
