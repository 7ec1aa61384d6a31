#include "pc/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"

namespace pc {
namespace {

constexpr size_t kWindow = 64 * 1024;   // buffered bytes per open file
constexpr size_t kLongestLine = 32767;  // the longest text a string holds

const char* ErrorFor(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
      return kPathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    default:
      return kDeviceIoError;
  }
}

struct OpenedFile {
  int fd = -1;
  FileMode mode = FileMode::Input;
  std::string dosName;
  bool writable = true;
  // Input: buffered bytes [0, fill) of which `at` is the next.
  // Output: pending bytes [0, fill).
  // Binary: a window of the file starting at `windowStart`.
  std::unique_ptr<uint8_t[]> buffer;  // kWindow bytes
  size_t fill = 0, at = 0;
  bool eof = false;          // input: nothing more on the host
  int64_t windowStart = -1;  // binary
  size_t windowFill = 0;     // binary: valid bytes in the window
  bool dirty = false;        // binary: the window holds unwritten bytes
  bool tailCleared = false;  // binary: the window's bytes past windowFill are zeros
  size_t dirtyFrom = 0, dirtyTo = 0;
  int64_t length = 0;    // binary: the file's length
  int64_t position = 0;  // binary: next byte, from 0
  bool shared = false;   // binary: read through a link until the first write,
  HostDir dir;           // in this directory
  std::string hostName;  // under this name
};

std::array<std::unique_ptr<OpenedFile>, 256> g_files;

OpenedFile& Get(int number, const char* operation) {
  if (number < 1 || number > 255) Fail(kBadFileNumber, operation, "#" + std::to_string(number));
  if (!g_files[number]) Fail(kBadFileNumber, operation, "#" + std::to_string(number));
  return *g_files[number];
}

OpenedFile& GetMode(int number, FileMode mode, const char* operation) {
  OpenedFile& f = Get(number, operation);
  if (f.mode != mode) Fail(kBadFileMode, operation, f.dosName);
  return f;
}

bool WriteAll(int fd, const uint8_t* data, size_t count, int64_t offset) {
  while (count > 0) {
    ssize_t n = offset >= 0 ? pwrite(fd, data, count, offset) : write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

ssize_t ReadSome(int fd, uint8_t* data, size_t count, int64_t offset) {
  for (;;) {
    ssize_t n = offset >= 0 ? pread(fd, data, count, offset) : read(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool OwnerWritable(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

// Whether a new file may be made in this directory. The owner's write
// permission stands for it, whoever runs the program (as the read-only
// attribute does on DOS).
void RequireWritableDirectory(int dirFd, const char* operation, std::string_view dosName) {
  struct stat st {};
  if (fstat(dirFd, &st) == 0 && !OwnerWritable(st)) Fail(kPathFileAccess, operation, std::string(dosName));
}

// The files the shell writes are its own: never written through a symbolic
// link, never into a file that has other names. Such a name gets a new file
// in its place, so whatever it led to stays as it was; nothing is lost, as
// the shell's names are its window images, its saver file and its listing,
// which it deletes itself. A file it creates is readable and writable by its
// owner whatever the umask, so that the shell can always rewrite and delete
// what it made. `st` receives what was opened; a device is opened as it is.
int OpenOwnFile(int dirFd, const std::string& name, int access, bool exists, struct stat& st) {
  bool create = !exists;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (create) {
      int fd = openat(dirFd, name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        if (fstat(fd, &st) == 0 && (st.st_mode & 0600) != 0600) {
          st.st_mode |= 0600;
          fchmod(fd, st.st_mode & 07777);
        }
        return fd;
      }
      if (errno != EEXIST) return -1;
      create = false;
      continue;
    }
    // Non-blocking, so that a FIFO put there meanwhile cannot hold the open;
    // an ordinary file reads and writes alike either way.
    int fd = openat(dirFd, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno != ELOOP) {  // ELOOP: the name is a symbolic link
      if (errno != ENOENT) return -1;
      create = true;
      continue;
    }
    if (fd >= 0) {
      if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
      }
      if (!S_ISREG(st.st_mode)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      if (st.st_nlink == 1) return fd;
      close(fd);
    }
    if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
    create = true;
  }
  errno = EEXIST;
  return -1;
}

struct HostFile {
  int fd = -1;
  bool writable = true;
  // Binary: an existing name that is a link of either kind, opened to read;
  // the first write gives the name a file of its own (see ReplaceShared),
  // in the directory held here.
  bool shared = false;
  HostDir dir;
  std::string name;   // its host name
  struct stat st {};  // what was opened
};

// DOS opens no name with a wildcard in it. Made on the host, such a file
// would be taken for a pattern by the next delete of its name.
void RefuseWildcards(std::string_view dosName, const char* operation) {
  const size_t leaf = dosName.find_last_of("\\/:");
  if (dosName.find_first_of("*?", leaf == std::string_view::npos ? 0 : leaf + 1) != std::string_view::npos) {
    Fail(kBadFileName, operation, std::string(dosName));
  }
}

// A file that exists as spelled, in the start directory's folders as
// spelled, is the common case: one look-up opens it, never through a link.
// True when it was opened, and is what the mode takes as it is: an ordinary
// file, to write one of the shell's own (one name, writable by its owner).
// False for anything else, which the whole way settles.
bool OpenSpelledFile(std::string_view dosName, FileMode mode, HostFile& file) {
  std::vector<std::string_view> parts;
  bool endsInDirectory = false;
  if (!NameBeneath(dosName, parts, endsInDirectory) || endsInDirectory) return false;
  const int access = mode == FileMode::Input ? O_RDONLY : mode == FileMode::Output ? O_WRONLY : O_RDWR;
  const int fd = OpenSpelled(parts, access | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool taken = fstat(fd, &file.st) == 0 && S_ISREG(file.st.st_mode) &&
                     (mode == FileMode::Input || (file.st.st_nlink == 1 && OwnerWritable(file.st)));
  if (!taken) {
    close(fd);
    return false;
  }
  file.fd = fd;
  file.writable = mode != FileMode::Input;
  file.name = std::string(parts.back());
  return true;
}

// The host file a DOS name means: its directory, reached as SplitDosName
// reaches it, and in it the name as spelled, else in any case or as an
// alias. A name with a wildcard, naming a directory or a dangling link fails
// as DOS would.
struct Located {
  HostDir dir;
  std::string name;   // the host name, or the DOS name's own when there is none
  struct stat st {};  // what the name shows (a link: what it leads to)
  bool exists = false;
};

Located Locate(std::string_view dosName, const char* operation) {
  SplitName split = SplitDosName(dosName, operation);
  if (split.leaf.empty()) Fail(kPathFileAccess, operation, std::string(dosName));
  Located at;
  at.dir = std::move(split.dir);
  at.name = std::move(split.leaf);
  at.exists = fstatat(at.dir.fd(), at.name.c_str(), &at.st, 0) == 0;
  if (!at.exists) {
    std::string found = FindEntry(at.dir.fd(), at.name);
    if (!found.empty()) {
      at.name = std::move(found);
      at.exists = fstatat(at.dir.fd(), at.name.c_str(), &at.st, 0) == 0;
      if (!at.exists) Fail(kPathFileAccess, operation, std::string(dosName));  // a dangling link
    }
  }
  if (at.exists && S_ISDIR(at.st.st_mode)) Fail(kPathFileAccess, operation, std::string(dosName));
  return at;
}

// Opens a name to read it: an ordinary file, through a link too (the user's
// own pictures and scripts may be kept elsewhere); never waits on a FIFO.
int OpenToRead(int dirFd, const std::string& name, struct stat& st) {
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    errno = EACCES;  // not what was looked at
    return -1;
  }
  return fd;
}

bool IsLinkEntry(const Located& at) {
  struct stat name {};
  return fstatat(at.dir.fd(), at.name.c_str(), &name, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(name.st_mode);
}

// Opens a host file for the given access, with DOS's read-only attribute
// taken from the owner's write permission. Output empties the file unless
// `truncate` is false (the image saver writes over it and then sets its length).
HostFile OpenHost(std::string_view dosName, FileMode mode, const char* operation, bool truncate = true) {
  RefuseWildcards(dosName, operation);
  HostFile file;
  int fd = -1;
  if (!PlainWay() && OpenSpelledFile(dosName, mode, file)) {
    fd = file.fd;
  } else {
    Located at = Locate(dosName, operation);
    file.name = at.name;
    const struct stat& st = at.st;
    const bool exists = at.exists;
    switch (mode) {
      case FileMode::Input:
        if (!exists) Fail(kFileNotFound, operation, std::string(dosName));
        if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess, operation, std::string(dosName));
        file.writable = false;
        fd = OpenToRead(at.dir.fd(), at.name, file.st);
        break;
      case FileMode::Output:
        if (exists && !OwnerWritable(st)) Fail(kPathFileAccess, operation, std::string(dosName));
        if (exists && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
          Fail(kPathFileAccess, operation, std::string(dosName));
        }
        // A link to a device is a special file like any other, never replaced.
        if (exists && S_ISCHR(st.st_mode) && IsLinkEntry(at)) Fail(kPathFileAccess, operation, std::string(dosName));
        if (!exists) RequireWritableDirectory(at.dir.fd(), operation, dosName);
        fd = OpenOwnFile(at.dir.fd(), at.name, O_WRONLY, exists, file.st);
        break;
      case FileMode::Binary:
        if (exists && !S_ISREG(st.st_mode)) Fail(kPathFileAccess, operation, std::string(dosName));
        if (!exists) {
          RequireWritableDirectory(at.dir.fd(), operation, dosName);
          fd = OpenOwnFile(at.dir.fd(), at.name, O_RDWR, false, file.st);
          if (fd >= 0 && !S_ISREG(file.st.st_mode)) {  // not what was looked at
            close(fd);
            Fail(kPathFileAccess, operation, std::string(dosName));
          }
          break;
        }
        file.writable = OwnerWritable(st);
        if (file.writable) {
          fd = openat(at.dir.fd(), at.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
          if (fd >= 0) {
            if (fstat(fd, &file.st) != 0 || !S_ISREG(file.st.st_mode)) {
              close(fd);
              Fail(kPathFileAccess, operation, std::string(dosName));
            }
            file.shared = file.st.st_nlink > 1;
          } else if (errno == ELOOP) {
            file.shared = true;  // a symbolic link: read through it, never written
            fd = OpenToRead(at.dir.fd(), at.name, file.st);
          }
          if (file.shared) {
            file.dir = std::move(at.dir);
            file.name = std::move(at.name);
          }
        } else {
          fd = OpenToRead(at.dir.fd(), at.name, file.st);
        }
        break;
    }
    if (fd < 0) {
      const int error = errno;
      Fail(error == ENOENT && mode != FileMode::Input ? kPathNotFound : ErrorFor(error), operation,
           std::string(dosName));
    }
  }
  if (mode == FileMode::Output && truncate && S_ISREG(file.st.st_mode) && file.st.st_size != 0) {
    if (ftruncate(fd, 0) != 0) {
      const int error = errno;
      close(fd);
      Fail(ErrorFor(error), operation, std::string(dosName));
    }
    file.st.st_size = 0;
  }
  file.fd = fd;
  return file;
}

// ---- Output and binary buffers ----

void FlushOutput(OpenedFile& f) {
  if (f.fill == 0) return;
  size_t count = f.fill;
  f.fill = 0;
  if (!WriteAll(f.fd, f.buffer.get(), count, -1)) Fail(ErrorFor(errno), "write", f.dosName);
}

// A binary file opened through a link gets a file of its own before its
// first write: a copy of the bytes the link showed, in the link's place.
void ReplaceShared(OpenedFile& f) {
  struct stat st {};
  const int fresh = OpenOwnFile(f.dir.fd(), f.hostName, O_RDWR, true, st);
  if (fresh < 0) Fail(ErrorFor(errno), "write", f.dosName);
  std::vector<uint8_t> chunk(kWindow);
  for (int64_t at = 0; at < f.length;) {
    const ssize_t n = ReadSome(f.fd, chunk.data(), static_cast<size_t>(std::min<int64_t>(kWindow, f.length - at)), at);
    if (n == 0) break;
    if (n < 0 || !WriteAll(fresh, chunk.data(), static_cast<size_t>(n), at)) {
      const int error = errno;
      close(fresh);
      Fail(ErrorFor(error), "write", f.dosName);
    }
    at += n;
  }
  close(f.fd);
  f.fd = fresh;
  f.shared = false;
}

void FlushWindow(OpenedFile& f) {
  if (!f.dirty) return;
  if (f.shared) ReplaceShared(f);
  f.dirty = false;
  if (!WriteAll(f.fd, f.buffer.get() + f.dirtyFrom, f.dirtyTo - f.dirtyFrom,
                f.windowStart + static_cast<int64_t>(f.dirtyFrom))) {
    Fail(ErrorFor(errno), "write", f.dosName);
  }
}

// Makes the window cover `offset`.
void MoveWindow(OpenedFile& f, int64_t offset) {
  int64_t start = offset - offset % static_cast<int64_t>(kWindow);
  if (f.windowStart == start) return;
  FlushWindow(f);
  f.windowStart = start;
  f.windowFill = 0;
  if (start < f.length) {
    ssize_t n = ReadSome(f.fd, f.buffer.get(), kWindow, start);
    if (n < 0) Fail(ErrorFor(errno), "read", f.dosName);
    f.windowFill = static_cast<size_t>(n);
    // A file shortened under the shell reads as zeros where its bytes were.
    const size_t known = static_cast<size_t>(std::min<int64_t>(kWindow, f.length - start));
    if (f.windowFill < known) std::memset(f.buffer.get() + f.windowFill, 0, known - f.windowFill);
  }
  f.tailCleared = false;
}

// ---- Text input ----

// The next byte, or -1 at the end of the file.
int Peek(OpenedFile& f) {
  if (f.at < f.fill) return f.buffer[f.at];
  if (f.eof) return -1;
  ssize_t n = ReadSome(f.fd, f.buffer.get(), kWindow, -1);
  if (n < 0) Fail(ErrorFor(errno), "read", f.dosName);
  f.at = 0;
  f.fill = static_cast<size_t>(n);
  if (n == 0) {
    f.eof = true;
    return -1;
  }
  return f.buffer[0];
}

void Skip(OpenedFile& f) { ++f.at; }

// After a CR, a following LF belongs to the same line end.
void SkipLineEnd(OpenedFile& f, int c) {
  Skip(f);
  if (c == '\r' && Peek(f) == '\n') Skip(f);
}

void SkipLeading(OpenedFile& f, const char* operation) {
  for (;;) {
    int c = Peek(f);
    if (c == ' ' || c == '\n') {
      Skip(f);
      continue;
    }
    if (c < 0) Fail(kInputPastEnd, operation, f.dosName);
    return;
  }
}

// What follows a number item: blanks, then its separator, a comma or a line
// end (a CR LF pair counts as one).
void FinishNumberItem(OpenedFile& f) {
  while (Peek(f) == ' ') Skip(f);
  const int c = Peek(f);
  if (c == ',') {
    Skip(f);
  } else if (c == '\r' || c == '\n') {
    SkipLineEnd(f, c);
  }
}

// Items and lines end at the end of a line, after which a following LF (of a
// CR LF pair) is consumed.
std::string ReadItemText(OpenedFile& f, bool number) {
  const char* operation = number ? "read number" : "read item";
  SkipLeading(f, operation);
  std::string item;
  int c = Peek(f);
  if (!number && c == '"') {
    Skip(f);
    while ((c = Peek(f)) >= 0 && c != '"' && c != '\r' && c != '\n') {
      if (item.size() < kLongestLine) item += static_cast<char>(c);
      Skip(f);
    }
    if (c == '"') Skip(f);
    // What follows the closing quote up to the separator is dropped.
    while ((c = Peek(f)) >= 0 && c != ',' && c != '\r' && c != '\n') Skip(f);
  } else {
    while ((c = Peek(f)) >= 0 && c != ',' && c != '\r' && c != '\n' && !(number && c == ' ')) {
      if (item.size() < kLongestLine) item += static_cast<char>(c);
      Skip(f);
    }
    if (!number) {
      while (!item.empty() && item.back() == ' ') item.pop_back();
    }
  }
  if (number) {
    FinishNumberItem(f);
  } else if (c == ',') {
    Skip(f);
  } else if (c == '\r' || c == '\n') {
    SkipLineEnd(f, c);
  }
  return item;
}

// A number item of decimal digits alone, by far the most common one, read
// straight from buffered bytes [at, fill) when it lies there whole with what
// follows it: the value and where the next item begins. False for any other
// item, which takes the general way with the same result.
inline bool DigitsItemAt(const uint8_t* b, size_t fill, size_t at, int64_t& value, size_t& next) {
  size_t i = at;
  while (i < fill && (b[i] == ' ' || b[i] == '\n')) ++i;
  const size_t start = i;
  int64_t digits = 0;
  if (i + 2 < fill && static_cast<unsigned>(b[i] - '0') < 10) {
    // One or two digits, without a branch on which: colours have both.
    const unsigned first = b[i] - '0', second = static_cast<unsigned>(b[i + 1] - '0');
    const bool two = second < 10;
    digits = two ? first * 10 + second : first;
    i += two ? 2 : 1;
  }
  while (i < fill && i - start < 15 && b[i] >= '0' && b[i] <= '9') digits = digits * 10 + (b[i++] - '0');
  if (i == start || i == fill || !(b[i] == ' ' || b[i] == ',' || b[i] == '\r' || b[i] == '\n')) return false;
  while (i < fill && b[i] == ' ') ++i;
  if (i < fill && b[i] != '\r') {
    next = i + (b[i] == ',' || b[i] == '\n' ? 1 : 0);
  } else if (i + 1 < fill) {  // CR, and a following LF belongs to it
    next = i + 1 + (b[i + 1] == '\n' ? 1 : 0);
  } else {
    return false;
  }
  value = digits;
  return true;
}

double ReadNumber(OpenedFile& f) {
  int64_t digits;
  size_t next;
  if (DigitsItemAt(f.buffer.get(), f.fill, f.at, digits, next)) {
    f.at = next;
    return static_cast<double>(digits);
  }
  SkipLeading(f, "read number");
  return NumericValue(ReadItemText(f, true));
}

OpenedFile& Open(std::string_view dosName, FileMode mode, int number, const char* operation) {
  if (number < 1 || number > 255) Fail(kBadFileNumber, operation, std::string(dosName));
  if (g_files[number]) Fail(kFileAlreadyOpen, operation, std::string(dosName));
  auto f = std::make_unique<OpenedFile>();
  HostFile host = OpenHost(dosName, mode, operation);
  f->fd = host.fd;
  f->writable = host.writable;
  f->mode = mode;
  f->dosName = std::string(dosName);
  f->buffer = std::make_unique_for_overwrite<uint8_t[]>(kWindow);
  if (mode == FileMode::Binary) {
    f->length = host.st.st_size;
    f->shared = host.shared;
    if (host.shared) {
      f->dir = std::move(host.dir);
      f->hostName = std::move(host.name);
    }
  }
  g_files[number] = std::move(f);
  return *g_files[number];
}

void Close(int number, bool report) {
  std::unique_ptr<OpenedFile> f = std::move(g_files[number]);
  if (!f) return;
  try {
    if (f->mode == FileMode::Output) FlushOutput(*f);
    if (f->mode == FileMode::Binary) FlushWindow(*f);  // may give the file a new descriptor
  } catch (const RuntimeError&) {
    close(f->fd);
    if (report) throw;
    return;
  }
  if (close(f->fd) != 0 && report && f->mode != FileMode::Input) {
    Fail(ErrorFor(errno), "close", f->dosName);
  }
}

}  // namespace

int OpenInputFile(std::string_view dosName, std::string& hostName) {
  HostFile host = OpenHost(dosName, FileMode::Input, "open for input");
  hostName = std::move(host.name);
  return host.fd;
}

int OpenInputAt(int dirFd, const std::string& name) {
  struct stat st {};
  return OpenToRead(dirFd, name, st);
}

void OpenFile(std::string_view dosName, FileMode mode, int number) {
  const char* operation = mode == FileMode::Input    ? "open for input"
                          : mode == FileMode::Output ? "open for output"
                                                     : "open for binary";
  Open(dosName, mode, number, operation);
}

void CloseFile(int number) {
  if (number < 1 || number > 255) Fail(kBadFileNumber, "close", "#" + std::to_string(number));
  Close(number, true);
}

void CloseAllFiles(bool report) {
  for (int n = 1; n <= 255; ++n) Close(n, report);
}

int FreeFileNumber() {
  for (int n = 1; n <= 255; ++n) {
    if (!g_files[n]) return n;
  }
  Fail(kTooManyFiles, "free file number");
}

bool FileIsOpen(int number) { return number >= 1 && number <= 255 && g_files[number] != nullptr; }

std::string ReadLine(int number) {
  OpenedFile& f = GetMode(number, FileMode::Input, "read line");
  if (Peek(f) < 0) Fail(kInputPastEnd, "read line", f.dosName);
  std::string line;
  int c;
  while ((c = Peek(f)) >= 0 && c != '\r' && c != '\n') {
    if (line.size() < kLongestLine) line += static_cast<char>(c);
    Skip(f);
  }
  if (c >= 0) SkipLineEnd(f, c);
  return line;
}

std::string ReadItem(int number) { return ReadItemText(GetMode(number, FileMode::Input, "read item"), false); }

double ReadNumberItem(int number) { return ReadNumber(GetMode(number, FileMode::Input, "read number")); }

void ReadNumberItems(int number, std::span<int16_t> values) {
  OpenedFile& f = GetMode(number, FileMode::Input, "read number");
  if (PlainWay()) {
    for (int16_t& value : values) value = ToInt16(ReadNumber(f));
    return;
  }
  size_t k = 0;
  while (k < values.size()) {
    const uint8_t* b = f.buffer.get();
    size_t at = f.at;
    for (int64_t digits; k < values.size(); ++k) {
      // The saver's colours, " c " after " c ": one or two digits, the two
      // blanks between, the next item's first digit. What DigitsItemAt
      // reads there, without a branch on how many digits.
      if (at + 5 <= f.fill) {
        const unsigned first = b[at] - '0', second = b[at + 1] - '0';
        const bool two = second < 10;
        const size_t blank = at + 1 + (two ? 1 : 0);
        if (first < 10 && b[blank] == ' ' && b[blank + 1] == ' ' && static_cast<unsigned>(b[blank + 2] - '0') < 10) {
          values[k] = static_cast<int16_t>(two ? first * 10 + second : first);
          at = blank + 2;
          continue;
        }
      }
      size_t next;
      if (!DigitsItemAt(b, f.fill, at, digits, next)) break;
      values[k] = static_cast<int16_t>(std::min<int64_t>(digits, 32767));
      at = next;
    }
    f.at = at;
    if (k < values.size()) values[k++] = ToInt16(ReadNumber(f));  // refills the buffer as needed
  }
}

void ForEachTextLine(std::string_view text, const std::function<void(std::string_view)>& line) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    line(text.substr(at, std::min(end - at, kLongestLine)));
    at = end;
    if (at < text.size()) at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
  }
}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachTextLine(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

bool AtEndOfFile(int number) {
  OpenedFile& f = Get(number, "end of file");
  if (f.mode == FileMode::Input) return Peek(f) < 0;
  if (f.mode == FileMode::Binary) return f.position >= f.length;
  return true;
}

void WriteText(int number, std::string_view text) {
  OpenedFile& f = GetMode(number, FileMode::Output, "write");
  while (!text.empty()) {
    size_t n = std::min(text.size(), kWindow - f.fill);
    std::memcpy(f.buffer.get() + f.fill, text.data(), n);
    f.fill += n;
    text.remove_prefix(n);
    if (f.fill == kWindow) FlushOutput(f);
  }
}

void WriteNumber(int number, int32_t value) { WriteText(number, DecimalText(value) + " "); }

size_t ReadBytes(int number, int64_t position, void* out, size_t count) {
  OpenedFile& f = GetMode(number, FileMode::Binary, "read");
  if (position < 0) Fail(kIllegalFunctionCall, "read", f.dosName);
  if (position > 0) f.position = position - 1;
  auto* dst = static_cast<uint8_t*>(out);
  size_t existing = 0;
  if (f.position < f.length) {
    existing = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), f.length - f.position));
  }
  size_t done = 0;
  if (PlainWay() || existing >= kWindow) {
    // Straight from the file: in the plain way always, else for a window or
    // more, once the window's own changes are there. A file found shorter
    // reads as zeros past its end.
    FlushWindow(f);
    f.windowStart = -1;
    for (ssize_t n; done < existing; done += static_cast<size_t>(n)) {
      n = ReadSome(f.fd, dst + done, existing - done, f.position + static_cast<int64_t>(done));
      if (n < 0) Fail(ErrorFor(errno), "read", f.dosName);
      if (n == 0) break;
    }
    std::memset(dst + done, 0, count - done);
    f.position += static_cast<int64_t>(count);
    return existing;
  }
  while (done < existing) {
    MoveWindow(f, f.position);
    size_t offset = static_cast<size_t>(f.position - f.windowStart);
    size_t n = std::min(existing - done, kWindow - offset);
    std::memcpy(dst + done, f.buffer.get() + offset, n);
    done += n;
    f.position += static_cast<int64_t>(n);
  }
  std::memset(dst + existing, 0, count - existing);
  f.position += static_cast<int64_t>(count - existing);
  return existing;
}

void WriteBytes(int number, int64_t position, const void* data, size_t count) {
  OpenedFile& f = GetMode(number, FileMode::Binary, "write");
  if (position < 0) Fail(kIllegalFunctionCall, "write", f.dosName);
  if (!f.writable) Fail(kPathFileAccess, "write", f.dosName);
  if (position > 0) f.position = position - 1;
  const auto* src = static_cast<const uint8_t*>(data);
  if ((PlainWay() && count > 0) || count >= kWindow) {
    // Straight to the file: in the plain way always, else for a window or
    // more, after the window's own changes; the window, which may hold bytes
    // this replaces, is let go. Bytes skipped past the end read as zeros.
    FlushWindow(f);
    if (f.shared) ReplaceShared(f);
    f.windowStart = -1;
    if (!WriteAll(f.fd, src, count, f.position)) Fail(ErrorFor(errno), "write", f.dosName);
    f.position += static_cast<int64_t>(count);
    f.length = std::max(f.length, f.position);
    return;
  }
  while (count > 0) {
    MoveWindow(f, f.position);
    size_t offset = static_cast<size_t>(f.position - f.windowStart);
    size_t n = std::min(count, kWindow - offset);
    if (!f.tailCleared) {
      // Bytes between the file's end and a write past it read as zeros.
      std::memset(f.buffer.get() + f.windowFill, 0, kWindow - f.windowFill);
      f.tailCleared = true;
    }
    std::memcpy(f.buffer.get() + offset, src, n);
    if (!f.dirty) {
      f.dirty = true;
      f.dirtyFrom = offset;
      f.dirtyTo = offset + n;
    } else {
      f.dirtyFrom = std::min(f.dirtyFrom, offset);
      f.dirtyTo = std::max(f.dirtyTo, offset + n);
    }
    f.windowFill = std::max(f.windowFill, offset + n);
    f.position += static_cast<int64_t>(n);
    f.length = std::max(f.length, f.position);
    src += n;
    count -= n;
  }
}

void SetFilePosition(int number, int64_t position) {
  OpenedFile& f = GetMode(number, FileMode::Binary, "seek");
  if (position < 1) Fail(kIllegalFunctionCall, "seek", f.dosName);
  f.position = position - 1;
}

int64_t FilePosition(int number) { return GetMode(number, FileMode::Binary, "position").position; }

int64_t FileLength(int number) {
  OpenedFile& f = Get(number, "length");
  if (f.mode == FileMode::Binary) return f.length;
  struct stat st {};
  if (fstat(f.fd, &st) != 0) return 0;
  return st.st_size + (f.mode == FileMode::Output ? static_cast<int64_t>(f.fill) : 0);
}

bool SaveImage(std::string_view dosName, std::span<const int16_t> buffer, size_t bytes) {
  if (bytes > buffer.size() * 2) Fail(kIllegalFunctionCall, "save image", std::string(dosName));
  // Written over in place and then cut to length: emptying the file first
  // would make the file system flush it at every close.
  const HostFile host = OpenHost(dosName, FileMode::Output, "save image", PlainWay());
  const int fd = host.fd;
  bool ok = WriteAll(fd, reinterpret_cast<const uint8_t*>(buffer.data()), bytes, -1);
  int error = errno;
  if (ok && S_ISREG(host.st.st_mode) && host.st.st_size != static_cast<off_t>(bytes) &&
      ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    ok = false;
    error = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) Fail(ErrorFor(error), "save image", std::string(dosName));
  static const uid_t user = geteuid();
  const struct stat& st = host.st;
  return S_ISREG(st.st_mode) && (user == 0 || (st.st_uid == user && (st.st_mode & S_IRUSR) != 0));
}

void LoadImage(std::string_view dosName, std::span<int16_t> buffer) {
  const HostFile host = OpenHost(dosName, FileMode::Input, "load image");
  const int fd = host.fd;
  const struct stat& st = host.st;
  const size_t want = buffer.size() * 2;
  if (static_cast<uint64_t>(st.st_size) != want) {
    close(fd);
    Fail(static_cast<uint64_t>(st.st_size) < want ? kInputPastEnd : kIllegalFunctionCall, "load image",
         std::string(dosName));
  }
  auto* dst = reinterpret_cast<uint8_t*>(buffer.data());
  size_t done = 0;
  while (done < want) {
    ssize_t n = ReadSome(fd, dst + done, want - done, -1);
    if (n <= 0) {
      int error = errno;
      close(fd);
      Fail(n == 0 ? kInputPastEnd : ErrorFor(error), "load image", std::string(dosName));
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

int DeleteFiles(std::string_view dosPattern, bool noneIsError) {
  const char* operation = "delete";
  SplitName split;
  try {
    split = SplitDosName(dosPattern, operation);
  } catch (const RuntimeError& e) {
    // No folder is nothing to delete; a link in a folder's place is no folder
    // to delete in, and said.
    if (!noneIsError && e.name() == kPathNotFound) return 0;
    throw;
  }
  const int dir = split.dir.fd();
  const std::string& hostDir = split.dir.path();
  // A name without wildcards means the one file it resolves to, whatever
  // its host spelling; a pattern is matched against the DOS names. Either
  // takes one listing at most: a name that exists as spelled, none.
  const bool wildcards = split.leaf.find_first_of("*?") != std::string::npos;
  std::vector<DosEntry> candidates;
  std::string exact;
  if (!wildcards && !split.leaf.empty() && split.leaf[0] != '.' &&
      DescribeEntry(dir, split.leaf, candidates.emplace_back())) {
    exact = split.leaf;
  } else {
    candidates = ListHostDirectory(dir);
    if (!wildcards) exact = FindListed(candidates, split.leaf);
  }
  std::vector<DosEntry> doomed;
  for (DosEntry& e : candidates) {
    if (e.directory) continue;  // sub-directories, and links that lead to one
    if (!e.regular && !e.link) continue;
    if (wildcards ? MatchesPattern(e.shortName, split.leaf) : e.hostName == exact) doomed.push_back(std::move(e));
  }
  if (doomed.empty()) {
    if (!noneIsError) return 0;
    Fail(kFileNotFound, operation, std::string(dosPattern));
  }
  struct stat dirStat {};
  if (fstat(dir, &dirStat) == 0 && !OwnerWritable(dirStat)) {
    Fail(kPathFileAccess, operation, std::string(dosPattern));
  }
  for (const DosEntry& e : doomed) {
    if (!e.link && e.readOnly) Fail(kPathFileAccess, operation, DosSpelling(JoinHost(hostDir, e.hostName)));
  }
  for (const DosEntry& e : doomed) {
    const std::string path = DosSpelling(JoinHost(hostDir, e.hostName));
    if (unlinkat(dir, e.hostName.c_str(), 0) != 0) Fail(ErrorFor(errno), operation, path);
    Trace("delete " + path);
  }
  return static_cast<int>(doomed.size());
}

}  // namespace pc
