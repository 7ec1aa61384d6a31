/*
 * Checks how DOS-style names and host paths map onto each other, in both directions. Most tests
 * boot a machine, write small host files below `m.start`, then open them again through a DOS name;
 * the first line read shows which host file was reached. Others compare directory listings, or
 * call the name and pattern checks directly with no machine. The process's current directory is
 * shared state here: `CurrentPath` follows it and relative names resolve against it, so the order
 * of `fs::current_path` calls matters.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileMode;

// Changes separators only and adds no drive, so callers put "C:" in front where they need it.
std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Number 9 is closed again before returning, which lets one test call this repeatedly.
std::string FirstLineOf(const std::string& dosName) {
  platform::OpenFile(dosName, FileMode::Input, 9);
  std::string line = platform::ReadLine(9);
  platform::CloseFile(9);
  return line;
}

TEST(CurrentPath, DriveAndTheHostDirectoryAskedAnew) {
  BootedMachine m(0);
  EXPECT_EQ(platform::CurrentDrive(), "C:");
  EXPECT_EQ(platform::CurrentPath(), "C:" + Backslashed(fs::current_path().string()));
  // Moving after the boot makes a path remembered from start-up fail the next check.
  fs::current_path(m.start / "desk");
  EXPECT_EQ(platform::CurrentPath(), "C:" + Backslashed((m.start / "desk").string()));
}

TEST(CurrentPath, RootEndsInABackslashAndDoubledSeparatorsCountOnce) {
  BootedMachine m(0);
  WriteFile(m.start / "desk" / "a.txt", "found");
  // Keeps its leading backslash and has no drive letter, so appending it to "C:\" gives the
  // doubled separator.
  const std::string inStart = Backslashed(m.start.root().string());  // "\tmp\...\start"
  fs::current_path("/");
  EXPECT_EQ(platform::CurrentPath(), "C:\\");
  // What the shell builds there: CurrentPath + "\..." holds a doubled backslash.
  EXPECT_EQ(FirstLineOf(platform::CurrentPath() + inStart + "\\desk\\a.txt"), "found");
  // Dropping the first character of inStart leaves exactly two backslashes after the colon; a
  // second doubled pair stands in the middle of the path.
  EXPECT_EQ(FirstLineOf("C:\\\\" + inStart.substr(1) + "\\\\desk\\a.txt"), "found");
  EXPECT_EQ(FirstLineOf("C:" + m.start.root().string() + "/desk/a.txt"), "found");  // "/" separates too
  EXPECT_EQ(FirstLineOf(inStart + "\\desk\\a.txt"), "found");               // no drive: the current one
  // From here names without a leading separator start at the directory that holds "desk".
  fs::current_path(m.start.root());
  EXPECT_EQ(FirstLineOf("desk\\a.txt"), "found");  // relative to the current directory
  EXPECT_EQ(FirstLineOf(".\\desk\\..\\desk\\a.txt"), "found");
}

TEST(DosNames, CaseDoesNotMatterOnTheWay) {
  BootedMachine m(0);
  // The mixed case matches neither spelling used below, so both opens have to find the entry by
  // ignoring case.
  WriteFile(m.start / "Desk2" / "Boot.Txt", "mixed");
  const std::string base = platform::CurrentPath();
  EXPECT_EQ(FirstLineOf(base + "\\DESK2\\BOOT.TXT"), "mixed");
  EXPECT_EQ(FirstLineOf(base + "\\desk2\\boot.txt"), "mixed");
  // A new file made through a differently cased directory lands in the existing one.
  platform::OpenFile(base + "\\DESK2\\NEW.TXT", FileMode::Output, 2);
  platform::CloseFile(2);
  // The directory keeps its host spelling, while the new file takes the spelling it was opened
  // with.
  EXPECT_TRUE(fs::exists(m.start / "Desk2" / "NEW.TXT"));
}

// Needs a host file system that tells case apart, since both files must exist side by side. Their
// different contents reveal which one was opened.
TEST(DosNames, ExactSpellingWinsOverAnotherCase) {
  BootedMachine m(0);
  WriteFile(m.start / "gfx" / "PIC.BMP", "upper");
  WriteFile(m.start / "gfx" / "pic.bmp", "lower");
  EXPECT_EQ(FirstLineOf(platform::CurrentPath() + "\\gfx\\pic.bmp"), "lower");
  EXPECT_EQ(FirstLineOf(platform::CurrentPath() + "\\gfx\\PIC.BMP"), "upper");
}

TEST(DosNames, ShortNameRules) {
  // One to eight characters, then optionally a dot and up to three more. Lower case and a range of
  // punctuation are accepted.
  for (const char* valid : {"BOOT.TXT", "boot.txt", "A", "ABCDEFGH.IJK", "X_1-$~.!#", "{}'`@^.%&("}) {
    EXPECT_TRUE(platform::IsShortName(valid)) << valid;
  }
  // Covers empty parts, a nine-character name, a four-character extension, a second dot, blanks, a
  // non-ASCII letter and punctuation that is refused.
  for (const char* invalid : {"", ".", "..", "ABCDEFGHI", "A.ABCD", "A.B.C", "a b", "a+b", "a,b", "x.", ".x",
                              "a[1]", "caf\xc3\xa9", "a;b", "a=b"}) {
    EXPECT_FALSE(platform::IsShortName(invalid)) << invalid;
  }
}

TEST(DosNames, AliasesForNamesDosCannotHold) {
  BootedMachine m(0);
  fs::path dir = m.start / "names";
  // An alias drops blanks, extra dots and refused characters, turns to upper case, keeps six
  // characters before "~1" and three of the extension. "my.file.name.txt" splits at its last dot:
  // MYFILENAME is cut to MYFILE, giving MYFILE~1.TXT. Numbers follow host name order: "long file
  // name.text" sorts before "longfile.text" because a blank precedes "f", so the latter gets ~2.
  const std::map<std::string, std::string> want = {
      {"readme.txt", "README.TXT"},
      {"README.TXT", "README.TXT"},  // the host's own upper-case spelling keeps the name
      {"Readme.txt", "README~1.TXT"},
      {"long file name.text", "LONGFI~1.TEX"},
      {"longfile.text", "LONGFI~2.TEX"},
      {"my.file.name.txt", "MYFILE~1.TXT"},
      {"a b.c", "AB~1.C"},
      {"abcdefghijk", "ABCDEF~1"},
      {"name.", "NAME~1"},
      {"x+y=z", "XYZ~1"},
      {"back\\slash.txt", "BACKSL~1.TXT"},
  };
  // Each file contains its own host name, so the line read through an alias identifies the file.
  for (const auto& [host, dos] : want) WriteFile(dir / host, host);
  std::map<std::string, std::string> got;
  for (const platform::DosEntry& e : platform::ListHostDirectory(dir.string())) got[e.hostName] = e.shortName;
  // Upper-case host names sort first and keep their name; readme.txt is a
  // collision of README.TXT once upper-cased.
  std::map<std::string, std::string> expected = want;
  // "Readme.txt" sorts ahead of "readme.txt" and has already taken ~1.
  expected["readme.txt"] = "README~2.TXT";
  EXPECT_EQ(got, expected);
  // Every alias leads back to its own file.
  for (const auto& [host, dos] : expected) {
    EXPECT_EQ(FirstLineOf(platform::CurrentPath() + "\\names\\" + dos), dos == "README.TXT" ? "README.TXT" : host)
        << dos;
  }
}

TEST(DosNames, ManyAliasesOfOnePrefixStayUnique) {
  BootedMachine m(0);
  fs::path dir = m.start / "many";
  // Twelve names sharing one prefix push the counter past nine.
  for (int i = 0; i < 12; ++i) WriteFile(dir / ("longname number " + std::to_string(i) + ".txt"), "x");
  std::vector<std::string> aliases;
  for (const platform::DosEntry& e : platform::ListHostDirectory(dir.string())) {
    EXPECT_TRUE(platform::IsShortName(e.shortName)) << e.shortName;
    aliases.push_back(e.shortName);
  }
  // std::unique only notices equal neighbours, so the aliases must be sorted first.
  std::sort(aliases.begin(), aliases.end());
  EXPECT_EQ(std::unique(aliases.begin(), aliases.end()), aliases.end());
  // A two-digit number costs one more letter of the prefix: LONGNA~9 is followed by LONGN~10,
  // still eight characters.
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "LONGN~10.TXT"), aliases.end());
}

TEST(DosNames, HiddenEntriesAreNotListed) {
  BootedMachine m(0);
  WriteFile(m.start / "h" / ".secret", "x");
  WriteFile(m.start / "h" / "seen", "x");
  std::vector<platform::DosEntry> entries = platform::ListHostDirectory((m.start / "h").string());
  // Stops the test here if the count is wrong, so entries[0] is not read from an empty list.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].shortName, "SEEN");
}

TEST(DosNames, MissingDirectoriesAndOtherDrives) {
  BootedMachine m(0);
  WriteFile(m.start / "file.txt", "x");
  // Gives the name of the error an open raises, or an empty string when it succeeds. Success also
  // closes number 1, leaving it free for the next call.
  auto error = [](const std::string& name) {
    try {
      platform::OpenFile(name, FileMode::Input, 1);
      platform::CloseFile(1);
    } catch (const platform::RuntimeError& e) {
      return e.name();
    }
    return std::string();
  };
  const std::string base = platform::CurrentPath();
  EXPECT_EQ(error(base + "\\nowhere\\x.txt"), "Path not found");
  EXPECT_EQ(error(base + "\\file.txt\\x.txt"), "Path not found");  // a file is no directory
  EXPECT_EQ(error("D:\\x.txt"), "Path not found");
  // substr(2) cuts off "C:" so that the same path can be given a lower-case drive.
  EXPECT_EQ(error("c:" + base.substr(2) + "\\file.txt"), "");  // the drive letter's case does not matter
}

// Name and extension are matched separately and case is ignored. "*.*" therefore accepts BOOT with
// its empty extension, while "*" alone demands that there is none.
TEST(DosNames, WildcardMatching) {
  EXPECT_TRUE(platform::MatchesPattern("BOOT.TXT", "*.*"));
  EXPECT_TRUE(platform::MatchesPattern("BOOT", "*.*"));
  EXPECT_TRUE(platform::MatchesPattern("BOOT.TXT", "boot.*"));
  EXPECT_TRUE(platform::MatchesPattern("BOOT.TXT", "B??T.T*"));
  EXPECT_TRUE(platform::MatchesPattern("BOOT.TXT", "B*.TXT"));
  // "B?" covers just two of the four characters in BOOT.
  EXPECT_FALSE(platform::MatchesPattern("BOOT.TXT", "B?.TXT"));
  EXPECT_FALSE(platform::MatchesPattern("BOOT.TXT", "*"));  // no extension in the pattern
  EXPECT_TRUE(platform::MatchesPattern("BOOT", "*"));
  EXPECT_FALSE(platform::MatchesPattern("BOOT.TXT", "*.BAT"));
  EXPECT_TRUE(platform::MatchesPattern("BOOT.TXT", "BO*X.TXT"));  // after "*" nothing counts
}

}  // namespace
