#include "pc/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "pc/errors.h"

namespace platform {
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

// The start directory as it was last found. Once it has been removed (or
// moved) while the shell runs, getcwd fails: the shell then goes on naming
// the place it had, where nothing is found any more, and never the root,
// whose tmp/ is not the shell's to empty.
std::string g_lastDirectory;

std::string HostCurrentDirectory() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno == ERANGE && buffer.size() <= (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (g_lastDirectory.empty()) Fail(kPathNotFound, "the current directory");
    return g_lastDirectory;
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  g_lastDirectory = buffer;
  return buffer;
}

}  // namespace

std::string CurrentPath() { return DosSpelling(HostCurrentDirectory()); }

bool DescribeEntry(const std::string& hostDir, const std::string& name, DosEntry& e) {
  e.hostName = name;
  std::string path = JoinHost(hostDir, name);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  e.link = S_ISLNK(st.st_mode);
  if (e.link) {
    struct stat target {};
    if (stat(path.c_str(), &target) == 0) {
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

// The names in a directory, hidden ones left out, sorted.
std::vector<DosEntry> ReadNames(const std::string& hostDir) {
  std::vector<DosEntry> entries;
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return entries;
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

std::vector<DosEntry> ListHostDirectory(const std::string& hostDir) {
  std::vector<DosEntry> named = ReadNames(hostDir), entries;
  entries.reserve(named.size());
  for (DosEntry& e : named) {
    if (DescribeEntry(hostDir, e.hostName, e)) entries.push_back(std::move(e));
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

std::string FindEntry(const std::string& hostDir, std::string_view leaf) {
  if (leaf.empty()) return {};
  if (leaf == "." || leaf == "..") return std::string(leaf);
  struct stat st {};
  if (lstat(JoinHost(hostDir, leaf).c_str(), &st) == 0) return std::string(leaf);
  // Aliases depend on the names alone: no entry needs a look-up of its own.
  std::vector<DosEntry> entries = ReadNames(hostDir);
  AssignAliases(entries);
  return FindListed(entries, leaf);
}

bool SpelledHostPath(std::string_view dosName, std::string& path) {
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C') return false;
    rest.remove_prefix(2);
  }
  if (rest.empty() || IsSeparator(rest.back())) return false;
  path = !rest.empty() && IsSeparator(rest[0]) ? "/" : HostCurrentDirectory();
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(start, end - start);
    if (!part.empty() && part != ".") path = JoinHost(path, part);
    start = end + 1;
  }
  return true;
}

SplitName SplitDosName(std::string_view dosName, const char* operation) {
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C') {
      Fail(kPathNotFound, operation, std::string(dosName));
    }
    rest.remove_prefix(2);
  }
  std::string hostDir;
  if (!rest.empty() && IsSeparator(rest[0])) {
    hostDir = "/";
  } else {
    hostDir = HostCurrentDirectory();
  }
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  SplitName out;
  out.leaf = part;
  // Most names spell every directory as the host does. Then one look-up of
  // the whole path settles them all: the kernel has checked each component
  // exactly as the walk below would, and the walk would build this path.
  std::string exact = hostDir;
  for (const std::string& p : parts) {
    if (p != ".") exact = JoinHost(exact, p);
  }
  struct stat whole {};
  if (stat(exact.c_str(), &whole) == 0 && S_ISDIR(whole.st_mode)) {
    out.hostDir = std::move(exact);
    return out;
  }
  for (const std::string& p : parts) {
    if (p == ".") continue;
    std::string found = FindEntry(hostDir, p);
    struct stat st {};
    if (found.empty() || stat(JoinHost(hostDir, found).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Fail(kPathNotFound, operation, std::string(dosName));
    }
    hostDir = JoinHost(hostDir, found);
  }
  out.hostDir = hostDir;
  return out;
}

bool MatchesPattern(std::string_view shortName, std::string_view pattern) {
  std::string name = Expand(shortName), mask = Expand(pattern);
  for (size_t i = 0; i < 11; ++i) {
    if (mask[i] != '?' && mask[i] != name[i]) return false;
  }
  return true;
}

}  // namespace platform
