// The bulk services the screen saver works with: whole columns of pixels,
// and many number items at a time. Each must do exactly what the one-at-a-
// time service does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// `x` is the leftmost column and may lie off the screen. A buffer for these columns holds `count`
// times the screen height in bytes, one whole column after another.
struct Columns {
  int x, count;
};
// Aligned, unaligned, partly and wholly off the screen, fewer than eight.
const Columns kColumns[] = {{0, 16}, {5, 16}, {-3, 16}, {-20, 8}, {0, 13}, {7, 1}, {0, 0}, {-1, 700}};

// Reads each range in one call, then asks ReadPixel for every position of it. The buffer runs down
// each column in turn, so column i, row y is at i * h + y.
TEST(SaverBulk, ReadColumnsReadsWhatReadPixelReads) {
  for (int mode : {12, 7}) {
    BootedMachine m(mode);
    PaintPattern();
    const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
    std::vector<Columns> cases(std::begin(kColumns), std::end(kColumns));
    // Ends flush with the right edge, while the next case runs six columns past it: in mode 12 it
    // covers 630 to 645 of a screen 640 wide.
    cases.push_back({w - 16, 16});
    cases.push_back({w - 10, 16});
    for (const Columns c : cases) {
      SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(c.x) + " + " + std::to_string(c.count));
      // No pixel reads as 0xAA, so a byte the call leaves unwritten fails the comparison,
      // off-screen columns included.
      std::vector<uint8_t> got(static_cast<size_t>(c.count) * h, 0xAA);
      pc::ReadColumns(c.x, c.count, got);
      for (int i = 0; i < c.count; ++i) {
        for (int y = 0; y < h; ++y) {
          // ReadPixel gives -1 off the screen, where the bulk read has to store 0.
          const int want = std::max(pc::ReadPixel(c.x + i, y), 0);
          ASSERT_EQ(got[static_cast<size_t>(i) * h + y], want) << "column " << i << ", row " << y;
        }
      }
    }
  }
}

TEST(SaverBulk, SetColumnsSetsWhatSetPixelSets) {
  for (int mode : {12, 7}) {
    BootedMachine m(mode);
    const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
    std::vector<Columns> cases(std::begin(kColumns), std::end(kColumns));
    cases.push_back({w - 16, 16});
    cases.push_back({w - 10, 16});
    for (const Columns c : cases) {
      SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(c.x) + " + " + std::to_string(c.count));
      // Every byte value, above 15 included.
      std::vector<uint8_t> colours(static_cast<size_t>(c.count) * h);
      // The cast keeps the low byte, so the values run through the whole byte range and differ
      // between neighbouring rows.
      for (size_t k = 0; k < colours.size(); ++k) colours[k] = static_cast<uint8_t>(k * 7 + k / 3);
      PaintPattern();
      for (int i = 0; i < c.count; ++i) {
        for (int y = 0; y < h; ++y) pc::SetPixel(c.x + i, y, colours[static_cast<size_t>(i) * h + y]);
      }
      const std::vector<uint8_t> want = Screen();
      // Both ways must start from the same picture, or pixels they leave alone would differ.
      PaintPattern();
      pc::SetColumns(c.x, c.count, colours);
      ASSERT_TRUE(ScreenIs(want));
    }
  }
}

TEST(SaverBulk, ColumnsNeedRoomAndAGraphicsMode) {
  {
    BootedMachine m(12);
    // One byte short of a single column of 480 rows.
    std::vector<uint8_t> small(479);
    EXPECT_THROW(pc::ReadColumns(0, 1, small), pc::RuntimeError);
    EXPECT_THROW(pc::SetColumns(0, 1, small), pc::RuntimeError);
  }
  // The first machine is gone by now, as its block has ended. The buffer would hold a column of
  // either graphics mode, so its size is no reason for the refusal.
  BootedMachine text(0);
  std::vector<uint8_t> any(1000);
  EXPECT_THROW(pc::ReadColumns(0, 1, any), pc::RuntimeError);
  EXPECT_THROW(pc::SetColumns(0, 1, any), pc::RuntimeError);
}

TEST(SaverBulk, NumberItemsOneByOneAndManyAtATimeAgree) {
  // Plain items, separators, forms that are not digits alone, an item that
  // straddles the 64 KB read-ahead and a CR LF split by it.
  const std::string head = "12 7,3\r\n 0 00015\n123456789012345678 1e2 &H10 -4 +5 12abc 2.5 9 ";
  // The padding ends at offset 65534, so "12" closes the first 64 KB and "3" opens the next.
  std::string text = head + std::string(65534 - head.size(), ' ') + "123 45";
  // Here "6" is at offset 131070, CR at 131071 and LF at 131072, just over the second boundary.
  text += std::string(65536 * 2 - 2 - text.size(), ' ') + "6\r\n8";
  const std::vector<double> want = {12, 7, 3, 0, 15, 123456789012345678.0, 100, 16, -4, 5, 12, 2.5, 9, 123, 45, 6, 8};
  // As 16-bit items the long number stops at 32767 and 2.5 rounds to the even 2.
  const std::vector<int16_t> want16 = {12, 7, 3, 0, 15, 32767, 100, 16, -4, 5, 12, 2, 9, 123, 45, 6, 8};

  BootedMachine m(12);
  WriteFile(m.start / "items.txt", text);
  const std::string name = pc::CurrentPath() + "\\items.txt";

  pc::OpenFile(name, pc::FileMode::Input, 1);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(pc::ReadNumberItem(1), want[i]) << "item " << i;
  EXPECT_THROW(pc::ReadNumberItem(1), pc::RuntimeError);
  pc::CloseFile(1);

  pc::OpenFile(name, pc::FileMode::Input, 1);
  std::vector<int16_t> got(want16.size());
  pc::ReadNumberItems(1, got);
  EXPECT_EQ(got, want16);
  std::vector<int16_t> more(1);
  EXPECT_THROW(pc::ReadNumberItems(1, more), pc::RuntimeError);
  pc::CloseFile(1);

  // The saver's items, " c " after " c ", and what comes near them.
  const std::string near[] = {
      " 5  12  7  0  15 ",
      " 5  12 ,3  4\r\n 15  9 12  0  100  1  22",
      " 1  2",
      "7  8  9\n",
      " 3  4,  5  6\r 7  8",
      " 12  3x  4  5",
      " 9  9  9  9  9  9  9  99  9 ",
  };
  for (const std::string& items : near) {
    SCOPED_TRACE(items);
    WriteFile(m.start / "items.txt", items);
    // This pass also finds how many items there are, which sizes the bulk read below.
    std::vector<int16_t> one;
    pc::OpenFile(name, pc::FileMode::Input, 1);
    while (!pc::AtEndOfFile(1)) one.push_back(pc::ToInt16(pc::ReadNumberItem(1)));
    pc::CloseFile(1);
    std::vector<int16_t> many(one.size());
    pc::OpenFile(name, pc::FileMode::Input, 1);
    pc::ReadNumberItems(1, many);
    EXPECT_EQ(many, one);
    // The bulk read must also pass the separators after the last item, as the loop above stopped
    // at the end of the file.
    EXPECT_TRUE(pc::AtEndOfFile(1));
    pc::CloseFile(1);
  }
}

}  // namespace
