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
