// The command interpreter. It understands "DIR path\pattern>file" and
// nothing else; nothing is ever handed to a host shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/names.h"

namespace pc {

// Runs a command line and waits until it ends. Output goes to the file named
// after ">"; a command it does not know writes "Bad command or file name".
// Called by the directory lister, for the desk's listing at start-up.
void RunCommand(std::string_view commandLine);

// The listing DIR writes for a directory and pattern, CR LF line ends. Used
// by RunCommand's DIR.
std::string DirectoryListing(std::string_view dosPath, std::string_view pattern);

// One entry line as DIR writes it (43 characters for a file). Used by DIR,
// and by the script checker to foresee the desk's listing.
std::string ListingLine(const DosEntry& entry);

}  // namespace pc
