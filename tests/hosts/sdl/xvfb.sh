# Sourced by the real-window tests and tools. start_xvfb LOG [SIZE] starts
# Xvfb with a screen of SIZE (WIDTHxHEIGHT, 1024x768) on a free display,
# exports DISPLAY and sets xvfb to its process id; xvfb stays empty when none
# could start (LOG says why). Xvfb picks the display itself and names it once
# it accepts connections, so tests started at the same time never take each
# other's.
start_xvfb() {
  local log=$1 size=${2:-1024x768} named
  xvfb=""
  named=$(mktemp "${TMPDIR:-/tmp}/tresko-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$named" >"$log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$named" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$named" ] && kill -0 "$xvfb" 2>/dev/null; then
    export DISPLAY=":$(head -n 1 "$named")"
  else
    kill "$xvfb" 2>/dev/null
    xvfb=""
  fi
  rm -f "$named"
}

# need_tools TOOL...: skips the test (status 77) unless every TOOL is on PATH.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (tools/test installs it)"
      exit 77
    fi
  done
}

# xvfb_session NAME [SIZE]: a scratch folder in work, a display of its own
# (skipping the test where Xvfb cannot run), and a trap that stops the
# shell (its process id in shell), Xvfb and removes work at the end.
xvfb_session() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/tresko-$1.XXXXXX")
  xvfb=""
  shell=""
  trap '[ -n "$shell" ] && kill "$shell" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
  start_xvfb "$work/xvfb.log" "${2:-1024x768}"
  if [ -z "$xvfb" ]; then
    echo "SKIPPED: Xvfb cannot run here: $(tail -n 3 "$work/xvfb.log" 2>/dev/null)"
    exit 77
  fi
}
