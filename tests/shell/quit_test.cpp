// A request to end (the window closed, a signal: "quit" in an event file)
// ends the shell through its own shutdown from wherever it waits or polls:
// the message, tmp/ emptied, "exit 0".
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/native/quit_signals.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "shell/shutdown.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

TEST(Quit, EndsTheShellFromAnywhere) {
  struct Case {
    const char* what;
    std::string events;
    double quitAt;
    std::vector<std::string> config;
  };
  const Case cases[] = {
      {"during start-up", Quit(2.5), 2.5, ConfigWith(12, false)},
      {"on the idle desktop", Quit(kDesktopReady + 1), kDesktopReady + 1, ConfigWith(12, false)},
      {"in the pause after a click", Click(kDesktopReady + 1, 600, 450) + Quit(kDesktopReady + 1.5),
       kDesktopReady + 1.5, ConfigWith(12, false)},
      {"while a window is dragged",
       Click(kDesktopReady + 1, 150, 90) + Move(kDesktopReady + 1.3, 300, 200) + Quit(kDesktopReady + 1.5),
       kDesktopReady + 1.5, ConfigWith(12, false)},
      {"in the screen saver", Quit(kDesktopReady + 11), kDesktopReady + 11, ConfigWith(12, false, "1", "0.1")},
      {"in the small mode", Click(kDesktopReady + 1, 150, 90) + Quit(kDesktopReady + 1.5), kDesktopReady + 1.5,
       ConfigWith(7, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Config(c.config);
    start.Desk("boot.txt", "newwin 1 100 80 w\nsleep 100\n");
    RunResult r = RunHeadless(start.root(), c.events, {"--max-time", "40"});
    ASSERT_EQ(r.status, 0) << r.trace << r.err;
    const double message = r.TimeOf(std::string("print ") + shell::kWaitMessage);
    EXPECT_GE(message, c.quitAt) << r.trace;
    EXPECT_LT(message, c.quitAt + 0.1) << r.trace;  // no pause waits any more
    ASSERT_GE(r.traceLines.size(), 2u);
    EXPECT_EQ(r.Whats().back(), "exit 0");
    EXPECT_TRUE(fs::is_empty(start / "tmp"));
  }
}

// A signal reaches the machine at its next poll, in the headless host too.
TEST(Quit, ASignalIsAQuitRequest) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    hosts::QuitSignals signals;
    BootedMachine m(12);
    raise(signal);
    EXPECT_EQ(pc::ReadKey(), "\x1b");
    int16_t x, y, b;
    EXPECT_THROW(pc::MouseRead(x, y, b), pc::QuitRequest);
  }
}

// A signal or another thread's request wakes a host asleep in poll: the
// descriptor turns readable, and is drained when the request is taken.
TEST(Quit, ARequestWakesAHostAsleepInPoll) {
  const std::pair<const char*, std::function<void()>> requests[] = {
      {"a signal", [] { raise(SIGTERM); }},
      {"another thread", [] { std::thread([] { hosts::RequestQuit(); }).join(); }},
  };
  for (const auto& [what, request] : requests) {
    SCOPED_TRACE(what);
    hosts::QuitSignals signals;
    pollfd fd{hosts::QuitSignalFd(), POLLIN, 0};
    ASSERT_GE(fd.fd, 0);
    EXPECT_EQ(poll(&fd, 1, 0), 0);
    request();
    EXPECT_EQ(poll(&fd, 1, 0), 1);
    EXPECT_TRUE(hosts::TakeQuitSignal());
    EXPECT_EQ(poll(&fd, 1, 0), 0);
  }
}

}  // namespace
