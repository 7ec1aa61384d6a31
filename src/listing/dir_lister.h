// Listing a directory through the command interpreter, with sorting.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/tables.h"

namespace shell {

// Entries 1 to kDesktopEntries, as the desktop's list holds them.
using ListingTable = std::array<std::string, kDesktopEntries + 1>;

// Entries 1 to count receive the first 43 characters of the listing's lines
// for the files of `path` (sub-directories left out), sorted by `sortMode`:
// 0 none; 1/2 name, 3/4 extension, 5/6 size, 7/8 date, 9/10 time, ascending
// and descending.
void ListDirectory(const std::string& path, ListingTable& list, const std::string& pattern, int16_t sortMode,
                   int16_t& count);

// Collects the entries of a listing file in the directory command's layout:
// the five header items skipped, "<DIR>" lines left out, up to the line that
// begins with 8 blanks; at most kDesktopEntries entries are kept.
void ReadListing(const std::string& listingFile, ListingTable& list, int16_t& count);

// The sort alone, on entries 1 to count: by the key of `sortMode` (1 to 10;
// any other mode, or no entries, leaves the list as it is). Dates and times
// are turned into sortable text while sorting and back afterwards.
void SortListing(ListingTable& list, int16_t count, int16_t sortMode);

}  // namespace shell
