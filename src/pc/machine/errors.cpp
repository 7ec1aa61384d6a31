/*
 * Builds a run-time error's message once, so that what() only hands out a pointer.
 */
#include "pc/machine/errors.h"

namespace pc {

RuntimeError::RuntimeError(std::string name, std::string operation, std::string file)
    : name_(std::move(name)), operation_(std::move(operation)), file_(std::move(file)) {
  // Reads the members, as the parameters are already moved from; empty parts add no separator.
  message_ = name_;
  if (!operation_.empty()) message_ += ": " + operation_;
  if (!file_.empty()) message_ += " " + file_;
}

void Fail(const char* name, const std::string& operation, const std::string& file) {
  throw RuntimeError(name, operation, file);
}

}  // namespace pc
