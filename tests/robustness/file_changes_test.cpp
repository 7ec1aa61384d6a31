// Files changed while the shell runs, as a hostile or unlucky user changes
// them, tried on the program itself: each change is made while the shell
// waits at a known point (blocked opening a FIFO, or idle with its window
// open), and the run then either goes on unharmed or ends with a status
// other than 0 and a message; nothing outside the start directory changes
// that the run was not asked to write. The same gaps, closed one by one
// without a process of their own, are tests/cli/named_files_test.cpp,
// tests/pc/dos/start_directory_test.cpp and the EventFileSources tests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos/names.h"
#include "robustness/tree_snapshot.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The program, started in `dir` with `args`, its standard error in `err`;
// a run in the window has SDL's dummy drivers, and the real clock.
class Shell {
 public:
  Shell(const fs::path& dir, const std::vector<std::string>& args, const fs::path& err) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(120);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> argv{const_cast<char*>(TRESKO_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TRESKO_BINARY, argv.data());
      _exit(122);
    }
  }
  ~Shell() {
    if (pid_ > 0 && kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
  }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Until the shell waits in the kernel at `where` (its wait channel), or
  // until `ready` says so; false after a minute.
  bool WaitsAt(const std::string& where) const {
    return Until([&] { return ReadFile("/proc/" + std::to_string(pid_) + "/wchan") == where; });
  }
  static bool Until(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  // The exit status, or 128 + the signal that ended it; -1 for a shell
  // still running after a minute, which is ended then.
  int Status() {
    int status = 0;
    const pid_t pid = pid_;
    if (!Until([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// Reads a FIFO to its end on a thread of its own, once it is opened.
class Drain {
 public:
  explicit Drain(const fs::path& fifo)
      : thread_([fifo] {
          const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
          char buffer[4096];
          while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
          }
          if (fd >= 0) close(fd);
        }) {}
  ~Drain() { thread_.join(); }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

 private:
  std::thread thread_;
};

// Words of a case: START for the start directory, OUT for the scratch
// directory beside it.
std::string Spelled(std::string text, const StartDir& start) {
  for (const auto& [word, path] : {std::pair{"START", start.root()}, std::pair{"OUT", start.dir.path()}}) {
    for (size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, std::string(word).size(), path);
  }
  return text;
}

// What changed in the scratch tree outside tmp/, the test's own files left out.
std::vector<std::string> ChangedOutsideTmp(const robustness::Snapshot& before, const StartDir& start) {
  return robustness::Differences(before, robustness::Take(start.dir.path()), [](const std::string& p) {
    return p == "trace.fifo" || p == "stderr.txt" || p == "start/tmp" || p.rfind("start/tmp/", 0) == 0;
  });
}

// The event file and the shots, changed after the check before the run: the
// run is held at the opening of its trace, a FIFO, which comes after the
// event file has been read and checked, while the change is made.
TEST(FileChanges, EventFileAndShotsChangedAfterTheirCheck) {
  struct Case {
    const char* name;
    bool shot, screenshot;  // a shot into OUT/shots first; a --screenshot there
    std::function<void(const StartDir&)> change;
    int status;
    std::string message;  // standard error, START and OUT spelled out
  };
  const std::string events = Key(kDesktopReady + 1, "a") + Key(kDesktopReady + 2, "esc");
  const std::string changed = "tresko: the event file OUT/events.txt changed during the run: it was cut short or "
                              "written over since its check\ntresko: the run itself ended with status 0\n";
  const auto swapShots = [](const StartDir& s) {
    fs::rename(s.dir / "shots", s.dir / "moved");
    fs::create_directory_symlink(s / "tmp", s.dir / "shots");
  };
  const Case cases[] = {
      {"a shot line added, over a script", false, false,
       [](const StartDir& s) {
         std::FILE* f = std::fopen((s.dir / "events.txt").c_str(), "a");
         std::fputs(Shot(kDesktopReady + 1.5, s / "desk" / "boot.txt").c_str(), f);
         std::fclose(f);
       },
       2,
       "tresko: OUT/events.txt: line 3: the shot START/desk/boot.txt would be in desk/, where every file is a script "
       "and an icon of the desktop: name a file outside it\ntresko: the run itself ended with status 0\n"},
      {"cut short after its first line", false, false,
       [&](const StartDir& s) { fs::resize_file(s.dir / "events.txt", events.find('\n') + 1); }, 2, changed},
      {"written over in place", false, false,
       [&](const StartDir& s) {
         std::string text = events;
         text[text.find("key a") + 4] = 'b';
         WriteFile(s.dir / "events.txt", text);
       },
       2, changed},
      {"a shot's folder swapped for a link into tmp/", true, false, swapShots, 2,
       "tresko: OUT/events.txt: line 1: the shot OUT/shots/s.png would be in tmp/, which the shell empties when it "
       "ends: name a file outside it\ntresko: the run itself ended with status 0\n"},
      {"the screenshot's folder swapped for a link into tmp/: it lands where it was checked", false, true, swapShots,
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
    fs::create_directory(start.dir / "shots");
    WriteFile(start.dir / "events.txt", (c.shot ? Shot(kDesktopReady + 0.5, start.dir / "shots" / "s.png") : "") + events);
    const fs::path fifo = start.dir / "trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = {"--headless", "--events", (start.dir / "events.txt").string(),
                                     "--trace",    fifo.string(),  "--max-time", "60"};
    if (c.screenshot) args.insert(args.end(), {"--screenshot", (start.dir / "shots" / "end.png").string()});
    Shell shell(start.root(), args, start.dir / "stderr.txt");
    ASSERT_TRUE(shell.WaitsAt("wait_for_partner")) << ReadFile(start.dir / "stderr.txt");
    c.change(start);
    const robustness::Snapshot before = robustness::Take(start.dir.path());
    {
      Drain trace(fifo);
      EXPECT_EQ(shell.Status(), c.status);
    }
    EXPECT_EQ(ReadFile(start.dir / "stderr.txt"), Spelled(c.message, start));
    EXPECT_TRUE(fs::is_empty(start / "tmp"));
    EXPECT_EQ(ReadFile(start / "desk" / "boot.txt"), "newwin 0 10 10 t\r\n");
    const std::vector<std::string> outside = ChangedOutsideTmp(before, start);
    EXPECT_EQ(outside, c.screenshot ? std::vector<std::string>{"added moved/end.png"} : std::vector<std::string>{});
  }
}

// A FIFO as the event file, whichever side opens it first: the events come
// through and the run ends as they say.
TEST(FileChanges, AFifoForTheEventFileWorksWhicheverSideOpensFirst) {
  // A writer whose reader went would end the test with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  for (const bool writerFirst : {true, false}) {
    SCOPED_TRACE(writerFirst ? "the writer first" : "the shell first");
    StartDir start;
    const fs::path fifo = start.dir / "events.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool written = false;
    auto write = [&] {
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      const std::string text = Key(kDesktopReady + 1, "esc");
      written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
    };
    std::thread writer;
    if (writerFirst) writer = std::thread(write);
    // The writer waits for its reader in the kernel before the shell starts.
    if (writerFirst) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Shell shell(start.root(), {"--headless", "--events", fifo.string(), "--max-time", "60"}, start.dir / "stderr.txt");
    if (!writerFirst) {
      ASSERT_TRUE(shell.WaitsAt("wait_for_partner"));
      writer = std::thread(write);
    }
    EXPECT_EQ(shell.Status(), 0) << ReadFile(start.dir / "stderr.txt");
    writer.join();
    EXPECT_TRUE(written);
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

// The start directory changed while the shell runs in its window, idle
// with a window open or with the saver on: the change is made, then the
// shell is asked to end (SIGTERM) and runs its shutdown.
TEST(FileChanges, TheStartDirectoryChangedWhileTheShellRuns) {
  struct Case {
    const char* name;
    const char* start;  // the start directory's name
    bool saver;         // the change is made while the saver runs, else with the window open
    std::function<void(const fs::path& start, const fs::path& outside)> change;
    int status;
    std::string message;  // START for the start directory as the shell spells it
  };
  const Case cases[] = {
      {"tmp swapped for a link to a folder outside", "start", false,
       [](const fs::path& s, const fs::path& o) {
         fs::rename(s / "tmp", o / "old-tmp");
         fs::create_directory_symlink(o, s / "tmp");
       },
       1,
       "Path/File access error: delete START\\tmp\\*.*\n" + std::string("START/tmp") +
           " is a symbolic link: the shell follows no link to a folder\n"},
      {"the start directory removed beside a folder that differs in case", "Start", true,
       [](const fs::path& s, const fs::path&) {
         fs::remove_all(s);
         WriteFile(s.parent_path() / "start" / "tmp" / "screen.scr", "the twin's");
       },
       1,
       "Path not found: open for binary START\\tmp\\screen.scr\n"
       "tresko: the start directory START was removed while the shell ran: its files went with it, and nothing "
       "outside it was touched\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir made;
    const fs::path start = made.dir / c.start;
    if (start != made.root()) fs::rename(made.root(), start);
    // The saver starts after three seconds with the desktop focused (no
    // window open), and saves and restores the screen in tmp/.
    WriteFile(start / "tresko.ini", "12\r\n-\r\n0\r\nback.bmp\r\nicon.bmp\r\n1\r\n0.05\r\n");
    WriteFile(start / "desk" / "boot.txt", c.saver ? "rem\r\n" : "newwin 0 10 10 t\r\n");
    const fs::path outside = made.dir / "outside";
    WriteFile(outside / "precious.txt", "the user's");
    Shell shell(start, {}, made.dir / "stderr.txt");
    const fs::path waited = start / "tmp" / (c.saver ? "screen.scr" : "front 1");
    ASSERT_TRUE(Shell::Until([&] { return fs::exists(waited); })) << ReadFile(made.dir / "stderr.txt");
    c.change(start, outside);
    const robustness::Snapshot before = robustness::Take(made.dir.path());
    shell.Signal(SIGTERM);
    EXPECT_EQ(shell.Status(), c.status);
    std::string message = c.message;
    for (const std::string word : {"START/", "START\\", "START "}) {
      const std::string spelled = word.back() == '\\' ? pc::DosSpelling(start.string()) : start.string();
      for (size_t at; (at = message.find(word)) != std::string::npos;) {
        message.replace(at, word.size() - 1, spelled);
      }
    }
    EXPECT_EQ(ReadFile(made.dir / "stderr.txt"), message);
    const std::vector<std::string> changed = robustness::Differences(
        before, robustness::Take(made.dir.path()), [](const std::string& p) { return p == "stderr.txt"; });
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// --watch starts the shell again only where a plain start would: a tmp/
// made a link to a folder outside while the shell ran is refused at the
// restart, and nothing there is written or deleted.
TEST(FileChanges, TheWatchStartsAgainOnlyWhereAPlainStartWould) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
  const fs::path outside = start.dir / "outside";
  WriteFile(outside / "precious.txt", "the user's");
  Shell shell(start.root(), {"--watch"}, start.dir / "stderr.txt");
  ASSERT_TRUE(Shell::Until([&] { return fs::exists(start / "tmp" / "front 1"); })) << ReadFile(start.dir / "stderr.txt");
  fs::rename(start / "tmp", start.dir / "old-tmp");
  fs::create_directory_symlink(outside, start / "tmp");
  const robustness::Snapshot before = robustness::Take(start.dir.path());
  start.Desk("new.txt", "rem\r\n");  // the change the watch starts the shell again for
  EXPECT_EQ(shell.Status(), 2);
  const std::string err = ReadFile(start.dir / "stderr.txt");
  EXPECT_NE(err.find("tresko: desk/new.txt changed: the shell starts again\n"
                     "tresko: tmp in the start directory " +
                     start.root().string() + " is a symbolic link to " + outside.string() +
                     ", outside the start directory: the shell's folders must lie inside it\n"),
            std::string::npos)
      << err;
  const std::vector<std::string> changed =
      robustness::Differences(before, robustness::Take(start.dir.path()),
                              [](const std::string& p) { return p == "stderr.txt" || p.rfind("start/desk", 0) == 0; });
  EXPECT_TRUE(changed.empty()) << changed.front();
}

}  // namespace
