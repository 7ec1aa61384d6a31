#include "shell/main_loop.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "base/tables.h"
#include "display/screen_saver.h"
#include "display/text_renderer.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "scripts/interpreter.h"
#include "shell/click.h"
#include "shell/shutdown.h"

namespace shell {

namespace {

// What the previous pass drew: its status text, and whether it drew nothing
// else (no script line, no saver, no click). A pass that draws the same text
// after such a pass and nothing else repeats it, and may rest: the refresh
// between the two showed the picture that it and the passes after it leave.
// After a pass that drew more, the status line drawn again may cover what
// that pass drew over it, and only the next refresh shows that.
struct PassBefore {
  std::string status;
  bool quiet = false;
};
PassBefore g_before;

// How many quiet passes a rest is planned for: first about a second's, and
// twice as many each time a rest went as far as planned, up to about a
// quarter of an hour's. Foreseeing them costs a few clock readings for each
// second they cover, which input that comes soon would waste.
constexpr int64_t kFirstRest = 64, kLongestRest = 65536;
int64_t g_restPasses = kFirstRest;

// The tests that a pass makes on the clock, as MainLoopPass makes them.
bool SaverDue(float clock) {
  const ShellScalars& s = ShellState;
  return s.saverDelay > 0 && clock - s.lastActivity > static_cast<float>(s.saverDelay) && s.focusedWindow == 0;
}
bool IntervalGoesOn(float clock, float frameStart) { return clock - frameStart < 1.0f; }

// What quiet passes change: the pass count and the sleep's start.
struct Counts {
  float frameStart;
  int16_t frameCount, framesPerSecond;
  float sleepStart;
};

// The quiet passes that follow a pass whose wait begins at `from`, as far
// as the clock alone can tell: what the current line does in them (`line`,
// a sleep of `seconds`), the saver's test and the pass count. Follows at
// most `limit` of them and stops before the first that would do more than
// count (a line that runs, the saver, another pass rate on the status line,
// the clock's midnight): returns how many, with `c` as after them.
int64_t FollowQuietPasses(int64_t from, Counts& c, int64_t limit, LineWait line, double seconds) {
  const ShellScalars& s = ShellState;
  const bool sleeps = line == LineWait::Sleeps;
  const bool saver = s.saverEnabled == 1;
  const pc::QuietPassClocks clock(from);
  const float first = clock.At(1, 0);
  // Whether pass j is one that counts and nothing more, for `at` as before
  // it. It counts as its retrace begins, steps the line after its pointer
  // read and tests the saver after its key read.
  auto quiet = [&](int64_t j, Counts& at) {
    const float count = clock.At(j, 0);
    const float test = clock.At(j, 2);
    // Past midnight the clock is low again; a sleep begun on the day before
    // counts from its start anew once the clock passes it. The passes
    // followed span far less than a day, so a pass that reads the clock
    // past midnight reads it so last of all.
    if (test < first) return false;
    if (IntervalGoesOn(count, at.frameStart)) {
      at.frameCount = pc::Clamp16(int64_t{at.frameCount} + 1);
    } else {
      const int16_t rate = at.frameCount;
      at.frameStart = count;
      at.frameCount = 0;
      if (rate != at.framesPerSecond) return false;  // the status line changes
    }
    if (sleeps) {
      const float step = clock.At(j, 1);
      if (first < at.sleepStart && step >= at.sleepStart) return false;
      if (!SleepWaits(at.sleepStart, seconds, step)) return false;
    }
    return !(saver && SaverDue(test));
  };
  // Whether pass j, for `c` as before it, does more than add one to the
  // count: monotonic in j while the clock rises, so it is searched for.
  auto event = [&](int64_t j) {
    Counts copy = c;
    return !quiet(j, copy) || copy.frameCount == 0;
  };
  int64_t done = 0;
  while (done < limit) {
    if (sleeps && c.sleepStart == 0) {
      // The sleep's first reading starts it: a pass of its own.
      if (!quiet(done + 1, c)) return done;
      ++done;
      continue;
    }
    // The next pass that does more than count (limit + 1 for none): first
    // where the clock says the pass rate's second, the sleep or the idle
    // time ends, and the pass beside it; then halves what is left. Where it
    // looks first cannot change what it finds.
    int64_t counts = done, next = limit + 1;
    double ends = double{c.frameStart} + 1.0;
    if (sleeps) ends = std::min(ends, double{c.sleepStart} + seconds);
    if (saver && s.saverDelay > 0) ends = std::min(ends, double{s.lastActivity} + s.saverDelay);
    const int64_t guess = std::clamp(clock.Reaching(ends), counts + 1, next);
    if (guess == next || event(guess)) {
      next = guess;
      if (guess - 1 > counts) (event(guess - 1) ? next : counts) = guess - 1;
    } else {
      counts = guess;
      if (guess + 1 < next) (event(guess + 1) ? next : counts) = guess + 1;
    }
    while (next - counts > 1) {
      const int64_t mid = counts + (next - counts) / 2;
      (event(mid) ? next : counts) = mid;
    }
    c.frameCount = pc::Clamp16(int64_t{c.frameCount} + (counts - done));
    done = counts;
    if (next > limit || !quiet(next, c)) return done;
    done = next;
  }
  return done;
}

// The second retrace wait of a pass: a rest through the quiet passes that
// the shell's state promises when this pass repeats the one before.
void WaitOrRest(bool repeats) {
  ShellScalars& s = ShellState;
  double seconds = 0;
  const LineWait line = s.currentProgram > 0 ? CurrentLineWait(seconds) : LineWait::Never;
  if (!repeats || s.mouseButtons != 0 || line == LineWait::No || !pc::MayRest()) {
    pc::RestRetrace(0);
    return;
  }
  const int64_t from = pc::MachineTime();
  float unused = 0;
  float& sleepStart = line == LineWait::Sleeps ? ProgramTable[s.currentProgram].sleepStart : unused;
  const Counts now{s.frameStart, s.frameCount, s.framesPerSecond, sleepStart};
  Counts after = now;
  const int64_t planned = g_restPasses;
  const int64_t quiet = FollowQuietPasses(from, after, planned, line, seconds);
  // Nothing but input changes the shell from here on: no line runs or
  // waits its turn, no saver can come, and the rate on the status line has
  // settled (the passes foreseen count a whole second and show it again).
  const bool saverMayCome = s.saverEnabled == 1 && s.saverDelay > 0 && s.focusedWindow == 0;
  const bool still = line == LineWait::Never && !saverMayCome && quiet == planned && after.frameStart != now.frameStart;
  const int64_t rested = pc::RestRetrace(quiet, still);
  if (rested < quiet) {
    g_restPasses = kFirstRest;  // input came first
  } else if (rested == planned) {
    g_restPasses = std::min(planned * 2, kLongestRest);
  }
  if (rested == 0) return;
  after = now;
  FollowQuietPasses(from, after, rested, line, seconds);
  s.frameStart = after.frameStart;
  s.frameCount = after.frameCount;
  s.framesPerSecond = after.framesPerSecond;
  sleepStart = after.sleepStart;
}

}  // namespace

namespace {

// The status text written over `text`, whose room is kept from pass to pass.
void WriteStatus(std::string& text) {
  const ShellScalars& s = ShellState;
  using pc::AppendDecimal;
  text.clear();
  AppendDecimal(text, s.mouseX);
  AppendDecimal(text, s.mouseY);
  text += ' ';
  AppendDecimal(text, 0);
  AppendDecimal(text, 0);
  text += " |";
  AppendDecimal(text, s.framesPerSecond);
  text += " |";
}

// This pass's status text; the previous pass's is in g_before.
std::string g_status;

}  // namespace

std::string StatusText() {
  std::string text;
  WriteStatus(text);
  return text;
}

void MainLoopPass() {
  ShellScalars& s = ShellState;
  s.lastMouseX = s.mouseX;
  s.lastMouseY = s.mouseY;
  pc::MouseRead(s.mouseX, s.mouseY, s.mouseButtons);
  pc::FillBox(260, 390, 400, 398, 0);
  std::string& status = g_status;
  WriteStatus(status);
  DrawText(250, 390, status, 15, 0);
  pc::WaitRetrace();
  pc::MouseShow();
  // Whether this pass draws nothing but its status line.
  bool quiet = true;
  if (s.currentProgram > 0) {
    const int16_t program = s.currentProgram, pc = ProgramTable[program].pc;
    if (StepProgram()) ShutDown(ShutdownFrom::Script);
    // Only a sleep that goes on, or a halted program, leaves both as they were.
    quiet = s.currentProgram == program && ProgramTable[program].pc == pc;
  }

  std::string key = pc::ReadKey();
  if (key.empty()) {
    if (s.saverEnabled == 1) {
      // A delay of 0 or less would restart the saver on every pass: it is off.
      if (SaverDue(pc::TimeOfDay())) {
        RunScreenSaver();
        s.lastActivity = pc::TimeOfDay();
        quiet = false;
      }
      if (s.mouseX != s.lastMouseX || s.mouseY != s.lastMouseY) s.lastActivity = pc::TimeOfDay();
    }
  } else if (key == "\x1b") {
    ShutDown(ShutdownFrom::MainLoop);
  } else if (key == "\t") {
    pc::Beep();
  } else {
    s.lastActivity = pc::TimeOfDay();
  }

  // While nothing happens the passes repeat each other: the machine rests
  // through them.
  WaitOrRest(quiet && g_before.quiet && status == g_before.status);
  std::swap(g_before.status, status);
  pc::MouseHide();
  g_before.quiet = quiet && s.mouseButtons == 0;
  if (s.mouseButtons != 0) HandleClick(s.mouseX, s.mouseY, s.mouseButtons);

  if (IntervalGoesOn(pc::TimeOfDay(), s.frameStart)) {
    s.frameCount = pc::Clamp16(int64_t{s.frameCount} + 1);
  } else {
    s.frameStart = pc::TimeOfDay();
    s.framesPerSecond = s.frameCount;
    s.frameCount = 0;
  }
}

void MainLoop() {
  g_before = PassBefore{};
  g_restPasses = kFirstRest;
  for (;;) {
    // A quit request reaches the shell at its next pointer read, a drag's
    // included: it ends the shell as Escape does.
    try {
      MainLoopPass();
    } catch (const pc::QuitRequest&) {
      ShutDown(ShutdownFrom::MainLoop);
    }
  }
}

}  // namespace shell
