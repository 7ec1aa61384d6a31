// A snapshot of a directory tree (every entry's kind, size, modification
// time, contents and link target), to show what a run changed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/shell_run.h"

namespace testing_support::robustness {

namespace fs = std::filesystem;

struct EntryState {
  std::string kind;  // "file", "dir", "link", "other"
  std::string contents;  // files: the bytes; links: the target
  long long mtimeNs = 0;
  unsigned mode = 0;
  bool operator==(const EntryState&) const = default;
};

using Snapshot = std::map<std::string, EntryState>;  // by path relative to the root

inline Snapshot Take(const fs::path& root) {
  Snapshot out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    struct stat st {};
    lstat(p.c_str(), &st);
    EntryState e;
    e.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    e.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      e.kind = "link";
      e.contents = fs::read_symlink(p).string();
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = "dir";
    } else if (S_ISREG(st.st_mode)) {
      e.kind = "file";
      e.contents = testing_support::ReadFile(p);
    } else {
      e.kind = "other";
    }
    out[p.lexically_relative(root).string()] = e;
  }
  return out;
}

// The paths whose state differs between two snapshots (added, removed or
// changed), leaving out those for which `ignore` is true. Directories are
// compared by kind and mode only: their times change with their entries.
template <typename Ignore>
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after, Ignore ignore) {
  std::vector<std::string> out;
  auto same = [](const EntryState& a, const EntryState& b) {
    if (a.kind != b.kind || a.mode != b.mode) return false;
    return a.kind == "dir" || (a.contents == b.contents && a.mtimeNs == b.mtimeNs);
  };
  for (const auto& [path, state] : before) {
    if (ignore(path)) continue;
    auto it = after.find(path);
    if (it == after.end()) {
      out.push_back("removed " + path);
    } else if (!same(state, it->second)) {
      out.push_back("changed " + path);
    }
  }
  for (const auto& [path, state] : after) {
    if (!ignore(path) && before.count(path) == 0) out.push_back("added " + path);
  }
  return out;
}

}  // namespace testing_support::robustness
