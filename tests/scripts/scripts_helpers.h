// Helpers for the script tests: program slots filled straight from text,
// whole runs of a boot script, and glyph checks on screenshots.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/tables.h"
#include "hosts/headless/headless_host.h"
#include "pc/dos/files.h"
#include "pc/machine/font.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace testing_support::scripts {

using namespace testing_support;

// Fills a program slot as a load would, without a file.
inline void SetProgram(int16_t slot, const std::vector<std::string>& lines) {
  shell::ProgramSlot& p = shell::ProgramTable[slot];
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
  std::string ShotAt(double t, const std::string& name) const { return testing_support::Shot(t, Shot(name)); }
  const RunResult& Run(const std::string& events, const std::vector<std::string>& extra = {"--max-time", "120"}) {
    result = RunHeadless(start.root(), events, extra);
    return result;
  }
  Picture Read(const std::string& name) const {
    SCOPED_TRACE(result.trace + result.err);
    return ReadShot(Shot(name));
  }
  StartDir start;
  RunResult result;
};

// Whether the 8 x 8 cells of `text` from (left, top), 8 pixels apart, show
// the glyphs' pixels in `colour` and the others in `background`; a negative
// background leaves those out.
inline ::testing::AssertionResult ShowsText(const Picture& pic, int left, int top, const std::string& text, int colour,
                                            int background = -1) {
  const Rect cells{left, top, left + 8 * static_cast<int>(text.size()) - 1, top + 7};
  return PictureShows(pic, cells, [&](int x, int y) {
    const auto code = static_cast<unsigned char>(text[static_cast<size_t>((x - left) / 8)]);
    return (pc::GlyphTable[code % 128 * 8 + (y - top)] & (0x80 >> ((x - left) % 8))) ? colour : background;
  });
}

}  // namespace testing_support::scripts
