#!/usr/bin/env bash
# What a screen reader gets of the real program over AT-SPI: a private session bus with the
# accessibility bus on it, a virtual X server, the program started on a generated clip with Qt's
# accessibility bridge on, and atspi_walk.py walking its pages through the bus. Nothing here
# skips: a machine where the accessibility bus cannot start fails with the reason.
# Usage: xvfb_atspi_test.sh <folder of the executable>
set -u
here=$(dirname "$(readlink -f "$0")")
python=/usr/bin/python3 # the distribution's, which has the AT-SPI bindings

if [ "${1:-}" = "--inside" ]; then
  exe="$2"; work="$3"; launcher="$4"
  fail() {
    echo "FAIL: $*"
    [ -n "${pid:-}" ] && kill "$pid" 2> /dev/null
    echo "--- program output"; cat "$work/program.log" 2> /dev/null
    exit 1
  }
  # Asked without starting it: the session bus would start a launcher of its own.
  bus_up() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2> /dev/null | grep -q true
  }

  "$launcher" --launch-immediately > "$work/bus.log" 2>&1 &
  launcher_pid=$!
  for _ in $(seq 1 100); do
    bus_up && break
    kill -0 "$launcher_pid" 2> /dev/null || break
    sleep 0.2
  done
  bus_up || { cat "$work/bus.log"; fail "the accessibility bus did not start ($launcher)"; }
  # What a desktop sets when the user turns the screen reader on.
  dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true ||
    fail "the accessibility bus refused to be enabled"

  # For the link page's Paste; xclip serves it until the X server ends (and says so: silenced).
  link="https://www.youtube.com/watch?v=aaaaaaaaaaa"
  printf '%s' "$link" | xclip -selection clipboard 2> /dev/null || fail "xclip could not fill the clipboard"
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$exe" "$work/in/clip.avi" > "$work/program.log" 2>&1 &
  pid=$!
  "$python" "$here/atspi_walk.py" "$work/in/clip.avi" "$link" || fail "the walk over AT-SPI found faults (above)"
  # The walk ends by pressing the close button.
  for _ in $(seq 1 150); do kill -0 "$pid" 2> /dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2> /dev/null && fail "the close button did not close the program"
  wait "$pid" || fail "the program ended with $?"
  # Sanitizer builds report without changing the exit code when they recover.
  grep -Eq "runtime error:|Sanitizer" "$work/program.log" && fail "the sanitizer reported"
  exit 0
fi

bin="${1:?folder of the executable}"
launcher=""
for candidate in "$(command -v at-spi-bus-launcher)" /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && { launcher="$candidate"; break; }
done
[ -n "$launcher" ] || { echo "FAIL: no at-spi-bus-launcher: install at-spi2-core (scripts/install-deps.sh)"; exit 1; }
"$python" -c "import pyatspi" 2> /dev/null ||
  { echo "FAIL: $python cannot import pyatspi: install python3-pyatspi (scripts/install-deps.sh)"; exit 1; }
for tool in dbus-run-session dbus-send xvfb-run xclip ffmpeg timeout; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool missing (scripts/install-deps.sh installs it)"; exit 1; }
done
[ -x "$bin/vantorix" ] || { echo "FAIL: $bin/vantorix missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/in"
mkdir -m 700 "$work/runtime"
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t 1 -c:v mpeg4 -c:a libmp3lame "$work/in/clip.avi" ||
  { echo "FAIL: no test clip"; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
# The power-off service must never be reachable from a test.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
export LSAN_OPTIONS="suppressions=$here/lsan_system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$here/tsan_system.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# Away from the other X tests' display numbers: "-a" alone races when they start together.
timeout -k 10 240 dbus-run-session -- \
  xvfb-run -a -n $((200 + RANDOM % 400)) -s "-screen 0 1280x1024x24" bash "$0" --inside "$bin/vantorix" "$work" "$launcher"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: the run over AT-SPI ended with $rc"; exit 1; }
echo "PASS: every page read over AT-SPI as expected"
