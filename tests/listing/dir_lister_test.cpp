/*
 * Checks a directory listing from files on disk to the sorted table. The fixture boots a machine,
 * fills a directory with files of fixed sizes and times, and reads the result of ListDirectory
 * back as fixed-width lines numbered from 1. A second group hands SortListing tables built in
 * memory, short and random lines included, so that its order can be checked without a disk. The
 * last group covers the text that DIR produces, since its header and columns are what the lister
 * parses.
 */
#include "listing/dir_lister.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <sstream>

#include "base/arg_field.h"
#include "base/tables.h"
#include "pc/dos/command.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "scripts/loader.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

using shell::ListDirectory;
using shell::ListingTable;
using shell::SortListing;
using testing_support::BootedMachine;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// A fatal assertion leaves only the function it stands in, so a failed time setting is reported
// here while the calling test goes on.
void SetTime(const fs::path& path, int year, int month, int day, int hour, int minute) {
  ASSERT_TRUE(testing_support::SetModificationTime(path, year, month, day, hour, minute)) << path;
}

// A file of `size` bytes with a modification time.
void MakeFile(const fs::path& path, size_t size, int year = 1996, int month = 5, int day = 17, int hour = 21,
              int minute = 5) {
  // The contents go first: writing the file afterwards would move its modification time to now.
  WriteFile(path, std::string(size, 'x'));
  SetTime(path, year, month, day, hour, minute);
}

// Entries 1 to count.
std::vector<std::string> Entries(const ListingTable& list, int count) {
  return std::vector<std::string>(list.begin() + 1, list.begin() + 1 + count);
}

// The first field of each line, which is the DOS name without its extension: the blank after the
// eight name columns ends even a full-length name such as MYLONG~1.
std::vector<std::string> Names(const ListingTable& list, int count) {
  std::vector<std::string> out;
  for (int k = 1; k <= count; ++k) out.push_back(shell::ArgField(list[k], 1));
  return out;
}

class Listing : public ::testing::Test {
 protected:
  Listing() { fs::create_directories(dir()); }
  fs::path dir() { return m.start / "files"; }
  // Names the same directory as dir() only while the current directory is m.start.
  std::string DosDir() { return pc::CurrentPath() + "\\files"; }

  // Lists into the shared table and gives back the count. It starts at -1 so that a call that
  // never sets it cannot pass for an empty directory.
  int16_t List(int16_t mode, const std::string& pattern = "*.*") {
    int16_t count = -1;
    ListDirectory(DosDir(), list, pattern, mode, count);
    return count;
  }

  BootedMachine m;
  ListingTable list{};
};

TEST_F(Listing, AnEntryIsTheListingLineWithItsPadding) {
  MakeFile(dir() / "BOOT.TXT", 123, 1996, 5, 17, 21, 5);
  // Made second and in lower case, yet expected first: mode 1 sorts by the upper-case DOS name,
  // where A comes before BOOT.
  MakeFile(dir() / "a", 7, 1995, 12, 31, 0, 5);
  ASSERT_EQ(List(1), 2);
  // Name in 8 columns, a blank, extension in 3, size right-aligned in 14,
  // two blanks, date, a blank, time.
  EXPECT_EQ(list[1], "A       " + std::string(" ") + "   " + std::string(13, ' ') + "7" + "  " + "12-31-95" + " " +
                         "12:05a");
  EXPECT_EQ(list[2], "BOOT    " + std::string(" ") + "TXT" + std::string(11, ' ') + "123" + "  " + "05-17-96" + " " +
                         " 9:05p");
  // 8 + 1 + 3 + 14 + 2 + 8 + 1 + 6 = 43, which puts the size at offset 12, the date at 28 and the
  // time at 37.
  EXPECT_EQ(list[2].size(), 43u);
  EXPECT_EQ(list[0], "") << "entry 0 is never written";
}

// Modes come in pairs, odd ascending and even descending: 1 and 2 by name, 3 and 4 by extension, 5
// and 6 by size, 7 and 8 by date, 9 and 10 by time.
TEST_F(Listing, ByNameAscendingAndDescending) {
  for (const char* name : {"C", "A", "B"}) MakeFile(dir() / name, 10);
  ASSERT_EQ(List(1), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(List(2), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"C", "B", "A"}));
}

// Sizes compare as 14-character text. Right alignment makes this agree with the numbers: where
// 1000 has its "1", 900 still has a blank, and a blank sorts lower. Without the padding "1000"
// would come before "900".
TEST_F(Listing, BySizeABlankSortsBelowEveryDigit) {
  MakeFile(dir() / "BIG", 1000);
  MakeFile(dir() / "SMALL", 900);
  MakeFile(dir() / "TINY", 5);
  ASSERT_EQ(List(5), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"TINY", "SMALL", "BIG"}));
  EXPECT_EQ(list[2].substr(12, 14), "           900");
  EXPECT_EQ(list[3].substr(12, 14), "          1000");
  ASSERT_EQ(List(6), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"BIG", "SMALL", "TINY"}));
}

// As printed, 01-01-96 would sort before 12-31-95. With the year in front the keys are 951231,
// 960101 and 960102, which gives OLD, NEW, MID.
TEST_F(Listing, ByDateYearFirstAndTheDatesReadAsBefore) {
  MakeFile(dir() / "NEW", 1, 1996, 1, 1, 10, 0);
  MakeFile(dir() / "OLD", 1, 1995, 12, 31, 10, 0);
  MakeFile(dir() / "MID", 1, 1996, 1, 2, 10, 0);
  ASSERT_EQ(List(0), 3);
  const std::vector<std::string> listed = Entries(list, 3);
  ASSERT_EQ(List(7), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"OLD", "NEW", "MID"}));
  EXPECT_EQ(list[1].substr(28, 8), "12-31-95");
  EXPECT_EQ(list[2].substr(28, 8), "01-01-96");
  ASSERT_EQ(List(8), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"MID", "NEW", "OLD"}));
  std::vector<std::string> after = Entries(list, 3);
  // Text order here is name order, MID, NEW, OLD, the same as the unsorted listing in `listed`.
  // With other file names this comparison could fail even though the sort is right.
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, listed) << "every entry is restored to its listing text";
}

// The key is the letter and then the hour, so the order is "a 9:15", "a10:00", "a11:30", "p 9:05";
// the blank before a one-digit hour keeps 9 below 10.
TEST_F(Listing, ByTimeMorningsFirstAndBlankPaddedHours) {
  MakeFile(dir() / "EVENING", 1, 1996, 5, 17, 21, 5);   // " 9:05p"
  MakeFile(dir() / "LATE", 1, 1996, 5, 17, 11, 30);     // "11:30a"
  MakeFile(dir() / "TEN", 1, 1996, 5, 17, 10, 0);       // "10:00a"
  MakeFile(dir() / "EARLY", 1, 1996, 5, 17, 9, 15);     // " 9:15a"
  ASSERT_EQ(List(0), 4);
  const std::vector<std::string> listed = Entries(list, 4);
  ASSERT_EQ(List(9), 4);
  EXPECT_EQ(Names(list, 4), (std::vector<std::string>{"EARLY", "TEN", "LATE", "EVENING"}));
  EXPECT_EQ(list[1].substr(37, 6), " 9:15a");
  EXPECT_EQ(list[4].substr(37, 6), " 9:05p");
  ASSERT_EQ(List(10), 4);
  EXPECT_EQ(Names(list, 4), (std::vector<std::string>{"EVENING", "LATE", "TEN", "EARLY"}));
  std::vector<std::string> after = Entries(list, 4);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, listed);
}

TEST_F(Listing, ByExtension) {
  MakeFile(dir() / "A.ZZZ", 1);
  MakeFile(dir() / "B.AAA", 1);
  MakeFile(dir() / "C.MMM", 1);
  ASSERT_EQ(List(3), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"B", "C", "A"}));
  ASSERT_EQ(List(4), 3);
  EXPECT_EQ(Names(list, 3), (std::vector<std::string>{"A", "C", "B"}));
}

TEST_F(Listing, OnlySubDirectoriesGiveNoEntriesAndTouchNothing) {
  fs::create_directories(dir() / "SUB");
  fs::create_directories(dir() / "other");
  // Marks all 256 entries, so that even a write of an empty string would show.
  for (int k = 0; k <= 255; ++k) list[k] = "kept " + std::to_string(k);
  const ListingTable before = list;
  for (int16_t mode : {0, 1, 7, 9}) {
    EXPECT_EQ(List(mode), 0);
    EXPECT_TRUE(list == before) << "mode " << mode;
  }
}

TEST_F(Listing, EntriesPastTheCountKeepWhatTheyHeld) {
  for (int k = 0; k <= 255; ++k) list[k] = "kept " + std::to_string(k);
  MakeFile(dir() / "ONE", 1);
  MakeFile(dir() / "TWO", 2);
  fs::create_directories(dir() / "SUB");
  ASSERT_EQ(List(1), 2);
  EXPECT_EQ(list[0], "kept 0");
  for (int k = 3; k <= 255; ++k) ASSERT_EQ(list[k], "kept " + std::to_string(k));
}

TEST_F(Listing, ThreeHundredFilesGiveTheFirst255) {
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    WriteFile(dir() / name, "");
  }
  // The cut comes before the sort: the listing's first 255 files are F000 to F254, and mode 2 then
  // reverses those. Had all 300 been sorted first, entry 1 would be F299.
  ASSERT_EQ(List(2), 255);
  for (int k = 1; k <= 255; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", 255 - k);
    ASSERT_EQ(shell::ArgField(list[k], 1), name) << "entry " << k;
  }
}

TEST_F(Listing, ModesOutsideZeroToTenSortNothing) {
  // Every key orders these differently from the listing, either way round.
  MakeFile(dir() / "A.BBB", 200, 1996, 2, 2, 10, 0);
  MakeFile(dir() / "B.AAA", 100, 1996, 1, 1, 9, 0);
  MakeFile(dir() / "C.CCC", 300, 1996, 3, 3, 11, 0);
  MakeFile(dir() / "D.ABC", 150, 1996, 1, 5, 8, 0);
  ASSERT_EQ(List(0), 4);
  const std::vector<std::string> listed = Entries(list, 4);
  EXPECT_EQ(Names(list, 4), (std::vector<std::string>{"A", "B", "C", "D"}));
  for (int16_t mode : {-32768, -1, 11, 12, 100, 32767}) {
    ASSERT_EQ(List(mode), 4);
    EXPECT_EQ(Entries(list, 4), listed) << "mode " << mode;
  }
  // Starts at 3 because the files are already listed in name order, so mode 1 would change
  // nothing.
  for (int16_t mode = 3; mode <= 10; ++mode) {
    ASSERT_EQ(List(mode), 4);
    EXPECT_NE(Entries(list, 4), listed) << "mode " << mode << " sorts";
  }
}

TEST_F(Listing, ThePatternChoosesTheFiles) {
  for (const char* name : {"boot.txt", "notes.txt", "readme", "bin.dat"}) MakeFile(dir() / name, 1);
  ASSERT_EQ(List(1, "*.TXT"), 2);
  EXPECT_EQ(Names(list, 2), (std::vector<std::string>{"BOOT", "NOTES"}));
  ASSERT_EQ(List(1, "B*.*"), 2);
  EXPECT_EQ(Names(list, 2), (std::vector<std::string>{"BIN", "BOOT"}));
}

TEST_F(Listing, TheListingFileIsGoneAfterwardsAndNoFileStaysOpen) {
  MakeFile(dir() / "ONE", 1);
  WriteFile(m.start / "DIRLIST.TXT", "an old listing\r\n");
  ASSERT_EQ(List(1), 1);
  EXPECT_FALSE(fs::exists(m.start / "DIRLIST.TXT"));
  EXPECT_FALSE(fs::exists(dir() / "DIRLIST.TXT"));
  EXPECT_EQ(pc::FreeFileNumber(), 1);
  // The lowest free number is taken: with 1 in use it is 2.
  pc::OpenFile(pc::CurrentPath() + "\\files\\ONE", pc::FileMode::Input, 1);
  // Runs with number 1 taken. A lister that used a fixed number 1, or closed all files at its end,
  // would fail here or in the checks below.
  ASSERT_EQ(List(1), 1);
  EXPECT_TRUE(pc::FileIsOpen(1));
  EXPECT_EQ(pc::FreeFileNumber(), 2);
}

TEST_F(Listing, HiddenFilesAndDirectoriesAreLeftOut) {
  MakeFile(dir() / ".hidden", 1);
  MakeFile(dir() / "SEEN", 1);
  fs::create_directories(dir() / "SUBDIR");
  // A link counts as what it leads to: this one is listed under its own name, while a dangling
  // link and a link to a directory are left out.
  fs::create_symlink(dir() / "SEEN", dir() / "LINK");
  fs::create_symlink(dir() / "nothing", dir() / "DANGLING");
  fs::create_directory_symlink(dir() / "SUBDIR", dir() / "DIRLINK");
  ASSERT_EQ(List(1), 2);
  EXPECT_EQ(Names(list, 2), (std::vector<std::string>{"LINK", "SEEN"}));
}

// The header is read as five comma-separated items. A comma let through from the directory's name
// would make a sixth and shift the entry lines by one.
TEST_F(Listing, ADirectoryWhoseNameHoldsACommaAndABlank) {
  const fs::path odd = m.start / "my, odd dir";
  fs::create_directories(odd);
  MakeFile(odd / "ONE.TXT", 1);
  MakeFile(odd / "TWO.TXT", 1);
  int16_t count = -1;
  ListDirectory(pc::CurrentPath() + "\\my, odd dir", list, "*.*", 1, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Names(list, 2), (std::vector<std::string>{"ONE", "TWO"}));
}

TEST_F(Listing, HostNamesThatAreNoDosNamesAppearUnderAliasesThatLoad) {
  // The booted machine's desk already holds this file, which would make the count 5.
  fs::remove(m.start / "desk" / "boot.txt");
  WriteFile(m.start / "desk" / "My Long Script.txt", "print long\r\n");
  WriteFile(m.start / "desk" / "My Long Scrap.txt", "print scrap\r\n");
  WriteFile(m.start / "desk" / "a b.txt", "print blank\r\n");
  WriteFile(m.start / "desk" / "notes.text", "print four\r\n");
  int16_t count = -1;
  ListDirectory(pc::CurrentPath() + "\\desk", list, "*.*", 1, count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(Names(list, 4), (std::vector<std::string>{"AB~1", "MYLONG~1", "MYLONG~2", "NOTES~1"}));
  EXPECT_EQ(list[1].substr(0, 12), "AB~1     TXT");
  EXPECT_EQ(list[4].substr(0, 12), "NOTES~1  TEX");
  // What a click on each icon loads: its label and ".txt".
  std::vector<std::string> loaded;
  // The fourth entry is left out: its extension is TEX, so its label with ".txt" names no file.
  for (int k = 1; k <= 3; ++k) {
    // Fresh tables each time, so the one program counted is the one just loaded.
    shell::CreateTables();
    shell::LoadProgram(pc::CurrentPath() + "\\desk\\" + shell::ArgField(list[k], 1) + ".txt", shell::LoadFailure::Beep);
    ASSERT_EQ(shell::ShellState.programCount, 1) << list[k];
    loaded.push_back(shell::ProgramTable[1].lines[0]);
  }
  // Which of the two long names gets ~1 is left open, so the loaded lines are compared in sorted
  // order.
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"print blank", "print long", "print scrap"}));
}

// ---- The sort on listing lines written by hand ----

// A listing line of a file, written out by hand.
std::string Line(const std::string& name, const std::string& ext, const std::string& size, const std::string& date,
                 const std::string& time) {
  // Each field must fit its column: the subtraction is unsigned, so a longer one wraps and the
  // string throws.
  auto pad = [](std::string s, size_t n) { return s.append(n - s.size(), ' '); };
  return pad(name, 8) + " " + pad(ext, 3) + std::string(14 - size.size(), ' ') + size + "  " + date + " " +
         std::string(6 - time.size(), ' ') + time;
}

ListingTable Table(const std::vector<std::string>& entries) {
  ListingTable t{};
  for (size_t k = 0; k < entries.size(); ++k) t[k + 1] = entries[k];
  return t;
}

TEST(ListingSort, NamesInListingOrderCAB) {
  const std::vector<std::string> cab = {Line("C", "TXT", "10", "05-17-96", "9:05p"),
                                        Line("A", "TXT", "10", "05-17-96", "9:05p"),
                                        Line("B", "TXT", "10", "05-17-96", "9:05p")};
  ListingTable t = Table(cab);
  SortListing(t, 3, 1);
  EXPECT_EQ(Entries(t, 3), (std::vector<std::string>{cab[1], cab[2], cab[0]}));
  SortListing(t, 3, 2);
  EXPECT_EQ(Entries(t, 3), (std::vector<std::string>{cab[0], cab[2], cab[1]}));
  t = Table(cab);
  for (int16_t mode : {0, -1, 11}) {
    SortListing(t, 3, mode);
    EXPECT_EQ(Entries(t, 3), cab) << "mode " << mode;
  }
}

TEST(ListingSort, EntriesTooShortForTheDateOrTimeAreNotRewritten) {
  const std::string full = Line("SHORT", "TXT", "1", "12-31-95", "10:00a");
  const std::vector<std::string> lines = {
      Line("LONG", "TXT", "1", "01-01-96", "10:00a"),  // whole
      full.substr(0, 35),                            // ends in "12-31-9": no whole date
      "NAME",                                        // no date, no time
      full.substr(0, 42),                            // a date but no whole time
      "",                                            // empty
  };
  ASSERT_EQ(lines[0].size(), 43u);
  for (int16_t mode : {7, 8, 9, 10}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ListingTable t = Table(lines);
    SortListing(t, 5, mode);
    std::vector<std::string> after = Entries(t, 5), want = lines;
    std::sort(after.begin(), after.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(after, want) << "each entry reads as before";
  }
  // The short entries sort by what exists of their key.
  ListingTable t = Table(lines);
  SortListing(t, 5, 7);
  // Both keys are empty, and the order of equal keys is not fixed, so either entry may come first.
  EXPECT_EQ(std::min(t[1], t[2]), "") << "empty keys sort first";
  EXPECT_EQ(std::max(t[1], t[2]), "NAME");
  // The six characters at the date column are compared. Too short to be turned round, this entry
  // keeps "12-31-", and its "1" sorts below the "9" of the two after it.
  EXPECT_EQ(t[3], lines[1]) << "its key \"12-31-\" as it stands";
  EXPECT_EQ(t[4], lines[3]) << "\"951231\"";
  EXPECT_EQ(t[5], lines[0]) << "\"960101\"";
  // By time: only the whole entry is rewritten to "a10:00"; "10:0" stays.
  t = Table(lines);
  SortListing(t, 5, 9);
  // The "a" in front sorts above the digit, or nothing, that the other keys start with.
  EXPECT_EQ(t[5], lines[0]);
}

// Random keys in every mode: the sort orders by the key, keeps every entry,
// and restores every date and time.
TEST(ListingSort, SortsAnyListOfUpTo255ByItsKey) {
  std::mt19937 random(17);
  // In ascending character order. Rounds divisible by 3 draw from the first three only, " 01".
  const char* alphabet = " 0123456789AZ~";
  for (int round = 0; round < 200; ++round) {
    const int16_t mode = static_cast<int16_t>(1 + round % 10);
    // The first 20 rounds use the full 255 entries, two rounds for each mode.
    const int16_t count = static_cast<int16_t>(round < 20 ? 255 : 1 + random() % 255);
    std::vector<std::string> lines;
    for (int k = 0; k < count; ++k) {
      std::string line(43, ' ');
      // Few distinct characters: many equal keys.
      for (char& c : line) c = alphabet[random() % (round % 3 == 0 ? 3 : 14)];
      line[28 + 2] = line[28 + 5] = '-';
      line[37 + 2] = ':';
      lines.push_back(line);
    }
    ListingTable t = Table(lines);
    SortListing(t, count, mode);
    std::vector<std::string> after = Entries(t, count), want = lines;
    std::vector<std::string> sortedAfter = after;
    std::sort(sortedAfter.begin(), sortedAfter.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(sortedAfter, want) << "round " << round;
    // The key as the sort sees it.
    auto key = [&](const std::string& e) {
      switch (mode) {
        case 1: case 2: return e.substr(0, 8);
        case 3: case 4: return e.substr(9, 3);
        case 5: case 6: return e.substr(12, 14);
        // The year is moved to the front, so 12-31-95 gives "951231"; below, the letter is moved,
        // so 10:00a gives "a10:00".
        case 7: case 8: return e.substr(34, 2) + e.substr(28, 2) + e.substr(31, 2);
        default: return e.substr(42, 1) + e.substr(37, 5);
      }
    };
    for (int k = 1; k < count; ++k) {
      // Neighbours are enough to prove the order. Equal keys are common here, so the comparison
      // lets them stand either way.
      const std::string a = key(after[k - 1]), b = key(after[k]);
      ASSERT_TRUE(mode % 2 == 1 ? a <= b : a >= b) << "round " << round << " mode " << mode << " at " << k;
    }
  }
}

// ---- The command interpreter's DIR ----

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

TEST(DirCommand, WritesTheLayoutTheListerReads) {
  BootedMachine m;
  const fs::path dir = m.start / "a, b";
  fs::create_directories(dir / "sub");
  MakeFile(dir / "file.txt", 42);
  MakeFile(dir / "Other.Dat", 1234567);
  pc::RunCommand("DIR " + pc::CurrentPath() + "\\a, b\\*.*>OUT.TXT");
  const std::vector<std::string> lines = Lines(testing_support::ReadFile(m.start / "OUT.TXT"));
  // Five header lines, "." and "..", two files, SUB and the closing line make 11.
  ASSERT_GE(lines.size(), 11u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i].find(','), std::string::npos) << "header line " << i;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[4], "");
  for (int i : {5, 6}) EXPECT_EQ(lines[i].substr(15, 5), "<DIR>") << lines[i];
  EXPECT_EQ(lines[5].substr(0, 2), ". ");
  EXPECT_EQ(lines[6].substr(0, 3), ".. ");
  // In the host's order of names: upper case first.
  EXPECT_EQ(lines[7].substr(0, 26), "OTHER    DAT       1234567");
  EXPECT_EQ(lines[8].substr(0, 26), "FILE     TXT            42");
  EXPECT_EQ(lines[8].size(), 43u);
  EXPECT_EQ(lines[9].substr(0, 3), "SUB");
  EXPECT_EQ(lines[9].substr(15, 5), "<DIR>");
  // An entry's name is never blank, so eight blanks mark the end of the entries.
  EXPECT_EQ(lines[10].substr(0, 8), "        ");
}

TEST(DirCommand, TwelveHourClockAndTwoDigitYears) {
  BootedMachine m;
  const fs::path dir = m.start / "times";
  MakeFile(dir / "MIDNIGHT", 1, 2000, 1, 2, 0, 5);
  MakeFile(dir / "NOON", 1, 2019, 11, 30, 12, 30);
  MakeFile(dir / "NIGHT", 1, 1999, 12, 31, 23, 59);
  ListingTable list{};
  int16_t count = 0;
  ListDirectory(pc::CurrentPath() + "\\times", list, "*.*", 1, count);
  ASSERT_EQ(count, 3);
  // MIDNIGHT, NIGHT, NOON in name order. Hour 0 prints as 12 with "a", hour 12 as 12 with "p", and
  // hour 23 as 11.
  EXPECT_EQ(list[1].substr(28), "01-02-00 12:05a");
  EXPECT_EQ(list[2].substr(28), "12-31-99 11:59p");
  EXPECT_EQ(list[3].substr(28), "11-30-19 12:30p");
}

TEST(DirCommand, YearsOutsideThe1900sKeepTwoDigits) {
  BootedMachine m;
  pc::DosEntry entry;
  entry.shortName = "OLD";
  entry.regular = true;
  for (int year : {1850, 1899, 2150}) {
    std::tm tm{};
    // Negative before 1900: -50 for 1850, which must still print as "50".
    tm.tm_year = year - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 17;
    tm.tm_min = 6;
    // Lets mktime work out daylight saving itself, so that the hour stays 17 when converted back.
    tm.tm_isdst = -1;
    entry.modified = std::mktime(&tm);
    const std::string line = pc::ListingLine(entry);
    EXPECT_EQ(line.size(), 43u) << year;
    EXPECT_EQ(line.substr(28), "03-04-" + std::to_string(year % 100) + "  5:06p");
  }
}

TEST(DirCommand, ADirectoryNameWithALineBreakAddsNoEntry) {
  BootedMachine m;
  // Copied as it is into the header, the line break would add a line and shift the entries.
  const fs::path dir = m.start / "two\nlines";
  MakeFile(dir / "ONLY.TXT", 1);
  ListingTable list{};
  int16_t count = 0;
  ListDirectory(pc::CurrentPath() + "\\two\nlines", list, "*.*", 1, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(shell::ArgField(list[1], 1), "ONLY");
}

TEST(DirCommand, AnythingElseIsABadCommand) {
  BootedMachine m;
  // *.* would cover tresko.ini, so its survival shows that nothing was deleted; the answer goes to
  // the redirected file.
  pc::RunCommand("DEL *.*>OUT.TXT");
  EXPECT_EQ(testing_support::ReadFile(m.start / "OUT.TXT"), "Bad command or file name\r\n");
  EXPECT_TRUE(fs::exists(m.start / "tresko.ini"));
}

}  // namespace
