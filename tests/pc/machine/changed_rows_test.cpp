// Every refresh's frame names the rows that may differ from the previous
// refresh's. The window and the page compare only those rows, so a row
// drawn but not named would never reach the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/null_host.h"
#include "pc/machine/console.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "pc/session/events.h"
#include "pc/session/session.h"
#include "shell/startup.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// A host that holds every frame to its word: a row outside its changed
// rows must be as the previous frame showed it, and a frame of another size
// must name every row.
class RowChecker final : public hosts::ForwardingHost {
 public:
  struct Shown {
    int64_t time;
    int from, to;  // the changed rows, clamped to the frame
  };

  explicit RowChecker(const std::string& events = "") : ForwardingHost(HostOf(events)) {}

  // A refresh now, whatever the machine time.
  void Refresh() {
    Charge(20000);
    pc::CheckRefresh();
  }

  std::vector<Shown> frames;
  int faults = 0;
  std::string firstFault;

 private:
  static std::unique_ptr<pc::Host> HostOf(const std::string& events) {
    std::string error;
    auto host = hosts::MakeNullHost(events, error, 12 * 3600, 120 * 1000000);
    EXPECT_TRUE(host) << error;
    return host;
  }

  // Rested refreshes are held to it too: they name the rows drawn since.
  void OnPresent(const pc::Frame& f) override { Check(f); }
  void OnRepeat(const pc::Frame& f) override { Check(f); }
  void Check(const pc::Frame& f) {
    const int from = std::clamp(f.changedFrom, 0, f.height);
    const int to = std::clamp(f.changedTo, from, f.height);
    frames.push_back({f.time, from, to});
    const size_t w = static_cast<size_t>(f.width);
    if (f.width != width_ || f.height != height_) {
      if (from != 0 || to != f.height) Fault(f.time, "a new size that does not name every row");
      width_ = f.width;
      height_ = f.height;
      last_.assign(f.pixels, f.pixels + w * static_cast<size_t>(f.height));
      return;
    }
    for (int y = 0; y < f.height; ++y) {
      if (y >= from && y < to) continue;
      if (std::memcmp(last_.data() + y * w, f.pixels + y * w, w) != 0) Fault(f.time, "row " + std::to_string(y));
    }
    std::memcpy(last_.data() + from * w, f.pixels + from * w, (to - from) * w);
  }

  void Fault(int64_t time, const std::string& what) {
    if (faults++ == 0) firstFault = what + " at " + std::to_string(time) + " us";
  }

  std::vector<uint8_t> last_;
  int width_ = -1, height_ = -1;
};

// The rows named are the fast path's: the plain way names every row.
TEST(ChangedRows, EachDrawingOperationNamesTheRowsItWrote) {
  PlainWayTaken fast(false);
  std::vector<int16_t> image(pc::ImageBytes(10, 10) / 2 + 1);
  std::vector<uint8_t> columns(2 * 480, 9);
  const std::array<uint8_t, 10> row{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    const char* what;
    int mode;
    std::function<void()> before;  // drawn before the first refresh
    std::function<void()> draw;
    int from, to;  // the rows the next frame names; none when equal
  };
  const auto none = [] {};
  const Case cases[] = {
      {"nothing", 12, none, none, 0, 0},
      {"a pixel", 12, none, [] { pc::SetPixel(5, 100, 3); }, 100, 101},
      {"pixels off the screen", 12, none,
       [] {
         pc::SetPixel(-1, 100, 3);
         pc::SetPixel(5, 480, 3);
         pc::SetPixelMask(0, -1, 0xFF, 3);
         pc::FillBox(0, 480, 10, 500, 3);
       },
       0, 0},
      {"a glyph row cut by the right edge", 12, none, [] { pc::SetPixelMask(636, 200, 0xFF, 4); }, 200, 201},
      {"a picture row cut by the left edge", 12, none, [&] { pc::SetPixelRow(-3, 300, row); }, 300, 301},
      {"two columns", 12, none, [&] { pc::SetColumns(10, 2, columns); }, 0, 480},
      {"a box cut by the bottom edge", 12, none, [] { pc::FillBox(600, 470, 700, 500, 5); }, 470, 480},
      {"a line from above the screen", 12, none, [] { pc::DrawLine(-50, -50, 100, 30, 6); }, 0, 31},
      {"a box's outline", 12, none, [] { pc::DrawBox(10, 20, 30, 40, 7); }, 20, 41},
      {"a flood fill inside an outline", 12, [] { pc::DrawBox(10, 20, 30, 40, 7); },
       [] { pc::FloodFill(20, 30, 8, 7); }, 21, 40},
      {"a put cut by the top edge", 12, [&] { pc::Capture(0, 0, 9, 9, image); },
       [&] { pc::Put(50, -5, image, pc::PutAction::Replace); }, 0, 5},
      {"an exclusive-or put", 12, [&] { pc::Capture(0, 0, 9, 9, image); },
       [&] { pc::Put(50, 100, image, pc::PutAction::Xor); }, 100, 110},
      {"a console line", 12, none, [] { pc::PrintLine("hello"); }, 0, 16},
      {"the console scrolling", 12,
       [] {
         for (int i = 1; i < 30; ++i) pc::PrintLine("line");
       },
       [] { pc::PrintLine("one more"); }, 0, 480},
      {"clearing the screen", 12, none, [] { pc::ClearScreen(); }, 0, 480},
      {"a new mode", 12, none, [] { pc::SetMode(7); }, 0, 200},
      {"a pixel in mode 7", 7, none, [] { pc::SetPixel(319, 199, 1); }, 199, 200},
      {"the text screen, drawn anew each time", 0, none, none, 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowChecker host;
    pc::BootMachine(host, pc::MachineOptions{});
    if (c.mode != 0) pc::SetMode(c.mode);
    PaintPattern();
    c.before();
    host.Refresh();
    c.draw();
    const size_t shown = host.frames.size();
    host.Refresh();
    pc::HaltMachine();
    ASSERT_EQ(host.frames.size(), shown + 1);
    EXPECT_EQ(host.faults, 0) << host.firstFault;
    const RowChecker::Shown& s = host.frames.back();
    if (c.from == c.to) {
      EXPECT_EQ(s.from, s.to) << "rows " << s.from << " to " << s.to;
    } else {
      EXPECT_EQ(s.from, c.from);
      EXPECT_EQ(s.to, c.to);
    }
  }
}

// The bundled desktop with everything it draws: pictures, windows, a drag,
// scripts, the saver and the shutdown's stripes.
TEST(ChangedRows, TheWholeShellNamesEveryRowItChanges) {
  PlainWayTaken fast(false);
  DemoCopy demo;
  std::string config = ReadFile(demo.root() / "tresko.ini");
  const std::string delay = "\n3\n";  // the saver's delay, the last entry
  ASSERT_EQ(config.substr(config.size() - delay.size()), delay);
  WriteFile(demo.root() / "tresko.ini", config.substr(0, config.size() - delay.size()) + "\n0.1\n");
  std::string tour = ReadFile(std::filesystem::path(TRESKO_SOURCE_DIR) / "docs" / "tour-events.txt");
  const std::string escape = "at 37 key esc\n";
  ASSERT_EQ(tour.substr(tour.size() - escape.size()), escape);
  tour.resize(tour.size() - escape.size());
  // Six seconds after the last click the saver starts; a key ends it.
  RowChecker host(tour + Key(44, "a") + Key(47, "esc"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(demo.root());
  pc::LastFrame last;
  const int status = pc::RunSession(host, pc::MachineOptions{}, shell::StartUp, last);
  std::filesystem::current_path(before);
  ASSERT_EQ(status, 0);
  ASSERT_GT(host.frames.size(), 1000u);
  EXPECT_EQ(host.faults, 0) << host.firstFault;
  // The idle desktop's refreshes name the status line alone, or, rested
  // through, nothing.
  int idle = 0;
  for (const RowChecker::Shown& s : host.frames) {
    if (s.time < (kDesktopReady + 0.6) * 1e6 || s.time > (kDesktopReady + 1.4) * 1e6) continue;
    ++idle;
    if (s.from == s.to) continue;
    EXPECT_GE(s.from, 390) << s.time;
    EXPECT_LE(s.to, 399) << s.time;
  }
  EXPECT_GT(idle, 40);
}

}  // namespace
