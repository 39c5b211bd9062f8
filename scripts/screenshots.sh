#!/usr/bin/env bash
# Retakes the pictures of the wizard's pages in docs/screenshots/ (README.md shows them).
#
# Usage: scripts/screenshots.sh [folder of the executable] [folder for the pictures]
#        scripts/screenshots.sh --scaled [folder of the executable] [folder for the pictures]
#   --scaled takes only the mode and output pages at 1.5x and 2x on a 1920x1080 screen, and at 2x
#   on a 3840x2160 one (scale-*.png): on the smaller screen the program lowers 2x to what fits.
#   defaults: build/bin and docs/screenshots. It builds nothing: build the program and the tests
#   first (scripts/test.sh, or scripts/build.sh for the program alone: then the download pages are
#   not retaken). Needs the packages of scripts/install-deps.sh (Xvfb, xdotool, xclip, netpbm,
#   tesseract, ffmpeg).
#
# The program runs under a virtual X server with a fresh home and configuration and converts two
# generated files (a video clip and an MP3). The download pages come from a real download run
# against the test suite's double of the video service (tests/wizard/xvfb_download_test.sh).
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(dirname "$here")

if [ "${1:-}" = "--scaled-inside" ]; then
  exe="$2"; work="$3"; out="$4"; scale="$5"
  VX_TMP="$work/tmp-$scale"
  mkdir -p "$VX_TMP"
  # shellcheck source-path=SCRIPTDIR source=../tests/wizard/xvfb_drive.sh
  . "$root/tests/wizard/xvfb_drive.sh"
  export QT_SCALE_FACTOR="$scale"
  fail() {
    echo "screenshots: $*" >&2
    kill "$VX_PID" 2> /dev/null
    cat "$work/program.log" >&2
    exit 1
  }
  # The pages are laid out in logical pixels; the window's own ratio turns them into screen pixels.
  click_logical() {
    vx_click "$(awk -v v="$1" -v w="$VX_W" 'BEGIN { printf "%d", v * w / 760 }')" \
      "$(awk -v v="$2" -v w="$VX_W" 'BEGIN { printf "%d", v * w / 760 }')"
  }
  vx_start "$exe" "$work/program.log" || fail "the program did not start"
  vx_wait_painted "$VX_WID" 20 || fail "mode page"
  sleep 1
  vx_save_png "$out.png" || fail "no picture of the mode page"
  echo "$out.png"
  vx_close || fail "closing"

  VX_WID=""
  vx_start "$exe" "$work/program.log" "$HOME/Videos/Holiday at the sea.avi" "$HOME/Videos/Evening concert.mp3" ||
    fail "the program did not start with files"
  vx_wait_painted "$VX_WID" 20 || fail "input list"
  sleep 3
  click_logical "${VX_NEXT[@]}"
  sleep 1
  vx_save_png "$out-output.png" || fail "no picture of the output page"
  echo "$out-output.png"
  vx_close || fail "closing"
  exit 0
fi

if [ "${1:-}" = "--inside" ]; then
  exe="$2"; work="$3"; shots="$4"
  VX_TMP="$work/tmp"
  mkdir -p "$VX_TMP"
  # shellcheck source-path=SCRIPTDIR source=../tests/wizard/xvfb_drive.sh
  . "$root/tests/wizard/xvfb_drive.sh"

  fail() {
    echo "screenshots: $*" >&2
    kill "$VX_PID" 2> /dev/null
    cat "$work/program.log" >&2
    exit 1
  }
  shot() {
    vx_save_png "$shots/$1.png" || fail "no picture $1"
    echo "$shots/$1.png"
  }

  vx_start "$exe" "$work/program.log" || fail "the program did not start"
  vx_wait_heading "Welcome to" 20 || fail "mode page"
  shot 01-mode

  vx_click_word '^audio/video$' "${VX_PAGE[@]}" || fail "mode page: no convert choice"
  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Select the videos" 10 || fail "input list page"
  vx_click_word '^Add' "${VX_PAGE[@]}" || fail "input list page: no Add button"
  dialog=$(vx_wait_window "Open" 10) || fail "no open dialog"
  vx_focus "$dialog"
  # The folder first, then both names at once, as a user types them into the dialog.
  vx_type "$HOME/Videos"
  vx_key Return
  sleep 0.5
  vx_type '"Holiday at the sea.avi" "Evening concert.mp3"'
  vx_key Return
  vx_wait_gone "$dialog" 10 || fail "the open dialog stayed"
  vx_wait_text "concert" 30 340 174 290 86 || fail "the files were not added"
  shot 02-input-list

  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Select an output mode" 10 || fail "output page"
  vx_click $((VX_PAGE_LEFT + 110)) $((VX_PAGE_TOP + 60))
  vx_focus
  vx_key ctrl+a
  vx_type "$work/home/Videos/Converted"
  vx_click_word '^MP4$' "${VX_PAGE[@]}" || fail "output page: no MP4 button"
  sleep 0.3
  shot 03-output

  # The run is short: take the page while the first file is well under way (read from the
  # progress list's first row), or else a picture from the middle of the run.
  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Conversion information" 10 || fail "progress page"
  frames=0
  taken=""
  while vx_wait_heading "Conversion information" 1 2> /dev/null; do
    if [ -z "$taken" ] && grep -Eq 'Converting[^%]* [2-8][0-9]%' <<< "$(vx_text 205 95 520 40)"; then
      vx_save_png "$shots/04-progress.png" && taken=yes
    fi
    vx_save_png "$VX_TMP/progress-$frames.png" && frames=$((frames + 1))
    [ "$frames" -lt 400 ] || fail "the run did not end"
  done
  if [ -z "$taken" ]; then
    [ "$frames" -gt 0 ] || fail "no picture of the progress page"
    cp "$VX_TMP/progress-$((frames / 2)).png" "$shots/04-progress.png"
  fi
  echo "$shots/04-progress.png"

  vx_wait_heading "conversion is finished" 120 || fail "summary page"
  shot 05-summary

  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Welcome to" 10 || fail "Finish did not return to the mode page"
  vx_click_word '^YouTube$' "${VX_PAGE[@]}" || fail "mode page: no download choice"
  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Copy a YouTube link" 10 || fail "link page"

  # The log window opens beside the main window, so it is taken last.
  vx_click "${VX_LOG[@]}"
  log=$(vx_wait_window "Log" 10) || fail "no log window"
  # Taken at the size it opens with.
  vx_wait_painted "$log" 10 || fail "the log window stays blank"
  sleep 0.5
  vx_save_png "$shots/07-log.png" "$log" || fail "no picture of the log window"
  echo "$shots/07-log.png"

  vx_close || fail "closing"
  exit 0
fi

scaled=""
if [ "${1:-}" = "--scaled" ]; then
  scaled=yes
  shift
fi
bin="${1:-$root/build/bin}"
shots="${2:-$root/docs/screenshots}"
for tool in xvfb-run xdotool xwd xwdtopnm pamcut pamscale pnmtopng tesseract ffmpeg timeout; do
  command -v "$tool" > /dev/null || { echo "screenshots: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$bin/vantorix" ] || { echo "screenshots: $bin/vantorix missing; build it first (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d -t vantorix-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Videos" "$work/config" "$shots"
mkdir -m 700 "$work/runtime"
make_media() {
  ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 \
    -t 20 -c:v mpeg4 -q:v 4 -c:a libmp3lame "$work/home/Videos/Holiday at the sea.avi" &&
    ffmpeg -v error -f lavfi -i sine=frequency=523:sample_rate=44100 -t 12 -c:a libmp3lame -b:a 192k \
      "$work/home/Videos/Evening concert.mp3"
}
make_media || { echo "screenshots: ffmpeg could not make the media" >&2; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
if [ -n "$scaled" ]; then
  for run in "1.5 1920x1080 scale-1.5x" "2 1920x1080 scale-2x-on-1080p" "2 3840x2160 scale-2x"; do
    read -r scale screen name <<< "$run"
    rm -rf "$work/config"
    mkdir -p "$work/config"
    timeout -k 10 300 xvfb-run -a -n $((200 + RANDOM % 400)) -s "-screen 0 ${screen}x24 -noreset" \
      bash "$0" --scaled-inside "$bin/vantorix" "$work" "$shots/$name" "$scale" || exit 1
  done
  exit 0
fi
timeout -k 10 600 xvfb-run -a -n $((200 + RANDOM % 400)) -s "-screen 0 1280x1024x24" bash "$0" --inside "$bin/vantorix" "$work" "$shots"
rc=$?
[ $rc -eq 0 ] || exit $rc

double="$(dirname "$bin")/tests/bin"
if [ -x "$double/vx_service_double" ]; then
  "$root/tests/wizard/xvfb_download_test.sh" "$bin" "$double" "" "$shots"
else
  echo "screenshots: $double/vx_service_double missing: the download pages were not retaken" >&2
fi
