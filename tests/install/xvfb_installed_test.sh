#!/usr/bin/env bash
# The installed program (cmake --install into a fresh prefix) started through its link in bin from
# another folder, under a virtual X server, with two files named relative to that folder, as a
# file manager's "Open with" does: its window must carry the edition's name (the edition file was
# found beside the resolved executable) and show the input list with both files.
# Exit code 77 means "skipped" (tools missing on this machine).
# Usage: xvfb_installed_test.sh <build folder>
set -u
here=$(dirname "$(readlink -f "$0")")

if [ "${1:-}" = "--inside" ]; then
  exe="$2"; work="$3"
  VX_TMP="$work/tmp"
  mkdir -p "$VX_TMP"
  # shellcheck source-path=SCRIPTDIR source=../wizard/xvfb_drive.sh
  . "$here/../wizard/xvfb_drive.sh"

  fail() {
    echo "FAIL: $*"
    kill "$VX_PID" 2> /dev/null
    echo "--- program output"; cat "$work/program.log"
    exit 1
  }

  cd "$work/media" || fail "no media folder"
  vx_start "$exe" "$work/program.log" "Holiday.avi" "Concert.mp3" || fail "no window appeared"
  title=$(xdotool getwindowname "$VX_WID")
  [ "$title" = "Vantorix Video Converter" ] || fail "the window is named \"$title\": the edition file was not found"
  vx_wait_painted "$VX_WID" 10 || fail "the window stays blank"
  vx_wait_heading "Select the videos" 20 || fail "not on the input list"
  # The slides' first lines, right of their thumbnails: the file names.
  vx_wait_text "Holiday.*Concert" 30 340 84 290 176 || fail "the files were not both listed"
  for wid in $(vx_other_windows); do fail "unexpected window \"$(xdotool getwindowname "$wid")\""; done
  vx_close || fail "closing"
  exit 0
fi

build="${1:?build folder}"
for tool in xvfb-run xdotool xwd xwdtopnm pamcut pamscale pnmtopng ppmhist tesseract ffmpeg timeout; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
mkdir -p "$work/home" "$work/config" "$work/media"
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t 2 -c:v mpeg4 -c:a mp2 "$work/media/Holiday.avi" &&
  ffmpeg -v error -f lavfi -i sine=frequency=523:sample_rate=44100 -t 2 -c:a libmp3lame "$work/media/Concert.mp3" ||
  { echo "FAIL: no test media"; exit 1; }

mkdir -m 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
export LSAN_OPTIONS="suppressions=$here/../wizard/lsan_system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$here/../wizard/tsan_system.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# Away from the other X tests' display numbers: "-a" alone races when they start together.
timeout -k 10 120 xvfb-run -a -n $((200 + RANDOM % 400)) -s "-screen 0 1280x1024x24" \
  bash "$0" --inside "$work/prefix/bin/vantorix" "$work"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: the run ended with $rc"; exit 1; }
echo "PASS: $work/prefix/bin/vantorix opened Holiday.avi and Concert.mp3"
