// Shared by the window tests: windows opened the way a script opens them,
// and views of the tables and of the image files that make a failing
// comparison readable.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "support/booted_machine.h"
#include "support/pictures.h"
#include "windows/window_command.h"

namespace testing_support::windows {

namespace fs = std::filesystem;
using testing_support::BootedMachine;
using testing_support::SameScreen;
using testing_support::ScreenIs;

// Opens a window as a running program does: `owner` is the current program.
inline void Open(int16_t kind, int16_t x, int16_t y, const std::string& title, int16_t owner = 1,
                 int16_t width = 320, int16_t height = 200) {
  shell::ShellState.currentProgram = owner;
  shell::WindowCommand("open", kind, x, y, width, height, title);
}

// The position to ask for so that a cascading window (kind 0 or 2) opened as
// window number `nth` lands at (x, y).
inline int16_t Uncascaded(int v, int nth) { return static_cast<int16_t>(v - 50 * (nth - 1)); }

inline void Close() { shell::WindowCommand("close", 0, 0, 0, 0, 0, ""); }

// A window-sized image of the rectangle as the screen shows it now.
inline std::vector<int16_t> CaptureRect(int x1, int y1, int x2, int y2) {
  std::vector<int16_t> image(shell::kImageWords, 0);
  pc::Capture(x1, y1, x2, y2, image);
  return image;
}

inline std::vector<int16_t> CaptureWindow(int16_t slot) {
  const shell::WindowSlot& w = shell::WindowTable[slot];
  return CaptureRect(w.x, w.y, w.x + w.width, w.y + w.height);
}

inline std::string FileBytes(const fs::path& path) { return testing_support::ReadFile(path); }

inline std::string ImageBytes(const std::vector<int16_t>& image) {
  return std::string(reinterpret_cast<const char*>(image.data()), image.size() * 2);
}

// The host file of a slot's image, with the blank before the digit.
inline fs::path BackHost(const fs::path& tmp, int slot) { return tmp / ("back " + std::to_string(slot)); }
inline fs::path FrontHost(const fs::path& tmp, int slot) { return tmp / ("front " + std::to_string(slot)); }

// The window table and the window scalars as text, for whole-table comparisons.
inline std::string TablesText() {
  std::ostringstream out;
  const shell::ShellScalars& s = shell::ShellState;
  out << "windowCount=" << s.windowCount << " focusedWindow=" << s.focusedWindow
      << " currentProgram=" << s.currentProgram << " programCount=" << s.programCount << "\n";
  for (int i = 0; i <= shell::kSlots; ++i) {
    const shell::WindowSlot& w = shell::WindowTable[i];
    out << i << ": x=" << w.x << " y=" << w.y << " width=" << w.width << " height=" << w.height << " title='"
        << w.title << "' cursor=" << w.cursorX << "," << w.cursorY << " kind=" << w.kind << " owner=" << w.owner
        << "\n";
  }
  return out.str();
}

inline std::string SlotText(const shell::WindowSlot& w) {
  std::ostringstream out;
  out << "x=" << w.x << " y=" << w.y << " width=" << w.width << " height=" << w.height << " title='" << w.title
      << "' cursor=" << w.cursorX << "," << w.cursorY << " kind=" << w.kind << " owner=" << w.owner;
  return out.str();
}

inline bool BuffersAreOneWord() { return shell::backImage.size() == 1 && shell::frontImage.size() == 1; }

// Every file of a directory with its contents.
inline std::map<std::string, std::string> DirectoryContents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    out[name] = entry.is_regular_file() ? FileBytes(entry.path()) : std::string("<dir>");
  }
  return out;
}

// File times are coarse, so a rewrite may keep the time it had: every file
// is dated far back first, and a written one shows as recent.
inline void AgeFiles(const fs::path& dir) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const auto& entry : fs::directory_iterator(dir)) fs::last_write_time(entry.path(), old);
}

inline std::vector<std::string> RecentFiles(const fs::path& dir) {
  const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24);
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (fs::last_write_time(entry.path()) > limit) out.push_back(entry.path().filename().string());
  }
  return out;
}

}  // namespace testing_support::windows
