// A host file written anew whole, so that it is never lost: the new bytes go
// to a file of their own beside it, which is then renamed over it. Called by
// the command line's tools that write the user's files (--picture, --check
// --fix); the shell itself writes only its own files, through files.h.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace pc {

// Writes `bytes` as `name` in the open directory `dirFd`, which is then
// whole with them or as it was. With `before` (the file as it was stat'ed
// when it was read), it is refused when the entry there is no longer that
// file (changed meanwhile, or replaced) and keeps its permissions; a new
// file gets what the umask allows of 0666. False, with the reason in
// `error`.
bool ReplaceFileAt(int dirFd, const std::string& name, std::string_view bytes, const struct stat* before,
                   std::string& error);
// The same for a path, in the directory it names.
bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat* before, std::string& error);

}  // namespace pc
