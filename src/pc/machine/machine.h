// The emulated PC's core services: keyboard, pauses, clock, speaker, random
// numbers, the mouse driver and its wrappers, the retrace wait, the VGA ports,
// the refresh and the program's end; with them the trace and the plain way,
// which every service uses.
//
// The shell's procedures call them as a DOS program calls its BIOS and its
// run-time library, at any time between BootMachine and HaltMachine, from
// the one thread that runs the program. Where a function has callers of its
// own, it says so.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "pc/machine/host.h"
#include "pc/machine/plain_way.h"
#include "pc/machine/trace.h"

namespace pc {

// ---- Session: set up by RunSession before the program starts, torn down after. ----

struct MachineOptions {
  bool mousePresent = true;
  std::FILE* trace = nullptr;  // one line per observable event, or none
};

// Resets every service to a freshly booted PC on `host`. Called by
// RunSession before the program starts, which then holds the drive
// (HoldStartDirectory).
void BootMachine(Host& host, const MachineOptions& options);
// Detaches the host; called by RunSession once the program has ended.
void HaltMachine();
// The host the machine runs on, or null when it is halted. Asked by tests.
Host* AttachedHost();

// ---- Keyboard ----

// Microseconds of machine time a key or pointer read costs.
inline constexpr int64_t kPollCost = 20;
// Keys the BIOS buffer holds; further keys are dropped.
inline constexpr size_t kKeyBufferSize = 16;

// The empty text when no key waits; one character for an ordinary key; two
// (character 0 and the scan code) for an extended key.
std::string ReadKey();

// Returns after `seconds` whole seconds, or as soon as a key is pressed
// (a modifier too). A key already waiting does not end it and stays waiting.
// A pause of 0 seconds waits for a key press only. The display is refreshed
// at the first refresh within the pause, and again while the pointer changes.
void Pause(int seconds);

// ---- Clock, speaker, random numbers ----

// Seconds since midnight in hundredths, single precision; 0 again at midnight.
float TimeOfDay();
// Machine time, microseconds since the start.
int64_t MachineTime();
void Beep();
// 0 <= r < 1. Never seeded: the same sequence in every run.
float Random();

// ---- Mouse driver (software interrupt 33h) ----

struct MouseRegisters {
  int16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
// Functions 0 (reset), 1 (show), 2 (hide) and 3 (position and buttons).
// Function 3 reports a button pressed since the previous read as pressed
// even when it has been released again, so a click shorter than the time
// between two reads is not lost; the read after reports the buttons as they
// are. A pause forgets such presses: clicks made during it go unnoticed.
// Once a quit has been requested (Inject of InputKind::Quit), the next
// function 3 throws QuitRequest, once. Reached through the wrappers below.
void MouseInterrupt(MouseRegisters& regs);

// The system's wrappers, passing one shared register block: MouseReset by
// start-up, the others around every drawing and by the main loop and a drag
// for their reads.
int16_t MouseReset();
void MouseShow();
void MouseHide();
void MouseRead(int16_t& x, int16_t& y, int16_t& buttons);

// The driver's show counter: 0 means the pointer is visible. Asked by tests.
int MouseShowCounter();

// The exclusive-or put of `image` at (x, y) by a poll loop that does
// nothing else between its pointer reads until input arrives, called right
// after a read. It first rests through the passes that would change
// nothing, until the next refresh is due or input arrives (Host::Idle and
// Skip), and leaves the screen and machine time as those passes would have
// (one read's cost a pass; two puts undo each other); the loop's next read
// is its own and delivers the input, as it would without the rest.
// Called by a window's drag.
void IdleXorPut(int x, int y, std::span<const int16_t> image);

// ---- The main loop's rest ----
//
// A quiet pass runs from a retrace wait entered outside the retrace
// (RestRetrace) to the same wait of the loop's next pass. It hides the
// pointer, may read the clock, reads the pointer once and finds it where
// it was, draws again what the pass before it drew, waits for the retrace
// while it still lasts, shows the pointer, may read the clock, reads the
// keys once and finds none, and may read the clock again: the main loop's
// pass while nothing happens. It changes nothing but machine time and the
// loop's own counts.

// The clock of the quiet passes of a rest begun at machine time `from`.
// Made by the main loop each time it foresees its quiet passes, before and
// after RestRetrace, and read only while nothing else runs: the refresh
// rate, the first pass's retrace and the start of day are taken once.
class QuietPassClocks {
 public:
  explicit QuietPassClocks(int64_t from);
  // The time of day that the j-th quiet pass (j >= 1) reads after its
  // `reads` key or pointer reads (0 as its retrace begins, 1 or 2).
  float At(int64_t j, int reads) const;
  // About the first quiet pass whose retrace the clock meets at `clock` or
  // later, ignoring midnight: a place to begin a search, off by a pass or so.
  int64_t Reaching(double clock) const;

 private:
  int hz_;
  int64_t first_;  // the number of the first pass's refresh boundary
  double startOfDay_;
};

// Called by the main loop in place of its second WaitRetrace, with the
// number of quiet passes that its state promises from here unless input
// arrives (0 when it promises none), once it knows that its pass drew
// nothing but what the pass before it drew. Rests through those of them
// that end before input is due (and before a headless run's time limit),
// sleeping until the refresh after the one that follows the last of them,
// and leaves every refresh's picture, the trace, the pointer and machine
// time as those passes would have; then waits for the retrace as
// WaitRetrace does. Returns the passes it went through: 0 when it cannot
// rest (a key or a press waits, the pointer moved since it was read or is
// hidden, the retrace has begun, no refresh has shown the pass before, the
// machine takes the plain way). With `still`, the loop also promises that
// the passes after these are quiet too, for as long as no input arrives: a
// rest then tells the host so before it begins (Host::Still).
int64_t RestRetrace(int64_t passes, bool still = false);
// Whether RestRetrace, called now, could rest at all (in the plain way:
// would, were rests taken; it still tells the host of a still rest). Asked
// by the main loop before it foresees its passes, which would otherwise be
// in vain.
bool MayRest();

// ---- VGA ----

// Waits for the next vertical retrace; returns at once while one is in progress.
void WaitRetrace();
// The VGA's ports: 3C8h/3C9h (DAC write index and data) and 3DAh (status).
// The picture loader sets the palette through them.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// ---- Refresh ----

// Presents the framebuffer when a refresh is due. Called where machine time
// advances, after each charge and wait of the services above, and by tests
// that move a host's clock themselves; drawing only marks what it changed.
void CheckRefresh();

// ---- Program end ----

// Ends the program: unwinds to RunSession, which closes every file and restores the
// display mode the program started in. Called by shutdown, and by start-up
// when there is no mouse.
[[noreturn]] void EndProgram();

}  // namespace pc
