// The file watch of --watch: what counts as a change of the shell's files.
// The whole restart, with a change made while the shell runs in its window,
// is tests/hosts/sdl/watch.sh.
#include "cli/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/native/quit_signals.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// What comes and goes, and what the shell never reads, is no change; a
// script written is, and the watch asks the running shell to end.
TEST(FileWatch, OnlyTheShellsOwnFilesChangingCount) {
  StartDir start;
  cli::FileWatch watch(start.root().string());
  ASSERT_EQ(watch.Error(), "");
  WriteFile(start / "tmp" / "back 1", "a window's image");
  WriteFile(start / "desk" / ".boot.txt.swp", "an editor's swap file");
  WriteFile(start / "notes.txt", "beside the shell's files");
  // The listing file, and the empty file a missing picture leaves for an
  // instant, come and go.
  WriteFile(start / "DIRLIST.TXT", "listing");
  fs::remove(start / "DIRLIST.TXT");
  WriteFile(start / "gfx" / "missing.bmp", "");
  fs::remove(start / "gfx" / "missing.bmp");
  EXPECT_TRUE(watch.Changes().empty());
  WriteFile(start / "desk" / "hello.txt", "beep\n");
  EXPECT_EQ(watch.WaitForChange(), std::vector<std::string>{"desk/hello.txt"});
  EXPECT_TRUE(hosts::TakeQuitSignal()) << "the watch did not ask the shell to end";
}

TEST(FileWatch, AfterTheShellEndedAChangeOnlyEndsTheWait) {
  StartDir start;
  cli::FileWatch watch(start.root().string());
  watch.SessionEnded();
  start.Config(PlainConfig(7));
  fs::remove(start / "gfx");
  EXPECT_EQ(watch.WaitForChange(), (std::vector<std::string>{"gfx/", "tresko.ini"}));
  EXPECT_FALSE(hosts::TakeQuitSignal());
}

// A file's kind, size, time and inode tell its change; a folder's own time,
// which every file made in it moves, does not.
TEST(FileWatch, TheSnapshotNamesEachFile) {
  StartDir start;
  WriteFile(start / "gfx" / "back.bmp", "BM");
  const auto before = cli::FileWatch::Snapshot(start.root().string());
  std::vector<std::string> names;
  for (const auto& [name, signature] : before) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"desk/", "desk/boot.txt", "gfx/", "gfx/back.bmp", "tresko.ini"}));
  WriteFile(start / "gfx" / "x.bmp", "");
  fs::remove(start / "gfx" / "x.bmp");
  EXPECT_EQ(cli::FileWatch::Snapshot(start.root().string()), before);
}

}  // namespace
