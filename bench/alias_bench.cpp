// A headless start-up to Escape with 16,000 desk files whose names share
// their first six characters ("camera picture 1.txt" ...), each listed under
// an alias, beside the same start-up with 16,000 valid short names.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/run.h"
#include "shell/startup.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDeskFiles = 16000;

void StartUpWith(benchmark::State& state, std::string (*name)(int)) {
  testing_support::StartDir start;
  for (int i = 1; i <= kDeskFiles; ++i) {
    const int fd = open((start / "desk" / name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "rem\n", 4) != 4) state.SkipWithError("cannot make the desk");
    close(fd);
  }
  testing_support::WriteFile(start.dir / "events.txt", "at 10 key esc\n");
  const fs::path before = fs::current_path();
  fs::current_path(start.root());
  for (auto _ : state) {
    if (platform::Run({"--headless", "--events", (start.dir / "events.txt").string()}, tresko::StartUp) != 0) {
      state.SkipWithError("the run failed");
    }
  }
  fs::current_path(before);
}

void BM_StartUp16000Aliases(benchmark::State& state) {
  StartUpWith(state, [](int i) { return std::string("camera picture ").append(std::to_string(i)).append(".txt"); });
}
BENCHMARK(BM_StartUp16000Aliases)->Unit(benchmark::kMillisecond);

void BM_StartUp16000Aliases_Limit(benchmark::State& state) {
  StartUpWith(state, [](int i) { return std::string("S").append(std::to_string(i)).append(".TXT"); });
}
BENCHMARK(BM_StartUp16000Aliases_Limit)->Unit(benchmark::kMillisecond);

}  // namespace
