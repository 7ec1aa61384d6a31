/*
 * Checks the command interpreter's DIR: the exact text of a listing, and how a command line is
 * split into command, path and redirection. One fixture fills a directory with stamped files, a
 * hidden one and a subdirectory. Some tests take the text straight from DirectoryListing, others
 * run a whole command line and read the file it was redirected to. The expected line numbers rest
 * on one layout: five header lines, the entries, then the closing lines.
 */
#include "pc/dos/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

void Stamp(const fs::path& path, int year, int month, int day, int hour, int minute) {
  ASSERT_TRUE(SetModificationTime(path, year, month, day, hour, minute)) << path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    // npos + 2 wraps round to 1, so going on would read the text again without end.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct DirFixture {
  BootedMachine m{0};
  // Declared after m, because its initial value needs the machine's start directory.
  fs::path dir = m.start / "list";
  DirFixture() {
    WriteFile(dir / "BOOT.TXT", std::string(123, 'x'));
    Stamp(dir / "BOOT.TXT", 1996, 5, 17, 21, 5);
    WriteFile(dir / "a", "");
    Stamp(dir / "a", 2005, 12, 31, 0, 7);
    WriteFile(dir / "Long Name.text", std::string(1234567, 'y'));
    Stamp(dir / "Long Name.text", 1999, 1, 2, 12, 30);
    // Takes no part in the listing, neither as a line nor in the file count of 3.
    WriteFile(dir / ".hidden", "x");
    fs::create_directory(dir / "sub");
    Stamp(dir / "sub", 2001, 7, 4, 9, 15);
    // Last, because making entries inside a directory changes the directory's own modification
    // time.
    Stamp(dir, 2002, 2, 3, 10, 0);
  }
};

TEST(DirCommand, EntryLinesAreFortyThreeCharactersInFixedColumns) {
  DirFixture f;
  const std::vector<std::string> lines = Lines(pc::DirectoryListing(pc::CurrentPath() + "\\list", "*.*"));
  // Five header lines, six entries with "." and "..", and two closing lines.
  ASSERT_EQ(lines.size(), 5u + 6u + 2u);
  // columns: name 1-8, blank, extension 10-12, size 13-26, 2 blanks, date 29-36, blank, time 38-43
  EXPECT_EQ(lines[5], ".              <DIR>        02-03-02 10:00a");
  EXPECT_EQ(lines[6], "..             <DIR>        02-03-02 10:00a");
  EXPECT_EQ(lines[7], "BOOT     TXT           123  05-17-96  9:05p");
  // Ahead of "a" because the host's order puts upper case first; the extension "text" is cut to
  // three letters.
  EXPECT_EQ(lines[8], "LONGNA~1 TEX       1234567  01-02-99 12:30p");
  EXPECT_EQ(lines[9], "A                        0  12-31-05 12:07a");
  EXPECT_EQ(lines[10], "SUB            <DIR>        07-04-01  9:15a");
  for (size_t i = 5; i <= 10; ++i) {
    EXPECT_EQ(lines[i].size(), 43u) << lines[i];
    EXPECT_NE(lines[i].substr(0, 8), "        ");
  }
  EXPECT_EQ(lines[10].substr(15, 5), "<DIR>");
  EXPECT_EQ(lines[11].substr(0, 8), "        ");  // the closing line
  EXPECT_NE(lines[11].find("3 file(s)"), std::string::npos) << lines[11];
  // 123 + 1234567 + 0 bytes; the directories add nothing.
  EXPECT_NE(lines[11].find("1234690 bytes"), std::string::npos) << lines[11];
}

TEST(DirCommand, HeaderIsFiveItemsWithoutCommas) {
  DirFixture f;
  fs::create_directories(f.m.start / "with,comma");
  WriteFile(f.m.start / "with,comma" / "X.TXT", "x");
  pc::RunCommand("DIR " + pc::CurrentPath() + "\\with,comma\\*.*>OUT.TXT");
  const std::vector<std::string> lines = Lines(ReadFile(f.m.start / "OUT.TXT"));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[4], "");
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].find(','), std::string::npos) << lines[i];
  EXPECT_NE(lines[3].find("Directory of"), std::string::npos);
  // Read as the lister reads it: five items, then the entry lines.
  pc::OpenFile("OUT.TXT", pc::FileMode::Input, 4);
  // Each header line must be exactly one item. One comma would leave the fifth read short of the
  // last header line, and the ReadLine calls would start too early.
  for (int i = 0; i < 5; ++i) pc::ReadItem(4);
  EXPECT_EQ(pc::ReadLine(4).substr(0, 2), ". ");
  EXPECT_EQ(pc::ReadLine(4).substr(0, 3), ".. ");
  EXPECT_EQ(pc::ReadLine(4).substr(0, 12), "X        TXT");
  EXPECT_EQ(pc::ReadLine(4).substr(0, 8), "        ");
}

TEST(DirCommand, PatternsAndHiddenFiles) {
  DirFixture f;
  auto names = [&](const std::string& pattern) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(pc::DirectoryListing(pc::CurrentPath() + "\\list", pattern))) {
      // Entries are told from header and closing lines by their length of 43.
      if (line.size() == 43) out.push_back(line.substr(0, 12));
    }
    return out;
  };
  EXPECT_EQ(names("*.TXT"), (std::vector<std::string>{"BOOT     TXT"}));
  // The pattern meets the alias's cut extension TEX, and its letter case does not matter.
  EXPECT_EQ(names("*.t*"), (std::vector<std::string>{"BOOT     TXT", "LONGNA~1 TEX"}));
  for (const std::string& entry : names("*.*")) EXPECT_EQ(entry.find("HIDDEN"), std::string::npos);
}

TEST(DirCommand, RedirectionAndTheCommandsItDoesNotKnow) {
  DirFixture f;
  pc::RunCommand("dir list\\*.*>LIST.TXT");  // relative to the current directory, any case
  const std::vector<std::string> lines = Lines(ReadFile(f.m.start / "LIST.TXT"));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[7].substr(0, 12), "BOOT     TXT");
  pc::RunCommand("COPY a b>ERR.TXT");
  EXPECT_EQ(ReadFile(f.m.start / "ERR.TXT"), "Bad command or file name\r\n");
  // Only the space is a blank on the command line: a tab belongs to the word.
  pc::RunCommand("\tDIR list>TAB.TXT");
  EXPECT_EQ(ReadFile(f.m.start / "TAB.TXT"), "Bad command or file name\r\n");
  // DIR of a directory that does not exist still writes a listing file.
  pc::RunCommand("DIR " + pc::CurrentPath() + "\\nowhere\\*.*>NONE.TXT");
  EXPECT_NE(ReadFile(f.m.start / "NONE.TXT").find("File not found"), std::string::npos);
  EXPECT_FALSE(pc::FileIsOpen(1));  // the output file was closed
}

// A ">" in a directory's name is part of the path; only the last one
// redirects, so the listing goes where the line ends.
TEST(DirCommand, ADirectoryNameWithARedirectionSign) {
  DirFixture f;
  WriteFile(f.m.start / "odd>name" / "A.TXT", "a");
  pc::RunCommand("DIR " + pc::CurrentPath() + "\\odd>name\\*.*>OUT.TXT");
  const std::vector<std::string> lines = Lines(ReadFile(f.m.start / "OUT.TXT"));
  // Five header lines, two dot entries, the one file and two closing lines.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[7].substr(0, 12), "A        TXT");
  EXPECT_FALSE(std::filesystem::exists(f.m.start / "odd"));
}

// The root lists only where it is the start directory: elsewhere it is
// outside it, where the PC finds nothing.
TEST(DirCommand, RootHasNoDotEntries) {
  DirFixture f;
  EXPECT_EQ(Lines(pc::DirectoryListing("C:\\", "*.*")).back(), "File not found");
  std::filesystem::current_path("/");
  // Takes the current directory as the start directory, so it has to follow the change to "/".
  pc::HoldStartDirectory();
  const std::vector<std::string> lines = Lines(pc::DirectoryListing("C:\\", "*.*"));
  // Goes back before the assertion below, which on failure would leave the test at once and keep
  // the process in "/".
  std::filesystem::current_path(f.m.start.root());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_NE(lines[5].substr(0, 2), ". ");
  EXPECT_EQ(lines.back().substr(0, 8), "        ");
}

}  // namespace
