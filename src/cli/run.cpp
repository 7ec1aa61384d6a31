#include "cli/run.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "cli/file_watch.h"
#include "cli/named_files.h"
#include "cli/start_dir.h"
#include "hosts/headless/headless_host.h"
#include "hosts/native/gif_video.h"
#include "hosts/native/png_writer.h"
#include "hosts/native/quit_signals.h"
#include "hosts/recording.h"
#include "pc/machine/machine.h"
#include "pc/session/events.h"
#include "private/picture_tool.h"

namespace cli {
namespace {

// The project's version, as CMake has it.
constexpr const char* kVersion = "tresko " TRESKO_VERSION;

bool ParseClock(const std::string& text, double& seconds) {
  int h = 0, m = 0, s = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && std::isfinite(seconds) && seconds >= 0 && seconds <= 1e9;
}

int RunChecked(const std::vector<std::string>& args, pc::ProgramEntry program, WindowHostMaker window, CheckEntry check,
               OpenEntry open);

}  // namespace

std::string UsageText() {
  return "usage: tresko [--headless] [--events FILE] [--screenshot FILE] [--trace FILE]\n"
         "              [--video FILE.gif] [--record FILE] [--start-time HH:MM:SS]\n"
         "              [--max-time SECONDS] [--no-mouse] [--scale N] [--fullscreen]\n"
         "              [--captures DIR] [--dir DIR | --user-dir] [--help] [--version]\n"
         "       tresko --check [SCRIPT...] [--fix] [--dir DIR | --user-dir]\n"
         "       tresko --watch [options of a run in the window]\n"
         "       tresko --picture IN OUT.bmp [--size WxH] [--dither ordered|diffusion|none]\n"
         "\n"
         "Starts the shell in the current directory (tresko.ini, desk/, gfx/, tmp/).\n"
         "  --headless         no window: virtual clock, input from --events\n"
         "  --events FILE      scripted input for a headless run\n"
         "  --screenshot FILE  the last frame as an indexed PNG at the end\n"
         "  --trace FILE       one line per observable event: T WHAT\n"
         "  --video FILE.gif   what the display showed, as an animated GIF (the pointer\n"
         "                     drawn in a window, not in a headless run)\n"
         "  --record FILE      every input as it reached the machine, as an event file\n"
         "                     that replays the run: tresko --headless --events FILE\n"
         "  --start-time T     the virtual time of day at the start (12:00:00)\n"
         "  --max-time S       stop a headless run after S virtual seconds (status 3);\n"
         "                     without it a run stops once its events are spent\n"
         "  --no-mouse         the mouse driver does not answer\n"
         "  --scale N          window scale factor (1 to 8; the largest that fits)\n"
         "  --fullscreen       fill the screen\n"
         "  --captures DIR     the folder of Ctrl+F5's captures (your pictures\n"
         "                     folder's tresko/)\n"
         "  --dir DIR          start in DIR instead; relative file names are taken from it\n"
         "  --user-dir         start in your own start directory, $XDG_DATA_HOME/tresko\n"
         "                     (~/.local/share/tresko), copied from the bundled one the\n"
         "                     first time; relative file names are taken from it\n"
         "\n"
         "For script authors:\n"
         "  --check [SCRIPT...] read the scripts (all of desk/ when none is named) as\n"
         "                     the shell will run them and say, as FILE:LINE: message,\n"
         "                     what will not do what it most likely means; status 0\n"
         "                     when nothing was found, 1 otherwise; starts and writes\n"
         "                     nothing\n"
         "  --fix              with --check, write the fixes that are certain (the byte\n"
         "                     255 for a blank inside a text, a keyword's case) into\n"
         "                     the scripts, and say each line changed\n"
         "  --watch            start the shell again, through its shutdown, when a file\n"
         "                     in desk/ or gfx/, or tresko.ini, changes; standard error\n"
         "                     names the file; back at once, with a changed script\n"
         "                     checked and started as its icon would start it\n"
         "  --picture IN OUT.bmp make a PNG, JPEG, BMP or icon file a 4-bit BMP in the\n"
         "                     shell's 16 colours, which it draws as it looks\n"
         "  --size WxH         the size made (W alone keeps the proportions)\n"
         "  --dither KIND      diffusion (photos, the default), ordered, or none\n"
         "The script language: man 5 tresko-script, or scripting.md in the\n"
         "documentation (/usr/share/doc/tresko, docs/ of the source).\n"
         "\n"
         "Keys of the window, never passed to the shell:\n"
         "  Alt+Enter          switch between window and full screen\n"
         "  Ctrl+F5            capture the screen as shown to capture-NNNN.png there\n"
         "Closing the window, SIGTERM, SIGINT and SIGHUP end the shell as Escape does.\n"
         "\n"
         "The shell reaches only the files of its start directory, never through a\n"
         "link to a folder: tmp/, desk/ and gfx/ may not be symbolic links.\n"
         "Outputs may not lie in tmp/, which the shell empties when it ends, nor in\n"
         "desk/ or gfx/ or be tresko.ini, nor be any file the shell reads however it is\n"
         "reached (a hard link to a script, say), and no two of the files named (the\n"
         "event file's shots too) may be one file; the event file may not lie in tmp/.\n"
         "Each output is made in the folder it was checked in, and checked again once\n"
         "open, before anything is written to it.\n"
         "\n"
         "Exit status: 0 the shell ended, 1 a run-time error (standard error also says\n"
         "when the start directory was removed while the shell ran), 2 a bad\n"
         "command line, event file or start directory, a file named that is refused,\n"
         "or no display for the window; also after the run when the event file was cut\n"
         "short or written over during it, or a shot line read during it is refused,\n"
         "3 a headless run stopped (--max-time, a pause for a key the event file\n"
         "never gives, or its events spent), 4 the trace, the screenshot, a shot, the\n"
         "video or the recording could not be written (a full disk, a pipe whose\n"
         "reader has gone, a folder that is no longer one it may be written in), 5 a\n"
         "replay ran to its end but differs from its recording. With 2 after the run,\n"
         "4 or 5 standard error says how the run itself ended.\n";
}

bool CheckPathOption(const std::string& path, PathUse use, std::string& error) {
  if (path.empty()) {
    error = "no file named";
    return false;
  }
  struct stat st {};
  if (use == PathUse::Read) {
    // Not opened: a FIFO's writer that came first would see its reader go.
    const int problem = stat(path.c_str(), &st) != 0  ? errno
                        : S_ISDIR(st.st_mode)          ? EISDIR
                        : access(path.c_str(), R_OK) != 0 ? errno
                                                          : 0;
    error = problem != 0 ? std::strerror(problem) : "";
    return problem == 0;
  }
  // Checked without making the file: it is made when it is written.
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  const std::string parent = std::filesystem::path(path).parent_path().string();
  const char* dir = parent.empty() ? "." : parent.c_str();
  const int problem = stat(dir, &st) != 0             ? errno
                      : !S_ISDIR(st.st_mode)          ? ENOTDIR
                      : access(dir, W_OK | X_OK) != 0 ? errno
                                                      : 0;
  error = problem != 0 ? std::strerror(problem) : "";
  return problem == 0;
}

bool CheckPathOptions(const Options& options, std::string& error) {
  struct PathOption {
    const std::string& path;
    PathUse use;
    const char* what;
  };
  const PathOption paths[] = {
      {options.events, PathUse::Read, "cannot read the event file"},
      {options.trace, PathUse::Write, "cannot write the trace"},
      {options.screenshot, PathUse::Write, "cannot write the screenshot"},
      {options.video, PathUse::Write, "cannot write the video"},
      {options.record, PathUse::Write, "cannot write the recording"},
  };
  for (const PathOption& p : paths) {
    std::string why;
    if (!p.path.empty() && !CheckPathOption(p.path, p.use, why)) {
      error = std::string(p.what) + " " + p.path + ": " + why;
      return false;
    }
  }
  return true;
}

namespace {

// --check starts nothing, and --watch starts the shell again and again in
// its window: the options of a run that cannot go with them are refused.
bool CheckToolOptions(const Options& options, std::string& error) {
  const bool runOptions = options.headless || !options.events.empty() || !options.screenshot.empty() ||
                          !options.trace.empty() || !options.video.empty() || !options.record.empty() ||
                          options.startTimeGiven || options.maxTime >= 0 || options.noMouse || options.scale != 0 ||
                          options.fullscreen || !options.captures.empty() || options.watch;
  if (options.check && runOptions) {
    error = "--check reads the scripts and starts nothing: only --fix, --dir or --user-dir go with it";
    return false;
  }
  const bool anyOther = runOptions || options.check || !options.dir.empty() || options.userDir;
  if (options.picture && anyOther) {
    error = "--picture makes a picture and starts nothing: only --size and --dither go with it";
    return false;
  }
  if (options.picture && options.pictureFiles.size() != 2) {
    error = "--picture takes the picture to read and the BMP file to make";
    return false;
  }
  if (options.fix && !options.check) {
    error = "--fix goes with --check";
    return false;
  }
  if (options.pictureOptionGiven && !options.picture) {
    error = "--size and --dither go with --picture";
    return false;
  }
  if (options.watch && options.headless) {
    error = "--watch starts the shell again in its window when a file changes: it cannot go with --headless";
    return false;
  }
  if (options.watch && (!options.record.empty() || !options.video.empty())) {
    error = "--watch starts the shell again and again: it cannot go with --record or --video";
    return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  options = Options{};
  bool& startTimeGiven = options.startTimeGiven;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto file = [&](std::string& out) {
      if (!value(out)) return false;
      if (out.empty()) error = a + " needs a file name";
      return !out.empty();
    };
    std::string v;
    if (a == "--headless") {
      options.headless = true;
    } else if (a == "--events") {
      if (!file(options.events)) return false;
    } else if (a == "--screenshot") {
      if (!file(options.screenshot)) return false;
    } else if (a == "--trace") {
      if (!file(options.trace)) return false;
    } else if (a == "--video") {
      if (!file(options.video)) return false;
    } else if (a == "--record") {
      if (!file(options.record)) return false;
    } else if (a == "--start-time") {
      if (!value(v)) return false;
      if (!ParseClock(v, options.startTime)) {
        error = "--start-time takes HH:MM:SS";
        return false;
      }
      startTimeGiven = true;
    } else if (a == "--max-time") {
      if (!value(v)) return false;
      if (!ParseSeconds(v, options.maxTime)) {
        error = "--max-time takes a number of seconds";
        return false;
      }
    } else if (a == "--no-mouse") {
      options.noMouse = true;
    } else if (a == "--scale") {
      if (!value(v)) return false;
      if (v.size() != 1 || v[0] < '1' || v[0] > '8') {
        error = "--scale takes a whole number from 1 to 8";
        return false;
      }
      options.scale = v[0] - '0';
    } else if (a == "--fullscreen") {
      options.fullscreen = true;
    } else if (a == "--captures") {
      if (!file(options.captures)) return false;
    } else if (a == "--dir") {
      if (!value(options.dir)) return false;
      if (options.dir.empty()) {
        error = "--dir takes a directory";
        return false;
      }
    } else if (a == "--user-dir") {
      options.userDir = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--check") {
      options.check = true;
    } else if (a == "--watch") {
      options.watch = true;
    } else if (a == "--fix") {
      options.fix = true;
    } else if (a == "--picture") {
      options.picture = true;
    } else if (a == "--size" || a == "--dither") {
      if (!value(v) || !ParsePictureOption(a, v, options.pictureOptions, error)) return false;
      options.pictureOptionGiven = true;
    } else if (options.check && !a.empty() && a[0] != '-') {
      options.scripts.push_back(a);
    } else if (options.picture && !a.empty() && a[0] != '-') {
      options.pictureFiles.push_back(a);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  if (!CheckToolOptions(options, error)) return false;
  if (!options.headless && (!options.events.empty() || startTimeGiven || options.maxTime >= 0)) {
    error = "--events, --start-time and --max-time need --headless";
    return false;
  }
  if (!options.dir.empty() && options.userDir) {
    error = "--dir and --user-dir each name the start directory: give one";
    return false;
  }
  return true;
}

int Run(int argc, char** argv, pc::ProgramEntry program, WindowHostMaker window, CheckEntry check, OpenEntry open) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Run(args, program, window, check, open);
}

int Run(const std::vector<std::string>& args, pc::ProgramEntry program, WindowHostMaker window, CheckEntry check,
        OpenEntry open) {
  // Nothing escapes to the caller: a fault of the program's own during the
  // run is reported by the session, one before or after it here.
  try {
    return RunChecked(args, program, window, check, open);
  } catch (const std::bad_alloc&) {
    std::fputs("tresko: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresko: internal error: %s\n", e.what());
  } catch (...) {
    std::fputs("tresko: internal error\n", stderr);
  }
  return 2;
}

namespace {

// The usage lines for a command line that was refused: the one of the tool
// it asks for, or all of them; --help says the rest.
std::string ShortUsage(const std::vector<std::string>& args) {
  const std::string usage = UsageText();
  std::string lines = usage.substr(0, usage.find("\n\n") + 1);
  for (const char* tool : {"--check", "--picture"}) {
    if (std::find(args.begin(), args.end(), tool) == args.end()) continue;
    const size_t at = lines.find(std::string("tresko ") + tool);
    lines = "usage: " + lines.substr(at, lines.find('\n', at) + 1 - at);
    break;
  }
  return lines;
}

// A run refused before it starts: the reason, and status 2.
int Refused(const std::string& why) {
  std::fprintf(stderr, "tresko: %s\n", why.c_str());
  return 2;
}

// The host the command line asks for: headless, with the event file's
// input, or the program's window. Null, with the reason, when the event
// file cannot be read (or names a shot `named` refuses) or no window can be
// opened. `header` receives what a recording says of the run it was made
// from; a headless run fills `outcome` as it finishes.
std::unique_ptr<pc::Host> OpenHost(const Options& options, WindowHostMaker window, const NamedFiles& named,
                                   pc::EventFileHeader& header, hosts::HeadlessOutcome& outcome, std::string& error) {
  if (!options.headless) {
    if (window == nullptr) {
      error = "this build has no window: use --headless";
      return nullptr;
    }
    std::unique_ptr<pc::Host> host = window(options, error);
    if (!host) error = "cannot open a window: " + error;
    return host;
  }
  hosts::HeadlessSettings settings;
  settings.startTimeOfDay = options.startTime;
  settings.maxTime = options.maxTime >= 0 ? static_cast<int64_t>(std::llround(options.maxTime * 1e6)) : -1;
  settings.endWhenSpent = options.maxTime < 0;
  settings.outcome = &outcome;
  settings.openShot = [&named](std::string_view file, std::string& why) { return named.OpenShot(file, why); };
  if (!options.events.empty()) {
    auto checkShot = [&named](std::string_view file, std::string& why) { return named.CheckShot(file, why); };
    const int fd = named.Open(options.events, error);
    if (fd < 0) return nullptr;
    settings.source = pc::OpenEventFile(fd, options.events, checkShot, header, error);
    if (!settings.source) return nullptr;
  }
  // A recording replays with the clock and the mouse it was made with.
  if (header.hasStartTime && !options.startTimeGiven) settings.startTimeOfDay = header.startTimeOfDay;
  return hosts::MakeHeadlessHost(std::move(settings));
}

// With --video, `host` is wrapped in one that records what it presents;
// `lost` is set when the video cannot be finished, and must outlive the
// host. False, with the reason, when the file cannot be made.
bool AddVideo(const Options& options, const NamedFiles& named, std::unique_ptr<pc::Host>& host, bool& lost,
              std::string& error) {
  if (options.video.empty()) return true;
  const int fd = named.Open(options.video, error);
  if (fd < 0) return false;
  auto video = std::make_unique<hosts::GifVideo>();
  // A window must not wait for the encoder.
  if (!video->Open(fd, options.video, !options.headless, error, !options.headless)) {
    error = "cannot write the video " + error;
    return false;
  }
  host = hosts::RecordVideo(std::move(host), std::move(video), lost);
  return true;
}

// The trace and the recording, which the machine and the recording's host
// write line by line during the run.
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles() {
    if (trace != nullptr) std::fclose(trace);
    if (record != nullptr) std::fclose(record);
  }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // False, with the reason, when one cannot be made.
  bool Open(const Options& options, const NamedFiles& named, std::string& error) {
    return OpenOne(options.trace, named, trace, error) && OpenOne(options.record, named, record, error);
  }

  // Closes both; false when either lost what was written to it, which is
  // said on standard error.
  bool Close(const Options& options) {
    bool kept = true;
    if (trace != nullptr) {
      int failure = pc::TraceError();
      if (failure == 0 && std::ferror(trace)) failure = EIO;
      if (std::fclose(trace) != 0 && failure == 0) failure = errno;
      trace = nullptr;
      if (failure != 0) {
        std::fprintf(stderr, "tresko: the trace %s could not be written: %s\n", options.trace.c_str(),
                     std::strerror(failure));
        kept = false;
      }
    }
    if (record != nullptr) {
      int failure = recordError;
      if (failure == 0 && std::ferror(record)) failure = EIO;
      if (std::fclose(record) != 0 && failure == 0) failure = errno;
      record = nullptr;
      if (failure != 0) {
        std::fprintf(stderr, "tresko: the recording %s could not be written: %s\n", options.record.c_str(),
                     std::strerror(failure));
        kept = false;
      }
    }
    return kept;
  }

  std::FILE* trace = nullptr;
  std::FILE* record = nullptr;
  int recordError = 0;  // the first failed write's errno, set by the recording's host

 private:
  static bool OpenOne(const std::string& path, const NamedFiles& named, std::FILE*& file, std::string& error) {
    if (path.empty()) return true;
    file = named.OpenStream(path, error);
    if (file != nullptr) std::setvbuf(file, nullptr, _IOLBF, 0);
    return file != nullptr;
  }
};

// After the run: the screenshot written, the trace and the recording
// closed. False when any of them was lost (said on standard error).
bool FinishOutputs(const Options& options, const NamedFiles& named, const pc::LastFrame& last, OutputFiles& files) {
  bool kept = true;
  if (!options.screenshot.empty()) {
    std::string error;
    std::FILE* file = named.OpenStream(options.screenshot, error);
    if (file == nullptr) {
      std::fprintf(stderr, "tresko: %s\n", error.c_str());
      kept = false;
    } else if (!hosts::WriteIndexedPng(file, options.screenshot, last.frame, error)) {
      std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
      kept = false;
    }
  }
  return files.Close(options) && kept;
}

// ---- --check: the scripts read in the start directory, nothing started ----

// Enters the start directory as a run would, but never makes the user's
// own and takes no lock: the checker only reads.
int RunCheck(const Options& options, CheckEntry check) {
  if (check == nullptr) return Refused("this build has no script checker");
  ReturnToDirectory returnAtTheEnd;
  std::string error, dir = options.dir;
  if (options.userDir) {
    std::filesystem::path path;
    if (!UserStartDir(path, error)) return Refused(error);
    std::error_code ignored;
    if (!std::filesystem::is_directory(path, ignored)) {
      return Refused("your start directory " + path.string() + " is not there yet: tresko --user-dir makes it");
    }
    dir = path.string();
  }
  if (!EnterStartDir(dir, false, error)) return Refused(error);
  const pc::HostDir start = HoldStartDir(error);
  if (start.fd() < 0 || !CheckStartDir(start, error)) return Refused(error);
  return check(options.scripts, options.fix);
}

// ---- --watch: the shell started again when its files change ----

// The files named on the command line: no output where the shell deletes
// files of its own, no two names for one file (named_files.h).
bool CheckNamedFiles(const Options& options, NamedFiles& named, std::string& error) {
  const struct {
    const std::string& path;
    const char* what;
    bool output;
  } files[] = {
      {options.events, "the event file", false},    {options.trace, "the trace", true},
      {options.record, "the recording", true},      {options.video, "the video", true},
      {options.screenshot, "the screenshot", true},
  };
  for (const auto& f : files) {
    if (!f.path.empty() && !named.Add(f.path, f.what, f.output, error)) return false;
  }
  return true;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// The scripts of desk/ among the files changed (and still there): what the
// checker finds in them, said as --check says it, and the first of them
// started once the desktop is back, as a click on its icon starts it.
void ShowChangedScripts(const std::vector<std::string>& changes, CheckEntry check, OpenEntry open) {
  std::vector<std::string> scripts;
  for (const std::string& name : changes) {
    struct stat st {};
    const bool inDesk =
        name.size() > 5 && strncasecmp(name.c_str(), "desk/", 5) == 0 && name.find('/', 5) == std::string::npos;
    if (inDesk && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) scripts.push_back(name);
  }
  if (scripts.empty()) return;
  if (check != nullptr) check(scripts, false);
  if (open != nullptr) open(scripts.front().substr(5));
}

// Runs the shell until it ends by itself, and starts it again each time its
// files change: at once while it runs (the watch's quit request ends it
// through its shutdown), or after a run-time error once a change comes, in
// a window of its own (the old one closes while the watch waits). Each
// start after the first makes every check of the start directory and the
// files named that a plain start makes.
int RunWatched(const Options& options, WindowHostMaker window, const pc::HostDir& start, const NamedFiles& named,
               std::unique_ptr<pc::Host>& host, const pc::MachineOptions& machine, pc::ProgramEntry program,
               pc::LastFrame& last, CheckEntry check, OpenEntry open) {
  for (bool again = false;; again = true) {
    if (std::string error; again) {
      NamedFiles checked(start);
      if (!CheckStartDir(start, error) || !CheckNamedFiles(options, checked, error)) return Refused(error);
    }
    FileWatch watch(start.path());
    if (!watch.Error().empty()) return Refused("cannot watch the start directory: " + watch.Error());
    if (!host) {
      pc::EventFileHeader header;
      hosts::HeadlessOutcome outcome;  // a watch has a window, never a headless outcome
      std::string error;
      host = OpenHost(options, window, named, header, outcome, error);
      if (!host) return Refused(error);
    }
    // Back at once: start-up's pauses pass at the machine's speed.
    if (again) host->Hurry();
    const int status = pc::RunSession(*host, machine, program, last);
    watch.SessionEnded();
    std::vector<std::string> changes = watch.Changes();
    if (!changes.empty()) {
      hosts::TakeQuitSignal();  // the watch's own request, should the shell have ended before it heard it
    } else {
      if (status != 1) return status;
      host.reset();
      std::fputs("tresko: waiting for a change in desk/, gfx/ or tresko.ini to start again (Ctrl+C ends)\n", stderr);
      changes = watch.WaitForChange();
      if (changes.empty()) return status;
    }
    std::fprintf(stderr, "tresko: %s changed: the shell starts again\n", Listed(changes).c_str());
    ShowChangedScripts(changes, check, open);
  }
}

// For as long as it lives, a write to a pipe whose reader has gone fails
// (EPIPE), as one to a full disk does, instead of ending the process: the
// shell runs on to its own end, and the output lost is said in the status.
class BrokenPipesFail {
 public:
  BrokenPipesFail() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~BrokenPipesFail() { sigaction(SIGPIPE, &previous_, nullptr); }
  BrokenPipesFail(const BrokenPipesFail&) = delete;
  BrokenPipesFail& operator=(const BrokenPipesFail&) = delete;

 private:
  struct sigaction previous_ {};
};

// ---- A run ----

int RunChecked(const std::vector<std::string>& args, pc::ProgramEntry program, WindowHostMaker window, CheckEntry check,
               OpenEntry open) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    std::fprintf(stderr, "tresko: %s\n%s", error.c_str(), ShortUsage(args).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts(kVersion);
    return 0;
  }
  if (options.check) return RunCheck(options, check);
  if (options.picture) return MakePicture(options.pictureFiles[0], options.pictureFiles[1], options.pictureOptions);
  // The start directory is made current before anything looks at it.
  ReturnToDirectory returnAtTheEnd;
  if (!EnterStartDir(options.dir, options.userDir, error) || !CheckPathOptions(options, error)) {
    return Refused(error);
  }
  const pc::HostDir start = HoldStartDir(error);
  StartDirLock lock;
  if (start.fd() < 0 || !CheckStartDir(start, error) || !lock.Take(start, error)) return Refused(error);
  NamedFiles named(start);
  if (!CheckNamedFiles(options, named, error)) return Refused(error);

  // From here on a signal to end is a quit request, in every host.
  hosts::QuitSignals signals;
  BrokenPipesFail pipes;
  bool videoLost = false;  // set by the video's host as the run finishes
  pc::EventFileHeader header;
  hosts::HeadlessOutcome outcome;
  std::unique_ptr<pc::Host> host = OpenHost(options, window, named, header, outcome, error);
  if (!host || !AddVideo(options, named, host, videoLost, error)) return Refused(error);
  OutputFiles files;
  if (!files.Open(options, named, error)) return Refused(error);

  pc::MachineOptions machine;
  machine.mousePresent = !options.noMouse && !header.noMouse;
  machine.trace = files.trace;
  if (files.record != nullptr)
    host = hosts::RecordRun(std::move(host), files.record, machine.mousePresent, files.recordError);
  pc::LastFrame last;
  const int status = options.watch
                         ? RunWatched(options, window, start, named, host, machine, program, last, check, open)
                         : pc::RunSession(*host, machine, program, last);
  host.reset();
  if (const std::string note = RemovedNote(start); !note.empty()) std::fprintf(stderr, "tresko: %s\n", note.c_str());
  // Output the user asked for that is lost is a status of its own, so that
  // no one takes a run for good whose record is missing; so is an event file
  // that stopped short, and a replay that differs from its recording, which
  // is a bug report and a test.
  const bool kept = FinishOutputs(options, named, last, files) && !outcome.shotLost;
  const int verdict = !kept || videoLost ? 4 : outcome.eventsFailed ? 2 : outcome.differ > 0 ? 5 : status;
  if (verdict != status || verdict == 4) {
    std::fprintf(stderr, "tresko: the run itself ended with status %d\n", status);
  }
  return verdict;
}

}  // namespace

}  // namespace cli
