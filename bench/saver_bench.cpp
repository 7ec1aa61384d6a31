// One whole screen-saver cycle (save, a random phase that a waiting key ends
// at once, restore) against the least such a cycle can cost: the screen
// turned into the columns the file holds, the same bytes written and read
// back in one go with plain system calls, the file reached as the shell must
// reach it (beneath the start directory, no link, no other name), the
// screen blanked and turned back from the columns.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen_saver.h"
#include "least_work.h"
#include "pc/machine/host.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"

namespace {

void InjectKey() {
  pc::InputEvent key;
  key.kind = pc::InputKind::Key;
  key.character = 'a';
  key.scan = 30;
  pc::Inject(key);
}

void SaverCycle(benchmark::State& state, int mode) {
  testing_support::BootedMachine m(mode);
  testing_support::PaintPattern();
  for (auto _ : state) {
    InjectKey();
    shell::RunScreenSaver();
  }
}

void BM_SaverCycleLargeMode(benchmark::State& state) { SaverCycle(state, 12); }
void BM_SaverCycleSmallMode(benchmark::State& state) { SaverCycle(state, 7); }

// The file's bytes as the saver writes them, made once.
std::string SaverFileBytes(int mode) {
  const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
  const uint8_t* fb = pc::FrameBuffer();
  std::string bytes;
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      const uint8_t c = fb[static_cast<size_t>(y) * w + x];
      if (mode == 12) {
        bytes += static_cast<char>(c);
      } else {
        bytes += ' ';
        bytes += std::to_string(c);
        bytes += ' ';
      }
    }
  }
  if (mode == 12) bytes += '\0';
  return bytes;
}

// The least a cycle must do: turn the screen into its columns, as the file
// holds them, and write them (written over in place in the large mode, as
// text written anew in the small one, every colour as its number), blank
// the screen, read the file back (and its numbers) and turn the columns
// into the screen again. The file is opened beneath the start directory and
// checked to be an ordinary file of one name, writable by its owner, before
// it is written, and an ordinary file of the length written before it is
// read back.
void Limit(benchmark::State& state, int mode) {
  testing_support::BootedMachine m(mode);
  testing_support::PaintPattern();
  const int start = open(m.start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string path = "tmp/screen.scr";
  const int w = pc::ScreenWidth(), h = pc::ScreenHeight();
  const size_t pixels = static_cast<size_t>(w) * h;
  const std::string file = SaverFileBytes(mode);
  std::vector<uint8_t> screen(pc::FrameBuffer(), pc::FrameBuffer() + pixels), columns(pixels + 1);
  std::vector<char> text(file.size() + 64), back(file.size() + 64);
  // Each colour's number as the file has it: its bytes and their count.
  std::string numbers[16];
  uint32_t number[16];
  size_t length[16];
  for (int c = 0; c < 16; ++c) {
    numbers[c].append(" ").append(std::to_string(c)).append(" ");
    std::memcpy(&number[c], (numbers[c] + " ").data(), 4);
    length[c] = numbers[c].size();
  }
  // The columns, or their numbers, are the file the saver writes.
  least_work::ToColumns(screen.data(), w, h, columns.data());
  std::string made;
  for (size_t i = 0; i < pixels; ++i) {
    if (mode == 12) {
      made.push_back(static_cast<char>(columns[i]));
    } else {
      made.append(numbers[columns[i] & 15]);
    }
  }
  if (mode == 12) made.push_back('\0');
  if (made != file) std::abort();
  testing_support::WriteFile(m.start / "tmp" / "screen.scr", file);
  for (auto _ : state) {
    least_work::ToColumns(screen.data(), w, h, columns.data());
    const char* bytes = reinterpret_cast<const char*>(columns.data());
    size_t size = pixels + 1;  // the large mode's last byte, 0
    if (mode != 12) {
      char* out = text.data();
      for (size_t i = 0; i < pixels; ++i) {
        const int c = columns[i] & 15;
        std::memcpy(out, &number[c], 4);
        out += length[c];
      }
      size = static_cast<size_t>(out - text.data());
      bytes = text.data();
    } else {
      columns[pixels] = 0;
    }
    int fd = least_work::OpenBeneath(start, path, O_WRONLY | (mode == 12 ? 0 : O_TRUNC));
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_mode & S_IWUSR) == 0 ||
        pwrite(fd, bytes, size, 0) != static_cast<ssize_t>(size)) {
      std::abort();
    }
    close(fd);
    std::memset(screen.data(), 0, pixels);
    benchmark::ClobberMemory();
    if (mode == 12) {
      least_work::ReadWhole(start, path, columns.data(), size);
    } else {
      least_work::ReadWhole(start, path, back.data(), size);
      // Each item is a blank, one or two digits and a blank.
      const char* in = back.data();
      for (size_t i = 0; i < pixels; ++i) {
        const bool two = in[2] != ' ';
        columns[i] = static_cast<uint8_t>(two ? (in[1] - '0') * 10 + (in[2] - '0') : in[1] - '0');
        in += two ? 4 : 3;
      }
    }
    least_work::FromColumns(columns.data(), w, h, screen.data());
    benchmark::DoNotOptimize(screen.data());
  }
  close(start);
  if (std::memcmp(screen.data(), pc::FrameBuffer(), pixels) != 0) std::abort();
}

void BM_SaverCycleLargeMode_Limit(benchmark::State& state) { Limit(state, 12); }
void BM_SaverCycleSmallMode_Limit(benchmark::State& state) { Limit(state, 7); }

BENCHMARK(BM_SaverCycleLargeMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaverCycleLargeMode_Limit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaverCycleSmallMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaverCycleSmallMode_Limit)->Unit(benchmark::kMicrosecond);

}  // namespace
