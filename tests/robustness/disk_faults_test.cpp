// Faults of the disk: the shell ends with the run-time error that names the
// failure and the file, and leaves everything outside tmp/ (and the listing
// file it was writing) as it was. A window's image file that is cut short or
// replaced by one of another size is reported, never drawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/machine/errors.h"
#include "pc/machine/video.h"
#include "robustness/tree_snapshot.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"
#include "windows/window_command.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// While it lives, writes that would make a file longer than `bytes` fail as
// they do on a full disk: the kernel's file size limit, its signal ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t savedSignal_ = SIG_DFL;
};

struct DiskFault {
  const char* name;
  std::function<void(StartDir&)> arrange;
  const char* boot;
  std::string events;
  std::string message;  // the report's first words; the file name follows
  std::string file;     // relative to the start directory
  bool relativeName = false;         // the shell names the file relative to the start directory
  rlim_t diskSpace = RLIM_INFINITY;  // bytes a file may hold
  bool hint = false;                 // a second line says what a start directory holds
};

TEST(DiskFaults, EndWithTheErrorThatNamesThem) {
  const DiskFault cases[] = {
      {"tmp missing", [](StartDir& s) { fs::remove_all(s / "tmp"); }, "newwin 0 10 10 t\n", "",
       "Path not found: save image", "tmp/back 1", false, RLIM_INFINITY, true},
      {"tmp read-only", [](StartDir& s) { chmod((s / "tmp").c_str(), 0555); }, "newwin 0 10 10 t\n", "",
       "Path/File access error: save image", "tmp/back 1"},
      {"disk full when a window image is saved", [](StartDir&) {}, "newwin 0 10 10 t\n", "",
       "Disk full: save image", "tmp/back 1", false, 20000},
      {"disk full when the listing is written",
       [](StartDir& s) {
         for (int i = 0; i < 100; ++i) s.Desk("script" + std::to_string(i) + ".txt", "rem\n");
       },
       "rem\n", "", "Disk full: write", "DIRLIST.TXT", true, 2000},
      {"a read-only file in tmp at shutdown",
       [](StartDir& s) {
         WriteFile(s / "tmp" / "keep.txt", "kept");
         chmod((s / "tmp" / "keep.txt").c_str(), 0444);
       },
       "newwin 0 10 10 t\n", Key(kDesktopReady + 2, "esc"), "Path/File access error: delete", "tmp/keep.txt"},
  };
  for (const DiskFault& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    start.Desk("boot.txt", c.boot);
    c.arrange(start);
    robustness::Snapshot before = robustness::Take(start.root());
    RunResult r;
    {
      FileSizeLimit limit(c.diskSpace);
      r = RunHeadless(start.root(), c.events, {"--max-time", "30"});
    }
    EXPECT_EQ(r.status, 1);
    const std::string report = c.message + " " + (c.relativeName ? c.file : DosPathOf(start.root() / c.file));
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), report + "\n");
    EXPECT_EQ(r.err.find("\ntresko runs in its start directory, which holds ") != std::string::npos, c.hint) << r.err;
    EXPECT_TRUE(r.Has("error " + report)) << r.trace;
    std::vector<std::string> changed = robustness::Differences(
        before, robustness::Take(start.root()), [](const std::string& p) { return p.rfind("tmp", 0) == 0 || p == "DIRLIST.TXT"; });
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

TEST(DiskFaults, ReadOnlyFileInTmpKeepsEverythingThere) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 10 10 t\n");
  WriteFile(start / "tmp" / "keep.txt", "kept");
  chmod((start / "tmp" / "keep.txt").c_str(), 0444);
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 2, "esc"), {"--max-time", "30"});
  ASSERT_EQ(r.status, 1);
  // Nothing was deleted before the refusal.
  EXPECT_EQ(ReadFile(start / "tmp" / "keep.txt"), "kept");
  EXPECT_TRUE(fs::exists(start / "tmp" / "back 1"));
  EXPECT_TRUE(fs::exists(start / "tmp" / "front 1"));
}

// A window's background file of the wrong size is refused before anything
// is put on the screen.
TEST(DiskFaults, WindowImageOfAnotherSizeIsReported) {
  struct Case {
    const char* name;
    size_t bytes;
    const char* error;
  };
  const Case cases[] = {
      {"cut short", 1000, pc::kInputPastEnd},
      {"empty", 0, pc::kInputPastEnd},
      {"one byte short", shell::kImageFileBytes - 1, pc::kInputPastEnd},
      {"one byte long", shell::kImageFileBytes + 1, pc::kIllegalFunctionCall},
      {"much longer", 100000, pc::kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BootedMachine m(12);
    PaintPattern();
    shell::ShellState.currentProgram = 1;
    shell::WindowCommand("open", 0, 100, 80, 320, 200, "t");
    const std::vector<uint8_t> withWindow = Screen();
    const fs::path back = m.start / "tmp" / "back 1";
    fs::resize_file(back, c.bytes);
    try {
      shell::WindowCommand("close", 0, 0, 0, 0, 0, "");
      ADD_FAILURE() << "no error";
    } catch (const pc::RuntimeError& e) {
      EXPECT_EQ(e.name(), c.error);
      EXPECT_EQ(e.file(), shell::BackFile(1));
    }
    EXPECT_TRUE(ScreenIs(withWindow)) << "the window's place was drawn over";
  }
}

}  // namespace
