// DOS names over the host's file system.
//
// Drive C: is spelled as the host's root directory, but the PC reaches only
// its start directory: the directory current when it is held, kept open
// until the next hold, so that whatever happens to its name meanwhile, the
// PC's files are the ones in it. A DOS name inside it turns into host names
// component by component from that descriptor: "\" and "/" both separate, a
// doubled separator counts once, ".." takes off the component before it, and
// a component that does not exist exactly is matched case-insensitively,
// then against the short aliases DOS would show for host names that are no
// valid 8.3 names, among the entries of the directory reached so far. No
// directory on the way is ever reached through a symbolic link (openat2's
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS where the kernel has it, one
// openat with O_NOFOLLOW per component where it does not). A name outside
// the start directory, another drive or ".." past it, is "Path not found".
//
// Called by the file and command services, which take DOS names; by the
// command line's start directory, named files and file watch, and by the
// script checker, which look at the start directory as the shell will see
// it; CurrentPath also by the shell's file names, start-up and the
// interpreter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc {

// Holds the current directory as the start directory, letting go of the
// one held before. RunSession calls it for every run, in the directory the
// command line (or the page) made current; so do --check and the page's
// checker, which read the start directory without a machine. Until a first
// hold, the first name resolved holds the current directory.
void HoldStartDirectory();
// Whether the start directory held has been removed since (nothing is
// found in it then). The shell's start-up asks before it hints that the
// shell was started in the wrong place.
bool StartDirectoryRemoved();

// How names are reached: false (the default) takes openat2 where the kernel
// has it, true one component at a time as where it has not. A seam for the
// tests, which hold both ways to the same results.
void ResolveByComponents(bool byComponents);

// DOS function 19h as a text: "C:".
std::string CurrentDrive();
// "C:" and the start directory's host path with "/" written as "\"; "C:\"
// in the root. The path stays as it was found, even once the directory has
// been removed or moved while the shell runs: nothing of it is found then,
// and nothing outside it is touched.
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

// An open host directory and its host path, which names it in messages and
// the trace. Closed with it.
class HostDir {
 public:
  HostDir() = default;
  HostDir(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~HostDir();
  HostDir(HostDir&& other) noexcept;
  HostDir& operator=(HostDir&& other) noexcept;
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }  // ends without "/" except for the root

 private:
  int fd_ = -1;
  std::string path_;
};

// The entries of a directory, sorted by host name, aliases assigned. A link
// is described by what it leads to (nothing opened through it).
std::vector<DosEntry> ListHostDirectory(int dirFd);

// Fills `entry` (all but its short name) for one name in a directory; false
// when the name does not exist.
bool DescribeEntry(int dirFd, const std::string& name, DosEntry& entry);

// The host name that `leaf` means among listed entries (any letter case,
// then an alias), or the empty text.
std::string FindListed(const std::vector<DosEntry>& entries, std::string_view leaf);

// A fast path for many look-ups in one listing (--check's desk): Find gives
// the entry whose host name FindEntry gives for `leaf` in the directory the
// entries were listed from (as spelled, then any letter case, then an
// alias), or null, in constant time.
class DosDirectory {
 public:
  explicit DosDirectory(std::vector<DosEntry> entries);
  const DosEntry* Find(std::string_view leaf) const;
  const std::vector<DosEntry>& entries() const { return entries_; }

 private:
  std::vector<DosEntry> entries_;
  std::unordered_map<std::string, size_t> spelled_, upper_, alias_;
};

// Splits a DOS name into the directory it leads to, opened, and its last
// component (empty for a name that ends in a separator, ".", or ".."). A
// directory on the way that does not exist, or a name outside the start
// directory, is "Path not found"; one that is a symbolic link is
// "Path/File access error", with a hint that says so.
struct SplitName {
  HostDir dir;
  std::string leaf;  // as the DOS name spells it
};
SplitName SplitDosName(std::string_view dosName, const char* operation);

// The components of a DOS name from the start directory on, each as the
// name spells it, and whether the name ends in a separator (or in "." or
// ".."). False for a name outside the start directory. The views are valid
// while the name and the hold are.
bool NameBeneath(std::string_view dosName, std::vector<std::string_view>& parts, bool& endsInDirectory);

// Opens the file or directory that `parts` (from the start directory on)
// spell exactly, never through a link, the last component neither; flags
// as open(2) takes them. -1 with errno set when that fails: ENOENT, say,
// when some component is spelled otherwise on the host.
int OpenSpelled(const std::vector<std::string_view>& parts, int flags, mode_t mode = 0);

// The host name of `leaf` inside a directory (exact, case-insensitive,
// alias), or the empty text when there is none. The path form opens the
// directory itself and touches nothing shared: the file watch's thread
// calls it.
std::string FindEntry(int dirFd, std::string_view leaf);
std::string FindEntry(const std::string& hostDir, std::string_view leaf);

// Joins a host directory and a name.
std::string JoinHost(const std::string& hostDir, std::string_view name);

// DOS wildcard matching on 8.3 names ("*.*", "BACK?.*").
bool MatchesPattern(std::string_view shortName, std::string_view pattern);

// Whether a host name is a valid 8.3 DOS name (any letter case).
bool IsShortName(std::string_view name);

// The DOS spelling of a host directory: "C:" and the path with "\".
std::string DosSpelling(const std::string& hostPath);

}  // namespace pc
