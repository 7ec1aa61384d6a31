// The least an idle window costs: a window of tresko's size that redraws a
// status line's area once a second and sleeps in between. tools/measure-cpu
// measures it beside tresko. Escape or closing the window ends it.
//   g++ -O2 tools/redraw-once-a-second.cpp $(sdl2-config --cflags --libs)
#include <SDL.h>

#include <cstdint>

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
  SDL_Window* window =
      SDL_CreateWindow("redraw once a second", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) return 2;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return 2;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 170, 170));
  SDL_UpdateWindowSurface(window);
  const SDL_Rect area = {249, 390, 168, 8};  // where tresko's status line is
  Uint32 next = SDL_GetTicks();
  for (uint32_t second = 0;; ++second) {
    // Digits that change every second: stripes of another width.
    for (int y = 0; y < area.h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + (area.y + y) * surface->pitch);
      for (int x = 0; x < area.w; ++x) row[area.x + x] = (x / (second % 7 + 1)) % 2 ? 0xFFFFFFFFu : 0;
    }
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
    next += 1000;
    for (;;) {
      const Uint32 now = SDL_GetTicks();
      if (static_cast<int32_t>(next - now) <= 0) break;
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, static_cast<int>(next - now))) continue;
      if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
      }
    }
  }
}
