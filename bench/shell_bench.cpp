// The main loop's pass (its retrace waits cost nothing on the virtual clock)
// beside drawing the status line once, and a headless run of the bundled
// desktop from start to Escape.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/run.h"
#include "base/tables.h"
#include "display/text_renderer.h"
#include "hosts/null_host.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

// A null host that never rests: the machine makes every pass, with every
// other fast path taken.
class Restless final : public platform::NullHost {
 public:
  Restless() : NullHost(platform::ScriptSource({}), 12 * 3600, -1) {}
  int64_t Idle(int64_t /*until*/) override { return Now() + 1; }
};

// Every pass made: an idle machine would rest through the passes that
// follow.
void BM_MainLoopPass(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  Restless host;
  platform::BootMachine(host, {});
  platform::MouseReset();
  platform::SetMode(12);
  for (auto _ : state) tresko::MainLoopPass();
}
BENCHMARK(BM_MainLoopPass)->Unit(benchmark::kMicrosecond);

void BM_MainLoopPass_Limit(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  for (auto _ : state) {
    platform::FillBox(260, 390, 400, 398, 0);
    tresko::DrawText(250, 390, tresko::StatusText(), 15, 0);
  }
}
BENCHMARK(BM_MainLoopPass_Limit)->Unit(benchmark::kMicrosecond);

void BM_HeadlessDemoRun(benchmark::State& state) {
  testing_support::ScratchDir dir;
  const fs::path start = dir / "start";
  fs::copy(fs::path(TRESKO_SOURCE_DIR) / "demo", start, fs::copy_options::recursive);
  testing_support::WriteFile(dir / "events.txt", "at 10 key esc\n");
  const fs::path before = fs::current_path();
  fs::current_path(start);
  for (auto _ : state) {
    int status = platform::Run({"--headless", "--events", (dir / "events.txt").string()}, tresko::StartUp);
    if (status != 0) state.SkipWithError("the run failed");
  }
  fs::current_path(before);
}
BENCHMARK(BM_HeadlessDemoRun)->Unit(benchmark::kMillisecond);

}  // namespace
