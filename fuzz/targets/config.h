// Fuzz target: any bytes as tresko.ini, through the whole start-up and the
// shell's end. The boot script ends the shell at once, so every input is a
// short run; it may end in a run-time error (a mode that cannot be shown, an
// empty file) but never in a crash, a hang or a write outside the start
// directory's tmp.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/run.h"
#include "shell/startup.h"
#include "support/shell_run.h"

namespace fuzz_targets {

inline int FuzzConfig(const uint8_t* data, size_t size) {
  testing_support::StartDir start;
  testing_support::WriteFile(start / "tresko.ini", std::string(reinterpret_cast<const char*>(data), size));
  start.Desk("boot.txt", "system\n");
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(start.root());
  // The run's reports are expected; keep them out of the fuzzer's output.
  int saved = dup(2);
  int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 2);
  close(quiet);
  int status = cli::Run({"--headless", "--max-time", "40"}, shell::StartUp);
  dup2(saved, 2);
  close(saved);
  std::filesystem::current_path(before);
  if (status != 0 && status != 1) std::abort();  // 3 would mean the run hung on something
  return 0;
}

}  // namespace fuzz_targets
