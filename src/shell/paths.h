// File names the shell builds: every one begins with CurrentPath.
#pragma once

#include <string>
#include <string_view>

namespace tresko {

// Asked anew at every call.
std::string CurrentPath();

// CurrentPath + "\gfx\" + a picture name from the configuration, or the
// empty text (no picture) when the name is empty or would lead out of gfx:
// names come from a file the user edits, and the picture loader creates and
// deletes empty files.
std::string PictureFile(std::string_view name);

}  // namespace tresko
