// The plain way. Every fast path and every rest is a hint that promises what its plain way
// gives: the same pictures at every refresh, the same files, the same trace
// and machine time. In the plain way every one of them is left out: the
// rests, the bulk column, row and glyph writes, the capture's gathering and
// the put's decoded images, the scroll's capture and put in one, the drag's
// idle put, the number items read many at a time, the file layer's opening
// of a name as spelled, the image files written in place and the binary
// files' window, the frame's changed rows, the hosts' changed pixels and
// their lead to show an input's answer (hosts/pacer.h).
// The whole-system tests run both ways and must see no difference.
#pragma once

namespace pc {

// Whether the plain way is taken. Asked by each fast path as it begins and
// by the machine as it boots; off unless TRESKO_PLAIN_WAY is set (to
// anything but 0) in the environment.
bool PlainWay();
// Takes the plain way, or the fast one, from the next fast path on. Called
// by tests, a benchmark and a fuzz target, before the machine boots.
void SetPlainWay(bool plain);

}  // namespace pc
