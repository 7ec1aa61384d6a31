// The shell's files: every name it builds and the file numbers it opens
// them under. Each name begins with CurrentPath, asked anew at every call,
// except the listing file, which lives in the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// The file number of every file the shell reads or writes in one go: the
// configuration, a script while it loads, the saver's file. They are never
// needed at once, and each user closes the number before opening it.
inline constexpr int kShellFile = 1;
// The picture loader's: it keeps the picture open until its next call.
inline constexpr int kPictureFile = 255;

std::string CurrentPath();

std::string ConfigFile();  // \tresko.ini
std::string DeskFolder();  // \desk
std::string BootScript();  // \desk\boot.txt
// \desk\ + the name an icon's listing entry gives + .txt
std::string DeskScript(std::string_view name);

// \gfx\ + a picture name from the configuration, or the empty text (no
// picture) when the name is empty or would lead out of gfx: names come from
// a file the user edits, and the picture loader creates and deletes empty
// files.
std::string PictureFile(std::string_view name);

// A window slot's two image files: its background and its picture,
// \tmp\back and \tmp\front + the decimal text of the slot (a blank, then the
// digit).
std::string BackFile(int16_t slot);
std::string FrontFile(int16_t slot);
std::string SaverFile();  // \tmp\screen.scr
std::string TmpFiles();   // \tmp\*.*, what shutdown deletes

// The directory command's output, read into a listing and deleted at once.
inline constexpr const char* kListingFile = "DIRLIST.TXT";

}  // namespace shell
