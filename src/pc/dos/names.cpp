#include "pc/dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#ifdef SYS_openat2
#define TRESKO_HAS_OPENAT2 1
#endif
#endif

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "pc/machine/errors.h"

namespace pc {
namespace {

bool ValidDosChar(unsigned char c) {
  if (std::isalnum(c) && c < 128) return true;
  static const std::string_view kOthers = "!#$%&'()-@^_`{}~";
  return kOthers.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string CleanPart(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (ValidDosChar(c)) out += static_cast<char>(std::toupper(c));
  }
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The eleven characters of a name or pattern as a DOS directory entry holds
// them: name padded to 8, extension to 3, "*" turned into "?" to the end.
std::string Expand(std::string_view name) {
  std::string base(name), ext;
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && name != "." && name != "..") {
    base = std::string(name.substr(0, dot));
    ext = std::string(name.substr(dot + 1));
  }
  auto field = [](const std::string& part, size_t width) {
    std::string out;
    for (char c : part) {
      if (out.size() == width) break;
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    out.resize(width, ' ');
    return out;
  };
  return field(base, 8) + field(ext, 3);
}

}  // namespace

bool IsShortName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  if (dot != name.rfind('.')) return false;
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (unsigned char c : base) {
    if (!ValidDosChar(c)) return false;
  }
  for (unsigned char c : ext) {
    if (!ValidDosChar(c)) return false;
  }
  return true;
}

std::string JoinHost(const std::string& hostDir, std::string_view name) {
  std::string path = hostDir;
  if (path != "/") path += '/';
  path += name;
  return path;
}

std::string DosSpelling(const std::string& hostPath) {
  std::string out = "C:" + hostPath;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string CurrentDrive() { return "C:"; }

namespace {

// The start directory held: its descriptor, its host path as found then, and
// that path's components. Once it has been removed (or moved) while the
// shell runs, nothing is found in it, and the path still names the place it
// had, never the root, whose tmp/ is not the shell's to empty.
struct Held {
  bool held = false;
  int fd = -1;
  std::string path;
  std::vector<std::string_view> parts;  // of path
};
Held g_start;
bool g_byComponents = false;
#ifdef TRESKO_HAS_OPENAT2
bool g_noOpenat2 = false;  // the kernel said it has none
#endif

const Held& Start() {
  if (!g_start.held) HoldStartDirectory();
  return g_start;
}

std::string HostCurrentDirectory() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno == ERANGE && buffer.size() <= (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return {};
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool IsLink(int dirFd, const std::string& name) {
  struct stat st {};
  return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// One directory below `dirFd`, as spelled, never through a link.
int OpenChildDirectory(int dirFd, const std::string& name) {
  return openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

void HoldStartDirectory() {
  if (g_start.fd >= 0) close(g_start.fd);
  g_start.held = true;
  g_start.fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory already gone keeps the path it was last found at.
  std::string path = HostCurrentDirectory();
  if (!path.empty()) g_start.path = std::move(path);
  g_start.parts.clear();
  std::string_view rest = g_start.path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) g_start.parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
}

bool StartDirectoryRemoved() {
  struct stat st {};
  return Start().fd >= 0 && fstat(Start().fd, &st) == 0 && st.st_nlink == 0;
}

void ResolveByComponents(bool byComponents) { g_byComponents = byComponents; }

std::string CurrentPath() {
  if (Start().path.empty()) Fail(kPathNotFound, "the current directory");
  return DosSpelling(Start().path);
}

HostDir::~HostDir() {
  if (fd_ >= 0) close(fd_);
}

HostDir::HostDir(HostDir&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

HostDir& HostDir::operator=(HostDir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool NameBeneath(std::string_view dosName, std::vector<std::string_view>& parts, bool& endsInDirectory) {
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C') return false;
    rest.remove_prefix(2);
  }
  const Held& start = Start();
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);
  parts.clear();
  if (!rooted) parts = start.parts;
  endsInDirectory = rest.empty() || IsSeparator(rest.back());
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(at, end - at);
    at = end + 1;
    const bool last = end >= rest.size();
    if (part == "." || part == "..") {
      if (part == ".." && !parts.empty()) parts.pop_back();
      endsInDirectory = endsInDirectory || last;
    } else if (!part.empty()) {
      parts.push_back(part);
    }
  }
  // Beneath the start directory: its components first, as the host spells them.
  if (parts.size() < start.parts.size()) return false;
  for (size_t i = 0; i < start.parts.size(); ++i) {
    if (parts[i] != start.parts[i]) return false;
  }
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(start.parts.size()));
  return true;
}

int OpenSpelled(const std::vector<std::string_view>& parts, int flags, mode_t mode) {
  const Held& start = Start();
  if (start.fd < 0) {
    errno = ENOENT;
    return -1;
  }
  flags |= O_CLOEXEC;
  if (parts.empty()) return openat(start.fd, ".", flags, mode);
#ifdef TRESKO_HAS_OPENAT2
  if (!g_byComponents && !g_noOpenat2) {
    std::string relative(parts.front());
    for (size_t i = 1; i < parts.size(); ++i) (relative += '/') += parts[i];
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, start.fd, relative.c_str(), &how, sizeof how);
    // A kernel without it, or a sandbox that forbids it (the flags asked
    // for give EPERM nowhere else).
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    g_noOpenat2 = true;
  }
#endif
  int dir = start.fd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = OpenChildDirectory(dir, std::string(parts[i]));
    const int error = errno;
    if (dir != start.fd) close(dir);
    if (next < 0) {
      errno = error;
      return -1;
    }
    dir = next;
  }
  const int fd = openat(dir, std::string(parts.back()).c_str(), flags | O_NOFOLLOW, mode);
  const int error = errno;
  if (dir != start.fd) close(dir);
  errno = error;
  return fd;
}

bool DescribeEntry(int dirFd, const std::string& name, DosEntry& e) {
  e.hostName = name;
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  e.link = S_ISLNK(st.st_mode);
  if (e.link) {
    struct stat target {};
    if (fstatat(dirFd, name.c_str(), &target, 0) == 0) {
      st = target;
    } else {
      st.st_mode = 0;  // a dangling link: neither file nor directory
    }
  }
  e.directory = S_ISDIR(st.st_mode);
  e.regular = S_ISREG(st.st_mode);
  e.readOnly = (st.st_mode & S_IWUSR) == 0;
  e.size = static_cast<uint64_t>(st.st_size);
  e.modified = st.st_mtime;
  return true;
}

namespace {

// Valid 8.3 names keep their own (upper-case) spelling; the rest, and names
// that would collide once upper-cased, get aliases: the first free "~N" in
// host-name order. The candidates for N depend only on the name's first six
// valid characters and its extension, and a taken candidate stays taken, so
// each such stem remembers where its search stopped: a directory of names
// that share a stem is named in time proportional to its size.
void AssignAliases(std::vector<DosEntry>& entries) {
  std::unordered_set<std::string> used;
  used.reserve(entries.size() * 2);
  std::vector<size_t> needAlias;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (IsShortName(entries[i].hostName) && used.insert(Upper(entries[i].hostName)).second) {
      entries[i].shortName = Upper(entries[i].hostName);
    } else {
      needAlias.push_back(i);
    }
  }
  std::unordered_map<std::string, int> nextOfStem;
  for (size_t i : needAlias) {
    const std::string& name = entries[i].hostName;
    size_t dot = name.rfind('.');
    std::string base = CleanPart(dot == std::string::npos ? name : name.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : CleanPart(name.substr(dot + 1)).substr(0, 3);
    int& next = nextOfStem[base.substr(0, 6) + "." + ext];
    for (int n = std::max(next, 1);; ++n) {
      std::string tail(1, '~');
      tail += std::to_string(n);
      std::string candidate = base.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
      if (!ext.empty()) candidate += "." + ext;
      if (used.insert(candidate).second) {
        entries[i].shortName = std::move(candidate);
        next = n + 1;
        break;
      }
    }
  }
}

// The names in a directory, hidden ones left out, sorted. Read through a
// descriptor of its own, which has its own place in the directory.
std::vector<DosEntry> ReadNames(int dirFd) {
  std::vector<DosEntry> entries;
  const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return entries;
  }
  while (dirent* d = readdir(dir)) {
    if (d->d_name[0] == '\0' || d->d_name[0] == '.') continue;
    entries.emplace_back().hostName = d->d_name;
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.hostName < b.hostName; });
  return entries;
}

}  // namespace

std::vector<DosEntry> ListHostDirectory(int dirFd) {
  std::vector<DosEntry> named = ReadNames(dirFd), entries;
  entries.reserve(named.size());
  for (DosEntry& e : named) {
    if (DescribeEntry(dirFd, e.hostName, e)) entries.push_back(std::move(e));
  }
  AssignAliases(entries);
  return entries;
}

std::string FindListed(const std::vector<DosEntry>& entries, std::string_view leaf) {
  std::string wanted = Upper(leaf);
  for (const DosEntry& e : entries) {
    if (Upper(e.hostName) == wanted) return e.hostName;
  }
  for (const DosEntry& e : entries) {
    if (e.shortName == wanted) return e.hostName;
  }
  return {};
}

DosDirectory::DosDirectory(std::vector<DosEntry> entries) : entries_(std::move(entries)) {
  spelled_.reserve(entries_.size());
  upper_.reserve(entries_.size());
  alias_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    spelled_.emplace(entries_[i].hostName, i);
    upper_.emplace(Upper(entries_[i].hostName), i);  // the first in host-name order stays
    alias_.emplace(entries_[i].shortName, i);
  }
}

const DosEntry* DosDirectory::Find(std::string_view leaf) const {
  for (const auto* names : {&spelled_, &upper_, &alias_}) {
    const auto it = names->find(names == &spelled_ ? std::string(leaf) : Upper(leaf));
    if (it != names->end()) return &entries_[it->second];
  }
  return nullptr;
}

std::string FindEntry(int dirFd, std::string_view leaf) {
  if (leaf.empty()) return {};
  if (leaf == "." || leaf == "..") return std::string(leaf);
  const std::string spelled(leaf);
  struct stat st {};
  if (fstatat(dirFd, spelled.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return spelled;
  // Aliases depend on the names alone: no entry needs a look-up of its own.
  std::vector<DosEntry> entries = ReadNames(dirFd);
  AssignAliases(entries);
  return FindListed(entries, leaf);
}

std::string FindEntry(const std::string& hostDir, std::string_view leaf) {
  const HostDir dir(open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), hostDir);
  return dir.fd() < 0 ? std::string() : FindEntry(dir.fd(), leaf);
}

SplitName SplitDosName(std::string_view dosName, const char* operation) {
  std::vector<std::string_view> parts;
  bool endsInDirectory = false;
  if (!NameBeneath(dosName, parts, endsInDirectory)) Fail(kPathNotFound, operation, std::string(dosName));
  SplitName out;
  if (!endsInDirectory) {
    out.leaf = std::string(parts.back());
    parts.pop_back();
  }
  // Most names spell every directory as the host does: one look-up settles
  // them all, as the walk below would.
  std::string path = Start().path;
  int fd = OpenSpelled(parts, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    for (const std::string_view part : parts) path = JoinHost(path, part);
    out.dir = HostDir(fd, std::move(path));
    return out;
  }
  HostDir dir(OpenSpelled({}, O_RDONLY | O_DIRECTORY), path);
  if (dir.fd() < 0) Fail(kPathNotFound, operation, std::string(dosName));
  for (const std::string_view part : parts) {
    std::string name(part);
    fd = OpenChildDirectory(dir.fd(), name);
    if (fd < 0 && errno == ENOENT) {
      const std::string found = FindEntry(dir.fd(), part);
      if (!found.empty() && found != name) {
        name = found;
        fd = OpenChildDirectory(dir.fd(), name);
      }
    }
    if (fd < 0) {
      const int error = errno;
      if ((error == ELOOP || error == ENOTDIR) && IsLink(dir.fd(), name)) {
        RuntimeError e(kPathFileAccess, operation, std::string(dosName));
        e.set_hint(JoinHost(dir.path(), name) + " is a symbolic link: the shell follows no link to a folder");
        throw e;
      }
      Fail(error == EACCES ? kPathFileAccess : error == EMFILE || error == ENFILE ? kTooManyFiles : kPathNotFound,
           operation, std::string(dosName));
    }
    dir = HostDir(fd, JoinHost(dir.path(), name));
  }
  out.dir = std::move(dir);
  return out;
}

bool MatchesPattern(std::string_view shortName, std::string_view pattern) {
  std::string name = Expand(shortName), mask = Expand(pattern);
  for (size_t i = 0; i < 11; ++i) {
    if (mask[i] != '?' && mask[i] != name[i]) return false;
  }
  return true;
}

}  // namespace pc
