#!/usr/bin/env bash
# tresko --watch in a real window under Xvfb, with changes made while it
# runs: a new script starts the shell again through its shutdown in the
# same window, at once, with the script started and its findings said; an
# editor's swap file does not start it again, a broken tresko.ini ends it
# with its run-time error and closes the window until the next change, and
# SIGTERM ends the watch as it ends the shell.
#   watch.sh TRESKO_BINARY SOURCE_DIR
set -u
binary=$1
source=$2
fail() { echo "FAILED: $*"; echo "--- stderr"; cat "$work/err.log" 2>/dev/null; exit 1; }
. "$source/tests/hosts/sdl/xvfb.sh"
need_tools Xvfb xdotool

xvfb_session watch

# Waits up to SECONDS for COMMAND to succeed.
within() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
starts() { grep -c 'print initialization\.\.\.\.' "$work/trace.txt" 2>/dev/null || echo 0; }
said() { grep -qF -- "$1" "$work/err.log"; }
window() { xdotool search --name '^tresko - start$' 2>/dev/null | head -n 1; }
shown() { [ -n "$(window)" ]; }
gone() { [ -z "$(window)" ]; }
started() { [ "$(starts)" -eq "$1" ]; }

cp -r "$source/demo" "$work/start"
cd "$work/start"
SDL_AUDIODRIVER=dummy "$binary" --watch --trace "$work/trace.txt" >"$work/out.log" 2>"$work/err.log" &
shell=$!
within 10 shown || fail "no window appeared"
first=$(window)
# The desktop is up after nine seconds of start-up.
within 20 grep -q ' mode 12$' "$work/trace.txt" || fail "the shell did not reach the graphics screen"
sleep 10

printf 'newwin 1 100 100 new\nPRINTX\n' >"$work/start/desk/new.txt"
within 10 said "tresko: desk/new.txt changed: the shell starts again" || fail "the new script started nothing"
within 10 started 2 || fail "the shell did not start again: $(starts) starts"
# Its start-up passes at the machine's speed and the new script is started
# from its icon (its second line traced as skipped once its window is
# open), well before the nine seconds of a start-up in real time; its
# findings are said as --check says them.
within 5 grep -q 'skip desk\\NEW.txt:2 PRINTX$' "$work/trace.txt" ||
  fail "the changed script was not started at once: $(tail -n 3 "$work/trace.txt")"
grep -qx 'desk/new.txt:2: `PRINTX` is no keyword, and no goto names this line: it is skipped (`print`?)' "$work/out.log" || fail "the changed script's findings were not said: $(cat "$work/out.log")"
# It went through its shutdown: the message, tmp emptied, then the new start.
sed -n '/p l e a s e/,$p' "$work/trace.txt" | grep -q 'delete .*back 1' || fail "no shutdown before the new start"
[ "$(window)" = "$first" ] || fail "the window was not kept"
grep -c 'changed' "$work/err.log" | grep -qx 1 || fail "more than one start for one change"

touch "$work/start/desk/.new.txt.swp"
sleep 2
[ "$(starts)" -eq 2 ] || fail "a hidden swap file started the shell again"

printf '13\n' >"$work/start/tresko.ini"
within 10 said "tresko: waiting for a change" || fail "a bad tresko.ini did not end the shell with its error"
said "Illegal function call: set display mode 13" || fail "the run-time error was not said"
within 5 gone || fail "the window stayed open while the watch waits"

cp "$source/demo/tresko.ini" "$work/start/tresko.ini"
within 10 started 4 || fail "the mended tresko.ini did not start the shell: $(starts) starts"
within 10 shown || fail "no window after the mended tresko.ini"

kill -TERM "$shell"
within 15 bash -c "! kill -0 $shell 2>/dev/null" || fail "SIGTERM did not end the watch"
wait "$shell"
status=$?
shell=""
[ "$status" -eq 0 ] || fail "exit status $status"
tail -n 1 "$work/trace.txt" | grep -q ' exit 0$' || fail "the trace ends: $(tail -n 1 "$work/trace.txt")"
echo "PASSED: $(starts) starts of the shell, $(grep -c 'changed' "$work/err.log") for changes"
