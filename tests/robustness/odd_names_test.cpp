// Desk files with names DOS cannot hold: each icon starts its own script,
// through the alias its label shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/tables.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// Icons fill columns of seven from the top, 60 pixels apart, and k counts from 1: k = 7 gives (45,
// 375), k = 8 starts the next column at (105, 15).
std::string ClickIcon(double t, int k) {
  const int x = 30 + 60 * ((k - 1) / 7) + 15, y = 60 * ((k - 1) % 7) + 15;
  return Click(t, x, y);
}

TEST(OddDeskNames, EachIconStartsItsOwnScript) {
  const std::vector<std::string> names = {
      "my script 1.txt", "my script 2.txt", "\xff\xfe bytes.txt", "a,b.txt",        "back\\slash.txt",
      "new\nline.txt",   "--dash.txt",      std::string(200, 'n') + ".txt",       "Twin.txt",
      "twin.txt",
  };
  StartDir start;
  for (size_t i = 0; i < names.size(); ++i) start.Desk(names[i], "rem script " + std::to_string(i) + "\n");
  // The icons' order is the listing's: learn it from one run.
  RunResult first = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(first.status, 0) << first.err;
  // Read from the shell's globals, which still hold the finished run's state; the extra icon is
  // the boot script's.
  const int icons = shell::ShellState.desktopCount;
  ASSERT_EQ(icons, static_cast<int>(names.size()) + 1);
  std::vector<std::string> started;
  for (int k = 1; k <= icons; ++k) {
    SCOPED_TRACE(shell::DesktopList[k]);
    // No Escape is sent, so the run stops at its time limit with status 3 and the clicked script
    // is still in the program table.
    RunResult r = RunHeadless(start.root(), ClickIcon(10, k), {"--max-time", "14"});
    ASSERT_EQ(r.status, 3) << r.err;
    ASSERT_EQ(shell::ShellState.programCount, 2) << "the icon's script was loaded";
    started.push_back(shell::ProgramTable[2].lines[0]);
  }
  // Icon order need not match that of names, so both lists are sorted; a script started twice in
  // place of another still fails.
  std::sort(started.begin(), started.end());
  std::vector<std::string> want = {"rem boot"};
  for (size_t i = 0; i < names.size(); ++i) want.push_back("rem script " + std::to_string(i));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(started, want);
}

}  // namespace
