// The host: the only part of the emulated PC that differs per backend.
//
// The services (keyboard, mouse driver, display, clock, files) are the same
// for every host and own all the PC's behaviour. A host only shows finished
// frames, delivers input through pc::Inject, keeps or simulates the
// machine's time and plays the beep. The services own the pixels; a host
// never draws into them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace pc {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What the display shows at one refresh. Valid only during Host::Present.
struct Frame {
  int64_t time = 0;  // machine time of the refresh, microseconds
  int width = 0, height = 0;
  const uint8_t* pixels = nullptr;  // colour index per pixel, rows top down
  std::array<Rgb, 16> palette{};    // the colour each index shows
  bool textMode = false;            // the 80 x 25 text screen, 8 x 16 cells
  // The mouse driver's pointer, drawn by the host over the frame only:
  // visible when the driver showed it at any moment since the previous
  // refresh or the program read its position since then (a drag hides it
  // but follows it), at its latest position.
  bool pointerVisible = false;
  int pointerX = 0, pointerY = 0;  // frame pixels
  // Only rows changedFrom to changedTo - 1 may differ from the frame of the
  // previous refresh (none when changedFrom >= changedTo); a frame made
  // elsewhere says every row. A host that keeps the last frame compares
  // just these.
  int changedFrom = 0, changedTo = std::numeric_limits<int>::max();
};

enum class InputKind { PointerMove, ButtonDown, ButtonUp, Key, Quit };

// Input as a PC sees it. The single way input reaches the machine.
struct InputEvent {
  InputKind kind = InputKind::Key;
  int x = 0, y = 0;  // PointerMove: the driver's position (screen pixels)
  int button = 0;    // ButtonDown/Up: 1 left, 2 right, 4 middle
  // Key: the character and scan code the keyboard BIOS would buffer; an
  // extended key has character 0. A modifier has buffered = false: it ends a
  // pause but produces no code.
  int character = 0, scan = 0;
  bool buffered = true;
  bool operator==(const InputEvent&) const = default;
};

inline constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

// Machine time is a function of the program and its input alone: it
// advances only through Charge and Wait, never by reading the clock, so a
// run given the same input at the same machine times does the same at every
// point, in every host. A real-time host only paces it: it sleeps while
// machine time runs ahead of the real clock, and when work makes the machine
// fall behind it does not jump ahead but keeps its own time (the offset
// between the two clocks only grows). Input is delivered (Inject) only where
// machine time has just advanced: in Charge after adding the cost, and when
// Wait returns; so an input's machine time names one point of the program.
// Every call is one that each host must answer: a host that adds to another
// is built on hosts/forwarding_host.h, which passes every call on.
class Host {
 public:
  virtual ~Host() = default;

  // Machine time in microseconds since the program started. Called by every
  // service that needs the clock; it does not advance machine time.
  virtual int64_t Now() = 0;

  // Called by a key or pointer read: the read costs `us` (> 0) of machine
  // time. Then delivers the input that has arrived. A real-time host sleeps
  // when these costs run ahead of the real clock, so polling loops run at a
  // steady rate without burning the CPU.
  virtual void Charge(int64_t us) = 0;

  // Called by the waits (pauses, retrace waits) with `until` > Now().
  // Returns when machine time reaches `until`, or earlier, at a machine time
  // after the call's, once input has been delivered. Never spins.
  virtual void Wait(int64_t until) = 0;

  // Called at each refresh: a real-time host handles its window's events
  // here (expose, resize) and queues their input, but delivers none.
  virtual void Pump() = 0;

  // Called by the services when a refresh is due.
  virtual void Present(const Frame& frame) = 0;

  // The three calls of a rest (RestRetrace), in this order.
  //
  // Idle, with `until` > Now(): sleeps until machine time `until` or until
  // input arrives, whichever comes first, and returns the machine time at
  // which the input that has arrived is due (after Now()), or, for a run
  // with a time limit, just past that limit when it comes first; kForever
  // when nothing is due by `until`. It neither delivers input nor advances
  // machine time. A host that cannot sleep so returns Now() + 1: then
  // nothing rests.
  virtual int64_t Idle(int64_t until) = 0;
  // Skip: advances machine time to `to`, which lies before anything Idle
  // said was due, delivering nothing. Once Idle has slept to its `until`, a
  // real-time host lets machine time catch up to it without counting the
  // difference as lag.
  virtual void Skip(int64_t to) = 0;
  // Repeat: a refresh that the rest went through. The first of a rest's
  // names the rows drawn since the refresh before it, which show the same
  // pixels there; the others name none.
  virtual void Repeat(const Frame& frame) = 0;

  // Called by the machine for every input it has taken (Inject), as its
  // driver holds it (a move clamped to the screen), at the machine time it
  // took it: a recording writes it down.
  virtual void Delivered(const InputEvent& input) = 0;

  // Called by the command line before a run that should be back at once
  // (--watch starting the shell again): until the program's first key or
  // pointer read (the shell's, on its desktop) its waits pass at the
  // machine's speed, as in a headless run, and real time paces it from
  // there on. A host that keeps no real time does nothing.
  virtual void Hurry() = 0;

  // Called as a rest begins when the program promises that nothing but
  // input changes what it shows or does from now on (RestRetrace's
  // `still`). A host that has no input left to give may end the run here
  // (the headless host does, with status 3); the others do nothing.
  virtual void Still() = 0;

  // The speaker. Must not block the program.
  virtual void Beep() = 0;

  // Seconds since midnight at machine time 0.
  virtual double StartTimeOfDay() = 0;

  // Called once when the program has ended, with the last frame it showed.
  virtual void Finish(int status, const Frame& last) = 0;
};

// Delivers one input event to the machine (keyboard buffer, mouse driver).
// Called by a host only where machine time has just advanced: in Charge, or
// before Wait returns.
void Inject(const InputEvent& event);

}  // namespace pc
