#include "app/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "app/file_watch.h"
#include "app/named_files.h"
#include "app/start_dir.h"
#include "hosts/headless/headless_host.h"
#include "hosts/native/gif_video.h"
#include "hosts/native/png_writer.h"
#include "hosts/native/quit_signals.h"
#include "hosts/recording.h"
#include "pc/events.h"
#include "pc/machine.h"

namespace platform {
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

int RunChecked(const std::vector<std::string>& args, ProgramEntry program, WindowHostMaker window, CheckEntry check);

}  // namespace

std::string UsageText() {
  return "usage: tresko [--headless] [--events FILE] [--screenshot FILE] [--trace FILE]\n"
         "              [--video FILE.gif] [--record FILE] [--start-time HH:MM:SS]\n"
         "              [--max-time SECONDS] [--no-mouse] [--scale N] [--fullscreen]\n"
         "              [--dir DIR | --user-dir] [--help] [--version]\n"
         "       tresko --check [SCRIPT...] [--dir DIR | --user-dir]\n"
         "       tresko --watch [options of a run in the window]\n"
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
         "  --max-time S       stop a headless run after S virtual seconds (status 3)\n"
         "  --no-mouse         the mouse driver does not answer\n"
         "  --scale N          window scale factor (1 to 8)\n"
         "  --fullscreen       fill the screen\n"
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
         "  --watch            start the shell again, through its shutdown, when a file\n"
         "                     in desk/ or gfx/, or tresko.ini, changes; standard error\n"
         "                     names the file\n"
         "The script language: man 5 tresko-script, or scripting.md in the\n"
         "documentation (/usr/share/doc/tresko, docs/ of the source).\n"
         "\n"
         "Keys of the window, never passed to the shell:\n"
         "  Alt+Enter          switch between window and full screen\n"
         "  Ctrl+F5            capture the screen as shown to captures/capture-NNNN.png\n"
         "Closing the window, SIGTERM, SIGINT and SIGHUP end the shell as Escape does.\n"
         "\n"
         "Outputs may not lie in tmp/, which the shell empties when it ends, nor in\n"
         "desk/ or gfx/ or be tresko.ini, which it reads, and no two of the files\n"
         "named (the event file's shots too) may be one file.\n"
         "\n"
         "Exit status: 0 the shell ended, 1 a run-time error, 2 a bad command line,\n"
         "event file or start directory, or no display for the window, 3 a headless\n"
         "run stopped (--max-time, or a pause for a key the event file never gives),\n"
         "4 the trace, the screenshot, a shot, the video or the recording could not be\n"
         "written (a full disk, a pipe whose reader has gone), 5 a replay ran to its\n"
         "end but differs from its recording. With 4 or 5 standard error says how the\n"
         "run itself ended.\n";
}

bool CheckPathOption(const std::string& path, PathUse use, std::string& error) {
  if (path.empty()) {
    error = "no file named";
    return false;
  }
  struct stat st {};
  if (use == PathUse::Read) {
    // Non-blocking: a FIFO is checked without waiting for its writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const bool ok = fd >= 0 && fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    error = fd < 0 ? std::strerror(errno) : std::strerror(EISDIR);
    if (fd >= 0) close(fd);
    return ok;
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
                          options.startTimeGiven || options.maxTime >= 0 || options.noMouse || options.scale != 1 ||
                          options.fullscreen || options.watch;
  if (options.check && runOptions) {
    error = "--check reads the scripts and starts nothing: only --dir or --user-dir go with it";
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
    } else if (options.check && !a.empty() && a[0] != '-') {
      options.scripts.push_back(a);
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

int Run(int argc, char** argv, ProgramEntry program, WindowHostMaker window, CheckEntry check) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Run(args, program, window, check);
}

int Run(const std::vector<std::string>& args, ProgramEntry program, WindowHostMaker window, CheckEntry check) {
  // Nothing escapes to the caller: a fault of the program's own during the
  // run is reported by the session, one before or after it here.
  try {
    return RunChecked(args, program, window, check);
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
std::unique_ptr<Host> OpenHost(const Options& options, WindowHostMaker window, const NamedFiles& named,
                               EventFileHeader& header, HeadlessOutcome& outcome, std::string& error) {
  if (!options.headless) {
    if (window == nullptr) {
      error = "this build has no window: use --headless";
      return nullptr;
    }
    std::unique_ptr<Host> host = window(options, error);
    if (!host) error = "cannot open a window: " + error;
    return host;
  }
  HeadlessSettings settings;
  settings.startTimeOfDay = options.startTime;
  settings.maxTime = options.maxTime >= 0 ? static_cast<int64_t>(std::llround(options.maxTime * 1e6)) : -1;
  settings.outcome = &outcome;
  if (!options.events.empty()) {
    auto checkShot = [&named](std::string_view file, std::string& why) { return named.CheckShot(file, why); };
    settings.source = OpenEventFile(options.events, checkShot, header, error);
    if (!settings.source) return nullptr;
  }
  // A recording replays with the clock and the mouse it was made with.
  if (header.hasStartTime && !options.startTimeGiven) settings.startTimeOfDay = header.startTimeOfDay;
  return MakeHeadlessHost(std::move(settings));
}

// With --video, `host` is wrapped in one that records what it presents;
// `lost` is set when the video cannot be finished, and must outlive the
// host. False, with the reason, when the file cannot be made.
bool AddVideo(const Options& options, std::unique_ptr<Host>& host, bool& lost, std::string& error) {
  if (options.video.empty()) return true;
  auto video = std::make_unique<GifVideo>();
  // A window must not wait for the encoder.
  if (!video->Open(options.video, !options.headless, error, !options.headless)) {
    error = "cannot write the video " + error;
    return false;
  }
  host = RecordVideo(std::move(host), std::move(video), lost);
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
  bool Open(const Options& options, std::string& error) {
    if (!options.trace.empty()) {
      trace = std::fopen(options.trace.c_str(), "w");
      if (trace == nullptr) {
        error = "cannot write the trace " + options.trace + ": " + std::strerror(errno);
        return false;
      }
      std::setvbuf(trace, nullptr, _IOLBF, 0);
    }
    if (!options.record.empty()) {
      record = std::fopen(options.record.c_str(), "w");
      if (record == nullptr) {
        error = "cannot write the recording " + options.record;
        return false;
      }
      std::setvbuf(record, nullptr, _IOLBF, 0);
    }
    return true;
  }

  // Closes both; false when either lost what was written to it, which is
  // said on standard error.
  bool Close(const Options& options) {
    bool kept = true;
    if (trace != nullptr) {
      int failure = TraceError();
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
};

// After the run: the screenshot written, the trace and the recording
// closed. False when any of them was lost (said on standard error).
bool FinishOutputs(const Options& options, const LastFrame& last, OutputFiles& files) {
  bool kept = true;
  std::string error;
  if (!options.screenshot.empty() && !WriteIndexedPng(options.screenshot, last.frame, error)) {
    std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
    kept = false;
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
  std::error_code ignored;
  if (!CheckStartDir(std::filesystem::current_path(ignored).string(), error)) return Refused(error);
  return check(options.scripts);
}

// ---- --watch: the shell started again when its files change ----

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// Runs the shell until it ends by itself, and starts it again each time its
// files change: at once while it runs (the watch's quit request ends it
// through its shutdown), or after a run-time error once a change comes, in
// a window of its own (the old one closes while the watch waits).
int RunWatched(const Options& options, WindowHostMaker window, const std::string& here, const NamedFiles& named,
               std::unique_ptr<Host>& host, const MachineOptions& machine, ProgramEntry program, LastFrame& last) {
  for (;;) {
    FileWatch watch(here);
    if (!watch.Error().empty()) return Refused("cannot watch the start directory: " + watch.Error());
    if (!host) {
      EventFileHeader header;
      HeadlessOutcome outcome;  // a watch has a window, never a headless outcome
      std::string error;
      host = OpenHost(options, window, named, header, outcome, error);
      if (!host) return Refused(error);
    }
    const int status = RunSession(*host, machine, program, last);
    watch.SessionEnded();
    std::vector<std::string> changes = watch.Changes();
    if (!changes.empty()) {
      TakeQuitSignal();  // the watch's own request, should the shell have ended before it heard it
    } else {
      if (status != 1) return status;
      host.reset();
      std::fputs("tresko: waiting for a change in desk/, gfx/ or tresko.ini to start again (Ctrl+C ends)\n", stderr);
      changes = watch.WaitForChange();
      if (changes.empty()) return status;
    }
    std::fprintf(stderr, "tresko: %s changed: the shell starts again\n", Listed(changes).c_str());
  }
}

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

int RunChecked(const std::vector<std::string>& args, ProgramEntry program, WindowHostMaker window, CheckEntry check) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    std::fprintf(stderr, "tresko: %s\n%s", error.c_str(), UsageText().c_str());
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
  // The start directory is made current before anything looks at it.
  ReturnToDirectory returnAtTheEnd;
  if (!EnterStartDir(options.dir, options.userDir, error) || !CheckPathOptions(options, error)) {
    return Refused(error);
  }
  std::error_code ignored;
  const std::string here = std::filesystem::current_path(ignored).string();
  StartDirLock lock;
  if (!CheckStartDir(here, error) || !lock.Take(here, error)) return Refused(error);
  NamedFiles named(here);
  if (!CheckNamedFiles(options, named, error)) return Refused(error);

  // From here on a signal to end is a quit request, in every host.
  QuitSignals signals;
  BrokenPipesFail pipes;
  bool videoLost = false;  // set by the video's host as the run finishes
  EventFileHeader header;
  HeadlessOutcome outcome;
  std::unique_ptr<Host> host = OpenHost(options, window, named, header, outcome, error);
  if (!host || !AddVideo(options, host, videoLost, error)) return Refused(error);
  OutputFiles files;
  if (!files.Open(options, error)) return Refused(error);

  MachineOptions machine;
  machine.mousePresent = !options.noMouse && !header.noMouse;
  machine.trace = files.trace;
  if (files.record != nullptr) host = RecordRun(std::move(host), files.record, machine.mousePresent, files.recordError);
  LastFrame last;
  const int status = options.watch ? RunWatched(options, window, here, named, host, machine, program, last)
                                   : RunSession(*host, machine, program, last);
  host.reset();
  // Output the user asked for that is lost is a status of its own, so that
  // no one takes a run for good whose record is missing; so is an event file
  // that stopped short, and a replay that differs from its recording, which
  // is a bug report and a test.
  const bool kept = FinishOutputs(options, last, files) && !outcome.shotLost;
  const int verdict = !kept || videoLost ? 4 : outcome.eventsFailed ? 2 : outcome.differ > 0 ? 5 : status;
  if (verdict != status || verdict == 4) {
    std::fprintf(stderr, "tresko: the run itself ended with status %d\n", status);
  }
  return verdict;
}

}  // namespace

}  // namespace platform
