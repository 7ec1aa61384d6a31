/*
 * Works out where the shell may start and makes the user's own copy of the bundled directory on
 * first use. UserStartDir and BundledStartDir only compute paths; SeedStartDir takes such a pair
 * as destination and source. It creates missing parents, copies into a scratch directory next to
 * the destination, adds owner permissions and renames last, so the final name appears in one step
 * with its whole tree.
 */
#include "platform/start_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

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
  // Without a readable link the path stays relative, so it is looked up from the current
  // directory.
  if (ec) return fs::path(TRESKO_BUNDLED_FROM_BIN);
  // For /opt/bin/tresko and the default macro the join is /opt/bin/../share/tresko/demo, which
  // folds to /opt/share/tresko/demo.
  return (program.parent_path() / TRESKO_BUNDLED_FROM_BIN).lexically_normal();
}

namespace {

// Missing parents are made private to the user, as XDG asks for its
// directories.
bool MakeParents(const fs::path& dir, std::string& error) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Climbs until something exists, so the list runs from deepest to shallowest and is made in
  // reverse below. A dangling link counts as existing, because symlink_status does not follow it.
  for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted: another process may have made the directory since the walk above.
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
  // A directory gets its permissions before the increment that descends into it; otherwise one
  // copied without read or search permission could not be entered.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Changing permissions through a link would alter its target, which may lie outside the tree.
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

  // The scratch directory shares the destination's parent because a rename cannot cross file
  // systems. mkdtemp replaces the X's in the string itself.
  std::string pattern = (dir.parent_path() / ".tresko-seed-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a directory beside " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  const fs::path scratch = pattern;
  auto discard = [&] {
    std::error_code ignored;
    // Entries cannot be removed from a directory its owner may not write, so permissions are added
    // first.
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
    // Saved at once, since later calls may overwrite errno.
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

}  // namespace platform
