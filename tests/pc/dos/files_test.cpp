/*
 * Checks the DOS-style file layer against real files on the host. Files are opened under a number
 * in input, output or binary mode and used through that number until closed; failures are raised
 * as errors, whose text ErrorOf hands to the tests. The groups go through text lines and items,
 * opening, buffered binary access, whole image buffers, names that are links, and deletion by
 * pattern. Each test works in the start directory of a freshly booted machine.
 */
#include "pc/dos/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using pc::FileMode;

// Reads the current path at each call, so it names a file in the start directory only once a
// machine has been booted.
std::string Dos(const std::string& relative) { return pc::CurrentPath() + "\\" + relative; }

// ---- Text input: lines and the end of the file ----

struct LineCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string contents;
  std::vector<std::string> lines;
};

class LineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReading, LinesThenEndOfFile) {
  const LineCase& c = GetParam();
  BootedMachine m(0);
  WriteFile(m.start / "in.txt", c.contents);
  pc::OpenFile(Dos("in.txt"), FileMode::Input, 1);
  std::vector<std::string> got;
  while (!pc::AtEndOfFile(1)) got.push_back(pc::ReadLine(1));
  EXPECT_EQ(got, c.lines);
  // Reading on after the last line is an error, even for an empty file, so AtEndOfFile has to be
  // asked first.
  EXPECT_EQ(ErrorOf([] { pc::ReadLine(1); }), "Input past end of file");
  pc::CloseFile(1);
  // Readers that hold the bytes get the same lines.
  EXPECT_EQ(pc::TextLines(c.contents), c.lines);
}

// CR, LF and CR LF each end a line. So "a\r\r\nb" has an empty line between the lone CR and the
// pair, and "a\n\rb" has one because LF CR is two ends. A last line without an end counts, but
// nothing follows a final end. A line of 40000 characters keeps its first 32767, the rest is
// dropped, and the next line starts where it should. The strings with a zero byte need their
// explicit length, or they would stop at it.
INSTANTIATE_TEST_SUITE_P(
    Files, LineReading,
    ::testing::Values(LineCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}}, LineCase{"Lf", "one\ntwo\n", {"one", "two"}},
                      LineCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}}, LineCase{"Empty", "", {}},
                      LineCase{"EmptyLines", "\r\n\r\nx\r\n", {"", "", "x"}},
                      LineCase{"MixedEnds", "a\nb\r\nc", {"a", "b", "c"}},
                      LineCase{"BlanksKept", "  a b  \r\n", {"  a b  "}},
                      LineCase{
                          "LongLineCut", std::string(40000, 'x') + "\r\nnext\r\n", {std::string(32767, 'x'), "next"}},
                      LineCase{"CrAlone", "a\rb\r", {"a", "b"}}, LineCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                      LineCase{"LfCr", "a\n\rb", {"a", "", "b"}}, LineCase{"OnlyALineEnd", "\n", {""}},
                      LineCase{"ZeroBytesKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---- Text input: items ----

TEST(ItemReading, CommasLineEndsQuotesAndEmptyLines) {
  BootedMachine m(0);
  WriteFile(m.start / "in.txt",
            "\r\n Volume in drive C has no label\r\n"  // an empty line is one item
            "a, b ,c\r\n"
            "\"quoted, with comma\",after\r\n"
            "\r\n"
            "last");
  pc::OpenFile(Dos("in.txt"), FileMode::Input, 1);
  // Blanks around an item are dropped, and quotes protect the comma inside them. The comma after
  // the closing quote belongs to the quoted item, so "after" comes next and not an empty item.
  std::vector<std::string> want = {
      "", "Volume in drive C has no label", "a", "b", "c", "quoted, with comma", "after", "", "last"};
  for (const std::string& item : want) EXPECT_EQ(pc::ReadItem(1), item);
  EXPECT_TRUE(pc::AtEndOfFile(1));
  EXPECT_EQ(ErrorOf([] { pc::ReadItem(1); }), "Input past end of file");
}

TEST(ItemReading, NumberItemsEndAtBlanks) {
  BootedMachine m(0);
  WriteFile(m.start / "in.txt", " 5  12 -3 ,7\r\n 0 ");
  pc::OpenFile(Dos("in.txt"), FileMode::Input, 1);
  // After -3 the blank and the comma together make one separator; otherwise an empty item would
  // come before 7. The blank after the last 0 is used up too, which leaves the file at its end.
  for (double want : {5.0, 12.0, -3.0, 7.0, 0.0}) EXPECT_EQ(pc::ReadNumberItem(1), want);
  EXPECT_TRUE(pc::AtEndOfFile(1));
  EXPECT_EQ(ErrorOf([] { pc::ReadNumberItem(1); }), "Input past end of file");
}

TEST(ItemReading, WrittenNumbersReadBack) {
  BootedMachine m(0);
  pc::OpenFile(Dos("out.txt"), FileMode::Output, 3);
  for (int v : {5, -12, 0, 32767}) pc::WriteNumber(3, v);
  pc::CloseFile(3);
  // A number that is not negative gets a blank in the place of the sign, and each number is
  // followed by a blank: " 5 ", "-12 ", " 0 ", " 32767 ". That closing blank is what separates
  // them on reading.
  EXPECT_EQ(ReadFile(m.start / "out.txt"), " 5 -12  0  32767 ");
  pc::OpenFile(Dos("out.txt"), FileMode::Input, 3);
  for (double want : {5.0, -12.0, 0.0, 32767.0}) EXPECT_EQ(pc::ReadNumberItem(3), want);
}

// ---- File numbers and opening ----

TEST(FileNumbers, LowestFreeNumberAndMisuse) {
  BootedMachine m(0);
  WriteFile(m.start / "a.txt", "x");
  EXPECT_EQ(pc::FreeFileNumber(), 1);
  pc::OpenFile(Dos("a.txt"), FileMode::Input, 1);
  // One file may be open for input under two numbers; the gap they leave makes 2 the lowest free
  // number.
  pc::OpenFile(Dos("a.txt"), FileMode::Input, 3);
  EXPECT_EQ(pc::FreeFileNumber(), 2);
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("a.txt"), FileMode::Input, 1); }), "File already open");
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("a.txt"), FileMode::Input, 0); }), "Bad file number");
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("a.txt"), FileMode::Input, 256); }), "Bad file number");
  EXPECT_EQ(ErrorOf([] { pc::ReadLine(2); }), "Bad file number");
  EXPECT_EQ(ErrorOf([] { pc::CloseFile(2); }), "");  // closing a closed number is harmless
  pc::OpenFile(Dos("a.txt"), FileMode::Input, 255);
  pc::CloseAllFiles();
  EXPECT_FALSE(pc::FileIsOpen(1));
  EXPECT_FALSE(pc::FileIsOpen(255));
  EXPECT_EQ(pc::FreeFileNumber(), 1);
}

TEST(FileOpening, MissingFilesAndDirectories) {
  BootedMachine m(0);
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("nothing.txt"), FileMode::Input, 1); }), "File not found");
  // The missing part decides the message: the last name gives "File not found", a directory on the
  // way "Path not found". Output creates the file but not the directory.
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("nodir\\x.txt"), FileMode::Input, 1); }), "Path not found");
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("nodir\\x.txt"), FileMode::Output, 1); }), "Path not found");
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("desk"), FileMode::Input, 1); }), "Path/File access error");
  // Output creates a file or empties it.
  WriteFile(m.start / "old.txt", "old contents");
  pc::OpenFile(Dos("old.txt"), FileMode::Output, 1);
  pc::CloseFile(1);
  EXPECT_EQ(ReadFile(m.start / "old.txt"), "");
  pc::OpenFile(Dos("NEW.TXT"), FileMode::Output, 1);
  pc::WriteText(1, "made");
  pc::CloseFile(1);
  EXPECT_EQ(ReadFile(m.start / "NEW.TXT"), "made");
}

TEST(FileOpening, WildcardsMakeABadFileNameInEveryMode) {
  BootedMachine m(0);
  WriteFile(m.start / "a1.txt", "keep");
  for (const char* name : {"*.txt", "a?.txt", "*.*"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf([&] { pc::OpenFile(Dos(name), FileMode::Input, 1); }), "Bad file name");
    EXPECT_EQ(ErrorOf([&] { pc::OpenFile(Dos(name), FileMode::Output, 1); }), "Bad file name");
    EXPECT_EQ(ErrorOf([&] { pc::OpenFile(Dos(name), FileMode::Binary, 1); }), "Bad file name");
    const std::vector<int16_t> image(2, 0);
    EXPECT_EQ(ErrorOf([&] { pc::SaveImage(Dos(name), image, 4); }), "Bad file name");
    EXPECT_FALSE(pc::FileIsOpen(1));
  }
  std::vector<std::string> names;
  // Looks at the host's own names, since the DOS layer refuses a name with a wildcard.
  for (const auto& e : fs::directory_iterator(m.start.root())) names.push_back(e.path().filename().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find_first_of("*?") != std::string::npos; }),
            0)
      << "no host file is made with a wildcard in its name";
  EXPECT_EQ(ReadFile(m.start / "a1.txt"), "keep");
}

TEST(FileOpening, ReadOnlyFileCannotBeWritten) {
  BootedMachine m(0);
  WriteFile(m.start / "ro.txt", "keep");
  fs::permissions(m.start / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(ErrorOf([] { pc::OpenFile(Dos("ro.txt"), FileMode::Output, 1); }), "Path/File access error");
  EXPECT_EQ(ReadFile(m.start / "ro.txt"), "keep");
  pc::OpenFile(Dos("ro.txt"), FileMode::Binary, 1);  // opens for reading only
  char byte = 0;
  pc::ReadBytes(1, 1, &byte, 1);
  EXPECT_EQ(byte, 'k');
  // Binary access to a file that cannot be written still opens; the refusal comes with the write.
  EXPECT_EQ(ErrorOf([] { pc::WriteBytes(1, 1, "x", 1); }), "Path/File access error");
}

// ---- Binary files ----

TEST(BinaryFiles, PositionsLengthAndReadsPastTheEnd) {
  BootedMachine m(0);
  pc::OpenFile(Dos("bin.dat"), FileMode::Binary, 7);  // missing: created empty
  EXPECT_TRUE(fs::exists(m.start / "bin.dat"));
  EXPECT_EQ(pc::FileLength(7), 0);
  EXPECT_TRUE(pc::AtEndOfFile(7));
  // Positions count from 1, and 0 means go on from where the file is. FilePosition is the last
  // byte passed, 5 here, so the write at 0 below lands on byte 6.
  pc::WriteBytes(7, 3, "abc", 3);  // bytes 3 to 5; 1 and 2 are zeros
  EXPECT_EQ(pc::FileLength(7), 5);
  EXPECT_EQ(pc::FilePosition(7), 5);
  pc::WriteBytes(7, 0, "d", 1);  // at the current position
  // Unlike FilePosition this names the next byte, so the read that follows starts at byte 1.
  pc::SetFilePosition(7, 1);
  char got[8] = {'?', '?', '?', '?', '?', '?', '?', '?'};
  // Of the 8 bytes asked for only 6 exist. The buffer gets zeros for the rest and the position
  // still moves by 8, but the file stays 6 bytes long.
  EXPECT_EQ(pc::ReadBytes(7, 0, got, 8), 6u);  // what existed
  EXPECT_EQ(std::string(got, 8), std::string("\0\0abcd\0\0", 8));
  EXPECT_EQ(pc::FilePosition(7), 8);
  pc::CloseFile(7);
  EXPECT_EQ(ReadFile(m.start / "bin.dat"), std::string("\0\0abcd", 6));
  pc::OpenFile(Dos("bin.dat"), FileMode::Binary, 7);  // an existing file is not emptied
  EXPECT_EQ(pc::FileLength(7), 6);
  EXPECT_EQ(ErrorOf([] { pc::SetFilePosition(7, 0); }), "Illegal function call");
  EXPECT_EQ(ErrorOf([] { pc::ReadLine(7); }), "Bad file mode");
}

// Writes and reads at scattered positions, across the buffered windows of
// the file, agree with a plain model of the bytes; so does the file itself.
TEST(BinaryFiles, ScatteredAccessMatchesAModel) {
  BootedMachine m(0);
  WriteFile(m.start / "big.dat", std::string(100000, 'a'));
  std::string model(100000, 'a');
  pc::OpenFile(Dos("big.dat"), FileMode::Binary, 2);
  uint32_t seed = 12345;
  auto next = [&](uint32_t range) {
    // Unsigned arithmetic wraps by definition, so the steps are the same on each run. The low 8
    // bits are dropped because they repeat quickly in this kind of generator.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int step = 0; step < 400; ++step) {
    // Up to three times the file's first length, so that writes leave gaps and reads start past
    // the end.
    const int64_t position = 1 + next(300000);
    // Every tenth step may take up to 139999 bytes, enough to span more than a buffered window;
    // the others stay under 700.
    const size_t count = next(step % 10 == 0 ? 140000 : 700);
    if (next(2) == 0) {
      std::string data(count, '\0');
      for (char& c : data) c = static_cast<char>('A' + next(26));
      pc::WriteBytes(2, position, data.data(), count);
      const size_t at = static_cast<size_t>(position - 1);
      // A gap between the old end and the write is filled with zeros, as the file is expected to
      // be.
      if (model.size() < at + count) model.resize(at + count, '\0');
      model.replace(at, count, data);
    } else {
      std::string got(count, '?');
      const size_t existing = pc::ReadBytes(2, position, got.data(), count);
      const size_t at = static_cast<size_t>(position - 1);
      // Testing `at` first matters: size() - at is unsigned and would wrap to a huge number past
      // the end.
      const size_t have = at < model.size() ? std::min(count, model.size() - at) : 0;
      ASSERT_EQ(existing, have) << "step " << step;
      std::string want = have ? model.substr(at, have) : std::string();
      want.resize(count, '\0');
      ASSERT_EQ(got, want) << "step " << step;
    }
    ASSERT_EQ(pc::FileLength(2), static_cast<int64_t>(model.size())) << "step " << step;
    // The position moves by the count asked for, also where a read found fewer bytes.
    ASSERT_EQ(pc::FilePosition(2), position - 1 + static_cast<int64_t>(count));
  }
  pc::CloseFile(2);
  // Compared after the close, so that no write is still waiting in a buffer.
  EXPECT_TRUE(ReadFile(m.start / "big.dat") == model);
}

// A save says whether a load of the same name reads its bytes back: an
// ordinary file does, a device does not, and a file its owner may not read
// does for the superuser alone.
TEST(ImageFiles, ASaveSaysWhetherALoadReadsItsBytesBack) {
  BootedMachine m(0);
  std::vector<int16_t> saved(16484);
  // The odd factor gives each word a different value, so a word in the wrong place shows.
  for (size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<int16_t>(i * 40503u);
  const fs::path tmp = m.start / "tmp";
  WriteFile(tmp / "unreadable", "");
  fs::permissions(tmp / "unreadable", fs::perms::owner_write);
  std::vector<std::string> names = {"ordinary", "unreadable"};
  // Making a device needs privileges, so this case joins only where mknod succeeds.
  if (mknod((tmp / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("device");  // /dev/null
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const bool says = pc::SaveImage(Dos("tmp\\" + name), saved, 32968);
    std::vector<int16_t> loaded(16484, 0);
    const std::string error = ErrorOf([&] { pc::LoadImage(Dos("tmp\\" + name), loaded); });
    EXPECT_EQ(says, error.empty() && loaded == saved) << error;
    EXPECT_EQ(says, name == "ordinary" || (name == "unreadable" && geteuid() == 0));
  }
}

// A binary file cut short by another program while it is open reads as
// zeros where its bytes were, a window at a time or straight.
TEST(BinaryFiles, AFileShortenedMeanwhileReadsZerosWhereItsBytesWere) {
  BootedMachine m(0);
  WriteFile(m.start / "big.dat", std::string(200000, 'a'));
  pc::OpenFile(Dos("big.dat"), FileMode::Binary, 2);
  char first = 0;
  // Makes the file layer read from the file while it is still 200000 bytes long.
  pc::ReadBytes(2, 1, &first, 1);
  fs::resize_file(m.start / "big.dat", 100000);
  // One count fits in a buffered window, the other is larger and takes the straight path.
  for (const size_t count : {size_t{100}, size_t{90000}}) {
    SCOPED_TRACE(count);
    std::string got(count, '?');
    // The read starts at byte 99951, so 50 bytes are left before the cut. The count comes back in
    // full because the length known from before, 200000, still covers it.
    EXPECT_EQ(pc::ReadBytes(2, 100001 - 50, got.data(), count), count);  // the length it knew
    EXPECT_EQ(got, std::string(50, 'a') + std::string(count - 50, '\0'));
  }
  pc::CloseFile(2);
}

// ---- Image buffers in files ----

TEST(ImageFiles, RoundTripShortAndLongFiles) {
  BootedMachine m(0);
  std::vector<int16_t> saved(16484);
  for (size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<int16_t>(i * 2654435761u >> 7);
  pc::SaveImage(Dos("tmp\\back 1"), saved, 32968);
  EXPECT_EQ(fs::file_size(m.start / "tmp" / "back 1"), 32968u);
  std::vector<int16_t> loaded(16484, 0);
  pc::LoadImage(Dos("tmp\\back 1"), loaded);
  EXPECT_EQ(loaded, saved);

  // Only the bytes asked for are written.
  pc::SaveImage(Dos("tmp\\part"), saved, 10);
  EXPECT_EQ(fs::file_size(m.start / "tmp" / "part"), 10u);
  // The buffer holds 32968 bytes, so 40000 would read past its end.
  EXPECT_EQ(ErrorOf([&] { pc::SaveImage(Dos("tmp\\x"), saved, 40000); }), "Illegal function call");

  // A load takes only a file of exactly the buffer's size: one byte less is an early end, one byte
  // more an illegal call.
  WriteFile(m.start / "tmp" / "short", std::string(32967, 'x'));
  EXPECT_EQ(ErrorOf([&] { pc::LoadImage(Dos("tmp\\short"), loaded); }), "Input past end of file");
  WriteFile(m.start / "tmp" / "long", std::string(32969, 'x'));
  EXPECT_EQ(ErrorOf([&] { pc::LoadImage(Dos("tmp\\long"), loaded); }), "Illegal function call");
  EXPECT_EQ(ErrorOf([&] { pc::LoadImage(Dos("tmp\\missing"), loaded); }), "File not found");
  EXPECT_EQ(ErrorOf([&] { pc::SaveImage(Dos("nodir\\x"), saved, 4); }), "Path not found");
  EXPECT_EQ(loaded, saved);  // the failed loads left the buffer alone
}

// Saving over an existing file writes in place and then sets the length:
// what was there before, longer or shorter, leaves no trace.
TEST(ImageFiles, SavingOverAFileLeavesExactlyTheNewBytes) {
  BootedMachine m(0);
  std::vector<int16_t> image(16484);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int16_t>(i * 40503u);
  const std::string saved(reinterpret_cast<const char*>(image.data()), 32968);
  // Empty, very short, one byte either side of the image's length, exactly equal, and far longer.
  for (size_t before : {0, 10, 32967, 32968, 32969, 100000}) {
    SCOPED_TRACE(before);
    WriteFile(m.start / "tmp" / "back 1", std::string(before, 'o'));
    pc::SaveImage(Dos("tmp\\back 1"), image, 32968);
    EXPECT_TRUE(ReadFile(m.start / "tmp" / "back 1") == saved);
  }
}

// ---- The shell's own files and links ----

// What a name in tmp can be before the shell writes it: a symbolic link or
// a hard link to a file outside, each left as it was while the name gets a
// regular file of the shell's own.
struct LinkedName {
  const char* name;
  void (*make)(const fs::path& target, const fs::path& name);
  uintmax_t targetNamesAfter;  // the target's hard links once the name has a file of its own
};

// Order matters: ReadingThroughALinkLeavesIt picks out the hard link as entry 1. In the last case
// the name links to "other name", which remains a second name of the target, hence 2.
const LinkedName kLinkedNames[] = {
    {"symbolic link", [](const fs::path& t, const fs::path& n) { fs::create_symlink(t, n); }, 1},
    {"hard link", [](const fs::path& t, const fs::path& n) { fs::create_hard_link(t, n); }, 1},
    {"symbolic link to a hard link",
     [](const fs::path& t, const fs::path& n) {
       fs::create_hard_link(t, n.parent_path() / "other name");
       fs::create_symlink(n.parent_path() / "other name", n);
     },
     2},
};

struct Writer {
  const char* name;
  void (*write)(const std::string& dosName);
  std::string (*result)(const std::string& before);  // the name's contents afterwards
};

const Writer kWriters[] = {
    {"save image",
     [](const std::string& n) {
       // Stored low byte first, 0x4241 and 0x4443 are the bytes 41 42 43 44, "ABCD".
       pc::SaveImage(n, std::vector<int16_t>{0x4241, 0x4443}, 4);
     },
     [](const std::string&) { return std::string("ABCD"); }},
    {"text output",
     [](const std::string& n) {
       pc::OpenFile(n, FileMode::Output, 1);
       pc::WriteText(1, "listing");
       pc::CloseFile(1);
     },
     [](const std::string&) { return std::string("listing"); }},
    {"binary write",  // starts from what the link showed
     [](const std::string& n) {
       pc::OpenFile(n, FileMode::Binary, 1);
       char first = 0;
       pc::ReadBytes(1, 1, &first, 1);
       // Puts the first byte over the third: "precious" becomes "prpcious". The rest has to be
       // carried over from the target into the name's own file.
       pc::WriteBytes(1, 3, &first, 1);
       pc::CloseFile(1);
     },
     [](const std::string& before) { return before.substr(0, 2) + before[0] + before.substr(3); }},
    {"binary write of a window or more",  // straight to the file
     [](const std::string& n) {
       pc::OpenFile(n, FileMode::Binary, 1);
       const std::string many(70000, 'z');
       pc::WriteBytes(1, 2, many.data(), many.size());
       pc::CloseFile(1);
     },
     [](const std::string& before) { return before.substr(0, 1) + std::string(70000, 'z'); }},
};

TEST(OwnFiles, ALinkedNameGetsAFileOfItsOwnAndTheTargetStaysAsItWas) {
  for (const LinkedName& link : kLinkedNames) {
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(std::string(link.name) + ", " + writer.name);
      // A new machine for each pair, as the writer before has already replaced the link.
      BootedMachine m(0);
      const fs::path outside = m.start.dir / "outside.txt", name = m.start / "tmp" / "back 1";
      const std::string kept = "precious, outside the start directory";
      WriteFile(outside, kept);
      link.make(outside, name);
      writer.write(Dos("tmp\\back 1"));
      EXPECT_EQ(ReadFile(outside), kept);
      // Losing a hard link lowers the target's count, which shows the name was detached and not
      // written through.
      EXPECT_EQ(fs::hard_link_count(outside), link.targetNamesAfter);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
      EXPECT_EQ(fs::hard_link_count(name), 1u);
      EXPECT_EQ(ReadFile(name), writer.result(kept));
    }
  }
}

// The user's own files may be links: read through one (as pictures are, in
// binary access), a name stays what it was.
TEST(OwnFiles, ReadingThroughALinkLeavesIt) {
  for (const LinkedName& link : kLinkedNames) {
    SCOPED_TRACE(link.name);
    BootedMachine m(0);
    const fs::path outside = m.start.dir / "picture.bmp", name = m.start / "gfx" / "back.bmp";
    WriteFile(outside, "BMpicture");
    link.make(outside, name);
    // Same mode as the binary writers above, so it is writing, not opening, that gives a name its
    // own file.
    pc::OpenFile(Dos("gfx\\back.bmp"), FileMode::Binary, 1);
    char bytes[9] = {};
    EXPECT_EQ(pc::ReadBytes(1, 1, bytes, 9), 9u);
    EXPECT_EQ(std::string(bytes, 9), "BMpicture");
    EXPECT_EQ(pc::FileLength(1), 9);
    pc::CloseFile(1);
    // Comparing the function pointer tells the hard link from the two cases whose name is itself a
    // symbolic link.
    EXPECT_EQ(fs::is_symlink(name), link.make != kLinkedNames[1].make);
    EXPECT_EQ(ReadFile(name), "BMpicture");
    EXPECT_EQ(ReadFile(outside), "BMpicture");
  }
}

// Under a strict umask the files the shell makes are still its own to
// rewrite and delete; a file the user made read-only stays read-only.
TEST(OwnFiles, AStrictUmaskStillLeavesThemWritableAndDeletable) {
  struct Maker {
    const char* name;
    void (*make)(const std::string& dosName);
  };
  const Maker makers[] = {
      {"save image",
       [](const std::string& n) {
         pc::SaveImage(n, std::vector<int16_t>{1, 2}, 4);
       }},
      {"text output",
       [](const std::string& n) {
         pc::OpenFile(n, FileMode::Output, 1);
         pc::CloseFile(1);
       }},
      {"binary access",
       [](const std::string& n) {
         pc::OpenFile(n, FileMode::Binary, 1);
         pc::CloseFile(1);
       }},
  };
  BootedMachine m(0);
  // This mask takes the write bit from the owner and all bits from the others: a file asked for as
  // 0666 would come out as 0400, read-only even for its maker. The mask holds for the whole
  // process, so the old one is put back below.
  const mode_t saved = umask(0277);
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.name);
    maker.make(Dos("tmp\\made"));
    EXPECT_EQ(fs::status(m.start / "tmp" / "made").permissions() & fs::perms::owner_all,
              fs::perms::owner_read | fs::perms::owner_write);
    maker.make(Dos("tmp\\made"));  // and again, over it
    EXPECT_EQ(pc::DeleteFiles(Dos("tmp\\made")), 1);
  }
  umask(saved);
  WriteFile(m.start / "tmp" / "mine", "x");
  fs::permissions(m.start / "tmp" / "mine", fs::perms::owner_read);
  EXPECT_EQ(ErrorOf([] { pc::SaveImage(Dos("tmp\\mine"), std::vector<int16_t>{1, 2}, 4); }), "Path/File access error");
}

// ---- Delete with wildcards ----

// A tmp/ with every kind of entry, and a file outside it that a link leads to.
struct DeleteFixture {
  BootedMachine m{0};
  fs::path tmp = m.start / "tmp";
  DeleteFixture() {
    for (const char* name : {"back 1", "FRONT 1", "screen.scr", "Notes.Txt", "long file name.text", "b.dat"}) {
      WriteFile(tmp / name, "x");
    }
    WriteFile(tmp / ".hidden", "x");
    WriteFile(tmp / "sub" / "inner.txt", "x");
    WriteFile(m.start / "outside.txt", "x");
    fs::create_symlink(m.start / "outside.txt", tmp / "link.txt");
    // Leads nowhere, and yet counts as a file to delete.
    fs::create_symlink(m.start / "gone.txt", tmp / "dangling");
    fs::create_directory_symlink(m.start / "desk", tmp / "dirlink");
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(DeleteFiles, StarDotStarTakesOrdinaryFilesAndLinksOnly) {
  DeleteFixture f;
  // The six visible files, link.txt and dangling.
  EXPECT_EQ(pc::DeleteFiles(Dos("tmp\\*.*")), 8);
  EXPECT_EQ(f.Left(), (std::vector<std::string>{".hidden", "dirlink", "sub"}));
  EXPECT_TRUE(fs::exists(f.tmp / "sub" / "inner.txt"));
  EXPECT_TRUE(fs::exists(f.m.start / "outside.txt"));  // the link was removed, not followed
  EXPECT_TRUE(fs::exists(f.m.start / "desk" / "boot.txt"));
  // Nothing left to match.
  EXPECT_EQ(ErrorOf([] { pc::DeleteFiles(Dos("tmp\\*.*")); }), "File not found");
  // With false as the second argument, finding nothing is a count of 0 and not an error.
  EXPECT_EQ(pc::DeleteFiles(Dos("tmp\\*.*"), false), 0);
}

struct PatternCase {
  const char* name;
  const char* pattern;
  std::vector<std::string> left;  // besides .hidden, dirlink and sub
};

class DeletePatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DeletePatterns, MatchTheDosNames) {
  DeleteFixture f;
  pc::DeleteFiles(Dos(std::string("tmp\\") + GetParam().pattern));
  std::vector<std::string> want = GetParam().left;
  for (const char* always : {".hidden", "dirlink", "sub"}) want.push_back(always);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(f.Left(), want);
}

// Each case lists what is left, so the deleted files are those missing from it: *.TXT takes
// Notes.Txt and link.txt, ?.* only b.dat, and * the three names without an extension, back 1,
// FRONT 1 and dangling. Patterns are compared without regard to letter case, which is how s*.s?r
// finds SCREEN.SCR.
INSTANTIATE_TEST_SUITE_P(
    Files, DeletePatterns,
    ::testing::Values(
        // The DOS names: BACK~1, FRONT~1, SCREEN.SCR, NOTES.TXT, LONGFI~1.TEX, B.DAT, LINK.TXT, DANGLING.
        PatternCase{
            "StarDotTxt", "*.TXT", {"FRONT 1", "b.dat", "back 1", "dangling", "long file name.text", "screen.scr"}},
        PatternCase{"OneLetterName",
                    "?.*",
                    {"FRONT 1", "Notes.Txt", "back 1", "dangling", "link.txt", "long file name.text", "screen.scr"}},
        PatternCase{"StarTakesNamesWithoutExtension",
                    "*",
                    {"Notes.Txt", "b.dat", "link.txt", "long file name.text", "screen.scr"}},
        PatternCase{"WildcardsInBothParts",
                    "s*.s?r",
                    {"FRONT 1", "Notes.Txt", "b.dat", "back 1", "dangling", "link.txt", "long file name.text"}},
        // Without wildcards: the one file the name means, alias or any letter case.
        PatternCase{"AliasOfALongName",
                    "LONGFI~1.TEX",
                    {"FRONT 1", "Notes.Txt", "b.dat", "back 1", "dangling", "link.txt", "screen.scr"}},
        PatternCase{"OtherLetterCase",
                    "notes.txt",
                    {"FRONT 1", "b.dat", "back 1", "dangling", "link.txt", "long file name.text", "screen.scr"}},
        PatternCase{"NameWithABlank",
                    "back 1",
                    {"FRONT 1", "Notes.Txt", "b.dat", "dangling", "link.txt", "long file name.text", "screen.scr"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(DeleteFiles, ReadOnlyFileStopsEverything) {
  DeleteFixture f;
  fs::permissions(f.tmp / "b.dat", fs::perms::owner_read);
  // One file that may not be deleted stops the call before the first deletion, so all 11 entries
  // remain, the 8 that match and the 3 that never do.
  EXPECT_EQ(ErrorOf([] { pc::DeleteFiles(Dos("tmp\\*.*")); }), "Path/File access error");
  EXPECT_EQ(f.Left().size(), 11u);  // nothing deleted
  // A link to a read-only file is the link's own matter: it goes.
  fs::permissions(f.tmp / "b.dat", fs::perms::owner_all);
  fs::permissions(f.m.start / "outside.txt", fs::perms::owner_read);
  EXPECT_EQ(pc::DeleteFiles(Dos("tmp\\link.txt")), 1);
  EXPECT_TRUE(fs::exists(f.m.start / "outside.txt"));
}

TEST(DeleteFiles, HiddenFilesAndDirectoriesAreNeverMatched) {
  DeleteFixture f;
  // Naming an entry exactly does not help: the kinds that *.* passes over count as not found.
  EXPECT_EQ(ErrorOf([] { pc::DeleteFiles(Dos("tmp\\.hidden")); }), "File not found");
  EXPECT_EQ(ErrorOf([] { pc::DeleteFiles(Dos("tmp\\sub")); }), "File not found");
  EXPECT_EQ(ErrorOf([] { pc::DeleteFiles(Dos("nodir\\*.*")); }), "Path not found");
  EXPECT_EQ(pc::DeleteFiles(Dos("nodir\\*.*"), false), 0);
}

}  // namespace
