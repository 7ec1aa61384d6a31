// The emulated PC booted on a host of its own, for tests (and benchmarks and
// fuzzers) that call the services or the shell's procedures directly rather
// than running the whole shell.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>

#include "pc/machine/errors.h"
#include "pc/machine/host.h"
#include "pc/machine/machine.h"
#include "pc/session/events.h"
#include "support/shell_run.h"

namespace testing_support {

// The one way tests boot a machine. It works in a fresh start directory
// (made current) and keeps the machine's trace.
class BootedMachine {
 public:
  struct Setup {
    int mode = 12;                      // the display mode; 0 leaves the text screen
    std::string events;                 // event-file text for the headless host
    double startTimeOfDay = 12 * 3600;  // where the virtual clock starts, seconds after midnight
    bool mouse = true;                  // whether the mouse driver answers
    // The shell's tables created and the mouse driver reset, as the shell
    // finds them; false leaves the PC as it boots, for the services' own tests.
    bool shell = true;
    // A host of the test's own, which outlives the machine, instead of the
    // host MachineHost makes (`events` and `startTimeOfDay` are then its own).
    pc::Host* host = nullptr;
  };
  explicit BootedMachine(const Setup& setup);
  explicit BootedMachine(int mode = 12, const std::string& events = "", double startTimeOfDay = 12 * 3600);
  ~BootedMachine();
  BootedMachine(const BootedMachine&) = delete;
  BootedMachine& operator=(const BootedMachine&) = delete;

  StartDir start;
  pc::Host& host() { return *attached_; }
  // Writes a script into desk and gives its DOS name.
  std::string Desk(const std::string& name, const std::string& contents);

  // The trace so far, whole and read back.
  std::string Trace();
  TraceLines ReadTrace() { return testing_support::ReadTrace(Trace()); }
  std::vector<std::string> Whats() { return ReadTrace().Whats(); }
  // How many trace lines say `what`.
  int Count(const std::string& what) { return ReadTrace().Count(what); }

 private:
  std::unique_ptr<pc::Host> host_;
  pc::Host* attached_ = nullptr;
  std::filesystem::path before_;
  std::FILE* trace_ = nullptr;
  char* traceText_ = nullptr;
  size_t traceSize_ = 0;
};

// The host a BootedMachine boots on, with the input of `events` (event-file
// text) from `startTimeOfDay`: the headless host, whose events take
// screenshots and which hears quit signals (headless_machine.cpp), in the
// tests of the shell and the hosts; the null host (null_machine.cpp) in the
// PC's own, which link neither libpng nor giflib. Throws on malformed text.
std::unique_ptr<pc::Host> MachineHost(const std::string& events, double startTimeOfDay);

// The name of the run-time error a call ends with, or "" when it does not fail.
template <typename F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const pc::RuntimeError& e) {
    return e.name();
  }
  return "";
}

// Takes the plain way (pc/machine/machine.h), or the fast one, for as long as it
// lives; then the way taken before.
class PlainWayTaken {
 public:
  explicit PlainWayTaken(bool plain) : before_(pc::PlainWay()) { pc::SetPlainWay(plain); }
  ~PlainWayTaken() { pc::SetPlainWay(before_); }
  PlainWayTaken(const PlainWayTaken&) = delete;
  PlainWayTaken& operator=(const PlainWayTaken&) = delete;

 private:
  bool before_;
};

// One machine kept for a whole fuzzing run, booted in `mode`, with the
// current directory left where it was (a fuzzer's paths are relative to
// it). It is booted again when another machine has been booted or halted
// since, as happens when a test replays the fuzz inputs.
BootedMachine& LongLivedMachine(int mode);

// Fills the screen with a pattern of all 16 colours, so restored or moved
// rectangles are checked against something other than black.
void PaintPattern();

// The framebuffer of the current graphics mode, copied.
std::vector<uint8_t> Screen();

}  // namespace testing_support
