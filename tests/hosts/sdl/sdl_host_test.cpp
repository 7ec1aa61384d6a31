// The real program on the sdl host, with SDL's dummy drivers so that it
// needs no display: start-up runs in real time and the boot script shuts the
// shell down at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/shell_run.h"

namespace {

using namespace testing_support;

TEST(SdlHost, BootsAndShutsDownWithoutADisplay) {
  StartDir start;
  start.Desk("boot.txt", "system\r\n");
  WriteFile(start / "tmp" / "back 1", "left over");
  WriteFile(start / "tmp" / "SCREEN.SCR", "left over");
  const fs::path err = start.dir / "stderr.txt";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(start.root().c_str()) != 0) _exit(120);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::freopen(err.c_str(), "w", stderr)) _exit(121);
    execl(TRESKO_BINARY, TRESKO_BINARY, static_cast<char*>(nullptr));
    _exit(122);
  }
  // Start-up takes about 9 seconds and shutdown 2 more; allow plenty.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the program did not end by itself";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
  EXPECT_TRUE(fs::is_empty(start / "tmp"));
  EXPECT_FALSE(fs::exists(start / "DIRLIST.TXT"));
}

}  // namespace
