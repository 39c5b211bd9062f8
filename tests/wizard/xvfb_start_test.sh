#!/usr/bin/env bash
# Starts the program under a virtual X server with a fresh home, waits for its window, takes a
# screenshot (it must not be blank), closes the window through its close button and checks that
# the settings file was written. Exit code 77 means "skipped" (no X tools on this machine).
# Usage: xvfb_start_test.sh <folder of the executable>
set -u

if [ "${1:-}" = "--inside" ]; then
  exe="$2"; work="$3"
  "$exe" > "$work/program.log" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 1 150); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$wid" ]; then
    echo "FAIL: no window appeared"; cat "$work/program.log"; kill "$pid" 2>/dev/null; exit 1
  fi
  # The whole screen: a shaped window reads back empty on its own. The empty screen is black,
  # so only the program's pixels bring variety into the pixel data (the header is skipped).
  # The first paint may land a little after the window maps, so look a few times.
  colours=0
  for _ in $(seq 1 40); do
    xwd -silent -root > "$work/shot.xwd"
    colours=$(tail -c $((1280 * 1024 * 4)) "$work/shot.xwd" | od -An -tx1 -v | tr -s ' ' '\n' | sort -u | wc -l)
    [ "$colours" -ge 32 ] && break
    sleep 0.25
  done
  echo "screenshot: $(stat -c %s "$work/shot.xwd") bytes, $colours distinct byte values"
  if [ "$colours" -lt 32 ]; then
    echo "FAIL: the window looks blank"; kill "$pid"; exit 1
  fi

  # The skinned close button sits near the top right corner; without a skin use Alt+F4 and Yes.
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 12)) click 1
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "close button did not close the window; trying Alt+F4"
    xdotool key --window "$wid" alt+F4
    sleep 1
    xdotool key Return
  fi
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program did not close"; kill "$pid"; exit 1
  fi
  wait "$pid" || { echo "FAIL: the program ended with $?"; cat "$work/program.log"; exit 1; }
  exit 0
fi

bin="${1:?folder of the executable}"
for tool in xvfb-run xdotool xwd; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
[ -x "$bin/vantorix" ] || { echo "FAIL: $bin/vantorix missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
# For sanitizer builds: the session bus library keeps a buffer to the end.
export LSAN_OPTIONS="suppressions=$(dirname "$(readlink -f "$0")")/lsan_system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$bin/vantorix" "$work"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: program run ended with $rc"; exit 1; }

settings=$(find "$work/config" -name system.dat | head -n 1)
if [ -z "$settings" ] || ! grep -q '^\[Form\]' "$settings"; then
  echo "FAIL: system.dat with the window placement was not written"; find "$work/config"; exit 1
fi
echo "PASS: $settings"
