// Every example in docs/scripting.md runs as a boot script without a
// run-time error and is clean to the checker, and the checker says of the
// guide's broken example what the guide says it does; the statements'
// behaviour itself is tested with the interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The blocks of the guide fenced as `fence`, in order.
std::vector<std::string> Examples(const std::string& fence = "```script") {
  std::istringstream doc(ReadFile(fs::path(TRESKO_SOURCE_DIR) / "docs" / "scripting.md"));
  std::vector<std::string> examples;
  std::string line, current;
  bool inside = false;
  while (std::getline(doc, line)) {
    if (!inside && line == fence) {
      inside = true;
      current.clear();
    } else if (inside && line == "```") {
      inside = false;
      examples.push_back(current);
    } else if (inside) {
      current += line + "\n";
    }
  }
  return examples;
}

TEST(ScriptingDoc, EveryExampleRuns) {
  std::vector<std::string> examples = Examples();
  ASSERT_GE(examples.size(), 6u);
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    StartDir start;
    start.Desk("boot.txt", example);
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"), {"--max-time", "40"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& what : r.Whats()) EXPECT_NE(what.rfind("error", 0), 0u) << what;
    // A script that ends the shell itself does so before the Escape.
    if (example.find("system") != std::string::npos) {
      EXPECT_LT(r.TimeOf("exit 0"), kDesktopReady + 11);
    }
    CommandResult checked = RunCommandLine(start.root(), {"--check", "desk/boot.txt"});
    EXPECT_EQ(checked.out, "checked 1 script: nothing found\n");
  }
}

TEST(ScriptingDoc, TheCheckersExampleSaysWhatTheGuideSays) {
  const std::vector<std::string> blocks = Examples("```text");
  ASSERT_GE(blocks.size(), 2u);
  StartDir start;
  start.Desk("mine.txt", blocks[0]);
  CommandResult r = RunCommandLine(start.root(), {"--check", "desk/mine.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, blocks[1]);
}

}  // namespace
