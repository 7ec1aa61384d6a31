#include "pc/machine/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>

#include "pc/machine/errors.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/video.h"

namespace pc {
namespace {

// The vertical retrace: a short window at the start of each refresh period.
// Longer than one poll, shorter than two, so the main loop's two retrace waits
// tie one pass to one refresh.
constexpr int64_t kRetraceLength = 30;

MouseRegisters g_mouseRegisters;  // the one block every wrapper passes

struct Machine {
  Host* host = nullptr;
  MachineOptions options;
  std::deque<uint16_t> keys;  // character | scan code << 8
  uint64_t presses = 0;       // every key press, modifiers and dropped keys too
  bool quit = false;          // the window was closed: Escape from now on
  bool quitThrown = false;    // the pending quit has been raised at a pointer read
  bool mousePresent = true;
  int showCounter = -1;
  int mouseX = 0, mouseY = 0, buttons = 0;
  // Presses since the last read of the buttons, so that a press released
  // before that read still reaches the program.
  int clicked = 0;
  // Since the last refresh the driver showed the pointer at some moment, or
  // the program read its position.
  bool shownSinceRefresh = false, readSinceRefresh = false;
  // What the display shows may differ from the last refresh: a wait stops
  // at the next refresh first.
  bool refreshPending = false;
  uint32_t random = 0x50000;
  int64_t nextRefresh = 0;
  uint64_t inputs = 0;        // every event delivered
  uint64_t inputsAtRead = 0;  // as the pointer was last read
  bool rests = true;          // whether RestRetrace may rest: not in the plain way
  // The time of the last refresh presented, and where the last RestRetrace
  // began: a rest needs a refresh between the two, which showed the picture
  // that the passes repeat.
  int64_t lastPresent = -1;
  int64_t lastRest = std::numeric_limits<int64_t>::max();
};

Machine& M() {
  static Machine machine;
  return machine;
}

Host& H() {
  Machine& m = M();
  if (m.host == nullptr) Fail(kDeviceIoError, "no host");
  return *m.host;
}

int64_t Boundary(int64_t k, int hz) { return (k * 1000000 + hz - 1) / hz; }

// The number of the first refresh boundary after `now`.
int64_t NextBoundaryIndex(int64_t now, int hz) {
  int64_t k = now * hz / 1000000;
  while (Boundary(k, hz) <= now) ++k;
  return k;
}

// The last refresh boundary at or before `now`.
int64_t LastBoundary(int64_t now, int hz) {
  int64_t k = now * hz / 1000000;
  while (Boundary(k, hz) > now) --k;
  while (Boundary(k + 1, hz) <= now) ++k;
  return Boundary(k, hz);
}

int64_t NextBoundary(int64_t now, int hz) { return Boundary(NextBoundaryIndex(now, hz), hz); }

// The clock that a day begun at `startOfDay` seconds reads at machine time
// `t`. fmod is exact, so a value already within the day is its own result.
float TimeOfDayAt(double startOfDay, int64_t t) {
  double seconds = startOfDay + static_cast<double>(t) / 1e6;
  if (!(seconds >= 0 && seconds < 86400.0)) seconds = std::fmod(seconds, 86400.0);
  double hundredths = std::floor(seconds * 100.0 + 1e-7);
  return static_cast<float>(hundredths / 100.0);
}

// A key or pointer read's cost, and the refresh that falls due meanwhile.
void ChargePoll() {
  H().Charge(kPollCost);
  CheckRefresh();
}

bool InRetrace(int64_t now) { return now - LastBoundary(now, RefreshRate()) < kRetraceLength; }

// The driver's coordinate range in the current mode.
void PointerRange(int& width, int& height) {
  if (InGraphicsMode()) {
    width = ScreenWidth();
    height = ScreenHeight();
  } else {
    width = 640;
    height = 200;
  }
}

void ClampPointer(Machine& m) {
  int w, h;
  PointerRange(w, h);
  m.mouseX = std::clamp(m.mouseX, 0, w - 1);
  m.mouseY = std::clamp(m.mouseY, 0, h - 1);
}

// Where a frame shows the pointer: the text screen's pointer is a cell.
void PlacePointer(const Machine& m, Frame& frame) {
  if (frame.textMode) {
    frame.pointerX = m.mouseX & ~7;
    frame.pointerY = (m.mouseY / 8) * 16;
  } else {
    frame.pointerX = m.mouseX;
    frame.pointerY = m.mouseY;
  }
}

}  // namespace

void BootMachine(Host& host, const MachineOptions& options) {
  Machine& m = M();
  m = Machine{};
  m.host = &host;
  m.options = options;
  m.mousePresent = options.mousePresent;
  m.rests = !PlainWay();
  g_mouseRegisters = MouseRegisters{};  // a new program's variables start at 0
  StartTrace(options.trace, host);
  ResetVideo();
  CheckRefresh();  // the refresh at machine time 0 shows the PC as it booted
}

void HaltMachine() {
  M().host = nullptr;
  EndTrace();
}

Host* AttachedHost() { return M().host; }

void Inject(const InputEvent& event) {
  Machine& m = M();
  ++m.inputs;
  switch (event.kind) {
    case InputKind::PointerMove: {
      m.mouseX = event.x;
      m.mouseY = event.y;
      ClampPointer(m);
      if (m.showCounter == 0) m.refreshPending = true;
      if (m.host != nullptr) {
        InputEvent driver = event;  // as the driver holds it
        driver.x = m.mouseX;
        driver.y = m.mouseY;
        m.host->Delivered(driver);
      }
      return;
    }
    case InputKind::ButtonDown:
      m.buttons |= event.button & 7;
      m.clicked |= event.button & 7;
      break;
    case InputKind::ButtonUp:
      m.buttons &= ~(event.button & 7);
      break;
    case InputKind::Key:
      ++m.presses;
      if (event.buffered && m.keys.size() < kKeyBufferSize) {
        m.keys.push_back(static_cast<uint16_t>((event.character & 0xFF) | (event.scan & 0xFF) << 8));
      }
      break;
    case InputKind::Quit:
      ++m.presses;
      m.quit = true;
      break;
  }
  if (m.host != nullptr) m.host->Delivered(event);
}

void CheckRefresh() {
  Machine& m = M();
  if (m.host == nullptr) return;
  int64_t now = m.host->Now();
  if (now < m.nextRefresh) return;
  m.host->Pump();
  int hz = RefreshRate();
  Frame frame = CurrentFrame();
  frame.time = LastBoundary(now, hz);
  // The main loop shows the pointer for a few microseconds of each pass, and
  // a drag hides it while it follows it: a frame shows it, at its latest
  // position, when the driver showed it or the program read it since the
  // previous refresh.
  frame.pointerVisible = m.mousePresent && (m.showCounter == 0 || m.shownSinceRefresh || m.readSinceRefresh);
  m.shownSinceRefresh = m.showCounter == 0;
  m.readSinceRefresh = false;
  // A pointer shown since the last refresh but hidden now disappears at the next.
  m.refreshPending = frame.pointerVisible != (m.mousePresent && m.showCounter == 0);
  PlacePointer(m, frame);
  m.host->Present(frame);
  FrameShown();
  m.nextRefresh = NextBoundary(now, hz);
  m.lastPresent = frame.time;
}

std::string ReadKey() {
  Machine& m = M();
  ChargePoll();
  if (!m.keys.empty()) {
    uint16_t key = m.keys.front();
    m.keys.pop_front();
    char character = static_cast<char>(key & 0xFF);
    if (character != 0) return std::string(1, character);
    return std::string{'\0', static_cast<char>(key >> 8)};
  }
  if (m.quit) return "\x1b";
  return {};
}

void Pause(int seconds) {
  Machine& m = M();
  Host& host = H();
  const uint64_t before = m.presses;
  const int64_t until = seconds > 0 ? host.Now() + int64_t{seconds} * 1000000 : kForever;
  // What was drawn before the pause shows at the next refresh, not at its end.
  m.refreshPending = true;
  // Once the window has been closed no pause waits any more, so the shell
  // reaches its end without the user sitting through the rest of them.
  while (!m.quit && m.presses == before && host.Now() < until) {
    host.Wait(m.refreshPending && m.nextRefresh < until ? std::max(m.nextRefresh, host.Now() + 1) : until);
    CheckRefresh();
  }
  // Presses made during a pause go unnoticed, as they always have: the
  // pause that follows a click swallows a second, quick one.
  m.clicked = 0;
}

int64_t MachineTime() { return H().Now(); }

float TimeOfDay() {
  Host& host = H();
  return TimeOfDayAt(host.StartTimeOfDay(), host.Now());
}

void Beep() {
  H().Beep();
  Trace("beep");
}

float Random() {
  Machine& m = M();
  m.random = (m.random * 16598013u + 12820163u) & 0xFFFFFFu;
  return static_cast<float>(m.random) / 16777216.0f;
}

void MouseInterrupt(MouseRegisters& regs) {
  Machine& m = M();
  if (!m.mousePresent) return;  // no driver: the registers come back unchanged
  switch (regs.ax) {
    case 0: {
      regs.ax = -1;
      regs.bx = 3;
      m.showCounter = -1;
      m.buttons = 0;
      m.clicked = 0;
      int w, h;
      PointerRange(w, h);
      m.mouseX = w / 2;
      m.mouseY = h / 2;
      break;
    }
    case 1:
      if (m.showCounter < 0) ++m.showCounter;
      if (m.showCounter == 0) m.shownSinceRefresh = m.refreshPending = true;
      break;
    case 2:
      if (m.showCounter == 0) m.refreshPending = true;
      if (m.showCounter > -32768) --m.showCounter;
      break;
    case 3:
      ChargePoll();
      if (m.quit && !m.quitThrown) {
        m.quitThrown = true;
        throw QuitRequest{};
      }
      ClampPointer(m);
      regs.bx = static_cast<int16_t>(m.buttons | m.clicked);
      m.clicked = 0;
      m.readSinceRefresh = true;
      m.inputsAtRead = m.inputs;
      regs.cx = static_cast<int16_t>(m.mouseX);
      regs.dx = static_cast<int16_t>(m.mouseY);
      break;
    default:
      break;
  }
}

int16_t MouseReset() {
  g_mouseRegisters.ax = 0;
  MouseInterrupt(g_mouseRegisters);
  return static_cast<int16_t>(std::abs(g_mouseRegisters.ax));
}

void MouseShow() {
  g_mouseRegisters.ax = 1;
  MouseInterrupt(g_mouseRegisters);
}

void MouseHide() {
  g_mouseRegisters.ax = 2;
  MouseInterrupt(g_mouseRegisters);
}

void MouseRead(int16_t& x, int16_t& y, int16_t& buttons) {
  g_mouseRegisters.ax = 3;
  MouseInterrupt(g_mouseRegisters);
  x = g_mouseRegisters.cx;
  y = g_mouseRegisters.dx;
  buttons = g_mouseRegisters.bx;
}

int MouseShowCounter() { return M().showCounter; }

void IdleXorPut(int x, int y, std::span<const int16_t> image) {
  if (PlainWay()) {
    Put(x, y, image, PutAction::Xor);
    return;
  }
  Machine& m = M();
  Host& host = H();
  const int64_t start = host.Now();
  // The whole passes whose reads all come before the next refresh: none of
  // them shows, and their puts cancel in pairs. Pass j reads at start + j
  // polls; the one whose read sees the input (or meets the time limit) is
  // the loop's own, and its read delivers it as the loop without the hint
  // would.
  const int64_t quiet = (m.nextRefresh - start - 1) / kPollCost;
  int64_t passes = 0;
  if (quiet > 0) {
    const int64_t due = host.Idle(start + quiet * kPollCost);
    passes = due == kForever ? quiet : std::min(quiet, (due - start - 1) / kPollCost);
    if (passes > 0) host.Skip(start + passes * kPollCost);
  }
  // The passes gone by, and the put of the one whose read comes next.
  if ((passes + 1) % 2 != 0) Put(x, y, image, PutAction::Xor);
}

namespace {

// A quiet pass's times: its retrace begins at the j-th refresh boundary
// after the rest's start; it reads the pointer one poll later and the keys
// another poll later, where its next wait begins.
struct QuietPasses {
  int hz;
  int64_t first;  // the number of the first pass's refresh boundary
  explicit QuietPasses(int64_t from) : hz(RefreshRate()), first(NextBoundaryIndex(from, hz)) {}
  int64_t Retrace(int64_t j) const { return Boundary(first + j - 1, hz); }
  int64_t End(int64_t j) const { return Retrace(j) + 2 * kPollCost; }
};

// Whether the passes from here can be rested through as quiet ones: no key
// or quit waits for the key reads, no press and no move since the pointer
// was read, the pointer is shown for the wait, which is entered outside the retrace with no refresh overdue.
// In the plain way the passes are made all the same.
bool CanRest(const Machine& m, int64_t now) {
  return m.keys.empty() && !m.quit && m.clicked == 0 && m.buttons == 0 && m.inputs == m.inputsAtRead &&
         m.mousePresent && m.showCounter == 0 && !InRetrace(now) && m.nextRefresh > now;
}

// Rests through up to `passes` quiet passes from now, as many as end before
// anything from outside is due: returns how many.
int64_t Rest(Machine& m, Host& host, int64_t passes) {
  const int64_t start = host.Now();
  const QuietPasses quiet(start);
  // The first refresh that may show something new: the one after the pass
  // that follows the last quiet one.
  const int64_t due = host.Idle(quiet.Retrace(passes + 2));
  int64_t rested = passes;
  if (due != kForever && quiet.End(passes) >= due) {
    // A pass whose wait or reads would deliver the input is the loop's own:
    // the passes that end before it are rested through.
    // A host that will not sleep has input due within the first pass.
    int64_t clean = 0, reached = quiet.End(1) >= due ? 1 : passes;
    while (reached - clean > 1) {
      const int64_t mid = clean + (reached - clean) / 2;
      (quiet.End(mid) < due ? clean : reached) = mid;
    }
    rested = clean;
  }
  if (rested == 0) return 0;
  host.Skip(quiet.End(rested));
  // Each refresh the passes went through showed the picture drawn before
  // the rest, with the pointer that every pass read. The first names the
  // rows drawn since the refresh before the rest, which show what that
  // refresh showed there.
  Frame frame = CurrentFrame();
  frame.pointerVisible = true;
  PlacePointer(m, frame);
  for (int64_t j = 1; j <= rested; ++j) {
    frame.time = quiet.Retrace(j);
    host.Repeat(frame);
    if (j == 1) {
      FrameShown();
      frame.changedFrom = frame.changedTo = 0;
    }
  }
  // As after the last pass: the pointer read and shown again since its
  // refresh.
  m.shownSinceRefresh = m.readSinceRefresh = m.refreshPending = true;
  m.nextRefresh = quiet.Retrace(rested + 1);
  m.lastPresent = quiet.Retrace(rested);
  return rested;
}

}  // namespace

QuietPassClocks::QuietPassClocks(int64_t from)
    : hz_(RefreshRate()), first_(NextBoundaryIndex(from, hz_)), startOfDay_(H().StartTimeOfDay()) {}

float QuietPassClocks::At(int64_t j, int reads) const {
  return TimeOfDayAt(startOfDay_, Boundary(first_ + j - 1, hz_) + reads * kPollCost);
}

int64_t QuietPassClocks::Reaching(double clock) const {
  const double boundary = std::ceil((clock - startOfDay_) * hz_);
  const double j = boundary - static_cast<double>(first_) + 1;
  return j > 1 ? static_cast<int64_t>(std::min(j, 1e15)) : 1;  // NaN too
}

int64_t RestRetrace(int64_t passes, bool still) {
  Machine& m = M();
  Host& host = H();
  const int64_t now = host.Now();
  const bool shown = m.lastPresent > m.lastRest;
  m.lastRest = now;
  int64_t rested = 0;
  if (passes > 0 && shown && CanRest(m, now)) {
    if (still) host.Still();
    if (m.rests) rested = Rest(m, host, passes);
  }
  WaitRetrace();
  return rested;
}

bool MayRest() {
  const Machine& m = M();
  return m.host != nullptr && m.lastPresent > m.lastRest && CanRest(m, m.host->Now());
}

void WaitRetrace() {
  Host& host = H();
  int64_t now = host.Now();
  if (InRetrace(now)) return;
  const int64_t next = NextBoundary(now, RefreshRate());
  while (host.Now() < next) {
    host.Wait(next);
    CheckRefresh();
  }
}

void OutPort(uint16_t port, uint8_t value) {
  if (port >= 0x3C7 && port <= 0x3C9) DacPortWrite(port, value);
}

uint8_t InPort(uint16_t port) {
  if (port == 0x3DA) return InRetrace(H().Now()) ? 0x09 : 0x00;
  if (port >= 0x3C7 && port <= 0x3C9) return DacPortRead(port);
  return 0xFF;
}

void EndProgram() { throw ProgramEnd{0}; }

}  // namespace pc
