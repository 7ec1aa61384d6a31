#include "pc/dos/names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "pc/dos/files.h"
#include "pc/machine/errors.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using pc::FileMode;

std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::vector<pc::DosEntry> ListHostDirectory(const fs::path& dir) {
  const pc::HostDir held(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir.string());
  return pc::ListHostDirectory(held.fd());
}

std::string FirstLineOf(const std::string& dosName) {
  pc::OpenFile(dosName, FileMode::Input, 9);
  std::string line = pc::ReadLine(9);
  pc::CloseFile(9);
  return line;
}

// The drive is the start directory held at boot: moving the current
// directory afterwards moves nothing, until the next hold.
TEST(CurrentPath, TheStartDirectoryHeldAtBoot) {
  BootedMachine m(0);
  EXPECT_EQ(pc::CurrentDrive(), "C:");
  EXPECT_EQ(pc::CurrentPath(), "C:" + Backslashed(m.start.root().string()));
  WriteFile(m.start / "desk" / "a.txt", "in the start directory");
  fs::current_path(m.start / "desk");
  EXPECT_EQ(pc::CurrentPath(), "C:" + Backslashed(m.start.root().string()));
  EXPECT_EQ(FirstLineOf("desk\\a.txt"), "in the start directory");
  pc::HoldStartDirectory();
  EXPECT_EQ(pc::CurrentPath(), "C:" + Backslashed((m.start / "desk").string()));
  EXPECT_EQ(FirstLineOf("a.txt"), "in the start directory");
}

// A start directory removed while the shell runs (a scratch copy deleted
// under it) stays the shell's current path: read as the root, its shutdown
// would empty the root's tmp/. Nothing is found in it any more, and nothing
// outside it: not the twin beside it whose name differs in case only.
TEST(CurrentPath, AStartDirectoryRemovedWhileRunningIsNotTheRoot) {
  BootedMachine m(0);
  const std::string before = pc::CurrentPath();
  WriteFile(m.start.dir / "START" / "tmp" / "back 1", "the twin's");
  fs::remove_all(m.start.root());
  EXPECT_EQ(pc::CurrentPath(), before);
  EXPECT_EQ(ErrorOf([&] { FirstLineOf(before + "\\tmp\\back 1"); }), "Path not found");
  EXPECT_EQ(ErrorOf([&] { pc::OpenFile(before + "\\tmp\\new", FileMode::Output, 1); }), "Path not found");
  EXPECT_EQ(pc::DeleteFiles(before + "\\tmp\\*.*", false), 0);
  EXPECT_EQ(ReadFile(m.start.dir / "START" / "tmp" / "back 1"), "the twin's");
}

TEST(CurrentPath, RootEndsInABackslashAndDoubledSeparatorsCountOnce) {
  BootedMachine m(0);
  WriteFile(m.start / "desk" / "a.txt", "found");
  const std::string inStart = Backslashed(m.start.root().string());  // "\tmp\...\start"
  fs::current_path("/");
  pc::HoldStartDirectory();
  EXPECT_EQ(pc::CurrentPath(), "C:\\");
  // What the shell builds there: CurrentPath + "\..." holds a doubled backslash.
  EXPECT_EQ(FirstLineOf(pc::CurrentPath() + inStart + "\\desk\\a.txt"), "found");
  EXPECT_EQ(FirstLineOf("C:\\\\" + inStart.substr(1) + "\\\\desk\\a.txt"), "found");
  EXPECT_EQ(FirstLineOf("C:" + m.start.root().string() + "/desk/a.txt"), "found");  // "/" separates too
  EXPECT_EQ(FirstLineOf(inStart + "\\desk\\a.txt"), "found");                       // no drive: the current one
  fs::current_path(m.start.root());
  pc::HoldStartDirectory();
  EXPECT_EQ(FirstLineOf("desk\\a.txt"), "found");  // relative to the start directory
  EXPECT_EQ(FirstLineOf(".\\desk\\..\\desk\\a.txt"), "found");
}

// Only the start directory's files are reached: a name elsewhere on the
// drive, ".." past the start directory, or the start directory spelled in
// another case (a twin beside it) is "Path not found", even where a file of
// that name exists.
TEST(CurrentPath, NamesOutsideTheStartDirectoryAreNotFound) {
  BootedMachine m(0);
  WriteFile(m.start / "desk" / "a.txt", "inside");
  WriteFile(m.start.dir / "outside.txt", "outside");
  WriteFile(m.start.dir / "Start" / "desk" / "a.txt", "the twin's");
  const std::string beside = "C:" + Backslashed(m.start.dir.path().string());
  const std::string cases[] = {
      beside + "\\outside.txt",
      "..\\outside.txt",
      "desk\\..\\..\\outside.txt",
      beside + "\\Start\\desk\\a.txt",
      beside + "\\START\\desk\\a.txt",
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf([&] { FirstLineOf(name); }), "Path not found");
    EXPECT_EQ(ErrorOf([&] { pc::DeleteFiles(name); }), "Path not found");
  }
  EXPECT_EQ(FirstLineOf("..\\start\\desk\\a.txt"), "inside");  // ".." and back in
  EXPECT_EQ(ReadFile(m.start.dir / "outside.txt"), "outside");
  EXPECT_EQ(ReadFile(m.start.dir / "Start" / "desk" / "a.txt"), "the twin's");
}

TEST(DosNames, CaseDoesNotMatterOnTheWay) {
  BootedMachine m(0);
  WriteFile(m.start / "Desk2" / "Boot.Txt", "mixed");
  const std::string base = pc::CurrentPath();
  EXPECT_EQ(FirstLineOf(base + "\\DESK2\\BOOT.TXT"), "mixed");
  EXPECT_EQ(FirstLineOf(base + "\\desk2\\boot.txt"), "mixed");
  // A new file made through a differently cased directory lands in the existing one.
  pc::OpenFile(base + "\\DESK2\\NEW.TXT", FileMode::Output, 2);
  pc::CloseFile(2);
  EXPECT_TRUE(fs::exists(m.start / "Desk2" / "NEW.TXT"));
}

TEST(DosNames, ExactSpellingWinsOverAnotherCase) {
  BootedMachine m(0);
  WriteFile(m.start / "gfx" / "PIC.BMP", "upper");
  WriteFile(m.start / "gfx" / "pic.bmp", "lower");
  EXPECT_EQ(FirstLineOf(pc::CurrentPath() + "\\gfx\\pic.bmp"), "lower");
  EXPECT_EQ(FirstLineOf(pc::CurrentPath() + "\\gfx\\PIC.BMP"), "upper");
}

TEST(DosNames, ShortNameRules) {
  for (const char* valid : {"BOOT.TXT", "boot.txt", "A", "ABCDEFGH.IJK", "X_1-$~.!#", "{}'`@^.%&("}) {
    EXPECT_TRUE(pc::IsShortName(valid)) << valid;
  }
  for (const char* invalid : {"", ".", "..", "ABCDEFGHI", "A.ABCD", "A.B.C", "a b", "a+b", "a,b", "x.", ".x", "a[1]",
                              "caf\xc3\xa9", "a;b", "a=b"}) {
    EXPECT_FALSE(pc::IsShortName(invalid)) << invalid;
  }
}

TEST(DosNames, AliasesForNamesDosCannotHold) {
  BootedMachine m(0);
  fs::path dir = m.start / "names";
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
  for (const auto& [host, dos] : want) WriteFile(dir / host, host);
  std::map<std::string, std::string> got;
  for (const pc::DosEntry& e : ListHostDirectory(dir)) got[e.hostName] = e.shortName;
  // Upper-case host names sort first and keep their name; readme.txt is a
  // collision of README.TXT once upper-cased.
  std::map<std::string, std::string> expected = want;
  expected["readme.txt"] = "README~2.TXT";
  EXPECT_EQ(got, expected);
  // Every alias leads back to its own file.
  for (const auto& [host, dos] : expected) {
    EXPECT_EQ(FirstLineOf(pc::CurrentPath() + "\\names\\" + dos), dos == "README.TXT" ? "README.TXT" : host) << dos;
  }
}

TEST(DosNames, ManyAliasesOfOnePrefixStayUnique) {
  BootedMachine m(0);
  fs::path dir = m.start / "many";
  for (int i = 0; i < 12; ++i) WriteFile(dir / ("longname number " + std::to_string(i) + ".txt"), "x");
  std::vector<std::string> aliases;
  for (const pc::DosEntry& e : ListHostDirectory(dir)) {
    EXPECT_TRUE(pc::IsShortName(e.shortName)) << e.shortName;
    aliases.push_back(e.shortName);
  }
  std::sort(aliases.begin(), aliases.end());
  EXPECT_EQ(std::unique(aliases.begin(), aliases.end()), aliases.end());
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "LONGN~10.TXT"), aliases.end());
}

// The aliases are the labels users see: every name gets the first "~N"
// free in host-name order, as if each were probed from ~1, even where stems
// of six characters share their first five (and so their candidates from
// ~10 on) and where a host name is itself such a candidate.
TEST(DosNames, AliasesAreTheFirstFreeOnesInNameOrder) {
  BootedMachine m(0);
  fs::path dir = m.start / "stems";
  std::vector<std::string> names = {"ABCDE~10.TXT", "abcde~12.txt", "ABCDEF~3.TXT", "abcdef~1", "ABCD~100.TXT"};
  for (int i = 0; i < 120; ++i) {
    names.push_back("abcdefgh " + std::to_string(i) + ".txt");
    names.push_back("abcdexyz " + std::to_string(i) + ".txt");
    if (i % 3 == 0) names.push_back("abcdefgh " + std::to_string(i) + ".text");
    if (i % 5 == 0) names.push_back("abcdefgh " + std::to_string(i));
  }
  for (const std::string& name : names) WriteFile(dir / name, name);
  std::sort(names.begin(), names.end());
  // The plain search, one candidate after another.
  std::set<std::string> used;
  std::map<std::string, std::string> want;
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (pc::IsShortName(name) && used.insert(upper).second) want[name] = upper;
  }
  for (const std::string& name : names) {
    if (want.count(name)) continue;
    const size_t dot = name.rfind('.');
    std::string base, ext;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
      if (c == ' ' || c == '.') continue;
      (dot != std::string::npos && i > dot ? ext : base) += c;
    }
    ext = ext.substr(0, 3);
    for (int n = 1;; ++n) {
      const std::string tail = "~" + std::to_string(n);
      const std::string alias = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
      if (used.insert(alias).second) {
        want[name] = alias;
        break;
      }
    }
  }
  std::map<std::string, std::string> got;
  for (const pc::DosEntry& e : ListHostDirectory(dir)) got[e.hostName] = e.shortName;
  EXPECT_EQ(got, want);
  EXPECT_EQ(got["abcdefgh 0.txt"], "ABCDEF~1.TXT");
  EXPECT_EQ(got["abcdefgh 0.text"], "ABCDEF~1.TEX");
  EXPECT_EQ(got["abcdefgh 1.txt"], "ABCDEF~2.TXT");  // ~3 is a host name of its own
  // Each alias leads back to its file, and deletes take the file it names.
  for (const auto& [host, dos] : got) {
    EXPECT_EQ(FirstLineOf(pc::CurrentPath() + "\\stems\\" + dos), host) << dos;
  }
  EXPECT_EQ(pc::DeleteFiles(pc::CurrentPath() + "\\stems\\" + got["abcdexyz 7.txt"]), 1);
  EXPECT_FALSE(fs::exists(dir / "abcdexyz 7.txt"));
}

// The index --check looks the desk's scripts up in gives the entry the
// plain look-up finds, for names as spelled, in other cases, as aliases,
// colliding once upper-cased, and for names that are not there.
TEST(DosNames, ADirectoryIndexFindsWhatFindEntryFinds) {
  BootedMachine m(0);
  const fs::path dir = m.start / "index";
  for (const char* name : {"readme.txt", "README.TXT", "Readme.txt", "long file name.text", "longfile.text", "a b.c",
                           "x+y=z", "NOTES.TXT", "notes", "Boot.Txt", "boot.txt.bak"}) {
    WriteFile(dir / name, name);
  }
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const pc::DosDirectory index(pc::ListHostDirectory(fd));
  for (const char* leaf : {"readme.txt", "README.TXT", "Readme.txt", "rEaDmE.TxT", "README~1.TXT", "README~2.TXT",
                           "LONGFI~1.TEX", "longfi~2.tex", "AB~1.C", "XYZ~1", "notes.txt", "NOTES", "boot.txt",
                           "BOOT.TXT", "missing.txt", "LONGFI~3.TEX"}) {
    SCOPED_TRACE(leaf);
    const pc::DosEntry* e = index.Find(leaf);
    EXPECT_EQ(e == nullptr ? std::string() : e->hostName, pc::FindEntry(fd, leaf));
  }
  close(fd);
}

TEST(DosNames, HiddenEntriesAreNotListed) {
  BootedMachine m(0);
  WriteFile(m.start / "h" / ".secret", "x");
  WriteFile(m.start / "h" / "seen", "x");
  std::vector<pc::DosEntry> entries = ListHostDirectory(m.start / "h");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].shortName, "SEEN");
}

TEST(DosNames, MissingDirectoriesAndOtherDrives) {
  BootedMachine m(0);
  WriteFile(m.start / "file.txt", "x");
  auto error = [](const std::string& name) {
    try {
      pc::OpenFile(name, FileMode::Input, 1);
      pc::CloseFile(1);
    } catch (const pc::RuntimeError& e) {
      return e.name();
    }
    return std::string();
  };
  const std::string base = pc::CurrentPath();
  EXPECT_EQ(error(base + "\\nowhere\\x.txt"), "Path not found");
  EXPECT_EQ(error(base + "\\file.txt\\x.txt"), "Path not found");  // a file is no directory
  EXPECT_EQ(error("D:\\x.txt"), "Path not found");
  EXPECT_EQ(error("c:" + base.substr(2) + "\\file.txt"), "");  // the drive letter's case does not matter
}

TEST(DosNames, WildcardMatching) {
  EXPECT_TRUE(pc::MatchesPattern("BOOT.TXT", "*.*"));
  EXPECT_TRUE(pc::MatchesPattern("BOOT", "*.*"));
  EXPECT_TRUE(pc::MatchesPattern("BOOT.TXT", "boot.*"));
  EXPECT_TRUE(pc::MatchesPattern("BOOT.TXT", "B??T.T*"));
  EXPECT_TRUE(pc::MatchesPattern("BOOT.TXT", "B*.TXT"));
  EXPECT_FALSE(pc::MatchesPattern("BOOT.TXT", "B?.TXT"));
  EXPECT_FALSE(pc::MatchesPattern("BOOT.TXT", "*"));  // no extension in the pattern
  EXPECT_TRUE(pc::MatchesPattern("BOOT", "*"));
  EXPECT_FALSE(pc::MatchesPattern("BOOT.TXT", "*.BAT"));
  EXPECT_TRUE(pc::MatchesPattern("BOOT.TXT", "BO*X.TXT"));  // after "*" nothing counts
}

}  // namespace
