// DOS names over the host's file system.
//
// Drive C: is the host's root directory. A DOS name turns into a host path
// component by component: "\" and "/" both separate, a doubled separator
// counts once, and a component that does not exist exactly is matched
// case-insensitively, then against the short aliases DOS would show for
// host names that are no valid 8.3 names.
//
// Called by the file and command services, which take DOS names; by the
// command line's start directory, named files and file watch, and by the
// script checker, which look at the start directory as the shell will see
// it; CurrentPath also by the shell's file names, start-up and the
// interpreter.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS function 19h as a text: "C:".
std::string CurrentDrive();
// "C:" and the host's current directory with "/" written as "\"; "C:\" in
// the root. Asked anew at every call.
std::string CurrentPath();

// A directory entry as DOS shows it. Hidden host files (a leading dot) are
// never among them.
struct DosEntry {
  std::string hostName;   // the name on the host
  std::string shortName;  // "NAME.EXT" (upper case, 8.3, or an alias)
  bool directory = false;
  bool regular = false;  // an ordinary file (links count by their target)
  bool link = false;
  bool readOnly = false;  // no write permission for the owner
  uint64_t size = 0;
  std::time_t modified = 0;
};

// The entries of a host directory, sorted by host name, aliases assigned.
std::vector<DosEntry> ListHostDirectory(const std::string& hostDir);

// Fills `entry` (all but its short name) for one name in a host directory;
// false when the name does not exist.
bool DescribeEntry(const std::string& hostDir, const std::string& name, DosEntry& entry);

// The host name that `leaf` means among listed entries (any letter case,
// then an alias), or the empty text.
std::string FindListed(const std::vector<DosEntry>& entries, std::string_view leaf);

// Splits a DOS name into its resolved host directory and its last component.
// A directory on the way that does not exist is "Path not found".
struct SplitName {
  std::string hostDir;  // ends without "/" except for the root
  std::string leaf;     // as the DOS name spells it
};
SplitName SplitDosName(std::string_view dosName, const char* operation);

// The host path a DOS name gives when every component is spelled as the host
// spells it (no case or alias matching). False for another drive or a name
// ending in a separator.
bool SpelledHostPath(std::string_view dosName, std::string& path);

// The host name of `leaf` inside `hostDir` (exact, case-insensitive, alias),
// or the empty text when there is none.
std::string FindEntry(const std::string& hostDir, std::string_view leaf);

// Joins a host directory and a name.
std::string JoinHost(const std::string& hostDir, std::string_view name);

// DOS wildcard matching on 8.3 names ("*.*", "BACK?.*").
bool MatchesPattern(std::string_view shortName, std::string_view pattern);

// Whether a host name is a valid 8.3 DOS name (any letter case).
bool IsShortName(std::string_view name);

// The DOS spelling of a host directory: "C:" and the path with "\".
std::string DosSpelling(const std::string& hostPath);

}  // namespace platform
