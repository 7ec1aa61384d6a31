#include "app/named_files.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>

#include "pc/dos_names.h"

namespace platform {
namespace {

// The shell's folders, where an output would be lost or would change what
// the shell reads: every file of desk/ is an icon, gfx/ holds its pictures.
struct Folder {
  const char* name;
  const char* why;
};
constexpr Folder kFolders[] = {
    {"tmp", "which the shell empties when it ends"},
    {"desk", "where every file is a script and an icon of the desktop"},
    {"gfx", "which holds the shell's pictures"},
};
// The file the shell writes and deletes again in the start directory as it
// lists the desk, and its configuration.
constexpr const char* kListing = "DIRLIST.TXT";
constexpr const char* kConfiguration = "tresko.ini";

// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;

}  // namespace

NamedFiles::NamedFiles(const std::string& here) {
  struct stat st {};
  if (stat(here.c_str(), &st) == 0) start_ = Id{true, st.st_dev, st.st_ino};
  for (size_t i = 0; i < std::size(kFolders); ++i) {
    const std::string folder = FindEntry(here, kFolders[i].name);
    if (!folder.empty() && stat(JoinHost(here, folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folders_[i] = Id{true, st.st_dev, st.st_ino};
    }
  }
}

NamedFiles::Named NamedFiles::Resolve(const std::string& path) {
  Named n;
  n.path = path;
  // Where the name leads: a link is followed even when what it names does
  // not exist yet, since writing through it makes that file.
  std::string p = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(4096, '\0');
    const ssize_t length = readlink(p.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) break;
    target.resize(static_cast<size_t>(length));
    const size_t slash = p.rfind('/');
    p = target[0] == '/' || slash == std::string::npos ? target : p.substr(0, slash + 1) + target;
  }
  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  n.leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    n.file = Id{true, st.st_dev, st.st_ino};
    n.special = !S_ISREG(st.st_mode);
  }
  if (n.leaf.empty() || n.leaf == "." || n.leaf == "..") return n;  // a directory: no file lands there
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return n;  // nowhere a file could be made
  n.landing = JoinHost(real, n.leaf);
  std::free(real);
  if (stat(dir.c_str(), &st) == 0) n.dir = Id{true, st.st_dev, st.st_ino};
  return n;
}

bool NamedFiles::Clashes(const Named& n, std::string& error) const {
  const std::string named = n.what + " " + n.path;
  for (size_t i = 0; n.output && i < std::size(kFolders); ++i) {
    if (n.dir == folders_[i]) {
      error = named + " would be in " + kFolders[i].name + "/, " + kFolders[i].why + ": name a file outside it";
      return true;
    }
  }
  if (n.output && n.dir == start_ && strcasecmp(n.leaf.c_str(), kConfiguration) == 0) {
    error = named + " would be the shell's configuration " + kConfiguration + ": name another file";
    return true;
  }
  // The listing takes an event file's place too, and it is deleted.
  if (n.dir == start_ && strcasecmp(n.leaf.c_str(), kListing) == 0) {
    error = named + " would be the shell's listing " + kListing +
            ", which it writes and deletes as it starts: name another file";
    return true;
  }
  for (const Named& other : named_) {
    const bool same = n.file == other.file || (!n.landing.empty() && n.landing == other.landing);
    if (!same || n.special || other.special) continue;
    error = named + " is the same file as " + other.what + " " + other.path +
            (n.output && other.output ? ": each output needs a file of its own"
                                      : ": the run would write over what it reads");
    return true;
  }
  return false;
}

bool NamedFiles::Add(const std::string& path, const std::string& what, bool output, std::string& error) {
  Named n = Resolve(path);
  n.what = what;
  n.output = output;
  if (Clashes(n, error)) return false;
  named_.push_back(std::move(n));
  return true;
}

bool NamedFiles::CheckShot(std::string_view path, std::string& error) const {
  Named n = Resolve(std::string(path));
  n.what = "the shot";
  n.output = true;
  return !Clashes(n, error);
}

}  // namespace platform
