// The main loop's pass (its retrace waits cost nothing on the virtual clock)
// beside the least a pass must do, and a headless run of the bundled desktop
// from start to Escape.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "base/tables.h"
#include "cli/run.h"
#include "hosts/null_host.h"
#include "least_work.h"
#include "pc/machine/font.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

// A null host that never rests: the machine makes every pass, with every
// other fast path taken.
class Restless final : public hosts::NullHost {
 public:
  Restless() : NullHost(pc::ScriptSource({}), 12 * 3600, -1) {}
  int64_t Idle(int64_t /*until*/) override { return Now() + 1; }
};

// A null host whose pointer moves at every pointer read (while the pointer
// is hidden), two pixels to the right and back: the status line changes at
// every pass, so every pass is made and none foresees a rest, as while a
// person moves the pointer over the desktop.
class MovingPointer final : public hosts::NullHost {
 public:
  MovingPointer() : NullHost(pc::ScriptSource({}), 12 * 3600, -1) {}
  void Charge(int64_t us) override {
    NullHost::Charge(us);
    if (pc::MouseShowCounter() == 0) return;  // a key read
    pc::InputEvent move{pc::InputKind::PointerMove};
    move.x = MoveX(++moves);
    move.y = kMoveY;
    pc::Inject(move);
  }
  static int MoveX(int64_t move) { return 300 + 2 * static_cast<int>(move % 2); }
  static constexpr int kMoveY = 200;
  int64_t moves = 0;
};

template <class H>
void MakePasses(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  H host;
  pc::BootMachine(host, {});
  pc::MouseReset();
  pc::SetMode(12);
  for (auto _ : state) shell::MainLoopPass();
}

// Every pass made: an idle machine would rest through the passes that
// follow. The host refuses every rest, so every pass also foresees the
// quiet passes it would rest through (about a second of them), in vain.
void BM_MainLoopPass(benchmark::State& state) { MakePasses<Restless>(state); }
BENCHMARK(BM_MainLoopPass)->Unit(benchmark::kMicrosecond);

// Every pass made because the pointer moves.
void BM_MainLoopPassPointerMoving(benchmark::State& state) { MakePasses<MovingPointer>(state); }
BENCHMARK(BM_MainLoopPassPointerMoving)->Unit(benchmark::kMicrosecond);

// The least a pass must do, on a machine and a framebuffer of the limit's
// own: read the pointer (20 microseconds of machine time, and any input due
// by then delivered: none is, or the pointer's move), black out the status line's box and draw its
// text (the pointer's place, two zeros and the pass rate) in white, its
// glyphs' set bits alone; wait for the retrace unless it is on; show the
// pointer; read the keys (20 microseconds more, none waiting); wait for the
// next retrace; keep the status text for the next pass's test of whether
// it repeats this one; hide the pointer; and read the clock (the time of
// day in hundredths of a second) to count the pass. A refresh falls in
// every pass: the limit notes its time, where the host would be handed the
// frame. The shell's script step and saver test are left out (there is no
// script, no saver), and so is the refresh's frame itself.
struct PassMachine {
  static constexpr int kHz = 60;
  int64_t now = 0, refresh = 0, refreshIndex = 0, presented = -1;
  double startTimeOfDay = 0;
  int x = 0, y = 0, buttons = 0, shown = -1;
  size_t inputs = 0;  // waiting to be delivered
  float frameStart = 0;
  int frameCount = 0, framesPerSecond = 0;
  std::string before;

  static int64_t Boundary(int64_t k) { return (k * 1000000 + kHz - 1) / kHz; }
  void CheckRefresh() {
    if (now < refresh) return;
    while (Boundary(refreshIndex) <= now) ++refreshIndex;
    presented = Boundary(refreshIndex - 1);
    refresh = Boundary(refreshIndex);
  }
  int64_t moves = -1;  // the pointer's moves so far, where it moves at every pointer read
  void Read() {
    now += 20;
    if (inputs != 0) std::abort();
    CheckRefresh();
  }
  void ReadPointer() {
    Read();
    if (moves < 0) return;
    x = MovingPointer::MoveX(++moves);
    y = MovingPointer::kMoveY;
  }
  void WaitRetrace() {
    CheckRefresh();
    if (now - Boundary(refreshIndex - 1) < 30) return;
    now = refresh;
    CheckRefresh();
  }
  float TimeOfDay() const {
    const double seconds = std::fmod(startTimeOfDay + static_cast<double>(now) / 1e6, 86400.0);
    return static_cast<float>(std::floor(seconds * 100.0 + 1e-7) / 100.0);
  }

  void Pass(uint8_t* screen) {
    ReadPointer();
    least_work::Fill(screen, 260, 390, 400, 398, 0);
    char text[32];
    size_t n = least_work::Decimal(x, text);
    n += least_work::Decimal(y, text + n);
    text[n++] = ' ';
    n += least_work::Decimal(0, text + n);
    n += least_work::Decimal(0, text + n);
    text[n++] = ' ';
    text[n++] = '|';
    n += least_work::Decimal(framesPerSecond, text + n);
    text[n++] = ' ';
    text[n++] = '|';
    for (size_t i = 0; i < n; ++i) {
      least_work::Glyph(screen, &pc::GlyphTable[static_cast<unsigned char>(text[i]) * 8], 257 + 8 * static_cast<int>(i),
                        390, 15);
    }
    WaitRetrace();
    ++shown;
    Read();
    WaitRetrace();
    const bool repeats = before.size() == n && std::memcmp(before.data(), text, n) == 0 && buttons == 0;
    benchmark::DoNotOptimize(repeats);
    if (!repeats) before.assign(text, n);
    --shown;
    const float clock = TimeOfDay();
    if (clock - frameStart < 1.0f) {
      ++frameCount;
    } else {
      frameStart = clock;
      framesPerSecond = frameCount;
      frameCount = 0;
    }
  }
};

template <class H>
void PassesLimit(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  H host;
  pc::BootMachine(host, {});
  pc::MouseReset();
  pc::SetMode(12);
  std::vector<uint8_t> screen(pc::FrameBuffer(), pc::FrameBuffer() + 640 * 480);
  PassMachine limit;
  limit.startTimeOfDay = host.StartTimeOfDay();
  auto take = [&] {
    const shell::ShellScalars& s = shell::ShellState;
    limit.now = pc::MachineTime();
    limit.refresh = limit.now;
    limit.CheckRefresh();
    limit.x = s.mouseX;
    limit.y = s.mouseY;
    limit.frameStart = s.frameStart;
    limit.frameCount = s.frameCount;
    limit.framesPerSecond = s.framesPerSecond;
    if constexpr (std::is_same_v<H, MovingPointer>) limit.moves = host.moves;
  };
  // Once: from where the shell's pass begins, the limit's leaves the same
  // status line, clock and counts.
  shell::MainLoopPass();
  take();
  shell::MainLoopPass();
  limit.Pass(screen.data());
  const shell::ShellScalars& s = shell::ShellState;
  if (std::memcmp(screen.data(), pc::FrameBuffer(), screen.size()) != 0 || limit.now != pc::MachineTime() ||
      limit.frameCount != s.frameCount || limit.framesPerSecond != s.framesPerSecond) {
    std::abort();
  }
  for (auto _ : state) {
    limit.Pass(screen.data());
    benchmark::ClobberMemory();
  }
}
void BM_MainLoopPass_Limit(benchmark::State& state) { PassesLimit<Restless>(state); }
BENCHMARK(BM_MainLoopPass_Limit)->Unit(benchmark::kMicrosecond);

// The same limit, the pointer read finding it moved.
void BM_MainLoopPassPointerMoving_Limit(benchmark::State& state) { PassesLimit<MovingPointer>(state); }
BENCHMARK(BM_MainLoopPassPointerMoving_Limit)->Unit(benchmark::kMicrosecond);

void BM_HeadlessDemoRun(benchmark::State& state) {
  testing_support::ScratchDir dir;
  const fs::path start = dir / "start";
  fs::copy(fs::path(TRESKO_SOURCE_DIR) / "demo", start, fs::copy_options::recursive);
  testing_support::WriteFile(dir / "events.txt", "at 10 key esc\n");
  const fs::path before = fs::current_path();
  fs::current_path(start);
  for (auto _ : state) {
    int status = cli::Run({"--headless", "--events", (dir / "events.txt").string()}, shell::StartUp);
    if (status != 0) state.SkipWithError("the run failed");
  }
  fs::current_path(before);
}
BENCHMARK(BM_HeadlessDemoRun)->Unit(benchmark::kMillisecond);

}  // namespace
