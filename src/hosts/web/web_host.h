// The web host: the PC on a page in a browser. Frames go to the page's
// canvas (Module.canvas) with the mouse driver's pointer drawn over them;
// the page hands mouse and keys over (web_pointer, web_button, web_key) and
// can end a session (web_stop); machine time follows the page's clock and
// every wait hands the browser its turn. Compiled only for the web.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/machine/host.h"

namespace hosts {

// A host for one session; its machine time starts at `from` (0, or where
// the replay of a session resumed has brought it), and the page's clock is
// taken to be there too. One at a time: input from the page goes to the
// newest. Called by the web page's main before every session, and by the
// replay of a session resumed when it goes on live.
std::unique_ptr<pc::Host> MakeWebHost(int64_t from = 0);

}  // namespace hosts
