// The start directory the PC holds, and the files it reaches beneath it,
// either way the names are resolved: openat2 where the kernel has it, one
// component at a time where it has not (the seam ResolveByComponents forces
// the second). Each case is what the shell does to a start directory that
// someone changed under it; both ways give the same errors and touch the
// same files, and none outside the start directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "robustness/tree_snapshot.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using pc::FileMode;

std::string Dos(const std::string& relative) { return pc::CurrentPath() + "\\" + relative; }

std::string FirstLine(const std::string& dosName) {
  pc::OpenFile(dosName, FileMode::Input, 9);
  const std::string line = pc::ReadLine(9);
  pc::CloseFile(9);
  return line;
}

void Write(const std::string& dosName, const std::string& text) {
  pc::OpenFile(dosName, FileMode::Output, 9);
  pc::WriteText(9, text);
  pc::CloseFile(9);
}

class BothWays : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { pc::ResolveByComponents(GetParam()); }
  void TearDown() override { pc::ResolveByComponents(false); }
};

// Names in any case and as aliases, in folders spelled any way, find the
// same files; a new file lands in the folder that exists.
TEST_P(BothWays, NamesAreFoundInTheStartDirectory) {
  BootedMachine m(0);
  WriteFile(m.start / "Desk2" / "Boot.Txt", "mixed");
  WriteFile(m.start / "gfx" / "long picture name.bmp", "long");
  EXPECT_EQ(FirstLine(Dos("Desk2\\Boot.Txt")), "mixed");
  EXPECT_EQ(FirstLine(Dos("DESK2\\BOOT.TXT")), "mixed");
  EXPECT_EQ(FirstLine(Dos("gfx\\LONGPI~1.BMP")), "long");
  EXPECT_EQ(FirstLine("desk2\\..\\DESK2\\.\\boot.txt"), "mixed");
  Write(Dos("DESK2\\NEW.TXT"), "made");
  EXPECT_EQ(ReadFile(m.start / "Desk2" / "NEW.TXT"), "made");
  std::vector<int16_t> image{0x4241, 0x4443};
  pc::SaveImage(Dos("TMP\\back 1"), image, 4);
  std::vector<int16_t> back(2);
  pc::LoadImage(Dos("tmp\\BACK 1"), back);
  EXPECT_EQ(back, image);
  EXPECT_EQ(pc::DeleteFiles(Dos("Tmp\\*.*")), 1);
}

// What the shell meets once its start directory has been changed under it.
struct Change {
  const char* name;
  std::function<void(const fs::path& start, const fs::path& outside)> make;
  std::function<void()> act;  // what the shell does then
  std::string error;          // the run-time error it ends with, or "" for none
};

const Change kChanges[] = {
    {"tmp swapped for a link to a folder outside: shutdown empties nothing",
     [](const fs::path& s, const fs::path& o) {
       fs::rename(s / "tmp", o / "old-tmp");
       fs::create_directory_symlink(o, s / "tmp");
     },
     [] { pc::DeleteFiles(shell::TmpFiles(), false); }, "Path/File access error"},
    {"tmp swapped for a link to desk inside: shutdown empties nothing",
     [](const fs::path& s, const fs::path&) {
       fs::remove_all(s / "tmp");
       fs::create_directory_symlink("desk", s / "tmp");
     },
     [] { pc::DeleteFiles(shell::TmpFiles(), false); }, "Path/File access error"},
    {"tmp swapped for a link: a window's image is not written through it",
     [](const fs::path& s, const fs::path& o) {
       fs::rename(s / "tmp", o / "old-tmp");
       fs::create_directory_symlink(o, s / "tmp");
     },
     [] { pc::SaveImage(shell::BackFile(1), std::vector<int16_t>(2), 4); }, "Path/File access error"},
    {"tmp swapped for a link: the saver's file is not read through it",
     [](const fs::path& s, const fs::path& o) {
       WriteFile(o / "screen.scr", "outside");
       fs::rename(s / "tmp", o / "old-tmp");
       fs::create_directory_symlink(o, s / "tmp");
     },
     [] { pc::OpenFile(shell::SaverFile(), FileMode::Binary, 1); }, "Path/File access error"},
    {"the start directory removed beside a twin in another case: the saver's file is made nowhere",
     [](const fs::path& s, const fs::path&) {
       fs::remove_all(s);
       WriteFile(s.parent_path() / "START" / "tmp" / "screen.scr", "the twin's");
       WriteFile(s.parent_path() / "Start" / "tmp" / "back 1", "the twin's");
     },
     [] { pc::OpenFile(shell::SaverFile(), FileMode::Binary, 1); }, "Path not found"},
    {"the start directory removed beside a twin: shutdown empties nothing",
     [](const fs::path& s, const fs::path&) {
       fs::remove_all(s);
       WriteFile(s.parent_path() / "START" / "tmp" / "back 1", "the twin's");
     },
     [] { pc::DeleteFiles(shell::TmpFiles(), false); }, ""},
    {"the start directory moved away: its files go on being its own",
     [](const fs::path& s, const fs::path& o) {
       fs::rename(s, o / "moved");
       WriteFile(s / "tmp" / "back 1", "a new directory's");
     },
     [] {
       pc::SaveImage(shell::BackFile(1), std::vector<int16_t>(2), 4);
       pc::DeleteFiles(shell::TmpFiles(), false);
     },
     ""},
    {"a folder of desk's swapped for a link outside: a script is not read through it",
     [](const fs::path& s, const fs::path& o) {
       WriteFile(o / "boot.txt", "outside");
       fs::rename(s / "desk", o / "old-desk");
       fs::create_directory_symlink(o, s / "desk");
     },
     [] { FirstLine(shell::BootScript()); }, "Path/File access error"},
};

TEST_P(BothWays, NothingOutsideIsTouchedWhenTheStartDirectoryChanges) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    BootedMachine m(0);
    const fs::path outside = m.start.dir / "outside";
    WriteFile(outside / "precious.txt", "the user's");
    WriteFile(m.start / "tmp" / "back 1", std::string(4, 'x'));
    c.make(m.start.root(), outside);
    const robustness::Snapshot before = robustness::Take(m.start.dir.path());
    EXPECT_EQ(ErrorOf(c.act), c.error);
    pc::CloseAllFiles(false);
    // The start directory's own tmp/ may change (the move case); nothing else.
    const std::vector<std::string> changed =
        robustness::Differences(before, robustness::Take(m.start.dir.path()),
                                [](const std::string& p) { return p.rfind("outside/moved/tmp/", 0) == 0; });
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// A name for a folder of the shell's that is a link says so in its hint.
TEST_P(BothWays, AFolderThatIsALinkIsNamedInTheHint) {
  BootedMachine m(0);
  fs::remove_all(m.start / "tmp");
  fs::create_directory_symlink("desk", m.start / "tmp");
  try {
    pc::DeleteFiles(shell::TmpFiles(), false);
    ADD_FAILURE() << "no error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.what(), "Path/File access error: delete " + shell::TmpFiles());
    EXPECT_EQ(e.hint(), (m.start / "tmp").string() + " is a symbolic link: the shell follows no link to a folder");
  }
  EXPECT_TRUE(fs::exists(m.start / "desk" / "boot.txt"));
}

INSTANTIATE_TEST_SUITE_P(HeldStartDirectory, BothWays, ::testing::Values(false, true),
                         [](const auto& way) { return way.param ? "ByComponents" : "ByOpenat2"; });

}  // namespace
