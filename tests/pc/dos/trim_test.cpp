#include "pc/dos/trim.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using pc::kSpace;
using pc::kSpaceOrTab;

TEST(Trim, BlanksOffBothEndsOnly) {
  struct Case {
    std::string_view text, blanks, trimmed;
  } const cases[] = {
      {"", kSpace, ""},
      {"   ", kSpace, ""},
      {"a", kSpace, "a"},
      {"  a b  ", kSpace, "a b"},
      {"\ta\t", kSpace, "\ta\t"},  // the tab is text to the command line and to fields
      {" \ta\t ", kSpace, "\ta\t"},
      {" \ta\t ", kSpaceOrTab, "a"},  // and a blank to the event files
      {"\t \t", kSpaceOrTab, ""},
      {"x \t y", kSpaceOrTab, "x \t y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::Trim(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
  }
}

}  // namespace
