#!/usr/bin/env bash
# The shell in a real window under Xvfb, driven by real X input (xdotool)
# and checked by grabs of the window (xwd): one session per row of the table
# at the end, each on a copy of the bundled desktop and a display of its own.
#   real_window.sh TRESKO_BINARY SOURCE_DIR
# TRESKO_GRABS sets how many grabs look for the pointer at each place (10);
# TRESKO_KEEP_RECORDING names a file to keep the recorded session in (as
# tests/recordings/window-session.rec was made).
set -u
binary=$1
source=$2
grabs=${TRESKO_GRABS:-10}
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
. "$here/xvfb.sh"
need_tools Xvfb xdotool xwd python3

work=$(mktemp -d "${TMPDIR:-/tmp}/tresko-window.XXXXXX")
xvfb=""
shell=""
failures=0
cleanup() {
  [ -n "$shell" ] && kill -9 "$shell" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $session: $*"
  failures=$((failures + 1))
  return 1
}

# A display of SIZE (WIDTHxHEIGHT) on the first free number from 90.
start_display() {
  start_xvfb "$work/xvfb.log" "$1"
  [ -n "$xvfb" ]
}

stop_display() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  xvfb=""
}

# Starts the shell on a fresh copy of demo/ with a trace; waits for its window.
#   start_shell CONFIG_MODE [OPTIONS...]
start_shell() {
  local mode=$1
  shift
  rm -rf "$work/start"
  cp -r "$source/demo" "$work/start"
  if [ "$mode" != 12 ]; then
    sed -i "0,/^12\r\?$/s//$mode/" "$work/start/tresko.ini"
  fi
  (cd "$work/start" && XDG_PICTURES_DIR="$work/pictures" SDL_AUDIODRIVER=dummy \
     exec "$binary" --trace "$work/trace.txt" "$@" >"$work/err.log" 2>&1) &
  shell=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^tresko - start$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    kill -0 "$shell" 2>/dev/null || { fail "ended early: $(cat "$work/err.log")"; return 1; }
    sleep 0.1
  done
  fail "no window titled 'tresko - start'"
}

# Waits until the trace has a line ending in TEXT (at most SECONDS).
wait_trace() {
  for _ in $(seq $((${2:-20} * 20))); do
    grep -q -- "$1\$" "$work/trace.txt" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the trace never showed '$1'"
}

# The desktop is up once the listing file has gone.
wait_desktop() { wait_trace 'DIRLIST.TXT' 20 && sleep 0.5; }

grab() { xwd -id "$window" -silent >"$work/$1.xwd" || fail "cannot grab the window"; }
pixel() { python3 "$here/xhelp.py" pixels "$work/$1.xwd" "$2,$3"; }
arrow() { python3 "$here/xhelp.py" arrow "$work/$1.xwd" "$2" "$3"; }
size_of() { python3 "$here/xhelp.py" size "$work/$1.xwd"; }

# In N grabs with the X pointer at (X, Y) of the window, the arrow is at it.
pointer_seen() {
  local what=$1 x=$2 y=$3 seen=0
  xdotool mousemove --window "$window" "$x" "$y"
  # A slow build (the sanitizers') may take a while to show the move.
  for _ in $(seq 50); do
    grab p
    arrow p "$x" "$y" && break
    sleep 0.1
  done
  for i in $(seq "$grabs"); do
    grab p
    arrow p "$x" "$y" && seen=$((seen + 1))
    sleep 0.03
  done
  echo "pointer $what: in $seen of $grabs grabs"
  [ "$seen" -eq "$grabs" ] || fail "the pointer $what was in $seen of $grabs grabs"
}

# Ends the shell with SIGNAL (or "close": the window's close button) and
# checks the normal shutdown: status 0, the message, "exit 0", tmp/ empty.
end_shell() {
  if [ "$1" = close ]; then
    python3 "$here/xhelp.py" close "$window"
  else
    kill "-$1" "$shell"
  fi
  for _ in $(seq 100); do
    kill -0 "$shell" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$shell" 2>/dev/null && { fail "did not end after $1"; kill -9 "$shell"; }
  wait "$shell"
  local status=$?
  shell=""
  [ "$status" -eq 0 ] || fail "exit status $status after $1: $(cat "$work/err.log")"
  grep -q 'print p l e a s e    w a i t \. \. \.$' "$work/trace.txt" || fail "no shutdown message after $1"
  [ "$(tail -n 1 "$work/trace.txt" | cut -d' ' -f2-)" = "exit 0" ] || fail "the trace does not end with exit 0"
  local left
  left=$(find "$work/start/tmp" -maxdepth 1 -type f ! -name '.*' | wc -l)
  [ "$left" -eq 0 ] || fail "tmp/ still holds $left files after $1"
}

beeps() { grep -c ' beep$' "$work/trace.txt"; }

# ---- The sessions ----

# What is drawn before a pause shows during it; the pointer is seen over the
# desktop, over a window and during a drag; a click of no length at all
# registers; closing the window in the middle of a drag ends the shell.
session_pointer_and_clicks() {
  start_display 1024x768 || skip "Xvfb cannot run here: $(tail -n 3 "$work/xvfb.log" 2>/dev/null)"
  start_shell 12 || return
  wait_trace 'print mouse found' || return
  sleep 0.3  # well inside the one-second pause that follows it
  grab text
  # The text screen's second row, 40 rows down in the 640 x 480 window.
  python3 "$here/xhelp.py" lit "$work/text.xwd" 0 56 88 72 || fail "'mouse found' is not shown during the pause after it"
  wait_desktop || return
  pointer_seen "over the desktop" 330 60
  pointer_seen "over a window" 300 250
  local before
  before=$(beeps)
  xdotool mousemove --window "$window" 600 200 click 1  # takes the focus from the welcome window
  sleep 1.5
  xdotool mousemove --window "$window" 45 135 click 1  # the COLOURS icon
  sleep 0.5
  [ "$(beeps)" -eq $((before + 2)) ] || fail "xdotool click did not register twice: $(($(beeps) - before)) beeps"
  # Its window opens at (300, 40) after the two one-second pauses that follow an icon.
  local opened=""
  for _ in $(seq 30); do
    sleep 0.25
    grab open
    [ "$(pixel open 450 50)" = "255,255,85" ] && opened=1 && break
  done
  [ -n "$opened" ] || { fail "the icon's window did not open"; return; }
  xdotool mousemove --window "$window" 400 50 click 1  # picks it up by its title bar
  sleep 0.3
  xdotool mousemove --window "$window" 420 90
  sleep 0.2
  pointer_seen "during a drag" 430 100
  end_shell close
  grep -q 'back 2$' "$work/trace.txt" || fail "the dragged window's file was not deleted"
  stop_display
}

# Any window size in both display modes, and the host keys.
session_sizes() {
  local mode=$1
  start_display 1024x768 || return
  start_shell "$mode" || return
  wait_desktop || return
  local size
  # (Without a window manager X keeps the window inside the screen: at most
  # 832 x 624 from where it opens.)
  for size in 500x400 320x240 700x100 100x600 800x600 640x480; do
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    sleep 0.5
    kill -0 "$shell" 2>/dev/null || { fail "ended at the size $size"; return; }
    grab sized
    local width=${size%x*} height=${size#*x}
    [ "$(size_of sized)" = "$size" ] || fail "the window is $(size_of sized), not $size"
    python3 "$here/xhelp.py" lit "$work/sized.xwd" 0 0 $((width - 1)) $((height - 1)) ||
      fail "nothing drawn at the size $size"
  done
  echo "mode $mode: window sizes 500x400 320x240 700x100 100x600 800x600 640x480 drawn"
  if [ "$mode" = 12 ]; then
    # Full screen needs a window manager to ask; the dummy-driver tests see
    # it switch. Here the shell must only not take the key.
    xdotool key --window "$window" alt+Return
    xdotool key --window "$window" alt+Return
    xdotool key --window "$window" ctrl+F5
    sleep 0.5
    # In the user's pictures folder, which outlives the start directory.
    [ -f "$work/pictures/tresko/capture-0001.png" ] || fail "Ctrl+F5 wrote no capture"
    grep -q "$work/pictures/tresko/capture-0001.png" "$work/err.log" ||
      fail "Ctrl+F5 did not say where the capture went: $(cat "$work/err.log")"
    end_shell TERM
  else
    end_shell INT
  fi
  stop_display
}

# The window opens at the largest whole scale that fits the screen, unless
# --scale says otherwise.
session_first_size() {
  start_display 1920x1080 || return
  start_shell 12 || return
  grab first
  [ "$(size_of first)" = 1280x960 ] || fail "on a 1920 x 1080 screen the window opens at $(size_of first)"
  end_shell TERM
  start_shell 12 --scale 1 || return
  grab asked
  [ "$(size_of asked)" = 640x480 ] || fail "with --scale 1 the window opens at $(size_of asked)"
  end_shell TERM
  echo "first size: 1280x960 on a 1920 x 1080 screen, 640x480 with --scale 1"
  stop_display
}

# A full screen smaller than the picture. Without a window manager nobody
# moves the window onto the screen: done here as one would.
session_small_screen() {
  start_display 400x300 || return
  start_shell 12 --fullscreen || return
  xdotool windowmove "$window" 0 0 windowsize "$window" 400 300
  wait_desktop || return
  grab full
  [ "$(size_of full)" = 400x300 ] || fail "the full screen is $(size_of full), not 400x300"
  python3 "$here/xhelp.py" lit "$work/full.xwd" 0 0 399 299 || fail "nothing drawn on the 400 x 300 screen"
  end_shell HUP
  stop_display
}

# A session recorded in the window replays headless, the other way (the
# plain way after the fast one, the fast after the plain: TRESKO_PLAIN_WAY),
# to the same trace, the same refreshes (the recording's checksums), the
# same last screen and the same recording.
session_record_replay() {
  start_display 1024x768 || return
  start_shell 12 --record "$work/window.rec" --screenshot "$work/window.png" || return
  wait_desktop || return
  xdotool mousemove --window "$window" 600 200 click 1  # the focus away from the welcome window
  sleep 1.5
  xdotool mousemove --window "$window" 45 135 click 1  # COLOURS: its window opens at (300, 40)
  sleep 3
  xdotool mousemove --window "$window" 400 50 click 1  # picked up by the title bar
  sleep 0.3
  xdotool mousemove --window "$window" 450 100
  sleep 0.3
  xdotool mousemove --window "$window" 470 120
  sleep 0.3
  xdotool click 1  # put down 70 pixels right and down
  sleep 1.5
  xdotool mousemove --window "$window" 480 120 click 3  # closed by its title bar
  sleep 1.5
  xdotool key --window "$window" Escape
  for _ in $(seq 100); do
    kill -0 "$shell" 2>/dev/null || break
    sleep 0.1
  done
  wait "$shell"
  local status=$?
  shell=""
  [ "$status" -eq 0 ] || { fail "the recorded session ended with $status: $(cat "$work/err.log")"; return; }
  grep -q 'back 2$' "$work/trace.txt" || fail "the icon's window never opened"
  [ -n "${TRESKO_KEEP_RECORDING:-}" ] && cp "$work/window.rec" "$TRESKO_KEEP_RECORDING"
  mv "$work/trace.txt" "$work/window-trace.txt"
  rm -rf "$work/start"
  cp -r "$source/demo" "$work/start"  # the same place: the trace names it
  local other=1
  [ -n "${TRESKO_PLAIN_WAY:-}" ] && [ "$TRESKO_PLAIN_WAY" != 0 ] && other=0
  (cd "$work/start" && TRESKO_PLAIN_WAY=$other "$binary" --headless --events "$work/window.rec" \
     --trace "$work/trace.txt" --record "$work/replay.rec" --screenshot "$work/replay.png" >"$work/err.log" 2>&1) ||
    fail "the replay ended with $?: $(cat "$work/err.log")"
  cmp -s "$work/window-trace.txt" "$work/trace.txt" ||
    fail "the traces differ: $(diff "$work/window-trace.txt" "$work/trace.txt" | head -n 4)"
  cmp -s "$work/window.png" "$work/replay.png" || fail "the last screens differ"
  cmp -s "$work/window.rec" "$work/replay.rec" || fail "the replay's own recording differs"
  grep -q 'refreshes compared with the recording, 0 differ' "$work/err.log" || fail "$(cat "$work/err.log")"
  echo "recorded session, replayed the other way: $(grep -vc -e ' check ' -e '^#' -e '^start-time' "$work/window.rec") events," \
       "$(grep -o '[0-9]* refreshes compared' "$work/err.log"), $(wc -l <"$work/trace.txt") trace lines: all equal"
  stop_display
}

# The headless host ends through the shutdown on a signal too.
session_headless_signal() {
  rm -rf "$work/start"
  cp -r "$source/demo" "$work/start"
  # An idle desktop would rest through its virtual time at once: a script
  # that prints keeps the run going until the signal comes.
  printf 'newwin 0 100 80 busy\ntop\nprint x\ngoto top\n' >"$work/start/desk/boot.txt"
  : >"$work/trace.txt"
  (cd "$work/start" && exec "$binary" --headless --max-time 1000000 --trace "$work/trace.txt" >"$work/err.log" 2>&1) &
  shell=$!
  wait_desktop || return
  end_shell TERM
}

# Without a display the window is refused at once, quietly.
session_no_display() {
  rm -rf "$work/start"
  cp -r "$source/demo" "$work/start"
  (cd "$work/start" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$binary" >"$work/err.log" 2>&1)
  local status=$?
  [ "$status" -eq 2 ] || fail "exit status $status, not 2"
  [ "$(wc -l <"$work/err.log")" -eq 1 ] || fail "more than one line on stderr: $(cat "$work/err.log")"
  grep -q -- '--headless' "$work/err.log" || fail "the message does not mention --headless: $(cat "$work/err.log")"
  # A display named where no X server answers is named in the message.
  (cd "$work/start" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:1999 timeout 20 "$binary" >"$work/err.log" 2>&1)
  status=$?
  [ "$status" -eq 2 ] || fail "with no X server: exit status $status, not 2"
  [ "$(cat "$work/err.log")" = "tresko: cannot open a window: no X server answers at DISPLAY=:1999; start the shell \
where a display runs, or use --headless" ] || fail "with no X server: $(cat "$work/err.log")"
}

for session in "session_pointer_and_clicks" "session_sizes 12" "session_sizes 7" "session_first_size" \
               "session_small_screen" "session_record_replay" "session_headless_signal" "session_no_display"; do
  $session
  [ -n "$shell" ] && { kill -9 "$shell" 2>/dev/null; wait "$shell" 2>/dev/null; shell=""; }
  stop_display
done
[ "$failures" -eq 0 ] || { echo "FAILED: $failures checks"; exit 1; }
echo "PASSED"
