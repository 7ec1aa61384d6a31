#include "cli/named_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace cli {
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

// A folder of the start directory as the shell finds it (any case, never a
// link), opened; -1 when there is none.
int OpenFolder(int start, const char* name) {
  const std::string found = pc::FindEntry(start, name);
  return found.empty() ? -1 : openat(start, found.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

NamedFiles::NamedFiles(const pc::HostDir& start) : start_(start.fd()) {
  struct stat st {};
  if (fstat(start_, &st) == 0) startId_ = Id{true, st.st_dev, st.st_ino};
  for (size_t i = 0; i < std::size(kFolders); ++i) {
    const int fd = OpenFolder(start_, kFolders[i].name);
    if (fd >= 0 && fstat(fd, &st) == 0) folders_[i] = Id{true, st.st_dev, st.st_ino};
    if (fd >= 0) close(fd);
  }
}

const std::vector<NamedFiles::Input>& NamedFiles::Inputs(bool again) const {
  if (inputsFound_ && !again) return inputs_;
  inputsFound_ = true;
  inputs_.clear();
  auto add = [this](int dir, const std::string& name, const std::string& shown) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
      inputs_.push_back({Id{true, st.st_dev, st.st_ino}, shown});
    }
  };
  const std::string ini = pc::FindEntry(start_, kConfiguration);
  if (!ini.empty()) add(start_, ini, ini);
  for (const char* folder : {"desk", "gfx"}) {
    const int fd = OpenFolder(start_, folder);
    const int listing = fd < 0 ? -1 : openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr && listing >= 0) close(listing);
    while (dir != nullptr) {
      const dirent* e = readdir(dir);
      if (e == nullptr) break;
      const std::string name = e->d_name;
      if (name != "." && name != "..") add(fd, name, std::string(folder) + "/" + name);
    }
    if (dir != nullptr) closedir(dir);
    if (fd >= 0) close(fd);
  }
  return inputs_;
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
  // The directory is held from here on: the file is made in it, whatever
  // its name leads to by then.
  n.dir = pc::HostDir(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), dir);
  if (n.dir.fd() < 0) return n;  // nowhere a file could be made
  if (fstat(n.dir.fd(), &st) == 0) n.dirId = Id{true, st.st_dev, st.st_ino};
  char* real = realpath(dir.c_str(), nullptr);
  if (real != nullptr) {
    n.landing = pc::JoinHost(real, n.leaf);
    std::free(real);
  }
  return n;
}

bool NamedFiles::Clashes(const Named& n, const Id& file, bool linked, std::string& error) const {
  const std::string named = n.what + " " + n.path;
  for (size_t i = 0; i < std::size(kFolders); ++i) {
    // An event file in tmp/ would be deleted with it.
    if (n.dirId == folders_[i] && (n.output || i == 0)) {
      error = named + (n.output ? " would be" : " is") + " in " + kFolders[i].name + "/, " + kFolders[i].why +
              ": name a file outside it";
      return true;
    }
  }
  if (n.output && n.dirId == startId_ && strcasecmp(n.leaf.c_str(), kConfiguration) == 0) {
    error = named + " would be the shell's configuration " + kConfiguration + ": name another file";
    return true;
  }
  // The listing takes an event file's place too, and it is deleted.
  if (n.dirId == startId_ && strcasecmp(n.leaf.c_str(), kListing) == 0) {
    error = named + " would be the shell's listing " + kListing +
            ", which it writes and deletes as it starts: name another file";
    return true;
  }
  // An input reached another way: a hard link, or the file a link in desk/
  // or gfx/ leads to. A file with other names is looked for among the
  // inputs as they are now.
  if (n.output && !n.special && file.known) {
    for (bool again : {false, linked}) {
      for (const Input& input : Inputs(again)) {
        if (input.id == file) {
          error = named + " is the same file as " + input.name + ", which the shell reads: name another file";
          return true;
        }
      }
      if (!linked) break;
    }
  }
  for (const Named& other : named_) {
    if (&other == &n) continue;
    const bool same = file == other.file || (!n.landing.empty() && n.landing == other.landing);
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
  if (Clashes(n, n.file, false, error)) return false;
  named_.push_back(std::move(n));
  return true;
}

bool NamedFiles::CheckShot(std::string_view path, std::string& error) const {
  Named n = Resolve(std::string(path));
  n.what = "the shot";
  n.output = true;
  return !Clashes(n, n.file, false, error);
}

int NamedFiles::OpenNamed(const Named& n, std::string& error) const {
  auto cannot = [&](int why) {
    error = std::string("cannot ") + (n.output ? "write " : "read ") + n.what + " " + n.path + ": " +
            std::strerror(why);
    return -1;
  };
  const int access = n.output ? O_WRONLY : O_RDONLY;
  int fd;
  if (n.special) {
    // A device or a pipe, opened as the kernel finds it (/dev/stdout is a link).
    fd = open(n.path.c_str(), access | O_CLOEXEC | O_NOCTTY);
  } else if (n.dir.fd() < 0) {
    return cannot(ENOENT);
  } else {
    // Non-blocking, so that a FIFO put there since cannot hold the open.
    fd = openat(n.dir.fd(), n.leaf.c_str(), access | (n.output ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                                O_NOCTTY,
                0666);
  }
  if (fd < 0) return cannot(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int why = errno;
    close(fd);
    return cannot(why);
  }
  const Id file{true, st.st_dev, st.st_ino};
  if (!n.special) {
    // A FIFO or a device put there since.
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      error = n.what + " " + n.path + " is no longer an ordinary file, as it was when it was checked";
      return -1;
    }
    if (Clashes(n, file, st.st_nlink > 1, error)) {
      close(fd);
      return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (n.output && st.st_size != 0 && ftruncate(fd, 0) != 0) {
      const int why = errno;
      close(fd);
      return cannot(why);
    }
  }
  return fd;
}

std::FILE* NamedFiles::Stream(int fd, const Named& n, std::string& error) {
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    error = "cannot write " + n.what + " " + n.path + ": " + std::strerror(errno);
    close(fd);
  }
  return file;
}

int NamedFiles::Open(const std::string& path, std::string& error) const {
  for (const Named& n : named_) {
    if (n.path == path) return OpenNamed(n, error);
  }
  error = "no file " + path + " was named";
  return -1;
}

std::FILE* NamedFiles::OpenStream(const std::string& path, std::string& error) const {
  for (const Named& n : named_) {
    if (n.path == path) return Stream(OpenNamed(n, error), n, error);
  }
  error = "no file " + path + " was named";
  return nullptr;
}

std::FILE* NamedFiles::OpenShot(std::string_view path, std::string& error) const {
  Named n = Resolve(std::string(path));
  n.what = "the shot";
  n.output = true;
  if (Clashes(n, n.file, false, error)) return nullptr;
  return Stream(OpenNamed(n, error), n, error);
}

}  // namespace cli
