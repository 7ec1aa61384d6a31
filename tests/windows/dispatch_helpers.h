// Helpers for the whole-shell runs of the pointer, drag and saver tests:
// pictures to draw under windows, short clicks in event text, screenshots
// read back and compared.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/bmp_files.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace dispatch_helpers {

using testing_support::kAllButTheStatusLine;
using testing_support::Picture;
using testing_support::ReadShot;
using testing_support::SamePicture;
using testing_support::fs::path;

// A busy wallpaper of all 16 colours, so that a restored or moved rectangle
// is checked against something other than black.
inline int WallpaperColour(int x, int y) { return (x / 5 + y / 3 + (x * y) % 7) % 16; }

// Mode, wallpaper switch, saver switch and delay (in minutes, as the file has it).
inline std::vector<std::string> ConfigWith(int mode, bool wallpaper, const std::string& saverOn = "0",
                                           const std::string& delay = "5") {
  return {"' test configuration", std::to_string(mode), "unused", wallpaper ? "1" : "0",
          "wall.bmp",          "icon.bmp",            saverOn,  delay};
}

inline void AddWallpaper(testing_support::StartDir& start, int width = 640, int height = 480) {
  testing_support::WriteFile(start / "gfx" / "wall.bmp", testing_support::bmp::Bmp8(width, height, WallpaperColour));
}

inline std::string Num(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", t);
  return text;
}

// A press held for 0.05 s: the main loop sees it on one pass only.
inline std::string Click(double t, int x, int y, const std::string& button = "left") {
  return "at " + Num(t) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" + "at " + Num(t) +
         " press " + button + "\n" + "at " + Num(t + 0.05) + " release " + button + "\n";
}

inline std::string Move(double t, int x, int y) {
  return "at " + Num(t) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

inline std::string Shot(double t, const path& file) { return "at " + Num(t) + " shot " + file.string() + "\n"; }

inline std::string Key(double t, const std::string& name) { return "at " + Num(t) + " key " + name + "\n"; }

}  // namespace dispatch_helpers
