// The picture loader under arbitrary input. The first four bytes place the
// picture (x and y, 16-bit little-endian, signed); the rest is the file.
// A bad picture may draw garbage, but it must never end the shell, leave the
// pointer hidden or close the picture file early; the sanitizers watch every
// read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/paths.h"
#include "display/bmp_loader.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"

namespace fuzz_targets {

// Draws one input in `mode` on a booted machine, the file written into the
// host directory `gfx`.
inline void DrawBitmapInput(const uint8_t* data, size_t size, int mode, const std::filesystem::path& gfx) {
  int16_t x = 0, y = 0;
  if (size >= 4) {
    x = static_cast<int16_t>(data[0] | data[1] << 8);
    y = static_cast<int16_t>(data[2] | data[3] << 8);
    data += 4;
    size -= 4;
  } else {
    size = 0;
  }
  if (pc::ScreenMode() != mode) pc::SetMode(mode);
  const std::filesystem::path file = gfx / "fuzz.bmp";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int shown = pc::MouseShowCounter();
  try {
    shell::LoadBitmap(x, y, pc::DosSpelling(file.string()));
  } catch (const pc::RuntimeError& e) {
    std::fprintf(stderr, "a picture ended the shell: %s\n", e.what());
    std::abort();
  }
  if (pc::MouseShowCounter() != shown) {
    std::fprintf(stderr, "the pointer's show counter moved from %d to %d\n", shown, pc::MouseShowCounter());
    std::abort();
  }
  if (pc::FileIsOpen(shell::kPictureFile) != (size > 0)) {
    std::fprintf(stderr, "the picture file is %s after a call\n", size > 0 ? "closed" : "open");
    std::abort();
  }
}

inline int FuzzBitmap(const uint8_t* data, size_t size) {
  // Booting once keeps the runs fast. The modes alternate so both screen
  // sizes see every kind of input, in runs of 16 calls: setting a mode
  // (clearing the screen) would otherwise cost more than the picture.
  static unsigned calls = 0;
  testing_support::BootedMachine& machine = testing_support::LongLivedMachine(12);
  DrawBitmapInput(data, size, calls++ / 16 % 2 == 0 ? 12 : 7, machine.start / "gfx");
  return 0;
}

}  // namespace fuzz_targets
