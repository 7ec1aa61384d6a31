#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "hosts/pacer.h"
#include "hosts/shown_picture.h"
#include "hosts/web/web_keys.h"
#include "pc/machine/errors.h"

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

// Puts the rectangle [x0, x1) x [y0, y1) of the RGBA picture on the canvas
// (Module.canvas, one pixel a picture pixel), resizing the canvas to the
// picture first, and tells the page (Module.onScreenDrawn). `indexes` is what tests read;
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
  // The page shows the canvas, scaled, where it wants it.
  if (Module.onScreenDrawn) Module.onScreenDrawn(x0, y0, x1, y1);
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

namespace hosts {
namespace {

// However far behind, the browser gets a turn this often, to take input and
// show the canvas.
constexpr int64_t kTurnInterval = 16000;
// A wait with nothing due sleeps at most this long at a time.
constexpr int64_t kLongestSleep = 500000;

// What the canvas shows. It outlives the sessions: the page keeps showing a
// session's last picture after it has ended.
struct Screen {
  ShownPicture shown;
  std::vector<uint8_t> rgba;  // the canvas's pixels
};

Screen g_screen;

class WebHost;
WebHost* g_current = nullptr;

// Only what changed since the last refresh is converted and put on the
// canvas: a still screen costs next to nothing. Whether the picture changed.
bool Show(const pc::Frame& frame) {
  Screen& s = g_screen;
  s.shown.Show(frame);
  const int w = s.shown.Width(), h = s.shown.Height();
  s.rgba.resize(static_cast<size_t>(w) * h * 4);
  const uint8_t* picture = s.shown.Picture();
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = s.shown.ChangedFrom(); y < s.shown.ChangedTo(); ++y) {
    const ShownPicture::Span span = s.shown.Changed(y);
    if (span.from >= span.to) continue;
    for (int x = span.from; x < span.to; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      const pc::Rgb c = s.shown.Colour(picture[at]);
      uint8_t* p = s.rgba.data() + at * 4;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
    x0 = std::min(x0, span.from);
    x1 = std::max(x1, span.to);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  if (x0 < x1) JsShow(s.rgba.data(), s.shown.Pixels(), w, h, x0, y0, x1, y1);
  return s.shown.PictureChanged();
}

class WebHost final : public pc::Host {
 public:
  explicit WebHost(int64_t from)
      : start_(JsRealMs() - static_cast<double>(from) / 1000.0), startOfDay_(JsSecondsOfDay()) {
    pacer_.Advance(from);
    lastTurn_ = from;
    g_current = this;
  }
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
    // Lag is reckoned once machine time has moved on to where the real
    // clock puts it: after a rest that input ended, machine time lies where
    // the rested passes end, before the input, and that is no lag.
    for (;;) {
      CheckForced();
      if (!queue_.empty()) {
        // Taken at the machine time it arrived, within the wait.
        pacer_.Advance(std::min(pacer_.Paced(queue_.front().real), until));
        pacer_.KeepOwnTime(real);
        DeliverQueued();
        return;
      }
      // While an input's answer is due a wait may end early.
      const int64_t left = until == pc::kForever ? kLongestSleep : pacer_.UntilEnd(until, real);
      if (left == 0) {
        pacer_.Advance(until);
        pacer_.KeepOwnTime(real);
        return;
      }
      real = Sleep(std::min(left, kLongestSleep), true);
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
      // While an input's answer is due the rest may end early, as a wait.
      if (const int64_t left = pacer_.UntilEnd(until, real); left > 0) {
        real = Sleep(left, true);
        continue;
      }
      pacer_.Rested(until);
      return pc::kForever;
    }
  }

  void Skip(int64_t to) override { pacer_.Advance(to); }

  void Repeat(const pc::Frame& frame) override { Present(frame); }

  // Input reaches the machine only where machine time is kept (Charge and
  // Wait), at the time it is taken.
  void Pump() override {}

  void Present(const pc::Frame& frame) override { pacer_.Shown(Show(frame)); }

  void Delivered(const pc::InputEvent& /*input*/) override {}
  void Hurry() override {}
  void Still() override {}

  void Beep() override { JsBeep(); }

  double StartTimeOfDay() override { return startOfDay_; }

  void Finish(int /*status*/, const pc::Frame& last) override { Show(last); }

  // ---- From the page ----

  void PointerAt(int x, int y) {
    const ShownPicture& s = g_screen.shown;
    pc::InputEvent e;
    e.kind = pc::InputKind::PointerMove;
    e.x = std::clamp(x, 0, std::max(s.Width(), 1) - 1);
    e.y = std::clamp(y, 0, std::max(s.Height(), 1) - 1);
    if (s.TextMode()) e.y /= 2;  // the text screen's driver rows are half its pixel rows
    Enqueue(e);
  }

  // `answered`: the input is due an answer, which the machine may run ahead
  // to show; a held key's repeats are not, so that their machine times keep
  // the browser's timing.
  void Enqueue(const pc::InputEvent& e, bool answered = true) {
    queue_.push_back({e, Real(), answered});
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
      Enqueue(pc::InputEvent{pc::InputKind::Quit});
    }
  }

 private:
  struct Queued {
    pc::InputEvent event;
    int64_t real;  // when it arrived, on the page's clock
    bool answered;
  };

  int64_t Real() const { return static_cast<int64_t>(std::llround((JsRealMs() - start_) * 1000.0)); }

  // Returns the page's clock after it.
  int64_t Sleep(int64_t us, bool early) {
    JsSleep(us > 0 ? std::ceil(static_cast<double>(us) / 1000.0) : 0.0, early ? 1 : 0);
    lastTurn_ = Real();
    return lastTurn_;
  }

  void CheckForced() const {
    if (forced_) throw pc::ProgramEnd{0};
  }

  void DeliverQueued() {
    bool answered = false;
    while (!queue_.empty()) {
      const Queued q = queue_.front();
      queue_.pop_front();
      pc::Inject(q.event);
      answered = answered || q.answered;
    }
    if (answered) pacer_.Delivered();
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

std::unique_ptr<pc::Host> MakeWebHost(int64_t from) { return std::make_unique<WebHost>(from); }

}  // namespace hosts

// ---- Called by the page ----

extern "C" {

// The pointer at a pixel of the frame the canvas shows.
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y) {
  if (hosts::g_current) hosts::g_current->PointerAt(x, y);
}

// 1 left, 2 right, 4 middle.
EMSCRIPTEN_KEEPALIVE void web_button(int down, int button) {
  if (!hosts::g_current || (button != 1 && button != 2 && button != 4)) return;
  pc::InputEvent e;
  e.kind = down ? pc::InputKind::ButtonDown : pc::InputKind::ButtonUp;
  e.button = button;
  hosts::g_current->Enqueue(e);
}

// A key press (KeyboardEvent.key), or with `repeat` a held key's repeat
// (KeyboardEvent.repeat); 1 when the PC has a code for it, so that the page
// keeps it from the browser.
EMSCRIPTEN_KEEPALIVE int web_key(const char* key, int ctrl, int repeat) {
  pc::InputEvent e;
  if (key == nullptr || !hosts::BrowserKey(key, ctrl != 0, e)) return 0;
  if (hosts::g_current) hosts::g_current->Enqueue(e, repeat == 0);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void web_stop(int force) {
  if (hosts::g_current) hosts::g_current->Stop(force != 0);
}

}  // extern "C"
