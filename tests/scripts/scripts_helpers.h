// Helpers for the script tests: a booted machine that keeps a trace (to count
// beeps and deletes), program slots filled straight from text, whole runs of
// a boot script, and glyph checks on screenshots.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/font.h"
#include "platform/headless_host.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "shell/paths.h"
#include "shell/tables.h"
#include "support/booted_machine.h"
#include "support/shell_run.h"

namespace scripts_testing {

using namespace testing_support;

// A booted machine with the scripts' own way of writing desk files.
class TracedMachine : public BootedMachine {
 public:
  explicit TracedMachine(int mode = 12, double startTimeOfDay = 12 * 3600)
      : BootedMachine(mode, "", startTimeOfDay) {}
  // The DOS name of a file in desk, written with `contents`.
  std::string Desk(const std::string& name, const std::string& contents) {
    start.Desk(name, contents);
    return tresko::CurrentPath() + "\\desk\\" + name;
  }
};

// Fills a program slot as a load would, without a file.
inline void SetProgram(int16_t slot, const std::vector<std::string>& lines) {
  tresko::ProgramSlot& p = tresko::ProgramTable[slot];
  p = {};
  for (size_t i = 0; i < lines.size() && i < p.lines.size(); ++i) p.lines[i] = lines[i];
  p.lineCount = static_cast<int16_t>(std::min<size_t>(lines.size(), 10));
}

// A boot script run headless; the start directory stays for looking at tmp
// and the screenshots.
struct ScriptRun {
  explicit ScriptRun(const std::string& boot) { start.Desk("boot.txt", boot); }
  fs::path Shot(const std::string& name) const { return start.dir.path() / (name + ".png"); }
  // An event line that takes screenshot `name` at time t.
  std::string ShotAt(double t, const std::string& name) const {
    return "at " + std::to_string(t) + " shot " + Shot(name).string() + "\n";
  }
  const RunResult& Run(const std::string& events, const std::vector<std::string>& extra = {"--max-time", "120"}) {
    result = RunHeadless(start.root(), events, extra);
    return result;
  }
  Picture Read(const std::string& name) const {
    Picture p;
    EXPECT_TRUE(ReadPng(Shot(name), p)) << "no screenshot " << name << "\n" << result.trace << result.err;
    if (p.pixels.empty()) {
      p.width = 640;
      p.height = 480;
      p.pixels.assign(640 * 480, 255);
    }
    return p;
  }
  StartDir start;
  RunResult result;
};

// The times of every trace line whose WHAT is `what`.
inline std::vector<double> TimesOf(const RunResult& r, const std::string& what) {
  std::vector<double> out;
  for (const std::string& line : r.traceLines) {
    size_t blank = line.find(' ');
    if (blank != std::string::npos && line.substr(blank + 1) == what) out.push_back(std::stod(line.substr(0, blank)));
  }
  return out;
}

// Checks the 8 x 8 cells of `text` from (left, top), 8 pixels apart: the
// glyph's pixels in `colour`, the others in `background`. Empty when all agree.
inline std::string TextMismatch(const Picture& pic, int left, int top, const std::string& text, int colour,
                                int background) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = &platform::GlyphTable[static_cast<unsigned char>(text[i]) % 128 * 8];
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int x = left + 8 * static_cast<int>(i) + c, y = top + r;
        const int want = (glyph[r] & (0x80 >> c)) ? colour : background;
        if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return "off the picture";
        if (pic.at(x, y) != want) {
          return "character " + std::to_string(i) + " ('" + text[i] + "'): pixel (" + std::to_string(x) + ", " +
                 std::to_string(y) + ") is " + std::to_string(pic.at(x, y)) + ", not " + std::to_string(want);
        }
      }
    }
  }
  return {};
}

// Only the glyph's own pixels: each must have `colour`.
inline std::string GlyphPixelsMismatch(const Picture& pic, int left, int top, const std::string& text, int colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = &platform::GlyphTable[static_cast<unsigned char>(text[i]) % 128 * 8];
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int x = left + 8 * static_cast<int>(i) + c, y = top + r;
        if (!(glyph[r] & (0x80 >> c))) continue;
        if (pic.at(x, y) != colour) {
          return "character " + std::to_string(i) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                 ") is " + std::to_string(pic.at(x, y)) + ", not " + std::to_string(colour);
        }
      }
    }
  }
  return {};
}

// Whether every pixel of the rectangle (corners included) has `colour`.
inline std::string AreaMismatch(const Picture& pic, int x1, int y1, int x2, int y2, int colour) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (pic.at(x, y) != colour) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pic.at(x, y)) +
               ", not " + std::to_string(colour);
      }
    }
  }
  return {};
}

// Whether `b` over the rectangle (corners included) equals `a` there, with
// a's rows taken `dy` lower.
inline std::string RectDiff(const Picture& a, const Picture& b, int x1, int y1, int x2, int y2, int dy = 0) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (b.at(x, y) != a.at(x, y + dy)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(b.at(x, y)) +
               ", not " + std::to_string(a.at(x, y + dy));
      }
    }
  }
  return {};
}

}  // namespace scripts_testing
