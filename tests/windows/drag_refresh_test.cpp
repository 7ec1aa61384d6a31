// What a drag shows at every refresh, compared with a recorded session: the
// trace and a digest of the screenshot taken at each refresh period (and of
// the last frame where the run is cut short during the drag). The window
// flickers by exclusive-or, so every digest depends on how many puts the
// drag made before that refresh and on where machine time stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/dos/names.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using fs::path;

// FNV-1a over the size, the palette and the pixels.
std::string Digest(const Picture& p) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (int v : {p.width, p.height}) {
    for (int i = 0; i < 4; ++i) add(static_cast<uint8_t>(v >> (8 * i)));
  }
  for (uint8_t b : p.palette) add(b);
  for (uint8_t b : p.pixels) add(b);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string Seconds(int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                static_cast<long long>(us % 1000000));
  return text;
}

// The refresh boundaries from `from` to `to` seconds at `hz`.
std::vector<int64_t> Refreshes(double from, double to, int hz) {
  std::vector<int64_t> out;
  for (int64_t k = static_cast<int64_t>(from * hz);; ++k) {
    const int64_t t = (k * 1000000 + hz - 1) / hz;
    if (t < from * 1e6) continue;
    if (t > to * 1e6) break;
    out.push_back(t);
  }
  return out;
}

// Moves at 100 a second from (x, y) by (dx, dy) each, at times that fall
// between the polls in ever different places.
std::string Moves(double t, int count, int x, int y, int dx, int dy) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const int64_t us = static_cast<int64_t>(t * 1e6) + i * 10000 + (i * 7) % 20;
    out += "at " + Seconds(us) + " move " + std::to_string(x + i * dx) + " " + std::to_string(y + i * dy) + "\n";
  }
  return out;
}

struct Session {
  const char* name;  // of the recording in tests/golden
  int mode;
  const char* boot;
  std::string events;
  double shotsFrom, shotsTo;
  const char* maxTime;  // where the run is cut short, or null
};

// The recording's text: the trace, then a digest per refresh and of the end.
std::string Record(const Session& s) {
  StartDir start;
  start.Config(ConfigWith(s.mode, true));
  AddWallpaper(start, s.mode == 12 ? 640 : 320, s.mode == 12 ? 480 : 200);
  start.Desk("boot.txt", s.boot);
  const std::vector<int64_t> times = Refreshes(s.shotsFrom, s.shotsTo, s.mode == 7 ? 70 : 60);
  std::string events = s.events;
  for (size_t i = 0; i < times.size(); ++i) {
    events += "at " + Seconds(times[i]) + " shot " + (start.dir / ("r" + std::to_string(i) + ".png")).string() + "\n";
  }
  const path end = start.dir / "end.png";
  std::vector<std::string> extra = {"--screenshot", end.string()};
  if (s.maxTime != nullptr) extra.insert(extra.end(), {"--max-time", s.maxTime});
  RunResult r = RunHeadless(start.root(), events, extra);
  // The scratch directory's name differs from run to run.
  std::string trace = r.trace;
  const std::string here = pc::DosSpelling(start.root().string());
  for (size_t at; (at = trace.find(here)) != std::string::npos;) trace.replace(at, here.size(), "START");
  std::string out = "status " + std::to_string(r.status) + "\n" + trace;
  for (size_t i = 0; i < times.size(); ++i) {
    Picture p;
    const path shot = start.dir / ("r" + std::to_string(i) + ".png");
    out += Seconds(times[i]) + " " + (ReadPng(shot, p) ? Digest(p) : "missing") + "\n";
  }
  if (s.maxTime != nullptr) {
    Picture p;
    out += std::string("end ") + (ReadPng(end, p) ? Digest(p) : "missing") + "\n";
  }
  return out;
}

// Empty when the recording agrees with tests/golden/NAME.txt; else the first
// line that differs, with the actual recording written beside it.
std::string CompareRecording(const std::string& actual, const std::string& name) {
  const path golden = path(TRESKO_SOURCE_DIR) / "tests" / "golden" / (name + ".txt");
  const std::string want = ReadFile(golden);
  if (want == actual) return {};
  const path kept = golden.parent_path() / (name + "-ACTUAL.txt");
  WriteFile(kept, actual);
  std::istringstream a(want), b(actual);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la)), moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) break;
    if (!moreA || !moreB || la != lb) {
      return "line " + std::to_string(line) + ": \"" + lb + "\", not \"" + la + "\"; actual in " + kept.string();
    }
  }
  return "differs; actual in " + kept.string();
}

TEST(DragRefreshes, EveryRefreshOfADragIsAsRecorded) {
  const Session sessions[] = {
      // Two windows; the lower one is raised by its title bar and dragged:
      // moved while the button is still held, followed after the release
      // (into the right edge), a key and a move that changes nothing on the
      // way, still periods, and a press that drops it. Escape ends the run.
      {"drag-refresh-large", 12, "newwin 0 100 80 under\nnewwin 0 100 80 drag\nprint hello\nsleep 100\n",
       "at 9.5 move 200 90\nat 9.5 press left\nat 9.52 move 205 95\nat 9.600003 release left\n" +
           Moves(9.9, 12, 214, 101, 9, 6) + Moves(10.02, 1, 313, 167, 0, 0) + "at 10.05 key a\n" +
           Moves(10.03, 18, 313, 167, 9, 6) + "at 10.500011 press left\nat 10.560017 release left\nat 12 key esc\n",
       9.45, 10.75, nullptr},
      // A click so short that the drag finds the button up already; the run
      // ends while the window stands still after its moves.
      {"drag-refresh-quick-click", 12, "newwin 0 100 80 quick\nprint hi\nsleep 100\n",
       "at 9.5 move 200 90\nat 9.5 press left\nat 9.505 release left\n" + Moves(9.6, 6, 190, 95, -4, 7) +
           "at 9.8 key b\n",
       9.45, 10.2, "10.2000007"},
      // The 320 x 200 mode: the window reaches past the screen. The run ends
      // while the button that picked the window up is still held.
      {"drag-refresh-small-held", 7, "newwin 0 10 10 small\nprint hi\nsleep 100\n",
       "at 9.5 move 50 20\nat 9.5 press left\n" + Moves(9.61, 5, 45, 18, -1, -1), 9.45, 9.9, "9.9000013"},
      // The same, released and followed past the top-left corner; the run
      // ends while the window stands still.
      {"drag-refresh-small-following", 7, "newwin 0 10 10 small\nprint hi\nsleep 100\n",
       "at 9.5 move 50 20\nat 9.5 press left\nat 9.550009 release left\n" + Moves(9.7, 8, 45, 18, -6, -3),
       9.45, 10.1, "10.1000071"},
  };
  for (const Session& s : sessions) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(CompareRecording(Record(s), s.name), "");
  }
}

}  // namespace
