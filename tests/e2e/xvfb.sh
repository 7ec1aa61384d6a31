# Sourced by the real-window tests. start_xvfb LOG FIRST LAST [SIZE] starts
# Xvfb with a screen of SIZE (WIDTHxHEIGHT, 1024x768) on the first display
# from FIRST to LAST that is free and answers, exports DISPLAY and sets xvfb
# to its process id; xvfb stays empty when none could start (LOG says why).
start_xvfb() {
  local log=$1 size=${4:-1024x768} n
  xvfb=""
  for n in $(seq "$2" "$3"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
      DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
      export DISPLAY=":$n"
      return
    fi
    kill "$xvfb" 2>/dev/null
    xvfb=""
  done
}
