/*
 * Builds the shell's backslash-separated file names by plain concatenation; nothing is opened or
 * looked up on disk here.
 */
#include "base/paths.h"

#include "pc/dos/names.h"
#include "pc/machine/numbers.h"

namespace shell {

std::string CurrentPath() { return pc::CurrentPath(); }

std::string ConfigFile() { return CurrentPath() + "\\tresko.ini"; }
std::string DeskFolder() { return CurrentPath() + "\\desk"; }
std::string BootScript() { return DeskFolder() + "\\boot.txt"; }
std::string DeskScript(std::string_view name) { return DeskFolder() + "\\" + std::string(name) + ".txt"; }

std::string PictureFile(std::string_view name) {
  // The dot names would mean gfx itself or its parent.
  if (name.empty() || name == "." || name == "..") return {};
  // A separator or drive colon could lead elsewhere, so the name must be a single component.
  if (name.find_first_of("\\/:") != std::string_view::npos) return {};
  return CurrentPath() + "\\gfx\\" + std::string(name);
}

// Slot 3 gives \tmp\back 3, blank included.
std::string BackFile(int16_t slot) { return CurrentPath() + "\\tmp\\back" + pc::DecimalText(slot); }
std::string FrontFile(int16_t slot) { return CurrentPath() + "\\tmp\\front" + pc::DecimalText(slot); }
std::string SaverFile() { return CurrentPath() + "\\tmp\\screen.scr"; }
std::string TmpFiles() { return CurrentPath() + "\\tmp\\*.*"; }

}  // namespace shell
