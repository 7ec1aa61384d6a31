// Fuzz target: any bytes as the directory command's listing file, read by
// the lister and sorted. A listing without its closing line ends in "Input
// past end of file"; anything else gives at most 255 entries of at most 43
// characters, and the sort only reorders them.
//
// The first byte is the sort mode (taken modulo 12, so 11 is out of range).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "listing/dir_lister.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "support/booted_machine.h"

namespace fuzz_targets {

inline int FuzzListing(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int16_t mode = static_cast<int16_t>(data[0] % 12);
  testing_support::BootedMachine& machine = testing_support::LongLivedMachine(0);
  const std::filesystem::path listing = machine.start / "DIRLIST.TXT";
  testing_support::WriteFile(listing, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  shell::ListingTable list;
  int16_t count = -1;
  try {
    shell::ReadListing(pc::DosSpelling(listing.string()), list, count);
  } catch (const pc::RuntimeError& e) {
    pc::CloseAllFiles(false);
    if (e.name() != pc::kInputPastEnd) {
      std::fprintf(stderr, "unexpected: %s\n", e.what());
      std::abort();
    }
    return 0;
  }
  auto fail = [](const char* what) {
    std::fprintf(stderr, "listing: %s\n", what);
    std::abort();
  };
  if (count < 0 || count > 255) fail("count out of range");
  std::vector<std::string> before(list.begin() + 1, list.begin() + 1 + count);
  for (const std::string& entry : before) {
    if (entry.size() > 43) fail("an entry longer than 43 characters");
  }
  shell::SortListing(list, count, mode);
  std::vector<std::string> after(list.begin() + 1, list.begin() + 1 + count);
  // Sorting by date writes the two dashes of MM-DD-YY back; other entries
  // come back exactly.
  auto dashes = [mode](std::string s) {
    if ((mode == 7 || mode == 8) && s.size() >= 36) s[30] = s[33] = '-';
    return s;
  };
  std::transform(before.begin(), before.end(), before.begin(), dashes);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before != after) fail("the sort lost or changed an entry");
  return 0;
}

}  // namespace fuzz_targets
