/*
 * Carries a run from the command line to its exit status. Options are parsed and checked first,
 * then a host is made, either headless with its event file or a window through the maker passed
 * in. The trace and recording files are opened next, and RunSession runs the program on that host.
 * Refusals before the session return 2, while help and version return 0 without making a host.
 * After the session the host is destroyed before the final screenshot is written and the files are
 * closed.
 */
#include "platform/run.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/errors.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/png_writer.h"
#include "platform/quit_signals.h"

namespace platform {
namespace {

constexpr const char* kVersion = "tresko 1.0.0";

// The trailing %c catches leftovers: "12:30:15" converts three items and gives 45015 seconds,
// while "12:30:15x" converts four and is refused. `seconds` is set only on success.
bool ParseClock(const std::string& text, double& seconds) {
  int h = 0, m = 0, s = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

// The whole text must be one number, so "5s" fails because strtod stops before the end. Infinities
// and NaN are refused, and the limit of 1e9 keeps the later conversion to microseconds, at most
// 1e15, well inside int64_t. `seconds` is overwritten even on failure.
bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && std::isfinite(seconds) && seconds >= 0 && seconds <= 1e9;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  // An empty file sets the fail bit of `all`, not of `in`; the text is then empty and the read
  // still counts as a success.
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: tresko [--headless] [--events FILE] [--screenshot FILE] [--trace FILE]\n"
         "              [--record FILE] [--start-time HH:MM:SS] [--max-time SECONDS]\n"
         "              [--no-mouse] [--scale N] [--fullscreen] [--help] [--version]\n"
         "\n"
         "Starts the shell in the current directory (tresko.ini, desk/, gfx/, tmp/).\n"
         "  --headless         no window: virtual clock, input from --events\n"
         "  --events FILE      scripted input for a headless run\n"
         "  --screenshot FILE  the last frame as an indexed PNG at the end\n"
         "  --trace FILE       one line per observable event: T WHAT\n"
         "  --record FILE      every input as it reached the machine, as an event file\n"
         "                     that replays the run: tresko --headless --events FILE\n"
         "  --start-time T     the virtual time of day at the start (12:00:00)\n"
         "  --max-time S       stop a headless run after S virtual seconds (status 3)\n"
         "  --no-mouse         the mouse driver does not answer\n"
         "  --scale N          window scale factor (1 to 8)\n"
         "  --fullscreen       fill the screen\n"
         "\n"
         "Keys of the window, never passed to the shell:\n"
         "  Alt+Enter          switch between window and full screen\n"
         "  Ctrl+F5            capture the screen as shown to captures/capture-NNNN.png\n"
         "Closing the window, SIGTERM, SIGINT and SIGHUP end the shell as Escape does.\n"
         "\n"
         "Exit status: 0 the shell ended, 1 a run-time error, 2 a bad command line or\n"
         "event file, no display for the window, or a start directory a DOS path\n"
         "cannot spell, 3 a headless run stopped at --max-time or waiting for a key\n"
         "its event file never gives.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  // Starts from the defaults, so nothing set by the caller or an earlier parse survives.
  options = Options{};
  bool& startTimeGiven = options.startTimeGiven;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // read it as an option. The value may itself begin with dashes: "--events --headless" names a
    // file "--headless".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      options.headless = true;
    } else if (a == "--events") {
      if (!value(options.events)) return false;
    } else if (a == "--screenshot") {
      if (!value(options.screenshot)) return false;
    } else if (a == "--trace") {
      if (!value(options.trace)) return false;
    } else if (a == "--record") {
      if (!value(options.record)) return false;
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
      // Exactly one digit, so "0", "9" and "10" are refused and the subtraction below gives the
      // factor directly.
      if (v.size() != 1 || v[0] < '1' || v[0] > '8') {
        error = "--scale takes a whole number from 1 to 8";
        return false;
      }
      options.scale = v[0] - '0';
    } else if (a == "--fullscreen") {
      options.fullscreen = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  // Checked after the loop, so --headless may come before or after the options that need it. A
  // maximum time of 0 counts as given; a negative one means no limit.
  if (!options.headless && (!options.events.empty() || startTimeGiven || options.maxTime >= 0)) {
    error = "--events, --start-time and --max-time need --headless";
    return false;
  }
  return true;
}

int Run(int argc, char** argv, ProgramEntry program, WindowHostMaker window) {
  std::vector<std::string> args;
  // Skips argv[0], the program's name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Run(args, program, window);
}

int Run(const std::vector<std::string>& args, ProgramEntry program, WindowHostMaker window) {
  Options options;
  std::string error;
  // Parsing comes before help and version, so a bad option beside --help still prints the error
  // and returns 2.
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

  // DOS names separate directories with "\": a start directory whose host
  // path holds one could not be named, and its files would be looked for
  // (and tmp emptied) somewhere else.
  {
    // With an error code current_path does not throw; on failure it gives an empty path, which
    // passes the test below.
    std::error_code ignored;
    const std::string here = std::filesystem::current_path(ignored).string();
    if (here.find('\\') != std::string::npos) {
      std::fprintf(stderr, "tresko: the start directory %s holds a backslash, which a DOS path cannot spell\n",
                   here.c_str());
      return 2;
    }
  }

  // From here on a signal to end is a quit request, in every host.
  QuitSignals signals;
  // Declared after the signal object, so on the early returns below the host is destroyed before
  // the old handlers come back and the pipe closes.
  std::unique_ptr<Host> host;
  // Keeps its defaults unless an event file is parsed, so in a window run it changes nothing.
  EventFileHeader header;
  if (options.headless) {
    HeadlessSettings settings;
    settings.startTimeOfDay = options.startTime;
    // Seconds become whole microseconds, rounded: 1.5 gives 1500000. The headless host takes -1 as
    // no limit.
    settings.maxTime = options.maxTime >= 0 ? static_cast<int64_t>(std::llround(options.maxTime * 1e6)) : -1;
    if (!options.events.empty()) {
      std::string text;
      if (!ReadWholeFile(options.events, text)) {
        std::fprintf(stderr, "tresko: cannot read the event file %s\n", options.events.c_str());
        return 2;
      }
      if (!ParseEvents(text, settings.events, error, &header)) {
        std::fprintf(stderr, "tresko: %s: %s\n", options.events.c_str(), error.c_str());
        // An explicit --start-time wins over the recorded one, which in turn replaces the default.
        return 2;
      }
      // A recording replays with the clock and the mouse it was made with.
      if (header.hasStartTime && !options.startTimeGiven) settings.startTimeOfDay = header.startTimeOfDay;
    }
    host = MakeHeadlessHost(std::move(settings));
  } else {
    if (window == nullptr) {
      std::fprintf(stderr, "tresko: this build has no window: use --headless\n");
      return 2;
    }
    host = window(options, error);
    if (!host) {
      std::fprintf(stderr, "tresko: cannot open a window: %s\n", error.c_str());
      return 2;
    }
  }

  std::FILE* trace = nullptr;
  if (!options.trace.empty()) {
    trace = std::fopen(options.trace.c_str(), "w");
    if (trace == nullptr) {
      std::fprintf(stderr, "tresko: cannot write the trace %s\n", options.trace.c_str());
      return 2;
    }
    // Line buffering hands each finished line to the system at once, so a run that dies early
    // still leaves its trace up to that point.
    std::setvbuf(trace, nullptr, _IOLBF, 0);
  }

  std::FILE* record = nullptr;
  if (!options.record.empty()) {
    record = std::fopen(options.record.c_str(), "w");
    if (record == nullptr) {
      std::fprintf(stderr, "tresko: cannot write the recording %s\n", options.record.c_str());
      // These are plain C files with no owner to close them, so this return has to close the trace
      // itself.
      if (trace) std::fclose(trace);
      return 2;
    }
    std::setvbuf(record, nullptr, _IOLBF, 0);
  }

  MachineOptions machine;
  // Either the option or the event file can take the mouse away; neither can bring it back over
  // the other.
  machine.mousePresent = !options.noMouse && !header.noMouse;
  machine.trace = trace;
  machine.record = record;
  LastFrame last;
  // `last` is read after the host is destroyed, so its frame must not depend on memory the host
  // owns.
  const int status = RunSession(*host, machine, program, last);
  host.reset();
  // A failed screenshot is reported but leaves the session's status as it is.
  if (!options.screenshot.empty() && !WriteIndexedPng(options.screenshot, last.frame, error)) {
    std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
  }
  if (trace) std::fclose(trace);
  // fclose writes out what is still buffered, so its result tells whether the recording's tail
  // reached the file.
  if (record && std::fclose(record) != 0) {
    std::fprintf(stderr, "tresko: the recording %s is incomplete\n", options.record.c_str());
  }
  return status;
}

}  // namespace platform
