// Whole-shell runs for tests: a scratch start directory, a headless run in
// this process, and what the run left behind (trace and files; its
// screenshots are read with support/pictures.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// A scratch directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& contents);
// Sets a file's (or a link's own) modification time to a local date and time;
// false when it cannot.
bool SetModificationTime(const fs::path& path, int year, int month, int day, int hour, int minute);
std::string ReadFile(const fs::path& path);

// A start directory: tresko.ini, desk/ with boot.txt, gfx/ and tmp/.
struct StartDir {
  StartDir();
  // Writes the configuration from its entries, one line each.
  void Config(const std::vector<std::string>& lines);
  void Desk(const std::string& name, const std::string& contents);
  fs::path root() const { return dir.path() / "start"; }
  fs::path operator/(const std::string& name) const { return root() / name; }
  ScratchDir dir;
};

// A copy of the bundled start directory, demo/.
struct DemoCopy {
  DemoCopy();
  fs::path root() const { return dir / "start"; }
  ScratchDir dir;
};

// A host path as the shell spells it, in the trace and in its messages:
// drive C and backslashes.
std::string DosPathOf(const fs::path& host);

// The usual configuration: mode 12, no wallpaper, the saver off.
std::vector<std::string> PlainConfig(int mode = 12);
// The same with the wallpaper wall.bmp switched on or off, and the saver's
// switch and delay (in minutes, as the file has it).
std::vector<std::string> ConfigWith(int mode, bool wallpaper, const std::string& saverOn = "0",
                                    const std::string& delay = "5");
// A busy wallpaper of all 16 colours, so that a restored or moved rectangle
// is checked against something other than black: gfx/wall.bmp.
int WallpaperColour(int x, int y);
void AddWallpaper(StartDir& start, int width = 640, int height = 480);

// A trace read back, one "T WHAT" line each (T in seconds), whether a whole
// run wrote it or a test machine did.
struct TraceLines {
  std::vector<std::string> traceLines;
  // Whether the trace has a line whose WHAT is `what`, and at what times.
  bool Has(const std::string& what) const;
  double TimeOf(const std::string& what) const;  // the first; -1 if absent
  std::vector<double> TimesOf(const std::string& what) const;
  int Count(const std::string& what) const;
  // The trace's WHAT parts in order, with the times dropped.
  std::vector<std::string> Whats() const;
};
TraceLines ReadTrace(const std::string& text);

struct RunResult : TraceLines {
  int status = -1;
  std::string trace;
  std::string err;  // what went to standard error
};

// The command line in this process (command_line_run.cpp, which the PC's
// own tests do not link).
//
// Runs tresko headless in `start` with the event text; extra arguments are
// added to the command line (--max-time, --screenshot, ...). Without a
// --max-time of its own a run stops after 600 virtual seconds.
RunResult RunHeadless(const fs::path& start, const std::string& events,
                      const std::vector<std::string>& extra = {});

// A command line run in this process as the program runs it (with its
// script checker, without a window) from `dir`, standard output and
// standard error caught.
struct CommandResult {
  int status = -1;
  std::string out, err;
};
CommandResult RunCommandLine(const fs::path& dir, const std::vector<std::string>& args);

}  // namespace testing_support
