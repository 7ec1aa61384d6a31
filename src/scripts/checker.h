// The script checker: reads a script as the loader keeps it and follows it
// as the interpreter will run it, and names every line that will not do
// what it most likely means, with what it does instead. It runs, draws and
// writes nothing, and needs no machine and no file: the command line's
// --check and the web page both call it with a script's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Finding {
  int64_t line = 1;  // the file's line, from 1
  std::string message;
  // The line as it does what it most likely means, where one spelling
  // certainly does (the byte 255 for the blanks of a text, a keyword in
  // lower case, a blank after a keyword); empty otherwise.
  std::optional<std::string> fix;
};

struct ScriptSetting {
  // The display mode tresko.ini sets, whose screen the windows must fit;
  // windows are not checked for any mode but 12 and 7.
  int16_t mode = 12;
  // The boot script: it starts before any other script, with no window open.
  bool boot = false;
};

// The findings for a script file holding `text`, in line order.
std::vector<Finding> CheckScript(std::string_view text, const ScriptSetting& setting);

// A line that FixScript changed: its number and its text before and after.
struct FixedLine {
  int64_t line = 0;
  std::string before, after;
};

// The script holding `text` with every finding's certain fix written into
// its line, again as long as the fixed text has more (up to a few rounds),
// and everything else byte for byte; `changed` lists the lines changed, in
// order. A line longer than the loader keeps is left as it is.
std::string FixScript(std::string_view text, const ScriptSetting& setting, std::vector<FixedLine>& changed);

// Whether a name in desk/ is the boot script's (in any letter case, as DOS
// names are compared).
bool IsBootScript(std::string_view name);

// The display mode a tresko.ini holding `text` sets (0 for none), and the
// file's line that sets it (0 when no line does).
int16_t ConfiguredMode(std::string_view text, int64_t& line);

// A text as the checker's messages quote it: in backticks, control
// characters and bytes that are no UTF-8 written as \xHH, long texts cut.
std::string Quoted(std::string_view text);

}  // namespace shell
