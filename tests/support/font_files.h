// The fonts' data files, read once, so that tests say what text looks like
// from the data itself rather than from the code under test.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// data/fonts/NAME, whole; empty when it cannot be read.
inline const std::vector<uint8_t>& FontFile(const std::string& name) {
  static std::map<std::string, std::vector<uint8_t>> fonts;
  auto it = fonts.find(name);
  if (it == fonts.end()) {
    std::ifstream in(std::string(TRESKO_SOURCE_DIR) + "/data/fonts/" + name, std::ios::binary);
    it = fonts.emplace(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})).first;
  }
  return it->second;
}

// The ROM's 8 x 8 set and the VGA's 8 x 16 one.
inline const std::vector<uint8_t>& RomFont() { return FontFile("pc8x8.bin"); }
inline const std::vector<uint8_t>& VgaFont() { return FontFile("vga8x16.bin"); }

}  // namespace testing_support
