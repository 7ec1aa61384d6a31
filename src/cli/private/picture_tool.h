// tresko --picture IN OUT.bmp [--size WxH] [--dither KIND]: a PNG, JPEG,
// BMP or icon file made into a 4-bit BMP that the shell draws as it looks.
// The files are decoded here, with Debian's libpng and libjpeg-turbo (a BMP
// or an icon file by the pictures' own reader); the rest is the pictures
// room's, which the web build shares.
#pragma once

#include <string>

#include "pictures/shell_picture.h"

namespace cli {

// Reads the value of --size ("WxH", or "W" alone, which keeps the
// proportions) or --dither ("none", "ordered", "diffusion") into `options`.
// False, with the reason in `error`, for a value it does not take. Called
// by ParseOptions.
bool ParsePictureOption(const std::string& option, const std::string& value, shell::ShellPictureOptions& options,
                        std::string& error);

// Makes `out` from `in`: writes a new file beside it and renames it over,
// so that `out` is whole or as it was. Says what it made on standard output
// and returns 0; says why on standard error and returns 1 for a picture it
// cannot read or make, or a file it cannot write. Called by Run.
int MakePicture(const std::string& in, const std::string& out, const shell::ShellPictureOptions& options);

}  // namespace cli
