// Event files as a careless or hostile user gives them: huge, endless, or
// read where memory runs short. Each is refused before the run with status 2
// and a reason, or runs in memory proportional to its size; nothing ends in
// an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/events.h"
#include "platform/run.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

TEST(EventFileLimits, FilesPastTheLimitAreRefusedBeforeTheRun) {
  struct Case {
    const char* name;
    std::string path;  // empty: a file of the limit's size plus one byte
  };
  StartDir start;
  const fs::path big = start.dir / "big.txt";
  {
    std::ofstream out(big);
    out << Key(kDesktopReady + 11, "esc");
  }
  fs::resize_file(big, platform::kMaxEventFileBytes + 1);  // the rest reads as zeros
  for (const Case& c : {Case{"a file one byte too large", big.string()}, Case{"an endless device", "/dev/zero"}}) {
    SCOPED_TRACE(c.name);
    RunResult r = RunHeadless(start.root(), "", {"--events", c.path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: the event file " + c.path + " is larger than 64 MB\n");
    EXPECT_TRUE(r.traceLines.empty()) << r.trace;
  }
}

// Out of memory before the run is a message and status 2, never an abort.
TEST(EventFileLimits, OutOfMemoryBeforeTheRunIsReported) {
  struct Case {
    const char* name;
    platform::WindowHostMaker maker;
    std::string message;
  };
  const Case cases[] = {
      {"out of memory",
       [](const platform::Options&, std::string&) -> std::unique_ptr<platform::Host> { throw std::bad_alloc(); },
       "tresko: out of memory\n"},
      {"a fault of the program's own",
       [](const platform::Options&, std::string&) -> std::unique_ptr<platform::Host> {
         throw std::runtime_error("no host");
       },
       "tresko: internal error: no host\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    const fs::path err = start.dir / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* file = std::fopen(err.c_str(), "w");
    dup2(fileno(file), 2);
    const fs::path before = fs::current_path();
    fs::current_path(start.root());
    const int status = platform::Run({}, tresko::StartUp, c.maker);
    fs::current_path(before);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ReadFile(err), c.message);
  }
}

// The whole program under a limit on its address space: a 10 MB "type" line
// once took 1.6 GB and ended in an uncaught exception; now it is a few tens
// of megabytes and the run ends normally.
TEST(EventFileLimits, ATenMegabyteTypeLineRunsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  StartDir start;
  const fs::path events = start.dir / "type.txt";
  {
    std::ofstream out(events);
    out << "at 20 type " << std::string(10'000'000, 'x') << "\nat 30 key esc\n";
  }
  const fs::path err = start.dir / "stderr.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{400u << 20, 400u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0 || chdir(start.root().c_str()) != 0) _exit(120);
    if (!std::freopen(err.c_str(), "w", stderr)) _exit(121);
    execl(TRESKO_BINARY, TRESKO_BINARY, "--headless", "--events", events.c_str(), "--max-time", "60",
          static_cast<char*>(nullptr));
    _exit(122);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << ReadFile(err);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
#endif
}

}  // namespace
