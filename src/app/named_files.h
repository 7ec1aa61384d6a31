// The files a run is given by name (the event file, the trace, the
// recording, the video, the screenshot, the event file's shots), checked
// before the run without touching any: an output may not lie in tmp/, which
// the shell empties at its end, nor in desk/ or gfx/ or be tresko.ini,
// which the shell reads, and no file may be its listing DIRLIST.TXT
// in the start directory, which it writes and deletes as it starts; and no
// two of them may be one file, which two writers would corrupt, or a writer
// would destroy as the run reads it. A name is followed
// as the kernel follows it when the file is made (through its links, a
// dangling one too, and through ".."), and tmp/ is found as the shell finds
// it, in any case; two names are one file when they land on one path, or
// on one existing file. Special files (a terminal, /dev/null, a pipe) may be
// named more than once. Run calls these before the machine boots.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class NamedFiles {
 public:
  // In the start directory `here`, which is the current directory.
  explicit NamedFiles(const std::string& here);

  // A file the run reads (`output` false) or writes, named `what` in
  // messages ("the trace"). False, with the reason in `error`, when it may
  // not be used so; otherwise it is kept, for the files named after it.
  bool Add(const std::string& path, const std::string& what, bool output, std::string& error);

  // An output checked as Add checks it but not kept: the event file's shots,
  // which may share a name among themselves (each is a whole picture, written
  // over the one before).
  bool CheckShot(std::string_view path, std::string& error) const;

 private:
  struct Id {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Id& other) const { return known && other.known && dev == other.dev && ino == other.ino; }
  };
  struct Named {
    std::string path, what;
    bool output = false;
    std::string landing;   // the absolute path it lands on, or empty when there is none
    std::string leaf;      // its last component
    Id dir, file;          // the directory it lands in; the file, if it exists
    bool special = false;  // an existing file that is not a regular one
  };

  static Named Resolve(const std::string& path);
  bool Clashes(const Named& named, std::string& error) const;

  Id folders_[3], start_;  // tmp/, desk/ and gfx/; the start directory
  std::vector<Named> named_;
};

}  // namespace platform
