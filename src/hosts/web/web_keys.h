// The browser's keys by the names of the PC's key table, so that the web
// page gives the machine the same codes as the window does.
#pragma once

#include <string_view>

#include "pc/machine/host.h"

namespace hosts {

// A KeyboardEvent.key value ("Escape", "ArrowUp", "F5", "a", " ") with
// whether Ctrl (without Alt) is held. False for a key the PC's keyboard has
// no code for ("Dead", "Meta", "é"): the browser keeps such keys. Called by
// the web host for every key the page hands over.
bool BrowserKey(std::string_view key, bool ctrl, pc::InputEvent& event);

}  // namespace hosts
