/*
 * Decodes a GIF with giflib and draws its frames in order onto one RGB canvas that carries over
 * from frame to frame. Each frame then takes a copy of the canvas, which is either kept in the
 * movie or shown to the visitor and dropped. Start times are running sums of the delays, both here
 * and in the lookup by time.
 */
#include "support/gif_frames.h"

#include <gif_lib.h>

#include <cstring>

namespace testing_support {

int GifMovie::TotalDelay() const {
  int total = 0;
  for (const GifFrame& f : frames) total += f.delay;
  return total;
}

// A frame covers its start but not its end: with delays 10 and 20, time 9 gives the first frame
// and 10 the second. Times past the end give the last frame, looping or not, and a frame of delay
// 0 is passed over unless it is last. The movie needs at least one frame.
const GifFrame& GifMovie::At(int hundredths) const {
  int start = 0;
  for (const GifFrame& f : frames) {
    if (hundredths < start + f.delay) return f;
    start += f.delay;
  }
  return frames.back();
}

bool ReadGif(const std::filesystem::path& path, GifMovie& movie, std::string& error, const GifVisitor& each) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) {
    error = GifErrorString(code);
    return false;
  }
  auto fail = [&](const std::string& why) {
    error = why;
    DGifCloseFile(gif, &code);
    return false;
  };
  if (DGifSlurp(gif) != GIF_OK) return fail(GifErrorString(gif->Error));
  // Anything from an earlier read is dropped here; a failure further down leaves the movie partly
  // filled.
  movie = GifMovie{};
  movie.width = gif->SWidth;
  movie.height = gif->SHeight;
  for (int i = 0; i < gif->ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = gif->ExtensionBlocks[i];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
      movie.loops = true;
    }
  }
  // The canvas starts black, or in the background colour when the global colour map has that
  // entry.
  std::vector<uint8_t> screen(static_cast<size_t>(movie.width) * movie.height * 3, 0);
  int start = 0;
  if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType c = gif->SColorMap->Colors[gif->SBackGroundColor];
    for (size_t p = 0; p < screen.size(); p += 3) {
      screen[p] = c.Red, screen[p + 1] = c.Green, screen[p + 2] = c.Blue;
    }
  }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    // The loop block comes before the first image, with its extensions.
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
        movie.loops = true;
      }
    }
    // These values stand for a frame without a graphics control block: no delay and no transparent
    // colour.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    if (control.DisposalMode != DISPOSE_DO_NOT && control.DisposalMode != DISPOSAL_UNSPECIFIED) {
      return fail("frame " + std::to_string(i) + " has disposal " + std::to_string(control.DisposalMode));
    }
    // A frame's own colour map takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (map == nullptr) return fail("frame " + std::to_string(i) + " has no colours");
    if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > movie.width || d.Top + d.Height > movie.height) {
      return fail("frame " + std::to_string(i) + " lies outside the screen");
    }
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
        // Transparent pixels leave the earlier frames showing. The test comes before the range
        // check, so a transparent index may lie beyond the map.
        if (index == control.TransparentColor) continue;
        if (index >= map->ColorCount) return fail("frame " + std::to_string(i) + " uses a colour it lacks");
        const GifColorType c = map->Colors[index];
        uint8_t* p = &screen[(static_cast<size_t>(d.Top + y) * movie.width + d.Left + x) * 3];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
      }
    }
    GifFrame frame;
    frame.delay = control.DelayTime;
    frame.left = d.Left, frame.top = d.Top, frame.width = d.Width, frame.height = d.Height;
    frame.rgb = screen;
    if (each) {
      // The visitor must copy what it wants to keep, since the pixels are cleared right after the
      // call.
      each(frame, start);
      frame.rgb.clear();
    }
    start += frame.delay;
    movie.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &code);
  if (movie.frames.empty()) {
    error = "no frames";
    return false;
  }
  return true;
}

}  // namespace testing_support
