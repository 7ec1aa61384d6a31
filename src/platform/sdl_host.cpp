#include "platform/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/errors.h"

namespace platform {
namespace {

// Machine time stays within these bounds of the real clock: polls that run
// ahead are slept off, work that runs behind lets machine time catch up.
constexpr int64_t kMaxLead = 1000;  // microseconds
constexpr int64_t kMaxLag = 4000;
// Window events are read at most this often while the program polls.
constexpr int64_t kPumpInterval = 1000;

constexpr int kToneRate = 22050;

// The mouse driver's arrow: 'X' outline, '.' fill.
constexpr const char* kArrow[] = {
    "X",          "XX",         "X.X",        "X..X",       "X...X",      "X....X",
    "X.....X",    "X......X",   "X.......X",  "X........X", "X.....XXXXX", "X..X..X",
    "X.X X..X",   "XX  X..X",   "X    X..X",  "     X..X",  "      X..X", "      XXX",
};

struct KeyCode {
  SDL_Keycode sym;
  int character, scan;
  bool buffered;
};

constexpr KeyCode kKeys[] = {
    {SDLK_ESCAPE, 27, 1, true},    {SDLK_TAB, 9, 15, true},        {SDLK_RETURN, 13, 28, true},
    {SDLK_KP_ENTER, 13, 28, true}, {SDLK_BACKSPACE, 8, 14, true},  {SDLK_UP, 0, 72, true},
    {SDLK_DOWN, 0, 80, true},      {SDLK_LEFT, 0, 75, true},       {SDLK_RIGHT, 0, 77, true},
    {SDLK_HOME, 0, 71, true},      {SDLK_END, 0, 79, true},        {SDLK_PAGEUP, 0, 73, true},
    {SDLK_PAGEDOWN, 0, 81, true},  {SDLK_INSERT, 0, 82, true},     {SDLK_DELETE, 0, 83, true},
    {SDLK_F1, 0, 59, true},        {SDLK_F2, 0, 60, true},         {SDLK_F3, 0, 61, true},
    {SDLK_F4, 0, 62, true},        {SDLK_F5, 0, 63, true},         {SDLK_F6, 0, 64, true},
    {SDLK_F7, 0, 65, true},        {SDLK_F8, 0, 66, true},         {SDLK_F9, 0, 67, true},
    {SDLK_F10, 0, 68, true},       {SDLK_F11, 0, 133, true},       {SDLK_F12, 0, 134, true},
    {SDLK_LSHIFT, 0, 42, false},   {SDLK_RSHIFT, 0, 54, false},    {SDLK_LCTRL, 0, 29, false},
    {SDLK_RCTRL, 0, 29, false},    {SDLK_LALT, 0, 56, false},      {SDLK_RALT, 0, 56, false},
};

class SdlHost final : public Host {
 public:
  bool Open(const SdlSettings& settings, std::string& error) {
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
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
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
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  int64_t Now() override {
    int64_t real = Real();
    if (real - machine_ > kMaxLag) machine_ = real - kMaxLag;
    return machine_;
  }

  void Charge(int64_t us) override {
    machine_ = Now() + us;
    int64_t ahead = machine_ - Real();
    if (ahead > kMaxLead) std::this_thread::sleep_for(std::chrono::microseconds(ahead));
    PumpEvery();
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

  void Present(const Frame& frame) override {
    if (Unchanged(frame)) return;
    Remember(frame);
    if (texture_ == nullptr || textureW_ != frame.width || textureH_ != frame.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                   frame.height);
      textureW_ = frame.width;
      textureH_ = frame.height;
      SDL_RenderSetLogicalSize(renderer_, frame.width, frame.height);
      SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
      textMode_ = frame.textMode;
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      colours[i] = 0xFF000000u | uint32_t{frame.palette[i].r} << 16 | uint32_t{frame.palette[i].g} << 8 |
                   frame.palette[i].b;
    }
    void* out = nullptr;
    int pitch = 0;
    if (texture_ == nullptr || SDL_LockTexture(texture_, nullptr, &out, &pitch) != 0) return;
    for (int y = 0; y < frame.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + static_cast<size_t>(y) * pitch);
      const uint8_t* in = frame.pixels + static_cast<size_t>(y) * frame.width;
      for (int x = 0; x < frame.width; ++x) row[x] = colours[in[x] & 15];
    }
    if (frame.pointerVisible) DrawPointer(frame, static_cast<uint8_t*>(out), pitch, colours);
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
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

  void PumpEvery() {
    int64_t real = Real();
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

  // Window pixels are mapped to logical ones by the renderer; the text
  // screen's driver coordinates are half its pixel rows.
  void Pointer(int x, int y) {
    InputEvent e;
    e.kind = InputKind::PointerMove;
    e.x = std::clamp(x, 0, std::max(textureW_, 1) - 1);
    e.y = std::clamp(y, 0, std::max(textureH_, 1) - 1);
    if (textMode_) e.y /= 2;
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
        for (const KeyCode& k : kKeys) {
          if (k.sym == sym) {
            InputEvent e;
            e.kind = InputKind::Key;
            e.character = k.character;
            e.scan = k.scan;
            e.buffered = k.buffered;
            Deliver(e);
            return;
          }
        }
        // Ctrl with a letter gives the control codes 1 to 26; other
        // printable keys arrive as text.
        if ((event.key.keysym.mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
          InputEvent e;
          e.kind = InputKind::Key;
          e.character = static_cast<int>(sym - SDLK_a + 1);
          e.scan = event.key.keysym.scancode;
          Deliver(e);
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (const char* p = event.text.text; *p; ++p) {
          auto c = static_cast<unsigned char>(*p);
          if (c < 32 || c > 126) continue;  // only what a US keyboard types
          InputEvent e;
          e.kind = InputKind::Key;
          e.character = c;
          Deliver(e);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          lastFrame_.clear();  // draw again even if nothing changed
        }
        break;
      default:
        break;
    }
  }

  bool Unchanged(const Frame& frame) const {
    size_t n = static_cast<size_t>(frame.width) * frame.height;
    return !lastFrame_.empty() && lastFrame_.size() == n && lastW_ == frame.width &&
           lastPalette_ == frame.palette && lastPointer_ == frame.pointerVisible &&
           (!frame.pointerVisible || (lastX_ == frame.pointerX && lastY_ == frame.pointerY)) &&
           std::equal(lastFrame_.begin(), lastFrame_.end(), frame.pixels);
  }

  void Remember(const Frame& frame) {
    lastFrame_.assign(frame.pixels, frame.pixels + static_cast<size_t>(frame.width) * frame.height);
    lastW_ = frame.width;
    lastPalette_ = frame.palette;
    lastPointer_ = frame.pointerVisible;
    lastX_ = frame.pointerX;
    lastY_ = frame.pointerY;
  }

  void DrawPointer(const Frame& frame, uint8_t* out, int pitch, const uint32_t* colours) {
    auto put = [&](int x, int y, uint32_t c) {
      if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
      reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * pitch)[x] = c;
    };
    if (frame.textMode) {  // the text screen's pointer inverts a cell
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          int px = frame.pointerX + x, py = frame.pointerY + y;
          if (px >= frame.width || py >= frame.height) continue;
          put(px, py, colours[15 - (frame.pixels[static_cast<size_t>(py) * frame.width + px] & 15)]);
        }
      }
      return;
    }
    for (int y = 0; y < static_cast<int>(std::size(kArrow)); ++y) {
      for (int x = 0; kArrow[y][x]; ++x) {
        char c = kArrow[y][x];
        if (c == 'X') put(frame.pointerX + x, frame.pointerY + y, 0xFF000000u);
        if (c == '.') put(frame.pointerX + x, frame.pointerY + y, 0xFFFFFFFFu);
      }
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  bool textMode_ = true;
  SDL_AudioDeviceID speaker_ = 0;
  std::vector<int16_t> tone_;
  std::chrono::steady_clock::time_point start_;
  double startOfDay_ = 0;
  int64_t machine_ = 0;
  int64_t lastPump_ = -kPumpInterval;
  uint64_t delivered_ = 0;
  bool quitRequested_ = false;
  std::vector<uint8_t> lastFrame_;
  int lastW_ = 0;
  std::array<Rgb, 16> lastPalette_{};
  bool lastPointer_ = false;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const SdlSettings& settings, std::string& error) {
  auto host = std::make_unique<SdlHost>();
  if (!host->Open(settings, error)) return nullptr;
  return host;
}

}  // namespace platform
