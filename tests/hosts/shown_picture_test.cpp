// The shown picture against a full redraw of every refresh: a screen that
// takes only the pixels the picture says changed shows, after every
// refresh, what drawing the whole frame and the pointer anew shows; and the
// picture sums each frame as the frame itself sums.
#include "hosts/shown_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/null_host.h"
#include "hosts/pointer_shape.h"
#include "pc/session/session.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using hosts::ShownPicture;
using pc::Frame;

// The picture drawn anew from the frame alone.
std::vector<uint8_t> Redrawn(const Frame& f, bool pointer) {
  // The frame's rows lie end to end with no padding, so one copy of width times height pixels
  // takes them all. Drawing on this copy leaves the frame's own pixels as they were for the
  // checksum taken later.
  std::vector<uint8_t> out(f.pixels, f.pixels + static_cast<size_t>(f.width) * f.height);
  if (!pointer) return out;
  for (int y = 0; y < f.height; ++y) {
    hosts::PointerRow(f, y, [&](int x, hosts::PointerInk ink) {
      uint8_t& p = out[static_cast<size_t>(y) * f.width + x];
      // Any other ink inverts the palette index already in the copy: a pixel of 1 becomes 14, and
      // one of 12 becomes 3. What shows there thus depends on the frame underneath, so a change
      // under a still pointer changes the picture too.
      p = ink == hosts::PointerInk::Outline ? ShownPicture::kOutline
          : ink == hosts::PointerInk::Fill  ? ShownPicture::kFill
                                            : static_cast<uint8_t>(15 - p);
    });
  }
  return out;
}

// A screen that takes from the picture only what it says changed, held to
// a full redraw of every refresh.
class Screen {
 public:
  // One choice sets both sides, so the redraw has a pointer exactly when the picture is asked for
  // one.
  explicit Screen(ShownPicture::PointerDrawn pointer) : shown_(pointer), pointer_(pointer == ShownPicture::kWithPointer) {}

  // Shows `f`; false, with a failure, when the screen then differs from the
  // redrawn frame, the picture's checksum from the frame's, or its word on
  // a change from the frames'.
  ::testing::AssertionResult Show(const Frame& f) {
    // Everything asked of the picture below is about this frame, so this call comes first.
    shown_.Show(f);
    const size_t n = static_cast<size_t>(f.width) * f.height;
    // A whole picture also sets the size of the screen. The first frame needs that, as the screen
    // is still empty, and so does each change of mode that brings another size; the spans below
    // only write into pixels that are already there.
    if (shown_.Whole()) {
      screen_.assign(shown_.Picture(), shown_.Picture() + n);
    } else {
      for (int y = 0; y < f.height; ++y) {
        const ShownPicture::Span s = shown_.Changed(y);
        // Spans and the range of rows are half open, and a span with from equal to to is empty.
        // Only a row with something to copy has to lie inside the range.
        if (s.from < s.to && (y < shown_.ChangedFrom() || y >= shown_.ChangedTo())) {
          return ::testing::AssertionFailure() << "row " << y << " changed outside the rows said";
        }
        // Pixels outside the span keep what earlier refreshes left, so a change the picture fails
        // to name stays on the screen as an old pixel and the comparison below finds it.
        for (int x = s.from; x < s.to; ++x) screen_[static_cast<size_t>(y) * f.width + x] = shown_.Picture()[y * f.width + x];
      }
    }
    const std::vector<uint8_t> want = Redrawn(f, pointer_);
    if (screen_ != want) {
      size_t i = 0;
      while (screen_[i] == want[i]) ++i;
      // The index splits into column and row: at a width of 640, index 45439 is column 639 of row
      // 70.
      return ::testing::AssertionFailure() << "at " << f.time << " us the screen shows " << int{screen_[i]} << " at ("
                                           << i % f.width << ", " << i / f.width << "), not " << int{want[i]};
    }
    // The sum is taken from the frame and not from the redrawn copy, which may have the pointer in
    // it.
    const uint32_t sum = pc::FrameChecksum(f);
    if (shown_.Checksum() != sum) return ::testing::AssertionFailure() << "another checksum at " << f.time;
    if (shown_.FrameChanged() != (sum != last_)) {
      return ::testing::AssertionFailure() << "at " << f.time << " us the frame changed: "
                                           << (sum != last_) << ", said " << shown_.FrameChanged();
    }
    // The palette counts because new colours change what is seen while every pixel keeps its
    // index. Pictures of different sizes compare unequal, so a new size counts as a change.
    const bool changed = want != picture_ || f.palette != palette_;
    if (pointer_ && shown_.PictureChanged() != changed) {
      return ::testing::AssertionFailure() << "at " << f.time << " us the picture changed: " << changed;
    }
    // These move on only when every check has passed. After a failure the next refresh is still
    // compared with the last good one, though the screen has already taken the new pixels, so one
    // fault can lead to more.
    last_ = sum;
    picture_ = want;
    palette_ = f.palette;
    return ::testing::AssertionSuccess();
  }

 private:
  ShownPicture shown_;
  bool pointer_;
  // The first is carried from refresh to refresh by the named changes alone; the second is the
  // last full redraw that passed.
  std::vector<uint8_t> screen_, picture_;
  std::array<pc::Rgb, 16> palette_{};
  uint32_t last_ = 0;
};

// A frame to change step by step, naming the rows it changes.
struct Frames {
  std::vector<uint8_t> pixels;
  Frame f;
  void Mode(int w, int h, bool text) {
    // Assigning may move the storage, so the frame's pointer is set again below. Every pixel
    // starts as 1.
    pixels.assign(static_cast<size_t>(w) * h, 1);
    f.width = w;
    f.height = h;
    f.textMode = text;
    f.pixels = pixels.data();
    // All 16 entries differ; entry 3, for one, is 48, 3, 7. A change of mode therefore also undoes
    // an earlier change to the palette.
    for (int i = 0; i < 16; ++i) f.palette[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i), 7};
    f.changedFrom = 0;
    f.changedTo = h;
  }
  void Box(int x0, int y0, int x1, int y1, uint8_t c) {
    // The box is half open and cut to the frame. Its rows are named even when it writes the colour
    // already there.
    f.changedFrom = std::max(0, y0);
    f.changedTo = std::min(f.height, y1);
    for (int y = f.changedFrom; y < f.changedTo; ++y) {
      for (int x = std::max(0, x0); x < std::min(f.width, x1); ++x) pixels[static_cast<size_t>(y) * f.width + x] = c;
    }
  }
  // The named rows are left alone, so a step that only moves the pointer has to empty them itself,
  // or those of the step before would still be named.
  void Pointer(bool visible, int x, int y) {
    f.pointerVisible = visible;
    f.pointerX = x;
    f.pointerY = y;
  }
};

TEST(ShownPicture, EveryStepAsAFullRedrawShowsIt) {
  for (auto pointer : {ShownPicture::kWithPointer, ShownPicture::kNoPointer}) {
    SCOPED_TRACE(pointer == ShownPicture::kWithPointer ? "with the pointer" : "without it");
    Screen screen(pointer);
    Frames s;
    struct Step {
      const char* what;
      std::function<void(Frames&)> change;
    };
    // Each step changes the frame left by the one before, so their order matters.
    const Step steps[] = {
        {"the first frame", [](Frames& m) { m.Mode(640, 480, false); }},
        {"nothing", [](Frames& m) { m.f.changedFrom = m.f.changedTo = 0; }},
        {"the rows named, nothing in them changed", [](Frames& m) { m.Box(0, 10, 640, 20, 1); }},
        {"a box", [](Frames& m) { m.Box(100, 50, 140, 60, 9); }},
        {"a pixel at each end of a row", [](Frames& m) {
           // The box names row 70 alone, and the pixel set directly is in that row. With one span
           // to a row, it has to reach from 0 to 640 to take in both ends.
           m.Box(0, 70, 1, 71, 3);
           m.pixels[70 * 640 + 639] = 4;
         }},
        {"the pointer shown", [](Frames& m) {
           // No row of the frame is named, so the picture has to find the pointer's pixels by
           // itself.
           m.Pointer(true, 100, 50);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"drawn under the still pointer", [](Frames& m) { m.Box(95, 45, 110, 60, 12); }},
        {"the pointer a pixel on", [](Frames& m) {
           m.Pointer(true, 101, 51);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"moved far and drawn where it was", [](Frames& m) {
           // The box covers the pointer's last position, 101, 51, so that place has to show the
           // new colour and not what was under the pointer before.
           m.Pointer(true, 400, 300);
           m.Box(98, 48, 130, 80, 5);
         }},
        {"off the bottom right", [](Frames& m) {
           m.Pointer(true, 635, 475);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"off the top left", [](Frames& m) {
           m.Pointer(true, -5, -10);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"hidden", [](Frames& m) {
           m.Pointer(false, -5, -10);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"hidden and moved", [](Frames& m) {
           // Nothing visible differs here, so the picture must not report a change although the
           // position is new.
           m.Pointer(false, 200, 200);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"shown again", [](Frames& m) {
           m.Pointer(true, 200, 200);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"another palette", [](Frames& m) {
           m.f.palette[3] = {1, 2, 3};
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"the small mode", [](Frames& m) {
           m.Mode(320, 200, false);
           m.Pointer(true, 310, 190);
         }},
        {"a box under the pointer there", [](Frames& m) { m.Box(300, 180, 320, 200, 14); }},
        {"the text screen", [](Frames& m) {
           m.Mode(640, 400, true);
           m.Pointer(true, 320, 192);
         }},
        {"the inverted cell over a change", [](Frames& m) { m.Box(322, 195, 324, 197, 6); }},
        {"the cell on", [](Frames& m) {
           m.Pointer(true, 328, 208);
           m.f.changedFrom = m.f.changedTo = 0;
         }},
        {"back to the large mode", [](Frames& m) {
           m.Mode(640, 480, false);
           m.Pointer(true, 328, 208);
         }},
    };
    int64_t t = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change(s);
      // About 60 refreshes a second, the first at 16667 us.
      s.f.time = t += 16667;
      // Later steps build on this one, so the first failure ends the test, including a pass not
      // yet begun.
      ASSERT_TRUE(screen.Show(s.f));
    }
  }
}

// Every refresh of whole runs, presented or rested through, in both modes:
// the README's tour, the saver, the pointer's moves and a drag.
class Checked final : public hosts::ForwardingHost {
 public:
  explicit Checked(std::unique_ptr<pc::Host> inner) : ForwardingHost(std::move(inner)) {}
  int refreshes = 0, faults = 0;
  std::string first;

 private:
  void OnPresent(const Frame& f) override { Check(f); }
  void OnRepeat(const Frame& f) override { Check(f); }
  void Check(const Frame& f) {
    ++refreshes;
    // The count goes up only on a failure, and only the first message is kept, as later faults may
    // follow from it.
    if (::testing::AssertionResult r = screen_.Show(f); !r && faults++ == 0) first = r.message();
  }
  Screen screen_{ShownPicture::kWithPointer};
};

TEST(ShownPicture, EveryRefreshOfWholeRunsAsAFullRedrawShowsIt) {
  const std::string tour = ReadFile(std::filesystem::path(TRESKO_SOURCE_DIR) / "docs" / "tour-events.txt");
  struct Case {
    const char* what;
    std::string start, events;
  };
  const Case cases[] = {
      {"the tour", "demo", tour},
      {"the tour on the small screen", "demo-320x200", tour},
      {"the saver", "demo",
       Move(kDesktopReady + 1, 300, 300) + Move(kDesktopReady + 200, 310, 320) + Key(kDesktopReady + 202, "esc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs in its own copy of the start directory, so what a run writes there reaches
    // neither the source tree nor the next case.
    ScratchDir dir;
    std::filesystem::copy(std::filesystem::path(TRESKO_SOURCE_DIR) / c.start, dir / "start",
                          std::filesystem::copy_options::recursive);
    std::string error;
    auto inner = hosts::MakeNullHost(c.events, error, 12 * 3600, 300 * 1000000);
    ASSERT_TRUE(inner) << error;
    Checked host(std::move(inner));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir / "start");
    pc::LastFrame last;
    pc::RunSession(host, pc::MachineOptions{}, shell::StartUp, last);
    // The working directory belongs to the whole process, so it is put back before the scratch
    // directory goes out of scope.
    std::filesystem::current_path(before);
    // A run that ended early would have few refreshes to fail on, so the count has to show that
    // enough were checked.
    EXPECT_GT(host.refreshes, 600);
    EXPECT_EQ(host.faults, 0) << host.first;
  }
}

}  // namespace
