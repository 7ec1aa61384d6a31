// What each refresh shows, as every host receives it: the pointer wherever
// the driver showed it since the previous refresh, and whatever was drawn
// before a pause at the first refresh within it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/null_host.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "pc/session/session.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// A host that keeps what every refresh showed.
class FrameLog final : public hosts::ForwardingHost {
 public:
  struct Shown {
    int64_t time;
    bool pointer;
    int x, y;
    bool text;
    std::vector<uint8_t> pixels;
    int width;
    uint8_t at(int px, int py) const { return pixels[static_cast<size_t>(py) * width + px]; }
    // Whether any pixel of the rectangle has colour `c`.
    bool Any(int x1, int y1, int x2, int y2, int c) const {
      for (int py = y1; py <= y2; ++py) {
        for (int px = x1; px <= x2; ++px) {
          if (at(px, py) == c) return true;
        }
      }
      return false;
    }
  };

  // `pixels`: keep every frame's pixels too.
  explicit FrameLog(const std::string& events, bool pixels = false)
      : ForwardingHost(NullHostOf(events)), keepPixels_(pixels) {}

  // The frames shown from `from` to `to` seconds.
  std::vector<const Shown*> Between(double from, double to) const {
    std::vector<const Shown*> out;
    for (const Shown& s : frames) {
      if (s.time >= from * 1e6 && s.time <= to * 1e6) out.push_back(&s);
    }
    return out;
  }

  std::vector<Shown> frames;

 private:
  void OnPresent(const pc::Frame& f) override { Keep(f); }
  void OnRepeat(const pc::Frame& f) override { Keep(f); }
  void Keep(const pc::Frame& f) {
    frames.push_back({f.time, f.pointerVisible, f.pointerX, f.pointerY, f.textMode, {}, f.width});
    if (keepPixels_) frames.back().pixels.assign(f.pixels, f.pixels + static_cast<size_t>(f.width) * f.height);
  }

  static std::unique_ptr<pc::Host> NullHostOf(const std::string& events) {
    std::string error;
    auto host = hosts::MakeNullHost(events, error, 12 * 3600, 60 * 1000000);
    EXPECT_TRUE(host) << error;
    return host;
  }

  bool keepPixels_;
};

// Runs the whole shell in `start` on `host`; returns the exit status.
int RunShell(StartDir& start, pc::Host& host) {
  const fs::path before = fs::current_path();
  fs::current_path(start.root());
  pc::LastFrame last;
  const int status = pc::RunSession(host, pc::MachineOptions{}, shell::StartUp, last);
  fs::current_path(before);
  return status;
}

constexpr double kFrame = 1.0 / 60;

TEST(Refresh, ThePointerShowsWhereverTheDriverShowedItSinceTheLastRefresh) {
  StartDir start;
  start.Desk("boot.txt", "rem boot\n");
  // Idle from 9.5; a click on the bare desktop at 11 hides the pointer for
  // the pause that follows it; idle again from 12.
  FrameLog log(Move(kDesktopReady + 0.5, 100, 200) + Press(kDesktopReady + 2) + Release(kDesktopReady + 2.01) +
               Key(kDesktopReady + 4, "esc"));
  ASSERT_EQ(RunShell(start, log), 0);
  // Before the main loop the driver has never shown it.
  for (const FrameLog::Shown* f : log.Between(0, 8.9)) ASSERT_FALSE(f->pointer) << f->time;
  // The main loop shows it for microseconds of every pass, none of them at
  // a refresh's instant: every frame has it, at its latest position.
  const auto idle = log.Between(9.6, 10.95);
  ASSERT_GE(idle.size(), 75u);
  for (const FrameLog::Shown* f : idle) {
    ASSERT_TRUE(f->pointer) << f->time;
    ASSERT_EQ(f->x, 100);
    ASSERT_EQ(f->y, 200);
  }
  // Hidden for the pause after the click: gone from the frame after the
  // one that still had it.
  const auto paused = log.Between(11.05, 11.95);
  ASSERT_FALSE(paused.empty());
  for (const FrameLog::Shown* f : paused) ASSERT_FALSE(f->pointer) << f->time;
  for (const FrameLog::Shown* f : log.Between(12.1, 12.9)) ASSERT_TRUE(f->pointer) << f->time;
}

// A drag hides the pointer but reads it all the time: the user sees where it is.
TEST(Refresh, ThePointerShowsDuringADrag) {
  StartDir start;
  start.Desk("boot.txt", "newwin 1 100 80 w\nsleep 100\n");
  // Picked up by its title bar at 10, moved, dropped at 11.
  FrameLog log(Click(kDesktopReady + 1, 200, 90) + Move(kDesktopReady + 1.5, 250, 150) + Press(kDesktopReady + 2) +
               Release(kDesktopReady + 2.05) + Key(kDesktopReady + 4, "esc"));
  ASSERT_EQ(RunShell(start, log), 0);
  const auto dragged = log.Between(10.1, 10.95);
  ASSERT_GE(dragged.size(), 45u);
  for (const FrameLog::Shown* f : dragged) {
    ASSERT_TRUE(f->pointer) << f->time;
    ASSERT_EQ(f->x, f->time < 10.5e6 ? 200 : 250) << f->time;
  }
}

TEST(Refresh, WhatWasDrawnBeforeAPauseShowsAtItsFirstRefresh) {
  StartDir start;
  start.Desk("boot.txt", "newwin 1 100 80 w\n");  // a grey body over rows 106 to 304
  FrameLog log(Key(kDesktopReady + 1, "esc"), true);
  ASSERT_EQ(RunShell(start, log), 0);
  struct Case {
    const char* what;
    double drawn;  // when the program drew it, just before a pause
    std::function<bool(const FrameLog::Shown&)> shows;
  };
  const Case cases[] = {
      {"the first message, on the text screen", 0,
       [](const FrameLog::Shown& f) { return f.text && f.Any(0, 0, 7, 15, 7); }},  // its first letter
      {"ok, in the graphics mode", 3, [](const FrameLog::Shown& f) { return !f.text && f.Any(7, 0, 22, 7, 15); }},
      {"the stripes after Escape", 10,
       [](const FrameLog::Shown& f) { return !f.text && f.at(200, 200) == 0 && f.at(200, 201) == 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto soon = log.Between(c.drawn, c.drawn + 2 * kFrame);
    bool seen = false;
    for (const FrameLog::Shown* f : soon) seen = seen || c.shows(*f);
    EXPECT_TRUE(seen) << soon.size() << " frames";
  }
  // Nothing is drawn during a pause: after its first refresh the next is
  // at its end (the pointer, not shown yet, does not change either).
  EXPECT_EQ(log.Between(3.0 + 2 * kFrame, 4.99).size(), 0u);
}

// Drawing never presents: a refresh that fell due meanwhile is presented
// at the next read, at its own time, with all of the drawing.
TEST(Refresh, ARefreshDueWhileDrawingShowsAtTheNextRead) {
  FrameLog log("", true);
  pc::BootMachine(log, pc::MachineOptions{});
  ASSERT_EQ(log.frames.size(), 1u);  // the PC as it booted, at time 0
  EXPECT_EQ(log.frames[0].time, 0);
  pc::SetMode(12);
  log.Charge(20000);  // past the next refresh
  for (int x = 0; x < 640; ++x) pc::SetPixel(x, 0, 1);
  pc::FillBox(0, 1, 639, 479, 2);
  EXPECT_EQ(log.frames.size(), 1u);
  pc::ReadKey();
  ASSERT_EQ(log.frames.size(), 2u);
  EXPECT_EQ(log.frames[1].time, 16667);  // the boundary the charge passed, at 60 Hz
  EXPECT_EQ(log.frames[1].at(639, 0), 1);
  EXPECT_EQ(log.frames[1].at(639, 479), 2);
  pc::HaltMachine();
}

}  // namespace
