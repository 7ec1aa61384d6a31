// Where the shell starts: the directory the platform makes current before
// the program runs, as a PC would have its drive mounted. By default the
// current directory; --dir names another; --user-dir takes the user's own,
// made the first time from the installed copy of the bundled one. Run calls
// these before the machine boots; nothing else does.
#pragma once

#include <filesystem>
#include <string>

#include "pc/dos/names.h"

namespace cli {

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

// Makes the start directory current: `dir`, or with `userDir` the user's
// own, seeded from the bundled one (which is said on standard error); with
// neither, the current directory stays. False, with the reason, when it
// cannot be made or entered.
bool EnterStartDir(const std::string& dir, bool userDir, std::string& error);

// The current directory, once EnterStartDir has made it the start
// directory, held open with its path: every later look at the start
// directory goes through this descriptor, whatever happens to its name.
// An invalid one (fd -1), with the reason, when it cannot be opened.
pc::HostDir HoldStartDir(std::string& error);

// Whether `start` can be the start directory, checked for every start of the
// shell: still there, its path spelled as a DOS path (no backslash), tmp,
// desk and gfx (found as the shell finds them) no symbolic links, which the
// shell never follows, and tmp, which is emptied at shutdown, neither desk
// nor gfx. False, with the reason.
bool CheckStartDir(const pc::HostDir& start, std::string& error);

// What Run says on standard error after a run whose start directory was
// removed while it ran (nothing outside it was touched); empty otherwise.
std::string RemovedNote(const pc::HostDir& start);

// One shell per start directory: the first holds an advisory lock on the
// directory itself (a lock file would be a file outside tmp/) for its whole
// run, and the kernel drops it when the process ends, however it ends.
class StartDirLock {
 public:
  StartDirLock() = default;
  ~StartDirLock();
  StartDirLock(const StartDirLock&) = delete;
  StartDirLock& operator=(const StartDirLock&) = delete;

  // False, with the reason, when another process holds the lock. Where the
  // directory cannot be opened or its file system has no locks, none is held.
  bool Take(const pc::HostDir& start, std::string& error);

 private:
  int fd_ = -1;
};

// Returns to the directory it was made in when it ends, so that runs in one
// process do not move each other.
class ReturnToDirectory {
 public:
  ReturnToDirectory();
  ~ReturnToDirectory();
  ReturnToDirectory(const ReturnToDirectory&) = delete;
  ReturnToDirectory& operator=(const ReturnToDirectory&) = delete;

 private:
  std::filesystem::path dir_;
};

}  // namespace cli
