// The end of the shell: black stripes, the waiting message, tmp emptied.
#pragma once

namespace tresko {

enum class ShutdownFrom { MainLoop, Script };

[[noreturn]] void ShutDown(ShutdownFrom from);

// The waiting message, 28 characters.
inline constexpr const char* kWaitMessage = "p l e a s e    w a i t . . .";

}  // namespace tresko
