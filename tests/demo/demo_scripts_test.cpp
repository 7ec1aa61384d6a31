// The bundled desktop: every script in demo/desk runs from its icon to its
// end (or for a good while) without a run-time error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A scratch copy of demo/ with its scripts in the order the desktop shows them.
struct DemoScripts : DemoCopy {
  DemoScripts() {
    for (const auto& e : fs::directory_iterator(root() / "desk")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end(), [](std::string a, std::string b) {
      for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return a < b;
    });
  }
  std::vector<std::string> names;
};

TEST(DemoScripts, EveryScriptRunsFromItsIcon) {
  DemoScripts probe;
  ASSERT_GE(probe.names.size(), 5u);
  for (size_t k = 1; k <= probe.names.size(); ++k) {
    const std::string& name = probe.names[k - 1];
    SCOPED_TRACE(name);
    DemoCopy demo;
    // Take the focus from the welcome window, then click icon k (first column).
    std::string events = Click(kDesktopReady + 1, 600, 470) +
                         Click(kDesktopReady + 2.5, 45, static_cast<int>(60 * k - 45)) +
                         Shot(kDesktopReady + 2.6, demo.dir.path() / "running.png") + Key(kDesktopReady + 31, "esc");
    RunResult r = RunHeadless(demo.root(), events, {"--max-time", "80"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& what : r.Whats()) EXPECT_NE(what.rfind("error", 0), 0u) << what;
    // Every bundled script opens a window; with the welcome window that makes two.
    EXPECT_TRUE(r.Has("delete " + DosPathOf(demo.root() / "tmp" / "back 2"))) << r.trace;
  }
}

}  // namespace
