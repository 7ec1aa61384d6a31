// The files a run is given by name, changed between their check and their
// use: each is opened where it was checked, and checked again once open,
// before a byte is written. The whole runs are tests/robustness/outputs_test
// and file_changes_test; here the gap between check and open is the test's.
#include "cli/named_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Named {
  StartDir start;
  fs::path out = start.dir / "out";
  pc::HostDir held{open(start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), start.root().string()};
  Named() {
    WriteFile(out / "kept.txt", "the user's");
    WriteFile(start / "gfx" / "back.bmp", "BM the user's picture");
  }
};

// What changes between the check and the open, and what the open then does.
struct Gap {
  const char* name;
  const char* what;  // "the trace", ... as Add names it
  bool output;
  const char* file;  // relative to out/
  std::function<void(Named&)> change;
  std::string error;  // Open's, OUT for out/; "" when it opens
};

const Gap kGaps[] = {
    {"a hard link to a script put where a new output was checked", "the trace", true, "new.txt",
     [](Named& n) { fs::create_hard_link(n.start / "desk" / "boot.txt", n.out / "new.txt"); },
     "the trace OUT/new.txt is the same file as desk/boot.txt, which the shell reads: name another file"},
    {"a hard link to a picture put in an output's place", "the screenshot", true, "kept.txt",
     [](Named& n) {
       fs::remove(n.out / "kept.txt");
       fs::create_hard_link(n.start / "gfx" / "back.bmp", n.out / "kept.txt");
     },
     "the screenshot OUT/kept.txt is the same file as gfx/back.bmp, which the shell reads: name another file"},
    {"a symbolic link put in an output's place", "the recording", true, "kept.txt",
     [](Named& n) {
       fs::remove(n.out / "kept.txt");
       fs::create_symlink(n.start / "gfx" / "back.bmp", n.out / "kept.txt");
     },
     "cannot write the recording OUT/kept.txt: Too many levels of symbolic links"},
    {"the output's folder swapped for a link into tmp/", "the screenshot", true, "kept.txt",
     [](Named& n) {
       fs::rename(n.out, n.start.dir / "moved");
       fs::create_directory_symlink(n.start / "tmp", n.out);
     },
     ""},
    {"the output's folder removed", "the video", true, "new.txt", [](Named& n) { fs::remove_all(n.out); },
     "cannot write the video OUT/new.txt: No such file or directory"},
    {"a FIFO put in the event file's place", "the event file", false, "kept.txt",
     [](Named& n) {
       fs::remove(n.out / "kept.txt");
       ASSERT_EQ(mkfifo((n.out / "kept.txt").c_str(), 0600), 0);
     },
     "the event file OUT/kept.txt is no longer an ordinary file, as it was when it was checked"},
};

TEST(NamedFiles, WhatChangedAfterTheCheckIsCheckedAgainOnceOpen) {
  for (const Gap& gap : kGaps) {
    SCOPED_TRACE(gap.name);
    Named n;
    cli::NamedFiles named(n.held);
    const std::string path = (n.out / gap.file).string();
    std::string error;
    ASSERT_TRUE(named.Add(path, gap.what, gap.output, error)) << error;
    gap.change(n);
    const int fd = named.Open(path, error);
    std::string want = gap.error;
    if (const size_t at = want.find("OUT"); at != std::string::npos) want.replace(at, 3, n.out.string());
    if (want.empty()) {
      ASSERT_GE(fd, 0) << error;
      EXPECT_EQ(write(fd, "shot", 4), 4);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, want);
    }
    // Whatever was there stays as it was; an output lands where it was checked.
    EXPECT_EQ(ReadFile(n.start / "desk" / "boot.txt"), "rem boot\n");
    EXPECT_EQ(ReadFile(n.start / "gfx" / "back.bmp"), "BM the user's picture");
    EXPECT_TRUE(fs::is_empty(n.start / "tmp"));
    if (want.empty()) {
      EXPECT_EQ(ReadFile(n.start.dir / "moved" / "kept.txt"), "shot");
    }
  }
}

// A shot is checked when it is opened: a folder swapped for a link into
// tmp/ since the event file was read is refused then.
TEST(NamedFiles, AShotIsCheckedAsItIsOpened) {
  Named n;
  cli::NamedFiles named(n.held);
  const std::string path = (n.out / "shot.png").string();
  std::string error;
  ASSERT_TRUE(named.CheckShot(path, error)) << error;
  fs::rename(n.out, n.start.dir / "moved");
  fs::create_directory_symlink(n.start / "tmp", n.out);
  EXPECT_EQ(named.OpenShot(path, error), nullptr);
  EXPECT_EQ(error, "the shot " + path + " would be in tmp/, which the shell empties when it ends: name a file outside it");
  EXPECT_TRUE(fs::is_empty(n.start / "tmp"));
}

}  // namespace
