// The least time a window can take to answer input: a window of tresko's
// size that draws anew at once on every press, key and move, and sleeps in
// between. tools/measure-input measures it beside tresko. Escape or closing
// the window ends it.
//   g++ -O2 tools/redraw-on-event.cpp $(sdl2-config --cflags --libs)
#include <SDL.h>

#include <cstdint>

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
  SDL_Window* window =
      SDL_CreateWindow("redraw on event", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) return 2;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return 2;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 170, 170));
  SDL_UpdateWindowSurface(window);
  uint32_t shade = 0;
  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) continue;
    if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) break;
    if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_KEYDOWN && event.type != SDL_MOUSEMOTION) continue;
    // The whole window in another shade: every part of it answers.
    shade = (shade + 40) % 200;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, static_cast<Uint8>(shade), 170, 170));
    SDL_UpdateWindowSurface(window);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
