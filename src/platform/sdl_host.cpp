#include "platform/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/pointer_shape.h"

namespace platform {
namespace {

// Machine time stays within these bounds of the real clock: polls that run
// ahead are slept off, work that runs behind lets machine time catch up.
constexpr int64_t kMaxLead = 4000;  // microseconds
constexpr int64_t kMaxLag = 4000;
// Window events are read at most this often while the program polls.
constexpr int64_t kPumpInterval = 4000;

constexpr int kToneRate = 22050;

// The window's keys by the names of the PC's key table.
struct KeyName {
  SDL_Keycode sym;
  const char* name;
};

constexpr KeyName kKeys[] = {
    {SDLK_ESCAPE, "esc"},     {SDLK_TAB, "tab"},       {SDLK_RETURN, "enter"},    {SDLK_KP_ENTER, "enter"},
    {SDLK_BACKSPACE, "backspace"}, {SDLK_UP, "up"},    {SDLK_DOWN, "down"},       {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"},    {SDLK_HOME, "home"},     {SDLK_END, "end"},         {SDLK_PAGEUP, "pgup"},
    {SDLK_PAGEDOWN, "pgdn"},  {SDLK_INSERT, "ins"},    {SDLK_DELETE, "del"},      {SDLK_F1, "f1"},
    {SDLK_F2, "f2"},          {SDLK_F3, "f3"},         {SDLK_F4, "f4"},           {SDLK_F5, "f5"},
    {SDLK_F6, "f6"},          {SDLK_F7, "f7"},         {SDLK_F8, "f8"},           {SDLK_F9, "f9"},
    {SDLK_F10, "f10"},        {SDLK_F11, "f11"},       {SDLK_F12, "f12"},         {SDLK_LSHIFT, "shift"},
    {SDLK_RSHIFT, "shift"},   {SDLK_LCTRL, "ctrl"},    {SDLK_RCTRL, "ctrl"},      {SDLK_LALT, "alt"},
    {SDLK_RALT, "alt"},
};

class SdlHost final : public Host {
 public:
  bool Open(const SdlSettings& settings, std::string& error) {
    // The window's own pixels, not a texture of a renderer: only changed rows
    // are handed over, and no software rasteriser is woken for a still screen.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = SDL_GetError();
      return false;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("tresko", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * settings.scale,
                               480 * settings.scale, flags);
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
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    OpenSpeaker();
    start_ = std::chrono::steady_clock::now();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto since = std::chrono::system_clock::now().time_since_epoch();
    double fraction = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(since).count() %
                                          1000000) / 1e6;
    startOfDay_ = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
    return true;
  }

  ~SdlHost() override {
    if (speaker_ != 0) SDL_CloseAudioDevice(speaker_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  int64_t Now() override {
    // A read of the clock right after a poll's own is not repeated.
    int64_t real = polled_ ? polledReal_ : Real();
    polled_ = false;
    if (real - machine_ > kMaxLag) machine_ = real - kMaxLag;
    return machine_;
  }

  void Charge(int64_t us) override {
    int64_t real = Real();
    if (real - machine_ > kMaxLag) machine_ = real - kMaxLag;
    machine_ += us;
    if (machine_ - real > kMaxLead) {
      std::this_thread::sleep_for(std::chrono::microseconds(machine_ - real));
      real = Real();
    }
    PumpAt(real);
    polled_ = true;
    polledReal_ = real;
  }

  void Wait(int64_t until) override {
    const uint64_t before = delivered_;
    for (;;) {
      Drain();
      int64_t real = Real();
      if (delivered_ != before) {
        machine_ = std::max(Now(), std::min(real, until));
        return;
      }
      if (real >= until) {
        machine_ = std::max(machine_, until);
        return;
      }
      int64_t left = until - real;
      if (left >= 2000) {
        SDL_Event event;
        int ms = static_cast<int>(std::min<int64_t>(left / 1000 - 1, 100));
        if (SDL_WaitEventTimeout(&event, std::max(ms, 1))) Handle(event);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(left));
      }
    }
  }

  void Pump() override { PumpEvery(); }

  // Only the pixels that changed since the last refresh are converted and
  // only their rows handed to the window system, so a mostly still screen
  // costs little.
  void Present(const Frame& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    const bool fresh = Layout(frame, surface) || frame.palette != shownPalette_;
    for (int i = 0; i < 16; ++i) {
      colours_[i] = SDL_MapRGB(surface->format, frame.palette[i].r, frame.palette[i].g, frame.palette[i].b);
    }
    // Rows under the pointer's old and new places are drawn whole.
    std::vector<uint8_t> whole(static_cast<size_t>(frame.height), fresh ? 1 : 0);
    MarkPointerRows(whole, shownPointer_, shownY_, shownText_);
    MarkPointerRows(whole, frame.pointerVisible, frame.pointerY, frame.textMode);
    shownPalette_ = frame.palette;
    shownPointer_ = frame.pointerVisible;
    shownY_ = frame.pointerY;
    shownText_ = frame.textMode;

    // Changed rows close together go out as one rectangle: each rectangle
    // is a request to the window system.
    constexpr int kJoinGap = 24;
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    int runStart = -1, runEnd = -1;
    auto flush = [&] {
      if (runStart >= 0) {
        rects.push_back(
            {offsetX_, offsetY_ + runStart * scale_, frame.width * scale_, (runEnd - runStart) * scale_});
      }
    };
    for (int y = 0; y < frame.height; ++y) {
      if (!DrawRow(frame, surface, y, whole[y] != 0)) continue;
      if (runStart >= 0 && y - runEnd > kJoinGap) {
        flush();
        runStart = -1;
      }
      if (runStart < 0) runStart = y;
      runEnd = y + 1;
    }
    flush();
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (fresh) {
      SDL_UpdateWindowSurface(window_);
    } else if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
  }

  void Beep() override {
    if (speaker_ == 0) return;
    SDL_ClearQueuedAudio(speaker_);
    SDL_QueueAudio(speaker_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
  }

  double StartTimeOfDay() override { return startOfDay_; }

 private:
  int64_t Real() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  }

  void OpenSpeaker() {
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
    SDL_PauseAudioDevice(speaker_, 0);
  }

  void PumpEvery() { PumpAt(Real()); }

  void PumpAt(int64_t real) {
    if (real - lastPump_ < kPumpInterval) return;
    lastPump_ = real;
    Drain();
  }

  void Drain() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
  }

  void Deliver(const InputEvent& event) {
    ++delivered_;
    Inject(event);
  }

  // Window pixels to frame pixels; the text screen's driver coordinates
  // are half its pixel rows.
  void Pointer(int x, int y) {
    InputEvent e;
    e.kind = InputKind::PointerMove;
    e.x = std::clamp((x - offsetX_) / scale_, 0, std::max(frameW_, 1) - 1);
    e.y = std::clamp((y - offsetY_) / scale_, 0, std::max(frameH_, 1) - 1);
    if (shownText_) e.y /= 2;
    Deliver(e);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        if (quitRequested_) throw ProgramEnd{0};  // asked twice: end at once
        quitRequested_ = true;
        Deliver(InputEvent{InputKind::Quit});
        break;
      case SDL_MOUSEMOTION:
        Pointer(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = event.button.button == SDL_BUTTON_LEFT    ? 1
                     : event.button.button == SDL_BUTTON_RIGHT ? 2
                     : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                 : 0;
        if (button == 0) break;
        Pointer(event.button.x, event.button.y);
        InputEvent e;
        e.kind = event.type == SDL_MOUSEBUTTONDOWN ? InputKind::ButtonDown : InputKind::ButtonUp;
        e.button = button;
        Deliver(e);
        break;
      }
      case SDL_KEYDOWN: {
        SDL_Keycode sym = event.key.keysym.sym;
        for (const KeyName& k : kKeys) {
          InputEvent e;
          if (k.sym == sym && KeyByName(k.name, e)) {
            Deliver(e);
            return;
          }
        }
        // Ctrl with a letter gives the control codes 1 to 26; other
        // printable keys arrive as text.
        if ((event.key.keysym.mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
          Deliver(ControlKey(static_cast<char>(sym)));
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (const char* p = event.text.text; *p; ++p) {
          auto c = static_cast<unsigned char>(*p);
          if (c < 32 || c > 126) continue;  // only what a US keyboard types
          Deliver(PrintableKey(static_cast<char>(c)));
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw_ = true;  // draw everything again at the next refresh
        }
        break;
      default:
        break;
    }
  }

  // Fits the frame into the window at the largest whole scale, centred.
  // True when everything must be drawn anew.
  bool Layout(const Frame& frame, SDL_Surface* surface) {
    bool fresh = redraw_ || frame.width != frameW_ || frame.height != frameH_ || surface->w != surfaceW_ ||
                 surface->h != surfaceH_;
    if (!fresh) return false;
    redraw_ = false;
    frameW_ = frame.width;
    frameH_ = frame.height;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    scale_ = std::max(1, std::min(surface->w / std::max(frame.width, 1), surface->h / std::max(frame.height, 1)));
    offsetX_ = (surface->w - frame.width * scale_) / 2;
    offsetY_ = (surface->h - frame.height * scale_) / 2;
    shown_.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    return true;
  }

  static void MarkPointerRows(std::vector<uint8_t>& rows, bool visible, int y, bool text) {
    if (!visible) return;
    const int height = text ? kPointerCellHeight : kPointerArrowRows;
    for (int r = std::max(0, y); r < std::min<int>(static_cast<int>(rows.size()), y + height); ++r) rows[r] = 1;
  }

  static bool SameBlock(const uint8_t* a, const uint8_t* b) {
    uint64_t differ = 0;
    for (int i = 0; i < 8; ++i) {
      uint64_t x, y;
      std::memcpy(&x, a + 8 * i, 8);
      std::memcpy(&y, b + 8 * i, 8);
      differ |= x ^ y;
    }
    return differ == 0;
  }

  void PutPixel(SDL_Surface* surface, int row, int x, uint32_t colour) const {
    for (int dy = 0; dy < scale_; ++dy) {
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              static_cast<size_t>(offsetY_ + row * scale_ + dy) * surface->pitch) +
                  offsetX_ + x * scale_;
      for (int dx = 0; dx < scale_; ++dx) out[dx] = colour;
    }
  }

  // Draws the pixels of a frame row that differ from what is shown (all of
  // them when `whole`), with the pointer over a whole row. True if anything
  // was drawn.
  bool DrawRow(const Frame& frame, SDL_Surface* surface, int row, bool whole) {
    const size_t w = static_cast<size_t>(frame.width);
    const uint8_t* in = frame.pixels + row * w;
    uint8_t* shown = shown_.data() + row * w;
    if (!whole && std::memcmp(shown, in, w) == 0) return false;
    bool changed = whole;
    for (size_t x0 = 0; x0 < w; x0 += 8) {
      const size_t n = std::min<size_t>(8, w - x0);
      if (!whole && n == 8) {
        // Most of a changed row is still the same: skip 64 pixels at a time.
        if (x0 % 64 == 0 && x0 + 64 <= w && SameBlock(shown + x0, in + x0)) {
          x0 += 56;
          continue;
        }
        uint64_t a, b;
        std::memcpy(&a, shown + x0, 8);
        std::memcpy(&b, in + x0, 8);
        if (a == b) continue;
      }
      changed = true;
      // Only the pixels that changed: the window system may be reading the
      // rest of the surface's memory.
      for (size_t x = x0; x < x0 + n; ++x) {
        if (whole || shown[x] != in[x]) PutPixel(surface, row, static_cast<int>(x), colours_[in[x] & 15]);
      }
      std::memcpy(shown + x0, in + x0, n);
    }
    if (!whole || !frame.pointerVisible) return changed;
    const int r = row - frame.pointerY;
    if (frame.textMode && r >= 0 && r < kPointerCellHeight) {  // the text screen's pointer inverts a cell
      for (int x = std::max(0, frame.pointerX); x < std::min(frame.width, frame.pointerX + kPointerCellWidth); ++x) {
        PutPixel(surface, row, x, colours_[15 - (in[x] & 15)]);
      }
    } else if (!frame.textMode && r >= 0 && r < kPointerArrowRows) {
      for (int i = 0; kPointerArrow[r][i]; ++i) {
        const int x = frame.pointerX + i;
        if (x < 0 || x >= frame.width) continue;
        if (kPointerArrow[r][i] == 'X') PutPixel(surface, row, x, SDL_MapRGB(surface->format, 0, 0, 0));
        if (kPointerArrow[r][i] == '.') PutPixel(surface, row, x, SDL_MapRGB(surface->format, 255, 255, 255));
      }
    }
    return changed;
  }

  SDL_Window* window_ = nullptr;
  int frameW_ = 0, frameH_ = 0, surfaceW_ = 0, surfaceH_ = 0;
  int scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  bool redraw_ = true;
  std::vector<uint8_t> shown_;  // the frame as last shown
  std::array<Rgb, 16> shownPalette_{};
  bool shownPointer_ = false, shownText_ = false;
  int shownY_ = 0;
  uint32_t colours_[16] = {};
  SDL_AudioDeviceID speaker_ = 0;
  std::vector<int16_t> tone_;
  std::chrono::steady_clock::time_point start_;
  double startOfDay_ = 0;
  int64_t machine_ = 0;
  bool polled_ = false;
  int64_t polledReal_ = 0;
  int64_t lastPump_ = -kPumpInterval;
  uint64_t delivered_ = 0;
  bool quitRequested_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const SdlSettings& settings, std::string& error) {
  auto host = std::make_unique<SdlHost>();
  if (!host->Open(settings, error)) return nullptr;
  return host;
}

}  // namespace platform
