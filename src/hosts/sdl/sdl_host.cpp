#include "hosts/sdl/sdl_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <vector>

#include "hosts/native/quit_signals.h"
#include "hosts/pacer.h"
#include "pc/session/keys.h"
#include "private/sdl_picture.h"

namespace hosts {
namespace {

// Window events are read at most this often while the program polls.
constexpr int64_t kPumpInterval = 4000;
// Without the window system's connection to sleep on, a wait looks at the
// signals at least this often.
constexpr int kWaitSliceMs = 50;
// After a key press the machine does not rest for this long: its text may
// come from an input method, which the connection does not announce.
constexpr int64_t kRestlessAfterKey = 250000;

constexpr int kToneRate = 22050;

// The window system's connection, for a wait in the kernel on it; -1 where
// the video driver has none to give (at the end of this file, where the
// window system's header is read).
int ConnectionFd(SDL_Window* window);

// The window's keys by the names of the PC's key table.
struct KeyName {
  SDL_Keycode sym;
  const char* name;
};

constexpr KeyName kKeys[] = {
    {SDLK_ESCAPE, "esc"},
    {SDLK_TAB, "tab"},
    {SDLK_RETURN, "enter"},
    {SDLK_KP_ENTER, "enter"},
    {SDLK_BACKSPACE, "backspace"},
    {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},
    {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"},
    {SDLK_HOME, "home"},
    {SDLK_END, "end"},
    {SDLK_PAGEUP, "pgup"},
    {SDLK_PAGEDOWN, "pgdn"},
    {SDLK_INSERT, "ins"},
    {SDLK_DELETE, "del"},
    {SDLK_F1, "f1"},
    {SDLK_F2, "f2"},
    {SDLK_F3, "f3"},
    {SDLK_F4, "f4"},
    {SDLK_F5, "f5"},
    {SDLK_F6, "f6"},
    {SDLK_F7, "f7"},
    {SDLK_F8, "f8"},
    {SDLK_F9, "f9"},
    {SDLK_F10, "f10"},
    {SDLK_F11, "f11"},
    {SDLK_F12, "f12"},
    {SDLK_LSHIFT, "shift"},
    {SDLK_RSHIFT, "shift"},
    {SDLK_LCTRL, "ctrl"},
    {SDLK_RCTRL, "ctrl"},
    {SDLK_LALT, "alt"},
    {SDLK_RALT, "alt"},
};

// Standard error sent nowhere while it lives: the probes of the display and
// sound libraries report there what this machine lacks, which is no concern
// of the user's.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The start directory's name as a window title can show it: bytes that are
// not UTF-8, and control characters, become "?".
std::string TitleText(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length != 0 && i + length <= name.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(name[i + k]) >> 6) == 2;
    if (!valid || c < 32 || c == 127) {
      out += '?';
      ++i;
      continue;
    }
    out.append(name, i, length);
    i += length;
  }
  return out;
}

// The largest whole scale of the 640 x 480 screen that fits the first
// display's work area (without its panels), from 1 to 8.
int FittingScale() {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return 1;
  return std::clamp(std::min(area.w / 640, area.h / 480), 1, 8);
}

// Why no window opened, naming the display that was asked for.
std::string NoDisplay(const std::string& why) {
  std::string out;
  if (Set("DISPLAY")) {
    out = std::string("no X server answers at DISPLAY=") + std::getenv("DISPLAY");
  } else if (Set("WAYLAND_DISPLAY")) {
    out = std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") + std::getenv("WAYLAND_DISPLAY");
  } else {
    out = "no display: DISPLAY is not set";
  }
  if (!why.empty()) out += " (" + why + ")";
  return out + "; start the shell where a display runs, or use --headless";
}

class SdlHost final : public pc::Host {
 public:
  bool Open(const SdlSettings& settings, std::string& error) {
    // The window's own pixels, not a texture of a renderer: only changed rows
    // are handed over, and no software rasteriser is woken for a still screen.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The platform turns the signals into quit requests itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool driverAsked = Set("SDL_VIDEODRIVER");
    int init;
    {
      // The drivers' failed probes (a display named that does not answer,
      // one not named) would only print noise: what failed is said below.
      QuietStderr quiet;
      init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    // SDL falls back on drivers that show nothing: a window nobody sees is
    // no window. Tests ask for them by name.
    const char* driver = init == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (init != 0 || (!driverAsked && driver != nullptr &&
                      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))) {
      error = NoDisplay(init != 0 ? SDL_GetError() : "");
      if (init == 0) SDL_Quit();
      return false;
    }
    std::error_code ignored;
    const std::filesystem::path startDir = std::filesystem::current_path(ignored);
    const std::string title = "tresko - " + TitleText(startDir.filename().string());
    Uint32 flags = SDL_WINDOW_RESIZABLE | (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    const int scale = settings.scale > 0 ? settings.scale : FittingScale();
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                               flags);
    if (window_ == nullptr) {
      error = SDL_GetError();
      SDL_Quit();
      return false;
    }
    if (SDL_GetWindowSurface(window_) == nullptr) {
      error = SDL_GetError();
      SDL_DestroyWindow(window_);
      SDL_Quit();
      return false;
    }
    picture_.Open(window_, settings.captures);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    connection_ = ConnectionFd(window_);
    OpenSpeaker();
    start_ = std::chrono::steady_clock::now();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto since = std::chrono::system_clock::now().time_since_epoch();
    double fraction =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(since).count() % 1000000) / 1e6;
    startOfDay_ = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
    return true;
  }

  ~SdlHost() override {
    if (speaker_ != 0) {
      if (!sounding_) SDL_UnlockAudioDevice(speaker_);  // its thread must run to end
      SDL_CloseAudioDevice(speaker_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  unsigned WindowId() const { return SDL_GetWindowID(window_); }

  int64_t Now() override { return pacer_.Now(); }

  void Hurry() override { hurried_ = true; }
  void Still() override {}

  void Charge(int64_t us) override {
    if (hurried_) {
      hurried_ = false;
      pacer_.Follow(Real());
    }
    if (pacer_.Charge(us)) {
      const int64_t real = Real();
      if (const int64_t ahead = pacer_.Ahead(real); ahead > 0) {
        Sleep(real + ahead);  // the window's events are taken meanwhile
      } else if (real - lastPump_ >= kPumpInterval) {
        lastPump_ = real;
        Drain();
      }
    }
    Deliver();
  }

  void Wait(int64_t until) override {
    if (hurried_) {
      // Each wait returns at once, with the window's events taken and their
      // input delivered.
      Drain();
      pacer_.Advance(until);
      Deliver();
      return;
    }
    pacer_.Clocked();
    for (bool looked = false;; looked = true) {
      const int64_t real = Real();
      const int64_t paced = pacer_.Paced(real);
      if (!pending_.empty()) {
        // Taken at the machine time the real clock asks for, a step after
        // the call's at least and never beyond `until`.
        const int64_t machine = pacer_.Now();
        const int64_t earliest = until > machine ? machine + 1 : machine;
        pacer_.Advance(std::clamp(paced, earliest, std::max(until, earliest)));
        pacer_.KeepOwnTime(real);
        Deliver();
        return;
      }
      // A wait whose time has passed takes what the window has sent, once;
      // while an input's answer is due it may end early.
      const int64_t left = pacer_.UntilEnd(until, real);
      if (left == 0 && looked) {
        pacer_.Advance(until);
        pacer_.KeepOwnTime(real);
        return;
      }
      Sleep(left > pc::kForever - real ? pc::kForever : real + left);  // a wait for a key alone has no end
    }
  }

  int64_t Idle(int64_t until) override {
    for (;;) {
      const int64_t real = Real();
      const int64_t paced = pacer_.Paced(real);
      // Input that came during the sleep is due when it came: the passes
      // before it are rested through, so that it costs no machine time.
      if (!pending_.empty()) return std::max(paced, pacer_.Now() + 1);
      if (real < restlessUntil_) return pacer_.Now() + 1;
      // While an input's answer is due the rest may end early, as a wait.
      if (const int64_t left = pacer_.UntilEnd(until, real); left > 0) {
        Sleep(real + left);
        continue;
      }
      pacer_.Rested(until);
      return pc::kForever;
    }
  }

  void Skip(int64_t to) override { pacer_.Advance(to); }

  void Repeat(const pc::Frame& frame) override { Present(frame); }

  void Pump() override {
    const int64_t real = Real();
    if (real - lastPump_ < kPumpInterval) return;
    lastPump_ = real;
    Drain();
  }

  void Present(const pc::Frame& frame) override {
    picture_.Present(frame);
    pacer_.Shown(picture_.Changed());
  }

  void Delivered(const pc::InputEvent& /*input*/) override {}

  // The tone starts again from its beginning; a silent speaker's device
  // plays again first.
  void Beep() override {
    if (speaker_ == 0) return;
    SDL_ClearQueuedAudio(speaker_);
    SDL_QueueAudio(speaker_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
    if (!sounding_) {
      SDL_PauseAudioDevice(speaker_, 0);
      SDL_UnlockAudioDevice(speaker_);
      sounding_ = true;
    }
    silentAt_ = Real() + toneLength_;
  }

  // For tests: whether the speaker's device plays, and the tone's bytes
  // still queued for it.
  bool Sounding(uint32_t& queued) const {
    queued = speaker_ != 0 ? SDL_GetQueuedAudioSize(speaker_) : 0;
    return sounding_;
  }

  double StartTimeOfDay() override { return startOfDay_; }

  void Finish(int /*status*/, const pc::Frame& /*last*/) override {}

 private:
  int64_t Real() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  }

  void OpenSpeaker() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = kToneRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    speaker_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (speaker_ == 0) return;
    // About 800 Hz for about 0.2 s, a square wave as the PC speaker makes.
    tone_.resize(kToneRate / 5);
    for (size_t i = 0; i < tone_.size(); ++i) {
      tone_[i] = static_cast<int16_t>(((i * 800 * 2 / kToneRate) % 2) ? 6000 : -6000);
    }
    // The tone, the device's buffer twice over, and a margin: then the
    // device has played it.
    toneLength_ = int64_t{kToneRate / 5} * 1000000 / kToneRate +
                  2 * int64_t{have.samples} * 1000000 / std::max(have.freq, 1) + 50000;
    // Paused, and its thread held, until the first beep: a device that
    // plays silence wakes its thread for every buffer.
    SDL_LockAudioDevice(speaker_);
  }

  // Once the tone has played, the device is paused and its thread held.
  void Hush(int64_t real) {
    if (!sounding_ || real < silentAt_) return;
    if (SDL_GetQueuedAudioSize(speaker_) != 0) {
      silentAt_ = real + 50000;
      return;
    }
    SDL_PauseAudioDevice(speaker_, 1);
    SDL_LockAudioDevice(speaker_);
    sounding_ = false;
  }

  // Sleeps in the kernel until the real clock reaches `deadline`, the window
  // has events (which it takes) or a signal asks the program to end; or
  // until the tone has played.
  void Sleep(int64_t deadline) {
    if (sounding_) deadline = std::min(deadline, silentAt_);
    // What the window system has sent so far, into SDL's queue: the
    // connection stays quiet for what has been read already.
    SDL_PumpEvents();
    const int64_t left = deadline - Real();
    if (!TakeQueued() && !QuitSignalWaiting() && left > 0) {
      if (connection_ >= 0) {
        pollfd fds[2] = {{connection_, POLLIN, 0}, {QuitSignalFd(), POLLIN, 0}};
        const timespec timeout{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
        if (ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr) > 0 && fds[0].revents != 0) {
          SDL_PumpEvents();
          TakeQueued();
        }
      } else {
        const int ms = static_cast<int>(std::clamp<int64_t>((left + 999) / 1000, 1, kWaitSliceMs));
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, ms)) {
          Handle(event);
          TakeQueued();
        }
      }
    }
    if (TakeQuitSignal()) Request(pc::InputEvent{pc::InputKind::Quit});
    const int64_t real = Real();
    lastPump_ = real;
    Hush(real);
  }

  // The events SDL's queue holds, handled; true if there were any.
  bool TakeQueued() {
    SDL_Event event;
    bool any = false;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      Handle(event);
      any = true;
    }
    return any;
  }

  // Reads the window's events: their input is queued for the next delivery
  // point, window events are handled at once.
  void Drain() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    if (TakeQuitSignal()) Request(pc::InputEvent{pc::InputKind::Quit});
    Hush(Real());
  }

  void Deliver() {
    while (!pending_.empty()) {
      const pc::InputEvent event = pending_.front();
      pending_.pop_front();
      pc::Inject(event);
    }
    if (answerDue_) pacer_.Delivered();
    answerDue_ = false;
  }

  // Input of the host's own (a signal's quit request), due an answer.
  void Request(const pc::InputEvent& event) {
    pending_.push_back(event);
    answerDue_ = true;
  }

  // The pointer at window pixel (x, y).
  void Pointer(int x, int y, bool button = false) {
    pc::InputEvent e;
    e.kind = pc::InputKind::PointerMove;
    picture_.DriverPlace(x, y, e.x, e.y);
    // A button's event repeats the place of the motion before it.
    if (button && e.x == lastX_ && e.y == lastY_) return;
    lastX_ = e.x;
    lastY_ = e.y;
    pending_.push_back(e);
  }

  // Keys that belong to the window, not to the PC. True when it was one.
  bool HostKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT)) {
      if (key.repeat == 0) {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      return true;
    }
    if (sym == SDLK_F5 && (key.keysym.mod & KMOD_CTRL)) {
      if (key.repeat == 0) picture_.Screenshot();
      return true;
    }
    return false;
  }

  // A window event, and whether its input is due an answer: a held key's
  // repeats are not (their machine times keep the X server's timing, as
  // they could not while the machine runs ahead to show an answer).
  void Handle(const SDL_Event& event) {
    const size_t before = pending_.size();
    if (event.type == SDL_KEYDOWN) repeatedKey_ = event.key.repeat != 0;
    Queue(event);
    const bool repeat = repeatedKey_ && (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT);
    if (pending_.size() > before && !repeat) answerDue_ = true;
  }

  void Queue(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        pending_.push_back(pc::InputEvent{pc::InputKind::Quit});
        break;
      case SDL_MOUSEMOTION:
        Pointer(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = event.button.button == SDL_BUTTON_LEFT     ? 1
                     : event.button.button == SDL_BUTTON_RIGHT  ? 2
                     : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                : 0;
        if (button == 0) break;
        Pointer(event.button.x, event.button.y, true);
        pc::InputEvent e;
        e.kind = event.type == SDL_MOUSEBUTTONDOWN ? pc::InputKind::ButtonDown : pc::InputKind::ButtonUp;
        e.button = button;
        pending_.push_back(e);
        break;
      }
      case SDL_KEYDOWN: {
        restlessUntil_ = Real() + kRestlessAfterKey;
        if (HostKey(event.key)) break;
        SDL_Keycode sym = event.key.keysym.sym;
        for (const KeyName& k : kKeys) {
          pc::InputEvent e;
          if (k.sym == sym && pc::KeyByName(k.name, e)) {
            pending_.push_back(e);
            return;
          }
        }
        // Ctrl with a letter gives the control codes 1 to 26; other
        // printable keys arrive as text.
        if ((event.key.keysym.mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
          pending_.push_back(pc::ControlKey(static_cast<char>(sym)));
        }
        break;
      }
      case SDL_TEXTEDITING:
        restlessUntil_ = Real() + kRestlessAfterKey;
        break;
      case SDL_TEXTINPUT:
        for (const char* p = event.text.text; *p; ++p) {
          auto c = static_cast<unsigned char>(*p);
          if (c < 32 || c > 126) continue;  // only what a US keyboard types
          pending_.push_back(pc::PrintableKey(static_cast<char>(c)));
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          picture_.Redraw();
        }
        break;
      default:
        break;
    }
  }

  SDL_Window* window_ = nullptr;
  SdlPicture picture_;
  int connection_ = -1;
  SDL_AudioDeviceID speaker_ = 0;
  std::vector<int16_t> tone_;
  bool sounding_ = false;                  // the device plays; else it is paused and held
  int64_t toneLength_ = 0, silentAt_ = 0;  // real time
  // Time: the real clock's start, and machine time paced by it.
  std::chrono::steady_clock::time_point start_;
  double startOfDay_ = 0;
  Pacer pacer_;
  int64_t restlessUntil_ = 0;  // real time
  bool hurried_ = false;       // waits pass at the machine's speed until the first read
  int64_t lastPump_ = -kPumpInterval;
  std::deque<pc::InputEvent> pending_;  // input not yet delivered
  bool answerDue_ = false;          // some of it is due an answer
  bool repeatedKey_ = false;        // the last key event was a held key's repeat
  int lastX_ = -1, lastY_ = -1;     // the last pointer place queued
};

}  // namespace

std::unique_ptr<pc::Host> MakeSdlHost(const SdlSettings& settings, std::string& error) {
  auto host = std::make_unique<SdlHost>();
  if (!host->Open(settings, error)) return nullptr;
  return host;
}

unsigned SdlWindowId(pc::Host& host) {
  auto* sdl = dynamic_cast<SdlHost*>(&host);
  return sdl ? sdl->WindowId() : 0;
}

bool SdlSpeakerSounding(pc::Host& host, uint32_t& queued) {
  auto* sdl = dynamic_cast<SdlHost*>(&host);
  queued = 0;
  return sdl != nullptr && sdl->Sounding(queued);
}

}  // namespace hosts

// The window system's header defines names that would clash with the code
// above; only this needs it.
#include <SDL_syswm.h>

namespace hosts {
namespace {

int ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#endif
  (void)window;
  return -1;
}

}  // namespace
}  // namespace hosts
