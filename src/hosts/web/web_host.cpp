#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "pc/errors.h"
#include "hosts/pacer.h"
#include "hosts/pointer_shape.h"
#include "hosts/web/web_keys.h"

// ---- The page's side: clock, turns, canvas, speaker ----
// clang-format off

EM_JS(double, JsRealMs, (), { return performance.now(); });

EM_JS(double, JsSecondsOfDay, (), {
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});

// Gives the browser its turn: for `ms` milliseconds, or, with `ms` 0, just
// long enough to handle what is pending. With `early`, input ends it
// (Module.treskoWake). It sleeps through Asyncify directly, with no promise
// (an asynchronous import: the link names it in ASYNCIFY_IMPORTS), as it
// runs at every refresh. The program resumes once, and never inside a call
// from the page into it: input wakes it from a microtask.
EM_JS(void, JsSleep, (double ms, int early), {
  Asyncify.handleSleep((wakeUp) => {
    let timer = 0;
    let woken = false;
    const done = () => {
      if (woken) return;
      woken = true;
      clearTimeout(timer);
      Module.treskoWake = null;
      wakeUp();
    };
    Module.treskoWake = early ? () => queueMicrotask(done) : null;
    if (ms > 0) {
      timer = setTimeout(done, ms);
      return;
    }
    // Nested zero timeouts are held back to 4 ms; a message is not.
    if (!Module.treskoTurn) {
      Module.treskoTurn = new MessageChannel();
      Module.treskoTurn.port1.onmessage = () => {
        const next = Module.treskoTurnDone;
        Module.treskoTurnDone = null;
        if (next) next();
      };
    }
    Module.treskoTurnDone = done;
    Module.treskoTurn.port2.postMessage(0);
  });
});

EM_JS(void, JsWake, (), {
  if (Module.treskoWake) Module.treskoWake();
});

// Puts the rectangle [x0, x1) x [y0, y1) of the RGBA picture on the canvas,
// resizing the canvas to the picture first. `indexes` is what tests read;
// it stays valid until the next call.
EM_JS(void, JsShow, (const unsigned char* rgba, const unsigned char* indexes, int width, int height,
                     int x0, int y0, int x1, int y1), {
  Module.treskoShown = {indexes : indexes, width : width, height : height};
  if (!Module.treskoFramebuffer) {
    // For tests: the colour indexes the screen shows, base64, rows top down.
    Module.treskoFramebuffer = () => {
      const s = Module.treskoShown;
      const bytes = HEAPU8.subarray(s.indexes, s.indexes + s.width * s.height);
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return {width : s.width, height : s.height, pixels : btoa(text)};
    };
  }
  const canvas = Module.canvas;
  if (!canvas) return;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    if (Module.onScreenSize) Module.onScreenSize(width, height);
  }
  if (x1 <= x0 || y1 <= y0) return;
  if (!Module.treskoContext) Module.treskoContext = canvas.getContext("2d", {alpha : false});
  const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
  Module.treskoContext.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
});

// The page makes Module.treskoAudio at the first click or key, as browsers
// allow sound only after one.
EM_JS(void, JsBeep, (), {
  const audio = Module.treskoAudio;
  if (!audio || audio.state !== "running") return;
  if (Module.treskoTone) {
    try {
      Module.treskoTone.stop();
    } catch (e) {
    }
  }
  // About 800 Hz for a fifth of a second, a square wave as the PC speaker makes.
  const tone = audio.createOscillator();
  const gain = audio.createGain();
  tone.type = "square";
  tone.frequency.value = 800;
  gain.gain.value = 0.05;
  tone.connect(gain).connect(audio.destination);
  tone.start();
  tone.stop(audio.currentTime + 0.2);
  Module.treskoTone = tone;
});

// clang-format on

namespace platform {
namespace {

// However far behind, the browser gets a turn this often, to take input and
// show the canvas.
constexpr int64_t kTurnInterval = 16000;
// A wait with nothing due sleeps at most this long at a time.
constexpr int64_t kLongestSleep = 500000;

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const Box&) const = default;
  void Add(const Box& b) {
    if (b.Empty()) return;
    if (Empty()) {
      *this = b;
      return;
    }
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
  bool Meets(const Box& b) const { return !Empty() && !b.Empty() && x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
};

// What the canvas shows. It outlives the sessions: the page keeps showing a
// session's last picture after it has ended.
struct Screen {
  int width = 0, height = 0;
  bool text = false;
  std::vector<uint8_t> shown;  // the frame's colour indexes, without the pointer
  std::vector<uint8_t> rgba;   // the canvas's pixels, with the pointer
  std::array<Rgb, 16> palette{};
  bool pointerDrawn = false;
  Box pointer;
};

Screen g_screen;

class WebHost;
WebHost* g_current = nullptr;

void PutColour(Screen& s, size_t at, const Rgb& c) {
  uint8_t* p = s.rgba.data() + at * 4;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = 255;
}

Box Clip(Box b, int width, int height) {
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, width);
  b.y1 = std::min(b.y1, height);
  return b.Empty() ? Box{} : b;
}

// The pixels the pointer covers: the arrow's rows, or the text cell.
Box PointerBox(const Frame& frame) {
  if (!frame.pointerVisible) return {};
  const int w = frame.textMode ? kPointerCellWidth : kPointerArrowWidth;
  const int h = frame.textMode ? kPointerCellHeight : kPointerArrowRows;
  return Clip({frame.pointerX, frame.pointerY, frame.pointerX + w, frame.pointerY + h}, frame.width, frame.height);
}

// The canvas's pixels in `b` from the frame alone.
void Restore(Screen& s, const Box& b) {
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) {
      const size_t at = static_cast<size_t>(y) * s.width + x;
      PutColour(s, at, s.palette[s.shown[at] & 15]);
    }
  }
}

// The pointer as the window shows it, over the rows of `b`, its box.
void DrawPointer(Screen& s, const Frame& frame, const Box& b) {
  for (int y = b.y0; y < b.y1; ++y) {
    PointerRow(frame, y, [&](int x, PointerInk ink) {
      PutColour(s, static_cast<size_t>(y) * s.width + x, PointerColour(frame, x, y, ink));
    });
  }
}

// Whether two rows hold the same pixels, eight at a time: the library's
// comparison goes byte by byte.
bool SameRow(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Only what changed since the last refresh is converted and put on the
// canvas, looked for in the rows the frame says may have changed: a still
// screen costs next to nothing.
void Show(const Frame& frame) {
  Screen& s = g_screen;
  const size_t count = static_cast<size_t>(frame.width) * frame.height;
  const bool resized = frame.width != s.width || frame.height != s.height;
  const bool fresh = resized || frame.palette != s.palette || s.shown.size() != count;
  if (resized || s.shown.size() != count) {
    s.width = frame.width;
    s.height = frame.height;
    s.shown.assign(count, 0);
    s.rgba.assign(count * 4, 0);
  }
  s.text = frame.textMode;
  s.palette = frame.palette;
  if (fresh) s.pointerDrawn = false;

  Box dirty;
  const int from = fresh ? 0 : std::clamp(frame.changedFrom, 0, frame.height);
  const int to = fresh ? frame.height : std::clamp(frame.changedTo, from, frame.height);
  for (int y = from; y < to; ++y) {
    const uint8_t* in = frame.pixels + static_cast<size_t>(y) * frame.width;
    uint8_t* shown = s.shown.data() + static_cast<size_t>(y) * frame.width;
    int first = 0, last = frame.width - 1;
    if (!fresh) {
      if (SameRow(shown, in, static_cast<size_t>(frame.width))) continue;
      while (shown[first] == in[first]) ++first;
      while (shown[last] == in[last]) --last;
    }
    for (int x = first; x <= last; ++x) {
      if (!fresh && shown[x] == in[x]) continue;
      shown[x] = in[x];
      PutColour(s, static_cast<size_t>(y) * frame.width + x, s.palette[in[x] & 15]);
    }
    dirty.Add({first, y, last + 1, y + 1});
  }

  const Box want = PointerBox(frame);
  if (s.pointerDrawn && (s.pointer != want || dirty.Meets(s.pointer))) {
    Restore(s, s.pointer);
    dirty.Add(s.pointer);
    s.pointerDrawn = false;
  }
  if (!want.Empty() && !s.pointerDrawn) {
    DrawPointer(s, frame, want);
    dirty.Add(want);
    s.pointerDrawn = true;
    s.pointer = want;
  }
  if (!dirty.Empty()) {
    JsShow(s.rgba.data(), s.shown.data(), s.width, s.height, dirty.x0, dirty.y0, dirty.x1, dirty.y1);
  }
}

class WebHost final : public Host {
 public:
  WebHost() : start_(JsRealMs()), startOfDay_(JsSecondsOfDay()) { g_current = this; }
  ~WebHost() override {
    if (g_current == this) g_current = nullptr;
  }

  int64_t Now() override { return pacer_.Now(); }

  void Charge(int64_t us) override {
    if (pacer_.Charge(us)) {
      const int64_t real = Real();
      if (const int64_t ahead = pacer_.Ahead(real); ahead > 0) {
        Sleep(ahead, false);
      } else if (real - lastTurn_ >= kTurnInterval) {
        Sleep(0, false);
      }
    }
    CheckForced();
    DeliverQueued();
  }

  void Wait(int64_t until) override {
    pacer_.Clocked();
    int64_t real = Real();
    pacer_.KeepOwnTime(real);
    for (;;) {
      CheckForced();
      if (!queue_.empty()) {
        // Taken at the machine time it arrived, within the wait.
        pacer_.Advance(std::min(pacer_.Paced(queue_.front().real), until));
        DeliverQueued();
        return;
      }
      if (until != kForever && pacer_.Paced(real) >= until) {
        pacer_.Advance(until);
        return;
      }
      real = Sleep(until == kForever ? kLongestSleep : std::min(until - pacer_.Paced(real), kLongestSleep), true);
    }
  }

  // Sleeps until machine time `until` or the first input, with no turn
  // given back before it, however long: a page at rest does nothing.
  int64_t Idle(int64_t until) override {
    pacer_.Clocked();
    int64_t real = Real();
    for (;;) {
      CheckForced();
      if (!queue_.empty()) return std::max(pacer_.Now() + 1, pacer_.Paced(queue_.front().real));
      if (pacer_.Paced(real) >= until) {
        pacer_.Rested(until);
        return kForever;
      }
      real = Sleep(until - pacer_.Paced(real), true);
    }
  }

  void Skip(int64_t to) override { pacer_.Advance(to); }

  void Repeat(const Frame& frame) override { Show(frame); }

  // Input reaches the machine only where machine time is kept (Charge and
  // Wait), at the time it is taken.
  void Pump() override {}

  void Present(const Frame& frame) override { Show(frame); }

  void Delivered(const InputEvent& /*input*/) override {}

  void Beep() override { JsBeep(); }

  double StartTimeOfDay() override { return startOfDay_; }

  void Finish(int /*status*/, const Frame& last) override { Show(last); }

  // ---- From the page ----

  void PointerAt(int x, int y) {
    const Screen& s = g_screen;
    InputEvent e;
    e.kind = InputKind::PointerMove;
    e.x = std::clamp(x, 0, std::max(s.width, 1) - 1);
    e.y = std::clamp(y, 0, std::max(s.height, 1) - 1);
    if (s.text) e.y /= 2;  // the text screen's driver rows are half its pixel rows
    Enqueue(e);
  }

  void Enqueue(const InputEvent& e) {
    queue_.push_back({e, Real()});
    JsWake();
  }

  // Ends the shell as closing the window does (every key is Escape from
  // then on), or, with `force`, the session at once.
  void Stop(bool force) {
    if (force) {
      forced_ = true;
      JsWake();
    } else if (!quitQueued_) {
      quitQueued_ = true;
      Enqueue(InputEvent{InputKind::Quit});
    }
  }

 private:
  struct Queued {
    InputEvent event;
    int64_t real;  // when it arrived, on the page's clock
  };

  int64_t Real() const { return static_cast<int64_t>(std::llround((JsRealMs() - start_) * 1000.0)); }

  // Returns the page's clock after it.
  int64_t Sleep(int64_t us, bool early) {
    JsSleep(us > 0 ? std::ceil(static_cast<double>(us) / 1000.0) : 0.0, early ? 1 : 0);
    lastTurn_ = Real();
    return lastTurn_;
  }

  void CheckForced() const {
    if (forced_) throw ProgramEnd{0};
  }

  void DeliverQueued() {
    while (!queue_.empty()) {
      const InputEvent e = queue_.front().event;
      queue_.pop_front();
      Inject(e);
    }
  }

  double start_;  // the page's clock at machine time 0, milliseconds
  double startOfDay_;
  Pacer pacer_;
  int64_t lastTurn_ = 0;
  std::deque<Queued> queue_;
  bool quitQueued_ = false;
  bool forced_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeWebHost() { return std::make_unique<WebHost>(); }

}  // namespace platform

// ---- Called by the page ----

extern "C" {

// The pointer at a pixel of the frame the canvas shows.
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y) {
  if (platform::g_current) platform::g_current->PointerAt(x, y);
}

// 1 left, 2 right, 4 middle.
EMSCRIPTEN_KEEPALIVE void web_button(int down, int button) {
  if (!platform::g_current || (button != 1 && button != 2 && button != 4)) return;
  platform::InputEvent e;
  e.kind = down ? platform::InputKind::ButtonDown : platform::InputKind::ButtonUp;
  e.button = button;
  platform::g_current->Enqueue(e);
}

// A key press (KeyboardEvent.key); 1 when the PC has a code for it, so that
// the page keeps it from the browser.
EMSCRIPTEN_KEEPALIVE int web_key(const char* key, int ctrl) {
  platform::InputEvent e;
  if (key == nullptr || !platform::BrowserKey(key, ctrl != 0, e)) return 0;
  if (platform::g_current) platform::g_current->Enqueue(e);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void web_stop(int force) {
  if (platform::g_current) platform::g_current->Stop(force != 0);
}

}  // extern "C"
