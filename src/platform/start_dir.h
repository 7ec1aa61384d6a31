// Where the shell starts: the directory the platform makes current before
// the program runs, as a PC would have its drive mounted. By default the
// current directory; --dir names another; --user-dir takes the user's own,
// made the first time from the installed copy of the bundled one.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The user's own start directory: $XDG_DATA_HOME/tresko, or
// ~/.local/share/tresko when XDG_DATA_HOME is unset, empty or not an absolute
// path. False, with the reason, when neither it nor HOME says where.
bool UserStartDir(std::filesystem::path& dir, std::string& error);

// The bundled start directory as installed beside the program
// (PREFIX/share/tresko/demo for PREFIX/bin/tresko).
std::filesystem::path BundledStartDir();

// Makes `dir` a copy of `bundled` if nothing is there yet, with every copy
// writable by its owner (the installed files are read-only). Anything
// already at `dir`, even an empty directory, is left as it is. The copy is
// made beside `dir` and renamed into place, so a copy cut short never
// passes for a start directory. `seeded` says whether this call made it.
// False, with the reason, when it cannot be made.
bool SeedStartDir(const std::filesystem::path& dir, const std::filesystem::path& bundled, bool& seeded,
                  std::string& error);

}  // namespace platform
