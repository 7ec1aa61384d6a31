// The window host under SDL's dummy video driver, driven by SDL events
// pushed into its queue: the keys it hands the PC, the keys it keeps for
// itself, the quit paths, and the picture at any window size.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/native/quit_signals.h"
#include "hosts/pointer_shape.h"
#include "hosts/sdl/sdl_host.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// A PC booted on the window host, in a scratch start directory.
class WindowPc {
 public:
  WindowPc() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    before_ = fs::current_path();
    fs::current_path(dir.path());
    std::string error;
    host_ = hosts::MakeSdlHost(hosts::SdlSettings{0, false, (dir.path() / "captures").string()}, error);
    if (!host_) {
      ADD_FAILURE() << error;
      return;
    }
    pc::BootMachine(*host_, pc::MachineOptions{});
    pc::HoldStartDirectory();
    window = SDL_GetWindowFromID(hosts::SdlWindowId(*host_));
  }
  ~WindowPc() {
    pc::HaltMachine();
    host_.reset();
    fs::current_path(before_);
  }
  WindowPc(const WindowPc&) = delete;
  WindowPc& operator=(const WindowPc&) = delete;

  pc::Host& host() { return *host_; }

  // Hands over what the window has queued: a wait returns at once with it,
  // the machine being far behind the real clock.
  void Deliver() { host_->Wait(host_->Now() + 1); }

  void Push(SDL_Event event) {
    event.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    Push(e);
  }
  void Text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window);
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    Push(e);
  }
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  void WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = what;
    Push(e);
  }

  // Every key the PC's buffer holds, one after the other.
  std::string Keys() {
    std::string all;
    for (std::string k; !(k = pc::ReadKey()).empty();) all += k;
    return all;
  }

  // A window pixel as 0xRRGGBB.
  uint32_t Pixel(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    uint32_t raw = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
    Uint8 r, g, b;
    SDL_GetRGB(raw, s->format, &r, &g, &b);
    return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  }

  ScratchDir dir;
  SDL_Window* window = nullptr;

 private:
  fs::path before_;
  std::unique_ptr<pc::Host> host_;
};

// ---- Keys ----

TEST(WindowKeys, WhatThePcReceives) {
  struct Case {
    const char* what;
    SDL_Keycode sym;  // a key press, or none
    Uint16 mod;
    const char* text;  // text input, or none
    std::string keys;  // what the BIOS buffer then holds
  };
  const Case cases[] = {
      {"escape", SDLK_ESCAPE, 0, nullptr, "\x1b"},
      {"enter", SDLK_RETURN, 0, nullptr, "\r"},
      {"keypad enter", SDLK_KP_ENTER, 0, nullptr, "\r"},
      {"tab", SDLK_TAB, 0, nullptr, "\t"},
      {"backspace", SDLK_BACKSPACE, 0, nullptr, "\b"},
      {"an arrow is extended", SDLK_UP, 0, nullptr, std::string("\0H", 2)},
      {"f1", SDLK_F1, 0, nullptr, std::string("\0;", 2)},
      {"f11", SDLK_F11, 0, nullptr, std::string("\0\x85", 2)},
      {"f5 alone", SDLK_F5, 0, nullptr, std::string("\0?", 2)},
      {"delete", SDLK_DELETE, 0, nullptr, std::string("\0S", 2)},
      {"ctrl+a", SDLK_a, KMOD_LCTRL, nullptr, "\x01"},
      {"ctrl+z with the right ctrl", SDLK_z, KMOD_RCTRL, nullptr, "\x1a"},
      {"ctrl+c", SDLK_c, KMOD_LCTRL, nullptr, "\x03"},
      {"a letter comes as text", SDLK_a, 0, "a", "a"},
      {"shifted text", SDLK_UNKNOWN, 0, "A~", "A~"},
      {"text beyond a US keyboard gives nothing", SDLK_UNKNOWN, 0, "\xc3\xa9", ""},
      {"a modifier buffers nothing", SDLK_LSHIFT, 0, nullptr, ""},
      {"alt buffers nothing", SDLK_LALT, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowPc pc;
    if (c.sym != SDLK_UNKNOWN) pc.KeyDown(c.sym, c.mod);
    if (c.text != nullptr) pc.Text(c.text);
    pc.Deliver();
    EXPECT_EQ(pc.Keys(), c.keys);
  }
}

TEST(WindowKeys, AModifierEndsAPause) {
  WindowPc pc;
  pc.KeyDown(SDLK_LCTRL, KMOD_LCTRL);
  const int64_t before = pc::MachineTime();
  pc::Pause(5);  // ends on the press, long before five seconds of real time
  EXPECT_LT(pc::MachineTime() - before, 1000000);
  EXPECT_EQ(pc.Keys(), "");
}

// A hurried start passes its pauses at the machine's speed; from the first
// read on the window is paced by the real clock again.
TEST(WindowPacing, AHurriedStartIsPacedFromItsFirstRead) {
  WindowPc pc;
  pc.host().Hurry();
  const auto real = [] { return std::chrono::steady_clock::now(); };
  auto start = real();
  const int64_t before = pc::MachineTime();
  pc::Pause(9);
  EXPECT_EQ(pc::MachineTime() - before, 9000000);
  EXPECT_LT(real() - start, std::chrono::seconds(4)) << "the pauses waited";
  pc::ReadKey();
  start = real();
  pc::Pause(1);
  EXPECT_GT(real() - start, std::chrono::milliseconds(500)) << "the pause after the first read did not wait";
  EXPECT_LT(real() - start, std::chrono::seconds(4)) << "the machine ran ahead of the clock";
}

TEST(WindowKeys, HostKeysNeverReachThePc) {
  WindowPc pc;
  // Alt+Enter switches to full screen and back.
  ASSERT_EQ(SDL_GetWindowFlags(pc.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  pc.KeyDown(SDLK_RETURN, KMOD_LALT);
  pc.Deliver();
  EXPECT_NE(SDL_GetWindowFlags(pc.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  pc.KeyDown(SDLK_KP_ENTER, KMOD_RALT);
  pc.Deliver();
  EXPECT_EQ(SDL_GetWindowFlags(pc.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  // Ctrl+F5 captures the screen (the boot's refresh showed it); nothing is
  // typed.
  pc.KeyDown(SDLK_F5, KMOD_LCTRL);
  pc.KeyDown(SDLK_F5, KMOD_RCTRL);
  pc.Deliver();
  EXPECT_EQ(pc.Keys(), "");
  EXPECT_TRUE(fs::is_regular_file(pc.dir / "captures" / "capture-0001.png"));
  EXPECT_TRUE(fs::is_regular_file(pc.dir / "captures" / "capture-0002.png"));
}

// The capture is the screen as the window shows it, pointer included, one
// picture pixel per screen pixel; it never writes through a link.
TEST(WindowKeys, CaptureShowsThePointerAndFollowsNoLink) {
  WindowPc pc;
  pc::MouseReset();  // centres the pointer: (320, 100) of the text screen's grid
  pc::MouseShow();
  pc.host().Charge(20000);  // past the boot's refresh: the next shows the pointer
  pc::CheckRefresh();
  fs::create_directories(pc.dir / "captures");
  WriteFile(pc.dir / "elsewhere.png", "not a capture");
  fs::create_symlink(pc.dir / "elsewhere.png", pc.dir / "captures" / "capture-0001.png");
  pc.KeyDown(SDLK_F5, KMOD_LCTRL);
  pc.Deliver();
  EXPECT_EQ(ReadFile(pc.dir / "elsewhere.png"), "not a capture");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, (pc.dir / "captures" / "capture-0002.png").c_str()), 0);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  ASSERT_EQ(image.width, 640u);  // the text screen, at one pixel per pixel
  ASSERT_EQ(image.height, 400u);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  // The text screen's pointer inverts the cell at (320, 192): white on black.
  EXPECT_EQ(at(320, 192), 0xFFFFFFu);
  EXPECT_EQ(at(327, 207), 0xFFFFFFu);
  EXPECT_EQ(at(319, 192), 0x000000u);
  EXPECT_EQ(at(328, 192), 0x000000u);

  // A captures folder that is a link is not written into.
  fs::remove_all(pc.dir / "captures");
  fs::create_directories(pc.dir / "away");
  fs::create_directory_symlink(pc.dir / "away", pc.dir / "captures");
  pc.KeyDown(SDLK_F5, KMOD_LCTRL);
  pc.Deliver();
  EXPECT_TRUE(fs::is_empty(pc.dir / "away"));
}

// ---- Quitting ----

// Closing the window and the signals that ask a program to end all become
// one quit request: Escape from every later key read, and once the request
// itself from the next pointer read.
TEST(WindowQuit, EveryPathIsAQuitRequest) {
  const struct {
    const char* what;
    int signal;  // 0: the window is closed
  } cases[] = {{"window closed", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hosts::QuitSignals signals;
    WindowPc pc;
    pc::MouseReset();
    if (c.signal == 0) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      pc.Push(e);
    } else {
      raise(c.signal);
    }
    pc.Deliver();
    EXPECT_EQ(pc::ReadKey(), "\x1b");
    int16_t x, y, b;
    EXPECT_THROW(pc::MouseRead(x, y, b), pc::QuitRequest);
    EXPECT_NO_THROW(pc::MouseRead(x, y, b));  // once only
    const int64_t before = pc::MachineTime();
    pc::Pause(0);  // no pause waits any more
    EXPECT_LT(pc::MachineTime() - before, 1000);
  }
}

// ---- Delivery points ----

TEST(WindowInput, DeliveredOnlyWhereMachineTimeAdvances) {
  WindowPc pc;
  pc::MouseReset();
  pc.KeyDown(SDLK_ESCAPE);
  const int64_t before = pc.host().Now();
  pc.host().Pump();  // reads the window's events, delivers none
  EXPECT_EQ(pc.host().Now(), before);
  pc.host().Wait(before + 5000000);  // returns early, one step on, with the key
  EXPECT_GT(pc.host().Now(), before);
  EXPECT_LE(pc.host().Now(), before + 5000000);
  EXPECT_EQ(pc.Keys(), "\x1b");
}

// A rest's sleep ends at the first input, which it leaves undelivered
// where machine time stands; without input it sleeps to its end, after
// which machine time moves on to where the rest says.
TEST(WindowInput, ARestWakesForInputAndDeliversNone) {
  const struct {
    const char* what;
    int signal;  // 0: a key
  } cases[] = {{"a key", 0}, {"SIGTERM", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hosts::QuitSignals signals;
    WindowPc pc;
    pc::MouseReset();
    const int64_t before = pc.host().Now();
    if (c.signal == 0) {
      pc.KeyDown(SDLK_ESCAPE);
    } else {
      raise(c.signal);
    }
    const int64_t due = pc.host().Idle(before + 60000000);
    EXPECT_GT(due, before);
    EXPECT_LE(due, before + 60000000);
    EXPECT_EQ(pc.host().Now(), before);
    pc.host().Skip(due - 1);  // the passes before it
    EXPECT_EQ(pc.host().Now(), due - 1);
    EXPECT_EQ(pc::ReadKey(), "\x1b");  // delivered by the read itself
  }
  {
    // A key (a modifier too) that comes a while into the rest is due where
    // it came on the real clock: the passes before it are rested through,
    // and the machine loses no time.
    WindowPc pc;
    pc::MouseReset();
    const int64_t before = pc.host().Now();
    SDL_Delay(100);
    pc.KeyDown(SDLK_LSHIFT);
    const int64_t due = pc.host().Idle(before + 60000000);
    EXPECT_GE(due, before + 100000);
    EXPECT_LT(due, before + 1000000);
  }
  WindowPc pc;
  const int64_t before = pc.host().Now();
  EXPECT_EQ(pc.host().Idle(before + 20000), pc::kForever);
  pc.host().Skip(before + 20000);
  EXPECT_EQ(pc.host().Now(), before + 20000);
}

// The speaker's device is paused while it is silent, and plays again at
// the next beep, its whole tone.
TEST(WindowSpeaker, PausedOnceTheToneHasPlayed) {
  WindowPc pc;
  uint32_t queued = 0;
  ASSERT_FALSE(hosts::SdlSpeakerSounding(pc.host(), queued));
  for (int beep = 0; beep < 2; ++beep) {
    SCOPED_TRACE(beep == 0 ? "the first beep" : "the next");
    pc.host().Beep();
    EXPECT_TRUE(hosts::SdlSpeakerSounding(pc.host(), queued));
    EXPECT_GT(queued, 0u);
    // The host's clock keeps pace with the real one: a wait of a second
    // lasts one, in which the device plays the tone to its end.
    pc.host().Wait(pc.host().Now() + 1000000);
    EXPECT_FALSE(hosts::SdlSpeakerSounding(pc.host(), queued));
    EXPECT_EQ(queued, 0u);
  }
}

// ---- The picture at any window size ----

// A frame of 16 colour stripes, one per column group, each index showing
// (index * 16, 255 - index * 16, 0).
struct TestFrame {
  TestFrame(int width, int height, bool text = false) : pixels(static_cast<size_t>(width) * height) {
    frame.width = width;
    frame.height = height;
    frame.textMode = text;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 16 / width);
    }
    for (int i = 0; i < 16; ++i) {
      frame.palette[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 0};
    }
    frame.pixels = pixels.data();
  }
  static uint32_t Colour(int index) { return uint32_t(index * 16) << 16 | uint32_t(255 - index * 16) << 8; }
  // The driver's pointer shown at (x, y).
  void Pointer(int x, int y) {
    frame.pointerVisible = true;
    frame.pointerX = x;
    frame.pointerY = y;
  }
  std::vector<uint8_t> pixels;
  pc::Frame frame;
};

TEST(WindowPicture, FitsEveryWindowSizeLetterboxed) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{640, 480}, {1280, 960}, {1000, 700}, {641, 481}, {500, 400}, {320, 240},
                        {700, 100}, {100, 700},  {1, 1},      {3, 2000},  {2000, 3}};
  const Size frames[] = {{640, 480}, {320, 200}, {640, 400}};  // both graphics modes and the text screen
  for (const Size& f : frames) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h) + " in " + std::to_string(s.w) + "x" +
                   std::to_string(s.h));
      WindowPc pc;
      if (f.h != 400) pc::SetMode(f.w == 640 ? 12 : 7);
      SDL_SetWindowSize(pc.window, s.w, s.h);
      pc.Deliver();
      TestFrame t(f.w, f.h, f.h == 400);
      pc.host().Present(t.frame);
      SDL_Surface* surface = SDL_GetWindowSurface(pc.window);
      ASSERT_EQ(surface->w, s.w);
      ASSERT_EQ(surface->h, s.h);
      // The largest whole scale that fits, else scaled down to fit; centred.
      int scale = std::min(s.w / f.w, s.h / f.h);
      int dw = f.w * scale, dh = f.h * scale;
      if (scale == 0) {
        if (int64_t{s.w} * f.h <= int64_t{s.h} * f.w) {
          dw = s.w;
          dh = std::max(1, s.w * f.h / f.w);
        } else {
          dh = s.h;
          dw = std::max(1, s.h * f.w / f.h);
        }
      }
      const int ox = (s.w - dw) / 2, oy = (s.h - dh) / 2;
      // Inside: at a whole scale each window column shows the frame column
      // it lies on; scaled down, the stripes keep their order, the first and
      // the last are shown, and none is lost while there is room for it.
      std::vector<int> seen;
      for (int wx = 0; wx < dw; ++wx) {
        const uint32_t c = pc.Pixel(ox + wx, oy + dh / 2);
        int index = 0;
        while (index < 16 && TestFrame::Colour(index) != c) ++index;
        ASSERT_LT(index, 16) << "column " << wx << " shows " << c;
        ASSERT_TRUE(scale == 0 || index == wx / scale * 16 / f.w) << "column " << wx << ": " << index;
        ASSERT_TRUE(seen.empty() || index >= seen.back()) << "column " << wx << ": " << index;
        if (seen.empty() || seen.back() != index) seen.push_back(index);
      }
      if (dw > 1) {
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 15);
      }
      EXPECT_TRUE(dw < 32 || seen.size() == 16u) << seen.size() << " stripes";
      // Outside: black bars.
      EXPECT_TRUE(ox == 0 || pc.Pixel(ox - 1, oy) == 0u);
      EXPECT_TRUE(oy == 0 || pc.Pixel(ox, oy - 1) == 0u);
      EXPECT_TRUE(ox + dw == s.w || pc.Pixel(ox + dw, oy + dh - 1) == 0u);
      EXPECT_TRUE(oy + dh == s.h || pc.Pixel(ox + dw - 1, oy + dh) == 0u);
      // The picture's corners are the screen's: the pointer reaches every
      // edge, and a bar counts as the edge beside it.
      if (f.h == 400) continue;  // the text screen's driver grid is another matter
      const struct {
        int wx, wy, x, y;
      } points[] = {{ox, oy, 0, 0},
                    {ox + dw - 1, oy + dh - 1, f.w - 1, f.h - 1},
                    {0, s.h - 1, 0, f.h - 1},
                    {s.w - 1, 0, f.w - 1, 0}};
      for (const auto& p : points) {
        if (dw == 1 && p.x != 0) continue;  // one window pixel wide shows one column
        if (dh == 1 && p.y != 0) continue;
        pc.Motion(p.wx, p.wy);
        pc.Deliver();
        int16_t x, y, b;
        pc::MouseRead(x, y, b);
        EXPECT_EQ(x, p.x) << "window (" << p.wx << ", " << p.wy << ")";
        EXPECT_EQ(y, p.y) << "window (" << p.wx << ", " << p.wy << ")";
      }
    }
  }
}

TEST(WindowPicture, ThePointerIsDrawnOverTheFrame) {
  WindowPc pc;
  TestFrame t(640, 480);
  t.Pointer(100, 50);
  pc.host().Present(t.frame);
  EXPECT_EQ(pc.Pixel(100, 50), 0x000000u);                                   // the outline's tip
  EXPECT_EQ(pc.Pixel(101, 52), 0xFFFFFFu);                                   // the fill
  EXPECT_EQ(pc.Pixel(100 + 12, 50 + 2), TestFrame::Colour(112 * 16 / 640));  // beside it, the frame
  // Gone where it was once the driver hides it.
  t.frame.pointerVisible = false;
  pc.host().Present(t.frame);
  EXPECT_EQ(pc.Pixel(100, 50), TestFrame::Colour(100 * 16 / 640));
}

// A refresh writes only the pixels that changed since the one before, yet
// the window then shows the new frame exactly: a change alone in its block
// of 64, at either end of a row, beside and under a pointer that stays.
TEST(WindowPicture, OnlyTheChangedPixelsAreWrittenYetTheWindowShowsTheFrame) {
  WindowPc pc;
  TestFrame t(640, 480);
  t.Pointer(300, 200);
  pc.host().Present(t.frame);
  auto arrowAt = [](int x, int y) {
    const int r = y - 200, i = x - 300;
    return r >= 0 && r < hosts::kPointerArrowRows && i >= 0 &&
           i < static_cast<int>(std::strlen(hosts::kPointerArrow[r])) && hosts::kPointerArrow[r][i] != ' ';
  };
  const struct {
    int x, y;
  } changes[] = {{0, 0},     {63, 10},   {64, 10},   {639, 10}, {200, 11},
                 {639, 479}, {314, 205}, {302, 205}, {301, 203}};  // the last two under the arrow's fill
  for (const auto& c : changes) {
    uint8_t& p = t.pixels[static_cast<size_t>(c.y) * 640 + c.x];
    p = static_cast<uint8_t>((p + 5) % 16);
  }
  for (int x = 100; x < 171; ++x) t.pixels[300 * 640 + x] = 15;  // a run across two blocks
  pc.host().Present(t.frame);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (arrowAt(x, y)) continue;
      const uint32_t shown = pc.Pixel(x, y), expected = TestFrame::Colour(t.pixels[static_cast<size_t>(y) * 640 + x]);
      if (shown != expected && wrong++ == 0) ADD_FAILURE() << "(" << x << ", " << y << ") shows " << shown;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that do not show the frame";
  EXPECT_EQ(pc.Pixel(302, 205), 0xFFFFFFu);  // the arrow's fill, over the change under it
  EXPECT_EQ(pc.Pixel(300, 200), 0x000000u);  // its tip
}

// However the pointer moves, appears, goes or sits over a changing picture,
// the whole window then shows the frame with the pointer where it is now:
// nothing of an earlier place is left, at one window pixel a frame pixel
// and at twice that, in both graphics modes and on the text screen.
TEST(WindowPicture, AMovingPointerLeavesNothingBehind) {
  struct Mode {
    const char* name;
    int w, h, scale;
    bool text;
  };
  const Mode modes[] = {{"640x480", 640, 480, 1, false}, {"320x200", 320, 200, 2, false}, {"text", 640, 400, 1, true}};
  struct Step {
    const char* what;
    bool visible;
    int x, y;
    bool paint;  // the picture under the pointer changes too
  };
  const Step steps[] = {
      {"shown", true, 100, 50, false},
      {"a short move", true, 103, 52, false},
      {"a long move", true, 200, 150, false},
      {"still, the picture changing", true, 200, 150, true},
      {"moved and painted", true, 195, 149, true},
      {"off the left edge", true, -5, 20, false},
      {"off the bottom right", true, 315, 195, false},
      {"hidden", false, 315, 195, false},
      {"shown again elsewhere", true, 8, 16, false},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    WindowPc pc;
    if (!m.text) pc::SetMode(m.w == 640 ? 12 : 7);
    TestFrame t(m.w, m.h, m.text);
    const int ox = (640 - m.w * m.scale) / 2, oy = (480 - m.h * m.scale) / 2;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.paint) {
        for (int y = step.y; y < std::min(m.h, step.y + 20); ++y) {
          for (int x = std::max(0, step.x); x < std::min(m.w, step.x + 12); ++x) {
            uint8_t& p = t.pixels[static_cast<size_t>(y) * m.w + x];
            p = static_cast<uint8_t>((p + 7) % 16);
          }
        }
      }
      t.frame.pointerVisible = step.visible;
      t.frame.pointerX = step.x;
      t.frame.pointerY = step.y;
      pc.host().Present(t.frame);
      int wrong = 0;
      for (int y = 0; y < m.h; ++y) {
        for (int x = 0; x < m.w; ++x) {
          const int index = t.pixels[static_cast<size_t>(y) * m.w + x];
          uint32_t expected = TestFrame::Colour(index);
          const int r = y - step.y, i = x - step.x;
          if (step.visible && m.text && r >= 0 && r < hosts::kPointerCellHeight && i >= 0 &&
              i < hosts::kPointerCellWidth) {
            expected = TestFrame::Colour(15 - index);
          } else if (step.visible && !m.text && r >= 0 && r < hosts::kPointerArrowRows && i >= 0 &&
                     i < static_cast<int>(std::strlen(hosts::kPointerArrow[r]))) {
            const char c = hosts::kPointerArrow[r][i];
            if (c == 'X') expected = 0x000000u;
            if (c == '.') expected = 0xFFFFFFu;
          }
          for (int k = 0; k < m.scale * m.scale; ++k) {
            const uint32_t shown = pc.Pixel(ox + x * m.scale + k % m.scale, oy + y * m.scale + k / m.scale);
            if (shown != expected && wrong++ == 0) {
              ADD_FAILURE() << "frame (" << x << ", " << y << ") shows " << std::hex << shown << ", not " << expected;
            }
          }
        }
      }
      EXPECT_EQ(wrong, 0) << "window pixels that do not show the frame";
    }
  }
}

// The window is drawn again from the host's own copy of the last frame on
// expose and resize, without waiting for the program's next refresh.
TEST(WindowPicture, ExposeAndResizeRedrawFromTheLastFrame) {
  WindowPc pc;
  TestFrame t(320, 200);
  pc.host().Present(t.frame);  // twice the size, 40 rows of black above and below
  ASSERT_EQ(pc.Pixel(0, 40), TestFrame::Colour(0));
  // Whatever covered the window is gone after an expose.
  SDL_Surface* surface = SDL_GetWindowSurface(pc.window);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 1, 2, 3));
  pc.WindowEvent(SDL_WINDOWEVENT_EXPOSED);
  pc.Deliver();
  EXPECT_EQ(pc.Pixel(0, 40), TestFrame::Colour(0));
  EXPECT_EQ(pc.Pixel(639, 439), TestFrame::Colour(15));
  EXPECT_EQ(pc.Pixel(639, 440), 0u);
  // A new size is laid out at once: 320 x 200 three times over in 1000 x 700.
  SDL_SetWindowSize(pc.window, 1000, 700);
  pc.Deliver();
  EXPECT_EQ(pc.Pixel(20, 50), TestFrame::Colour(0));
  EXPECT_EQ(pc.Pixel(19, 50), 0u);
  EXPECT_EQ(pc.Pixel(979, 649), TestFrame::Colour(15));
}

}  // namespace
