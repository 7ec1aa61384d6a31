/*
 * Writes the bytes to a temporary file beside the target, syncs it and renames it over the target,
 * so the name leads to the old contents or the new, not a part. ReplaceFile only opens the parent
 * directory; ReplaceFileAt works relative to that descriptor. A failed step stops the rename and
 * the temporary is unlinked.
 */
#include "pc/dos/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pc {

namespace {

// Size and nanosecond mtime are compared too, since a file rewritten in place keeps its device and
// inode.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool ReplaceFileAt(int dirFd, const std::string& name, std::string_view bytes, const struct stat* before,
                   std::string& error) {
  // Hidden, so that neither the shell's listing nor --watch counts it.
  std::string temporary;
  int fd = -1;
  // O_EXCL refuses a name already taken, and only then is the next suffix tried.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = ".tresko-new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // umask can be read only by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // fchmod ignores the umask, hence the explicit mask: 022 gives a new file 0644.
  bool ok = fchmod(fd, before != nullptr ? before->st_mode & 07777 : 0666 & ~mask) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Synced before the rename, so the name is not given to data still unwritten.
  ok = ok && fsync(fd) == 0;
  if (!ok) error = std::strerror(errno);
  if (close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  struct stat now {};
  if (ok && before != nullptr &&
      (fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, *before))) {
    error = "it changed while it was read";
    ok = false;
  }
  if (ok && renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) unlinkat(dirFd, temporary.c_str(), 0);
  return ok;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat* before, std::string& error) {
  const std::filesystem::path target(path);
  // A bare "a.txt" has no parent path and means the current directory.
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool ok = ReplaceFileAt(dirFd, target.filename().string(), bytes, before, error);
  close(dirFd);
  return ok;
}

}  // namespace pc
