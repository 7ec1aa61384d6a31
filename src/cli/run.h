// The program's entry on the emulated PC. The shell itself reads no command
// line; the platform does, to choose and set up its host:
//
//   tresko [--headless] [--events FILE] [--screenshot FILE] [--trace FILE]
//          [--video FILE.gif] [--record FILE] [--start-time HH:MM:SS]
//          [--max-time SECONDS] [--no-mouse] [--scale N] [--fullscreen]
//          [--captures DIR] [--dir DIR | --user-dir] [--help] [--version]
//   tresko --check [SCRIPT...] [--fix] [--dir DIR | --user-dir]
//   tresko --watch [options of a run in the window]
//   tresko --picture IN OUT.bmp [--size WxH] [--dither ordered|diffusion|none]
//
// Exit status: 0 the program ended, 1 a run-time error, 2 a bad command line,
// event file or start directory (none could be entered, a folder of it that
// is a symbolic link, another shell running there), an output in tmp/, an
// output that is a file the shell reads, an event file in tmp/ or two names
// for one file, no window, or memory run out before the run; after the run,
// an event file cut short or written over during it, or a shot line read
// during it that is refused, 3 a headless run stopped at --max-time,
// waiting for input its event file never gives, or without --max-time once
// its events are spent, 4 the trace, the
// --screenshot, a shot, the --video or the --record could not be written, a
// pipe's reader gone too, or a folder no longer one it may be written in, 5
// a replay that differs from its recording (with 2 after the run, 4 and 5
// standard error says why and how the run itself ended).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/machine/host.h"
#include "pc/session/session.h"
#include "pictures/shell_picture.h"

namespace cli {

struct Options {
  bool headless = false;
  std::string events, screenshot, trace, video, record;
  double startTime = 12 * 3600;  // seconds since midnight
  bool startTimeGiven = false;
  double maxTime = -1;  // seconds, or none
  bool noMouse = false;
  int scale = 0;  // none given: the largest that fits the screen
  bool fullscreen = false;
  std::string captures;  // the window's captures' folder, if not the user's pictures'
  std::string dir;       // the start directory, if not the current one
  bool userDir = false;  // the user's own start directory
  bool help = false, version = false;

  // Tools for script authors.
  bool check = false;                // read the scripts, start nothing
  std::vector<std::string> scripts;  // the scripts --check names, or none for all
  bool fix = false;                  // --check writes its certain fixes into the scripts
  bool watch = false;                // start again when desk/, gfx/ or tresko.ini changes
  bool picture = false;              // make a picture for the shell, start nothing
  std::vector<std::string> pictureFiles;  // the picture read and the one made
  shell::ShellPictureOptions pictureOptions;
  bool pictureOptionGiven = false;  // --size or --dither
};

// False, with the reason in `error`, for an unknown or malformed option.
// ParseOptions, CheckPathOptions and UsageText are Run's, before the
// machine boots; tests call them too.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// Whether a path option's file can be used, checked before the run without
// making, changing or opening it: to read, one that may be read (a pipe too,
// whose writer would see its reader come and go if it were opened); to
// write, one that may be written or a new one in a writable directory.
// Never a directory, never the empty name. False with the reason in `error`.
enum class PathUse { Read, Write };
bool CheckPathOption(const std::string& path, PathUse use, std::string& error);

// Every path option of the command line checked so: false with
// "cannot read the event file FILE: why" (or the like) in `error`.
bool CheckPathOptions(const Options& options, std::string& error);

std::string UsageText();

// Opens the window host for a run without --headless; null, with the reason
// in `error`, when no window can be opened. The program passes its window
// host here, so that only the program links the window system.
using WindowHostMaker = std::unique_ptr<pc::Host> (*)(const Options& options, std::string& error);

// The script checker for --check: reads the scripts named (or, with none,
// every script of desk/) in the start directory, which is current, says
// what it finds on standard output and returns the exit status, 0 when it
// found nothing and 1 otherwise. It starts and draws nothing, and writes
// nothing but, with `fix` (--fix), the scripts it fixes.
using CheckEntry = int (*)(const std::vector<std::string>& scripts, bool fix);

// The shell's own way to start desk/NAME (a host name) at the next
// start-up, as a click on its icon would: --watch starts the script that
// changed with it.
using OpenEntry = void (*)(const std::string& deskFile);

// Runs `program` on a freshly booted PC as the command line asks and
// returns the exit status. Can be called many times in one process.
// Without a window maker only headless runs are possible, without a
// checker no --check, without `open` no script started by --watch.
// Called by the program's main, and by tests.
int Run(const std::vector<std::string>& args, pc::ProgramEntry program, WindowHostMaker window = nullptr,
        CheckEntry check = nullptr, OpenEntry open = nullptr);
int Run(int argc, char** argv, pc::ProgramEntry program, WindowHostMaker window = nullptr, CheckEntry check = nullptr,
        OpenEntry open = nullptr);

}  // namespace cli
