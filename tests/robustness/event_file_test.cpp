// Event files as a careless or hostile user gives them: huge, endless, or
// read where memory runs short. Each is refused before the run with status 2
// and a reason, or runs in memory bounded by its longest line; nothing ends
// in an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "cli/run.h"
#include "pc/session/events.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// Only what is held whole has a size limit: a pipe or a device, and a file
// out of time order, which is sorted first; and no line may be longer.
TEST(EventFileLimits, FilesPastTheLimitAreRefusedBeforeTheRun) {
  struct Case {
    const char* name;
    std::string head;     // the file's first bytes; zeros follow
    size_t past = 1;      // the bytes past the limit: the file's, or with the head's the last line's
    std::string message;  // FILE stands for the file's path
  };
  const std::string limit = std::to_string(pc::kMaxEventFileBytes >> 20) + " MB";
  const Case cases[] = {
      {"an endless device", "", 1, "the event file /dev/zero is larger than " + limit},
      {"a line longer than the limit", Key(kDesktopReady + 11, "esc"), 1 + Key(kDesktopReady + 11, "esc").size(),
       "FILE: line 2: longer than " + limit},
      {"out of time order and larger than the limit",
       Key(kDesktopReady + 11, "esc") + Key(kDesktopReady + 10, "a") + "# ", 1,
       "the event file FILE is not in time order (line 2 comes before the event above it) and larger than " + limit +
           ", the most that is sorted: sort its lines by time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    std::string path = "/dev/zero";
    if (!c.head.empty()) {
      path = (start.dir / "big.txt").string();
      WriteFile(path, c.head);
      fs::resize_file(path, pc::kMaxEventFileBytes + c.past);  // the rest reads as zeros
    }
    std::string message = c.message;
    for (size_t at; (at = message.find("FILE")) != std::string::npos;) message.replace(at, 4, path);
    RunResult r = RunHeadless(start.root(), "", {"--events", path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: " + message + "\n");
    EXPECT_TRUE(r.traceLines.empty()) << r.trace;
  }
}

// Out of memory before the run is a message and status 2, never an abort.
TEST(EventFileLimits, OutOfMemoryBeforeTheRunIsReported) {
  struct Case {
    const char* name;
    cli::WindowHostMaker maker;
    std::string message;
  };
  const Case cases[] = {
      {"out of memory", [](const cli::Options&, std::string&) -> std::unique_ptr<pc::Host> { throw std::bad_alloc(); },
       "tresko: out of memory\n"},
      {"a fault of the program's own",
       [](const cli::Options&, std::string&) -> std::unique_ptr<pc::Host> { throw std::runtime_error("no host"); },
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
    const int status = cli::Run({}, shell::StartUp, c.maker);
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

// A file in time order is read as the run goes, whatever its length, in the
// memory of its longest line: a recording of a long type line, one key a line,
// is larger than what is held whole and replays; the type line itself runs
// in little more than its own length.
TEST(EventFileLimits, LongFilesRunInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own memory would be measured";
#else
  struct Case {
    const char* name;
    size_t typed;   // the type line's length
    bool recorded;  // replayed from the run's recording, not run itself
    long peakKb;    // the most the process may hold
  };
  const Case cases[] = {
      {"a 10 MB type line", 10'000'000, false, 30 << 10},
      {"the recording of a 3.6 MB type line", 3'600'000, true, 30 << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    const fs::path typed = start.dir / "type.txt", recording = start.dir / "type.rec";
    WriteFile(typed, Type(kDesktopReady + 11, std::string(c.typed, 'x')) + Key(kDesktopReady + 21, "esc"));
    fs::path events = typed;
    if (c.recorded) {
      RunResult r = RunHeadless(start.root(), "", {"--events", typed.string(), "--record", recording.string()});
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_GT(fs::file_size(recording), pc::kMaxEventFileBytes);
      events = recording;
    }
    const fs::path err = start.dir / "stderr.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(start.root().c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(120);
      execl(TRESKO_BINARY, TRESKO_BINARY, "--headless", "--events", events.c_str(), "--max-time", "60",
            static_cast<char*>(nullptr));
      _exit(122);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << ReadFile(err);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
    if (c.recorded) {
      EXPECT_NE(ReadFile(err).find(", 0 differ\n"), std::string::npos) << ReadFile(err);
    }
    EXPECT_LT(usage.ru_maxrss, c.peakKb);
  }
#endif
}

}  // namespace
