// A poll loop that makes its puts as idle ones (IdleXorPut) shows at every
// refresh, takes its input at, and ends at, what the same loop shows, takes
// its input at and ends at without the hint: the exclusive-or puts keep their parity and machine time stays on
// the loop's grid of one read's cost a pass, whenever the input comes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/null_host.h"
#include "pc/machine/errors.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"

namespace {

// Keeps a digest of every frame it is shown.
class Recorder final : public hosts::ForwardingHost {
 public:
  explicit Recorder(std::unique_ptr<pc::Host> inner) : ForwardingHost(std::move(inner)) {}

  static uint64_t Digest(const uint8_t* p, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }

  std::vector<std::pair<int64_t, uint64_t>> frames;
  std::vector<int64_t> delivered;  // the machine time of every input taken

 private:
  void OnPresent(const pc::Frame& frame) override {
    frames.emplace_back(frame.time, Digest(frame.pixels, static_cast<size_t>(frame.width) * frame.height));
  }
  void OnDelivered(const pc::InputEvent& /*input*/) override { delivered.push_back(Now()); }
};

// A null host with the input of `events` and a time limit.
std::unique_ptr<pc::Host> HostOf(const std::string& events, int64_t maxTime = -1) {
  std::string error;
  auto host = hosts::MakeNullHost(events, error, 12 * 3600, maxTime);
  EXPECT_TRUE(host) << error;
  return host;
}

struct Outcome {
  std::vector<std::pair<int64_t, uint64_t>> frames;
  std::vector<int64_t> delivered;
  int64_t end = 0;    // machine time when the loop stopped
  uint64_t last = 0;  // the framebuffer then
  int status = -1;    // of a run cut short by the time limit, else -1
  int16_t x = 0, y = 0, buttons = 0;
};

// The drag's idle loop over a patterned screen: put, read, until a left
// press (or the time limit); with `hint`, the puts are idle ones, taken the
// fast way.
Outcome RunLoop(int mode, const std::string& events, int64_t maxTime, bool hint) {
  testing_support::PlainWayTaken way(!hint);
  Recorder host(HostOf(events, maxTime));
  pc::BootMachine(host, {});
  pc::MouseReset();
  pc::SetMode(mode);
  for (int y = 0; y < pc::ScreenHeight(); ++y) {
    for (int x = 0; x < pc::ScreenWidth(); ++x) pc::SetPixel(x, y, (x / 3 + y * 7) % 16);
  }
  std::vector<int16_t> image(16484);
  pc::Capture(100, 80, 420, 280, image);
  Outcome out;
  try {
    pc::MouseRead(out.x, out.y, out.buttons);
    while (!(out.buttons & 1)) {
      if (hint) {
        pc::IdleXorPut(100, 80, image);
      } else {
        pc::Put(100, 80, image, pc::PutAction::Xor);
      }
      pc::MouseRead(out.x, out.y, out.buttons);
    }
  } catch (const pc::ProgramEnd& e) {
    out.status = e.status;
  }
  out.frames = host.frames;
  out.delivered = host.delivered;
  out.end = host.Now();
  out.last = Recorder::Digest(pc::FrameBuffer(), static_cast<size_t>(pc::ScreenWidth()) * pc::ScreenHeight());
  pc::HaltMachine();
  return out;
}

TEST(IdleXorPut, ShowsAndEndsAsTheLoopWithoutIt) {
  struct Case {
    const char* what;
    int mode;
    std::string events;
    int64_t maxTime;  // microseconds, or -1
  };
  const Case cases[] = {
      {"still, then a press", 12, "at 0.1 press left\n", -1},
      {"the 70 Hz refresh", 7, "at 0.1 press left\n", -1},
      {"input on a read's time and just after it", 12,
       "at 0.05 move 5 5\nat 0.050001 move 6 6\nat 0.06 key a\nat 0.060019 key b\nat 0.07 press left\n", -1},
      {"input at every place between two reads", 12,
       [] {
         std::string e;
         for (int i = 0; i < 21; ++i) {  // 1,001 us apart: each a microsecond further past a read
           e += "at 0.0" + std::to_string(50000 + 1001 * i) + " move " + std::to_string(i) + " 1\n";
         }
         return e + "at 0.08 press left\n";
       }(),
       -1},
      {"a press and release between two reads", 12,
       "at 0.050003 press left\nat 0.050007 release left\nat 0.06 press left\n", -1},
      {"right before a refresh and right after it", 12,
       "at 0.016666 move 1 1\nat 0.016667 move 2 2\nat 0.016668 move 3 3\nat 0.07 press left\n", -1},
      {"the time limit between reads", 12, "", 83457},
      {"the time limit on a read", 12, "", 80000},
      {"the time limit in the 70 Hz refresh", 7, "at 0.05 move 9 9\n", 79991},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome plain = RunLoop(c.mode, c.events, c.maxTime, false);
    const Outcome hinted = RunLoop(c.mode, c.events, c.maxTime, true);
    ASSERT_GT(plain.frames.size(), 3u);
    EXPECT_EQ(hinted.frames, plain.frames);
    EXPECT_EQ(hinted.delivered, plain.delivered);
    EXPECT_EQ(hinted.end, plain.end);
    EXPECT_EQ(hinted.last, plain.last);
    EXPECT_EQ(hinted.status, plain.status);
    EXPECT_EQ(hinted.x, plain.x);
    EXPECT_EQ(hinted.y, plain.y);
    EXPECT_EQ(hinted.buttons, plain.buttons);
  }
}

TEST(IdleXorPut, RestsUntilTheRefreshOrTheInput) {
  // From a read at 20 us the next refresh is due at 16,667 us: the passes
  // whose reads fall before it are skipped, those that reach it are not.
  testing_support::PlainWayTaken fast(false);
  Recorder host(HostOf("at 0.020005 move 1 1\n"));
  pc::BootMachine(host, {});
  pc::MouseReset();
  pc::SetMode(12);
  pc::FillBox(0, 0, 320, 200, 9);
  std::vector<int16_t> image(16484);
  pc::Capture(0, 0, 320, 200, image);  // put on itself, it blacks the rectangle out
  int16_t x, y, b;
  pc::MouseRead(x, y, b);
  ASSERT_EQ(pc::MachineTime(), 20);
  pc::IdleXorPut(0, 0, image);
  EXPECT_EQ(pc::MachineTime(), 16660);  // the last read before the refresh
  EXPECT_EQ(pc::ReadPixel(5, 5), 0);    // 832 passes' puts, and the next pass's
  pc::MouseRead(x, y, b);
  EXPECT_EQ(pc::MachineTime(), 16680);
  EXPECT_EQ(host.frames.back().first, 16667);
  // The move at 20,005 us comes between the reads at 20,000 and 20,020: the
  // rest stops at the first, and the second delivers it.
  pc::IdleXorPut(0, 0, image);
  EXPECT_EQ(pc::MachineTime(), 20000);
  EXPECT_EQ(pc::ReadPixel(5, 5), 9);  // 166 passes, and the next
  pc::MouseRead(x, y, b);
  EXPECT_EQ(pc::MachineTime(), 20020);
  EXPECT_EQ(x, 1);
  pc::HaltMachine();
}

}  // namespace
