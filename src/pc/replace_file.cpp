/*
 * Writes the bytes to a temporary file in the target's own directory and renames it over the
 * target once every earlier step has succeeded, so a failure leaves the target as it was.
 */
#include "pc/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

// Device and inode tell a replaced file, size and modification time one rewritten in place.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat* before, std::string& error) {
  const std::filesystem::path target(path);
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  // Hidden, so that neither the shell's listing nor --watch counts it.
  std::string name = dir + "/.tresko-new-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The umask can be read only by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // mkstemp gives mode 0600; without `before`, a umask of 022 makes this 0644.
  bool ok = fchmod(fd, before != nullptr ? before->st_mode & 07777 : 0666 & ~mask) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so the name never leads to unwritten data.
  ok = ok && fsync(fd) == 0;
  if (!ok) error = std::strerror(errno);
  if (close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  struct stat now {};
  if (ok && before != nullptr && (lstat(path.c_str(), &now) != 0 || !SameFile(now, *before))) {
    error = "it changed while it was read";
    ok = false;
  }
  if (ok && rename(name.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(name.c_str());
  return ok;
}

}  // namespace platform
