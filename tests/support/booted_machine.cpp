/*
 * Boots the emulated PC for a test and takes it down again. Construction picks a host, opens the
 * trace, enters the fresh start directory and only then boots, prepares the shell's state when
 * asked and sets the mode. Destruction halts the PC before closing the trace it was given.
 * PaintPattern and Screen work on whichever machine is current.
 */
#include "support/booted_machine.h"

#include <cstdlib>
#include <stdexcept>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace testing_support {

BootedMachine::BootedMachine(const Setup& setup) : attached_(setup.host) {
  // A host handed in stays the caller's: host_ is then empty, so only a host made here is deleted
  // with the machine.
  if (attached_ == nullptr) {
    host_ = MachineHost(setup.events, setup.startTimeOfDay);
    attached_ = host_.get();
  }
  trace_ = open_memstream(&traceText_, &traceSize_);
  before_ = std::filesystem::current_path();
  std::filesystem::current_path(start.root());
  pc::MachineOptions options;
  options.trace = trace_;
  options.mousePresent = setup.mouse;
  pc::BootMachine(*attached_, options);
  pc::HoldStartDirectory();
  if (setup.shell) {
    pc::CloseAllFiles(false);
    shell::CreateTables();
    shell::CreateConfigTable();
    pc::MouseReset();
  }
  if (setup.mode != 0) pc::SetMode(setup.mode);
  if (setup.shell) shell::ShellState.screenMode = static_cast<int16_t>(setup.mode);
}

BootedMachine::BootedMachine(int mode, const std::string& events, double startTimeOfDay)
    : BootedMachine([&] {
        Setup setup;
        setup.mode = mode;
        setup.events = events;
        setup.startTimeOfDay = startTimeOfDay;
        return setup;
      }()) {}

std::string BootedMachine::Desk(const std::string& name, const std::string& contents) {
  start.Desk(name, contents);
  return shell::CurrentPath() + "\\desk\\" + name;
}

BootedMachine::~BootedMachine() {
  pc::CloseAllFiles(false);
  pc::HaltMachine();
  std::fclose(trace_);
  // open_memstream leaves its buffer to the caller, to be freed after the stream is closed.
  std::free(traceText_);
  std::error_code ignored;
  std::filesystem::current_path(before_, ignored);
}

std::string BootedMachine::Trace() {
  // The text pointer and size are current only after a flush.
  std::fflush(trace_);
  return std::string(traceText_, traceSize_);
}

BootedMachine& LongLivedMachine(int mode) {
  static std::unique_ptr<BootedMachine> machine;
  if (!machine || pc::AttachedHost() != &machine->host()) {
    const std::filesystem::path here = std::filesystem::current_path();
    // The old machine goes first: destroyed after the new one had booted, it would halt it.
    machine.reset();
    machine = std::make_unique<BootedMachine>(mode);
    std::filesystem::current_path(here);
  }
  return *machine;
}

void PaintPattern() {
  const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
  for (int y = 0; y < h; ++y) {
    // At (7, 2) this is 2 + 14 + 4 = 20, so colour 4.
    for (int x = 0; x < w; ++x) pc::SetPixel(x, y, (x / 3 + y * 7 + (x * y) % 5) % 16);
  }
}

std::vector<uint8_t> Screen() {
  const uint8_t* fb = pc::FrameBuffer();
  return std::vector<uint8_t>(fb, fb + static_cast<size_t>(pc::ScreenWidth()) * pc::ScreenHeight());
}

}  // namespace testing_support
