#include "cli/start_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#ifndef TRESKO_BUNDLED_FROM_BIN
#define TRESKO_BUNDLED_FROM_BIN "../share/tresko/demo"
#endif

namespace cli {
namespace fs = std::filesystem;

bool UserStartDir(fs::path& dir, std::string& error) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') {
    dir = fs::path(data) / "tresko";
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    error = "neither XDG_DATA_HOME nor HOME says where your start directory is";
    return false;
  }
  dir = fs::path(home) / ".local" / "share" / "tresko";
  return true;
}

fs::path BundledStartDir() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::path(TRESKO_BUNDLED_FROM_BIN);
  return (program.parent_path() / TRESKO_BUNDLED_FROM_BIN).lexically_normal();
}

namespace {

// Missing parents are made private to the user, as XDG asks for its
// directories.
bool MakeParents(const fs::path& dir, std::string& error) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make " + it->string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool MakeWritable(const fs::path& root, std::error_code& ec) {
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  if (ec) return false;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    const fs::perms add = it->is_directory(ec) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(it->path(), add, fs::perm_options::add, ec);
    if (ec) return false;
  }
  return !ec;
}

}  // namespace

bool SeedStartDir(const fs::path& dir, const fs::path& bundled, bool& seeded, std::string& error) {
  seeded = false;
  std::error_code ec;
  if (fs::symlink_status(dir, ec).type() != fs::file_type::not_found) return true;
  if (!fs::is_directory(bundled, ec)) {
    error = "there is no bundled start directory at " + bundled.string() + " to copy";
    return false;
  }
  if (!MakeParents(dir.parent_path(), error)) return false;

  std::string pattern = (dir.parent_path() / ".tresko-seed-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a directory beside " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  const fs::path scratch = pattern;
  auto discard = [&] {
    std::error_code ignored;
    MakeWritable(scratch, ignored);
    fs::remove_all(scratch, ignored);
  };
  auto fail = [&](const std::string& why) {
    error = "cannot copy " + bundled.string() + " to " + dir.string() + ": " + why;
    discard();
    return false;
  };
  fs::copy(bundled, scratch, fs::copy_options::recursive, ec);
  if (ec || !MakeWritable(scratch, ec)) return fail(ec.message());
  // Never over whatever appeared there meanwhile, an empty directory too.
  if (::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, dir.c_str(), RENAME_NOREPLACE) != 0) {
    const int why = errno;
    bool taken = why == EEXIST;
    if (why == EINVAL || why == ENOSYS) {
      // A file system that cannot refuse to replace: look first.
      taken = fs::symlink_status(dir, ec).type() != fs::file_type::not_found;
      if (!taken && ::rename(scratch.c_str(), dir.c_str()) != 0) return fail(std::strerror(errno));
    } else if (!taken) {
      return fail(std::strerror(why));
    }
    if (taken) {  // another run made it first
      discard();
      return true;
    }
  }
  seeded = true;
  return true;
}

bool EnterStartDir(const std::string& dir, bool userDir, std::string& error) {
  if (dir.empty() && !userDir) return true;
  fs::path path = dir;
  if (userDir) {
    if (!UserStartDir(path, error)) return false;
    const fs::path bundled = BundledStartDir();
    bool seeded = false;
    if (!SeedStartDir(path, bundled, seeded, error)) return false;
    if (seeded) {
      std::fprintf(stderr, "tresko: made your start directory %s, a copy of %s\n", path.c_str(), bundled.c_str());
    }
  }
  if (::chdir(path.c_str()) != 0) {
    error = "cannot start in " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

pc::HostDir HoldStartDir(std::string& error) {
  std::error_code ignored;
  const std::string here = fs::current_path(ignored).string();
  pc::HostDir start(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), here);
  if (start.fd() < 0) error = "cannot open the start directory " + here + ": " + std::strerror(errno);
  return start;
}

namespace {

// The shell's folders, which it reads, writes and empties.
constexpr const char* kStartFolders[] = {"tmp", "desk", "gfx"};

bool Removed(const pc::HostDir& start) {
  struct stat st {};
  return fstat(start.fd(), &st) != 0 || st.st_nlink == 0;
}

// Where a name in the start directory really leads, or the empty text.
std::string RealPath(const pc::HostDir& start, const std::string& name) {
  const std::string held = "/proc/self/fd/" + std::to_string(start.fd());
  char* real = realpath(pc::JoinHost(held, name).c_str(), nullptr);
  if (real == nullptr) return {};
  std::string path = real;
  std::free(real);
  return path;
}

// A folder that is a symbolic link is refused: the shell follows no link to
// a folder, so it would meet none of its files there. One received from
// someone else, with tmp leading to a home directory, would be worse on a
// shell that followed it: every file there deleted at shutdown. The folders
// are looked up as DOS names are (any case, an alias).
bool CheckStartFolders(const pc::HostDir& start, std::string& error) {
  const std::string& here = start.path();
  const std::string inside = RealPath(start, ".");
  std::string name[std::size(kStartFolders)], led[std::size(kStartFolders)];  // where each folder really is (tmp first)
  bool link[std::size(kStartFolders)] = {};
  for (size_t i = 0; i < std::size(kStartFolders); ++i) {
    name[i] = pc::FindEntry(start.fd(), kStartFolders[i]);
    struct stat st {};
    if (name[i].empty() || fstatat(start.fd(), name[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    link[i] = S_ISLNK(st.st_mode);
    led[i] = RealPath(start, name[i]);
    if (!link[i] || led[i].empty() || inside.empty()) continue;
    const bool within = led[i].size() > inside.size() && led[i].compare(0, inside.size(), inside) == 0 &&
                        (inside == "/" || led[i][inside.size()] == '/');
    if (!within) {
      error = name[i] + " in the start directory " + here + " is a symbolic link to " + led[i] +
              ", outside the start directory: the shell's folders must lie inside it";
      return false;
    }
  }
  // tmp is emptied at shutdown: leading to desk or gfx it would take the
  // user's scripts or pictures with it.
  for (size_t i = 1; i < std::size(kStartFolders); ++i) {
    if (!led[0].empty() && led[0] == led[i]) {
      error = std::string("tmp in the start directory ") + here + " leads to " + kStartFolders[i] +
              ", which the shell would empty at shutdown";
      return false;
    }
  }
  for (size_t i = 0; i < std::size(kStartFolders); ++i) {
    if (link[i]) {
      error = name[i] + " in the start directory " + here + " is a symbolic link to " +
              (led[i].empty() ? std::string("nowhere") : led[i]) +
              ": the shell follows no link to a folder, so its folders must be directories of their own in it";
      return false;
    }
  }
  return true;
}

}  // namespace

bool CheckStartDir(const pc::HostDir& start, std::string& error) {
  if (Removed(start)) {
    error = "the start directory " + start.path() + " is no longer there";
    return false;
  }
  // DOS names separate directories with "\": a start directory whose host
  // path holds one could not be named, and its files would be looked for
  // (and tmp emptied) somewhere else.
  if (start.path().find('\\') != std::string::npos) {
    error = "the start directory " + start.path() + " holds a backslash, which a DOS path cannot spell";
    return false;
  }
  return CheckStartFolders(start, error);
}

std::string RemovedNote(const pc::HostDir& start) {
  if (start.fd() < 0 || !Removed(start)) return {};
  return "the start directory " + start.path() +
         " was removed while the shell ran: its files went with it, and nothing outside it was touched";
}

bool StartDirLock::Take(const pc::HostDir& start, std::string& error) {
  fd_ = openat(start.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return true;
  int result;
  while ((result = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0 && errno == EWOULDBLOCK) {
    error = "another tresko is running in the start directory " + start.path();
    return false;
  }
  return true;
}

StartDirLock::~StartDirLock() {
  if (fd_ >= 0) close(fd_);
}

ReturnToDirectory::ReturnToDirectory() {
  std::error_code ignored;
  dir_ = fs::current_path(ignored);
}

ReturnToDirectory::~ReturnToDirectory() {
  std::error_code ignored;
  if (!dir_.empty() && fs::current_path(ignored) != dir_) fs::current_path(dir_, ignored);
}

}  // namespace cli
