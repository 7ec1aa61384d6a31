#include "app/start_dir.h"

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

#include "pc/dos_names.h"

#ifndef TRESKO_BUNDLED_FROM_BIN
#define TRESKO_BUNDLED_FROM_BIN "../share/tresko/demo"
#endif

namespace platform {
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

namespace {

// The shell's folders, which it reads, writes and empties.
constexpr const char* kStartFolders[] = {"tmp", "desk", "gfx"};

// A folder that is a symbolic link must lead to a directory inside the
// start directory: one received from someone else, with tmp leading to a
// home directory, would have every file there deleted at shutdown. The
// folders are looked up as DOS names are (any case, an alias). A link that
// leads nowhere is left to the run, which finds no folder there.
bool CheckStartFolders(const std::string& here, std::string& error) {
  char* real = realpath(here.c_str(), nullptr);
  if (real == nullptr) return true;
  const std::string start = real;
  std::free(real);
  std::string led[std::size(kStartFolders)];  // where each folder really is (tmp first)
  for (size_t i = 0; i < std::size(kStartFolders); ++i) {
    const std::string name = FindEntry(here, kStartFolders[i]);
    struct stat st {};
    if (name.empty() || lstat(JoinHost(here, name).c_str(), &st) != 0) continue;
    char* target = realpath(JoinHost(here, name).c_str(), nullptr);
    if (target == nullptr) continue;
    led[i] = target;
    std::free(target);
    if (!S_ISLNK(st.st_mode)) continue;
    const bool inside = led[i].size() > start.size() && led[i].compare(0, start.size(), start) == 0 &&
                        (start == "/" || led[i][start.size()] == '/');
    if (!inside) {
      error = name + " in the start directory " + here + " is a symbolic link to " + led[i] +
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
  return true;
}

}  // namespace

bool CheckStartDir(const std::string& here, std::string& error) {
  // DOS names separate directories with "\": a start directory whose host
  // path holds one could not be named, and its files would be looked for
  // (and tmp emptied) somewhere else.
  if (here.find('\\') != std::string::npos) {
    error = "the start directory " + here + " holds a backslash, which a DOS path cannot spell";
    return false;
  }
  return CheckStartFolders(here, error);
}

bool StartDirLock::Take(const std::string& here, std::string& error) {
  fd_ = open(here.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return true;
  int result;
  while ((result = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0 && errno == EWOULDBLOCK) {
    error = "another tresko is running in the start directory " + here;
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

}  // namespace platform
