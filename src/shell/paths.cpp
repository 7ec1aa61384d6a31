/*
 * Turns a bare picture name into a path under gfx; a slash, backslash or colon yields empty text.
 */
#include "shell/paths.h"

#include "platform/dos_names.h"

namespace tresko {

std::string CurrentPath() { return platform::CurrentPath(); }

std::string PictureFile(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return {};
  if (name.find_first_of("\\/:") != std::string_view::npos) return {};
  return CurrentPath() + "\\gfx\\" + std::string(name);
}

}  // namespace tresko
