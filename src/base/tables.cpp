/*
 * Holds the shell's global state and resets it by assigning default values; the image buffers rest
 * at one word and grow for a window operation.
 */
#include "base/tables.h"

namespace shell {

std::array<WindowSlot, kSlots + 1> WindowTable;
std::array<ProgramSlot, kSlots + 1> ProgramTable;
std::array<std::string, kConfigEntries + 1> ConfigTable;
std::array<std::string, kDesktopEntries + 1> DesktopList;
ShellScalars ShellState;
std::vector<int16_t> backImage(1);
std::vector<int16_t> frontImage(1);

void CreateTables() {
  WindowTable = {};
  ProgramTable = {};
  backImage.assign(1, 0);
  frontImage.assign(1, 0);
  DesktopList = {};
  ShellState = {};
}

void CreateConfigTable() { ConfigTable = {}; }

void FreeProgramSlot(int16_t slot) { ProgramTable[slot] = ProgramSlot{}; }

void SizeImageBuffers() {
  backImage.assign(kImageWords, 0);
  frontImage.assign(kImageWords, 0);
}

void ShrinkImageBuffers() {
  backImage.assign(1, 0);
  frontImage.assign(1, 0);
  // Assigning one word keeps the old capacity; this asks the library to give back most of the
  // 32968 bytes.
  backImage.shrink_to_fit();
  frontImage.shrink_to_fit();
}

}  // namespace shell
