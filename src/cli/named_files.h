// The files a run is given by name (the event file, the trace, the
// recording, the video, the screenshot, the event file's shots), checked
// before the run without touching any: an output may not lie in tmp/, which
// the shell empties at its end, nor in desk/ or gfx/ or be tresko.ini,
// which the shell reads, nor be any file the shell reads however it is
// reached (a hard link to a script, say), and no file may be its listing
// DIRLIST.TXT in the start directory, which it writes and deletes as it
// starts; the event file may not lie in tmp/ either; and no two of them may
// be one file, which two writers would corrupt, or a writer would destroy
// as the run reads it. A name is followed as the kernel follows it when the
// file is made (through its links, a dangling one too, and through ".."),
// and tmp/ is found as the shell finds it, in any case; two names are one
// file when they land on one path, or on one existing file (its device and
// inode). Special files (a terminal, /dev/null, a pipe) may be named more
// than once.
//
// The directory each file lands in is held open from its check on, and the
// file is opened in it, never through a link put there since; once open it
// is checked again, before anything is written to it. So an output lands
// where it was checked or is not written at all. Run calls these before the
// machine boots (the event file, the trace, the recording, the video) and
// after it (the screenshot); the headless host calls OpenShot for each shot.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/names.h"

namespace cli {

class NamedFiles {
 public:
  // In the start directory `start`, which the caller holds open for as long
  // as this lives.
  explicit NamedFiles(const pc::HostDir& start);

  // A file the run reads (`output` false) or writes, named `what` in
  // messages ("the trace"). False, with the reason in `error`, when it may
  // not be used so; otherwise it is kept, for the files named after it.
  bool Add(const std::string& path, const std::string& what, bool output, std::string& error);

  // An output checked as Add checks it but not kept: the event file's shots,
  // which may share a name among themselves (each is a whole picture, written
  // over the one before).
  bool CheckShot(std::string_view path, std::string& error) const;

  // Opens a file Add kept, in the directory it was checked in: an output to
  // write (an ordinary file emptied only once it has passed its checks
  // again), the event file to read (a FIFO waits for its writer, as any
  // reader of one does). -1, with the reason, when it cannot be opened or
  // is no longer a file the run may use so.
  int Open(const std::string& path, std::string& error) const;
  // An output Add kept, opened so, as a stream to write.
  std::FILE* OpenStream(const std::string& path, std::string& error) const;

  // A shot checked and opened at once, to write: null, with the reason, when
  // it may not be written or cannot be.
  std::FILE* OpenShot(std::string_view path, std::string& error) const;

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
    pc::HostDir dir;       // the directory it lands in, held
    Id dirId, file;        // that directory; the file, if it exists
    bool special = false;  // an existing file that is not a regular one
  };
  // A file the shell reads: tresko.ini, desk/*, gfx/*.
  struct Input {
    Id id;
    std::string name;  // "desk/boot.txt"
  };

  static Named Resolve(const std::string& path);
  bool Clashes(const Named& named, const Id& file, bool linked, std::string& error) const;
  const std::vector<Input>& Inputs(bool again) const;
  int OpenNamed(const Named& named, std::string& error) const;
  static std::FILE* Stream(int fd, const Named& named, std::string& error);

  int start_;                   // the start directory, held by the caller
  Id folders_[3], startId_;     // tmp/, desk/ and gfx/; the start directory
  std::vector<Named> named_;
  mutable std::vector<Input> inputs_;  // found when an output first needs them
  mutable bool inputsFound_ = false;
};

}  // namespace cli
