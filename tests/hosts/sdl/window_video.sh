#!/usr/bin/env bash
# Records a session in a real window under Xvfb with --video: the X pointer
# is moved onto the desktop and Escape ends the shell. The GIF shows the
# pointer where the window showed it, and its frames add up to the run's
# machine time.
#   window_video.sh TRESKO_BINARY SOURCE_DIR
set -u
binary=$1
source=$2
fail() { echo "FAILED: $*"; exit 1; }
. "$source/tests/hosts/sdl/xvfb.sh"
need_tools Xvfb xdotool convert identify

xvfb_session video

cp -r "$source/demo" "$work/start"
cd "$work/start"
SDL_AUDIODRIVER=dummy "$binary" --video "$work/session.gif" --trace "$work/trace.txt" >"$work/out.log" 2>&1 &
shell=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^tresko - start$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$shell" 2>/dev/null || fail "tresko ended early: $(cat "$work/out.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"

sleep 10  # start-up: about nine seconds of messages and pauses
xdotool mousemove --window "$window" 300 300
sleep 1.5
xdotool key --window "$window" Escape
for _ in $(seq 150); do
  kill -0 "$shell" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$shell" 2>/dev/null && fail "tresko did not end after Escape"
wait "$shell"
status=$?
shell=""
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/out.log")"
[ -s "$work/session.gif" ] || fail "no video: $(cat "$work/out.log")"

# The frames' delays add up to the run's machine time from the first
# refresh, which comes within a few hundredths of the start.
total=$(identify -format '%T\n' "$work/session.gif" | awk '{s += $1} END {print s}')
end=$(awk '/ exit 0$/ {print int($1 * 100 + 0.5)}' "$work/trace.txt")
[ -n "$end" ] || fail "no exit in the trace: $(tail -n 3 "$work/trace.txt")"
[ $((total - end)) -le 2 ] && [ $((end - total)) -le 10 ] || fail "the frames last $total hundredths, the run $end"

# The arrow at (300, 300) on the desktop: its black tip, and two rows down
# black, white, black.
colours=$(convert "$work/session.gif" -coalesce -format \
  '%[fx:int(255*p{300,300}.r)],%[fx:int(255*p{300,300}.g)],%[fx:int(255*p{300,300}.b)] %[fx:int(255*p{300,302}.r)] %[fx:int(255*p{301,302}.r)],%[fx:int(255*p{301,302}.g)],%[fx:int(255*p{301,302}.b)] %[fx:int(255*p{302,302}.r)]\n' \
  info:) || fail "cannot read the video"
frames=$(echo "$colours" | wc -l)
found=$(echo "$colours" | grep -n -x '0,0,0 0 255,255,255 0' | head -n 1 | cut -d: -f1)
[ -n "$found" ] || fail "none of the $frames frames shows the pointer at (300, 300)"
echo "PASSED: $frames frames, $total hundredths; the pointer from frame $found on"
