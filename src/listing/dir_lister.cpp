/*
 * Has the command interpreter write a directory's listing to a file, reads that file into a table
 * and sorts the table in place. Entries stay whole listing lines, so a sort key is a fixed range
 * of columns compared as text. Dates and times do not compare in order as written, so they are
 * rewritten inside the line before the sort and restored after it.
 */
#include "listing/dir_lister.h"

#include <utility>

#include "base/paths.h"
#include "pc/dos/command.h"
#include "pc/dos/files.h"

namespace shell {

namespace {

constexpr size_t kEntryLength = 43;
const std::string kClosingLine(8, ' ');

struct Key {
  size_t start, length;  // from column 1
};

// The columns are those ListingLine writes. The default stands for modes 9 and 10, as SortListing
// turns other modes away. Sizes compare rightly as text because blanks pad them on the left: 950
// comes before 1200.
Key KeyFor(int16_t mode) {
  switch (mode) {
    case 1:
    case 2:
      return {1, 8};
    case 3:
    case 4:
      return {10, 3};
    case 5:
    case 6:
      return {13, 14};
    case 7:
    case 8:
      return {29, 6};
    default:
      return {38, 6};
  }
}

// An entry that ends before the key's first column gives an empty key, which sorts first when
// ascending.
std::string KeyOf(const std::string& entry, Key key) {
  if (key.start - 1 >= entry.size()) return {};
  return entry.substr(key.start - 1, key.length);
}

bool HasDate(const std::string& s) { return s.size() >= 36; }
bool HasTime(const std::string& s) { return s.size() >= 43; }

// MM-DD-YY becomes YYMMDDYY while sorting, and back afterwards.
void RewriteDate(std::string& s) { s.replace(28, 6, s.substr(34, 2) + s.substr(28, 2) + s.substr(31, 2)); }
void RestoreDate(std::string& s) {
  std::string d = s.substr(28, 6);
  s.replace(28, 8, d.substr(2, 2) + "-" + d.substr(4, 2) + "-" + d.substr(0, 2));
}
// HH:MMx becomes xHH:MM, so every "a" time sorts before every "p" time.
void RewriteTime(std::string& s) { s.replace(37, 6, s.substr(42, 1) + s.substr(37, 5)); }
void RestoreTime(std::string& s) { s.replace(37, 6, s.substr(38, 5) + s.substr(37, 1)); }

// An iterative quicksort with explicit stacks; the larger part is pushed,
// so at most log2(count) ranges wait at any time.
void Sort(ListingTable& list, int16_t count, int16_t mode) {
  const Key key = KeyFor(mode);
  const bool ascending = mode % 2 == 1;
  int16_t lower[129] = {}, upper[129] = {};
  int sp = 1;
  lower[sp] = 1;
  upper[sp] = count;
  ++sp;
  while (sp > 1) {
    --sp;
    int L = lower[sp], R = upper[sp];
    while (L < R) {
      int i = L, j = R;
      // A copy of the key, since the swaps below may move the entry it came from.
      const std::string pivot = KeyOf(list[(L + R) / 2], key);
      while (i <= j) {
        if (ascending) {
          while (KeyOf(list[i], key) < pivot) ++i;
          while (KeyOf(list[j], key) > pivot) --j;
        } else {
          while (KeyOf(list[i], key) > pivot) ++i;
          while (KeyOf(list[j], key) < pivot) --j;
        }
        // Both ends step inward on equal keys too, or the loop would never end; entries with equal
        // keys may therefore change places.
        if (i <= j) {
          if (i != j) std::swap(list[i], list[j]);
          ++i;
          --j;
        }
      }
      if (j - L < R - i) {
        if (i < R) {
          lower[sp] = static_cast<int16_t>(i);
          upper[sp] = static_cast<int16_t>(R);
          ++sp;
        }
        R = j;
      } else {
        if (L < j) {
          lower[sp] = static_cast<int16_t>(L);
          upper[sp] = static_cast<int16_t>(j);
          ++sp;
        }
        L = i;
      }
    }
  }
}

}  // namespace

void ReadListing(const std::string& listingFile, ListingTable& list, int16_t& count) {
  const int file = pc::FreeFileNumber();
  pc::OpenFile(listingFile, pc::FileMode::Input, file);
  // Blank lines count as items: one opens the header and one closes it, around two volume lines
  // and the directory line.
  for (int i = 0; i < 5; ++i) pc::ReadItem(file);
  count = 0;
  std::string line = pc::ReadLine(file);
  while (line.compare(0, 8, kClosingLine) != 0) {
    // A directory's size field starts at index 12 with three blanks, which puts the mark at index
    // 15.
    const bool directory = line.size() >= 20 && line.compare(15, 5, "<DIR>") == 0;
    if (!directory && count < kDesktopEntries) {  // past the last entry the rest are left out
      ++count;
      list[count] = line.substr(0, kEntryLength);
    }
    line = pc::ReadLine(file);
  }
  pc::CloseFile(file);
}

void ListDirectory(const std::string& path, ListingTable& list, const std::string& pattern, int16_t sortMode,
                   int16_t& count) {
  pc::RunCommand("DIR " + path + "\\" + pattern + ">" + kListingFile);
  ReadListing(kListingFile, list, count);
  pc::DeleteFiles(kListingFile);
  SortListing(list, count, sortMode);
}

void SortListing(ListingTable& list, int16_t count, int16_t sortMode) {
  if (count <= 0 || sortMode < 1 || sortMode > 10) return;
  const bool byDate = sortMode == 7 || sortMode == 8;
  const bool byTime = sortMode == 9 || sortMode == 10;
  // Entries too short to hold the whole date or time keep what they have.
  for (int k = 1; k <= count; ++k) {
    if (byDate && HasDate(list[k])) RewriteDate(list[k]);
    if (byTime && HasTime(list[k])) RewriteTime(list[k]);
  }
  Sort(list, count, sortMode);
  // Rewriting and sorting leave each entry's length alone, so the same length tests find the same
  // entries to restore.
  for (int k = 1; k <= count; ++k) {
    if (byDate && HasDate(list[k])) RestoreDate(list[k]);
    if (byTime && HasTime(list[k])) RestoreTime(list[k]);
  }
}

}  // namespace shell
