// The script checker: reads a script as the loader keeps it and follows it
// as the interpreter will run it, and names every line that will not do
// what it most likely means, with what it does instead. It runs, draws and
// writes nothing, and needs no machine and no file: the command line's
// --check and the web page both call it with a script's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tresko {

struct Finding {
  int64_t line = 1;  // the file's line, from 1
  std::string message;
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

// Whether a name in desk/ is the boot script's (in any letter case, as DOS
// names are compared).
bool IsBootScript(std::string_view name);

// The display mode a tresko.ini holding `text` sets (0 for none), and the
// file's line that sets it (0 when no line does).
int16_t ConfiguredMode(std::string_view text, int64_t& line);

// A text as the checker's messages quote it: in backticks, control
// characters and bytes that are no UTF-8 written as \xHH, long texts cut.
std::string Quoted(std::string_view text);

}  // namespace tresko
