#!/usr/bin/env bash
# The whole conversion wizard on a real file, driven like a user under a virtual X server: the
# mode page, the open dialog of the input list, the output folder and format typed and clicked
# on the output page, the run, the summary page read back through OCR, Finish, and the close
# button; on the way, the notices for an empty input list and for a folder that cannot be made.
# Then the output must be valid media of the input's length, and the settings file must hold
# the choices made. Exit code 77 means "skipped" (tools missing on this machine).
# Usage: xvfb_wizard_test.sh <folder of the executable> [folder for a failure screenshot]
set -u
here=$(dirname "$(readlink -f "$0")")

if [ "${1:-}" = "--inside" ]; then
  exe="$2"; work="$3"; artefacts="$4"
  VX_TMP="$work/tmp"
  mkdir -p "$VX_TMP"
  # shellcheck source-path=SCRIPTDIR source=xvfb_drive.sh
  . "$here/xvfb_drive.sh"

  fail() {
    echo "FAIL: $*"
    if [ -n "$VX_WID" ] && [ -n "$artefacts" ]; then
      vx_save_png "$artefacts/xvfb_wizard_failure.png" && echo "window: $artefacts/xvfb_wizard_failure.png"
    fi
    for wid in $(vx_other_windows); do echo "open window: $(xdotool getwindowname "$wid")"; done
    kill "$VX_PID" 2> /dev/null
    echo "--- program output"; cat "$work/program.log"
    exit 1
  }
  # Waits for a notice of the program, checks its text and closes it with Return.
  notice() {
    local expected="$1" box text
    box=$(vx_wait_window "Vantorix" 10) || fail "no notice \"$expected\""
    vx_wait_painted "$box" 10 || fail "the notice stays blank"
    text=$(vx_window_text "$box")
    grep -Fq -- "$expected" <<< "$text" || fail "notice reads \"$text\", not \"$expected\""
    vx_focus "$box"
    vx_key Return
    vx_wait_gone "$box" 10 || fail "the notice did not close"
  }
  # Replaces the text of the output page's folder field: its row is 46 pixels down the page.
  type_folder() {
    vx_click $((VX_PAGE_LEFT + 110)) $((VX_PAGE_TOP + 60))
    vx_focus
    vx_key ctrl+a
    vx_type "$1"
  }
  no_dialog() {
    local wid
    for wid in $(vx_other_windows); do fail "$1: unexpected window \"$(xdotool getwindowname "$wid")\""; done
  }

  vx_start "$exe" "$work/program.log" || fail "the program did not start"

  vx_wait_heading "Welcome to" 20 || fail "mode page"
  vx_click_word '^audio/video$' "${VX_PAGE[@]}" || fail "mode page: no convert choice"
  vx_click "${VX_NEXT[@]}"

  vx_wait_heading "Select the videos" 10 || fail "input list page"
  vx_click "${VX_NEXT[@]}"
  notice "Please add the video files you want to convert"
  vx_wait_heading "Select the videos" 10 || fail "Next left the empty input list"
  vx_click_word '^Add' "${VX_PAGE[@]}" || fail "input list page: no Add button"
  dialog=$(vx_wait_window "Open" 10) || fail "the open dialog did not appear"
  vx_focus "$dialog"
  vx_type "$work/in/clip.avi"
  vx_key Return
  vx_wait_gone "$dialog" 10 || fail "the open dialog did not close"
  # The first slide's text, right of its 128-pixel thumbnail, shows the probe's duration.
  vx_wait_text "Duration: 00:00:0(2[.,]9|3[.,]0)" 20 340 84 290 86 || fail "the file was not added"
  no_dialog "after adding"
  vx_click "${VX_NEXT[@]}"

  vx_wait_heading "Select an output mode" 10 || fail "output page"
  # First a folder that cannot be made (its parent is a file): the page must stay.
  type_folder "$work/in/clip.avi/converted"
  vx_click "${VX_NEXT[@]}"
  notice "Fail to create directory!"
  vx_wait_heading "Select an output mode" 10 || fail "Next left the output page with a bad folder"
  type_folder "$work/out/converted"
  vx_click_word '^AVI$' "${VX_PAGE[@]}" || fail "output page: no AVI button"
  vx_wait_text "1500 kbps" 10 "${VX_PAGE[@]}" || fail "output page: AVI's first-run preset not shown"
  vx_click "${VX_NEXT[@]}"

  # A 3 s clip may convert before the progress page is ever read.
  vx_wait_heading "Conversion information|conversion is finished" 10 || { no_dialog "after Convert"; fail "progress page"; }
  vx_wait_heading "conversion is finished" 120 || fail "the summary page did not appear"
  summary=$(vx_text "${VX_PAGE[@]}")
  echo "summary: $summary"
  grep -Eq "Total files: ?1 " <<< "$summary " || fail "summary: total files"
  grep -Eq "Successed: ?1 " <<< "$summary " || fail "summary: succeeded files"
  grep -Eq "Failed: ?0 " <<< "$summary " || fail "summary: failed files"
  no_dialog "on the summary page"

  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Welcome to" 10 || fail "Finish did not return to the mode page"
  # Finish empties the input list: the next conversion starts from nothing.
  vx_click "${VX_NEXT[@]}"
  vx_wait_heading "Select the videos" 10 || fail "convert choice not kept after Finish"
  vx_click "${VX_NEXT[@]}"
  notice "Please add the video files you want to convert"
  vx_close || fail "closing"
  # Sanitizer builds report without changing the exit code when they recover.
  if grep -Eq "runtime error:|Sanitizer" "$work/program.log"; then
    VX_WID=""
    fail "the sanitizer reported"
  fi
  exit 0
fi

bin="${1:?folder of the executable}"
artefacts="${2:-}"
for tool in xvfb-run xdotool xwd xwdtopnm pamcut pamscale pnmtopng tesseract ffmpeg ffprobe timeout; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
[ -x "$bin/vantorix" ] || { echo "FAIL: $bin/vantorix missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/in" "$work/out"
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t 3 -c:v mpeg4 -c:a libmp3lame "$work/in/clip.avi" || { echo "FAIL: no test clip"; exit 1; }

mkdir -m 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
# The power-off service must never be reachable from a test.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
export LSAN_OPTIONS="suppressions=$here/lsan_system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$here/tsan_system.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# Away from the other X tests' display numbers: "-a" alone races when they start together.
timeout -k 10 300 xvfb-run -a -n $((200 + RANDOM % 400)) -s "-screen 0 1280x1024x24" bash "$0" --inside "$bin/vantorix" "$work" "$artefacts"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: the wizard run ended with $rc"; exit 1; }

outputs=("$work/out/converted"/*)
if [ ${#outputs[@]} -ne 1 ] || [ "${outputs[0]}" != "$work/out/converted/clip.avi" ]; then
  echo "FAIL: expected one output clip.avi, found: ${outputs[*]}"; exit 1
fi
streams=$(ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 "${outputs[0]}") ||
  { echo "FAIL: the output does not probe"; exit 1; }
if ! grep -qx "video,320,240" <<< "$streams" || ! grep -qx "audio" <<< "$streams"; then
  echo "FAIL: output streams: $streams"; exit 1
fi
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "${outputs[0]}")
awk -v d="$duration" 'BEGIN { exit !(d >= 2.8 && d <= 3.3) }' || { echo "FAIL: output lasts $duration s"; exit 1; }

settings=$(find "$work/config" -name system.dat | head -n 1)
[ -n "$settings" ] || { echo "FAIL: no settings file written"; exit 1; }
for line in "LastOpenDir=$work/in" "OutputFileDir=$work/out/converted/" "OutputFormatClass=0" "OutputVideoFormat=0" "OutputAVIPreset=3"; do
  grep -qxF "$line" "$settings" || { echo "FAIL: settings lack $line"; cat "$settings"; exit 1; }
done
echo "PASS: ${outputs[0]} ($(tr "\n" " " <<< "$streams")$duration s)"
