#!/usr/bin/env bash
# Outputs of a real window under Xvfb written to a pipe whose reader has
# gone: the trace, the recording and the video, each to `head -c 1`, which
# leaves after the first byte (a screenshot, written whole at the end, fits
# in the pipe before its reader leaves). The window stays, Escape
# ends the shell through its own shutdown (tmp/ emptied) and the status is 4
# with the output named. One window for each, side by side on one display.
#   window_outputs.sh TRESKO_BINARY SOURCE_DIR
set -u
binary=$(realpath "$1")
source=$(realpath "$2")
skip() { echo "SKIPPED: $*"; exit 77; }
. "$source/tests/hosts/sdl/xvfb.sh"
need_tools Xvfb xdotool head

work=$(mktemp -d "${TMPDIR:-/tmp}/tresko-outputs.XXXXXX")
xvfb=""
cleanup() {
  # Only a shell that has not ended (its status not yet written) is stopped.
  for pid in "$work"/*.pid; do
    [ -f "$pid" ] && [ ! -f "${pid%.pid}.status" ] && kill -9 "$(cat "$pid")" 2>/dev/null
  done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work/xvfb.log" 1400x1000
[ -n "$xvfb" ] || skip "Xvfb cannot run here: $(tail -n 3 "$work/xvfb.log" 2>/dev/null)"

# option | what standard error says of it
cases=(
  "--trace|the trace /dev/stdout could not be written: Broken pipe"
  "--record|the recording /dev/stdout could not be written: Broken pipe"
  "--video|video /dev/stdout: Write failed (disk full?)"
)
for c in "${cases[@]}"; do
  option=${c%%|*}
  dir="$work/start${option#--}"
  cp -r "$source/demo" "$dir"
  # The shell's status goes to a file: its standard output is the pipe.
  ( (cd "$dir" && echo $BASHPID >"$dir.pid" && SDL_AUDIODRIVER=dummy exec "$binary" "$option" /dev/stdout \
      2>"$dir.err"); echo $? >"$dir.status.part" && mv "$dir.status.part" "$dir.status") | head -c 1 >/dev/null &
done

failures=0
for c in "${cases[@]}"; do
  option=${c%%|*}
  name="start${option#--}"
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name "^tresko - $name\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: $option: no window: $(cat "$work/$name.err")"; failures=$((failures + 1)); }
  eval "window_${name}=$window"
done
sleep 11  # start-up; the trace's, the recording's and the video's pipes have gone by now
for c in "${cases[@]}"; do
  option=${c%%|*}
  name="start${option#--}"
  eval "window=\$window_${name}"
  [ -n "$window" ] && xdotool key --window "$window" Escape
done
for c in "${cases[@]}"; do
  option=${c%%|*}
  for _ in $(seq 150); do
    [ -f "$work/start${option#--}.status" ] && break
    sleep 0.1
  done
done

for c in "${cases[@]}"; do
  option=${c%%|*}
  message=${c#*|}
  dir="$work/start${option#--}"
  status=$(cat "$dir.status" 2>/dev/null)
  left=$(ls "$dir/tmp")
  if [ "$status" != 4 ]; then
    echo "FAILED: $option: exit status ${status:-none}, not 4: $(cat "$dir.err")"
  elif ! grep -qxF "tresko: $message" "$dir.err" || ! grep -qxF "tresko: the run itself ended with status 0" "$dir.err"; then
    echo "FAILED: $option: standard error says: $(cat "$dir.err")"
  elif [ -n "$left" ]; then
    echo "FAILED: $option: tmp/ holds $left"
  else
    echo "passed: $option"
    continue
  fi
  failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || exit 1
echo "PASSED: every output to a pipe without a reader ends with status 4, the shell shut down"
