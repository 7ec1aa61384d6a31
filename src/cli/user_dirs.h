// The folders of the user's desktop that the command line puts files in.
#pragma once

#include <string>

namespace cli {

// The user's pictures folder by the XDG user directories' rules:
// $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), else
// ~/Pictures; empty when there is no home to find it in. Called by the
// program's main for the window's captures.
std::string PicturesFolder();

}  // namespace cli
