// The sdl host: a real window of any size (whole scales, or scaled down to
// fit a smaller one), the mouse driver's pointer drawn over the picture,
// keyboard and mouse from the window, the beep as a short tone, and machine
// time paced by the real clock (host.h). Host keys, never passed to the PC:
// Alt+Enter switches between window and full screen, Ctrl+F5 captures the
// screen to capture-NNNN.png in the captures' folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/machine/host.h"

namespace hosts {

struct SdlSettings {
  int scale = 0;  // the window's first size: 640 x 480 times this; 0 for the largest that fits
  bool fullscreen = false;
  std::string captures;  // the folder of Ctrl+F5's captures, made when the first is written
};

// Null, with the reason in `error`, when no window can be opened.
// Refuses SDL's drivers that show nothing (offscreen, dummy) unless
// SDL_VIDEODRIVER names one. Called by the program's main through the
// command line (its WindowHostMaker), once for every start of the shell.
std::unique_ptr<pc::Host> MakeSdlHost(const SdlSettings& settings, std::string& error);

// The window's SDL id, for tests that push events at it; 0 for another host.
unsigned SdlWindowId(pc::Host& host);

// For tests: whether the window host's speaker plays (after a beep, until
// its tone has played; else its device is paused), with the bytes of the
// tone still queued for it. False for another host.
bool SdlSpeakerSounding(pc::Host& host, uint32_t& queued);

}  // namespace hosts
