// The sdl host: a real window with integer scaling, the mouse driver's
// pointer drawn over the picture, keyboard and mouse from the window, the
// beep as a short tone, and machine time that follows the real clock.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace platform {

struct SdlSettings {
  int scale = 1;
  bool fullscreen = false;
};

// Null, with the reason in `error`, when no window can be opened.
std::unique_ptr<Host> MakeSdlHost(const SdlSettings& settings, std::string& error);

}  // namespace platform
