#!/usr/bin/env bash
# Starts tresko with its window under Xvfb on a copy of the bundled desktop,
# clicks an icon with the real pointer, checks that the icon's window opens,
# then ends the shell with Escape: exit status 0 and nothing left in tmp/.
#   real_window.sh TRESKO_BINARY SOURCE_DIR
set -u
binary=$1
source=$2
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (.ci/run installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tresko-window.XXXXXX")
xvfb=""
shell=""
cleanup() {
  [ -n "$shell" ] && kill "$shell" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
    export DISPLAY=":$n"
    break
  fi
  kill "$xvfb" 2>/dev/null
  xvfb=""
done
[ -n "$xvfb" ] || skip "Xvfb cannot run here: $(tail -n 3 "$work/xvfb.log" 2>/dev/null)"

cp -r "$source/demo" "$work/start"
cd "$work/start"
SDL_AUDIODRIVER=dummy "$binary" >"$work/out.log" 2>&1 &
shell=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "^tresko" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$shell" 2>/dev/null || fail "tresko ended early: $(cat "$work/out.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"

# The colour of one pixel of the window's picture, as "r,g,b".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
shot() { import -window "$window" "$work/$1.png" || fail "cannot take a screenshot"; }
click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.4  # long enough for a pass to see it on a busy machine, short of a second press
  xdotool mouseup 1
}

sleep 10  # start-up: about nine seconds of messages and pauses
shot before
# The "colours" window opens at (300, 40); its title bar is yellow inside.
[ "$(pixel "$work/before.png" 450 50)" != "255,255,85" ] || fail "the title bar is there before the click"
click 600 200   # takes the focus from the welcome window
sleep 1.5
click 45 135    # the COLOURS icon
# Its window opens after the two one-second pauses that follow an icon click.
for _ in $(seq 30); do
  sleep 0.5
  shot after
  [ "$(pixel "$work/after.png" 450 50)" = "255,255,85" ] && break
done
[ "$(pixel "$work/after.png" 450 50)" = "255,255,85" ] || fail "no yellow title bar at (450, 50): $(pixel "$work/after.png" 450 50)"
[ "$(pixel "$work/after.png" 450 150)" = "170,170,170" ] || fail "no grey window body at (450, 150)"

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
left=$(find tmp -maxdepth 1 -type f ! -name '.*' | wc -l)
[ "$left" -eq 0 ] || fail "tmp/ still holds $left files"
echo "PASSED"
