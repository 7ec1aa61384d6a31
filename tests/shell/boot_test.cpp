#include <gtest/gtest.h>

#include "support/shell_run.h"

namespace {

using namespace testing_support;

TEST(Boot, EscapeEndsTheShell) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), "at 10 key esc\n", {"--max-time", "60"});
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  std::cout << r.trace;
}

}  // namespace
