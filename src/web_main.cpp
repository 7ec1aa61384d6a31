// The program on a web page: the page prepares the files, the shell runs on
// the web host, and when it ends the page says so and may start it again.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>

#include "platform/session.h"
#include "platform/web_host.h"
#include "shell/startup.h"

// clang-format off
// The page's hooks; without them a session starts once.
EM_ASYNC_JS(void, BeforeSession, (), {
  if (Module.beforeSession) await Module.beforeSession();
});

// Returns when the page asks for the next session.
EM_ASYNC_JS(void, AfterSession, (int status), {
  if (Module.afterSession) {
    await Module.afterSession(status);
  } else {
    await new Promise(() => {});
  }
});
// clang-format on

namespace {

// Where the page keeps the start directory.
constexpr const char* kStartDirectory = "/tresko";

}  // namespace

int main() {
  for (;;) {
    BeforeSession();
    int status = 1;
    if (chdir(kStartDirectory) != 0) {
      std::fprintf(stderr, "tresko: no start directory %s\n", kStartDirectory);
    } else {
      auto host = platform::MakeWebHost();
      platform::LastFrame last;
      status = platform::RunSession(*host, platform::MachineOptions{}, tresko::StartUp, last);
    }
    AfterSession(status);
  }
}
