// A whole session in the bundled start directory, inside a watched tree:
// boot, icons, windows, a drag, the screen saver and the shutdown change
// nothing outside tmp/ (the listing file appears and is gone again), and the
// shutdown deletes no hidden file, follows no link and leaves tmp's
// sub-directories alone. Names the shell writes that are links when it
// starts, symbolic or hard, to files outside tmp, never lead its writes there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "robustness/tree_snapshot.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(NothingOutside, AWholeSessionTouchesOnlyTmp) {
  ScratchDir tree;
  const fs::path start = tree / "start";
  fs::copy(fs::path(TRESKO_SOURCE_DIR) / "demo", start, fs::copy_options::recursive);
  // Mode 12, the bundled pictures, the saver after 3 seconds.
  WriteFile(start / "tresko.ini", "12\r\n-\r\n1\r\nback.bmp\r\nicon.ico\r\n1\r\n0.05\r\n");
  WriteFile(tree / "outside" / "a.txt", "outside the start directory");
  WriteFile(tree / "outside" / "dir" / "b.txt", "deeper");
  WriteFile(tree / ".hidden", "beside it");
  // What tmp holds before the run: a hidden file, a sub-directory with a
  // file, and links to a file and a directory outside.
  WriteFile(start / "tmp" / ".keep-me", "hidden");
  WriteFile(start / "tmp" / "sub" / "inner.txt", "in a sub-directory");
  fs::create_symlink(tree / "outside" / "a.txt", start / "tmp" / "link-to-file");
  fs::create_symlink(tree / "outside" / "dir", start / "tmp" / "link-to-dir");
  WriteFile(start / "tmp" / "old.tmp", "left by an earlier run");
  // The names the shell will write, as links: the welcome window's (slot 1)
  // and the HELLO window's (slot 2) images, the saver's file, the listing.
  for (const char* target : {"one", "two", "three", "four"}) {
    WriteFile(tree / "outside" / target, std::string("written by someone else: ") + target);
  }
  fs::create_symlink(tree / "outside" / "one", start / "tmp" / "back 1");
  fs::create_hard_link(tree / "outside" / "two", start / "tmp" / "front 1");
  fs::create_hard_link(start / "tresko.ini", start / "tmp" / "back 2");
  fs::create_symlink(tree / "outside" / "three", start / "tmp" / "screen.scr");
  fs::create_symlink(tree / "outside" / "four", start / "DIRLIST.TXT");
  fs::create_hard_link(tree / "outside" / "four", start / "tmp" / "front 2");

  const robustness::Snapshot before = robustness::Take(tree.path());
  std::string events;
  events += Click(kDesktopReady + 1, 600, 470);   // the focus away from the welcome window
  events += Click(kDesktopReady + 2.5, 45, 195);  // the HELLO icon: a text window
  events += Click(kDesktopReady + 6, 600, 470);
  events += Click(kDesktopReady + 7.5, 45, 135);   // the COLOURS icon: a grey window at (300, 40)
  events += Click(kDesktopReady + 11, 400, 50);    // pick it up by its title bar
  events += Move(kDesktopReady + 11.5, 300, 150);  // move it
  events += Click(kDesktopReady + 12, 300, 150);   // and put it down
  events += Click(kDesktopReady + 14, 600, 470);   // the desktop has the focus: the saver may start
  events += Key(kDesktopReady + 21, "a");          // it has by now: back to the desktop
  events += Key(kDesktopReady + 22, "esc");
  RunResult r = RunHeadless(start, events, {"--max-time", "60"});
  ASSERT_EQ(r.status, 0) << r.err;
  const robustness::Snapshot after = robustness::Take(tree.path());

  // The saver ran and the listing file came and went.
  const std::string startDos = "C:" + [&] {
    std::string s = start.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  }();
  EXPECT_TRUE(r.Has("delete " + startDos + "\\tmp\\screen.scr")) << r.trace;
  EXPECT_TRUE(r.Has("delete " + startDos + "\\DIRLIST.TXT")) << r.trace;
  EXPECT_FALSE(fs::exists(fs::symlink_status(start / "DIRLIST.TXT")));
  // Every delete was in tmp or the listing file.
  for (const std::string& what : r.Whats()) {
    if (what.rfind("delete ", 0) != 0) continue;
    const std::string name = what.substr(7);
    EXPECT_TRUE(name.rfind(startDos + "\\tmp\\", 0) == 0 || name == startDos + "\\DIRLIST.TXT") << name;
  }

  std::vector<std::string> outside = robustness::Differences(before, after, [](const std::string& p) {
    // The test's own event, trace and error files stand beside the start directory.
    if (p == "events.txt" || p == "trace.txt" || p == "stderr.txt") return true;
    // The listing's link was replaced by the listing, and that deleted.
    if (p == "start/DIRLIST.TXT") return true;
    return p == "start/tmp" || p.rfind("start/tmp/", 0) == 0;
  });
  // The start directory's own time changes with the listing file; its entries do not.
  EXPECT_TRUE(outside.empty()) << outside.front();

  // tmp: the ordinary files and the links are gone; the hidden file, the
  // sub-directory and everything the links pointed to are untouched.
  EXPECT_FALSE(fs::exists(start / "tmp" / "old.tmp"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(start / "tmp" / "link-to-file")));
  EXPECT_TRUE(before.at("start/tmp/.keep-me") == after.at("start/tmp/.keep-me"));
  EXPECT_TRUE(before.at("start/tmp/sub/inner.txt") == after.at("start/tmp/sub/inner.txt"));
  EXPECT_TRUE(before.at("outside/a.txt") == after.at("outside/a.txt"));
  EXPECT_TRUE(before.at("outside/dir/b.txt") == after.at("outside/dir/b.txt"));
  for (const auto& e : fs::directory_iterator(start / "tmp")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == ".keep" || name == ".keep-me" || name == "sub" || name == "link-to-dir") << name;
  }
}

}  // namespace
