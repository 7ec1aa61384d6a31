// The web host: the PC on a page in a browser. Frames go to the page's
// canvas (Module.canvas) with the mouse driver's pointer drawn over them;
// the page hands mouse and keys over (web_pointer, web_button, web_key) and
// can end a session (web_stop); machine time follows the page's clock and
// every wait hands the browser its turn. Compiled only for the web.
#pragma once

#include <memory>

#include "pc/host.h"

namespace platform {

// A host for one session; its machine time starts at 0. One at a time.
// Called by the web page's main before every session.
std::unique_ptr<Host> MakeWebHost();

}  // namespace platform
