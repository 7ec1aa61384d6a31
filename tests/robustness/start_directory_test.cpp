// Start directories as they come from someone else or meet another shell:
// folders that are links leading elsewhere, a second shell started in the
// same directory, a strict umask. Each either runs as it should or is
// refused at once with status 2 and a reason, touching nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos/names.h"
#include "robustness/tree_snapshot.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// What changed anywhere in the scratch tree, the test's own files left out.
std::vector<std::string> ChangedIn(const robustness::Snapshot& before, const fs::path& tree) {
  return robustness::Differences(before, robustness::Take(tree), [](const std::string& p) {
    return p == "events.txt" || p == "trace.txt" || p == "stderr.txt";
  });
}

TEST(StartFolders, LinksLeadingOutOfTheStartDirectoryAreRefused) {
  struct Case {
    const char* folder;  // as it is spelled in the start directory
    const char* target;  // relative to the scratch tree
  };
  const Case cases[] = {
      {"tmp", "home"},         {"desk", "home"},      {"gfx", "home"},
      {"TMP", "home"},         {"tmp", "start"},      {"tmp", "start/../home"},
      {"tmp", "start-other"},  // shares the start directory's name as a prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " -> " + c.target);
    StartDir start;
    start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
    WriteFile(start.dir / "home" / "precious.txt", "not the shell's");
    WriteFile(start.dir / "start-other" / "precious.txt", "not the shell's");
    const fs::path folder = start / c.folder;
    std::string real = c.folder;  // the folder the link takes the place of
    for (char& ch : real) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    fs::remove_all(start / real);
    fs::create_directory_symlink(start.dir / c.target, folder);
    const robustness::Snapshot before = robustness::Take(start.dir.path());
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: " + std::string(c.folder) + " in the start directory " + start.root().string() +
                         " is a symbolic link to " + fs::canonical(folder).string() +
                         ", outside the start directory: the shell's folders must lie inside it\n");
    EXPECT_TRUE(r.traceLines.empty()) << r.trace;
    const std::vector<std::string> changed = ChangedIn(before, start.dir.path());
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// The shell follows no link to a folder: one that stays inside is refused
// too, since a swap of its target while the shell runs would lead the
// shell's deletes wherever the link then leads.
TEST(StartFolders, LinksLeadingInsideTheStartDirectoryAreRefused) {
  struct Case {
    const char* folder;
    const char* target;  // relative to the start directory; "" for a link that leads nowhere
  };
  const Case cases[] = {{"tmp", "scratch/space"}, {"gfx", "scratch/space"}, {"tmp", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " -> " + c.target);
    StartDir start;
    start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
    WriteFile(start / "scratch" / "space" / "kept.txt", "the user's");
    fs::remove_all(start / c.folder);
    fs::create_directory_symlink(*c.target ? c.target : "nowhere", start / c.folder);
    const robustness::Snapshot before = robustness::Take(start.dir.path());
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
    EXPECT_EQ(r.status, 2);
    const std::string led = *c.target ? (start.root() / c.target).string() : "nowhere";
    EXPECT_EQ(r.err, "tresko: " + std::string(c.folder) + " in the start directory " + start.root().string() +
                         " is a symbolic link to " + led +
                         ": the shell follows no link to a folder, so its folders must be directories of their own "
                         "in it\n");
    EXPECT_TRUE(r.traceLines.empty()) << r.trace;
    const std::vector<std::string> changed = ChangedIn(before, start.dir.path());
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// Links that stay inside but would have shutdown empty the user's scripts
// or pictures along with tmp.
TEST(StartFolders, TmpSharingAFolderWithDeskOrGfxIsRefused) {
  struct Case {
    const char* link;    // the folder made a link
    const char* target;  // relative to the start directory
    const char* shared;  // the folder tmp would be
  };
  const Case cases[] = {{"tmp", "desk", "desk"}, {"tmp", "gfx", "gfx"}, {"desk", "tmp", "desk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    StartDir start;
    start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
    WriteFile(start / "gfx" / "picture.bmp", "the user's");
    fs::rename(start / c.link, start / "moved");
    if (std::string(c.link) == "desk") fs::rename(start / "moved", start / c.target);  // the scripts stay
    fs::create_directory_symlink(c.target, start / c.link);
    const robustness::Snapshot before = robustness::Take(start.dir.path());
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: tmp in the start directory " + start.root().string() + " leads to " + c.shared +
                         ", which the shell would empty at shutdown\n");
    const std::vector<std::string> changed = ChangedIn(before, start.dir.path());
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// A run while another process holds the start directory's lock, as a
// running shell does, is refused; once the lock is gone the run works.
TEST(OneShellPerDirectory, ASecondShellIsRefusedAtOnceTouchingNothing) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
  WriteFile(start / "tmp" / "back 1", std::string(32968, 'x'));  // the first shell's window
  const int held = open(start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const robustness::Snapshot before = robustness::Take(start.dir.path());
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tresko: another tresko is running in the start directory " + start.root().string() + "\n");
  EXPECT_TRUE(r.traceLines.empty()) << r.trace;
  const std::vector<std::string> changed = ChangedIn(before, start.dir.path());
  EXPECT_TRUE(changed.empty()) << changed.front();
  close(held);
  r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(start / "tmp"));
}

pid_t StartShell(const StartDir& start, const fs::path& events, const fs::path& err, const char* maxTime) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(start.root().c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(120);
    execl(TRESKO_BINARY, TRESKO_BINARY, "--headless", "--events", events.c_str(), "--max-time", maxTime,
          static_cast<char*>(nullptr));
    _exit(122);
  }
  return child;
}

int ExitStatus(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Real processes: a shell killed outright leaves its lock to the kernel,
// which drops it, and its files to the next shell, which cleans them.
TEST(OneShellPerDirectory, AKilledShellsLockGoesWithIt) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
  WriteFile(start.dir / "idle.txt", "");
  const pid_t first = StartShell(start, start.dir / "idle.txt", start.dir / "first.err", "1000000");
  ASSERT_GT(first, 0);
  struct KillOnFailure {
    pid_t pid;
    ~KillOnFailure() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } guard{first};
  // The window's files appear once the first shell runs (and so holds the lock).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(start / "tmp" / "front 1") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(start / "tmp" / "front 1")) << ReadFile(start.dir / "first.err");

  RunResult second = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("another tresko is running"), std::string::npos) << second.err;
  EXPECT_TRUE(fs::exists(start / "tmp" / "back 1"));

  kill(first, SIGKILL);
  EXPECT_EQ(ExitStatus(first), 128 + SIGKILL);
  guard.pid = 0;
  RunResult third = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_TRUE(fs::is_empty(start / "tmp"));
  EXPECT_FALSE(fs::exists(start / "DIRLIST.TXT"));
}

// Shells started together in one directory: each runs or is refused; none
// ends in an error over files another one changed.
TEST(OneShellPerDirectory, SimultaneousStartsNeverSpoilEachOther) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    StartDir start;
    start.Desk("boot.txt", "newwin 0 10 10 t\r\nnewwin 1 100 100 u\r\n");
    WriteFile(start.dir / "events.txt", Key(kDesktopReady + 11, "esc"));
    std::vector<pid_t> shells;
    for (int k = 0; k < 4; ++k) {
      shells.push_back(StartShell(start, start.dir / "events.txt",
                                  start.dir / ("shell" + std::to_string(k) + ".err"), "60"));
    }
    int ran = 0;
    for (int k = 0; k < 4; ++k) {
      const int status = ExitStatus(shells[k]);
      const std::string err = ReadFile(start.dir / ("shell" + std::to_string(k) + ".err"));
      EXPECT_TRUE(status == 0 || (status == 2 && err.find("another tresko is running") != std::string::npos))
          << "status " << status << ": " << err;
      ran += status == 0;
    }
    EXPECT_GE(ran, 1);
    EXPECT_TRUE(fs::is_empty(start / "tmp"));
    EXPECT_FALSE(fs::exists(start / "DIRLIST.TXT"));
  }
}

// Under a strict umask the shell's own files are still its own to delete:
// the listing and the windows' files go, and the next run works too.
TEST(StrictUmask, TheShellsOwnFilesStayDeletable) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
  const mode_t saved = umask(0277);
  RunResult first = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  RunResult second = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  umask(saved);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(fs::exists(start / "DIRLIST.TXT"));
  EXPECT_TRUE(fs::is_empty(start / "tmp"));
}

}  // namespace
