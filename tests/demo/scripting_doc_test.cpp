// Every example in docs/scripting.md runs as a boot script without a
// run-time error and is clean to the checker, and the checker says of the
// guide's broken example what the guide says it does; the statements'
// behaviour itself is tested with the interpreter.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "pc/machine/video.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The blocks of the guide (or another page) fenced as `fence`, in order.
std::vector<std::string> Examples(const std::string& fence = "```script",
                                  const std::string& page = "docs/scripting.md") {
  std::istringstream doc(ReadFile(fs::path(TRESKO_SOURCE_DIR) / page));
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

// The guide's section on pictures: what --check says of a PNG wallpaper,
// and the 16 colours it lists for painting by hand.
TEST(ScriptingDoc, ThePicturesExampleSaysWhatTheGuideSays) {
  const std::vector<std::string> blocks = Examples("```text");
  ASSERT_GE(blocks.size(), 4u);
  StartDir start;
  start.Config({"12", "-", "1", "back.png", ""});
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png.height = 2;
  png.format = PNG_FORMAT_RGB;
  const uint8_t pixels[12] = {};
  ASSERT_TRUE(png_image_write_to_file(&png, (start / "gfx" / "back.png").c_str(), 0, pixels, 0, nullptr));
  CommandResult r = RunCommandLine(start.root(), {"--check"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), blocks[3]);

  const std::string guide = ReadFile(fs::path(TRESKO_SOURCE_DIR) / "docs" / "scripting.md");
  const auto colours = pc::StandardColours();
  for (int i = 0; i < 16; ++i) {
    char entry[16];
    const pc::Rgb c = colours[static_cast<size_t>(i)];
    std::snprintf(entry, sizeof entry, "%d %02X%02X%02X", i, c.r, c.g, c.b);
    EXPECT_NE(std::regex_replace(guide, std::regex("\\s+"), " ").find(entry), std::string::npos) << entry;
  }
}

// The README's tour: its first script in a copy of the bundled desktop, and
// what the checker says of it, then what --fix writes.
TEST(Readme, TheToursCheckerSaysWhatTheReadmeSays) {
  const std::vector<std::string> scripts = Examples("```script", "README.md");
  const std::vector<std::string> said = Examples("```text", "README.md");
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(said.size(), 2u);
  DemoCopy demo;
  WriteFile(demo.root() / "desk" / "mine.txt", scripts[0]);
  EXPECT_EQ(RunCommandLine(demo.root(), {"--check"}).out, said[0]);
  EXPECT_EQ(RunCommandLine(demo.root(), {"--check", "--fix"}).out, said[1]);
}

}  // namespace
